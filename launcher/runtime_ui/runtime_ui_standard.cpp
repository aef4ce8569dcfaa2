// launcher/runtime_ui/runtime_ui_standard.cpp — the standard item set: a
// menu built from a mask over a fixed catalogue of common settings, followed
// by the application's own items, with the two-press prompts of the
// dangerous actions.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "launcher/runtime_ui/runtime_ui.h"

namespace {

// A label's position matters: choice() gives the item the range 0 to N - 1, so these three labels
// make a range of 0 to 2, and adding one here widens it without touching the catalogue row.
const char *const kFullscreenChoices[] = {"Windowed", "Borderless", "Exclusive"};
const char *const kTextureFilterChoices[] = {"Nearest", "Linear"};
const char *const kFmvFilterChoices[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

// Where a catalogue row's maximum comes from when the descriptor sets it.
enum class Max : uint8_t { Fixed, WindowScale, ResolutionScale, StateSlots };

// One selectable row: it goes into a menu when its bit is set in the caller's mask. Two rows may
// share a bit, as the two menu look rows do, and then appear together.
struct CatalogueRow {
  uint64_t bit;
  VelderRuntimeUiItem item;
  Max max = Max::Fixed;
  const char *prompt = nullptr;  // asked before the second press runs the action
};

constexpr VelderRuntimeUiItem toggle(const char *id, const char *section, const char *label, const char *help) {
  return {id, section, label, help, kVelderUiToggle, 0, 1, 1, nullptr, 0, nullptr};
}
constexpr VelderRuntimeUiItem range(const char *id, const char *section, const char *label, const char *help,
                                    int32_t min, int32_t max, int32_t step) {
  return {id, section, label, help, kVelderUiRange, min, max, step, nullptr, 0, nullptr};
}
// N is deduced from the array, so the maximum and the label count cannot drift apart: four labels
// give a maximum of 3 and a count of 4. The item keeps the pointer to the labels, so the array has
// to outlive the menu.
template <size_t N>
constexpr VelderRuntimeUiItem choice(const char *id, const char *section, const char *label, const char *help,
                                     const char *const (&labels)[N]) {
  return {id, section, label, help, kVelderUiChoice, 0, int32_t(N) - 1, 1, labels, N, nullptr};
}
constexpr VelderRuntimeUiItem action(const char *id, const char *section, const char *label, const char *help) {
  return {id, section, label, help, kVelderUiAction, 0, 0, 0, nullptr, 0, nullptr};
}

// In menu order, not bit order; the view mode's labels and values are built
// per menu from the descriptor.
const CatalogueRow kCatalogue[] = {
    {kVelderStdFullscreen,
     choice("display.fullscreen", "Display", "Fullscreen", "Choose windowed or fullscreen output.", kFullscreenChoices)},
    {kVelderStdWindowScale,
     range("display.window_scale", "Display", "Window scale", "Resize the window in native-size steps.", 1, 8, 1),
     Max::WindowScale},
    {kVelderStdViewMode,
     {"display.view_mode", "Display", "View mode", "Native, fixed widescreen, or live window aspect.",
      kVelderUiChoice, 0, 2, 1, nullptr, 0, nullptr}},
    {kVelderStdWidescreenHud,
     toggle("display.widescreen_hud", "Display", "Edge HUD", "Anchor status groups to widescreen edges.")},
    {kVelderStdMenuLook,
     range("display.menu_dim", "Display", "Game dimming", "How dark the game gets behind a menu.", 0, 100, 10)},
    {kVelderStdMenuLook,
     range("display.menu_opacity", "Display", "Menu opacity", "How solid the menus' backgrounds are.", 0, 100, 10)},
    {kVelderStdIntegerScale,
     toggle("graphics.integer_scale", "Graphics", "Integer scaling", "Snap output to whole native-pixel multiples.")},
    {kVelderStdLinearFilter, toggle("graphics.linear_filter", "Graphics", "Linear filter", "Smooth the final game image.")},
    {kVelderStdTextureFilter, choice("graphics.texture_filter", "Graphics", "Texture filtering",
                                     "Choose nearest or linear sampling.", kTextureFilterChoices)},
    {kVelderStdFmvFilter, choice("graphics.fmv_filter", "Graphics", "FMV filtering",
                                 "Choose how full-motion video is scaled up.", kFmvFilterChoices)},
    {kVelderStdResolutionScale,
     range("graphics.resolution_scale", "Graphics", "Resolution scale", "Set the internal rendering resolution.", 1, 8,
           1),
     Max::ResolutionScale},
    {kVelderStdColorCorrection, toggle("graphics.color_correction", "Graphics", "Color correction",
                                       "Use display-aware handheld color correction.")},
    {kVelderStdLcdGhosting,
     toggle("graphics.lcd_ghosting", "Graphics", "LCD ghosting", "Simulate the original LCD response.")},
    {kVelderStdAudio, toggle("audio.enabled", "Audio", "Audio", "Enable or mute game audio output.")},
    {kVelderStdVolume, range("audio.volume", "Audio", "Volume", "Set the in-game mixer volume.", 0, 100, 5)},
    {kVelderStdResume, action("system.resume", "System", "Resume game", "Close settings and return to the game.")},
    {kVelderStdStateSlot,
     range("system.state_slot", "System", "State slot", "The slot Save state and Load state use.", 1, 10, 1),
     Max::StateSlots},
    {kVelderStdSaveState, action("system.save_state", "System", "Save state", "Save the current state.")},
    {kVelderStdLoadState, action("system.load_state", "System", "Load state", "Load the current state slot.")},
    {kVelderStdPauseInMenu,
     toggle("system.pause_in_menu", "System", "Pause in menu", "Hold the game while a menu is open.")},
    {kVelderStdReset, action("system.reset", "System", "Reset game", "Reset the emulated machine.")},
    {kVelderStdReturnToLauncher,
     action("system.return_to_launcher", "System", "Return to launcher",
            "Close the game, open the launcher. Press twice."),
     Max::Fixed, "Press again for the launcher"},
    {kVelderStdQuit, action("system.quit", "System", "Quit game", "Close the game. Press twice."), Max::Fixed,
     "Press again to quit"},
};

// Zero and negative both count as not set: a state_slot_count of 0 gives the fallback of 10 slots,
// while 4 gives 4.
int or_default(int value, int fallback) { return value > 0 ? value : fallback; }

// The arrays a new menu owns until the model takes them.
struct Owned {
  VelderRuntimeUiItem *items = nullptr;
  // Parallel to items: entry n is the prompt of item n, or null for an item without one. The array
  // itself stays null when neither prompting action is in the mask.
  const char **prompts = nullptr;
  const char **view_labels = nullptr;
  int32_t *view_values = nullptr;
  // Works after a partly failed allocation too, since free() ignores null. It releases the arrays
  // only, not the strings their entries point to.
  void free_all() {
    std::free(items);
    std::free(prompts);
    std::free(view_labels);
    std::free(view_values);
  }
};

}  // namespace

// Builds the item array and its side arrays, creates the model over them and hands them over only
// once that has succeeded. Null comes back for a missing descriptor, an excessive or empty item
// count, a failed allocation or a failed model creation.
extern "C" VelderRuntimeUi *velder_runtime_ui_create_standard(const VelderRuntimeUiStandardDesc *desc) {
  // A count no array could hold is refused before the capacity sum wraps
  // round to a small allocation that the extra items would overrun.
  constexpr uint64_t kMaxExtra = (SIZE_MAX / sizeof(VelderRuntimeUiItem)) - 64;
  if (!desc || desc->extra_count > kMaxExtra) return nullptr;
  const uint64_t mask = desc->mask;
  // Without an array nothing is copied, whatever extra_count says; the capacity below still counts
  // it, which only leaves unused slots.
  const uint64_t extra = desc->extra_items ? desc->extra_count : 0;
  // An upper bound on the items, one per mask bit. The menu look bit yields two rows, hence the
  // extra 1: two bits set, one of them menu look, plus 3 extra items give 2 + 1 + 3 = 6. Another
  // catalogue row sharing a bit would need its own addition here.
  const uint64_t capacity =
      uint64_t(std::popcount(mask)) + ((mask & kVelderStdMenuLook) ? 1 : 0) + desc->extra_count;
  if (capacity == 0) return nullptr;

  Owned o;
  o.items = static_cast<VelderRuntimeUiItem *>(std::calloc(capacity, sizeof(VelderRuntimeUiItem)));
  bool ok = o.items != nullptr;
  // This test has to name the bit of every catalogue row that has a prompt, because the fill loop
  // writes o.prompts[n] for such rows without checking the array.
  if (ok && (mask & (kVelderStdReturnToLauncher | kVelderStdQuit))) {
    o.prompts = static_cast<const char **>(std::calloc(capacity, sizeof(const char *)));
    ok = o.prompts != nullptr;
  }
  int view_count = 0;
  if (ok && (mask & kVelderStdViewMode)) {
    // Three entries cover the most that can be offered: native, fixed and adaptive.
    o.view_labels = static_cast<const char **>(std::calloc(3, sizeof(const char *)));
    o.view_values = static_cast<int32_t *>(std::calloc(3, sizeof(int32_t)));
    ok = o.view_labels && o.view_values;
    if (ok) {
      // Native is offered whatever view_modes holds. The other two are packed behind it but keep
      // their own values: view_modes of 4 gives two labels, native and adaptive, with the values 0
      // and 2, which is why the values need an array beside the labels.
      o.view_labels[view_count] = desc->view_native_label ? desc->view_native_label : "Native";
      o.view_values[view_count++] = 0;
      if (desc->view_modes & 2) {
        o.view_labels[view_count] = desc->view_fixed_label ? desc->view_fixed_label : "16:9 fixed";
        o.view_values[view_count++] = 1;
      }
      if (desc->view_modes & 4) {
        o.view_labels[view_count] = desc->view_adaptive_label ? desc->view_adaptive_label : "Adaptive";
        o.view_values[view_count++] = 2;
      }
    }
  }
  // The one exit for all the allocations above; each later one is skipped once ok is false.
  if (!ok) {
    o.free_all();
    return nullptr;
  }

  uint64_t n = 0;
  for (const CatalogueRow &row : kCatalogue) {
    if (!(mask & row.bit)) continue;
    // A copy, so the limits and view mode arrays set below belong to this menu and the shared
    // catalogue stays unchanged.
    VelderRuntimeUiItem item = row.item;
    switch (row.max) {
      case Max::WindowScale: item.max = or_default(desc->window_scale_max, 8); break;
      case Max::ResolutionScale: item.max = or_default(desc->resolution_scale_max, 8); break;
      case Max::StateSlots: item.max = or_default(desc->state_slot_count, 10); break;
      case Max::Fixed: break;
    }
    if (row.bit == kVelderStdViewMode) {
      item.choice_labels = o.view_labels;
      item.choice_values = o.view_values;
      item.choice_count = uint64_t(view_count);
    }
    // Must come before n is advanced, so that the prompt lands at the index of its item.
    if (row.prompt) o.prompts[n] = row.prompt;
    o.items[n++] = item;
  }
  if (extra) {
    // The application's items follow the catalogue's in the order given. Their structs are copied
    // but the strings they point to are not, and their prompt entries remain null from calloc.
    std::memcpy(o.items + n, desc->extra_items, extra * sizeof(VelderRuntimeUiItem));
    n += extra;
  }

  VelderRuntimeUiDesc base = desc->base;
  // Whatever items and item_count the caller put in base are replaced. The count is n, the slots
  // really filled, which can be less than the capacity.
  base.items = o.items;
  base.item_count = n;
  VelderRuntimeUi *ui = velder_runtime_ui_create(&base);
  if (!ui) {
    // The arrays have not been handed over yet at this point, so they are released here.
    o.free_all();
    return nullptr;
  }
  // From here on the arrays belong to the model, and free_all() must no longer be called on them.
  ui->owned_items = o.items;
  ui->owned_view_labels = o.view_labels;
  ui->owned_view_values = o.view_values;
  ui->confirm_prompts = o.prompts;
  return ui;
}
