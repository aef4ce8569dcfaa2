// state/selfcheck/selfcheck_internal.h — what the rollback self-check's two sides
// share: the phase, the frame-boundary count, the pad samples staged during
// the current frame and the generated input (psx_selfcheck_frame.cpp, which
// the host frame reaches every frame), and the hooks through which the
// frame side hands a frame's end and a deferred load to the machine side
// (psx_selfcheck.cpp), set when the self-check is switched on. Not for use
// outside state/.
#pragma once

#include <cstdint>

#include "input/sio/sio_pad.h"

namespace qv::state {

constexpr int kSelfcheckPadSlots = 8;

struct SelfcheckPads {
  PsxNetPad pad[kSelfcheckPadSlots];
  uint8_t present[kSelfcheckPadSlots];
};

enum SelfcheckPhase {
  kSelfcheckOff = 0,
  kSelfcheckArmed = 1,     // waiting for the next window
  kSelfcheckSnapWanted = 2,
  kSelfcheckRecording = 3,
  kSelfcheckLoadWanted = 4,
  kSelfcheckReplaying = 5,
};

struct SelfcheckShared {
  int phase = kSelfcheckOff;
  uint32_t boundary = 0;  // frame boundaries seen since the self-check started
  SelfcheckPads staged{};
  // Generated input.
  int mash = 0;
  uint32_t mash_rate = 75;       // percent of new words that press something
  uint32_t mash_rng = 12648430;  // the generator's state
  uint16_t mash_word = 0xFFFF;   // active low
  uint32_t mash_hold_left = 0;
  int64_t mash_latched_boundary = -1;
  uint32_t mash_edges = 0;
  // The machine side, set by psx_selfcheck.cpp when the check is armed.
  void (*finish_frame)(int inhibit) = nullptr;
  void (*flush_load)() = nullptr;
};
SelfcheckShared &selfcheck();

// The generator: xorshift 13, 17, 5 on 32 bits; 0 becomes 0xA5A5A5A5.
uint32_t selfcheck_next(uint32_t x);

}  // namespace qv::state
