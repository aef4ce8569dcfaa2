// Fuzz target: config.yaml of the replacements-folder pack (options, notes
// and the alias block) over arbitrary text, on a pack whose replacement
// folder does not exist, so aliases resolve without touching files the
// fuzzer did not make. Whatever the text, every setting stays within its
// cap, the notes text within its bound, and every entry an alias added is a
// valid key whose canonical name leads back to it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textures/duck/duck_pack_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  DuckTexturePack pack;
  pack.replacement_dir = "/nonexistent-qv-fuzz/replacements";
  qv::textures::duck::read_config_text(pack, std::string_view(reinterpret_cast<const char *>(data), size));
  const qv::textures::duck::Settings &s = pack.settings;
  if (s.max_hash_cache_entries > 4096 || s.snapshot_limit > 64 * qv::textures::duck::kMiB || s.decode_budget > 64 * qv::textures::duck::kMiB ||
      s.snapshot_limit % qv::textures::duck::kMiB != 0)
    __builtin_trap();
  if (pack.notes.size() > qv::textures::duck::kNotesTextMax + 4096 + 64) __builtin_trap();
  for (size_t i = 0; i < pack.entries.size(); ++i) {
    const DuckTextureKey &k = pack.entries[i].key;
    if (!qv::textures::duck::valid_key(k)) __builtin_trap();
    const auto owner = pack.stems.find(qv::textures::duck::stem(k));
    if (owner == pack.stems.end() || owner->second != i) __builtin_trap();
  }
  return 0;
}
