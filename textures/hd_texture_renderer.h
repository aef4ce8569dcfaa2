/* textures/hd_texture_renderer.h — what the texture session asks of the
 * renderer that applies replacements (OpenGL), as one table that renderer
 * registers when its context is made (gl_hd_register_with_session in
 * render/opengl/hd/gl_hd.cpp, from gl_renderer_init_context). Until it is registered every entry answers as a renderer
 * without a replacement cache or a render thread: nothing to clear, sync or
 * switch, nothing cached. */
#ifndef QV_TEXTURES_HD_TEXTURE_RENDERER_H
#define QV_TEXTURES_HD_TEXTURE_RENDERER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HdTextureRendererHooks {
  /* Deletes every cached replacement texture; parks a running render
   * thread first and rebinds gpu_hd_textures_bind_vram. */
  void (*clear_cache)(void);
  /* Replacement mode on (non-zero) or off; parks and rebinds likewise. */
  void (*set_mode)(int mode);
  /* Parks a running render thread under the name; nothing otherwise. */
  void (*render_thread_sync)(const char *name);
  /* 1 and the size when the renderer holds (key, generation). */
  int (*texture_cached)(uint64_t key, uint64_t generation, int *width, int *height);
} HdTextureRendererHooks;

/* Takes the non-null entries; null resets every entry to its neutral one.
 * With a session configured before the renderer registers (the mod plugins
 * configure the pack before the OpenGL context exists), the new entries are
 * given the session's mode and a cache clear at once. */
void gpu_hd_textures_register_renderer(const HdTextureRendererHooks *hooks);

#ifdef __cplusplus
}
#endif
#endif
