// state/state_host.cpp — the frontend's registered hooks (state_host.h).
#include "state/state_host.h"

namespace {
// Forwards state events to the frontend through one table of optional hooks; an event whose hook
// is null is dropped.
StateHostHooks s_hooks{};
}  // namespace

// The table is copied, so the caller's may go away afterwards. Registering null clears every hook,
// and a new table replaces the old one whole.
extern "C" void state_host_register(const StateHostHooks *hooks) { s_hooks = hooks ? *hooks : StateHostHooks{}; }

namespace qv::state::host {
void savestate_notify(int is_load, int slot, int ok) {
  if (s_hooks.savestate_notify) s_hooks.savestate_notify(is_load, slot, ok);
}
void savestate_refused(int is_load, int slot, const char *text) {
  if (s_hooks.savestate_refused) s_hooks.savestate_refused(is_load, slot, text);
}
void savestate_loaded() {
  if (s_hooks.savestate_loaded) s_hooks.savestate_loaded();
}
void rb_snap_loaded() {
  if (s_hooks.rb_snap_loaded) s_hooks.rb_snap_loaded();
}
void osd_push(const char *text, int ms) {
  if (s_hooks.osd_push) s_hooks.osd_push(text, ms);
}
}  // namespace qv::state::host
