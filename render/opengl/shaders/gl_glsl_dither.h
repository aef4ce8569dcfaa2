// render/opengl/shaders/gl_glsl_dither.h — the dither both primitive fragment
// stages share.
#pragma once

// The console's 4 x 4 ordered dither, shared with the textured fragment
// stage: on the native grid (u_dither 1) or on the surface's own grid
// (u_dither 2), then truncated to 5 bits per channel in the surface's colour
// basis (k x 8 / 255 with accurate blending, else k / 31).
inline constexpr char kGlslDither[] = R"(
uniform int u_dither;
uniform int u_accurate;
const float kQvDither[16] = float[16](-4.0, 0.0, -3.0, 1.0,
                                      2.0, -2.0, 3.0, -1.0,
                                      -3.0, 1.0, -4.0, 0.0,
                                      3.0, -1.0, 2.0, -2.0);
vec3 qv_dither(vec3 c, vec2 npos) {
  ivec2 p = ivec2(u_dither == 2 ? floor(gl_FragCoord.xy) : floor(npos)) & 3;
  float d = kQvDither[p.y * 4 + p.x];
  vec3 k = clamp(floor((c * 255.0 + d) / 8.0), 0.0, 31.0);
  return u_accurate != 0 ? k * 8.0 / 255.0 : k / 31.0;
}
)";
