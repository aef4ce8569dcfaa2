// runtime/interrupts.cpp — the interrupt controller's first form.
//
// Lines are raised into I_STAT (which the bus owns) and Cause IP2 follows
// I_STAT & I_MASK. The vertical-blank event and the SPU sample event are
// devices of the scheduler. Interrupt delivery (the check, exception entry,
// the nested handler run), the memory-card hold of the vertical blank and the
// idle skip replace the pieces marked below when they are built.
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_timers.h"
#include "runtime/internal.h"
#include "runtime/neighbours.h"

extern "C" {
uint64_t g_vblank_raise_count = 0;
}

namespace {

constexpr uint32_t kSamplePeriod = 768;  // one 44,100 Hz sample at 33,868,800 Hz

struct InterruptState {
  uint32_t *cause = nullptr;
  uint32_t cycles_since_vblank = 0;
  int32_t in_exception = 0;  // no exception entry yet: never set
  PsxMidframePumpFn pump = nullptr;
  int sample_events = -1;    // PSX_SPU_SAMPLE_EVENTS, -1 until read
};
InterruptState s;

bool sample_event_active() {
  if (s.sample_events < 0) {
    const char *v = psx_env_value("PSX_SPU_SAMPLE_EVENTS");
    s.sample_events = !(v && v[0] == '0' && v[1] == 0);
  }
  return s.sample_events && s.pump && (spu_ctrl_read() & 0x40);
}

void raise_vblank() {
  i_stat |= 1u << PSX_IRQ_VBLANK;
  psx_irq_refresh_cause_ip2();
  ++g_vblank_raise_count;
}

}  // namespace

void interrupts_forget_switches() { s.sample_events = -1; }

extern "C" {

void psx_irq_raise(uint32_t line, int32_t source) {
  (void)source;
  i_stat |= 1u << (line & 31);
  psx_irq_refresh_cause_ip2();
}

void psx_irq_refresh_cause_ip2(void) {
  if (!s.cause) return;
  if (i_stat & i_mask & PSX_IRQ_BITS) *s.cause |= 0x400u;
  else *s.cause &= ~0x400u;
}

void psx_irq_set_cause_ptr(uint32_t *cause) {
  s.cause = cause;
  if (cause) psx_irq_refresh_cause_ip2();
}

void psx_set_midframe_audio_pump(PsxMidframePumpFn fn) { s.pump = fn; }

void interrupts_init(void) {
  i_stat = 0;
  i_mask = 0;
  s.cycles_since_vblank = 0;
  s.in_exception = 0;
  g_vblank_raise_count = 0;
}

void interrupts_resync_after_restore(void) { s.in_exception = 0; }

uint32_t interrupts_cycles_to_vblank(void) {
  return s.cycles_since_vblank >= g_psx_vblank_cycles ? 0 : g_psx_vblank_cycles - s.cycles_since_vblank;
}

void interrupts_advance_cycles(uint32_t n) {
  s.cycles_since_vblank += n;
  if (!s.in_exception) interrupts_service_scheduled_events();
}

void interrupts_service_scheduled_events(void) {
  if (s.in_exception) return;
  while (s.cycles_since_vblank >= g_psx_vblank_cycles) {
    // The remainder carries over, so frames keep an exact average length.
    s.cycles_since_vblank -= g_psx_vblank_cycles;
    raise_vblank();
    gpu_vblank_tick();
    psx_guest_cycle_scale_vblank();
    if (s.pump) s.pump();
  }
}

uint32_t interrupts_get_cycles_since_vblank(void) { return s.cycles_since_vblank; }
void interrupts_set_cycles_since_vblank(uint32_t v) { s.cycles_since_vblank = v; }

uint32_t psx_spu_sample_event_cycles_to_next(void) {
  if (!sample_event_active()) return PSX_CYCLES_NONE;
  return kSamplePeriod - static_cast<uint32_t>(psx_get_cycle_count() % kSamplePeriod);
}

void psx_spu_sample_event_service(void) {
  if (!sample_event_active()) return;
  if (psx_get_cycle_count() % kSamplePeriod == 0) s.pump();
}

int32_t psx_get_in_exception(void) { return s.in_exception; }

uint32_t psx_compiled_irq_resume_pc(void) { return 0; }
uint32_t psx_last_irq_check_pc(void) { return 0; }

void psx_idle_skip_reset_tracking(void) {}

}  // extern "C"
