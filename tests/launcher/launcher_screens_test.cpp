// tests/launcher/launcher_screens_test.cpp — the launcher's screens without
// a window: binding-code labels, the hotkeys and transfer-pak layouts,
// picker completions, a seat's source list, the assist page's controller
// column, the mod option editors driven through a Dear ImGui context of the
// test's own (with a fake mod provider), the features order and visibility,
// and the netplay lobby helpers over a fake table of lobby operations.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "launcher/kit/page_state.h"
#include "launcher/launcher_binds.h"
#include "launcher/model/model_capture.h"
#include "launcher/model/model_media.h"
#include "launcher/screens/lobby_helpers.h"
#include "launcher/screens/mod_options.h"
#include "launcher/screens/screens.h"
#include "launcher/services/moderation.h"
#include "launcher/shell/shell.h"
#include "launcher/window/launcher_input.h"
#include "launcher/window/launcher_widgets.h"
#include "tests/launcher/launcher_test_util.h"
#include "tests/launcher/ui_harness.h"

namespace launcher_screens_test {

using namespace launcher_test;

// ---- Labels and layouts ---------------------------------------------------------------------

TEST(PadLabels, BindingCodes) {
  struct Case {
    int code;
    const char *label;
  };
  // A code is read by range: 1 and up is a button number plus one, 100 and up an axis (100 + 2 *
  // axis, plus 1 for the positive direction), above 1000 a chord held as a bit mask. So 105 is 100
  // + 2 * 2 + 1, axis 2 positive, and 1003 is mask 3, bits 0 and 1, "a + b". A bare 1000 is an
  // empty mask and so unbound, and 99 falls between the ranges and gets the plain word.
  const Case kCases[] = {
      {0, "(unbound)"},        {-1, "(unbound)"},   {1000, "(unbound)"}, {1, "a"},
      {5, "select"},           {8, "l3"},           {10, "l1"},          {11, "r1"},
      {101, "leftx+"},         {100, "leftx-"},     {105, "rightx+"},    {108, "lefttrigger-"}, {1003, "a + b"},
      {1000 + (1 << 9 | 1 << 4), "select + l1"}, {99, "button"},
  };
  for (const Case &c : kCases) {
    char out[96];
    // The return value is the length of the label written, without the terminating null.
    EXPECT_EQ(settings_pad_label(c.code, out, sizeof out), static_cast<int>(std::strlen(c.label))) << c.code;
    EXPECT_STREQ(out, c.label) << c.code;
  }
  // Every button held: cut at 95 characters, then to the buffer.
  char out[128];
  // 0x1FFFFF sets 21 mask bits. The buffer has room for 127 characters, so a result of 95 shows a
  // limit inside the function and not the buffer's end.
  EXPECT_EQ(settings_pad_label(1000 + 0x1FFFFF, out, sizeof out), 95);
  char small[8];
  EXPECT_EQ(settings_pad_label(1003, small, sizeof small), 5);
  EXPECT_STREQ(small, "a + b");
  // 1007 is mask 7, three buttons. Eight bytes hold seven characters and the null, so the text
  // stops after the second plus sign, and the length returned is the cut one, not the length the
  // full label would have had as snprintf reports it.
  EXPECT_EQ(settings_pad_label(1003 + 4, small, sizeof small), 7);
  EXPECT_STREQ(small, "a + b +");
}

TEST_F(PsxModelTest, HotkeysShownAndTheirColumns) {
  struct Mask {
    const char *what;
    bool profile, solar, reopen;
    unsigned mask;
  };
  // Without a profile the low eleven bits are set. 0x2C391 is bits 0, 4, 7, 8, 9, 14, 15 and 17;
  // the solar sensor adds bits 11 to 13 and reopening the launcher adds bit 16, so the two host
  // options overlap neither each other nor the profile's own set.
  const Mask kMasks[] = {
      {"no profile", false, false, false, 0x7FF},
      {"the PlayStation profile", true, false, false, 0x2C391},
      {"with the solar sensor", true, true, false, 0x2C391 | 0x3800},
      {"with reopening the launcher", true, false, true, 0x2C391 | 0x10000},
  };
  // Kept aside because the first case sets the model's profile to null and the later ones need it
  // back.
  const LauncherSystemProfile *psx = model->profile;
  for (const Mask &m : kMasks) {
    model->profile = m.profile ? psx : nullptr;
    model->host.solar_offered = m.solar;
    model->host.hotkeys_extra = m.reopen;
    EXPECT_EQ(hotkeys_shown_mask(model.get()), m.mask) << m.what;
  }
  // A width of 100 still gives one column, so a caller may divide by the result.
  for (const auto &[width, columns] : std::map<float, int>{{100, 1}, {279, 1}, {560, 2}, {1200, 3}})
    EXPECT_EQ(hotkeys_columns(width), columns) << width;
}

TEST_F(PsxModelTest, TransferPakCards) {
  struct Row {
    float width, gap;
    int cards, per_row;
  };
  // The count per row stays between one and the number of cards: 1300 would hold four, but two
  // cards give 2, and a width of 100, too narrow for a card, still gives 1.
  for (const Row &r : {Row{500, 12, 4, 1}, Row{1300, 12, 4, 4}, Row{1300, 12, 2, 2}, Row{100, 12, 3, 1}})
    EXPECT_EQ(pak_cards_per_row(r.width, r.gap, r.cards), r.per_row) << r.width;
  int ports[4];
  EXPECT_EQ(pak_card_ports(model.get(), ports), 0) << "the PlayStation offers no transfer paks";
  EXPECT_EQ(avail_tpak(model.get()), 0);
  // A host with four accessory ports, eight seats and every pak on.
  model->host.accessory_ports = 4;
  model->player_slots = 8;
  model->settings.multitap = 1;
  // The index wraps at four, so the eight passes switch on entries 0 to 3 twice and stay inside
  // the four accessory ports.
  for (int p = 0; p < 8; ++p) model->settings.transfer_pak_enabled[p % 4] = 1;
  ASSERT_EQ(pak_card_ports(model.get(), ports), launcher_model_pak_ports(model.get()));
  char heading[64];
  // The port counts from 0 and the heading from 1, so port 1 reads PLAYER 2.
  pak_card_heading(model.get(), 1, heading, sizeof heading);
  EXPECT_STREQ(heading, "PLAYER 2 - TRANSFER PAK");
}

TEST_F(PsxModelTest, CancelledPickersChangeNothing) {
  // A copy of the whole settings block, compared byte for byte after the calls, so a change to a
  // field that no expectation names is caught too.
  const VelderLauncherCSettings before = model->settings;
  // A null path stands for a picker closed without a choice; every completion below has to take
  // it.
  picked_msu1_dir(model.get(), nullptr);
  picked_hdpack_dir(model.get(), nullptr);
  picked_shader(model.get(), nullptr);
  picked_memcard(model.get(), 0, nullptr);
  picked_new_memcard(model.get(), 1, nullptr);
  picked_sram_import(model.get(), nullptr);
  picked_tpak_rom(model.get(), 0, nullptr);
  picked_tpak_save(model.get(), 0, nullptr);
  EXPECT_EQ(std::memcmp(&before, &model->settings, sizeof before), 0);
  // 131072 bytes is 128 KiB, the size of a raw PlayStation memory card image. A real path after
  // the null ones shows that the completion does store a choice.
  const std::string card = folder.write("cards/one.mcd", std::string(131072, '\0'));
  picked_memcard(model.get(), 0, card.c_str());
  EXPECT_STREQ(model->settings.memcard_path[0], card.c_str());
}

// ---- Input sources ----------------------------------------------------------------------------

LauncherGamepadInfo pad(int id, const char *name, const char *guid) {
  // Zeroed first, so fields the tests do not name hold no leftovers when the entry is copied into
  // the global pad list.
  LauncherGamepadInfo p{};
  p.instance_id = id;
  std::snprintf(p.name, sizeof p.name, "%s", name);
  std::snprintf(p.guid, sizeof p.guid, "%s", guid);
  return p;
}

// Flattens a seat's source list into one string: label, " (off)" when not connected, "#", the
// instance id and ";" for each entry. One comparison then covers the order, names, ids and
// connection state together.
std::string listed(const LauncherModel *m, int player) {
  SourceEntry e[kSourceListMax];
  const int n = source_entries(m, player, e, kSourceListMax);
  std::string out;
  for (int i = 0; i < n; ++i)
    out += std::string(e[i].label) + (e[i].connected ? "" : " (off)") + "#" + std::to_string(e[i].instance_id) + ";";
  return out;
}

TEST_F(PsxModelTest, SourceListMergesRememberedOwnAndConnected) {
  // One gamepad remembered by the binding store, then unplugged.
  launcher_model_set_source(model.get(), 0, kLauncherSourceGamepad, 3, "Old Pad", "guid-old");
  // The binding store now remembers the pad by itself. The seat is emptied two lines on, so the
  // entry listed afterwards can come only from the store and not from the seat's own source.
  launcher_binds_save_psx_gamepad(model.get(), 1);
  ASSERT_EQ(launcher_binds_psx_known_count(), 1);
  launcher_model_set_source(model.get(), 0, kLauncherSourceNone, 0, nullptr, nullptr);
  g_pad_count = 0;
  // The remembered entry has id 0, not the 3 it was saved with: an instance id belongs to one
  // connection, and the GUID is what ties the entry to a pad plugged in later.
  EXPECT_EQ(listed(model.get(), 0), "Old Pad (off)#0;") << "an unplugged remembered pad stays listed";

  struct Case {
    const char *what;
    std::vector<LauncherGamepadInfo> pads;
    const char *seat_guid;  // seat 1's gamepad, or null
    const char *list;
  };
  // Entries are merged by GUID. "guid-old" plugged in again takes over the remembered line with
  // its polled name and id 7. The seat's pad was set with id 5, which shows while it is unplugged;
  // once a pad with the same GUID is polled as id 2, the list shows 2 and still has one line for
  // it.
  const Case kCases[] = {
      {"plugged in again: the polled name and id", {pad(7, "New Name", "guid-old")}, nullptr, "New Name#7;"},
      {"a nameless pad is a Controller", {pad(9, "Gamepad", "guid-x")}, nullptr, "Old Pad (off)#0;Controller#9;"},
      {"the seat's own unplugged pad", {}, "guid-seat", "Old Pad (off)#0;Seat Pad (off)#5;"},
      {"the seat's own pad, connected", {pad(2, "Seat Pad", "guid-seat")}, "guid-seat", "Old Pad (off)#0;Seat Pad#2;"},
  };
  for (const Case &c : kCases) {
    // The source list reads the global pad table, so the count and the entries are both replaced
    // for every case.
    g_pad_count = static_cast<int>(c.pads.size());
    std::copy(c.pads.begin(), c.pads.end(), g_pads);
    if (c.seat_guid)
      launcher_model_set_source(model.get(), 1, kLauncherSourceGamepad, 5, "Seat Pad", c.seat_guid);
    else
      launcher_model_set_source(model.get(), 1, kLauncherSourceNone, 0, nullptr, nullptr);
    EXPECT_EQ(listed(model.get(), 1), c.list) << c.what;
  }
  // The pad table outlives the test, so it is emptied for the tests that follow.
  g_pad_count = 0;
}

// This program's host shortcuts take their keys from the Hotkeys panel's
// entries: the controller page's row shows the entry's chord, its button
// starts the entry's capture (which writes config.ini), and the row listens
// while it runs. A host without the table keeps keys of its own.
TEST_F(PsxModelTest, HostShortcutKeysAreTheHotkeysEntries) {
  LauncherModel &m = *model;
  std::snprintf(m.hotkey_label[17], kLauncherLabelSize, "F9");
  // Shortcut rows and hotkey entries are numbered apart: row 3 maps to entry 17, and row 0 to
  // entry 14, as the empty label below shows. A row past the table gives -1.
  EXPECT_EQ(assist_shortcut_hotkey(&m, 3), 17) << "Fast-forward toggle";
  EXPECT_EQ(assist_shortcut_hotkey(&m, 4), -1) << "past the shortcuts";
  AssistShortcutLabels labels = assist_shortcut_labels(&m, 3, "[ key... ]", "[ button... ]");
  // Dear ImGui takes a widget's identity from the "###" part alone, so the visible text can change
  // from a key name to the listening prompt while the button stays the same widget.
  EXPECT_STREQ(labels.key, "F9###key");
  EXPECT_FALSE(labels.key_listening);
  m.hotkey_label[14][0] = '\0';
  EXPECT_STREQ(assist_shortcut_labels(&m, 0, "", "").key, "(unbound)###key");
  launcher_model_begin_hk_capture(&m, 17);
  labels = assist_shortcut_labels(&m, 3, "[ key... ]", "[ button... ]");
  EXPECT_STREQ(labels.key, "[ key... ]###key");
  EXPECT_TRUE(labels.key_listening);
  EXPECT_TRUE(assist_shortcut_key_listening(&m));
  // Starting a capture for another entry replaces the one that was running, so the shortcut rows
  // stop listening without a cancel in between.
  launcher_model_begin_hk_capture(&m, 0);  // Fullscreen: no shortcut's
  EXPECT_FALSE(assist_shortcut_key_listening(&m));
  launcher_model_cancel_hk_capture(&m);

  // With no table the row falls back to the scancode in the settings: -1 for the hotkey entry, and
  // SDL's name of the key as its label.
  m.host.assist_shortcut_hotkeys = nullptr;
  m.settings.assist_key_binds[3] = SDL_SCANCODE_F5;
  EXPECT_EQ(assist_shortcut_hotkey(&m, 3), -1);
  EXPECT_STREQ(assist_shortcut_labels(&m, 3, "", "").key, "F5###key");
}

TEST_F(PsxModelTest, AssistControllerColumn) {
  g_pads[0] = pad(4, "Pad", "guid-a");
  struct Case {
    const char *what;
    int source, instance;
    const char *guid;
    int connected;
    bool shown;
  };
  // A seat matches a polled pad by instance id or by GUID; either is enough. In the last case the
  // pad's entry is still in the array, but a count of 0 puts it out of reach, so both matches
  // fail.
  const Case kCases[] = {
      {"keyboard seat", kLauncherSourceKeyboard, 0, "", 1, false},
      {"gamepad matched by id", kLauncherSourceGamepad, 4, "", 1, true},
      {"gamepad matched by GUID", kLauncherSourceGamepad, 0, "guid-a", 1, true},
      {"gamepad not connected", kLauncherSourceGamepad, 4, "guid-a", 0, false},
  };
  for (const Case &c : kCases) {
    g_pad_count = c.connected;
    launcher_model_set_source(model.get(), 0, c.source, c.instance, "Pad", c.guid);
    EXPECT_EQ(assist_pad_column_available(model.get()), c.shown) << c.what;
  }
  model->profile = launcher_profile_snes();
  // The seat still has the unconnected gamepad of the last case, which hid the column under the
  // PlayStation profile, so the profile alone makes the difference here.
  EXPECT_TRUE(assist_pad_column_available(model.get())) << "other profiles always show it";
  EXPECT_TRUE(assist_pad_column_available(nullptr));
  g_pad_count = 0;
}

// ---- Mod option editors -------------------------------------------------------------------------

// The mod runtime's side: options it hands out and the values set back.
struct FakeModProvider {
  std::vector<VelderLauncherCModOption> options;
  std::map<std::string, std::string> set;
  // Records the value under the option's id and also writes it back into the option, so the next
  // frame draws what was committed, as it would with a real provider. The index must be within the
  // options; it is not checked.
  void apply(int i, const char *value) {
    set[options[i].id] = value;
    std::snprintf(options[i].value, sizeof options[i].value, "%s", value);
  }
};

// The value is passed as text because an option holds it as text; that lets a test hand over a
// malformed one such as "12x". The id doubles as the label.
VelderLauncherCModOption integer_option(const char *id, const char *value, int64_t min, int64_t max, int64_t step) {
  VelderLauncherCModOption o{};
  std::snprintf(o.id, sizeof o.id, "%s", id);
  std::snprintf(o.label, sizeof o.label, "%s", id);
  std::snprintf(o.value, sizeof o.value, "%s", value);
  o.type = kModOptionInteger;
  o.minimum = min, o.maximum = max, o.step = step;
  return o;
}

TEST(ModOptions, IntegerParseAndCommitRules) {
  struct Parse {
    const char *text;
    int64_t parsed;
  };
  // The second argument is the fallback. Trailing characters, plain letters and a number too large
  // for 64 bits give -5, while an empty text counts as 0.
  for (const Parse &p : {Parse{"12", 12}, Parse{"12x", -5}, Parse{"", 0}, Parse{"-7", -7},
                         Parse{"99999999999999999999", -5}, Parse{"x", -5}})
    EXPECT_EQ(mod_integer_parse(p.text, -5), p.parsed) << p.text;
  struct Commit {
    int64_t value, min, max, step, committed;
  };
  // The value is clamped to the range, then rounded down to the grid that starts at the minimum: 9
  // in 1..20 by 5 becomes 1 + 5 = 6. A maximum below the minimum gives the minimum, and a step of
  // 0 skips the grid. In the last row the distance from the minimum is 2^64 - 1, which signed
  // 64-bit arithmetic cannot hold; by twos from an even minimum the nearest value is one below the
  // maximum.
  const Commit kCommits[] = {
      {10, 0, 10, 3, 9}, {-5, 0, 10, 3, 0}, {7, 5, 1, 1, 5}, {-3, 5, 1, 2, 5}, {4, 0, 10, 0, 4},
      {6, 1, 20, 5, 6},  {9, 1, 20, 5, 6},  {INT64_MAX, INT64_MIN, INT64_MAX, 2, INT64_MAX - 1},
  };
  for (const Commit &c : kCommits)
    EXPECT_EQ(mod_integer_commit_value(c.value, c.min, c.max, c.step), c.committed) << c.value << " step " << c.step;
}

TEST_F(Ui, IntegerEditorClampsWhatItCommits) {
  FakeModProvider provider;
  provider.options = {integer_option("count", "4", 0, 10, 3), integer_option("bad", "12x", 2, 8, 1)};
  char out[kModOptionTextSize];
  int committed = -1;
  ImVec2 min, max;
  const auto draw = [&] {
    // Reset whenever the editors are drawn, so after a click or a frame it tells what the last
    // drawing committed, with -1 for nothing.
    committed = -1;
    for (int i = 0; i < 2; ++i) {
      // Both rows use the same widgets, so each needs an id scope of its own or they would share
      // their active state.
      ImGui::PushID(i);
      if (draw_mod_integer_option(&provider.options[i], out)) {
        provider.apply(i, out);
        committed = i;
      }
      // The item rectangle belongs to the last item drawn, so it is read right after the first
      // editor and before the second replaces it.
      if (i == 0) min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
      ImGui::PopID();
    }
  };
  frame(draw);
  // The step buttons are squares as wide as the row is high, with plus at the right end: its
  // centre is half a height in from the right edge.
  const float h = max.y - min.y, mid = (min.y + max.y) / 2;
  // Plus commits at once: 4 + 3 = 7, on the grid from 0 it is 6.
  click(ImVec2(max.x - h / 2, mid), draw);
  EXPECT_EQ(committed, 0);
  EXPECT_EQ(provider.set["count"], "6");
  // Typing commits only when the field lets go: 10 snaps to 9.
  click(ImVec2(min.x + 10, mid), draw);
  EXPECT_EQ(committed, -1);
  ImGui::GetIO().AddInputCharacter('1');
  ImGui::GetIO().AddInputCharacter('0');
  frame(draw);
  EXPECT_EQ(committed, -1) << "nothing while the field is active";
  // A click on empty space takes the focus from the field, which is what triggers the commit.
  click(ImVec2(700, 500), draw);
  EXPECT_EQ(provider.set["count"], "9");
  EXPECT_EQ(provider.set.count("bad"), 0u) << "the second option untouched";
  // A value text with trailing characters starts at the minimum: minus clamps there.
  frame(draw);
  // The second editor lies one row height and one item spacing below the first. Its minus button
  // is left of plus by one button width and the inner spacing.
  const float second = mid + h + ImGui::GetStyle().ItemSpacing.y;
  click(ImVec2(max.x - h - ImGui::GetStyle().ItemInnerSpacing.x - h / 2, second), draw);
  // "12x" does not parse, so editing starts at the minimum 2; minus 1 gives 1, which is clamped
  // back to 2.
  EXPECT_EQ(provider.set["bad"], "2");
}

TEST_F(Ui, TextEditorCommitsTheEditedFieldOnly) {
  VelderLauncherCModOption a{}, b{};
  std::snprintf(a.label, sizeof a.label, "A");
  std::snprintf(a.value, sizeof a.value, "aaa");
  std::snprintf(b.label, sizeof b.label, "B");
  std::snprintf(b.value, sizeof b.value, "bbb");
  // Both editors write to this one buffer, so the prefix put in front of a committed text tells
  // which of them reported it.
  char out[kModOptionTextSize] = "";
  std::string committed;
  ImVec2 max;
  const auto draw = [&] {
    ImGui::PushID("a");
    if (draw_mod_text_option(&a, out)) committed = "a:" + std::string(out);
    max = ImGui::GetItemRectMax();
    ImGui::PopID();
    ImGui::PushID("b");
    if (draw_mod_text_option(&b, out)) committed = "b:" + std::string(out);
    ImGui::PopID();
  };
  frame(draw);
  // Near the right edge of the first field, past the end of "aaa", so the click puts the caret
  // after the text and the "!" typed later is appended.
  const ImVec2 end(max.x - 4, max.y - 4);
  click(end, draw);
  click(ImVec2(700, 500), draw);
  EXPECT_EQ(committed, "") << "activated and left without a change";
  click(end, draw);
  for (char c : std::string("!")) ImGui::GetIO().AddInputCharacter(c);
  // The typed character is queued input; the frames let the field take it before the click outside
  // ends the edit.
  frame(draw);
  frame(draw);
  click(ImVec2(700, 500), draw);
  EXPECT_EQ(committed, "a:aaa!") << "the other option's value never reaches the edited one";
}

VelderLauncherCModFeature feature(const char *group, const char *name, const char *package, const char *id,
                                  int hidden = 0, int enabled = 0) {
  VelderLauncherCModFeature f{};
  std::snprintf(f.group, sizeof f.group, "%s", group);
  std::snprintf(f.name, sizeof f.name, "%s", name);
  std::snprintf(f.package_id, sizeof f.package_id, "%s", package);
  std::snprintf(f.id, sizeof f.id, "%s", id);
  f.hidden = hidden, f.enabled = enabled;
  return f;
}

TEST(ModFeatures, OrderByGroupNamePackageThenId) {
  std::vector<ModFeatureListItem> rows = {
      {0, feature("Video", "Zoom", "p", "a")}, {1, feature("Audio", "Mix", "q", "b")},
      {2, feature("Video", "Zoom", "o", "z")}, {3, feature("Video", "Zoom", "o", "y")},
      {4, feature("Video", "Blur", "z", "z")},
  };
  std::sort(rows.begin(), rows.end(), mod_feature_less);
  std::string order;
  for (const auto &r : rows) order += std::to_string(r.index);
  // Traced: Audio (1) comes before Video; within Video, Blur (4) before Zoom; the three Zooms go
  // by package, "o" before "p", and the two in "o" by id, "y" (3) before "z" (2), leaving 0 last.
  EXPECT_EQ(order, "14320");
  // std::sort needs a strict order, in which no item is less than itself; a comparison that
  // returned true for equal items would be undefined behaviour.
  EXPECT_FALSE(mod_feature_less(rows[0], rows[0]));
}

// A provider table whose feature operations read the test's rows.
struct FakeFeatures {
  // Static because the table holds plain function pointers and sets no user pointer to reach an
  // object through. A test must fill the rows before it uses a table.
  static std::vector<VelderLauncherCModFeature> rows;
  static int count(void *) { return static_cast<int>(rows.size()); }
  static int get(void *, int i, VelderLauncherCModFeature *out) {
    if (i < 0 || i >= count(nullptr)) return 0;
    *out = rows[i];
    return 1;
  }
  static VelderLauncherCModProvider table(int conceal) {
    VelderLauncherCModProvider p{};
    p.feature_count = &count;
    p.feature_get = &get;
    p.hide_hidden_features = conceal;
    return p;
  }
};
std::vector<VelderLauncherCModFeature> FakeFeatures::rows;

TEST(ModFeatures, HiddenFeaturesAndPackages) {
  FakeFeatures::rows = {feature("G", "shown", "pkg", "a"), feature("G", "secret", "pkg", "b", 1, 0),
                        feature("G", "secret on", "pkg", "c", 1, 1), feature("G", "only", "hidden-pkg", "d", 1, 1)};
  const VelderLauncherCModProvider open = FakeFeatures::table(0), conceal = FakeFeatures::table(1);
  struct Case {
    const VelderLauncherCModProvider *provider;
    int row, listed, concealed;
  };
  // A hidden feature is listed once it is enabled, unless the provider conceals hidden ones.
  // Concealed is not the opposite of listed: row 1 under the open provider is neither, since it is
  // merely hidden and off. A null provider acts like an open one.
  const Case kCases[] = {{&open, 0, 1, 0}, {&open, 1, 0, 0},    {&open, 2, 1, 0},    {&conceal, 2, 0, 1},
                         {&conceal, 0, 1, 0}, {nullptr, 2, 1, 0}, {nullptr, 1, 0, 0}};
  for (const Case &c : kCases) {
    const auto &row = FakeFeatures::rows[c.row];
    EXPECT_EQ(launcher_mod_feature_listed(c.provider, &row), c.listed) << c.row;
    EXPECT_EQ(launcher_mod_feature_concealed(c.provider, &row), c.concealed) << c.row;
  }
  // Rows 0, 2 and 3 are listed by the open provider; concealing drops 2 and 3, which leaves only
  // "shown".
  EXPECT_EQ(launcher_mod_listed_feature_count(&open), 3);
  EXPECT_EQ(launcher_mod_listed_feature_count(&conceal), 1);
  EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
  EXPECT_EQ(launcher_mod_package_listed(&open, "hidden-pkg"), 1);
  // Every feature of this package is concealed, so the package goes too. "pkg" stays through its
  // visible feature, and a package without features has nothing to conceal and stays as well.
  EXPECT_EQ(launcher_mod_package_listed(&conceal, "hidden-pkg"), 0);
  EXPECT_EQ(launcher_mod_package_listed(&conceal, "pkg"), 1);
  EXPECT_EQ(launcher_mod_package_listed(&conceal, "no-features"), 1);
  VelderLauncherCModProvider bare{};
  bare.hide_hidden_features = 1;
  EXPECT_EQ(launcher_mod_package_listed(&bare, "hidden-pkg"), 1) << "without the feature operations";
}

// ---- Netplay lobby helpers ----------------------------------------------------------------------

// A lobby service the test scripts: its answers and what the helpers asked.
struct FakeLobby {
  VelderLauncherCNetplayCallbacks table{};
  bool connected = false, signed_in = false;
  std::string account, error, matchmaking;
  std::vector<std::string> addresses;
  std::string default_address;
  VelderLauncherCLobbyRow row{};
  int join_result = 0;
  int relay_mode = 0;
  std::string public_address;
  int public_asks = 0;
  // The calls whose order the tests compare. Address, row, account and join requests are not
  // logged here, so they do not disturb those comparisons.
  std::vector<std::string> calls, blocked_sent;
  std::string joined_bind;

  static FakeLobby &of(void *user) { return *static_cast<FakeLobby *>(user); }
  // Stores an operation as an untyped pointer, so the compiler checks nothing: the lambda's
  // parameters and return type must be exactly those the caller casts the slot back to. The plus
  // sign before each lambda turns it into the plain function pointer this needs.
  template <typename Fn>
  void at(int slot, Fn fn) {
    table.slot[slot] = reinterpret_cast<void *>(fn);
  }
  FakeLobby() {
    // Slot 0 is the user pointer that comes back as the first argument of the operations. It holds
    // this object's own address, so a copy of a FakeLobby would still record into the original.
    table.slot[0] = this;
    at(3, +[](void *u) { of(u).calls.push_back("connect"); });
    at(4, +[](void *u) { return of(u).connected ? 1 : 0; });
    at(6, +[](void *u, const char *name) { of(u).calls.push_back(std::string("name ") + name); });
    at(8, +[](void *u) { of(u).calls.push_back("list"); });
    // The service has a single row, at index 0; asking for another index reports that the lobby is
    // gone.
    at(10, +[](void *u, int i, VelderLauncherCLobbyRow *out) {
      if (i != 0) return 0;
      *out = of(u).row;
      return 1;
    });
    at(11, +[](void *u, char *out, int size) {
      std::snprintf(out, static_cast<size_t>(size), "%s", of(u).default_address.c_str());
      return 1;
    });
    at(12, +[](void *u, char *out, int size) {
      ++of(u).public_asks;
      std::snprintf(out, static_cast<size_t>(size), "%s", of(u).public_address.c_str());
      return 1;
    });
    at(14, +[](void *u, const VelderLauncherCLobbyRow *, const char *, const char *bind) {
      of(u).joined_bind = bind;
      return of(u).join_result;
    });
    // Returning 0 past the last address is what ends the listing; an empty text in the list is
    // still handed out as an address.
    at(28, +[](void *u, int i, VelderLauncherCLocalAddress *out) {
      if (i >= static_cast<int>(of(u).addresses.size())) return 0;
      std::snprintf(out->address, sizeof out->address, "%s", of(u).addresses[i].c_str());
      return 1;
    });
    at(30, +[](void *u) { return of(u).error.c_str(); });
    // Clearing empties the string that slot 30 hands out by pointer, so a caller has to be done
    // with the code before it clears it.
    at(31, +[](void *u) {
      of(u).calls.push_back("clear");
      of(u).error.clear();
    });
    at(92, +[](void *u) { return of(u).signed_in ? 2 : 0; });
    at(93, +[](void *u) { return of(u).account.c_str(); });
    at(99, +[](void *u, const char *text) { of(u).blocked_sent.push_back(text); });
    // The queue request is refused exactly when a matchmaking text is set, and slot 111 then gives
    // that text as the reason.
    at(104, +[](void *u, const char *) { return of(u).matchmaking.empty() ? 0 : 1; });
    at(111, +[](void *u) { return of(u).matchmaking.c_str(); });
    // The number logged is the mode the caller passed; the answer comes from the test's
    // relay_mode, so the two can differ.
    at(123, +[](void *u, int mode) {
      of(u).calls.push_back("relay_mode " + std::to_string(mode));
      return of(u).relay_mode;
    });
  }
};

class Lobby : public PsxModelTest {
 protected:
  void SetUp() override {
    // The base set-up runs first because the lines after it write to the model. The model keeps a
    // pointer into the fake, so a test that resets the lobby state loses it and must set it again
    // before calling an operation.
    PsxModelTest::SetUp();
    model->netplay_enabled = 1;
    model->lobby.ops = &fake.table;
  }
  FakeLobby fake;
};

TEST_F(Lobby, NothingHappensWithoutNetplay) {
  model->netplay_enabled = 0;
  np_connect_and_list(model.get());
  np_refresh_host_ip(model.get());
  EXPECT_TRUE(fake.calls.empty());
  // Even the "Unavailable" text is not written when netplay is off.
  EXPECT_STREQ(model->lobby.host_address, "");
}

TEST_F(Lobby, EffectiveName) {
  struct Case {
    bool signed_in;
    const char *account, *shown;
  };
  std::snprintf(model->settings.netplay_name, sizeof model->settings.netplay_name, "Typed");
  // The account's name wins only when the player is signed in and the name is not empty; either
  // one missing leaves the typed name.
  for (const Case &c : {Case{true, "Acct", "Acct"}, Case{true, "", "Typed"}, Case{false, "Acct", "Typed"}}) {
    fake.signed_in = c.signed_in;
    fake.account = c.account;
    EXPECT_STREQ(np_effective_name(model.get()), c.shown) << c.account;
  }
}

TEST_F(Lobby, LocalAddresses) {
  struct Case {
    const char *what;
    std::vector<std::string> listed;
    std::string fallback, preferred, shown;
    int count;
    const char *first_label;
  };
  // In the first row four entries shrink to two, as the repeat and the empty text are dropped. A
  // preferred address is shown only if it is among those listed. The default address is used when
  // the list is empty, under a label of its own, and with neither the count is 0 and there is no
  // label to compare.
  const Case kCases[] = {
      {"duplicates listed once", {"10.0.0.2", "10.0.0.2", "", "192.168.1.4"}, "", "", "10.0.0.2", 2, ""},
      {"the preferred address kept", {"10.0.0.2", "192.168.1.4"}, "", "192.168.1.4", "192.168.1.4", 2, ""},
      {"a preference gone: the first", {"10.0.0.2"}, "", "172.16.0.9", "10.0.0.2", 1, ""},
      {"the default address", {}, "10.1.1.1", "", "10.1.1.1", 1, "Local network"},
      {"nothing at all", {}, "", "", "Unavailable", 0, nullptr},
  };
  for (const Case &c : kCases) {
    fake.addresses = c.listed;
    fake.default_address = c.fallback;
    std::snprintf(model->lobby.preferred_address, sizeof model->lobby.preferred_address, "%s", c.preferred.c_str());
    np_refresh_host_ip(model.get());
    EXPECT_EQ(model->lobby.local_address_count, c.count) << c.what;
    EXPECT_EQ(std::string(model->lobby.host_address), c.shown) << c.what;
    if (c.first_label) {
      EXPECT_STREQ(model->lobby.local_addresses[0].label, c.first_label) << c.what;
    }
  }
}

TEST_F(Lobby, ConnectAndListSendsTheNameFirst) {
  std::snprintf(model->settings.netplay_name, sizeof model->settings.netplay_name, "Me");
  np_connect_and_list(model.get());
  // The list is requested right after connecting, without waiting for the connection. Once
  // connected, the second call skips the connect and leaves the status empty.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"name Me", "connect", "list"}));
  EXPECT_STREQ(model->lobby.status, "Connecting to lobby server\xe2\x80\xa6");
  EXPECT_EQ(model->lobby.lobby_list_requested, 1);
  fake.calls.clear();
  fake.connected = true;
  model->lobby.status[0] = '\0';
  np_connect_and_list(model.get());
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"name Me", "list"}));
  EXPECT_STREQ(model->lobby.status, "");
  fake.matchmaking = "Queue closed";
  np_automatch_queue(model.get(), "ranked");
  EXPECT_STREQ(model->lobby.status, "Queue closed");
}

TEST_F(Lobby, JoiningTheSelectedLobby) {
  struct Case {
    const char *what;
    int selected;
    const char *id;
    int max_players, locked, result;
    const char *status;
    int lan, room;
    const char *lan_address;
  };
  // The room size used when a lobby states no usable one; the last case, with max_players 1,
  // expects it.
  const int fallback = launcher_model_netplay_room_max_players(model.get(), 1);
  // The id's "lan:" prefix decides the kind of session, and what follows it becomes the LAN
  // address. A locked row stops at the password prompt before joining, so it leaves no status and
  // no room. Result -3 has a sentence of its own for a LAN id, while 1 gives the general refusal.
  const Case kCases[] = {
      {"nothing selected", -1, "x", 4, 0, 0, "Select a lobby from the server list.", 0, 0, ""},
      {"gone", 3, "x", 4, 0, 0, "Selected lobby is no longer available.", 0, 0, ""},
      {"a password first", 0, "x", 4, 1, 0, "", 0, 0, ""},
      {"no LAN lobby there", 0, "lan:1.2.3.4:7777", 4, 0, -3,
       "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.", 0, 0, ""},
      {"refused", 0, "x", 4, 0, 1, "Could not join lobby.", 0, 0, ""},
      {"joined online", 0, "room-1", 4, 0, 0, "", 0, 4, ""},
      {"joined a LAN lobby of unknown size", 0, "lan:1.2.3.4:7777", 1, 0, 0, "", 1, fallback, "1.2.3.4:7777"},
  };
  for (const Case &c : kCases) {
    // A fresh state for each case, so a status, prompt or room size from the case before cannot
    // pass for this one's. The reset also drops the operations table, which is set again at once.
    model->lobby = LauncherLobbyState{};
    model->lobby.ops = &fake.table;
    model->lobby.selected_lobby = c.selected;
    std::snprintf(fake.row.id, sizeof fake.row.id, "%s", c.id);
    fake.row.max_players = c.max_players;
    fake.row.locked = c.locked;
    fake.join_result = c.result;
    np_join_selected(model.get());
    EXPECT_STREQ(model->lobby.status, c.status) << c.what;
    EXPECT_EQ(model->lobby.lan_session, c.lan) << c.what;
    EXPECT_EQ(model->lobby.room_max_players, c.room) << c.what;
    EXPECT_STREQ(model->lobby.lan_address, c.lan_address) << c.what;
    // The one locked row among the cases is the one that must open the prompt, so the flag can be
    // compared with the lock directly.
    EXPECT_EQ(model->lobby.password_prompt_open, c.locked) << c.what;
  }
  EXPECT_EQ(fake.joined_bind.rfind("0.0.0.0:", 0), 0u);
}

TEST_F(Lobby, ErrorCodesBecomeSentences) {
  struct Case {
    const char *code;
    int relay_mode;
    std::string status;
  };
  // The status line holds 159 characters.
  const std::string stuck =
      std::string(launcher_model_relay_error_text("ice_not_connected", 0)).substr(0, kLobbyStatusSize - 1);
  // An unknown code is shown as it came after "Lobby error: ". The relay code has two sentences
  // chosen by the mode the service answers, while "ice_not_connected" keeps its mode 0 sentence
  // even though the service would answer 1.
  const Case kCases[] = {
      {"need_players", 0, "Need two players before starting."},
      {"xyz", 0, "Lobby error: xyz"},
      {"cooldown", 0, "Matchmaking: Cooldown For Declining"},
      {"host_slot_fixed", 0, "Host stays in seat 1. Rearrange guests among the other seats."},
      {"relay_unavailable", 1,
       "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show connected "
       "and remove any spectators."},
      {"relay_unavailable", 0,
       std::string("Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. "
                   "Check port forwarding/UPnP and remove any spectators.")
           .substr(0, kLobbyStatusSize - 1)},
      {"ice_not_connected", 1, stuck},
  };
  for (const Case &c : kCases) {
    fake.error = c.code;
    fake.relay_mode = c.relay_mode;
    fake.calls.clear();
    np_ingest_last_error(model.get(), &fake.table);
    EXPECT_EQ(model->lobby.status, c.status) << c.code;
    // The relay mode is asked only for the code whose sentence depends on it.
    const std::vector<std::string> calls =
        std::string(c.code) == "relay_unavailable" ? std::vector<std::string>{"relay_mode 0", "clear"}
                                                   : std::vector<std::string>{"clear"};
    EXPECT_EQ(fake.calls, calls) << c.code;
  }
  // The last case's error was cleared by the helper itself, so the code is empty from here on.
  fake.calls.clear();
  model->lobby.status[0] = '\0';
  np_ingest_last_error(model.get(), &fake.table);
  EXPECT_TRUE(fake.calls.empty()) << "an empty code is not cleared";
  std::snprintf(model->settings.netplay_name, sizeof model->settings.netplay_name, "Rude");
  // A rejected name goes to the name prompt instead of the status line: the stored name is emptied
  // and the prompt opens with the reason.
  fake.error = "name_rejected";
  np_ingest_last_error(model.get(), &fake.table);
  EXPECT_STREQ(model->lobby.name_error, "That name can't be used. Please pick another one.");
  EXPECT_STREQ(model->settings.netplay_name, "");
  EXPECT_EQ(model->lobby.name_prompt_open, 1);
}

TEST_F(Lobby, BlockedListIsSentOncePerConnectionAndOnChange) {
  // The moderation list is loaded from a path in the test's own folder, so the first entry sent is
  // the "aa" blocked on the next line.
  velder_moderation_load(folder.file("mod").c_str());
  velder_moderation_set("aa", nullptr, kModerationBlocked);
  struct Step {
    bool connected;
    const char *block;  // a further id blocked before the frame, or null
    std::vector<std::string> sent;
  };
  // Each list holds all texts sent so far, so a frame that sends nothing repeats the one before.
  // The full set goes out each time, "aa;bb" and not just "bb", and it is sent again after the
  // connection drops and returns although nothing changed.
  const Step kSteps[] = {
      {false, nullptr, {}},
      {true, nullptr, {"aa"}},
      {true, nullptr, {"aa"}},
      {true, "bb", {"aa", "aa;bb"}},
      {false, nullptr, {"aa", "aa;bb"}},
      {true, nullptr, {"aa", "aa;bb", "aa;bb"}},
  };
  int frame = 0;
  for (const Step &s : kSteps) {
    fake.connected = s.connected;
    if (s.block) velder_moderation_set(s.block, nullptr, kModerationBlocked);
    np_push_blocks(model.get());
    EXPECT_EQ(fake.blocked_sent, s.sent) << "frame " << frame++;
  }
}

TEST_F(Lobby, NetworkSettingsFile) {
  std::snprintf(model->lobby.lobby_url, sizeof model->lobby.lobby_url, "wss://lobby.example");
  std::snprintf(model->lobby.host_address, sizeof model->lobby.host_address, "10.0.0.5");
  std::snprintf(model->lobby.port, sizeof model->lobby.port, "7790");
  EXPECT_EQ(np_save_network_settings(model.get()), 0);
  EXPECT_EQ(host_input_test::read_file(kNetworkSettingsPath),
            "lobby_url=wss://lobby.example\npreferred_ip=10.0.0.5\npreferred_port=7790\n");
  // A line without "=", an unknown key and a key without a value are passed over, a carriage
  // return at the line's end is removed, and the keys may come in an order other than the one they
  // are saved in.
  folder.write(kNetworkSettingsPath, std::string("junk\npreferred_port=\nlobby_url=x\r\nother=1\npreferred_ip=1.2.3.4\n"));
  model->lobby = LauncherLobbyState{};
  np_load_network_settings(model.get());
  EXPECT_STREQ(model->lobby.lobby_url, "x");
  EXPECT_STREQ(model->lobby.host_address, "1.2.3.4");
  // The saved address fills both fields: the one shown, and the preference that a later address
  // refresh looks for among the machine's addresses.
  EXPECT_STREQ(model->lobby.preferred_address, "1.2.3.4");
  EXPECT_STREQ(model->lobby.port, "") << "an empty value is ignored";
}

// The room panel of a LAN session asks for the public address once, and
// shows Unavailable when the host has none; a mode card answers a click and
// leaves the cursor 14 pixels below its 150.
TEST_F(Lobby, RoomPanelAndModeCard) {
  UiHarness ui;
  const LauncherTheme theme = launcher_theme_for(&info);
  model->lobby.lan_session = 1;
  std::snprintf(model->lobby.lan_address, sizeof model->lobby.lan_address, "192.168.1.4");
  const auto room = [&] { draw_lobby_room_panel(model.get(), &theme, &fake.table); };
  ui.frame(room);
  ui.frame(room);
  // The second frame must not ask again. The service answered with an empty text, and
  // "Unavailable" stored in its place keeps that apart from not having asked.
  EXPECT_EQ(fake.public_asks, 1);
  EXPECT_STREQ(model->lobby.public_address, "Unavailable");

  bool clicked = false;
  float top = 0, below = 0;
  const auto card = [&] {
    top = ImGui::GetCursorScreenPos().y;
    // The card is called on the left of the "or" so that it is drawn every time; the other way
    // round, a click already seen would skip the drawing. The old value is kept because a click
    // may span several frames.
    clicked = np_mode_card(&theme, "lan", "LAN / Direct IP", "Play with people on your network.", 300, true) || clicked;
    below = ImGui::GetCursorScreenPos().y;
  };
  ui.frame(card);
  EXPECT_FLOAT_EQ(below - top, 150 + 14);
  EXPECT_FALSE(clicked);
  // Half of the card's 300 width and half of its 150 height, clear of the edges.
  ui.click(ImVec2(150, top + 75), card);
  EXPECT_TRUE(clicked);

  // The title is in the heading colour when the card is selected, else in
  // the secondary text colour (the Game Boy Color theme's heading is not its
  // accent).
  struct TitleCase {
    const char *theme;
    bool selected;
    LauncherColor LauncherTheme::*colour;
  };
  const TitleCase kTitles[] = {{"psx", false, &LauncherTheme::text_muted},
                               {"gbc", false, &LauncherTheme::text_muted},
                               {"gbc", true, &LauncherTheme::heading}};
  for (const TitleCase &c : kTitles) {
    LauncherTheme named;
    launcher_theme_by_name(&named, c.theme);
    ImVec2 at;
    ui.frame([&] {
      at = ImGui::GetCursorScreenPos();
      np_mode_card(&named, "lan", "LAN / Direct IP", "Play with people on your network.", 300, c.selected);
    });
    // Only the title's glyphs have corners inside its line; the card's fill
    // and border lie on the card's edges.
    const ImDrawList *list = ImGui::FindWindowByName("mods")->DrawList;
    const float line = ImGui::GetFontSize();
    int glyph_corners = 0;
    for (const ImDrawVert &v : list->VtxBuffer) {
      // Keeps the corners within x 19 to 280 and y 17 to 19 plus one line from the card's top
      // left. That leaves out the edges of the 300 wide card and the description below the title.
      if (v.pos.x < at.x + 19 || v.pos.x > at.x + 280 || v.pos.y < at.y + 17 || v.pos.y > at.y + 19 + line) continue;
      ++glyph_corners;
      EXPECT_EQ(v.col, qv::launcher::window::launcher_color_u32(named.*c.colour))
          << c.theme << (c.selected ? " selected" : "");
    }
    // Guards against an empty check: if the title moved out of the box, the loop above would
    // compare nothing and pass.
    EXPECT_GT(glyph_corners, 0) << c.theme;
  }
}

}  // namespace
