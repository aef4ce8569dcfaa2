// render/opengl/present/gl_present_shot.cpp — present shots: the window as it
// is about to be swapped, written as 8-bit RGB PNG files, one per request or,
// with PSX_PRESENT_SHOT_BURST, one per present for a burst of consecutive
// presents. A burst reads each frame back as it is presented and writes the
// files only once the burst is complete, so the capture costs one read per
// frame; a window resized mid-burst ends it early, as a failure. The frames
// held in memory are bounded: a burst of a large window is cut to what fits,
// said in the log and reported as a failure. Files are written through a
// temporary sibling and a rename, so a failed write tears nothing.
#include <cstdio>
#include <cstring>
#include <new>

#include "diag/log.h"
#include "diag/switches.h"
#include "render/framegen/png_writer.h"
#include "render/opengl/fg/gl_fg.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/present/gl_present_rules.h"

namespace {
constexpr int kShotPathBytes = 512;  // base paths of at most 511 characters
// What a burst may hold: 240 frames of a 4K window would be about 6 GB.
constexpr size_t kBurstBytesDefault = size_t(1) << 30;

struct BurstFrame {
  char kind;      // 'g' generated, 'r' real
  uint64_t flip;  // frame generation's flip counter
};

struct ShotState {
  int burst = -1;     // frames per burst; -1 not read yet, 0 single shots
  int gen_only = -1;  // single shots only on generated frames; -1 not read yet
  uint8_t **b_px = nullptr;
  BurstFrame *b_frame = nullptr;
  int b_i = 0, b_w = 0, b_h = 0;
  int b_n = 0;  // frames of the running burst: the burst count, or fewer when they would not fit
  char b_path[kShotPathBytes] = {};
  size_t burst_bytes = kBurstBytesDefault;
};
ShotState s_shot;

void read_switches() {
  if (s_shot.burst >= 0) return;
  s_shot.gen_only = psx_switch("PSX_PRESENT_SHOT_GENERATED") ? 1 : 0;
  s_shot.burst = gl_present_shot_burst_count(psx_env_value("PSX_PRESENT_SHOT_BURST"));
  if (s_shot.burst == 0) return;
  s_shot.b_px = new (std::nothrow) uint8_t *[size_t(s_shot.burst)]();
  s_shot.b_frame = new (std::nothrow) BurstFrame[size_t(s_shot.burst)]();
  if (s_shot.b_px && s_shot.b_frame) return;
  delete[] s_shot.b_px;
  delete[] s_shot.b_frame;
  s_shot.b_px = nullptr;
  s_shot.b_frame = nullptr;
  s_shot.burst = 0;
}

// The window's pixels as RGB rows, bottom row first (as GL reads them);
// null when memory runs out.
uint8_t *read_window(int w, int h) {
  uint8_t *px = new (std::nothrow) uint8_t[size_t(w) * size_t(h) * 3];
  if (!px) return nullptr;
  p_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, px);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return px;
}

// Writes bottom-up RGB rows as a top-down PNG; false on any failure.
bool write_png(const char *path, const uint8_t *px, int w, int h) {
  const size_t row = size_t(w) * 3;
  uint8_t *flipped = new (std::nothrow) uint8_t[row * size_t(h)];
  if (!flipped) return false;
  for (int y = 0; y < h; ++y) std::memcpy(flipped + size_t(y) * row, px + size_t(h - 1 - y) * row, row);
  const bool ok = png_write_rgb(path, flipped, w, h);
  delete[] flipped;
  return ok;
}

void shot_done(int ok) {
  if (g_gl_host_hooks.present_shot_done) g_gl_host_hooks.present_shot_done(ok);
}

int shot_take(char *path) {
  path[0] = '\0';
  if (!g_gl_host_hooks.present_shot_take || !g_gl_host_hooks.present_shot_take(path, kShotPathBytes)) return 0;
  path[kShotPathBytes - 1] = '\0';
  return 1;
}

void capture_burst_frame() {
  const int i = s_shot.b_i++;
  s_shot.b_px[i] = read_window(s_shot.b_w, s_shot.b_h);
  s_shot.b_frame[i] = BurstFrame{fg_presenting_generated() ? 'g' : 'r', fg_flip_count()};
}

void finish_burst() {
  bool ok = s_shot.b_n == s_shot.burst;  // a cut burst is not what was asked for
  char name[kShotPathBytes + 64];
  for (int i = 0; i < s_shot.b_n; ++i) {
    if (i >= s_shot.b_i || !s_shot.b_px[i]) {
      ok = false;
      continue;
    }
    std::snprintf(name, sizeof name, "%s_%02d_%c_f%llu.png", s_shot.b_path, i, s_shot.b_frame[i].kind,
                  static_cast<unsigned long long>(s_shot.b_frame[i].flip));
    ok = write_png(name, s_shot.b_px[i], s_shot.b_w, s_shot.b_h) && ok;
  }
  for (int i = 0; i < s_shot.burst; ++i) {
    delete[] s_shot.b_px[i];
    s_shot.b_px[i] = nullptr;
  }
  s_shot.b_i = 0;
  shot_done(ok ? 1 : 0);
}

void serve_burst(int win_w, int win_h) {
  if (s_shot.b_i == 0) {
    if (!shot_take(s_shot.b_path)) return;
    if (win_w <= 0 || win_h <= 0) {
      shot_done(0);
      return;
    }
    s_shot.b_w = win_w;
    s_shot.b_h = win_h;
    s_shot.b_n = gl_present_shot_burst_fit(s_shot.burst, win_w, win_h, s_shot.burst_bytes);
    if (s_shot.b_n < s_shot.burst)
      psx_log_out(QV_LOG "present shot burst cut to %d of %d frames: %d frames of %dx%d would hold more than %zu MiB\n",
                  s_shot.b_n, s_shot.burst, s_shot.burst, win_w, win_h, s_shot.burst_bytes >> 20);
    capture_burst_frame();
  } else {
    const bool resized = win_w != s_shot.b_w || win_h != s_shot.b_h;
    if (!resized) capture_burst_frame();
    if (resized) {
      finish_burst();
      return;
    }
  }
  if (s_shot.b_i >= s_shot.b_n) finish_burst();
}

void serve_single(int win_w, int win_h) {
  if (s_shot.gen_only == 1 && !fg_presenting_generated()) return;
  char path[kShotPathBytes];
  if (!shot_take(path)) return;
  bool ok = false;
  if (win_w > 0 && win_h > 0) {
    uint8_t *px = read_window(win_w, win_h);
    ok = px && write_png(path, px, win_w, win_h);
    delete[] px;
  }
  shot_done(ok ? 1 : 0);
}
}  // namespace

void present_shot_serve(int win_w, int win_h) {
  read_switches();
  if (s_shot.burst > 0)
    serve_burst(win_w, win_h);
  else
    serve_single(win_w, win_h);
}

void present_shot_reset(void) {
  if (s_shot.b_px)
    for (int i = 0; i < s_shot.burst; ++i) delete[] s_shot.b_px[i];
  delete[] s_shot.b_px;
  delete[] s_shot.b_frame;
  s_shot = ShotState{};
}

void present_shot_set_burst_bytes(size_t bytes) { s_shot.burst_bytes = bytes ? bytes : kBurstBytesDefault; }
