// tests/launcher/runtime_ui_standard_test.cpp — the standard item set: which
// catalogue items a mask picks and in what order, the descriptor's choices
// (view modes, scale limits, state slots), the extra items and the
// two-press prompts of the dangerous actions.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "launcher/runtime_ui/runtime_ui.h"

namespace {

// Copies the ids out as strings in descriptor order, so comparing the result with a list checks
// both which items were picked and their sequence. The copies stay valid after the menu is
// destroyed.
std::vector<std::string> ids(const VelderRuntimeUi *ui) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < ui->desc.item_count; ++i) out.push_back(ui->desc.items[i].id);
  return out;
}

std::vector<std::string> sections(const VelderRuntimeUi *ui) {
  return std::vector<std::string>(ui->sections, ui->sections + ui->section_count);
}

// Linear search by id text. The pointer leads into the menu's own item array, so it must not be
// used after velder_runtime_ui_destroy; an unknown id gives nullptr.
const VelderRuntimeUiItem *find(const VelderRuntimeUi *ui, const std::string &id) {
  for (uint64_t i = 0; i < ui->desc.item_count; ++i)
    if (id == ui->desc.items[i].id) return &ui->desc.items[i];
  return nullptr;
}

using Strings = std::vector<std::string>;

TEST(RuntimeUiStandard, MasksPickCatalogueItemsInMenuOrder) {
  // One extra names a section that catalogue items also use and the other brings a new one. In the
  // first case "Graphics" therefore appears once in the section list, and "Disc" is added at its
  // end.
  const VelderRuntimeUiItem kExtra[] = {
      {"graphics.render_thread", "Graphics", "Render thread", nullptr, kVelderUiToggle, 0, 1, 1, nullptr, 0, nullptr},
      {"media.disc", "Disc", "Selected disc", nullptr, kVelderUiRange, 1, 2, 1, nullptr, 0, nullptr},
  };
  struct Case {
    const char *what;
    uint64_t mask;
    uint64_t extra;
    Strings ids;
    Strings sections;
  };
  // Items follow the catalogue, not the bit values. In the third case 0x200000 is the highest bit,
  // yet system.state_slot comes second, between resume (0x1000) and save. A bit may also stand for
  // several items: in the second case three bits give four ids, because 0x80000 brings both
  // menu_dim and menu_opacity.
  const Case kCases[] = {
      {"the built-in game menu's mask with two extras", 0x171021, 2,
       {"display.fullscreen", "graphics.linear_filter", "graphics.fmv_filter", "system.resume",
        "system.pause_in_menu", "system.return_to_launcher", "system.quit", "graphics.render_thread", "media.disc"},
       {"Display", "Graphics", "System", "Disc"}},
      {"menu look adds two items in catalogue order, not bit order", 0x80000 | 0x8 | 0x1, 0,
       {"display.fullscreen", "display.widescreen_hud", "display.menu_dim", "display.menu_opacity"},
       {"Display"}},
      {"the state slot sits between resume and save", 0x200000 | 0x1000 | 0x2000 | 0x4000, 0,
       {"system.resume", "system.state_slot", "system.save_state", "system.load_state"},
       {"System"}},
      {"bits outside the table add nothing", 0x400 | (1ull << 40) | (1ull << 22), 0, {"audio.enabled"}, {"Audio"}},
      {"extras alone", 0, 2, {"graphics.render_thread", "media.disc"}, {"Graphics", "Disc"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VelderRuntimeUiStandardDesc d{};
    d.base.title = "Game menu";
    d.mask = c.mask;
    // A case without extras passes a null array with count 0, so creation has to work from the
    // mask alone.
    d.extra_items = c.extra ? kExtra : nullptr;
    d.extra_count = c.extra;
    VelderRuntimeUi *ui = velder_runtime_ui_create_standard(&d);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ids(ui), c.ids);
    EXPECT_EQ(sections(ui), c.sections);
    velder_runtime_ui_destroy(ui);
  }
  // A zeroed descriptor selects nothing, and the result is a null pointer rather than an empty
  // menu.
  VelderRuntimeUiStandardDesc empty{};
  EXPECT_EQ(velder_runtime_ui_create_standard(&empty), nullptr) << "mask 0 and no extras";
  EXPECT_EQ(velder_runtime_ui_create_standard(nullptr), nullptr);
  // A count whose capacity sum would wrap round to a few items is refused,
  // not copied past a small array.
  VelderRuntimeUiStandardDesc huge{};
  huge.mask = 0x7;  // three items: the sum wraps to 1
  huge.extra_items = kExtra;
  // This is 2^64 - 2, so adding the three masked items gives 2^64 + 1, which is 1 in 64 bits.
  // kExtra has just two entries, so the count must be refused before anything is copied by it.
  huge.extra_count = UINT64_MAX - 1;
  EXPECT_EQ(velder_runtime_ui_create_standard(&huge), nullptr);
}

TEST(RuntimeUiStandard, DescriptorChoicesShapeTheItems) {
  struct Case {
    const char *what;
    uint32_t view_modes;
    int window_max, resolution_max, slots;
    Strings view_labels;
    std::vector<int32_t> view_values;
    int32_t want_window_max, want_resolution_max, want_slots;
  };
  // In these rows, bit n of view_modes offers the choice with value n, and Native with value 0 is
  // there even for mask 0. Mask 4 is bit 2, so the values are 0 and 2. Zero or negative limits
  // fall back to the defaults: window_max -1 gives 8 and slots -5 gives 10, while 3, 4, 12 and 16
  // are taken as given.
  const Case kCases[] = {
      {"defaults", 0, 0, 0, 0, {"Native"}, {0}, 8, 8, 10},
      {"adaptive only: the values skip 1", 4, 3, 4, 12, {"Native", "Adaptive"}, {0, 2}, 3, 4, 12},
      {"both view modes", 6, -1, 16, -5, {"Native", "16:9 fixed", "Adaptive"}, {0, 1, 2}, 8, 16, 10},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VelderRuntimeUiStandardDesc d{};
    d.mask = kVelderStdViewMode | kVelderStdWindowScale | kVelderStdResolutionScale | kVelderStdStateSlot;
    d.view_modes = c.view_modes;
    d.window_scale_max = c.window_max;
    d.resolution_scale_max = c.resolution_max;
    d.state_slot_count = c.slots;
    VelderRuntimeUi *ui = velder_runtime_ui_create_standard(&d);
    ASSERT_NE(ui, nullptr);
    const VelderRuntimeUiItem *view = find(ui, "display.view_mode");
    ASSERT_NE(view, nullptr);
    // Fatal on purpose: the loop below indexes the label and value arrays by the expected count,
    // so the two counts must agree first.
    ASSERT_EQ(view->choice_count, c.view_labels.size());
    for (size_t i = 0; i < c.view_labels.size(); ++i) {
      EXPECT_EQ(view->choice_labels[i], c.view_labels[i]);
      EXPECT_EQ(view->choice_values[i], c.view_values[i]);
    }
    EXPECT_EQ(find(ui, "display.window_scale")->max, c.want_window_max);
    EXPECT_EQ(find(ui, "graphics.resolution_scale")->min, 1);
    EXPECT_EQ(find(ui, "graphics.resolution_scale")->max, c.want_resolution_max);
    EXPECT_EQ(find(ui, "system.state_slot")->max, c.want_slots);
    velder_runtime_ui_destroy(ui);
  }
}

// Runs per item id, filled by the action callback. Reading an id that has not run yet inserts it
// with 0, which is what the check after a first press relies on.
std::map<std::string, int> g_runs;
int count_action(void *, const VelderRuntimeUiItem *item) {
  ++g_runs[item->id];
  return 1;
}

// Return to launcher and quit ask for a second press; reset, save and load
// run at the first.
TEST(RuntimeUiStandard, DangerousActionsAskTwice) {
  VelderRuntimeUiStandardDesc d{};
  d.base.action = count_action;
  d.mask = kVelderStdReset | kVelderStdSaveState | kVelderStdLoadState | kVelderStdReturnToLauncher | kVelderStdQuit;
  VelderRuntimeUi *ui = velder_runtime_ui_create_standard(&d);
  ASSERT_NE(ui, nullptr);
  // The key presses below walk the menu by position, so kRows must list the items in exactly this
  // order.
  ASSERT_EQ(ids(ui), (Strings{"system.save_state", "system.load_state", "system.reset", "system.return_to_launcher",
                              "system.quit"}));
  struct Row {
    const char *id;
    const char *prompt;  // null: runs at once
  };
  const Row kRows[] = {{"system.save_state", nullptr},
                       {"system.load_state", nullptr},
                       {"system.reset", nullptr},
                       {"system.return_to_launcher", "Press again for the launcher"},
                       {"system.quit", "Press again to quit"}};
  g_runs.clear();
  velder_runtime_ui_open_section(ui, "System");
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.id);
    // The first Accept either runs the action or, for a row with a prompt, leaves the count at 0
    // and shows the prompt. The second Accept inside the branch then runs it, so both kinds of row
    // end with a count of 1 and "Done".
    velder_runtime_ui_handle_input(ui, kVelderUiInputAccept, 1, 0);
    if (r.prompt) {
      EXPECT_EQ(g_runs[r.id], 0);
      EXPECT_STREQ(ui->status, r.prompt);
      velder_runtime_ui_handle_input(ui, kVelderUiInputAccept, 1, 0);
    }
    EXPECT_EQ(g_runs[r.id], 1);
    EXPECT_STREQ(ui->status, "Done");
    // Moves to the next item, so the loop's next Accept lands on the id of the next row.
    velder_runtime_ui_handle_input(ui, kVelderUiInputDown, 1, 0);
  }
  velder_runtime_ui_destroy(ui);
}

}  // namespace
