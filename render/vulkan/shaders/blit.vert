#version 450
// Two triangles over the destination rectangle (VRAM pixels).
layout(push_constant) uniform BlitPush {
  float bias;
  int pass;
  int mask_set;
  int divisor;
  int offset_x, offset_y;
  int pad0, pad1;
  ivec4 rect;  // x0, y0, x1, y1; x1 and y1 exclusive
} pc;

void main() {
  const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(0, 1), vec2(1, 1));
  const vec2 c = corners[gl_VertexIndex % 6];
  const float x = float(pc.rect.x) + c.x * float(pc.rect.z - pc.rect.x) + pc.bias;
  const float y = float(pc.rect.y) + c.y * float(pc.rect.w - pc.rect.y) + pc.bias;
  gl_Position = vec4(x / 512.0 - 1.0, y / 256.0 - 1.0, 0.0, 1.0);
}
