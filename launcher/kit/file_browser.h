// launcher/kit/file_browser.h — the launcher's own file and folder
// browser, drawn with Dear ImGui: a folder field, Up and Home, the folder's
// listing (folders first, then the files the request's patterns accept,
// each group by name without regard to ASCII case), a file field and the
// action that checks the choice before handing it to the request's callback.
// There is one browser (g_picker); the launcher window draws it in a modal,
// the first-run wizard inside its own window. UI thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "launcher/kit/pick_requests.h"
#include "launcher/launcher_records.h"

struct BuiltinPickerState {
  bool open = false;
  bool embedded = false;
  bool focus_name = false;  // the next frame gives the file field keyboard focus
  PickKind kind = PickKind::open_file;
  char title[96] = "Select file";
  char directory[1024] = "";
  char selected[1024] = "";
  char status[256] = "";
  bool overwrite_armed = false;
  std::vector<std::string> filters;
  std::string filter_description;
  std::function<void(std::optional<std::string>)> on_pick;
};
extern BuiltinPickerState g_picker;

struct PickerEntry {
  std::string path;
  bool is_dir;
};

void open_builtin_picker(const LauncherModel *model, PickRequest request);
void draw_builtin_rom_picker_contents(LauncherModel *model, const LauncherTheme *theme, bool in_popup);
bool builtin_picker_matches(const std::string &path);
void builtin_picker_finish(std::optional<std::string> path);
// Closes the browser without an answer: its request (whose callback holds
// the model of the launcher run that asked) is dropped uncalled. The window
// loop calls it when a run begins, so a browser an earlier run left open
// never reappears with a callback into a model that is gone.
void builtin_picker_close();

// The listing of g_picker's folder as the browser shows it (false when the
// folder cannot be opened; what was read so far stays in *out).
bool builtin_picker_list(std::vector<PickerEntry> *out);
// The action button's press: finishes the pick when the choice passes its
// checks (closing the current popup first when in_popup), else sets status.
void builtin_picker_accept(bool in_popup);
