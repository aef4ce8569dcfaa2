// The program's main flow (quorvalen-game's main calls it).
//
// Start-up runs in this order: streams and first log lines, the plugin audit
// (which ends the program), crash handlers, the netplay record, the command
// line, game.toml and the push of its values, settings.toml and the
// overrides; then the frontend loop: the launcher decision and hand-off, the
// boot, the guest run and the shutdown, or, when the player leaves the game
// for the launcher, the launcher again and the next session.
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>

#include "frontend/boot/program_main.h"

#include "diag/crash/crash_handlers.h"
#include "diag/freeze/freeze_heartbeat.h"
#include "frontend/boot/boot_sequence.h"
#include "frontend/boot/host_io.h"
#include "frontend/exit/run_exit.h"
#include "frontend/boot/launcher_handoff.h"
#include "frontend/code/code_overlay_worker.h"
#include "frontend/settings/config_bringup.h"
#include "frontend/frontend_state.h"
#include "frontend/menu/host_overlay.h"
#include "frontend/boot/mod_machine_services.h"
#include "frontend/boot/render_pass_host.h"
#include "frontend/settings/player_settings.h"
#include "frontend/netplay/netplay_frame_glue.h"
#include "frontend/video/settings/menu_host_glue.h"
#include "platform/runtime_paths.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_list.h"
#include "frontend/video/settings/video_settings.h"
#include "frontend/boot/soft_exit.h"
#include "frontend/settings/startup_options.h"
#include "launcher/launcher_boot_timing.h"
#include "diag/log.h"

namespace {

bool codeset_is_utf8(const char *codeset) {
  return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

// Non-ASCII paths travel as UTF-8 bytes; warn when the locale says otherwise.
// Only the character type follows the environment afterwards: numbers are
// always formatted the same way.
void check_utf8_locale() {
  setlocale(LC_ALL, "");
  std::string codeset = nl_langinfo(CODESET);
  setlocale(LC_ALL, "C");
  setlocale(LC_CTYPE, "");
  if (!codeset_is_utf8(codeset.c_str()))
    psx_log("quorvalen: UTF-8 locale not active (codeset %s); non-ASCII file paths may fail\n",
            codeset.c_str());
}

// What the code-overlay worker is given of the start-up.
OverlayWorkerInputs overlay_worker_inputs(const HostStartupOptions &opt, const StartupConfig &kept,
                                          const char *argv0) {
  OverlayWorkerInputs in;
  in.argv0 = argv0 ? argv0 : "";
  in.game_root = kept.game_root;
  in.game_id = kept.game_id;
  in.capture_history = kept.overlay_capture_history;
  in.history_dir = kept.overlay_capture_persist_dir;
  in.config_hash = kept.overlay_config_hash;
  in.native_block = kept.overlay_native_block;
  in.backend = kept.overlay_backend;
  // The game.toml the configuration bring-up loaded (from --game, or found
  // beside the program or in the current folder), absolute once it exists:
  // the compile command runs in the game's root folder, which need not be
  // game.toml's own.
  if (opt.game_toml || !kept.game_toml.empty()) {
    namespace fs = std::filesystem;
    const fs::path found = kept.game_toml.empty() ? fs::path(*opt.game_toml) : kept.game_toml;
    std::error_code ec;
    fs::path absolute = found;
    if (fs::exists(found, ec)) absolute = fs::absolute(found, ec);
    in.game_toml = (ec ? found : absolute).string();
  }
  in.has_gcc_command = kept.has_autocompile_cmd;
  in.gcc_command = kept.autocompile_cmd;
  in.has_tcc_command = kept.has_autocompile_cmd_tcc;
  in.tcc_command = kept.autocompile_cmd_tcc;
  return in;
}

}  // namespace

int quorvalen_main(int argc, char **argv) {
  // Before anything reads the plugin registry (the audit, the mod catalog).
  // The plugins change loading and presentation through the frontend's
  // setters.
  static const PluginHostSetters kPluginHost = {
      psx_mod_set_disc_speed,           psx_mod_set_load_acceleration,         psx_mod_set_bezel_artwork,
      psx_mod_set_fixed_display_aspect, psx_mod_set_frame_interpolation,       psx_mod_set_frame_interpolation_blend,
      psx_mod_set_post_gamma};
  plugin_host_register(&kPluginHost);
  plugins_register_all();
  mod_machine_services_install();
  render_pass_host_install();
  frontend_set(&FrontendState::main_argc, argc);
  frontend_set(&FrontendState::main_argv, argv);
  static char out_buf[512], err_buf[512];
  std::setvbuf(stdout, out_buf, _IOLBF, sizeof out_buf);
  std::setvbuf(stderr, err_buf, _IOLBF, sizeof err_buf);
  psx_log("quorvalen: main() entered\n");
  check_utf8_locale();
  psx_log("quorvalen: execution=%s identity=%s\n", "ENHANCED", build_identity());
  launcher_boot_timing_mark("host:main_enter");
  psx_host_pause_set_refuse_probe(host_pause_refuse_netplay);
  menu_host_glue_install();

  if (std::optional<int> audit = run_plugin_audit_if_asked(argc, argv, stdout)) return *audit;

  // The command line is read before the crash handlers start their signal
  // thread: --launcher writes this process's environment, which no thread
  // may read meanwhile. Nothing of the two prints, so the order is the
  // start-up's all the same.
  HostStartupOptions opt;
  psx_netplay_config_defaults(&opt.netplay);
  psx_netplay_apply_env(&opt.netplay);
  parse_command_line(argc, argv, opt, stderr);
  publish_launcher_pregame(opt);

  psx_crash_trace_install_handlers();
  psx_crash_trace_set_fatal_dump(freeze_heartbeat_fatal_dump);
  soft_exit_arm();
  launcher_boot_timing_mark("host:crash_handlers");
  apply_headless_environment(opt);

  const char *argv0 = argc > 0 ? argv[0] : nullptr;
  StartupConfig kept;
  if (!bring_up_configuration(opt.game_toml, argv0, kept, stdout, stderr)) return 1;
  PlayerSetup setup;
  if (!apply_player_settings(opt, kept, exe_dir_from_argv(argv0), setup, stdout, stderr)) return 1;
  if (kept.overlay_cache) overlay_worker_start(overlay_worker_inputs(opt, kept, argv0));
  frontend_set(&FrontendState::lnch_argv0, argv0);

  // The frontend loop: the launcher (when due), the game; a game the player
  // leaves for the launcher shows it again with the settings and the disc
  // as they are now, and PLAY boots the next session in this process.
  for (bool again = false;; again = true) {
    LauncherOutcome launcher;
    if (again) freeze_heartbeat_set_paused(1);  // no frames while the launcher is up
    const std::optional<int> code = run_launcher_handoff(opt, kept, setup, argv0, &launcher, again);
    if (again) freeze_heartbeat_set_paused(0);
    if (code) {
      // Quit in a launcher shown after a game: what outlived the session
      // (run-time code threads, captures, the debug server) goes now.
      if (again) shutdown_runtime();
      return *code;
    }
    const SessionEnd end = boot_and_run(opt, kept, setup, argv0, launcher);
    if (!end.to_launcher) return end.exit_code;
    if (!end.disc.empty()) {
      setup.disc_path = end.disc;
      opt.disc.reset();
    }
    if (end.disc_number > 0) setup.disc_selected = end.disc_number;
    opt.netplay.enabled = 0;  // a match the launcher starts hands its own record over
    psx_log_out("quorvalen: frontend loop: launcher again\n");
  }
}
