/* guest/bios/kernel/events.c — events and threads.
 *
 * Event handles are 0xF1000000 | block index, thread handles 0xFF000000 |
 * TCB index. Event status: 0 free, 0x1000 disabled, 0x2000 enabled, 0x4000
 * ready (delivered to an event in mark-ready mode, taken by TestEvent or
 * WaitEvent). Thread 0 is the boot thread and is always in use. */
#include "kernel.h"

Tcb k_tcb[BIOS_TCB_MAX];
EvCB k_evcb[BIOS_EVCB_MAX];
uint32_t k_tcb_count, k_evcb_count, k_stack_conf;
Tcb *k_pcb;

#define KVAR(addr) (*(volatile uint32_t *)(addr))

static EvCB *event_block(uint32_t ev) {
  uint32_t i = ev & 0xFFFF;
  if (i >= k_evcb_count) return 0;
  return &k_evcb[i];
}

void events_reset(uint32_t count) {
  if (count == 0 || count > BIOS_EVCB_MAX) count = BIOS_EVCB_MAX;
  k_memset(k_evcb, 0, sizeof k_evcb);
  k_evcb_count = count;
  KVAR(BIOS_VAR_EVCB) = (uint32_t)k_evcb;
  KVAR(BIOS_VAR_EVCB_SIZE) = count * BIOS_EVCB_BYTES;
}

int k_get_free_EvCB_slot(void) {
  for (uint32_t i = 0; i < k_evcb_count; i++)
    if (k_evcb[i].status == BIOS_EV_FREE) return (int)i;
  return -1;
}

uint32_t k_OpenEvent(uint32_t ev_class, uint32_t spec, uint32_t mode, void (*handler)(void)) {
  int i = k_get_free_EvCB_slot();
  if (i < 0) return 0xFFFFFFFF;
  EvCB *e = &k_evcb[i];
  e->ev_class = ev_class;
  e->spec = spec;
  e->mode = mode;
  e->handler = handler;
  e->status = BIOS_EV_DISABLED;
  return BIOS_EV_HANDLE_BASE | (uint32_t)i;
}

int k_CloseEvent(uint32_t ev) {
  EvCB *e = event_block(ev);
  if (!e) return 0;
  e->status = BIOS_EV_FREE;
  return 1;
}

int k_EnableEvent(uint32_t ev) {
  EvCB *e = event_block(ev);
  if (!e) return 0;
  if (e->status != BIOS_EV_FREE) e->status = BIOS_EV_ENABLED;
  return 1;
}

int k_DisableEvent(uint32_t ev) {
  EvCB *e = event_block(ev);
  if (!e) return 0;
  if (e->status != BIOS_EV_FREE) e->status = BIOS_EV_DISABLED;
  return 1;
}

int k_TestEvent(uint32_t ev) {
  EvCB *e = event_block(ev);
  if (!e || e->status != BIOS_EV_READY) return 0;
  e->status = BIOS_EV_ENABLED;
  return 1;
}

/* Waits for an enabled mark-ready event to be delivered. A disabled or free
 * event, or one that calls a handler instead, would never become ready: 0. */
int k_WaitEvent(uint32_t ev) {
  EvCB *e = event_block(ev);
  if (!e) return 0;
  if (e->status == BIOS_EV_ENABLED && e->mode != BIOS_EV_MODE_READY) return 0;
  while (e->status == BIOS_EV_ENABLED) {
  }
  if (e->status != BIOS_EV_READY) return 0;
  e->status = BIOS_EV_ENABLED;
  return 1;
}

int k_DeliverEvent(uint32_t ev_class, uint32_t spec) {
  for (uint32_t i = 0; i < k_evcb_count; i++) {
    EvCB *e = &k_evcb[i];
    if (e->status != BIOS_EV_ENABLED || e->ev_class != ev_class || e->spec != spec) continue;
    if (e->mode == BIOS_EV_MODE_READY) {
      e->status = BIOS_EV_READY;
    } else if (e->mode == BIOS_EV_MODE_CALL && e->handler) {
      kernel_call_event_handler(e->handler);
    }
  }
  return 0;
}

int k_UnDeliverEvent(uint32_t ev_class, uint32_t spec) {
  for (uint32_t i = 0; i < k_evcb_count; i++) {
    EvCB *e = &k_evcb[i];
    if (e->status == BIOS_EV_READY && e->mode == BIOS_EV_MODE_READY && e->ev_class == ev_class &&
        e->spec == spec)
      e->status = BIOS_EV_ENABLED;
  }
  return 0;
}

/* ---- Threads ---- */

void threads_reset(uint32_t count) {
  if (count == 0 || count > BIOS_TCB_MAX) count = BIOS_TCB_MAX;
  k_memset(k_tcb, 0, sizeof k_tcb);
  for (uint32_t i = 0; i < BIOS_TCB_MAX; i++) k_tcb[i].status = BIOS_TCB_FREE;
  k_tcb[0].status = BIOS_TCB_USED;
  k_tcb[0].mode = 0x1000;
  k_tcb_count = count;
  k_pcb = &k_tcb[0];
  KVAR(BIOS_VAR_TCB) = (uint32_t)k_tcb;
  KVAR(BIOS_VAR_TCB_SIZE) = count * BIOS_TCB_BYTES;
}

int k_get_free_TCB_slot(void) {
  for (uint32_t i = 1; i < k_tcb_count; i++)
    if (k_tcb[i].status != BIOS_TCB_USED) return (int)i;
  return -1;
}

uint32_t k_OpenThread(uint32_t pc, uint32_t sp, uint32_t gp) {
  int i = k_get_free_TCB_slot();
  if (i < 0) return 0xFFFFFFFF;
  Tcb *t = &k_tcb[i];
  k_memset(t, 0, sizeof *t);
  t->status = BIOS_TCB_USED;
  t->mode = 0x1000;
  t->epc = pc;
  t->reg[28] = gp;
  t->reg[29] = sp;
  t->reg[30] = sp;
  /* Stored in exception-entry form: after the return the thread runs with
   * interrupts enabled (IEc, IM2) and the caller's coprocessor enables. */
  t->sr = (kernel_get_sr() & 0xF0000000) | 0x404;
  return BIOS_THREAD_HANDLE_BASE | (uint32_t)i;
}

int k_CloseThread(uint32_t handle) {
  uint32_t i = handle & 0xFFFF;
  if (i == 0 || i >= k_tcb_count) return 0;
  k_tcb[i].status = BIOS_TCB_FREE;
  return 1;
}

/* SetConf resets the event and thread tables to the new sizes; the calling
 * thread stays the running one, as TCB 0. */
void k_SetConf(uint32_t events, uint32_t threads, uint32_t stack) {
  Tcb *cur = k_pcb;
  Tcb saved = *cur;
  events_reset(events);
  threads_reset(threads);
  k_tcb[0] = saved;
  k_tcb[0].status = BIOS_TCB_USED;
  k_stack_conf = stack;
}

void k_GetConf(uint32_t *events, uint32_t *threads, uint32_t *stack) {
  if (events) *events = k_evcb_count;
  if (threads) *threads = k_tcb_count;
  if (stack) *stack = k_stack_conf;
}
