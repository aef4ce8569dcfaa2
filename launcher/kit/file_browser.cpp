// launcher/kit/file_browser.cpp — see file_browser.h.
//
// Index: opening; matching and listing; accepting and finishing; one frame.
#include "launcher/kit/file_browser.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_boot_timing.h"

namespace fs = std::filesystem;

// The one picker's whole state, shared by every function here, so a single picker can be open at a
// time. Opening fills it, each frame edits its folder, name and status buffers in place, and
// finishing or closing resets it. The caller's callback waits in it until then.
BuiltinPickerState g_picker;

namespace {

// The array size is deduced, so pass a real array and not a pointer. Longer text is cut to N - 1
// characters and still terminated: "abcdef" into char[4] gives "abc".
template <size_t N>
void copy_text(char (&dst)[N], const std::string &src) {
  std::snprintf(dst, N, "%s", src.c_str());
}

// The error_code overload reports a missing or unreadable path as false where the other one would
// throw. Links are followed.
bool is_dir(const std::string &path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool is_file(const std::string &path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// Only ASCII letters change, so the bytes of UTF-8 names stay intact and the result does not
// depend on the locale.
std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string working_folder() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// Folders first; then names with ASCII letters folded, byte by byte, a
// prefix before the longer name.
bool listed_before(const PickerEntry &a, const PickerEntry &b) {
  if (a.is_dir != b.is_dir) return a.is_dir;
  // Names that differ only in letter case compare as equal, and std::sort leaves the order of such
  // a pair open.
  return lower(fs::path(a.path).filename().string()) < lower(fs::path(b.path).filename().string());
}

void finish_from_popup(bool in_popup, std::optional<std::string> path) {
  if (in_popup) ImGui::CloseCurrentPopup();
  builtin_picker_finish(std::move(path));
}

}  // namespace

// ---- Opening ------------------------------------------------------------------------------------

void open_builtin_picker(const LauncherModel *model, PickRequest request) {
  // Starting from a fresh state drops a picker that was still open, without calling its callback.
  g_picker = BuiltinPickerState{};
  g_picker.kind = request.kind;
  g_picker.embedded = request.embedded;
  g_picker.open = true;
  g_picker.filters = std::move(request.filters);
  g_picker.filter_description = std::move(request.filter_description);
  g_picker.on_pick = std::move(request.on_pick);
  const char *title = !request.title.empty()              ? request.title.c_str()
                      : request.kind == PickKind::folder    ? "Select folder"
                      : request.kind == PickKind::save_file ? "Save file"
                                                            : "Select file";
  copy_text(g_picker.title, title);

  std::string start;
  const char *appimage = std::getenv("VELDER_APPIMAGE_PATH");
  const char *home = std::getenv("HOME");
  // The first usable place wins: the requested path, the model's content file, the folder holding
  // the AppImage, HOME, then the working folder. HOME is not checked here, as the test further
  // down replaces a start that is no folder.
  if (is_file(request.start_path) || is_dir(request.start_path)) {
    start = request.start_path;
  } else if (model && is_file(model->content_path)) {
    start = model->content_path;
  } else if (appimage && is_dir(fs::path(appimage).parent_path().string())) {
    start = fs::path(appimage).parent_path().string();
  } else if (home) {
    start = home;
  } else {
    start = working_folder();
  }
  if (is_file(start)) {
    // The file itself starts in the file field whatever the patterns say: a
    // BIOS pick opens beside the chosen disc with that disc named, and
    // accepting a file the patterns refuse only says so.
    if (request.kind != PickKind::folder) copy_text(g_picker.selected, fs::absolute(start).string());
    // Made absolute first because a bare "game.cue" has no parent path. "/games/game.cue" opens
    // "/games".
    start = fs::absolute(start).parent_path().string();
  }
  if (!is_dir(start)) start = working_folder();
  copy_text(g_picker.directory, start);
  g_picker.focus_name = true;
}

// ---- Matching and listing ---------------------------------------------------------------------

bool builtin_picker_matches(const std::string &path) {
  // Only a leading star is a wildcard; the rest must be the end of the name, letter case aside.
  // "*.cue" accepts "GAME.CUE", since "game.cue" ends in ".cue". A pattern without the star must
  // equal the whole name.
  if (g_picker.filters.empty()) return true;
  const std::string name = lower(fs::path(path).filename().string());
  for (const std::string &f : g_picker.filters) {
    const std::string p = lower(f);
    if (p.empty() || p == "*" || p == "*.*") return true;
    if (p[0] == '*') {
      const std::string rest = p.substr(1);
      // The length test must come first: for a name shorter than the ending, the unsigned
      // subtraction would wrap and compare would throw.
      if (name.size() >= rest.size() && name.compare(name.size() - rest.size(), rest.size(), rest) == 0) return true;
    } else if (p == name) {
      return true;
    }
  }
  return false;
}

// Replaces the contents of out with the current folder's entries, folders first. False when the
// folder cannot be opened, with out left empty.
bool builtin_picker_list(std::vector<PickerEntry> *out) {
  out->clear();
  std::error_code ec;
  fs::directory_iterator it(g_picker.directory, fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  bool whole = true;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) {
      whole = false;
      break;
    }
    const fs::directory_entry &entry = *it;
    bool dir = false;
    std::error_code type_ec;
    const fs::file_status own = entry.symlink_status(type_ec);
    // An entry's own kind settles it unless it is a link or unknown; those go through status(),
    // which follows the link, so a link to a folder can be entered like one.
    if (!type_ec && own.type() != fs::file_type::unknown && own.type() != fs::file_type::symlink) {
      dir = own.type() == fs::file_type::directory;
    } else {
      const fs::file_status followed = entry.status(type_ec);
      // One entry whose kind cannot be read is left out without failing the rest of the listing.
      if (type_ec) continue;
      dir = followed.type() == fs::file_type::directory;
    }
    const std::string path = entry.path().string();
    // A folder pick lists folders only. A file pick keeps every folder, so the user can still move
    // around, and applies the patterns to the other entries.
    if (g_picker.kind == PickKind::folder ? !dir : !dir && !builtin_picker_matches(path)) continue;
    out->push_back({path, dir});
  }
  std::sort(out->begin(), out->end(), listed_before);
  return whole;
}

// ---- Accepting and finishing ----------------------------------------------------------------------

void builtin_picker_accept(bool in_popup) {
  switch (g_picker.kind) {
    case PickKind::folder:
      if (is_dir(g_picker.directory)) return finish_from_popup(in_popup, std::string(g_picker.directory));
      copy_text(g_picker.status, "Open an existing folder first.");
      return;
    case PickKind::save_file: {
      fs::path target = g_picker.selected;
      if (target.empty() || !target.has_filename()) {
        copy_text(g_picker.status, "Type a file name to save as.");
        return;
      }
      // A relative name belongs to the shown folder: "a.sav" in "/games" becomes "/games/a.sav".
      if (!(target.has_root_name() && target.has_root_directory()) && !target.is_absolute())
        target = fs::path(g_picker.directory) / target;
      const fs::path folder = target.parent_path().empty() ? fs::path(g_picker.directory) : target.parent_path();
      if (!is_dir(folder.string())) {
        copy_text(g_picker.status, "That folder does not exist.");
        return;
      }
      std::error_code ec;
      const bool exists = fs::exists(target, ec);
      // For an existing file the first press only arms the overwrite and changes the button's
      // label; the next press comes through here and finishes.
      if (!exists || ec || g_picker.overwrite_armed) return finish_from_popup(in_popup, target.string());
      g_picker.overwrite_armed = true;
      copy_text(g_picker.status, "That file already exists. Press Overwrite to replace it.");
      return;
    }
    case PickKind::open_file: {
      const std::string chosen = g_picker.selected;
      // The patterns are checked again because a path can be typed, or preset at opening, without
      // coming from the filtered list.
      if (is_file(chosen) && builtin_picker_matches(chosen)) return finish_from_popup(in_popup, chosen);
      if (!g_picker.filter_description.empty())
        std::snprintf(g_picker.status, sizeof g_picker.status, "Select an existing file matching: %s",
                      g_picker.filter_description.c_str());
      else
        copy_text(g_picker.status, "Select an existing file of the right type.");
      return;
    }
  }
}

void builtin_picker_finish(std::optional<std::string> path) {
  // Taken out before the reset, which would destroy it, and called last, so a callback that opens
  // another picker does not have its new state wiped. An empty optional means the pick was
  // cancelled.
  auto callback = std::move(g_picker.on_pick);
  g_picker = BuiltinPickerState{};
  if (callback) callback(std::move(path));
}

// Unlike finishing, this drops the callback without calling it, so the requester hears nothing.
void builtin_picker_close() { g_picker = BuiltinPickerState{}; }

// ---- One frame ------------------------------------------------------------------------------------

namespace {

// The folder line with its Up and Home buttons.
void draw_folder_line() {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(launcher_i18n_text("Folder"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(500);
  // True only when Enter is pressed, so the folder check and its message do not run on every
  // keystroke.
  if (ImGui::InputText("##builtin_picker_directory", g_picker.directory, sizeof g_picker.directory,
                       ImGuiInputTextFlags_EnterReturnsTrue)) {
    if (is_dir(g_picker.directory))
      g_picker.status[0] = '\0';
    else
      copy_text(g_picker.status, "That folder does not exist or cannot be opened.");
  }
  if (shell_button("Up", ImVec2(82, 30))) {
    const std::string parent = fs::path(g_picker.directory).parent_path().string();
    // A single relative name has no parent, and the button then does nothing. "/games/psx" moves
    // to "/games".
    if (!parent.empty()) {
      copy_text(g_picker.directory, parent);
      g_picker.selected[0] = g_picker.status[0] = '\0';
    }
  }
  ImGui::SameLine();
  if (shell_button("Home", ImVec2(82, 30))) {
    if (const char *home = std::getenv("HOME")) {
      copy_text(g_picker.directory, home);
      g_picker.selected[0] = g_picker.status[0] = '\0';
    }
  }
}

// The folder's entries: a click on a folder enters it, on a file selects it.
void draw_entries() {
  ImGui::BeginChild("##builtin_picker_entries", ImVec2(0, 300), true);
  std::vector<PickerEntry> entries;
  // A message already showing is kept, so a failed listing does not hide the reason for a refused
  // accept.
  if (!builtin_picker_list(&entries) && !g_picker.status[0]) copy_text(g_picker.status, "Unable to open this folder.");
  std::string clicked_dir;
  for (const PickerEntry &e : entries) {
    const std::string name = fs::path(e.path).filename().string();
    // Dear ImGui hides what follows "##" but includes it in the item's ID, so the full path keeps
    // IDs distinct. Folder "disc" in "/games" gives "[Folder] disc##/games/disc".
    const std::string label = (e.is_dir ? "[Folder] " + name : name) + "##" + e.path;
    const bool highlighted = !e.is_dir && e.path == g_picker.selected;
    if (ImGui::Selectable(label.c_str(), highlighted, ImGuiSelectableFlags_AllowDoubleClick)) {
      if (e.is_dir) {
        clicked_dir = e.path;
      } else {
        copy_text(g_picker.selected, e.path);
        g_picker.status[0] = '\0';
      }
    }
  }
  ImGui::EndChild();
  // The move waits until the list is drawn, so the folder stays the same for the whole loop. The
  // selected file belonged to the old folder and is cleared.
  if (!clicked_dir.empty()) {
    copy_text(g_picker.directory, clicked_dir);
    g_picker.selected[0] = g_picker.status[0] = '\0';
  }
}

// The file name line, for the pickers of files.
void draw_name_line() {
  if (g_picker.kind == PickKind::folder) return;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(g_picker.kind == PickKind::save_file ? "Save as" : "File");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1.0f);
  if (g_picker.focus_name) {
    // Applies to the next widget, so it must stand before InputText. The flag is cleared at once;
    // otherwise the field would take the focus back on every frame.
    ImGui::SetKeyboardFocusHere();
    g_picker.focus_name = false;
  }
  if (ImGui::InputText("##builtin_picker_selected", g_picker.selected, sizeof g_picker.selected))
    g_picker.overwrite_armed = false;
}

}  // namespace

void draw_builtin_rom_picker_contents(LauncherModel *, const LauncherTheme *theme, bool in_popup) {
  // Lives for the whole call because t may refer to it when no theme is given.
  const LauncherTheme fallback = launcher_theme_for(nullptr);
  const LauncherTheme &t = theme ? *theme : fallback;
  ImGui::TextColored(shell_color(t.accent), "%s", g_picker.title);
  ImGui::TextColored(shell_color(t.text_muted), "Built-in browser (no desktop file-picker service required)");
  if (!g_picker.filter_description.empty())
    ImGui::TextColored(shell_color(t.text_muted), "Showing: %s", g_picker.filter_description.c_str());
  ImGui::Dummy(ImVec2(0, 6));
  draw_folder_line();
  draw_entries();
  draw_name_line();
  // Drawn after the folder line and the entries, so a message they set shows in the same frame.
  if (g_picker.status[0]) ImGui::TextColored(shell_color(t.warn), "%s", g_picker.status);
  ImGui::Dummy(ImVec2(0, 6));
  const char *action = g_picker.kind == PickKind::folder      ? "Use this folder"
                       : g_picker.kind == PickKind::open_file ? "Use selected file"
                       : g_picker.overwrite_armed             ? "Overwrite"
                                                              : "Save here";
  if (shell_button(action, ImVec2(180, 34))) {
    builtin_picker_accept(in_popup);
    // Accepting may have reset g_picker and run the callback, so nothing more is drawn from the
    // state this frame.
    return;
  }
  ImGui::SameLine();
  if (shell_button(launcher_i18n_text("Cancel"), ImVec2(110, 34))) finish_from_popup(in_popup, std::nullopt);
}
