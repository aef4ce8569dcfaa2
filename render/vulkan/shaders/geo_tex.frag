#version 450
// Textured primitives read texels and CLUT entries from the raw 16-bit
// mirror of VRAM, as the console's GPU reads VRAM. Pass 0 draws every
// non-transparent texel, pass 1 those without bit 15, pass 2 those with it.
//
// Colours are written in the k * 8 / 255 basis of the VRAM image (the basis
// uploads use), and modulation is the console's integer product
// (texel * colour) >> 7 clamped to 31, so opaque and blended texels pack
// back to the exact words the console writes.
layout(set = 0, binding = 0) uniform usampler2D u_raw;
layout(push_constant) uniform TexPush {
  float bias;
  float x_offset;
  float half_width;
  int pass;
  int mask_set;
  int filter_on;
  int pad0, pad1;
  ivec4 window;  // mask x, mask y, offset x, offset y (8-texel units)
} pc;
layout(location = 0) noperspective in vec2 v_uv;
layout(location = 7) smooth in vec2 v_uv_persp;
layout(location = 1) noperspective in vec4 v_colour;
layout(location = 8) flat in int v_persp;
layout(location = 2) flat in ivec2 v_page;
layout(location = 3) flat in ivec2 v_clut;
layout(location = 4) flat in int v_depth;
layout(location = 5) flat in int v_raw;
layout(location = 6) flat in ivec4 v_limits;
layout(location = 0) out vec4 o_colour;

uint vram_word(int x, int y) { return texelFetch(u_raw, ivec2(x & 1023, y & 511), 0).r; }

ivec2 address(ivec2 uv) {
  uv &= 255;
  if (pc.window.x != 0 || pc.window.y != 0) {
    uv.x = (uv.x & ~(pc.window.x * 8)) | ((pc.window.z & pc.window.x) * 8);
    uv.y = (uv.y & ~(pc.window.y * 8)) | ((pc.window.w & pc.window.y) * 8);
  } else {
    uv = clamp(uv, v_limits.xy, v_limits.zw);
  }
  return uv;
}

uint texel(ivec2 uv) {
  uv = address(uv);
  if (v_depth == 0) {
    const uint w = vram_word(v_page.x + (uv.x >> 2), v_page.y + uv.y);
    return vram_word(v_clut.x + int((w >> ((uv.x & 3) * 4)) & 15u), v_clut.y);
  }
  if (v_depth == 1) {
    const uint w = vram_word(v_page.x + (uv.x >> 1), v_page.y + uv.y);
    return vram_word(v_clut.x + int((w >> ((uv.x & 1) * 8)) & 255u), v_clut.y);
  }
  return vram_word(v_page.x + uv.x, v_page.y + uv.y);
}

vec3 channels(uint t) { return vec3(float(t & 31u), float((t >> 5) & 31u), float((t >> 10) & 31u)); }

void main() {
  const vec2 uv = v_persp != 0 ? v_uv_persp : v_uv;
  vec3 c;
  float bit15;
  if (pc.filter_on == 0) {
    const uint t = texel(ivec2(floor(uv)));
    if (t == 0u) discard;
    c = channels(t);
    bit15 = (t & 0x8000u) != 0u ? 1.0 : 0.0;
  } else {
    // Bilinear over the texel under the sample point and its three
    // neighbours towards it; a transparent neighbour carries no weight.
    const vec2 p = uv + vec2(pc.bias);
    const ivec2 base = ivec2(floor(p));
    const vec2 f = p - (vec2(base) + 0.5);
    const ivec2 step_dir = ivec2(f.x < 0.0 ? -1 : 1, f.y < 0.0 ? -1 : 1);
    const vec2 a = abs(f);
    const uint t00 = texel(base);
    if (t00 == 0u) discard;
    const uint t10 = texel(base + ivec2(step_dir.x, 0));
    const uint t01 = texel(base + ivec2(0, step_dir.y));
    const uint t11 = texel(base + step_dir);
    vec4 w = vec4((1.0 - a.x) * (1.0 - a.y), a.x * (1.0 - a.y), (1.0 - a.x) * a.y, a.x * a.y);
    w *= vec4(1.0, t10 != 0u ? 1.0 : 0.0, t01 != 0u ? 1.0 : 0.0, t11 != 0u ? 1.0 : 0.0);
    const float sum = w.x + w.y + w.z + w.w;
    w /= sum;
    c = channels(t00) * w.x + channels(t10) * w.y + channels(t01) * w.z + channels(t11) * w.w;
    const vec4 bits = vec4(float((t00 >> 15) & 1u), float((t10 >> 15) & 1u), float((t01 >> 15) & 1u),
                           float((t11 >> 15) & 1u));
    bit15 = dot(bits, w) >= 0.5 ? 1.0 : 0.0;
    c = floor(c + 1.0 / 512.0);  // the rasteriser truncates the weighted mean
  }
  if (pc.pass == 1 && bit15 != 0.0) discard;
  if (pc.pass == 2 && bit15 == 0.0) discard;
  if (v_raw == 0) {
    const vec3 m = floor(v_colour.rgb * 255.0 + 0.5);
    c = min(floor(c * m / 128.0), vec3(31.0));
  }
  o_colour = vec4(c * 8.0 / 255.0, (bit15 != 0.0 || pc.mask_set != 0) ? 1.0 : 0.0);
}
