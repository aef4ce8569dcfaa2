/* textures/gpu_hd_textures.h — HD texture replacement and dumping, as the
 * GPU and its renderer dispatcher see them.
 *
 * No texture pack is set up yet: replacement and dumping are off and every
 * note is ignored. The VRAM pointer handed over is remembered. */
#ifndef QV_TEXTURES_GPU_HD_TEXTURES_H
#define QV_TEXTURES_GPU_HD_TEXTURES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int gpu_hd_textures_active(void);       /* 1 while replacement or dumping is on */
int gpu_hd_textures_dump_enabled(void); /* 1 while dumping is on */
void gpu_hd_textures_set_vram(const uint16_t *vram);

void gpu_hd_textures_invalidate(int x, int y, int w, int h);
void gpu_hd_textures_begin_upload(int x, int y, int w, int h);
void gpu_hd_textures_track_upload(int x, int y, int w, int h);
void gpu_hd_textures_begin_copy(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void gpu_hd_textures_end_copy(void);

/* A textured draw offered for dumping; uv = {umin, vmin, umax, vmax}. */
void gpu_hd_textures_observe_draw(uint32_t texpage, int clut_x, int clut_y, const int uv[4],
                                  uint32_t texture_window, int semi);

/* Residency beside a savestate slot: 1 with a new blob (freed with free())
 * while a pack is active and VRAM exists, else 0 with null and 0. The load
 * takes a blob back only when it names the active pack and the current
 * VRAM; otherwise 0 and nothing changes. Without a pack: none and refused. */
int gpu_hd_textures_residency_save(uint8_t **out, size_t *out_len);
int gpu_hd_textures_residency_load(const uint8_t *blob, size_t len);

#ifdef __cplusplus
}
#endif
#endif
