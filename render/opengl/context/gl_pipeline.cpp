// render/opengl/context/gl_pipeline.cpp — programs, textures, renderbuffers,
// framebuffers and vertex arrays of the immediate pipeline.
#include "render/opengl/context/gl_pipeline.h"

#include <new>

#include "diag/log.h"
#include "render/opengl/draw_state/gl_vertex.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/prims/gl_texture_quality.h"
#include "render/opengl/shaders/gl_shader_text.h"

namespace {
// Creates the GL objects of the pipeline and stores their names and uniform locations in
// gl_renderer. Each step builds on earlier ones: the raw framebuffer wraps a texture created
// before it, and the placement uniforms are computed from the scale at which the surfaces finally
// fitted. A failing step mostly leaves its objects behind, to go with the context. Surface
// allocation is different: it retries at lower scales, so it deletes each failed attempt itself to
// free the memory.
constexpr int kVramW = 1024, kVramH = 512;
constexpr size_t kConvBytes = 2097152;  // one 1024 x 512 frame of 32-bit texels
constexpr int kHiwScratchEdge = 64;
// The sub-pixel shift is half a surface pixel less 1/64 of a native pixel:
// an edge through a native pixel corner then passes just before the first
// sample centre of that pixel on the surface, never exactly through it.
constexpr float kShiftBias = 0.015625f;

// Applies to whichever texture is bound to GL_TEXTURE_2D, so the caller binds first.
void wrap_clamp() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// A texture with only its wrapping set: filtering is chosen at every draw.
GLuint wrap_only_texture() {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // The default minifying filter of GL expects mipmaps, so until a draw chooses another filter
  // this texture counts as incomplete and cannot be sampled properly.
  wrap_clamp();
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

// A nearest-sampled, edge-clamped texture with storage and no data.
GLuint storage_texture(GLint internal, int w, int h, GLenum format, GLenum type) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  wrap_clamp();
  // With null data the contents are undefined until something is written. A shortage of memory
  // shows up only in glGetError; the name is returned either way.
  glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

// The callers take a zero program as a failed build.
GLuint build(GlProgramId id) {
  const GlProgramSource &src = g_gl_program_sources[id];
  return build_program_ex(src.vertex, src.fragment, src.dual_source);
}

GLint loc(GLuint program, const char *name) { return p_glGetUniformLocation(program, name); }
// A uniform that the program lacks has location -1 and is skipped. The value goes to the program
// in use, so p_glUseProgram must come first.
void set1f(GLint l, float v) {
  if (l >= 0) p_glUniform1f(l, v);
}

// Clearing the name makes a repeated call harmless and keeps a deleted texture from being used
// again.
void delete_texture(GLuint &t) {
  if (t) glDeleteTextures(1, &t);
  t = 0;
}
void delete_fbo(GLuint &f) {
  if (f) p_glDeleteFramebuffers(1, &f);
  f = 0;
}

// Leaves l.bcls alone; gl_bind_program_uniforms fills that one separately.
void lookup_prim(GLuint program, GlPrimLocs &l) {
  l.xoff = loc(program, "u_xoff");
  l.xhalf = loc(program, "u_xhalf");
  l.xscale = loc(program, "u_xscale");
  l.xcenter = loc(program, "u_xcenter");
  l.shift = loc(program, "u_shift");
  l.zbias = loc(program, "u_zbias");
}

// The canonical placement: no native-wide translation or stretch, the
// full-VRAM surface's sub-pixel shift.
void canonical_placement(GLuint program, const GlPrimLocs &l) {
  // The program stays in use on return; gl_bind_program_uniforms unbinds it at its end.
  p_glUseProgram(program);
  set1f(l.xscale, 1.0f);
  set1f(l.xcenter, 0.0f);
  set1f(l.shift, gl_renderer.shift_hr);
  set1f(l.xoff, 0.0f);
  // Half of the 1024 native columns.
  set1f(l.xhalf, 512.0f);
}
}  // namespace

bool gl_build_presentation(void) {
  GlObjects &o = gl_renderer.obj;
  o.present_tex = wrap_only_texture();
  o.present_prog = build(kGlProgPresent);
  o.interp_prog = build(kGlProgInterp);
  // Checked before any lookup, because asking for a uniform of program 0 is a GL error.
  if (!o.present_prog || !o.interp_prog) return false;
  p_glGenVertexArrays(1, &o.present_vao);
  GlPresentLocs &p = gl_renderer.loc.present;
  const GLuint pp = o.present_prog;
  p.tex = loc(pp, "u_tex");
  p.uv_rect = loc(pp, "u_uv_rect");
  p.tex_size = loc(pp, "u_tex_size");
  p.sharp_scale = loc(pp, "u_sharp_scale");
  p.sharp = loc(pp, "u_sharp");
  p.gamma = loc(pp, "u_gamma");
  p.chroma = loc(pp, "u_chroma");
  p.scanline = loc(pp, "u_scanline");
  p.scanline_strength = loc(pp, "u_scanline_strength");
  p.scanline_lines = loc(pp, "u_scanline_lines");
  p.scanline_scale = loc(pp, "u_scanline_scale");
  GlInterpLocs &i = gl_renderer.loc.interp;
  const GLuint ip = o.interp_prog;
  i.scanline = loc(ip, "u_scanline");
  i.scanline_strength = loc(ip, "u_scanline_strength");
  i.scanline_lines = loc(ip, "u_scanline_lines");
  i.scanline_scale = loc(ip, "u_scanline_scale");
  i.prev = loc(ip, "u_prev");
  i.curr = loc(ip, "u_curr");
  i.alpha = loc(ip, "u_alpha");
  i.uv_rect = loc(ip, "u_uv_rect");
  i.blend_mode = loc(ip, "u_blend_mode");
  i.gamma = loc(ip, "u_gamma");
  for (GLuint &t : o.interp_tex) t = wrap_only_texture();
  return true;
}

bool gl_build_programs(void) {
  GlObjects &o = gl_renderer.obj;
  // Restarts the count that gl_allocate_surfaces raises for each scale it gives up.
  gl_renderer.scale_alloc_retries = 0;
  o.geo_prog = build(kGlProgGeo);
  if (!o.geo_prog) return false;
  o.tex_prog = build(kGlProgTex);
  if (!o.tex_prog) return false;
  o.blit_prog = build(kGlProgBlit);
  if (!o.blit_prog) return false;
  o.blit_hi_prog = build(kGlProgBlitHi);
  if (!o.blit_hi_prog) return false;
  o.pack_prog = build(kGlProgPack);
  if (!o.pack_prog) return false;
  o.stencil_prog = build(kGlProgStencil);
  if (!o.stencil_prog) return false;
  // Without exceptions, a lack of memory becomes an ordinary false result. forget_objects frees
  // the buffer.
  gl_renderer.conv = new (std::nothrow) uint8_t[kConvBytes];
  return gl_renderer.conv != nullptr;
}

void gl_create_vram_textures(void) {
  GlObjects &o = gl_renderer.obj;
  o.up_tex = storage_texture(GL_RGBA8, kVramW, kVramH, GL_RGBA, GL_UNSIGNED_BYTE);
  o.raw_tex = storage_texture(GL_R16UI, kVramW, kVramH, GL_RED_INTEGER, GL_UNSIGNED_SHORT);
  // One texel each makes the driver commit both textures now, so their
  // memory counts before the largest surface is sized.
  const uint8_t zero_rgba[4] = {0, 0, 0, 0};
  const uint16_t zero_word = 0;
  // The unpack alignment is global state, so the default of 4 is put back after the two uploads.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, o.up_tex);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, zero_rgba);
  glBindTexture(GL_TEXTURE_2D, o.raw_tex);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, &zero_word);
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Waits until the uploads have really been carried out; otherwise the driver could still be
  // putting off the commitment when the surface is allocated.
  glFinish();
  gl_drain_errors();
}

// Each pass tries one scale and either returns with everything built or deletes its objects and
// goes one lower. Starting at 4x, the surface is tried at 4096 x 2048, then 3072 x 1536, 2048 x
// 1024 and 1024 x 512.
bool gl_allocate_surfaces(void) {
  GlObjects &o = gl_renderer.obj;
  for (;;) {
    const int s = gl_renderer.hr_scale;
    const int w = kVramW * s, h = kVramH * s;
    // Old errors are cleared so that the check below judges this attempt alone.
    gl_drain_errors();
    o.hr_tex = storage_texture(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    // Scratch copies hold at most a 2048-texel square beyond 2x.
    o.scratch_w = s <= 2 ? w : 2048;
    // At 2x the scratch is the full 2048 x 1024. At 3x the surface is 3072 x 1536 and the scratch
    // 2048 x 1536; from 4x on it is 2048 x 2048.
    o.scratch_h = s <= 2 ? h : (h < 2048 ? h : 2048);
    o.scratch_tex = storage_texture(GL_RGBA8, o.scratch_w, o.scratch_h, GL_RGBA, GL_UNSIGNED_BYTE);
    p_glGenRenderbuffers(1, &o.hr_rb);
    p_glBindRenderbuffer(GL_RENDERBUFFER, o.hr_rb);
    p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // One check covers both textures and the renderbuffer, since a GL error stays set until it is
    // read.
    bool ok = glGetError() == GL_NO_ERROR;
    if (ok) {
      ok = make_fbo(&o.hr_fbo, o.hr_tex, o.hr_rb) && make_fbo(&o.scratch_fbo, o.scratch_tex, 0);
      // glGetError stands on the left so that it is called even when a framebuffer was incomplete,
      // which keeps the error from lingering.
      ok = glGetError() == GL_NO_ERROR && ok;
    }
    if (ok) {
      // Holds the scale the storage really has, with 0 meaning no surface.
      gl_renderer.hr_alloc = s;
      return true;
    }
    // The framebuffers go first: a texture or renderbuffer still attached to one can keep its
    // storage after deletion, and the next attempt needs that memory.
    delete_fbo(o.hr_fbo);
    delete_fbo(o.scratch_fbo);
    if (o.hr_rb) p_glDeleteRenderbuffers(1, &o.hr_rb);
    o.hr_rb = 0;
    delete_texture(o.hr_tex);
    delete_texture(o.scratch_tex);
    o.scratch_w = o.scratch_h = 0;
    gl_renderer.hr_alloc = 0;
    if (s <= 1) return false;
    psx_log_out(QV_LOG "GL hr surface %dx%d (%dx) failed to allocate; retrying at %dx\n", w, h, s, s - 1);
    ++gl_renderer.scale_alloc_retries;
    // Both scales change before gl_bind_program_uniforms reads them, so the shifts match the
    // surface that fitted.
    gl_renderer.hr_scale = gl_renderer.out_scale = s - 1;
  }
}

bool gl_build_raw_framebuffer(void) {
  GlObjects &o = gl_renderer.obj;
  if (!make_fbo(&o.raw_fbo, o.raw_tex, 0)) return false;
  if (gl_renderer.hiw) {
    o.hiw_scratch_tex = storage_texture(GL_RGBA8, kHiwScratchEdge, kHiwScratchEdge, GL_RGBA, GL_UNSIGNED_BYTE);
    // Failure here does not fail the step: a zero size records that there is no scratch.
    if (make_fbo(&o.hiw_scratch_fbo, o.hiw_scratch_tex, 0)) {
      o.hiw_scratch_w = o.hiw_scratch_h = kHiwScratchEdge;
    } else {
      // The window works without its scratch, only slower.
      delete_fbo(o.hiw_scratch_fbo);
      delete_texture(o.hiw_scratch_tex);
      o.hiw_scratch_w = o.hiw_scratch_h = 0;
    }
  }
  return true;
}

// Runs after the programs are linked and the surface scale is final. Most locations are only
// stored for later draws; the placement values are also written now, since uniform values stay
// with their program.
void gl_bind_program_uniforms(void) {
  const GlObjects &o = gl_renderer.obj;
  GlLocations &l = gl_renderer.loc;
  l.tex_vram = loc(o.tex_prog, "u_vram");
  l.tex_palette = loc(o.tex_prog, "u_palette");
  l.tex_semipass = loc(o.tex_prog, "u_semipass");
  l.tex_semimode = loc(o.tex_prog, "u_semimode");
  l.tex_maskset = loc(o.tex_prog, "u_maskset");
  l.tex_hd_texture = loc(o.tex_prog, "u_hd_texture");
  l.tex.bcls = loc(o.tex_prog, "u_bcls");
  l.geo.bcls = loc(o.geo_prog, "u_bcls");
  l.geo_badd = loc(o.geo_prog, "u_badd");
  gl_texture_quality_startup();
  l.blit_src = loc(o.blit_prog, "u_src");
  l.blit_pass = loc(o.blit_prog, "u_stp_pass");
  l.blit_maskset = loc(o.blit_prog, "u_maskset");
  l.blit_src_div = loc(o.blit_prog, "u_src_div");
  l.blit_src_off = loc(o.blit_prog, "u_src_off");
  l.bh_src = loc(o.blit_hi_prog, "u_src");
  l.bh_pass = loc(o.blit_hi_prog, "u_stp_pass");
  l.bh_maskset = loc(o.blit_hi_prog, "u_maskset");
  l.bh_src_div = loc(o.blit_hi_prog, "u_src_div");
  l.bh_src_off = loc(o.blit_hi_prog, "u_src_off");
  l.bh_shift = loc(o.blit_hi_prog, "u_shift");
  l.bh_xoff = loc(o.blit_hi_prog, "u_xoff");
  l.bh_xhalf = loc(o.blit_hi_prog, "u_xhalf");
  l.pack_hr = loc(o.pack_prog, "u_hr");
  l.pack_scale = loc(o.pack_prog, "u_scale");
  l.stencil_src = loc(o.stencil_prog, "u_src");
  l.stencil_off = loc(o.stencil_prog, "u_off");

  lookup_prim(o.geo_prog, l.geo);
  lookup_prim(o.tex_prog, l.tex);
  // At 1x this gives 0.5 - 0.015625 = 0.484375, at 4x 0.125 - 0.015625 = 0.109375, in native
  // pixels.
  gl_renderer.shift_hr = 0.5f / float(gl_renderer.hr_scale) - kShiftBias;
  gl_renderer.shift_hi = 0.5f / float(gl_renderer.out_scale) - kShiftBias;
  canonical_placement(o.geo_prog, l.geo);
  canonical_placement(o.tex_prog, l.tex);
  p_glUseProgram(o.blit_prog);
  // Set once here, so its location is not kept. The second blit program has its shift location
  // stored in l.bh_shift instead.
  set1f(loc(o.blit_prog, "u_shift"), gl_renderer.shift_hr);
  p_glUseProgram(0);
}

void gl_create_vertex_arrays(void) {
  GlObjects &o = gl_renderer.obj;
  p_glGenVertexArrays(1, &o.geo_vao);
  // The vertex array records the attribute layout together with the buffer bound at that moment.
  // Both must therefore be bound before the layout call, or the attributes would end up in another
  // array or read another buffer.
  p_glBindVertexArray(o.geo_vao);
  p_glGenBuffers(1, &o.geo_vbo);
  p_glBindBuffer(GL_ARRAY_BUFFER, o.geo_vbo);
  gl_geo_vertex_layout();
  p_glGenVertexArrays(1, &o.tex_vao);
  p_glBindVertexArray(o.tex_vao);
  p_glGenBuffers(1, &o.tex_vbo);
  p_glBindBuffer(GL_ARRAY_BUFFER, o.tex_vbo);
  gl_tex_vertex_layout();
  p_glGenVertexArrays(1, &o.blit_vao);
  p_glBindVertexArray(o.blit_vao);
  p_glGenBuffers(1, &o.blit_vbo);
  p_glBindBuffer(GL_ARRAY_BUFFER, o.blit_vbo);
  // Two packed floats per vertex, 8 bytes apart.
  p_glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  p_glEnableVertexAttribArray(0);
  // Has no attributes: a core profile refuses to draw without a bound vertex array, even when the
  // shader needs no vertex input. The array object itself comes into being at its first bind.
  p_glGenVertexArrays(1, &o.empty_vao);
  p_glBindVertexArray(0);
  p_glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void gl_clear_surface(void) {
  p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  // glClear obeys the scissor and the stencil write mask, so both are opened up first; otherwise
  // part of the surface or some stencil bits would keep undefined contents. Neither is restored
  // here.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glStencilMask(0xFF);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
