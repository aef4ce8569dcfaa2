// textures/beetle/hd_texture_match.cpp — the two CRC-32 keys and the match
// of one textured draw against the tracked upload that supplied its texels.
//
// The pack does not hash what a draw samples: it finds the upload whose
// intact fragments cover the sampled words and pairs that upload's hash with
// the draw's palette hash. Runs on the tracking thread; no lock, no file.
#include <algorithm>
#include <bit>

#include "disc/crc32.h"
#include "textures/beetle/hd_texture_pack_internal.h"

namespace qv::textures::hd_pack {
namespace {

// Words enter the CRC as byte pairs, low byte first.
uint32_t crc_words(uint32_t crc, const uint16_t *words, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    return crc32_update(crc, words, count * 2);
  } else {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t b[2] = {uint8_t(words[i]), uint8_t(words[i] >> 8)};
      crc = crc32_update(crc, b, 2);
    }
    return crc;
  }
}

// True when the fragments cover the rectangle: the rectangle is cut by
// each fragment in turn until nothing of it is left.
bool covered(const Upload &u, const Rect &r, std::vector<Fragment> &pieces, std::vector<Fragment> &next) {
  pieces.assign(1, Fragment{r.x, r.y, r.width, r.height, 0, 0});
  for (const Fragment &f : u.fragments) {
    const Rect cut{f.x, f.y, f.width, f.height};
    next.clear();
    for (const Fragment &p : pieces) {
      Fragment out[4];
      const int n = subtract(p, cut, out);
      next.insert(next.end(), out, out + n);
    }
    pieces.swap(next);
    if (pieces.empty()) return true;
  }
  return pieces.empty();
}

}  // namespace
}  // namespace qv::textures::hd_pack

using namespace qv::textures::hd_pack;

extern "C" uint32_t hd_texture_crc32_words_le(const uint16_t *words, size_t count) {
  if (!words || count == 0) return 0;
  return ~crc_words(0xFFFFFFFFu, words, count);
}

extern "C" uint32_t hd_texture_hash_clut(const uint16_t *vram, size_t vram_words, uint16_t clut_x, uint16_t clut_y,
                                         uint8_t depth) {
  if (!vram || vram_words < HD_TEXTURE_VRAM_WORDS || depth > 1) return 0;
  const uint32_t n = depth == 0 ? 16 : 256;
  const uint16_t *row = vram + size_t(clut_y & 511) * kVramWidth;
  // A palette that runs past the right edge continues at column 0 of its row.
  const uint32_t x = clut_x & 1023u, first = std::min(n, kVramWidth - x);
  uint32_t crc = crc_words(0xFFFFFFFFu, row + x, first);
  if (first < n) crc = crc_words(crc, row, n - first);
  return ~crc;
}

extern "C" int hd_texture_pack_match(const HdTexturePack *pack, const HdTextureDrawQuery *query,
                                     HdTextureMatch *out) {
  if (out) *out = HdTextureMatch{};
  if (!pack || !query || query->depth > 2 || !query->vram || query->vram_words < HD_TEXTURE_VRAM_WORDS) return -1;
  const HdTextureDrawQuery &q = *query;
  const uint32_t tpw = 4u >> q.depth;  // texels per word

  // A reversed range wraps: [min, 255] and [0, max].
  struct Span {
    uint32_t a, b;
  };
  auto split = [](uint32_t lo, uint32_t hi, Span out[2]) {
    if (hi >= lo) {
      out[0] = {lo, hi};
      return 1;
    }
    out[0] = {lo, 255};
    out[1] = {0, hi};
    return 2;
  };
  Span us[2], vs[2];
  const int nu = split(q.u_min, q.u_max, us), nv = split(q.v_min, q.v_max, vs);
  Rect rects[16];
  int nrect = 0;
  for (int iv = 0; iv < nv; ++iv)
    for (int iu = 0; iu < nu; ++iu) {
      Fragment pieces[4];
      const uint32_t x = q.page_x + us[iu].a / tpw, y = q.page_y + vs[iv].a;
      const uint32_t w = us[iu].b / tpw - us[iu].a / tpw + 1, h = vs[iv].b - vs[iv].a + 1;
      const int n = physical_fragments(x, y, w, h, pieces);
      for (int k = 0; k < n; ++k) rects[nrect++] = {pieces[k].x, pieces[k].y, pieces[k].width, pieces[k].height};
    }
  if (nrect == 0) return -1;

  const uint32_t palette = q.depth == 2 ? 0 : hd_texture_hash_clut(q.vram, q.vram_words, q.clut_x, q.clut_y, q.depth);
  std::vector<uint64_t> serials;
  upload_index_collect(pack->tracking, rects, nrect, &serials);
  if (serials.empty()) return 0;

  const Entry *found_entry = nullptr;
  const Upload *found_upload = nullptr;
  std::vector<Fragment> pieces, next;
  for (uint64_t serial : serials) {
    const auto it = pack->tracking.by_serial.find(serial);
    if (it == pack->tracking.by_serial.end()) continue;
    const Upload &u = *it->second;
    auto e = pack->entries.find(make_key(u.hash, palette));
    if (e == pack->entries.end() && q.depth != 2) e = pack->entries.find(make_key(u.hash, HD_TEXTURE_INDEX_PALETTE));
    if (e == pack->entries.end()) continue;
    bool all = true;
    for (int i = 0; i < nrect && all; ++i) all = covered(u, rects[i], pieces, next);
    if (!all) continue;
    if (e->second.ambiguous || found_entry) return 2;
    found_entry = &e->second;
    found_upload = &u;
  }
  if (!found_entry) return 0;
  if (out) {
    out->texture_hash = found_entry->texture_hash;
    out->palette_hash = found_entry->palette_hash;
    out->path = found_entry->path.c_str();
    out->name = found_entry->name.c_str();
    out->upload_serial = found_upload->serial;
    out->upload_width = found_upload->width;
    out->upload_height = found_upload->height;
    const uint32_t px = (q.page_x + q.u_min / tpw) & 1023u, py = (q.page_y + q.v_min) & 511u;
    for (const Fragment &f : found_upload->fragments)
      if (px >= f.x && px < f.x + f.width && py >= f.y && py < f.y + f.height) {
        out->offset_x = uint16_t(px - f.x + f.src_x);
        out->offset_y = uint16_t(py - f.y + f.src_y);
        break;
      }
  }
  return 1;
}

extern "C" int hd_texture_pack_match_draw(const HdTexturePack *pack, uint16_t texpage, uint16_t clut_x,
                                          uint16_t clut_y, uint8_t u_min, uint8_t u_max, uint8_t v_min,
                                          uint8_t v_max, const uint16_t *vram, size_t vram_words,
                                          HdTextureMatch *out) {
  if (out) *out = HdTextureMatch{};
  HdTextureDrawQuery q{};
  q.page_x = uint16_t((texpage & 15u) * 64);
  q.page_y = (texpage & 16u) ? 256 : 0;
  q.depth = uint8_t((texpage >> 7) & 3u);
  if (q.depth == 3) return -1;
  q.u_min = u_min;
  q.u_max = u_max;
  q.v_min = v_min;
  q.v_max = v_max;
  q.clut_x = clut_x;
  q.clut_y = clut_y;
  q.vram = vram;
  q.vram_words = vram_words;
  return hd_texture_pack_match(pack, &q, out);
}
