// launcher/launcher_entry.cpp — the entry function: the picker self-test,
// the netplay launch-record hand-off, or the launcher window run from the
// model to the commit; the window-size file and the return protocol.
//
// Index: netplay hand-off; entry.
#include "launcher/launcher_entry.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/files/cart_settings.h"
#include "launcher/files/launcher_files.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_entry_internal.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/window/launcher_platform.h"
#include "platform/fs.h"

using qv::launcher::launcher_window_size_path;
using qv::launcher::launcher_window_size_read;
using qv::launcher::launcher_window_size_write;
using qv::launcher::launcher_json_escape;
using qv::launcher::launcher_replace_text;

namespace {

// Emptied at the start of each launcher run and filled only by a rebuilt result that has a
// prepared path; empty means there is no program to relaunch.
char g_last_relaunch_exe[512];

constexpr int kDefaultWidth = 1100, kDefaultHeight = 880;
constexpr char kNetplayLaunchVariable[] = "VELDER_NETPLAY_LAUNCH";
// 4 shifted left by 20 is 4194304 bytes; a launch record of exactly that size still passes, one
// byte more is refused.
constexpr size_t kRecordLimit = size_t{4} << 20;

// ---- Netplay hand-off ---------------------------------------------------------------------

void write_status(const std::string &record_path, bool ok, const std::string &why) {
  // The reason goes inside a JSON string, so it is escaped first; a quote in a path would
  // otherwise end the string early.
  const std::string text = ok ? "{\"ok\":true}\n" : "{\"ok\":false,\"why\":\"" + launcher_json_escape(why) + "\"}\n";
  launcher_replace_text(record_path + ".status", text);
}

// Failures in netplay_handoff return through here, so each one reports to standard error, attempts
// the status file beside the record and makes the caller quit rather than open the launcher.
int handoff_failure(const std::string &record_path, const std::string &why) {
  std::fprintf(stderr, "netplay handoff: %s\n", why.c_str());
  write_status(record_path, false, why);
  return kLauncherResultQuit;
}

int netplay_handoff(const char *variable, VelderLauncherCSettings *settings, const VelderLauncherCGameInfo *info,
                    const char *rom_path, char *out_path, size_t out_size) {
  // The argument points into the environment, so the path is copied before setenv replaces that
  // entry. At most 1023 characters are kept.
  char record_path[1024];
  std::snprintf(record_path, sizeof record_path, "%s", variable);
  // A record is taken once: the variable is emptied before anything else,
  // so a run started from this one (the in-game relaunch starts the program
  // again with this environment) opens its launcher instead of repeating the
  // hand-off.
  // The variable exists, so the C library swaps its one entry for a new
  // string in place; the environment array does not move under a thread
  // that reads another variable meanwhile.
  setenv(kNetplayLaunchVariable, "", 1);
  const std::string path = record_path;
  const VelderLauncherCNetplayCallbacks *net = info ? info->netplay : nullptr;
  const auto accept_launch_record = velder_netplay_fn<NetplayAcceptLaunchRecord>(net);
  const auto take_match = velder_netplay_fn<NetplayTakeMatch>(net);
  // The lookup gives null for a null table, so this check also covers a null info or a missing
  // netplay table. The later uses of net and info rely on it.
  if (!accept_launch_record || !take_match)
    return handoff_failure(path, "this build of the game cannot start a match it did not negotiate itself; update the game");
  FILE *f = qv::platform::open_regular_file(path.c_str());
  if (!f) return handoff_failure(path, "cannot read the launch record " + path);
  // Stays -1 when the seek fails, so the size test below refuses an unmeasurable file together
  // with an empty one.
  long long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = ftello(f);
  if (size <= 0 || static_cast<unsigned long long>(size) > kRecordLimit) {
    std::fclose(f);
    return handoff_failure(path, "the launch record " + path + " is empty or too large");
  }
  // A failed allocation gives null instead of throwing and is reported as an unreadable record.
  // The extra byte holds the terminator that the accept call needs to see text.
  std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
  // Measuring left the position at the end, so it must go back to the start before reading; a
  // short read counts as failure.
  const bool read = text && std::fseek(f, 0, SEEK_SET) == 0 &&
                    std::fread(text.get(), 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
  std::fclose(f);
  if (!read) return handoff_failure(path, "cannot read the launch record " + path);
  text[static_cast<size_t>(size)] = '\0';
  char why[512] = "";
  void *const user = net->slot[0];
  if (accept_launch_record(user, text.get(), why, sizeof why) != 0) {
    // Ends the text whatever the callback wrote, before it is read as a string.
    why[sizeof why - 1] = '\0';
    return handoff_failure(path, why[0] ? why : "the game refused the launch record");
  }
  VelderLauncherCMatchRecord match;
  // With the record zeroed, a callback that reports success but fills in nothing still leaves
  // valid at 0 and is refused.
  std::memset(&match, 0, sizeof match);
  if (!take_match(user, &match) || !match.valid) {
    std::string reason = "the game could not settle the match";
    const auto last_error = velder_netplay_fn<NetplayLastErrorText>(net);
    const char *error = last_error ? last_error(user) : nullptr;
    if (error && error[0]) reason += std::string(": ") + error;
    return handoff_failure(path, reason);
  }
  const VelderLauncherCModProvider *mods = info->mod_provider;
  // Runs before the match is committed, so a refusal here leaves the match uncommitted and the
  // settings untouched. A provider without this operation is skipped.
  if (mods && mods->commit_netplay && !mods->commit_netplay(mods->user, rom_path ? rom_path : ""))
    return handoff_failure(path, "the game's mods could not be cleared for the match");
  if (const auto commit_match = velder_netplay_fn<NetplayCommitMatch>(net)) commit_match(user);
  if (settings) settings->netplay_match_record = match;
  if (out_path && out_size) std::snprintf(out_path, out_size, "%s", rom_path ? rom_path : "");
  std::fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", path.c_str(), match.match_number,
               static_cast<int>(match.slot));
  // Success is written last, after the match record and the output path are in place.
  write_status(path, true, "");
  return kLauncherResultPlay;
}

}  // namespace

// ---- The entry -------------------------------------------------------------------------------

extern "C" {

int velder_launcher_run_window(const char *title, VelderLauncherCSettings *settings,
                               const VelderLauncherCGameInfo *info, const void *, const char *rom_path,
                               char *out_path, size_t out_size) {
  // Keeps a path from an earlier run from being reported after this one.
  g_last_relaunch_exe[0] = '\0';
  if (launcher_file_picker_selftest()) return kLauncherResultContinue;
  const char *record = std::getenv(kNetplayLaunchVariable);
  // An empty variable counts as unset, which is the state netplay_handoff leaves behind once it
  // takes a record.
  if (record && record[0]) return netplay_handoff(record, settings, info, rom_path, out_path, out_size);
  launcher_boot_timing_mark("vui:run_window:enter");

  int width = kDefaultWidth, height = kDefaultHeight;
  std::string size_file;
  // When no path can be formed, size_file stays empty, the default size stands, and nothing is
  // written after the run.
  if (info && launcher_window_size_path(info->config_ini_path, &size_file))
    launcher_window_size_read(size_file, &width, &height);
  LauncherPlatform platform;
  // Opened before settings are loaded, so a window failure returns with the caller's record
  // unchanged.
  if (!launcher_platform_open(&platform, title ? title : "Launcher", width, height)) return kLauncherResultContinue;
  if (info) launcher_platform_set_icon(&platform, info->icon_path);
  // A launcher opened from a running game starts from the record the caller passed instead of
  // loading settings again.
  if (!(info && info->opened_in_game)) launcher_settings_load(settings, info);

  auto model = std::make_unique<LauncherModel>();
  LauncherModel *m = model.get();
  launcher_model_init(m, settings, info, rom_path);
  m->uses_cart_settings = info && info->system_name && strcasecmp(info->system_name, "SUPER NINTENDO") == 0;
  launcher_binds_load(m, info ? info->config_ini_path : nullptr, info ? info->keybinds_path : nullptr);
  // Taken after the model and binds are ready but before the player can edit, so the save below
  // receives both the starting and the edited settings.
  auto snapshot = std::make_unique<VelderLauncherCSettings>(m->settings);
  launcher_boot_timing_mark("vui:model+binds_ready");
  const LauncherTheme theme = launcher_theme_for(info);

  const int result = launcher_backend_run(&platform, m, &theme);

  // Refreshed while the window is still open, because the size saved next comes from these fields.
  launcher_platform_refresh_metrics(&platform);
  if (!size_file.empty()) launcher_window_size_write(size_file, platform.logical_width, platform.logical_height);
  launcher_platform_close(&platform);
  launcher_boot_timing_mark("vui:platform_closed");
  // Commit and save run for every result, so quitting also keeps the player's edits.
  launcher_model_commit(m, settings);
  launcher_settings_save(&m->settings, snapshot.get(), info);

  if (result == 1 || result == 3) {
    if (out_path && out_size) {
      const char *effective = launcher_model_effective_rom_path(m);
      // Prefers the model's path, then the caller's rom_path, then an empty string.
      std::snprintf(out_path, out_size, "%s", effective[0] ? effective : rom_path ? rom_path : "");
    }
    if (result == 1) return kLauncherResultPlay;
    // Without a prepared path the result is still rebuilt, but velder_launcher_relaunch_exe then
    // returns 0.
    if (m->prepared_output_path[0])
      std::snprintf(g_last_relaunch_exe, sizeof g_last_relaunch_exe, "%s", m->prepared_output_path);
    return kLauncherResultRebuilt;
  }
  // Quitting leaves no match record behind in the caller's settings.
  if (settings) std::memset(&settings->netplay_match_record, 0, sizeof settings->netplay_match_record);
  return kLauncherResultQuit;
}

// The flag is inverted: preserve 1 passes 0, and preserve 0 passes 1.
void velder_launcher_set_preserve_sdl(int preserve) { launcher_platform_set_quit_sdl(!preserve); }

// Reading does not clear the path, so repeated calls give the same answer until the next run.
int velder_launcher_relaunch_exe(char *buffer, size_t size) {
  if (!buffer || !size || !g_last_relaunch_exe[0]) return 0;
  std::snprintf(buffer, size, "%s", g_last_relaunch_exe);
  return 1;
}

}  // extern "C"
