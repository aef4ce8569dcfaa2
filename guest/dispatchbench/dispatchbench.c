/* guest/dispatchbench/dispatchbench.c — calls for the dispatcher's
 * benchmark. Eight small functions are called in turn, 4,096 calls a loop:
 * once through a table of function pointers (JALR) and once by name (JAL),
 * so the two loops run the same callees in the same order and differ only in
 * how they call. Every call and every return leaves translated code for the
 * dispatcher. Nothing is stored outside the stack, so the game text stays
 * clean and every dispatch takes the compiled path. main returns the sum of
 * both loops' results. */
#include <stdint.h>

#define DISPATCH_CALLS 4096 /* calls per loop */

typedef uint32_t (*Step)(uint32_t);

/* noipa: the callees stay opaque to the loops, here and in the host build. */
#define STEP static uint32_t __attribute__((noinline, noipa))

STEP step_add(uint32_t x) { return x + 0x9E3779B9u; }
STEP step_xorshift(uint32_t x) { return x ^ (x >> 7); }
STEP step_rotate(uint32_t x) { return (x << 5) | (x >> 27); }
STEP step_times9(uint32_t x) { return (x << 3) + x + 1u; }
STEP step_sub(uint32_t x) { return x - (x << 3); }
STEP step_not(uint32_t x) { return ~x + 3u; }
STEP step_swap(uint32_t x) { return (x >> 16) | (x << 16); }
STEP step_xorleft(uint32_t x) { return x ^ (x << 11); }

static Step const steps[8] = {step_add, step_xorshift, step_rotate, step_times9,
                              step_sub, step_not,      step_swap,   step_xorleft};

uint32_t __attribute__((noinline)) dispatch_indirect_calls(uint32_t seed) {
  uint32_t x = seed;
  for (int i = 0; i < DISPATCH_CALLS; ++i) x = steps[i & 7](x);
  return x;
}

uint32_t __attribute__((noinline)) dispatch_direct_calls(uint32_t seed) {
  uint32_t x = seed;
  for (int i = 0; i < DISPATCH_CALLS; i += 8) {
    x = step_add(x);
    x = step_xorshift(x);
    x = step_rotate(x);
    x = step_times9(x);
    x = step_sub(x);
    x = step_not(x);
    x = step_swap(x);
    x = step_xorleft(x);
  }
  return x;
}

int main(void) { return (int)(dispatch_indirect_calls(1u) + dispatch_direct_calls(1u)); }
