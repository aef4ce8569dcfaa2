#version 450
// Packs the VRAM image back into 16-bit words in the raw mirror.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D u_vram;
layout(set = 0, binding = 1, r16ui) uniform writeonly uimage2D u_raw;
layout(push_constant) uniform PackPush {
  int scale;
  int x0, y0;
} pc;

void main() {
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy) + ivec2(pc.x0, pc.y0);
  if (p.x >= 1024 || p.y >= 512) return;
  const vec4 c = texelFetch(u_vram, p * pc.scale, 0);
  const uvec3 k = uvec3(floor(c.rgb * 255.0 + 0.5)) >> 3;
  imageStore(u_raw, p, uvec4(k.r | (k.g << 5) | (k.b << 10) | (c.a >= 0.5 ? 0x8000u : 0u), 0u, 0u, 0u));
}
