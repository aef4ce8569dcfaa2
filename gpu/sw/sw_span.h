// gpu/sw/sw_span.h — the colours along a Gouraud span, in two forms that give
// the same pixels: the float form the rasteriser is defined by, and the fixed
// point form it draws with. Not for use outside gpu/ (and its tests).
//
// Pixel k of a span `span` pixels wide has channel value
//   a + (int)(((float)k / (float)span) * (float)d)
// with a the channel at the span's left end and d its change across the span
// (both 5-bit values, so |d| <= 31). The exact quotient k * d / span is a
// multiple of 1 / span; two float roundings move it by at most
// |d| * 2^-23, less than 1 / span while |d| * span < 2^22. So where the
// quotient is not a whole number, the float form truncates to the same
// integer as the exact one, and the fixed-point form keeps the quotient and
// remainder of k * |d| / span, jumping from one pixel where a channel
// changes to the next (a span of width w has at most |d| such pixels per
// channel, so most of it is runs of one colour). Where the quotient is a
// whole number (remainder 0), the float product may land just below it
// (1/3 * 3 is 0.99999994 in float): those pixels ask the float form.
#ifndef QV_GPU_SW_SPAN_H
#define QV_GPU_SW_SPAN_H

#include <stdint.h>

#include "gpu/sw/sw_internal.h"

namespace qv::sw {

inline int span_clamp31(int v) { return v < 0 ? 0 : (v > 31 ? 31 : v); }

// Spans the fixed-point form is exact for (see above).
inline bool span_fixed_exact(int span, const int dc[3]) {
  if (span <= 0 || span >= (1 << 17)) return false;
  for (int k = 0; k < 3; k++) {
    const int m = dc[k] < 0 ? -dc[k] : dc[k];
    if (m > 31) return false;
  }
  return true;
}

// One channel of a span in fixed point: q and r are the quotient and
// remainder of k * |d| by span at the current pixel k, and `left` the
// pixels from k to the next one at which q grows (the channel changes).
struct SpanChannel {
  static constexpr int kNever = 0x7FFFFFFF;
  int base, mag, neg, q, r, dq, dr, left;

  SW_INLINE int next_carry(int span) const {
    if (dq > 0) return 1;
    if (dr == 0) return kNever;
    return (span - r + dr - 1) / dr;
  }
  SW_INLINE void start(int a, int d, int k, int span) {
    base = a;
    neg = d < 0;
    mag = neg ? -d : d;
    const int num = k * mag;
    q = num / span;
    r = num % span;
    dq = mag / span;
    dr = mag % span;
    left = next_carry(span);
  }
  // The value at pixel k; *lags when the float form is still below q there
  // (the channel then changes at the next pixel).
  SW_INLINE int at(int k, int span, bool *lags) const {
    int m = q;
    *lags = false;
    if (__builtin_expect(r == 0 && m != 0, 0)) {
      m = (int)(((float)k / (float)span) * (float)mag);
      *lags = m != q;
    }
    return base + (neg ? -m : m);
  }
  // Moves on by n pixels, n <= left: at most one carry.
  SW_INLINE void advance(int n, int span) {
    q += n * dq;
    r += n * dr;
    if (r >= span) {
      r -= span;
      ++q;
    }
    if (dq > 0) return;
    left -= n;
    if (left <= 0) left = next_carry(span);
  }
};

// Pixels k0 .. k0 + n - 1 of a span, handed out as runs of one colour:
// put(i, count, colour) for pixels i .. i + count - 1 (counted from k0), the
// 15-bit colour without the mask bit; span_fixed_exact must hold.
template <class PutRun>
SW_INLINE void gouraud_span_fixed(int k0, int n, int span, const int lc[3], const int dc[3], PutRun &&put) {
  SpanChannel ch[3];
  for (int c = 0; c < 3; c++) ch[c].start(lc[c], dc[c], k0, span);
  for (int i = 0; i < n;) {
    const int k = k0 + i;
    int run = n - i;
    int v[3];
    for (int c = 0; c < 3; c++) {
      bool lags;
      v[c] = span_clamp31(ch[c].at(k, span, &lags));
      const int until = lags ? 1 : ch[c].left;
      if (until < run) run = until;
    }
    put(i, run, (uint16_t)(v[0] | v[1] << 5 | v[2] << 10));
    for (int c = 0; c < 3; c++) ch[c].advance(run, span);
    i += run;
  }
}

// The same pixels in the float form, in chunks as the textured spans do.
template <class Put>
inline void gouraud_span_float(int k0, int n, int span, const int lc[3], const int dc[3], Put &&put) {
  const float fspan = (float)span;
  float tt[kChunk];
  int cr[kChunk], cg[kChunk], cb[kChunk];
  for (int done = 0; done < n; done += kChunk) {
    const int m = n - done < kChunk ? n - done : kChunk;
    span_params(k0 + done, m, fspan, tt);
    span_attr_int(tt, m, lc[0], dc[0], cr);
    span_attr_int(tt, m, lc[1], dc[1], cg);
    span_attr_int(tt, m, lc[2], dc[2], cb);
    for (int i = 0; i < m; i++)
      put(done + i, (uint16_t)(span_clamp31(cr[i]) | span_clamp31(cg[i]) << 5 | span_clamp31(cb[i]) << 10));
  }
}

}  // namespace qv::sw

#endif
