// tests/textures/duck_scene.h — a VRAM image the replacements-folder pack
// tests draw from: a 4-bit texture of 16 x 16 words at (64, 0) whose
// palette indices run from 2 to 7, its 16-entry CLUT at (0, 480), and the
// names of the keys that describe it, computed with the xxHash library
// itself so that the pack's hashing is checked against it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <xxhash.h>

#include "tests/textures/texture_fixtures.h"
#include "textures/hd_texture_query.h"

namespace qv::test {

struct DuckScene {
  static constexpr int kX = 64, kY = 0, kW = 16, kH = 16;
  std::vector<uint16_t> vram = make_vram();

  DuckScene() {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint16_t word = 0;
        for (int k = 0; k < 4; ++k) word |= uint16_t(((x * 4 + k + y) % 6 + 2) << (4 * k));
        vram[size_t(kY + y) * 1024 + size_t(kX + x)] = word;
      }
    for (int i = 0; i < 16; ++i) vram[480 * 1024 + i] = uint16_t(i == 3 ? 0x8000 | 0x7C00 : 0x0421 * i);
  }

  uint64_t words_hash(int x, int y, int w, int h) const {
    std::vector<uint16_t> words;
    for (int r = y; r < y + h; ++r) words.insert(words.end(), &vram[size_t(r) * 1024 + size_t(x)], &vram[size_t(r) * 1024 + size_t(x + w)]);
    return XXH3_64bits(words.data(), words.size() * 2);
  }
  uint64_t texture_hash() const { return words_hash(kX, kY, kW, kH); }
  uint64_t palette_hash(int count, int clut_x = 0, int clut_y = 480) const {
    return words_hash(clut_x, clut_y, count, 1);
  }

  // The name of a texupload key over the whole texture, for the texel box
  // (x, y, w, h) and the palette range given.
  std::string upload_name(int x, int y, int w, int h, int lo, int hi, bool st = false) const {
    char name[160];
    std::snprintf(name, sizeof name, "texupload-%sP4-%016llX-%016llX-%dx%d-%d-%d-%dx%d-P%d-%d", st ? "ST" : "",
                  static_cast<unsigned long long>(texture_hash()),
                  static_cast<unsigned long long>(palette_hash(lo == 0 && hi == 15 ? 16 : hi - lo + 1)), kW, kH, x, y,
                  w, h, lo, hi);
    return name;
  }

  HdTextureDrawQuery query(int u0, int u1, int v0, int v1, int clut_x = 0) const {
    HdTextureDrawQuery q{};
    q.page_x = kX;
    q.page_y = 0;
    q.depth = 0;
    q.u_min = uint8_t(u0);
    q.u_max = uint8_t(u1);
    q.v_min = uint8_t(v0);
    q.v_max = uint8_t(v1);
    q.clut_x = uint16_t(clut_x);
    q.clut_y = 480;
    q.vram = vram.data();
    q.vram_words = vram.size();
    return q;
  }
};

}  // namespace qv::test
