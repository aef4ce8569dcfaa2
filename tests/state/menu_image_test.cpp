// tests/state/menu_image_test.cpp — the savestate menu's picture: the
// window of three cards around the highlighted slot, the clamped slot, a
// slot's thumbnail scaled into its box, the save time or "NEW SLOT", the
// hotkey label, the footer's glyphs, characters outside the font, and the
// picture kept until something it shows changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "input/binds/host_keymap.h"
#include "state/savestate/psx_savestate_menu.h"
#include "state/savestate/savestate.h"
#include "state/state_glyphs.h"
#include "tests/state/machine_fixture.h"
#include "tests/state/picture_text.h"

namespace qv_state_test {
namespace {

namespace fs = std::filesystem;

// Pixels carry alpha in the top byte, and these are all opaque.
constexpr uint32_t kGold = 0xFFFFD24Du, kLabel = 0xFFE2E5EBu, kCounter = 0xFF7F8796u, kTimeSel = 0xFFFFFFFFu;
constexpr uint32_t kTime = 0xFFB2B8C2u, kNew = 0xFF707887u, kMuted = 0xFFB8BDC8u;

// Fetches the menu's current picture. It uses EXPECT because the ASSERT macros return without a
// value and so do not compile in a function that returns one.
const uint32_t *image() {
  const uint32_t *px = nullptr;
  int w = 0, h = 0;
  EXPECT_EQ(psx_savestate_menu_overlay_image(&px, &w, &h), 1);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  return px;
}

std::string slot_file(int slot, const char *ext) {
  char buf[700];
  EXPECT_EQ(savestate_slot_path(slot, buf, sizeof buf), 1);
  std::string p = buf;
  // Drops the path's three-letter extension but keeps its dot, so "pst" and "thumb" name
  // neighbouring files of one slot.
  return p.substr(0, p.size() - 3) + ext;
}

// Writes a thumbnail file: four letters, width 128 and height 96 as 32-bit little-endian numbers,
// then the pixels row by row, low byte first. That is 12 + 128 * 96 * 4 = 49,164 bytes. The stream
// is a temporary, so the file is closed by the time the function returns.
void write_thumb(int slot, uint32_t (*pixel)(int x, int y)) {
  std::vector<uint8_t> file = {'P', 'S', 'T', 'H', 128, 0, 0, 0, 96, 0, 0, 0};
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 128; ++x) {
      const uint32_t v = pixel(x, y);
      for (int b = 0; b < 4; ++b) file.push_back(uint8_t(v >> (8 * b)));
    }
  std::ofstream(slot_file(slot, "thumb"), std::ios::binary).write(reinterpret_cast<const char *>(file.data()),
                                                                   long(file.size()));
}

// The savestate scope, key map and menu are process-wide, so SetUp puts each into a known state
// and gives every test a folder named after it.
class MenuImage : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_dir() + "/menu_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A test repeated within one process gets the same folder name and would otherwise find its
    // own old files.
    fs::remove_all(root_);
    savestate_set_disc_scope(0);
    savestate_set_content_scope(nullptr);
    savestate_configure(root_.c_str(), 0x1234, 0x80010000u, "openbios", 0);
    host_keymap_load(nullptr);
    psx_savestate_menu_set_state(1, 0);
    // Discards a picture kept from the test before, which showed another folder's slots.
    psx_savestate_menu_note_slots_changed();
  }
  void TearDown() override { psx_savestate_menu_set_state(0, 0); }
  std::string root_;
};

TEST_F(MenuImage, ClosedItOffersNoPicture) {
  psx_savestate_menu_set_state(0, 4);
  // Junk values go in, so the null and the zeros found afterwards must have been written by the
  // call.
  const uint32_t *px = reinterpret_cast<const uint32_t *>(1);
  int w = 7, h = 7;
  EXPECT_EQ(psx_savestate_menu_overlay_image(&px, &w, &h), 0);
  EXPECT_EQ(px, nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(psx_savestate_menu_needs_present(), 0);
  EXPECT_EQ(psx_savestate_menu_overlay_image(nullptr, nullptr, nullptr), 0) << "every output may be null";
  psx_savestate_menu_set_state(1, 4);
  EXPECT_EQ(psx_savestate_menu_needs_present(), 1);
}

TEST_F(MenuImage, ThreeCardsAroundTheHighlightedSlot) {
  struct Case {
    // Slot indices run from 0 to 11 and labels from 01 to 12. The index is clamped first, then the
    // window starts one slot before it, held between 0 and 9. Asking for 5 starts at index 4, so
    // SLOT 05 leads and SLOT 06 is highlighted on card 1; asking for 11 starts at 9, which puts
    // the highlight on card 2.
    int asked;
    const char *counter;
    int card;  // which of the three cards is highlighted
    const char *slots[3];
  };
  const Case kCases[] = {
      {0, "01-03 / 12", 0, {"SLOT 01", "SLOT 02", "SLOT 03"}},
      {1, "01-03 / 12", 1, {"SLOT 01", "SLOT 02", "SLOT 03"}},
      {5, "05-07 / 12", 1, {"SLOT 05", "SLOT 06", "SLOT 07"}},
      {11, "10-12 / 12", 2, {"SLOT 10", "SLOT 11", "SLOT 12"}},
      {15, "10-12 / 12", 2, {"SLOT 10", "SLOT 11", "SLOT 12"}},  // slot 15 selects 11
      {-3, "01-03 / 12", 0, {"SLOT 01", "SLOT 02", "SLOT 03"}},  // -3 selects 0
  };
  for (const Case &c : kCases) {
    psx_savestate_menu_set_state(1, c.asked);
    const uint32_t *px = image();
    EXPECT_TRUE(text_at(px, 24, 42, c.counter, kCounter)) << c.asked;
    for (int k = 0; k < 3; ++k) {
      const bool sel = k == c.card;
      // The cards are 114 pixels apart, so card 0's coordinates plus dy reach the same spot on the
      // others.
      const int dy = 114 * k;
      EXPECT_TRUE(text_at(px, 46, 76 + dy, c.slots[k], sel ? kGold : kLabel)) << c.asked << " card " << k;
      // Compared with sel, so the word must also be absent from the two cards that are not
      // highlighted.
      EXPECT_EQ(text_at(px, 524, 140 + dy, "SELECT", kGold), sel) << c.asked << " card " << k;
      EXPECT_EQ(px[(58 + dy) * kW + 28], sel ? kGold : 0xFF303746u) << "the card's border";
      EXPECT_EQ(px[(100 + dy) * kW + 600], sel ? 0xFF2B2830u : 0xFF191D27u) << "the card's fill";
      // SetUp emptied the folder, so all the slots are free.
      EXPECT_TRUE(text_at(px, 306, 100 + dy, "NEW SLOT", sel ? kTimeSel : kTime)) << c.asked << " card " << k;
      EXPECT_TRUE(text_at(px, 197, 104 + dy, "NEW", kNew));
    }
  }
}

TEST_F(MenuImage, ASlotShowsItsThumbnailAndItsSaveTime) {
  // Slot 1: a state and a thumbnail; slot 2: a state without one.
  for (int slot : {1, 2}) std::ofstream(slot_file(slot, "pst")) << "state";
  // Each pixel's colour holds its own coordinates, so a pixel in the picture tells which thumbnail
  // pixel it was taken from.
  write_thumb(1, [](int x, int y) { return uint32_t(x << 8 | y); });  // alpha 0 in the file
  const std::time_t when = std::time_t(1700000000);
  for (int slot : {1, 2}) {
    // The file clock may count from another epoch than time(), so the wanted time is expressed as
    // an age and taken off the file clock's now. 1700000000 lies 20 seconds into a minute, so a
    // second lost between the two clock readings does not change a stamp that shows minutes.
    const auto t = fs::file_time_type::clock::now() -
                   std::chrono::seconds(std::time(nullptr) - when);
    fs::last_write_time(slot_file(slot, "pst"), t);
  }
  psx_savestate_menu_set_state(1, 1);
  // The files were written after SetUp, so the menu has to be told to read the slots again.
  psx_savestate_menu_note_slots_changed();
  const uint32_t *px = image();
  int64_t mtime = 0;
  // The expected text is built from the time the savestate code reports, in local time, so the
  // test holds in any time zone.
  ASSERT_EQ(savestate_slot_mtime(1, &mtime), 1);
  char stamp[32];
  std::tm local{};
  const std::time_t mt = std::time_t(mtime);
  localtime_r(&mt, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);

  // Card 1 is slot 2 (index 1), highlighted: box pixel (bx, by) is
  // thumbnail pixel (bx * 128 / 136, by * 96 / 102), opaque.
  const int dy = 114;
  // Both edges and a middle point on each axis. The far corner (135, 101) gives 135 * 128 / 136 =
  // 127 and 101 * 96 / 102 = 95, the thumbnail's last pixel, so its colour is 0xFF007F5F.
  for (int by : {0, 50, 101})
    for (int bx : {0, 67, 135})
      EXPECT_EQ(px[(61 + dy + by) * kW + 146 + bx], 0xFF000000u | uint32_t((bx * 128 / 136) << 8 | (by * 96 / 102)))
          << bx << "," << by;
  EXPECT_TRUE(text_at(px, 306, 100 + dy, stamp, kTimeSel)) << stamp;
  // Card 2 is slot 3 (index 2): a state without a thumbnail.
  EXPECT_TRUE(text_at(px, 197, 104 + 2 * dy, "NEW", kNew));
  // The box's top left corner lies on the outline; the next check, 14 pixels right and 9 down,
  // lies inside it.
  EXPECT_EQ(px[(61 + 2 * dy) * kW + 146], 0xFF3A4352u) << "the empty box's outline";
  EXPECT_EQ(px[(70 + 2 * dy) * kW + 160], 0xFF242A35u) << "the empty box";
  EXPECT_TRUE(text_at(px, 306, 100 + 2 * dy, stamp, kTime)) << "its time all the same";
  // Card 0 is slot 1: nothing at all.
  EXPECT_TRUE(text_at(px, 306, 100, "NEW SLOT", kTime));
}

TEST_F(MenuImage, ThePictureIsKeptUntilSomethingItShowsChanges) {
  // One colour throughout, so any pixel inside the box will do. The slot has no state file, and
  // its thumbnail is shown all the same.
  write_thumb(0, [](int, int) { return 0x00123456u; });
  psx_savestate_menu_note_slots_changed();
  // The pixel's value is kept, not the pointer, because the later calls may draw over the same
  // buffer.
  const uint32_t first = image()[70 * kW + 160];
  EXPECT_EQ(first, 0xFF123456u);
  // With the file gone, reading it again would turn the pixel into the empty box's 0xFF242A35, so
  // an unchanged colour shows that the kept picture was used.
  fs::remove(slot_file(0, "thumb"));
  EXPECT_EQ(image()[70 * kW + 160], first) << "no file is read again without a change";
  psx_savestate_menu_set_state(1, 0);
  EXPECT_EQ(image()[70 * kW + 160], first) << "the same state is no change";
  psx_savestate_menu_note_slots_changed();
  EXPECT_EQ(image()[70 * kW + 160], 0xFF242A35u) << "a changed slot list is read again";
  write_thumb(0, [](int, int) { return 0x00ABCDEFu; });
  // Closing and opening stands in for the slot notice here: no note_slots_changed follows the new
  // thumbnail.
  psx_savestate_menu_set_state(0, 0);
  psx_savestate_menu_set_state(1, 0);
  EXPECT_EQ(image()[70 * kW + 160], 0xFFABCDEFu) << "opening again redraws";
}

TEST_F(MenuImage, TitleHotkeyLabelAndFooter) {
  const uint32_t *px = image();
  EXPECT_TRUE(text_at(px, 432, 18, "F7 MENU", kMuted));
  // The title at double size: 'S' of "SAVE STATES", each font pixel 2 x 2.
  const uint8_t *s = qv::state::kFont8[qv::state::font8_glyph_index('S')];
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      EXPECT_EQ(px[(14 + 2 * row + 1) * kW + 24 + 2 * col + 1] == kGold, bool(s[row] >> col & 1));

  // Each button shape is sampled on its strokes and in its gaps; 0xFF171B25 is the footer's
  // background, so a solid blob in place of a shape fails.
  const Pixel kPixels[] = {
      {"d-pad centre", 41, 433, 0xFFD7DCE6u},     {"d-pad arm end", 34, 431, 0xFFD7DCE6u},
      {"d-pad corner is empty", 34, 426, 0xFF171B25u}, {"cross top-left", 135, 427, 0xFF5FA8FFu},
      {"cross centre", 140, 432, 0xFF5FA8FFu},     {"cross gap", 140, 427, 0xFF171B25u},
      {"square outer", 233, 427, 0xFFFF7EB6u},     {"square inner", 234, 428, 0xFFFF7EB6u},
      {"square hollow", 239, 433, 0xFF171B25u},    {"circle top", 337, 425, 0xFFFF6B6Bu},
      {"circle left", 329, 433, 0xFFFF6B6Bu},      {"circle notch", 337, 428, 0xFF171B25u},
      {"circle hollow", 337, 433, 0xFF171B25u},
  };
  expect_pixels(px, kPixels);
  EXPECT_TRUE(text_at(px, 56, 428, "SLOT", kLabel));
  EXPECT_TRUE(text_at(px, 156, 428, "LOAD", kLabel));
  EXPECT_TRUE(text_at(px, 254, 428, "SAVE", kLabel));
  EXPECT_TRUE(text_at(px, 352, 428, "BACK", kLabel));
  EXPECT_TRUE(text_at(px, 32, 454, "KEYS: ARROWS SLOT  ENTER/L LOAD  SHIFT+ENTER/S SAVE  ESC BACK", kMuted));

  // A label of the player's own, written in lower case, in capitals.
  const std::string ini = root_ + "/config.ini";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // key map loads it.
  std::ofstream(ini) << "[KeyMap]\nSaveStateMenu = Ctrl+Home\n";
  host_keymap_load(ini.c_str());
  char label[64];
  ASSERT_STREQ(host_keymap_label(6, label, sizeof label), "Ctrl+HOME");
  // Drops the kept picture, which still shows the old label.
  psx_savestate_menu_note_slots_changed();
  px = image();
  EXPECT_TRUE(text_at(px, 432, 18, std::string(label) + " MENU", kMuted)) << label;
  // Both spellings match the same pixels, because the font gives a lower-case letter the glyph of
  // its capital.
  EXPECT_TRUE(text_at(px, 432, 18, "CTRL+HOME MENU", kMuted)) << label;
  // Back to the default keys, since the key map outlives this test.
  host_keymap_load(nullptr);
}

TEST(Font8, CharactersOutsideTheSetDrawAsQuestionMarks) {
  EXPECT_EQ(qv::state::font8_glyph_index('_'), qv::state::font8_glyph_index('?'));
  EXPECT_EQ(qv::state::font8_glyph_index('{'), qv::state::font8_glyph_index('?'));
  // Where char is signed this is -128, which must not turn into an index in front of the table.
  EXPECT_EQ(qv::state::font8_glyph_index('\x80'), qv::state::font8_glyph_index('?'));
  EXPECT_EQ(qv::state::font8_glyph_index('q'), qv::state::font8_glyph_index('Q'));
  EXPECT_EQ(qv::state::font8_glyph_index(' '), 0);
  // An index is the character code less 32: the space (32) gives 0 and 'Z' (90) gives 58.
  EXPECT_EQ(qv::state::font8_glyph_index('Z'), 58);
}

}  // namespace
}  // namespace qv_state_test
