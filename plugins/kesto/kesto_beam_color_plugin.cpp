// plugins/kesto/kesto_beam_color_plugin.cpp — "kesto.beamcolor": the hero's
// rig beam in a chosen colour, a slow colour cycle or a rainbow along the
// beam. The beam's palette is replaced in VRAM (once per vblank at most,
// only when the beam alone uses it), and four instruction sites of the
// beam code rewrite its vertex, flash and spark colours.
#include "plugins/kesto/kesto_beam_color.h"

#include <algorithm>

#include "gpu/gpu_backend.h"
#include "mods/mod_plugins.h"
#include "mods/mod_runtime.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_plugins.h"

namespace qv::plugins::kesto {
namespace {

// name; red, green, blue, saturation, brightness
constexpr const char *kColorNames[8] = {"blue", "green", "yellow", "violet", "purple", "cyan", "pink", "white"};
// Rows 0 to 7 run parallel to kColorNames, so an option's index picks its row directly; orange in
// row 8 has no name there and is reached only by index.
constexpr BeamColor k_colors[9] = {{0, 0, 100, 100, 100},  {0, 90, 60, 60, 80},     {100, 85, 0, 100, 100},
                                   {60, 0, 100, 100, 100}, {90, 0, 70, 80, 100},    {0, 90, 100, 100, 100},
                                   {100, 30, 55, 100, 100}, {100, 100, 100, 100, 100}, {100, 45, 0, 100, 100}};
constexpr int kOrange = 8, kWhite = 7;
// Indices into k_colors in the order the cycle visits them; white (7) is left out.
constexpr int k_animated[8] = {8, 2, 1, 5, 0, 3, 4, 6};
// Both ramps are indexed by palette entry 1 to 10. A channel at 100 percent follows k_ramp_main
// and one at 0 percent follows k_ramp_core, so even a pure colour pales toward the ramp's end.
constexpr int k_ramp_core[11] = {0, 1, 3, 6, 8, 10, 12, 15, 17, 19, 21};
constexpr int k_ramp_main[11] = {0, 7, 15, 23, 25, 27, 29, 31, 31, 31, 31};

int32_t channel(const BeamColor &c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

}  // namespace

std::array<uint16_t, 16> beam_clut(const BeamColor &c) {
  std::array<uint16_t, 16> clut{};
  for (int i = 11; i < 16; ++i) clut[i] = 0x0707;
  for (int i = 1; i <= 10; ++i) {
    uint32_t entry = 0x8000;
    for (int k = 0; k < 3; ++k) {
      const int64_t p = channel(c, k);
      // Three percentages multiply to a scale of 1000000, and the added 500000 rounds to nearest.
      // For orange at i = 1, red gives 7, green (7*45*100 + 1*55*100)*100 = 3700000 and so 4, blue
      // 1, which packs to 0x8487.
      int64_t v = ((k_ramp_main[i] * p * 100 + k_ramp_core[i] * (100 - p) * c.s) * c.v + 500000) / 1000000;
      v = std::clamp<int64_t>(v, 0, 31);
      entry |= uint32_t(v) << (5 * k);
    }
    clut[i] = uint16_t(entry);
  }
  return clut;
}

BeamFlash beam_flash(const BeamColor &c) {
  BeamFlash f{};
  for (int k = 0; k < 3; ++k) {
    const int64_t p = channel(c, k);
    // At full saturation and brightness a channel of 100 percent gives 128 and one of 0 gives 64.
    // The start is three eighths of that (48 and 24), the step a thirty-second rounded up and
    // negated (-4 and -2).
    const int64_t spark = std::min<int64_t>(128, (((100 - p) * c.s + p * 200) * c.v * 128 + 1000000) / 2000000);
    f.spark[k] = uint8_t(spark);
    f.start[k] = uint8_t((spark * 3 + 4) >> 3);
    f.step[k] = int8_t(-((spark + 31) >> 5));
  }
  return f;
}

const BeamColor &beam_table_color(int index) { return k_colors[std::clamp(index, 0, 8)]; }

int beam_color_option(const std::optional<std::string> &text) {
  // An absent option equals none of the names and so falls through to 0.
  for (int i = 0; i < 8; ++i)
    if (text == kColorNames[i]) return i;
  return 0;
}

int beam_frames_per_color(const std::optional<std::string> &text) {
  const std::optional<uint32_t> v = text ? digits_value(*text, 50) : std::nullopt;
  // The smallest accepted value, 3, gives 9 frames, which keeps the quarter that beam_cycle_color
  // divides by above zero.
  return v && *v > 2 ? int(*v) * 3 : 30;
}

BeamColor beam_cycle_color(uint32_t t, int frames_per_color) {
  const uint32_t f = uint32_t(frames_per_color), quarter = f / 4;
  const uint32_t r = t % (8 * f), k = r / f, w = r % f;
  // With f = 30 the quarter is 7, so blending starts at w = 23. At t = 25 the blend is 2*256/7 =
  // 73, and orange's green of 45 moves toward yellow's 85 to reach 56. The blend stays below 256;
  // the next colour is reached when k advances.
  const int32_t blend = w < f - quarter ? 0 : int32_t(((w - (f - quarter)) * 256) / quarter);
  const BeamColor &a = k_colors[k_animated[k]], &b = k_colors[k_animated[(k + 1) % 8]];
  const auto mix = [blend](int32_t x, int32_t y) { return x + (y - x) * blend / 256; };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.s, b.s), mix(a.v, b.v)};
}

int beam_rainbow_step(int32_t s, uint32_t t, int frames_per_color) {
  const int64_t f = frames_per_color;
  // The added 32 is eight whole steps, so it leaves the result modulo 8 alone but keeps the
  // numerator positive for s >= 0, where truncating division acts as floor. With f = 30 and s = 0,
  // t = 30 gives 840/120 = 7 and step 0, t = 31 gives step 1; four more units of s go back one
  // step.
  const int64_t numerator = (int64_t(s) + 32) * f - 4 * int64_t(t % uint32_t(8 * f));
  return int(~(numerator / (4 * f)) & 7);
}

int beam_cycle_order(int step) { return k_animated[step & 7]; }

}  // namespace qv::plugins::kesto

namespace {
using namespace qv::plugins::kesto;

enum Mode { kOff = 0, kCycle = 1, kRainbow = 2 };
constexpr uint32_t kBeamType = 30;
constexpr uint32_t kListRecordBytes = 28, kListRecordsChecked = 64, kLayerCount = 160, kBeamLayer = 30;
// Indexed by beam_rainbow_step; 128 leaves a channel at the vertex's full brightness.
constexpr uint8_t s_tint[8][3] = {{128, 75, 32},  {128, 114, 32}, {15, 94, 68},  {32, 118, 128},
                                  {32, 32, 128},  {90, 32, 128},  {118, 26, 97}, {128, 61, 85}};
constexpr uint32_t k_vertex_rgb[4] = {4, 16, 28, 40};

struct BeamColorState {
  int mode = kOff;
  int color = 0;
  bool active = false;
  int frames_per_color = 30;
  std::array<uint16_t, 16> clut{};
  // True only once the palette was found in VRAM or its upload succeeded; kq_segment_site depends
  // on it.
  bool clut_ready = false;
  int64_t vblank = 0;
  int64_t uploaded_vblank = -1;
  // Wider than the 32-bit game counter, so -1 cannot equal a real frame.
  int64_t refreshed_frame = -1;
  uint32_t frame = 0;
  BeamFlash flash{};
};
BeamColorState s;

// The rainbow passes false for palette: its palette stays white while the flash colours change.
void use_color(const BeamColor &c, bool palette) {
  if (palette) s.clut = beam_clut(c);
  s.flash = beam_flash(c);
}

void kq_beam_color_activate() {
  constexpr const char *kPackage = "kesto.enhancement.beam-color", *kFeature = "beam_color";
  s.color = beam_color_option(option(kPackage, kFeature, "color"));
  const std::optional<std::string> animation = option(kPackage, kFeature, "animation");
  s.mode = animation == "cycle" ? kCycle : animation == "rainbow" ? kRainbow : kOff;
  s.frames_per_color = beam_frames_per_color(option(kPackage, kFeature, "color_time"));
  s.clut_ready = false;
  s.uploaded_vblank = s.refreshed_frame = -1;
  if (s.mode == kOff) {
    // Index 0, which is blue or an unknown name, leaves the plugin inactive, so the game's own
    // beam colours stay.
    s.active = s.color != 0;
    use_color(beam_table_color(s.color), true);
  } else if (s.mode == kCycle) {
    s.active = true;
    use_color(beam_table_color(kOrange), true);
  } else {
    s.active = true;
    // White gives all three channels the same ramp, so the hue can come from the vertex tints
    // alone.
    s.clut = beam_clut(beam_table_color(kWhite));
    use_color(beam_table_color(kOrange), false);
  }
}

void kq_refresh() {
  if (s.mode == kOff) return;
  const uint32_t t = psx_mod_read_word(addr::kGameFrameCounter);
  // The draw, spark and start hooks all call this; whichever runs first in a game frame does the
  // work for the others.
  if (int64_t(t) == s.refreshed_frame) return;
  s.frame = t;
  s.refreshed_frame = t;
  if (s.mode == kCycle)
    use_color(beam_cycle_color(t, s.frames_per_color), true);
  else
    use_color(beam_table_color(beam_cycle_order(beam_rainbow_step(0, t, s.frames_per_color))), false);
}

bool beam_object(uint32_t p) { return kseg0_object(p, 64) && psx_mod_read_half(p + 2) == kBeamType; }

// True when one of the list's first records names another palette than
// `id` (mixed) or, with `same`, the palette `id` itself.
bool list_names(uint32_t list, uint32_t id, bool same) {
  const uint32_t n = std::min(psx_mod_read_word(list + 4), kListRecordsChecked);
  // The size reaches just past the last record's palette halfword: three records need 24 + 28*2 =
  // 80 bytes, and that halfword sits at 78. The count at +4 is read before this check, so callers
  // check the list's first 20 bytes themselves.
  if (!kseg0_object(list, 24 + kListRecordBytes * (n ? n - 1 : 0))) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t named = psx_mod_read_half(list + 22 + kListRecordBytes * i);
    if ((named == id) == same) return true;
  }
  return false;
}

int kq_beam_draw(CPUState *cpu) {
  const uint32_t object = cpu->gpr[kA0];
  if (!s.active || !beam_object(object)) return 0;
  kq_refresh();
  if (s.vblank == s.uploaded_vblank) return 0;
  // Marked before the checks below, so a refused or failed attempt also waits for the next vblank.
  s.uploaded_vblank = s.vblank;
  s.clut_ready = false;

  const uint32_t list = psx_mod_read_word(addr::kBeamPrimitiveList);
  if (!kseg0_object(list, 20) || psx_mod_read_word(list + 4) == 0) return 0;
  const uint32_t id = psx_mod_read_half(list + 22);
  if (list_names(list, id, false)) {
    psx_mod_counter_add("kesto.beamcolor.mixed_clut", 1);
    return 0;
  }
  // The id holds x/16 in its low 6 bits and y in the 9 bits above: 0x7801 means x = 16, y = 480.
  const int x = int(id & 0x3F) * 16, y = int((id >> 6) & 0x1FF);
  bool present = true;
  // Reading VRAM back, rather than remembering the last upload, also notices when something else
  // has overwritten the palette.
  for (int i = 0; i < 16 && present; ++i) present = gr_vram_read(x + i, y) == s.clut[i];
  if (present) {
    s.clut_ready = true;
    return 0;
  }
  // Another layer naming this palette would change colour with the beam, so the upload is given up
  // and clut_ready stays false.
  for (uint32_t layer = 0; layer < kLayerCount; ++layer) {
    if (layer == kBeamLayer) continue;
    const uint32_t other = psx_mod_read_word(addr::kLayerLists + 8 * layer);
    if (kseg0_object(other, 20) && list_names(other, id, true)) {
      psx_mod_counter_add("kesto.beamcolor.shared_clut", 1);
      return 0;
    }
  }
  // The upload reads guest RAM: the palette rides in the beam object's first
  // 32 bytes for the moment of the upload.
  uint32_t saved[8];
  for (uint32_t i = 0; i < 8; ++i) {
    saved[i] = psx_mod_read_word(object + 4 * i);
    // Two entries share a word, the lower index in the low half, which gives them in order in
    // little-endian RAM.
    psx_mod_write_word(object + 4 * i, uint32_t(s.clut[2 * i]) | uint32_t(s.clut[2 * i + 1]) << 16);
  }
  const int uploaded = psx_mod_psyq_load_image(uint32_t(x), uint32_t(y), 16, 1, object);
  psx_mod_counter_add(uploaded ? "kesto.beamcolor.uploads" : "kesto.beamcolor.upload_failed", 1);
  // Restored whether or not the upload succeeded, since these words are the live object's own
  // fields.
  for (uint32_t i = 0; i < 8; ++i) psx_mod_write_word(object + 4 * i, saved[i]);
  s.clut_ready = uploaded != 0;
  return 0;
}

void kq_fade_site(CPUState *cpu, uint32_t) {
  if (!s.active || !beam_object(cpu->gpr[kS1])) return;
  const int32_t s3 = int32_t(cpu->gpr[kS3]);
  // This is s3 / 32 truncated toward zero and negated: 100 gives (31 - 100) >> 5 = -3, and -100
  // gives 3.
  psx_mod_write_word(cpu->gpr[kSp] + 0x30, uint32_t((s3 <= 0 ? -s3 : 31 - s3) >> 5));
}

void kq_segment_site(CPUState *cpu, uint32_t) {
  // Without the white palette in VRAM the tints would multiply some other colour, so the vertices
  // are then left as the game made them.
  if (s.mode != kRainbow || !s.clut_ready || !beam_object(cpu->gpr[kS1])) return;
  const uint32_t primitive = cpu->gpr[kA3] - 44;
  if (!kseg0_object(primitive, 52)) return;
  const uint8_t *tint = s_tint[beam_rainbow_step(int32_t(cpu->gpr[kS0]), s.frame, s.frames_per_color)];
  for (uint32_t offset : k_vertex_rgb) {
    const uint32_t at = primitive + offset;
    uint32_t m = 0;
    // The brightest channel stands for the vertex's brightness, so the game's fading survives
    // while the hue is replaced. With m = 200 a tint of 75 gives (15000 + 64) >> 7 = 117.
    for (uint32_t k = 0; k < 3; ++k) m = std::max(m, psx_mod_read_byte(at + k));
    for (uint32_t k = 0; k < 3; ++k) psx_mod_write_byte(at + k, (tint[k] * m + 64) >> 7);
  }
}

void kq_spark_site(CPUState *cpu, uint32_t) {
  if (!s.active || cpu->gpr[kS2] != 6) return;
  const uint32_t spark = cpu->gpr[kA1], owner = cpu->gpr[kS3];
  // The saved return address tells the beam's sparks from those of other callers of this code.
  if (!same_physical(psx_mod_read_word(cpu->gpr[kSp] + 0x3C), addr::kBeamSparkCaller) || !kseg0_object(spark, 64) ||
      !kseg0_object(owner, 0x200)) {
    psx_mod_counter_add("kesto.beamcolor.spark_skipped", 1);
    return;
  }
  if (psx_mod_read_half(owner + 0x1CA) & 0x10) return;
  kq_refresh();
  for (uint32_t k = 0; k < 3; ++k) psx_mod_write_byte(spark + 12 + k, s.flash.spark[k]);
  // Steps are negative and stored as two's complement bytes: -4 becomes 0xFC.
  psx_mod_write_byte(spark + 15, uint8_t(s.flash.step[0]));
  psx_mod_write_byte(spark + 16, uint8_t(s.flash.step[1]));
  cpu->gpr[kV0] = uint32_t(int32_t(s.flash.step[2]));  // the instruction stores it at +17
}

void kq_start_site(CPUState *cpu, uint32_t) {
  const uint32_t object = cpu->gpr[kV1];
  if (!s.active || !kseg0_object(object, 64) || cpu->gpr[kV0] != 0x30) return;
  // Only an object about to hold exactly 0x18, 0x20, 0x30 is recoloured; the third byte is still
  // in v0 at this point.
  if (psx_mod_read_byte(object + 12) != 0x18 || psx_mod_read_byte(object + 13) != 0x20) return;
  kq_refresh();
  psx_mod_write_byte(object + 12, s.flash.start[0]);
  psx_mod_write_byte(object + 13, s.flash.start[1]);
  cpu->gpr[kV0] = s.flash.start[2];  // the instruction stores it at +14
}

void kq_beam_color_vblank() { ++s.vblank; }
// Clearing mode and active makes the hooks pass through; the remaining fields are set again by the
// next activation.
void kq_beam_color_session_reset() {
  s.mode = kOff;
  s.color = 0;
  s.active = false;
  s.clut_ready = false;
  s.uploaded_vblank = s.refreshed_frame = -1;
}
// A loaded state can bring other VRAM contents and another frame counter, so both are checked
// afresh; the chosen mode and colour stay.
void kq_beam_color_savestate() {
  s.uploaded_vblank = s.refreshed_frame = -1;
  s.clut_ready = false;
}
}  // namespace

void kesto_register_beam_color_plugin() {
  constexpr const char *kId = "kesto.beamcolor";
  static constexpr uint32_t kGuard[] = {0x27BDFF70};
  psx_mod_register_activation_plugin(kId, kq_beam_color_activate);
  psx_mod_register_session_reset_plugin(kId, kq_beam_color_session_reset);
  psx_mod_register_savestate_plugin(kId, kq_beam_color_savestate);
  psx_mod_register_vblank_plugin(kId, kq_beam_color_vblank);
  psx_mod_register_function_override(kId, addr::kBeamDraw, kq_beam_draw, kGuard, 1, 0);
  psx_mod_register_instruction_plugin(kId, addr::kBeamFadeSite, 0x8FA20014, kq_fade_site);
  psx_mod_register_instruction_plugin(kId, addr::kBeamSegmentSite, 0xA4E20004, kq_segment_site);
  psx_mod_register_instruction_plugin(kId, addr::kBeamSparkSite, 0xA0A20011, kq_spark_site);
  psx_mod_register_instruction_plugin(kId, addr::kBeamStartSite, 0xA062000E, kq_start_site);
}
