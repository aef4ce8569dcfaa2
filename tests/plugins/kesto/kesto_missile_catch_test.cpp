// The missile catch plugin: its options and heading arithmetic, and the
// catch, launch, flight and damage rules on a fake machine with the game's
// projectile and target lists seeded at their addresses.
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_missile_catch.h"
#include "plugins/kesto/kesto_plugins.h"
#include "tests/plugins/kesto/kesto_fixture.h"

namespace kesto_missile_catch_test {
using namespace kesto;
using kesto_test::KestoTest;

TEST(MissileCatchOptions, SpeedAndHoming) {
  const std::pair<std::optional<std::string>, int32_t> kSpeeds[] = {
      {"100", 250}, {"40", 100}, {"200", 500}, {"39", 200}, {"201", 200}, {"50%", 200}, {"", 200}, {std::nullopt, 200}};
  for (const auto &[text, speed] : kSpeeds) EXPECT_EQ(missile_speed(text), speed) << text.value_or("<absent>");
  EXPECT_TRUE(missile_homing("no"));
  EXPECT_TRUE(missile_homing(std::nullopt));
  EXPECT_FALSE(missile_homing("false"));
  EXPECT_EQ(isqrt64(24), 4u);
  EXPECT_EQ(isqrt64(25), 5u);
  EXPECT_EQ(pack_heading(3, -4), (uint32_t(2457) << 16) | uint32_t(uint16_t(-3276)));
  EXPECT_EQ(pack_heading(0, 0), 0u);
}

class MissileCatch : public KestoTest {
 protected:
  static constexpr uint32_t kMissileNode = 0x80100000, kMissile = 0x80101000;
  static constexpr uint32_t kEnemyNode = 0x80110000, kEnemy = 0x80111000;
  void SetUp() override {
    KestoTest::SetUp();
    kesto_register_missile_catch_plugin();
    machine->game_started = 1;
  }
  void activate(const char *speed, const char *homing) {
    set_option("kesto.gameplay.missile-catch", "missile_catch", "speed_percent", speed);
    set_option("kesto.gameplay.missile-catch", "missile_catch", "homing", homing);
    QuorvalenV4::mod_invoke_activation_plugin("kesto.missile_catch");
  }
  // A node of an entity of the given type and class at a position (20.12).
  void seed(uint32_t node, uint32_t entity, uint32_t type, uint32_t cls, int32_t x, int32_t z) {
    set_word(node + 16, entity);
    set_word(node + 44, uint32_t(x << 12));
    set_word(node + 52, uint32_t(z << 12));
    set_half(entity + 10, type);
    set_byte(entity + 8, cls);
    set_word(entity + 400, 0x40);
  }
  void pass() {
    cpu.gpr[kRa] = 0x80020000;
    EXPECT_EQ(override_named("kesto.missile_catch:collision_pass")(&cpu), 1);
  }
  int event(uint32_t receiver, uint32_t kind) {
    cpu.gpr[kA0] = receiver;
    cpu.gpr[kA1] = kind;
    return override_named("kesto.missile_catch:fire_event")(&cpu);
  }
};

TEST_F(MissileCatch, AHeldEnemyMissileBecomesThePlayersAndIsLaunchedStraightWithoutHoming) {
  activate("100", "false");
  seed(kMissileNode, kMissile, 10, 8, 0, 0);
  set_word(addr::kEnemyProjectilesFirst, kMissileNode);
  set_word(addr::kEnemyProjectilesLast, kMissileNode);
  set_word(addr::kHeldNode, kMissileNode);
  set_word(kMissile + 484, 5);
  pass();
  EXPECT_EQ(ram(kMissile)[8], 7) << "now the player's projectile";
  EXPECT_EQ(word(addr::kEnemyProjectilesFirst), 0u);
  EXPECT_EQ(word(addr::kPlayerProjectilesFirst), kMissileNode);
  EXPECT_EQ(word(addr::kPlayerProjectilesLast), kMissileNode);
  EXPECT_EQ(word(kMissile + 188), 0x4D430001u);
  EXPECT_EQ(word(kMissile + 484), 400u * 4096) << "speed limits raised";

  // The rig lets go: the missile flies along its own heading at 250.
  set_word(addr::kHeldNode, 0);
  set_word(kMissile + 476, 10 << 12);  // moving along +x
  pass();
  EXPECT_EQ(word(kMissile + 188), 0x4D430002u);
  EXPECT_EQ(word(kMissile + 408), 250u * 4096);
  EXPECT_EQ(word(kMissile + 208), 4096u << 16);
  EXPECT_EQ(word(kMissile + 476), 250u * 4096);
  EXPECT_EQ(word(kMissile + 540), 0u);
  EXPECT_EQ(word(kMissile + 508), 0u);
  EXPECT_EQ(word(kMissile + 196), 0u) << "no target without homing";
}

TEST_F(MissileCatch, ALaunchedMissileExplodesOnThe91stFrame) {
  activate("100", "false");
  seed(kMissileNode, kMissile, 10, 7, 0, 0);
  set_word(kMissile + 188, 0x4D430002);
  set_word(kMissile + 208, 4096u << 16);
  set_word(addr::kPlayerProjectilesFirst, kMissileNode);
  for (int frame = 1; frame <= 90; ++frame) pass();
  EXPECT_EQ(word(kMissile + 192), 90u);
  EXPECT_EQ(half(kMissile + 4) & 0x10, 0u);
  pass();
  EXPECT_EQ(half(kMissile + 4) & 0x10, 0x10u) << "exploded";
}

TEST_F(MissileCatch, HomingTakesTheNearestTargetAheadTheFirstFoundOnATie) {
  activate("100", "true");
  seed(kMissileNode, kMissile, 10, 7, 0, 0);
  set_word(kMissile + 188, 0x4D430001);
  set_word(kMissile + 476, 10 << 12);
  set_word(addr::kPlayerProjectilesFirst, kMissileNode);
  const uint32_t behind = 0x80120000, first = 0x80130000, second = 0x80140000;
  seed(behind, behind + 0x1000, 5, 2, -100, 0);
  seed(first, first + 0x1000, 5, 2, 300, 400);
  seed(second, second + 0x1000, 5, 2, 300, -400);
  set_word(first + 0x1000, 0xAAAA);  // its identity word
  set_word(addr::kTargetListA, behind);
  set_word(behind + 4, first);
  set_word(addr::kTargetListB, second);
  pass();
  EXPECT_EQ(word(kMissile + 196), first);
  EXPECT_EQ(word(kMissile + 200), 0xAAAAu);
}

TEST_F(MissileCatch, ACaughtMissileHurtsOnceAndNeverABoss) {
  activate("100", "true");
  seed(kMissileNode, kMissile, 10, 7, 0, 0);
  set_word(kMissile + 188, 0x4D430002);
  set_half(kMissile + 452, 12);
  seed(kEnemyNode, kEnemy, 5, 2, 0, 0);
  set_half(kEnemy + 450, 10);
  set_word(kEnemy + 984, kMissileNode);
  EXPECT_EQ(event(kEnemy, 2), 1);
  EXPECT_EQ(half(kEnemy + 4) & 0x01, 0x01u);
  EXPECT_EQ(half(kEnemy + 450), 0u);
  EXPECT_EQ(half(kMissile + 10), 10u) << "the missile's type is put back";

  set_half(kEnemy + 4, 0);
  set_half(kEnemy + 450, 30);
  EXPECT_EQ(event(kEnemy, 2), 1);
  EXPECT_EQ(half(kEnemy + 450), 30u) << "the last victim is not hurt again";

  set_word(kMissile + 204, 0);
  set_half(kEnemy + 10, 216);
  EXPECT_EQ(event(kEnemy, 2), 1);
  EXPECT_EQ(half(kEnemy + 450), 30u) << "bosses take no damage";

  set_half(kEnemy + 10, 5);
  EXPECT_EQ(event(kEnemy, 7), 0) << "other event kinds are the game's";
}

TEST_F(MissileCatch, TheScriptStepSkipsOnlyThePluginsMissiles) {
  activate("100", "true");
  seed(kMissileNode, kMissile, 10, 7, 0, 0);
  cpu.gpr[kA0] = kMissile;
  EXPECT_EQ(override_named("kesto.missile_catch:script_threads")(&cpu), 0);
  set_word(kMissile + 188, 0x4D430001);
  EXPECT_EQ(override_named("kesto.missile_catch:script_threads")(&cpu), 1);
}

}  // namespace
