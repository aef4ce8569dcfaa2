// render/opengl/draw_state/gl_vertex.cpp — attribute layouts of the primitive
// vertices.
#include "render/opengl/draw_state/gl_vertex.h"

#include <cstdint>

#include "render/opengl/gl_api.h"

namespace {
// Describes the two vertex structs to GL as interleaved float attributes. Pointers and enables are
// recorded in the bound vertex array and refer to the bound array buffer, so both must be bound
// before a layout function runs. Location numbers must agree with the shaders' inputs.
void attrib(GLuint location, GLint floats, GLsizei stride, size_t offset) {
  p_glVertexAttribPointer(location, floats, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void *>(static_cast<uintptr_t>(offset)));
  p_glEnableVertexAttribArray(location);
}
}  // namespace

void gl_geo_vertex_layout(void) {
  constexpr GLsizei kStride = sizeof(GpuGeoVertex);
  attrib(0, 2, kStride, offsetof(GpuGeoVertex, x));
  attrib(1, 4, kStride, offsetof(GpuGeoVertex, r));
}

void gl_tex_vertex_layout(void) {
  constexpr GLsizei kStride = sizeof(GpuTexVertex);
  attrib(0, 2, kStride, offsetof(GpuTexVertex, x));
  attrib(1, 2, kStride, offsetof(GpuTexVertex, u));
  // The fourth component is depth_code, so colour and depth share bytes 16 to 31.
  attrib(2, 4, kStride, offsetof(GpuTexVertex, r));
  attrib(3, 2, kStride, offsetof(GpuTexVertex, tpage_x));
  attrib(4, 2, kStride, offsetof(GpuTexVertex, clut_x));
  attrib(5, 1, kStride, offsetof(GpuTexVertex, texel_depth));
  attrib(6, 1, kStride, offsetof(GpuTexVertex, raw));
  attrib(7, 4, kStride, offsetof(GpuTexVertex, umin));
  attrib(8, 1, kStride, offsetof(GpuTexVertex, semi));
  attrib(9, 1, kStride, offsetof(GpuTexVertex, q));
  // The value has 20 bits, within the 24 a float holds exactly, so no bit is lost.
  attrib(10, 1, kStride, offsetof(GpuTexVertex, twin));
  attrib(11, 4, kStride, offsetof(GpuTexVertex, hd_x));
  attrib(12, 1, kStride, offsetof(GpuTexVertex, hd_mode));
  attrib(13, 1, kStride, offsetof(GpuTexVertex, filter));
}
