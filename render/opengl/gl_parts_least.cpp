// render/opengl/gl_parts_least.cpp — the start-up and shutdown steps that
// belong to the renderer's modules not built yet.
//
// Least form: there is no native-wide surface, dynamic-resolution resource,
// texture cache, retained bank, bezel texture or post-effect chain, so those
// steps have nothing to reset or release; VRAM coherence and the batches
// start and end for real.
#include "render/opengl/gl_batch.h"
#include "render/opengl/gl_coherence.h"
#include "render/opengl/gl_internal.h"

void gl_reset_shared_state(void) { gl_coherence_startup(); }
void gl_dynamic_resolution_startup(void) {}
void gl_texture_cache_clear(void) {}
void gl_release_part_objects(void) {}
void gl_sync_cpu_before_context_loss(void) {
  ensure_cpu();
  // Under CPU authority batched drawing only fed the picture; it goes with
  // the context.
  gl_batch.fb_n = gl_batch.fbl_n = gl_batch.tb_n = 0;
}
void gl_reset_after_shutdown(void) {}
