// Fuzz target: the hash-named pack's tracking state, the reader of the
// residency blob beside every savestate. A state the checker accepts must
// load, write back byte for byte, and leave a pack whose tracking still
// works (an invalidation and a match over it); one it refuses must leave
// the pack as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "textures/beetle/hd_texture_pack_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  HdTexturePack pack;
  std::vector<uint16_t> words(64, 7);
  hd_texture_pack_track_upload(&pack, 3, 5, 8, 8, words.data(), words.size(), nullptr);
  const int valid = hd_texture_pack_tracking_state_check(data, size);
  const int loaded = hd_texture_pack_tracking_state_load(&pack, data, size);
  if (valid != loaded) __builtin_trap();
  if (!loaded) {
    if (pack.tracking.uploads.size() != 1 || pack.tracking.next_serial != 2) __builtin_trap();
    return 0;
  }
  void *out = nullptr;
  size_t out_size = 0;
  if (!hd_texture_pack_tracking_state_save(&pack, &out, &out_size)) __builtin_trap();
  if (out_size != size || std::memcmp(out, data, size) != 0) __builtin_trap();
  std::free(out);
  static std::vector<uint16_t> vram(HD_TEXTURE_VRAM_WORDS);
  HdTextureDrawQuery q{};
  q.page_x = 64;
  q.u_max = 255;
  q.v_max = 200;
  q.vram = vram.data();
  q.vram_words = vram.size();
  hd_texture_pack_match(&pack, &q, nullptr);
  hd_texture_pack_invalidate(&pack, 1000, 500, 100, 20);
  if (hd_texture_pack_tracking_state_save(&pack, &out, &out_size)) std::free(out);
  return 0;
}
