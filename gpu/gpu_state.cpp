// gpu/gpu_state.cpp — the GPU's module state (see gpu_state.h).
#include "gpu/gpu_state.h"

alignas(64) uint16_t vram[GPU_VRAM_PIXELS];

int32_t texpage_x, texpage_y, semi_transparency, texpage_colors;
int32_t dither_enabled, draw_to_display, texture_disable;
int32_t texture_window_value;
int32_t set_mask_bit, check_mask_bit;
int32_t draw_area_left, draw_area_top, draw_area_right, draw_area_bottom;
int32_t draw_offset_x, draw_offset_y;

int32_t interlace_field, reverse_flag, hres1, hres2, vres, video_mode;
int32_t display_depth, vertical_interlace, display_disabled = 1, irq1_flag;
int32_t dma_direction, lcf;
int32_t display_area_x, display_area_y;
int32_t h_display_x1 = 0x200, h_display_x2 = 0xC00, v_display_y1 = 0x10, v_display_y2 = 0x100;
int32_t s_power_on_video_mode;

int32_t gp0_state;
uint32_t gp0_cmd_buf[GP0_CMD_BUF_WORDS];
int32_t gp0_words_needed, gp0_words_collected;
uint32_t gp0_next_source_addr = GP0_SOURCE_UNKNOWN, gp0_cmd_source_addr = GP0_SOURCE_UNKNOWN;
uint16_t gp0_ot_rank;

uint16_t vram_write_x, vram_write_y, vram_write_w, vram_write_h;
uint16_t vram_write_col, vram_write_row;
uint32_t vram_write_remaining;
uint16_t vram_write_pixels[GPU_VRAM_PIXELS];

int32_t vram_read_active;
uint16_t vram_read_x, vram_read_y, vram_read_w, vram_read_h;
uint16_t vram_read_col, vram_read_row;
uint32_t gpuread_latch;

int32_t polyline_has_prev;
uint16_t polyline_color, polyline_prev_c;
int32_t polyline_prev_x, polyline_prev_y;
int32_t polyline_semi_trans;

uint64_t gp0_write_count;
uint32_t gp0_opcode_count[256];
uint64_t gp0_nop_count, gp0_fill_count, gp0_draw_count, gp0_env_count, gp0_copy_count;
uint32_t gpustat_poll_count;

int32_t s_d24_upload_x1, s_d24_present_hold, s_d24_present_skip, s_d24_prev_disp_h;

int32_t ws_fb_base[WS_FB_BASE_CAP];
int32_t ws_fb_n;

int32_t s_offy_frame_count = 0, s_offy_frame_min = 0x7FFFFFFF, s_offy_frame_max = -0x7FFFFFFF;
int32_t s_offy_last_count = 0, s_offy_last_min = 0x7FFFFFFF, s_offy_last_max = -0x7FFFFFFF;
