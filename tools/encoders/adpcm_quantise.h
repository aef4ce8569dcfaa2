// tools/encoders/adpcm_quantise.h — the search step both ADPCM encoders
// share: one unit of samples coded with a given prediction filter and step,
// tracking the decoder's own output so that its errors feed back.
//
// Both decoders (the SPU's and the CD-ROM's XA decoder) make a sample as
// nibble x 2^step_log2 + (f0 x s[n-1] + f1 x s[n-2] + 32) >> 6, clamped to
// 16 bits; they differ only in their filters and how the step is written.
#pragma once

#include <cstdint>
#include <limits>

namespace qv::encoders {

struct AdpcmHistory {
  int32_t s1 = 0, s2 = 0;  // the last decoded sample and the one before
};

struct AdpcmUnit {
  uint64_t error = std::numeric_limits<uint64_t>::max();  // sum of squared differences
  int8_t nibble[28] = {};
  uint8_t param = 0;    // the header byte, filled in by the caller
  AdpcmHistory after;   // the decoder's history after the unit
};

// Each nibble is the one whose decoded sample lies nearest the input.
inline AdpcmUnit adpcm_quantise(const int32_t *x, uint32_t count, int32_t f0, int32_t f1, int step_log2,
                                AdpcmHistory hist) {
  AdpcmUnit u;
  u.error = 0;
  const int32_t step = int32_t{1} << step_log2;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t pred = (f0 * hist.s1 + f1 * hist.s2 + 32) >> 6;
    const int32_t want = x[i] - pred;
    // Round to nearest: floor((want + step / 2) / step) by arithmetic shift.
    int32_t n = (want + (step >> 1)) >> step_log2;
    n = n < -8 ? -8 : n > 7 ? 7 : n;
    int32_t s = n * step + pred;
    s = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
    const int64_t d = s - x[i];
    u.error += static_cast<uint64_t>(d * d);
    u.nibble[i] = static_cast<int8_t>(n);
    hist.s2 = hist.s1;
    hist.s1 = s;
  }
  u.after = hist;
  return u;
}

}  // namespace qv::encoders
