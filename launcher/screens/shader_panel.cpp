// launcher/screens/shader_panel.cpp — the shader row of the video panel and
// its preset list: every ".glsl" and ".glslp" file under assets/shaders
// (hidden folders and files starting with "_" or "." left out), named from
// its path and sorted by that name. The folder is small, so it is rescanned
// each frame the row shows; file-system errors end the scan, never escape.
#include <SDL2/SDL_misc.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/kit/folder_url.h"
#include "launcher/kit/pick_requests.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_controls.h"
#include "launcher/screens/screens.h"
#include "launcher/screens/settings_panels.h"
#include "launcher/screens/settings_rows.h"

using namespace qv::launcher::screens;

namespace {

namespace fs = std::filesystem;

constexpr char kShaderFolder[] = "assets/shaders";
constexpr float kBrowseW = 78, kFolderW = 72, kClearW = 64, kComboMinW = 120;

void open_with_desktop(const char *url) { SDL_OpenURL(url); }

// The scan's root and its last result, and how the Folder button hands a
// folder's URL to the desktop; UI thread, for the life of the process.
struct ShaderScanState {
  std::vector<ShaderPresetEntry> shader_presets;
  std::string root;  // empty until first used
  void (*open_url)(const char *url) = open_with_desktop;
};
ShaderScanState s_scan;

const std::string &scan_root() {
  if (s_scan.root.empty()) s_scan.root = asset(kShaderFolder);
  return s_scan.root;
}

bool hidden_component(const fs::path &relative) {
  for (const fs::path &part : relative) {
    const std::string text = part.string();
    if (!text.empty() && (text[0] == '_' || text[0] == '.')) return true;
  }
  return false;
}

bool shader_extension(const fs::path &file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".glsl" || ext == ".glslp";
}

void add_preset(const fs::directory_entry &entry, const fs::path &root, std::vector<ShaderPresetEntry> &out) {
  std::error_code ec;
  const bool regular = entry.is_regular_file(ec);
  if (ec || !regular || !shader_extension(entry.path())) return;
  const fs::path relative = entry.path().lexically_relative(root);
  if (relative.empty() || hidden_component(relative)) return;
  out.push_back({shader_preset_label(relative.generic_string().c_str()), entry.path().generic_string()});
}

// The path stored for a chosen preset: relative to the current folder (to
// the asset folder, under "assets/shaders", for the Super Nintendo), or the
// preset's own path when it cannot be made relative.
std::string stored_preset_path(const LauncherModel *m, const std::string &preset) {
  const bool snes = m->host.system_name && std::string(m->host.system_name) == "SUPER NINTENDO";
  std::error_code ec;
  const fs::path base = snes ? fs::path(scan_root()) : fs::current_path(ec);
  if (ec) return preset;
  const fs::path relative = fs::path(preset).lexically_relative(base);
  if (relative.empty()) return preset;
  return snes ? std::string(kShaderFolder) + "/" + relative.generic_string() : relative.generic_string();
}

void preset_entries(LauncherModel *m, const char *path, bool custom) {
  refresh_shader_presets();
  if (ImGui::Selectable(launcher_i18n_text("None"), !path[0])) launcher_model_clear_shader_path(m);
  for (const ShaderPresetEntry &e : s_scan.shader_presets) {
    if (ImGui::Selectable(e.label.c_str(), shader_path_matches(e.path.c_str(), path)))
      launcher_model_set_shader_path(m, stored_preset_path(m, e.path).c_str());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", e.path.c_str());
  }
  if (custom) {
    ImGui::BeginDisabled();
    ImGui::Selectable(launcher_i18n_text("Custom"), true);
    ImGui::EndDisabled();
  }
}

void shader_buttons(LauncherModel *m, const LauncherTheme *t, const char *path) {
  ImGui::SameLine(0, t->space_s);
  if (shell_button(launcher_i18n_text("Browse"), ImVec2(kBrowseW, kRowControlH)))
    ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                 [m](std::optional<std::string> picked) {
                   picked_shader(m, picked ? picked->c_str() : nullptr);
                 });
  ImGui::SameLine(0, t->space_s);
  if (shell_button(launcher_i18n_text("Folder"), ImVec2(kFolderW, kRowControlH))) {
    // The folder the list scans, beside the program (not one under the
    // current folder, which the list never reads).
    std::error_code ec;
    fs::create_directories(scan_root(), ec);
    // This Dear ImGui has no open-in-shell hook: SDL hands the folder's URL to the desktop.
    std::string url, error;
    if (launcher_directory_url(scan_root().c_str(), &url, &error)) s_scan.open_url(url.c_str());
  }
  row_tooltip("Open assets/shaders to add presets.");
  ImGui::SameLine(0, t->space_s);
  ImGui::BeginDisabled(!path[0]);
  if (shell_button(launcher_i18n_text("Clear"), ImVec2(kClearW, kRowControlH))) launcher_model_clear_shader_path(m);
  ImGui::EndDisabled();
}

}  // namespace

std::string shader_preset_label(const char *relative_path) {
  std::string label = relative_path ? relative_path : "";
  const size_t dot = label.rfind('.');
  const size_t slash = label.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) label.erase(dot);
  bool word_start = true;
  for (char &c : label) {
    if (c == '/' || c == '_' || c == '-') c = ' ';
    if (c == ' ') {
      word_start = true;
    } else if (word_start) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      word_start = false;
    }
  }
  return label;
}

void refresh_shader_presets(void) { refresh_shader_presets_in(scan_root().c_str()); }

void shader_presets_set_root(const char *root, void (*open_url)(const char *url)) {
  s_scan.root = root ? root : "";
  s_scan.open_url = open_url ? open_url : open_with_desktop;
}

void refresh_shader_presets_in(const char *root_text) {
  std::vector<ShaderPresetEntry> &list = s_scan.shader_presets;
  list.clear();
  const fs::path root = root_text ? root_text : "";
  std::error_code ec;
  const fs::file_status status = fs::status(root, ec);
  if (ec || !fs::exists(status)) return;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) add_preset(*it, root, list);
  std::sort(list.begin(), list.end(),
            [](const ShaderPresetEntry &a, const ShaderPresetEntry &b) { return a.label < b.label; });
}

const std::vector<ShaderPresetEntry> &shader_presets(void) { return s_scan.shader_presets; }

bool shader_path_matches(const char *entry_path, const char *shader_path) {
  if (!entry_path || !shader_path || !shader_path[0]) return false;
  std::error_code ec;
  if (fs::equivalent(entry_path, shader_path, ec) && !ec) return true;
  ec.clear();
  const bool same = fs::equivalent(entry_path, asset(shader_path), ec);
  return same && !ec;
}

void draw_shader_row(LauncherModel *m, const LauncherTheme *t) {
  if (!m || !t || !m->host.shader_offered) return;
  row_label(t, "Shader");
  ImGui::SameLine(0, t->space_m);
  refresh_shader_presets();
  const char *path = m->settings.shader_path;
  const char *shown = launcher_i18n_text(path[0] ? "Custom" : "None");
  bool custom = path[0] != '\0';
  for (const ShaderPresetEntry &e : s_scan.shader_presets)
    if (shader_path_matches(e.path.c_str(), path)) {
      shown = e.label.c_str();
      custom = false;
      break;
    }
  ImGui::SetNextItemWidth(
      std::max(kComboMinW, ImGui::GetContentRegionAvail().x - kBrowseW - kFolderW - kClearW - 3 * t->space_s));
  if (ImGui::BeginCombo("##shader_preset", shown)) {
    preset_entries(m, path, custom);
    ImGui::EndCombo();
  } else if (path[0] && ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%s", path);
  }
  shader_buttons(m, t, path);
}
