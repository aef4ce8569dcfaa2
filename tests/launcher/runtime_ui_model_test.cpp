// tests/launcher/runtime_ui_model_test.cpp — the runtime settings menu model
// driven by input codes as the in-game menus drive it: sections and folder
// pages built from section paths, scripted navigation, value stepping of each
// kind, two-press confirmation, status, toast, text entry and the view rows
// the renderers draw.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "launcher/runtime_ui/runtime_ui.h"

namespace runtime_ui_model_test {

// The application side: values by item id, the items it disables and what
// the model told it.
struct App {
  // An id missing from this map makes get_cb report no value, which the rows then show as "?".
  std::map<std::string, int> values;
  // Looked up anew on each enabled_cb call, so a test may change the set while the menu is open.
  std::set<std::string> disabled;
  // One entry for each visibility call in the order they came, 1 for opened and 0 for closed, so
  // tests can check that nothing was reported twice.
  std::vector<int> visibility;
  std::vector<std::string> actions;
  std::map<std::string, std::string> texts;
  int changed = 0;
  // What action_cb answers. Set it to false before the press that runs the action.
  bool action_done = true;
};

// Returns 0 and leaves *out untouched when the application holds no value for the item, which is
// different from holding the value 0.
int get_cb(void *u, const VelderRuntimeUiItem *item, int *out) {
  auto &app = *static_cast<App *>(u);
  const auto it = app.values.find(item->id);
  if (it == app.values.end()) return 0;
  *out = it->second;
  return 1;
}
// Stores the number as it comes, without clamping. A value read back from the map is therefore the
// model's own result: 98 stepped up by 5 arrives here as 100 only if the model limited it.
int set_cb(void *u, const VelderRuntimeUiItem *item, int value) {
  static_cast<App *>(u)->values[item->id] = value;
  return 1;
}
// Logs the id before answering, so an action that reports nothing done still appears in the list.
int action_cb(void *u, const VelderRuntimeUiItem *item) {
  auto &app = *static_cast<App *>(u);
  app.actions.push_back(item->id);
  return app.action_done ? 1 : 0;
}
// A null id is looked up as an empty string, because std::string cannot be built from a null
// pointer.
int enabled_cb(void *u, const VelderRuntimeUiItem *item) {
  return static_cast<App *>(u)->disabled.count(item->id ? item->id : "") ? 0 : 1;
}
void changed_cb(void *u) { ++static_cast<App *>(u)->changed; }
void visibility_cb(void *u, int open) { static_cast<App *>(u)->visibility.push_back(open); }
// snprintf cuts the text to size - 1 characters and ends it with a zero, so the length a test sees
// comes from the buffer the model hands over.
int get_text_cb(void *u, const VelderRuntimeUiItem *item, char *buf, uint64_t size) {
  auto &app = *static_cast<App *>(u);
  const auto it = app.texts.find(item->id);
  if (it == app.texts.end()) return 0;
  std::snprintf(buf, size, "%s", it->second.c_str());
  return 1;
}
int set_text_cb(void *u, const VelderRuntimeUiItem *item, const char *text) {
  static_cast<App *>(u)->texts[item->id] = text;
  return 1;
}

// The id doubles as the label, which is why rows() can be compared with ids. The strings are held
// by pointer, so they must outlive the item. Choice labels and values start empty, and the tests
// that need them fill them in afterwards.
VelderRuntimeUiItem item(const char *id, const char *section, uint32_t kind, int32_t min = 0, int32_t max = 1,
                         int32_t step = 1) {
  return {id, section, id, nullptr, kind, min, max, step, nullptr, 0, nullptr};
}

// One menu model together with the application state and items it points to. A Menu has to stay
// where it was built: the model's user pointer is the address of this app, and a copy would share
// ui and destroy it a second time.
struct Menu {
  App app;
  // Leave the vector unchanged once the model exists. The model hands back pointers into it, as
  // the check of pending_confirm against &m.items[0] shows, and a reallocation would leave those
  // dangling.
  std::vector<VelderRuntimeUiItem> items;
  VelderRuntimeUi *ui = nullptr;
  explicit Menu(std::vector<VelderRuntimeUiItem> list, uint8_t skip_disabled = 0) : items(std::move(list)) {
    // The descriptor lives only for this constructor, whereas the items and app it points to live
    // as long as the Menu.
    VelderRuntimeUiDesc d{};
    d.title = "Game menu";
    d.items = items.data();
    d.item_count = items.size();
    d.user = &app;
    d.get = get_cb;
    d.set = set_cb;
    d.action = action_cb;
    d.enabled = enabled_cb;
    d.changed = changed_cb;
    d.visibility = visibility_cb;
    d.get_text = get_text_cb;
    d.set_text = set_text_cb;
    d.skip_disabled = skip_disabled;
    ui = velder_runtime_ui_create(&d);
  }
  // The body runs before app and items are destroyed, so a visibility call made while an open menu
  // is being destroyed still finds a live App. A test that destroyed the model itself sets ui to
  // null first.
  ~Menu() { velder_runtime_ui_destroy(ui); }
  // Sends presses only. A release needs a direct call with pressed 0, as ScriptedNavigation makes.
  void press(int code, int repeat = 0) { velder_runtime_ui_handle_input(ui, code, 1, repeat); }
  // The labels of the rows the renderers would draw now.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (uint64_t i = 0; i < velder_runtime_ui_view_row_count(ui); ++i) {
      VelderRuntimeUiViewRow r;
      EXPECT_EQ(velder_runtime_ui_view_row(ui, i, &r), 1);
      // A row without an item is a section or a folder. The brackets keep it apart from an item
      // with the same label.
      out.push_back(r.item ? r.label : std::string("[") + r.label + "]");
    }
    return out;
  }
  std::string title() const {
    char buf[128];
    velder_runtime_ui_page_title(ui, buf, sizeof buf);
    return buf;
  }
};

using Rows = std::vector<std::string>;

// Items with the section paths Graphics, Graphics/Advanced, Audio and none,
// plus paths that are never shown.
std::vector<VelderRuntimeUiItem> mixed_items() {
  // The order matters: adv.x sits between g.a and g.b, and deep.y between adv.x and adv.z, so the
  // expected rows show where a folder lands among its neighbours. Sections are listed in the order
  // they first appear.
  return {
      item("g.a", "Graphics", kVelderUiToggle),
      item("adv.x", "Graphics/Advanced", kVelderUiToggle),
      item("g.b", "Graphics", kVelderUiToggle),
      item("deep.y", "Graphics/Advanced/Deep", kVelderUiToggle),
      item("adv.z", "Graphics/Advanced", kVelderUiToggle),
      item("a.vol", "Audio", kVelderUiRange, 0, 100, 5),
      item("plain", nullptr, kVelderUiToggle),
      item("lead", "/Graphics", kVelderUiToggle),      // begins with a slash
      item("trail", "Graphics/", kVelderUiToggle),     // ends with one
      item("double", "Graphics//X", kVelderUiToggle),  // an empty component
      item("prefix", "GraphicsX", kVelderUiToggle),    // its own section, not a Graphics entry
  };
}

// Walks down from the section list to the deepest folder and back up, comparing rows and title on
// each page.
TEST(RuntimeUiModel, SectionPathsMakeSectionsAndFolderPages) {
  Menu m(mixed_items());
  ASSERT_NE(m.ui, nullptr);
  velder_runtime_ui_open(m.ui);
  EXPECT_EQ(m.rows(), (Rows{"[Graphics]", "[Audio]", "[Settings]", "[GraphicsX]"}));

  velder_runtime_ui_enter_section(m.ui, 0);
  // The folder takes the place of its first item; invalid paths never show.
  EXPECT_EQ(m.rows(), (Rows{"g.a", "[Advanced]", "g.b"}));
  EXPECT_EQ(m.title(), "Graphics");
  // Counts only the items directly in the section: g.a and g.b, though the page has three rows.
  // Index 1 is therefore g.b here, while row 1 of the page is the Advanced folder.
  EXPECT_EQ(velder_runtime_ui_section_item_count(m.ui, 0), 2u);
  EXPECT_STREQ(velder_runtime_ui_section_item(m.ui, 0, 1)->id, "g.b");
  EXPECT_EQ(velder_runtime_ui_section_item(m.ui, 0, 2), nullptr);
  // Room for three characters and the closing zero. A folder entry returns no item but still fills
  // in the name.
  char name[4];
  EXPECT_EQ(velder_runtime_ui_page_entry(m.ui, 1, name, sizeof name), nullptr);
  EXPECT_STREQ(name, "Adv") << "cut to the buffer";

  ASSERT_EQ(velder_runtime_ui_enter_folder(m.ui, 1), 1);
  EXPECT_EQ(m.rows(), (Rows{"adv.x", "[Deep]", "adv.z"}));
  EXPECT_EQ(m.title(), "Graphics > Advanced");
  EXPECT_EQ(velder_runtime_ui_enter_folder(m.ui, 0), 0) << "an item is no folder";
  ASSERT_EQ(velder_runtime_ui_enter_folder(m.ui, 1), 1);
  EXPECT_EQ(m.rows(), (Rows{"deep.y"}));
  EXPECT_EQ(m.title(), "Graphics > Advanced > Deep");
  // "Graphics" takes 8 of the 12 bytes and leaves 4, so neither the separator nor the next name is
  // begun.
  char small[12];
  velder_runtime_ui_page_title(m.ui, small, sizeof small);
  EXPECT_STREQ(small, "Graphics") << "copying stops with fewer than 5 bytes left";

  EXPECT_EQ(velder_runtime_ui_leave_folder(m.ui), 1);
  EXPECT_EQ(m.ui->row, 1u) << "the row the folder was entered from";
  EXPECT_EQ(velder_runtime_ui_leave_folder(m.ui), 1);
  EXPECT_EQ(velder_runtime_ui_leave_folder(m.ui), 0) << "already at the section's top";

  velder_runtime_ui_enter_section(m.ui, 2);
  EXPECT_EQ(m.rows(), (Rows{"plain"})) << "a missing path is Settings";
}

TEST(RuntimeUiModel, CreationIsRefusedWithoutItems) {
  // No callback is set in this descriptor, so the final creation shows that items alone are
  // enough.
  VelderRuntimeUiItem one = item("x", "S", kVelderUiToggle);
  VelderRuntimeUiDesc d{};
  EXPECT_EQ(velder_runtime_ui_create(nullptr), nullptr);
  EXPECT_EQ(velder_runtime_ui_create(&d), nullptr);
  // The pointer is set while the count is still 0, so the refusal below is due to the count alone.
  d.items = &one;
  EXPECT_EQ(velder_runtime_ui_create(&d), nullptr) << "zero items";
  d.item_count = 1;
  VelderRuntimeUi *ui = velder_runtime_ui_create(&d);
  ASSERT_NE(ui, nullptr);
  EXPECT_FLOAT_EQ(ui->backdrop_dim, 150.0f / 255.0f);
  EXPECT_FLOAT_EQ(ui->backdrop_opacity, 1.0f);
  EXPECT_EQ(velder_runtime_ui_is_open(ui), 0);
  velder_runtime_ui_destroy(ui);
  // Null models are refused everywhere.
  EXPECT_EQ(velder_runtime_ui_handle_input(nullptr, 0, 1, 0), 0);
  EXPECT_EQ(velder_runtime_ui_view_row_count(nullptr), 0u);
  // There is no result to compare; the call passes by returning.
  velder_runtime_ui_close(nullptr);
}

// One scripted session: each step presses a code and states where the menu
// is afterwards.
TEST(RuntimeUiModel, ScriptedNavigation) {
  Menu m(mixed_items());
  m.app.values = {{"g.a", 0}, {"g.b", 1}, {"adv.x", 0}, {"a.vol", 50}};
  // The numbers after what go straight into handle_input; the fields from open onwards are the
  // state expected after that one step.
  struct Step {
    const char *what;
    int code, pressed, repeat;
    int open, in_section;
    uint64_t selected;  // section index on the list, else the row
    const char *folder;
  };
  // All steps share one menu, and each starts where the one before ended, so adding, removing or
  // moving a step changes what the later ones must expect. Up from section 0 gives 3 because
  // mixed_items makes four sections.
  const Step kScript[] = {
      {"a closed menu ignores anything but menu", kVelderUiInputDown, 1, 0, 0, 0, 0, ""},
      {"a repeated menu press does not open it", kVelderUiInputMenu, 1, 1, 0, 0, 0, ""},
      {"menu opens on the section list", kVelderUiInputMenu, 1, 0, 1, 0, 0, ""},
      {"up from the first section wraps", kVelderUiInputUp, 1, 0, 1, 0, 3, ""},
      {"down from the last wraps", kVelderUiInputDown, 1, 0, 1, 0, 0, ""},
      {"a release is swallowed", kVelderUiInputDown, 0, 0, 1, 0, 0, ""},
      {"a code above 6 is swallowed", 9, 1, 0, 1, 0, 0, ""},
      {"accept enters Graphics", kVelderUiInputAccept, 1, 0, 1, 1, 0, ""},
      {"down to the folder", kVelderUiInputDown, 1, 0, 1, 1, 1, ""},
      {"right on a folder does nothing", kVelderUiInputRight, 1, 0, 1, 1, 1, ""},
      {"a repeated accept does not enter", kVelderUiInputAccept, 1, 1, 1, 1, 1, ""},
      {"accept enters Advanced", kVelderUiInputAccept, 1, 0, 1, 1, 0, "Advanced"},
      {"up from the first row wraps to the third", kVelderUiInputUp, 1, 0, 1, 1, 2, "Advanced"},
      {"down from the last wraps to the first", kVelderUiInputDown, 1, 0, 1, 1, 0, "Advanced"},
      {"a repeated back is ignored", kVelderUiInputBack, 1, 1, 1, 1, 0, "Advanced"},
      {"back leaves the folder at its row", kVelderUiInputBack, 1, 0, 1, 1, 1, ""},
      {"back from the top returns to the list", kVelderUiInputBack, 1, 0, 1, 0, 0, ""},
      {"down to Audio", kVelderUiInputDown, 1, 0, 1, 0, 1, ""},
      {"accept enters Audio", kVelderUiInputAccept, 1, 0, 1, 1, 0, ""},
      {"back keeps Audio selected on the list", kVelderUiInputBack, 1, 0, 1, 0, 1, ""},
      {"back on the list closes", kVelderUiInputBack, 1, 0, 0, 0, 1, ""},
      {"reopening starts on the list at the same section", kVelderUiInputMenu, 1, 0, 1, 0, 1, ""},
      {"menu closes", kVelderUiInputMenu, 1, 0, 0, 0, 1, ""},
  };
  for (const Step &s : kScript) {
    SCOPED_TRACE(s.what);
    velder_runtime_ui_handle_input(m.ui, s.code, s.pressed, s.repeat);
    EXPECT_EQ(velder_runtime_ui_is_open(m.ui), s.open);
    EXPECT_EQ(m.ui->in_section, s.in_section);
    EXPECT_EQ(velder_runtime_ui_view_selected_row(m.ui), s.selected);
    EXPECT_STREQ(m.ui->folder, s.folder);
  }
  // Two openings and two closings. The presses ignored while the menu was closed reported nothing.
  EXPECT_EQ(m.app.visibility, (std::vector<int>{1, 0, 1, 0}));
  // The script's accepts land on sections and folders and its one press of right on a folder, so
  // no item's value may change.
  EXPECT_EQ(m.app.values["g.a"], 0) << "navigation changed no value";
  EXPECT_EQ(m.app.changed, 0);
}

// Left, right and accept on one item of each kind.
TEST(RuntimeUiModel, ValuesStepByKind) {
  static const char *const kThree[] = {"One", "Two", "Three"};
  static const char *const kModes[] = {"Native", "Adaptive"};
  // Position 1 stands for the value 2, and the value 1 has no entry. Stepping must move by
  // position in the table, not by adding 1 to the value.
  static const int32_t kModeValues[] = {0, 2};
  struct Case {
    const char *what;
    VelderRuntimeUiItem item;
    int start, code, repeat;
    int expect;
  };
  // Works on its own copy of the item and stores only the array pointers; the static arrays
  // outlive each case. n has to match the labels and, where given, the values.
  const auto labelled = [](VelderRuntimeUiItem i, const char *const *labels, uint64_t n, const int32_t *values) {
    i.choice_labels = labels;
    i.choice_count = n;
    i.choice_values = values;
    return i;
  };
  // In the last case 7 is not in {0, 2}, so it counts as position 0, and right moves to position
  // 1, which holds 2. A range stops at its ends, whereas a choice wraps round: right from 3 in
  // 1..3 gives 1.
  const Case kCases[] = {
      {"toggle right turns on", item("t", "S", kVelderUiToggle), 0, kVelderUiInputRight, 0, 1},
      {"toggle accept turns off", item("t", "S", kVelderUiToggle), 1, kVelderUiInputAccept, 0, 0},
      {"toggle ignores a repeat", item("t", "S", kVelderUiToggle), 0, kVelderUiInputAccept, 1, 0},
      {"range right clamps at max", item("r", "S", kVelderUiRange, 0, 100, 5), 98, kVelderUiInputRight, 0, 100},
      {"range left clamps at min", item("r", "S", kVelderUiRange, 0, 100, 5), 2, kVelderUiInputLeft, 0, 0},
      {"range follows a repeat", item("r", "S", kVelderUiRange, 0, 100, 5), 50, kVelderUiInputRight, 1, 55},
      {"a step below 1 counts as 1", item("r", "S", kVelderUiRange, 0, 9, 0), 4, kVelderUiInputLeft, 0, 3},
      {"choice right wraps to min", labelled(item("c", "S", kVelderUiChoice, 1, 3), kThree, 3, nullptr), 3,
       kVelderUiInputRight, 0, 1},
      {"choice left wraps to the last", labelled(item("c", "S", kVelderUiChoice, 1, 3), kThree, 3, nullptr), 1,
       kVelderUiInputLeft, 0, 3},
      {"choice without labels spans min..max", item("c", "S", kVelderUiChoice, 2, 4), 4, kVelderUiInputRight, 0, 2},
      {"value table skips the missing value", labelled(item("v", "S", kVelderUiChoice, 0, 2), kModes, 2, kModeValues),
       0, kVelderUiInputRight, 0, 2},
      {"value table wraps back", labelled(item("v", "S", kVelderUiChoice, 0, 2), kModes, 2, kModeValues), 2,
       kVelderUiInputRight, 0, 0},
      {"a value not in the table steps from position 0",
       labelled(item("v", "S", kVelderUiChoice, 0, 2), kModes, 2, kModeValues), 7, kVelderUiInputRight, 0, 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // A new menu for each case, so the change count and the status start out empty.
    Menu m({c.item});
    m.app.values[c.item.id] = c.start;
    velder_runtime_ui_open_section(m.ui, "S");
    m.press(c.code, c.repeat);
    EXPECT_EQ(m.app.values[c.item.id], c.expect);
    // Cases whose value stays put, such as a repeated accept on a toggle, must neither report a
    // change nor show "Saved".
    const bool moved = c.expect != c.start;
    EXPECT_EQ(m.app.changed, moved ? 1 : 0);
    EXPECT_STREQ(m.ui->status, moved ? "Saved" : "");
    EXPECT_EQ(m.ui->status_timer, moved ? kVelderUiDoneFrames : 0);
  }
}

TEST(RuntimeUiModel, DisabledItemsRefuseChangesAndCanBeSkipped) {
  // Page S has the rows a, b, the folder F and d, so the folder is row 2. Item c lies inside F and
  // is not on this page.
  std::vector<VelderRuntimeUiItem> items = {item("a", "S", kVelderUiToggle), item("b", "S", kVelderUiToggle),
                                            item("c", "S/F", kVelderUiToggle), item("d", "S", kVelderUiToggle)};
  Menu plain(items);
  // An enabled toggle at 0 would become 1 on accept, so the 0 found afterwards shows the refusal.
  plain.app.values = {{"a", 0}};
  plain.app.disabled = {"a"};
  velder_runtime_ui_open_section(plain.ui, "S");
  EXPECT_EQ(plain.ui->row, 0u) << "without skipping, row 0 even when disabled";
  plain.press(kVelderUiInputAccept);
  EXPECT_EQ(plain.app.values["a"], 0) << "a disabled item is not changed";

  Menu skip(items, 1);
  skip.app.disabled = {"a", "b", "d"};
  velder_runtime_ui_open_section(skip.ui, "S");
  EXPECT_EQ(skip.ui->row, 2u) << "the first folder or enabled item";
  // Going down from row 2, the search passes d, a and b, all disabled, and comes back to the
  // folder.
  skip.press(kVelderUiInputDown);
  EXPECT_EQ(skip.ui->row, 2u) << "a full circle finds nothing else";
  skip.app.disabled = {"b"};
  skip.press(kVelderUiInputUp);
  EXPECT_EQ(skip.ui->row, 0u) << "up over the disabled b";

  Menu none(std::vector<VelderRuntimeUiItem>{item("x", "S", kVelderUiToggle), item("y", "S", kVelderUiToggle)}, 1);
  none.app.disabled = {"x", "y"};
  velder_runtime_ui_open_section(none.ui, "S");
  EXPECT_EQ(none.ui->row, 0u) << "every entry disabled: row 0";
  // With nothing to select, the search has to end instead of circling for ever.
  none.press(kVelderUiInputDown);
  EXPECT_EQ(none.ui->row, 0u);
}

TEST(RuntimeUiModel, ActionsWithAPromptNeedASecondPressWhileTheStatusRuns) {
  std::vector<VelderRuntimeUiItem> items = {item("quit", "S", kVelderUiAction), item("reset", "S", kVelderUiAction)};
  Menu m(items);
  // The prompts go by item position: quit has one, while the null entry for reset means it runs at
  // the first press.
  const char *prompts[] = {"Press again to quit", nullptr};
  // The model gets a heap array rather than the address of the local one, and the test leaves it
  // to the model without freeing it. Only the pointers are copied; the texts are literals.
  m.ui->confirm_prompts = static_cast<const char **>(std::calloc(2, sizeof(const char *)));
  std::memcpy(m.ui->confirm_prompts, prompts, sizeof prompts);
  velder_runtime_ui_open_section(m.ui, "S");

  m.press(kVelderUiInputAccept);
  EXPECT_TRUE(m.app.actions.empty()) << "the first press only asks";
  EXPECT_STREQ(m.ui->status, "Press again to quit");
  EXPECT_EQ(m.ui->status_timer, kVelderUiStatusFrames);
  // Without this rule, holding the button down would confirm the prompt it had just raised.
  m.press(kVelderUiInputAccept, 1);
  EXPECT_TRUE(m.app.actions.empty()) << "a repeat is no second press";
  m.press(kVelderUiInputAccept);
  EXPECT_EQ(m.app.actions, (std::vector<std::string>{"quit"}));
  EXPECT_STREQ(m.ui->status, "Done");
  EXPECT_EQ(m.ui->status_timer, kVelderUiDoneFrames);

  // The confirmed action used up the pending press, so quit has to ask again here.
  m.press(kVelderUiInputAccept);
  m.ui->status_timer = 0;  // the prompt's time ran out (the renderers count it down)
  m.press(kVelderUiInputAccept);
  // The one entry is the quit confirmed earlier.
  EXPECT_EQ(m.app.actions.size(), 1u) << "a late second press only asks again";
  EXPECT_STREQ(m.ui->status, "Press again to quit");

  m.press(kVelderUiInputDown);
  m.app.action_done = false;
  m.press(kVelderUiInputAccept);
  EXPECT_EQ(m.app.actions.back(), "reset") << "no prompt: the first press runs it";
  EXPECT_STREQ(m.ui->status, "Press again to quit") << "an action that reports nothing done shows no Done";

  // Clears the old prompt, so that the two presses below raise a new one on quit and closing has
  // something to drop.
  velder_runtime_ui_set_status(m.ui, nullptr);
  m.press(kVelderUiInputUp);
  m.press(kVelderUiInputAccept);
  ASSERT_EQ(m.ui->pending_confirm, &m.items[0]);
  velder_runtime_ui_close(m.ui);
  EXPECT_EQ(m.ui->pending_confirm, nullptr);
  EXPECT_STREQ(m.ui->status, "") << "closing drops the prompt with its status";
  EXPECT_EQ(m.ui->status_timer, 0);
}

TEST(RuntimeUiModel, ConfirmCallMatchesByIdAndSetStatusDropsIt) {
  Menu m({item("quit", "S", kVelderUiAction)});
  // A different object in a different section, sharing only the id with the item that asked.
  VelderRuntimeUiItem same_id = item("quit", "T", kVelderUiAction);
  // A null prompt gives the standard text. The result 0 means the caller must wait; 1 means it may
  // go ahead.
  EXPECT_EQ(velder_runtime_ui_confirm(m.ui, &m.items[0], nullptr), 0);
  EXPECT_STREQ(m.ui->status, "Press again to confirm");
  EXPECT_EQ(velder_runtime_ui_confirm(m.ui, &same_id, "x"), 1) << "the same id confirms";
  // The confirmation above ended the pending press, so the same item starts over with 0.
  EXPECT_EQ(velder_runtime_ui_confirm(m.ui, &m.items[0], "Sure?"), 0);
  velder_runtime_ui_set_status(m.ui, "Other news");
  EXPECT_EQ(m.ui->status_timer, kVelderUiStatusFrames);
  EXPECT_EQ(velder_runtime_ui_confirm(m.ui, &m.items[0], "Sure?"), 0) << "a new status dropped the pending press";
  velder_runtime_ui_set_status(m.ui, nullptr);
  EXPECT_STREQ(m.ui->status, "");
  EXPECT_EQ(m.ui->status_timer, 0);
}

TEST(RuntimeUiModel, ViewRowsShowValueTexts) {
  static const char *const kFilters[] = {"Nearest", "Bilinear", "xBR"};
  // The third label belongs to the value 3. The value 2 falls in the gap and shows "?", although
  // it lies within the item's range 0..2; 3 lies outside that range and still shows its label.
  static const int32_t kFilterValues[] = {0, 1, 3};
  struct Case {
    const char *what;
    VelderRuntimeUiItem item;
    bool has_value;
    int value;
    const char *text;
  };
  VelderRuntimeUiItem table = item("f", "S", kVelderUiChoice, 0, 2);
  table.choice_labels = kFilters;
  table.choice_count = 3;
  table.choice_values = kFilterValues;
  // Without a value table the label index is the value less min: 2 - 1 = 1 gives "Bilinear", while
  // 4 - 1 = 3 is past the three labels.
  VelderRuntimeUiItem listed = item("l", "S", kVelderUiChoice, 1, 3);
  listed.choice_labels = kFilters;
  listed.choice_count = 3;
  const Case kCases[] = {
      {"an action", item("a", "S", kVelderUiAction), false, 0, ">"},
      {"no value", item("n", "S", kVelderUiToggle), false, 0, "?"},
      {"toggle on", item("t", "S", kVelderUiToggle), true, 5, "On"},
      {"toggle off", item("t", "S", kVelderUiToggle), true, 0, "Off"},
      {"value table", table, true, 3, "xBR"},
      {"not in the table", table, true, 2, "?"},
      {"labels from min", listed, true, 2, "Bilinear"},
      {"below min", listed, true, 0, "?"},
      {"past the labels", listed, true, 4, "?"},
      {"range", item("r", "S", kVelderUiRange, -10, 10), true, -7, "-7"},
      {"choice without labels", item("c", "S", kVelderUiChoice, 0, 5), true, 4, "4"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Menu m({c.item});
    // Without this entry get_cb returns 0. An action shows ">" all the same, but a toggle shows
    // "?".
    if (c.has_value) m.app.values[c.item.id] = c.value;
    velder_runtime_ui_open_section(m.ui, "S");
    VelderRuntimeUiViewRow r;
    ASSERT_EQ(velder_runtime_ui_view_row(m.ui, 0, &r), 1);
    EXPECT_STREQ(r.value, c.text);
    EXPECT_EQ(r.enabled, 1);
    EXPECT_EQ(velder_runtime_ui_view_row(m.ui, 1, &r), 0) << "past the page";
  }
}

TEST(RuntimeUiModel, TextItemsEditAndCommit) {
  Menu m({item("name", "S", kVelderUiText)});
  // Longer than both limits checked below, 95 characters in a row and 127 in the edit buffer, so
  // each cut can be seen.
  m.app.texts["name"] = std::string(200, 'n');
  velder_runtime_ui_open_section(m.ui, "S");
  VelderRuntimeUiViewRow r;
  ASSERT_EQ(velder_runtime_ui_view_row(m.ui, 0, &r), 1);
  EXPECT_EQ(std::string(r.value), std::string(95, 'n')) << "cut to 95 characters";
  m.press(kVelderUiInputAccept);
  EXPECT_EQ(velder_runtime_ui_wants_text_input(m.ui), 1);
  EXPECT_EQ(std::string(m.ui->text), std::string(127, 'n'));
  // The committed text is the argument, not the edit buffer, which still holds the long name. It
  // reaches the application through set_text_cb and counts as a change.
  EXPECT_EQ(velder_runtime_ui_commit_text(m.ui, &m.items[0], "Ada"), 1);
  EXPECT_EQ(m.app.texts["name"], "Ada");
  EXPECT_STREQ(m.ui->status, "Saved");
  EXPECT_EQ(m.app.changed, 1);
  velder_runtime_ui_close(m.ui);
  EXPECT_EQ(velder_runtime_ui_wants_text_input(m.ui), 0) << "closing ends text input";
}

TEST(RuntimeUiModel, FoldersStopAtEightLevelsAndLongPaths) {
  std::string deep = "S";
  // Builds S/L0/L1 and so on to L8, nine folders below the section, one more than the model
  // enters.
  for (int i = 0; i < 9; ++i) deep += "/L" + std::to_string(i);
  // The folder path below S comes to 150 + 1 + 45 = 196 characters, while its first part alone
  // fits.
  const std::string long_path = "S/" + std::string(150, 'a') + "/" + std::string(45, 'b');
  // The items keep the c_str() pointers, so both strings are declared before the menu and must not
  // change while it lives.
  Menu m({item("deep", deep.c_str(), kVelderUiToggle), item("long", long_path.c_str(), kVelderUiToggle)});
  velder_runtime_ui_open_section(m.ui, "S");
  for (int i = 0; i < 8; ++i) ASSERT_EQ(velder_runtime_ui_enter_folder(m.ui, 0), 1) << i;
  EXPECT_EQ(m.ui->depth, 8u);
  EXPECT_EQ(velder_runtime_ui_enter_folder(m.ui, 0), 0) << "a ninth level is refused";
  // Leaving and entering the section again returns to its top page, where row 0 is L0 and row 1
  // the folder with the long name.
  velder_runtime_ui_leave_section(m.ui);
  velder_runtime_ui_enter_section(m.ui, 0);
  ASSERT_EQ(velder_runtime_ui_enter_folder(m.ui, 1), 1);
  EXPECT_EQ(velder_runtime_ui_enter_folder(m.ui, 0), 0) << "197 characters would not fit in 191";
  // The refused entry left the current folder as it was, not a shortened path.
  EXPECT_EQ(std::string(m.ui->folder), std::string(150, 'a'));
}

TEST(RuntimeUiModel, BackdropAndToastAreBounded) {
  Menu m({item("x", "S", kVelderUiToggle)});
  const struct {
    float dim, opacity, want_dim, want_opacity;
  } kBackdrop[] = {{-1.0f, 2.0f, 0.0f, 1.0f}, {0.25f, 0.5f, 0.25f, 0.5f}, {1.5f, -0.5f, 1.0f, 0.0f}};
  // Dim and opacity are limited to 0..1 separately: the first row raises -1 to 0 and lowers 2 to
  // 1.
  for (const auto &b : kBackdrop) {
    velder_runtime_ui_set_backdrop(m.ui, b.dim, b.opacity);
    EXPECT_FLOAT_EQ(m.ui->backdrop_dim, b.want_dim);
    EXPECT_FLOAT_EQ(m.ui->backdrop_opacity, b.want_opacity);
  }
  EXPECT_EQ(velder_runtime_ui_toast_visible(m.ui), 0);
  // Both strings are temporaries that end with this statement, so the checks below read the
  // model's own copies, cut to 95 and 319 characters.
  velder_runtime_ui_set_toast(m.ui, std::string(200, 't').c_str(), std::string(400, 'b').c_str());
  EXPECT_EQ(std::string(m.ui->toast_title).size(), 95u);
  EXPECT_EQ(std::string(m.ui->toast_body).size(), 319u);
  EXPECT_EQ(velder_runtime_ui_toast_visible(m.ui), 1);
  velder_runtime_ui_set_toast(m.ui, nullptr, "");
  EXPECT_EQ(velder_runtime_ui_toast_visible(m.ui), 0);
}

TEST(RuntimeUiModel, OpenSectionOpensTheMenuOnThatPage) {
  Menu m(mixed_items());
  // An unknown section opens nothing and reports nothing; the visibility list further down holds
  // only the opening on Audio.
  EXPECT_EQ(velder_runtime_ui_open_section(m.ui, "Nowhere"), 0);
  EXPECT_EQ(velder_runtime_ui_is_open(m.ui), 0);
  EXPECT_EQ(velder_runtime_ui_open_section(m.ui, "Audio"), 1);
  EXPECT_EQ(velder_runtime_ui_is_open(m.ui), 1);
  EXPECT_EQ(m.ui->in_section, 1);
  EXPECT_EQ(m.ui->section_index, 1u);
  EXPECT_EQ(m.app.visibility, (std::vector<int>{1}));
  velder_runtime_ui_destroy(m.ui);
  // Keeps ~Menu from destroying the same model again.
  m.ui = nullptr;
  EXPECT_EQ(m.app.visibility, (std::vector<int>{1, 0})) << "destroying an open menu closes it first";
}

}  // namespace
