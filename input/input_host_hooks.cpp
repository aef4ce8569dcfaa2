// input/input_host_hooks.cpp — see input_host_hooks.h.
#include "input/input_host_hooks.h"

namespace {
// Forwards host input's questions and notices to callbacks held in one file-wide table.
// Registration replaces that table, and each wrapper looks up its own member on every call, so a
// new table takes effect at the next call. Wrappers test the pointer first, so a table may be
// filled in part. The empty table is set by constant initialisation, before dynamic initialisers
// run, so a registration made from another file's static initialiser is not wiped afterwards.
PsxInputHostHooks s_hooks{};
}

extern "C" void psx_input_host_register(const PsxInputHostHooks *hooks) {
  // Tables are not merged: a member left null in a later table drops the earlier callback.
  s_hooks = hooks ? *hooks : PsxInputHostHooks{};
}

namespace qv::input::host {
// The && keeps a null pointer from being called, and != 0 turns an int such as 2 or -1 into true.
bool netplay_active() { return s_hooks.netplay_active && s_hooks.netplay_active() != 0; }
bool netplay_resimulating() { return s_hooks.netplay_resimulating && s_hooks.netplay_resimulating() != 0; }
bool rewind_enabled() { return s_hooks.rewind_enabled && s_hooks.rewind_enabled() != 0; }
bool rewind_title_blocked() { return s_hooks.rewind_title_blocked && s_hooks.rewind_title_blocked() != 0; }
uint32_t claimed_buttons() { return s_hooks.claimed_buttons ? s_hooks.claimed_buttons() : 0; }
bool host_ui_capture_active() { return s_hooks.host_ui_capture_active && s_hooks.host_ui_capture_active() != 0; }
// Without a hook the result is 0 and *buttons is left unwritten.
int selfcheck_mash_override(uint16_t *buttons) {
  return s_hooks.selfcheck_mash_override ? s_hooks.selfcheck_mash_override(buttons) : 0;
}
void selfcheck_note_pad(int port, uint16_t buttons, const uint8_t axes[4], uint8_t type) {
  // axes is read only when the hook is set, and must then point to four readable bytes.
  if (s_hooks.selfcheck_note_pad) s_hooks.selfcheck_note_pad(port, buttons, axes[0], axes[1], axes[2], axes[3], type);
}
bool start_consumer_enabled() { return s_hooks.start_consumer_enabled && s_hooks.start_consumer_enabled() != 0; }
uint32_t start_consumer_offline_frame() {
  return s_hooks.start_consumer_offline_frame ? s_hooks.start_consumer_offline_frame() : 0;
}
void start_consumer_note(int port, uint32_t frame, uint16_t buttons) {
  if (s_hooks.start_consumer_note) s_hooks.start_consumer_note(port, frame, buttons);
}
bool start_bisect_enabled() { return s_hooks.start_bisect_enabled && s_hooks.start_bisect_enabled() != 0; }
void start_bisect_log(const char *stage, int frame, int host_start, int captured_start, int staged_start,
                      int port_start, int flag0, int flag1, int flag2) {
  if (s_hooks.start_bisect_log)
    s_hooks.start_bisect_log(stage, frame, host_start, captured_start, staged_start, port_start, flag0, flag1, flag2);
}
uint32_t game_window_id() { return s_hooks.game_window_id ? s_hooks.game_window_id() : 0; }
bool headless() { return s_hooks.headless && s_hooks.headless() != 0; }
bool savestate_menu_open() { return s_hooks.savestate_menu_open && s_hooks.savestate_menu_open() != 0; }
bool rewind_open() { return s_hooks.rewind_open && s_hooks.rewind_open() != 0; }
bool selfcheck_input_locked() { return s_hooks.selfcheck_input_locked && s_hooks.selfcheck_input_locked() != 0; }
bool selfcheck_resim_active() { return s_hooks.selfcheck_resim_active && s_hooks.selfcheck_resim_active() != 0; }
bool render_pass_active() { return s_hooks.render_pass_active && s_hooks.render_pass_active() != 0; }
// The fallback is -1, not 0, so a missing hook cannot be taken for port 0.
int netplay_local_port() { return s_hooks.netplay_local_port ? s_hooks.netplay_local_port() : -1; }
void osd_push(const char *text, int ms) {
  if (s_hooks.osd_push) s_hooks.osd_push(text, ms);
}
}  // namespace qv::input::host
