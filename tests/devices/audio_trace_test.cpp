// The audio trace: tap statistics, the event ring and its counters.
#include <gtest/gtest.h>

#include <vector>

#include "devices/spu/audio_trace.h"

namespace {

// The larger magnitudes of the three frames are 0, 200 and 32768, so two count as nonzero and one
// as audible; 200 stays below the audible threshold. The peak is unsigned and wider because 32768
// does not fit an int16_t.
TEST(AudioTrace, TapStatisticsCountFramesByTheirLargerSample) {
  audio_trace_init();
  const int16_t frames[] = {0, 0, 0, 200, -32768, 5};
  audio_trace_pcm(2, frames, 3);
  AudioTraceStats st;
  audio_trace_get_stats(&st);
  EXPECT_EQ(st.frames[2], 3u);
  EXPECT_EQ(st.nonzero[2], 2u);
  EXPECT_EQ(st.audible[2], 1u);
  EXPECT_EQ(st.peak[2], 32768u);
  EXPECT_EQ(audio_trace_tap_total(2), 3u);
  // Tap 4 is out of range; like the null pointer and the zero count below, it must leave the
  // statistics alone.
  audio_trace_pcm(4, frames, 3);
  audio_trace_pcm(0, nullptr, 3);
  audio_trace_pcm(0, frames, 0);
  audio_trace_get_stats(&st);
  EXPECT_EQ(st.frames[0], 0u) << "bad arguments are ignored";
  EXPECT_EQ(audio_trace_tap_total(4), 0u);
  audio_trace_init();
  EXPECT_EQ(audio_trace_tap_total(2), 0u);
  audio_trace_get_stats(nullptr);
}

TEST(AudioTrace, TapRates) {
  EXPECT_EQ(audio_trace_tap_rate(2), 44100u);
  audio_trace_set_tap_rate(2, 48000);
  // A rate of 0 and a tap of 5 are both refused, so tap 2 keeps 48000 and tap 5 reads back the
  // default.
  audio_trace_set_tap_rate(2, 0);
  audio_trace_set_tap_rate(5, 22050);
  EXPECT_EQ(audio_trace_tap_rate(2), 48000u);
  EXPECT_EQ(audio_trace_tap_rate(5), 44100u);
  audio_trace_init();
  EXPECT_EQ(audio_trace_tap_rate(2), 48000u) << "rates survive a reset";
}

TEST(AudioTrace, EventsCarryTheSpuPositionAndFrameAndCountByKind) {
  audio_trace_init();
  const int16_t f[4] = {1, 1, 1, 1};
  audio_trace_pcm(0, f, 2);
  audio_trace_note_frame(77);
  // For a render event the last argument is a queue level: 300, 100 and 200 leave a high mark of
  // 300 and a low mark of 100.
  audio_trace_event(AUDIO_TRACE_RENDER, 0, 300);
  audio_trace_event(AUDIO_TRACE_RENDER, 0, 100);
  audio_trace_event(AUDIO_TRACE_RENDER, 0, 200);
  audio_trace_event(AUDIO_TRACE_SKIP, 0, 0);
  audio_trace_event(AUDIO_TRACE_UNDERRUN, 0, 0);
  audio_trace_event(AUDIO_TRACE_MUTE, 0, 0);
  audio_trace_event(AUDIO_TRACE_UNMUTE, 0, 0);
  audio_trace_event(AUDIO_TRACE_DMA, 5, -1);
  AudioTraceStats st;
  audio_trace_get_stats(&st);
  EXPECT_EQ(st.pump_calls, 3u);
  EXPECT_EQ(st.queue_hiwater, 300u);
  EXPECT_EQ(st.queue_lowater, 100u);
  EXPECT_EQ(st.pump_skips, 1u);
  EXPECT_EQ(st.underruns, 1u);
  EXPECT_EQ(st.mute_events, 1u);
  EXPECT_EQ(st.unmute_events, 1u);
  EXPECT_EQ(st.events_total, 8u);
  AudioTraceEvent e[3];
  // Eight events are stored and three asked for: the newest three come back oldest first, so e[2]
  // is the DMA event with seq 7, counted from 0.
  ASSERT_EQ(audio_trace_events_get(e, 3), 3u);
  EXPECT_EQ(e[2].kind, AUDIO_TRACE_DMA);
  EXPECT_EQ(e[2].seq, 7u);
  EXPECT_EQ(e[2].spu_frames, 2u);
  EXPECT_EQ(e[2].frame, 77u);
  EXPECT_EQ(e[2].a, 5u);
  EXPECT_EQ(e[2].b, 0xFFFFFFFFu);
  EXPECT_EQ(audio_trace_events_get(nullptr, 3), 0u);
  audio_trace_init();
  audio_trace_get_stats(&st);
  EXPECT_EQ(st.queue_lowater, 0u) << "none recorded";
  EXPECT_EQ(audio_trace_events_total(), 0u);
}

TEST(AudioTrace, RingKeepsTheNewestEvents) {
  audio_trace_init();
  // Ten events more than the ring holds overwrite those with a = 0 to 9, so the oldest left is 10
  // and the newest 524,297.
  for (int i = 0; i < 524288 + 10; ++i) audio_trace_event(AUDIO_TRACE_XA_ZERO, i, 0);
  std::vector<AudioTraceEvent> all(524288 + 10);
  ASSERT_EQ(audio_trace_events_get(all.data(), all.size()), 524288u);
  EXPECT_EQ(all[0].a, 10u);
  EXPECT_EQ(all[524287].a, 524297u);
}

TEST(AudioTrace, WavDumpIsNotAvailable) {
  for (int tap = 0; tap < 4; ++tap) EXPECT_EQ(audio_trace_dump_wav(tap, "tap.wav", -1, 0), -1);
}

}  // namespace
