// state/selfcheck/psx_selfcheck_frame.cpp — the rollback self-check as the host frame
// meets it every frame: the phase queries, the pad samples it stages, the
// input it generates in headless runs, and the frame's end and deferred
// load, which the machine side (psx_selfcheck.cpp) serves once the
// self-check is on.
#include <cstring>

#include "state/selfcheck/psx_selfcheck.h"
#include "state/selfcheck/selfcheck_internal.h"

namespace qv::state {

SelfcheckShared &selfcheck() {
  static SelfcheckShared s;
  return s;
}

uint32_t selfcheck_next(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x ? x : 0xA5A5A5A5u;
}

}  // namespace qv::state

namespace {

using qv::state::selfcheck;

// Up, down, left, right, triangle, circle, cross, square, L1, R1, L2, R2 in
// the pad's bit layout.
constexpr uint16_t kMashBits[12] = {0x0010, 0x0040, 0x0080, 0x0020, 0x1000, 0x2000,
                                    0x4000, 0x8000, 0x0400, 0x0800, 0x0100, 0x0200};
constexpr uint16_t kStart = 0x0008;
constexpr uint32_t kStartChance = 8;  // percent

// A new word from the generator, and how many further boundaries it holds.
void draw_word() {
  qv::state::SelfcheckShared &s = selfcheck();
  uint32_t x = qv::state::selfcheck_next(s.mash_rng);
  uint16_t word;
  if (x % 100 >= s.mash_rate) {
    word = 0xFFFF;
    x = qv::state::selfcheck_next(x);
    s.mash_hold_left = x % 3;
  } else {
    x = qv::state::selfcheck_next(x);
    const uint32_t extra = x % 3;
    x = qv::state::selfcheck_next(x);
    uint16_t pressed = kMashBits[x % 12];
    for (uint32_t i = 0; i < extra; ++i) {
      x = qv::state::selfcheck_next(x);
      pressed |= kMashBits[x % 12];
    }
    x = qv::state::selfcheck_next(x);
    if (x % 100 < kStartChance) pressed |= kStart;
    word = uint16_t(~pressed);
    x = qv::state::selfcheck_next(x);
    s.mash_hold_left = x % 3 + 1;
  }
  s.mash_rng = x;
  if (word != s.mash_word) ++s.mash_edges;
  s.mash_word = word;
}

}  // namespace

extern "C" {

int32_t psx_selfcheck_enabled(void) { return selfcheck().phase != qv::state::kSelfcheckOff; }
int psx_selfcheck_defer_present(void) {
  const int p = selfcheck().phase;
  return p >= qv::state::kSelfcheckSnapWanted && p <= qv::state::kSelfcheckReplaying;
}
int psx_selfcheck_resim_active(void) {
  const int p = selfcheck().phase;
  return p >= qv::state::kSelfcheckRecording && p <= qv::state::kSelfcheckReplaying;
}
int psx_selfcheck_input_locked(void) { return psx_selfcheck_resim_active(); }
int psx_selfcheck_replay_input(void) {
  const int p = selfcheck().phase;
  return p == qv::state::kSelfcheckLoadWanted || p == qv::state::kSelfcheckReplaying;
}

void psx_selfcheck_note_pad(int slot, uint16_t buttons, uint8_t a0, uint8_t a1, uint8_t a2, uint8_t a3,
                            uint8_t type) {
  qv::state::SelfcheckShared &s = selfcheck();
  if (s.phase != qv::state::kSelfcheckSnapWanted && s.phase != qv::state::kSelfcheckRecording) return;
  if (slot < 0 || slot >= qv::state::kSelfcheckPadSlots) return;
  PsxNetPad &p = s.staged.pad[slot];
  p.buttons = buttons;
  p.axes[0] = a0;
  p.axes[1] = a1;
  p.axes[2] = a2;
  p.axes[3] = a3;
  p.type = type;
  p.present = 1;
  s.staged.present[slot] = 1;
}

int psx_selfcheck_mash_override(uint16_t *buttons) {
  qv::state::SelfcheckShared &s = selfcheck();
  if (!s.mash || !buttons || s.phase == qv::state::kSelfcheckOff || s.phase == qv::state::kSelfcheckLoadWanted ||
      s.phase == qv::state::kSelfcheckReplaying)
    return 0;
  if (s.mash_latched_boundary != int64_t(s.boundary)) {
    s.mash_latched_boundary = int64_t(s.boundary);
    if (s.mash_hold_left > 0) --s.mash_hold_left;
    else draw_word();
  }
  *buttons = s.mash_word;
  return 1;
}

void psx_selfcheck_finish_frame(int inhibit) {
  qv::state::SelfcheckShared &s = selfcheck();
  if (s.phase != qv::state::kSelfcheckOff && s.finish_frame) s.finish_frame(inhibit);
}

void psx_selfcheck_flush_load(void) {
  qv::state::SelfcheckShared &s = selfcheck();
  if (s.phase == qv::state::kSelfcheckLoadWanted && s.flush_load) s.flush_load();
}

}  // extern "C"
