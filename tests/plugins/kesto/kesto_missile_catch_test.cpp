// The missile catch plugin: its options and heading arithmetic, and the
// catch, launch, flight and damage rules on a fake machine with the game's
// projectile and target lists seeded at their addresses.
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_missile_catch.h"
#include "plugins/kesto/kesto_plugins.h"
#include "tests/plugins/kesto/kesto_fixture.h"

namespace kesto_missile_catch_test {
using namespace qv::plugins::kesto;
using kesto_test::KestoTest;

TEST(MissileCatchOptions, SpeedAndHoming) {
  // A percentage from 40 to 200 gives 2.5 times itself, so 100 is 250. Text that is outside that
  // range, not a plain number, empty or absent gives 200, which is what 80 would give.
  const std::pair<std::optional<std::string>, int32_t> kSpeeds[] = {
      {"100", 250}, {"40", 100}, {"200", 500}, {"39", 200}, {"201", 200}, {"50%", 200}, {"", 200}, {std::nullopt, 200}};
  for (const auto &[text, speed] : kSpeeds) EXPECT_EQ(missile_speed(text), speed) << text.value_or("<absent>");
  EXPECT_TRUE(missile_homing("no"));
  EXPECT_TRUE(missile_homing(std::nullopt));
  EXPECT_FALSE(missile_homing("false"));
  EXPECT_EQ(isqrt64(24), 4u);
  EXPECT_EQ(isqrt64(25), 5u);
  // (3, -4) has length 5, so with 4096 as one the parts are 2457.6 and -3276.8, cut towards zero.
  // The x part goes in the upper half; the cast of the negative part to 16 bits keeps its sign
  // bits out of x.
  EXPECT_EQ(pack_heading(3, -4), (uint32_t(2457) << 16) | uint32_t(uint16_t(-3276)));
  // A zero vector has no length to divide by and packs to 0.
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
    // The node points to its entity and holds the position with 12 fraction bits: 300 is stored as
    // 0x12C000. The list link at node + 4, the tag at entity + 188 and the contact at entity + 984
    // are left to the test.
    set_word(node + 16, entity);
    set_word(node + 44, uint32_t(x << 12));
    set_word(node + 52, uint32_t(z << 12));
    set_half(entity + 10, type);
    set_byte(entity + 8, cls);
    set_word(entity + 400, 0x40);
  }
  void pass() {
    // This return address reappears as the second field of the recorded guest calls.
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
  // The value starts far below the limit, so the raise to 400 * 4096 shows.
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
  // The heading is packed with x in the upper half, so a pure +x is 4096 << 16, and the velocity's
  // x part is the speed 250 times 4096.
  EXPECT_EQ(word(kMissile + 208), 4096u << 16);
  EXPECT_EQ(word(kMissile + 476), 250u * 4096);
  EXPECT_EQ(word(kMissile + 540), 0u);
  EXPECT_EQ(word(kMissile + 508), 0u);
  EXPECT_EQ(word(kMissile + 196), 0u) << "no target without homing";
}

TEST_F(MissileCatch, ALaunchedMissileExplodesOnThe91stFrame) {
  activate("100", "false");
  seed(kMissileNode, kMissile, 10, 7, 0, 0);
  // The missile is set up as already launched, so each pass adds one to the frame count at + 192:
  // 90 passes reach 90 and leave bit 0x10 clear, and the next one sets it.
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
  // The tag is the held one while no node is held, so this pass launches the missile and picks its
  // target.
  set_word(kMissile + 188, 0x4D430001);
  set_word(kMissile + 476, 10 << 12);
  set_word(addr::kPlayerProjectilesFirst, kMissileNode);
  const uint32_t behind = 0x80120000, first = 0x80130000, second = 0x80140000;
  // The one behind is nearest at 100, but the missile moves along +x. The other two are both 500
  // away, as 300 and 400 make a 3-4-5 triangle, and the one in list A is found before the one in
  // list B.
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
  // The missile deals 12 to a target that has 10 left, so the value at + 450 has to stop at 0
  // rather than wrap round as a halfword.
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

  // The word at + 204 remembers the last victim. Zeroing it lifts that bar, so here the type 216
  // has to stop the damage.
  set_word(kMissile + 204, 0);
  set_half(kEnemy + 10, 216);
  EXPECT_EQ(event(kEnemy, 2), 1);
  EXPECT_EQ(half(kEnemy + 450), 30u) << "bosses take no damage";

  set_half(kEnemy + 10, 5);
  EXPECT_EQ(event(kEnemy, 7), 0) << "other event kinds are the game's";
}

// The rig tries both box kinds on each free enemy missile in turn and stops
// once it holds one; a busy rig (0x200) tries none.
TEST_F(MissileCatch, TheRigTriesBothBoxKindsOnEachMissileUntilItHoldsOne) {
  activate("100", "true");
  const uint32_t rig = 0x80120000, rig_entity = 0x80121000, busy = 0x80130000, busy_entity = 0x80131000;
  const uint32_t second = 0x80140000, second_entity = 0x80141000;
  seed(busy, busy_entity, 27, 7, 0, 0);
  set_half(busy_entity + 4, 0x200);
  seed(rig, rig_entity, 27, 7, 0, 0);
  set_word(addr::kPlayerProjectilesFirst, busy);
  set_word(busy + 4, rig);
  seed(kMissileNode, kMissile, 10, 8, 50, 0);
  seed(second, second_entity, 10, 8, 60, 0);
  set_word(addr::kEnemyProjectilesFirst, kMissileNode);
  set_word(kMissileNode + 4, second);
  pass();
  // Each record reads function, return address, then four arguments, here 1, the rig's node, the
  // box kind and the missile's node. One free rig, two missiles and two kinds give four calls,
  // with kind 2 before kind 1.
  EXPECT_EQ(machine->guest_calls, (std::vector<std::string>{"80029BC0 80020000: 1 80120000 2 80100000",
                                                            "80029BC0 80020000: 1 80120000 1 80100000",
                                                            "80029BC0 80020000: 1 80120000 2 80140000",
                                                            "80029BC0 80020000: 1 80120000 1 80140000"}));
  machine->guest_calls.clear();
  // The recorded calls do not make the rig hold anything, so its hold at + 980 is written by hand.
  set_word(rig_entity + 980, kMissileNode);
  pass();
  EXPECT_TRUE(machine->guest_calls.empty()) << "the rig holds one";
}

// A held missile that is hit (0x01) is let go by the rig that holds it and
// explodes; one that already burst (0x10) is only let go; one that is not
// hit stays in the rig.
TEST_F(MissileCatch, AHeldMissileThatIsHitIsLetGoAndExplodes) {
  activate("100", "true");
  const uint32_t rig = 0x80120000, rig_entity = 0x80121000;
  seed(rig, rig_entity, 27, 7, 0, 0);
  set_word(rig_entity + 980, kMissileNode);
  set_word(rig_entity + 316, rig);
  seed(kMissileNode, kMissile, 10, 7, 0, 0);
  set_word(kMissile + 188, 0x4D430002);
  set_word(addr::kPlayerProjectilesFirst, rig);
  set_word(rig + 4, kMissileNode);
  set_word(addr::kHeldNode, kMissileNode);
  struct Case {
    uint32_t flags, after;
    std::vector<std::string> calls;
  };
  // The release gets the address rig_entity + 248, which is 0x801210F8, and the burst gets the
  // missile's entity. The release comes first.
  const std::string release = "8002C65C 80020000: 801210F8 0 0 0", burst = "80029EF4 80020000: 80101000 1 0 0";
  const Case kCases[] = {{0x00, 0x00, {}}, {0x01, 0x11, {release, burst}}, {0x10, 0x10, {release}}};
  for (const Case &c : kCases) {
    machine->guest_calls.clear();
    set_half(kMissile + 4, c.flags);
    // The contact is set again for each row: it is cleared when the flags are 0x01 and stays for
    // 0x00 and 0x10.
    set_word(kMissile + 984, 0x80150000);
    pass();
    EXPECT_EQ(machine->guest_calls, c.calls) << "flags " << c.flags;
    EXPECT_EQ(half(kMissile + 4), c.after) << "flags " << c.flags;
    EXPECT_EQ(word(kMissile + 984), c.flags == 0x01 ? 0u : 0x80150000u) << "flags " << c.flags;
  }
}

// A homing missile that its own node owns steers by the game's guided move
// towards its target; its position is the plugin's to keep.
TEST_F(MissileCatch, AHomingMissileSteersByTheGamesGuidedMoveAndKeepsItsPosition) {
  activate("100", "true");
  seed(kMissileNode, kMissile, 10, 7, 7, 9);
  set_word(kMissileNode + 48, 3u << 12);
  set_word(kMissile + 188, 0x4D430002);
  set_word(kMissile + 316, kMissileNode);
  set_word(kMissile + 208, 4096u << 16);
  set_word(addr::kPlayerProjectilesFirst, kMissileNode);
  seed(kEnemyNode, kEnemy, 5, 2, 300, 0);
  set_word(kEnemy, 0xBEEF);
  set_word(addr::kTargetListA, kEnemyNode);
  // The fake guided move scribbles over all three coordinates, so the plugin has to put the old
  // values back after the call for the checks below to pass.
  machine->guest_function = [this](uint32_t) {
    for (uint32_t at : {44u, 48u, 52u}) set_word(kMissileNode + at, 0x12345);
  };
  pass();
  EXPECT_EQ(machine->guest_calls, std::vector<std::string>{"8002D360 80020000: 801010F8 0 0 0"});
  EXPECT_EQ(word(kMissile + 196), kEnemyNode);
  // The target's node is stored twice, at + 196 and + 948, and the first word of its entity at +
  // 956.
  EXPECT_EQ(word(kMissile + 948), kEnemyNode);
  EXPECT_EQ(word(kMissile + 956), 0xBEEFu);
  EXPECT_EQ(word(kMissileNode + 44), 7u << 12);
  EXPECT_EQ(word(kMissileNode + 48), 3u << 12);
  EXPECT_EQ(word(kMissileNode + 52), 9u << 12);
  EXPECT_EQ(word(kMissile + 476), 0u) << "no straight move besides";
  machine->guest_function = nullptr;
}

// Which events between the plugin's missiles, the rig and the others the
// game still sees (0) and which the plugin takes (1).
TEST_F(MissileCatch, EventsBetweenCaughtMissilesTheRigAndOthers) {
  activate("100", "true");
  constexpr uint32_t kReceiverNode = 0x80160000, kReceiver = 0x80161000, kOtherNode = 0x80170000,
                     kOther = 0x80171000;
  struct Object {
    uint32_t type, cls;
    bool tagged;
  };
  enum Held { kNone, kTheReceiver, kTheOther };
  struct Case {
    const char *what;
    Object receiver, other;
    Held held;
    uint32_t kind;
    int taken;
  };
  const Object kEnemyMissile{10, 8, false}, kRigObject{27, 7, false}, kCaught{10, 7, true};
  // Kind and class decide together. When a caught missile is the receiver, class 6 is taken for
  // kind 1 but not for kind 2, and class 4 is taken for kind 1 while the missile is held but not
  // when it is flung.
  const Case kCases[] = {
      {"an enemy missile touched by the rig", kEnemyMissile, kRigObject, kNone, 2, 1},
      {"another event kind", kEnemyMissile, kRigObject, kNone, 4, 0},
      {"a caught missile touching class 6", {5, 6, false}, kCaught, kNone, 2, 1},
      {"the held missile touching class 4", {5, 4, false}, kCaught, kTheOther, 2, 1},
      {"a flung missile touching class 4", {5, 4, false}, kCaught, kNone, 2, 1},
      {"a flung missile's kind 1 on class 2", {5, 2, false}, kCaught, kNone, 1, 1},
      {"class 6 touching a caught missile", kCaught, {5, 6, false}, kNone, 1, 1},
      {"class 2 touching a caught missile", kCaught, {5, 2, false}, kNone, 1, 0},
      {"class 4 touching the held missile", kCaught, {5, 4, false}, kTheReceiver, 1, 1},
      {"class 4 touching a flung missile", kCaught, {5, 4, false}, kNone, 1, 0},
      {"class 6 touching a caught missile, kind 2", kCaught, {5, 6, false}, kNone, 2, 0},
      {"two of the game's objects", {5, 2, false}, {5, 2, false}, kNone, 2, 0},
  };
  const auto place = [&](uint32_t node, uint32_t entity, const Object &o) {
    seed(node, entity, o.type, o.cls, 0, 0);
    // Writing 0 matters: the entities are reused from row to row, and a tag left from the row
    // before would make a plain object count as a caught missile.
    set_word(entity + 188, o.tagged ? 0x4D430002 : 0);
  };
  for (const Case &c : kCases) {
    place(kReceiverNode, kReceiver, c.receiver);
    place(kOtherNode, kOther, c.other);
    set_word(kReceiver + 984, kOtherNode);
    // Holding is told by this global word, not by the tag, which is 0x4D430002 for held and flung
    // missiles alike here.
    set_word(addr::kHeldNode, c.held == kTheReceiver ? kReceiverNode : c.held == kTheOther ? kOtherNode : 0);
    EXPECT_EQ(event(kReceiver, c.kind), c.taken) << c.what;
    EXPECT_EQ(half(kOther + 10), c.other.type) << c.what << ": the type is put back";
  }
}

TEST_F(MissileCatch, TheScriptStepSkipsOnlyThePluginsMissiles) {
  activate("100", "true");
  seed(kMissileNode, kMissile, 10, 7, 0, 0);
  cpu.gpr[kA0] = kMissile;
  // Type 10 and class 7 are not enough: with no tag at + 188 the missile is the game's and its
  // script step runs. Adding the tag 0x4D430001 is all it takes for the step to be skipped.
  EXPECT_EQ(override_named("kesto.missile_catch:script_threads")(&cpu), 0);
  set_word(kMissile + 188, 0x4D430001);
  EXPECT_EQ(override_named("kesto.missile_catch:script_threads")(&cpu), 1);
}

}  // namespace
