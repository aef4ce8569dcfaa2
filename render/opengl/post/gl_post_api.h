/* render/opengl/post/gl_post_api.h — the OpenGL renderer's post-effect, gamma
 * and frame-interpolation operations beyond the frontend's setters
 * (gpu_gl_renderer.h): what diagnostics, plugins and the debug server ask.
 *
 * Setters and queries that touch state the render thread reads take the
 * render-thread bracket; the plain getters of bloom and gamma do not. */
#ifndef QV_RENDER_OPENGL_POST_GL_POST_API_H
#define QV_RENDER_OPENGL_POST_GL_POST_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The player's preset parsed and not failed. */
int gl_renderer_post_shader_loaded(void);
/* "path":..,"status":..,"uniforms":{..} without braces; the length, or 0
 * (empty text) when it does not fit. */
int gl_renderer_post_shader_debug(char *buffer, int capacity);
float gl_renderer_get_bloom(void);

typedef struct GlBloomDebug {
  float strength, threshold;
  uint64_t passes, timed;
  double us_mean;
  uint64_t gen_timed;
  double gen_us_mean;
  uint64_t reused;
} GlBloomDebug;
/* A strength within 0..2 and a threshold above 0 are stored; out (may be
 * null) receives the state and counters. */
void gl_renderer_bloom_debug(float strength, float threshold, int unused, GlBloomDebug *out);

int gl_renderer_post_aa(void);
uint64_t gl_renderer_post_aa_passes(void);
double gl_renderer_post_aa_gpu_us(void);


/* A live uniform overriding the preset value of that name in every stage
 * (any thread). */
void psx_host_set_post_uniform(const char *name, float x, float y, float z, float w);

/* Frame interpolation diagnostics; null pointers are skipped. */
void gl_renderer_interpolation_diag(int *enabled, int *suspended, int *history, double *host_hz,
                                    double *target_hz, uint64_t *swaps);
void gl_renderer_interpolation_source_diag(int *flip_aware, int *flip_period, uint64_t *captures,
                                           uint64_t *duplicates);

#ifdef __cplusplus
}
#endif
#endif
