/* guest/tests/selfmod_test.c — code that rewrites its own instructions: each
 * function runs once as loaded, then one of its words is replaced, the
 * instruction cache flushed (A0:44) and the function called again, which
 * must now run the new instruction: a plain value, a loop body and a call
 * made from the patched function to an unchanged one. */
#include "psxbios.h"
#include "testlib.h"

uint32_t selfmod_value(void);
uint32_t selfmod_loop(uint32_t n);
uint32_t selfmod_calls(void);
extern uint32_t selfmod_value_site[], selfmod_loop_site[], selfmod_calls_site[];

#define ADDIU(rt, rs, imm) (0x24000000u | ((uint32_t)(rs) << 21) | ((uint32_t)(rt) << 16) | ((imm)&0xFFFFu))

static void patch(uint32_t *site, uint32_t word) {
  *(volatile uint32_t *)site = word;
  FlushCache();
}

int main(void) {
  test_begin("selfmod");
  check_u32("value as loaded", selfmod_value(), 1);
  patch(selfmod_value_site, ADDIU(2, 0, 2));
  check_u32("value after the patch", selfmod_value(), 2);
  check_u32("value again", selfmod_value(), 2);

  check_u32("loop as loaded", selfmod_loop(4), 12);
  patch(selfmod_loop_site, ADDIU(2, 2, 5));
  check_u32("loop after the patch", selfmod_loop(4), 20);
  check_u32("loop, longer", selfmod_loop(1000), 5000);

  check_u32("call as loaded", selfmod_calls(), 107);
  patch(selfmod_calls_site, ADDIU(4, 0, 9));
  check_u32("call after the patch", selfmod_calls(), 109);

  patch(selfmod_value_site, ADDIU(2, 0, 3));
  check_u32("value patched twice", selfmod_value(), 3);
  return test_end();
}
