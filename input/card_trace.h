/* input/card_trace.h — the memory-card data-store tracer (diagnostics).
 *
 * card_data_writes_check is called for every guest store to RAM; it records
 * one store whose low byte equals the armed byte and answers 1. Nothing arms
 * the tracer yet, so it always answers 0. */
#ifndef QV_INPUT_CARD_TRACE_H
#define QV_INPUT_CARD_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int card_data_writes_check(uint32_t ram_offset, uint32_t value, uint32_t width);

#ifdef __cplusplus
}
#endif
#endif
