// render/opengl/wide_ops/gl_wide_ops.cpp — what the widescreen engine does to the
// native-wide surfaces besides drawing into them: fills of a framebuffer's
// rows, blanking of the side margins, feedback copies of the margins from
// the other framebuffer's surface, and the read-backs of the frontend's CPU
// present path and of the diagnostics.
#include "render/opengl/wide_ops/gl_wide_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/draw_state/gl_draw_passes.h"
#include "render/opengl/draw_state/gl_texture_quality_values.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/wide/gl_wide.h"

namespace {
// The feedback program; built on first use, retried after a failure.
struct GlFeedbackProgram {
  GLuint prog = 0;
  GLint rect = -1, size = -1, src = -1, dst_scale = -1, src_delta = -1, mod = -1, raw = -1, accurate = -1;
};
GlFeedbackProgram fbp;

constexpr char kFeedbackVertex[] = R"(#version 330
uniform vec4 u_rect;
uniform vec2 u_size;
void main() {
  vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  vec2 p = mix(u_rect.xy, u_rect.zw, c);
  gl_Position = vec4(p / u_size * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Each channel is cut to its 5 console bits before it is modulated, so
// repeated feedback never drifts brighter; the transparent word 0x0000
// leaves the destination alone.
constexpr char kFeedbackFragment[] = R"(#version 330
uniform sampler2D u_src;
uniform float u_dst_scale;
uniform vec2 u_src_delta;
uniform vec3 u_mod;
uniform int u_raw;
uniform int u_accurate;
out vec4 frag;
void main() {
  vec2 n = gl_FragCoord.xy / u_dst_scale + u_src_delta;
  ivec2 size = textureSize(u_src, 0);
  float ss = float(size.y) / 512.0;
  ivec2 t = clamp(ivec2(floor(n * ss)), ivec2(0), size - 1);
  vec4 c = texelFetch(u_src, t, 0);
  if (c.a < 0.5 && c.r == 0.0 && c.g == 0.0 && c.b == 0.0) discard;
  vec3 k = floor(floor(c.rgb * 255.0 + 0.5) / 8.0);
  vec3 rgb = u_accurate != 0 ? k * 8.0 / 255.0 : k / 31.0;
  if (u_raw == 0) rgb = clamp(rgb * u_mod / 255.0 * 2.0, 0.0, 1.0);
  frag = vec4(rgb, 1.0);
}
)";

bool feedback_program() {
  if (fbp.prog) return true;
  const GLuint p = build_program(kFeedbackVertex, kFeedbackFragment);
  if (!p) return false;
  fbp.prog = p;
  auto loc = [p](const char *name) { return p_glGetUniformLocation(p, name); };
  fbp.rect = loc("u_rect");
  fbp.size = loc("u_size");
  fbp.src = loc("u_src");
  fbp.dst_scale = loc("u_dst_scale");
  fbp.src_delta = loc("u_src_delta");
  fbp.mod = loc("u_mod");
  fbp.raw = loc("u_raw");
  fbp.accurate = loc("u_accurate");
  return true;
}

int out_scale() { return std::max(gl_renderer.out_scale, 1); }

float channel(uint16_t c, int shift) {
  const int k = (c >> shift) & 31;
  return s_accurate_blend ? float(k * 8) / 255.0f : float(k) / 31.0f;
}

// Clear values of a 16-bit colour: the channels, alpha and the stencil from
// the mask bit (the bloom bit cleared with it).
void set_clear_values(uint16_t colour) {
  const int m = colour >> 15;
  glClearColor(channel(colour, 0), channel(colour, 5), channel(colour, 10), m ? 1.0f : 0.0f);
  glStencilMask(0xFF);
  glClearStencil(m);
}

// Texel rows [top, bottom) of VRAM rows y .. y + h - 1; false when empty.
bool row_span(int y, int h, int *top, int *bottom) {
  const int s = out_scale();
  *top = std::max(y * s, 0);
  *bottom = std::min((y + h) * s, 512 * s);
  return *bottom > *top;
}

void bind_whole(GLuint fbo) {
  const int s = out_scale();
  p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, gl_wide.w * s, 512 * s);
}

// The read-backs' shared gate: pipeline, context, width and an existing
// surface (a read never allocates one).
int readable_slot(int base) {
  if (!gl_renderer.raster_ok || !gl_renderer.ctx || gl_wide.w <= 0) return -1;
  return wide_slot_of(base);
}
}  // namespace

void gl_wide_release(void) {
  wide_free_all();
  if (fbp.prog && p_glDeleteProgram) p_glDeleteProgram(fbp.prog);
  fbp = GlFeedbackProgram{};
}
void gl_wide_forget(void) {
  wide_reset_state();
  fbp = GlFeedbackProgram{};
}

void glb_wide_clear(int base, int y, int h, uint16_t colour) {
  if (!gl_renderer.raster_ok || gl_wide_ctl.ablate == 1) return;
  gl_flush_tex_batch(kSiteWideClear);
  hiw_flush_rule();
  const GLuint fbo = wide_fbo_for(base);
  int top = 0, bottom = 0;
  if (!fbo || !row_span(y, h, &top, &bottom)) return;
  bind_whole(fbo);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, top, gl_wide.w * out_scale(), bottom - top);
  set_clear_values(colour);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void glb_wide_clear_margins(int base, int y, int h, uint16_t colour, int sides) {
  if (!gl_renderer.raster_ok || gl_wide_ctl.ablate == 1 || gl_wide.off <= 0) return;
  gl_flush_batches(kSiteWideMargins);
  hiw_flush_rule();
  const GLuint fbo = wide_fbo_for(base);
  const int s = out_scale();
  int top = 0, bottom = 0;
  if (!fbo || 2 * gl_wide.off * s >= gl_wide.w * s || !row_span(y, h, &top, &bottom)) return;
  bind_whole(fbo);
  glEnable(GL_SCISSOR_TEST);
  set_clear_values(colour);
  if (sides & 1) {
    glScissor(0, top, gl_wide.off * s, bottom - top);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  if (sides & 2) {
    glScissor((gl_wide.w - gl_wide.off) * s, top, gl_wide.off * s, bottom - top);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void glb_wide_feedback_rect(int src_base, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int mod_r,
                            int mod_g, int mod_b, int raw, int blend) {
  if (!gl_renderer.raster_ok || !gl_wide.cur || w <= 0 || h <= 0 || gl_wide.w <= 0) return;
  gl_flush_batches(kSiteWideFeedback);
  hiw_flush_rule();
  const int src = wide_slot_of(src_base);
  if (src < 0 || gl_wide.fbo[src] == gl_wide.cur) return;
  if (!feedback_program()) return;
  const int s = out_scale();
  const int dx = dst_x + gl_wide.off + gl_wide.view_shift - gl_wide.cur_base;
  const int sx = src_x + gl_wide.off + gl_wide.view_shift - src_base;
  bind_whole(gl_wide.cur);
  wide_band_scissor_x(gl_wide.view_pad_left, gl_wide.w - gl_wide.view_pad_left - gl_wide.view_pad_right);
  glDisable(GL_STENCIL_TEST);
  p_glUseProgram(fbp.prog);
  p_glBindVertexArray(gl_renderer.obj.empty_vao);
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gl_wide.tex[src]);
  if (fbp.src >= 0) p_glUniform1i(fbp.src, 0);
  if (fbp.rect >= 0) p_glUniform4f(fbp.rect, float(dx), float(dst_y), float(dx + w), float(dst_y + h));
  if (fbp.size >= 0) p_glUniform2f(fbp.size, float(gl_wide.w), 512.0f);
  if (fbp.dst_scale >= 0) p_glUniform1f(fbp.dst_scale, float(s));
  if (fbp.src_delta >= 0) p_glUniform2f(fbp.src_delta, float(sx - dx), float(src_y - dst_y));
  if (fbp.mod >= 0) p_glUniform3f(fbp.mod, float(mod_r), float(mod_g), float(mod_b));
  if (fbp.raw >= 0) p_glUniform1i(fbp.raw, raw ? 1 : 0);
  if (fbp.accurate >= 0) p_glUniform1i(fbp.accurate, s_accurate_blend);
  if (blend < 0)
    glDisable(GL_BLEND);
  else
    apply_psx_blend(blend);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  prim_state_reset();
  for (int i = 0; i < kGlWideSlots; ++i)
    if (gl_wide.fbo[i] == gl_wide.cur) wst_add(i, dx, dst_y, dx + w, dst_y + h);
}

namespace {
// The read-backs' common steps: what is pending reaches the surface (the
// dump leaves an open untextured batch in place), the centre comes from
// the VRAM surface, and rows [r0, r0 + n) of the slot are read as BGRA
// into a buffer the caller frees; null when that fails.
uint8_t *read_rows(int slot, int base, bool flat_too, uint32_t site, int r0, int n) {
  if (flat_too) gl_flush_flat_batch(site);
  gl_flush_tex_batch(site);
  gl_flush_uploads_if_queued();
  hiw_flush_rule();
  wide_blit_center(gl_wide.fbo[slot], base);
  glFinish();
  const int W = gl_wide.w * out_scale();
  auto *buf = static_cast<uint8_t *>(std::malloc(size_t(W) * size_t(n) * 4));
  if (!buf) return nullptr;
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_wide.fbo[slot]);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, r0, W, n, GL_BGRA, GL_UNSIGNED_BYTE, buf);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return buf;
}
}  // namespace

int glb_render_wide_display(uint32_t *out, int pitch_bytes, int base, int y, int h) {
  const int slot = readable_slot(base);
  if (slot < 0 || !out) return 0;
  const int s = out_scale();
  const int r0 = std::max(y * s, 0);
  int n = h * s;
  if (r0 + n > 512 * s) n = 512 * s - r0;
  const int W = gl_wide.w * s;
  if (n <= 0) return 0;
  uint8_t *buf = read_rows(slot, base, true, kSiteWideRead, r0, n);
  if (!buf) return 0;
  for (int i = 0; i < n; ++i) {
    auto *row = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(out) + size_t(i) * size_t(pitch_bytes));
    const auto *src = reinterpret_cast<const uint32_t *>(buf + size_t(i) * size_t(W) * 4);
    for (int x = 0; x < W; ++x) row[x] = src[x] | 0xFF000000u;
  }
  std::free(buf);
  return W * n;
}

int glb_wide_dump_full(uint32_t *out, int max_pixels, int *out_w, int *out_h, int base) {
  const int slot = readable_slot(base);
  if (slot < 0 || !out) return 0;
  const int s = out_scale();
  const int W = gl_wide.w * s;
  int H = 512 * s;
  if (max_pixels > 0 && int64_t(max_pixels) < int64_t(W) * H) H = max_pixels / W;
  if (H <= 0) return 0;
  uint8_t *buf = read_rows(slot, base, false, kSiteWideDump, 0, H);
  if (!buf) return 0;
  std::memcpy(out, buf, size_t(W) * size_t(H) * 4);
  std::free(buf);
  if (out_w) *out_w = W;
  if (out_h) *out_h = H;
  return W * H;
}

void gl_wide_op_clear(int key, int y, int h, uint16_t colour) { glb_wide_clear(key, y, h, colour); }
void gl_wide_op_clear_margins(int key, int y, int h, uint16_t colour, int sides) {
  glb_wide_clear_margins(key, y, h, colour, sides);
}
void gl_wide_op_feedback_rect(int src_base, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int r, int g,
                              int b, int raw, int semi_mode) {
  glb_wide_feedback_rect(src_base, src_x, src_y, dst_x, dst_y, w, h, r, g, b, raw, semi_mode);
}
