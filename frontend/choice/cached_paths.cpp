/*
 * Keeps the last chosen image path in a small file beside the executable and asks for a new one
 * through an external dialog program. The write side shortens a path against the folder derived
 * from argv0 and the read side anchors it there again, so both need the same argv0. The picker
 * builds the arguments for whichever dialog program it finds, runs it and filters the captured
 * output down to one path.
 */
#include "frontend/choice/cached_paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "config/user_settings.h"
#include "frontend/choice/disc_choice.h"
#include "frontend/frontend_state.h"
#include "platform/fs.h"
#include "platform/runtime_paths.h"
#include "platform/process.h"
#include "diag/switches.h"
#include "diag/log.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kCachedPathMaxBytes = 64 * 1024;

// Empty pieces are dropped: "*.cue;;*.bin;" gives two patterns and an empty text gives none.
std::vector<std::string> split_patterns(const std::string &patterns) {
  std::vector<std::string> out;
  std::stringstream in(patterns);
  std::string p;
  while (std::getline(in, p, ';'))
    if (!p.empty()) out.push_back(p);
  return out;
}

// One argument goes out per filter, name first and patterns separated by spaces: {"Discs",
// "*.cue;*.bin"} becomes "--file-filter=Discs | *.cue *.bin". The spaces need no quoting because
// each vector entry arrives as one argument.
std::vector<std::string> zenity_args(const std::string &program, const std::string &title,
                                     const PickerFilters &filters) {
  std::vector<std::string> argv = {program, "--file-selection", "--title=" + title};
  for (const auto &[desc, patterns] : filters) {
    std::string f = "--file-filter=" + desc + " |";
    for (const auto &p : split_patterns(patterns)) f += " " + p;
    argv.push_back(f);
  }
  return argv;
}

// Here all filters share one argument, joined by newlines, with the patterns before the bar:
// "*.cue *.bin|Discs".
std::vector<std::string> kdialog_args(const std::string &program, const std::string &title,
                                      const PickerFilters &filters) {
  std::string filter;
  for (const auto &[desc, patterns] : filters) {
    if (!filter.empty()) filter += "\n";
    std::string list;
    for (const auto &p : split_patterns(patterns)) list += (list.empty() ? "" : " ") + p;
    filter += list + "|" + desc;
  }
  return {program, "--title", title, "--getopenfilename", ".", filter};
}

void explain_no_prompt(const char *why, const std::string &title, const char *option_name) {
  psx_log(
      "quorvalen: %s — cannot prompt for '%s'.\n  Supply it on the command line:  %s <path>   (or set it in "
      "game.toml).\n",
      why, title.c_str(), option_name);
}

}  // namespace

fs::path sidecar_cfg_path(const char *argv0, const char *name) { return exe_dir_from_argv(argv0) / name; }

fs::path read_cached_path(const char *argv0, const char *name) {
  // A path fits in a few KiB; anything that is not a small regular file
  // (a FIFO, a device, a folder in its place) remembers nothing.
  std::string text;
  if (!qv::platform::read_regular_file(sidecar_cfg_path(argv0, name).c_str(), kCachedPathMaxBytes, &text)) return {};
  // Without a newline find gives npos and the whole text is the line. The loop below then removes
  // the "\r" that a CRLF file leaves behind.
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty()) return {};
  return anchor_on_exe_dir(argv0, fs::path(line));
}

void write_cached_path(const char *argv0, const char *name, const fs::path &path) {
  std::string text = QuorvalenV4::relative_to_folder(path, exe_dir_from_argv(argv0)).string();
  for (char &c : text)
    if (c == '\\') c = '/';
  text += "\n";
  psx::atomic_write_file(sidecar_cfg_path(argv0, name), text);
}

fs::path resolve_persisted_disc_path(const fs::path &remembered, const fs::path &base) {
  if (remembered.empty()) return {};
  return normalize_disc_path_for_launch(QuorvalenV4::host_resolve(base, remembered));
}

bool pick_runtime_file(const std::string &title, const PickerFilters &filters, fs::path &out,
                       const char *option_name) {
  if (g_frontend.hidden_window || g_frontend.headless) {
    explain_no_prompt("headless", title, option_name);
    return false;
  }
  std::vector<std::string> argv;
  // kdialog is looked up only when zenity is not on PATH; with neither, argv stays empty and the
  // player gets the explanation below.
  if (std::string z = qv::platform::find_on_path("zenity", psx_env_value("PATH")); !z.empty())
    argv = zenity_args(z, title, filters);
  else if (std::string k = qv::platform::find_on_path("kdialog", psx_env_value("PATH")); !k.empty())
    argv = kdialog_args(k, title, filters);
  if (argv.empty()) {
    explain_no_prompt("no file picker (zenity or kdialog) is installed", title, option_name);
    return false;
  }
  qv::platform::SpawnOptions opt;
  std::string output;
  int status = qv::platform::run_capture(argv, opt, &output);
  if (status != 0) return false;  // cancelled, or the picker failed
  // The picker's own diagnostics share the output pipe: the answer is the
  // last line that names an existing file.
  std::stringstream lines(output);
  std::string line, picked;
  while (std::getline(lines, line)) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    std::error_code ec;
    // Requiring an absolute path keeps a word in a diagnostic from matching a file in the current
    // folder.
    if (!line.empty() && fs::path(line).is_absolute() && fs::exists(line, ec)) picked = line;
  }
  // A zero exit status without a usable line counts as no choice, and out keeps its old value.
  if (picked.empty()) return false;
  out = picked;
  return true;
}
