// render/opengl/gl_host_hooks.cpp — the host's table as the renderer keeps it.
#include "render/opengl/gl_host_hooks.h"

GlHostHooks g_gl_host_hooks{};

void gl_renderer_set_host_hooks(const GlHostHooks *hooks) { g_gl_host_hooks = hooks ? *hooks : GlHostHooks{}; }
