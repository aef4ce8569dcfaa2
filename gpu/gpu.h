/* gpu/gpu.h — the emulated GPU: GP0 command stream, GP1 display control,
 * GPUSTAT and GPUREAD, VRAM, the displayed picture, vertical blank and the
 * snapshot section.
 *
 * Everything here runs on the emulation thread. Compiles as C11 and as C++. */
#ifndef QV_GPU_H
#define QV_GPU_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GPU_VRAM_WIDTH 1024
#define GPU_VRAM_HEIGHT 512
#define GPU_VRAM_PIXELS (GPU_VRAM_WIDTH * GPU_VRAM_HEIGHT)
#define GPU_VRAM_BYTES (GPU_VRAM_PIXELS * 2)

/* The displayed picture (ten signed integers, in this order). */
typedef struct GpuDisplayInfo {
  int32_t x, y;         /* VRAM origin */
  int32_t width;        /* displayed width in pixels */
  int32_t height;       /* displayed lines (doubled in 480/576-line mode) */
  int32_t frame_height; /* output frame the picture is placed in */
  int32_t top;          /* first frame line that receives the picture (24-bit) */
  int32_t cut;          /* programmed lines above the first visible line (24-bit) */
  int32_t centre;       /* vertical centring offset of the programmed range */
  int32_t is24;
  int32_t disabled;
} GpuDisplayInfo;

/* ---- power-on, reset, ports ---- */
void gpu_set_power_on_video_mode(int pal);
void gpu_init(void);
void gpu_reset_state(int clear_vram);
void gpu_write_gp0(uint32_t word);
/* Tests: the CPU-to-VRAM stream writes pixel by pixel (non-zero) or a word at a time. */
void gpu_pixel_stream_use_plain_form(int on);
void gpu_write_gp1(uint32_t word);
uint32_t gpu_read_gpustat(void);
uint32_t gpu_read_gpuread(void);
void gpu_set_gp0_source(uint32_t guest_addr);
/* The linked-list DMA: a node of the list begins (empty: no command words). */
void gpu_set_gp0_linked_list_node(uint32_t node_addr, int empty);
uint16_t *gpu_get_vram(void);
/* Words of a GP0 command: -1 polyline, 0 unknown opcode. */
int gpu_gp0_command_word_count(uint8_t opcode);

/* ---- display and vertical blank ---- */
typedef void (*GpuVblankCallback)(void);
void gpu_get_display_info(GpuDisplayInfo *out);
void gpu_set_vblank_callback(GpuVblankCallback fn);
void gpu_vblank_tick(void);
void gpu_vblank_flush_present(void);
void gpu_vblank_clear_deferred_present(void);
void gpu_vblank_release_present_flush_guard(void);
void gpu_vblank_arm_deferred_present(void);
int gpu_vblank_present_pending(void);

/* ---- snapshot section 7 (GPU registers and command-stream state) ---- */
#define GPU_SNAPSHOT_SECTION_BYTES 288
size_t gpu_snapshot_bytes(void);
/* Writes the section into out (sized with gpu_snapshot_bytes); with no
 * buffer it only measures. Returns the bytes written or measured. */
size_t gpu_snapshot_write(uint8_t *out);
/* 1 ok, 0 refused (changes nothing). */
int gpu_snapshot_validate(const uint8_t *in, size_t len);
/* Validates first, then applies: 1 loaded, 0 refused. */
int gpu_snapshot_read(const uint8_t *in, size_t len);
/* The error sentence of the last refusal ("" after a successful load). */
const char *gpu_snapshot_error(void);

#ifdef __cplusplus
}
#endif
#endif
