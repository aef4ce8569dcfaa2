// The collision boxes plugin: box projection and clipping on a view the
// test sets, and the frame override on a fake machine with the game's
// camera, object lists, hit boxes and warp table seeded, reading back the
// primitives it links into the ordering table.
#include <map>

#include "gte/gte.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_collision_boxes.h"
#include "plugins/kesto/kesto_plugins.h"
#include "tests/plugins/kesto/kesto_fixture.h"

namespace kesto_collision_boxes_test {
using namespace qv::plugins::kesto;
using kesto_test::KestoTest;

// Boxes are checked at two levels. The projection tests call add_box on a BoxStore with this view,
// an unrotated camera (4096 is 1.0) with projection distance 256 and the centre of a 320 by 240
// screen. The CollisionBoxes tests seed the same screen and projection in guest RAM and GTE
// registers, run the override through frame() and count the linked packets by colour word. Options
// must be set before activation to take effect, and the ordering-table slot must be put back to
// its end mark before a second frame() if the first one linked packets.
BoxView front_view() {
  BoxView v;
  v.r[0] = v.r[4] = v.r[8] = 4096;
  v.h = 256;
  v.ofx = 160;
  v.ofy = 120;
  v.left = 0;
  v.right = 319;
  v.top = 0;
  v.bottom = 239;
  return v;
}

TEST(CollisionBoxProjection, EdgesAndFacesOfABox) {
  BoxStore store;
  add_box(front_view(), {-10, -10, 0}, {10, 10, 50}, 0xFF, true, store);
  EXPECT_EQ(store.line_count, 0u) << "entirely behind the near plane";
  EXPECT_EQ(store.triangle_count, 0u);

  // The box straddles the viewing axis, so its four sides and its back are turned away from the
  // camera. Only the near face is filled, while all 12 edges are drawn.
  add_box(front_view(), {-10, -10, 1000}, {10, 10, 1020}, 0x808080, true, store);
  EXPECT_EQ(store.line_count, 12u);
  EXPECT_EQ(store.triangle_count, 2u) << "only the face turned to the camera, as a fan of two";
  EXPECT_EQ(store.triangles[0].colour, 0x404040u) << "half the colour";
  // The near corner (-10, -10, 1000) lands at 160 - 2.56, 120 - 2.56.
  EXPECT_EQ(store.lines[0].x0, 157);
  EXPECT_EQ(store.lines[0].y0, 117);

  // add_box appends to the store, so the earlier box has to go before the lines are counted again.
  store.clear();
  // At depth 1000 the ends project to 160 - 1280 = -1120 and 160 + 1280 = 1440, far outside 0 to
  // 319 on both sides.
  add_box(front_view(), {-5000, -10, 1000}, {5000, 10, 1000}, 0x1, false, store);
  for (uint32_t i = 0; i < store.line_count; ++i) {
    const BoxLine &l = store.lines[i];
    EXPECT_TRUE(l.x0 >= 0 && l.x0 <= 319 && l.x1 >= 0 && l.x1 <= 319) << "clipped to the view, line " << i;
  }
  // Without this the loop above would also pass on an empty store.
  EXPECT_GT(store.line_count, 0u);
}

TEST(CollisionBoxProjection, TheLineStoreIsBounded) {
  BoxStore store;
  // 400 boxes of 12 edges offer 4800 lines, more than the store takes.
  for (int i = 0; i < 400; ++i) add_box(front_view(), {-10, -10, 1000}, {10, 10, 1020}, 1, false, store);
  EXPECT_EQ(store.line_count, BoxStore::kMaxLines);
}

class CollisionBoxes : public KestoTest {
 protected:
  static constexpr uint32_t kOt = 0x80120000, kCamera = 0x80121000, kNode = 0x80100000, kEntity = 0x80101000;
  // Pool records are 32 bytes apart, and this is the one at index 3.
  static constexpr uint32_t kRecord = 0x8007D818 + 32 * 3;
  void SetUp() override {
    KestoTest::SetUp();
    kesto_register_collision_boxes_plugin();
    set_word(addr::kOrderingTable, kOt);
    // 0x00FFFFFF is the end mark of a GPU packet list, so the slot starts out empty.
    set_word(kOt + 8, 0x00FFFFFF);
    set_word(addr::kCameraRecord, kCamera);
    // The rotation is a 3 by 3 matrix of halfwords. Bytes 0, 8 and 16 are its diagonal, and 4096
    // there makes it the identity.
    set_half(kCamera + 0, 4096);
    set_half(kCamera + 8, 4096);
    set_half(kCamera + 16, 4096);
    set_word(kCamera + 28, 3000);  // the camera 3000 units behind the origin
    set_half(addr::kScreenWidth, 320);
    set_half(addr::kScreenHeight, 240);
    // GTE control registers 24 and 25 hold the screen centre in 16.16 fixed point, and 26 holds
    // the projection distance.
    gte_write_ctrl(&cpu, 24, 160u << 16);
    gte_write_ctrl(&cpu, 25, 120u << 16);
    gte_write_ctrl(&cpu, 26, 256);
  }
  void TearDown() override {
    QuorvalenV4::mod_reset_plugin_sessions();
    KestoTest::TearDown();
  }
  // An object of the given type in list `list` with one hit box of slot 1.
  void seed_object(uint32_t list, uint32_t type) {
    set_word(addr::kObjectLists + 4 * list, kNode);
    set_word(kNode + 16, kEntity);
    set_half(kEntity + 10, type);
    set_word(kEntity + 400, 0x40);
    set_byte(kEntity + 781, 1);
    set_word(kEntity + 792, kRecord);
    for (uint32_t k = 0; k < 3; ++k) {
      // Coordinates carry 12 fraction bits, so the box runs from -100 to 100 on each axis, with
      // the minimums at bytes 8 to 19 and the maximums at 20 to 31.
      set_word(kRecord + 8 + 4 * k, uint32_t(-100 * 4096));
      set_word(kRecord + 20 + 4 * k, uint32_t(100 * 4096));
    }
  }
  // Packets linked at the ordering-table slot, by colour word.
  std::map<uint32_t, int> frame() {
    override_named("kesto.collision_boxes")(&cpu);
    std::map<uint32_t, int> packets;
    uint32_t link = word(kOt + 8) & 0xFFFFFF;
    // The count limit ends the walk if the links ever form a loop.
    for (int n = 0; link != 0xFFFFFF && n < 10000; ++n) {
      ++packets[word((0x80000000u | link) + 4)];
      link = word(0x80000000u | link) & 0xFFFFFF;
    }
    return packets;
  }
};

TEST_F(CollisionBoxes, DefaultsShowEnemiesButNotHazards) {
  QuorvalenV4::mod_invoke_activation_plugin("kesto.collision_boxes");
  seed_object(2, 5);  // an enemy list
  EXPECT_EQ(frame()[0x403030FF], 12) << "the slot-1 box in its colour, as 12 lines";

  set_word(kOt + 8, 0x00FFFFFF);
  // Offset 8 is the head of list 2. It is emptied because seed_object uses the same node and
  // entity again for list 4.
  set_word(addr::kObjectLists + 8, 0);
  seed_object(4, 5);  // the hazards list
  EXPECT_TRUE(frame().empty());
}

TEST_F(CollisionBoxes, HiddenBossesStayHiddenInAnEnemyList) {
  set_option("kesto.debug.collision-boxes", "collision_boxes", "show_bosses", "false");
  QuorvalenV4::mod_invoke_activation_plugin("kesto.collision_boxes");
  seed_object(3, 216);
  EXPECT_TRUE(frame().empty());
  // The slot needs no reset here, since the first frame linked nothing. Only the object's type
  // changes, from 216 to 6.
  set_half(kEntity + 10, 6);
  EXPECT_EQ(frame()[0x403030FF], 12);
}

TEST_F(CollisionBoxes, AWarpOfKindOneIsAFilledBox) {
  QuorvalenV4::mod_invoke_activation_plugin("kesto.collision_boxes");
  const uint32_t table = 0x80130000, entries = 0x80131000;
  set_word(addr::kWarpTable, table);
  // The table is a count followed by a pointer to entries of 48 bytes, with the kind in the
  // halfword at byte 14.
  set_word(table, 2);
  set_word(table + 4, entries);
  set_half(entries + 12, 25);
  set_half(entries + 14, 1);
  set_word(entries + 4, 7);  // palette entry 1
  set_half(entries + 48 + 12, 25);
  set_half(entries + 48 + 14, 3);  // a destination
  const std::map<uint32_t, int> packets = frame();
  EXPECT_EQ(packets.at(0x40C08080), 12);
  // The fill is half the outline colour, channel by channel: 0xC08080 becomes 0x604040.
  EXPECT_EQ(packets.at(0x22604040), 2) << "the face turned to the camera";
  EXPECT_EQ(packets.at(0xE1000620), 1) << "the mode packet of the translucent faces";
  EXPECT_EQ(packets.at(0x40FF8040), 12) << "the destination outline";

  set_option("kesto.debug.collision-boxes", "collision_boxes", "show_destinations", "false");
  QuorvalenV4::mod_invoke_activation_plugin("kesto.collision_boxes");
  set_word(kOt + 8, 0x00FFFFFF);
  const std::map<uint32_t, int> without = frame();
  EXPECT_EQ(without.count(0x40FF8040), 0u) << "no destination without show_destinations";
  EXPECT_EQ(without.at(0x40C08080), 12) << "the warp zone itself stays";
}

// 400 destination outlines are 4,800 edges: the first 4,096 are drawn and
// the full store is counted once for the frame.
TEST_F(CollisionBoxes, AFullLineStoreIsCountedOncePerFrame) {
  QuorvalenV4::mod_invoke_activation_plugin("kesto.collision_boxes");
  const uint32_t table = 0x80130000, entries = 0x80131000;
  set_word(addr::kWarpTable, table);
  set_word(table, 400);
  set_word(table + 4, entries);
  for (uint32_t i = 0; i < 400; ++i) {
    set_half(entries + 48 * i + 12, 25);
    set_half(entries + 48 * i + 14, 3);
  }
  // 341 whole boxes take 4092 lines, so the next one is cut off after 4 edges. The later boxes
  // find the store full as well, yet the counter moves once.
  EXPECT_EQ(frame()[0x40FF8040], 4096);
  EXPECT_EQ(counter("kesto.collision_boxes.line_cap"), 1u);
}

TEST_F(CollisionBoxes, AHitBoxOutsideThePoolDrawsNothing) {
  QuorvalenV4::mod_invoke_activation_plugin("kesto.collision_boxes");
  seed_object(2, 5);
  // The pointer lies 100 bytes past the pool's start, which is not a multiple of 32, so it must
  // not be read as a record.
  set_word(kEntity + 792, kRecord + 4);  // not on a record boundary
  EXPECT_TRUE(frame().empty());
}

}  // namespace
