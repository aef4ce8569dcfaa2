// gpu/gpu_snapshot.cpp — the GPU's machine-snapshot section: the drawing
// environment, display control, the GP0 assembly state with both source
// addresses, the transfer, read and polyline state and the 24-bit display
// fields, 288 little-endian bytes. VRAM has its own section.
//
// A section is parsed into a record and validated whole before anything is
// applied: a crafted or damaged section could otherwise send the command
// stream past its 16-word buffer or a transfer outside VRAM. A refused
// section leaves the GPU as it was.
#include <cstdio>
#include <cstring>

#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_runtime_deps.h"
#include "gpu/gpu_state.h"
#include "gpu/ws_hooks.h"
#include "gpu/ws_state.h"

namespace {
constexpr uint32_t kPresentWordMarker = 1u << 9;  // present word of the current format

struct Section7 {
  int32_t env[12];  // texpage_x .. reverse_flag, in section order
  int32_t area[4];  // draw area left, top, right, bottom
  int32_t offset[2];
  int32_t display[16];  // hres1 .. v_display_y2, in section order
  uint32_t gpuread_latch;
  int32_t gp0_state;
  uint32_t cmd_buf[GP0_CMD_BUF_WORDS];
  int32_t collected, needed;
  uint32_t next_source, cmd_source;
  uint16_t poly_color;
  int32_t poly_prev_x, poly_prev_y;
  uint16_t poly_prev_c;
  int32_t poly_semi, poly_has_prev;
  uint16_t write[6];  // x, y, w, h, col, row
  uint32_t write_remaining;
  int32_t read_active;
  uint16_t read[6];  // x, y, w, h, col, row
  int32_t d24_upload_x1;
  uint32_t d24_present_word;
  int32_t d24_prev_disp_h;
};

int32_t *const kEnvVars[12] = {&s_gpu.texpage_x,      &s_gpu.texpage_y,       &s_gpu.semi_transparency,
                               &s_gpu.texpage_colors, &s_gpu.dither_enabled,  &s_gpu.draw_to_display,
                               &s_gpu.texture_disable, &s_gpu.texture_window_value, &s_gpu.set_mask_bit,
                               &s_gpu.check_mask_bit, &s_gpu.interlace_field, &s_gpu.reverse_flag};
int32_t *const kAreaVars[4] = {&s_gpu.draw_area_left, &s_gpu.draw_area_top, &s_gpu.draw_area_right,
                               &s_gpu.draw_area_bottom};
int32_t *const kOffsetVars[2] = {&s_gpu.draw_offset_x, &s_gpu.draw_offset_y};
int32_t *const kDisplayVars[16] = {&s_gpu.hres1,          &s_gpu.hres2,          &s_gpu.vres,
                                   &s_gpu.video_mode,     &s_gpu.display_depth,  &s_gpu.vertical_interlace,
                                   &s_gpu.display_disabled, &s_gpu.irq1_flag,    &s_gpu.dma_direction,
                                   &s_gpu.lcf,            &s_gpu.display_area_x, &s_gpu.display_area_y,
                                   &s_gpu.h_display_x1,   &s_gpu.h_display_x2,   &s_gpu.v_display_y1,
                                   &s_gpu.v_display_y2};
constexpr int kDisplayCount = 16;
uint16_t *const kWriteVars[6] = {&s_gpu.vram_write_x, &s_gpu.vram_write_y, &s_gpu.vram_write_w,
                                 &s_gpu.vram_write_h, &s_gpu.vram_write_col, &s_gpu.vram_write_row};
uint16_t *const kReadVars[6] = {&s_gpu.vram_read_x, &s_gpu.vram_read_y, &s_gpu.vram_read_w,
                                &s_gpu.vram_read_h, &s_gpu.vram_read_col, &s_gpu.vram_read_row};

// Byte cursor: with no buffer it only counts.
struct Writer {
  uint8_t *p;
  size_t n = 0;
  void bytes(const void *src, size_t len) {
    if (p) std::memcpy(p + n, src, len);
    n += len;
  }
  void u32(uint32_t v) {
    const uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    bytes(b, 4);
  }
  void u16(uint16_t v) {
    const uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
    bytes(b, 2);
  }
};

struct Reader {
  const uint8_t *p;
  size_t n = 0;
  uint32_t u32() {
    const uint32_t v = (uint32_t)p[n] | (uint32_t)p[n + 1] << 8 | (uint32_t)p[n + 2] << 16 |
                       (uint32_t)p[n + 3] << 24;
    n += 4;
    return v;
  }
  uint16_t u16() {
    const uint16_t v = (uint16_t)(p[n] | p[n + 1] << 8);
    n += 2;
    return v;
  }
};

void emit(Writer &w, const Section7 &s) {
  for (int32_t v : s.env) w.u32((uint32_t)v);
  for (int32_t v : s.area) w.u32((uint32_t)v);
  for (int32_t v : s.offset) w.u32((uint32_t)v);
  for (int i = 0; i < kDisplayCount; i++) w.u32((uint32_t)s.display[i]);
  w.u32(s.gpuread_latch);
  w.u32((uint32_t)s.gp0_state);
  for (uint32_t v : s.cmd_buf) w.u32(v);
  w.u32((uint32_t)s.collected);
  w.u32((uint32_t)s.needed);
  w.u32(s.next_source);
  w.u32(s.cmd_source);
  w.u16(s.poly_color);
  w.u32((uint32_t)s.poly_prev_x);
  w.u32((uint32_t)s.poly_prev_y);
  w.u16(s.poly_prev_c);
  w.u32((uint32_t)s.poly_semi);
  w.u32((uint32_t)s.poly_has_prev);
  for (uint16_t v : s.write) w.u16(v);
  w.u32(s.write_remaining);
  w.u32((uint32_t)s.read_active);
  for (uint16_t v : s.read) w.u16(v);
  w.u32((uint32_t)s.d24_upload_x1);
  w.u32(s.d24_present_word);
  w.u32((uint32_t)s.d24_prev_disp_h);
}

void parse(Reader &r, Section7 &s) {
  for (int32_t &v : s.env) v = (int32_t)r.u32();
  for (int32_t &v : s.area) v = (int32_t)r.u32();
  for (int32_t &v : s.offset) v = (int32_t)r.u32();
  for (int i = 0; i < kDisplayCount; i++) s.display[i] = (int32_t)r.u32();
  s.gpuread_latch = r.u32();
  s.gp0_state = (int32_t)r.u32();
  for (uint32_t &v : s.cmd_buf) v = r.u32();
  s.collected = (int32_t)r.u32();
  s.needed = (int32_t)r.u32();
  s.next_source = r.u32();
  s.cmd_source = r.u32();
  s.poly_color = r.u16();
  s.poly_prev_x = (int32_t)r.u32();
  s.poly_prev_y = (int32_t)r.u32();
  s.poly_prev_c = r.u16();
  s.poly_semi = (int32_t)r.u32();
  s.poly_has_prev = (int32_t)r.u32();
  for (uint16_t &v : s.write) v = r.u16();
  s.write_remaining = r.u32();
  s.read_active = (int32_t)r.u32();
  for (uint16_t &v : s.read) v = r.u16();
  s.d24_upload_x1 = (int32_t)r.u32();
  s.d24_present_word = r.u32();
  s.d24_prev_disp_h = (int32_t)r.u32();
}

Section7 capture() {
  Section7 s{};
  for (int i = 0; i < 12; i++) s.env[i] = *kEnvVars[i];
  for (int i = 0; i < 4; i++) s.area[i] = *kAreaVars[i];
  for (int i = 0; i < 2; i++) s.offset[i] = *kOffsetVars[i];
  for (int i = 0; i < kDisplayCount; i++) s.display[i] = *kDisplayVars[i];
  s.gpuread_latch = s_gpu.gpuread_latch;
  s.gp0_state = s_gpu.gp0_state;
  std::memcpy(s.cmd_buf, s_gpu.gp0_cmd_buf, sizeof s.cmd_buf);
  s.collected = s_gpu.gp0_words_collected;
  s.needed = s_gpu.gp0_words_needed;
  s.next_source = s_gpu.gp0_next_source_addr;
  s.cmd_source = s_gpu.gp0_cmd_source_addr;
  s.poly_color = s_gpu.polyline_color;
  s.poly_prev_x = s_gpu.polyline_prev_x;
  s.poly_prev_y = s_gpu.polyline_prev_y;
  s.poly_prev_c = s_gpu.polyline_prev_c;
  s.poly_semi = s_gpu.polyline_semi_trans;
  s.poly_has_prev = s_gpu.polyline_has_prev;
  for (int i = 0; i < 6; i++) s.write[i] = *kWriteVars[i];
  s.write_remaining = s_gpu.vram_write_remaining;
  s.read_active = s_gpu.vram_read_active;
  for (int i = 0; i < 6; i++) s.read[i] = *kReadVars[i];
  s.d24_upload_x1 = s_gpu.s_d24_upload_x1;
  s.d24_present_word = (uint32_t)(s_gpu.s_d24_present_hold & 0xFF) |
                       (uint32_t)(s_gpu.s_d24_present_skip ? 1 : 0) << 8 | kPresentWordMarker;
  s.d24_prev_disp_h = s_gpu.s_d24_prev_disp_h;
  return s;
}

char s_error[160] = "";

bool refuse(const char *fmt, long long a = 0, long long b = 0) {
  std::snprintf(s_error, sizeof s_error, fmt, a, b);
  return false;
}

bool in_range(long long v, long long lo, long long hi) { return v >= lo && v <= hi; }

// Every count, state and rectangle must be one the GPU itself can reach.
bool validate(const Section7 &s) {
  static const struct {
    const char *name;
    int32_t hi;
  } kEnvRange[12] = {{"texture page x", 15},   {"texture page y", 1},  {"blend mode", 3},
                     {"texture colour depth", 3}, {"dither flag", 1},  {"draw-to-display flag", 1},
                     {"texture-disable flag", 1}, {"texture window", 0xFFFFF}, {"set-mask flag", 1},
                     {"check-mask flag", 1},   {"interlace field", 1}, {"reverse flag", 1}};
  for (int i = 0; i < 12; i++)
    if (!in_range(s.env[i], 0, kEnvRange[i].hi)) {
      std::snprintf(s_error, sizeof s_error, "GPU section: the %s value %d is out of range.",
                    kEnvRange[i].name, s.env[i]);
      return false;
    }
  for (int32_t v : s.area)
    if (!in_range(v, 0, 0x3FF)) return refuse("GPU section: a drawing-area edge of %lld is out of range.", v);
  for (int32_t v : s.offset)
    if (!in_range(v, -1024, 1023)) return refuse("GPU section: a drawing offset of %lld is out of range.", v);
  static const int32_t kDisplayHi[16] = {3, 1, 1, 1, 1, 1, 1, 1, 3, 1, 0x3FF, 0x1FF, 0xFFF, 0xFFF, 0x3FF, 0x3FF};
  for (int i = 0; i < kDisplayCount; i++)
    if (!in_range(s.display[i], 0, kDisplayHi[i]))
      return refuse("GPU section: display register %lld holds %lld, out of range.", i, s.display[i]);

  if (!in_range(s.gp0_state, GP0_WAIT_COMMAND, GP0_POLYLINE_SHADED))
    return refuse("GPU section: the command stream state %lld is not one of 0 to 4.", s.gp0_state);
  if (!in_range(s.needed, 0, GP0_CMD_BUF_WORDS) || !in_range(s.collected, 0, s.needed))
    return refuse("GPU section: the command word counts %lld of %lld do not fit the 16-word buffer.",
                  s.collected, s.needed);
  if (s.gp0_state == GP0_COLLECT_PARAMS) {
    const int count = gp0_command_word_count((uint8_t)(s.cmd_buf[0] >> 24));
    if (count < 2 || s.needed != count || s.collected < 1 || s.collected >= s.needed)
      return refuse("GPU section: %lld of %lld command words collected does not match the command.",
                    s.collected, s.needed);
  }

  const uint16_t wx = s.write[0], wy = s.write[1], ww = s.write[2], wh = s.write[3];
  const uint16_t wc = s.write[4], wr = s.write[5];
  if (wx > 1023 || wy > 511 || ww > 1024 || wh > 512 || wc > ww || wr > wh)
    return refuse("GPU section: the CPU-to-VRAM rectangle lies outside VRAM.");
  if (s.gp0_state == GP0_CPU_TO_VRAM) {
    if (ww == 0 || wh == 0 || wc >= ww || wr >= wh)
      return refuse("GPU section: the CPU-to-VRAM cursor lies outside its rectangle.");
    // Each word carries two pixels, so the cursor and the words still
    // expected must agree.
    const long long total_words = ((long long)ww * wh + 1) / 2;
    const long long done = (long long)wr * ww + wc;
    if (s.write_remaining == 0 || (long long)s.write_remaining > total_words ||
        done != 2 * (total_words - (long long)s.write_remaining))
      return refuse("GPU section: %lld words still expected do not match the CPU-to-VRAM cursor.",
                    s.write_remaining);
  } else if (s.write_remaining != 0) {
    return refuse("GPU section: %lld CPU-to-VRAM words are expected outside a transfer.", s.write_remaining);
  }

  if (!in_range(s.read_active, 0, 1)) return refuse("GPU section: the VRAM read flag %lld is not 0 or 1.", s.read_active);
  const uint16_t rx = s.read[0], ry = s.read[1], rw = s.read[2], rh = s.read[3];
  if (rx > 1023 || ry > 511 || rw > 1024 || rh > 512 || s.read[4] > rw || s.read[5] > rh)
    return refuse("GPU section: the VRAM-to-CPU rectangle lies outside VRAM.");
  if (s.read_active && (rw == 0 || rh == 0 || s.read[4] >= rw || s.read[5] >= rh))
    return refuse("GPU section: the VRAM-to-CPU cursor lies outside its rectangle.");

  const int32_t phase_hi = s.gp0_state == GP0_POLYLINE_SHADED ? 3 : 2;
  if (!in_range(s.poly_has_prev, 0, phase_hi))
    return refuse("GPU section: the polyline phase %lld is out of range.", s.poly_has_prev);
  if (!in_range(s.poly_semi, 0, 1)) return refuse("GPU section: the polyline blend flag %lld is not 0 or 1.", s.poly_semi);
  if (s.poly_color > 0x7FFF || s.poly_prev_c > 0x7FFF)
    return refuse("GPU section: a polyline colour is not a 15-bit colour.");
  if (!in_range(s.poly_prev_x, -2048, 2047) || !in_range(s.poly_prev_y, -2048, 2047))
    return refuse("GPU section: the polyline pen (%lld, %lld) is out of range.", s.poly_prev_x, s.poly_prev_y);

  if (!in_range(s.d24_upload_x1, 0, 1024))
    return refuse("GPU section: the 24-bit upload edge %lld lies outside VRAM.", s.d24_upload_x1);
  if (s.d24_present_word & ~0x3FFu)
    return refuse("GPU section: the 24-bit present word 0x%llx has unknown bits.", s.d24_present_word);
  if (!in_range(s.d24_prev_disp_h, 0, 0x3FF))
    return refuse("GPU section: the 24-bit display height %lld is out of range.", s.d24_prev_disp_h);
  return true;
}

void apply(const Section7 &s) {
  for (int i = 0; i < 12; i++) *kEnvVars[i] = s.env[i];
  for (int i = 0; i < 4; i++) *kAreaVars[i] = s.area[i];
  for (int i = 0; i < 2; i++) *kOffsetVars[i] = s.offset[i];
  for (int i = 0; i < kDisplayCount; i++) *kDisplayVars[i] = s.display[i];
  s_gpu.gpuread_latch = s.gpuread_latch;
  s_gpu.gp0_state = s.gp0_state;
  std::memcpy(s_gpu.gp0_cmd_buf, s.cmd_buf, sizeof s_gpu.gp0_cmd_buf);
  s_gpu.gp0_words_collected = s.collected;
  s_gpu.gp0_words_needed = s.needed;
  s_gpu.gp0_next_source_addr = s.next_source;
  s_gpu.gp0_cmd_source_addr = s.cmd_source;
  s_gpu.polyline_color = s.poly_color;
  s_gpu.polyline_prev_x = s.poly_prev_x;
  s_gpu.polyline_prev_y = s.poly_prev_y;
  s_gpu.polyline_prev_c = s.poly_prev_c;
  s_gpu.polyline_semi_trans = s.poly_semi;
  s_gpu.polyline_has_prev = s.poly_has_prev;
  for (int i = 0; i < 6; i++) *kWriteVars[i] = s.write[i];
  s_gpu.vram_write_remaining = s.write_remaining;
  s_gpu.vram_read_active = s.read_active;
  for (int i = 0; i < 6; i++) *kReadVars[i] = s.read[i];
  s_gpu.s_d24_upload_x1 = s.d24_upload_x1;
  const uint32_t pw = s.d24_present_word;
  if (pw & kPresentWordMarker) {
    s_gpu.s_d24_present_skip = (pw >> 8) & 1;
  } else {
    // Earlier sections stored only the hold count.
    s_gpu.s_d24_present_skip = (pw & 0x1FF) != 0;
  }
  s_gpu.s_d24_present_hold = (int32_t)(pw & 0xFF);
  s_gpu.s_d24_prev_disp_h = s.d24_prev_disp_h;
}
}  // namespace

size_t gpu_snapshot_bytes(void) {
  Writer w{nullptr};
  emit(w, capture());
  return w.n;
}

size_t gpu_snapshot_write(uint8_t *out) {
  Writer w{out};
  emit(w, capture());
  return w.n;
}

int gpu_snapshot_validate(const uint8_t *in, size_t len) {
  if (!in) return refuse("GPU section: no data."), 0;
  const size_t expected = gpu_snapshot_bytes();
  if (len != expected) return refuse("GPU section: %lld bytes instead of %lld.", (long long)len, (long long)expected), 0;
  Section7 s{};
  Reader r{in};
  parse(r, s);
  return validate(s) ? 1 : 0;
}

int gpu_snapshot_read(const uint8_t *in, size_t len) {
  if (!gpu_snapshot_validate(in, len)) return 0;
  Section7 s{};
  Reader r{in};
  parse(r, s);
  apply(s);
  s_error[0] = 0;

  psx_video_timing_set_pal(s_gpu.video_mode);
  ws_frame_tracking_reset();
  ws_tag_tables_clear();
  s_ws_scene_hold[0] = 0;
  s_ws_scene_hold[1] = 1;
  s_ws_scene_hold[2] = 0;
  s_ws_scene_hold[3] = 0;
  gr_set_draw_area(s_gpu.draw_area_left, s_gpu.draw_area_top, s_gpu.draw_area_right, s_gpu.draw_area_bottom);
  gr_set_dither(s_gpu.dither_enabled);
  gr_vram_upload_set_open(s_gpu.gp0_state == GP0_CPU_TO_VRAM ? 1 : 0);
  ws_nw_sync_target();
  return 1;
}

const char *gpu_snapshot_error(void) { return s_error; }
