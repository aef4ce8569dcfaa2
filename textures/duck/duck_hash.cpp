// textures/duck/duck_hash.cpp — every hash of a replacement name: XXH3
// (64-bit, seed 0, the library's default secret) over 16-bit VRAM words as
// little-endian byte pairs, rows fed one after another.
//
// These run on the draw and upload paths: the hash state lives on the stack
// and nothing is allocated or locked. On a little-endian host the words in
// memory already are the bytes to hash; elsewhere they pass through a
// 2 KiB staging buffer.
#include <algorithm>
#include <bit>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "textures/duck/duck_pack_internal.h"

namespace qv::textures::duck {
namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

struct Hasher {
  XXH3_state_t state;
  Hasher() {
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
  }
  void words(const uint16_t *w, size_t count) {
    if constexpr (kLittleEndian) {
      XXH3_64bits_update(&state, w, count * 2);
    } else {
      uint8_t staging[2048];
      while (count > 0) {
        const size_t n = std::min<size_t>(count, sizeof staging / 2);
        for (size_t i = 0; i < n; ++i) {
          staging[2 * i] = uint8_t(w[i]);
          staging[2 * i + 1] = uint8_t(w[i] >> 8);
        }
        XXH3_64bits_update(&state, staging, n * 2);
        w += n;
        count -= n;
      }
    }
  }
  uint64_t digest() { return XXH3_64bits_digest(&state); }
};

}  // namespace

uint64_t snapshot_hash(const Source &source, const Rect &rect) {
  Hasher h;
  for (int32_t r = 0; r < rect.h; ++r)
    h.words(source.pixels.data() + size_t(rect.y + r) * size_t(source.rect.w) + size_t(rect.x), size_t(rect.w));
  return h.digest();
}

uint64_t palette_hash(const uint16_t *vram, uint32_t clut_x, uint32_t clut_y, uint32_t count) {
  return duck_texture_hash_words_le(vram + size_t(clut_y) * kVramWidth + clut_x, count);
}

bool query_rect(const HdTextureDrawQuery *q, Rect *rect) {
  if (!q || !q->vram || q->vram_words < kVramWords || q->depth > 2 || q->u_max < q->u_min || q->v_max < q->v_min)
    return false;
  if ((q->page_x & ~0x3C0u) != 0 || (q->page_y != 0 && q->page_y != 256)) return false;
  const uint32_t t = 4u >> q->depth;
  if (q->depth > 0 && q->page_x + 256 / t > kVramWidth) return false;
  const int32_t x = q->page_x + q->u_min / t, y = q->page_y + q->v_min;
  const int32_t w = int32_t(q->u_max / t + 1) - int32_t(q->u_min / t), h = q->v_max - q->v_min + 1;
  if (q->page_x + q->u_max / t + 1 > kVramWidth || uint32_t(y + h) > kVramHeight) return false;
  *rect = {x, y, w, h};
  return true;
}

}  // namespace qv::textures::duck

extern "C" uint64_t duck_texture_hash_words_le(const uint16_t *words, size_t count) {
  if (count > qv::textures::duck::kVramWords || (!words && count > 0)) return 0;
  qv::textures::duck::Hasher h;
  if (count > 0) h.words(words, count);
  return h.digest();
}

extern "C" uint64_t duck_texture_hash_rect(const uint16_t *vram, size_t vram_words, uint16_t x, uint16_t y, uint16_t w,
                                           uint16_t h) {
  if (!vram || vram_words < qv::textures::duck::kVramWords || w == 0 || h == 0 || uint32_t(x) + w > qv::textures::duck::kVramWidth ||
      uint32_t(y) + h > qv::textures::duck::kVramHeight)
    return 0;
  qv::textures::duck::Hasher hasher;
  for (uint32_t r = 0; r < h; ++r) hasher.words(vram + size_t(y + r) * qv::textures::duck::kVramWidth + x, w);
  return hasher.digest();
}
