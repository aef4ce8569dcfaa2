/* diag/device_trace.h — the device trace ring. Never armed yet: notes are
 * dropped. */
#ifndef QV_DIAG_DEVICE_TRACE_H
#define QV_DIAG_DEVICE_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void device_trace_note(int32_t line, int32_t source);

#ifdef __cplusplus
}
#endif
#endif
