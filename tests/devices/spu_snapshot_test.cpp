// SpuSnapshot in its four sizes, the buffered CD audio, the event ring and
// the diagnostic records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "devices/spu/spu.h"
#include "devices/spu/spu_internal.h"
#include "disc/crc32.h"
#include "tests/devices/spu_fixture.h"
#include "tests/support/golden_bytes.h"

namespace spu_test {
namespace {

// Eight blocks looping onto the first.
std::vector<uint8_t> bank_blocks() {
  // The fill value is also the header byte of these 16-byte blocks; byte 1 of a block holds its
  // flags. Block 0 gets 4 (loop start), block 7 gets 3 (loop end with repeat) and those between
  // get 0, so a voice on this bank returns from offset 0x70 to 0 instead of stopping.
  std::vector<uint8_t> b(16 * 8, 0x35);
  for (int k = 0; k < 8; ++k) b[16 * k + 1] = k == 0 ? 4 : k == 7 ? 3 : 0;
  return b;
}

// busy() brings many snapshot fields to non-trivial values and take() serialises them, so tests
// can compare two states as byte vectors. The 1234 frames and 300 cycles that tests expect come
// from the clock step at the end of busy().
class SpuSnapshot : public Spu {
 public:
  // A busy machine: two looping voices (one bound to a bank), a sweep,
  // reverb writing, CD audio, optionally a private voice.
  void busy(bool with_private) {
    spu_write(kSpuCnt, kEnable | kReverbWrite | kCdEnable | kCdReverbBit);
    spu_write(0x1F801D80, 0x3FFF);
    // Bit 15 makes the right main volume a sweep while the left stays fixed; DiagnosticRecords
    // sees this as main_sweep_bits 2.
    spu_write(0x1F801D82, 0xC020);
    spu_write(0x1F801D84, 0x3000);
    spu_write(0x1F801DA2, 0x78000 >> 3);
    for (uint32_t r = 0x1F801DC0; r < 0x1F801E00; r += 2) spu_write(r, static_cast<uint16_t>(0x1234 * (r & 0xFF)));
    spu_write(0x1F801DB0, 0x2000);
    // Flag 4 marks the loop start, 0 the middle and 3 the end with a jump back, so voice 0 keeps
    // playing however long a test runs.
    put_block(0x1000, block(0x24, 0x04, 3));
    put_block(0x1010, block(0x13, 0x00, 9));
    put_block(0x1020, block(0x30, 0x03, 5));
    VoiceSetup s;
    s.start = s.repeat = 0x1000;
    s.pitch = 0x0D31;
    setup_voice(0, s);
    s.pitch = 0x1D00;
    s.start = s.repeat = 0;  // offsets in the bank
    setup_voice(9, s);
    spu_write(0x1F801D98, 0x0201);
    const std::vector<uint8_t> b = bank_blocks();
    spu_register_sample_bank(4, b.data(), static_cast<uint32_t>(b.size()));
    // The binding applies to the voice's next key-on, so it has to come before key_on() below.
    spu_bind_next_voice_bank(9, 4);
    key_on(1 | 1u << 9);
    std::vector<int16_t> cd(2 * 5000);
    for (size_t i = 0; i < cd.size(); ++i) cd[i] = static_cast<int16_t>(i * 77);
    spu_cd_audio_push(cd.data(), 5000);
    if (with_private) {
      const uint16_t regs[8] = {0x2000, 0x3000, 0x0900, 0, 0x80FF, 0x1FC0, 0, 0};
      spu_private_voice_play(6, 4, regs, 3);
    }
    // At 768 cycles a frame, spu_catch_up() renders 1234 frames here; the cycles left over are too
    // few for another and go into the snapshot's last four bytes.
    g_cycle += 768 * 1234 + 300;  // a remainder of 300 cycles
    spu_catch_up();
  }
  static constexpr uint16_t kCdReverbBit = 0x0004;

  // The size is asked for on each call because it depends on the state: 6460 bytes while a private
  // voice is active, 3316 otherwise.
  std::vector<uint8_t> take() {
    std::vector<uint8_t> s(spu_snapshot_bytes());
    spu_snapshot_write(s.data());
    return s;
  }
};

TEST_F(SpuSnapshot, RoundTripReplaysTheSameFrames) {
  busy(true);
  const std::vector<uint8_t> state = take();
  ASSERT_EQ(state.size(), SPU_SNAPSHOT_PRIVATE_BYTES);
  EXPECT_EQ(state[state.size() - 4] | state[state.size() - 3] << 8, 300) << "the sub-sample remainder";
  // The snapshot carries neither sound RAM nor the buffered CD audio, so both are saved beside it;
  // the replay needs them to produce the same samples.
  const std::vector<uint8_t> ram(spu_get_ram(), spu_get_ram() + spu_get_ram_bytes());
  std::vector<uint8_t> cd(spu_cd_snapshot_bytes());
  spu_cd_snapshot_write(cd.data());
  const uint64_t at = g_cycle;
  // Discards the frames busy() rendered, so that first holds just the 3000 after the snapshot.
  drain();
  run_frames(3000);
  const std::vector<int16_t> first = drain();
  const std::vector<uint8_t> first_end = take();

  // Somewhere else entirely, then back.
  spu_init();
  const std::vector<uint8_t> b = bank_blocks();
  spu_register_sample_bank(4, b.data(), static_cast<uint32_t>(b.size()));  // banks are host data
  // 99999 is 130 x 768 + 159, so the clock also leaves the saved position within a frame.
  g_cycle = at + 99999;
  spu_catch_up();
  run_frames(50);
  // The clock goes back before the load, because the load places the frame position relative to
  // the current cycle.
  g_cycle = at;
  ASSERT_EQ(spu_snapshot_read(state.data(), state.size()), 1);
  std::memcpy(spu_get_ram(), ram.data(), ram.size());
  ASSERT_EQ(spu_cd_snapshot_read(cd.data(), cd.size()), 1);
  EXPECT_EQ(spu_output_available(), 0u) << "a load empties the output ring";
  EXPECT_EQ(take(), state);
  run_frames(3000);
  EXPECT_EQ(drain(), first);
  EXPECT_EQ(take(), first_end);
}

// The length tells the form of a stream: 3312 bytes with guest voices, 24 x 131 = 3144 more with
// private voices, and in either case 4 more with the cycle remainder. That gives 3312, 3316, 6456
// and 6460.
TEST_F(SpuSnapshot, ShortFormsLoadWithoutPrivateVoicesOrRemainder) {
  busy(false);
  std::vector<uint8_t> plain = take();
  ASSERT_EQ(plain.size(), SPU_SNAPSHOT_BYTES);
  busy(true);
  ASSERT_EQ(spu_private_voice_active(), 1u << 6);
  ASSERT_EQ(spu_snapshot_read(plain.data(), plain.size()), 1);
  EXPECT_EQ(spu_private_voice_active(), 0u) << "a snapshot without private voices silences them";
  EXPECT_EQ(spu_snapshot_bytes(), SPU_SNAPSHOT_BYTES);

  plain.resize(3312);  // no remainder: the clock restarts at the current cycle
  // The clock stands 500 cycles past a multiple of 768. Without a stored remainder the next frame
  // is due 768 cycles after the load, not 268, so 767 cycles render nothing and one more renders a
  // frame.
  g_cycle = 768 * 100000 + 500;
  ASSERT_EQ(spu_snapshot_read(plain.data(), plain.size()), 1);
  SpuDebugInfo d0, d1;
  spu_debug_info(&d0);
  g_cycle += 767;
  spu_catch_up();
  spu_debug_info(&d1);
  EXPECT_EQ(d1.render_frames, d0.render_frames);
  g_cycle += 1;
  spu_catch_up();
  spu_debug_info(&d1);
  EXPECT_EQ(d1.render_frames, d0.render_frames + 1);
  EXPECT_EQ(spu_snapshot_len_ok(3312) + spu_snapshot_len_ok(3316) + spu_snapshot_len_ok(6456) +
                spu_snapshot_len_ok(6460),
            4);
}

TEST_F(SpuSnapshot, RemainderRestoresTheSubSamplePosition) {
  busy(false);
  const std::vector<uint8_t> s = take();  // remainder 300
  // A multiple of 768, so the 300 cycles can come from the stream alone; the next frame is due
  // after 768 - 300 = 468.
  g_cycle = 768 * 50000;
  ASSERT_EQ(spu_snapshot_read(s.data(), s.size()), 1);
  SpuDebugInfo d0, d1;
  spu_debug_info(&d0);
  g_cycle += 467;
  spu_catch_up();
  spu_debug_info(&d1);
  EXPECT_EQ(d1.render_frames, d0.render_frames) << "300 + 467 = 767 cycles";
  g_cycle += 1;
  spu_catch_up();
  spu_debug_info(&d1);
  EXPECT_EQ(d1.render_frames, d0.render_frames + 1);
}

void put_u32(std::vector<uint8_t> &s, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_u16(std::vector<uint8_t> &s, size_t off, uint16_t v) {
  s[off] = static_cast<uint8_t>(v);
  s[off + 1] = static_cast<uint8_t>(v >> 8);
}

// Every field is held to what a running SPU can hold; a refused stream
// changes nothing.
TEST_F(SpuSnapshot, RefusesStreamsNoRunningSpuCouldHaveWritten) {
  // The stream opens with 512 bytes, then 24 guest voice records of 114 bytes up to offset 3248,
  // then shared state up to 3312. Voice 5 therefore starts at 1082.
  constexpr size_t kVoice = 512 + 5 * 114;        // guest voice 5's record
  // A private entry is 131 bytes: 17 of its own, then a voice record in the guest layout. Entry 2
  // starts at 3574.
  constexpr size_t kPrivate = 3312 + 2 * 131;     // private voice 2's entry
  constexpr size_t kPrivVoice = kPrivate + 17;    // its voice record
  struct Case {
    const char *what;
    bool with_private;
    std::function<void(std::vector<uint8_t> &)> corrupt;
  };
  // Many entries go just one step past a limit, such as bank 32, index 29 or 49 x 0x8000 + 1. The
  // address 0x1008 is inside sound RAM but no multiple of 16, and 0x7FFF8 lies beyond the start of
  // the last block, 0x7FFF0.
  const Case kCases[] = {
      {"bank 32", false, [](auto &s) { put_u32(s, kVoice + 12, 32); }},
      {"next bank 32", false, [](auto &s) { put_u32(s, kVoice + 16, 32); }},
      {"active 2", false, [](auto &s) { put_u32(s, kVoice + 0, 2); }},
      {"block address not on a block", false, [](auto &s) { put_u32(s, kVoice + 4, 0x1008); }},
      {"block address past sound RAM", false, [](auto &s) { put_u32(s, kVoice + 4, 0x80000); }},
      {"loop address past the last block", false, [](auto &s) { put_u32(s, kVoice + 8, 0x7FFF8); }},
      {"index 29", false, [](auto &s) { put_u32(s, kVoice + 82, 29); }},
      {"pitch counter 0x4000", false, [](auto &s) {
         // At index 28, the end of a block, whole steps may wait in the counter (0x3FF8 is valid
         // there), so it is the size 0x4000 that is refused.
         put_u32(s, kVoice + 82, 28);
         put_u32(s, kVoice + 86, 0x4000);
       }},
      {"whole steps in the counter inside a block", false, [](auto &s) {
         // At index 5 a running voice would have turned 0x1000 into an index step and kept just
         // the fraction below it.
         put_u32(s, kVoice + 82, 5);
         put_u32(s, kVoice + 86, 0x1000);
       }},
      {"negative level", false, [](auto &s) { put_u16(s, kVoice + 95, 0xFFFF); }},
      {"envelope counter 0x8000", false, [](auto &s) { put_u32(s, kVoice + 97, 0x8000); }},
      {"phase 4", false, [](auto &s) { s[kVoice + 101] = 4; }},
      {"sweep counter 0x8000", false, [](auto &s) { put_u32(s, kVoice + 110, 0x8000); }},
      {"transfer address past sound RAM", false, [](auto &s) { put_u32(s, 3248, 0x80000); }},
      {"odd transfer address", false, [](auto &s) { put_u32(s, 3248, 0x1001); }},
      {"end flag of voice 24", false, [](auto &s) { put_u32(s, 3256, 1u << 24); }},
      {"interrupt flag 2", false, [](auto &s) { s[3268] = 2; }},
      {"negative noise timer", false, [](auto &s) { put_u32(s, 3271, 0xFFFFFFFF); }},
      {"noise timer 0x20000", false, [](auto &s) { put_u32(s, 3271, 0x20000); }},
      {"odd reverb position", false, [](auto &s) { put_u32(s, 3275, 0x78001); }},
      {"reverb position below the work area", false, [](auto &s) { put_u32(s, 3275, 0x70000); }},
      {"reverb phase 2", false, [](auto &s) { s[3279] = 2; }},
      {"reverb input beyond 49 full voices", false, [](auto &s) { put_u32(s, 3280, 49 * 0x8000 + 1); }},
      {"reverb output beyond 0x8000", false, [](auto &s) { put_u32(s, 3292, static_cast<uint32_t>(-0x8001)); }},
      {"capture position 0x400", false, [](auto &s) { put_u32(s, 3296, 0x400); }},
      {"odd capture position", false, [](auto &s) { put_u32(s, 3296, 0x11); }},
      {"main sweep counter 0x8000", false, [](auto &s) { put_u32(s, 3308, 0x8000); }},
      {"private mode 4", true, [](auto &s) { s[kPrivate + 16] = 4; }},
      {"private voice bound for a key-on", true, [](auto &s) { put_u32(s, kPrivVoice + 16, 1); }},
      {"active private voice on sound RAM", true, [](auto &s) {
         // Bank 0 stands for sound RAM, and an active private voice has to play from a bank. Both
         // values are in range by themselves; the pair is refused.
         put_u32(s, kPrivVoice + 0, 1);
         put_u32(s, kPrivVoice + 12, 0);
       }},
  };
  for (const Case &c : kCases) {
    spu_init();
    spu_catch_up();
    busy(c.with_private);
    std::vector<uint8_t> s = take();
    ASSERT_EQ(spu_snapshot_validate(s.data(), s.size()), 1) << c.what << ": the stream as written loads";
    c.corrupt(s);
    // Three frames move the SPU away from the stream and put samples in the output ring. A load
    // that copied some fields before refusing, or emptied the ring, would then differ from before
    // or held.
    run_frames(3);
    const uint32_t held = spu_output_available();
    const std::vector<uint8_t> before = take();
    EXPECT_EQ(spu_snapshot_validate(s.data(), s.size()), 0) << c.what;
    EXPECT_EQ(spu_snapshot_read(s.data(), s.size()), 0) << c.what;
    EXPECT_EQ(take(), before) << c.what << ": nothing changed";
    EXPECT_EQ(spu_output_available(), held) << c.what;
  }
  busy(true);
  std::vector<uint8_t> s = take();
  EXPECT_EQ(spu_snapshot_read(nullptr, s.size()), 0);
  s.resize(10000);
  for (size_t len : {0, 3311, 3313, 3315, 6455, 6459, 6461, 10000}) {
    EXPECT_EQ(spu_snapshot_len_ok(len), 0) << len;
    EXPECT_EQ(spu_snapshot_read(s.data(), len), 0) << len;
  }
  EXPECT_EQ(spu_snapshot_write(nullptr), 0u);
}

// The section is a four-byte frame count followed by four bytes per stereo frame, so 10 frames
// take 4 + 4 x 10 = 44 bytes.
TEST_F(SpuSnapshot, CdAudioSection) {
  std::vector<int16_t> f(2 * 10);
  for (int i = 0; i < 20; ++i) f[i] = static_cast<int16_t>(i - 5);
  spu_cd_audio_push(f.data(), 10);
  ASSERT_EQ(spu_cd_snapshot_bytes(), 44u);
  std::vector<uint8_t> s(44);
  EXPECT_EQ(spu_cd_snapshot_write(s.data()), 44u);
  EXPECT_EQ(s[0], 10);
  EXPECT_EQ(static_cast<int16_t>(s[4] | s[5] << 8), -5);
  spu_cd_audio_reset();
  ASSERT_EQ(spu_cd_snapshot_read(s.data(), s.size()), 1);
  EXPECT_EQ(spu_cd_audio_buffered(), 10u);

  struct Case {
    const char *what;
    size_t len;
    uint32_t count;
  };
  // The ring holds 352800 frames, so a count of 352801 is refused even with a matching length. 44
  // bytes fit 10 frames; a count of 11 would need 48.
  const Case kRefused[] = {{"shorter than the count", 3, 0}, {"count above the ring", 4 + 4 * 352801, 352801},
                           {"length not count x 4 + 4", 44, 11}};
  for (const Case &c : kRefused) {
    // put_u32 writes four bytes, so the buffer has at least four even when the length passed is 3.
    std::vector<uint8_t> bad(c.len < 4 ? 4 : c.len, 0);
    put_u32(bad, 0, c.count);
    EXPECT_EQ(spu_cd_snapshot_read(bad.data(), c.len), 0) << c.what;
    EXPECT_EQ(spu_cd_audio_buffered(), 10u) << c.what;
  }
  EXPECT_EQ(spu_cd_snapshot_read(nullptr, 44), 0);

  std::vector<uint8_t> full(4 + 4 * 352800, 0);
  put_u32(full, 0, 352800);
  ASSERT_EQ(spu_cd_snapshot_read(full.data(), full.size()), 1);
  EXPECT_EQ(spu_cd_audio_buffered(), 352800u);
  // 352800 frames fill the ring to its last place, so the write position wraps to 0.
  EXPECT_EQ(qv::spu::s_cd_audio_ring.write_pos, 0u);
  const int16_t one[2] = {1, 1};
  spu_cd_audio_push(one, 1);
  EXPECT_EQ(spu_cd_audio_overflow_frames(), 1u) << "full: the push dropped the oldest";
}

// Sections an earlier build wrote, committed as fixtures: each is read back
// and written again byte for byte, so the layout stays what stored
// savestates hold whatever shape the code takes.
TEST_F(SpuSnapshot, SectionsWrittenByAnEarlierBuildLoadAndWriteBackTheSameBytes) {
  struct Golden {
    const char *file;
    std::function<std::vector<uint8_t>()> write;
    int (*read)(const uint8_t *, size_t);
    std::function<std::vector<uint8_t>()> write_back;
  };
  const auto cd_section = [] {
    std::vector<uint8_t> s(spu_cd_snapshot_bytes());
    spu_cd_snapshot_write(s.data());
    return s;
  };
  const Golden kGolden[] = {
      {"spu_guest_voices.bin", [this] { return busy(false), take(); }, spu_snapshot_read, [this] { return take(); }},
      {"spu_private_voices.bin", [this] { return busy(true), take(); }, spu_snapshot_read, [this] { return take(); }},
      {"spu_cd_audio.bin",  // 40 frames left of 60 pushed, read from the middle of the ring
       [&] {
         // With CD audio enabled a rendered frame takes one frame from the ring, so the section
         // has to start at the read position, 20 frames in.
         spu_write(kSpuCnt, kEnable | kCdEnable);
         std::vector<int16_t> f(2 * 60);
         for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<int16_t>(i * 1111 - 30000);
         spu_cd_audio_push(f.data(), 60);
         run_frames(20);
         return cd_section();
       },
       spu_cd_snapshot_read, cd_section},
  };
  for (const Golden &g : kGolden) {
    const std::vector<uint8_t> golden = qv::test::golden_bytes(std::string("devices/golden/") + g.file, [&] {
      spu_init();
      spu_catch_up();
      return g.write();
    });
    ASSERT_FALSE(golden.empty()) << g.file;
    // Loading into a fresh SPU at another cycle means the bytes written back must come from the
    // section. No frame is rendered in between, as that would change them.
    spu_init();
    g_cycle = 768 * 200000;
    spu_catch_up();
    ASSERT_EQ(g.read(golden.data(), golden.size()), 1) << g.file;
    EXPECT_EQ(g.write_back(), golden) << g.file << ": written back differently";
  }
}

TEST_F(SpuSnapshot, PartDigestsAreTheCrcsOfTheSnapshotsThreeParts) {
  busy(false);
  const std::vector<uint8_t> s = take();
  uint32_t a, b, c;
  // The parts are the first 512 bytes, the 24 x 114 = 2736 bytes of guest voice records, and the
  // rest from 3248, here 68 bytes including the cycle remainder.
  spu_snapshot_part_digests(&a, &b, &c);
  EXPECT_EQ(a, crc32_compute(s.data(), 512));
  EXPECT_EQ(b, crc32_compute(s.data() + 512, 2736));
  EXPECT_EQ(c, crc32_compute(s.data() + 3248, s.size() - 3248));
}

TEST_F(SpuSnapshot, EventRingReturnsTheNewestInOrder) {
  SpuEvent e[10];
  EXPECT_EQ(spu_event_get(e, 10), 0u);
  for (uint32_t i = 0; i < 3; ++i) qv::spu::spu_event_record(SPU_EVENT_KEYON, i, 100 + i);
  ASSERT_EQ(spu_event_get(e, 10), 3u);
  EXPECT_EQ(e[0].value, 100u);
  EXPECT_EQ(e[2].seq, 2u);
  // Starting at 3 makes value and sequence number equal from here on. 1048580 events are four more
  // than the ring's 1048576 places, so numbers 0 to 3 are overwritten and 4 is the oldest left.
  for (uint32_t i = 3; i < 1048580; ++i) qv::spu::spu_event_record(SPU_EVENT_END_LOOP, i % 48, i);
  EXPECT_EQ(spu_event_total(), 1048580u);
  ASSERT_EQ(spu_event_get(e, 10), 10u);
  for (uint32_t k = 0; k < 10; ++k) {
    EXPECT_EQ(e[k].value, 1048570u + k);
    EXPECT_EQ(e[k].seq, 1048570u + k);
  }
  std::vector<SpuEvent> all(1048580);
  EXPECT_EQ(spu_event_get(all.data(), all.size()), 1048576u);
  EXPECT_EQ(all[0].value, 4u);
  EXPECT_EQ(spu_event_get(nullptr, 10), 0u);
  spu_event_reset();
  EXPECT_EQ(spu_event_total(), 0u);
  EXPECT_EQ(spu_event_get(e, 10), 0u);
}

TEST_F(SpuSnapshot, DiagnosticRecords) {
  busy(false);
  SpuDebugInfo d;
  spu_debug_info(&d);
  EXPECT_EQ(d.active_mask, 1u | 1u << 9);
  EXPECT_EQ(d.main_volume_left, 0x3FFF);
  EXPECT_EQ(d.key_on_count, 2u);
  EXPECT_EQ(d.render_frames, 1234u);
  EXPECT_EQ(d.cd_push_frames, 5000u);
  // One CD frame is used per rendered frame, which leaves 3766.
  EXPECT_EQ(d.cd_frames_buffered, 5000u - 1234u);
  EXPECT_GT(d.peak, 0u);
  SpuVoiceState v;
  EXPECT_EQ(spu_get_voice_state(9, &v), &v);
  EXPECT_EQ(v.pitch, 0x1D00);
  EXPECT_EQ(v.current_volume_left, 0x7FFE);
  // Guest voices end at 23. v still holds voice 9's values, so the zeroes show that the record is
  // cleared for a voice out of range, not left alone.
  spu_get_voice_state(24, &v);
  EXPECT_EQ(v.active, 0u);
  EXPECT_EQ(v.pitch, 0);
  EXPECT_EQ(spu_get_voice_state(0, nullptr), nullptr);
  SpuGlobalState gs;
  spu_get_global_state(&gs);
  EXPECT_EQ(gs.reverb_send_mask, 0x0201u);
  EXPECT_EQ(gs.reverb_enable, 1);
  EXPECT_EQ(gs.reverb_base, 0x78000u);
  EXPECT_EQ(gs.main_sweep_bits, 2u);
  spu_get_global_state(nullptr);
  spu_debug_info(nullptr);
  uint8_t buf[8];
  // Four bytes remain before the end at 0x80000, so the copy is cut short and does not wrap to
  // address 0.
  EXPECT_EQ(spu_ram_peek(0x7FFFC, buf, 8), 4u);
  EXPECT_EQ(spu_ram_peek(0x80000, buf, 8), 0u);
  EXPECT_EQ(spu_ram_peek(0, nullptr, 8), 0u);
}

}  // namespace
}  // namespace spu_test
