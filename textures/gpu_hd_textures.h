/* textures/gpu_hd_textures.h — the texture session: the one process-wide
 * object through which the GPU, the renderers, the savestate code and the
 * mod runtime reach the texture packs.
 *
 * Every entry point does nothing, or answers 0, while no session exists.
 * The session has no lock: it changes only on the main thread, and every
 * path that changes or reads it while the OpenGL render thread runs first
 * parks that thread through the renderer's table (hd_texture_renderer.h);
 * tracking then runs on the render thread, in command order. */
#ifndef QV_TEXTURES_GPU_HD_TEXTURES_H
#define QV_TEXTURES_GPU_HD_TEXTURES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- session ---- */
/* Opens the pack folder and swaps sessions: 1, or 0 with one sentence in err
 * and the running session untouched. An empty dir with both switches off
 * ends the session (1). */
int gpu_hd_textures_configure(const char *dir, int replacements, int dump, char *err, size_t err_size);
/* Configures the session's folder and switches again, re-reading the
 * folder and keeping tracking; 0 with a sentence without a session. */
int gpu_hd_textures_reload(char *err, size_t err_size);
void gpu_hd_textures_shutdown(void);
int gpu_hd_textures_active(void);       /* 1 while replacement or dumping is on */
int gpu_hd_textures_replacements_enabled(void);
int gpu_hd_textures_dump_enabled(void); /* 1 while dumping is on (a failed dump aside) */
/* Turns dumping on or off; turning it off writes what is queued first and
 * keeps it on when that fails. */
void gpu_hd_textures_set_dump_enabled(int on);
void gpu_hd_textures_suppress_dumps(int on);
/* The VRAM image the packs read: bind only names it (the renderer moved
 * it); set also resets all tracking (the GPU was initialised). */
void gpu_hd_textures_bind_vram(const uint16_t *vram);
void gpu_hd_textures_set_vram(const uint16_t *vram);

/* ---- diagnostics ---- */
typedef struct HdTextureDiag {
  const char *root; /* the session's folder; "" without a session */
  int32_t active, replacements;
  int32_t dump;   /* dumping on and no dump has failed */
  int32_t format; /* 1 hash-named pack in use, 2 replacements-folder pack */
  uint64_t draw_queries, matched_draws, ready_draws, applied_draws;
  uint64_t dumped_textures, replacement_count;
  const char *diagnostic; /* pack notes and the last dump error; "" without a session */
  uint64_t pending_dump_sources;
  uint64_t composition_hits, composition_builds, composition_pixels;
  uint64_t gl_uploads, gl_evictions;
  uint64_t decoded_images, decode_evictions, decoded_bytes;
} HdTextureDiag;

/* Fills the record; its texts stay valid while the session lives. */
void gpu_hd_textures_get_diag(HdTextureDiag *out);

/* ---- VRAM events (VRAM words; rectangles wrap at 1024 x 512) ---- */
void gpu_hd_textures_invalidate(int x, int y, int w, int h);
void gpu_hd_textures_begin_upload(int x, int y, int w, int h);
void gpu_hd_textures_track_upload(int x, int y, int w, int h);
void gpu_hd_textures_begin_copy(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void gpu_hd_textures_end_copy(void);
void gpu_hd_textures_reset_tracking(void);
/* VRAM was replaced (savestate load, renderer mode off): re-register the
 * remembered uploads that VRAM still holds. */
void gpu_hd_textures_restage(void);
/* JSON objects of the hash-named pack's uploads under (x, y), newest first;
 * the number written. */
uint32_t gpu_hd_textures_debug_uploads_at(int x, int y, char *out, size_t cap);

/* A textured draw offered for dumping; uv = {umin, vmin, umax, vmax}. */
void gpu_hd_textures_observe_draw(uint32_t texpage, int clut_x, int clut_y, const int uv[4],
                                  uint32_t texture_window, int semi);

/* Residency beside a savestate slot ("PHDR" version 2: VRAM CRC-32, pack
 * identity, the hash-named pack's tracking state): 1 with a new blob (freed
 * with free()), or 0 with null and 0. The load replaces the tracking only
 * when the blob names the active pack and the current VRAM, else 0 and
 * nothing changes. */
int gpu_hd_textures_residency_save(uint8_t **out, size_t *out_len);
int gpu_hd_textures_residency_load(const uint8_t *blob, size_t len);

#ifdef __cplusplus
}
#endif
#endif
