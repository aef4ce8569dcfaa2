// The CD-ROM controller as the guest's registers show it: the status byte,
// the FIFOs, interrupt flagging and its delayed presentation on line 2, the
// command set with its responses, errors and second-response timings, and
// queueing.
#include <gtest/gtest.h>

#include "tests/devices/cdrom_fixture.h"

namespace cdrom_test {
namespace {

using Registers = CdromDrive;

TEST_F(Registers, StatusShowsIndexFifosAndQueue) {
  for (uint8_t index = 0; index < 4; ++index) {
    select_index(index);
    // Bits 0-1 echo the selected index, bit 3 says the parameter FIFO is empty and bit 4 that it
    // has room, so index 2 reads 0x1A.
    EXPECT_EQ(status(), index | 0x18) << "index " << int(index) << ": parameter FIFO empty and not full";
  }
  // The loop left index 3 selected. Register 2 takes parameters at index 0, while at index 1 the
  // same write would set the interrupt enable.
  select_index(0);
  for (int i = 0; i < 15; ++i) cdrom_write(kReg2, i);
  EXPECT_EQ(status(), 0x10) << "15 parameters: not empty, not full";
  cdrom_write(kReg2, 15);
  EXPECT_EQ(status(), 0x00) << "16 parameters: full";
  cdrom_write(kReg2, 16);  // dropped
  // The first byte in the FIFO is 0x00, so Test does not find 0x20 there and gives its one-byte
  // answer.
  command(0x19, {});       // Test without 0x20 answers the status byte
  EXPECT_EQ(status(), 0x18 | 0x20) << "parameters consumed, response waiting";
  EXPECT_EQ(response().size(), 1u);
  EXPECT_EQ(cdrom_read(kReg1), 0u) << "reading an empty response FIFO gives 0";
  command(0x01);  // written while level 3 is flagged: queued
  EXPECT_EQ(status() & 0x80, 0x80) << "busy while it waits for the acknowledge";
  ack();
  EXPECT_EQ(status() & 0x80, 0) << "taken at the acknowledge";
  EXPECT_EQ(flag(), 3) << "the acknowledge ran the queued command";
  EXPECT_EQ(cdrom_read(0x1F801804), 0u);
  EXPECT_EQ(cdrom_cycles_to_irq(0), 0xFFFFFFFFu) << "mask without line 2";
}

TEST_F(Registers, InterruptReachesLineTwoFiveThousandCyclesAfterFlaggingOnce) {
  command(0x01);
  EXPECT_EQ(flag(), 3) << "the guest sees the flag at once";
  EXPECT_TRUE(g_raises.empty());
  EXPECT_EQ(cdrom_cycles_to_irq(0xFFFFFFFF), kPresent);
  run(kPresent - 1);
  EXPECT_TRUE(g_raises.empty());
  run(1);
  ASSERT_EQ(g_raises.size(), 1u);
  EXPECT_EQ(g_raises[0].line, 2u);
  EXPECT_EQ(g_raises[0].source, 3);
  // The absolute cycle can equal the delay because the test's clock starts at 0 and writing the
  // command takes no cycles.
  EXPECT_EQ(g_raises[0].cycle, kPresent);
  // Unacknowledged, the raised level is no event: the scheduler is not kept
  // stepping one cycle at a time.
  EXPECT_EQ(cdrom_cycles_to_irq(0xFFFFFFFF), 0xFFFFFFFFu);
  steps_ = 0;
  run(1'000'000);
  // 1,000,000 / 16,384 is 61, so at most 62 stops pass; a query that kept answering one cycle
  // would need a million.
  EXPECT_LE(steps_, 1'000'000u / 16384 + 1);
  EXPECT_EQ(g_raises.size(), 1u) << "raised once per flagging";
}

TEST_F(Registers, MaskedLevelIsRaisedWhenTheEnableLetsItThrough) {
  select_index(1);
  cdrom_write(kReg2, 0x18);  // enable levels 4 and 5 only (bits 3-4 are not the level's)
  command(0x01);
  // This is four times the presentation delay, so only the mask can still be holding the raise
  // back.
  run(20000);
  EXPECT_TRUE(g_raises.empty()) << "level 3 masked";
  select_index(0);
  EXPECT_EQ(cdrom_read(kReg3), 0x18u) << "index 0 reads the enable";
  select_index(1);
  cdrom_write(kReg2, 0x1F);
  select_index(2);
  EXPECT_EQ(cdrom_read(kReg3), 0x1Fu) << "index 2 reads the enable";
  select_index(3);
  EXPECT_EQ(cdrom_read(kReg3), 0xE3u) << "indexes 1 and 3 read the flag with bits 5-7 set";
  run(1);
  ASSERT_EQ(g_raises.size(), 1u);
  // The delay counts from the flagging, not from the enable write. It was over long before cycle
  // 20,000, so the raise comes on the very next cycle.
  EXPECT_EQ(g_raises[0].cycle, 20001u);
}

TEST_F(Registers, PartialAcknowledgeLeavesTheRestFlaggedWithoutRaisingAgain) {
  command(0x01);
  run(kPresent);
  ASSERT_EQ(g_raises.size(), 1u);
  // Writing a 1 clears that bit of the level: 3 without bit 0 leaves 2, and writing 2 afterwards
  // leaves 0.
  ack(0x01);
  EXPECT_EQ(flag(), 2);
  run(100000);
  EXPECT_EQ(g_raises.size(), 1u);
  ack(0x02);
  EXPECT_EQ(flag(), 0);
  // The flag must be back at 0 here, so that the command runs at once and flags a new level
  // instead of being queued.
  command(0x01);
  run(kPresent);
  EXPECT_EQ(g_raises.size(), 2u) << "a new flagging raises again";
}

struct CommandCase {
  const char *what;
  bool disc;
  uint8_t cmd;
  // An initializer_list does not own its bytes. They live as long as the braced table they are
  // written in, so a row copied out must not outlast that table.
  std::initializer_list<uint8_t> params;
  uint8_t level;
  Bytes response;
};

TEST_F(Registers, FirstResponses) {
  // The length fixes the GetTD lead-out answers: 300 sectors plus the 150 before LBA 0 make 450,
  // at 75 a second 6 seconds, hence 0x00, 0x06.
  const std::string path = mount_data_disc(300);
  const CommandCase kCases[] = {
      {"GetStat with a disc", true, 0x01, {}, 3, {0x02}},
      {"GetStat without a disc", false, 0x01, {}, 3, {0x10}},
      {"Test 0x20: the controller version", true, 0x19, {0x20}, 3, {0x94, 0x09, 0x19, 0xC0}},
      {"Test of another kind answers the status", true, 0x19, {0x04}, 3, {0x02}},
      {"Setloc 00:02:00", true, 0x02, {0x00, 0x02, 0x00}, 3, {0x02}},
      {"Setloc 99:59:74", true, 0x02, {0x99, 0x59, 0x74}, 3, {0x02}},
      {"Setloc with second 0x60", true, 0x02, {0x00, 0x60, 0x00}, 5, {0x03, 0x10}},
      {"Setloc with sector 0x75", true, 0x02, {0x00, 0x02, 0x75}, 5, {0x03, 0x10}},
      {"Setloc with a low nibble above 9", true, 0x02, {0x0A, 0x02, 0x00}, 5, {0x03, 0x10}},
      {"Setloc with two parameters only acknowledges", true, 0x02, {0x00, 0x02}, 3, {0x02}},
      {"GetParam", true, 0x0F, {}, 3, {0x02, 0x00, 0x00, 0x00, 0x00}},
      {"GetTN", true, 0x13, {}, 3, {0x02, 0x01, 0x01}},
      {"GetTN without a disc", false, 0x13, {}, 3, {0x10, 0x01, 0x01}},
      {"GetTD lead-out (0xAA)", true, 0x14, {0xAA}, 3, {0x02, 0x00, 0x06}},
      {"GetTD lead-out (0x00)", true, 0x14, {0x00}, 3, {0x02, 0x00, 0x06}},
      {"GetTD track 1", true, 0x14, {0x01}, 3, {0x02, 0x00, 0x02}},
      {"GetTD without a disc", false, 0x14, {0x01}, 5, {0x11, 0x80}},
      {"ReadN without a disc", false, 0x06, {}, 5, {0x11}},
      {"Play without a disc", false, 0x03, {}, 5, {0x11}},
      {"SeekL without a disc", false, 0x15, {}, 5, {0x15}},
      {"MotorOn while the motor runs", true, 0x07, {}, 5, {0x03, 0x20}},
      {"Play of a data track", true, 0x03, {0x01}, 5, {0x03, 0x10}},
      {"Play of a track beyond the last", true, 0x03, {0x02}, 5, {0x03, 0x10}},
      {"Mute", true, 0x0B, {}, 3, {0x02}},
      {"Demute", true, 0x0C, {}, 3, {0x02}},
      {"SetFilter", true, 0x0D, {0x01, 0x02}, 3, {0x02}},
      {"GetlocL before any sector", true, 0x10, {}, 3, {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}},
      {"GetlocP before any sector", true, 0x11, {}, 3, {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"command 0x00", true, 0x00, {}, 5, {0x03}},
      {"command 0x12", true, 0x12, {}, 5, {0x03}},
      {"command 0x1F", true, 0x1F, {}, 5, {0x03}},
  };
  for (const CommandCase &c : kCases) {
    // Mounting again for each row resets the controller, so a Setloc target, filter or flagged
    // level from one row cannot change the next.
    mount(c.disc ? path : "");
    command(c.cmd, c.params);
    // The clock is not run between the command and this check: first responses are flagged at the
    // write itself.
    EXPECT_EQ(flag(), c.level) << c.what;
    EXPECT_EQ(hex(response()), hex(c.response)) << c.what;
    ack();
  }
}

TEST_F(Registers, SetlocTargetsAndTheFarSeekFlag) {
  mount_data_disc(64);
  setloc(0);
  EXPECT_EQ(cdrom_get_setloc_lba(), 0);
  command(0x02, {0x00, 0x60, 0x00});
  expect_irq(5, {0x03, 0x10});
  EXPECT_EQ(cdrom_get_setloc_lba(), 0) << "an invalid Setloc keeps the previous target";
  // The rejected Setloc left the target at 0, so the distance is exactly 16, the largest this test
  // expects to be near.
  setloc(16);  // 16 sectors from the last target: near
  command(0x15);
  const uint64_t t0 = expect_irq(3);
  EXPECT_EQ(expect_irq(2, {0x22}) - t0, 2048u) << "near seek";
  setloc(33);  // 17 from the last target: far
  command(0x15);
  const uint64_t t1 = expect_irq(3);
  // Four single-speed sector times: 4 * 451,584 = 1,806,336.
  EXPECT_EQ(expect_irq(2, {0x22}) - t1, 1806336u) << "far seek";
}

struct SecondCase {
  const char *what;
  std::vector<std::pair<uint8_t, std::initializer_list<uint8_t>>> before;  // acknowledged through both responses
  uint8_t cmd;
  Bytes first;
  // Counted from the cycle the first level is flagged to the cycle the second is, without the
  // presentation delay.
  uint64_t delay;
  uint8_t level;
  Bytes second;
};

TEST_F(Registers, SecondResponsesArriveOnTime) {
  const std::string path = mount_data_disc(300);
  const SecondCase kCases[] = {
      {"Init", {}, 0x0A, {0x02}, 131072, 2, {0x02}},
      {"GetID of a data disc: licensed NTSC-U", {}, 0x1A, {0x02}, 33868, 2,
       {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'}},
      {"ReadTOC", {}, 0x1E, {0x02}, 30000000, 2, {0x02}},
      {"Stop", {}, 0x08, {0x02}, 30000, 2, {0x00}},
      {"MotorOn after a Stop", {{0x08, {}}}, 0x07, {0x00}, 30000, 2, {0x02}},
      {"Pause with nothing read or played", {}, 0x09, {0x02}, 5000, 2, {0x02}},
  };
  for (const SecondCase &c : kCases) {
    mount(path);
    for (const auto &[cmd, params] : c.before) {
      command(cmd, params);
      expect_irq(3);
      // The second response has to be taken too, since the next command would cancel it while it
      // is still scheduled.
      expect_irq(2);
    }
    command(c.cmd);
    const uint64_t t0 = expect_irq(3, c.first);
    const uint64_t t1 = expect_irq(c.level, c.second);
    EXPECT_EQ(t1 - t0, c.delay) << c.what;
    // A presentation left over from the acknowledged level would show within the next 5,000
    // cycles, so the count is taken before they run.
    const size_t raised = g_raises.size();
    run(kPresent);
    EXPECT_EQ(g_raises.size(), raised) << c.what << ": acknowledged before presentation, never raised";
  }
}

TEST_F(Registers, GetIdWithoutADiscAnswersError) {
  command(0x1A);
  expect_irq(3, {0x10});
  expect_irq(5, {0x08, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
}

TEST_F(Registers, PauseFromLba4500AtSingleSpeedTakesItsDistance) {
  mount_data_disc(16);
  setloc(4500);
  command(0x06);  // the read runs at LBA 4,500 (beyond the image: zeros)
  expect_irq(3);
  // The first sector is due 903,168 cycles after the read command, so Pause arrives before any
  // sector and its time rests on the target position.
  command(0x09);
  const uint64_t t0 = expect_irq(3, {0x02});
  // That is 1,167,180 * 2 = 2,334,360 cycles, against 5,000 for a Pause with nothing read.
  EXPECT_EQ(expect_irq(2, {0x02}) - t0, (42596u + 1124584u) * 2);
}

TEST_F(Registers, SecondResponseDueWhileUnacknowledgedWaitsForTheAcknowledge) {
  mount_data_disc(16);
  command(0x0A);  // Init: second response after 131,072 cycles
  // The second response falls due 68,928 cycles before this run ends, yet it must not overwrite
  // the level still flagged.
  run(200000);
  EXPECT_EQ(flag(), 3) << "the first response is still flagged";
  ack();
  // No cycles pass between the acknowledge and this check, so a response left to the next advance
  // would fail here.
  EXPECT_EQ(flag(), 2) << "the acknowledge itself processed the due second response";
  EXPECT_EQ(hex(response()), hex({0x02}));
}

TEST_F(Registers, ANewCommandCancelsAScheduledSecondResponse) {
  mount_data_disc(16);
  command(0x0A);
  expect_irq(3);
  command(0x01);
  expect_irq(3);
  // Well past the 131,072 cycles after which Init would have answered.
  run(1'000'000);
  EXPECT_EQ(flag(), 0) << "no level-2 interrupt for the cancelled Init";
}

TEST_F(Registers, CommandWrittenWhileFlaggedRunsAtTheAcknowledge) {
  mount_data_disc(16);
  command(0x01);
  EXPECT_EQ(status() & 0x80, 0) << "written with nothing flagged: taken at once, never busy";
  command(0x19, {0x20});  // queued with its parameter
  // 0x80 is busy and 0x08 the empty parameter FIFO: the 0x20 moved into the queue with its
  // command, leaving the FIFO free.
  EXPECT_EQ(status() & 0x88, 0x88) << "taken with its parameter, busy until the acknowledge";
  run(1'000'000);
  EXPECT_EQ(status() & 0x80, 0x80) << "still waiting";
  // The response has to be read before the acknowledge, which runs the queued command and brings
  // in its four version bytes.
  EXPECT_EQ(hex(response()), hex({0x02})) << "the queued command has not run";
  ack();
  EXPECT_EQ(status() & 0x80, 0);
  EXPECT_EQ(flag(), 3);
  EXPECT_EQ(hex(response()), hex({0x94, 0x09, 0x19, 0xC0}));
}

TEST_F(Registers, InitResetsTheControllerButKeepsSpeedSettings) {
  mount_data_disc(16);
  cdrom_set_instant_rate(100);
  g_game_divisor = 3;
  // This puts the game's divisor in force, so the reset below has a value other than 1 to undo.
  cdrom_notify_game_started();
  EXPECT_EQ(g_disc_speed_divisor, 3);
  // SetMode is left unacknowledged on purpose: the reset then has both a flagged level and a mode
  // of 0x80 to clear.
  command(0x0E, {0x80});
  cdrom_init(nullptr);
  EXPECT_EQ(g_disc_speed_divisor, 1) << "the divisor in force goes back to real speed";
  EXPECT_EQ(g_game_divisor, 3);
  EXPECT_EQ(cdrom_get_instant_rate(), 100);
  EXPECT_EQ(flag(), 0);
  EXPECT_EQ(cdrom_has_disc(), 1) << "a null path keeps the mounted image";
  command(0x0F);
  // The second byte is the mode, 0x00 again instead of 0x80. The answer is there at once because
  // no old level was left to queue GetParam.
  EXPECT_EQ(hex(response()), hex({0x02, 0x00, 0x00, 0x00, 0x00}));
  CdromDebugState st;
  ASSERT_EQ(cdrom_debug_snapshot(&st), &st);
  EXPECT_EQ(st.speed_divisor, 1);
  EXPECT_EQ(st.has_disc, 1);
  EXPECT_EQ(cdrom_debug_snapshot(nullptr), nullptr);
}

}  // namespace
}  // namespace cdrom_test
