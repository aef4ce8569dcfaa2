/* render/opengl/gl_host_hooks.h — what the OpenGL renderer asks of the host
 * above it. The host registers the table once; a null table or slot means
 * the host offers nothing there and the renderer skips the call. */
#ifndef QV_RENDER_OPENGL_GL_HOST_HOOKS_H
#define QV_RENDER_OPENGL_GL_HOST_HOOKS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*GlHudDrawFn)(int width, int height, void *user);

typedef struct GlHostHooks {
  /* Registers, or with nulls clears, the in-game HUD draw callback that the
   * swap calls with the window size. The renderer clears it at shutdown:
   * the callback draws with the context that goes away. */
  void (*set_hud_draw_cb)(GlHudDrawFn fn, void *user);
} GlHostHooks;

/* The table is copied; null forgets it. */
void gl_renderer_set_host_hooks(const GlHostHooks *hooks);

#ifdef __cplusplus
}
#endif
#endif
