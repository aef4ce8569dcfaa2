#version 450
// Untextured primitives: VRAM pixel positions to clip space. The bias moves
// vertices half a pixel less 1/64 so that the pixel centres the rasteriser
// samples stand for the console's pixel corners.
layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec4 in_colour;
layout(push_constant) uniform GeoPush {
  float bias;
  float x_offset;
  float half_width;
} pc;
layout(location = 0) noperspective out vec4 v_colour;

void main() {
  gl_Position = vec4((in_pos.x + pc.bias + pc.x_offset) / pc.half_width - 1.0, (in_pos.y + pc.bias) / 256.0 - 1.0,
                     0.0, 1.0);
  v_colour = in_colour;
}
