// launcher/filters/frame_filters.cpp — see frame_filters.h.
#include "launcher/filters/frame_filters.h"

#include "runtime/include/qv_assert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kDefaultLimit = 12;
constexpr int kFlashHoldFrames = 44;  // a reversal keeps the guard engaged this long

// The held frame both filters keep: packed pixels (no stride) of one size.
struct HeldFrame {
  uint32_t *pixels;
  uint64_t capacity;  // pixels; only grows
  int32_t width, height;
  uint32_t primed;

  // Makes room for a frame of this size; false (nothing changed) when memory
  // runs out.
  bool fit(int w, int h) {
    const uint64_t need = uint64_t(w) * uint64_t(h);
    if (need <= capacity) return true;
    auto *grown = static_cast<uint32_t *>(std::realloc(pixels, need * sizeof(uint32_t)));
    if (!grown) return false;
    pixels = grown;
    capacity = need;
    return true;
  }
  bool same_size(int w, int h) const { return pixels && width == w && height == h; }
  // After fit and frame_ok: the held buffer has this frame's size and each
  // source row its width.
  void capture(const uint32_t *frame, int w, int h, size_t stride) {
    QV_ASSERT(same_size(w, h) && uint64_t(w) * uint64_t(h) <= capacity && stride >= size_t(w));
    for (int y = 0; y < h; ++y) std::memcpy(pixels + size_t(y) * size_t(w), frame + size_t(y) * stride, size_t(w) * 4);
  }
};

bool frame_ok(const uint32_t *pixels, int w, int h, int stride_bytes) {
  return pixels && w > 0 && h > 0 && int64_t(stride_bytes) >= int64_t(w) * 4;
}

// The floor of the mean of each byte pair, on the whole word.
uint32_t average(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

// Channel means over every fourth pixel of every second row.
struct Mean {
  int32_t c[3];
};

Mean channel_mean(const uint32_t *frame, int w, int h, size_t stride) {
  uint64_t sum[3] = {0, 0, 0};
  uint64_t samples = 0;
  for (int y = 0; y < h; y += 2) {
    const uint32_t *row = frame + size_t(y) * stride;
    for (int x = 0; x < w; x += 4) {
      const uint32_t p = row[x];
      sum[0] += p & 0xFF;
      sum[1] += (p >> 8) & 0xFF;
      sum[2] += (p >> 16) & 0xFF;
      ++samples;
    }
  }
  samples = std::max<uint64_t>(samples, 1);
  return {{int32_t(sum[0] / samples), int32_t(sum[1] / samples), int32_t(sum[2] / samples)}};
}

int largest_difference(const Mean &a, const Mean &b) {
  int m = 0;
  for (int i = 0; i < 3; ++i) m = std::max(m, std::abs(a.c[i] - b.c[i]));
  return m;
}

}  // namespace

struct VelderFrameBlend {
  HeldFrame held;
};

struct VelderFlashGuard {
  HeldFrame held;  // the last frame shown, after limiting
  int32_t limit;   // 0..255; 0 turns the guard off
  Mean shown;      // channel means of the last shown frame
  Mean previous;   // channel means of the last input frame
  int32_t limited_run;  // consecutive limited frames
  int32_t direction;    // of the last large step: +1 brighter, -1 darker, 0 none yet
  int32_t hold;         // frames a detected flash pattern keeps limiting on
  uint64_t frames, limited_frames, flashes;
  int32_t max_step;
};

extern "C" {

// ---- Frame blend ------------------------------------------------------------------------------

VelderFrameBlend *velder_frame_blend_create(void) {
  return static_cast<VelderFrameBlend *>(std::calloc(1, sizeof(VelderFrameBlend)));
}

void velder_frame_blend_destroy(VelderFrameBlend *blend) {
  if (!blend) return;
  std::free(blend->held.pixels);
  std::free(blend);
}

void velder_frame_blend_reset(VelderFrameBlend *blend) {
  if (blend) blend->held.primed = 0;
}

int velder_frame_blend_apply(VelderFrameBlend *blend, uint32_t *pixels, int width, int height, int stride_bytes) {
  if (!blend || !frame_ok(pixels, width, height, stride_bytes)) return 0;
  HeldFrame &h = blend->held;
  const size_t stride = size_t(stride_bytes) / 4;
  if (!h.same_size(width, height)) {
    if (!h.fit(width, height)) return 0;
    h.width = width;
    h.height = height;
    h.primed = 0;
  }
  if (!h.primed) {
    h.capture(pixels, width, height, stride);
    h.primed = 1;
    return 0;
  }
  for (int y = 0; y < height; ++y) {
    uint32_t *row = pixels + size_t(y) * stride;
    uint32_t *prev = h.pixels + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      const uint32_t in = row[x];
      row[x] = average(in, prev[x]);
      prev[x] = in;
    }
  }
  return 1;
}

int velder_frame_blend_apply_holding(VelderFrameBlend *blend, uint32_t *pixels, int width, int height,
                                     int stride_bytes) {
  if (!blend || !frame_ok(pixels, width, height, stride_bytes)) return 0;
  HeldFrame &h = blend->held;
  if (!h.same_size(width, height)) {
    // Stays unprimed until a plain apply captures a frame of the new size.
    if (!h.fit(width, height)) return 0;
    h.width = width;
    h.height = height;
    h.primed = 0;
    return 0;
  }
  if (!h.primed) return 0;
  const size_t stride = size_t(stride_bytes) / 4;
  for (int y = 0; y < height; ++y) {
    uint32_t *row = pixels + size_t(y) * stride;
    const uint32_t *prev = h.pixels + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) row[x] = average(row[x], prev[x]);
  }
  return 1;
}

// ---- Flash guard ------------------------------------------------------------------------------

VelderFlashGuard *velder_flash_guard_create(void) {
  auto *g = static_cast<VelderFlashGuard *>(std::calloc(1, sizeof(VelderFlashGuard)));
  if (g) g->limit = kDefaultLimit;
  return g;
}

void velder_flash_guard_destroy(VelderFlashGuard *guard) {
  if (!guard) return;
  std::free(guard->held.pixels);
  std::free(guard);
}

void velder_flash_guard_set_limit(VelderFlashGuard *guard, int limit) {
  if (guard) guard->limit = std::clamp(limit, 0, 255);
}

int velder_flash_guard_get_limit(const VelderFlashGuard *guard) { return guard ? guard->limit : 0; }

void velder_flash_guard_reset(VelderFlashGuard *guard) {
  if (!guard) return;
  guard->held.primed = 0;
  guard->limited_run = 0;
  guard->direction = 0;
  guard->hold = 0;
}

int velder_flash_guard_apply(VelderFlashGuard *guard, uint32_t *pixels, int width, int height, int stride_bytes) {
  if (!guard || !frame_ok(pixels, width, height, stride_bytes) || guard->limit <= 0) return 0;
  VelderFlashGuard &g = *guard;
  HeldFrame &h = g.held;
  const size_t stride = size_t(stride_bytes) / 4;
  if (!h.same_size(width, height)) {
    if (!h.fit(width, height)) return 0;
    h.width = width;
    h.height = height;
    velder_flash_guard_reset(guard);
  }
  ++g.frames;
  const Mean m = channel_mean(pixels, width, height, stride);
  const auto count_down = [&g] {
    if (g.hold > 0) --g.hold;
  };

  if (!h.primed) {
    count_down();
    g.previous = g.shown = m;
    h.capture(pixels, width, height, stride);
    h.primed = 1;
    g.limited_run = 0;
    return 0;
  }

  // A large step between input frames; a reversal of direction is a flash.
  int sum = 0, step = 0;
  for (int i = 0; i < 3; ++i) {
    const int d = m.c[i] - g.previous.c[i];
    sum += d;
    step = std::max(step, std::abs(d));
  }
  g.max_step = std::max(g.max_step, step);
  if (sum != 0 && step >= g.limit) {
    const int dir = sum > 0 ? 1 : -1;
    if (g.direction != 0 && g.direction != dir) {
      if (g.hold == 0) ++g.flashes;
      g.hold = kFlashHoldFrames;
    } else {
      count_down();
    }
    g.direction = dir;
  } else {
    count_down();
  }
  g.previous = m;

  const int v = largest_difference(m, g.shown);
  if (v > g.limit && (g.limited_run <= 1 || g.hold > 0)) {
    // Move each colour byte the fraction g/256 of the way from what was
    // shown, so that the shown mean moves by about the limit.
    const int gain = std::clamp(g.limit * 256 / v, 1, 255);
    for (int y = 0; y < height; ++y) {
      uint32_t *row = pixels + size_t(y) * stride;
      uint32_t *shown = h.pixels + size_t(y) * size_t(width);
      for (int x = 0; x < width; ++x) {
        const uint32_t in = row[x], old = shown[x];
        uint32_t out = in & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          const int a = int((old >> shift) & 0xFF), b = int((in >> shift) & 0xFF);
          // An arithmetic shift: rounds towards negative infinity.
          out |= uint32_t(a + (((b - a) * gain) >> 8)) << shift;
        }
        row[x] = shown[x] = out;
      }
    }
    ++g.limited_run;
    ++g.limited_frames;
    g.shown = channel_mean(pixels, width, height, stride);
    return 1;
  }
  g.limited_run = 0;
  h.capture(pixels, width, height, stride);
  g.shown = m;
  return 0;
}

void velder_flash_guard_get_stats(const VelderFlashGuard *guard, VelderFlashGuardStats *out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  if (!guard) return;
  out->frames = guard->frames;
  out->limited_frames = guard->limited_frames;
  out->flashes = guard->flashes;
  out->max_step = uint32_t(guard->max_step);
  out->active = guard->hold > 0 ? 1 : 0;
}

}  // extern "C"
