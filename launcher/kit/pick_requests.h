// launcher/kit/pick_requests.h — one file or folder pick, described once
// and handed to one dispatcher: the desktop's own dialog first (zenity or
// kdialog), the launcher's built-in browser when no desktop dialog can run.
// Either way the request's callback gets the path, or nothing on cancel.
// UI thread; a native dialog blocks it while it is open.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"

enum class PickKind : int { open_file = 0, save_file = 1, folder = 2 };

struct PickRequest {
  PickKind kind = PickKind::open_file;
  std::string title;                    // empty: the dialog's default
  std::vector<std::string> filters;     // "*.cue"; empty: every file
  std::string filter_description;       // empty: none
  std::string start_path;               // where the built-in browser starts; empty: its default chain
  bool embedded = false;                // drawn inside the first-run wizard
  std::function<void(std::optional<std::string>)> on_pick;  // may be empty
};

// Set when a native call failed; never cleared. The game panel reads it.
extern bool g_native_picker_failed;

void ui_pick(LauncherModel *model, PickRequest request);
void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns,
                  const char *description, std::function<void(std::optional<std::string>)> on_pick);
void ui_pick_folder(LauncherModel *model, const char *title, std::function<void(std::optional<std::string>)> on_pick);
// The content request without a callback: "Select game file" when untitled;
// starts at the chosen content (an existing file) or VELDER_DISC_HINT (an
// existing file).
PickRequest rom_pick_request(const LauncherModel *model, const char *title, const char *const *patterns, int count,
                             const char *description, bool embedded);
// The content request whose answer goes to launcher_model_set_rom.
void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns, int count,
                        const char *description, bool embedded);
// The BIOS request whose answer goes to launcher_model_request_bios_path.
void request_bios_picker(LauncherModel *model, const char *title, bool embedded);
