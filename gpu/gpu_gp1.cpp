// gpu/gpu_gp1.cpp — GP1 display control, GPUSTAT, power-on and reset.
#include "gpu/gpu.h"

#include "diag/crash/fatal.h"
#include "diag/server/debug_server.h"
#include "diag/switches.h"
#include "diag/trace/event_ring.h"
#include "diag/trace/gpu_timeline.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_diag.h"
#include "gpu/gpu_display_internal.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_vram_dirty.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/sw/sw_raster.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_timers.h"

#include <cstdio>
#include <cstring>

using qv::gpu::s_gpu;

namespace {
constexpr uint32_t kPollHackReads = 1000;

// Keeps a list of distinct display x positions, oldest first. A repeat returns early without
// moving to the end, so eviction follows the order of first sight, not of last use.
// gpu_is_framebuffer_base and the native-wide margin clear in GP1(03h) read this list.
void note_framebuffer_base(int32_t x) {
  for (int i = 0; i < s_gpu.ws_fb_n; i++)
    if (s_gpu.ws_fb_base[i] == x) return;
  if (s_gpu.ws_fb_n < WS_FB_BASE_CAP) {
    s_gpu.ws_fb_base[s_gpu.ws_fb_n++] = x;
    return;
  }
  // The list is full: the oldest entry drops off the front and the new x takes the last slot, so
  // ws_fb_n stays at the cap.
  for (int i = 1; i < WS_FB_BASE_CAP; i++) s_gpu.ws_fb_base[i - 1] = s_gpu.ws_fb_base[i];
  s_gpu.ws_fb_base[WS_FB_BASE_CAP - 1] = x;
}

// Games that poll GPUSTAT for the vblank instead of taking its interrupt
// can be given a forced vblank every 1,000 reads.
void poll_hack(void) {
  if (++s_gpu.frame.gpustat_poll_count < kPollHackReads) return;
  // The count restarts even when the switch is off, so the switch is consulted once per 1,000
  // reads rather than on each one.
  s_gpu.frame.gpustat_poll_count = 0;
  if (!psx_switch_rule("PSX_POLLHACK_VBLANK", PSX_SWITCH_ONLY_ONE)) return;
  g_pollhack_vblank_count++;
  // Flipped before gpu_read_gpustat assembles its word, so the read that triggers the forced
  // vblank already shows the new bit 31.
  s_gpu.lcf ^= 1;
  psx_irq_raise(0, 0);
  event_ring_record_aux(10, 16, -1);
}
}  // namespace

void gpu_set_power_on_video_mode(int pal) {
  // Kept apart from video_mode, which GP1(08h) overwrites, so that gpu_init can apply the region
  // again.
  s_gpu.s_power_on_video_mode = pal != 0;
  s_gpu.video_mode = s_gpu.s_power_on_video_mode;
  psx_video_timing_set_pal(s_gpu.video_mode);
}

void gpu_init(void) {
  ws_shard_hooks_publish();
  gpu_reset_state(1);
  // Power-on starts the opcode census afresh; a GPU reset keeps counting.
  std::memset(s_gpu.gp0_opcode_count, 0, sizeof s_gpu.gp0_opcode_count);
  // Must follow gpu_reset_state, which ends by setting the timing to non-PAL; applied earlier, a
  // PAL choice would be lost.
  s_gpu.video_mode = s_gpu.s_power_on_video_mode;
  psx_video_timing_set_pal(s_gpu.video_mode);
}

// Shared by power-on, which clears VRAM, and GP1(00h), which passes 0 and keeps the picture
// memory.
void gpu_reset_state(int clear_vram) {
  ws_frame_tracking_reset();
  if (clear_vram) {
    std::memset(vram, 0, sizeof vram);
    // The memset bypasses the drawing path, so the whole of VRAM has to be marked as changed here.
    gpu_vram_dirty_mark_all();
  }
  gr_init(vram);
  sw_wide_set_backdrop_query(psx_ws_prim_in_backdrop);
  s_gpu.reset_registers();
  s_gpu.frame.gpustat_poll_count = 0;
  ws_tag_tables_clear();
  gr_set_dither(0);
  qv::gpu::gpu_split_trace_reset();
  psx_video_timing_set_pal(0);
}

// Reading is not free of side effects: poll_hack may raise an interrupt first. Each field is
// masked to its own width so that a stray value cannot spill into its neighbours. Texture page x
// 5, y 1 and blend mode 2 give 0x05 | 0x10 | 0x40 = 0x55.
uint32_t gpu_read_gpustat(void) {
  poll_hack();
  uint32_t s = 0;
  s |= (uint32_t)(s_gpu.texpage_x & 15);
  s |= (uint32_t)(s_gpu.texpage_y & 1) << 4;
  s |= (uint32_t)(s_gpu.semi_transparency & 3) << 5;
  s |= (uint32_t)(s_gpu.texpage_colors & 3) << 7;
  s |= (uint32_t)(s_gpu.dither_enabled & 1) << 9;
  s |= (uint32_t)(s_gpu.draw_to_display & 1) << 10;
  s |= (uint32_t)(s_gpu.set_mask_bit & 1) << 11;
  s |= (uint32_t)(s_gpu.check_mask_bit & 1) << 12;
  s |= (uint32_t)(s_gpu.interlace_field & 1) << 13;
  s |= (uint32_t)(s_gpu.reverse_flag & 1) << 14;
  s |= (uint32_t)(s_gpu.texture_disable & 1) << 15;
  s |= (uint32_t)(s_gpu.hres2 & 1) << 16;
  s |= (uint32_t)(s_gpu.hres1 & 3) << 17;
  s |= (uint32_t)(s_gpu.vres & 1) << 19;
  s |= (uint32_t)(s_gpu.video_mode & 1) << 20;
  s |= (uint32_t)(s_gpu.display_depth & 1) << 21;
  s |= (uint32_t)(s_gpu.vertical_interlace & 1) << 22;
  s |= (uint32_t)(s_gpu.display_disabled & 1) << 23;
  s |= (uint32_t)(s_gpu.irq1_flag & 1) << 24;
  // Set for any direction but 0; direction 2 therefore gives bits 25 and 30, 0x42000000.
  s |= (uint32_t)(s_gpu.dma_direction != 0) << 25;
  s |= 1u << 26;  // ready for a command word
  s |= (uint32_t)(s_gpu.vram_read_active & 1) << 27;
  s |= 1u << 28;  // ready for a DMA block
  s |= (uint32_t)(s_gpu.dma_direction & 3) << 29;
  s |= (uint32_t)(s_gpu.lcf & 1) << 31;
  return s;
}

namespace {

// GP1(07h): the vertical display range.
void gp1_vertical_range(uint32_t word) {
  // The height is y2 - y1: word 0x07040010 holds y1 = 16 and y2 = 256, which makes 240 lines.
  const int32_t y1 = (int32_t)(word & 0x3FF), y2 = (int32_t)((word >> 10) & 0x3FF);
  s_gpu.v_display_y1 = y1;
  s_gpu.v_display_y2 = y2;
  // A 24-bit frame whose height changes starts its upload span again
  // and is held for three fields.
  if (s_gpu.display_depth && s_gpu.s_d24_prev_disp_h != 0 && (y1 >= y2 || y2 - y1 != s_gpu.s_d24_prev_disp_h)) {
    s_gpu.s_d24_upload_x1 = 0;
    s_gpu.s_d24_present_hold = 3;
  }
  // An empty or reversed range leaves the remembered height alone, so the next range is compared
  // with the last real one. Zero means no height has been seen yet.
  if (y1 < y2) s_gpu.s_d24_prev_disp_h = y2 - y1;
}

// GP1(08h): the display mode.
void gp1_display_mode(uint32_t word) {
  s_gpu.hres1 = (int32_t)(word & 3);
  s_gpu.vres = (int32_t)((word >> 2) & 1);
  s_gpu.video_mode = (int32_t)((word >> 3) & 1);
  psx_video_timing_set_pal(s_gpu.video_mode);
  const int32_t depth = (int32_t)((word >> 4) & 1);
  // The comparison needs the old depth, so it comes before the assignment.
  if (depth != s_gpu.display_depth) s_gpu.s_d24_upload_x1 = 0;
  s_gpu.display_depth = depth;
  s_gpu.vertical_interlace = (int32_t)((word >> 5) & 1);
  // Without interlace there is no second field, and a leftover 1 would keep showing in GPUSTAT bit
  // 13.
  if (!s_gpu.vertical_interlace) s_gpu.interlace_field = 0;
  s_gpu.hres2 = (int32_t)((word >> 6) & 1);
  s_gpu.reverse_flag = (int32_t)((word >> 7) & 1);
}

// GP1(10h..1Fh): a drawing register into the GPUREAD latch.
void gp1_read_latch(uint32_t word) {
  // The low four bits of the word choose the register, not the command number. Selectors without a
  // case leave the latch as it was.
  switch (word & 15) {
    case 2: s_gpu.gpuread_latch = (uint32_t)s_gpu.texture_window_value; break;
    case 3: s_gpu.gpuread_latch = (uint32_t)(s_gpu.draw_area_top << 10 | s_gpu.draw_area_left); break;
    case 4: s_gpu.gpuread_latch = (uint32_t)(s_gpu.draw_area_bottom << 10 | s_gpu.draw_area_right); break;
    case 5:
      // Offsets are signed and are cut to 11 bits each: x = -1 becomes 0x7FF, and y = -1 becomes
      // 0x3FF800.
      s_gpu.gpuread_latch =
          ((uint32_t)s_gpu.draw_offset_y << 11 & 0x3FF800) | ((uint32_t)s_gpu.draw_offset_x & 0x7FF);
      break;
    case 7: s_gpu.gpuread_latch = 2; break;  // the GPU version
    case 8: s_gpu.gpuread_latch = 0; break;
    default: break;
  }
}

}  // namespace

void gpu_write_gp1(uint32_t word) {
  debug_server_trace_gp1_write(word);
  // Bits 30 and 31 are ignored, so 0x43 acts as 0x03. Commands 09h-0Fh and 20h-3Fh match nothing
  // below and halt.
  const uint32_t cmd = (word >> 24) & 0x3F;
  switch (cmd) {
    case 0x00:
      gpu_reset_state(0);
      return;
    case 0x01:
      // Tested before gp0_state is overwritten, since that state is what tells that an upload is
      // still open.
      if (s_gpu.gp0_state == GP0_CPU_TO_VRAM) gr_vram_upload_set_open(0);
      s_gpu.gp0_state = GP0_WAIT_COMMAND;
      // A half-collected command and the pixels still due are dropped, so the next GP0 word starts
      // a new command.
      s_gpu.gp0_words_collected = s_gpu.gp0_words_needed = 0;
      s_gpu.vram_write_remaining = 0;
      return;
    case 0x02:
      s_gpu.irq1_flag = 0;
      return;
    case 0x03: {
      const int32_t off = (int32_t)(word & 1);
      // Acts only on the change from shown to hidden, hence the test before display_disabled is
      // updated; a repeated off clears nothing.
      if (ws_clear_reveal && off && !s_gpu.display_disabled && ws_native_wide_active())
        for (int i = 0; i < s_gpu.ws_fb_n; i++) gr_wide_clear_margins(s_gpu.ws_fb_base[i], 0, 512, 0, 3);
      s_gpu.display_disabled = off;
      return;
    }
    case 0x04:
      s_gpu.dma_direction = (int32_t)(word & 3);
      return;
    case 0x05:
      s_gpu.display_area_x = (int32_t)(word & 0x3FF);
      s_gpu.display_area_y = (int32_t)((word >> 10) & 0x1FF);
      // A game that flips between two buffers, say x = 0 and x = 320, gets both recorded, and
      // drawing into either then counts as drawing into the picture.
      note_framebuffer_base(s_gpu.display_area_x);
      gpu_timeline_note(2, (uint32_t)s_gpu.display_area_x, (uint32_t)s_gpu.display_area_y);
      return;
    case 0x06:
      s_gpu.h_display_x1 = (int32_t)(word & 0xFFF);
      s_gpu.h_display_x2 = (int32_t)((word >> 12) & 0xFFF);
      return;
    case 0x07:
      gp1_vertical_range(word);
      return;
    case 0x08:
      gp1_display_mode(word);
      return;
    default:
      break;
  }
  if (cmd >= 0x10 && cmd <= 0x1F) {
    gp1_read_latch(word);
    return;
  }
  char msg[96];
  std::snprintf(msg, sizeof msg, "GPU GP1 unknown command 0x%02X (word 0x%08X)", cmd, word);
  psx_fatal_halt(msg);
}
