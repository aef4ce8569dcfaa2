/* render/opengl/post/gl_post.h — the post-effect chain runner and its settings
 * as the renderer's modules share them: the four stages (bloom, the
 * player's preset, fxaa, fxaa_hq), the shared mask and depth surfaces, the
 * live uniform table and the counters.
 *
 * post/ holds the presets (their parser uses no GL), the chain runner and its
 * settings; present/ runs the chain.
 *
 * Owner: the thread that holds the GL context (the emulation thread, or the
 * render thread while it runs); setters run inside the render-thread
 * bracket. The live uniform table alone is shared, under its spinlock. */
#ifndef QV_RENDER_OPENGL_POST_GL_POST_H
#define QV_RENDER_OPENGL_POST_GL_POST_H

#include <stdint.h>

#include <atomic>

#include "render/opengl/gl_api.h"
#include "render/opengl/post/gl_pfx.h"

enum { kPfxStageBloom = 0, kPfxStageUser = 1, kPfxStageFxaa = 2, kPfxStageFxaaHq = 3, kPfxStages = 4 };
enum { kPfxLiveUniforms = 16, kPfxUserPathBytes = 1024, kPfxStatusBytes = 192 };

struct PfxPassLocs {
  GLint rcp, size, org, uv_rect, time, proj;
  GLint sampler[kPfxMaxInputs];
  GLint uniform[kPfxMaxUniforms];
};

struct PfxSurface {
  GLuint tex, fbo;
  int w, h;
};

struct PfxStage {
  PostEffectChain chain;
  int loaded, failed;
  uint64_t start_counter; /* performance counter at the first run; base of u_time */
  GLuint program[kPfxMaxPasses];
  PfxPassLocs loc[kPfxMaxPasses];
  PfxSurface out[kPfxMaxPasses], down[kPfxMaxPasses], history[kPfxMaxPasses];
  int uses_history[kPfxMaxPasses];
};

/* A source slot: the surface a picture was presented from, its presented
 * area in the surface's texture pixels, and for slot 1 the window columns
 * (fractions of the rectangle width) it covers. */
struct PfxSourceSlot {
  int valid;
  GLuint fbo, rb;
  int tw, th;
  int x0, y0, x1, y1;
  float cx0, cx1;
};

/* An extracted mask or depth of a slot's surface. */
struct PfxExtract {
  GLuint rb, tex, fbo;
  int w, h;
};

struct PfxLiveUniform {
  char name[kPfxNameBytes];
  float v[4];
};

struct GlPostState {
  /* settings (the bracket) */
  float bloom, bloom_thr;
  int post_aa;
  char user_path[kPfxUserPathBytes];
  int user_env;
  char user_status[kPfxStatusBytes];
  int depth_on; /* a running stage reads "depth" */
  /* the runner */
  PfxStage stage[kPfxStages];
  PfxSurface copy;
  PfxSurface mask, depth;
  int mask_ok, depth_ok;
  PfxSourceSlot src[2];
  PfxExtract smask[2], sdepth[2];
  GLuint mask_prog, mask_map_prog, depth_map_prog;
  GLint mask_v;
  GLint map_src[2], map_area[2], map_cols[2], map_h[2]; /* [0] mask, [1] depth */
  int progs_failed;
  int proj_wanted, proj_sent; /* the projection publication asked for, and last passed to the host (-1 none) */
  /* counters */
  uint64_t builds, reused, bloom_passes, paa_passes;
};
extern GlPostState glpost;

/* Live uniforms (any thread). */
extern PfxLiveUniform s_pfx_live[kPfxLiveUniforms];
extern int s_pfx_nlive;
extern std::atomic_flag s_pfx_live_lock;
/* Copies the live value of a name into v; 1 when there is one. */
int pfx_live_lookup(const char *name, float v[4]);

/* Loads a stage now (parse, its history marks, log lines and the player
 * preset's status); 1 when it is loaded. */
int pfx_stage_load(int index);
/* Releases a stage's GL objects (context current) and its chain, and
 * clears its record. */
void pfx_stage_release(int index, int context_current);
/* Re-evaluates what the stages ask of the rest of the renderer: the
 * projection, the bloom mask and the scene depth. */
void pfx_mask_wanted_update(void);
/* Asks the host to publish the GTE's projection (on) or not; passed again
 * at the next present when the host's hook was missing. */
void pfx_projection_publish(int on);
/* (Re)defines a texture's level 0: kind 1 RGBA16F, -2 R32F, -1 R8, else
 * RGBA8; clamped; nearest or linear. */
void pfx_tex_alloc(GLuint *texture, int w, int h, int kind, int nearest);
/* The source slot 1 of the native-wide presenter's centre surface. */
void postfx_note_center(GLuint framebuffer, GLuint texture, float tex_w, float tex_h, int src_x, int src_y,
                        int src_w, int src_h, float col0, float col1);
/* Start-up and shutdown: every stage and surface released (or forgotten
 * without a context), settings kept. */
void postfx_release_objects(int context_current);
/* Bloom above 0, a player preset, or post anti-aliasing 1 or 2. */
int postfx_any_on(void);
/* The source slot 0 of the next run (the centre slot 1 forgotten). */
void postfx_note_source(GLuint framebuffer, GLuint texture, float tex_w, float tex_h, int src_x, int src_y,
                        int src_w, int src_h);
/* Runs the chain over the presented rectangle, clipped to the window; the
 * noted sources are used up. */
void postfx_present(int fresh, int real, int dst_x, int dst_y, int dst_w, int dst_h);
/* Ends the post-effect scene timer query when it runs (a frame measurement
 * begins its own). */
void postfx_end_scene_timer(void);

#endif
