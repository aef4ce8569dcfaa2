// state/savestate/savestate_internal.h — what the savestate files share: the scope,
// slot file names, folder creation and publishing a file through a
// temporary sibling. Not for use outside state/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "state/savestate/savestate.h"

namespace qv::state {

constexpr size_t kPathCap = 511;      // root and folder, in characters
constexpr size_t kSlotNameCap = 599;  // a whole slot file name
constexpr size_t kBiosTokenCap = 31;

struct SavestateScope {
  bool configured = false;
  uint32_t bios_checksum = 0, entry_pc = 0;
  std::string root;        // trailing separators removed (never the first character)
  std::string bios_token;  // the BIOS-scoped subfolder
  std::string dir;         // "<root>/<token>", the root alone, or "" (current folder)
  uint32_t openbios_wordsum = 0;
  std::string disc_token;     // "_disc<n>" or ""
  std::string content_token;  // "_mods_<64 hex>" or ""
  bool content_scope_valid = true;
  bool title_blocked = false;
};
SavestateScope &scope();

// The slot's file name with that extension ("pst", "thumb", "hdres"); false
// when the slot has none (unconfigured, invalid content scope, slot out of
// range, longer than kSlotNameCap).
bool slot_file(int slot, const char *ext, std::string &out);

// Creates every folder of path, left to right; failures (already there)
// are ignored. Both separators are accepted; a drive prefix "X:" is skipped.
void ensure_dir(const std::string &path);

// Writes data to a temporary sibling of path, syncs it and moves it over
// path. On failure the sibling is removed, path is untouched, and errno
// tells why.
bool publish_file(const std::string &path, const void *data, size_t len);

// The requests and their results (savestate.cpp), served by the poll
// (savestate_poll.cpp).
struct SavestateRequests {
  int save_pending = -1;
  int save_defer_slot = -1;  // the save being deferred; -1 none
  double save_defer_t0 = 0.0;  // when its deferral began, host ms
  int load_pending = -1;
  uint8_t *load_blob = nullptr;  // a snapshot handed in as bytes, used by the next load
  size_t load_blob_len = 0;
  int save_failed = 0, load_failed = 0, load_completed = 0;
  uint32_t last_save_pc = 0;
  SavestateStatus status{0, 0, 0, 0, -1};
};
SavestateRequests &requests();
void discard_load_blob();
// An operation ended: the status generation advances.
void finish_request(int ok);

// The one-time move of older unscoped files, and the note about states that
// predate per-disc names (savestate_migrate.cpp).
void migrate_legacy_states(const std::string &root, uint32_t openbios_wordsum);
void note_unscoped_states(const std::string &dir);

}  // namespace qv::state
