// The CD-ROM's snapshot section: its three layouts, a round trip that the
// machine cannot tell from no snapshot at all, cycle values re-based on the
// restoring clock, every refused field; and the diagnostic records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "devices/cdrom/cdrom_internal.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_session.h"
#include "tests/devices/cdrom_fixture.h"
#include "tests/support/golden_bytes.h"

extern "C" uint64_t psx_cycle_count;

namespace cdrom_test {
namespace {

// Offsets of the fields the tests touch.
constexpr size_t kIndex = 0, kIrqEnable = 3, kIrqFlag = 4, kRaised = 5, kPresentDelay = 17, kParamCount = 37,
                 kResponseRead = 57, kResponseCount = 61, kDataFifo = 65, kDataPos = 2405, kDataSize = 2413,
                 kLastLba = 4757, kLastSize = 4761, kLastFrame = 4781, kHaveRaw = 4786, kSeekSec = 4793,
                 kSetlocLba = 4795, kReading = 4803, kReadMin = 4807, kReadSec = 4811,
                 kReadSect = 4815, kReadCmd = 4820, kReadDelay = 4821,
                 kMuted = 4827, kCddaTrack = 4832, kCddaDelay = 4840, kHistL0 = 4860, kDivisor = 4883,
                 kInstantRate = 4891, kPendingActive = 4896, kPendingPhase = 4904, kQueuedCount = 4925,
                 kHeld = 4933, kMagic1 = 4935, kRingRead = 4939, kRingWrite = 4943, kHeldSlot = 4947,
                 kHeldDelivery = 4951, kSlots = 4955, kSlotStride = 2348, kMagic2 = 23739, kSetlocPending = 23743;

uint32_t get32(const Bytes &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
void put32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes snapshot() {
  Bytes b(cdrom_snapshot_bytes());
  EXPECT_EQ(cdrom_snapshot_write(b.data()), b.size());
  return b;
}

class Snapshots : public CdromDrive {
 protected:
  // A drive in the middle of a double-speed read: the first sector flagged
  // and half read, the second held back, the next one on its way.
  void busy_drive() {
    mount_data_disc(64);
    set_mode(0x80);
    setloc(5);
    command(0x06);
    expect_irq(3);
    ASSERT_TRUE(run_until_flag());
    cdrom_write(kReg3, 0x80);
    read_data(100);
    run(225792 + 10);
  }
  // What the guest sees over the next `cycles`, acknowledging every
  // interrupt and reading the first bytes of every sector.
  std::string transcript(uint64_t cycles) {
    const uint64_t start = now();
    const size_t raised = g_raises.size();
    std::string out;
    while (now() < start + cycles) {
      if (!run_until_flag(start + cycles - now())) break;
      out += std::to_string(now() - start) + " L" + std::to_string(flag()) + " [" + hex(response()) + "]";
      cdrom_write(kReg3, 0x80);
      out += " d" + hex(read_data(4)) + "\n";
      ack();
    }
    for (size_t i = raised; i < g_raises.size(); ++i)
      out += "raise " + std::to_string(g_raises[i].cycle - start) + " " + std::to_string(g_raises[i].source) + "\n";
    return out;
  }
};

TEST_F(Snapshots, SizeIsTheThirdLayout) {
  EXPECT_EQ(cdrom_snapshot_bytes(), 23744u);
  EXPECT_EQ(cdrom_snapshot_write(nullptr), 23744u);
  const Bytes b = snapshot();
  EXPECT_EQ(std::string(b.begin() + kMagic1, b.begin() + kMagic1 + 4), "CDF2");
  EXPECT_EQ(std::string(b.begin() + kMagic2, b.begin() + kMagic2 + 4), "CDF3");
  EXPECT_EQ(cdrom_snapshot_validate(b.data(), b.size()), 1);
}

TEST_F(Snapshots, RestoredMachineRunsOnAsIfNothingHappened) {
  busy_drive();
  command(0x02, {0x00, 0x02, 0x20});  // queued behind the flagged sector, with its parameters
  const Bytes a = snapshot();
  const std::string expected = transcript(3'000'000);

  cdrom_init(nullptr);  // anything else in between
  psx_cycle_count += 987654321;
  ASSERT_EQ(cdrom_snapshot_read(a.data(), a.size()), 1);
  EXPECT_TRUE(snapshot() == a) << "rewritten on another clock: the same bytes";
  EXPECT_EQ(transcript(3'000'000), expected);
  EXPECT_NE(expected.find(" L1 "), std::string::npos) << expected;
}

TEST_F(Snapshots, AFlaggedInterruptIsRaisedAsLateAsItWouldHaveBeen) {
  mount_data_disc(16);
  command(0x01);
  run(2000);
  const Bytes a = snapshot();
  EXPECT_EQ(get32(a, kPresentDelay), 3000u);
  psx_cycle_count += 1'000'000;
  ASSERT_EQ(cdrom_snapshot_read(a.data(), a.size()), 1);
  const uint64_t restored = now();
  run(2999);
  EXPECT_TRUE(g_raises.empty());
  run(1);
  ASSERT_EQ(g_raises.size(), 1u);
  EXPECT_EQ(g_raises[0].cycle - restored, 3000u);
}

TEST_F(Snapshots, OlderLayoutsRestoreWhatTheyHold) {
  busy_drive();
  ack();                              // the held sector is delivered 500 cycles from here
  command(0x02, {0x00, 0x02, 0x09});  // a Setloc not yet taken over by a read
  const Bytes a = snapshot();
  ASSERT_EQ(get32(a, kHeldDelivery), 501u);
  ASSERT_EQ(a[kSetlocPending], 1);
  ASSERT_NE(get32(a, kRingWrite), 0u);

  ASSERT_EQ(cdrom_snapshot_read(a.data(), CDROM_SNAPSHOT_LAYOUT2_BYTES), 1);
  Bytes b = snapshot();
  EXPECT_EQ(b[kSetlocPending], 0) << "layout 2 has no Setloc-pending flag";
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + kMagic2, b.begin())) << "everything else as it was";

  ASSERT_EQ(cdrom_snapshot_read(a.data(), CDROM_SNAPSHOT_LAYOUT1_BYTES), 1);
  b = snapshot();
  EXPECT_EQ(get32(b, kRingRead), 0u);
  EXPECT_EQ(get32(b, kRingWrite), 0u);
  EXPECT_EQ(get32(b, kHeldSlot), 0u);
  EXPECT_EQ(get32(b, kHeldDelivery), 0u);
  EXPECT_TRUE(std::equal(b.begin() + kDataFifo, b.begin() + kDataFifo + 2340, b.begin() + kSlots))
      << "slot 0 holds the data FIFO";
  EXPECT_EQ(get32(b, kSlots + 2340), get32(a, kDataPos));
  EXPECT_EQ(get32(b, kSlots + 2344), get32(a, kDataSize));
  for (size_t slot = 1; slot < 8; ++slot) EXPECT_EQ(get32(b, kSlots + slot * kSlotStride + 2344), 0u);
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + kMagic1, b.begin())) << "layout 1's own fields as they were";
}

TEST_F(Snapshots, ASectionTakenWithTheLidOpenReopensItForTwoSeconds) {
  mount_data_disc(16);
  debug_force_cd_reinsert();
  expect_irq(5);
  run(1'000'000);
  const Bytes a = snapshot();
  cdrom_init(nullptr);
  ASSERT_EQ(cdrom_has_disc(), 1);
  ASSERT_EQ(cdrom_snapshot_read(a.data(), a.size()), 1);
  EXPECT_EQ(cdrom_has_disc(), 0);
  run(67737600 - 1);
  EXPECT_EQ(cdrom_has_disc(), 0);
  run(1);
  EXPECT_EQ(cdrom_has_disc(), 1);
  command(0x01);
  expect_irq(3, {0x12});
}

TEST_F(Snapshots, IdenticalMachinesInDifferentHostFramesWriteIdenticalSections) {
  uint64_t frames = 5;
  const PsxHostServices host{&frames};
  psx_host_register(&host);
  mount_data_disc(16);
  setloc(2);
  command(0x06);
  expect_irq(3);
  expect_irq(1);
  CdromDebugState st;
  EXPECT_EQ(cdrom_debug_snapshot(&st)->last_frame, 5u);
  const Bytes a = snapshot();
  frames = 99;
  EXPECT_TRUE(snapshot() == a);
  EXPECT_EQ(get32(a, kLastFrame), 0u);
  psx_host_register(nullptr);
}

// Sections an earlier build wrote, committed as fixtures: each is read back
// and written again byte for byte, so the layout stays what stored
// savestates hold whatever shape the code takes.
TEST_F(Snapshots, SectionsWrittenByAnEarlierBuildLoadAndWriteBackTheSameBytes) {
  struct Golden {
    const char *file;
    std::function<void()> drive;
  };
  const Golden kGolden[] = {
      {"cdrom_reading.bin",  // a read with a sector flagged and half read, a Setloc queued behind it
       [this] {
         busy_drive();
         command(0x02, {0x00, 0x02, 0x20});
       }},
      {"cdrom_held.bin",  // a held sector due in 500 cycles and a Setloc not yet taken over by a read
       [this] {
         busy_drive();
         ack();
         command(0x02, {0x00, 0x02, 0x09});
       }},
      {"cdrom_presenting.bin",  // a GetStat answer flagged, 3,000 cycles before it is raised
       [this] {
         mount_data_disc(16);
         command(0x01);
         run(2000);
       }},
  };
  for (const Golden &g : kGolden) {
    const Bytes golden = qv::test::golden_bytes(std::string("devices/golden/") + g.file, [&] {
      g.drive();
      return snapshot();
    });
    ASSERT_EQ(golden.size(), 23744u) << g.file;
    cdrom_init(nullptr);
    mount_data_disc(64);
    psx_cycle_count += 123456789;
    ASSERT_EQ(cdrom_snapshot_validate(golden.data(), golden.size()), 1) << g.file;
    ASSERT_EQ(cdrom_snapshot_read(golden.data(), golden.size()), 1) << g.file;
    EXPECT_TRUE(snapshot() == golden) << g.file << ": written back differently";
  }
}

// The furthest position a read may stand at is LBA 0xFFFFFF (3728:18:15
// as the drive counts from LBA -150): a read that reaches it stays there,
// so every section the drive writes on the way loads again.
TEST_F(Snapshots, AReadRunningToTheFurthestPositionKeepsWritingSectionsThatLoad) {
  busy_drive();
  Bytes a = snapshot();
  put32(a, kReadMin, 3728);
  put32(a, kReadSec, 18);
  put32(a, kReadSect, 13);
  ASSERT_EQ(cdrom_snapshot_read(a.data(), a.size()), 1);
  for (int sector = 0; sector < 6; ++sector) {
    run(kSector2x);
    ack();
    const Bytes b = snapshot();
    EXPECT_EQ(cdrom_snapshot_validate(b.data(), b.size()), 1) << "after sector " << sector;
    EXPECT_LE(get32(b, kLastLba), 0xFFFFFFu) << "after sector " << sector;
  }
  CdromDebugState st;
  cdrom_debug_snapshot(&st);
  EXPECT_EQ((st.read_min * 60 + st.read_sec) * 75 + st.read_sect - 150, 0xFFFFFF) << "the read stays at the limit";
  EXPECT_EQ(st.reading, 1);
}

struct Refusal {
  const char *what;
  size_t at;
  uint32_t value;
  int width;  // 1 or 4
};

TEST_F(Snapshots, EveryFieldOutsideWhatARunningControllerHoldsIsRefused) {
  busy_drive();
  ack();
  command(0x02, {0x00, 0x02, 0x09});
  const Bytes good = snapshot();
  const Refusal kRefusals[] = {
      {"index above 3", kIndex, 4, 1},
      {"enable above 5 bits", kIrqEnable, 0x20, 1},
      {"interrupt level 6", kIrqFlag, 6, 1},
      {"raised flag 2", kRaised, 2, 4},
      {"presentation further than 5,000 cycles", kPresentDelay, 5001, 4},
      {"17 parameters", kParamCount, 17, 4},
      {"17 response bytes", kResponseCount, 17, 4},
      {"more response read than held", kResponseRead, 2, 4},
      {"data FIFO of 2,341 bytes", kDataSize, 2341, 4},
      {"data FIFO read past its size", kDataPos, 2049, 4},
      {"data FIFO position negative", kDataPos, 0xFFFFFFFF, 4},
      {"last sector of 1,000 bytes", kLastSize, 1000, 4},
      {"last LBA before the disc's start", kLastLba, uint32_t(-151), 4},
      {"have-raw flag 2", kHaveRaw, 2, 1},
      {"Setloc second 60", kSeekSec, 60, 1},
      {"Setloc LBA not its target's", kSetlocLba, 12345, 4},
      {"reading flag 2", kReading, 2, 4},
      {"read sector 75", kReadSect, 75, 4},
      {"read position past LBA 0xFFFFFF", kReadMin, 3729, 4},
      {"read command 0x07", kReadCmd, 0x07, 1},
      {"negative read delay", kReadDelay, 0xFFFFFFFF, 4},
      {"read delay beyond two sector times", kReadDelay, 903169, 4},
      {"mute flag 2", kMuted, 2, 1},
      {"CD-DA track 100", kCddaTrack, 100, 4},
      {"CD-DA delay beyond one sector", kCddaDelay, 451585, 4},
      {"XA history beyond 16 bits", kHistL0, 40000, 4},
      {"negative speed divisor", kDivisor, 0xFFFFFFFF, 4},
      {"instant rate 0", kInstantRate, 0, 4},
      {"instant rate 4,097", kInstantRate, 4097, 4},
      {"second response active 2", kPendingActive, 2, 4},
      {"second response phase 2", kPendingPhase, 2, 4},
      {"17 queued parameters", kQueuedCount, 17, 4},
      {"held flag 2", kHeld, 2, 1},
      {"bad first extension magic", kMagic1, 'X', 1},
      {"ring read index 8", kRingRead, 8, 4},
      {"ring write index -1", kRingWrite, 0xFFFFFFFF, 4},
      {"held slot 8", kHeldSlot, 8, 4},
      {"held delivery 502", kHeldDelivery, 502, 4},
      {"slot of 2,341 bytes", kSlots + 3 * kSlotStride + 2344, 2341, 4},
      {"slot consumed past its size", kSlots + 3 * kSlotStride + 2340, 2341, 4},
      {"slot position negative", kSlots + 2340, 0xFFFFFFFF, 4},
      {"bad second extension magic", kMagic2, 'X', 1},
      {"Setloc-pending flag 2", kSetlocPending, 2, 1},
  };
  for (const Refusal &r : kRefusals) {
    Bytes bad = good;
    if (r.width == 1) bad[r.at] = static_cast<uint8_t>(r.value);
    else put32(bad, r.at, r.value);
    EXPECT_EQ(cdrom_snapshot_validate(bad.data(), bad.size()), 0) << r.what;
    EXPECT_EQ(cdrom_snapshot_read(bad.data(), bad.size()), 0) << r.what;
    EXPECT_TRUE(snapshot() == good) << r.what << ": nothing changed";
  }
  // The oldest layout is checked as closely as the newest.
  Bytes old(good.begin(), good.begin() + CDROM_SNAPSHOT_LAYOUT1_BYTES);
  put32(old, kParamCount, 17);
  EXPECT_EQ(cdrom_snapshot_read(old.data(), old.size()), 0) << "layout 1 with 17 parameters";
  for (size_t len : {size_t{0}, size_t{4934}, size_t{4936}, size_t{23738}, size_t{23743}, size_t{23745}})
    EXPECT_EQ(cdrom_snapshot_validate(good.data(), len), 0) << len << " bytes";
  EXPECT_EQ(cdrom_snapshot_validate(nullptr, good.size()), 0);
  EXPECT_EQ(cdrom_snapshot_read(nullptr, good.size()), 0);
  EXPECT_TRUE(snapshot() == good);
}

// ---- Diagnostics -------------------------------------------------------------------

using Diagnostics = CdromDrive;

TEST_F(Diagnostics, LastSectorCopyIsBoundedByItsSize) {
  mount_data_disc(16);
  uint8_t buf[200];
  CdromLastSectorInfo info;
  EXPECT_EQ(cdrom_debug_copy_last_sector(0, 100, buf, &info), 0) << "no sector yet";
  EXPECT_EQ(info.last_lba, -1);
  setloc(7);
  command(0x06);
  expect_irq(3);
  expect_irq(1);
  EXPECT_EQ(cdrom_debug_copy_last_sector(2000, 200, buf, &info), 48);
  EXPECT_EQ(0, std::memcmp(buf, data_pattern(7).data() + 2000, 48));
  EXPECT_EQ(info.last_lba, 7);
  EXPECT_EQ(info.last_size, 2048);
  EXPECT_EQ(info.last_have_raw, 1);
  EXPECT_EQ(cdrom_debug_copy_last_sector(2048, 10, buf, nullptr), 0);
  EXPECT_EQ(cdrom_debug_copy_last_sector(0, 10, nullptr, &info), 0);
}

TEST_F(Diagnostics, TimingStatisticsOfAWindow) {
  mount_data_disc(16);
  cdrom_timing_reset();
  char json[2048];
  cdrom_timing_stats_json(json, sizeof json);
  const std::string zeros =
      "\"stream_starts\":0,\"records\":0,\"dropped\":0,\"data_sectors\":0,\"schedule_exact\":0,\"schedule_early\":0,"
      "\"schedule_late\":0,\"late_cycles_avg\":0,\"late_cycles_max\":0,\"late_bins\":[0,0,0,0,0],\"irq_armed\":0,"
      "\"arm_delay_avg\":0,\"arm_delay_max\":0,\"intc_exposed\":0,\"exposure_delay_avg\":0,"
      "\"exposure_delay_max\":0,\"exposure_over_1x_sector\":0,\"pended\":0,\"lost\":0,\"dma_refills\":0,"
      "\"data_span_cycles\":0,\"window_cycles\":0,\"read_start_count\":0,\"read_start_cycles\":0,\"pause_count\":0,"
      "\"pause_cycles\":0,\"seek_count\":0,\"seek_cycles\":0,\"motor_count\":0,\"motor_cycles\":0,\"stop_count\":0,"
      "\"stop_cycles\":0,\"latency_upper_cycles\":0";
  EXPECT_EQ(json, zeros);
  EXPECT_EQ(cdrom_timing_stats_json(nullptr, 10), 0);

  const uint64_t first = cdrom_timing_total();
  setloc(0);
  command(0x06);
  expect_irq(3);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(run_until_flag());
    run(5000);  // raised on line 2 before the guest takes it
    ack();
  }
  cdrom_timing_stats_json(json, sizeof json);
  const std::string s = json;
  for (const char *part : {"\"stream_starts\":1,\"records\":2,\"dropped\":0,\"data_sectors\":2,\"schedule_exact\":2,",
                           "\"irq_armed\":2,\"arm_delay_avg\":0,\"arm_delay_max\":0,\"intc_exposed\":2,"
                           "\"exposure_delay_avg\":5000,\"exposure_delay_max\":5000,",
                           "\"data_span_cycles\":451584,", "\"read_start_count\":1,\"read_start_cycles\":903168,"})
    EXPECT_NE(s.find(part), std::string::npos) << part << "\n" << s;
  CdromTimingRecord r;
  ASSERT_EQ(cdrom_timing_record(first + 1, &r), 1);
  EXPECT_EQ(r.lba, 1);
  EXPECT_EQ(r.flags, 0x31);
  EXPECT_EQ(r.exposure_cycle - r.buffer_cycle, 5000u);
  EXPECT_EQ(cdrom_timing_record(first + 2, &r), 0) << "not written yet";
  EXPECT_EQ(cdrom_timing_record(first, nullptr), 0);
}

TEST_F(Diagnostics, TraceAndCommandHistoryRecordWhatHappened) {
  mount_data_disc(16);
  command(0x19, {0x20});
  const CdromCommandRecord *cmds = nullptr;
  ASSERT_EQ(cdrom_debug_get_command_history(&cmds), 1u);
  EXPECT_EQ(cmds[0].kind, 'C');
  EXPECT_EQ(cmds[0].cmd, 0x19);
  EXPECT_EQ(cmds[0].param_count, 1);
  EXPECT_EQ(cmds[0].params[0], 0x20);
  EXPECT_EQ(cmds[0].response_count, 4);
  EXPECT_EQ(cmds[0].response[3], 0xC0);
  command(0x01);
  ASSERT_EQ(cdrom_debug_get_command_history(&cmds), 2u);
  EXPECT_EQ(cmds[1].kind, 'Q');

  const CdromTraceEntry *tr = nullptr;
  const uint64_t n = cdrom_debug_get_trace(&tr);
  std::string kinds;
  for (uint64_t i = 0; i < n; ++i) kinds += static_cast<char>(tr[i].kind);
  // The reset, index 0, the parameter, the command (executed, flagged),
  // index 0, the second command (queued).
  EXPECT_EQ(kinds, "NWWWCIWWQ") << kinds;
  EXPECT_EQ(tr[2].addr, kReg2);
  EXPECT_EQ(tr[2].value, 0x20u);
  EXPECT_EQ(tr[4].value, 0x19u);
  EXPECT_EQ(tr[5].value, 3u) << "the level flagged";
  cdrom_debug_clear_trace();
  EXPECT_EQ(cdrom_debug_get_trace(nullptr), 0u);
  cdrom_debug_clear_command_history();
  EXPECT_EQ(cdrom_debug_get_command_history(nullptr), 0u);
  char buf[8];
  EXPECT_EQ(cdrom_warm_route_stats_json(nullptr, 77), 77);
  EXPECT_EQ(cdrom_warm_route_stats_json(buf, 0), 0);
}

// The command lines of the netplay CD bisect, on while the session says so;
// each line carries the session's simulation tick and whether it is
// resimulating at the moment it is printed.
struct BisectSession {
  int active = 1;
  uint32_t tick = 0;
  int resim = 0;
};
BisectSession s_bisect;

TEST_F(Diagnostics, BisectLinesDescribeEachCommand) {
  mount_data_disc(16);
  s_bisect = {};
  PsxSessionHooks session{};
  session.netplay_cd_bisect_active = +[] { return s_bisect.active; };
  session.netplay_sim_tick = +[] { return s_bisect.tick; };
  session.netplay_is_resimulating = +[] { return s_bisect.resim; };
  psx_session_register(&session);
  testing::internal::CaptureStderr();
  s_bisect.tick = 4242;
  s_bisect.resim = 1;
  command(0x13);
  s_bisect.tick = 4243;
  s_bisect.resim = 0;
  command(0x14, {0xAA});  // queued behind GetTN
  s_bisect.tick = 4294967295u;
  s_bisect.resim = 1;
  ack();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::vector<std::string> want = {
      "quorvalen: rb cd-cmd ISSUE sim=4242 cyc=0 csv=0 cmd=13 n=0 params=- stat=02 rn=3 resp=02,01,01 irq_f=03 "
      "mode=00 reading=0 pend=0/0 pend_cmd=00 seek=00:00:00 lba=-1 rMSF=00:00:00 tracks=1 td_lba=-1 resim=1",
      "quorvalen: rb cd-cmd QUEUE sim=4243 cyc=0 csv=0 cmd=14 n=1 params=aa stat=02 rn=3 resp=02,01,01 irq_f=03 "
      "mode=00 reading=0 pend=0/0 pend_cmd=00 seek=00:00:00 lba=-1 rMSF=00:00:00 tracks=0 td_lba=-1 resim=0",
      "quorvalen: rb cd-cmd ISSUE sim=4294967295 cyc=0 csv=0 cmd=14 n=1 params=aa stat=02 rn=3 resp=02,00,02 irq_f=03 "
      "mode=00 reading=0 pend=0/0 pend_cmd=00 seek=00:00:00 lba=-1 rMSF=00:00:00 tracks=0 td_lba=16 resim=1",
  };
  std::vector<std::string> got;
  size_t at = 0;
  while (at < err.size()) {
    const size_t end = err.find('\n', at);
    got.push_back(err.substr(at, end - at));
    at = end == std::string::npos ? err.size() : end + 1;
  }
  EXPECT_EQ(got, want) << err;
  s_bisect.active = 0;
  testing::internal::CaptureStderr();
  command(0x01);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "off while the session says so";
  psx_session_register(nullptr);
  testing::internal::CaptureStderr();
  command(0x01);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "off without a session";
}

}  // namespace
}  // namespace cdrom_test
