// plugins/kesto/kesto_japanese_text_plugin.cpp — "kesto.japanese_text": the
// game in Japanese. The game's main text resource is replaced in RAM by a
// Japanese image, the game's text calls for its dialogue font are queued
// instead of drawn, and each frame's queue is drawn as textured triangles
// from a glyph texture held in a mod texture bank, linked into the game's
// ordering table. Only a renderer that draws texture banks (OpenGL) shows
// them; with any other the game keeps its own text.
//
// The glyph texture and glyph records are built in (made from a Japanese
// font at build time, kesto_ja_builtin.h); the two Japanese text images,
// which translate the game's own text, come only from the plugin's
// "text_data" resource (kesto_ja_data.h), which may bring its own glyphs
// too. Without the text images the plugin reports "kesto.ja.no_data" and
// stays disabled.
#include "plugins/kesto/kesto_japanese_text.h"

#include <algorithm>

#include "gpu/gpu_backend.h"
#include "mods/mod_plugins.h"
#include "mods/mod_runtime.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_ja_data.h"
#include "plugins/kesto/kesto_plugins.h"
#include "textures/mod_texture_banks.h"

namespace {
using namespace qv::plugins::kesto;

constexpr uint32_t kFont = 106;
constexpr uint32_t kBank = 19001;  // 0x4A39: its bytes ride in two colour words' top bytes
constexpr uint32_t kArenaBytes = 40960, kPacketBytes = 40, kMaxGlyphsPerFlush = 512;
constexpr uint32_t kMaxUnits = 2048, kMaxQueue = 64, kAdvance = 13;
constexpr uint32_t kMaxWidthUnits = 5042, kMaxWidth = 65546;
constexpr uint32_t kResourceMagic = 0x454E5432, kResourceLoadedValue = 123;

constexpr JaBankServices kTextureBanks = {psx_mod_define_texture_bank, psx_mod_alloc_texture_packet_memory,
                                          psx_mod_texture_banks_supported};

struct QueueEntry {
  uint32_t x, y, colour, first, count;
};

struct JapaneseTextState {
  bool enabled = false;
  uint32_t arena[2] = {0, 0};  // kept across activations once allocated
  bool bank_defined = false;
  JaData data;
  uint16_t units[kMaxUnits] = {};
  uint32_t units_used = 0;
  QueueEntry queue[kMaxQueue] = {};
  uint32_t queue_count = 0;
};
JapaneseTextState s;
const JaBankServices *s_banks = &kTextureBanks;

void clear_queue() {
  s.units_used = 0;
  s.queue_count = 0;
}

bool bank_ready() {
  if (!s.bank_defined)
    s.bank_defined = s_banks->define(kBank, kJaFontWidth, kJaFontHeight, s.data.font_pixels.data()) != 0;
  return s.bank_defined;
}

void kesto_japanese_text_activate() {
  s.enabled = false;
  clear_queue();
  char language[16];
  if (!psx_mod_option_value("kesto.localization.language", "language", "language", language, sizeof language) ||
      std::string(language) != "ja")
    return;
  // The built-in glyphs, unless the package's "text_data" file brings its
  // own; the text images only such a file can bring. Without them the
  // plugin stays off: drawing the game's own text through a table of
  // Japanese glyphs would leave every line of the dialogue font blank.
  char path[1024];
  JaData data;
  const bool file = psx_mod_current_resource_path("text_data", path, sizeof path);
  if (file && !ja_data_load(path, &data, nullptr)) {
    psx_mod_counter_add("kesto.ja.no_data", 1);
    return;
  }
  if (!file || data.glyphs.empty()) {
    JaData builtin = ja_data_builtin();
    data.font_pixels = std::move(builtin.font_pixels);
    data.glyphs = std::move(builtin.glyphs);
    if (!file) {
      data.text_main = std::move(builtin.text_main);
      data.text_level4 = std::move(builtin.text_level4);
    }
  }
  if (data.glyphs.empty() || data.text_main.empty() || data.text_level4.empty()) {
    psx_mod_counter_add("kesto.ja.no_data", 1);
    return;
  }
  if (data.font_pixels != s.data.font_pixels) s.bank_defined = false;
  s.data = std::move(data);
  for (uint32_t &arena : s.arena)
    if (!arena) arena = s_banks->alloc_packets(kArenaBytes, 4);
  if (!s.arena[0] || !s.arena[1]) {
    psx_mod_counter_add("kesto.ja.no_arena", 1);
    return;
  }
  s.enabled = true;
}

// The game loads a text resource: a0 the resource header, a1 its body.
void kesto_japanese_text_record(CPUState *cpu, uint32_t) {
  const uint32_t header = cpu->gpr[kA0], body = cpu->gpr[kA1];
  if (!s.enabled || !valid_pointer(header) || !valid_pointer(body - 12) || !valid_pointer(body + 32460)) return;
  if (psx_mod_read_word(header) != kResourceMagic ||
      psx_mod_read_word(addr::kTextResourceLoaded) != kResourceLoadedValue ||
      psx_mod_read_word(body - 12) != kResourceMagic || psx_mod_read_word(body + 12) != 0x56435F41 ||
      psx_mod_read_word(body + 20) != 32220 || psx_mod_read_word(body + 32460) != 0x45584954)
    return;
  if (!s_banks->supported() || !bank_ready()) return;
  const std::vector<uint8_t> &image = psx_mod_read_word(addr::kCurrentLevel) == 4 ? s.data.text_level4 : s.data.text_main;
  if (psx_mod_host_write_ram(body - 12, image.data(), uint32_t(image.size())))
    psx_mod_counter_add("kesto.ja.package", 1);
}

void kesto_japanese_text_reset(CPUState *, uint32_t) { clear_queue(); }

int kesto_japanese_text_width(CPUState *cpu, uint32_t) {
  if (cpu->gpr[kA1] != kFont || !s.enabled) return 0;
  uint32_t units = 0;
  while (units < kMaxWidthUnits && psx_mod_read_half(cpu->gpr[kA0] + 2 * units) != 0) ++units;
  cpu->gpr[kV0] = std::min(kAdvance * units, kMaxWidth);
  return 1;
}

int kesto_japanese_text_queue(CPUState *cpu, uint32_t) {
  if (psx_mod_read_word(cpu->gpr[kSp] + 16) != kFont || !s.enabled) return 0;
  const uint32_t colour = cpu->gpr[kA3];
  if (colour > 8 || s.queue_count >= kMaxQueue) return 1;  // dropped
  QueueEntry &e = s.queue[s.queue_count];
  e = {cpu->gpr[kA1], cpu->gpr[kA2], colour, s.units_used, 0};
  for (uint32_t at = cpu->gpr[kA0]; s.units_used < kMaxUnits; at += 2) {
    const uint16_t unit = uint16_t(psx_mod_read_half(at));
    if (unit == 0) break;
    s.units[s.units_used++] = unit;
    ++e.count;
  }
  ++s.queue_count;
  psx_mod_counter_add("kesto.ja.queued", 1);
  return 1;
}

uint32_t position(int32_t x, int32_t y) { return (uint32_t(x) & 0xFFFF) | uint32_t(y) << 16; }

// A 9-word shaded textured triangle behind its ordering-table link, linked
// in at the slot.
void write_triangle(uint32_t packet, uint32_t slot, const uint32_t colour[3], const uint32_t xy[3], const uint32_t uv[3]) {
  static constexpr uint32_t kTopByte[3] = {0x34, 0x39, 0x4A};  // the command, then the bank index's two bytes
  const uint32_t link = psx_mod_read_word(slot);
  psx_mod_write_word(packet, 9u << 24 | (link & 0xFFFFFF));
  for (uint32_t k = 0; k < 3; ++k) {
    psx_mod_write_word(packet + 4 + 12 * k, kTopByte[k] << 24 | (colour[k] & 0xFFFFFF));
    psx_mod_write_word(packet + 8 + 12 * k, xy[k]);
    psx_mod_write_word(packet + 12 + 12 * k, uv[k] | (k == 1 ? 0x0100u << 16 : 0u));
  }
  psx_mod_write_word(slot, (link & 0xFF000000u) | (packet & 0xFFFFFF));
}

void kesto_japanese_text_flush(CPUState *, uint32_t) {
  if (s.queue_count == 0) return;
  const uint32_t ot = psx_mod_read_word(addr::kOrderingTable);
  const uint32_t arena = s.arena[psx_mod_read_word(addr::kFrameParity) & 1];
  uint32_t drawn = 0;
  if (ot && arena && s.enabled && s_banks->supported() && bank_ready()) {
    for (uint32_t q = 0; q < s.queue_count; ++q) {
      const QueueEntry &e = s.queue[q];
      uint32_t c[4];
      for (uint32_t k = 0; k < 4; ++k) c[k] = psx_mod_read_word(addr::kTextColours + 16 * e.colour + 4 * k);
      const uint32_t slot = e.colour == 8 ? ot : ot + 4;
      int32_t x = int32_t(e.x);
      const int32_t y = int32_t(e.y);
      for (uint32_t i = 0; i < e.count; ++i, x += kAdvance) {
        const uint16_t unit = s.units[e.first + i];
        const JaGlyph *g = ja_find_glyph(s.data.glyphs, uint16_t(unit << 8 | unit >> 8));
        if (!g || drawn >= kMaxGlyphsPerFlush) continue;
        const uint32_t tl = position(x + g->left, y + g->top), tr = position(x + g->right, y + g->top);
        const uint32_t bl = position(x + g->left, y + g->bottom), br = position(x + g->right, y + g->bottom);
        const uint32_t u0 = g->u, v0 = g->v, u1 = g->u + g->width, v1 = g->v + g->height;
        const uint32_t t_tl = u0 | v0 << 8, t_tr = u1 | v0 << 8, t_bl = u0 | v1 << 8, t_br = u1 | v1 << 8;
        const uint32_t base = arena + 2 * kPacketBytes * drawn;
        const uint32_t c1[3] = {c[1], c[2], c[3]}, p1[3] = {tr, bl, br}, uv1[3] = {t_tr, t_bl, t_br};
        const uint32_t c0[3] = {c[0], c[1], c[2]}, p0[3] = {tl, tr, bl}, uv0[3] = {t_tl, t_tr, t_bl};
        write_triangle(base + kPacketBytes, slot, c1, p1, uv1);
        write_triangle(base, slot, c0, p0, uv0);
        ++drawn;
      }
    }
  }
  if (drawn) psx_mod_counter_add("kesto.ja.glyphs", drawn);
  clear_queue();
}
}  // namespace

namespace qv::plugins::kesto {
void kesto_japanese_text_use_bank_services(const JaBankServices *services) {
  s_banks = services ? services : &kTextureBanks;
  s = JapaneseTextState{};
}
}  // namespace qv::plugins::kesto

void kesto_register_japanese_text_plugin() {
  constexpr const char *kId = "kesto.japanese_text";
  psx_mod_register_activation_plugin(kId, kesto_japanese_text_activate);
  psx_mod_register_function_entry_plugin(kId, addr::kResourceLoad, kesto_japanese_text_record);
  psx_mod_register_function_entry_plugin(kId, addr::kTextReset, kesto_japanese_text_reset);
  psx_mod_register_function_entry_plugin(kId, addr::kTextFlush, kesto_japanese_text_flush);
  psx_mod_register_function_filter_plugin(kId, addr::kTextQueue, kesto_japanese_text_queue);
  psx_mod_register_function_filter_plugin(kId, addr::kTextWidth, kesto_japanese_text_width);
}
