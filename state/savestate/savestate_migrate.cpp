// state/savestate/savestate_migrate.cpp — states from before BIOS-scoped folders.
//
// Older builds kept every state in the save root under an unscoped name
// ("state_<pc>_slot<NN>.pst"). Once per save root they move into the folder
// of the BIOS that made them: the header's BIOS checksum tells the built-in
// OpenBIOS apart; anything else (also an unreadable file) goes to the retail
// folder. The marker file in the root records that this ran over a whole
// listing of the root.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fs.h"
#include "state/savestate/savestate.h"
#include "state/savestate/savestate_internal.h"
#include "state/snapshot/boot_state.h"
#include "state/snapshot/boot_state_internal.h"

namespace qv::state {
namespace {

namespace fs = std::filesystem;

// "state_*.pst", as the folder listing's wildcard matches it.
bool matches_state_glob(const std::string &name) {
  return name.size() >= 10 && name.compare(0, 6, "state_") == 0 && name.compare(name.size() - 4, 4, ".pst") == 0;
}

// Exactly "state_", 1 to 8 hexadecimal digits, "_slot", two decimal digits,
// ".pst": a name without disc or content token.
bool is_legacy_name(const std::string &name) {
  if (!matches_state_glob(name)) return false;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  size_t i = 6;
  while (i < name.size() && std::isxdigit(static_cast<unsigned char>(name[i]))) ++i;
  const size_t hex_digits = i - 6;
  const std::string rest = name.substr(i);  // "_slot", two digits, ".pst"
  return hex_digits >= 1 && hex_digits <= 8 && rest.size() == 11 && rest.compare(0, 5, "_slot") == 0 &&
         digit(rest[5]) && digit(rest[6]) && rest.compare(7, 4, ".pst") == 0;
}

// The BIOS folder a legacy file belongs to.
const char *owner_token(const fs::path &file, uint32_t openbios_wordsum) {
  uint8_t head[12];
  FILE *f = qv::platform::open_regular_file(file.c_str());  // never waits on a FIFO
  if (!f) return "scph1001";
  const bool read = std::fread(head, 1, sizeof head, f) == sizeof head;
  std::fclose(f);
  if (read && get_u32(head) == BOOT_STATE_MAGIC && get_u32(head + 4) >= BOOT_STATE_VERSION_MIN &&
      get_u32(head + 4) <= BOOT_STATE_VERSION && openbios_wordsum != 0 && get_u32(head + 8) == openbios_wordsum)
    return "openbios";
  return "scph1001";
}

void write_marker(const std::string &root, int moved, int skipped) {
  char text[96];
  const int n =
      std::snprintf(text, sizeof text, "quorvalen-pst-bios-isolated-v1\nmoved=%d\nskipped=%d\n", moved, skipped);
  publish_file(root + "/" + SAVESTATE_MIGRATION_MARKER, text, size_t(n));
}

}  // namespace

void migrate_legacy_states(const std::string &root, uint32_t openbios_wordsum) {
  std::error_code ec;
  if (fs::exists(root + "/" + SAVESTATE_MIGRATION_MARKER, ec)) return;
  ensure_dir(root);
  // The listing is taken whole first: moving entries out of a folder that
  // is being read may hide or repeat others.
  int matched = 0, moved = 0, skipped = 0;
  std::vector<fs::path> legacy;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!matches_state_glob(name)) continue;
    ++matched;
    std::error_code kind;
    if (!it->is_directory(kind) && is_legacy_name(name)) legacy.push_back(it->path());
  }
  // A root that could not be listed (or not to its end) may still hold old
  // states: no marker, so the next start tries again.
  if (ec) return;
  for (const fs::path &file : legacy) {
    const std::string folder = root + "/" + owner_token(file, openbios_wordsum);
    ensure_dir(folder);
    if (qv::platform::rename_noreplace(file.string(), folder + "/" + file.filename().string()))
      ++moved;
    else
      ++skipped;
  }
  if (!matched) {
    write_marker(root, 0, 0);
    return;
  }
  write_marker(root, moved, skipped);
  if (moved || skipped) {
    std::printf("quorvalen: savestate BIOS isolate — migrated %d legacy .pst (skipped %d) under %s\n", moved, skipped,
                root.c_str());
    std::fflush(stdout);
  }
}

void note_unscoped_states(const std::string &dir) {
  std::error_code ec;
  int count = 0;
  for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (matches_state_glob(name) && name.find("_disc") == std::string::npos) ++count;
  }
  if (count > 0) {
    std::printf(
        "quorvalen: %d savestate(s) in %s predate per-disc naming and are not listed; nothing in them says which "
        "disc they were taken on, so rename with the disc token to use one.\n",
        count, dir.c_str());
    std::fflush(stdout);
  }
}

}  // namespace qv::state
