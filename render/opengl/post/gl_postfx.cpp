// render/opengl/post/gl_postfx.cpp — the post-effect chain runner: up to four
// stages (bloom, the player's preset, fxaa, fxaa_hq) over the presented
// rectangle of the window, each a parsed chain whose passes draw into
// intermediate textures and whose last pass writes the rectangle back.
//
// Index: the pass program text; source slots and the surfaces they name;
// mask and depth preparation; one pass; one stage; postfx_present; release.
//
// Intermediate textures, framebuffers and programs are made lazily and kept
// until a size changes or the stage is released; generated frames skip the
// passes marked "reuse".
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag/log.h"
#include "render/opengl/draw_state/gl_draw_passes.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/post/gl_post.h"
#include "render/opengl/shaders/gl_shader_text.h"
#include "render/opengl/wide/gl_wide.h"

// Runs the effect chains over the picture already drawn in the window's framebuffer. The presenter
// notes its source surfaces first, then postfx_present saves GL state, visits the stages in index
// order and restores that state; each stage reads the window as the one before it left it. Passes
// build their programs and surfaces at first use and hand pictures on through textures, the last
// pass drawing into the window. Mask and depth are extracted from the noted surfaces at most once
// per present and shared by the stages that read them.
GlPostState glpost = [] {
  GlPostState s{};
  s.bloom_thr = 0.55f;
  // Equals neither 0 nor 1, so the first present with a hook in place passes the wish on even when
  // it is "off".
  s.proj_sent = -1;
  return s;
}();

namespace {

constexpr int kMinRect = 8;
constexpr int kErrBytes = 256;

// Stands before each pass body, which can use these names without declaring them. A uniform the
// body leaves unused gets location -1, and set_uniforms skips it.
const char *const kContractHead = R"(#version 330
in vec2 v_uv;
out vec4 o;
uniform vec2 u_rcp;
uniform vec2 u_size;
uniform ivec2 u_org;
uniform float u_time;
uniform vec4 u_proj;
)";

// Writes one constant. extract_mask draws with it twice, and only the stencil test tells the two
// draws apart.
const char *const kMaskFs = R"(#version 330
uniform float u_v;
out vec4 o;
void main() { o = vec4(u_v, 0.0, 0.0, 1.0); }
)";

// Nearest fetch of a source-surface area onto window pixels, rows flipped
// from the surface's top-down order to the window's bottom-up order.
const char *const kMapHead = R"(#version 330
uniform sampler2D u_src;
uniform vec4 u_area;
uniform vec2 u_cols;
uniform float u_h;
out vec4 o;
ivec2 qv_src() {
  float fx = gl_FragCoord.x - u_cols.x, fy = gl_FragCoord.y;
  int sx = int(u_area.x + floor(fx * (u_area.z - u_area.x) / (u_cols.y - u_cols.x)));
  int sy = int(u_area.y + floor((u_h - fy) * (u_area.w - u_area.y) / u_h));
  return ivec2(sx, sy);
}
)";
const std::string kMaskMapFs = std::string(kMapHead) + R"(
void main() { o = vec4(texelFetch(u_src, qv_src(), 0).r, 0.0, 0.0, 1.0); }
)";
// Console depth units: 0 for the background and 2D drawing (far plane, or
// the middle depth 2D primitives are drawn at).
const std::string kDepthMapFs = std::string(kMapHead) + R"(
void main() {
  float d = texelFetch(u_src, qv_src(), 0).r;
  float z = (d >= 0.999999 || abs(d - 0.5) < 0.000001) ? 0.0 : 256.0 / max(1.0 - d, 0.000001) - 256.0;
  o = vec4(z, 0.0, 0.0, 1.0);
}
)";

// The clamp keeps the index inside the table: a count of 0 gives float and 5 gives vec4.
const char *uniform_type(int count) {
  static const char *const kTypes[] = {"float", "vec2", "vec3", "vec4"};
  return kTypes[std::clamp(count, 1, 4) - 1];
}

// ---- the pass program text ----

// Contract head, samplers, the preset uniforms the body does not declare,
// then the body; null when no memory.
char *pass_text(const PostEffectPass &ps) {
  const size_t body = std::strlen(ps.shader);
  // Sets aside 64 bytes for each declaration and 512 for the head and the terminator, on top of
  // the body.
  const size_t cap = body + 64 * size_t(ps.input_count + ps.uniform_count) + 512;
  char *t = static_cast<char *>(std::malloc(cap));
  if (!t) return nullptr;
  size_t n = size_t(std::snprintf(t, cap, "%s", kContractHead));
  for (int k = 0; k < ps.input_count; ++k)
    n += size_t(std::snprintf(t + n, cap - n, "uniform sampler2D %s;\n", ps.inputs[k].sampler));
  // A declaration line takes at most 88 bytes: "uniform ", 79 characters of decl and a newline.
  // Stopping at 96 left therefore never cuts one.
  for (int k = 0; k < ps.uniform_count && cap - n > 96; ++k) {
    char decl[80];
    std::snprintf(decl, sizeof decl, "%s %s;", uniform_type(ps.uniforms[k].count), ps.uniforms[k].name);
    // A second declaration is avoided by searching the body for the exact text: "uniform float
    // u_thr;" contains "float u_thr;", so nothing is added for u_thr.
    if (!std::strstr(ps.shader, decl)) n += size_t(std::snprintf(t + n, cap - n, "uniform %s\n", decl));
  }
  std::snprintf(t + n, cap - n, "%s", ps.shader);
  // Allocated with malloc; the caller frees it.
  return t;
}

// ---- source slots ----

GLuint renderbuffer_of(GLuint fbo) {
  // Finds the surface's renderbuffer by comparing framebuffer names with those the renderer keeps.
  // Zero is turned away first so it cannot match an entry whose name is 0, and an unknown
  // framebuffer also yields 0.
  if (!fbo) return 0;
  if (fbo == gl_renderer.obj.hr_fbo) return gl_renderer.obj.hr_rb;
  for (int i = 0; i < s_hiw_n && i < kGlHiwTilesMax; ++i)
    if (s_hiw_t[i].framebuffer == fbo) return s_hiw_t[i].renderbuffer;
  for (int i = 0; i < kGlWideSlots; ++i)
    if (gl_wide.fbo[i] == fbo) return gl_wide.rb[i];
  return 0;
}

GLint tex_level0(GLuint tex, GLenum what) {
  GLint v = 0;
  // Leaves the active unit with no 2D texture bound, so a caller must not count on its earlier
  // binding.
  glBindTexture(GL_TEXTURE_2D, tex);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &v);
  glBindTexture(GL_TEXTURE_2D, 0);
  return v;
}

}  // namespace

// Source units to texture pixels, rounded.
void pfx_rect_px(GLuint tex, float sw, float sh, int x, int y, int w, int h, int out[4], int *tw, int *th) {
  *tw = tex_level0(tex, GL_TEXTURE_WIDTH);
  *th = tex_level0(tex, GL_TEXTURE_HEIGHT);
  // A source 640 units wide in a texture of 1280 pixels gives a factor of 2, so x 10 with width
  // 100 becomes columns 20 to 220. Both edges are rounded, not the width, so rectangles that touch
  // still share an edge. sw and sh must not be zero, which note_slot checks first.
  const float kx = float(*tw) / sw, ky = float(*th) / sh;
  out[0] = int(std::lround(float(x) * kx));
  out[1] = int(std::lround(float(y) * ky));
  out[2] = int(std::lround(float(x + w) * kx));
  out[3] = int(std::lround(float(y + h) * ky));
}

namespace {

bool note_slot(PfxSourceSlot &s, GLuint fbo, GLuint tex, float tw, float th, int x, int y, int w, int h) {
  // Cleared before the checks, so a refused note leaves an invalid slot and not the previous
  // picture's.
  s = PfxSourceSlot{};
  // Without a stage that wants mask or depth the note is refused early, which spares the texture
  // size queries. The negated comparisons turn away NaN as well as zero and negative sizes.
  if (!(s_bcls_on || glpost.depth_on) || !fbo || !tex || !(tw > 0) || !(th > 0) || w <= 0 || h <= 0) return false;
  s.rb = renderbuffer_of(fbo);
  if (!s.rb) return false;
  int r[4];
  pfx_rect_px(tex, tw, th, x, y, w, h, r, &s.tw, &s.th);
  s.fbo = fbo;
  s.x0 = r[0];
  s.y0 = r[1];
  s.x1 = r[2];
  s.y1 = r[3];
  // The whole rectangle width by default; postfx_note_center narrows it afterwards.
  s.cx0 = 0.0f;
  s.cx1 = 1.0f;
  s.valid = s.tw > 0 && s.th > 0;
  return s.valid;
}

// ---- mask and depth ----

bool helper_programs() {
  // A failed build is remembered until postfx_release_objects, so the programs are not compiled
  // again at every present.
  if (glpost.progs_failed) return false;
  if (glpost.mask_prog && glpost.mask_map_prog && glpost.depth_map_prog) return true;
  glpost.mask_prog = build_program(kGlFullscreenVertexText, kMaskFs);
  glpost.mask_map_prog = build_program(kGlFullscreenVertexText, kMaskMapFs.c_str());
  glpost.depth_map_prog = build_program(kGlFullscreenVertexText, kDepthMapFs.c_str());
  if (!glpost.mask_prog || !glpost.mask_map_prog || !glpost.depth_map_prog) {
    glpost.progs_failed = 1;
    return false;
  }
  glpost.mask_v = p_glGetUniformLocation(glpost.mask_prog, "u_v");
  // Same order as the "which" argument of prepare and map_slot: 0 mask, 1 depth.
  const GLuint maps[2] = {glpost.mask_map_prog, glpost.depth_map_prog};
  for (int i = 0; i < 2; ++i) {
    glpost.map_src[i] = p_glGetUniformLocation(maps[i], "u_src");
    glpost.map_area[i] = p_glGetUniformLocation(maps[i], "u_area");
    glpost.map_cols[i] = p_glGetUniformLocation(maps[i], "u_cols");
    glpost.map_h[i] = p_glGetUniformLocation(maps[i], "u_h");
  }
  return true;
}

// The renderbuffer belongs to the source surface and is only attached here, so it is forgotten and
// not deleted.
void free_extract(PfxExtract &e) {
  if (e.fbo) p_glDeleteFramebuffers(1, &e.fbo);
  if (e.tex) glDeleteTextures(1, &e.tex);
  e = PfxExtract{};
}

// The slot's mask: 1 where the surface's stencil bit 2 marks a bloom source.
bool extract_mask(const PfxSourceSlot &s, PfxExtract &e) {
  // The source's own renderbuffer is attached to this framebuffer so its stencil can be tested in
  // place. A different renderbuffer therefore needs a new framebuffer even when the size is
  // unchanged.
  if (e.rb != s.rb || e.w != s.tw || e.h != s.th || !e.fbo) {
    free_extract(e);
    pfx_tex_alloc(&e.tex, s.tw, s.th, -1, 1);
    if (!make_fbo(&e.fbo, e.tex, s.rb)) {
      free_extract(e);
      return false;
    }
    e.rb = s.rb;
    e.w = s.tw;
    e.h = s.th;
  }
  p_glBindFramebuffer(GL_FRAMEBUFFER, e.fbo);
  // Limits both draws to the presented area; texels outside it are not written, and map_slot does
  // not read them.
  glViewport(s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0);
  p_glUseProgram(glpost.mask_prog);
  p_glBindVertexArray(gl_renderer.obj.empty_vao);
  // The first draw sets the area to 0 with the stencil test off, wiping the marks of the previous
  // picture.
  p_glUniform1f(glpost.mask_v, 0.0f);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glEnable(GL_STENCIL_TEST);
  // Only bit 2 is compared: a stencil value of 3 passes and 1 does not. The keep operations leave
  // the surface's stencil as the renderer wrote it.
  glStencilFunc(GL_EQUAL, 2, 2);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  p_glUniform1f(glpost.mask_v, 1.0f);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisable(GL_STENCIL_TEST);
  return true;
}

// The slot's depth copied into a depth-stencil texture of its size.
bool extract_depth(const PfxSourceSlot &s, PfxExtract &e) {
  // Depth is copied by a blit and the source's renderbuffer is not attached, so only the size
  // decides whether the copy can be reused.
  if (e.w != s.tw || e.h != s.th || !e.fbo) {
    free_extract(e);
    glGenTextures(1, &e.tex);
    glBindTexture(GL_TEXTURE_2D, e.tex);
    // A depth blit needs the same format on both sides, so this must match the depth format of the
    // source surfaces.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, s.tw, s.th, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    p_glGenFramebuffers(1, &e.fbo);
    p_glBindFramebuffer(GL_FRAMEBUFFER, e.fbo);
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, e.tex, 0);
    // There is no colour attachment, so drawing and reading colour are switched off to keep the
    // framebuffer complete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    e.w = s.tw;
    e.h = s.th;
  }
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, e.fbo);
  // The whole surface is copied at its own size, so the slot's area coordinates hold in the copy
  // too. Depth can only be blitted with nearest filtering.
  p_glBlitFramebuffer(0, 0, s.tw, s.th, 0, 0, s.tw, s.th, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

void map_slot(int which, GLuint src_tex, const PfxSourceSlot &s, int c0, int c1, int h) {
  // Empty columns have nothing to draw, and the shader divides by their width.
  if (c1 <= c0) return;
  glViewport(c0, 0, c1 - c0, h);
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, src_tex);
  p_glUniform1i(glpost.map_src[which], 0);
  // Area and columns together define the mapping. With source columns 0 to 320 shown on window
  // columns 0 to 640, the fragment at 5.5 reads texel floor(5.5 * 320 / 640) = 2. Rows count from
  // the top: in a height of 480 over 240 source rows, the top fragment at 479.5 reads row 0.
  p_glUniform4f(glpost.map_area[which], float(s.x0), float(s.y0), float(s.x1), float(s.y1));
  p_glUniform2f(glpost.map_cols[which], float(c0), float(c1));
  p_glUniform1f(glpost.map_h[which], float(h));
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Prepares the window-sized mask (which 0) or depth (1) for a rectangle of
// w x h; 1 when it holds a valid picture.
bool prepare(int which, int fresh, int w, int h) {
  if (!helper_programs()) return false;
  PfxSurface &t = which ? glpost.depth : glpost.mask;
  int &ok = which ? glpost.depth_ok : glpost.mask_ok;
  if (t.w != w || t.h != h || !t.fbo) {
    // Depth needs the float format because its values go far past 1: a stored depth of 0.75 maps
    // to 256 / 0.25 - 256 = 768.
    pfx_tex_alloc(&t.tex, w, h, which ? -2 : -1, 1);
    if (!t.fbo && !make_fbo(&t.fbo, t.tex, 0)) return false;
    if (t.fbo) {
      p_glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
      p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
    }
    t.w = w;
    t.h = h;
    // The new storage holds no picture yet, so stages that need it must wait for a successful
    // fill.
    ok = 0;
  }
  // A frame that is not fresh, or has no noted source, keeps the picture of an earlier present if
  // there is one.
  if (!fresh || !glpost.src[0].valid) return ok != 0;
  PfxExtract *ex = which ? glpost.sdepth : glpost.smask;
  bool got[2] = {false, false};
  for (int i = 0; i < 2; ++i)
    if (glpost.src[i].valid) got[i] = which ? extract_depth(glpost.src[i], ex[i]) : extract_mask(glpost.src[i], ex[i]);
  if (!got[0]) return ok != 0;
  p_glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  p_glUseProgram(which ? glpost.depth_map_prog : glpost.mask_map_prog);
  p_glBindVertexArray(gl_renderer.obj.empty_vao);
  // Slot 0 fills the full width first and the centre then overwrites its own columns; the other
  // order would bury the centre.
  map_slot(which, ex[0].tex, glpost.src[0], 0, w, h);
  if (got[1]) {
    const PfxSourceSlot &c = glpost.src[1];
    // Fractions 0.125 and 0.875 of a width of 640 give columns 80 to 560.
    map_slot(which, ex[1].tex, c, int(std::lround(c.cx0 * float(w))), int(std::lround(c.cx1 * float(w))), h);
  }
  ok = 1;
  return true;
}

// ---- one pass ----

void free_surface(PfxSurface &s) {
  if (s.fbo) p_glDeleteFramebuffers(1, &s.fbo);
  if (s.tex) glDeleteTextures(1, &s.tex);
  s = PfxSurface{};
}

// A texture with a framebuffer of w x h, (re)made when the size changed;
// fresh reports a new one.
bool ensure_surface(PfxSurface &s, int w, int h, int kind, int nearest, bool *fresh = nullptr) {
  if (fresh) *fresh = false;
  // Only the size is compared, so a surface must keep the same kind and filter for as long as it
  // lives. Passes meet this because releasing the stage frees their surfaces along with the chain.
  if (s.fbo && s.w == w && s.h == h) return true;
  free_surface(s);
  pfx_tex_alloc(&s.tex, w, h, kind, nearest);
  if (!make_fbo(&s.fbo, s.tex, 0)) {
    free_surface(s);
    return false;
  }
  s.w = w;
  s.h = h;
  if (fresh) *fresh = true;
  return true;
}

bool build_pass(PfxStage &st, int stage_index, int i) {
  // Counts attempts, including those that fail to compile.
  ++glpost.builds;
  const PostEffectPass &ps = st.chain.passes[i];
  char *text = pass_text(ps);
  const GLuint prog = text ? build_program_ex(kGlPresentVertexText, text, 0) : 0;
  std::free(text);
  if (!prog) {
    psx_log_out(QV_LOG "post effect '%s' pass '%s' did not compile; effect off\n", st.chain.name, ps.name);
    if (stage_index == kPfxStageUser)
      std::snprintf(glpost.user_status, sizeof glpost.user_status, "pass '%s' did not compile", ps.name);
    // One broken pass turns the whole stage off until it is released, so neither the compile nor
    // the log line repeats at every frame.
    st.failed = 1;
    return false;
  }
  st.program[i] = prog;
  PfxPassLocs &l = st.loc[i];
  l.rcp = p_glGetUniformLocation(prog, "u_rcp");
  l.size = p_glGetUniformLocation(prog, "u_size");
  l.org = p_glGetUniformLocation(prog, "u_org");
  l.uv_rect = p_glGetUniformLocation(prog, "u_uv_rect");
  l.time = p_glGetUniformLocation(prog, "u_time");
  l.proj = p_glGetUniformLocation(prog, "u_proj");
  // Unused slots get -1 because 0, the value of a cleared record, is a valid uniform location.
  for (int k = 0; k < kPfxMaxInputs; ++k)
    l.sampler[k] = k < ps.input_count ? p_glGetUniformLocation(prog, ps.inputs[k].sampler) : -1;
  for (int k = 0; k < kPfxMaxUniforms; ++k)
    l.uniform[k] = k < ps.uniform_count ? p_glGetUniformLocation(prog, ps.uniforms[k].name) : -1;
  return true;
}

void projection(float aspect, float out[4]) {
  // These values stand when the host has no read hook: plane distance 256 and a centre of 160, 120
  // in 16.16 fixed point.
  GTEPostfxProjection p{256, 160 << 16, 120 << 16};
  if (g_gl_host_hooks.postfx_projection_read) g_gl_host_hooks.postfx_projection_read(&p);
  const float h = float(p.h), ofx = float(p.ofx) / 65536.0f, ofy = float(p.ofy) / 65536.0f;
  // A distance of 256 gives 240 / 256 = 0.9375, the same as the fallback that avoids dividing by
  // zero.
  out[0] = h > 0.0f ? 240.0f / h : 0.9375f;
  // Horizontal centre as a fraction of the width. At aspect 4/3 the picture is 320 units wide, so
  // an offset of 176 gives 0.5 + 16 / 320 = 0.55.
  out[1] = 0.5f + (ofx - 160.0f) / (240.0f * aspect);
  // The offset counts down from the top while window coordinates count up, hence the subtraction
  // from 1.
  out[2] = ofy > 0.0f ? 1.0f - ofy / 240.0f : 0.5f;
  out[3] = aspect;
}

// The pass's inputs that come from the window (a copy, or a scaled blit)
// and its history surface; false when a surface could not be made and the
// pass is skipped.
bool prepare_inputs(PfxStage &st, int i, int x, int y, int w, int h, int ow, int oh, bool &copied) {
  const PostEffectPass &ps = st.chain.passes[i];
  for (int k = 0; k < ps.input_count; ++k) {
    const int src = ps.inputs[k].source;
    // The window is copied once per stage, at the first pass that asks, and later passes of the
    // stage share that copy.
    if (src == kPfxSrcSource && !copied) {
      if (glpost.copy.w != w || glpost.copy.h != h || !glpost.copy.tex) {
        pfx_tex_alloc(&glpost.copy.tex, w, h, 0, 0);
        glpost.copy.w = w;
        glpost.copy.h = h;
      }
      // The copy reads from the bound read framebuffer, which an earlier pass may have left on one
      // of its own surfaces.
      p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
      glBindTexture(GL_TEXTURE_2D, glpost.copy.tex);
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, w, h);
      copied = true;
    } else if (src == kPfxSrcSourceDown) {
      if (!ensure_surface(st.down[i], ow, oh, 0, 0)) return false;
      p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
      p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, st.down[i].fbo);
      // Scales the window straight to this pass's size, with no full-size copy in between.
      p_glBlitFramebuffer(x, y, x + w, y + h, 0, 0, ow, oh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
  }
  if (st.uses_history[i]) {
    bool fresh = false;
    if (!ensure_surface(st.history[i], ow, oh, ps.format, ps.filter, &fresh)) return false;
    // New storage has undefined contents, so the first frame would otherwise blend in garbage.
    if (fresh) {
      p_glBindFramebuffer(GL_FRAMEBUFFER, st.history[i].fbo);
      glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  }
  return true;
}

void bind_inputs(PfxStage &st, int i) {
  const PostEffectPass &ps = st.chain.passes[i];
  const PfxPassLocs &l = st.loc[i];
  for (int k = 0; k < ps.input_count; ++k) {
    const int src = ps.inputs[k].source;
    GLuint tex = 0;
    switch (src) {
      case kPfxSrcSource: tex = glpost.copy.tex; break;
      case kPfxSrcSourceDown: tex = st.down[i].tex; break;
      case kPfxSrcMask: tex = glpost.mask.tex; break;
      case kPfxSrcDepth: tex = glpost.depth.tex; break;
      case kPfxSrcHistory: tex = st.history[i].tex; break;
      // A source of zero or more is the index of the pass whose output is read; other negative
      // values bind no texture.
      default: tex = src >= 0 ? st.out[src].tex : 0; break;
    }
    p_glActiveTexture(GLenum(GL_TEXTURE0 + k));
    glBindTexture(GL_TEXTURE_2D, tex);
    if (l.sampler[k] >= 0) p_glUniform1i(l.sampler[k], k);
  }
}

// The built-in uniforms, then the preset's own with their live values.
void set_uniforms(PfxStage &st, int i, bool last, int x, int y, int w, int h, int ow, int oh) {
  const PostEffectPass &ps = st.chain.passes[i];
  const PfxPassLocs &l = st.loc[i];
  if (l.rcp >= 0) p_glUniform2f(l.rcp, 1.0f / float(ow), 1.0f / float(oh));
  if (l.size >= 0) p_glUniform2f(l.size, float(ow), float(oh));
  // In the window, fragment coordinates start at the window's corner, so the last pass needs the
  // rectangle's origin to subtract. Intermediate surfaces start at 0, 0.
  if (l.org >= 0) p_glUniform2i(l.org, last ? x : 0, last ? y : 0);
  // The division is done in double and narrowed last, as raw counter values are too large for a
  // float to hold exactly.
  if (l.time >= 0)
    p_glUniform1f(l.time, float(double(SDL_GetPerformanceCounter() - st.start_counter) /
                                double(SDL_GetPerformanceFrequency())));
  if (l.proj >= 0) {
    float p[4];
    projection(float(w) / float(h), p);
    p_glUniform4f(l.proj, p[0], p[1], p[2], p[3]);
  }
  for (int k = 0; k < ps.uniform_count; ++k) {
    if (l.uniform[k] < 0) continue;
    const PostEffectUniform &u = ps.uniforms[k];
    // Starts from the preset's values; the lookup overwrites them only when a live value of that
    // name exists.
    float v[4] = {u.v[0], u.v[1], u.v[2], u.v[3]};
    pfx_live_lookup(u.name, v);
    // The preset's count picks the call, so a live value set with four numbers has the surplus
    // ignored.
    switch (u.count) {
      case 1: p_glUniform1f(l.uniform[k], v[0]); break;
      case 2: p_glUniform2f(l.uniform[k], v[0], v[1]); break;
      case 3: p_glUniform3f(l.uniform[k], v[0], v[1], v[2]); break;
      default: p_glUniform4f(l.uniform[k], v[0], v[1], v[2], v[3]); break;
    }
  }
}

// Runs pass i; false when the stage failed.
bool run_pass(PfxStage &st, int stage_index, int i, int real, int x, int y, int w, int h, bool &copied) {
  const PostEffectPass &ps = st.chain.passes[i];
  const bool last = i == st.chain.pass_count - 1;
  if (!st.program[i] && !build_pass(st, stage_index, i)) return false;
  // Never below one pixel: a width of 5 at scale 0.125 would truncate to 0. The last pass ignores
  // its scale, since it must cover the rectangle.
  const int ow = last ? w : std::max(1, int(float(w) * ps.scale));
  const int oh = last ? h : std::max(1, int(float(h) * ps.scale));
  // On generated frames a marked pass keeps its earlier output if the size still fits. The last
  // pass has no output surface, so it is drawn every time.
  if (!real && ps.generated && st.out[i].fbo && st.out[i].w == ow && st.out[i].h == oh) {
    ++glpost.reused;
    return true;
  }
  // Returning true skips only this pass; false is kept for a failed program, which ends the stage.
  if (!last && !ensure_surface(st.out[i], ow, oh, ps.format, ps.filter)) return true;
  if (!prepare_inputs(st, i, x, y, w, h, ow, oh, copied)) return true;
  if (last) {
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(x, y, w, h);
  } else {
    p_glBindFramebuffer(GL_FRAMEBUFFER, st.out[i].fbo);
    glViewport(0, 0, ow, oh);
  }
  p_glUseProgram(st.program[i]);
  bind_inputs(st, i);
  set_uniforms(st, i, last, x, y, w, h, ow, oh);
  if (ps.blend) {
    // Screen: the glow lightens the window; its alpha stays.
    glEnable(GL_BLEND);
    // Colour becomes src + dst * (1 - src): 0.5 over 0.5 gives 0.75, and the sum cannot pass 1
    // while both stay within 0 to 1.
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    p_glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ZERO, GL_ONE);
  }
  if (st.loc[i].uv_rect >= 0) p_glUniform4f(st.loc[i].uv_rect, 0.0f, 1.0f, 1.0f, 0.0f);
  p_glBindVertexArray(gl_renderer.obj.present_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisable(GL_BLEND);
  // Done after the draw, so the pass has read the previous result and not its own. Generated
  // frames are left out, so history advances only with real ones.
  if (real && st.uses_history[i]) {
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, last ? 0 : st.out[i].fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, st.history[i].fbo);
    const int sx = last ? x : 0, sy = last ? y : 0;
    p_glBlitFramebuffer(sx, sy, sx + ow, sy + oh, 0, 0, ow, oh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  return true;
}

bool stage_visited(int i, int real) {
  switch (i) {
    case kPfxStageBloom: return glpost.bloom > 0.0f;
    case kPfxStageUser: return glpost.user_path[0] != 0;
    // Anti-aliasing runs on real frames only, whereas bloom and the preset are also visited for
    // generated ones.
    case kPfxStageFxaa: return glpost.post_aa == 1 && real;
    default: return glpost.post_aa == 2 && real;
  }
}

void run_stage(int index, int fresh, int real, int x, int y, int w, int h, bool &mask_done, bool &depth_done,
               bool &copied) {
  PfxStage &st = glpost.stage[index];
  if (st.failed) return;
  if (!st.loaded && !pfx_stage_load(index)) return;
  if (st.chain.uses_mask) {
    if (!mask_done) {
      // Marked before the attempt, so later stages of this present do not repeat one that failed.
      mask_done = true;
      prepare(0, fresh, w, h);
    }
    // Tests the stored state and not the result of this attempt, so a picture kept from an earlier
    // present is enough.
    if (!glpost.mask_ok) return;
  }
  if (st.chain.uses_depth) {
    if (!depth_done) {
      depth_done = true;
      prepare(1, fresh, w, h);
    }
    if (!glpost.depth_ok) return;
  }
  if (index == kPfxStageBloom) {
    // Written into the chain at each run, so a changed setting takes effect without reloading. A
    // live uniform of the same name still wins in set_uniforms.
    pfx_chain_set_uniform(&st.chain, "u_strength", 1, &glpost.bloom);
    pfx_chain_set_uniform(&st.chain, "u_thr", 1, &glpost.bloom_thr);
  }
  // Zero means not started yet; u_time therefore counts from the stage's first run and starts over
  // after a release.
  if (!st.start_counter) st.start_counter = SDL_GetPerformanceCounter();
  for (int i = 0; i < st.chain.pass_count; ++i)
    if (!run_pass(st, index, i, real, x, y, w, h, copied)) break;
  // Counts down so that unit 0 is the active one when the loop ends.
  for (int k = 3; k >= 0; --k) {
    p_glActiveTexture(GLenum(GL_TEXTURE0 + k));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  p_glBindVertexArray(0);
  p_glUseProgram(0);
  // The counters count runs of a stage, not its single passes.
  if (index == kPfxStageBloom) ++glpost.bloom_passes;
  if (index >= kPfxStageFxaa) ++glpost.paa_passes;
}

}  // namespace

int postfx_any_on(void) { return glpost.bloom > 0.0f || glpost.user_path[0] || glpost.post_aa == 1 || glpost.post_aa == 2; }

void postfx_note_source(GLuint fbo, GLuint tex, float tw, float th, int x, int y, int w, int h) {
  // Forgets the centre of the previous picture, so postfx_note_center must come after this call.
  glpost.src[1] = PfxSourceSlot{};
  note_slot(glpost.src[0], fbo, tex, tw, th, x, y, w, h);
}

void postfx_note_center(GLuint fbo, GLuint tex, float tw, float th, int x, int y, int w, int h, float col0,
                        float col1) {
  if (!note_slot(glpost.src[1], fbo, tex, tw, th, x, y, w, h)) return;
  // Set only after the slot is accepted, because note_slot resets the columns to the full width.
  glpost.src[1].cx0 = col0;
  glpost.src[1].cx1 = col1;
}

void pfx_tex_alloc(GLuint *texture, int w, int h, int kind, int nearest) {
  // An existing name is kept and only its storage redefined.
  if (!*texture) glGenTextures(1, texture);
  glBindTexture(GL_TEXTURE_2D, *texture);
  switch (kind) {
    case 1: glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr); break;
    case -2: glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, w, h, 0, GL_RED, GL_FLOAT, nullptr); break;
    case -1: glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr); break;
    default: glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); break;
  }
  const GLint f = nearest ? GL_NEAREST : GL_LINEAR;
  // Only level 0 exists, and the default minifying filter expects mipmaps, with which the texture
  // would be incomplete and not sample properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void postfx_present(int fresh, int real, int x, int y, int w, int h) {
  int ww = 0, wh = 0;
  if (gl_renderer.win) SDL_GetWindowSizeInPixels(gl_renderer.win, &ww, &wh);
  // Clips the rectangle in place; the chain below works on the visible part alone.
  gl_clip_rect(ww, wh, &x, &y, &w, &h);
  if (!gl_renderer.ctx || w < kMinRect || h < kMinRect) {
    // prepare looks at slot 0 before it uses either slot, so clearing this one is enough to drop
    // the notes.
    glpost.src[0].valid = 0;
    return;
  }
  const GLboolean blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST),
                  scissor = glIsEnabled(GL_SCISSOR_TEST), stencil = glIsEnabled(GL_STENCIL_TEST);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  // Catches up when the host installed its hook after the wish was recorded.
  if (glpost.proj_sent != glpost.proj_wanted && g_gl_host_hooks.postfx_projection_enable)
    pfx_projection_publish(glpost.proj_wanted);
  // These two last for the whole present, since the sources do not change between stages.
  bool mask_done = false, depth_done = false;
  for (int i = 0; i < kPfxStages; ++i) {
    if (!stage_visited(i, real)) continue;
    // Reset for each stage: the stage before has changed the window, so its copy is out of date.
    bool copied = false;
    run_stage(i, fresh, real, x, y, w, h, mask_done, depth_done, copied);
  }
  // Notes serve one present. Without a new one, the next run falls back on the stored mask and
  // depth.
  glpost.src[0].valid = glpost.src[1].valid = 0;
  if (blend) glEnable(GL_BLEND);
  if (depth) glEnable(GL_DEPTH_TEST);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  if (stencil) glEnable(GL_STENCIL_TEST);
  glViewport(vp[0], vp[1], vp[2], vp[3]);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  p_glActiveTexture(GL_TEXTURE0);
}

// No scene timer query is taken around the chain.
void postfx_end_scene_timer(void) {}

void pfx_stage_release(int index, int context_current) {
  PfxStage &st = glpost.stage[index];
  // Without a context the GL names are only forgotten, as no GL call may be made.
  if (context_current) {
    for (int i = 0; i < kPfxMaxPasses; ++i) {
      if (st.program[i] && p_glDeleteProgram) p_glDeleteProgram(st.program[i]);
      free_surface(st.out[i]);
      free_surface(st.down[i]);
      free_surface(st.history[i]);
    }
  }
  // The chain must be freed before the record is cleared, which would lose its pointers. Clearing
  // also resets the loaded and failed marks, so the next run loads the stage afresh.
  pfx_chain_free(&st.chain);
  std::memset(&st, 0, sizeof st);
}

void postfx_release_objects(int context_current) {
  for (int i = 0; i < kPfxStages; ++i) pfx_stage_release(i, context_current);
  if (context_current) {
    free_surface(glpost.copy);
    free_surface(glpost.mask);
    free_surface(glpost.depth);
    for (int i = 0; i < 2; ++i) {
      free_extract(glpost.smask[i]);
      free_extract(glpost.sdepth[i]);
    }
    const GLuint progs[3] = {glpost.mask_prog, glpost.mask_map_prog, glpost.depth_map_prog};
    for (GLuint p : progs)
      if (p && p_glDeleteProgram) p_glDeleteProgram(p);
  }
  // Repeated for the case without a context, where nothing above has reset these records.
  glpost.copy = glpost.mask = glpost.depth = PfxSurface{};
  for (int i = 0; i < 2; ++i) glpost.smask[i] = glpost.sdepth[i] = PfxExtract{};
  glpost.src[0] = glpost.src[1] = PfxSourceSlot{};
  glpost.mask_prog = glpost.mask_map_prog = glpost.depth_map_prog = 0;
  glpost.mask_ok = glpost.depth_ok = 0;
  // Gives helper_programs another try, for instance in a new context.
  glpost.progs_failed = 0;
}
