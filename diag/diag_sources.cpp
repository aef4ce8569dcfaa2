#include "diag/diag_sources.h"

#include "diag/trace/fntrace.h"

namespace {

// Neutral answers: zeros that nothing but a registration changes, and hooks
// that do nothing.
const uint64_t kZero64 = 0;
const uint32_t kZero32 = 0;
// The table holds the address of this pointer, not null itself: psx_diag_cycle_count dereferences
// the entry once without a test, finds null inside and adds nothing. kNoRam works the same way for
// the RAM buffer.
uint32_t *const kNoAccumulator = nullptr;
// Unlike the constants above, this flag and s_no_last_fn are writable, because their table entries
// are non-const pointers that users may store through.
uint32_t s_no_freeze_flag = 0;  // the flag the trace sets when no interpreter registered one
uint32_t s_no_last_fn = 0;      // the entry a hook stores when no core registered its own

uint64_t zero64() { return 0; }
uint32_t zero32() { return 0; }
int32_t zero_i32() { return 0; }
void no_bail_record(uint32_t, uint32_t, uint32_t, uint32_t) {}
void no_sampler(PsxDiagCycleSampleFn, uint32_t) {}
uint8_t *const kNoRam = nullptr;
uint8_t *no_scratchpad() { return nullptr; }
// Clears the whole output, so a caller never reads leftovers from its own uninitialised struct.
void no_vitals(PsxDiagVitals *out) { *out = PsxDiagVitals{}; }
void no_report_state(PsxDiagReportState *out) { *out = PsxDiagReportState{}; }
uint32_t no_segment_misses(uint32_t *, uint32_t *, uint64_t *, uint32_t *, uint32_t) { return 0; }
const char *no_kind_name(uint32_t) { return "?"; }
int no_json(char *, int) { return 0; }
void nothing() {}

// Entries not assigned here stay null through the value initialisation: mdec_recently_active,
// mod_on_dispatch and text_on_dispatch. These three need a null test before a call. A new field
// that is used untested needs a neutral value here.
constexpr PsxDiagSources neutral() {
  PsxDiagSources s{};
  s.clock = &kZero64;
  s.clock_batch = &kZero32;
  s.clock_local_acc = &kNoAccumulator;
  s.host_frame = zero64;
  s.last_store_pc = &kZero32;
  s.last_fn_entry = &s_no_last_fn;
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
  s.ls_suppress_begin = nothing;
  s.ls_suppress_end = nothing;
  s.ram = &kNoRam;
  s.ram_mask = &kZero32;
  s.ram_size = &kZero32;
  s.scratchpad = no_scratchpad;
  s.read_vitals = no_vitals;
  s.read_report_state = no_report_state;
  s.segment_miss_total = zero64;
  s.segment_miss_unique = zero32;
  s.segment_miss_summary = no_segment_misses;
  s.segment_miss_kind_name = no_kind_name;
  s.stack_profile_json = no_json;
  s.re954_json = no_json;
  s.xprobe_json = no_json;
  return s;
}

// Null means "not supplied", so a registration can replace an entry but cannot clear one; only the
// reset does that.
template <typename T>
void take(T &slot, T entry) {
  if (entry) slot = entry;
}

}  // namespace

extern "C" {

// constinit fills the table at compile time, before any dynamic initialiser runs, so an early
// reader finds valid entries and an early registration is not overwritten.
constinit PsxDiagSources g_psx_diag = neutral();

// Merges field by field, so a new table field also needs a line here or its registration is
// dropped. If two owners supply the same entry, the later call wins. Only the pointers are copied:
// the table passed in may be temporary, but what its entries point to must outlive their use.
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
  take(d.ls_suppress_begin, in->ls_suppress_begin);
  take(d.ls_suppress_end, in->ls_suppress_end);
  take(d.ram, in->ram);
  take(d.ram_mask, in->ram_mask);
  take(d.ram_size, in->ram_size);
  take(d.scratchpad, in->scratchpad);
  take(d.read_vitals, in->read_vitals);
  take(d.read_report_state, in->read_report_state);
  take(d.mdec_recently_active, in->mdec_recently_active);
  take(d.segment_miss_total, in->segment_miss_total);
  take(d.segment_miss_unique, in->segment_miss_unique);
  take(d.segment_miss_summary, in->segment_miss_summary);
  take(d.segment_miss_kind_name, in->segment_miss_kind_name);
  take(d.stack_profile_json, in->stack_profile_json);
  take(d.re954_json, in->re954_json);
  take(d.xprobe_json, in->xprobe_json);
  take(d.mod_on_dispatch, in->mod_on_dispatch);
  take(d.text_on_dispatch, in->text_on_dispatch);
  // Runs after the merge, so the refresh works from the completed table.
  fntrace_refresh_full_path();
}

void psx_diag_sources_reset(void) {
  s_no_freeze_flag = 0;
  s_no_last_fn = 0;
  g_psx_diag = neutral();
  fntrace_refresh_full_path();
}

}  // extern "C"
