// runtime/hooks/session.cpp — the registered session hooks (psx_session.h).
#include "runtime/include/psx_session.h"

#include "runtime/hooks/hook_table.h"

using qv::hooks::hook_take;

namespace {
int32_t no_session() { return 0; }
void nothing_to_poll(CPUState *, uint32_t) {}
int nothing_to_recover(CPUState *, uint32_t *) { return 0; }
uint32_t no_sticky_pc() { return 0; }
void no_capture(CPUState *) {}
void no_scope(int) {}
int no_bisect() { return 0; }
uint32_t no_tick() { return 0; }

constexpr PsxSessionHooks kNeutral = {no_session,    nothing_to_poll, nothing_to_recover,
                                      no_sticky_pc,  no_session,      nothing_to_poll,
                                      nothing_to_poll, nothing_to_poll, no_capture,
                                      no_scope,      no_bisect,       no_tick,
                                      no_bisect};
}  // namespace

extern "C" {
PsxSessionHooks g_psx_session = kNeutral;

void psx_session_register(const PsxSessionHooks *hooks) {
  const PsxSessionHooks h = hooks ? *hooks : PsxSessionHooks{};
  hook_take(g_psx_session.netplay_active, h.netplay_active, kNeutral.netplay_active);
  hook_take(g_psx_session.netplay_poll_snap, h.netplay_poll_snap, kNeutral.netplay_poll_snap);
  hook_take(g_psx_session.netplay_rb_recover_null_pc, h.netplay_rb_recover_null_pc,
            kNeutral.netplay_rb_recover_null_pc);
  hook_take(g_psx_session.netplay_rb_sticky_bb_pc, h.netplay_rb_sticky_bb_pc, kNeutral.netplay_rb_sticky_bb_pc);
  hook_take(g_psx_session.selfcheck_enabled, h.selfcheck_enabled, kNeutral.selfcheck_enabled);
  hook_take(g_psx_session.selfcheck_poll, h.selfcheck_poll, kNeutral.selfcheck_poll);
  hook_take(g_psx_session.savestate_poll, h.savestate_poll, kNeutral.savestate_poll);
  hook_take(g_psx_session.rewind_poll, h.rewind_poll, kNeutral.rewind_poll);
  hook_take(g_psx_session.boot_state_trigger_capture, h.boot_state_trigger_capture,
            kNeutral.boot_state_trigger_capture);
  hook_take(g_psx_session.savestate_set_disc_scope, h.savestate_set_disc_scope, kNeutral.savestate_set_disc_scope);
  hook_take(g_psx_session.netplay_cd_bisect_active, h.netplay_cd_bisect_active, kNeutral.netplay_cd_bisect_active);
  hook_take(g_psx_session.netplay_sim_tick, h.netplay_sim_tick, kNeutral.netplay_sim_tick);
  hook_take(g_psx_session.netplay_is_resimulating, h.netplay_is_resimulating, kNeutral.netplay_is_resimulating);
}
}
