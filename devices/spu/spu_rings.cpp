// devices/spu/spu_rings.cpp — the CD-audio input ring and the host output ring.
//
// Both are fixed arrays: nothing is allocated on push, pop or mix. Frames are
// stored as one 32-bit word, left sample in the low half. Overflow always
// drops the oldest audio, never the newest, and is counted, not logged.
#include <cstring>

#include "devices/spu/audio_trace.h"
#include "devices/spu/spu_internal.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/qv_assert.h"

namespace qv::spu {

// Queues stereo audio in two separate rings, one for CD frames coming in and one for mixed frames
// going out. In both, a count tells a full ring from an empty one, since the start and end
// positions coincide in either case. The output ring stores no write position: output_append
// derives it from head and count, while popping and dropping take frames off the head. Nothing
// here locks, so calls that touch the same ring must not overlap.
CdRing s_cd_audio_ring;

namespace {
struct OutRing {
  uint32_t frames[kOutRingFrames];
  uint32_t head, count;
  uint64_t drops;  // since start; spu_init keeps it
};
OutRing out;

// The casts through uint16_t stop a negative left sample from spreading its sign bits over the
// right one: l = -1, r = 2 gives 0x0002FFFF.
inline uint32_t pack(int16_t l, int16_t r) { return static_cast<uint16_t>(l) | static_cast<uint32_t>(static_cast<uint16_t>(r)) << 16; }
}  // namespace

void rings_reset() {
  s_cd_audio_ring.read_pos = s_cd_audio_ring.write_pos = s_cd_audio_ring.count = 0;
  s_cd_audio_ring.push_frames = s_cd_audio_ring.overflow_frames = s_cd_audio_ring.underflow_frames = 0;
  out.head = out.count = 0;
}

void output_append(const int16_t *frames, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t f = pack(frames[2 * i], frames[2 * i + 1]);
    if (out.count < kOutRingFrames) {
      out.frames[(out.head + out.count) % kOutRingFrames] = f;
      ++out.count;
    } else {
      // In a full ring the next slot to write is head itself, so the new frame replaces the oldest
      // and head moves on while count stays at its limit.
      out.frames[out.head] = f;
      out.head = (out.head + 1) % kOutRingFrames;
      ++out.drops;
    }
  }
}

}  // namespace qv::spu

using namespace qv::spu;

extern "C" {

void spu_cd_audio_push(const int16_t *frames, int count) {
  // Runs before the ring changes and before the argument test, so even a null or empty push
  // catches up.
  spu_catch_up();
  if (!frames || count <= 0) return;
  uint32_t n = static_cast<uint32_t>(count);
  if (n > kCdRingFrames) {
    s_cd_audio_ring.overflow_frames += n - kCdRingFrames;
    frames += 2 * (n - kCdRingFrames);
    n = kCdRingFrames;
  }
  // Room is made before storing, by moving read_pos past the oldest frames. In a ring of 8 holding
  // 6, a push of 5 gives an excess of 3: count falls to 3, then rises to 8.
  if (s_cd_audio_ring.count + n > kCdRingFrames) {
    const uint32_t excess = s_cd_audio_ring.count + n - kCdRingFrames;
    s_cd_audio_ring.read_pos = (s_cd_audio_ring.read_pos + excess) % kCdRingFrames;
    s_cd_audio_ring.count -= excess;
    s_cd_audio_ring.overflow_frames += excess;
  }
  for (uint32_t i = 0; i < n; ++i) {
    s_cd_audio_ring.frames[s_cd_audio_ring.write_pos] = pack(frames[2 * i], frames[2 * i + 1]);
    s_cd_audio_ring.write_pos = s_cd_audio_ring.write_pos + 1 == kCdRingFrames ? 0 : s_cd_audio_ring.write_pos + 1;
  }
  s_cd_audio_ring.count += n;
  // The frames buffered run from read_pos to write_pos, round the ring.
  QV_ASSERT(s_cd_audio_ring.count <= kCdRingFrames &&
            (s_cd_audio_ring.read_pos + s_cd_audio_ring.count) % kCdRingFrames == s_cd_audio_ring.write_pos);
  // Counts frames stored; those cut from an oversized push show up in overflow_frames alone.
  s_cd_audio_ring.push_frames += n;
  audio_trace_pcm(1, frames, static_cast<int>(n));
  audio_trace_event(AUDIO_TRACE_CD_PUSH, static_cast<int>(static_cast<uint32_t>(psx_get_cycle_count())),
                    static_cast<int>(s_cd_audio_ring.count));
}

void spu_cd_audio_reset(void) {
  s_cd_audio_ring.read_pos = s_cd_audio_ring.write_pos = s_cd_audio_ring.count = 0;
  s_cd_audio_ring.push_frames = s_cd_audio_ring.overflow_frames = s_cd_audio_ring.underflow_frames = 0;
}

uint32_t spu_cd_audio_buffered(void) { return s_cd_audio_ring.count; }
uint64_t spu_cd_audio_pushed_frames(void) { return s_cd_audio_ring.push_frames; }
uint64_t spu_cd_audio_overflow_frames(void) { return s_cd_audio_ring.overflow_frames; }
uint64_t spu_cd_audio_underflow_frames(void) { return s_cd_audio_ring.underflow_frames; }

uint32_t spu_output_available(void) { return out.count; }

// Returns frames, not samples, so dst needs room for two values per frame. A null dst takes
// nothing off the ring.
uint32_t spu_output_pop(int16_t *dst, uint32_t max_frames) {
  if (!dst) return 0;
  const uint32_t n = max_frames < out.count ? max_frames : out.count;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t f = out.frames[(out.head + i) % kOutRingFrames];
    dst[2 * i] = static_cast<int16_t>(f);
    dst[2 * i + 1] = static_cast<int16_t>(f >> 16);
  }
  out.head = (out.head + n) % kOutRingFrames;
  out.count -= n;
  return n;
}

void spu_output_drop(uint32_t frames) {
  // The clamp keeps the unsigned count from wrapping below zero. Frames discarded here are not
  // added to drops.
  const uint32_t n = frames < out.count ? frames : out.count;
  out.head = (out.head + n) % kOutRingFrames;
  out.count -= n;
}

void spu_output_flush(void) { out.head = out.count = 0; }

uint64_t spu_output_overflow_drops(void) { return out.drops; }

}  // extern "C"
