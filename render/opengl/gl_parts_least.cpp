// render/opengl/gl_parts_least.cpp — the start-up and shutdown steps that
// belong to the renderer's modules not built yet.
//
// Least form: there is no native-wide surface, dynamic-resolution resource,
// texture cache, retained bank, bezel texture or post-effect chain, so those
// steps have nothing to reset or release; VRAM coherence starts and ends
// for real. The texture-quality uniforms keep the program defaults (no
// texture LOD, no accurate blending, no dithering).
#include "render/opengl/gl_coherence.h"
#include "render/opengl/gl_internal.h"

void gl_reset_shared_state(void) { gl_coherence_startup(); }
void gl_dynamic_resolution_startup(void) {}
void gl_texture_quality_startup(void) {}
void gl_texture_cache_clear(void) {}
void gl_release_part_objects(void) {}
void gl_sync_cpu_before_context_loss(void) { ensure_cpu(); }
void gl_reset_after_shutdown(void) {}
// The policy that keeps each textured primitive's own blend state.
const char *gl_batch_policy_name(void) { return "LLE"; }
