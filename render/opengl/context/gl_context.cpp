// render/opengl/context/gl_context.cpp — the OpenGL context on the game window,
// the limits that size the internal-resolution surface, the start-up sequence
// of the immediate pipeline and the shutdown order.
//
// SDL2 stands in for SDL3 here: SDL_GL_DeleteContext is the context
// destruction.
#include <SDL.h>

#include <cstring>

#include "diag/log.h"
#include "diag/switches.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/framegen/vr/vr_bridge.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/batches/gl_batch_policy.h"
#include "render/opengl/context/gl_pipeline.h"
#include "render/opengl/dyn/gl_dyn.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gl_parts.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hd/gl_hd.h"
#include "render/opengl/objects/gl_scale.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/rt_backend/gl_rt.h"
#include "render/opengl/stereo/gl_stereo_vr.h"


namespace {

// Creates the OpenGL context on an SDL window, builds the immediate pipeline in a fixed order and
// takes both down again, with all state kept in gl_renderer. Start-up returns 1 only when every
// build step succeeded; otherwise the context is destroyed, the object names are forgotten and 0
// tells the caller that there is no GL pipeline. Shutdown also works without a context, because
// the releases that need one are guarded by gl_renderer.ctx.
const char *gl_string(GLenum name) {
  const GLubyte *s = glGetString(name);
  return s ? reinterpret_cast<const char *>(s) : "?";
}

// A failed query leaves the array untouched, so the result is then 0. The second slot gives room
// for a query that writes a pair.
int gl_int(GLenum name) {
  GLint v[2] = {0, 0};
  glGetIntegerv(name, v);
  return v[0];
}

// The surface-edge limit and the byte budget for the scale plan.
void read_limits() {
  GLint vp[2] = {0, 0};
  const int tex = gl_int(GL_MAX_TEXTURE_SIZE);
  const int rb = gl_int(GL_MAX_RENDERBUFFER_SIZE);
  // This query writes two values, the largest width and the largest height.
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, vp);
  gl_drain_errors();
  gl_renderer.gl_max_dim = gl_dim_limit_with_override(gl_dim_limit_from_driver(tex, rb, vp[0], vp[1]),
                                              psx_env_value("PSX_GL_MAX_DIM"));
  gl_renderer.vram_budget = gl_budget_from_env(psx_env_value("PSX_GL_VRAM_BUDGET_MB"));
}

// Needs the limits stored by read_limits. The scales set here are a first choice:
// gl_allocate_surfaces may still lower them when memory runs short.
void plan_scale() {
  const GlScalePlan plan =
      gl_plan_scale(gl_renderer.req_scale, gl_renderer.gl_max_dim, gl_renderer.vram_budget, psx_env_value("PSX_GL_HIRES_WINDOW"));
  gl_renderer.hr_scale = plan.hr_scale;
  gl_renderer.out_scale = plan.out_scale;
  gl_renderer.scale_clamp_reason = plan.clamp_reason;
  gl_renderer.hiw = plan.hiw;
  const std::string line = gl_scale_plan_log(plan, gl_renderer.req_scale, gl_renderer.gl_max_dim, gl_renderer.vram_budget);
  if (!line.empty()) psx_log_out("%s", line.c_str());
}

// Drops the object names without deleting anything in GL, so it belongs after the context is
// destroyed. Only the conversion buffer is ordinary memory and is freed here; deleting it while
// null is harmless, so start-up may fail at any step.
void forget_objects() {
  gl_renderer.obj = GlObjects{};
  gl_renderer.loc = GlLocations{};
  gl_renderer.hr_alloc = 0;
  delete[] gl_renderer.conv;
  gl_renderer.conv = nullptr;
}

// The looked-up functions go with the context: no p_ call may follow until gl_load_entry_points
// has run again.
void destroy_context() {
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_renderer.ctx));
  gl_renderer.ctx = nullptr;
  gl_clear_entry_points();
}

int fail_pipeline() {
  psx_log_out(QV_LOG "GL pipeline init failed — falling back to software renderer\n");
  destroy_context();
  forget_objects();
  gl_renderer.raster_ok = 0;
  return 0;
}

// The order matters. Entry points come first because later steps call through them, the limits
// precede the scale plan, and the raw framebuffer needs the texture made by
// gl_create_vram_textures. The uniforms wait for the surfaces because their sub-pixel shifts
// depend on the scale that was really allocated.
bool build_pipeline() {
  if (!gl_load_entry_points()) return false;
  if (!gl_build_presentation()) return false;
  read_limits();
  plan_scale();
  if (!gl_build_programs()) return false;
  gl_create_vram_textures();
  if (!gl_allocate_surfaces()) return false;
  if (!gl_build_raw_framebuffer()) return false;
  gl_bind_program_uniforms();
  gl_create_vertex_arrays();
  gl_clear_surface();
  gl_reset_shared_state();
  gl_renderer.raster_ok = 1;
  gl_dynamic_resolution_startup();
  return true;
}
}  // namespace

extern "C" {

int gl_renderer_init_context(SDL_Window *window) {
  gl_renderer.presented_w = gl_renderer.presented_h = 0;
  gl_renderer.win = window;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GLContext ctx = SDL_GL_CreateContext(window);
  if (!ctx) {
    psx_log_out(QV_LOG "GL context creation failed (%s)\n", SDL_GetError());
    return 0;
  }
  gl_renderer.ctx = ctx;
  // Nothing has been built at this point, so the context is all there is to undo.
  if (SDL_GL_MakeCurrent(window, ctx) != 0) {
    psx_log_out(QV_LOG "MakeCurrent failed (%s)\n", SDL_GetError());
    destroy_context();
    return 0;
  }
  gl_apply_swap_interval();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  psx_log_out(QV_LOG "OpenGL context created (%s; %s)\n", gl_string(GL_VERSION), gl_string(GL_RENDERER));
  const GLubyte *vendor = glGetString(GL_VENDOR);
  // The vendor string may be null, which counts as not matching.
  gl_renderer.vendor_nvidia = vendor && std::strstr(reinterpret_cast<const char *>(vendor), "NVIDIA") ? 1 : 0;

  if (!build_pipeline()) return fail_pipeline();
  // The leading space makes the text fit straight after the scale: 4 gives "4x windowed", or plain
  // "4x" without the window.
  const char *windowed = gl_renderer.hiw ? " windowed" : "";
  if (gl_renderer_cpu_auth_dual())
    psx_log_out(QV_LOG "GL GPU pipeline ready (dual-raster, internal scale %dx%s, SW@1x authority, no FBO readback)\n",
                gl_renderer.out_scale, windowed);
  else
    psx_log_out(QV_LOG "GL GPU pipeline ready (internal scale %dx%s, mask-bit stencil, texture window, GPU copy/upload)\n",
                gl_renderer.out_scale, windowed);
  psx_log_out(QV_LOG "GL textured batching = %s\n", gl_batch_policy_name());
  gl_batch_startup();
  gl_hd_register_with_session();
  return 1;
}

void gl_renderer_shutdown(void) {
  gl_render_thread_shutdown();
  if (g_gl_host_hooks.set_hud_draw_cb) g_gl_host_hooks.set_hud_draw_cb(nullptr, nullptr);
  gl_stereo_native_reset();
  gl_texture_cache_clear();
  psx_openxr_shutdown();
  // Everything in this block needs the live context. The CPU sync has to come before the context
  // is destroyed, since the surfaces cannot be read afterwards.
  if (gl_renderer.ctx) {
    gl_release_part_objects();
    render_pass_journal_free(&gl_renderer.pass_cpu_journal);
    gl_sync_cpu_before_context_loss();
    if (gl_renderer.obj.raw_pbo) p_glDeleteBuffers(1, &gl_renderer.obj.raw_pbo);
    // Every object not deleted one by one goes with the context.
    destroy_context();
  }
  // Outside the block above, so the conversion buffer is freed and the names are cleared even when
  // no context was ever created.
  forget_objects();
  gl_renderer.raster_ok = 0;
  gl_renderer.presented_w = gl_renderer.presented_h = 0;
  gl_reset_after_shutdown();
}

int gl_renderer_vendor_is_nvidia(void) { return gl_renderer.vendor_nvidia; }
}
