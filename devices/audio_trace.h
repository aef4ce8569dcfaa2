/* devices/audio_trace.h — the audio trace ring (diagnostics).
 *
 * Kinds used by the DMA controller: 8 (DMA into sound RAM) and 11 (DMA out
 * of sound RAM). No trace is kept yet; the call costs nothing. */
#ifndef QV_DEVICES_AUDIO_TRACE_H
#define QV_DEVICES_AUDIO_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void audio_trace_event(uint16_t kind, int a, int b);

#ifdef __cplusplus
}
#endif
#endif
