// Fuzz target: composed replacement images. The parts a match answers come
// from outside (the key rectangles a pack's file names give, and decoded
// images of any size), so the composer meets any geometry: parts beyond the
// draw, empty or huge key rectangles, images of one texel, every depth,
// palettes at the edge of VRAM. An image it returns must be whole and its
// cache must stay within its bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "textures/duck/duck_pack_internal.h"
#include "textures/hd_session.h"

namespace {

struct Bytes {
  const uint8_t *p;
  size_t n;
  uint8_t u8() { return n ? (--n, *p++) : 0; }
  uint16_t u16() { return uint16_t(u8() | u8() << 8); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Bytes in{data, size};
  static std::vector<uint16_t> vram(HD_TEXTURE_VRAM_WORDS);
  for (size_t i = 0; i < 4096; ++i) vram[(i * 131) % vram.size()] = uint16_t(in.u16());

  HdTextureDrawQuery q{};
  q.page_x = uint16_t((in.u8() & 15) * 64);
  q.page_y = (in.u8() & 1) ? 256 : 0;
  q.depth = uint8_t(in.u8() % 3);
  uint8_t a = in.u8(), b = in.u8(), c = in.u8(), d = in.u8();
  q.u_min = a < b ? a : b;
  q.u_max = a < b ? b : a;
  q.v_min = c < d ? c : d;
  q.v_max = c < d ? d : c;
  q.clut_x = uint16_t(in.u16() % 1024);
  q.clut_y = uint16_t(in.u16() % 512);
  q.vram = vram.data();
  q.vram_words = vram.size();

  auto *pack = new DuckTexturePack;
  pack->settings.config.ReplacementScaleLinearFilter = in.u8() & 1;
  HdTextureSession session;
  session.duck_pack = pack;
  const size_t n = 1 + in.u8() % 4;
  std::vector<DuckTextureMatch> parts(n);
  for (size_t i = 0; i < n; ++i) {
    DuckTextureMatch &m = parts[i];
    m.entry_id = i + 1;
    m.origin_u = int8_t(in.u8());
    m.origin_v = int8_t(in.u8());
    m.width = uint16_t(in.u8() % 300);
    m.height = uint16_t(in.u8() % 300);
    m.u = int8_t(in.u8());
    m.v = int8_t(in.u8());
    m.covered_width = in.u8();
    m.covered_height = in.u8();
    m.key.semi_transparent = in.u8() & 1;
    qv::textures::duck::ReplacementEntry entry;
    entry.path = "unused";
    pack->entries.push_back(entry);
    const uint32_t w = 1 + in.u8() % 64, h = 1 + in.u8() % 64;
    if (in.u8() & 1) continue;  // this part is not decoded
    auto image = std::make_shared<qv::textures::duck::Image>();
    image->width = w;
    image->height = h;
    image->rgba.resize(size_t(w) * h * 4);
    for (size_t k = 0; k < image->rgba.size(); ++k) image->rgba[k] = uint8_t(in.u8() * 37 + k);
    qv::textures::duck::Decode record;
    record.state = qv::textures::duck::kDecoded;
    record.image = image;
    record.pinned = true;
    pack->worker.decodes.emplace(m.entry_id, std::move(record));
  }
  for (int round = 0; round < 2; ++round) {
    const CompositionRef made = hd_compose(session, q, parts.data(), parts.size());
    if (!made) continue;
    if (made->pixels.size() != size_t(made->width) * made->height * 4 || !(made->key >> 63) || made->width == 0 ||
        made->height == 0 || made->width > 8192 || made->height > 8192)
      __builtin_trap();
  }
  if (session.compositions.size() > 256) __builtin_trap();
  return 0;  // the session frees the pack
}
