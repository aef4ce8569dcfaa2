// launcher/window/launcher_gl.cpp — the launcher's images: decoding with
// stb_image and textures on the window's OpenGL context. Failures are
// silent: a null buffer or an empty texture.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/video/stb_image_static.h"
#include "launcher/window/launcher_platform.h"
#include "platform/fs.h"

namespace {

// Expects tightly packed RGBA bytes and the window's OpenGL context current on this thread. When
// no texture name can be generated the result stays all zero, which callers read as no texture.
// The pixels remain the caller's to free.
LauncherTexture upload(unsigned char *pixels, int w, int h) {
  LauncherTexture t{0, 0, 0};
  GLuint id = 0;
  glGenTextures(1, &id);
  if (!id) return t;
  glBindTexture(GL_TEXTURE_2D, id);
  // The decoded rows follow one another without padding. The setting belongs to the context and
  // stays in force after this call.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Only level 0 is uploaded. OpenGL's default minifying filter expects mipmaps, and without this
  // line the texture would be incomplete and not sample as the image.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamping stops linear filtering from blending in texels of the opposite edge along the image's
  // border.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  t.id = id;
  t.width = w;
  t.height = h;
  return t;
}

// A negative tolerance means no colour key at all, while 0 already keys the pixels that match
// exactly. The key has to be applied before the upload, because it edits the buffer in memory.
LauncherTexture load(const char *path, int tolerance) {
  int w = 0, h = 0;
  unsigned char *pixels = launcher_image_load_rgba(path, &w, &h);
  if (!pixels) return LauncherTexture{0, 0, 0};
  if (tolerance >= 0) launcher_image_colorkey(pixels, w, h, tolerance);
  const LauncherTexture t = upload(pixels, w, h);
  // OpenGL has taken its own copy of the pixels by now, so the buffer can go.
  launcher_image_free(pixels);
  return t;
}

}  // namespace

extern "C" {

// Width and height are written only on success; on a null return they keep the caller's values.
unsigned char *launcher_image_load_rgba(const char *path, int *width, int *height) {
  if (!path || !path[0] || !width || !height) return nullptr;
  FILE *f = qv::platform::open_regular_file(path);
  if (!f) return nullptr;
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds, so the size below is always four bytes a
  // pixel.
  unsigned char *decoded = stbi_load_from_file(f, &w, &h, &channels, 4);
  std::fclose(f);
  if (!decoded || w <= 0 || h <= 0) {
    stbi_image_free(decoded);
    return nullptr;
  }
  // Handed out as a plain malloc'd buffer, whatever allocator stb uses.
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  auto *pixels = static_cast<unsigned char *>(std::malloc(bytes));
  if (pixels) std::memcpy(pixels, decoded, bytes);
  stbi_image_free(decoded);
  if (!pixels) return nullptr;
  *width = w;
  *height = h;
  return pixels;
}

void launcher_image_free(unsigned char *pixels) { std::free(pixels); }

// Only alpha changes; the colour bytes stay. With a first pixel of 10, 20, 30, a pixel of 14, 20,
// 25 differs by 4, 0 and 5: the largest is 5, so tolerance 5 clears it and tolerance 4 keeps it.
void launcher_image_colorkey(unsigned char *rgba, int width, int height, int tolerance) {
  if (!rgba || width <= 0 || height <= 0) return;
  const unsigned char key[3] = {rgba[0], rgba[1], rgba[2]};
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) {
    unsigned char *p = rgba + 4 * i;
    int largest = 0;
    for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(p[c] - key[c]));
    if (largest <= tolerance) p[3] = 0;
  }
}

LauncherTexture launcher_texture_load(const char *path) { return load(path, -1); }

LauncherTexture launcher_texture_load_colorkey(const char *path, int tolerance) {
  // Raised to at least 0, since load takes a negative tolerance as a request for no key.
  return load(path, std::max(tolerance, 0));
}

// Clearing the id makes a second call on the same texture do nothing. Width and height keep their
// values.
void launcher_texture_free(LauncherTexture *texture) {
  if (!texture || !texture->id) return;
  const GLuint id = texture->id;
  glDeleteTextures(1, &id);
  texture->id = 0;
}

}  // extern "C"
