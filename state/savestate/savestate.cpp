// state/savestate/savestate.cpp — savestate requests, their refusals, cancellation and
// the status. A request only records the slot; savestate_poll.cpp serves it
// at the guest's next safe point.
#include "state/savestate/savestate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/log.h"
#include "state/savestate/savestate_internal.h"
#include "state/snapshot/boot_state.h"
#include "state/state_core.h"
#include "state/state_host.h"

namespace qv::state {

// Checks each save or load request against the scope and the core, then notes the wanted slot in
// one shared SavestateRequests record instead of doing the work. The poll reads that record later,
// clears the pending slot, does the save or load and sets the result flags, which the take
// functions hand out once. The record lives on the heap and is never destroyed, so it stays usable
// while other static objects are torn down at exit. Nothing here locks, so requests, poll and
// cancellation must share one thread.
SavestateRequests &requests() {
  static SavestateRequests *r = new SavestateRequests();
  return *r;
}

// Clearing the pointer matters as much as the free: serve_load takes a non-null load_blob as its
// source in place of the slot file.
void discard_load_blob() {
  SavestateRequests &s = requests();
  std::free(s.load_blob);
  s.load_blob = nullptr;
  s.load_blob_len = 0;
}

// Slot and direction stay as the queue function set them. A good load does not come through here;
// serve_load advances the generation itself.
void finish_request(int ok) {
  SavestateStatus &st = requests().status;
  ++st.generation;
  st.pending = 0;
  st.last_ok = ok;
}

}  // namespace qv::state

namespace {

using qv::state::core;
using qv::state::requests;

// log is false where the caller has already logged its own wording; the frontend hook is told
// either way.
void refuse(int is_load, int slot, const char *text, bool log) {
  if (log) psx_log("savestate: %s\n", text);
  qv::state::host::savestate_refused(is_load, slot, text);
}

// Refusals every request shares, in order, after the netplay check: the
// content scope, the title's block, the title's netplay profile. True when
// the request may go on; slot -1 for a blob.
bool scope_allows(int is_load, int slot) {
  const qv::state::SavestateScope &sc = qv::state::scope();
  if (!sc.content_scope_valid) {
    refuse(is_load, slot, "Save states require a verified content plan", true);
    return false;
  }
  if (sc.title_blocked) {
    refuse(is_load, slot, "Save states are unavailable in this game mode", true);
    return false;
  }
  if (!core().mods_allow_states()) {
    refuse(is_load, slot, "Save states are unavailable in this netplay mode", true);
    return false;
  }
  return true;
}

// A refusal here reaches the log only, not the frontend hook. The _protocol requests skip this
// check.
bool netplay_allows() {
  if (!core().netplay_active()) return true;
  psx_log(core().netplay_is_host() ? "savestate: during netplay use host Shift+F / F (synced path)\n"
                                   : "savestate: netplay guest cannot save/load (host-only)\n");
  return false;
}

bool request_allowed(int is_load, int slot) {
  if (!scope_allows(is_load, slot)) return false;
  if (!qv::state::scope().configured) {
    psx_log("savestate: not configured\n");
    refuse(is_load, slot, "Save states are not available yet", false);
    return false;
  }
  // Slots 0 to 11 pass; -1 or 12 is refused with neither a log line nor a hook call.
  if (slot < 0 || slot >= SAVESTATE_SLOTS) return false;
  if (is_load && !core().hle_scheduler()) {
    psx_log("savestate: load requires the HLE scheduler (default); PSX_HLE_SCHEDULER=0 run cannot load states.\n");
    refuse(is_load, slot, "Cannot load: this run uses the legacy thread scheduler", false);
    return false;
  }
  return true;
}

void queue_save(int slot) {
  qv::state::SavestateRequests &s = requests();
  s.save_pending = slot;
  s.save_failed = 0;
  s.last_save_pc = 0;
  // The poll restarts its clock only when the slot differs from save_defer_slot. Without this
  // reset, asking again for slot 3 after 1.9 s of waiting would leave the new request 0.1 s of the
  // 2 s limit.
  s.save_defer_slot = -1;  // a new request starts a deferral afresh
  s.status.last_slot = slot;
  s.status.pending = 1;
  s.status.last_is_load = 0;
}

void queue_load(int slot) {
  qv::state::SavestateRequests &s = requests();
  s.load_pending = slot;
  s.load_failed = 0;
  s.load_completed = 0;
  s.status.last_slot = slot;
  s.status.pending = 1;
  s.status.last_is_load = 1;
}

// A second call returns 0 until the poll or a cancellation sets the flag again.
int take(int &flag) {
  const int v = flag;
  flag = 0;
  return v;
}

}  // namespace

extern "C" {

int savestate_request_save(int slot) {
  if (!netplay_allows() || !request_allowed(0, slot)) return 0;
  queue_save(slot);
  return 1;
}

int savestate_request_load(int slot) {
  if (!netplay_allows() || !request_allowed(1, slot)) return 0;
  queue_load(slot);
  return 1;
}

int savestate_request_save_protocol(int slot) {
  if (!request_allowed(0, slot)) return 0;
  queue_save(slot);
  return 1;
}

int savestate_request_load_protocol(int slot) {
  // Dropped before the check, so even a refused request loses the staged blob. Left in place, it
  // would be loaded instead of the slot.
  qv::state::discard_load_blob();
  if (!request_allowed(1, slot)) return 0;
  queue_load(slot);
  return 1;
}

int savestate_request_load_blob_protocol(const uint8_t *data, size_t length) {
  if (!scope_allows(1, -1)) return 0;
  if (!qv::state::scope().configured) {
    psx_log("savestate: load_blob — not configured\n");
    return 0;
  }
  if (!data || length == 0 || length > BOOT_STATE_MAX_BYTES) return 0;
  if (!core().hle_scheduler()) {
    psx_log("savestate: load_blob requires the HLE scheduler\n");
    return 0;
  }
  auto *copy = static_cast<uint8_t *>(std::malloc(length));
  if (!copy) {
    psx_log("savestate: load_blob malloc(%zu) failed\n", length);
    return 0;
  }
  std::memcpy(copy, data, length);
  // The older blob goes only once the new copy exists, so a refusal or a failed allocation leaves
  // it staged.
  qv::state::discard_load_blob();
  qv::state::SavestateRequests &s = requests();
  s.load_blob = copy;
  s.load_blob_len = length;
  s.load_failed = 0;
  s.load_completed = 0;
  // Slot 0 merely marks a load as pending, since -1 means none. serve_load sees the blob and opens
  // no slot file, though it reports slot 0 to the frontend.
  s.load_pending = 0;
  return 1;
}

void savestate_cancel_requests(void) {
  qv::state::SavestateRequests &s = requests();
  // Both tests must come before the slots are reset to -1, because the slots tell whether there
  // was anything to fail. The generation does not advance for a dropped request.
  if (s.save_pending >= 0 || s.save_defer_slot >= 0) s.save_failed = 1;
  if (s.load_pending >= 0) s.load_failed = 1;
  s.save_pending = -1;
  s.save_defer_slot = -1;
  s.load_pending = -1;
  s.last_save_pc = 0;
  s.status.pending = 0;
  qv::state::discard_load_blob();
}

int savestate_pending(void) { return requests().save_pending >= 0 || requests().load_pending >= 0 ? 1 : 0; }
int savestate_take_save_failed(void) { return take(requests().save_failed); }
int savestate_take_load_failed(void) { return take(requests().load_failed); }
int savestate_take_load_completed(void) { return take(requests().load_completed); }
uint32_t savestate_last_save_pc(void) { return requests().last_save_pc; }

void savestate_get_status(SavestateStatus *out) {
  if (out) *out = requests().status;
}

void savestate_status_json(char *text, size_t size) {
  if (!text || size == 0) return;
  const SavestateStatus &st = requests().status;
  std::snprintf(text, size, "\"generation\":%u,\"pending\":%d,\"last_ok\":%d,\"last_op\":\"%s\",\"last_slot\":%d",
                st.generation, st.pending, st.last_ok, st.last_is_load ? "load" : "save", st.last_slot);
}

void savestate_reset_for_test(void) {
  // Freed first, because the assignment below overwrites the pointer and the struct has no
  // destructor to release it.
  qv::state::discard_load_blob();
  requests() = qv::state::SavestateRequests{};
}

}  // extern "C"
