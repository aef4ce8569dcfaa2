#version 450
// Textured primitives: placement as the untextured ones; with a positive q
// the position is scaled by 1/q so that the hardware interpolates the
// perspective-correct coordinates.
layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_colour;
layout(location = 3) in vec2 in_page;
layout(location = 4) in vec2 in_clut;
layout(location = 5) in float in_depth;
layout(location = 6) in float in_raw;
layout(location = 7) in vec4 in_limits;
layout(location = 8) in float in_q;
layout(push_constant) uniform TexPush {
  float bias;
  float x_offset;
  float half_width;
  int pass;
  int mask_set;
  int filter_on;
  int pad0, pad1;
  ivec4 window;
} pc;
layout(location = 0) noperspective out vec2 v_uv;
layout(location = 7) smooth out vec2 v_uv_persp;
layout(location = 1) noperspective out vec4 v_colour;
layout(location = 8) flat out int v_persp;
layout(location = 2) flat out ivec2 v_page;
layout(location = 3) flat out ivec2 v_clut;
layout(location = 4) flat out int v_depth;
layout(location = 5) flat out int v_raw;
layout(location = 6) flat out ivec4 v_limits;

void main() {
  const float w = in_q > 0.0 ? 1.0 / in_q : 1.0;
  gl_Position = vec4(((in_pos.x + pc.bias + pc.x_offset) / pc.half_width - 1.0) * w,
                     ((in_pos.y + pc.bias) / 256.0 - 1.0) * w, 0.0, w);
  v_uv = in_uv;
  v_uv_persp = in_uv;
  v_colour = in_colour;
  v_persp = in_q > 0.0 ? 1 : 0;
  v_page = ivec2(round(in_page));
  v_clut = ivec2(round(in_clut));
  v_depth = int(round(in_depth));
  v_raw = int(round(in_raw));
  v_limits = ivec4(floor(in_limits + 0.5));
}
