// The gameplay plugins on a fake machine: the cheats' top-ups, the enemy
// health scale and its object checks, the grabbed-enemy script pattern,
// the rig lock's hover, the rig range's selectors and emitter scale, and
// the slowdown fix's cycle-scale gate.
#include "input/sio/sio_pad.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_gameplay.h"
#include "plugins/kesto/kesto_plugins.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_overrides.h"
#include "runtime/include/psx_runtime.h"
#include "tests/plugins/kesto/kesto_fixture.h"

#include <cstring>



namespace kesto_gameplay_test {
using namespace qv::plugins::kesto;
using kesto_test::KestoTest;

// Each plugin is registered, given its options, activated and then called the way the core would
// call it: by vblank, by override name or by hook address. Guest registers and RAM are seeded
// first, and results are read from RAM, return values and counters. Options have to be set before
// activation. The pure helpers for hit points, height offset and range selectors are checked with
// plain tables of cases. The slowdown tests share the runtime's global cycle scale and override
// list, so their fixture resets both around each test.
TEST_F(KestoTest, CheatsTopUpOnlyWhatTheyAreAskedToOnceTheGameHasStarted) {
  kesto_register_cheats_plugin();
  set_option("kesto.gameplay.cheats", "cheats", "infinite_lives", "true");
  set_option("kesto.gameplay.cheats", "cheats", "infinite_rig_energy", "true");
  set_option("kesto.gameplay.cheats", "cheats", "moon_jump", "true");
  set_option("kesto.gameplay.cheats", "cheats", "infinite_health", "TRUE");
  set_half(addr::kLives, 1);
  set_half(addr::kHealth, 3);
  set_word(addr::kRigEnergyMax, 2000);
  set_word(addr::kRigEnergy, 10);
  set_half(addr::kPadRecordPort1, 0x40);
  QuorvalenV4::mod_invoke_vblank_plugin("kesto.cheats");
  EXPECT_EQ(half(addr::kLives), 1u) << "not before the game has started";

  machine->game_started = 1;
  QuorvalenV4::mod_invoke_vblank_plugin("kesto.cheats");  // activates itself first
  EXPECT_EQ(half(addr::kLives), 3u);
  EXPECT_EQ(half(addr::kHealth), 3u) << "\"TRUE\" is not \"true\"";
  EXPECT_EQ(word(addr::kRigEnergy), 500u) << "a maximum out of 500..1000 counts as 500";
  EXPECT_EQ(half(addr::kJumpVelocity), 0xFFF0u);
  set_half(addr::kLives, 0);
  QuorvalenV4::mod_invoke_vblank_plugin("kesto.cheats");
  EXPECT_EQ(half(addr::kLives), 0u) << "no lives left is game over, not topped up";
}

TEST(HitPoints, ScaledByThePercentage) {
  struct Case {
    int32_t v;
    uint32_t p;
    int32_t out;
  };
  // Halves round up: 11 at 50 percent is 5.5 and gives 6, and 33 at 150 is 49.5 and gives 50. Zero
  // and negative values pass unchanged, and 40000 is held at 32767, the largest signed halfword.
  const Case kCases[] = {{10, 50, 5}, {11, 50, 6}, {1, 50, 1}, {0, 50, 0}, {-4, 200, -4}, {20000, 200, 32767}, {33, 150, 50}};
  for (const Case &c : kCases) EXPECT_EQ(scale_hit_points(c.v, c.p), c.out) << c.v << " at " << c.p;
}

class EnemyHealth : public KestoTest {
 protected:
  static constexpr uint32_t kContext = 0x80100000, kB = 0x80100100, kObject = 0x80100200, kPlayer = 0x80100800;
  void SetUp() override {
    KestoTest::SetUp();
    kesto_register_enemy_health_plugin();
    set_word(addr::kPlayerObject, kPlayer);
    // set_hp finds its object through a chain: the context in a0, the pointer at byte 68, then the
    // pointer at byte 16. The type is at byte 10 of the object and the hit points at byte 450.
    set_word(kContext + 68, kB);
    set_word(kB + 16, kObject);
    set_half(kObject + 10, 5);
    set_half(kObject + 450, 40);
  }
  void activate(const char *percent) {
    set_option("kesto.gameplay.enemy-health", "enemy_health", "health_percent", percent);
    QuorvalenV4::mod_invoke_activation_plugin("kesto.enemyhealth");
  }
  int set_hp() {
    cpu.gpr[kA0] = kContext;
    return override_named("kesto.enemyhealth:set_hp")(&cpu);
  }
};

TEST_F(EnemyHealth, ThePercentageOption) {
  // 40 hit points become 20 at 50 percent and 200 at 500. The texts 55, 510 and 5O, the last with
  // a letter O, are not accepted and leave 40 as it is.
  const std::pair<const char *, uint32_t> kCases[] = {{"50", 20}, {"55", 40}, {"510", 40}, {"5O", 40}, {"500", 200}};
  for (const auto &[text, hp] : kCases) {
    // The last case may have scaled the value, so it is put back before every activation.
    set_half(kObject + 450, 40);
    activate(text);
    set_hp();
    EXPECT_EQ(half(kObject + 450), hp) << text;
  }
}

TEST_F(EnemyHealth, ThePlayerAndTheExemptKindsAreNeverScaled) {
  activate("50");
  set_word(kB + 16, kPlayer);
  // The player gets type 5, which is scaled on other objects, so only being the player object
  // protects it here.
  set_half(kPlayer + 10, 5);
  set_half(kPlayer + 450, 40);
  EXPECT_EQ(set_hp(), 1);
  EXPECT_EQ(half(kPlayer + 450), 40u);
  set_word(kB + 16, kObject);
  set_half(kObject + 10, 37);
  set_hp();
  EXPECT_EQ(half(kObject + 450), 40u);

  // A spawn from another caller is counted and left to the game.
  cpu.gpr[kRa] = 0x80028DE0;
  // The spawn override takes an address 400 bytes into the object in a0, not a context as set_hp
  // does.
  cpu.gpr[kA0] = kObject + 400;
  EXPECT_EQ(override_named("kesto.enemyhealth:spawn")(&cpu), 0);
  EXPECT_EQ(counter("kesto.enemyhealth.bad_ra"), 1u);
}

TEST_F(EnemyHealth, TheBossBarIsScaledAfterAZeroOperand) {
  activate("200");
  const uint32_t script = 0x80110000;
  set_word(addr::kScriptReadPosition, script);
  set_word(addr::kBossBarValue, 300);
  cpu.gpr[kA0] = kContext;
  EXPECT_EQ(override_named("kesto.enemyhealth:boss_bar")(&cpu), 1);
  EXPECT_EQ(word(addr::kBossBarValue), 600u);
  // With a nonzero operand the value stays 600. Scaling it again would give 1200.
  set_byte(script, 1);
  override_named("kesto.enemyhealth:boss_bar")(&cpu);
  EXPECT_EQ(word(addr::kBossBarValue), 600u);
}

TEST_F(KestoTest, TheGrabbedEnemyOperationIsTakenOnlyOnItsExactBytes) {
  kesto_register_grabbed_enemy_fix_plugin();
  const ModOverrideFn op = override_named("kesto.grabbed_enemy_fix");
  const uint8_t kPattern[11] = {0x00, 0x12, 0x6F, 0x50, 0x00, 0x01, 0x43, 0xFD, 0xFF, 0xFF, 0xFF};
  // The script starts at an odd address, so its bytes cannot be matched with aligned word reads.
  const uint32_t script = 0x80110001, context = 0x80100000, b = 0x80100100, object = 0x80100200;
  std::memcpy(ram(script), kPattern, sizeof kPattern);
  set_word(addr::kScriptReadPosition, script);
  set_word(context + 68, b);
  set_word(b + 16, object);
  cpu.gpr[kA0] = context;
  EXPECT_EQ(op(&cpu), 1);
  EXPECT_EQ(half(object + 452), 111u);
  // All 11 bytes are compared, but the script position moves by 3. The rest is only looked at and
  // remains for the game to run.
  EXPECT_EQ(word(addr::kScriptReadPosition), script + 3);
  EXPECT_EQ(cpu.gpr[kV0], 1u);

  set_word(addr::kScriptReadPosition, script);
  // Changing just the last byte shows that the comparison runs to the end of the pattern.
  set_byte(script + 10, 0xFE);
  set_half(object + 452, 0);
  EXPECT_EQ(op(&cpu), 0) << "other bytes run the game's own handler";
  EXPECT_EQ(half(object + 452), 0u);
  EXPECT_EQ(word(addr::kScriptReadPosition), script);
}

TEST(RigLock, TheHeightOffsetOption) {
  // A leading minus is accepted. Malformed, empty or absent text falls back to 3000, and so does
  // 12001.
  const std::pair<std::optional<std::string>, int32_t> kCases[] = {
      {"1200", 1200}, {"-500", -500}, {"12001", 3000}, {"--5", 3000}, {"", 3000}, {std::nullopt, 3000}, {"-", 3000}};
  for (const auto &[text, h] : kCases) EXPECT_EQ(rig_lock_height_offset(text), h) << text.value_or("<absent>");
}

TEST_F(KestoTest, TheRigLockHoldsTheCarriedObjectBelowTheRigInBoundedSteps) {
  kesto_register_riglock_plugin();
  set_option("kesto.gameplay.riglock", "rig_lock", "height_offset", "100");
  QuorvalenV4::mod_invoke_activation_plugin("kesto.riglock");
  machine->game_started = 1;
  const uint32_t target = 0x80100000, held = 0x80100400, context = 0x80101000, b = 0x80101100, rig = 0x80101800;
  set_word(addr::kHeldNode, target);
  set_word(target + 16, held);
  set_word(context + 68, b);
  set_word(b + 16, rig);
  // The rig and the held-node variable refer to the same node, whose pointer at byte 16 leads to
  // the carried object.
  set_word(rig + 984, target);
  set_word(rig + 752, 1000 * 4096);
  set_word(held + 752, 0);
  set_word(rig + 748, 77);
  cpu.gpr[kA0] = context;

  // Pad bits are 0 while a button is held, so 0xFFFF means that nothing is pressed.
  sio_set_pad_state(0xFFFF);
  run_entry("kesto.riglock", addr::kRigCarry);
  run_entry("kesto.riglock", addr::kRigFrame);
  EXPECT_EQ(word(held + 752), 0u) << "nothing without L2 and R2";

  sio_set_pad_state(0xFCFF);  // L2 and R2 held
  run_entry("kesto.riglock", addr::kRigCarry);
  EXPECT_EQ(word(addr::kCarryHeight), 8192000u);
  EXPECT_EQ(word(rig + 360), 512u);
  // Heights carry 12 fraction bits. The goal is 900 units away and a step is at most 819200 / 4096
  // = 200, so five frames can reach it and the sixth must stay there.
  const int32_t goal = (1000 - 100) * 4096;
  int32_t previous = 0;
  for (int frame = 0; frame < 6; ++frame) {
    run_entry("kesto.riglock", addr::kRigFrame);
    const int32_t now = int32_t(word(held + 752));
    EXPECT_LE(now - previous, 819200) << "frame " << frame;
    previous = now;
  }
  EXPECT_EQ(previous, goal);
  EXPECT_EQ(word(held + 748), 77u);
  // The pad state is not part of the fixture, so the buttons are released for the tests that
  // follow.
  sio_set_pad_state(0xFFFF);
}

TEST(RigRange, SelectorsFollowThePercentage) {
  const struct {
    uint32_t p;
    bool ws;
    uint32_t s1, s2, s3;
  } kCases[] = {{150, false, 5, 5, 1}, {250, true, 11, 10, 2}, {200, false, 10, 10, 1}, {500, false, 15, 15, 1}};
  // The selectors move in steps, not in proportion: slot 2 gets 5 at 150 percent, 10 at both 200
  // and 250, and 15 at 500.
  for (const auto &c : kCases) {
    const RigRangeSelectors v = rig_range_selectors(c.p, c.ws);
    EXPECT_EQ(v.slot1, c.s1) << c.p;
    EXPECT_EQ(v.slot2, c.s2) << c.p;
    EXPECT_EQ(v.slot3, c.s3) << c.p;
  }
}

TEST_F(KestoTest, TheRigRangeScalesTheEmittersReachFromItsOwnCallerOnly) {
  kesto_register_rigrange_plugin();
  set_option("kesto.gameplay.rig-range", "rig_range", "range_percent", "150");
  QuorvalenV4::mod_invoke_activation_plugin("kesto.rigrange");
  const ModOverrideFn emit = override_named("kesto.rigrange");
  const uint32_t record = 0x1F800100;
  set_word(record + 24, 1000);
  set_word(record + 28, uint32_t(-3));
  cpu.gpr[kA1] = record;
  // This is the uncached mirror of 0x8002B150 and is accepted as the same caller, while an address
  // 4 bytes further on is refused below.
  cpu.gpr[kRa] = 0xA002B150;
  EXPECT_EQ(emit(&cpu), 0);
  EXPECT_EQ(word(record + 24), 1500u);
  // -3 at 150 percent is -4.5 and becomes -4, so the fraction is dropped toward zero.
  EXPECT_EQ(int32_t(word(record + 28)), -4);
  cpu.gpr[kRa] = 0x8002B154;
  emit(&cpu);
  EXPECT_EQ(counter("kesto.rigrange.bad_ra"), 1u);
  cpu.gpr[kRa] = 0x8002B150;
  // This address lies beyond the 2 MB of main RAM, so the record is refused although the caller is
  // right.
  cpu.gpr[kA1] = 0x80300000;
  emit(&cpu);
  EXPECT_EQ(counter("kesto.rigrange.bad_a1"), 1u);
  QuorvalenV4::mod_reset_plugin_sessions();
}

class SlowdownFix : public KestoTest {
 protected:
  void SetUp() override {
    KestoTest::SetUp();
    // Clearing first means that the count of 5 in the first test comes from this plugin alone.
    func_override_clear_all();
    kesto_register_slowdown_fix_plugin();
    psx_guest_cycle_scale_set(4);
    psx_guest_cycle_scale_set_gated(1);
  }
  void TearDown() override {
    func_override_clear_all();
    psx_guest_cycle_scale_reset();
    QuorvalenV4::mod_reset_plugin_sessions();
    KestoTest::TearDown();
  }
  // 65536 is 1.0 in 16.16 fixed point, so any other value means the cycle scale is in effect.
  bool scaled() const { return g_psx_gcs_recip_q16 != 65536u; }
  void vsync(uint32_t mode, uint32_t caller) {
    cpu.gpr[kA0] = mode;
    cpu.gpr[kRa] = caller;
    EXPECT_EQ(kesto_slowdown_fix_vsync_prehook(&cpu), 0);
  }
  void vblank() { QuorvalenV4::mod_invoke_vblank_plugin("kesto.slowdown_fix"); }
};

TEST_F(SlowdownFix, TheScaleAppliesInsideGameFramesOnly) {
  EXPECT_EQ(func_override_count(), 5) << "armed for the whole process";
  QuorvalenV4::mod_invoke_activation_plugin("kesto.slowdown_fix");
  vblank();
  EXPECT_FALSE(scaled()) << "no frame yet";
  // The main loop's wait marks the start of a game frame, and the vblank after it opens the gate.
  // Neither is enough alone.
  vsync(1, addr::kVsyncMainLoopCaller);
  vblank();
  EXPECT_TRUE(scaled()) << "inside a game frame";
  // Mode -1 asks VSync for its counter without waiting, so it neither starts nor ends a frame.
  vsync(0xFFFFFFFF, 0x80012345);
  vblank();
  EXPECT_TRUE(scaled()) << "a query leaves the gate";
  // The gate closes during this call, before another vblank. The vblank that follows must not open
  // it again, because the frame no longer counts as running.
  kesto_slowdown_fix_card_wait_prehook(&cpu);
  EXPECT_FALSE(scaled()) << "a memory-card wait closes it";
  vblank();
  EXPECT_FALSE(scaled()) << "and the frame is over";

  vsync(1, addr::kVsyncMainLoopCaller);
  vblank();
  QuorvalenV4::mod_invoke_savestate_plugin("kesto.slowdown_fix");
  // A wait from this caller does not start a game frame, so the next vblank leaves the gate
  // closed.
  vsync(1, addr::kVsyncOtherCaller);
  vblank();
  EXPECT_FALSE(scaled());
}

TEST_F(SlowdownFix, WithoutThePluginEveryWaitClosesTheGate) {
  // The gate is opened by hand because the plugin is registered here but never activated. The
  // prehook still closes it on a wait, even one from the main loop.
  psx_guest_cycle_scale_gate_open(1);
  EXPECT_TRUE(scaled());
  vsync(1, addr::kVsyncMainLoopCaller);
  EXPECT_FALSE(scaled());
  vblank();
  EXPECT_FALSE(scaled()) << "an inactive plugin never opens it";
}

}  // namespace
