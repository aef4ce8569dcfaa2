// Fuzz target: the moderation list's loader over an arbitrary moderation.ini,
// then one change saved and the file read back. Loaded ids are 1..39
// characters that the file can hold, labels stay inside their fields, levels
// are 1 or 2, and what was saved reads back as the same list. A new id on a
// full list is refused: the refusal changes neither the list nor the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/services/moderation.h"
#include "tests/fuzz/fuzz_scratch_file.h"

namespace {

struct Entry {
  std::string id, label;
  int level;
  bool operator==(const Entry &) const = default;
};

std::vector<Entry> entries() {
  std::vector<Entry> out;
  for (int i = 0; i < velder_moderation_count(); ++i) {
    char id[kModerationIdSize], label[kModerationLabelSize];
    int level = 0;
    velder_moderation_get(i, id, sizeof id, label, sizeof label, &level);
    out.push_back({id, label, level});
  }
  return out;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &folder = fuzz_scratch_file("moderation", ".d");
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/moderation.ini";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), size);
  velder_moderation_load(folder.c_str());
  if (velder_moderation_count() < 0 || velder_moderation_count() > kModerationMaxEntries) __builtin_trap();
  for (const Entry &e : entries()) {
    if (e.id.empty() || e.id.size() > 39 || e.label.size() > 63) __builtin_trap();
    if (e.level != kModerationIgnored && e.level != kModerationBlocked) __builtin_trap();
  }
  const std::vector<Entry> loaded = entries();
  bool known = false;
  for (const Entry &e : loaded) known = known || e.id == "fuzz-id";
  // A label from the input's first bytes (it may hold anything).
  const std::string label(reinterpret_cast<const char *>(data), size < 80 ? size : 80);
  velder_moderation_set("fuzz-id", label.c_str(), kModerationBlocked);
  const std::vector<Entry> saved = entries();
  if (!known && static_cast<int>(loaded.size()) == kModerationMaxEntries) {
    if (saved != loaded || read_file(file) != std::string(reinterpret_cast<const char *>(data), size)) __builtin_trap();
    velder_moderation_load(folder.c_str());
    if (entries() != loaded) __builtin_trap();
    return 0;
  }
  velder_moderation_load(folder.c_str());
  // Entries of the same id in both sections come back grouped by section.
  std::vector<Entry> ignored, blocked;
  for (const Entry &e : saved) (e.level == kModerationIgnored ? ignored : blocked).push_back(e);
  ignored.insert(ignored.end(), blocked.begin(), blocked.end());
  if (entries() != ignored) __builtin_trap();
  char list[64];
  const int n = velder_moderation_blocked_list(list, sizeof list);
  if (n < 0 || !std::memchr(list, 0, sizeof list)) __builtin_trap();
  return 0;
}
