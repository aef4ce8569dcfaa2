/* render/opengl/gpu_gl_renderer.h — the OpenGL renderer, as callers outside
 * render/opengl/ see it (the frontend, its debug server and window, and the
 * renderer's tests and benches).
 *
 * It declares only what those callers use, one block per subfolder that
 * defines it, in the folder's subfolder order (CMakeLists.txt). What only
 * the renderer's own subfolders use is declared in the header of the
 * subfolder that defines it, and the renderer's files include that header.
 *
 * CPU writes are uploaded to the surfaces, VRAM copies run on the graphics
 * card and CPU reads read back what they changed. Primitives are batched and
 * drawn on the graphics card (with precision depth and seams, HD replacement
 * images, texture banks and projected triangles), and the display area is
 * presented from the internal-resolution surface. Frame generation and
 * render passes run on this renderer too (fg/, render_pass/); their
 * arithmetic and the machine's side are render/framegen/'s. */
#ifndef QV_RENDER_OPENGL_GPU_GL_RENDERER_H
#define QV_RENDER_OPENGL_GPU_GL_RENDERER_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- coherence/: CPU authority and the coherence ring ---- */
void gl_renderer_set_cpu_auth_dual(int on); /* software 1x authority beside OpenGL */
int gl_renderer_cpu_auth_dual(void);
/* One coherence event: the host frame (low 32 bits), the kind (1 flush,
 * 2 fill, 3 copy_src, 4 copy, 5 draw, 6 pack, 7 ensure, 8 present,
 * 9 upload, 10 peek, 11 diff) and an inclusive native rectangle. */
typedef struct GlCohEvent {
  uint32_t frame;
  uint8_t kind;
  int16_t x1, y1, x2, y2;
} GlCohEvent;
uint64_t gl_renderer_coh_total(void);
/* 1 and event index while the ring still holds it (the last 65,536). */
int gl_renderer_coh_get(uint64_t index, GlCohEvent *out);

/* ---- wide/: the native-wide surfaces ---- */
void gl_renderer_note_wide_triangle_recovery(int flag);
/* Native-wide fast path (the centre of the wide picture copied from the
 * VRAM surface); returns the stored 0 or 1. */
int gl_renderer_set_wide_fast(int on);
int gl_renderer_get_wide_fast(void);
/* Widescreen ablation (diagnostic): 0 normal, 1 no native-wide drawing,
 * 2 passes set up but not drawn, 3 drawn into the bound surface; 4 and
 * above store 0. Returns 0. */
int gl_renderer_set_ws_ablate(unsigned value);
int gl_renderer_get_ws_ablate(void);
/* Lowers a wide aspect to what the native-wide surface can hold; 1 when it
 * lowered it. */
int gl_renderer_fit_wide_aspect(int display_width, uint32_t *num, int *den);

/* ---- batches/: batching and its flushes ---- */
/* Textured primitives with different texture windows may share a batch
 * while mask checking is off. */
void gl_renderer_set_texture_window_batching(int on);
int gl_renderer_get_texture_window_batching(void);
/* Batch flushes: the occupied site entries of the untextured (which
 * non-zero) or textured table, at most max, in table order; the number
 * copied. */
int gl_renderer_batch_sites(int which, uint32_t *ids, uint64_t *counts, int max);
/* Textured flushes and why appends drew the textured batch: 0 texture
 * source or a primitive drawn alone, 1 blend key, 2 set-mask, 3 filter,
 * 4 backdrop gate, 5 texture window, 6 full, 7 depth mode or bloom class. */
typedef struct GlBatchDiag {
  uint64_t total;
  uint64_t reason[8];
} GlBatchDiag;
void gl_renderer_batch_diag(GlBatchDiag *out);

/* ---- vram/: VRAM coherence and read-backs ---- */
void gl_renderer_sync_cpu(void);          /* pending drawing visible in the CPU copy of VRAM */
void gl_renderer_flush_cpu_uploads(void); /* CPU writes visible on the surfaces */
/* The displayed rectangle at the displayed scale as 0xFFRRGGBB pixels, from
 * the surfaces only, rows packed tightly into capacity_pixels; 0 when
 * refused. */
int gl_renderer_read_display_hires(int x, int y, int w, int h, uint32_t *dst, int capacity_pixels, int *out_w,
                                   int *out_h);
/* Upload diagnostics, kept while PSX_RUNTIME_PERF_DIAG is on (ticks of the
 * SDL performance counter). */
typedef struct GlRuntimeDiag {
  uint64_t flushes;
  uint64_t rects;
  uint64_t pixels;
  uint64_t convert_ticks;
  uint64_t upload_ticks;
  uint64_t blit_ticks;
} GlRuntimeDiag;
void gl_renderer_runtime_diag(GlRuntimeDiag *out);

/* ---- hd/: texture banks and the re-upload after a load ---- */
/* Texture banks: bank 0 deselects (1); otherwise 1 when the bank is current. */
int gl_renderer_texture_banks_supported(void);
int gl_renderer_select_texture_bank(uint32_t bank);
int gl_renderer_select_texture_bank_live_clut(uint32_t bank);
/* Re-uploads the whole CPU copy (after a savestate, rewind or netplay
 * load); 1 when a CPU-authority flag (dual raster, HD native authority) is
 * set, 0 otherwise and when nothing was done. */
int gl_renderer_restage_vram_after_savestate(void);

/* ---- prims/: projected triangles, precision depth and seams, texture
 * quality ---- */
/* One vertex of a projected triangle: x and y already multiplied by w. */
typedef struct GlProjectedVertex {
  double x, y, w, u, v, r, g, b; /* colours 0..1 */
} GlProjectedVertex;
/* blend is the semi-transparency mode or -1. */
void gl_renderer_draw_projected_triangle(const GlProjectedVertex tri[3], int texpage, int clut_x,
                                         int clut_y, int raw, int blend, int correction);
int gl_renderer_projective_supported(void);
/* Precision depth and seams (settings and the depth setting read back) and
 * their statistics: the clears by reason (setting, drawing area, fill,
 * depth jump, new frame), depth-tested triangles, clears and expanded
 * triangles. */
int gl_renderer_pgxp_render_wanted(void);
void gl_renderer_set_pgxp_depth(int on);
void gl_renderer_set_pgxp_color_perspective(int on);
void gl_renderer_set_pgxp_seam(int level);
void gl_renderer_set_pgxp_depth_threshold(float threshold);
int gl_renderer_get_pgxp_depth(void);
void gl_renderer_pgxp_depth_clear_reasons(uint64_t out[5]);
void gl_renderer_pgxp_render_stats(uint64_t *tris_out, uint64_t *clears_out, uint64_t *seams_out);
/* Texture LOD for minified textures with at most anisotropy taps (1..16). */
void gl_renderer_set_texture_lod(int on, int anisotropy);
int gl_renderer_texture_lod(void);
int gl_renderer_anisotropy(void);
/* The surface keeps 5-bit colours in the exact k x 8 / 255 basis (on by
 * default). */
void gl_renderer_set_accurate_blending(int on);
int gl_renderer_accurate_blending(void);
/* 0 off, 1 the console's grid (default), 2 the internal-resolution grid. */
void gl_renderer_set_dithering(int mode);
int gl_renderer_dithering(void);

/* ---- dyn/: dynamic resolution and the internal scale while running ---- */
typedef struct GlDynresStats {
  int32_t scale;            /* current internal scale */
  int32_t ceiling;          /* 0 while dynamic resolution is off */
  int32_t pending;          /* pending step target, 0 none */
  uint64_t steps_applied;
  uint64_t steps_deferred;
  uint64_t steps_refused;
  int32_t last_from, last_to;
  double last_total_ms, last_drain_ms, last_snapshot_ms, last_rects_ms, last_wide_ms;
  uint32_t last_rects_kept;
  uint64_t hires_allocs;
  uint64_t wide_reallocs;
} GlDynresStats;
void gl_renderer_dynres_stats(GlDynresStats *out);
/* Switches dynamic resolution (before start-up: kept for it). On: the
 * ceiling (the scale at the switch) once the step resources exist, else 0
 * or the reasons it cannot (any flag of the ceiling, the high-resolution
 * window, dual raster). Off: the scale returns to the ceiling after the
 * next present; the ceiling is returned. */
int gl_renderer_set_dynamic_resolution(int on);
/* The step now (or recorded for the render thread); 1 when the scale is the
 * clamped target afterwards. */
int gl_renderer_step_internal_scale_now(int scale);
/* The host frame-time ledger, kept while dynamic resolution is on: counter
 * ticks and counts, each only growing. */
typedef struct GlHostLedger {
  uint64_t idle_ticks;          /* presentation waiting for the interpolation schedule */
  uint64_t pass_ticks;          /* render passes */
  uint64_t interp_ticks;        /* interpolated presents, without their swaps */
  uint64_t swap_ticks;
  uint64_t interp_presents;
  uint64_t swaps;
} GlHostLedger;
void gl_renderer_host_ledger(GlHostLedger *out);
/* 1 when the internal scale can change without a relaunch: a context, the
 * pipeline ready, neither the high-resolution window nor dual raster. */
int gl_renderer_internal_scale_live_capable(void);
/* Changes the internal scale now (and the ceiling of dynamic resolution
 * with it); the applied scale, fitted to the edge limit and the memory
 * budget, or 0 when it could not be applied. */
int gl_renderer_set_internal_scale_live(int scale);

/* ---- post/: post-processing ---- */
int gl_renderer_set_post_aa(int mode); /* 0 off, 1 fxaa, 2 fxaa_hq; returns 1 */
void gl_renderer_set_bloom(float strength);
void gl_renderer_set_post_shader(const char *preset);

/* ---- present/: presentation, its settings and the present ring ---- */
/* Every present draws its picture into the window fitted to the display
 * aspect (or 4:3) on black, appends a present-ring entry, keeps a held copy
 * and swaps with the on-screen layers. */
void gl_renderer_present_blank(void);
/* A CPU picture of 0xAARRGGBB pixels, rows top to bottom; crop_width
 * between 1 and width - 1 shows only the left crop_width columns. */
void gl_renderer_present(const uint32_t *pixels, int width, int height, int smooth, int force_4_3, int crop_width);
/* The VRAM rectangle from the internal-resolution surface. Skipped (no
 * swap) when it is the rectangle presented last and nothing in it changed,
 * unless the on-screen layers, vsync pacing or interpolation own the
 * cadence or invalidation still forces presents. */
void gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int force_4_3);
/* 0 when there is no native-wide surface to present. */
int gl_renderer_present_wide_fbo(int base, int y, int h, int smooth);
/* The last presented picture again (pause loops, menus); 0 when nothing is
 * held. */
int gl_renderer_present_hold_last(void);
/* Everything must be shown again: the next 8 presents draw and swap. */
void gl_renderer_invalidate_present(void);
/* The present probe: skipped and swapped presents and present-grid marks
 * since the last take or reset. Each non-null counter is read and reset;
 * forced_left receives the forced presents still due. */
void gl_renderer_present_probe_reset(void);
void gl_renderer_present_probe_take(uint64_t *skips, uint64_t *swaps, uint64_t *dirty_marks, int *forced_left);
/* 1 when something changed in the VRAM rectangle since it was presented. */
int gl_renderer_present_rect_dirty(int x, int y, int w, int h);
void gl_renderer_set_swap_interval(int interval); /* 1 vsync, -1 adaptive, 0 off */
/* -2 without a context or when the driver cannot tell. */
int gl_renderer_get_swap_interval(void);
/* The image drawn around the picture (RGBA rows); no pixels: bezel off. */
int gl_renderer_set_bezel(const uint8_t *rgba, int width, int height);
void gl_renderer_set_display_aspect(int num, int den);
/* Presentation gamma 0.5..3 (1 / gamma power at presentation). */
void gl_renderer_set_post_gamma(float gamma);
float gl_renderer_get_post_gamma(void);
/* The host's live picture settings (gpu_backend.h): the FMV filter and the
 * scanlines taken as gl_renderer_set_fmv_filter and gl_renderer_set_scanlines
 * (present/gl_present.h) take them, and the smoothing
 * kept for the host's presents (frame generation is fg/'s). Null: nothing.
 * Main thread. */
struct GpuLiveVideo;
void gl_renderer_set_live_video(const struct GpuLiveVideo *video);
/* The smoothing of the live settings last taken (0 before any). */
int gl_renderer_live_smooth(void);
int gl_renderer_set_fmv_chroma_smoothing(int on);
int gl_renderer_fmv_chroma_smoothing(void);
/* Presents drawn with FMV chroma smoothing. */
uint64_t gl_renderer_fmv_chroma_frames(void);
int gl_renderer_note_present_depth24(int flag);   /* the next picture is 24-bit */
/* The present ring: the last 4,096 presents. kind 0 VRAM area, 1
 * native-wide surface, 2 CPU image, 3 blank, 4 interpolated, 5 stereo pair.
 * The pixel fields and the GL error are probed only with
 * PSX_GL_PRESENT_PROBE=1 (else 0); the window pixel at the centre of the
 * destination, the source pixel at the centre of a VRAM source. */
typedef struct GlPresEntry {
  uint32_t frame; /* the debug server's frame counter */
  uint32_t time;  /* SDL milliseconds */
  uint8_t kind;
  uint8_t win_r, win_g, win_b;
  uint16_t gl_error;
  int16_t src_x, src_y, src_w, src_h; /* VRAM px, the image size (CPU) or zeros (blank) */
  int16_t dst_x, dst_y, dst_w, dst_h; /* window px, origin lower-left */
  uint8_t src_r, src_g, src_b;
  uint8_t src_valid;
} GlPresEntry;
uint64_t gl_renderer_pres_total(void);
/* 1 and entry index while the ring still holds it. */
int gl_renderer_pres_get(uint64_t index, GlPresEntry *out);
/* The scale report behind the debug server's video information. */
typedef struct GlScaleInfo {
  int requested_scale, output_scale, gl_max_scale, gl_max_dim, gl_clamp_reason, gl_alloc_retries,
      gl_budget_mib, fbo_w, fbo_h, window_w, window_h, hr_scale, windowed, hires_window_x, hires_window_w,
      hires_fbo_w, hires_fbo_h, hires_window_grows, hires_window_tiles, hires_window_mib, alloc_scale;
} GlScaleInfo;
/* 1 when the pipeline is ready (the record filled), else 0. */
int gl_renderer_scale_info(GlScaleInfo *out);

/* ---- fg/: frame interpolation and frame generation ----
 * Frame generation runs on the render thread; these are called from other
 * threads and take the render-thread bracket where they change lists or
 * surfaces. */
void gl_renderer_set_interpolation(int enable, double host_hz, double target_hz, double source_hz, int blend);
void gl_renderer_set_interpolation_source(int source);
/* 0 linear crossfade, 1 motion-adaptive, 2 hold (render passes supply the
 * in-between frames). Returns 1 when it now holds, so a caller knows the
 * in-between frames must come from elsewhere; 0 for the blends. */
int gl_renderer_set_interpolation_blend(int blend);
void gl_renderer_set_interpolation_suspended(int suspended);
/* 1 when interpolation paces presentation itself (the first argument is not
 * read). */
int gl_renderer_interpolation_owns_cadence(int unused, int view);
/* Switches generation on or off (PSX_FRAME_GEN_FORCE is read at every call;
 * off deletes its surfaces); the frame lists start afresh. */
int gl_renderer_set_frame_generation(int on);
int gl_renderer_frame_generation(void); /* whether frame generation is on */
/* 1 selects depth reprojection, anything else display-list replay; a change resets the lists. */
void gl_renderer_set_frame_generation_method(int method);
/* The traced sources of a precise triangle, sent just before it: per vertex
 * the GTE source key (0 unknown), view-space x, y, z, projection distance H
 * and the screen position as submitted. Dropped when the ring is full. */
void gl_renderer_fg_source(const uint32_t keys[3], const int32_t view[9], const int32_t h[3],
                           const int32_t xs[3], const int32_t ys[3]);
/* The display refresh rate (any value) and the guest frame rate (kept only above 1 Hz). */
void gl_renderer_frame_gen_configure(double refresh_hz, double guest_hz);
/* Holds generation: kind 1 a frame over budget (ignored under reprojection),
 * else the scale stepped down; never shortens a running hold. */
void gl_renderer_frame_gen_hold(int kind, double seconds);
/* Generated frames and kept real frames shown so far; null pointers skipped. */
void gl_renderer_frame_gen_counts(uint64_t *generated, uint64_t *real);
/* Of the generated frames shown so far, those presented native-wide (from
 * the wide generation surface); the rest were presented from VRAM's 4:3
 * display area. */
uint64_t gl_renderer_frame_gen_wide_count(void);
/* Generated frames, those whose cost was measured, and the sum of their costs (ns). */
void gl_renderer_frame_gen_costs(uint64_t *generated, uint64_t *measured, uint64_t *cost_ns);
/* The statistics fragment (comma-separated "key":value fields, no braces);
 * snprintf semantics. */
int gl_renderer_frame_gen_json(char *buffer, int size);

/* ---- render_pass/: render passes on this renderer ---- */
/* Registers the renderer's side with the transaction
 * (render/framegen/render_pass/render_pass.h). */
void gl_renderer_register_render_passes(void);
/* Sets or clears the forced refusal; returns the new flag. */
int gl_renderer_pass_force_refuse(int flag);
/* Journaled writes and backup reuses of the passes. */
uint64_t gl_renderer_pass_journaled(void);
uint64_t gl_renderer_pass_backups_reused(void);
/* Generation images: counters of their presentation. */
typedef struct RenderPassPresentDiag {
  uint64_t promotions, pass_presents, blended_presents, expired, unmatched_flips, early_presents;
  uint64_t cost_us; /* the pass cost estimate; 0 before it is warm */
  uint64_t frame_images, late_presents, cost_rewarms;
} RenderPassPresentDiag;
void gl_renderer_pass_diag(RenderPassPresentDiag *dst);
/* Arms PNG dumps of the next count promoted generations into the directory
 * ("%s/g%03llu_%02u_a%05u.png"); count <= 0 or an empty directory disarms. */
void gl_renderer_pass_dump_arm(const char *directory, int count);
/* Generation textures allocated over all slots; their bytes when asked. */
uint32_t gl_renderer_pass_image_textures(uint64_t *bytes);
/* The diagnosis of the plans (phases of a window period, render_pass/gl_rp.h)
 * and their cost notes. */
typedef struct RenderPassPlanDiag {
  uint64_t plans, frame, zero_credit_refusals;
  double idle_ms, present_ms, prior_pass_ms, present_reserve_ms, spare_ms, frame_ms, cost_ms, budget_ms;
  uint32_t wanted, planned;
} RenderPassPlanDiag;
void gl_renderer_pass_plan_diag(RenderPassPlanDiag *dst);

/* ---- rt_backend/: the backend table ---- */
struct GpuRenderBackend; /* the renderer backend table (GPU) */
/* The recording table while the render thread runs, else the immediate
 * one (GL_BACKEND). */
const struct GpuRenderBackend *gl_backend_get(void);

/* ---- diag/: diagnostics and debug reads ---- */
/* Each non-null output filled: the GPU-dirty flag (the surfaces hold drawing
 * the CPU copy lacks); the queued upload rectangles {count, union left, top,
 * right, bottom} (zeros when none); the pack {pending, left, top, right,
 * bottom}. Inclusive native VRAM coordinates. */
void gl_renderer_diag(int *gpu_dirty_out, int upload_out[5], int pack_out[5]);
void gl_renderer_scene_prim_counts(uint64_t *all_out, uint64_t *textured_out);
/* The record of per-frame GPU timings (milliseconds) and work counts a
 * profiler would fill, by selector (-1 every frame, 1 native-wide frames, 0
 * 4:3 frames). Per-stage GPU timing is not collected: the record is always
 * zeroed and the call returns 0 (no frames). */
typedef struct GlPerfAggregate {
  uint64_t frames;
  double total_ms, total_ms_max; /* the whole frame, averaged and the longest */
  double emu_cpu_ms, present_wall_ms;
  double scene_gpu_ms, scene_gpu_ms_max;
  double present_gpu_ms, present_gpu_ms_max;
  double prims;
  double mirror_gpu_ms, mirror_gpu_ms_max, mirror_passes;
  double cpu_flush_ms, cpu_wide_ms; /* host time in CPU read-backs and in mirror submission */
  double batches, wide_sets, fbo_creates;
} GlPerfAggregate;
int gl_renderer_perf_aggregate(int selector, GlPerfAggregate *out);
/* Raw words of a rectangle as the surfaces hold them (packed first); 1 on
 * success, 0 on refusal. The deferred form records the read for the render
 * thread while it runs. */
int gl_renderer_fbo_peek(int x, int y, int w, int h, uint16_t *dst);
int gl_renderer_fbo_peek_deferred(int x, int y, int w, int h, uint16_t *dst);
typedef struct GlVramDiffBox {
  int32_t min_x, min_y, max_x, max_y; /* (1024, 512, -1, -1) when nothing differs */
} GlVramDiffBox;
typedef struct GlVramDiffItem {
  int32_t x, y;
} GlVramDiffItem;
/* Compares the surfaces' words with the CPU copy over all of VRAM: the
 * number of differing words, their box and up to 8 samples (every 977th
 * difference; value = CPU word << 16 | GPU word). Returns samples + 1, 0 on
 * refusal. */
int gl_renderer_vram_diff(uint32_t *out_count, GlVramDiffBox *out_box, GlVramDiffItem *items, uint32_t *values);

/* ---- context/: the context, as the frontend's window bring-up and
 * shutdown use it ---- */
struct SDL_Window;
/* Non-zero when the context, entry points, programs and surfaces came up on
 * the window (created with the core-profile 3.3 attributes); 0 leaves the
 * caller on the software renderer. Uses the scale last given to the
 * backend's set_scale. */
int gl_renderer_init_context(struct SDL_Window *window);
/* Releases everything; safe when start-up failed or never ran, and start-up
 * may run again afterwards. */
void gl_renderer_shutdown(void);
int gl_renderer_vendor_is_nvidia(void);

#ifdef __cplusplus
}
#endif
#endif
