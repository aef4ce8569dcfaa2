/* gpu/gpu_state.h — the GPU's module state, shared by the GPU's own files.
 *
 * One record, s_gpu (in qv::gpu), owned by gpu_state.cpp. Its members keep the names the
 * rest of the system knows them by; widths are 32-bit signed unless stated.
 * The registers (GpuRegisters) are what the GPU reset sets back, so a reset
 * assigns that part whole; the rest (the power-on video mode, statistics,
 * the frame's tallies but their GPUSTAT poll count, the linked-list rank,
 * the framebuffer-base history and the split-screen trace) lives across
 * resets. VRAM is the separate array `vram`, process-lifetime memory the
 * backends and the savestate reach through gpu_get_vram. Not for use outside
 * gpu/. */
#ifndef QV_GPU_STATE_H
#define QV_GPU_STATE_H

#include <stdint.h>

#include "gpu/gpu.h"
#include "gpu/gpu_display_internal.h"

/* GP0 assembly states. */
enum {
  GP0_WAIT_COMMAND = 0,
  GP0_COLLECT_PARAMS = 1,
  GP0_CPU_TO_VRAM = 2,
  GP0_POLYLINE_MONO = 3,
  GP0_POLYLINE_SHADED = 4
};

#define GP0_CMD_BUF_WORDS 16
#define GP0_SOURCE_UNKNOWN 0xFFFFFFFFu
#define WS_FB_BASE_CAP 4

extern uint16_t vram[GPU_VRAM_PIXELS];

namespace qv::gpu {

/* What gpu_reset_state sets back: each member's initialiser is its value
 * after a reset. The snapshot saves all of it. */
struct GpuRegisters {
  /* Drawing environment. */
  int32_t texpage_x = 0, texpage_y = 0, semi_transparency = 0, texpage_colors = 0;
  int32_t dither_enabled = 0, draw_to_display = 0, texture_disable = 0;
  int32_t texture_window_value = 0;
  int32_t set_mask_bit = 0, check_mask_bit = 0;
  int32_t draw_area_left = 0, draw_area_top = 0, draw_area_right = 0, draw_area_bottom = 0;
  int32_t draw_offset_x = 0, draw_offset_y = 0;

  /* Display control. */
  int32_t interlace_field = 0, reverse_flag = 0, hres1 = 0, hres2 = 0, vres = 0, video_mode = 0;
  int32_t display_depth = 0, vertical_interlace = 0, display_disabled = 1, irq1_flag = 0;
  int32_t dma_direction = 0, lcf = 0;
  int32_t display_area_x = 0, display_area_y = 0;
  int32_t h_display_x1 = 0x200, h_display_x2 = 0xC00, v_display_y1 = 0x10, v_display_y2 = 0x100;

  /* GP0 assembly. */
  int32_t gp0_state = GP0_WAIT_COMMAND;
  uint32_t gp0_cmd_buf[GP0_CMD_BUF_WORDS] = {};
  int32_t gp0_words_needed = 0, gp0_words_collected = 0;
  uint32_t gp0_next_source_addr = GP0_SOURCE_UNKNOWN, gp0_cmd_source_addr = GP0_SOURCE_UNKNOWN;

  /* CPU-to-VRAM transfer. */
  uint16_t vram_write_x = 0, vram_write_y = 0, vram_write_w = 0, vram_write_h = 0;
  uint16_t vram_write_col = 0, vram_write_row = 0;
  uint32_t vram_write_remaining = 0;

  /* VRAM-to-CPU transfer. */
  int32_t vram_read_active = 0;
  uint16_t vram_read_x = 0, vram_read_y = 0, vram_read_w = 0, vram_read_h = 0;
  uint16_t vram_read_col = 0, vram_read_row = 0;
  uint32_t gpuread_latch = 0;

  /* Polylines: polyline_has_prev is the phase counter of the polyline states. */
  int32_t polyline_has_prev = 0;
  uint16_t polyline_color = 0, polyline_prev_c = 0;
  int32_t polyline_prev_x = 0, polyline_prev_y = 0;
  int32_t polyline_semi_trans = 0;

  /* 24-bit display state. */
  int32_t s_d24_upload_x1 = 0, s_d24_present_hold = 0, s_d24_present_skip = 0, s_d24_prev_disp_h = 0;
};

/* What the GPU counts over one frame; the vblank sets it back. */
struct GpuFrameTallies {
  /* GPUSTAT reads since the last vblank (the poll hack); a GPU reset
   * zeroes it too. */
  uint32_t gpustat_poll_count = 0;
  /* Drawing-offset statistics (GP0 E5); the last frame's are
   * g_doff_*_last (gpu_diag.h). */
  int32_t offy_count = 0, offy_min = 0x7FFFFFFF, offy_max = -0x7FFFFFFF;
};

struct GpuState : GpuRegisters {
  int32_t s_power_on_video_mode = 0;
  uint16_t gp0_ot_rank = 0;  // non-empty linked-list nodes, wrapping

  /* Statistics (diagnostics). */
  uint64_t gp0_write_count = 0;
  uint32_t gp0_opcode_count[256] = {};
  uint64_t gp0_nop_count = 0, gp0_fill_count = 0, gp0_draw_count = 0, gp0_env_count = 0, gp0_copy_count = 0;

  /* Framebuffer bases written by GP1 05, newest last. */
  int32_t ws_fb_base[WS_FB_BASE_CAP] = {};
  int32_t ws_fb_n = 0;

  /* What the current frame counted: a render-pass checkpoint copies it whole. */
  GpuFrameTallies frame;

  /* The split-screen trace: noted by the split-screen layout
   * (ws_split_view.cpp), rolled at each vblank (gpu_display.cpp), set back
   * by gpu_split_trace_reset. */
  qv::gpu::GpuSplitTrace split{};

  void reset_registers() { static_cast<GpuRegisters &>(*this) = GpuRegisters{}; }
};

extern GpuState s_gpu;

}  // namespace qv::gpu

/* 15-bit colour of a GP0 colour 0xBBGGRR (no mask bit). */
static inline uint16_t gpu_color15(uint32_t c) {
  return (uint16_t)(((c & 0xFF) >> 3) | (((c >> 8) & 0xFF) >> 3) << 5 |
                    (((c >> 16) & 0xFF) >> 3) << 10);
}

/* A signed 11-bit field in bits 0-10 (vertex coordinates, drawing offset). */
static inline int32_t gpu_sext11(uint32_t v) { return (int32_t)((v & 0x7FF) ^ 0x400) - 0x400; }

/* Internal steps shared between the GPU's files. */
void gp0_execute_command(void);
void gp0_dispatch_command(uint8_t opcode);
void gp0_commit_cpu_to_vram(void);
int gp0_command_word_count(uint8_t opcode);
void gpu_polyline_word(uint32_t word);
/* Drawing commands 20-7F (the primitive decoder). */
void gpu_draw_command(uint8_t opcode);
/* Vertex word: x bits 0-10, y bits 16-26, signed 11-bit (with the wide-x
 * exceptions of packets the widescreen engine built). */
void parse_vertex(uint32_t word, int32_t *x, int32_t *y);

#endif
