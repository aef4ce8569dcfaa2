// render/opengl/stereo/gl_stereo_dump.cpp — reading stereo pairs back: the
// staged pair into memory for a mod, and published pairs into PNG files (left,
// right and side by side) for a bounded number of pairs once armed, with a
// table of what was dumped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fs_beneath.h"
#include "render/framegen/png_writer.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/stereo/gl_stereo_internal.h"

namespace {

// Upper limit on the pairs one arming may write: a request for 250 is cut to 100, which keeps
// dump_left in its stated range.
constexpr int kMaxDumps = 100;
// Indexed by eye number, so the order must match the slot's eye arrays, where 0 is left. The names
// end up in the files: pair 42 gives p000042_left.png.
const char *const kEyeNames[2] = {"left", "right"};

// GL state the read-back changes, saved and put back.
struct PackState {
  GLboolean scissor, srgb;
  GLint read_fbo, draw_fbo, texture, pack_buffer, alignment, row_length, skip_rows, skip_pixels;
  void save() {
    scissor = glIsEnabled(GL_SCISSOR_TEST);
    srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skip_rows);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &skip_pixels);
  }
  // The two flags are only ever switched back on. That is enough because readback does nothing to
  // them but disable them; code that enabled either one would need the opposite case here as well.
  void restore() const {
    if (scissor) glEnable(GL_SCISSOR_TEST);
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fbo));
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_fbo));
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    p_glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack_buffer));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, row_length);
    glPixelStorei(GL_PACK_SKIP_ROWS, skip_rows);
    glPixelStorei(GL_PACK_SKIP_PIXELS, skip_pixels);
  }
};

// Makes the texture and framebuffer that readback draws into, with both eyes stacked in one image:
// 512 x 240 per eye gives a 512 x 480 texture. The objects are kept and only the storage is
// replaced when the size changes. It changes the texture and framebuffer bindings, so the caller
// must have saved them first.
bool readback_target(int width, int height) {
  GlStereoState &g = gl_stereo;
  if (g.readback_fbo && g.readback_w == width && g.readback_h == height) return true;
  if (!g.readback_tex) glGenTextures(1, &g.readback_tex);
  glBindTexture(GL_TEXTURE_2D, g.readback_tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, 2 * height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  if (!g.readback_fbo) p_glGenFramebuffers(1, &g.readback_fbo);
  p_glBindFramebuffer(GL_FRAMEBUFFER, g.readback_fbo);
  p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.readback_tex, 0);
  const bool complete = p_glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // An incomplete framebuffer is recorded as size 0 x 0, so the next request of a real size misses
  // the early return and tries again.
  g.readback_w = complete ? width : 0;
  g.readback_h = complete ? height : 0;
  return complete;
}

// Reads level 0 without alpha as tightly packed RGB, so out needs width x height x 3 bytes. It
// relies on dump having set the pack alignment to 1: at alignment 4, a row of 3 pixels would take
// 12 bytes instead of 9 and run past the buffer. The texture stays bound afterwards.
bool read_eye_rgb(GLuint texture, uint8_t *out) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out);
  return glGetError() == GL_NO_ERROR;
}

// Opens the file and writes it; a file that cannot be opened, or is a link,
// is skipped.
bool write_png(const char *path, const uint8_t *rgb, int width, int height) {
  std::FILE *f = qv::platform::create_file_nofollow(path);
  if (!f) return false;
  png_write_channels(f, rgb, width, height);
  std::fclose(f);
  return true;
}

// Once the table is full, further pairs are dropped and the earliest records stay. The size
// recorded is that of the left eye.
void note_capture(const StereoPairSlot &slot) {
  GlStereoState &g = gl_stereo;
  if (g.capture_count >= GL_STEREO_CAPTURE_RECORDS) return;
  g.captures[g.capture_count++] = {slot.pair_id, slot.guest_cycle, slot.eye_width[0], slot.eye_height[0],
                                   {slot.eye_view[0], slot.eye_view[1]}};
}

}  // namespace

namespace qv::gl::stereo {

// Each eye is blitted, and scaled if its size differs, into its own half of the target, and both
// are then read with one call. dst must hold width x 2 height x 4 bytes, for example 983040 for
// 512 x 240.
int readback(const StereoPairSlot &slot, int width, int height, void *dst) {
  PackState saved{};
  // Must come before readback_target, which already rebinds the texture and the framebuffers.
  saved.save();
  bool ok = readback_target(width, height);
  if (ok) {
    // The scissor box would clip the blits, and sRGB conversion could alter the stored colour
    // values.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    // With a pack buffer bound, glReadPixels would take dst as an offset into that buffer rather
    // than as a memory address.
    p_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl_stereo.readback_fbo);
    for (int eye = 0; eye < 2; ++eye) {
      p_glBindFramebuffer(GL_READ_FRAMEBUFFER, slot.eye_framebuffer[eye]);
      // With height 240, eye 0 fills rows 0 to 239 and eye 1 rows 240 to 479.
      p_glBlitFramebuffer(0, 0, slot.eye_width[eye], slot.eye_height[eye], 0, eye * height, width,
                          (eye + 1) * height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_stereo.readback_fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, width, 2 * height, GL_RGBA, GL_UNSIGNED_BYTE, dst);
    ok = glGetError() == GL_NO_ERROR;
  }
  saved.restore();
  return ok ? 1 : 0;
}

void dump(const StereoPairSlot &slot) {
  GlStereoState &g = gl_stereo;
  const int w = slot.eye_width[0], h = slot.eye_height[0];
  // Widened before multiplying so the product is not computed in int. A 320 x 240 eye takes 230400
  // bytes, and each of the two buffers holds two of them.
  const size_t eye_bytes = size_t(w) * size_t(h) * 3;
  uint8_t *eyes = static_cast<uint8_t *>(std::malloc(2 * eye_bytes));
  uint8_t *sbs = static_cast<uint8_t *>(std::malloc(2 * eye_bytes));
  if (!eyes || !sbs || w < 1 || h < 1) {
    std::free(eyes);
    std::free(sbs);
    return;
  }
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  char path[GL_STEREO_DUMP_DIR + 64];
  for (int eye = 0; eye < 2; ++eye) {
    read_eye_rgb(slot.eye_texture[eye], eyes + eye * eye_bytes);
    std::snprintf(path, sizeof path, "%.399s/p%06llu_%s.png", g.dump_dir, (unsigned long long)slot.pair_id,
                  kEyeNames[eye]);
    if (!write_png(path, eyes + eye * eye_bytes, w, h) && eye == 1) break;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  const size_t row = size_t(w) * 3;
  // Joins the eyes row by row. At w = 320 a source row is 960 bytes, so output row 1 starts at
  // byte 1920 with the left eye and continues at 2880 with the right.
  for (int y = 0; y < h; ++y) {
    std::memcpy(sbs + 2 * row * size_t(y), eyes + row * size_t(y), row);
    std::memcpy(sbs + 2 * row * size_t(y) + row, eyes + eye_bytes + row * size_t(y), row);
  }
  std::snprintf(path, sizeof path, "%.399s/p%06llu_sbs.png", g.dump_dir, (unsigned long long)slot.pair_id);
  write_png(path, sbs, 2 * w, h);
  note_capture(slot);
  std::free(eyes);
  std::free(sbs);
  // Counted down only here, so the early return above does not use up one of the armed dumps.
  --g.dump_left;
}

}  // namespace qv::gl::stereo

extern "C" {

// An empty folder, a count of zero or less, or a folder name that does not fit with its terminator
// disarms dumping. The length test is what lets the strcpy below stay within dump_dir. The records
// of the previous run are cleared only when arming succeeds.
void gl_renderer_stereo_dump_arm(const char *folder, int count) {
  gl_rt_bracket("stereo_dump_arm");
  GlStereoState &g = gl_stereo;
  if (!folder || !folder[0] || count <= 0 || std::strlen(folder) >= sizeof g.dump_dir) {
    g.dump_left = 0;
    return;
  }
  std::strcpy(g.dump_dir, folder);
  g.capture_count = 0;
  g.dump_left = std::min(count, kMaxDumps);
}

// Copies the oldest records first and leaves the table as it is, so a repeated call returns the
// same ones.
int gl_renderer_stereo_capture_records(StereoCaptureRecord *dst, int max) {
  gl_rt_bracket("stereo_capture_records");
  if (!dst || max <= 0) return 0;
  const int n = std::min(gl_stereo.capture_count, max);
  std::copy(gl_stereo.captures, gl_stereo.captures + n, dst);
  return n;
}

}  // extern "C"
