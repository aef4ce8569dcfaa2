// render/opengl/diag/gl_diag.cpp — read-only queries of the renderer's state
// for the debug server, the frame trace and the runtime performance log. None
// changes drawing state; those that read what the render thread owns take the
// context first while it runs.
#include "render/opengl/diag/gl_diag.h"

#include <SDL.h>

#include <cstring>

#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/prims/gl_prim.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"

extern "C" {

void gl_renderer_diag(int *gpu_dirty_out, int upload_out[5], int pack_out[5]) {
  gl_rt_bracket("diag");
  if (gpu_dirty_out) *gpu_dirty_out = gl_coherence.gpu_dirty;
  if (upload_out) {
    std::memset(upload_out, 0, 5 * sizeof(int));
    const GlUploadQueue &q = gl_coherence.up;
    int queued = 0;
    for (int i = 0; i < q.n; ++i) {
      const GlUploadRect &r = q.rect[i];
      if (!r.in_use) continue;
      if (queued == 0) {
        upload_out[1] = r.x1;
        upload_out[2] = r.y1;
        upload_out[3] = r.x2;
        upload_out[4] = r.y2;
      } else {
        if (r.x1 < upload_out[1]) upload_out[1] = r.x1;
        if (r.y1 < upload_out[2]) upload_out[2] = r.y1;
        if (r.x2 > upload_out[3]) upload_out[3] = r.x2;
        if (r.y2 > upload_out[4]) upload_out[4] = r.y2;
      }
      ++queued;
    }
    upload_out[0] = queued;
  }
  if (pack_out) {
    const GlDirtyRect &p = gl_coherence.pack_dirty;
    pack_out[0] = p.valid ? 1 : 0;
    pack_out[1] = p.valid ? p.x1 : 0;
    pack_out[2] = p.valid ? p.y1 : 0;
    pack_out[3] = p.valid ? p.x2 : 0;
    pack_out[4] = p.valid ? p.y2 : 0;
  }
}

void gl_renderer_perf_prim_split(double *share_out) {
  gl_rt_bracket("perf_prim_split");
  if (!share_out) return;
  *share_out = s_scene_prims ? double(s_scene_prims_tex) / double(s_scene_prims) : 0.0;
}

void gl_renderer_scene_prim_counts(uint64_t *all_out, uint64_t *textured_out) {
  gl_rt_bracket("scene_prim_counts");
  if (all_out) *all_out = s_scene_prims;
  if (textured_out) *textured_out = s_scene_prims_tex;
}

// Per-stage GPU timing is not collected: timestamp queries on every frame
// of the player's program would only ever feed the debug server.
int gl_renderer_perf_aggregate(int, GlPerfAggregate *out) {
  gl_rt_bracket("perf_aggregate");
  if (out) *out = GlPerfAggregate{};
  return 0;
}

uint64_t gl_renderer_perf_ticks(void) { return SDL_GetPerformanceCounter(); }
uint64_t gl_renderer_perf_frequency(void) { return SDL_GetPerformanceFrequency(); }
}
