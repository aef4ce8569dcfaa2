// devices/spu/spu_reverb.cpp — the reverb unit, run by the mixer on every second
// frame (22,050 Hz) over its work area in sound RAM.
//
// The work area runs from the base register (8-byte units) to the end of sound
// RAM, and every buffer address register is relative to the moving position
// rev_cur, wrapping inside the area. Every read and write is a sound-RAM access
// with its own interrupt test. With the master enable off the unit still reads
// and still produces output from what the buffer holds; it only stops writing.
#include "devices/spu/spu_internal.h"

namespace qv::spu {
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

// kChecked: every access runs the interrupt test, as the plain step does.
// Without it, accesses test nothing: the step is only taken so while the
// interrupt is off or its flag already set, and neither changes inside a
// step (only a register write does). kWrite: the master enable's writes.
template <bool kChecked>
inline int32_t rev_read(const Area &w, uint32_t r, int32_t offset = 0) {
  const uint32_t a = address(w, r, offset);
  if constexpr (kChecked) spu_irq_check_if_enabled(a, 2);
  return static_cast<int16_t>(ram[a] | ram[a + 1] << 8);
}

template <bool kChecked, bool kWrite>
inline void rev_write(const Area &w, uint32_t r, int32_t value) {
  if constexpr (!kWrite) return;
  const uint32_t a = address(w, r, 0);
  if constexpr (kChecked) spu_irq_check_if_enabled(a, 2);
  const int32_t v = clamp16(value);
  ram[a] = static_cast<uint8_t>(v);
  ram[a + 1] = static_cast<uint8_t>(v >> 8);
}

// One all-pass filter: n = in - vol * [x - delay], stored at x; the result
// reads the delayed value again after both channels' stores (the same value
// when nothing is stored and no access is tested).
template <bool kChecked, bool kWrite>
inline void all_pass(const Area &w, uint32_t reg_l, uint32_t reg_r, uint32_t delay_reg, uint32_t vol_reg, int32_t &l,
                     int32_t &r) {
  const int32_t d = -static_cast<int32_t>(s_spu.regs[delay_reg]) * 8;
  const int32_t vol = reg_s16(vol_reg);
  const int32_t x_l = rev_read<kChecked>(w, reg_l, d);
  const int32_t n_l = l - mul(vol, x_l);
  rev_write<kChecked, kWrite>(w, reg_l, n_l);
  const int32_t x_r = rev_read<kChecked>(w, reg_r, d);
  const int32_t n_r = r - mul(vol, x_r);
  rev_write<kChecked, kWrite>(w, reg_r, n_r);
  constexpr bool kReread = kChecked || kWrite;
  l = (kReread ? rev_read<kChecked>(w, reg_l, d) : x_l) + mul(vol, clamp16(n_l));
  r = (kReread ? rev_read<kChecked>(w, reg_r, d) : x_r) + mul(vol, clamp16(n_r));
}

template <bool kChecked, bool kWrite>
void step(int32_t in_l, int32_t in_r) {
  const Area w{static_cast<int32_t>(s_spu.regs[kRevBase]) * 8, static_cast<int32_t>(kRamBytes) - s_spu.regs[kRevBase] * 8};
  const int32_t wall = reg_s16(kWallVol), refl = reg_s16(kReflVol);

  // Reflections: same side, then cross, each target taking the wall-scaled
  // source plus the input against its own previous value.
  const int32_t a = rev_read<kChecked>(w, kSameTgtL, -2), b = rev_read<kChecked>(w, kSameSrcL);
  const int32_t l = mul(in_l, reg_s16(kInVolL));
  rev_write<kChecked, kWrite>(w, kSameTgtL, a + mul(mul(b, wall) + l - a, refl));
  const int32_t c = rev_read<kChecked>(w, kSameTgtR, -2), d = rev_read<kChecked>(w, kSameSrcR);
  const int32_t r = mul(in_r, reg_s16(kInVolR));
  rev_write<kChecked, kWrite>(w, kSameTgtR, c + mul(mul(d, wall) + r - c, refl));
  const int32_t e = rev_read<kChecked>(w, kCrossTgtL, -2), f = rev_read<kChecked>(w, kCrossSrcR);
  rev_write<kChecked, kWrite>(w, kCrossTgtL, e + mul(mul(f, wall) + l - e, refl));
  const int32_t gg = rev_read<kChecked>(w, kCrossTgtR, -2), h = rev_read<kChecked>(w, kCrossSrcL);
  rev_write<kChecked, kWrite>(w, kCrossTgtR, gg + mul(mul(h, wall) + r - gg, refl));

  // Combs, read in order (each read is an access with its interrupt test).
  int32_t out_l = 0, out_r = 0;
  static constexpr uint32_t kCombVol[4] = {kComb1Vol, kComb2Vol, kComb3Vol, kComb4Vol};
  static constexpr uint32_t kCombL[4] = {kComb1L, kComb2L, kComb3L, kComb4L};
  static constexpr uint32_t kCombR[4] = {kComb1R, kComb2R, kComb3R, kComb4R};
  for (int k = 0; k < 4; ++k) out_l += mul(reg_s16(kCombVol[k]), rev_read<kChecked>(w, kCombL[k]));
  for (int k = 0; k < 4; ++k) out_r += mul(reg_s16(kCombVol[k]), rev_read<kChecked>(w, kCombR[k]));

  all_pass<kChecked, kWrite>(w, kApf1L, kApf1R, kApf1Delay, kApf1Vol, out_l, out_r);
  all_pass<kChecked, kWrite>(w, kApf2L, kApf2R, kApf2Delay, kApf2Vol, out_l, out_r);

  s_spu.rev_out_l = mul(clamp16(out_l), reg_s16(kRevOutVolL));
  s_spu.rev_out_r = mul(clamp16(out_r), reg_s16(kRevOutVolR));

  s_spu.rev_cur = (s_spu.rev_cur + 2) & 0x7FFFEu;
  if (s_spu.rev_cur < static_cast<uint32_t>(w.base)) s_spu.rev_cur = static_cast<uint32_t>(w.base);
}

}  // namespace

void reverb_step(int32_t in_l, int32_t in_r, bool write) {
  if (write) step<true, true>(in_l, in_r);
  else step<true, false>(in_l, in_r);
}

void reverb_step_fast(int32_t in_l, int32_t in_r, bool write) {
  const bool checked = irq_enabled() && !s_spu.irq_flag;
  if (checked) return reverb_step(in_l, in_r, write);
  if (write) step<false, true>(in_l, in_r);
  else step<false, false>(in_l, in_r);
}

}  // namespace qv::spu
