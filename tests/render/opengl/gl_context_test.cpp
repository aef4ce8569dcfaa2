// The OpenGL renderer's start-up and shutdown on a real context: the log
// lines, the objects and their sizes, the fall-back after a broken shader,
// and a second start after shutdown.
#include <gmock/gmock.h>

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <regex>
#include <vector>

#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/shaders/gl_shader_text.h"
#include "tests/render/opengl/gl_display_fixture.h"

namespace {
using testing::HasSubstr;
using testing::Not;

// Matched as one string, so the two lines must also follow each other directly.
const char kReady1x[] =
    "quorvalen: GL GPU pipeline ready (internal scale 1x, mask-bit stencil, texture window, GPU copy/upload)\n"
    "quorvalen: GL textured batching = LLE\n";

// The search goes on one character after each hit, so overlapping matches would count too.
int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Width and height of level 0 of a texture.
std::pair<int, int> texture_size(GLuint texture) {
  GLint w = 0, h = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glBindTexture(GL_TEXTURE_2D, 0);
  return {w, h};
}

using GlContext = GlDisplay;

TEST_F(GlContext, StartUpLogsTheContextAndTheReadyPipeline) {
  std::string out;
  ASSERT_EQ(start(&out), 1) << out;
  // Nothing may be printed before this line. Both parts in the brackets depend on the driver, so
  // they only have to be non-empty.
  EXPECT_TRUE(std::regex_search(out, std::regex("^quorvalen: OpenGL context created \\(.+; .+\\)\n"))) << out;
  EXPECT_THAT(out, HasSubstr(kReady1x));
  EXPECT_THAT(out, Not(HasSubstr("clamped")));
  EXPECT_EQ(gl_renderer.raster_ok, 1);
  EXPECT_NE(gl_renderer.ctx, nullptr);
  EXPECT_EQ(GL_BACKEND.scale(), 1);
  const GlObjects &o = gl_renderer.obj;
  // Program and object names are 0 until they are created, so non-zero shows that each was built.
  for (GLuint prog : {o.present_prog, o.interp_prog, o.geo_prog, o.tex_prog, o.blit_prog, o.blit_hi_prog,
                      o.pack_prog, o.stencil_prog})
    EXPECT_NE(prog, 0u);
  for (GLuint obj : {o.hr_fbo, o.hr_rb, o.scratch_fbo, o.raw_fbo, o.geo_vao, o.tex_vao, o.blit_vao, o.empty_vao,
                     o.present_vao})
    EXPECT_NE(obj, 0u);
  EXPECT_EQ(texture_size(o.raw_tex), std::make_pair(1024, 512));
  EXPECT_EQ(texture_size(o.up_tex), std::make_pair(1024, 512));
  EXPECT_EQ(o.hiw_scratch_fbo, 0u);  // no high-resolution window
  // The uniforms the later draws set were all found.
  for (GLint l : {gl_renderer.loc.present.tex, gl_renderer.loc.present.uv_rect, gl_renderer.loc.interp.alpha, gl_renderer.loc.geo.xhalf,
                  gl_renderer.loc.tex.xhalf, gl_renderer.loc.blit_pass, gl_renderer.loc.bh_xoff, gl_renderer.loc.pack_hr, gl_renderer.loc.stencil_off})
    EXPECT_GE(l, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlContext, TheRequestedScaleSizesTheSurfaces) {
  // Requested before start-up, which allocates the surface and the scratch texture at this scale.
  GL_BACKEND.set_scale(2);
  std::string out;
  ASSERT_EQ(start(&out), 1) << out;
  EXPECT_THAT(out, HasSubstr("quorvalen: GL GPU pipeline ready (internal scale 2x, mask-bit stencil"));
  EXPECT_EQ(GL_BACKEND.scale(), 2);
  EXPECT_EQ(gl_renderer.hr_alloc, 2);
  EXPECT_EQ(texture_size(gl_renderer.obj.hr_tex), std::make_pair(2048, 1024));
  EXPECT_EQ(texture_size(gl_renderer.obj.scratch_tex), std::make_pair(2048, 1024));
  // Half a surface pixel in native units, 0.5 / 2 = 0.25, less 1/64.
  EXPECT_FLOAT_EQ(gl_renderer.shift_hr, 0.25f - 0.015625f);
  // The surface starts transparent black with a clear stencil.
  uint8_t rgba[4] = {9, 9, 9, 9};
  uint8_t stencil = 9;
  p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  glReadPixels(2047, 1023, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glReadPixels(0, 0, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The OR is 0 only if all four channels are.
  EXPECT_EQ(rgba[0] | rgba[1] | rgba[2] | rgba[3], 0);
  EXPECT_EQ(stencil, 0);
}

// In this mode two scales exist side by side: the backend reports the requested 4, while the VRAM
// surface stays at hr_scale 1 and the window gets a scratch texture of its own, 64 x 64 at start.
TEST_F(GlContext, AForcedHighResolutionWindowKeepsVramAtOneX) {
  set_env("PSX_GL_HIRES_WINDOW", "1");
  GL_BACKEND.set_scale(4);
  std::string out;
  ASSERT_EQ(start(&out), 1) << out;
  EXPECT_THAT(out, HasSubstr("quorvalen: GL internal scale 4x: the full-VRAM surface stops at 4x here"));
  EXPECT_THAT(out, HasSubstr("quorvalen: GL GPU pipeline ready (internal scale 4x windowed, mask-bit stencil"));
  EXPECT_EQ(gl_renderer.hiw, 1);
  EXPECT_EQ(gl_renderer.hr_scale, 1);
  EXPECT_EQ(GL_BACKEND.scale(), 4);
  EXPECT_EQ(texture_size(gl_renderer.obj.hr_tex), std::make_pair(1024, 512));
  EXPECT_EQ(texture_size(gl_renderer.obj.hiw_scratch_tex), std::make_pair(64, 64));
  // The same rule as for the VRAM surface at the window's scale: 0.5 / 4 = 0.125, less 1/64.
  EXPECT_FLOAT_EQ(gl_renderer.shift_hi, 0.125f - 0.015625f);
}

TEST_F(GlContext, ABrokenShaderFallsBackToSoftwareAndTheNextStartWorks) {
  const GlProgramSource kept = g_gl_program_sources[kGlProgGeo];
  // The missing semicolon after vec4(1.0) makes the compile fail on any driver. The table is
  // global, so the kept source goes back right after start and before the checks.
  g_gl_program_sources[kGlProgGeo].fragment = "#version 330\nout vec4 frag;\nvoid main() { frag = vec4(1.0) }\n";
  std::string out;
  const int ok = start(&out);
  g_gl_program_sources[kGlProgGeo] = kept;
  EXPECT_EQ(ok, 0);
  // Exactly one failure is logged, and no link is tried with the broken shader.
  EXPECT_EQ(count_of(out, "quorvalen: GL shader compile failed: "), 1) << out;
  EXPECT_THAT(out, Not(HasSubstr("link failed")));
  EXPECT_THAT(out, HasSubstr("quorvalen: GL pipeline init failed — falling back to software renderer\n"));
  EXPECT_THAT(out, Not(HasSubstr("pipeline ready")));
  // A failed start has to leave the state of a renderer that never ran, or the second start below
  // would build on leftovers.
  EXPECT_EQ(gl_renderer.ctx, nullptr);
  EXPECT_EQ(gl_renderer.raster_ok, 0);
  EXPECT_EQ(gl_renderer.obj.present_prog, 0u);
  EXPECT_EQ(gl_renderer.conv, nullptr);
  gl_renderer_shutdown();  // the frontend may still call it

  ASSERT_EQ(start(&out), 1) << out;
  EXPECT_THAT(out, HasSubstr(kReady1x));
}

// Shutdown must be harmless before a start and when repeated, and a full start, shutdown, start
// cycle must create its objects afresh without leaving a GL error.
TEST_F(GlContext, StartShutdownAndStartAgain) {
  gl_renderer_shutdown();  // never started: nothing happens
  std::string first, second;
  ASSERT_EQ(start(&first), 1) << first;
  gl_renderer_shutdown();
  EXPECT_EQ(gl_renderer.ctx, nullptr);
  EXPECT_EQ(gl_renderer.raster_ok, 0);
  EXPECT_EQ(gl_renderer.obj.hr_fbo, 0u);
  EXPECT_EQ(gl_renderer.conv, nullptr);
  gl_renderer_shutdown();
  ASSERT_EQ(start(&second), 1) << second;
  EXPECT_THAT(second, HasSubstr(kReady1x));
  EXPECT_NE(gl_renderer.obj.hr_fbo, 0u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The hook is a plain function pointer and cannot capture, so the calls are recorded in a global
// that the test empties first.
std::vector<std::pair<bool, bool>> g_hud_calls;  // {fn null, user null}
void record_hud(GlHudDrawFn fn, void *user) { g_hud_calls.push_back({fn == nullptr, user == nullptr}); }

TEST_F(GlContext, ShutdownClearsTheHostsHudCallback) {
  GlHostHooks hooks{};
  hooks.set_hud_draw_cb = record_hud;
  gl_renderer_set_host_hooks(&hooks);
  g_hud_calls.clear();
  ASSERT_EQ(start(), 1);
  EXPECT_TRUE(g_hud_calls.empty());
  gl_renderer_shutdown();
  // The hooks are removed before the second shutdown, so the record holds one call only: the first
  // shutdown, passing null for both function and user data.
  gl_renderer_set_host_hooks(nullptr);
  gl_renderer_shutdown();
  EXPECT_EQ(g_hud_calls, (std::vector<std::pair<bool, bool>>{{true, true}}));
}

// What the X server shows of the window at (x, y) from its top-left corner,
// 0xRRGGBB (a 24-bit TrueColor display).
uint32_t window_pixel(SDL_Window *window, int x, int y) {
  // The drawing has to be complete before the X server is asked for the pixel; XSync then does the
  // same for the X requests.
  glFinish();
  SDL_SysWMinfo info;
  // SDL compares this version with its own, so it must be filled in before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0xDEAD;
  XSync(info.info.x11.display, False);
  XImage *image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xDEAD;
  // Bits above the 24 colour bits are dropped, as their content is not part of the colour.
  const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

TEST_F(GlContext, PresentShowsTheDisplayAreaOfTheSurface) {
  std::vector<uint16_t> vram(1024 * 512, 0);
  // A 320 x 240 display at (64, 0): left half red, right half white. The
  // surface keeps 5-bit colours as k x 8 / 255 (accurate blending).
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) vram[y * 1024 + 64 + x] = x < 160 ? 0x001F : 0x7FFF;
  // The picture is in place before start-up, which queues all of VRAM for upload, so no transfer
  // is needed.
  GL_BACKEND.init(vram.data());
  ASSERT_EQ(start(), 1);
  // A loaded X server may show the window's first frames late, and a frame
  // drawn before the window took its final size.
  auto shown = [this] {
    return window_pixel(window_, 100, 240) == 0xF80000u && window_pixel(window_, 540, 240) == 0xF8F8F8u;
  };
  // Up to 250 tries 20 ms apart, about five seconds. The checks after the loop read the pixels
  // again, so running out of tries fails with the colour actually seen.
  for (int i = 0; i < 250 && !shown(); ++i) {
    gl_renderer_invalidate_present();
    gl_renderer_present_vram(64, 0, 320, 240, 0, 1);
    SDL_Delay(20);
  }
  EXPECT_EQ(window_pixel(window_, 100, 240), 0xF80000u);
  EXPECT_EQ(window_pixel(window_, 540, 240), 0xF8F8F8u);
  for (int i = 0; i < 250 && window_pixel(window_, 100, 240) != 0x000000u; ++i) {
    gl_renderer_present_blank();
    SDL_Delay(20);
  }
  EXPECT_EQ(window_pixel(window_, 100, 240), 0x000000u);
  // The local vram array is about to be destroyed, and the global drawing state must not keep its
  // address.
  gl_draw.vram = nullptr;
}

}  // namespace
