#version 450
// Copies source texels unfiltered; pass 1 takes the unmasked ones, pass 2
// the masked ones, so each pass can write its own stencil value.
layout(set = 0, binding = 0) uniform sampler2D u_src;
layout(push_constant) uniform BlitPush {
  float bias;
  int pass;
  int mask_set;
  int divisor;
  int offset_x, offset_y;
  int pad0, pad1;
  ivec4 rect;
} pc;
layout(location = 0) out vec4 o_colour;

void main() {
  const ivec2 at = ivec2(gl_FragCoord.xy) / pc.divisor + ivec2(pc.offset_x, pc.offset_y);
  const vec4 t = texelFetch(u_src, at, 0);
  const bool masked = t.a >= 0.5;
  if (pc.pass == 1 && masked) discard;
  if (pc.pass == 2 && !masked) discard;
  o_colour = vec4(t.rgb, (masked || pc.mask_set != 0) ? 1.0 : 0.0);
}
