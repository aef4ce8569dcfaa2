// The disc roster and disc swaps through the lid, the speed settings, warm
// routes, the savestate boost and the load queries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/include/psx_host.h"
#include "runtime/include/psx_session.h"
#include "tests/devices/cdrom_fixture.h"

namespace cdrom_test {
namespace {

constexpr uint64_t kLidCycle = 67737600;

class Roster : public CdromDrive {
 protected:
  void SetUp() override {
    CdromDrive::SetUp();
    frames_ = 0;
    const PsxHostServices host{&frames_};
    psx_host_register(&host);
    s_scope_calls.clear();
    PsxSessionHooks session{};
    session.savestate_set_disc_scope = +[](int disc) { s_scope_calls.push_back(disc); };
    psx_session_register(&session);
  }
  void TearDown() override {
    psx_session_register(nullptr);
    cdrom_disc_roster_set(nullptr, 0, 0);
    psx_host_register(nullptr);
    CdromDrive::TearDown();
  }
  // Two discs whose sectors differ: disc n holds data_pattern(lba + 100 * n).
  void make_two_discs() {
    for (int n = 1; n <= 2; ++n) {
      std::vector<Bytes> sectors;
      for (uint32_t lba = 0; lba < 16; ++lba)
        sectors.push_back(disc_test::mode2_form1_sector(lba, data_pattern(lba + 100 * n).data()));
      disc_[n] = (dir_ / ("disc" + std::to_string(n) + ".bin")).string();
      write_raw_image(disc_[n], sectors);
    }
    const char *paths[] = {disc_[1].c_str(), disc_[2].c_str()};
    mount(disc_[1]);
    cdrom_disc_roster_set(paths, 2, 1);
  }
  Bytes read_sector(int32_t lba) {
    setloc(lba);
    command(0x06);
    expect_irq(3);
    expect_irq(1);
    cdrom_write(kReg3, 0x80);
    const Bytes b = read_data(2048);
    command(0x09);
    expect_irq(3);
    expect_irq(2);
    return b;
  }
  uint64_t frames_ = 0;
  std::string disc_[3];
  static std::vector<int> s_scope_calls;
};
std::vector<int> Roster::s_scope_calls;

TEST_F(Roster, KeepsAtMostEightUsablePathsAndASelectionInside) {
  const std::string long_path(1024, 'x'), just_fits(1023, 'y');
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("disc" + std::to_string(i) + ".cue");
  std::vector<const char *> p;
  for (const auto &n : names) p.push_back(n.c_str());
  cdrom_disc_roster_set(p.data(), 10, 3);
  EXPECT_EQ(cdrom_disc_roster_count(), 8);
  EXPECT_EQ(cdrom_disc_selected(), 3);
  EXPECT_STREQ(cdrom_disc_roster_path(8), "disc7.cue");
  EXPECT_EQ(cdrom_disc_roster_path(0), nullptr);
  EXPECT_EQ(cdrom_disc_roster_path(9), nullptr);

  p[1] = nullptr;
  p[2] = long_path.c_str();
  p[3] = just_fits.c_str();
  cdrom_disc_roster_set(p.data(), 10, 7);
  EXPECT_EQ(cdrom_disc_roster_count(), 6) << "of the first eight, the null and the too-long path are skipped";
  EXPECT_STREQ(cdrom_disc_roster_path(2), just_fits.c_str()) << "the following paths move up";
  EXPECT_EQ(cdrom_disc_selected(), 0) << "selection outside the new roster";
  cdrom_disc_roster_set(nullptr, 3, 1);
  EXPECT_EQ(cdrom_disc_roster_count(), 0);
  EXPECT_EQ(cdrom_disc_selected(), 0);
}

TEST_F(Roster, SelectingTheMountedDiscStillCyclesTheLid) {
  make_two_discs();
  EXPECT_EQ(cdrom_disc_select(1), 1);
  EXPECT_EQ(flag(), 5);
  EXPECT_EQ(hex(response()), hex({0x11, 0x08}));
  ack();
  EXPECT_EQ(cdrom_has_disc(), 0);
  command(0x06);
  expect_irq(5, {0x11});
  command(0x01);
  expect_irq(3, {0x11});
  run(kLidCycle);
  EXPECT_EQ(cdrom_has_disc(), 1);
  command(0x01);
  expect_irq(3, {0x12});
  command(0x01);
  expect_irq(3, {0x02});  // the shell-open bit shows once
  EXPECT_EQ(s_scope_calls, std::vector<int>{1});
  EXPECT_EQ(cdrom_get_setloc_lba(), -1);
}

TEST_F(Roster, AnotherDiscIsReadAfterTheSwap) {
  make_two_discs();
  EXPECT_TRUE(read_sector(3) == data_pattern(103));
  ASSERT_EQ(cdrom_disc_select(2), 1);
  EXPECT_EQ(cdrom_disc_selected(), 2);
  EXPECT_EQ(cdrom_get_delivered_lba(), -1);
  expect_irq(5, {0x11, 0x08});
  run(kLidCycle);
  EXPECT_TRUE(read_sector(3) == data_pattern(203));
  EXPECT_EQ(s_scope_calls, std::vector<int>{2});
  EXPECT_EQ(cdrom_mounted_sector_count(), 16u);
  EXPECT_EQ(cdrom_mounted_track_count(), 1);
}

TEST_F(Roster, AnImageThatCannotBeOpenedLeavesTheDriveEmpty) {
  make_two_discs();
  std::remove(disc_[2].c_str());
  EXPECT_EQ(cdrom_disc_select(0), 0);
  EXPECT_EQ(cdrom_disc_select(3), 0);
  EXPECT_EQ(flag(), 0) << "refused numbers change nothing";
  EXPECT_EQ(cdrom_disc_select(2), 0);
  EXPECT_EQ(cdrom_disc_selected(), 0);
  expect_irq(5, {0x11, 0x08});
  run(kLidCycle);
  command(0x01);
  expect_irq(3, {0x10});
  command(0x06);
  expect_irq(5, {0x01});  // GetStat took the shell-open bit; no disc answers the error anyway
  EXPECT_EQ(cdrom_mounted_sector_count(), 0u);
  EXPECT_TRUE(s_scope_calls.empty());
}

TEST_F(Roster, ALidInterruptWaitsForTheFlaggedOne) {
  mount_data_disc(16);
  command(0x01);
  debug_force_cd_reinsert();
  EXPECT_EQ(flag(), 3);
  EXPECT_EQ(hex(response()), hex({0x02}));
  ack();
  EXPECT_EQ(flag(), 5) << "delivered by the acknowledge";
  EXPECT_EQ(hex(response()), hex({0x11, 0x08}));
}

TEST_F(Roster, SpeedSettings) {
  cdrom_set_instant_rate(0);
  EXPECT_EQ(cdrom_get_instant_rate(), 1);
  cdrom_set_instant_rate(5000);
  EXPECT_EQ(cdrom_get_instant_rate(), 4096);
  cdrom_set_instant_rate(-3);
  EXPECT_EQ(cdrom_get_instant_rate(), 1);
  cdrom_set_game_speed(0);
  EXPECT_EQ(g_disc_speed_divisor, 1) << "real speed until the game starts";
  cdrom_notify_game_started();
  EXPECT_EQ(g_disc_speed_divisor, 0);
  cdrom_set_speed(1);
}

std::string warm_json() {
  char buf[512];
  cdrom_warm_route_stats_json(buf, sizeof buf);
  return buf;
}

TEST_F(Roster, WarmRoutesFollowTheirSetlocsAndPaceTheRead) {
  mount_data_disc(400);
  const int32_t lbas[] = {200, 300};
  cdrom_register_warm_route(100, lbas, 2, 64);
  for (int bad : {0, 65}) cdrom_register_warm_route(100, lbas, bad, 64);
  cdrom_register_warm_route(100, nullptr, 2, 64);
  cdrom_register_warm_route(-1, lbas, 2, 64);
  EXPECT_NE(warm_json().find("\"routes\":1,"), std::string::npos) << warm_json();

  setloc(100);
  EXPECT_NE(warm_json().find("\"armed\":1,\"active\":0"), std::string::npos) << warm_json();
  setloc(200);
  EXPECT_NE(warm_json().find("\"active\":1,\"routes\":1,\"active_route\":0,\"arm_lba\":100,\"route_entries\":2,"
                             "\"next_entry\":1,\"rate\":64,\"matches\":1,\"mismatches\":0"),
            std::string::npos)
      << warm_json();
  command(0x06);
  const uint64_t t0 = expect_irq(3);
  const uint64_t t1 = expect_irq(1);
  EXPECT_EQ(t1 - t0, 8820u) << "564,480 / 64 per sector, whatever the speed";
  EXPECT_EQ(expect_irq(1) - t1, 8820u);
  // A guest that does not take the sector holds the route's read.
  ASSERT_TRUE(run_until_flag());
  run(100000);
  EXPECT_NE(warm_json().find("\"consumer_waits\":"), std::string::npos);
  EXPECT_EQ(warm_json().find("\"consumer_waits\":0,"), std::string::npos) << warm_json();
  CdromDebugState st;
  EXPECT_EQ(cdrom_debug_snapshot(&st)->held_data_ready, 0) << "held, not read ahead";
  ack();
  command(0x09);
  expect_irq(3);
  expect_irq(2);

  setloc(300);
  EXPECT_NE(warm_json().find("\"next_entry\":2"), std::string::npos) << warm_json();
  setloc(200);
  EXPECT_NE(warm_json().find("\"active\":0,"), std::string::npos) << warm_json();
  EXPECT_NE(warm_json().find("\"mismatches\":1"), std::string::npos) << warm_json();

  EXPECT_EQ(cdrom_warm_route_set_enabled(0), 0);
  setloc(100);
  EXPECT_NE(warm_json().find("\"enabled\":0,\"armed\":0"), std::string::npos) << "matching switched off";
  for (int i = 0; i < 20; ++i) cdrom_register_warm_route(500 + i, lbas, 2, 8);
  EXPECT_NE(warm_json().find("\"routes\":16,"), std::string::npos) << "at most 16 routes";
  mount("");
  EXPECT_NE(warm_json().find("\"configured\":0,\"enabled\":0,\"armed\":0,\"active\":0,\"routes\":0,"
                             "\"active_route\":-1,\"arm_lba\":-1,\"route_entries\":0"),
            std::string::npos)
      << "init clears the routes: " << warm_json();
}

TEST_F(Roster, SavestateBoostCapsPendingDelays) {
  mount_data_disc(32);
  command(0x08);  // Stop: its second response, then MotorOn 30,000 cycles ahead
  expect_irq(3);
  expect_irq(2);
  command(0x07);
  const uint64_t t0 = expect_irq(3);
  EXPECT_EQ(cdrom_savestate_cd_wait_active(), 0);
  cdrom_accelerate_after_savestate();
  EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 180);
  EXPECT_EQ(cdrom_savestate_cd_wait_active(), 1);
  EXPECT_EQ(expect_irq(2, {0x02}) - t0, 4096u);

  // A read's next sector is capped too, frame after frame.
  setloc(0);
  command(0x06);
  const uint64_t t1 = expect_irq(3);
  cdrom_savestate_boost_vblank();
  EXPECT_EQ(expect_irq(1) - t1, 4096u);
  for (int i = 0; i < 178; ++i) cdrom_savestate_boost_vblank();
  EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 1);
  cdrom_savestate_boost_vblank();
  EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 0);
  cdrom_savestate_boost_vblank();
  EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 0);
  EXPECT_EQ(cdrom_savestate_cd_wait_active(), 0);
  const uint64_t t2 = expect_irq(1);  // the sector the last boosted frame capped
  EXPECT_EQ(expect_irq(1) - t2, 451584u) << "real timing again";
}

TEST_F(Roster, LoadInProgressLastsThirtyFramesAfterABurst) {
  mount_data_disc(32);
  frames_ = 1000;  // more than 30 frames after any burst of another test
  EXPECT_EQ(cdrom_load_in_progress(), 0);
  setloc(0);
  command(0x06);
  expect_irq(3);
  EXPECT_EQ(cdrom_load_in_progress(), 1) << "a read runs";
  EXPECT_EQ(cdrom_data_read_active(), 1);
  const uint32_t bursts = cdrom_get_burst_total();
  expect_irq(1);
  expect_irq(1);
  command(0x09);
  expect_irq(3);
  expect_irq(2);
  EXPECT_EQ(cdrom_data_read_active(), 0);
  frames_ = 1030;
  EXPECT_EQ(cdrom_load_in_progress(), 1);
  frames_ = 1031;
  EXPECT_EQ(cdrom_load_in_progress(), 0);
  ASSERT_EQ(cdrom_get_burst_total(), bursts + 1);
  CdromBurst b[2];
  ASSERT_EQ(cdrom_get_bursts(b, 2), 2 <= int(bursts + 1) ? 2 : 1);
  EXPECT_EQ(b[0].start_frame, 1000u);
  EXPECT_EQ(b[0].sectors, 2u);
  EXPECT_EQ(b[0].divisor, 1u);
  EXPECT_EQ(b[0].rate, 32u);
}

}  // namespace
}  // namespace cdrom_test
