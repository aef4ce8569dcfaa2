#version 450
// The source rectangle (S0, T0, S1, T1) stretched over the viewport.
layout(set = 0, binding = 0) uniform sampler2D u_src;
layout(push_constant) uniform PresentPush { vec4 src; } pc;
layout(location = 0) in vec2 v_t;
layout(location = 0) out vec4 o_colour;

void main() {
  const vec2 at = pc.src.xy + v_t * (pc.src.zw - pc.src.xy);
  o_colour = vec4(texture(u_src, at).rgb, 1.0);
}
