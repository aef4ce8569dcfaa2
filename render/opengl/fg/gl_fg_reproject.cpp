// render/opengl/fg/gl_fg_reproject.cpp — the depth reprojection of frame
// generation: a class buffer rendered from each real frame's recorded draws,
// the real pictures warped on a grid of one cell per guest pixel by the
// camera motion at the generated frame's fraction, and a resolve that
// copies what must not move from the real frames.
//
// Index: state; programs; captures of real frames; class buffers; the pass.
//
// Render thread only, with its context current.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/framegen/fg/fg_classify.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/fg/gl_fg.h"
#include "render/opengl/gl_api.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/wide/gl_wide.h"

namespace {

constexpr float kHudTolerance = 24.0f;

const char *const kClassVertex = R"(#version 330
layout(location = 0) in vec4 a_v;  // x, y (class texels), inverse depth, class
layout(location = 1) in float a_view;
uniform vec2 u_size;
out float v_iz;
flat out vec2 v_cv;
void main() {
  float d = a_v.z > 0.0 ? clamp((1.0 / a_v.z) / 262144.0, 0.0, 0.99999) : 0.0;
  gl_Position = vec4(a_v.x / u_size.x * 2.0 - 1.0, a_v.y / u_size.y * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
  v_iz = a_v.z;
  v_cv = vec2(a_v.w, a_view);
}
)";
const char *const kClassFragment = R"(#version 330
in float v_iz;
flat in vec2 v_cv;
out vec4 o;
void main() { o = vec4(v_iz, v_cv.x, v_cv.y, 1.0); }
)";

// One cell per guest pixel; a cell whose corners are not all warpable in
// one view, or that stretches across a depth edge, is discarded.
const char *const kWarpVertex = R"(#version 330
uniform sampler2D u_z;
uniform vec2 u_zsize;
uniform float u_zs;
uniform vec2 u_grid;
uniform vec2 u_size;
uniform vec2 u_ox;
uniform vec4 u_view[4];
uniform vec4 u_M[12];
uniform float u_dbias;
out vec2 v_src;
flat out int v_bad;
vec4 cls(vec2 g) {
  ivec2 t = clamp(ivec2(g * u_zs), ivec2(0), ivec2(u_zsize) - 1);
  return texelFetch(u_z, t, 0);
}
vec3 warp(vec2 g, vec4 c) {
  int view = int(c.b + 0.5);
  float Z = 1.0 / c.r;
  vec2 rel = g - u_ox;
  vec4 V = u_view[view];
  vec3 P = vec3((rel.x - V.x) * Z / V.z, (rel.y - V.y) * Z / V.z, Z);
  vec3 Pt = vec3(dot(u_M[3 * view].xyz, P) + u_M[3 * view].w, dot(u_M[3 * view + 1].xyz, P) + u_M[3 * view + 1].w,
                 dot(u_M[3 * view + 2].xyz, P) + u_M[3 * view + 2].w);
  Pt.z = max(Pt.z, max(16.0, 0.25 * Z));
  return vec3(V.z * Pt.x / Pt.z + V.x + u_ox.x, V.z * Pt.y / Pt.z + V.y + u_ox.y, Pt.z);
}
bool warpable(vec4 c) { int k = int(c.g + 0.5); return (k == 1 || k == 4) && c.r > 0.0; }
void main() {
  int cell = gl_VertexID / 6, corner = gl_VertexID - 6 * cell;
  int cols = int(u_size.x);
  vec2 base = vec2(float(cell - (cell / cols) * cols), float(cell / cols));
  const vec2 k[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1), vec2(0, 1));
  vec4 c00 = cls(base), c10 = cls(base + vec2(1, 0)), c01 = cls(base + vec2(0, 1)), c11 = cls(base + vec2(1, 1));
  bool bad = !(warpable(c00) && warpable(c10) && warpable(c01) && warpable(c11)) ||
             abs(c00.b - c10.b) > 0.5 || abs(c00.b - c01.b) > 0.5 || abs(c00.b - c11.b) > 0.5;
  vec3 w00 = vec3(0.0), w10 = vec3(0.0), w01 = vec3(0.0), w11 = vec3(0.0);
  if (!bad) {
    w00 = warp(base, c00);
    w10 = warp(base + vec2(1, 0), c10);
    w01 = warp(base + vec2(0, 1), c01);
    w11 = warp(base + vec2(1, 1), c11);
    float e = max(max(distance(w00.xy, w10.xy), distance(w00.xy, w01.xy)),
                  max(distance(w10.xy, w11.xy), distance(w01.xy, w11.xy)));
    bad = e > 1.5;
  }
  vec2 kc = k[corner];
  vec3 w = kc.x < 0.5 ? (kc.y < 0.5 ? w00 : w01) : (kc.y < 0.5 ? w10 : w11);
  float d = clamp(w.z * (1.0 + u_dbias) / 262144.0, 0.0, 0.99999);
  gl_Position = bad ? vec4(2.0, 2.0, 2.0, 1.0) : vec4(w.x / u_size.x * 2.0 - 1.0, w.y / u_size.y * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
  v_src = base + kc;
  v_bad = bad ? 1 : 0;
}
)";
const char *const kWarpFragment = R"(#version 330
uniform sampler2D u_src;
uniform vec2 u_srcorg;
uniform float u_S;
uniform int u_dbg;
in vec2 v_src;
flat in int v_bad;
out vec4 o;
void main() {
  if (v_bad != 0) discard;
  ivec2 t = clamp(ivec2((u_srcorg + v_src) * u_S), ivec2(0), textureSize(u_src, 0) - 1);
  o = u_dbg == 1 ? vec4(fract(v_src / 32.0), 0.0, 1.0) : texelFetch(u_src, t, 0);
}
)";
const char *const kResolveVertex = R"(#version 330
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
const char *const kResolveFragment = R"(#version 330
uniform sampler2D u_src;
uniform sampler2D u_z;
uniform sampler2D u_prev;
uniform int u_has_prev;
uniform vec2 u_zsize;
uniform vec2 u_org;
uniform vec2 u_srcorg;
uniform float u_S;
uniform int u_dbg;
out vec4 o;
void main() {
  vec2 f = gl_FragCoord.xy - 0.5;
  vec2 p = (f - u_org) / u_S;
  vec4 c = texelFetch(u_z, clamp(ivec2(2.0 * p), ivec2(0), ivec2(u_zsize) - 1), 0);
  ivec2 s = ivec2(f - u_org + u_srcorg * u_S);
  int k = int(c.g + 0.5);
  if (u_dbg == 2) {
    o = vec4(k != 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0, k == 3 ? 1.0 : (k == 0 ? 0.5 : 0.0), 1.0);
    return;
  }
  if (k == 3) {
    o = u_has_prev == 1 ? texelFetch(u_prev, clamp(s, ivec2(0), textureSize(u_prev, 0) - 1), 0)
                        : texelFetch(u_src, clamp(s, ivec2(0), textureSize(u_src, 0) - 1), 0);
    return;
  }
  if (k != 0) discard;  // warped or kept
  o = texelFetch(u_src, clamp(s, ivec2(0), textureSize(u_src, 0) - 1), 0);
}
)";

struct Target {
  GLuint tex, rb, fbo;
  int w, h;
  uint64_t key;
};

struct Capture {
  int li = -1;  // frame list shown, -1 none
  int w, h, S;
  GLuint fbo, tex;
};

struct RpState {
  GLuint zprog, wprog, rprog, vao, vbo, evao;
  GLint z_size;
  GLint w_z, w_zsize, w_zs, w_grid, w_size, w_ox, w_view, w_M, w_dbias, w_src, w_srcorg, w_S, w_dbg;
  GLint r_src, r_z, r_prev, r_has_prev, r_zsize, r_org, r_srcorg, r_S, r_dbg;
  Target newer, older;
  Capture ls[2];
  int ls_new;
  RpStream v;
  uint8_t *needle;
  uint32_t needle_n, needle_cap;
  RpVertexMapEntry *vm;
  uint32_t vm_cap;
  float *pzr;
  uint32_t pzr_cap;
  int dbg, noprev;
};
RpState s_rp;

double ms_since(uint64_t t0_ns) {
  return double(rt_now_ns() - t0_ns) / 1e6;
}

void free_target(Target &t) {
  if (t.fbo) p_glDeleteFramebuffers(1, &t.fbo);
  if (t.rb) p_glDeleteRenderbuffers(1, &t.rb);
  if (t.tex) glDeleteTextures(1, &t.tex);
  t = Target{};
}

bool ensure_target(Target &t, int w, int h) {
  if (t.fbo && t.w == w && t.h == h) return true;
  const bool recreated = t.fbo != 0;
  free_target(t);
  t.tex = new_surface_texture();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  p_glGenRenderbuffers(1, &t.rb);
  p_glBindRenderbuffer(GL_RENDERBUFFER, t.rb);
  p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (!make_fbo(&t.fbo, t.tex, t.rb)) {
    free_target(t);
    return false;
  }
  t.w = w;
  t.h = h;
  if (recreated) fg_cost_cold(fg_cost(), 3);
  return true;
}

// Renders a class-buffer stream into its target.
void render_classes(Target &t, const RpStream &v) {
  p_glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glViewport(0, 0, t.w, t.h);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  p_glUseProgram(s_rp.zprog);
  p_glUniform2f(s_rp.z_size, float(t.w), float(t.h));
  p_glBindVertexArray(s_rp.vao);
  p_glBindBuffer(GL_ARRAY_BUFFER, s_rp.vbo);
  p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.n) * 20, v.v, GL_STREAM_DRAW);
  glEnable(GL_DEPTH_TEST);
  // Runs of warped triangles take the depth test; the rest is stamped over.
  uint32_t i = 0;
  while (i < v.n) {
    const int cls = int(v.v[5 * i + 3]);
    const bool depth = cls == kRpWarp || cls == kRpFar;
    uint32_t j = i + 3;
    while (j < v.n) {
      const int c = int(v.v[5 * j + 3]);
      if ((c == kRpWarp || c == kRpFar) != depth) break;
      j += 3;
    }
    glDepthFunc(depth ? GL_LESS : GL_ALWAYS);
    glDepthMask(depth ? GL_TRUE : GL_FALSE);
    glDrawArrays(GL_TRIANGLES, GLint(i), GLsizei(j - i));
    i = j;
  }
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glDisable(GL_DEPTH_TEST);
}

const Capture *find_capture(int li, int w, int h, int S) {
  for (const Capture &c : s_rp.ls)
    if (c.li == li && c.w == w && c.h == h && (S < 0 || c.S == S)) return &c;
  return nullptr;
}

}  // namespace

int rp_resources(void) {
  fg_cost_cold(fg_cost(), 4);
  s_rp.zprog = build_program(kClassVertex, kClassFragment);
  s_rp.wprog = build_program(kWarpVertex, kWarpFragment);
  s_rp.rprog = build_program(kResolveVertex, kResolveFragment);
  if (!s_rp.zprog || !s_rp.wprog || !s_rp.rprog || !p_glUniform4fv) {
    glfg.reproject = 0;  // display-list replay carries on
    return 0;
  }
  auto loc = [](GLuint p, const char *n) { return p_glGetUniformLocation(p, n); };
  s_rp.z_size = loc(s_rp.zprog, "u_size");
  const GLuint w = s_rp.wprog, r = s_rp.rprog;
  s_rp.w_z = loc(w, "u_z"), s_rp.w_zsize = loc(w, "u_zsize"), s_rp.w_zs = loc(w, "u_zs"), s_rp.w_grid = loc(w, "u_grid");
  s_rp.w_size = loc(w, "u_size"), s_rp.w_ox = loc(w, "u_ox"), s_rp.w_view = loc(w, "u_view"), s_rp.w_M = loc(w, "u_M");
  s_rp.w_dbias = loc(w, "u_dbias"), s_rp.w_src = loc(w, "u_src"), s_rp.w_srcorg = loc(w, "u_srcorg");
  s_rp.w_S = loc(w, "u_S"), s_rp.w_dbg = loc(w, "u_dbg");
  s_rp.r_src = loc(r, "u_src"), s_rp.r_z = loc(r, "u_z"), s_rp.r_prev = loc(r, "u_prev");
  s_rp.r_has_prev = loc(r, "u_has_prev"), s_rp.r_zsize = loc(r, "u_zsize"), s_rp.r_org = loc(r, "u_org");
  s_rp.r_srcorg = loc(r, "u_srcorg"), s_rp.r_S = loc(r, "u_S"), s_rp.r_dbg = loc(r, "u_dbg");
  const char *dbg = std::getenv("PSX_RP_DEBUG");
  s_rp.dbg = dbg ? std::atoi(dbg) : 0;
  const char *noprev = std::getenv("PSX_RP_NOPREV");
  s_rp.noprev = noprev && *noprev && *noprev != '0';
  p_glGenVertexArrays(1, &s_rp.vao);
  p_glGenBuffers(1, &s_rp.vbo);
  p_glBindVertexArray(s_rp.vao);
  p_glBindBuffer(GL_ARRAY_BUFFER, s_rp.vbo);
  p_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 20, nullptr);
  p_glEnableVertexAttribArray(0);
  p_glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void *>(16));
  p_glEnableVertexAttribArray(1);
  p_glBindVertexArray(0);
  p_glBindBuffer(GL_ARRAY_BUFFER, 0);
  p_glGenVertexArrays(1, &s_rp.evao);
  return 1;
}

int rp_ready(void) { return s_rp.wprog != 0; }

void rp_free(void) {
  for (Capture &c : s_rp.ls) {
    if (c.fbo) p_glDeleteFramebuffers(1, &c.fbo);
    if (c.tex) glDeleteTextures(1, &c.tex);
    c = Capture{};
  }
  free_target(s_rp.newer);
  free_target(s_rp.older);
  std::free(s_rp.vm);
  std::free(s_rp.pzr);
  std::free(s_rp.needle);
  rp_stream_free(&s_rp.v);
  if (s_rp.vbo) p_glDeleteBuffers(1, &s_rp.vbo);
  if (s_rp.vao) p_glDeleteVertexArrays(1, &s_rp.vao);
  if (s_rp.evao) p_glDeleteVertexArrays(1, &s_rp.evao);
  for (GLuint p : {s_rp.zprog, s_rp.wprog, s_rp.rprog})
    if (p && p_glDeleteProgram) p_glDeleteProgram(p);
  s_rp = RpState{};
}

const uint8_t *rp_needle(uint32_t *count) {
  *count = s_rp.needle_n;
  return s_rp.needle;
}

int rp_has_capture(int li) {
  for (const Capture &c : s_rp.ls)
    if (c.li == li) return 1;
  return 0;
}

void rp_capture_newer(void) {
  const FgFrameList &nw = glfg.l[glfg.newer];
  Capture &c = s_rp.ls[s_rp.ls_new ^ 1];
  c.li = -1;
  const int S = gl_renderer.out_scale;
  // A frame presented native-wide is captured from its display buffer's
  // wide surface, the whole wide width.
  int wide = -1;
  for (int i = 0; i < kGlWideSlots && wide < 0 && gl_wide.w > 0; ++i)
    if (gl_wide.fbo[i] && gl_wide.base[i] == nw.disp_x) wide = i;
  const int y0 = std::max(nw.disp_y, 0), rows = std::min(nw.disp_y + nw.disp_h, 512) - y0;
  const int width = wide >= 0 ? gl_wide.w : nw.disp_w;
  if (width < 1 || rows < 1 || S < 1) return;
  const int W = width * S, H = rows * S;
  if (c.w != W || c.h != H || !c.fbo) {
    if (c.fbo) p_glDeleteFramebuffers(1, &c.fbo);
    if (c.tex) glDeleteTextures(1, &c.tex);
    c.fbo = c.tex = 0;
    c.w = c.h = 0;
    fg_cost_cold(fg_cost(), 3);
    c.tex = new_surface_texture();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!make_fbo(&c.fbo, c.tex, 0)) {
      p_glDeleteFramebuffers(1, &c.fbo);
      glDeleteTextures(1, &c.tex);
      c.fbo = c.tex = 0;
      return;
    }
    c.w = W;
    c.h = H;
  }
  if (gl_batch.fb_n > 0 && gl_batch.fb_mode == 1) flush_line_batch();
  gl_flush_batches(kSitePresent);
  if (wide < 0) {
    fg_blit2(gl_renderer.obj.hr_fbo, c.fbo, nw.disp_x * S, y0 * S, 0, 0, W, H);
  } else {
    fg_blit2(gl_wide.fbo[wide], c.fbo, 0, y0 * S, 0, 0, W, H);
    // On the fast path the wide surface's centre is stale: the 4:3 band is
    // the high-resolution target's (the high-resolution window's tiles
    // cannot be captured here).
    if (wide_fast_applies()) {
      if (gl_renderer.hiw) return;
      const int cw = gl_wide.w - 2 * gl_wide.off;
      if (cw > 0) fg_blit2(gl_renderer.obj.hr_fbo, c.fbo, nw.disp_x * S, y0 * S, gl_wide.off * S, 0, cw * S, H);
    }
  }
  c.S = S;
  c.li = glfg.newer;
  s_rp.ls_new ^= 1;
}

namespace {

// The GL state the reprojection changes and gives back (the textures of
// units 1 and 2 only after a pass that bound its own there).
struct ReprojectSave {
  GLint vp[4];
  GLboolean scissor, blend, stencil;
  GLint unit_tex[2];
  void take() {
    glGetIntegerv(GL_VIEWPORT, vp);
    scissor = glIsEnabled(GL_SCISSOR_TEST);
    blend = glIsEnabled(GL_BLEND);
    stencil = glIsEnabled(GL_STENCIL_TEST);
    for (int u = 0; u < 2; ++u) {
      p_glActiveTexture(GL_TEXTURE1 + u);
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit_tex[u]);
    }
    p_glActiveTexture(GL_TEXTURE0);
  }
  void give_back_textures() const {
    for (int u = 0; u < 2; ++u) {
      p_glActiveTexture(GL_TEXTURE1 + u);
      glBindTexture(GL_TEXTURE_2D, GLuint(unit_tex[u]));
    }
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void give_back() const {
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    if (blend) glEnable(GL_BLEND);
    if (stencil) glEnable(GL_STENCIL_TEST);
  }
};

// The newer class buffer, once per real frame (key names the frame).
bool build_newer_classes(const FgFrameList *newer, const FgFrameList *older, const RpScene &sc, uint64_t key, int u,
                         int v, float xo) {
  if (key == s_rp.newer.key && s_rp.newer.w == 2 * u && s_rp.newer.h == 2 * v) return true;
  if (!ensure_target(s_rp.newer, 2 * u, 2 * v)) return false;
  if (s_rp.needle_cap < newer->prims.count) {
    auto *n = static_cast<uint8_t *>(std::realloc(s_rp.needle, newer->prims.count));
    if (!n) return false;
    s_rp.needle = n;
    s_rp.needle_cap = newer->prims.count;
  }
  s_rp.needle_n = newer->prims.count;
  fg_hud_match(&newer->prims, older->valid ? &older->prims : nullptr, kHudTolerance, s_rp.needle);
  const float pzs = rp_pz_scale(&newer->prims, &s_rp.pzr, &s_rp.pzr_cap);
  glfg.rp_pzs_last = pzs;
  s_rp.v.n = 0;
  if (!rp_build_newer(&s_rp.v, &sc, newer, older->valid ? older : nullptr, s_rp.needle, xo, pzs)) return false;
  glfg.rp_zn = s_rp.v.n;
  render_classes(s_rp.newer, s_rp.v);
  s_rp.newer.key = key;
  return true;
}

// The older class buffer, which fills what the newer warp leaves
// uncovered; whether there is one for this frame.
bool build_older_classes(const FgFrameList *newer, const FgFrameList *older, const Capture *co, const RpScene &sc,
                         double s, uint64_t key, int u, int v, float xo) {
  if (!(s < 0.999 && co && older->valid && older->wide_off == newer->wide_off)) return false;
  bool have_older = false;
  const uint64_t key2 = key * 8 + uint64_t(co - s_rp.ls) + 1;
  if (key2 == s_rp.older.key && s_rp.older.w == 2 * u && s_rp.older.h == 2 * v) {
    have_older = true;
  } else {
    uint32_t nvm = 0;
    s_rp.older.key = 0;
    if (rp_vertex_map(newer, glfg.verts, &s_rp.vm, &s_rp.vm_cap, &nvm) && ensure_target(s_rp.older, 2 * u, 2 * v)) {
      s_rp.v.n = 0;
      if (rp_build_older(&s_rp.v, &sc, older, s_rp.vm, nvm, xo, rp_pz_scale(&older->prims, &s_rp.pzr, &s_rp.pzr_cap))) {
        render_classes(s_rp.older, s_rp.v);
        s_rp.older.key = key2;
        have_older = true;
      }
    }
  }
  if (have_older) ++glfg.rp_older_frames;
  return have_older;
}

// Each view's affine at s, for the newer and the older frame, as the warp
// program's 3x4 rows.
void view_matrices(double s, float newer_m[48], float older_m[48]) {
  for (uint32_t i = 0; i < glfg.fit.views && i < kFgMaxViews; ++i) {
    float M[9], T[3];
    if (fg_view_affine(&glfg.fit, int(i), s, M, T))
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) newer_m[4 * (3 * i + r) + c] = M[3 * r + c];
        newer_m[4 * (3 * i + r) + 3] = T[r];
      }
    if (fg_view_affine_older(&glfg.fit, int(i), s, M, T))
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) older_m[4 * (3 * i + r) + c] = M[3 * r + c];
        older_m[4 * (3 * i + r) + 3] = T[r];
      }
  }
}

// The warp program on dst's rectangle, depth and stencil cleared.
void begin_warp(const RpScene &sc, unsigned dst, int x, int y, int u, int v, float xo, int S) {
  p_glBindFramebuffer(GL_FRAMEBUFFER, dst);
  glViewport(x * S, y * S, u * S, v * S);
  glScissor(x * S, y * S, u * S, v * S);
  glEnable(GL_SCISSOR_TEST);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  p_glUseProgram(s_rp.wprog);
  p_glUniform1i(s_rp.w_src, 0);
  p_glUniform1i(s_rp.w_z, 1);
  p_glUniform2f(s_rp.w_zsize, float(2 * u), float(2 * v));
  p_glUniform1f(s_rp.w_zs, 2.0f);
  p_glUniform2f(s_rp.w_grid, float(u + 1), float(v + 1));
  p_glUniform2f(s_rp.w_size, float(u), float(v));
  p_glUniform2f(s_rp.w_ox, xo, 0.0f);
  p_glUniform4fv(s_rp.w_view, kFgMaxViews, &sc.V[0][0]);
  p_glUniform2f(s_rp.w_srcorg, 0.0f, 0.0f);
  p_glUniform1f(s_rp.w_S, float(S));
  p_glUniform1i(s_rp.w_dbg, s_rp.dbg);
  p_glUniform1f(s_rp.w_dbias, 0.0f);
  p_glBindVertexArray(s_rp.evao);
  glStencilMask(0xFF);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  glEnable(GL_STENCIL_TEST);
}

// One warp of a capture by its class buffer; the first marks the stencil,
// a second fills only what the first left uncovered.
void warp(const Target &t, const Capture &c, const float *m, bool first, int u, int v) {
  p_glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, t.tex);
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, c.tex);
  p_glUniform4fv(s_rp.w_M, 12, m);
  if (first) {
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  } else {
    glClear(GL_DEPTH_BUFFER_BIT);
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  }
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(u) * v * 6);
}

// The resolve: what must not move comes from the real frames.
void resolve(const Capture *cn, const Capture *co, bool use_older, int x, int y, int u, int v, int S) {
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glClear(GL_DEPTH_BUFFER_BIT);
  p_glUseProgram(s_rp.rprog);
  p_glUniform1i(s_rp.r_src, 0);
  p_glUniform1i(s_rp.r_z, 1);
  p_glUniform1i(s_rp.r_prev, 2);
  p_glUniform2f(s_rp.r_zsize, float(2 * u), float(2 * v));
  p_glUniform2f(s_rp.r_org, float(x * S), float(y * S));
  p_glUniform2f(s_rp.r_srcorg, 0.0f, 0.0f);
  p_glUniform1f(s_rp.r_S, float(S));
  p_glUniform1i(s_rp.r_dbg, s_rp.dbg);
  p_glUniform1i(s_rp.r_has_prev, co && !use_older && !s_rp.noprev ? 1 : 0);
  p_glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, co ? co->tex : cn->tex);
  p_glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, use_older ? s_rp.older.tex : s_rp.newer.tex);
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, use_older ? co->tex : cn->tex);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  p_glBindVertexArray(0);
  p_glUseProgram(0);
}

}  // namespace

int fg_reproject(const FgFrameList *newer, const FgFrameList *older, double s, unsigned dst, int x, int y, int u,
                 int v, float xo, int S) {
  const uint64_t t0 = rt_now_ns();
  RpScene sc;
  rp_scene_init(&sc, &glfg.fit, glfg.verts, &newer->prims);
  ReprojectSave saved;
  saved.take();
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  auto fail = [&]() {
    saved.give_back();
    ++glfg.rp_fallback;
    return 0;
  };
  const int li = int(newer - glfg.l), oi = int(older - glfg.l);
  const Capture *cn = find_capture(li, u * S, v * S, S);
  if (!cn) return fail();
  const Capture *co = find_capture(oi, u * S, v * S, -1);
  fg_blit2(co && s < 0.5 ? co->fbo : cn->fbo, dst, 0, 0, x * S, y * S, u * S, v * S);
  const uint64_t key = (uint64_t(li) + 4 * glfg.flips) * 1024 + uint64_t(u);
  if (!build_newer_classes(newer, older, sc, key, u, v, xo)) return fail();
  const bool have_older = build_older_classes(newer, older, co, sc, s, key, u, v, xo);
  glfg.rp_t_z = ms_since(t0);
  const uint64_t t1 = rt_now_ns();
  float newer_m[48] = {}, older_m[48] = {};
  view_matrices(s, newer_m, older_m);
  begin_warp(sc, dst, x, y, u, v, xo, S);
  if (!have_older) {
    warp(s_rp.newer, *cn, newer_m, true, u, v);
  } else if (s >= 0.5) {
    warp(s_rp.newer, *cn, newer_m, true, u, v);
    warp(s_rp.older, *co, older_m, false, u, v);
  } else if (s > 0.001) {
    warp(s_rp.older, *co, older_m, true, u, v);
    warp(s_rp.newer, *cn, newer_m, false, u, v);
  }
  resolve(cn, co, have_older && s < 0.5, x, y, u, v, S);
  saved.give_back_textures();
  glDisable(GL_SCISSOR_TEST);
  saved.give_back();
  glfg.rp_t_w = ms_since(t1);
  ++glfg.rp_frames;
  return 1;
}
