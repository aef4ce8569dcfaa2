// gpu/gpu_gp1.cpp — GP1 display control, GPUSTAT, power-on and reset.
#include <cstdio>
#include <cstring>

#include "diag/fatal.h"
#include "diag/switches.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_display_internal.h"
#include "gpu/gpu_runtime_deps.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_vram_dirty.h"
#include "gpu/ws_hooks.h"
#include "gpu/ws_state.h"

namespace {
constexpr uint32_t kPollHackReads = 1000;
uint64_t s_forced_vblanks = 0;  // vblanks forced by the GPUSTAT poll hack

void note_framebuffer_base(int32_t x) {
  for (int i = 0; i < ws_fb_n; i++)
    if (ws_fb_base[i] == x) return;
  if (ws_fb_n < WS_FB_BASE_CAP) {
    ws_fb_base[ws_fb_n++] = x;
    return;
  }
  for (int i = 1; i < WS_FB_BASE_CAP; i++) ws_fb_base[i - 1] = ws_fb_base[i];
  ws_fb_base[WS_FB_BASE_CAP - 1] = x;
}

// Games that poll GPUSTAT for the vblank instead of taking its interrupt
// can be given a forced vblank every 1,000 reads.
void poll_hack(void) {
  if (++gpustat_poll_count < kPollHackReads) return;
  gpustat_poll_count = 0;
  if (!psx_switch_rule("PSX_POLLHACK_VBLANK", PSX_SWITCH_ONLY_ONE)) return;
  s_forced_vblanks++;
  lcf ^= 1;
  psx_irq_raise(0, 0);
  event_ring_record_aux(10, 16, -1);
}
}  // namespace

void gpu_set_power_on_video_mode(int pal) {
  s_power_on_video_mode = pal != 0;
  video_mode = s_power_on_video_mode;
  psx_video_timing_set_pal(video_mode);
}

void gpu_init(void) {
  gpu_reset_state(1);
  video_mode = s_power_on_video_mode;
  psx_video_timing_set_pal(video_mode);
}

void gpu_reset_state(int clear_vram) {
  ws_frame_tracking_reset();
  if (clear_vram) {
    std::memset(vram, 0, sizeof vram);
    gpu_vram_dirty_mark_all();
  }
  gr_init(vram);

  gp0_state = GP0_WAIT_COMMAND;
  gp0_words_collected = gp0_words_needed = 0;
  gp0_next_source_addr = gp0_cmd_source_addr = GP0_SOURCE_UNKNOWN;
  std::memset(gp0_cmd_buf, 0, sizeof gp0_cmd_buf);
  ws_tag_tables_clear();

  polyline_has_prev = 0;
  polyline_color = polyline_prev_c = 0;
  polyline_prev_x = polyline_prev_y = 0;
  polyline_semi_trans = 0;
  vram_write_x = vram_write_y = vram_write_w = vram_write_h = 0;
  vram_write_col = vram_write_row = 0;
  vram_write_remaining = 0;
  vram_read_active = 0;
  vram_read_x = vram_read_y = vram_read_w = vram_read_h = 0;
  vram_read_col = vram_read_row = 0;
  texpage_x = texpage_y = semi_transparency = texpage_colors = dither_enabled = 0;
  gr_set_dither(0);

  gpu_split_trace_reset();
  draw_to_display = set_mask_bit = check_mask_bit = 0;
  interlace_field = reverse_flag = texture_disable = 0;
  draw_area_left = draw_area_top = draw_area_right = draw_area_bottom = 0;
  draw_offset_x = draw_offset_y = 0;
  texture_window_value = 0;
  hres2 = hres1 = vres = video_mode = 0;
  psx_video_timing_set_pal(0);

  display_depth = vertical_interlace = 0;
  display_disabled = 1;
  irq1_flag = dma_direction = lcf = 0;
  display_area_x = display_area_y = 0;
  h_display_x1 = 0x200;
  h_display_x2 = 0xC00;
  v_display_y1 = 0x10;
  v_display_y2 = 0x100;
  gpuread_latch = 0;
  gpustat_poll_count = 0;
  s_d24_upload_x1 = s_d24_present_hold = s_d24_present_skip = s_d24_prev_disp_h = 0;
}

uint32_t gpu_read_gpustat(void) {
  poll_hack();
  uint32_t s = 0;
  s |= (uint32_t)(texpage_x & 15);
  s |= (uint32_t)(texpage_y & 1) << 4;
  s |= (uint32_t)(semi_transparency & 3) << 5;
  s |= (uint32_t)(texpage_colors & 3) << 7;
  s |= (uint32_t)(dither_enabled & 1) << 9;
  s |= (uint32_t)(draw_to_display & 1) << 10;
  s |= (uint32_t)(set_mask_bit & 1) << 11;
  s |= (uint32_t)(check_mask_bit & 1) << 12;
  s |= (uint32_t)(interlace_field & 1) << 13;
  s |= (uint32_t)(reverse_flag & 1) << 14;
  s |= (uint32_t)(texture_disable & 1) << 15;
  s |= (uint32_t)(hres2 & 1) << 16;
  s |= (uint32_t)(hres1 & 3) << 17;
  s |= (uint32_t)(vres & 1) << 19;
  s |= (uint32_t)(video_mode & 1) << 20;
  s |= (uint32_t)(display_depth & 1) << 21;
  s |= (uint32_t)(vertical_interlace & 1) << 22;
  s |= (uint32_t)(display_disabled & 1) << 23;
  s |= (uint32_t)(irq1_flag & 1) << 24;
  s |= (uint32_t)(dma_direction != 0) << 25;
  s |= 1u << 26;  // ready for a command word
  s |= (uint32_t)(vram_read_active & 1) << 27;
  s |= 1u << 28;  // ready for a DMA block
  s |= (uint32_t)(dma_direction & 3) << 29;
  s |= (uint32_t)(lcf & 1) << 31;
  return s;
}

void gpu_write_gp1(uint32_t word) {
  const uint32_t cmd = (word >> 24) & 0x3F;
  switch (cmd) {
    case 0x00:
      gpu_reset_state(0);
      return;
    case 0x01:
      if (gp0_state == GP0_CPU_TO_VRAM) gr_vram_upload_set_open(0);
      gp0_state = GP0_WAIT_COMMAND;
      gp0_words_collected = gp0_words_needed = 0;
      vram_write_remaining = 0;
      return;
    case 0x02:
      irq1_flag = 0;
      return;
    case 0x03: {
      const int32_t off = (int32_t)(word & 1);
      if (ws_clear_reveal && off && !display_disabled && ws_native_wide_active())
        for (int i = 0; i < ws_fb_n; i++) gr_wide_clear_margins(ws_fb_base[i], 0, 512, 0, 3);
      display_disabled = off;
      return;
    }
    case 0x04:
      dma_direction = (int32_t)(word & 3);
      return;
    case 0x05:
      display_area_x = (int32_t)(word & 0x3FF);
      display_area_y = (int32_t)((word >> 10) & 0x1FF);
      note_framebuffer_base(display_area_x);
      gpu_timeline_note(2, (uint32_t)display_area_x, (uint32_t)display_area_y);
      return;
    case 0x06:
      h_display_x1 = (int32_t)(word & 0xFFF);
      h_display_x2 = (int32_t)((word >> 12) & 0xFFF);
      return;
    case 0x07: {
      const int32_t y1 = (int32_t)(word & 0x3FF), y2 = (int32_t)((word >> 10) & 0x3FF);
      v_display_y1 = y1;
      v_display_y2 = y2;
      // A 24-bit frame whose height changes starts its upload span again
      // and is held for three fields.
      if (display_depth && s_d24_prev_disp_h != 0 && (y1 >= y2 || y2 - y1 != s_d24_prev_disp_h)) {
        s_d24_upload_x1 = 0;
        s_d24_present_hold = 3;
      }
      if (y1 < y2) s_d24_prev_disp_h = y2 - y1;
      return;
    }
    case 0x08: {
      hres1 = (int32_t)(word & 3);
      vres = (int32_t)((word >> 2) & 1);
      video_mode = (int32_t)((word >> 3) & 1);
      psx_video_timing_set_pal(video_mode);
      const int32_t depth = (int32_t)((word >> 4) & 1);
      if (depth != display_depth) s_d24_upload_x1 = 0;
      display_depth = depth;
      vertical_interlace = (int32_t)((word >> 5) & 1);
      if (!vertical_interlace) interlace_field = 0;
      hres2 = (int32_t)((word >> 6) & 1);
      reverse_flag = (int32_t)((word >> 7) & 1);
      return;
    }
    default:
      break;
  }
  if (cmd >= 0x10 && cmd <= 0x1F) {
    switch (word & 15) {
      case 2: gpuread_latch = (uint32_t)texture_window_value; break;
      case 3: gpuread_latch = (uint32_t)(draw_area_top << 10 | draw_area_left); break;
      case 4: gpuread_latch = (uint32_t)(draw_area_bottom << 10 | draw_area_right); break;
      case 5:
        gpuread_latch = ((uint32_t)draw_offset_y << 11 & 0x3FF800) | ((uint32_t)draw_offset_x & 0x7FF);
        break;
      case 7: gpuread_latch = 2; break;  // the GPU version
      case 8: gpuread_latch = 0; break;
      default: break;
    }
    return;
  }
  char msg[96];
  std::snprintf(msg, sizeof msg, "GPU GP1 unknown command 0x%02X (word 0x%08X)", cmd, word);
  psx_fatal_halt(msg);
}
