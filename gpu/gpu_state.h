/* gpu/gpu_state.h — the GPU's module state, shared by the GPU's own files.
 *
 * The GPU state is a set of named module variables rather than one record:
 * the command decoder, the display, the snapshot, the 24-bit scan-out, the
 * diagnostics and the widescreen engine all read them by these names.
 * Widths are 32-bit signed unless stated. Not for use outside gpu/. */
#ifndef QV_GPU_STATE_H
#define QV_GPU_STATE_H

#include <stdint.h>

#include "gpu/gpu.h"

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

extern uint16_t vram[GPU_VRAM_PIXELS];

/* Drawing environment. */
extern int32_t texpage_x, texpage_y, semi_transparency, texpage_colors;
extern int32_t dither_enabled, draw_to_display, texture_disable;
extern int32_t texture_window_value;
extern int32_t set_mask_bit, check_mask_bit;
extern int32_t draw_area_left, draw_area_top, draw_area_right, draw_area_bottom;
extern int32_t draw_offset_x, draw_offset_y;

/* Display control. */
extern int32_t interlace_field, reverse_flag, hres1, hres2, vres, video_mode;
extern int32_t display_depth, vertical_interlace, display_disabled, irq1_flag;
extern int32_t dma_direction, lcf;
extern int32_t display_area_x, display_area_y;
extern int32_t h_display_x1, h_display_x2, v_display_y1, v_display_y2;
extern int32_t s_power_on_video_mode;

/* GP0 assembly. */
extern int32_t gp0_state;
extern uint32_t gp0_cmd_buf[GP0_CMD_BUF_WORDS];
extern int32_t gp0_words_needed, gp0_words_collected;
extern uint32_t gp0_next_source_addr, gp0_cmd_source_addr;
extern uint16_t gp0_ot_rank;

/* CPU-to-VRAM transfer. */
extern uint16_t vram_write_x, vram_write_y, vram_write_w, vram_write_h;
extern uint16_t vram_write_col, vram_write_row;
extern uint32_t vram_write_remaining;
extern uint16_t vram_write_pixels[GPU_VRAM_PIXELS];

/* VRAM-to-CPU transfer. */
extern int32_t vram_read_active;
extern uint16_t vram_read_x, vram_read_y, vram_read_w, vram_read_h;
extern uint16_t vram_read_col, vram_read_row;
extern uint32_t gpuread_latch;

/* Polylines: polyline_has_prev is the phase counter of the polyline states. */
extern int32_t polyline_has_prev;
extern uint16_t polyline_color, polyline_prev_c;
extern int32_t polyline_prev_x, polyline_prev_y;
extern int32_t polyline_semi_trans;

/* Statistics (diagnostics). */
extern uint64_t gp0_write_count;
extern uint32_t gp0_opcode_count[256];
extern uint64_t gp0_nop_count, gp0_fill_count, gp0_draw_count, gp0_env_count, gp0_copy_count;
extern uint32_t gpustat_poll_count;

/* 24-bit display state. */
extern int32_t s_d24_upload_x1, s_d24_present_hold, s_d24_present_skip, s_d24_prev_disp_h;

/* Framebuffer bases written by GP1 05, newest last. */
#define WS_FB_BASE_CAP 4
extern int32_t ws_fb_base[WS_FB_BASE_CAP];
extern int32_t ws_fb_n;

/* Drawing-offset statistics of the current and the last frame (GP0 E5). */
extern int32_t s_offy_frame_count, s_offy_frame_min, s_offy_frame_max;
extern int32_t s_offy_last_count, s_offy_last_min, s_offy_last_max;

/* 15-bit colour of a GP0 colour 0xBBGGRR (no mask bit). */
static inline uint16_t gpu_color15(uint32_t c) {
  return (uint16_t)(((c & 0xFF) >> 3) | (((c >> 8) & 0xFF) >> 3) << 5 |
                    (((c >> 16) & 0xFF) >> 3) << 10);
}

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
