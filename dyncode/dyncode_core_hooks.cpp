// dyncode/dyncode_core_hooks.cpp — this layer's entries of the console core's table
// (runtime/include/psx_dyncode_hooks.h).
#include "dyncode/dyncode_core_hooks.h"

#include "runtime/include/psx_dyncode_hooks.h"

#include "dyncode/datashards/data_shards.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/dispatch/precise_slice.h"
#include "dyncode/dyncode_session.h"
#include "dyncode/interp/interp.h"
#include "dyncode/loader/overlay_loader.h"
#include "dyncode/overlay_setup.h"
#include "dyncode/shadow/ls_shadow.h"

// Hands the console core this layer's entry points as one table of function pointers, so the core
// can call dispatch, shadowing, data shards, overlay capture and the loader through it. The work
// is a single pass: the dispatch roads are registered first, then the table is passed on. Nothing
// is computed or checked here, and each entry carries the name of the function behind it.
extern "C" void dyncode_register_core_hooks(void) {
  // The table has static storage, so the address passed on below stays valid after this function
  // returns. The initializers name their fields; a field left out would be null, and C++ wants
  // them in the order the struct declares them.
  static const PsxDyncodeHooks kHooks = {
      .dirty_ram_dispatch = dirty_ram_dispatch,
      .dirty_ram_irq_ambient_resync_after_restore = dirty_ram_irq_ambient_resync_after_restore,
      .dirty_ram_ld_delay_discard = dirty_ram_ld_delay_discard,
      .psx_vsync_query_hle_try = psx_vsync_query_hle_try,
      .ls_read_hook = ls_read_hook,
      .ls_write_hook = ls_write_hook,
      .ls_note_exception_entry = ls_note_exception_entry,
      .ls_shadow_record_unreplayable = ls_shadow_record_unreplayable,
      .ds_note_read = ds_note_read,
      .ds_note_write = ds_note_write,
      .ds_note_dma_write = ds_note_dma_write,
      .ds_note_thread_switch = ds_note_thread_switch,
      .overlay_capture_before_dma = overlay_capture_before_dma,
      .overlay_capture_on_dma = overlay_capture_on_dma,
      .overlay_loader_callbacks = overlay_loader_callbacks,
      .overlay_loader_arch_abi = overlay_loader_arch_abi,
      .overlay_loader_active_write_check = overlay_loader_active_write_check,
      .overlay_loader_note_code_write = overlay_loader_note_code_write,
      .overlay_loader_resync_validation_after_restore = overlay_loader_resync_validation_after_restore,
      .overlay_loader_shadow_escape_fixup = overlay_loader_shadow_escape_fixup,
      .overlay_loader_shadow_native_thread_switch_bail = overlay_loader_shadow_native_thread_switch_bail,
      .overlay_loader_shadow_scheduler_escape_fixup = overlay_loader_shadow_scheduler_escape_fixup,
      .psx_overlay_shadow_diff_active = psx_overlay_shadow_diff_active,
      .autocompile_toolchain_available = autocompile_toolchain_available,
      .precise_slice_block = precise_slice_block,
  };
  // This comes before the registration, so the roads are in place by the time the core holds a
  // table to call through.
  dispatch_register_roads();
  psx_dyncode_register(&kHooks);
}
