/* render/opengl/present/gl_present.h — presentation as the renderer's modules
 * share it: the last-present record and the present probe, the quad every
 * present draws with, the ring entry every present ends with, the swap with the
 * on-screen layers, the held frame, the bezel and the display finishing
 * settings.
 *
 * present/ holds presentation and the swap. It draws from coherence/'s
 * surfaces, wide/ and hiw/, reaches post/ through its header, asks frame
 * generation, interpolation, stereo and render passes (all above it) through
 * gl_present_asks, and hands the swap to present_thread/.
 *
 * Context owner only (the emulation thread while no render thread runs). */
#ifndef QV_RENDER_OPENGL_PRESENT_GL_PRESENT_H
#define QV_RENDER_OPENGL_PRESENT_GL_PRESENT_H

#include <stdint.h>

#include "render/opengl/gl_api.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/present/gl_present_rules.h"

inline int gl_host_vsync_owns_cadence(void) {
  return g_gl_host_hooks.vsync_owns_cadence ? g_gl_host_hooks.vsync_owns_cadence() : 0;
}

/* What was presented last, and what must not be skipped. */
enum GlPresentPath {
  kPathNone = -1, /* start, after invalidation */
  kPathVram = 0,
  kPathWide = 1,
  kPathCpu = 2,
  kPathBlank = 3,
  kPathStereo = 5,
};
/* Kinds of the present ring (the debug server names them "vram", "wide",
 * "cpu", "blank", "interp" and "stereo"). */
enum GlPresKind { kPresVram = 0, kPresWide = 1, kPresCpu = 2, kPresBlank = 3, kPresInterp = 4, kPresStereo = 5 };

constexpr int kGlForcedPresents = 8; /* presents drawn after an invalidation, changed or not */

struct GlPresentState {
  int last_path;                      /* GlPresentPath */
  int last_dx, last_dy, last_dw, last_dh; /* rectangle of the last VRAM or native-wide present */
  int last_win_w, last_win_h;         /* the window it was drawn into */
  int force_remaining;
  uint64_t probe_skip, probe_swap;
  int aspect_num, aspect_den;         /* display aspect, 4 : 3 by default */
  int hiw_last_x0, hiw_last_x1;       /* VRAM columns of the last present with the window on */
  float gamma;                        /* presentation gamma */
  uint64_t held_presents;
};
extern GlPresentState gl_present_state;

/* Display finishing settings, read by every presenter. */
struct GlFinishing {
  int scanline_on;
  float scanline_strength; /* 0..1 */
  int fmv_filter;          /* 0 nearest, 1 bilinear, 2 sharp bilinear, 3 bicubic */
  int smooth;              /* the live settings' smoothing; main thread: given to each present the host asks for */
  int fmv_chroma;          /* FMV chroma smoothing */
  int present_d24;         /* the picture about to be presented is 24-bit */
  uint64_t fmv_chroma_frames;
};
extern GlFinishing glfin;

/* Held frame and bezel. */
enum GlHoldKind { kHoldNone = 0, kHoldWindow = 1, kHoldNative = 2 };
struct GlHold {
  GLuint tex, fbo;
  int tw, th;
  int kind;      /* GlHoldKind */
  int force_4_3; /* kind 2: show at 4:3 */
  int linear;    /* kind 2: filter linearly when scaling */
  GLuint bezel_tex;
};
extern GlHold glhold;

/* ---- What presentation asks of the subfolders above it ----
 * Filled at every start-up (gl_reset_shared_state in gl_parts.cpp): the
 * interpolation and frame-generation slots by fg_fill_present_asks
 * (fg/gl_fg_settings.cpp), the stereo slots by gl_stereo_fill_tables
 * (stereo/gl_stereo.cpp), generations_reset by pass_fill_tables
 * (render_pass/gl_gen_images.cpp). Called per present or per swap, never
 * per primitive; an empty slot asks nothing (its answer is 0). */
struct GlPresentAsks {
  int (*interp_takes_present)(void);
  void (*interp_capture)(GLuint framebuffer, int src_x, int src_y, int src_w, int src_h, int smooth,
                         int force_4_3, int vram_x, int vram_y, int changed, int wide);
  void (*interp_reset)(void);
  int (*fg_keep_real_frame)(void);
  int (*fg_store_real_frame)(int win_w, int win_h); /* 1 when kept */
  int (*fg_presenting_generated)(void);
  uint64_t (*fg_flip_count)(void);
  int (*stereo_present_displayed)(int display_w, int display_h);
  void (*stereo_native_picture)(int x, int y, int width, int height);
  int (*stereo_native_swap)(uint64_t frame, int win_w, int win_h);
  void (*generations_reset)(void);
};
extern GlPresentAsks gl_present_asks;
/* The asks as presentation makes them: nothing (0) through an empty slot. */
int present_ask_interp_takes(void);
void present_ask_interp_reset(void);
void present_ask_stereo_picture(int x, int y, int width, int height);

/* ---- The present probe and the present-dirty grid ---- */
/* Any present-dirty block meets the inclusive rectangle (already clamped);
 * clear_present_dirty clears them. Whole 16-row bands for the rows. */
int present_grid_dirty(int x0, int y0, int x1, int y1);
void present_grid_clear(int x0, int y0, int x1, int y1);
int present_rows_dirty(int y0, int y1);
void present_rows_clear(int y0, int y1);
/* The overlay, vsync pacing or frame interpolation owns the cadence: a
 * present is then never skipped. */
int present_cadence_owned(void);
/* Counts one skip and notes it in the GPU timeline (kind 2 VRAM, 1 wide). */
void present_note_skip(int timeline_kind, int area);
/* Whether a present of the VRAM or native-wide path may be skipped: no
 * forced present left, the same path, rectangle and window size as the last
 * drawn one, nothing changed, and nobody else owning the cadence. */
int present_may_skip(int path, int x, int y, int w, int h, int win_w, int win_h, int changed);
/* After a drawing present: one forced present less, the path, its
 * rectangle and the window size remembered. */
void present_note_drawn(int path, int x, int y, int w, int h);
/* Forgets what was presented: every block dirty, the next eight presents
 * forced, no held frame, no interpolation or pass-generation history. */
void present_invalidate_state(void);
/* Start-up and shutdown: nothing presented yet. */
void present_reset_state(void);

/* ---- Drawing ---- */
/* The game window's size in pixels; 0 x 0 without a window. */
void present_window_size(int *w, int *h);
/* What a capture of w x h texels (interpolation, held frame) is cut down
 * to while the window is on: never more texels than the game window
 * shows of the picture fitted 4:3 (force_4_3) or at the display aspect. */
void hiw_capture_size(int w, int h, int force_4_3, int *out_w, int *out_h);
/* Framebuffer 0 bound, scissor, blending, stencil and depth tests off,
 * viewport the whole window; cleared to opaque black when clear is set. */
void present_begin_window(int win_w, int win_h, int clear);
void present_target_quad(GLuint texture, float tex_w, float tex_h, int src_x, int src_y, int src_w, int src_h,
                         int smooth, int dst_x, int dst_y, int dst_w, int dst_h, int flip, int gamma_on,
                         int scale);
/* Binds the presentation program for a draw that uses the given resolve
 * mode (0 plain, 1 sharp bilinear, 2 bicubic, 3 area), chroma smoothing,
 * scanlines and a gamma other than 1, and returns its uniform locations
 * (-1 for those it lacks). The caller sets every uniform it means. */
const GlPresentLocs &present_use_program(int resolve, int chroma, int scanline, int gamma);
/* Draws the texture bound to unit 0 over the whole viewport as it is (no
 * resolve, chroma smoothing or scanlines, gamma 1, the whole texture), then
 * unbinds the program, the vertex array and the texture. */
void present_plain_quad(void);
/* The specialised programs deleted (context current) or forgotten. */
void present_programs_release(int context_current);
/* Whether a draw with these scanline arguments shows scanlines. */
int present_scanline_active(float lines, float src_px, float dst_px);
/* The scanline uniforms of a presentation draw (a negative u_scanline
 * location: nothing). */
void present_set_scanline(GLint loc_on, GLint loc_strength, GLint loc_lines, GLint loc_scale, float lines,
                          float src_px, float dst_px);
/* The present-ring entry of a drawn present, after the post-effect chain. */
void pres_record(int kind, int src_x, int src_y, int src_w, int src_h, int dst_x, int dst_y, int dst_w,
                 int dst_h);
/* Forgets every present-ring entry (tests). */
void pres_ring_reset(void);
/* Timeline note (present kind; none when negative), held-frame capture,
 * latency marks around the swap, one swap counted. */
void present_finish(int timeline_kind, int area);

/* ---- The presenters behind the public calls ----
 * Recorded for the render thread while it runs (the executor calls them
 * there); neither applies a pending scale step. */
void present_vram_impl(int x, int y, int w, int h, int smooth, int force_4_3);
int present_wide_fbo_impl(int base, int y, int h, int smooth);

/* ---- The swap ---- */
void gl_swap_with_osd(void);
void gl_swap_now(void);
/* Smoothed duration of a render-thread swap, seconds (frame generation's budget). */
double gl_fg_swap_ema(void);
void gl_present_swap(void);
void gl_draw_osd_image(const uint32_t *pixels, int width, int height, int draw_w, int draw_h, int x, int y,
                       int win_w, int win_h);
int ov_needs_present(void);
void gl_perf_present_enter(void);
void gl_perf_present_exit(void);
void gl_perf_mirror_begin(void);
/* The swap interval kept for the context (start-up applies it). */
void gl_apply_swap_interval(void);
/* The on-screen layers' texture deleted (context current) or forgotten. */
void swap_release_objects(int context_current);
/* Present shots: served by the swap before it swaps. */
void present_shot_serve(int win_w, int win_h);
/* Forgets a running burst and the switches read (tests, shutdown). */
void present_shot_reset(void);
/* The memory a burst's frames may hold (0: the default of 1 GiB); tests set
 * a smaller one. */
void present_shot_set_burst_bytes(size_t bytes);
extern uint64_t s_swaps_total;
/* Render-thread time spent in buffer swaps (ns, written by the swap; the
 * frame-cost measurement and frame generation's tick subtract it). */
extern uint64_t s_rthf_swap_ns;
/* At the start of every present: the backdrop gate's figures of the last
 * frame latched (g_bdg_applied and the rest), and a depth clear asked for the new
 * frame when depth was used (gl_swap.cpp). */
void present_publish_frame_counters(void);

/* ---- Held frame and bezel ---- */
void hold_ensure_tex(int width, int height);
void hold_capture_drawable(void);
void hold_capture_native_fbo(GLuint framebuffer, int x, int y, int w, int h, int force_4_3, int linear);
void present_bezel(int win_w, int win_h);
/* Shutdown with the context current: the held, bezel and OSD textures
 * deleted. After the context is gone: their names forgotten. */
void present_release_objects(void);
void present_forget_objects(void);

/* ---- Settings read back: 1 while a bezel image is loaded (gl_hold.cpp);
 * whether scanlines are on, and their strength (gl_finishing.cpp). The
 * settings themselves are in gpu_gl_renderer.h; C linkage like them. ---- */
extern "C" {
int gl_renderer_has_bezel(void);
int gl_renderer_get_scanlines(float *strength);
}

/* ---- The FMV filter (0 to 3) and the scanlines, as the host's live
 * picture settings hand them (gl_renderer_set_live_video, gl_finishing.cpp).
 * ---- */
extern "C" {
int gl_renderer_set_scanlines(bool on, float strength);
void gl_renderer_set_fmv_filter(int filter);
}

#endif
