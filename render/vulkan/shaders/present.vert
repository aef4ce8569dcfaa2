#version 450
// One triangle covering the viewport.
layout(location = 0) out vec2 v_t;

void main() {
  const vec2 t = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
  gl_Position = vec4(t * 2.0 - 1.0, 0.0, 1.0);
  v_t = t;
}
