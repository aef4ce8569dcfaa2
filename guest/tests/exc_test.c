/* guest/tests/exc_test.c — exceptions and interrupts through the BIOS:
 * SYSCALL into the kernel's handler keeps every register, critical sections,
 * I_STAT acknowledge, interrupt handlers queued with SysEnqIntRP (with their
 * callback, masking inside a critical section, removal), the custom exit of
 * HookEntryInt with ReturnFromException, and setjmp/longjmp.
 *
 * Interrupts come from root counter 2 on the system clock, interrupting at
 * its target every 4096 cycles. */
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define RCNT2_BIT HW_IRQ_RCNT2
#define SPIN_LIMIT 4000000u

/* Fills out[] by register number, so out[4] is a0, the register that carries the service number. */
void exc_syscall_regs(uint32_t service, uint32_t out[32]);

/* Volatile because the interrupt handler and its callback write these while the main program polls
   them in loops. */
static volatile uint32_t s_irq_hits, s_cb_hits, s_cb_value, s_sr_in_handler;

/* Claims the interrupt only if counter 2 is both raised and unmasked. The 0 result means not ours,
   while the nonzero 0x1234 makes the kernel run the callback with that value. */
static int rcnt2_handler(void) {
  if (!(HW_I_STAT & HW_I_MASK & RCNT2_BIT)) return 0;
  /* Zeros acknowledge and ones leave bits alone, so other pending sources survive this write. */
  HW_I_STAT = ~RCNT2_BIT;
  s_irq_hits++;
  s_sr_in_handler = test_get_sr();
  return 0x1234;
}

static int rcnt2_callback(int value) {
  s_cb_hits++;
  s_cb_value = (uint32_t)value;
  return 0;
}

static BiosIntHandler s_handler = {0, rcnt2_callback, rcnt2_handler, 0};

static void rcnt2_start(uint32_t target) {
  HW_RCNT_TARGET(2) = target;
  HW_RCNT_MODE(2) = 0x0058; /* reset at target, interrupt at target, repeat */
}

/* Masks first and acknowledges last: with the counter already stopped, no new target hit can set
   the bit again. Callers hold a critical section around it. */
static void rcnt2_stop(void) {
  HW_I_MASK &= ~RCNT2_BIT;
  HW_RCNT_MODE(2) = 0;
  HW_I_STAT = ~RCNT2_BIT;
}

/* Spins until *counter reaches want; returns 1 when it did. */
static int wait_count(volatile uint32_t *counter, uint32_t want) {
  /* Bounded, so an interrupt that never comes gives a failed check instead of a hang. */
  for (uint32_t i = 0; i < SPIN_LIMIT; i++)
    if (*counter >= want) return 1;
  return 0;
}

static void spin(uint32_t n) {
  for (volatile uint32_t i = 0; i < n; i++) {
  }
}

static void test_syscall_keeps_registers(void) {
  uint32_t out[32];
  exc_syscall_regs(0x10, out);
  uint32_t bad = 0;
  for (uint32_t n = 1; n < 32; n++) {
    /* r4 carries the service number and is checked on its own; r26 and r27 belong to the kernel,
       and r29 is the stack pointer. */
    if (n == 4 || n == 26 || n == 27 || n == 29) continue;
    /* Each register has its own pattern, so swapped registers show too: r5 expects 0x5A050505, r31
       expects 0x5A1F1F1F. */
    uint32_t want = ((0x5A00u + n) << 16) | (n * 0x101u);
    if (out[n] != want) {
      printf("  r%u = %08X, want %08X\n", (unsigned)n, (unsigned)out[n], (unsigned)want);
      bad |= 1u << n;
    }
  }
  check_u32("syscall keeps every register", bad, 0);
  check_u32("syscall keeps a0", out[4], 0x10);
}

static void test_critical_sections(void) {
  ExitCriticalSection();
  check_u32("exit critical sets IEc and IM2", test_get_sr() & 0x401, 0x401);
  /* The result tells the state before the call, hence 1 here and 0 for the nested call below. */
  check_u32("enter critical reports enabled", (uint32_t)EnterCriticalSection(), 1);
  check_u32("enter critical clears IEc", test_get_sr() & 1, 0);
  check_u32("enter critical again reports disabled", (uint32_t)EnterCriticalSection(), 0);
  ExitCriticalSection();
  check_u32("exit critical again", test_get_sr() & 0x401, 0x401);
}

static void test_istat_acknowledge(void) {
  EnterCriticalSection();
  HW_I_MASK &= ~RCNT2_BIT;
  rcnt2_start(0x100);
  uint32_t seen = 0;
  for (uint32_t i = 0; i < SPIN_LIMIT && !seen; i++) seen = HW_I_STAT & RCNT2_BIT;
  check_true("counter raises I_STAT while masked", seen != 0);
  /* Stopped before the acknowledge checks; otherwise another hit, due every 256 cycles, could
     raise the bit again between the write and the read-back. */
  HW_RCNT_MODE(2) = 0;
  HW_I_STAT = 0xFFFFFFFF;
  check_true("writing ones to I_STAT keeps the bit", (HW_I_STAT & RCNT2_BIT) != 0);
  HW_I_STAT = ~RCNT2_BIT;
  check_u32("writing zero to the bit acknowledges it", HW_I_STAT & RCNT2_BIT, 0);
  ExitCriticalSection();
}

static void test_handler_chain(void) {
  EnterCriticalSection();
  check_u32("SysEnqIntRP", (uint32_t)SysEnqIntRP(0, &s_handler), 1);
  rcnt2_start(0x1000);
  /* Drops a request latched earlier, before the source is unmasked. */
  HW_I_STAT = ~RCNT2_BIT;
  HW_I_MASK |= RCNT2_BIT;
  ExitCriticalSection();

  check_true("handler runs for counter interrupts", wait_count(&s_irq_hits, 8));
  check_true("callback follows a nonzero handler result", s_cb_hits > 0 && s_cb_hits <= s_irq_hits);
  check_u32("callback receives the handler result", s_cb_value, 0x1234);
  check_u32("handler runs with interrupts disabled", s_sr_in_handler & 1, 0);

  EnterCriticalSection();
  /* Sampled with interrupts off, so the count cannot move between this read and the spin. */
  uint32_t before = s_irq_hits;
  /* Even at one cycle per pass, 20000 passes span four periods of 4096 cycles, so at least one
     target hit falls inside. */
  spin(20000);
  check_u32("no interrupt inside a critical section", s_irq_hits, before);
  check_true("the interrupt stays pending", (HW_I_STAT & RCNT2_BIT) != 0);
  ExitCriticalSection();
  check_true("pending interrupt arrives after the critical section", wait_count(&s_irq_hits, before + 1));

  EnterCriticalSection();
  check_u32("SysDeqIntRP", (uint32_t)SysDeqIntRP(0, &s_handler), 1);
  check_u32("SysDeqIntRP of a removed handler", (uint32_t)SysDeqIntRP(0, &s_handler), 0);
  /* The counter stays running and unmasked through the next spin, so an unchanged count comes from
     the removal and not from a silent source. */
  before = s_irq_hits;
  ExitCriticalSection();
  spin(20000);
  check_u32("removed handler no longer runs", s_irq_hits, before);
  EnterCriticalSection();
  rcnt2_stop();
  ExitCriticalSection();
}

static jmp_buf s_hook;
static uint32_t s_hook_stack[256];
static volatile uint32_t s_hook_hits;

/* Entered by a jump through s_hook, not by a call, so it has no caller to return to;
   ReturnFromException resumes the interrupted program. */
static void hook_entry(void) {
  s_hook_hits++;
  ReturnFromException();
}

static void test_custom_exit(void) {
  for (int i = 0; i < 12; i++) s_hook[i] = 0;
  s_hook[0] = (uint32_t)hook_entry;
  /* The stack grows down from word 252, leaving four words (16 bytes) above it, the argument save
     area that the MIPS calling convention lets a callee write. */
  s_hook[1] = (uint32_t)&s_hook_stack[252];
  s_hook[2] = s_hook[1];

  EnterCriticalSection();
  HookEntryInt(s_hook);
  rcnt2_start(0x1000);
  HW_I_STAT = ~RCNT2_BIT;
  HW_I_MASK |= RCNT2_BIT;
  ExitCriticalSection();
  check_true("custom exit runs after interrupts", wait_count(&s_hook_hits, 3));

  EnterCriticalSection();
  ResetEntryInt();
  uint32_t before = s_hook_hits;
  ExitCriticalSection();
  spin(20000);
  check_u32("default exit after ResetEntryInt", s_hook_hits, before);
  EnterCriticalSection();
  rcnt2_stop();
  ExitCriticalSection();
}

static jmp_buf s_jmp;

static void test_setjmp(void) {
  /* Volatile because a plain local changed between setjmp and longjmp has an indeterminate value
     afterwards. */
  volatile int stage = 0;
  /* Reached once but returns twice: first 0, which takes the branch, then 42 from longjmp, which
     skips it. */
  int r = setjmp(s_jmp);
  if (r == 0) {
    stage = 1;
    longjmp(s_jmp, 42);
  }
  check_u32("longjmp returns its value at setjmp", (uint32_t)r, 42);
  check_u32("code before longjmp ran once", (uint32_t)stage, 1);
}

int main(void) {
  test_begin("exceptions");
  test_syscall_keeps_registers();
  test_critical_sections();
  test_istat_acknowledge();
  test_handler_chain();
  test_custom_exit();
  test_setjmp();
  return test_end();
}
