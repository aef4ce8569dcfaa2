// launcher/shell/panel_registry.cpp — see panel_registry.h.
#include "launcher/shell/panel_registry.h"

#include <cstring>

#include "launcher/screens/screens.h"
#include "launcher/screens/settings_panels.h"
#include "launcher/shell/shell.h"

namespace {

// Resolves panel ids to drawable rows through one constant table that the lookups below share.
// launcher_panel_find scans it by id; find_composed first requires the id in the profile's list,
// then hands the row it finds to the availability test. The scan stops only at a match or at the
// row with the null id, so new rows belong above that one.
const LauncherPanelRow kPanelRegistry[] = {
    {"game", kPanelPageDashboard, 0, nullptr, panel_game_draw},
    {"controller", kPanelPageDashboard, 1, nullptr, panel_controller_draw},
    {"identity", kPanelPageDashboard, 1, avail_identity, panel_identity_draw},
    {"save", kPanelPageDashboard, 2, avail_save, panel_save_draw},
    {"tpak", kPanelPageDashboard, 1, avail_tpak, panel_tpak_draw},
    {"video", kPanelPageSettings, 0, nullptr, panel_video_draw},
    {"audio", kPanelPageSettings, 1, nullptr, panel_audio_draw},
    {"input", kPanelPageSettings, 1, avail_input, panel_input_draw},
    {"system", kPanelPageSettings, 1, avail_system, panel_system_draw},
    {"solar", kPanelPageSettings, 1, avail_solar, panel_solar_draw},
    {"hotkeys", kPanelPageSettings, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", kPanelPageController, 2, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

}  // namespace

extern "C" {

const LauncherPanelRow *launcher_panels_all(void) { return kPanelRegistry; }

const LauncherPanelRow *launcher_panel_find(const char *id) {
  if (!id) return nullptr;
  for (const LauncherPanelRow *row = kPanelRegistry; row->id; ++row)
    if (std::strcmp(row->id, id) == 0) return row;
  return nullptr;
}

bool launcher_panel_available(const LauncherPanelRow *row, const LauncherModel *model) {
  if (!row) return false;
  // A row without a test is settled before the call, so a null pointer is never called; any
  // nonzero answer counts as available.
  return !row->available || row->available(model) != 0;
}

const char *launcher_backend_name(void) { return "Dear ImGui"; }

}  // extern "C"

const LauncherPanelRow *find_composed(const char *const *profile_list, const char *id, const LauncherModel *model) {
  if (!profile_list || !id) return nullptr;
  for (const char *const *entry = profile_list; *entry; ++entry) {
    if (std::strcmp(*entry, id) != 0) continue;
    const LauncherPanelRow *row = launcher_panel_find(id);
    // The first match decides, and later duplicates are not looked at. A listed id that the table
    // lacks gives a null row, which launcher_panel_available answers with false.
    return launcher_panel_available(row, model) ? row : nullptr;
  }
  return nullptr;
}
