/* guest/bios/kernel/irq.c — the C side of the exception handler, interrupt
 * handler chains, root counters, and the small services around them.
 *
 * On an interrupt the handlers of the four priority chains run in order
 * (priority 0 first, each chain from its head). The kernel's own handlers for
 * the root counters and the vertical blank acknowledge their line (unless a
 * program turned that off with ChangeClearRCnt/SetIrqAutoAck) and deliver
 * the events 0xF2000000 + n (n = 3: vertical blank) with spec 0x0002. The
 * pads are read at a vertical blank before the chains run (pad.c). After
 * the chains, a program's custom exit (HookEntryInt) takes over if one is set;
 * otherwise the interrupted context resumes. */
#include "kernel.h"

IntChain k_int_chains[4];
uint32_t *k_custom_exit;

static uint8_t s_auto_ack[11];
static IntHandler s_rcnt_handlers[4];

void irq_reset(void) {
  k_memset(k_int_chains, 0, sizeof k_int_chains);
  for (int i = 0; i < 11; i++) s_auto_ack[i] = 1;
  k_custom_exit = 0;
}

static uint32_t irq_critical_begin(void) {
  uint32_t sr = kernel_get_sr();
  kernel_set_sr(sr & ~1u);
  return sr;
}

static void irq_critical_end(uint32_t sr) { kernel_set_sr(sr); }

int k_SysEnqIntRP(int priority, IntHandler *h) {
  if (priority < 0 || priority > 3 || !h) return 0;
  uint32_t sr = irq_critical_begin();
  h->next = k_int_chains[priority].head;
  k_int_chains[priority].head = h;
  irq_critical_end(sr);
  return 1;
}

int k_SysDeqIntRP(int priority, IntHandler *h) {
  if (priority < 0 || priority > 3 || !h) return 0;
  uint32_t sr = irq_critical_begin();
  int found = 0;
  for (IntHandler **link = &k_int_chains[priority].head; *link; link = &(*link)->next) {
    if (*link == h) {
      *link = h->next;
      found = 1;
      break;
    }
  }
  irq_critical_end(sr);
  return found;
}

/* Interrupt line of root counter n (3 = the vertical blank). */
static uint32_t rcnt_line(uint32_t n) { return n == 3 ? 0u : 4u + n; }

static int rcnt_irq(uint32_t n) {
  uint32_t line = rcnt_line(n);
  uint32_t bit = 1u << line;
  if (!(HW_I_STAT & HW_I_MASK & bit)) return 0;
  if (s_auto_ack[line]) HW_I_STAT = ~bit;
  k_DeliverEvent(BIOS_EVCLASS_RCNT0 + n, BIOS_EVSPEC_INT);
  return 0;
}

static int rcnt0_irq(void) { return rcnt_irq(0); }
static int rcnt1_irq(void) { return rcnt_irq(1); }
static int rcnt2_irq(void) { return rcnt_irq(2); }
static int vblank_irq(void) { return rcnt_irq(3); }

int k_EnqueueTimerAndVblankIrqs(int priority) {
  static int (*const handlers[4])(void) = {rcnt0_irq, rcnt1_irq, rcnt2_irq, vblank_irq};
  for (int i = 0; i < 4; i++) {
    k_SysDeqIntRP(priority, &s_rcnt_handlers[i]);
    s_rcnt_handlers[i].handler = handlers[i];
    s_rcnt_handlers[i].callback = 0;
    k_SysEnqIntRP(priority, &s_rcnt_handlers[i]);
  }
  return 1;
}

int k_ChangeClearRCnt(int counter, int flag) {
  if (counter < 0 || counter > 3) return 0;
  uint32_t line = rcnt_line((uint32_t)counter);
  int old = s_auto_ack[line];
  s_auto_ack[line] = flag ? 1 : 0;
  return old;
}

int k_SetIrqAutoAck(int irq, int flag) {
  if (irq < 0 || irq > 10) return 0;
  int old = s_auto_ack[irq];
  s_auto_ack[irq] = flag ? 1 : 0;
  return old;
}

void k_ResetEntryInt(void) { k_custom_exit = 0; }
void k_HookEntryInt(uint32_t *buf) { k_custom_exit = buf; }

static void run_interrupt_chains(void) {
  for (int prio = 0; prio < 4; prio++) {
    for (IntHandler *h = k_int_chains[prio].head; h; h = h->next) {
      if (!h->handler) continue;
      int r = h->handler();
      if (r && h->callback) h->callback(r);
    }
  }
}

static void handle_syscall(Tcb *tcb) {
  uint32_t service = tcb->reg[4];
  tcb->epc += 4;
  switch (service) {
    case BIOS_SYS_ENTER_CRITICAL:
      /* The saved SR is in exception-entry form: bit 2 is the caller's IEc. */
      tcb->reg[2] = (tcb->sr >> 2) & 1;
      tcb->sr &= ~0x4u;
      break;
    case BIOS_SYS_EXIT_CRITICAL:
      tcb->sr |= 0x404;
      break;
    case BIOS_SYS_CHANGE_THREAD: {
      uint32_t target = tcb->reg[5];
      uint32_t base = (uint32_t)k_tcb;
      uint32_t off = target - base;
      if (off < k_tcb_count * BIOS_TCB_BYTES && off % BIOS_TCB_BYTES == 0 &&
          ((Tcb *)target)->status == BIOS_TCB_USED)
        k_pcb = (Tcb *)target;
      break;
    }
    default:
      break;
  }
}

/* A0:40, the default for exceptions nobody resolves: report and end the
 * program. */
void k_SystemErrorUnresolvedException(void) {
  const Tcb *tcb = k_pcb;
  k_printf("bios: exception %u at %08X (cause %08X)\n", (unsigned)((tcb->cause >> 2) & 0x1F),
           (unsigned)tcb->epc, (unsigned)tcb->cause);
  bios_exit(-1);
}

void kernel_exception(Tcb *tcb) {
  uint32_t code = (tcb->cause >> 2) & 0x1F;
  if (code == 0) {
    /* The pads are read at the vertical blank before any handler can
     * acknowledge it. */
    if (HW_I_STAT & HW_I_MASK & HW_IRQ_VBLANK) pad_vblank();
    run_interrupt_chains();
    if (k_custom_exit) kernel_longjmp(k_custom_exit, 1);
  } else if (code == 8) {
    handle_syscall(tcb);
  } else {
    /* Address and bus errors, reserved instructions, BREAK, overflow: the
     * kernel resolves none of them. The A0 table entry is read now, so a
     * program that replaced it gets control, with Cause, EPC and BadVaddr
     * still as the exception left them. It may change the context saved in
     * the current TCB (typically EPC past the faulting instruction); when it
     * returns, that context resumes. */
    void (*unresolved)(void) =
        (void (*)(void))(*(volatile uint32_t *)(BIOS_A0_TABLE + 4u * BIOS_A0_UNRESOLVED_EXCEPTION));
    unresolved();
  }
  kernel_return_from_exception();
}

/* ---- Root counters (spec 0xF2000000 + n; n = 3 is the vertical blank) ---- */

/* The counter is the spec's two low bits, whatever lies above them: the
 * event class 0xF2000000 + n and the plain number n select the same one. */
static int rcnt_index(uint32_t spec) { return (int)(spec & 3u); }

int k_SetRCnt(uint32_t spec, uint32_t target, uint32_t flags) {
  int n = rcnt_index(spec);
  if (n > 2) return 0;
  /* Reset at the target and interrupt repeatedly, pulse mode. */
  uint32_t mode = 0x0048;
  if (flags & BIOS_RCNT_GATE) mode |= 0x0001;
  if (flags & BIOS_RCNT_ALT_CLOCK) mode |= (n == 2) ? 0x0200 : 0x0100;
  if (flags & BIOS_RCNT_IRQ) mode |= 0x0010;
  HW_RCNT_TARGET(n) = target & 0xFFFF;
  HW_RCNT_MODE(n) = mode;
  return 1;
}

int k_GetRCnt(uint32_t spec) {
  int n = rcnt_index(spec);
  if (n > 2) return 0;
  return (int)(HW_RCNT_COUNT(n) & 0xFFFF);
}

int k_StartRCnt(uint32_t spec) {
  int n = rcnt_index(spec);
  HW_I_MASK |= 1u << rcnt_line((uint32_t)n);
  return 1;
}

int k_StopRCnt(uint32_t spec) {
  int n = rcnt_index(spec);
  HW_I_MASK &= ~(1u << rcnt_line((uint32_t)n));
  return 1;
}

int k_ResetRCnt(uint32_t spec) {
  int n = rcnt_index(spec);
  if (n > 2) return 0;
  HW_RCNT_COUNT(n) = 0;
  return 1;
}

/* ---- Programs ---- */

void k_exit(int status) { bios_exit(status); }
