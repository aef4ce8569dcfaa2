// state/savestate/savestate_slots.cpp — the savestate scope, slot file names and the
// slot files themselves.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fs.h"
#include "state/savestate/savestate.h"
#include "state/savestate/savestate_internal.h"
#include "state/snapshot/boot_state.h"

namespace qv::state {

// Holds the one scope record that decides where slot files live and whether they may be used, and
// does the file work on them. savestate_configure and the scope setters fill the record; slot_file
// turns it into a name, and the slot functions go through slot_file before they touch a file, so
// an invalid scope stops them all in one place. Reads check the opened file's type and size, and
// writes go to a sibling that is moved into place. The disc scope has to be set before
// savestate_configure, which looks at it once at its end.
SavestateScope &scope() {
  static SavestateScope *s = new SavestateScope();
  return *s;
}

namespace {

// Room for the longest token: "_disc" and the ten digits of 2147483647 make exactly 15 characters.
constexpr size_t kDiscTokenCap = 15;
constexpr size_t kFingerprintDigits = 64;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// "/saves//" becomes "/saves", while "/" stays as it is because the last remaining character is
// never removed.
std::string strip_trailing_separators(std::string path) {
  while (path.size() > 1 && is_separator(path.back())) path.pop_back();
  return path;
}

// An open regular file of at least one byte and at most max bytes; its size
// in *size. The open never waits: a FIFO in a slot's place is no slot.
FILE *open_sized(const std::string &path, uint64_t max, size_t *size) {
  FILE *f = qv::platform::open_regular_file(path.c_str());
  if (!f) return nullptr;
  struct stat st {};
  // The checks use the open descriptor, not the path, so they describe the very file that will be
  // read even if the name is replaced meanwhile.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || uint64_t(st.st_size) > max) {
    std::fclose(f);
    return nullptr;
  }
  *size = size_t(st.st_size);
  return f;
}

}  // namespace

// With dir "saves/openbios", entry pc 0x80010000, disc 2 and no content token, slot 3 gives
// "saves/openbios/state_80010000_disc2_slot03.pst". An empty dir also drops the slash, which would
// otherwise point at the file system's root.
bool slot_file(int slot, const char *ext, std::string &out) {
  const SavestateScope &s = scope();
  if (!s.configured || !s.content_scope_valid || slot < 0 || slot >= SAVESTATE_SLOTS) return false;
  char name[kSlotNameCap + 1];
  const int n = std::snprintf(name, sizeof name, "%s%sstate_%08X%s%s_slot%02d.%s", s.dir.c_str(),
                              s.dir.empty() ? "" : "/", s.entry_pc, s.disc_token.c_str(), s.content_token.c_str(),
                              slot, ext);
  // snprintf returns the length it wanted to write, so a result above 599 means the name was cut;
  // a cut name could be shared by several slots.
  if (n < 0 || size_t(n) > kSlotNameCap) return false;
  out.assign(name, size_t(n));
  return true;
}

void ensure_dir(const std::string &path_in) {
  if (path_in.empty() || path_in.size() > kPathCap) return;
  const std::string path = strip_trailing_separators(path_in);
  // Starting at 1 skips a leading separator. For "/a/b" the loop creates "/a" and the call after
  // it creates "/a/b".
  for (size_t i = 1; i < path.size(); ++i) {
    if (!is_separator(path[i])) continue;
    if (i == 2 && path[1] == ':') continue;  // "X:\" names a drive, not a folder
    ::mkdir(path.substr(0, i).c_str(), 0777);
  }
  ::mkdir(path.c_str(), 0777);
}

bool publish_file(const std::string &path, const void *data, size_t len) {
  return qv::platform::publish_file(path.c_str(), data, len) == qv::platform::Publish::kOk;
}

}  // namespace qv::state

using namespace qv::state;

extern "C" {

void savestate_configure(const char *root, uint32_t bios_checksum, uint32_t entry_pc, const char *bios_token,
                         uint32_t openbios_wordsum) {
  SavestateScope &s = scope();
  // Stays false until the end, so the early return for an overlong root leaves the slots refused
  // instead of half set up.
  s.configured = false;
  s.bios_checksum = bios_checksum;
  s.entry_pc = entry_pc;
  s.root.clear();
  s.bios_token.clear();
  s.dir.clear();
  s.openbios_wordsum = 0;
  if (root && root[0]) {
    // A root that does not fit is refused rather than cut: a shortened path
    // would name some other folder.
    const std::string r = strip_trailing_separators(root);
    if (r.size() > kPathCap) return;
    s.root = r;
    if (bios_token && bios_token[0]) {
      // strnlen stops after 31 characters, so a longer token is cut, not refused as an overlong
      // root is.
      s.bios_token.assign(bios_token, strnlen(bios_token, kBiosTokenCap));
      s.openbios_wordsum = openbios_wordsum;
      // Works on the root, where the unscoped files lie, and runs before note_unscoped_states so
      // that files just moved into the BIOS folder are counted there.
      migrate_legacy_states(s.root, openbios_wordsum);
      const std::string scoped = s.root + "/" + s.bios_token;
      s.dir = scoped.size() <= kPathCap ? scoped : s.root;
    } else {
      s.dir = s.root;
    }
    ensure_dir(s.dir);
  }
  s.configured = true;
  if (!s.bios_token.empty() && !s.disc_token.empty()) note_unscoped_states(s.dir);
}

void savestate_set_disc_scope(int disc) {
  char token[kDiscTokenCap + 1] = "";
  if (disc > 0) std::snprintf(token, sizeof token, "_disc%d", disc);
  scope().disc_token = token;
}

int savestate_set_content_scope(const char *fingerprint) {
  SavestateScope &s = scope();
  bool valid = true;
  std::string token;
  if (fingerprint && fingerprint[0]) {
    // The length is settled first, so the loop below reads exactly 64 digits and never runs past a
    // short string. Uppercase digits are rejected.
    valid = std::strlen(fingerprint) == kFingerprintDigits;
    for (size_t i = 0; valid && i < kFingerprintDigits; ++i) {
      const char c = fingerprint[i];
      valid = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    }
    if (valid) token = std::string("_mods_") + fingerprint;
  }
  // Compares with the old values, so it must come before they are overwritten. A pending request
  // holds only a slot number and its file name is built when it is served; after a change it would
  // reach a different file. Setting the same fingerprint again keeps the requests.
  if (valid != s.content_scope_valid || token != s.content_token) savestate_cancel_requests();
  s.content_scope_valid = valid;
  s.content_token = token;
  return valid ? 1 : 0;
}

void savestate_set_title_blocked(int blocked) {
  scope().title_blocked = blocked != 0;
  // Lifting the block does not bring back requests dropped here.
  if (blocked) savestate_cancel_requests();
}

int savestate_title_blocked(void) { return scope().title_blocked ? 1 : 0; }

int savestate_slot_path(int slot, char *buf, size_t size) {
  if (buf && size) buf[0] = '\0';
  std::string name;
  // A name as long as size is refused too, since the terminator needs one more byte: 50 characters
  // need a buffer of 51.
  if (!buf || !slot_file(slot, "pst", name) || name.size() >= size) return 0;
  std::memcpy(buf, name.c_str(), name.size() + 1);
  return 1;
}

int savestate_slot_exists(int slot) {
  std::string name;
  size_t size = 0;
  if (!slot_file(slot, "pst", name)) return 0;
  // No upper limit here, so a file above 16 MiB exists for this function although
  // savestate_read_slot will not read it.
  FILE *f = open_sized(name, UINT64_MAX, &size);
  if (!f) return 0;
  std::fclose(f);
  return 1;
}

int savestate_slot_mtime(int slot, int64_t *out_time) {
  if (out_time) *out_time = 0;
  std::string name;
  struct stat st {};
  // Asks by path without opening the file, so a FIFO under that name cannot hold the call up.
  if (!out_time || !slot_file(slot, "pst", name) || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size <= 0)
    return 0;
  *out_time = int64_t(st.st_mtime);
  return 1;
}

int savestate_read_slot(int slot, uint8_t **out, size_t *out_size) {
  if (!out || !out_size) return 0;
  *out = nullptr;
  *out_size = 0;
  std::string name;
  size_t size = 0;
  if (!slot_file(slot, "pst", name)) return 0;
  FILE *f = open_sized(name, SAVESTATE_MAX_FILE_BYTES, &size);
  if (!f) return 0;
  auto *data = static_cast<uint8_t *>(std::malloc(size));
  // A failed allocation skips the read, and a file that shrank since its size was taken gives a
  // short count; both end as a failed read.
  const bool read = data && std::fread(data, 1, size, f) == size;
  std::fclose(f);
  if (!read) {
    std::free(data);
    return 0;
  }
  *out = data;
  *out_size = size;
  return 1;
}

int savestate_write_slot(int slot, const uint8_t *data, size_t length) {
  if (!data || !length) return 0;
  const SavestateScope &s = scope();
  std::string name;
  if (!slot_file(slot, "pst", name)) {
    std::fprintf(stderr, "savestate: write_slot=%d failed (not configured / bad slot) dir='%s' configured=%d\n", slot,
                 s.dir.c_str(), s.configured ? 1 : 0);
    return 0;
  }
  // Has to precede the sibling, which is created next to the target. ensure_dir reports nothing,
  // so a folder that could not be made shows up as a null stream below.
  ensure_dir(s.dir);
  qv::platform::SiblingFile file(name);
  std::FILE *f = file.stream();
  if (!f) {
    std::fprintf(stderr, "savestate: write_slot fopen('%s') failed: %s\n", name.c_str(), std::strerror(errno));
    return 0;
  }
  const size_t wrote = std::fwrite(data, 1, length, f);
  if (wrote != length) {
    std::fprintf(stderr, "savestate: write_slot fwrite('%s') %zu/%zu failed: %s\n", name.c_str(), wrote, length,
                 std::strerror(errno));
    return 0;  // the sibling goes with file
  }
  // The move publishes the new file only once it is whole on disk.
  if (file.commit() != qv::platform::Publish::kOk) {
    std::fprintf(stderr, "savestate: write_slot flush/close('%s') failed: %s\n", name.c_str(), std::strerror(errno));
    return 0;
  }
  return 1;
}

// Reads the whole file before checking it. "missing" therefore also covers an empty, oversized or
// unreadable file, a slot out of range and an invalid content scope.
int savestate_slot_compatible(int slot, char *reason, size_t reason_size) {
  if (reason && reason_size) reason[0] = '\0';
  const SavestateScope &s = scope();
  auto say = [&](const char *why) {
    if (reason && reason_size) std::snprintf(reason, reason_size, "%s", why);
  };
  if (!s.configured) {
    say("not_configured");
    return 0;
  }
  uint8_t *data = nullptr;
  size_t size = 0;
  if (!savestate_read_slot(slot, &data, &size)) {
    say("missing");
    return 0;
  }
  const int ok = boot_state_check_buffer(data, size, s.bios_checksum, s.entry_pc, reason, reason_size);
  std::free(data);
  return ok;
}

// These pointers lead into the scope's own strings and may dangle after the next
// savestate_configure; copy the text to keep it.
const char *savestate_dir(void) { return scope().dir.c_str(); }
const char *savestate_root_dir(void) { return scope().root.c_str(); }
const char *savestate_bios_token(void) { return scope().bios_token.c_str(); }
uint32_t savestate_openbios_wordsum(void) { return scope().openbios_wordsum; }

void savestate_get_integrity(uint32_t *bios_checksum, uint32_t *entry_pc) {
  if (bios_checksum) *bios_checksum = scope().bios_checksum;
  if (entry_pc) *entry_pc = scope().entry_pc;
}

}  // extern "C"
