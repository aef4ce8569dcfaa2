/* guest/tests/testlib.h — result lines of the guest test programs.
 *
 * Every check prints one line through the BIOS: "PASS <suite>: <case>" or
 * "FAIL <suite>: <case> (got ..., want ...)". test_end prints
 * "DONE <suite>: <n> passed, <m> failed" and returns m, the exit status. */
#ifndef QV_GUEST_TESTLIB_H
#define QV_GUEST_TESTLIB_H

#include <stdint.h>

void test_begin(const char *suite);
int check_u32(const char *name, uint32_t got, uint32_t want);
int check_true(const char *name, int cond);
int check_range(const char *name, uint32_t got, uint32_t lo, uint32_t hi);
int test_end(void);

/* One byte on the pad and card port, port 1 selected, as a game's driver
 * clocks it: wait for the byte to go out, read the answer, then wait a
 * while for the /ACK interrupt that asks for the next byte and acknowledge
 * it. Returns the answer; *ack says whether the device asked for more. */
uint8_t test_sio_exchange(uint8_t out, int *ack);

/* Status register access. */
uint32_t test_get_sr(void);
void test_set_sr(uint32_t sr);

#endif
