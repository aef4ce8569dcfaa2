// devices/spu_reverb.cpp — the reverb unit, run by the mixer on every second
// frame (22,050 Hz) over its work area in sound RAM.
//
// The work area runs from the base register (8-byte units) to the end of sound
// RAM, and every buffer address register is relative to the moving position
// rev_cur, wrapping inside the area. Every read and write is a sound-RAM access
// with its own interrupt test. With the master enable off the unit still reads
// and still produces output from what the buffer holds; it only stops writing.
#include "devices/spu_internal.h"

namespace spu {
namespace {

struct Area {
  int32_t base;
  int32_t size;
};

inline int32_t reg_s16(uint32_t r) { return static_cast<int16_t>(s_spu.regs[r]); }
// Every product is a 64-bit multiplication shifted right by 15.
inline int32_t mul(int64_t a, int64_t b) { return static_cast<int32_t>((a * b) >> 15); }

inline uint32_t address(const Area &w, uint32_t r, int32_t offset) {
  int32_t x = static_cast<int32_t>(s_spu.regs[r]) * 8 + static_cast<int32_t>(s_spu.rev_cur) + offset - w.base;
  // Usually one subtraction or none brings x into the area; the division is
  // for small areas that the offsets wrap several times.
  if (x >= w.size || x < 0) {
    x %= w.size;
    if (x < 0) x += w.size;
  }
  return static_cast<uint32_t>(w.base + x) & 0x7FFFEu;
}

inline int32_t rev_read(const Area &w, uint32_t r, int32_t offset = 0) {
  const uint32_t a = address(w, r, offset);
  spu_irq_check_if_enabled(a, 2);
  return static_cast<int16_t>(ram[a] | ram[a + 1] << 8);
}

inline void rev_write(const Area &w, uint32_t r, int32_t value) {
  const uint32_t a = address(w, r, 0);
  spu_irq_check_if_enabled(a, 2);
  const int32_t v = clamp16(value);
  ram[a] = static_cast<uint8_t>(v);
  ram[a + 1] = static_cast<uint8_t>(v >> 8);
}

// One all-pass filter: n = in - vol * [x - delay], stored at x; the result
// reads the delayed value again after both channels' stores.
void all_pass(const Area &w, uint32_t reg_l, uint32_t reg_r, uint32_t delay_reg, uint32_t vol_reg, bool write,
              int32_t &l, int32_t &r) {
  const int32_t d = -static_cast<int32_t>(s_spu.regs[delay_reg]) * 8;
  const int32_t vol = reg_s16(vol_reg);
  const int32_t n_l = l - mul(vol, rev_read(w, reg_l, d));
  if (write) rev_write(w, reg_l, n_l);
  const int32_t n_r = r - mul(vol, rev_read(w, reg_r, d));
  if (write) rev_write(w, reg_r, n_r);
  l = rev_read(w, reg_l, d) + mul(vol, clamp16(n_l));
  r = rev_read(w, reg_r, d) + mul(vol, clamp16(n_r));
}

}  // namespace

void reverb_step(int32_t in_l, int32_t in_r, bool write) {
  const Area w{static_cast<int32_t>(s_spu.regs[kRevBase]) * 8, static_cast<int32_t>(kRamBytes) - s_spu.regs[kRevBase] * 8};
  const int32_t wall = reg_s16(kWallVol), refl = reg_s16(kReflVol);

  // Reflections: same side, then cross, each target taking the wall-scaled
  // source plus the input against its own previous value.
  const int32_t a = rev_read(w, kSameTgtL, -2), b = rev_read(w, kSameSrcL);
  const int32_t l = mul(in_l, reg_s16(kInVolL));
  if (write) rev_write(w, kSameTgtL, a + mul(mul(b, wall) + l - a, refl));
  const int32_t c = rev_read(w, kSameTgtR, -2), d = rev_read(w, kSameSrcR);
  const int32_t r = mul(in_r, reg_s16(kInVolR));
  if (write) rev_write(w, kSameTgtR, c + mul(mul(d, wall) + r - c, refl));
  const int32_t e = rev_read(w, kCrossTgtL, -2), f = rev_read(w, kCrossSrcR);
  if (write) rev_write(w, kCrossTgtL, e + mul(mul(f, wall) + l - e, refl));
  const int32_t gg = rev_read(w, kCrossTgtR, -2), h = rev_read(w, kCrossSrcL);
  if (write) rev_write(w, kCrossTgtR, gg + mul(mul(h, wall) + r - gg, refl));

  // Combs, read in order (each read is an access with its interrupt test).
  int32_t out_l = 0, out_r = 0;
  static constexpr uint32_t kCombVol[4] = {kComb1Vol, kComb2Vol, kComb3Vol, kComb4Vol};
  static constexpr uint32_t kCombL[4] = {kComb1L, kComb2L, kComb3L, kComb4L};
  static constexpr uint32_t kCombR[4] = {kComb1R, kComb2R, kComb3R, kComb4R};
  for (int k = 0; k < 4; ++k) out_l += mul(reg_s16(kCombVol[k]), rev_read(w, kCombL[k]));
  for (int k = 0; k < 4; ++k) out_r += mul(reg_s16(kCombVol[k]), rev_read(w, kCombR[k]));

  all_pass(w, kApf1L, kApf1R, kApf1Delay, kApf1Vol, write, out_l, out_r);
  all_pass(w, kApf2L, kApf2R, kApf2Delay, kApf2Vol, write, out_l, out_r);

  s_spu.rev_out_l = mul(clamp16(out_l), reg_s16(kRevOutVolL));
  s_spu.rev_out_r = mul(clamp16(out_r), reg_s16(kRevOutVolR));

  s_spu.rev_cur = (s_spu.rev_cur + 2) & 0x7FFFEu;
  if (s_spu.rev_cur < static_cast<uint32_t>(w.base)) s_spu.rev_cur = static_cast<uint32_t>(w.base);
}

}  // namespace spu
