// textures/gpu_hd_compose.cpp — one image for a draw that a replacements-
// folder match answers with several parts, or with a part that covers only
// some of the texels it reads: the guest texels at the replacements' scale,
// with the ready parts laid over them (later parts over earlier ones).
// Built images stay in the session's cache (at most 256 images, 64 MiB),
// found again by what they were built from.
//
// Runs on the lending thread. The identity is built in a buffer the state
// keeps, so a draw that finds its image allocates nothing.
#include <algorithm>
#include <cmath>
#include <new>

#include "textures/hd_session.h"

namespace {

constexpr size_t kMaxCompositions = 256;
constexpr uint64_t kCacheBytes = 67108864;  // also the limit of one image
constexpr uint32_t kSideLimit = 8192;
constexpr uint32_t kVramWidth = HD_TEXTURE_VRAM_WIDTH;

struct Rgba {
  uint8_t r, g, b, a;
};

// Adding 15, half of 31, rounds to the nearest value: 1 gives 270 / 31 = 8, 16 gives 4095 / 31 =
// 132, and 31 gives exactly 255.
uint8_t expand5(uint32_t c) { return uint8_t((c * 255 + 15) / 31); }

Rgba from_vram(uint16_t c) {
  // Only the all-zero word is transparent. 0x8000 is also black but has its top bit set, so it
  // gets alpha 128.
  const uint8_t a = c == 0 ? 0 : (c & 0x8000) ? 128 : 255;
  return {expand5(c & 31), expand5(c >> 5 & 31), expand5(c >> 10 & 31), a};
}

// The palette words a draw reads: 16 for 4-bit, 256 for 8-bit, none for
// 15-bit texels, wrapping at the right edge of VRAM.
uint32_t read_palette(const HdTextureDrawQuery &q, uint16_t out[256]) {
  const uint32_t count = q.depth == 0 ? 16 : q.depth == 1 ? 256 : 0;
  const uint16_t *row = q.vram + size_t(q.clut_y % HD_TEXTURE_VRAM_HEIGHT) * kVramWidth;
  for (uint32_t i = 0; i < count; ++i) out[i] = row[(q.clut_x + i) % kVramWidth];
  return count;
}

// Collects what the pixels depend on apart from which parts are ready, which find compares
// separately. Part order counts too: the same parts in another order make another identity,
// because later parts paint over earlier ones.
void build_identity(const HdTextureDrawQuery &q, const DuckTexturePack *pack, const DuckTextureMatch *parts,
                    size_t n, std::vector<uint64_t> &id) {
  // Texels per VRAM word: 4, 2 or 1 for depth 0, 1 or 2. It is used as a divisor, so depth must
  // not exceed 2.
  const uint32_t f = 4u >> q.depth;
  id.clear();
  id.push_back(uint64_t(q.page_x) | uint64_t(q.page_y) << 16 | uint64_t(q.depth) << 32);
  id.push_back(uint64_t(q.u_min) | uint64_t(q.v_min) << 8 | uint64_t(q.u_max) << 16 | uint64_t(q.v_max) << 24);
  // Hashes just the words the draw's texels lie in, so a write elsewhere on the page leaves the
  // identity unchanged. At depth 0, u 10 to 21 covers words 2 to 5, a width of 4.
  id.push_back(duck_texture_hash_rect(q.vram, HD_TEXTURE_VRAM_WORDS, uint16_t(q.u_min / f + q.page_x),
                                      uint16_t(q.v_min + q.page_y), uint16_t(q.u_max / f - q.u_min / f + 1),
                                      uint16_t(q.v_max - q.v_min + 1)));
  uint16_t palette[256];
  // The palette is filled while the arguments are evaluated, before the hash runs. At depth 2 the
  // count is zero and the array stays uninitialised.
  id.push_back(duck_texture_hash_words_le(palette, read_palette(q, palette)));
  id.push_back(duck_texture_pack_linear_filter(pack) ? 1 : 0);
  for (size_t i = 0; i < n; ++i) {
    const DuckTextureMatch &m = parts[i];
    const uint64_t words[10] = {m.entry_id,        uint64_t(int64_t(m.origin_u)), uint64_t(int64_t(m.origin_v)),
                                m.width,           m.height,                      uint64_t(int64_t(m.u)),
                                uint64_t(int64_t(m.v)), m.covered_width,          m.covered_height,
                                m.key.semi_transparent};
    id.insert(id.end(), words, words + 10);
  }
}

// The mask must match exactly: an image built while one part was still decoding is a different
// image from the complete one. A hit also renews the entry's place in the eviction order.
CompositionRef find(HdTextureSession &session, const std::vector<uint64_t> &id, uint64_t mask) {
  for (const auto &c : session.compositions)
    if (c->ready_mask == mask && c->identity == id) {
      ++session.stats.composition_hits;
      c->last_use = ++session.composition_clock;
      return c;
    }
  return nullptr;
}

// Drops the least recently used compositions (the first on a tie) until
// the new one fits; a lent image keeps its own alive.
void make_room(HdTextureSession &session, uint64_t bytes) {
  auto &list = session.compositions;
  // Stops at 255 entries so that the caller's push makes 256 at most. The caller has already
  // refused an image larger than the whole byte limit, so an emptied list always has room.
  while (!list.empty() && (list.size() > kMaxCompositions - 1 || session.composition_bytes + bytes > kCacheBytes)) {
    auto oldest = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it)
      if ((*it)->last_use < (*oldest)->last_use) oldest = it;
    session.composition_bytes -= (*oldest)->pixels.size();
    list.erase(oldest);
  }
}

void paint_guest(const HdTextureDrawQuery &q, Composition &c) {
  const uint32_t f = 4u >> q.depth, uw = uint32_t(q.u_max - q.u_min) + 1, vh = uint32_t(q.v_max - q.v_min) + 1;
  uint16_t palette[256];
  read_palette(q, palette);
  uint8_t *out = c.pixels.data();
  for (uint32_t y = 0; y < c.height; ++y) {
    // Takes the guest row under the centre of the output row. With 4 guest rows and 8 output rows,
    // y = 3 gives 28 / 16 = 1 and y = 4 gives 36 / 16 = 2. The quotient stays below vh, so v
    // cannot pass v_max.
    const uint32_t v = q.v_min + uint32_t((uint64_t(2 * y + 1) * vh) / (2 * uint64_t(c.height)));
    const uint16_t *row = q.vram + size_t(q.page_y + v) * kVramWidth + q.page_x;
    for (uint32_t x = 0; x < c.width; ++x, out += 4) {
      const uint32_t u = q.u_min + uint32_t((uint64_t(2 * x + 1) * uw) / (2 * uint64_t(c.width)));
      const uint16_t word = row[u / f];
      // The leftmost texel sits in the lowest bits: at depth 0, u = 6 reads word 1 and shifts it
      // right by 8.
      const uint16_t texel = q.depth == 0   ? palette[(word >> (4 * (u % 4))) & 15]
                             : q.depth == 1 ? palette[(word >> (8 * (u % 2))) & 255]
                                            : word;
      const Rgba p = from_vram(texel);
      out[0] = p.r;
      out[1] = p.g;
      out[2] = p.b;
      out[3] = p.a;
    }
  }
}

// The alpha class of a decoded sample: 0 transparent, 128 or 255.
int alpha_class(const uint8_t *s, bool semi) {
  // For semi-transparent draws a black sample with alpha 243 or more counts as transparent, while
  // black with a lower nonzero alpha is class 128. Other draws have no 128 class.
  if (semi) {
    if ((s[0] | s[1] | s[2] | s[3]) == 0) return 0;
    if (s[3] < 243) return 128;
    return (s[0] | s[1] | s[2]) ? 255 : 0;
  }
  return s[3] >= 128 ? 255 : 0;
}

// Two guest rectangles are at work: the whole image is stretched over origin and width by height,
// but pixels are painted only inside the covered rectangle at u, v.
void paint_part(const HdTextureDrawQuery &q, const DuckTextureMatch &m, const DuckTexturePixels &img, bool linear,
                Composition &c) {
  const double uw = double(q.u_max - q.u_min) + 1, vh = double(q.v_max - q.v_min) + 1;
  const double px = m.u, py = m.v, pw = m.covered_width, ph = m.covered_height;
  const double sx = m.origin_u, sy = m.origin_v, sw = m.width, sh = m.height;
  const int w = int(img.width), h = int(img.height);
  // Rounds outwards, so the range may hold a pixel too many; the centre tests in the loops decide.
  // With 10 texels on 15 pixels, texels 3 to 6 give pixels 4 to 10, and pixel 10 is then skipped
  // because its centre is at 7.0.
  auto span = [](double lo, double hi, double scale, double first, uint32_t size, int *a, int *b) {
    *a = int(std::clamp(std::floor((lo - first) * size / scale), 0.0, double(size)));
    *b = int(std::clamp(std::ceil((hi - first) * size / scale), 0.0, double(size)));
  };
  int x0, x1, y0, y1;
  span(px, px + pw, uw, q.u_min, c.width, &x0, &x1);
  span(py, py + ph, vh, q.v_min, c.height, &y0, &y1);
  const bool semi = m.key.semi_transparent != 0;
  auto sample = [&](int col, int row) { return img.pixels + size_t(row) * img.stride + size_t(col) * 4; };
  for (int y = y0; y < y1; ++y) {
    const double pv = q.v_min + (y + 0.5) * vh / c.height;
    if (pv < py || pv >= py + ph) continue;
    const double iy = (pv - sy) * h / sh;
    for (int x = x0; x < x1; ++x) {
      const double pu = q.u_min + (x + 0.5) * uw / c.width;
      if (pu < px || pu >= px + pw) continue;
      const double ix = (pu - sx) * w / sw;
      const uint8_t *near = sample(std::clamp(int(std::floor(ix)), 0, w - 1), std::clamp(int(std::floor(iy)), 0, h - 1));
      uint8_t *out = c.pixels.data() + (size_t(y) * c.width + size_t(x)) * 4;
      const int cls = alpha_class(near, semi);
      // A transparent sample erases what lies below, guest texel or earlier part, instead of
      // letting it show through.
      if (cls == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        continue;
      }
      out[3] = uint8_t(cls);
      out[0] = near[0];
      out[1] = near[1];
      out[2] = near[2];
      if (!linear) continue;
      // Samples have their centres at half positions, hence the 0.5: ix = 5.0 blends columns 4 and
      // 5 equally. At the borders bx can be -1, which the clamp below turns into the edge column.
      const double bx = std::floor(ix - 0.5), by = std::floor(iy - 0.5);
      const double fx = (ix - 0.5) - bx, fy = (iy - 0.5) - by;
      const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
      double sum[3] = {0, 0, 0}, total = 0;
      for (int k = 0; k < 4; ++k) {
        const int col = std::clamp(int(bx) + (k & 1), 0, w - 1), row = std::clamp(int(by) + (k >> 1), 0, h - 1);
        const uint8_t *s = sample(col, row);
        // Samples of another class are left out and the remaining weights are rescaled by total,
        // so colours of transparent samples do not bleed into visible edges.
        if (alpha_class(s, semi) != cls) continue;
        for (int ch = 0; ch < 3; ++ch) sum[ch] += weights[k] * s[ch];
        total += weights[k];
      }
      if (total <= 0) continue;
      for (int ch = 0; ch < 3; ++ch) out[ch] = uint8_t(std::clamp(sum[ch] / total + 0.5, 0.0, 255.0));
    }
  }
}

// Returns the borrowed images on every way out of hd_compose, including an exception. Slots that
// were not filled hold a null holder, for which release has nothing to delete.
struct Loans {
  DuckTexturePixels pixels[64] = {};
  size_t count = 0;
  ~Loans() {
    for (size_t i = 0; i < count; ++i) duck_texture_pixels_release(&pixels[i]);
  }
};

}  // namespace

void hd_compositions_clear(HdTextureSession &session) {
  session.compositions.clear();
  session.composition_bytes = 0;
}

CompositionRef hd_compose(HdTextureSession &session, const HdTextureDrawQuery &q, const DuckTextureMatch *parts,
                          size_t n) {
  // 64 is the number of bits in the ready mask and of slots in Loans.
  if (n == 0 || n > 64 || !q.vram) return nullptr;
  HdTexturesState &s = hd_textures_state();
  try {
    std::vector<uint64_t> &id = s.composition_identity;
    build_identity(q, session.duck_pack, parts, n, id);
    // Shifting a 64-bit value by 64 is undefined, so n = 64 is handled apart; n = 3 gives binary
    // 111.
    const uint64_t full = n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
    // The complete image is looked up first, so a hit neither queues decodes nor borrows images.
    if (CompositionRef hit = find(session, id, full)) return hit;
    Loans loans;
    loans.count = n;
    uint64_t mask = 0;
    for (size_t i = 0; i < n; ++i) {
      // Asks again on each build attempt, which queues a missing image or renews its last use. A
      // part that is not ready leaves its bit clear, and a later draw with more bits set builds a
      // new image.
      duck_texture_pack_request_decode(session.duck_pack, parts[i].entry_id);
      if (duck_texture_pack_acquire_decoded(session.duck_pack, parts[i].entry_id, &loans.pixels[i]) == 1)
        mask |= uint64_t(1) << i;
    }
    if (mask == 0) return nullptr;
    const uint32_t f = 4u >> q.depth;
    // paint_guest reads rows and columns without wrapping, so a draw reaching past the right or
    // bottom edge of VRAM is refused here.
    if (q.u_max / f + q.page_x > kVramWidth - 1 || q.page_y + q.v_max > HD_TEXTURE_VRAM_HEIGHT - 1) return nullptr;
    double scale_x = 1, scale_y = 1;
    for (size_t i = 0; i < n; ++i) {
      if (!(mask >> i & 1) || parts[i].width == 0 || parts[i].height == 0) continue;
      // The sharpest ready part sets the scale, never below 1. Images 32 and 64 wide, each over 16
      // texels, give 4, so a 20-texel draw becomes 80 wide.
      scale_x = std::max(scale_x, double(loans.pixels[i].width) / parts[i].width);
      scale_y = std::max(scale_y, double(loans.pixels[i].height) / parts[i].height);
    }
    if (CompositionRef hit = find(session, id, mask)) return hit;
    const double uw = double(q.u_max - q.u_min) + 1, vh = double(q.v_max - q.v_min) + 1;
    const double width = std::ceil(scale_x * uw), height = std::ceil(scale_y * vh);
    if (width > kSideLimit || height > kSideLimit || width * height * 4 > double(kCacheBytes)) return nullptr;
    auto c = std::make_shared<Composition>();
    c->width = uint32_t(width);
    c->height = uint32_t(height);
    c->pixels.resize(size_t(c->width) * c->height * 4);
    // Copied, not moved, so the shared buffer keeps its storage for the next draw.
    c->identity = id;
    make_room(session, c->pixels.size());
    paint_guest(q, *c);
    const bool linear = duck_texture_pack_linear_filter(session.duck_pack) != 0;
    for (size_t i = 0; i < n; ++i)
      if ((mask >> i & 1) && parts[i].width && parts[i].height && loans.pixels[i].width && loans.pixels[i].height)
        paint_part(q, parts[i], loans.pixels[i], linear, *c);
    c->key = ++s.composition_serial | uint64_t(1) << 63;
    c->last_use = ++session.composition_clock;
    c->ready_mask = mask;
    session.compositions.push_back(c);
    // Counted after the push has succeeded, so an allocation failure there leaves the total equal
    // to the sum of the listed images.
    session.composition_bytes += c->pixels.size();
    ++session.stats.composition_builds;
    session.stats.composition_pixels += uint64_t(c->width) * c->height;
    return c;
  } catch (const std::bad_alloc &) {
    return nullptr;  // the draw uses the guest texture
  }
}
