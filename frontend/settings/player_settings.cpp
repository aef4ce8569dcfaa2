#include "frontend/settings/player_settings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "config/game_options.h"
#include "config/settings_table.h"
#include "config/user_settings.h"
#include "dyncode/dyncode_session.h"
#include "dyncode/loader/overlay_loader.h"
#include "frontend/settings/quality_startup.h"
#include "frontend/choice/cached_paths.h"
#include "frontend/choice/disc_choice.h"
#include "frontend/frontend_state.h"
#include "platform/fs.h"
#include "platform/runtime_paths.h"
#include "input/gamepad/host_rumble.h"
#include "input/input_session.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_warning.h"
#include "mods/mod_services.h"
#include "diag/switch_values.h"
#include "diag/switches.h"
#include "diag/log.h"
#include "diag/log_stream.h"

namespace fs = std::filesystem;
using QuorvalenV4::UserSettings;

namespace {

int flag(bool b) { return b ? 1 : 0; }

// A configured path made absolute against the executable's folder.
fs::path anchor(const fs::path &exe_dir, const fs::path &p) {
  return p.empty() ? p : QuorvalenV4::host_resolve(exe_dir, p);
}

// The most earlier broken files kept beside settings.toml.bad.
constexpr int kKeptBrokenFiles = 999;

// Moves an earlier settings.toml.bad to the first free settings.toml.bad.N,
// so a second broken file never costs the player the first. False when it
// could not be kept (then nothing moves); older is where it went.
bool keep_earlier_broken_file(const fs::path &bad, fs::path &older) {
  std::error_code ec;
  if (fs::symlink_status(bad, ec).type() == fs::file_type::not_found) return true;
  for (int n = 1; n <= kKeptBrokenFiles; ++n) {
    fs::path numbered = bad;
    numbered += "." + std::to_string(n);
    if (qv::platform::rename_noreplace(bad.string(), numbered.string())) {
      older = numbered;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// A settings file that cannot be parsed is moved aside whole, so the player
// can repair it; the run goes on with the defaults.
void set_aside_broken_settings(const fs::path &settings_path, const std::string &reason) {
  fs::path bad = settings_path;
  bad += ".bad";
  fs::path older;
  std::error_code ec;
  // A FIFO, device or socket in the file's place was put there by a tool, not
  // written by the player, and the reader refused it so that it cannot hold
  // the start; a message box waiting for a click would hold it all the same.
  // Its sentence goes to standard error alone, as for every other such file
  // the program reads.
  std::error_code type_ec;
  const fs::file_type type = fs::status(settings_path, type_ec).type();
  const bool not_a_file = type == fs::file_type::fifo || type == fs::file_type::character ||
                          type == fs::file_type::block || type == fs::file_type::socket;
  if (keep_earlier_broken_file(bad, older)) {
    fs::rename(settings_path, bad, ec);
  } else {
    ec = std::make_error_code(std::errc::file_exists);
  }
  std::string text =
      "settings.toml has a TOML syntax error, so ALL settings in it were ignored this run (renderer, BIOS/disc paths, "
      "everything).\n\n";
  // The reader's own sentence (a FIFO, a folder, the syntax error at line N)
  // stands between the two paragraphs: without it the player is told the
  // file is broken but not what to mend in it.
  if (!reason.empty()) text += reason + "\n\n";
  text += ec ? "The broken file was left at:\n" + settings_path.string()
             : "The broken file was preserved as:\n" + bad.string();
  if (!older.empty()) text += "\n\nThe earlier broken file was kept as:\n" + older.string();
  text +=
      "\n\nFix the syntax error and restore the file, or set your options again from the launcher (a fresh "
      "settings.toml will be written).";
  if (not_a_file)
    psx_log("Settings file ignored: %s\n", text.c_str());
  else
    launcher_warning("Settings file ignored", text.c_str());
}

// settings.toml's present values in force, after the few that need a check
// or a message of their own.
void apply_settings(UserSettings &s, const StartupConfig &kept, PlayerSetup &setup, FILE *out, FILE *err) {
  if (s.has_renderer) {
    setup.renderer_given = true;
    if (s.renderer == 2 && !kept.offer_vulkan) {
      s.renderer = 1;
      psx_log_to(out,
                 "quorvalen: settings requested Vulkan, but this game does not offer Vulkan in the launcher; using "
                 "OpenGL.\n");
    }
  }
  if (s.has_player_name && !s.player_name.empty()) setup.netplay_player_name = s.player_name;
  if (s.has_lobby_url && !s.lobby_url.empty()) setup.lobby_url = s.lobby_url;
  // A supersampling factor clears the internal resolution; a present one sets it again.
  if (s.has_supersampling) settings_set(&SettingsInForce::video_internal_res, 0);
  if (s.has_fov_scale && !(std::isfinite(s.fov_scale) && s.fov_scale > 0 && s.fov_scale <= 8)) {
    psx_log_to(err, "quorvalen: settings.toml [video] fov_scale %g ignored (must be > 0 and <= 8)\n", s.fov_scale);
    s.has_fov_scale = false;
  }
  // A hotkey code the shortcut decoder cannot use stands for the action's default.
  for (const QuorvalenV4::SettingRow &row : QuorvalenV4::settings_rows())
    if (row.launcher == QuorvalenV4::SettingUnit::Hotkey && *row.user.has(s)) {
      const QuorvalenV4::SettingRef code = row.user.value(s);
      QuorvalenV4::set_setting_number(
          code, QuorvalenV4::usable_hotkey(static_cast<int32_t>(QuorvalenV4::setting_number(code)),
                                           static_cast<int32_t>(row.def.number)));
    }
  QuorvalenV4::settings_take_user(s);

  if (const char *env = psx_env_value("PSX_GTE_FOV_SCALE")) {
    double v = 0;
    if (psx_parse_real(env, &v) && v > 0 && v <= 8)
      settings_set(&SettingsInForce::fov_scale, v);
    else
      psx_log_to(err, "quorvalen: PSX_GTE_FOV_SCALE=\"%s\" ignored (must be a number > 0 and <= 8)\n", env);
  }
  if (s.has_turbo_loads && s.turbo_loads)
    psx_log_to(out,
               "quorvalen: settings.toml [video] turbo_loads = true is DEPRECATED and ignored; enable the \"Fast "
               "Loading (host pacing)\" mod instead. The stale key is dropped on the next settings save.\n");
}

void apply_media(const UserSettings &s, HostStartupOptions &opt, StartupConfig &kept, const fs::path &exe_dir,
                 PlayerSetup &setup) {
  if (!opt.bios_chosen && s.has_bios_path && !s.bios_path.empty()) {
    opt.value_store.push_back(anchor(exe_dir, s.bios_path).string());
    opt.bios_path = opt.value_store.back();
    opt.bios_chosen = true;
  }
  fs::path disc = opt.disc ? fs::path(*opt.disc) : fs::path();
  if (!opt.disc && s.has_disc_path) disc = resolve_persisted_disc_path(s.disc_path, exe_dir);
  if (!kept.disc_roster.empty()) {
    if (s.has_disc_selected) {
      int n = static_cast<int>(kept.disc_roster.size());
      setup.disc_selected = s.disc_selected < 1 ? 1 : (s.disc_selected > n ? n : s.disc_selected);
    } else {
      setup.disc_selected = roster_index_for_disc(kept.disc_roster, disc) + 1;
    }
  }
  if (disc.empty() && !kept.default_disc.empty()) disc = normalize_disc_path_for_launch(kept.default_disc);
  setup.disc_path = disc;

  if (s.has_memcard_dir) kept.writable_state_dir = anchor(exe_dir, s.memcard_dir);
  if (s.has_card1) setup.card1 = anchor(exe_dir, s.card1);
  if (s.has_card2) setup.card2 = anchor(exe_dir, s.card2);
}

void apply_controllers(const UserSettings &s, StartupConfig &kept, PlayerSetup &setup) {
  setup.p1_enabled = s.has_enable1 ? s.enable1 : true;
  setup.p2_enabled = s.has_enable2 ? s.enable2 : true;
  if (s.has_jogcon_force_feedback) psx_jogcon_ffb_set_player_enabled(flag(s.jogcon_force_feedback));
  if (s.has_multitap_analog) sio_set_multitap_analog(flag(s.multitap_analog));
  if (s.has_device[0]) kept.p1_device = s.device[0];
  if (s.has_pad_mode[0]) kept.p1_pad_mode = s.pad_mode[0];
  if (s.has_deadzone) kept.pad_deadzone = s.deadzone;
  if (s.has_player_deadzone[0]) kept.p1_deadzone_override = s.player_deadzone[0];
  frontend_set(&FrontendState::offline_pad_count, 1);
}

void apply_lock_and_mod_rules(StartupConfig &kept, FILE *out) {
  frontend_set(&FrontendState::force_digital_pads, 0);
  if (kept.lock_mode) {
    kept.p1_pad_mode = kept.game_p1_pad_mode;
    if (kept.game_p1_pad_mode == 2) {
      frontend_set(&FrontendState::force_digital_pads, 1);
      sio_set_multitap_analog(0);
      settings_set(&SettingsInForce::multitap_analog, false);
    }
  }
  if (g_settings.auto_skip_fmv) {
    settings_set(&SettingsInForce::auto_skip_fmv, 0);
    psx_log_to(out, "quorvalen: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value\n");
  }
  if (g_settings.turbo_loads_enabled) {
    settings_set(&SettingsInForce::turbo_loads_enabled, 0);
    psx_log_to(out, "quorvalen: Turbo loads is mod-owned on PSX; ignoring the legacy value\n");
  }
  if (g_settings.frame_interpolation || g_settings.frame_interpolation_fps) {
    settings_set(&SettingsInForce::frame_interpolation, 0);
    settings_set(&SettingsInForce::frame_interpolation_fps, 0);
    psx_log_to(out,
               "quorvalen: Frame interpolation is mod-owned for this title; ignoring the legacy Settings value\n");
  }
  if (g_settings.video_aspect_num != 4 || g_settings.video_aspect_den != 3) {
    psx_log_to(out, "quorvalen: widescreen is mod-owned on PSX; clamping display aspect %d:%d -> 4:3\n",
               g_settings.video_aspect_num, g_settings.video_aspect_den);
    settings_set(&SettingsInForce::video_aspect_num, 4);
    settings_set(&SettingsInForce::video_aspect_den, 3);
  }
}

void apply_environment() {
  int v = 0;
  if (psx_env_decimal("PSX_LOW_LATENCY_INPUT", &v)) settings_set(&SettingsInForce::low_latency_input, flag(v != 0));
  settings_env_decimal("PSX_VSYNC", &SettingsInForce::video_vsync);
  if (psx_env_decimal("PSX_SMOOTH_60FPS", &v)) frontend_set(&FrontendState::smooth_60fps, flag(v != 0));
  if (psx_env_decimal("PSX_FRAME_INTERPOLATION", &v)) settings_set(&SettingsInForce::frame_interpolation, flag(v != 0));
  if (psx_env_decimal("PSX_FRAME_INTERPOLATION_FPS", &v) && (v == 0 || v > 89)) settings_set(&SettingsInForce::frame_interpolation_fps, v);
}

void arm_game_options(const StartupConfig &kept, PlayerSetup &setup, FILE *out, FILE *err) {
  if (kept.game_toml.empty()) return;
  try {
    std::vector<QuorvalenV4::GameOption> options =
        QuorvalenV4::load_game_options(kept.game_toml.parent_path() / "game_options.toml");
    if (options.empty()) return;
    std::vector<const char *> names;
    std::vector<uint32_t> addrs;
    std::vector<uint8_t> sizes;
    std::vector<int32_t> mins, maxs;
    // Bounds are the low 32 bits of min and max when the option has a range.
    for (const auto &o : options) {
      names.push_back(o.name.c_str());
      addrs.push_back(o.addr);
      sizes.push_back(static_cast<uint8_t>(o.size));
      mins.push_back(o.has_range ? static_cast<int32_t>(o.min) : INT32_MIN);
      maxs.push_back(o.has_range ? static_cast<int32_t>(o.max) : INT32_MAX);
    }
    setup.game_options_file = setup.writable_state_dir / (safe_game_id(kept.game_id) + ".options");
    const int count = static_cast<int>(options.size());
    game_options_configure(setup.game_options_file.string().c_str(), addrs.data(), sizes.data(), names.data(),
                           mins.data(), maxs.data(), count);
    psx_log_to(out, "quorvalen: game options persistence armed (%d field(s)) -> %s\n", count,
               setup.game_options_file.string().c_str());
  } catch (const std::exception &e) {
    setup.game_options_file.clear();
    psx_log_to(err, "quorvalen: game_options.toml ignored: %s\n", e.what());
  }
}

}  // namespace

std::string safe_game_id(const std::string &id) {
  std::string out;
  for (char c : id) {
    if (out.size() >= 63) break;
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                (c == '.' && !out.empty());
    out += keep ? c : '_';
  }
  bool only_marks = out.find_first_not_of("._") == std::string::npos;
  return out.empty() || only_marks ? "game" : out;
}

bool apply_player_settings(HostStartupOptions &opt, StartupConfig &kept, const fs::path &exe_dir, PlayerSetup &setup,
                           FILE *out, FILE *err) {
  if (!kept.game_name.empty()) frontend_set(&FrontendState::picker_game_name, kept.game_name);
  setup.settings_path = settings_toml_path(exe_dir);
  frontend_set(&FrontendState::lnch_settings_path, setup.settings_path.string());
  frontend_set(&FrontendState::overlay_settings_path, setup.settings_path.string());
  // Read once at start-up: the configuration bring-up read it for the
  // quality decision when there is a game.toml.
  UserSettings settings = kept.settings ? std::move(*kept.settings) : QuorvalenV4::load_user_settings(setup.settings_path);
  kept.settings.reset();
  // A number outside its range is said once, with its key and range: a key
  // dropped without a word would leave the player's setting without effect
  // and nothing to tell why.
  for (const std::string &skipped : settings.skipped) psx_log_to(err, "quorvalen: %s\n", skipped.c_str());
  quality_mask_loaded_settings(settings);
  if (settings.parse_failed) {
    set_aside_broken_settings(setup.settings_path, settings.parse_error);
    settings = UserSettings{};
  }
  // A preset path in settings.toml is relative to its folder.
  if (settings.has_post_shader) settings.post_shader = anchor(exe_dir, settings.post_shader);

  apply_settings(settings, kept, setup, out, err);
  apply_media(settings, opt, kept, exe_dir, setup);
  apply_controllers(settings, kept, setup);
  apply_lock_and_mod_rules(kept, out);
  apply_environment();

  if (opt.memcard_dir) {
    fs::path dir = anchor(exe_dir, fs::path(*opt.memcard_dir)).lexically_normal();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
      psx_log_to(err, "quorvalen: cannot create --memcard-dir %s: %s\n", dir.string().c_str(), ec.message().c_str());
      return false;
    }
    kept.writable_state_dir = dir;
    setup.card1.clear();
    setup.card2.clear();
    psx_log_to(out, "quorvalen: CLI writable-state directory = %s\n", dir.string().c_str());
  }
  setup.writable_state_dir = kept.writable_state_dir.empty() ? exe_dir : kept.writable_state_dir;

  arm_game_options(kept, setup, out, err);

  std::string mod_error;
  if (!QuorvalenV4::mod_runtime_initialize(exe_dir / "mods", kept.game_id, kept.entry_pc,
                                           kept.game_exe, &mod_error))
    psx_log_to(err, "quorvalen: mods unavailable: %s\n", mod_error.c_str());
  launcher_boot_timing_mark("host:pre_overlay_worker");
  return true;
}

fs::path settings_toml_path(const fs::path &exe_dir) { return exe_dir / "settings.toml"; }

void record_inserted_disc(const fs::path &settings_path, int disc, const std::string &disc_path) {
  std::optional<UserSettings> settings = QuorvalenV4::load_user_settings_for_change(settings_path);
  if (!settings) return;
  settings->has_disc_selected = true;
  settings->disc_selected = disc;
  settings->has_disc_path = true;
  settings->disc_path = disc_path;
  // Said, not ignored: the next start would otherwise open the old disc
  // with no word of why.
  if (!QuorvalenV4::save_user_settings(settings_path, *settings))
    psx_log("quorvalen: settings.toml could not be written to %s\n", settings_path.string().c_str());
}
