#include "diag/diag_sources.h"

#include "diag/fntrace.h"

namespace {

// Neutral answers: zeros that nothing but a registration changes, and hooks
// that do nothing.
const uint64_t kZero64 = 0;
const uint32_t kZero32 = 0;
uint32_t *const kNoAccumulator = nullptr;
uint32_t s_no_freeze_flag = 0;  // the flag the trace sets when no interpreter registered one

uint64_t zero64() { return 0; }
uint32_t zero32() { return 0; }
int32_t zero_i32() { return 0; }
void no_bail_record(uint32_t, uint32_t, uint32_t, uint32_t) {}
void no_sampler(PsxDiagCycleSampleFn, uint32_t) {}

constexpr PsxDiagSources neutral() {
  PsxDiagSources s{};
  s.clock = &kZero64;
  s.clock_batch = &kZero32;
  s.clock_local_acc = &kNoAccumulator;
  s.host_frame = zero64;
  s.last_store_pc = &kZero32;
  s.last_fn_entry = &kZero32;
  s.i_stat = &kZero32;
  s.i_mask = &kZero32;
  s.in_exception = zero_i32;
  s.bail_flattened = &kZero64;
  s.bail_record = no_bail_record;
  s.install_cycle_sampler = no_sampler;
  s.insn_log_frozen = &s_no_freeze_flag;
  s.load_in_progress = zero32;
  s.native_in_progress = zero32;
  s.interp_active = zero32;
  return s;
}

template <typename T>
void take(T &slot, T entry) {
  if (entry) slot = entry;
}

}  // namespace

extern "C" {

constinit PsxDiagSources g_psx_diag = neutral();

void psx_diag_sources_register(const PsxDiagSources *in) {
  if (!in) return;
  PsxDiagSources &d = g_psx_diag;
  take(d.clock, in->clock);
  take(d.clock_batch, in->clock_batch);
  take(d.clock_local_acc, in->clock_local_acc);
  take(d.host_frame, in->host_frame);
  take(d.last_store_pc, in->last_store_pc);
  take(d.last_fn_entry, in->last_fn_entry);
  take(d.i_stat, in->i_stat);
  take(d.i_mask, in->i_mask);
  take(d.in_exception, in->in_exception);
  take(d.bail_flattened, in->bail_flattened);
  take(d.bail_record, in->bail_record);
  take(d.install_cycle_sampler, in->install_cycle_sampler);
  take(d.insn_log_frozen, in->insn_log_frozen);
  take(d.load_in_progress, in->load_in_progress);
  take(d.native_in_progress, in->native_in_progress);
  take(d.interp_active, in->interp_active);
  take(d.mod_on_dispatch, in->mod_on_dispatch);
  take(d.text_on_dispatch, in->text_on_dispatch);
  fntrace_refresh_full_path();
}

void psx_diag_sources_reset(void) {
  s_no_freeze_flag = 0;
  g_psx_diag = neutral();
  fntrace_refresh_full_path();
}

}  // extern "C"
