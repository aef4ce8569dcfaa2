// render/opengl/shaders/gl_shaders_tex.cpp — the fragment stage of the textured
// primitive program: the console's texture unit read straight out of the
// raw VRAM words, with the filtered sampling modes, texture LOD and HD
// replacement images on top.
//
// Texel words: 5-bit red in bits 0-4, green 5-9, blue 10-14, the
// semi-transparency bit 15; the word 0 is transparent. A colour triplet k
// becomes k x 8 / 255 in the accurate basis (u_accurate), else k / 31.
#include "render/opengl/shaders/gl_glsl.h"
#include "render/opengl/shaders/gl_glsl_dither.h"
#include "render/opengl/shaders/gl_shader_text.h"

namespace {
// Texel access: the window, the 4- and 8-bit CLUT lookups, the stable
// texel (bounds clamped first so a footprint left of u 0 cannot wrap to
// 255) and the colour of a word.
constexpr char kTexFetch[] = R"(
flat in ivec2 v_tpage;
flat in ivec2 v_clut;
flat in int v_depth;
flat in int v_twin;
flat in ivec4 v_limits;
uniform usampler2D u_vram;
uniform usampler2D u_palette;

uint qv_word(usampler2D s, ivec2 p) {
  p = ivec2(p.x & 1023, p.y & 511);
  ivec2 size = textureSize(s, 0);
  if (p.x >= size.x || p.y >= size.y) return 0u;
  return texelFetch(s, p, 0).r;
}

ivec2 qv_window(ivec2 t) {
  t &= 255;
  int mx = v_twin & 31, my = (v_twin >> 5) & 31;
  if (mx != 0 || my != 0) {
    int ox = (v_twin >> 10) & 31, oy = (v_twin >> 15) & 31;
    t.x = (t.x & ~(mx * 8)) | ((ox & mx) * 8);
    t.y = (t.y & ~(my * 8)) | ((oy & my) * 8);
    return t;
  }
  return clamp(t, v_limits.xy, v_limits.zw);
}

uint qv_lookup(ivec2 t) {
  if (v_depth == 0) {
    uint w = qv_word(u_vram, v_tpage + ivec2(t.x >> 2, t.y));
    uint index = (w >> uint((t.x & 3) * 4)) & 15u;
    return qv_word(u_palette, v_clut + ivec2(int(index), 0));
  }
  if (v_depth == 1) {
    uint w = qv_word(u_vram, v_tpage + ivec2(t.x >> 1, t.y));
    uint index = (w >> uint((t.x & 1) * 8)) & 255u;
    return qv_word(u_palette, v_clut + ivec2(int(index), 0));
  }
  return qv_word(u_vram, v_tpage + t);
}

uint qv_fetch(ivec2 t) { return qv_lookup(qv_window(t)); }

uint qv_stable(ivec2 t) {
  if ((v_twin & 1023) == 0) t = clamp(t, v_limits.xy, v_limits.zw);
  return qv_fetch(t);
}

vec3 qv_rgb(uint w) {
  vec3 k = vec3(float(w & 31u), float((w >> 5) & 31u), float((w >> 10) & 31u));
  return u_accurate != 0 ? k * 8.0 / 255.0 : k / 31.0;
}
float qv_bit(uint w) { return (w & 0x8000u) != 0u ? 1.0 : 0.0; }
)";

// HD replacement images: the texel under a native coordinate, nearest or
// with explicit gradients inside the bounds' replacement rectangle.
constexpr char kTexHd[] = R"(
flat in vec4 v_hd_source;
uniform sampler2D u_hd_texture;

vec2 qv_hd_coord(vec2 uv) {
  vec2 p = floor(uv);
  vec2 f = fract(uv);
  ivec2 ip = ivec2(p) & 255;
  if ((v_twin & 1023) != 0) {
    ip = qv_window(ip);
  } else {
    ivec2 c = clamp(ip, v_limits.xy, v_limits.zw);
    if (c.x > ip.x) f.x = 0.0;
    if (c.x < ip.x) f.x = 0.999;
    if (c.y > ip.y) f.y = 0.0;
    if (c.y < ip.y) f.y = 0.999;
    ip = c;
  }
  return (vec2(ip) + f - v_hd_source.xy) / v_hd_source.zw;
}

vec4 qv_hd_texel(vec2 uv) {
  vec2 size = vec2(textureSize(u_hd_texture, 0));
  vec2 t = qv_hd_coord(uv);
  ivec2 p = ivec2(clamp(floor(t * size), vec2(0.0), size - 1.0));
  return texelFetch(u_hd_texture, p, 0);
}

vec4 qv_hd_filtered(vec2 uv, vec2 dx, vec2 dy) {
  if ((v_twin & 1023) != 0 || uv.x < 0.0 || uv.y < 0.0 || uv.x >= 256.0 || uv.y >= 256.0) return qv_hd_texel(uv);
  vec2 size = vec2(textureSize(u_hd_texture, 0));
  vec2 t = qv_hd_coord(uv);
  vec2 lo = (vec2(v_limits.xy) - v_hd_source.xy) / v_hd_source.zw + 0.5 / size;
  vec2 hi = (vec2(v_limits.zw) + 1.0 - v_hd_source.xy) / v_hd_source.zw - 0.5 / size;
  t = clamp(t, lo, max(lo, hi));
  return textureGrad(u_hd_texture, t, dx / v_hd_source.zw, dy / v_hd_source.zw);
}
)";

// The filtered sampling modes and the texture-LOD average.
constexpr char kTexFilters[] = R"(
uniform float u_shift;
uniform int u_aniso;

// Bilinear from the four texels around uv, cut-out texels weighing 0. The
// nearest texel is the base; a transparent base discards.
bool qv_bilinear(vec2 uv, out vec3 colour, out float bit) {
  uv += u_shift;
  ivec2 b = ivec2(floor(uv));
  uint c00 = qv_fetch(b);
  if (c00 == 0u) return false;
  vec2 f = fract(uv) - 0.5;
  ivec2 s = ivec2(f.x >= 0.0 ? 1 : -1, f.y >= 0.0 ? 1 : -1);
  vec2 w = abs(f);
  uint c10 = qv_fetch(b + ivec2(s.x, 0));
  uint c01 = qv_fetch(b + ivec2(0, s.y));
  uint c11 = qv_fetch(b + s);
  float w00 = (1.0 - w.x) * (1.0 - w.y);
  float w10 = c10 != 0u ? w.x * (1.0 - w.y) : 0.0;
  float w01 = c01 != 0u ? (1.0 - w.x) * w.y : 0.0;
  float w11 = c11 != 0u ? w.x * w.y : 0.0;
  float total = w00 + w10 + w01 + w11;
  colour = (qv_rgb(c00) * w00 + qv_rgb(c10) * w10 + qv_rgb(c01) * w01 + qv_rgb(c11) * w11) / total;
  bit = (qv_bit(c00) * w00 + qv_bit(c10) * w10 + qv_bit(c01) * w01 + qv_bit(c11) * w11) / total >= 0.5 ? 1.0 : 0.0;
  return true;
}

// One stable-bilinear sample: the four stable texels around uv - 0.5 that
// are opaque and share the base's semi-transparency bit.
void qv_stable_bilinear(vec2 uv, float bit, inout vec3 sum, inout float weight) {
  vec2 p = uv - 0.5;
  ivec2 b = ivec2(floor(p));
  vec2 f = fract(p);
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      uint t = qv_stable(b + ivec2(i, j));
      if (t == 0u || qv_bit(t) != bit) continue;
      float w = (i == 0 ? 1.0 - f.x : f.x) * (j == 0 ? 1.0 - f.y : f.y);
      sum += qv_rgb(t) * w;
      weight += w;
    }
  }
}

bool qv_stable_filter(vec2 uv, vec2 dx, vec2 dy, out vec3 colour, out float bit) {
  uv += u_shift;
  uint base = qv_stable(ivec2(floor(uv)));
  if (base == 0u) return false;
  bit = qv_bit(base);
  int nx = int(clamp(ceil(length(dx)), 1.0, 4.0));
  int ny = int(clamp(ceil(length(dy)), 1.0, 4.0));
  vec2 sx = length(dx) > 8.0 ? dx * (8.0 / length(dx)) : dx;
  vec2 sy = length(dy) > 8.0 ? dy * (8.0 / length(dy)) : dy;
  vec3 sum = vec3(0.0);
  float weight = 0.0;
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x)
      qv_stable_bilinear(uv + sx * ((float(x) + 0.5) / float(nx) - 0.5) + sy * ((float(y) + 0.5) / float(ny) - 0.5),
                         bit, sum, weight);
  colour = weight > 0.00001 ? sum / weight : qv_rgb(base);
  return true;
}

vec3 qv_yuv(uint t) {
  vec3 c = qv_rgb(t);
  return vec3(dot(c, vec3(0.299, 0.587, 0.114)), dot(c, vec3(-0.169, -0.331, 0.5)), dot(c, vec3(0.5, -0.419, -0.081)));
}
float qv_dist(uint a, uint b) {
  vec3 d = abs(qv_yuv(a) - qv_yuv(b));
  float extra = ((a == 0u) != (b == 0u)) ? 64.0 : 0.0;
  return 48.0 * d.x + 7.0 * d.y + 6.0 * d.z + extra;
}

// Edge-directed interpolation toward the nearer corner: blends the centre
// texel with the neighbour along an edge only where the local gradient says
// the edge runs diagonally through this corner.
vec3 qv_edge_directed(vec2 uv, vec2 dx, vec2 dy, uint e) {
  vec2 foot = abs(dx) + abs(dy);
  if (max(foot.x, foot.y) >= 0.5) return qv_rgb(e);
  ivec2 c = ivec2(floor(uv));
  vec2 f = fract(uv);
  ivec2 s = ivec2(f.x >= 0.5 ? 1 : -1, f.y >= 0.5 ? 1 : -1);
  vec2 l = vec2(f.x >= 0.5 ? f.x : 1.0 - f.x, f.y >= 0.5 ? f.y : 1.0 - f.y);
  uint F = qv_stable(c + ivec2(s.x, 0));
  uint H = qv_stable(c + ivec2(0, s.y));
  if (e == F || e == H) return qv_rgb(e);
  uint I = qv_stable(c + s);
  uint B = qv_stable(c + ivec2(0, -s.y));
  uint C = qv_stable(c + ivec2(s.x, -s.y));
  uint D = qv_stable(c + ivec2(-s.x, 0));
  uint G = qv_stable(c + ivec2(-s.x, s.y));
  uint F4 = qv_stable(c + ivec2(2 * s.x, 0));
  uint I4 = qv_stable(c + ivec2(2 * s.x, s.y));
  uint H5 = qv_stable(c + ivec2(0, 2 * s.y));
  uint I5 = qv_stable(c + ivec2(s.x, 2 * s.y));
  float we = qv_dist(e, C) + qv_dist(e, G) + qv_dist(I, H5) + qv_dist(I, F4) + 4.0 * qv_dist(H, F);
  float wi = qv_dist(H, D) + qv_dist(H, I5) + qv_dist(F, I4) + qv_dist(F, B) + 4.0 * qv_dist(e, I);
  if (!(we < wi)) return qv_rgb(e);
  uint p = qv_dist(e, F) <= qv_dist(e, H) ? F : H;
  if (p == 0u) return qv_rgb(e);
  float a = clamp((l.x + l.y - 1.5) / max(foot.x + foot.y, 0.001) + 0.5, 0.0, 1.0);
  return mix(qv_rgb(e), qv_rgb(p), a);
}

// Texture-LOD average for minified texels: up to u_aniso taps along the
// major derivative, each a k x k box, of the opaque stable texels sharing
// the sample's semi-transparency bit.
vec3 qv_lod(vec2 uv, vec2 dx, vec2 dy, float bit, vec3 colour) {
  float lx = length(dx), ly = length(dy);
  float major = max(lx, ly);
  if (major <= 1.0) return colour;
  float minor = max(min(lx, ly), 1.0);
  int n = int(clamp(ceil(major / minor), 1.0, float(max(u_aniso, 1))));
  float box = max(minor, major / float(n));
  int k = int(clamp(ceil(box), 1.0, 8.0));
  while (k > 1 && n * k * k > 64) --k;
  vec2 axis = lx >= ly ? dx : dy;
  vec2 ex = lx > 0.000001 ? dx / lx : vec2(1.0, 0.0);
  vec2 ey = ly > 0.000001 ? dy / ly : vec2(0.0, 1.0);
  vec3 sum = vec3(0.0);
  float count = 0.0;
  for (int t = 0; t < n; ++t) {
    vec2 c = uv + axis * ((float(t) + 0.5) / float(n) - 0.5);
    for (int j = 0; j < k; ++j) {
      for (int i = 0; i < k; ++i) {
        vec2 o = (ex * ((float(i) + 0.5) / float(k) - 0.5) + ey * ((float(j) + 0.5) / float(k) - 0.5)) * box;
        uint w = qv_stable(ivec2(floor(c + o)));
        if (w == 0u || qv_bit(w) != bit) continue;
        sum += qv_rgb(w);
        count += 1.0;
      }
    }
  }
  return count > 0.0 ? sum / count : colour;
}
)";

// Pieces are joined in dependency order, because GLSL needs a name declared before its use. The
// version line must lead; kGlslDither comes next, ahead of the first use of u_accurate in
// kTexFetch. kTexHd then relies on qv_window, v_twin and v_limits from kTexFetch, and kTexFilters
// on qv_fetch, qv_stable and qv_rgb. The body that follows declares only the inputs, uniforms and
// outputs that the earlier pieces do not use, so moving a declaration into it can break a helper
// above.
constexpr auto kTexFragment = glsl_join("#version 330\n", kGlslDither, kTexFetch, kTexHd, kTexFilters, R"(
noperspective in vec2 v_uv;
in vec2 v_uv_p;
flat in int v_persp;
noperspective in vec4 v_col;
in vec4 v_col_p;
flat in int v_cp;
in float v_bloom;
noperspective in vec2 v_npos;
flat in int v_raw;
flat in int v_semi;
flat in int v_dither;
flat in int v_filter;
flat in int v_hd_mode;
uniform int u_semipass;
uniform int u_semimode;
uniform int u_maskset;
uniform int u_bcls;
out vec4 frag;
out vec4 blend_factor;

void main() {
  vec2 uv = v_persp != 0 ? v_uv_p : v_uv;
  vec2 dx = dFdx(uv), dy = dFdy(uv);
  int mode = v_filter & 15;
  vec3 colour;
  float bit;
  if (v_hd_mode == 5) {
    // Indexed replacement: red is a CLUT index, low alpha transparent.
    vec2 hs = vec2(textureSize(u_hd_texture, 0)) / v_hd_source.zw;
    int n = int(clamp(ceil(max(max(abs(dx.x) * hs.x + abs(dy.x) * hs.x, abs(dx.y) * hs.y + abs(dy.y) * hs.y), 1.0)),
                      1.0, 4.0));
    vec3 sum = vec3(0.0);
    int hits = 0;
    bit = 0.0;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        vec4 h = qv_hd_texel(uv + dx * ((float(i) + 0.5) / float(n) - 0.5) + dy * ((float(j) + 0.5) / float(n) - 0.5));
        if (h.a < 0.5) continue;
        uint w = qv_word(u_palette, v_clut + ivec2(int(floor(h.r * 255.0 + 0.5)), 0));
        if (w == 0u) continue;
        if (hits == 0) bit = qv_bit(w);
        sum += qv_rgb(w);
        ++hits;
      }
    }
    if (hits * 2 < n * n) discard;
    colour = sum / float(hits);
  } else if (v_hd_mode != 0) {
    vec4 h = mode != 0 ? qv_hd_filtered(uv, dx, dy) : qv_hd_texel(uv);
    if (v_hd_mode == 1) {
      if (h.a == 0.0) discard;
      uint w = qv_fetch(ivec2(floor(uv)));
      if (w == 0u) discard;
      bit = qv_bit(w);
    } else if (v_hd_mode == 2) {
      if (h.a < 128.0 / 255.0) discard;
      bit = 0.0;
    } else if (v_hd_mode == 4) {
      if (h.a == 0.0) discard;
      bit = h.a < 1.0 ? 1.0 : 0.0;
    } else {
      bit = h.a <= 242.0 / 255.0 ? 1.0 : 0.0;
      if (h == vec4(0.0) || (bit == 0.0 && h.rgb == vec3(0.0))) discard;
    }
    colour = h.rgb;
  } else if (mode == 0) {
    uint w = qv_fetch(ivec2(floor(uv)));
    if (w == 0u) discard;
    colour = qv_rgb(w);
    bit = qv_bit(w);
  } else if (mode == 3) {
    uint w = qv_stable(ivec2(floor(uv)));
    if (w == 0u) discard;
    bit = qv_bit(w);
    colour = qv_edge_directed(uv, dx, dy, w);
  } else if (mode == 2) {
    if (!qv_stable_filter(uv, dx, dy, colour, bit)) discard;
  } else {
    if (!qv_bilinear(uv, colour, bit)) discard;
  }
  if ((v_filter & 16) != 0 && v_hd_mode == 0) colour = qv_lod(uv, dx, dy, bit, colour);

  bool semi = v_semi != 0;
  int blend = v_semi - 1;
  if (u_bcls != 0) {
    bool additive = semi && bit > 0.5 && (blend == 1 || blend == 3);
    if (u_bcls == 1 && !(v_bloom > 0.999 || additive)) discard;
    if (u_bcls == 2 && semi && bit > 0.5) discard;
    frag = vec4(0.0);
    blend_factor = vec4(0.0);
    return;
  }
  if (u_semipass == 1 && bit > 0.5) discard;
  if (u_semipass == 2 && bit < 0.5) discard;
  if (v_raw == 0) {
    vec3 shade = v_cp != 0 ? v_col_p.rgb : v_col.rgb;
    colour = clamp(colour * shade * 2.0, 0.0, 1.0);
  }
  if (u_dither != 0 && v_dither != 0) colour = qv_dither(colour, v_npos);
  float factor = 0.0;
  if (u_semimode == 4 && semi && bit > 0.5) {
    if (blend == 0) {
      factor = 0.5;
      colour *= 0.5;
    } else if (blend == 3) {
      factor = 1.0;
      colour *= 0.25;
    } else {
      factor = 1.0;
    }
  }
  frag = vec4(colour, (bit > 0.5 || u_maskset == 1) ? 1.0 : 0.0);
  blend_factor = vec4(0.0, 0.0, 0.0, factor);
}
)");
}  // namespace

// Points into kTexFragment, which has static storage, so the text stays valid for the whole run
// and must not be freed. Being const at namespace scope, the pointer is visible to other
// translation units only through an earlier extern declaration.
const char *const kGlTexFragmentText = kTexFragment.data();
