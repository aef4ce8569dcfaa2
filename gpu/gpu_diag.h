/* gpu/gpu_diag.h — read-only views of the GPU for the debug server, the
 * frontend's probes and tools: VRAM transfer histories, command counters,
 * the widescreen primitive census, a register dump, raw VRAM access and a
 * capture of shaded quads. Nothing here changes emulation state. */
#ifndef QV_GPU_DIAG_H
#define QV_GPU_DIAG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GPU_A0_HISTORY_CAP 128
#define GPU_C0_HISTORY_CAP 256
#define GPU_CENSUS_ROWS 0x200000u
#define GPU_SQ_CAPTURE_CAP 32

typedef struct GpuShadedQuadCapture {
  int32_t x[4], y[4]; /* drawing offset applied */
  uint32_t colour[4]; /* 24-bit */
} GpuShadedQuadCapture;

int gpu_get_a0_count(void);
int gpu_get_a0_history(int i, int *x, int *y, int *w, int *h, uint32_t *data0, uint32_t *data1,
                       int *data_count);
int gpu_get_a0_extra(int i, uint32_t *function, uint32_t *sp, uint32_t *ra, uint32_t *s1,
                     uint32_t stack[10]);
int gpu_get_a0_src(int i, uint32_t *s2, uint32_t *a0, uint32_t *a1, uint32_t *frame);
uint64_t gpu_get_c0_total(void);
int gpu_get_c0_count(void);
int gpu_get_c0_history(int i, int *x, int *y, int *w, int *h, uint32_t *function, uint32_t *sp,
                       uint32_t *s1, uint32_t *data0, uint32_t *data1, int *read_count);
uint32_t gpu_get_c0_frame(int i);
uint32_t gpu_get_opcode_count(uint8_t byte);
uint64_t gpu_get_gp0_count(void);
void gpu_get_gp0_stats(uint64_t *nop, uint64_t *fill, uint64_t *draw, uint64_t *env,
                       uint64_t *copy);

/* One GP0 command as the command ring keeps it: the guest state when it was
 * issued and its words (command words 0..11, extra words 12..17, extra word
 * 18). */
typedef struct GpuGp0RingEntry {
  uint32_t unused;
  uint32_t seq;
  uint32_t src;  /* guest address the command came from */
  uint32_t pc, func, ra;
  uint8_t op, n; /* opcode, command word count */
  uint16_t ot;   /* ordering-table position */
  uint32_t words[19];
} GpuGp0RingEntry;

/* The command ring of earlier builds is compiled out: it has no storage,
 * and the dump of a frame fills no entry of the array (returns 0). */
void gpu_gp0_ring_set_frozen(int flag);
uint32_t gpu_gp0_ring_dump_frame(uint32_t frame, GpuGp0RingEntry *entries, uint32_t capacity);
uint64_t gpu_gp0_ring_total(void);
uint32_t gpu_gp0_ring_capacity(void);
uint32_t gpu_gp0_ring_max_words(void);
void gpu_gp0_ring_frame_span(uint32_t *first, uint32_t *last);

/* The census starts switched off: it allocates 48 MiB and reads guest
 * memory for every drawing command while on. */
int gpu_ws_census_set(int flag);
uint64_t gpu_ws_census_seq(void);
/* Rows written; 0 without a census buffer; (unsigned)-1 when the file
 * cannot be opened. */
uint32_t gpu_ws_census_dump(uint32_t first_frame, uint32_t last_frame, const char *path);

/* Vertical blanks forced by the GPUSTAT poll hack, and the spread of the
 * drawing offset's y (GP0 E5) over the last frame that set one: its lowest
 * and highest value and how many times it was set. Before any such frame
 * the lowest is 0x7FFFFFFF, the highest -0x7FFFFFFF and the count 0. */
extern uint64_t g_pollhack_vblank_count;
extern int32_t g_doff_min_last, g_doff_max_last;
extern uint32_t g_doff_cnt_last;

void gpu_get_crtc_debug(int *x1, int *x2, int *y1, int *y2, int *hres1, int *hres2);
void gpu_get_draw_area(int32_t out[6]);
uint16_t gpu_vram_peek(uint32_t x, uint32_t y);
uint16_t *gpu_get_vram_ptr(void);
size_t gpu_get_vram_bytes(void);
void gpu_arm_shaded_quad_capture(void);
int gpu_get_shaded_quad_capture(GpuShadedQuadCapture *out);
size_t gpu_cosim_snapshot_bytes(void);
void gpu_cosim_snapshot_write(uint8_t *buffer);
void gpu_cosim_dump(char *buffer, size_t size);

#ifdef __cplusplus
}
#endif
#endif
