// render/opengl/shaders/gl_shaders_prim.cpp — the vertex stages of the two
// primitive programs and the fragment stage of the untextured one.
#include "render/opengl/shaders/gl_glsl.h"
#include "render/opengl/shaders/gl_glsl_dither.h"
#include "render/opengl/shaders/gl_shader_text.h"

// Placement shared by both vertex stages. x is first stretched about
// u_xcenter for the native-wide backdrop (a negative u_xscale keeps the band
// of half-width u_xhalf / s around the centre and pushes only what lies
// outside it), then translated by u_xoff into a target u_xhalf x 2 pixels
// wide. The clip position is multiplied through by w so the rasteriser
// interpolates perspective-correct varyings while the normalised position
// stays the same.
constexpr char kPlacement[] = R"(
uniform float u_shift;
uniform float u_xoff;
uniform float u_xhalf;
uniform float u_xscale;
uniform float u_xcenter;
uniform float u_zbias;

float qv_place_x(float x) {
  if (u_xscale >= 0.0) return (x - u_xcenter) * u_xscale + u_xcenter;
  float s = -u_xscale;
  float h = u_xhalf / s;
  float l = u_xcenter - h;
  float r = u_xcenter + h;
  if (x < l) return l + (x - l) * s;
  if (x > r) return r + (x - r) * s;
  return x;
}

// Precision depth from SZ: 0 for 2D vertices, growing with SZ toward 1
// (-0.99 at SZ 1, 0 at 256, 0.5 at 768). A positive u_zbias pulls the
// colour pass of precision depth nearer by a relative amount plus 48.
float qv_depth(float sz) {
  if (sz <= 0.5) return 0.0;
  float b = u_zbias > 0.0 ? 48.0 : 0.0;
  return 1.0 - 512.0 / (max(sz * (1.0 - u_zbias) - b, 1.0) + 256.0);
}

vec4 qv_clip(vec2 p, float zn, float w) {
  float x = (qv_place_x(p.x) + u_shift + u_xoff) / u_xhalf - 1.0;
  float y = (p.y + u_shift) / 256.0 - 1.0;
  return vec4(x * w, y * w, zn * w, w);
}

// A far-depth code: flags in the three low mantissa bits, SZ + 2 in the
// value with those bits cleared.
void qv_far(float f, out uint flags, out float sz) {
  uint bits = floatBitsToUint(f);
  flags = bits & 7u;
  sz = uintBitsToFloat(bits & ~7u) - 2.0;
}
)";


// Unpacks mask, depth and flags from the colour's w. For example 131673 gives code 65836 and mask
// 1; code is at least 65536, so cp is 1 and sz 300, w is 300 / 1024 (about 0.29) and, with no
// bias, the depth is about 0.08. Packed codes stay below 2^24, so a float holds them exactly. Far
// codes store SZ + 2, which keeps them below -1.5 and apart from the depth-clear value between
// -1.5 and 0. Colour goes out both linear and perspective-correct, and v_cp tells the fragment
// stage which to use.
constexpr auto kGeoVertex = glsl_join("#version 330\n", kPlacement, R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_col;
noperspective out vec4 v_col;
out vec4 v_col_p;
flat out int v_cp;
flat out int v_dither;
noperspective out vec2 v_npos;
out float v_bloom;

void main() {
  float a = a_col.w;
  float mask = 0.0;
  float sz = 0.0;
  int cp = 0;
  int dither = 0;
  float zn = 1.0;  // depth-clear vertex: the far plane
  bool precise = true;
  if (a >= 0.0) {
    // mask + 2 x (dither + sz + 65536 x cp)
    float code = floor(a * 0.5);
    mask = a - 2.0 * code;
    if (code >= 131072.0) { dither = 1; code -= 131072.0; }
    if (code >= 65536.0) { cp = 1; code -= 65536.0; }
    sz = code;
    zn = qv_depth(sz);
  } else if (a < -1.5) {
    uint flags;
    qv_far(-a, flags, sz);
    mask = float(flags & 1u);
    cp = int((flags >> 1) & 1u);
    dither = int((flags >> 2) & 1u);
    zn = qv_depth(sz);
  } else {
    precise = false;
  }
  float w = (cp == 1 && sz > 0.5) ? sz / 1024.0 : 1.0;
  gl_Position = qv_clip(a_pos, zn, w);
  v_col = vec4(a_col.rgb, mask);
  v_col_p = v_col;
  v_cp = cp;
  v_dither = dither;
  v_npos = vec2(qv_place_x(a_pos.x) + u_xoff, a_pos.y);
  v_bloom = (precise && sz > 0.5) ? 1.0 : 0.0;
}
)");
// The joined array has static storage, so this pointer stays valid for the whole run. It is a
// constant, so g_gl_program_sources in the other source file can read it during its own
// initialisation, whatever the order.
const char *const kGlGeoVertexText = kGeoVertex.data();

// Bloom source passes (u_bcls 1 mark, 2 clear) write only (0, 0, 0, 0) where
// they keep a fragment: the stencil operations of the pass do the marking.
constexpr auto kGeoFragment = glsl_join("#version 330\n", kGlslDither, R"(
noperspective in vec4 v_col;
in vec4 v_col_p;
flat in int v_cp;
flat in int v_dither;
noperspective in vec2 v_npos;
in float v_bloom;
uniform int u_bcls;
uniform int u_badd;
out vec4 frag;

void main() {
  if (u_bcls == 1) {
    if (v_bloom <= 0.999 && u_badd == 0) discard;
    frag = vec4(0.0);
    return;
  }
  if (u_bcls == 2) {
    frag = vec4(0.0);
    return;
  }
  vec4 c = v_cp != 0 ? v_col_p : v_col;
  vec3 rgb = c.rgb;
  if (u_dither != 0 && v_dither != 0) rgb = qv_dither(rgb, v_npos);
  frag = vec4(rgb, c.a);
}
)");
// In the mark pass v_bloom is interpolated, so a triangle needs precision depth at all three
// vertices to be marked throughout: with 1, 1 and 0 its centre gets about 0.67 and is discarded
// unless u_badd is set. Dithering needs both the u_dither uniform and the vertex's own flag, so
// one batch can mix dithered and plain primitives.
const char *const kGlGeoFragmentText = kGeoFragment.data();

// The depth code here has the opposite sign convention to the untextured stage: negative is
// precise, above 1.5 is far, and anything between is plain with depth 0. So -65836 gives cp 1 and
// sz 300. A positive a_q wins over cp for w (0.5 gives w 2) and turns on v_persp; texture
// coordinates go out both linear and perspective-correct. a_semi packs two values: 10 gives v_semi
// 2 and v_dither 1. Whole-number attributes arrive as floats and are rounded before the integer
// conversion, and flat outputs take one vertex's value for the whole triangle.
constexpr auto kTexVertex = glsl_join("#version 330\n", kPlacement, R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col;
layout(location = 3) in vec2 a_tpage;
layout(location = 4) in vec2 a_clut;
layout(location = 5) in float a_depth;
layout(location = 6) in float a_raw;
layout(location = 7) in vec4 a_limits;
layout(location = 8) in float a_semi;
layout(location = 9) in float a_q;
layout(location = 10) in float a_twin;
layout(location = 11) in vec4 a_hd_source;
layout(location = 12) in float a_hd_mode;
layout(location = 13) in float a_filter;

noperspective out vec2 v_uv;
out vec2 v_uv_p;
flat out int v_persp;
noperspective out vec4 v_col;
out vec4 v_col_p;
flat out int v_cp;
out float v_bloom;
noperspective out vec2 v_npos;
flat out ivec2 v_tpage;
flat out ivec2 v_clut;
flat out int v_depth;
flat out int v_raw;
flat out int v_semi;
flat out int v_dither;
flat out int v_twin;
flat out int v_filter;
flat out int v_hd_mode;
flat out ivec4 v_limits;
flat out vec4 v_hd_source;

void main() {
  // Depth code: 1.0 plain, -(sz + 65536 x cp) precise, above 1.5 far.
  float c = a_col.w;
  float sz = 0.0;
  int cp = 0;
  if (c > 1.5) {
    uint flags;
    qv_far(c, flags, sz);
    cp = int((flags >> 1) & 1u);
  } else if (c < 0.0) {
    float v = -c;
    if (v >= 65536.0) { cp = 1; v -= 65536.0; }
    sz = v;
  }
  float w = a_q > 0.0 ? 1.0 / a_q : ((cp == 1 && sz > 0.5) ? sz / 1024.0 : 1.0);
  gl_Position = qv_clip(a_pos, qv_depth(sz), w);
  v_uv = a_uv;
  v_uv_p = a_uv;
  v_persp = a_q > 0.0 ? 1 : 0;
  v_col = vec4(a_col.rgb, 1.0);
  v_col_p = v_col;
  v_cp = cp;
  v_bloom = sz > 0.5 ? 1.0 : 0.0;
  v_npos = vec2(qv_place_x(a_pos.x) + u_xoff, a_pos.y);
  v_tpage = ivec2(round(a_tpage));
  v_clut = ivec2(round(a_clut));
  v_depth = int(round(a_depth));
  v_raw = int(round(a_raw));
  int semi = int(round(a_semi));
  v_semi = semi & 7;
  v_dither = (semi >> 3) & 1;
  v_twin = int(round(a_twin));
  v_filter = int(round(a_filter));
  v_hd_mode = int(round(a_hd_mode));
  v_limits = ivec4(round(a_limits));
  v_hd_source = a_hd_source;
}
)");
// The extern declaration in gl_shader_text.h gives this const pointer external linkage; without
// that include it would be private to this source file and the program table would not link.
const char *const kGlTexVertexText = kTexVertex.data();
