/*
 * Answers the core's questions about run-time loaded shards with fixed results: no address is a
 * candidate, and the dispatch and call entry points return 0 without touching the CPU state. What
 * persists is a callback table, handed out by pointer for others to read or write, and a freeze
 * flag that is remembered but gates nothing here.
 */
#include "dyncode/overlay_loader.h"

// Static storage, so each slot is null until written.
void *pgxp_hooks_table[PSX_OVERLAY_CALLBACK_SLOTS];

namespace {
int s_load_frozen = 0;
}  // namespace

extern "C" void **overlay_loader_callbacks(void) { return pgxp_hooks_table; }
extern "C" const char *overlay_loader_arch_abi(void) { return "linux-x64"; }
extern "C" void overlay_loader_active_write_check(uint32_t, uint32_t) {}
extern "C" void overlay_loader_note_code_write(void) {}
extern "C" void overlay_loader_resync_validation_after_restore(void) {}
extern "C" void overlay_loader_shadow_escape_fixup(uint32_t, uint32_t) {}
extern "C" int overlay_loader_shadow_native_thread_switch_bail(void) { return 0; }
extern "C" void overlay_loader_shadow_scheduler_escape_fixup(void) {}
extern "C" int psx_overlay_shadow_diff_active(void) { return 0; }
extern "C" int overlay_loader_is_candidate(uint32_t) { return 0; }
extern "C" int overlay_loader_dispatch(struct CPUState *, uint32_t) { return 0; }
extern "C" int overlay_loader_call_native(struct CPUState *, uint32_t) { return 0; }
// Both outputs are optional and are zeroed even though the answer is 0.
extern "C" int psx_overlay_resident_crc_at(uint32_t, uint32_t *crc_out, uint8_t *flag_out) {
  if (crc_out) *crc_out = 0;
  if (flag_out) *flag_out = 0;
  return 0;
}
extern "C" int overlay_fp_enabled(void) { return 0; }
// Any nonzero value is stored as 1.
extern "C" void overlay_loader_set_load_freeze(int frozen) { s_load_frozen = frozen ? 1 : 0; }
extern "C" int overlay_loader_load_frozen(void) { return s_load_frozen; }
extern "C" int overlay_loader_registered_count(void) { return 0; }
extern "C" void overlay_loader_clear_lazy_miss(void) {}
