// frontend/video/present/smooth60.cpp — sixty-frame smoothing.
#include "frontend/video/present/smooth60.h"
#include "diag/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Compares each incoming picture with the stored one and mixes the two in place when a picture
// that was repeated gives way to a new one. A repeat sets pending; a change without pending, a new
// size or a scene cut just replaces the stored picture. The state carries over from call to call,
// so pictures must arrive in display order and unmixed.
Smooth60State g_smooth_60_state;

namespace {
constexpr uint64_t kFnvBasis = 0x14650FB0739D0383ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;
// Both limits are in channel_delta units, which run from 0 to 765 (3 x 255).
constexpr int kCutSampleDelta = 320;  // a sample changed "a lot"
constexpr int kCutMeanDelta = 360;

void forget(Smooth60State &st) {
  if (!st.valid && st.previous.empty()) return;
  st.previous.clear();
  st.hash = 0;
  st.width = st.height = 0;
  st.valid = st.pending = false;
}

void store(Smooth60State &st, const uint32_t *px, uint64_t n, uint64_t h, uint32_t w, uint32_t hgt) {
  st.previous.assign(px, px + n);
  st.hash = h;
  st.width = w;
  st.height = hgt;
  st.valid = true;
  st.pending = false;
}

// Alpha is ignored. 0x102030 against 0x202020 gives 16 + 0 + 16 = 32.
int channel_delta(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8) d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
  return d;
}
}  // namespace

uint64_t smooth_60_step(uint64_t n) {
  const uint64_t s = n >> 12;
  return s ? s : 1;
}

uint64_t smooth_60_hash(const uint32_t *px, uint64_t n) {
  const uint64_t step = smooth_60_step(n);
  uint64_t h = kFnvBasis;
  for (uint64_t i = 0; i < n; i += step) h = (h ^ px[i]) * kFnvPrime;
  return (h ^ n) * kFnvPrime;
}

void smooth_60_reset(Smooth60State &st) {
  st.previous.clear();
  st.hash = 0;
  st.width = st.height = 0;
  st.valid = st.pending = false;
}

void smooth_60_present_with(Smooth60State &st, bool enabled, uint32_t *px, uint32_t width, uint32_t height,
                            bool allow) {
  if (!allow || !px || !enabled) {
    forget(st);
    return;
  }
  const uint64_t n = uint64_t(width) * height;
  if (n == 0) {
    forget(st);
    return;
  }
  const uint64_t h = smooth_60_hash(px, n);
  if (!st.valid || st.width != width || st.height != height) {
    store(st, px, n, h, width, height);
    return;
  }
  uint32_t *old = st.previous.data();
  // The hash covers samples only, so equal hashes still need the full compare; differing hashes
  // skip it.
  if (h == st.hash && std::memcmp(old, px, n * 4) == 0) {
    st.pending = true;
    return;
  }
  if (!st.pending) {
    store(st, px, n, h, width, height);
    return;
  }
  const uint64_t step = smooth_60_step(n);
  uint64_t m = 0, big = 0, sum = 0;
  for (uint64_t i = 0; i < n; i += step) {
    const int d = channel_delta(px[i], old[i]);
    ++m;
    if (d > kCutSampleDelta) ++big;
    sum += uint64_t(d);
  }
  // A cut needs both more than three quarters of the samples changed a lot and a high mean. With
  // 4096 samples that is big above 3072 and sum above 1474560.
  if (3 * m < 4 * big && uint64_t(kCutMeanDelta) * m < sum) {
    store(st, px, n, h, width, height);
    return;
  }
  // The new picture has not been repeated yet. If the next call brings it again, it passes through
  // unmixed and sets pending.
  st.pending = false;
  st.hash = h;
  if (!st.logged) {
    st.logged = true;
    psx_log_out("quorvalen: 60 FPS smoothing active (guest timing preserved)\n");
  }
  for (uint64_t j = 0; j < n; ++j) {
    const uint32_t cur = px[j];
    px[j] = (((old[j] >> 1) & 0x7F7F7Fu) + ((cur >> 1) & 0x7F7F7Fu)) | 0xFF000000u;
    old[j] = cur;
  }
}

void smooth_60_present(uint32_t *px, uint32_t width, uint32_t height, bool allow) {
  smooth_60_present_with(g_smooth_60_state, g_frontend.smooth_60fps != 0, px, width, height, allow);
}
