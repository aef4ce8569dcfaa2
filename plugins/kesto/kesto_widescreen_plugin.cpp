// plugins/kesto/kesto_widescreen_plugin.cpp — "kesto.widescreen": the
// game's 2D layers adapted to the 16:9 view the widescreen engine renders.
// A fixed 16:9 aspect; the clip rectangle and the background tile count
// widened by the engine's margin; full-screen static layers stretched;
// inset menu panels kept from stretching; the iris transition and the
// pulse bands carried into the side margins with extra primitives written
// into two scratch buffers of GPU-DMA memory.
//
// Index: rules; scratch arena; vblank (clip and tile count); inset
// panels; tiled layers and the static stretch; iris; pulse bands.
#include "plugins/kesto/kesto_widescreen.h"

#include <algorithm>
#include <cmath>

#include "mods/mod_plugins.h"
#include "mods/mod_runtime.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_gameplay.h"
#include "plugins/kesto/kesto_plugins.h"
#include "plugins/plugin_host.h"
#include "runtime/include/psx_overrides.h"

namespace qv::plugins::kesto {

// Only the low halfword changes: 0x00EF013F with margin 53 gives 319 + 53 = 372, so 0x00EF0174.
// The range test matters because a sum above 0xFFFF would carry into the upper halfword.
uint32_t widened_clip(uint32_t base, int32_t margin) {
  const uint32_t right = (base & 0xFFFF) + uint32_t(margin);
  return right <= 0xFFFF ? (base & 0xFFFF0000u) | right : base;
}

// The low halfword holds an odd count, one plus a tile per side for each started 32 pixels of
// margin. Margin 53 gives (53 + 31) >> 5 = 2, hence 5 and 0x24730005; margin 0 gives back the
// stock word 0x24730001.
uint32_t tile_count_instruction(int32_t margin) {
  return 0x24730000u | ((2 * ((uint32_t(margin) + 31) >> 5) + 1) & 0xFFFF);
}

// With l = 320 and w = 53, x = 0 maps to -53, 160 stays put and 320 maps to 373. l must not be 0,
// as it is the divisor.
int32_t stretch_x(int32_t x, int32_t l, int32_t w) {
  const double scaled = double(x - l / 2) * double(l + 2 * w) / double(l);
  return l / 2 + int32_t(std::round(scaled));  // std::round: half away from zero
}

bool inset_panel(const int32_t xs[4], const int32_t ys[4], int32_t s) {
  const int32_t min_x = *std::min_element(xs, xs + 4), max_x = *std::max_element(xs, xs + 4);
  const int32_t min_y = *std::min_element(ys, ys + 4), max_y = *std::max_element(ys, ys + 4);
  // For a width of 320 the left edge must lie in 4..24 and the right edge in 296..316.
  if (min_x < 4 || min_x > 24 || max_x < s - 24 || max_x >= s - 3 || max_y - min_y <= 63) return false;
  // Each vertex must be within 24 pixels of an extreme on both axes, which keeps only shapes close
  // to an upright box. With x running from 10 to 310, a vertex at 160 disqualifies the quad.
  for (int k = 0; k < 4; ++k)
    if ((xs[k] - min_x > 24 && max_x - xs[k] > 24) || (ys[k] - min_y > 24 && max_y - ys[k] > 24)) return false;
  return true;
}

}  // namespace qv::plugins::kesto

namespace {
using namespace qv::plugins::kesto;

// One arena buffer holds 409 quads of 40 bytes. The packet limit ends a chain walk even when the
// links form a loop.
constexpr uint32_t kArenaBytes = 16384, kMaxPackets = 32768, kEndOfChain = 0xFFFFFF;
constexpr uint32_t kStockTileCount = 0x24730001;
// Byte offset of entry 1023, the last of the table's 1024 words, where the chain walks begin.
constexpr uint32_t kChainHeadOffset = 4092;

// State kept between hooks. The two arena addresses are either both set or both 0, so testing the
// first one is enough.
struct WidescreenState {
  uint32_t arena[2] = {0, 0};
  uint32_t arena_ot = 0, arena_buffer = 0, arena_used = 0;
  // The clip word as the game last wrote it, and the word this plugin last left in its place.
  uint32_t clip_base = 0, clip_applied = 0;
  uint32_t tile_count_b = 0;
};
WidescreenState s;

uint32_t rd(uint32_t a) { return psx_mod_read_word(a); }
void wr(uint32_t a, uint32_t v) { psx_mod_write_word(a, v); }
uint32_t kseg0(uint32_t link) { return 0x80000000u | (link & 0xFFFFFF); }
// The int16_t cast restores the sign, so a coordinate left of or above the screen stays negative.
int32_t sx(uint32_t xy) { return int16_t(xy & 0xFFFF); }
int32_t sy(uint32_t xy) { return int16_t(xy >> 16); }
// x is masked because a negative one would otherwise overwrite y: -53 becomes 0xFFCB in the low
// half.
uint32_t xy(int32_t x, int32_t y) { return (uint32_t(x) & 0xFFFF) | uint32_t(y) << 16; }
int32_t screen_width() { return read_signed_half(addr::kScreenWidth); }
int32_t screen_height() { return read_signed_half(addr::kScreenHeight); }

// Links the packet at `packet` (its first word the tag) after the link word.
void link_after(uint32_t link_word, uint32_t packet, uint32_t words) {
  // The old link is read before it is overwritten, and the holder's top byte is kept because the
  // holder may itself be a packet whose tag has its word count there. Packets inserted one after
  // another behind the same word end up in reverse order.
  const uint32_t link = rd(link_word);
  wr(packet, words << 24 | (link & 0xFFFFFF));
  wr(link_word, (link & 0xFF000000u) | (packet & 0xFFFFFF));
}

// ---- Scratch arena ---------------------------------------------------------------
uint32_t arena_request(uint32_t n) {
  // 0 means no room, and callers then skip their drawing. All requests are multiples of 4 bytes,
  // which keeps every returned address word aligned.
  if (!s.arena[0] || n > kArenaBytes) return 0;
  const uint32_t parity = psx_mod_read_byte(addr::kFrameParity) & 1;
  const uint32_t base = rd(addr::kOrderingTable);
  // A new table address or a new parity marks another frame, and its buffer is refilled from the
  // start. While both stay the same, requests from the stretch and the pulse bands share the
  // buffer one behind the other.
  if (base != s.arena_ot || parity != s.arena_buffer) {
    s.arena_ot = base;
    s.arena_buffer = parity;
    s.arena_used = n;
    return s.arena[parity];
  }
  if (s.arena_used + n > kArenaBytes) return 0;
  const uint32_t at = s.arena[parity] + s.arena_used;
  s.arena_used += n;
  return at;
}

void kesto_widescreen_activate() {
  plugin_host().set_fixed_display_aspect(16, 9);
  kesto_rigrange_set_widescreen(1);
  // Buffers from an earlier activation are kept; only missing ones are allocated.
  for (uint32_t &a : s.arena)
    if (!a) a = psx_mod_alloc_gpu_dma_memory(kArenaBytes, 4);
  // With one buffer missing, the arena is off for both parities rather than working on every other
  // frame.
  if (!s.arena[0] || !s.arena[1]) s.arena[0] = s.arena[1] = 0;
  s.arena_ot = 0;
}

// ---- Vblank ------------------------------------------------------------------------
void set_tile_count(uint32_t value) {
  const uint32_t now = rd(addr::kTileCountInstruction);
  // Only the stock word or the one last set here may be overwritten, so tile_count_b must follow
  // every change.
  if (now != kStockTileCount && now != s.tile_count_b) return;  // the game replaced the code
  if (now != value) psx_mod_write_code_word(addr::kTileCountInstruction, value);
  s.tile_count_b = value;
}

void kesto_widescreen_vblank() {
  if (!psx_mod_game_started()) return;
  const int32_t m = psx_mod_widescreen_x_margin();
  const uint32_t c = rd(addr::kClipWord);
  // A word other than the last one applied came from the game and becomes the new base. Widening
  // always starts from that base; starting from the current word would add the margin again at
  // each vblank, 319, 372, 425 and so on.
  if (c != s.clip_applied) s.clip_base = c;
  if (m > 0) {
    if (s.clip_base != 0) {
      const uint32_t wide = widened_clip(s.clip_base, m);
      if (c != wide) wr(addr::kClipWord, wide);
      s.clip_applied = wide;
    }
    set_tile_count(tile_count_instruction(m));
  } else {
    // Once the margin is gone, a clip word still widened goes back to the game's value.
    if (c != s.clip_base) wr(addr::kClipWord, s.clip_base);
    s.clip_applied = s.clip_base;
    set_tile_count(kStockTileCount);
  }
}

// ---- Inset panels -------------------------------------------------------------------
bool kq_is_inset_panel(uint32_t primitive, uint32_t words, int32_t screen) {
  // The stride is the distance in words between vertices, which depends on whether each vertex
  // also carries a colour, a texture word or both. For 0x2C it is 2, so the vertices are words 1,
  // 3, 5 and 7 of 9.
  const uint32_t command = rd(primitive) >> 24;
  uint32_t stride, minimum;
  if (command >= 0x3C && command <= 0x3F) stride = 3, minimum = 12;
  else if (command >= 0x38 && command <= 0x3B) stride = 2, minimum = 8;
  else if (command >= 0x2C && command <= 0x2F) stride = 2, minimum = 9;
  else if (command >= 0x28 && command <= 0x2B) stride = 1, minimum = 5;
  else return false;
  // This check comes before the vertex reads so that they stay inside the packet.
  if (words < minimum) return false;
  int32_t xs[4], ys[4];
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t v = rd(primitive + 4 * (1 + stride * k));
    xs[k] = sx(v);
    ys[k] = sy(v);
  }
  return inset_panel(xs, ys, screen);
}

void kesto_widescreen_panels(CPUState *, uint32_t) {
  const int32_t s_width = screen_width();
  const uint32_t base = rd(addr::kOrderingTable);
  if (psx_mod_widescreen_view_x_margin() <= 0 || screen_height() < 64 || s_width < 49 || !valid_pointer(base)) return;
  uint32_t panels = 0, packet = base + kChainHeadOffset;
  for (uint32_t n = 0; n < kMaxPackets; ++n) {
    const uint32_t tag = rd(packet);
    const uint32_t words = tag >> 24;
    if (words) {
      // A packet may open with a draw mode word; the quad then starts one word later and has one
      // word fewer.
      const bool mode_first = (rd(packet + 4) >> 24) == 0xE1 && words > 1;
      const uint32_t primitive = packet + (mode_first ? 8 : 4);
      if (kq_is_inset_panel(primitive, mode_first ? words - 1 : words, s_width)) {
        // The address handed over is the word before the primitive: the packet's tag, or the mode
        // word if there is one.
        psx_mod_anchor_hud_primitive(primitive - 4, 0);
        ++panels;
      }
    }
    // Tested after the packet has been looked at, so the last one in the chain counts too.
    if ((tag & 0xFFFFFF) == kEndOfChain) break;
    packet = kseg0(tag);
  }
  if (panels) psx_mod_counter_add("kesto.widescreen.panel_unstretched", panels);
}

// ---- Tiled layers ----------------------------------------------------------------------
enum LayerMode { kStock, kWide, kFit };

void patch(uint32_t address, uint32_t stock, uint32_t wanted) {
  const uint32_t now = rd(address);
  // The immediate is left out of the comparison because an earlier mode may have changed it, and
  // rs because the branch at 0x8001385C differs there between 0x10400003 and 0x10000003. Anything
  // else at the address is left untouched.
  if ((now & 0xFC1F0000u) != (stock & 0xFC1F0000u) || now == wanted) return;  // opcode and rt of the stock
  psx_mod_write_code_word(address, wanted);
}

// Runs for every layer drawn, and kStock writes the stock words, so no layer inherits the patches
// of the one before it.
void patch_layer_code(LayerMode mode, int32_t m) {
  // Margin 53 gives o = 2. The step is then -(o + 1) * 32 = -96, or 0x2522FFA0, against -32 in the
  // stock word, and the patch at 0x80013A24 gets o + 1 = 3.
  const uint32_t o = (uint32_t(m) + 30) >> 5;
  const uint32_t step = 0x25220000u | ((~o << 5) & 0xFFFF);
  const bool wide = mode == kWide, fit = mode == kFit;
  patch(0x80013848, 0x24750001, wide ? 0x24750001u | ((uint32_t(m) + 31) >> 4) : fit ? 0x24750000u : 0x24750001u);
  patch(0x8001385C, 0x10400003, wide ? 0x10000003u : 0x10400003u);
  patch(0x80013A24, 0x24590001, wide ? 0x24590000u | (o + 1) : fit ? 0x24590000u : 0x24590001u);
  patch(0x80013B58, 0x2522FFE0, wide ? step : fit ? 0x25220000u : 0x2522FFE0u);
  patch(0x80013B98, 0x2522FFE0, wide ? step : fit ? 0x25220000u : 0x2522FFE0u);
}

// One textured quad of a sprite piece, stretched; false when the arena is
// out of room.
bool emit_piece(uint32_t link_word, uint32_t colour, uint32_t clut, uint32_t tpage, int32_t x, int32_t y, int32_t w,
                int32_t h, uint32_t u, uint32_t v, int32_t l, int32_t reveal) {
  // One tag and nine words make the 40 bytes.
  const uint32_t q = arena_request(40);
  if (!q) return false;
  // Both edges go through the same rounding, so neighbouring pieces meet without a gap. With l =
  // 320 and reveal 53, a tile at 0..32 becomes -53..-10 and the next one starts at -10.
  const int32_t x0 = stretch_x(x, l, reveal), x1 = stretch_x(x + w, l, reveal);
  // A texture coordinate is one byte: a piece that ends where the area
  // wraps ends at 255, its last texel, instead of spilling 256 into the
  // next field (or reading as 0 and mirroring the piece).
  const uint32_t u1 = std::min<uint32_t>(u + uint32_t(w), 255), v1 = std::min<uint32_t>(v + uint32_t(h), 255);
  const uint32_t words[9] = {colour,       xy(x0, y),           u | v << 8 | clut << 16,
                             xy(x1, y),    u1 | v << 8 | tpage << 16, xy(x0, y + h),
                             u | v1 << 8,  xy(x1, y + h),       u1 | v1 << 8};
  for (uint32_t k = 0; k < 9; ++k) wr(q + 4 + 4 * k, words[k]);
  link_after(link_word, q, 9);
  return true;
}

}  // namespace

// Replaces the routine's textured sprites between the chain head and the
// remembered link by stretched quads.
void qv::plugins::kesto::widescreen_static_stretch(uint32_t base, uint32_t old_link, int32_t l, int32_t reveal) {
  // holder is the word whose link leads to the current packet, which lets a sprite be taken out by
  // changing that one word. The walk ends at old_link, where packets linked before the routine ran
  // begin.
  uint32_t tpage = 0, stretched = 0;
  uint32_t holder = base + kChainHeadOffset;
  uint32_t link = rd(holder) & 0xFFFFFF;
  for (uint32_t n = 0; n < kMaxPackets && link != (old_link & 0xFFFFFF) && link != kEndOfChain; ++n) {
    const uint32_t packet = kseg0(link);
    const uint32_t tag = rd(packet), words = tag >> 24;
    const uint32_t first = rd(packet + 4), command = first >> 24;
    // A sprite names no texture page but a quad must, so the latest draw mode seen on the way is
    // remembered for the quads.
    if (words == 1 && command == 0xE1) tpage = first & 0x9FF;
    if (words == 4 && command >= 0x64 && command <= 0x67) {
      const uint32_t pos = rd(packet + 8), tex = rd(packet + 12), size = rd(packet + 16);
      const int32_t x = sx(pos), y = sy(pos), w = int32_t(size & 0xFFFF), h = int32_t(size >> 16);
      const uint32_t u = tex & 0xFF, v = (tex >> 8) & 0xFF, clut = tex >> 16;
      // The quad command keeps the sprite's two low command bits and its colour: 0x65 becomes
      // 0x2D.
      const uint32_t colour = (0x2Cu | (command & 3)) << 24 | (first & 0xFFFFFF);
      // Pieces where the texture area wraps at 256 in u or v, built backwards
      // so that they link in front of the sprite's successor in order.
      const int32_t cw[2] = {std::min<int32_t>(w, 256 - int32_t(u)), w - std::min<int32_t>(w, 256 - int32_t(u))};
      const int32_t ch[2] = {std::min<int32_t>(h, 256 - int32_t(v)), h - std::min<int32_t>(h, 256 - int32_t(v))};
      wr(holder, (rd(holder) & 0xFF000000u) | (tag & 0xFFFFFF));  // the sprite leaves the chain
      bool full = false;
      for (int r = 1; r >= 0 && !full; --r)
        for (int c = 1; c >= 0 && !full; --c) {
          if (cw[c] <= 0 || ch[r] <= 0) continue;
          full = !emit_piece(holder, colour, clut, tpage, x + (c ? cw[0] : 0), y + (r ? ch[0] : 0), cw[c], ch[r],
                             c ? 0 : u, r ? 0 : v, l, reveal);
        }
      // Pointing the holder at the sprite again also drops any of its pieces already linked. The
      // sprite's own tag was never changed, so the chain stays whole and the remaining sprites are
      // drawn unstretched.
      if (full) {
        psx_mod_counter_add("kesto.widescreen.static_stretch_full", 1);
        wr(holder, (rd(holder) & 0xFF000000u) | (packet & 0xFFFFFF));  // the sprite back in place
        break;
      }
      ++stretched;
      // Move past the pieces to the sprite's successor.
      while ((rd(holder) & 0xFFFFFF) != (tag & 0xFFFFFF)) holder = kseg0(rd(holder));
      link = tag & 0xFFFFFF;
      continue;
    }
    holder = packet;
    link = tag & 0xFFFFFF;
  }
  if (stretched) psx_mod_counter_add("kesto.widescreen.static_stretch_tiles", stretched);
}

namespace {

// Picks the mode from the layer's size and the calling address, then patches the routine before it
// runs. The result is 1 only on the path that has already called the original here.
int kq_tiled_layer_prehook(CPUState *cpu) {
  const int32_t m = psx_mod_widescreen_x_margin(), reveal = psx_mod_widescreen_view_x_margin();
  const uint32_t record = cpu->gpr[kA0];
  LayerMode mode = kStock;
  if (m > 0 && valid_pointer(record)) {
    const uint32_t index = rd(record);
    const uint32_t list = index <= 255 ? rd(addr::kLayerLists + 8 * index) : 0;
    if (valid_pointer(list)) {
      const int32_t h = int32_t(psx_mod_read_half(list + 16)), l = screen_width();
      const uint32_t t = rd(record + 20);
      const uint32_t ra = cpu->gpr[kRa];
      // For these two callers a layer must be exactly one screen wide, 10 tiles of 32 at a width
      // of 320, and sit on a tile boundary to be fitted. For other callers it is widened if it
      // covers at least the screen.
      if (same_physical(ra, addr::kLayerFitCallerA) || same_physical(ra, addr::kLayerFitCallerB))
        mode = h * 32 == l && t % 32 == 0 ? kFit : kStock;
      else
        mode = h >= (l + 31) >> 5 ? kWide : kStock;
    }
  }
  psx_mod_counter_add(mode == kFit ? "kesto.widescreen.layer_fit"
                      : mode == kWide ? "kesto.widescreen.layer_wide"
                                      : "kesto.widescreen.layer_stock",
                      1);
  patch_layer_code(mode, m);
  const uint32_t base = rd(addr::kOrderingTable);
  if (mode != kFit || !valid_pointer(base)) return 0;
  // Must be read before the original runs, since the routine's new packets go in ahead of this
  // link and it marks where the stretch stops.
  const uint32_t old_link = rd(base + kChainHeadOffset);
  func_override_call_original(cpu);
  const int32_t l = screen_width();
  if (reveal > 0 && l > 0) widescreen_static_stretch(base, old_link, l, reveal);
  return 1;
}

// ---- Iris ----------------------------------------------------------------------------------
uint32_t iris_mask(uint32_t at, uint32_t head, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const uint32_t corners[4] = {xy(x0, y0), xy(x1, y0), xy(x0, y1), xy(x1, y1)};
  wr(at + 4, 0x28000000u);  // black, opaque
  for (uint32_t k = 0; k < 4; ++k) wr(at + 8 + 4 * k, corners[k]);
  link_after(head, at, 5);
  return 1;
}

int kq_iris_draw_wrap(CPUState *cpu) {
  func_override_call_original(cpu);
  const int32_t m = psx_mod_widescreen_x_margin();
  if (m <= 0 || rd(addr::kIrisActive) == 0) return 1;
  const bool front = psx_mod_read_byte(addr::kFrameParity) != 0;
  // c points at the first vertex's y inside the iris packet, so c - 10 is the packet's tag, c - 2
  // the first x, c + 6 the second vertex's x and c + 16 the third vertex's y.
  const uint32_t c = front ? addr::kIrisRectFront : addr::kIrisRectBack;
  const uint32_t masks = front ? addr::kIrisMaskFront : addr::kIrisMaskBack;
  const int32_t left = read_signed_half(c - 2), top = read_signed_half(c), right = read_signed_half(c + 6),
                bottom = read_signed_half(c + 16);
  const int32_t s_width = screen_width(), height = screen_height();
  const uint32_t head = rd(addr::kOrderingTable);
  if (!valid_pointer(head)) return 1;
  // The first table entry is pointed straight at the iris packet; the masks are then linked
  // between the two.
  wr(head, (rd(head) & 0xFF000000u) | ((c - 10) & 0xFFFFFF));
  uint32_t added = 0, at = masks;
  // The side bands take the full height and reach the edges of the widened view, while the top and
  // bottom ones fill only the span between them. With margin 53, width 320 and an iris from 40 to
  // 280, the sides are -53..41 and 280..373.
  if (-m < left) added += iris_mask(at + 24 * added, head, -m, 0, left + 1, height);
  if (right < s_width + m) added += iris_mask(at + 24 * added, head, right, 0, s_width + m, height);
  if (top > 0) added += iris_mask(at + 24 * added, head, left, 0, right, top + 1);
  if (bottom < height) added += iris_mask(at + 24 * added, head, left, bottom, right, height);
  psx_mod_counter_add("kesto.widescreen.iris_masks", 1);  // frames masked, whatever the bands
  return 1;
}

// ---- Pulse bands -----------------------------------------------------------------------------
void kq_pulse_band(uint32_t primitive, uint32_t link_word, int32_t reveal, bool right_side, bool dimmed) {
  int32_t xs[4], ys[4];
  uint32_t us[4];
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t pos = rd(primitive + 8 + 8 * k), tex = rd(primitive + 12 + 8 * k);
    xs[k] = sx(pos);
    ys[k] = sy(pos);
    us[k] = tex & 0xFF;
  }
  const int32_t x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
  const int32_t y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
  const int32_t u0 = int32_t(*std::min_element(us, us + 4)), u1 = int32_t(*std::max_element(us, us + 4));
  const int32_t du = u1 - u0;
  // The four dimmed copies reach eight texels inwards, so a narrower texture span is refused; this
  // also keeps du from being 0 as a divisor.
  if (x0 >= x1 || du <= 8) return;
  // The reveal times the band's pixels per texel, rounded: 64 pixels over 32 texels with reveal 53
  // give 106.
  const int32_t r = (du / 2 + (x1 - x0) * reveal) / du;
  const int32_t bx0 = right_side ? x1 : x0 - r, bx1 = right_side ? x1 + r : x0;
  const uint32_t copies = dimmed ? 4 : 1;
  uint32_t colour = rd(primitive + 4);
  if (dimmed) {
    uint32_t rgb = 0;
    // Each channel is divided on its own so that no bits slip into its neighbour; 0x80 becomes
    // 0x20.
    for (uint32_t k = 0; k < 3; ++k) rgb |= (((colour >> (8 * k)) & 0xFF) / 4) << (8 * k);
    colour = (colour & 0xFF000000u) | rgb;
  }
  const uint32_t v0 = rd(primitive + 12) >> 8 & 0xFF, v1 = rd(primitive + 36) >> 8 & 0xFF;
  const uint32_t clut = rd(primitive + 12) >> 16, tpage = rd(primitive + 20) >> 16;
  // Room for all copies is requested at once, so a dimmed band appears whole or not at all.
  const uint32_t at = arena_request(40 * copies);
  if (!at) return;
  for (uint32_t k = 0; k < copies; ++k) {
    // Each copy takes a texture column two texels further in from the band's edge.
    const uint32_t cu1 = uint32_t(right_side ? u1 - 2 * int32_t(k) : u0 + 2 + 2 * int32_t(k));
    const uint32_t cu0 = cu1 - 2;
    const uint32_t q = at + 40 * k;
    const uint32_t words[9] = {colour,        xy(bx0, y0),       cu0 | v0 << 8 | clut << 16,
                               xy(bx1, y0),   cu1 | v0 << 8 | tpage << 16, xy(bx0, y1),
                               cu0 | v1 << 8, xy(bx1, y1),       cu1 | v1 << 8};
    for (uint32_t w = 0; w < 9; ++w) wr(q + 4 + 4 * w, words[w]);
    link_after(link_word, q, 9);
  }
}

int kq_pulse_draw_wrap(CPUState *cpu) {
  func_override_call_original(cpu);
  const int32_t reveal = psx_mod_widescreen_view_x_margin(), s_width = screen_width();
  const uint32_t base = rd(addr::kOrderingTable);
  if (reveal <= 0 || !valid_pointer(base) || s_width <= 0) return 1;
  const uint32_t bands = psx_mod_read_byte(addr::kFrameParity) & 1 ? addr::kPulseBandsFront : addr::kPulseBandsBack;
  const uint32_t depth = rd(addr::kPulseDepth);
  // A depth of 0xFFFFFFFF selects the chain head; any other is reduced to an entry from 0 to 1023.
  const uint32_t link = depth == 0xFFFFFFFFu ? base + kChainHeadOffset : base + 4 * (depth & 0x3FF);
  // True for depths 1 to 3. Depth 0 wraps to 0xFFFFFFFF in the unsigned subtraction and is not
  // dimmed.
  const bool dimmed = depth - 1 <= 2;
  // Byte offset of the band's last quad, at 40 bytes per 192 pixels of screen. A width of 320
  // needs two quads, so 40; from 1536 on it stays at 280, the eighth quad.
  const uint32_t right = s_width <= 1536 ? uint32_t((s_width + 191) / 192) * 40 - 40 : 280;
  kq_pulse_band(bands, link, reveal, false, dimmed);
  kq_pulse_band(bands + right, link, reveal, true, dimmed);
  psx_mod_counter_add("kesto.widescreen.pulse_bands", 1);
  return 1;
}
}  // namespace

void kesto_register_widescreen_plugin() {
  constexpr const char *kId = "kesto.widescreen";
  // The guard arrays are static so that they outlive this call, and the count passed with each
  // must match its length.
  static constexpr uint32_t kLayerGuard[] = {0x27BDFFC8};
  static constexpr uint32_t kIrisGuard[] = {0x3C028008, 0x8C48CA18};
  static constexpr uint32_t kPulseGuard[] = {0x27BDFFB8, 0xAFBF0044};
  psx_mod_register_activation_plugin(kId, kesto_widescreen_activate);
  psx_mod_register_vblank_plugin(kId, kesto_widescreen_vblank);
  psx_mod_register_function_entry_plugin(kId, addr::kPanelsHook, kesto_widescreen_panels);
  psx_mod_register_function_override("kesto.widescreen:tiled_layer", addr::kTiledLayer, kq_tiled_layer_prehook,
                                     kLayerGuard, 1, -1);
  psx_mod_register_function_override("kesto.widescreen:iris", addr::kIrisDraw, kq_iris_draw_wrap, kIrisGuard, 2, -1);
  psx_mod_register_function_override("kesto.widescreen:pulse", addr::kPulseDraw, kq_pulse_draw_wrap, kPulseGuard, 2,
                                     -1);
}
