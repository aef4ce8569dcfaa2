// The CD-audio input ring and the host output ring: overflow drops the
// oldest frames and counts them.
#include <gtest/gtest.h>

#include <vector>

#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "tests/devices/spu_fixture.h"

namespace spu_test {
namespace {

// A suite name for the ring tests, with nothing added to the fixture.
class SpuRings : public Spu {};

// Gives each frame its own number, low 16 bits on the left and high 16 bits on the right, because
// the CD ring holds more frames than one sample can count. Frame 70000 (0x11170) becomes left
// 0x1170, right 1.
std::vector<int16_t> numbered_frames(uint32_t n, uint32_t first = 0) {
  std::vector<int16_t> f(2 * n);
  for (uint32_t i = 0; i < n; ++i) {
    f[2 * i] = static_cast<int16_t>(first + i);
    f[2 * i + 1] = static_cast<int16_t>((first + i) >> 16);
  }
  return f;
}

// The oldest buffered frame, as the CD-audio snapshot lists it.
uint32_t oldest_cd_frame() {
  std::vector<uint8_t> snap(spu_cd_snapshot_bytes());
  spu_cd_snapshot_write(snap.data());
  // Bytes 4..7 hold the oldest frame, left before right and low byte first, which puts its number
  // back together: 60 B8 00 00 is 0xB860, or 47200.
  return static_cast<uint32_t>(snap[4] | snap[5] << 8 | snap[6] << 16 | snap[7] << 24);
}

// The ring holds 352,800 frames, so 400,000 - 352,800 = 47,200 are lost from the front of the
// push. The pushed total counts only the frames that were kept.
TEST_F(SpuRings, CdPushLargerThanTheRingKeepsItsNewestFrames) {
  const std::vector<int16_t> f = numbered_frames(400000);
  spu_cd_audio_push(f.data(), 400000);
  EXPECT_EQ(spu_cd_audio_buffered(), 352800u);
  EXPECT_EQ(spu_cd_audio_overflow_frames(), 47200u);
  EXPECT_EQ(spu_cd_audio_pushed_frames(), 352800u);
  EXPECT_EQ(oldest_cd_frame(), 47200u);
}

// 352,795 + 10 is 5 more than fits, so frames 0..4 make room and frame 5 becomes the oldest.
TEST_F(SpuRings, CdPushIntoAFullRingDropsTheOldest) {
  const std::vector<int16_t> a = numbered_frames(352795);
  spu_cd_audio_push(a.data(), 352795);
  const std::vector<int16_t> b = numbered_frames(10, 352795);
  spu_cd_audio_push(b.data(), 10);
  EXPECT_EQ(spu_cd_audio_buffered(), 352800u);
  EXPECT_EQ(spu_cd_audio_overflow_frames(), 5u);
  EXPECT_EQ(oldest_cd_frame(), 5u);
}

TEST_F(SpuRings, CdPushIgnoresNothingToPushAndIsTraced) {
  spu_cd_audio_push(nullptr, 5);
  const std::vector<int16_t> f = numbered_frames(3);
  spu_cd_audio_push(f.data(), 0);
  spu_cd_audio_push(f.data(), -1);
  EXPECT_EQ(spu_cd_audio_buffered(), 0u);
  const uint64_t tap1 = audio_trace_tap_total(1);
  // Wider than 32 bits on purpose, to show that the event drops the leading 1.
  g_cycle = 0x123456789ull;
  spu_cd_audio_push(f.data(), 3);
  EXPECT_EQ(audio_trace_tap_total(1) - tap1, 3u);
  AudioTraceEvent e;
  audio_trace_events_get(&e, 1);
  EXPECT_EQ(e.kind, AUDIO_TRACE_CD_PUSH);
  EXPECT_EQ(e.a, 0x23456789u) << "the low 32 bits of the guest cycle";
  EXPECT_EQ(e.b, 3u);
}

TEST_F(SpuRings, CdRingDrainsOneFramePerOutputFrameAndCountsUnderflow) {
  spu_write(kSpuCnt, kEnable);  // CD audio off: frames are still taken
  const std::vector<int16_t> f = numbered_frames(10);
  run_frames(20);
  EXPECT_EQ(spu_cd_audio_underflow_frames(), 0u) << "nothing pushed yet";
  spu_cd_audio_push(f.data(), 10);
  run_frames(4);
  EXPECT_EQ(spu_cd_audio_buffered(), 6u);
  EXPECT_EQ(spu_cd_audio_underflow_frames(), 0u) << "CD audio is off";
  spu_write(kSpuCnt, kEnable | kCdEnable);
  // Ten frames ask for CD audio but only 6 are left, so 4 count as underflow.
  run_frames(10);
  EXPECT_EQ(spu_cd_audio_buffered(), 0u);
  EXPECT_EQ(spu_cd_audio_underflow_frames(), 4u);
  spu_cd_audio_reset();
  EXPECT_EQ(spu_cd_audio_pushed_frames(), 0u);
  EXPECT_EQ(spu_cd_audio_underflow_frames(), 0u);
}

TEST_F(SpuRings, CdAudioIsMixedAndCaptured) {
  spu_write(kSpuCnt, kEnable | kCdEnable);
  spu_write(0x1F801DB0, 0x4000);  // half
  spu_write(0x1F801DB2, 0x8000);  // -1: inverted
  spu_write(0x1F801D80, 0x3FFF);
  spu_write(0x1F801D82, 0x3FFF);
  const int16_t frame[2] = {1000, 1000};
  spu_cd_audio_push(frame, 1);
  run_frames(1);
  int16_t out[2];
  ASSERT_EQ(spu_output_pop(out, 1), 1u);
  // Left: 1000 halved is 500, then the main volume 0x3FFF acts as 0x7FFE, giving 499. On the right
  // the shift rounds down, so -1000 stays -1000.
  EXPECT_EQ(out[0], (500 * 0x7FFE) >> 15);
  EXPECT_EQ(out[1], (-1000 * 0x7FFE) >> 15);
  // Capture takes the sample before the CD volume is applied: 1000 on both sides, neither halved
  // nor inverted.
  EXPECT_EQ(static_cast<int16_t>(ram_half(0x000)), 1000) << "CD left capture";
  EXPECT_EQ(static_cast<int16_t>(ram_half(0x400)), 1000) << "CD right capture";
}

TEST_F(SpuRings, OutputRingKeepsTheNewestFramesAndCountsDrops) {
  int16_t none[2];
  EXPECT_EQ(spu_output_pop(none, 1), 0u);
  // The same machine twice: drained as it goes, then never drained.
  auto setup = [&] {
    spu_init();
    spu_catch_up();
    spu_write(kSpuCnt, kEnable | kCdEnable);
    spu_write(0x1F801DB0, 0x7FFF);
    spu_write(0x1F801D80, 0x3FFF);
    // 100 frames more than the output ring holds. The left samples climb from 1, so keeping the
    // wrong frames would show in the comparison.
    const std::vector<int16_t> f = numbered_frames(16384 + 100, 1);
    spu_cd_audio_push(f.data(), 16384 + 100);
  };
  setup();
  std::vector<int16_t> all;
  for (int i = 0; i < 4; ++i) {
    // 4,121 frames at a time stay well below the ring's 16,384, so this run loses nothing and can
    // serve as the reference.
    run_frames((16384 + 100) / 4);
    const std::vector<int16_t> part = drain();
    all.insert(all.end(), part.begin(), part.end());
  }
  ASSERT_EQ(all.size(), 2u * (16384 + 100));
  setup();
  const uint64_t drops = spu_output_overflow_drops();
  run_frames(16384 + 100);
  EXPECT_EQ(spu_output_available(), 16384u);
  EXPECT_EQ(spu_output_overflow_drops() - drops, 100u);
  const std::vector<int16_t> kept = drain();
  // 100 stereo frames are 200 samples, so the kept part must equal the reference from there on.
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin() + 200)) << "the oldest 100 frames went";
}

TEST_F(SpuRings, OutputDropAndFlush) {
  spu_write(kSpuCnt, kEnable);
  run_frames(10);
  spu_output_drop(4);
  EXPECT_EQ(spu_output_available(), 6u);
  // Asking to drop more than is buffered just empties the ring.
  spu_output_drop(100);
  EXPECT_EQ(spu_output_available(), 0u);
  run_frames(10);
  spu_output_flush();
  EXPECT_EQ(spu_output_available(), 0u);
  spu_init();
  EXPECT_EQ(spu_output_available(), 0u);
}

}  // namespace
}  // namespace spu_test
