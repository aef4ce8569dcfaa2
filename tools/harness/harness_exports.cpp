// tools/harness/harness_exports.cpp — the runtime surface that translated
// code loaded at run time binds to.
//
// A game library loaded with dlopen resolves its runtime calls against the
// symbols this program exports. The linker takes an object out of a static
// library only when something refers to it, so every service and global that
// translated code may use is referred to here; the program is linked with
// its symbols exported. A name added to psx_runtime.h belongs here too (a
// library that needs a missing one is refused by dlopen with its name).
#include "runtime/include/psx_dispatch_layout.h"
#include "runtime/include/psx_runtime.h"

namespace {

#define QV_FN(name) reinterpret_cast<const void *>(&name)
#define QV_VAR(name) static_cast<const void *>(&name)

[[gnu::used]] const void *const kRuntimeSurface[] = {
    // Globals
    QV_VAR(g_psx_last_fn_entry), QV_VAR(g_debug_last_store_pc), QV_VAR(g_psx_cyc_bb_defer),
    QV_VAR(psx_cycle_count), QV_VAR(psx_next_service_cycle), QV_VAR(psx_in_device_service),
    QV_VAR(g_event_step_conservative), QV_VAR(g_psx_cyc_batch), QV_VAR(g_psx_cyc_batch_limit),
    QV_VAR(g_psx_cyc_local_acc), QV_VAR(g_psx_gcs_recip_q16), QV_VAR(g_psx_gcs_frac), QV_VAR(g_psx_gcs_batch),
    QV_VAR(g_psx_ram), QV_VAR(g_psx_ram_mask), QV_VAR(g_psx_load_delay), QV_VAR(g_ls_mode),
    QV_VAR(g_ls_replay_active), QV_VAR(g_ds_recording), QV_VAR(g_psx_precise_slice), QV_VAR(g_psx_cps_mode),
    QV_VAR(g_psx_bios_layout), QV_VAR(g_psx_store_plain), QV_VAR(g_psx_store_page), QV_VAR(g_guest_store_count),
    QV_VAR(g_pgxp_active), QV_VAR(g_psx_icache_tv), QV_VAR(g_psx_fast_gate),
    // Scheduler, cycles, instruction cache, interrupts
    QV_FN(psx_advance_cycles_slow), QV_FN(psx_devices_service_to_now), QV_FN(psx_get_cycle_count),
    QV_FN(psx_cyc_charge_scaled), QV_FN(psx_cyc_local_acc_charge), QV_FN(psx_cyc_local_acc_flush),
    QV_FN(psx_cyc_charge_unscaled_slow), QV_FN(psx_icache_fetch), QV_FN(psx_check_interrupts_at),
    QV_FN(psx_rfe_mark_escape), QV_FN(psx_restore_state_escape),
    // Timed loads, multiply/divide and GTE latency
    QV_FN(psx_load_delay_enabled), QV_FN(psx_cyc_load_word_slow), QV_FN(psx_cyc_load_half_slow),
    QV_FN(psx_cyc_load_byte), QV_FN(psx_cyc_lwc2_read), QV_FN(psx_muldiv_set), QV_FN(psx_muldiv_stall),
    QV_FN(psx_mult_latency_s), QV_FN(psx_mult_latency_u), QV_FN(psx_gte_stall), QV_FN(psx_gte_read),
    // SYSCALL, traps, dispatch
    // The bus's store callbacks (the store fast path compares them)
    QV_FN(psx_write_word), QV_FN(psx_write_half), QV_FN(psx_write_byte), QV_FN(psx_store_plain_refresh),
    QV_FN(psx_fast_gate_refresh),
    QV_FN(psx_syscall), QV_FN(psx_break), QV_FN(psx_arith_overflow), QV_FN(psx_unaligned_access),
    QV_FN(psx_instruction_exception),
    QV_FN(psx_unknown_dispatch), QV_FN(psx_game_text_native_ok), QV_FN(psx_mod_immediate_select),
    QV_FN(psx_dispatch_impl), QV_FN(psx_game_register),
    // Other subsystems
    QV_FN(psx_ws_x_margin), QV_FN(psx_ws_cull_slti), QV_FN(psx_ws_backdrop_x), QV_FN(psx_ws_cull_bltz_hi),
    QV_FN(psx_ws_cull_sxy_and), QV_FN(psx_ws_site_result), QV_FN(psx_ws_site_branch), QV_FN(psx_ws_site_load),
    QV_FN(psx_slice_block_impl), QV_FN(psx_pgxp_alu), QV_FN(psx_pgxp_load),
    QV_FN(psx_pgxp_store), QV_FN(psx_pgxp_cop2), QV_FN(psx_pgxp_muldiv), QV_FN(gte_execute), QV_FN(gte_read_data),
    QV_FN(gte_write_data), QV_FN(gte_write_ctrl), QV_FN(gte_precision_store_word), QV_FN(psx_mod_function_entry),
    QV_FN(psx_mod_instruction), QV_FN(psx_mod_memory_address),
    // Compact translations
    QV_FN(psx_cyc_step_call), QV_FN(psx_cyc_step_known_call), QV_FN(psx_cyc_load_word_call),
    QV_FN(psx_cyc_load_half_call), QV_FN(psx_cyc_load_word_known_call), QV_FN(psx_cyc_load_half_known_call),
    QV_FN(psx_lwl_call), QV_FN(psx_lwr_call), QV_FN(psx_fast_credit_call),
};

#undef QV_FN
#undef QV_VAR

}  // namespace
