/* diag/server/debug_trace_ranges.h — the address-range lists of the write-trace
 * switches ("start,end; start,end"), read from outside text. */
#ifndef QV_DIAG_DEBUG_TRACE_RANGES_H
#define QV_DIAG_DEBUG_TRACE_RANGES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Pairs of unsigned numbers (base detection) joined by ",", separated by
 * ";", blanks allowed around every number and separator; both masked to
 * physical (0x1FFFFFFF) and start below end. Fills out[2 * i] and
 * out[2 * i + 1] and returns the number of pairs: 0 for empty or blank
 * text, -1 for a malformed list (or a null text or out, or a negative
 * capacity), -2 for more pairs than capacity. */
int psx_debug_parse_trace_ranges(const char *text, uint32_t *out, int capacity);

#ifdef __cplusplus
}
#endif
#endif
