/* diag/server/debug_request.h — reading the arguments of a debug request line.
 *
 * Requests are JSON only in form and never parsed as JSON: a key is found by
 * a plain search for its quoted name anywhere in the line (so a key that
 * first occurs inside another key's string value is read from there), and
 * its value is read from just after it. A missing key is never an error:
 * the integer reader returns its fallback and the string reader null. The
 * line comes from a socket, so both readers stop at its end and never write
 * past the capacity they are given. */
#ifndef QV_DIAG_DEBUG_REQUEST_H
#define QV_DIAG_DEBUG_REQUEST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The integer after "key": blanks, colons and one double quote skipped,
 * then a signed number with base detection (0x hexadecimal, leading 0
 * octal), saturated to 32 bits. Anything else gives the fallback. */
int json_get_int(const char *line, const char *key, int fallback);
/* The text after "key" into out (capacity >= 1): a quoted value up to the
 * next double quote (backslashes copied as they stand), or a bare value up
 * to ",", "}" or a blank; cut to capacity - 1 characters. Null when the key
 * is absent. */
char *json_get_str(const char *line, const char *key, char *out, size_t capacity);

/* A hexadecimal argument ("0x" optional; a bare JSON number arrives as its
 * hexadecimal text, so it keeps its value): 1 and the value, or 0 when the
 * key is absent. */
int json_get_hex(const char *line, const char *key, uint32_t *out);

/* An unsigned argument read with base detection ("0x" hexadecimal, else
 * decimal; a bare JSON number keeps its value): 1 and the value, or 0 when
 * the key is absent. */
int json_get_u64(const char *line, const char *key, uint64_t *out);
/* A signed 64-bit argument: its text read with base detection when the
 * whole of it is a number, else the integer reader's value; the fallback
 * when the key is absent. */
int64_t json_get_i64(const char *line, const char *key, int64_t fallback);
/* A decimal argument: after "key" blanks, double quotes and colons are
 * skipped, and only a value starting with a digit, "-" or "." is read
 * (1 and the value); 0 for anything else or an absent key. */
int json_get_decimal(const char *line, const char *key, double *out);
/* The integer argument held to lo..hi. */
int json_get_int_clamped(const char *line, const char *key, int fallback, int lo, int hi);

/* The function-trace dump window of a request: the sequence range (default
 * the newest 1,048,576 below total), the address range (default all) and
 * the count (default 256, held to 1..2,048), which it returns. */
uint32_t fn_dump_parse(const char *request, uint64_t total, uint64_t *seq_lo, uint64_t *seq_hi, uint32_t *addr_lo,
                       uint32_t *addr_hi, uint32_t *count);

/* The debug server's start switches (environment text): a pad type 0, 1 or
 * 2 with base prefix (1 when valid); "lo<sep>hi" with sep one of : ; , -
 * and base prefixes (1 when both numbers are there); up to 8 hexadecimal
 * "lo-hi" ranges separated by commas, each with lo < hi after masking to
 * physical addresses (the count, or -1 with the reason in error). */
int debug_parse_pad_type(const char *text, long *out);
int debug_parse_range(const char *text, uint32_t *lo, uint32_t *hi);
int debug_parse_wtrace_ranges(const char *text, char *error, int error_size);

#ifdef __cplusplus
}
#endif
#endif
