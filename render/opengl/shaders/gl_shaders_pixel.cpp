// render/opengl/shaders/gl_shaders_pixel.cpp — the programs that move pixels:
// VRAM blits with mask-bit selection, the pack to 16-bit console words, the
// mask-bit stencil marker, and the presentation and interpolation resolves.
#include "render/opengl/shaders/gl_glsl.h"
#include "render/opengl/shaders/gl_shader_text.h"

const char *const kGlBlitVertexText = R"(#version 330
layout(location = 0) in vec2 a_pos;
uniform float u_shift;
void main() {
  gl_Position = vec4((a_pos.x + u_shift) / 512.0 - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);
}
)";

const char *const kGlBlitHiVertexText = R"(#version 330
layout(location = 0) in vec2 a_pos;
uniform float u_shift;
uniform float u_xoff;
uniform float u_xhalf;
void main() {
  gl_Position = vec4((a_pos.x + u_shift + u_xoff) / u_xhalf - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);
}
)";

// An exact texel copy. u_src_div is the scale S when a native-resolution
// source is drawn into an S-times target (1 when both match); u_stp_pass 1
// keeps texels without the mask bit, 2 only those with it.
const char *const kGlBlitFragmentText = R"(#version 330
uniform sampler2D u_src;
uniform int u_stp_pass;
uniform int u_maskset;
uniform int u_src_div;
uniform ivec2 u_src_off;
out vec4 frag;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy) / max(u_src_div, 1) + u_src_off;
  vec4 t = texelFetch(u_src, p, 0);
  bool mask = t.a >= 0.5;
  if (u_stp_pass == 1 && mask) discard;
  if (u_stp_pass == 2 && !mask) discard;
  frag = vec4(t.rgb, (mask || u_maskset != 0) ? 1.0 : 0.0);
}
)";

// Corners from the vertex index alone: (0, 0), (2, 0), (0, 2) cover the
// whole target with one triangle.
const char *const kGlFullscreenVertexText = R"(#version 330
void main() {
  vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// One 16-bit word per native pixel from the top-left sample of its S x S
// block: 5 bits per channel, the mask bit from alpha.
const char *const kGlPackFragmentText = R"(#version 330
uniform sampler2D u_hr;
uniform int u_scale;
out uint frag;
uint qv_5bit(float c) { return uint(c * 255.0 + 0.5) >> 3; }
void main() {
  vec4 t = texelFetch(u_hr, ivec2(gl_FragCoord.xy) * u_scale, 0);
  uint word = qv_5bit(t.r) | (qv_5bit(t.g) << 5) | (qv_5bit(t.b) << 10);
  if (t.a >= 0.5) word |= 0x8000u;
  frag = word;
}
)";

// Keeps the fragments whose source texel carries the mask bit; the
// caller's stencil operations mark them. u_off is the tile's origin in the
// target.
const char *const kGlStencilFragmentText = R"(#version 330
uniform sampler2D u_src;
uniform ivec2 u_off;
out vec4 frag;
void main() {
  vec4 t = texelFetch(u_src, ivec2(gl_FragCoord.xy) - u_off, 0);
  if (t.a < 0.5) discard;
  frag = vec4(0.0);
}
)";

// The full-screen triangle with texture coordinates from a rectangle
// (left, top, right, bottom), flipped so the image's first row shows at the
// top of the window.
const char *const kGlPresentVertexText = R"(#version 330
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
  v_uv = vec2(mix(u_uv_rect.x, u_uv_rect.z, p.x), mix(u_uv_rect.y, u_uv_rect.w, 1.0 - p.y));
}
)";

// Scanlines and gamma, shared by presentation and interpolation. The
// scanline gate opens only once the picture is drawn more than one output
// line per source line.
//
// QV_SCANLINE and QV_GAMMA 0 leave a stage out of a specialised program
// (see kPresentFragment); unset, both stages follow their uniforms.
constexpr char kFinish[] = R"(
#ifndef QV_SCANLINE
#define QV_SCANLINE 1
#endif
#ifndef QV_GAMMA
#define QV_GAMMA 1
#endif
uniform float u_gamma;
uniform int u_scanline;
uniform float u_scanline_strength;
uniform float u_scanline_lines;
uniform float u_scanline_scale;
vec3 qv_finish(vec3 c, vec2 uv) {
#if QV_SCANLINE
  if (u_scanline != 0) {
    float gate = clamp(u_scanline_scale - 1.0, 0.0, 1.0);
    if (gate > 0.0) {
      float p = fract(uv.y * u_scanline_lines);
      float beam = sin(3.14159265 * p);
      c *= 1.0 - u_scanline_strength * gate * (1.0 - beam);
    }
  }
#endif
#if QV_GAMMA
  if (u_gamma > 0.0 && u_gamma != 1.0) c = pow(max(c, vec3(0.0)), vec3(1.0 / u_gamma));
#endif
  return c;
}
)";

// Specialised programs define QV_RESOLVE (0 plain, 1 sharp bilinear, 2
// bicubic, 3 area) and QV_CHROMA (0 or 1) after the version line, so a
// software driver (llvmpipe), which runs every branch of a program on every
// pixel, pays only for the stages a present uses; unset, the program
// follows u_sharp and u_chroma.
constexpr auto kPresentFragment = glsl_join("#version 330\n", kFinish, R"(
#ifndef QV_RESOLVE
#define QV_RESOLVE -1
#endif
#ifndef QV_CHROMA
#define QV_CHROMA -1
#endif
in vec2 v_uv;
uniform sampler2D u_tex;
uniform vec4 u_uv_rect;
uniform vec2 u_tex_size;
uniform vec2 u_sharp_scale;
uniform int u_sharp;
uniform int u_chroma;
out vec4 frag;

vec2 qv_clamp_rect(vec2 uv) {
  return clamp(uv, min(u_uv_rect.xy, u_uv_rect.zw), max(u_uv_rect.xy, u_uv_rect.zw));
}

// Catmull-Rom in nine bilinear taps: the two middle weights of each axis
// are merged into one tap between their texels.
vec3 qv_bicubic(vec2 uv) {
  vec2 size = max(u_tex_size, vec2(1.0));
  vec2 pos = uv * size;
  vec2 t1 = floor(pos - 0.5) + 0.5;
  vec2 f = pos - t1;
  vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
  vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
  vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
  vec2 w3 = f * f * (-0.5 + 0.5 * f);
  vec2 w12 = w1 + w2;
  vec2 p0 = (t1 - 1.0) / size;
  vec2 p12 = (t1 + w2 / w12) / size;
  vec2 p3 = (t1 + 2.0) / size;
  vec3 c = vec3(0.0);
  c += texture(u_tex, vec2(p0.x, p0.y)).rgb * w0.x * w0.y;
  c += texture(u_tex, vec2(p12.x, p0.y)).rgb * w12.x * w0.y;
  c += texture(u_tex, vec2(p3.x, p0.y)).rgb * w3.x * w0.y;
  c += texture(u_tex, vec2(p0.x, p12.y)).rgb * w0.x * w12.y;
  c += texture(u_tex, vec2(p12.x, p12.y)).rgb * w12.x * w12.y;
  c += texture(u_tex, vec2(p3.x, p12.y)).rgb * w3.x * w12.y;
  c += texture(u_tex, vec2(p0.x, p3.y)).rgb * w0.x * w3.y;
  c += texture(u_tex, vec2(p12.x, p3.y)).rgb * w12.x * w3.y;
  c += texture(u_tex, vec2(p3.x, p3.y)).rgb * w3.x * w3.y;
  return c;
}

// Area resolve for downscaling: n x n taps (at most 8 per axis) spread over
// the source footprint of one output pixel.
vec3 qv_area(vec2 uv) {
  vec2 size = max(u_tex_size, vec2(1.0));
  vec2 fp = 1.0 / max(u_sharp_scale, vec2(0.000001));
  ivec2 n = ivec2(clamp(ceil(fp / 2.0), 1.0, 8.0));
  vec3 c = vec3(0.0);
  for (int j = 0; j < n.y; ++j)
    for (int i = 0; i < n.x; ++i) {
      vec2 o = (vec2(i, j) + 0.5) / vec2(n) - 0.5;
      c += texture(u_tex, qv_clamp_rect(uv + o * fp / size)).rgb;
    }
  return c / float(n.x * n.y);
}

// Sharp bilinear: the middle of each texel shows its own colour; only a
// border 0.5 / scale wide blends into the neighbour.
vec3 qv_sharp(vec2 uv) {
  vec2 size = max(u_tex_size, vec2(1.0));
  vec2 scale = max(u_sharp_scale, vec2(1.0));
  vec2 band = 0.5 - 0.5 / scale;
  vec2 t = uv * size;
  vec2 corner = floor(t);
  vec2 cd = t - corner - 0.5;
  vec2 s = corner + 0.5 + (cd - clamp(cd, -band, band)) * scale;
  return texture(u_tex, qv_clamp_rect(s / size)).rgb;
}

// FMV chroma smoothing: the chroma of the 3 x 3 texels around the pixel's
// texel (tent weights summing to 16) under the resolved pixel's own luma.
vec3 qv_chroma(vec3 c, vec2 uv) {
  vec2 size = max(u_tex_size, vec2(1.0));
  vec2 centre = floor(uv * size) + 0.5;
  float cb = 0.0;
  float cr = 0.0;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      float w = float((2 - abs(i)) * (2 - abs(j)));
      vec3 t = texture(u_tex, (centre + vec2(i, j)) / size).rgb;
      cb += w * dot(t, vec3(-0.168736, -0.331264, 0.5));
      cr += w * dot(t, vec3(0.5, -0.418688, -0.081312));
    }
  cb /= 16.0;
  cr /= 16.0;
  float y = dot(c, vec3(0.299, 0.587, 0.114));
  return clamp(vec3(y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb), 0.0, 1.0);
}

void main() {
  vec3 c;
#if QV_RESOLVE == 2
  c = qv_bicubic(v_uv);
#elif QV_RESOLVE == 3
  c = qv_area(v_uv);
#elif QV_RESOLVE == 1
  c = qv_sharp(v_uv);
#elif QV_RESOLVE == 0
  c = texture(u_tex, v_uv).rgb;
#else
  if (u_sharp == 2) c = qv_bicubic(v_uv);
  else if (u_sharp == 3) c = qv_area(v_uv);
  else if (u_sharp == 1) c = qv_sharp(v_uv);
  else c = texture(u_tex, v_uv).rgb;
#endif
#if QV_CHROMA > 0
  c = qv_chroma(c, v_uv);
#elif QV_CHROMA < 0
  if (u_chroma != 0) c = qv_chroma(c, v_uv);
#endif
  frag = vec4(qv_finish(c, v_uv), 1.0);
}
)");
const char *const kGlPresentFragmentText = kPresentFragment.data();

// Blend of two frames. Blend mode 1 is motion-safe: a pixel that changed a
// lot snaps to the nearer frame instead of showing both.
constexpr auto kInterpFragment = glsl_join("#version 330\n", kFinish, R"(
in vec2 v_uv;
uniform sampler2D u_prev;
uniform sampler2D u_curr;
uniform float u_alpha;
uniform int u_blend_mode;
out vec4 frag;
void main() {
  vec3 p = texture(u_prev, v_uv).rgb;
  vec3 c = texture(u_curr, v_uv).rgb;
  float alpha = u_alpha;
  if (u_blend_mode == 1) {
    vec3 d = abs(c - p);
    float change = max(d.r, max(d.g, d.b));
    float safe = 1.0 - smoothstep(0.08, 0.20, change);
    alpha = mix(step(0.5, u_alpha), u_alpha, safe);
  }
  frag = vec4(qv_finish(mix(p, c, alpha), v_uv), 1.0);
}
)");
const char *const kGlInterpFragmentText = kInterpFragment.data();

GlProgramSource g_gl_program_sources[kGlProgramCount] = {
    {kGlPresentVertexText, kGlPresentFragmentText, 0},
    {kGlPresentVertexText, kGlInterpFragmentText, 0},
    {kGlGeoVertexText, kGlGeoFragmentText, 0},
    {kGlTexVertexText, kGlTexFragmentText, 1},
    {kGlBlitVertexText, kGlBlitFragmentText, 0},
    {kGlBlitHiVertexText, kGlBlitFragmentText, 0},
    {kGlFullscreenVertexText, kGlPackFragmentText, 0},
    {kGlFullscreenVertexText, kGlStencilFragmentText, 0},
};
