// runtime/clock/cycle_scale.cpp — guest cycle scale, frozen and uncharged windows,
// cycle replay.
//
// The scale makes instructions charge 1/N of their cycles so the guest CPU
// runs N times faster while the devices keep their timing. Windows let other
// subsystems run guest code without the devices advancing (frozen) and
// without keeping the cycles (uncharged).
#include "diag/snapshot_fields.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/qv_assert.h"

#include <cstdint>

extern "C" {
uint32_t g_psx_gcs_recip_q16 = 0x10000;
uint32_t g_psx_gcs_frac = 0;
int32_t g_psx_gcs_batch = 0;
int32_t g_psx_guest_time_frozen = 0;
int32_t g_psx_render_pass_active = 0;
}

namespace {

// A render pass keeps translated code off the store fast path.
void set_render_pass(bool on) {
  g_psx_render_pass_active = on ? 1 : 0;
  psx_store_plain_refresh();
}

struct RamGate {
  uint32_t addr;
  uint32_t size;
  uint32_t mask;
  uint32_t value;
};

struct ScaleState {
  uint32_t cfg = 1;
  uint32_t live = 1;
  int32_t gated = 0;
  int32_t open = 0;  // mod gate
  RamGate ram[PSX_GCS_RAM_GATES] = {};
  uint32_t ram_n = 0;
  int32_t ram_open = 0;
  PsxGcsRamReader ram_read = nullptr;
};
ScaleState g;

struct WindowState {
  uint64_t freeze_start = 0;
  uint64_t freeze_limit = 0;
  PsxFreezeOverrunFn overrun = nullptr;
  int32_t uncharged_active = 0;
  int32_t uncharged_thawed = 0;
  int32_t replay_active = 0;
  uint64_t replay_live = 0;
};
WindowState w;

// Applies the live-scale rule; returns 1 when the live scale changed.
int apply_rule() {
  uint32_t live = g.cfg;
  if ((g.gated && !g.open) || (g.ram_n && !g.ram_open)) live = 1;
  if (live == g.live) return 0;
  g.live = live;
  g_psx_gcs_recip_q16 = (65536u + live / 2) / live;
  g_psx_gcs_frac = 0;
  psx_fast_gate_refresh();
  return 1;
}

uint32_t gate_result(int changed) {
  if (!changed) return g.live;
  return g.live > 1 ? g_psx_gcs_recip_q16 : 65536u;
}

void save_counters(PsxCycleWindowSave *save) {
  save->cycle_count = psx_cycle_count;
  save->deadline = psx_next_service_cycle;
  save->fast_limit = g_psx_cycle_fast_limit;
  save->batch = g_psx_cyc_batch;
  save->batch_limit = g_psx_cyc_batch_limit;
  save->local_acc = g_psx_cyc_local_acc;
  save->local_acc_value = g_psx_cyc_local_acc ? *g_psx_cyc_local_acc : 0;
  save->in_service = static_cast<uint32_t>(psx_in_device_service);
  save->bb_defer = static_cast<uint32_t>(g_psx_cyc_bb_defer);
  save->gcs_frac = g_psx_gcs_frac;
  save->mod_gate_open = static_cast<uint32_t>(g.open);
  save->ram_gate_open = static_cast<uint32_t>(g.ram_open);
}

// Both windows mark a render pass, so the guest code they run stores as a
// pass's does (render_pass_store).
int begin_window(PsxCycleWindowSave *save, uint64_t limit, PsxFreezeOverrunFn overrun) {
  if (!save || g_psx_guest_time_frozen) return 0;
  save_counters(save);
  w.freeze_start = psx_cycle_count;
  psx_next_service_cycle = psx_cycle_count + PSX_DEVICE_STEP_CAP;
  g_psx_cyc_batch = 0;
  g_psx_cyc_batch_limit = 0;
  g_psx_cyc_local_acc = nullptr;
  psx_in_device_service = 0;
  w.freeze_limit = limit;
  w.overrun = overrun;
  set_render_pass(true);
  g_psx_guest_time_frozen = 1;
  psx_interrupts_state_changed();
  g_psx_cycle_fast_limit = 0;
  return 1;
}

// The batch side of a saved record (every window end restores it).
void restore_batch_side(const PsxCycleWindowSave *save) {
  g_psx_cyc_batch = save->batch;
  g_psx_cyc_batch_limit = save->batch_limit;
  g_psx_cyc_local_acc = save->local_acc;
  if (save->local_acc) {
    *save->local_acc = save->local_acc_value;
    g_psx_attention = 1;  // block ends fold the accumulator
  }
  psx_in_device_service = static_cast<int32_t>(save->in_service);
  g_psx_cyc_bb_defer = static_cast<int>(save->bb_defer);
}

}  // namespace

extern "C" {

void psx_guest_cycle_scale_reset(void) {
  g = ScaleState{.ram_read = g.ram_read};
  g_psx_gcs_recip_q16 = 0x10000;
  g_psx_gcs_frac = 0;
  psx_fast_gate_refresh();
}

void psx_guest_cycle_scale_set(uint32_t n) {
  g.cfg = n == 0 ? 1 : (n > PSX_GCS_MAX ? PSX_GCS_MAX : n);
  apply_rule();
}

void psx_guest_cycle_scale_set_gated(int32_t gated) {
  g.gated = gated != 0;
  apply_rule();
}

uint32_t psx_guest_cycle_scale_gate_open(int32_t open) {
  g.open = open != 0;
  return gate_result(apply_rule());
}

uint32_t psx_mod_set_guest_cycle_scale_gate(int32_t open) {
  int32_t scope = g_psx_mod_hooks.psx_mod_host_output_scope();
  if (scope) return static_cast<uint32_t>(scope);
  return psx_guest_cycle_scale_gate_open(open);
}

void psx_guest_cycle_scale_set_ram_reader(PsxGcsRamReader fn) { g.ram_read = fn; }

int32_t psx_guest_cycle_scale_ram_gate_add(uint32_t addr, uint32_t size, uint32_t mask, uint32_t value) {
  if (g.ram_n >= PSX_GCS_RAM_GATES) return 0;
  if (size != 1 && size != 2 && size != 4) return 0;
  if (addr & (size - 1)) return 0;
  uint32_t phys = addr & 0x1FFFFFFFu;
  if (phys & 0x1F800000u) return 0;
  uint32_t cut = size == 4 ? 0xFFFFFFFFu : ((1u << (8 * size)) - 1);
  mask &= cut;
  g.ram[g.ram_n++] = {phys, size, mask, value & mask};
  g.ram_open = 0;
  apply_rule();
  return 1;
}

void psx_guest_cycle_scale_ram_gate_clear(void) {
  g.ram_n = 0;
  g.ram_open = 0;
  apply_rule();
}

void psx_guest_cycle_scale_vblank(void) {
  if (!g.ram_n || !g.ram_read) return;
  int32_t open = 1;
  for (uint32_t i = 0; i < g.ram_n; ++i) {
    const RamGate &r = g.ram[i];
    if ((g.ram_read(r.addr, r.size) & r.mask) != r.value) {
      open = 0;
      break;
    }
  }
  if (open != g.ram_open) {
    g.ram_open = open;
    apply_rule();
  }
}

uint32_t psx_guest_cycle_scale(void) { return g.live; }
uint32_t psx_mod_guest_cycle_scale(void) { return g.live; }
uint32_t psx_guest_cycle_scale_config(void) { return g.cfg; }

uint32_t psx_guest_cycle_scale_apply(uint32_t c) {
  if (g_psx_gcs_recip_q16 == 0x10000u) return c;
  uint64_t t = static_cast<uint64_t>(c) * g_psx_gcs_recip_q16 + g_psx_gcs_frac;
  g_psx_gcs_frac = static_cast<uint32_t>(t & 0xFFFF);
  return static_cast<uint32_t>(t >> 16);
}

size_t psx_guest_cycle_scale_snapshot_bytes(void) { return g.cfg != 1 ? 12 : 0; }

size_t psx_guest_cycle_scale_snapshot(uint8_t *out, size_t cap) {
  if (!out || cap < 12) return 0;
  qv::diag::snapshot::Writer w{out};
  w(g_psx_gcs_frac, g.open, g.ram_open);
  return w.size();
}

// The fraction is a Q16 remainder and the gates are flags. A snapshot file is outside input, so
// each field is held to what this module itself writes before anything changes: a gate word other
// than 0 or 1 or a fraction above 0xFFFF is no section we wrote, and reading such a gate as "open"
// or masking the fraction would load a damaged file as if it were sound.
int psx_guest_cycle_scale_snapshot_validate(const uint8_t *in, size_t len) {
  if (!in || len != 12) return 0;
  uint32_t frac = 0, open = 0, ram_open = 0;
  qv::diag::snapshot::Reader rd{in};
  rd(frac, open, ram_open);
  return frac <= 0xFFFFu && open <= 1 && ram_open <= 1 ? 1 : 0;
}

int psx_guest_cycle_scale_restore(const uint8_t *in, size_t len) {
  if (!psx_guest_cycle_scale_snapshot_validate(in, len)) return 0;
  uint32_t frac = 0, open = 0, ram_open = 0;
  qv::diag::snapshot::Reader rd{in};
  rd(frac, open, ram_open);
  QV_ASSERT(frac <= 0xFFFFu && open <= 1 && ram_open <= 1);
  g.open = open != 0;
  g.ram_open = ram_open != 0;
  apply_rule();
  g_psx_gcs_frac = g.live != 1 ? (frac & 0xFFFF) : 0;
  return 1;
}

int32_t psx_cycle_freeze_begin(PsxCycleWindowSave *save, uint64_t limit, PsxFreezeOverrunFn overrun) {
  return begin_window(save, limit, overrun);
}

void psx_cycle_freeze_end(PsxCycleWindowSave *save) {
  set_render_pass(false);
  g_psx_guest_time_frozen = 0;
  w.overrun = nullptr;
  w.freeze_limit = 0;
  if (!save) return;
  psx_cycle_count = save->cycle_count;
  psx_next_service_cycle = save->deadline;
  g_psx_cycle_fast_limit = save->fast_limit;
  restore_batch_side(save);
  g.open = static_cast<int32_t>(save->mod_gate_open);
  g.ram_open = static_cast<int32_t>(save->ram_gate_open);
  apply_rule();
  if (g.live != 1) g_psx_gcs_frac = save->gcs_frac;
}

int32_t psx_cycle_uncharged_begin(PsxCycleWindowSave *save, uint64_t limit) {
  if (!begin_window(save, limit, nullptr)) return 0;
  w.uncharged_active = 1;
  w.uncharged_thawed = 0;
  return 1;
}

uint64_t psx_cycle_uncharged_counted(void) {
  if (!w.uncharged_active) return 0;
  return psx_cycle_count + g_psx_cyc_batch - w.freeze_start;
}

int32_t psx_cycle_uncharged_end(PsxCycleWindowSave *save) {
  int32_t thawed = w.uncharged_thawed;
  w.uncharged_active = 0;
  w.uncharged_thawed = 0;
  set_render_pass(false);
  g_psx_guest_time_frozen = 0;
  w.freeze_limit = 0;
  w.overrun = nullptr;
  if (!save) return 0;
  int32_t result = 0;
  if (!thawed) {
    psx_cycle_count = save->cycle_count;
    psx_next_service_cycle = save->deadline;
    g_psx_cycle_fast_limit = save->fast_limit;
    result = 1;
  }
  restore_batch_side(save);
  return result;
}

int32_t psx_cycle_replay_begin(uint64_t start) {
  if (!g_ls_replay_active || w.replay_active) return 0;
  w.replay_live = psx_cycle_count;
  psx_cycle_count = start;
  w.replay_active = 1;
  return 1;
}

uint64_t psx_cycle_replay_end(void) {
  uint64_t reached = psx_cycle_count;
  if (w.replay_active) {
    psx_cycle_count = w.replay_live;
    w.replay_active = 0;
  }
  return reached;
}

int32_t psx_cycle_replay_active(void) { return w.replay_active; }

void psx_cycle_frozen_after_charge(void) {
  if (!g_psx_guest_time_frozen) return;
  if (psx_cycle_count >= psx_next_service_cycle) {
    psx_next_service_cycle = psx_cycle_count + PSX_DEVICE_STEP_CAP;
    g_psx_cycle_fast_limit = 0;
  }
  if (!w.freeze_limit || psx_cycle_count - w.freeze_start <= w.freeze_limit) return;
  if (w.uncharged_active) {
    g_psx_guest_time_frozen = 0;
    w.freeze_limit = 0;
    w.uncharged_thawed = 1;
    psx_next_service_cycle = 0;
  } else if (w.overrun) {
    PsxFreezeOverrunFn fn = w.overrun;
    w.overrun = nullptr;
    fn();
  }
}

}  // extern "C"
