// gpu/gpu_snapshot.cpp — the GPU's machine-snapshot section: the drawing
// environment, display control, the GP0 assembly state with both source
// addresses, the transfer, read and polyline state and the 24-bit display
// fields, 288 little-endian bytes. VRAM has its own section.
//
// A section is parsed into a record and validated whole before anything is
// applied: a crafted or damaged section could otherwise send the command
// stream past its 16-word buffer or a transfer outside VRAM. A refused
// section leaves the GPU as it was.
#include "gpu/gpu.h"

#include "diag/snapshot_fields.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_prim_internal.h"
#include "gpu/gpu_state.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"
#include "runtime/include/psx_timers.h"
#include "runtime/include/qv_assert.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

using qv::gpu::GpuRegisters;
using qv::gpu::s_gpu;

namespace {
constexpr uint32_t kPresentWordMarker = 1u << 9;  // present word of the current format
constexpr uint32_t kMaxPresentHold = 3;            // frames a display-mode change holds 24-bit presents

// Section 7 as a record: the GPU's registers and the 24-bit present word
// (hold count in bits 0-7, skip flag in bit 8, the format marker in bit 9).
struct Section7 {
  GpuRegisters r;
  uint32_t d24_present_word = kPresentWordMarker;
};

// The drawing environment and display registers in section order, with
// what a running GPU can hold; display registers are refused by index.
struct EnvField {
  int32_t GpuRegisters::*field;
  const char *name;
  int32_t hi;
};
constexpr EnvField kEnv[12] = {
    {&GpuRegisters::texpage_x, "texture page x", 15},
    {&GpuRegisters::texpage_y, "texture page y", 1},
    {&GpuRegisters::semi_transparency, "blend mode", 3},
    {&GpuRegisters::texpage_colors, "texture colour depth", 3},
    {&GpuRegisters::dither_enabled, "dither flag", 1},
    {&GpuRegisters::draw_to_display, "draw-to-display flag", 1},
    {&GpuRegisters::texture_disable, "texture-disable flag", 1},
    {&GpuRegisters::texture_window_value, "texture window", 0xFFFFF},
    {&GpuRegisters::set_mask_bit, "set-mask flag", 1},
    {&GpuRegisters::check_mask_bit, "check-mask flag", 1},
    {&GpuRegisters::interlace_field, "interlace field", 1},
    {&GpuRegisters::reverse_flag, "reverse flag", 1}};
struct DisplayField {
  int32_t GpuRegisters::*field;
  int32_t hi;
};
constexpr DisplayField kDisplay[16] = {
    {&GpuRegisters::hres1, 3},           {&GpuRegisters::hres2, 1},
    {&GpuRegisters::vres, 1},            {&GpuRegisters::video_mode, 1},
    {&GpuRegisters::display_depth, 1},   {&GpuRegisters::vertical_interlace, 1},
    {&GpuRegisters::display_disabled, 1}, {&GpuRegisters::irq1_flag, 1},
    {&GpuRegisters::dma_direction, 3},   {&GpuRegisters::lcf, 1},
    {&GpuRegisters::display_area_x, 0x3FF}, {&GpuRegisters::display_area_y, 0x1FF},
    {&GpuRegisters::h_display_x1, 0xFFF}, {&GpuRegisters::h_display_x2, 0xFFF},
    {&GpuRegisters::v_display_y1, 0x3FF}, {&GpuRegisters::v_display_y2, 0x3FF}};

// The section, in order; S is Section7 or const Section7.
template <class Io, class S>
constexpr void section_fields(Io &io, S &s) {
  auto &r = s.r;
  for (const EnvField &f : kEnv) io(r.*f.field);
  io(r.draw_area_left, r.draw_area_top, r.draw_area_right, r.draw_area_bottom, r.draw_offset_x, r.draw_offset_y);
  for (const DisplayField &f : kDisplay) io(r.*f.field);
  io(r.gpuread_latch, r.gp0_state, r.gp0_cmd_buf, r.gp0_words_collected, r.gp0_words_needed, r.gp0_next_source_addr,
     r.gp0_cmd_source_addr);
  io(r.polyline_color, r.polyline_prev_x, r.polyline_prev_y, r.polyline_prev_c, r.polyline_semi_trans,
     r.polyline_has_prev);
  io(r.vram_write_x, r.vram_write_y, r.vram_write_w, r.vram_write_h, r.vram_write_col, r.vram_write_row,
     r.vram_write_remaining);
  io(r.vram_read_active, r.vram_read_x, r.vram_read_y, r.vram_read_w, r.vram_read_h, r.vram_read_col,
     r.vram_read_row);
  io(r.s_d24_upload_x1, s.d24_present_word, r.s_d24_prev_disp_h);
}

constexpr size_t kSectionBytes =
    qv::diag::snapshot::size_of<Section7>([](auto &io, auto &s) { section_fields(io, s); });
static_assert(kSectionBytes == 288);

Section7 capture() {
  Section7 s{s_gpu};
  s.d24_present_word = (uint32_t)(s_gpu.s_d24_present_hold & 0xFF) |
                       (uint32_t)(s_gpu.s_d24_present_skip ? 1 : 0) << 8 | kPresentWordMarker;
  return s;
}

// The registers a section restores: the current ones with the section's
// fields replaced.
Section7 parse(const uint8_t *in) {
  Section7 s{s_gpu};
  qv::diag::snapshot::Reader rd{in};
  section_fields(rd, s);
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
  const GpuRegisters &r = s.r;
  for (const EnvField &f : kEnv)
    if (!in_range(r.*f.field, 0, f.hi)) {
      std::snprintf(s_error, sizeof s_error, "GPU section: the %s value %d is out of range.", f.name, r.*f.field);
      return false;
    }
  for (int32_t v : {r.draw_area_left, r.draw_area_top, r.draw_area_right, r.draw_area_bottom})
    if (!in_range(v, 0, 0x3FF)) return refuse("GPU section: a drawing-area edge of %lld is out of range.", v);
  for (int32_t v : {r.draw_offset_x, r.draw_offset_y})
    if (!in_range(v, -1024, 1023)) return refuse("GPU section: a drawing offset of %lld is out of range.", v);
  for (int i = 0; i < 16; i++)
    if (!in_range(r.*kDisplay[i].field, 0, kDisplay[i].hi))
      return refuse("GPU section: display register %lld holds %lld, out of range.", i, r.*kDisplay[i].field);

  if (!in_range(r.gp0_state, GP0_WAIT_COMMAND, GP0_POLYLINE_SHADED))
    return refuse("GPU section: the command stream state %lld is not one of 0 to 4.", r.gp0_state);
  if (!in_range(r.gp0_words_needed, 0, GP0_CMD_BUF_WORDS) ||
      !in_range(r.gp0_words_collected, 0, r.gp0_words_needed))
    return refuse("GPU section: the command word counts %lld of %lld do not fit the 16-word buffer.",
                  r.gp0_words_collected, r.gp0_words_needed);
  if (r.gp0_state == GP0_COLLECT_PARAMS) {
    const int count = gp0_command_word_count((uint8_t)(r.gp0_cmd_buf[0] >> 24));
    if (count < 2 || r.gp0_words_needed != count || r.gp0_words_collected < 1 ||
        r.gp0_words_collected >= r.gp0_words_needed)
      return refuse("GPU section: %lld of %lld command words collected does not match the command.",
                    r.gp0_words_collected, r.gp0_words_needed);
  }

  const uint16_t wx = r.vram_write_x, wy = r.vram_write_y, ww = r.vram_write_w, wh = r.vram_write_h;
  const uint16_t wc = r.vram_write_col, wr = r.vram_write_row;
  if (wx > 1023 || wy > 511 || ww > 1024 || wh > 512 || wc > ww || wr > wh)
    return refuse("GPU section: the CPU-to-VRAM rectangle lies outside VRAM.");
  if (r.gp0_state == GP0_CPU_TO_VRAM) {
    if (ww == 0 || wh == 0 || wc >= ww || wr >= wh)
      return refuse("GPU section: the CPU-to-VRAM cursor lies outside its rectangle.");
    // Each word carries two pixels, so the cursor and the words still
    // expected must agree.
    const long long total_words = ((long long)ww * wh + 1) / 2;
    const long long done = (long long)wr * ww + wc;
    if (r.vram_write_remaining == 0 || (long long)r.vram_write_remaining > total_words ||
        done != 2 * (total_words - (long long)r.vram_write_remaining))
      return refuse("GPU section: %lld words still expected do not match the CPU-to-VRAM cursor.",
                    r.vram_write_remaining);
  } else if (r.vram_write_remaining != 0) {
    return refuse("GPU section: %lld CPU-to-VRAM words are expected outside a transfer.", r.vram_write_remaining);
  }

  if (!in_range(r.vram_read_active, 0, 1))
    return refuse("GPU section: the VRAM read flag %lld is not 0 or 1.", r.vram_read_active);
  const uint16_t rx = r.vram_read_x, ry = r.vram_read_y, rw = r.vram_read_w, rh = r.vram_read_h;
  if (rx > 1023 || ry > 511 || rw > 1024 || rh > 512 || r.vram_read_col > rw || r.vram_read_row > rh)
    return refuse("GPU section: the VRAM-to-CPU rectangle lies outside VRAM.");
  if (r.vram_read_active && (rw == 0 || rh == 0 || r.vram_read_col >= rw || r.vram_read_row >= rh))
    return refuse("GPU section: the VRAM-to-CPU cursor lies outside its rectangle.");

  // A shaded polyline ends in phase 3 and keeps it until the next polyline
  // starts, so only a monochrome one in progress is held to its phases 0-2.
  const int32_t phase_hi = r.gp0_state == GP0_POLYLINE_MONO ? 2 : 3;
  if (!in_range(r.polyline_has_prev, 0, phase_hi))
    return refuse("GPU section: the polyline phase %lld is out of range.", r.polyline_has_prev);
  if (!in_range(r.polyline_semi_trans, 0, 1))
    return refuse("GPU section: the polyline blend flag %lld is not 0 or 1.", r.polyline_semi_trans);
  if (r.polyline_color > 0x7FFF || r.polyline_prev_c > 0x7FFF)
    return refuse("GPU section: a polyline colour is not a 15-bit colour.");
  // The pen is a parsed vertex plus the drawing offset: y is 11-bit signed,
  // x is 16-bit signed for host background and world packets.
  if (!in_range(r.polyline_prev_x, INT16_MIN - 1024, INT16_MAX + 1023) ||
      !in_range(r.polyline_prev_y, -2048, 2046))
    return refuse("GPU section: the polyline pen (%lld, %lld) is out of range.", r.polyline_prev_x,
                  r.polyline_prev_y);

  if (!in_range(r.s_d24_upload_x1, 0, 1024))
    return refuse("GPU section: the 24-bit upload edge %lld lies outside VRAM.", r.s_d24_upload_x1);
  if (s.d24_present_word & ~0x3FFu)
    return refuse("GPU section: the 24-bit present word 0x%llx has unknown bits.", s.d24_present_word);
  if ((s.d24_present_word & 0xFFu) > kMaxPresentHold)
    return refuse("GPU section: the 24-bit present hold of %lld frames is out of range.",
                  s.d24_present_word & 0xFFu);
  if (!in_range(r.s_d24_prev_disp_h, 0, 0x3FF))
    return refuse("GPU section: the 24-bit display height %lld is out of range.", r.s_d24_prev_disp_h);
  return true;
}

void apply(const Section7 &s) {
  static_cast<GpuRegisters &>(s_gpu) = s.r;
  const uint32_t pw = s.d24_present_word;
  if (pw & kPresentWordMarker) {
    s_gpu.s_d24_present_skip = (pw >> 8) & 1;
  } else {
    // Earlier sections stored only the hold count.
    s_gpu.s_d24_present_skip = (pw & 0x1FF) != 0;
  }
  s_gpu.s_d24_present_hold = (int32_t)(pw & 0xFF);
}
}  // namespace

size_t gpu_snapshot_bytes(void) { return kSectionBytes; }

size_t gpu_snapshot_write(uint8_t *out) {
  qv::diag::snapshot::Writer w{out};
  const Section7 s = capture();
  section_fields(w, s);
  // What is written must load again.
  QV_ASSERT(w.size() == kSectionBytes);
  QV_ASSERT(validate(s));
  return w.size();
}

int gpu_snapshot_validate(const uint8_t *in, size_t len) {
  if (!in) return refuse("GPU section: no data."), 0;
  if (len != kSectionBytes)
    return refuse("GPU section: %lld bytes instead of %lld.", (long long)len, (long long)kSectionBytes), 0;
  return validate(parse(in)) ? 1 : 0;
}

int gpu_snap_parse(const uint8_t *in, size_t len) {
  if (!gpu_snapshot_validate(in, len)) return 0;
  apply(parse(in));
  s_error[0] = 0;
  return 1;
}

int gpu_snapshot_read(const uint8_t *in, size_t len) {
  if (!gpu_snap_parse(in, len)) return 0;

  psx_video_timing_set_pal(s_gpu.video_mode);
  ws_frame_tracking_reset();
  ws_tag_tables_clear();
  ws_scene_hold_release();
  gr_set_draw_area(s_gpu.draw_area_left, s_gpu.draw_area_top, s_gpu.draw_area_right, s_gpu.draw_area_bottom);
  gr_set_dither(s_gpu.dither_enabled);
  gr_vram_upload_set_open(s_gpu.gp0_state == GP0_CPU_TO_VRAM ? 1 : 0);
  ws_nw_sync_target();
  return 1;
}

const char *gpu_snapshot_error(void) { return s_error; }
