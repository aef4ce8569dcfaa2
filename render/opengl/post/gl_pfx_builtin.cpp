// render/opengl/post/gl_pfx_builtin.cpp — the built-in presets and their four
// shader bodies.
//
// A body follows the pass program contract: the chain runner puts before it
// "#version 330", v_uv (0..1 over the output, lower-left origin), the
// output o, u_rcp, u_size, u_org, u_time, u_proj and one sampler per input.
// Each body declares its own preset uniforms, so it also compiles in a
// player's preset that leaves them out.
#include <cstring>

#include "render/opengl/post/gl_pfx.h"

namespace {

// Edge-walking anti-aliasing on luma: a pixel on a contrast edge is moved
// across the edge by how far it sits from the edge's nearer end, or by the
// sub-pixel contrast of its neighbourhood, whichever is larger.
const char *const FXAA_FS = R"(uniform float u_quality;
float qv_luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 qv_rgb(vec2 uv) { return textureLod(u_tex, uv, 0.0).rgb; }
float qv_lu(vec2 uv) { return qv_luma(qv_rgb(uv)); }
void main() {
  bool hq = u_quality > 0.5;
  vec2 t = u_rcp;
  vec3 cm = qv_rgb(v_uv);
  float m = qv_luma(cm);
  float n = qv_lu(v_uv + vec2(0.0, t.y)), s = qv_lu(v_uv - vec2(0.0, t.y));
  float e = qv_lu(v_uv + vec2(t.x, 0.0)), w = qv_lu(v_uv - vec2(t.x, 0.0));
  float hi = max(max(max(n, s), max(e, w)), m);
  float lo = min(min(min(n, s), min(e, w)), m);
  float range = hi - lo;
  if (range < max(hq ? 0.0417 : 0.0625, hi * 0.125)) {
    o = vec4(cm, 1.0);
    return;
  }
  float ne = qv_lu(v_uv + t), sw = qv_lu(v_uv - t);
  float nw = qv_lu(v_uv + vec2(-t.x, t.y)), se = qv_lu(v_uv + vec2(t.x, -t.y));
  float eh = abs(nw + ne - 2.0 * n) + 2.0 * abs(w + e - 2.0 * m) + abs(sw + se - 2.0 * s);
  float ev = abs(nw + sw - 2.0 * w) + 2.0 * abs(n + s - 2.0 * m) + abs(ne + se - 2.0 * e);
  bool horizontal = eh >= ev;
  float l1 = horizontal ? s : w, l2 = horizontal ? n : e;
  float g1 = abs(l1 - m), g2 = abs(l2 - m);
  bool negative = g1 >= g2;
  float gradient = 0.25 * max(g1, g2);
  vec2 across = horizontal ? vec2(0.0, t.y) : vec2(t.x, 0.0);
  vec2 along = horizontal ? vec2(t.x, 0.0) : vec2(0.0, t.y);
  if (negative) across = -across;
  float local = 0.5 * (m + (negative ? l1 : l2));
  vec2 start = v_uv + 0.5 * across;
  vec2 p1 = start - along, p2 = start + along;
  float d1 = qv_lu(p1) - local, d2 = qv_lu(p2) - local;
  bool done1 = abs(d1) >= gradient, done2 = abs(d2) >= gradient;
  int probes = hq ? 11 : 7;
  for (int i = 1; i <= probes && !(done1 && done2); ++i) {
    float len = i == 1 ? 1.0 : (i <= 4 ? 1.5 : (i <= 7 ? 2.0 : 4.0));
    if (!done1) {
      p1 -= along * len;
      d1 = qv_lu(p1) - local;
      done1 = abs(d1) >= gradient;
    }
    if (!done2) {
      p2 += along * len;
      d2 = qv_lu(p2) - local;
      done2 = abs(d2) >= gradient;
    }
  }
  float dist1 = horizontal ? v_uv.x - p1.x : v_uv.y - p1.y;
  float dist2 = horizontal ? p2.x - v_uv.x : p2.y - v_uv.y;
  bool first_nearer = dist1 < dist2;
  float near_d = first_nearer ? d1 : d2;
  float edge = ((near_d < 0.0) != (m - local < 0.0)) ? 0.5 - min(dist1, dist2) / (dist1 + dist2) : 0.0;
  float average = (2.0 * (n + s + e + w) + ne + nw + se + sw) / 12.0;
  float sub = clamp(abs(average - m) / range, 0.0, 1.0);
  sub = (3.0 - 2.0 * sub) * sub * sub;
  sub = sub * sub * 0.75;
  o = vec4(qv_rgb(v_uv + max(edge, sub) * across), 1.0);
}
)";

// The bright part of masked pixels, with a soft knee below the threshold.
const char *const BLOOM_BRIGHT_FS = R"(uniform float u_thr;
void main() {
  vec2 q = 0.25 / u_size;
  float mk = 0.25 * (textureLod(u_mask, v_uv + vec2(q.x, q.y), 0.0).r + textureLod(u_mask, v_uv + vec2(-q.x, q.y), 0.0).r +
                     textureLod(u_mask, v_uv + vec2(q.x, -q.y), 0.0).r + textureLod(u_mask, v_uv - q, 0.0).r);
  vec3 c = textureLod(u_tex, v_uv, 0.0).rgb * mk;
  float l = max(c.r, max(c.g, c.b));
  const float k = 0.15;
  float s = clamp(l - u_thr + k, 0.0, 2.0 * k);
  s = s * s / (4.0 * k + 0.00001);
  o = vec4(c * max(s, l - u_thr) / max(l, 0.0001), 1.0);
}
)";

// Nine Gaussian taps read through five linear fetches along u_dir.
const char *const BLUR_FS = R"(uniform vec2 u_dir;
vec3 qv_t(vec2 uv) { return textureLod(u_tex, uv, 0.0).rgb; }
void main() {
  vec2 d = u_dir * u_rcp;
  vec3 c = 0.2270270 * qv_t(v_uv) + 0.3162162 * (qv_t(v_uv + 1.3846154 * d) + qv_t(v_uv - 1.3846154 * d)) +
           0.0702703 * (qv_t(v_uv + 3.2307692 * d) + qv_t(v_uv - 3.2307692 * d));
  o = vec4(c, 1.0);
}
)";

// The glow added onto masked window pixels only; alpha 0 keeps the
// window's alpha under the screen blend.
const char *const BLOOM_COMPOSITE_FS = R"(uniform float u_strength;
void main() {
  float mk = texelFetch(u_mask, ivec2(gl_FragCoord.xy) - u_org, 0).r;
  if (mk < 0.5) discard;
  o = vec4(clamp(textureLod(u_bloom, v_uv, 0.0).rgb * u_strength, 0.0, 1.0), 0.0);
}
)";

struct ShaderRow {
  const char *name, *text;
};
const ShaderRow k_shaders[] = {
    {"fxaa", FXAA_FS},
    {"bloom_bright", BLOOM_BRIGHT_FS},
    {"blur", BLUR_FS},
    {"bloom_composite", BLOOM_COMPOSITE_FS},
};

}  // namespace

extern "C" {

const char *const FXAA_PFX = R"(pfx 1
pass fxaa
shader builtin:fxaa
input u_tex source
uniform u_quality 0
)";

const char *const FXAA_HQ_PFX = R"(pfx 1
pass fxaa
shader builtin:fxaa
input u_tex source
uniform u_quality 1
)";

const char *const BLOOM_PFX = R"(pfx 1
# Glow from 3D and additively blended primitives only: the mask.
# Generated frames reuse the real frame's glow and run only the masked
# composite over their own picture.
# No full-size copy: the bright pass reads the picture already scaled down,
# and the composite blends onto the window.
pass bright
shader builtin:bloom_bright
input u_tex source_down
input u_mask mask
scale 0.25
format rgba16f
generated reuse
uniform u_thr 0.55
pass h1
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
generated reuse
uniform u_dir 1 0
pass v1
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
generated reuse
uniform u_dir 0 1
pass h2
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
generated reuse
uniform u_dir 2 0
pass v2
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
generated reuse
uniform u_dir 0 2
pass h3
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
generated reuse
uniform u_dir 3 0
pass v3
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
generated reuse
uniform u_dir 0 3
pass composite
shader builtin:bloom_composite
input u_bloom previous
input u_mask mask
scale 1
format rgba8
generated run
uniform u_strength 1.0
blend screen
)";

const char *pfx_builtin_shader(const char *name) {
  if (!name) return nullptr;
  for (const ShaderRow &r : k_shaders)
    if (!std::strcmp(r.name, name)) return r.text;
  return nullptr;
}

}  // extern "C"
