// runtime/hooks/dyncode_hooks.cpp — the registered hooks of run-time loaded code
// (psx_dyncode_hooks.h).
#include "runtime/include/psx_dyncode_hooks.h"

#include "runtime/hooks/hook_table.h"
#include "runtime/include/psx_overlay_loader.h"
#include "runtime/include/psx_runtime.h"

using qv::hooks::hook_take;

namespace {
int not_handled(CPUState *, uint32_t) { return 0; }
int dispatch_not_handled(CPUState *, uint32_t, uint32_t) { return 0; }
void nothing() {}
int none() { return 0; }
uint32_t read_as_is(uint32_t, int, uint32_t value) { return value; }
void write_nothing(uint32_t, int, uint32_t) {}
void note_nothing(uint32_t, int) {}
void range_nothing(uint32_t, uint32_t) {}
void dma_nothing(uint32_t, uint32_t, const uint8_t *) {}
void *no_callbacks[PSX_OVERLAY_CALLBACK_SLOTS];
void **null_callbacks() { return no_callbacks; }
const char *arch_abi() { return PSX_CODE_ARCH_ABI; }
int not_sliced(CPUState *, uint32_t, uint32_t, uint32_t) { return 0; }

constexpr PsxDyncodeHooks kNeutral = {
    .dirty_ram_dispatch = dispatch_not_handled,
    .dirty_ram_irq_ambient_resync_after_restore = nothing,
    .dirty_ram_ld_delay_discard = nothing,
    .psx_vsync_query_hle_try = not_handled,
    .ls_read_hook = read_as_is,
    .ls_write_hook = write_nothing,
    .ls_note_exception_entry = nothing,
    .ls_shadow_record_unreplayable = nothing,
    .ds_note_read = note_nothing,
    .ds_note_write = note_nothing,
    .ds_note_dma_write = nothing,
    .ds_note_thread_switch = nothing,
    .overlay_capture_before_dma = range_nothing,
    .overlay_capture_on_dma = dma_nothing,
    .overlay_loader_callbacks = null_callbacks,
    .overlay_loader_arch_abi = arch_abi,
    .overlay_loader_active_write_check = range_nothing,
    .overlay_loader_note_code_write = nothing,
    .overlay_loader_resync_validation_after_restore = nothing,
    .overlay_loader_shadow_escape_fixup = range_nothing,
    .overlay_loader_shadow_native_thread_switch_bail = none,
    .overlay_loader_shadow_scheduler_escape_fixup = nothing,
    .psx_overlay_shadow_diff_active = none,
    .autocompile_toolchain_available = none,
    .precise_slice_block = not_sliced,
};
}  // namespace

extern "C" {
PsxDyncodeHooks g_psx_dyncode = kNeutral;

void psx_dyncode_register(const PsxDyncodeHooks *hooks) {
  const PsxDyncodeHooks h = hooks ? *hooks : PsxDyncodeHooks{};
#define QV_TAKE(entry) hook_take(g_psx_dyncode.entry, h.entry, kNeutral.entry)
  QV_TAKE(dirty_ram_dispatch);
  QV_TAKE(dirty_ram_irq_ambient_resync_after_restore);
  QV_TAKE(dirty_ram_ld_delay_discard);
  QV_TAKE(psx_vsync_query_hle_try);
  QV_TAKE(ls_read_hook);
  QV_TAKE(ls_write_hook);
  QV_TAKE(ls_note_exception_entry);
  QV_TAKE(ls_shadow_record_unreplayable);
  QV_TAKE(ds_note_read);
  QV_TAKE(ds_note_write);
  QV_TAKE(ds_note_dma_write);
  QV_TAKE(ds_note_thread_switch);
  QV_TAKE(overlay_capture_before_dma);
  QV_TAKE(overlay_capture_on_dma);
  QV_TAKE(overlay_loader_callbacks);
  QV_TAKE(overlay_loader_arch_abi);
  QV_TAKE(overlay_loader_active_write_check);
  QV_TAKE(overlay_loader_note_code_write);
  QV_TAKE(overlay_loader_resync_validation_after_restore);
  QV_TAKE(overlay_loader_shadow_escape_fixup);
  QV_TAKE(overlay_loader_shadow_native_thread_switch_bail);
  QV_TAKE(overlay_loader_shadow_scheduler_escape_fixup);
  QV_TAKE(psx_overlay_shadow_diff_active);
  QV_TAKE(autocompile_toolchain_available);
  QV_TAKE(precise_slice_block);
#undef QV_TAKE
}

int psx_slice_block_impl(CPUState *cpu, uint32_t block_addr, uint32_t insn_count, uint32_t force) {
  return g_psx_dyncode.precise_slice_block(cpu, block_addr, insn_count, force);
}
}
