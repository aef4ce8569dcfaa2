/* guest/tests/event_thread_test.c — BIOS events and threads: handles, the
 * event blocks as the kernel variables at 0x120/0x124 describe them,
 * delivery in mark-ready and call-handler mode, disabled events, undelivery,
 * closing, waiting for the vertical blank; threads opened, switched to and
 * back with ChangeThread (each resuming where it left), their TCBs under
 * 0x108/0x110/0x114, and closing. */
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

/* The access is volatile because the kernel changes these words during BIOS calls, out of the
   compiler's sight. */
#define KVAR(addr) (*(volatile uint32_t *)(addr))
#define TEST_CLASS 0xF0000010u
#define TEST_SPEC 0x0020u

/* The count is never reset, so the checks expect running totals: 0, then 1, then 3. */
static volatile uint32_t s_handler_calls;

static void event_handler(void) { s_handler_calls++; }

/* The low half of a handle is the block's index: index 2 lies 56 bytes into the array. The words
   of a block are class, status, spec, mode and handler, in that order. The address stays usable
   after CloseEvent, which the test relies on to see the freed status. */
static volatile uint32_t *event_block(uint32_t handle) {
  return (volatile uint32_t *)(KVAR(BIOS_VAR_EVCB) + (handle & 0xFFFF) * BIOS_EVCB_BYTES);
}

static void test_event_blocks(void) {
  /* Both events share a class and spec, so each matching delivery reaches both: a is polled
     through its status, b calls event_handler. */
  uint32_t a = OpenEvent(TEST_CLASS, TEST_SPEC, BIOS_EV_MODE_READY, 0);
  uint32_t b = OpenEvent(TEST_CLASS, TEST_SPEC, BIOS_EV_MODE_CALL, event_handler);
  check_u32("OpenEvent handle form", a & 0xFFFF0000, BIOS_EV_HANDLE_BASE);
  check_true("two events get two blocks", (a & 0xFFFF) != (b & 0xFFFF));
  check_true("event array size is a multiple of 28",
             KVAR(BIOS_VAR_EVCB_SIZE) != 0 && KVAR(BIOS_VAR_EVCB_SIZE) % BIOS_EVCB_BYTES == 0);
  volatile uint32_t *blk = event_block(b);
  check_u32("block class", blk[0], TEST_CLASS);
  check_u32("block status after open", blk[1], BIOS_EV_DISABLED);
  check_u32("block spec", blk[2], TEST_SPEC);
  check_u32("block mode", blk[3], BIOS_EV_MODE_CALL);
  check_u32("block handler", blk[4], (uint32_t)event_handler);

  /* A new event starts disabled, so this delivery must leave no trace in either event. */
  DeliverEvent(TEST_CLASS, TEST_SPEC);
  check_u32("disabled event is not delivered", (uint32_t)TestEvent(a), 0);
  check_u32("disabled handler is not called", s_handler_calls, 0);

  EnableEvent(a);
  EnableEvent(b);
  check_u32("block status after enable", event_block(a)[1], BIOS_EV_ENABLED);
  check_u32("TestEvent before delivery", (uint32_t)TestEvent(a), 0);
  DeliverEvent(TEST_CLASS, TEST_SPEC);
  check_u32("delivery marks ready", event_block(a)[1], BIOS_EV_READY);
  check_u32("delivery calls the handler", s_handler_calls, 1);
  /* TestEvent returns 1 and consumes the ready state, so the second call finds nothing. */
  check_u32("TestEvent takes the event", (uint32_t)TestEvent(a), 1);
  check_u32("TestEvent only once", (uint32_t)TestEvent(a), 0);
  check_u32("handler event stays enabled", event_block(b)[1], BIOS_EV_ENABLED);
  DeliverEvent(TEST_CLASS, TEST_SPEC + 1);
  check_u32("other spec is not delivered", (uint32_t)TestEvent(a), 0);

  /* UnDeliverEvent takes back the ready mark on a, but b's handler has already run, so this
     delivery still counts. */
  DeliverEvent(TEST_CLASS, TEST_SPEC);
  UnDeliverEvent(TEST_CLASS, TEST_SPEC);
  check_u32("UnDeliverEvent takes it back", (uint32_t)TestEvent(a), 0);
  /* The event must be ready before WaitEvent, which would otherwise wait for a delivery that
     nothing here makes. */
  DeliverEvent(TEST_CLASS, TEST_SPEC);
  check_u32("WaitEvent on a ready event", (uint32_t)WaitEvent(a), 1);
  /* The three calls come from the enabled deliveries with the matching spec; the one with
     TEST_SPEC + 1 adds none. */
  check_u32("handler called on every delivery", s_handler_calls, 3);

  DisableEvent(a);
  check_u32("block status after disable", event_block(a)[1], BIOS_EV_DISABLED);
  check_u32("WaitEvent on a disabled event returns 0", (uint32_t)WaitEvent(a), 0);

  /* The slot is kept because both blocks are free after the closes, and the next OpenEvent must
     land in a's block, not b's. */
  uint32_t slot = a & 0xFFFF;
  CloseEvent(a);
  CloseEvent(b);
  check_u32("closed block is free", event_block(a)[1], BIOS_EV_FREE);
  check_u32("a closed slot is reused", OpenEvent(TEST_CLASS, 0, BIOS_EV_MODE_READY, 0) & 0xFFFF,
            slot);
  /* The new handle was masked down to its slot number above, so it is rebuilt from the base here. */
  CloseEvent(BIOS_EV_HANDLE_BASE | slot);
}

static void test_vblank_event(void) {
  /* Interrupts stay off until the event is open, enabled and its source started; they must be on
     again before WaitEvent, or no vertical blank could arrive. */
  EnterCriticalSection();
  uint32_t ev = OpenEvent(BIOS_EVCLASS_VBLANK, BIOS_EVSPEC_INT, BIOS_EV_MODE_READY, 0);
  EnableEvent(ev);
  StartRCnt(BIOS_EVCLASS_VBLANK);
  ExitCriticalSection();
  int n = 0;
  /* Each successful wait returns 1 and consumes the event, so the sum reaches 3 only after three
     separate deliveries. */
  for (int i = 0; i < 3; i++) n += WaitEvent(ev);
  check_u32("three vertical blanks", (uint32_t)n, 3);
  EnterCriticalSection();
  CloseEvent(ev);
  ExitCriticalSection();
}

/* ---- Threads ---- */

static uint32_t s_thread_stack[512];
/* Volatile, since both threads use these across ChangeThread. The initial handle is the base with
   index 0, the main thread's TCB, which test_threads confirms. */
static volatile uint32_t s_steps, s_thread_sp, s_thread_sr, s_main_handle = BIOS_THREAD_HANDLE_BASE;

/* Every switch to this thread runs one pass of the loop, and the next switch continues after
   ChangeThread. The body must not return, as it has no caller. A damaged local adds 1000 to
   s_steps, so it fails the step count check. */
static void thread_body(void) {
  volatile uint32_t local = 0x600DF00D;
  s_thread_sp = (uint32_t)&local;
  s_thread_sr = test_get_sr();
  for (;;) {
    s_steps++;
    ChangeThread(s_main_handle);
    if (local != 0x600DF00D) s_steps += 1000;
  }
}

static void test_threads(void) {
  /* The first word of the PCB points to the running thread's TCB, so reading pcb[0] again after a
     switch tells which thread is current. */
  volatile uint32_t *pcb = (volatile uint32_t *)KVAR(BIOS_VAR_PCB);
  uint32_t tcb_base = KVAR(BIOS_VAR_TCB);
  uint32_t main_tcb = pcb[0];
  check_true("TCB array size is a multiple of 192",
             KVAR(BIOS_VAR_TCB_SIZE) != 0 && KVAR(BIOS_VAR_TCB_SIZE) % BIOS_TCB_BYTES == 0);
  check_u32("the running thread is TCB 0", main_tcb, tcb_base);
  check_u32("the running TCB is in use", *(volatile uint32_t *)main_tcb, BIOS_TCB_USED);

  /* The stack grows down from here, with 2000 bytes below. The 12 words above leave room for the
     argument area a MIPS callee may write above its incoming stack pointer. */
  uint32_t top = (uint32_t)&s_thread_stack[500];
  uint32_t h = OpenThread(thread_body, top, 0);
  check_u32("OpenThread handle form", h & 0xFFFF0000, BIOS_THREAD_HANDLE_BASE);
  uint32_t idx = h & 0xFFFF;
  volatile uint32_t *tcb = (volatile uint32_t *)(tcb_base + idx * BIOS_TCB_BYTES);
  check_true("new thread is not TCB 0", idx != 0);
  check_u32("new TCB in use", tcb[0], BIOS_TCB_USED);
  check_u32("new TCB resume pc", tcb[BIOS_TCB_EPC / 4], (uint32_t)thread_body);
  /* Register 29 is the stack pointer; dividing the byte offset by 4 turns it into a word index. */
  check_u32("new TCB stack pointer", tcb[(BIOS_TCB_REGS + 29 * 4) / 4], top);

  volatile uint32_t keep = 0x12345678;
  /* The call returns only once the thread has switched back, so s_steps is already 1 at the next
     check. */
  check_u32("ChangeThread returns 1 in the caller", (uint32_t)ChangeThread(h), 1);
  check_u32("the thread ran once", s_steps, 1);
  check_u32("back in TCB 0", pcb[0], main_tcb);
  check_true("the thread used its own stack", s_thread_sp > (uint32_t)s_thread_stack && s_thread_sp < top);
  /* Bit 0 of SR is the current interrupt enable and bit 10 unmasks the hardware interrupt line;
     both are needed for interrupts to arrive. */
  check_u32("the thread runs with interrupts enabled", s_thread_sr & 0x401, 0x401);
  /* Two more switches take s_steps from 1 to 3. A thread restarted from its entry would also
     count, but the local check runs only on a true resume. */
  ChangeThread(h);
  ChangeThread(h);
  check_u32("the thread resumes after its ChangeThread", s_steps, 3);
  check_u32("locals survive switches", keep, 0x12345678);

  check_u32("CloseThread", (uint32_t)CloseThread(h), 1);
  check_u32("closed TCB is free", tcb[0], BIOS_TCB_FREE);
  /* The whole handle must match, so the same TCB index is handed out again. This second thread is
     never switched to. */
  check_u32("the slot can be opened again", OpenThread(thread_body, top, 0), h);
  CloseThread(h);
}

int main(void) {
  test_begin("events");
  test_event_blocks();
  test_vblank_event();
  test_threads();
  return test_end();
}
