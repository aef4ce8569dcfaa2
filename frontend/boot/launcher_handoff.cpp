/*
 * Decides whether the launcher is shown, runs it, and carries the player's choices into the boot.
 * The settings file and the values in force are merged into a snapshot, the snapshot fills a plain
 * record for the launcher window, and the edited record is copied back into the snapshot. On Quit
 * the snapshot is saved and the program ends; on Play it also goes into the settings in force, the
 * boot options and the player setup before it is saved. The order counts, because the resolution
 * step writes values into the snapshot that the save must include.
 */
#include "frontend/boot/launcher_handoff.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

#include "config/game_toml_upsert.h"
#include "config/runtime_config.h"
#include "config/settings_table.h"
#include "config/user_settings.h"
#include "dyncode/dyncode_session.h"
#include "dyncode/loader/overlay_loader.h"
#include "frontend/boot/game_mode.h"
#include "frontend/boot/host_io.h"
#include "frontend/choice/bios_backends.h"
#include "frontend/choice/bios_choice.h"
#include "frontend/choice/cached_paths.h"
#include "frontend/choice/disc_choice.h"
#include "frontend/code/code_overlay_worker.h"
#include "frontend/frontend_state.h"
#include "frontend/menu/menu_host.h"
#include "frontend/settings/quality_startup.h"
#include "frontend/settings/config_ini_skip.h"
#include "frontend/settings/internal_resolution.h"
#include "frontend/settings/launcher_fields.h"
#include "frontend/audio/host_volume.h"
#include "frontend/video/display/window_icon.h"
#include "input/gamepad/input_settings.h"
#include "platform/runtime_paths.h"
#include "frontend/session_globals.h"
#include "input/input_session.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_records.h"
#include "launcher/menu_services.h"
#include "mods/mod_launcher_provider.h"
#include "mods/mod_services.h"
#include "frontend/renderer_host/renderer_host.h"
#include "frontend/video/settings/video_settings.h"
#include "frontend/video_driver.h"
#include "state/netplay/psx_lobby_client.h"
#include "state/netplay/psx_netplay.h"
#include "diag/switches.h"
#include "diag/log.h"

namespace fs = std::filesystem;
using qv::frontend::settings::config_ini_set_skip_launcher;
using qv::frontend::settings::config_ini_skip_launcher;

namespace {

using QuorvalenV4::SettingRef;
using QuorvalenV4::SettingRow;
using QuorvalenV4::SettingType;
using QuorvalenV4::UserSettings;

constexpr size_t kResultCapacity = 1024;
constexpr int kDefaultRefLines = 240;
// The host shortcuts the launcher's assist page binds, in its order; each
// one's default is its row's.
const char *const kHostShortcutSettings[] = {"rewind_pad", "save_state_menu_pad", "fast_forward_pad",
                                             "fast_forward_toggle_pad"};
constexpr int kHostShortcutCount = static_cast<int>(std::size(kHostShortcutSettings));
// Values and labels run in parallel: the third entry, "xBR", has the value 3, and 2 is not
// offered. The count of 3 in fill_profile must follow any change here.
const int32_t kPsxTextureFilterValues[] = {0, 1, 3};
const char *const kPsxTextureFilterLabels[] = {"Nearest", "Bilinear", "xBR"};
// The position is the renderer's number. Vulkan has to stay last, because fill_game_info hides it
// by passing a count of 2 instead of 3.
const char *const kPsxRendererLabels[] = {"Software", "OpenGL (Recommended)", "Vulkan"};
// Same order as kHostShortcutSettings, since one index is used for the setting, the label and the
// hotkey.
const char *const kPsxHostShortcutLabels[] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};
// Their keys are the Hotkeys panel's entries (config.ini [KeyMap], which the
// game reads): Rewind, SaveStateMenu, Turbo (held) and TurboToggle.
const int32_t kPsxHostShortcutHotkeys[] = {14, 15, 4, 17};
static_assert(std::size(kPsxHostShortcutHotkeys) == std::size(kPsxHostShortcutLabels));
const char kIrHelp[] = "Above 4x: OpenGL only. Past 16x on Apple GPUs only the displayed frame is kept at full resolution.";

template <size_t N>
void copy_text(char (&dst)[N], const std::string &src) {
  // The array's size comes from its type, so a text that is too long is cut to N - 1 characters
  // and the result is still terminated.
  std::snprintf(dst, N, "%s", src.c_str());
}

bool exists_file(const fs::path &p) {
  // The error_code form keeps an unreadable path from throwing; such a path counts as not there.
  // An existing folder passes as well.
  std::error_code ec;
  return !p.empty() && fs::exists(p, ec);
}

fs::path canonical_or_absolute(const fs::path &p) {
  std::error_code ec;
  // weakly_canonical also accepts a path whose last parts do not exist. If it fails, the absolute
  // path is used, and if that fails too, the path as it was given.
  fs::path c = fs::weakly_canonical(p, ec);
  if (!ec) return c;
  fs::path a = QuorvalenV4::host_absolute(p, ec);
  return ec ? p : a;
}

// ---- Game mode ---------------------------------------------------------------

void decide_game_mode(HostStartupOptions &opt, const PlayerSetup &setup) {
  PsxGameModeInputs in{psx_env_value("PSX_GAME_MODE"), psx_env_value("XDG_CURRENT_DESKTOP"),
                       psx_env_value("GAMESCOPE_WAYLAND_DISPLAY"), psx_env_value("SteamGamepadUI"), opt.game_mode};
  const char *reason = "";
  // A headless or hidden-window run leaves here unchanged even when game mode was detected: there
  // is no window to make fullscreen.
  if (!psx_game_mode_detect(&in, &reason) || g_frontend.headless || g_frontend.hidden_window) return;
  // A disc from the command line counts as set up by being named, while the one from the setup
  // must exist on disk.
  const bool disc_set_up = opt.disc.has_value() || exists_file(setup.disc_path);
  if (disc_set_up && !opt.launcher_forced) {
    opt.launcher_skipped = true;
    settings_set(&SettingsInForce::fullscreen, 1);
    psx_log_out("quorvalen: game mode (%s): fullscreen, %s\n", reason, "no launcher");
  } else {
    psx_log_out("quorvalen: game mode (%s): fullscreen, %s\n", reason, "launcher first (no disc set up yet)");
  }
}

// ---- The launcher's fields ------------------------------------------------------

const SettingRow &row_of(const LauncherField &f) { return *QuorvalenV4::setting_row(f.setting); }

// The settings in force the launcher shows; the internal resolution and the
// supersampling factor come back through their own rule (apply_resolution).
std::vector<const SettingRow *> shown_in_force(bool with_resolution) {
  std::vector<const SettingRow *> rows;
  for (const LauncherField &f : launcher_fields()) {
    const bool resolution =
        std::strcmp(f.setting, "internal_resolution") == 0 || std::strcmp(f.setting, "supersampling") == 0;
    // Left out are rows without a value in force and rows that are merely shown. The pointers lead
    // into the settings table, so the list owns nothing.
    if (row_of(f).owner.value && !f.shown_only && (with_resolution || !resolution)) rows.push_back(&row_of(f));
  }
  return rows;
}

// A settings record's value as the launcher shows it, and back.
int32_t shown(const SettingRow &row, UserSettings &s) {
  // An aspect ratio is stored as two numbers but shown as one code, so it needs the row's second
  // value as well. Other types go through the row's own launcher conversion.
  const double value = QuorvalenV4::setting_number(row.user.value(s));
  if (row.type == SettingType::AspectRatio)
    return QuorvalenV4::aspect_code(static_cast<int32_t>(value),
                                    static_cast<int32_t>(QuorvalenV4::setting_number(row.user.second(s))));
  return QuorvalenV4::setting_shown(row, row.launcher, value);
}
void take_shown(const SettingRow &row, int32_t code, UserSettings &s) {
  const SettingRef value = row.user.value(s);
  if (row.type == SettingType::AspectRatio) {
    // 4:3 is the starting value, so it is what gets stored if the code is one that
    // aspect_from_code does not translate.
    int32_t num = 4, den = 3;
    QuorvalenV4::aspect_from_code(code, &num, &den);
    QuorvalenV4::set_setting_number(value, num);
    QuorvalenV4::set_setting_number(row.user.second(s), den);
    return;
  }
  QuorvalenV4::set_setting_number(
      value, QuorvalenV4::setting_from_shown(row, row.launcher, code, QuorvalenV4::setting_number(value)));
}

// ---- The settings snapshot --------------------------------------------------------

struct Snapshot {
  // A whole settings record and not just the shown fields, because the same record is written back
  // to the file. The volume travels beside it: copy_back hands it to the host volume instead of
  // the record.
  QuorvalenV4::UserSettings s;
  int volume = 100;
};

Snapshot take_snapshot(const HostStartupOptions &opt, const StartupConfig &kept, const PlayerSetup &setup,
                       const char *argv0, bool bios_selectable) {
  using QuorvalenV4::UserSettings;
  Snapshot snap;
  UserSettings &s = snap.s;
  // The file as it is now is the base, so the keys the launcher does not
  // show (the netplay name, players 2 to 5, the timing mode, ...) are saved
  // back as they were; what the launcher shows goes over them from the
  // settings in force.
  s = QuorvalenV4::load_user_settings(setup.settings_path);
  QuorvalenV4::settings_give_user(shown_in_force(true), s);
  // An internal resolution of 0 means that none is set, so the launcher gets one derived for it.
  if (!g_settings.video_internal_res) s.internal_resolution = internal_resolution_for_launcher();
  // The environment's values go over those of the file: -1 marks an unset switch and 0 an unset
  // minimum, and then the earlier value stands.
  if (g_session.video_dynres_env >= 0) s.dynamic_resolution = g_session.video_dynres_env != 0;
  if (g_session.video_dynres_min_env) s.dynamic_resolution_min = g_session.video_dynres_min_env;
  s.has_language = true;
  s.language = kept.language;
  if (!setup.lobby_url.empty()) {
    s.has_lobby_url = true;
    s.lobby_url = setup.lobby_url;
  }
  s.has_device[0] = s.has_pad_mode[0] = s.has_deadzone = true;
  s.device[0] = kept.p1_device;
  s.pad_mode[0] = kept.p1_pad_mode;
  s.deadzone = kept.pad_deadzone;
  s.has_memcard_dir = true;
  s.memcard_dir = setup.writable_state_dir;
  s.has_card1 = !setup.card1.empty();
  s.card1 = setup.card1;
  s.has_card2 = !setup.card2.empty();
  s.card2 = setup.card2;
  s.has_enable1 = s.has_enable2 = true;
  s.enable1 = setup.p1_enabled;
  s.enable2 = setup.p2_enabled;
  snap.volume = host_volume_get();

  if (bios_selectable) {
    // A BIOS named for this run goes before the remembered one. Either is kept only if it resolves
    // to an existing file; otherwise the path is emptied.
    fs::path bios = opt.bios_chosen && !opt.bios_path.empty() ? fs::path(opt.bios_path)
                                                              : read_cached_path(argv0, kBiosCfgName);
    if (!bios.empty()) {
      const fs::path resolved = resolve_bios_path(bios.string().c_str(), argv0);
      bios = exists_file(resolved) ? canonical_or_absolute(resolved) : fs::path();
    }
    // The search near the program runs only while no BIOS has ever been remembered there. If the
    // note exists but its file is gone, the field stays empty and no other BIOS is put in its
    // place. A find is remembered at once, so the next start reads it from the note.
    if (bios.empty() && !exists_file(sidecar_cfg_path(argv0, kBiosCfgName))) {
      bios = discover_retail_bios_near(argv0);
      if (!bios.empty()) {
        write_cached_path(argv0, kBiosCfgName, bios);
        psx_log("quorvalen: setup adopted retail BIOS %s\n", bios.string().c_str());
      }
    }
    s.has_bios_path = !bios.empty();
    s.bios_path = bios;
  }
  fs::path disc = setup.disc_path;
  if (opt.disc && !opt.disc->empty()) {
    const fs::path normalised = normalize_disc_path_for_launch(*opt.disc);
    // The command line's disc replaces the setup's only if it exists after normalising, so a wrong
    // path still leaves the launcher with the known disc.
    if (exists_file(normalised)) disc = normalised;
  }
  s.has_disc_path = !disc.empty();
  s.disc_path = disc;
  return snap;
}

// ---- Records for the launcher -----------------------------------------------------

void fill_settings_record(Snapshot &snap, const StartupConfig &kept, const PlayerSetup &setup,
                          VelderLauncherCSettings &rec) {
  UserSettings &s = snap.s;
  // The generic fields come first, so the assignments below can correct some of them, the renderer
  // above all.
  for (const LauncherField &f : launcher_fields()) *f.field(rec) = shown(row_of(f), s);
  // A new player (settings.toml names no renderer) is offered OpenGL.
  const int highest = kept.offer_vulkan ? 2 : 1;
  const bool software_by_default = s.renderer == 0 && !setup.renderer_given;
  rec.output_method = 2;
  rec.audio_enabled = 1;
  // Anything outside the offered range becomes 1. A stored 2 without Vulkan exceeds the highest
  // value 1 and turns into OpenGL; a stored 0 stays when the settings file named it, and becomes 1
  // when it did not.
  rec.renderer = (s.renderer < 0 || s.renderer > highest || software_by_default) ? 1 : s.renderer;
  rec.volume = snap.volume;
  const Player1Source source = player1_source_from_device(s.device[0]);
  rec.player_source[0] = source.source;
  copy_text(rec.gamepad_guid[0], source.device);
  copy_text(rec.bios_path, s.has_bios_path ? s.bios_path.string() : std::string());
  // A card without its own path is shown under its default name in the memory card folder.
  const fs::path cards[2] = {s.has_card1 ? s.card1 : s.memcard_dir / "card1.mcd",
                             s.has_card2 ? s.card2 : s.memcard_dir / "card2.mcd"};
  for (int i = 0; i < 2; ++i) copy_text(rec.memcard_path[i], cards[i].string());
  // Off is written as -1, not 0; copy_back accepts values above 0 as on, so both read as off
  // there.
  rec.memcard_enabled[0] = s.enable1 ? 1 : -1;
  rec.memcard_enabled[1] = s.enable2 ? 1 : -1;
  rec.disc_number = setup.disc_selected;
  // The record holds an index into the game's language list, not the code. A code that is not in
  // the list shows the first language.
  rec.language = 0;
  for (size_t i = 0; i < kept.languages.size(); ++i)
    if (kept.languages[i].code == s.language) rec.language = static_cast<int32_t>(i);
  quality_fill_launcher(rec);
}

// The launcher's description of the game; texts and tables point into the holder.
struct GameInfoHolder {
  // The launcher's record holds bare pointers into these members. The holder must therefore
  // outlive the window, and a string or list must not change once its pointer has been handed out.
  std::string title, region, keybinds, config, icon, ir_custom_label;
  std::vector<std::string> roster, languages;
  std::vector<VelderLauncherCDisc> discs;
  std::vector<const char *> language_ptrs, ir_labels;
  std::vector<int32_t> ir_values;
  int32_t assist_pad_defaults[kLauncherAssistShortcuts] = {};
  int32_t assist_key_defaults[kLauncherAssistShortcuts] = {};
};

// The PlayStation profile's part of the game record.
void fill_profile(VelderLauncherCGameInfo &info) {
  // The general profile goes first, since the lines below replace parts of it with this console's
  // tables.
  launcher_profile_apply(&info);
  info.texture_filter_labels = kPsxTextureFilterLabels;
  info.texture_filter_values = kPsxTextureFilterValues;
  info.texture_filter_count = 3;
  info.renderer_labels = kPsxRendererLabels;
  info.assist_shortcut_labels = kPsxHostShortcutLabels;
  info.assist_shortcut_count = kHostShortcutCount;
  info.assist_shortcut_hotkeys = kPsxHostShortcutHotkeys;
}

void fill_game_info(const StartupConfig &kept, const char *argv0, const fs::path &exe_dir, GameInfoHolder &h,
                    VelderLauncherCGameInfo &info) {
  fill_profile(info);
  h.title = kept.game_name;
  info.title = h.title.empty() ? nullptr : h.title.c_str();
  h.region = launcher_region_label(kept.region, kept.game_id);
  info.region_label = h.region.empty() ? nullptr : h.region.c_str();
  info.player_slots = kept.game_toml.empty() ? 1 : kept.players;
  info.pad_modes_offered = kept.lock_mode ? 0 : 1;
  info.fixed_pad_mode = std::clamp(kept.p1_pad_mode, 0, 2);
  info.perspective_texturing_offered = g_settings.video_pgxp.mod_only ? 0 : 1;
  h.keybinds = (exe_dir / "keybinds.ini").string();
  h.config = (exe_dir / "config.ini").string();
  info.keybinds_path = h.keybinds.c_str();
  info.config_ini_path = h.config.c_str();
  info.renderer_count = kept.offer_vulkan ? 3 : 2;
  // Both the shortcut and the button must be given, and the shortcut must be one of those listed;
  // otherwise the profile's defaults stay.
  if (g_frontend.title_direct_shortcut >= 0 && g_frontend.title_direct_shortcut < kHostShortcutCount &&
      g_frontend.title_direct_button >= 0) {
    for (int i = 0; i < kHostShortcutCount; ++i)
      h.assist_pad_defaults[i] = static_cast<int32_t>(QuorvalenV4::setting_row(kHostShortcutSettings[i])->def.number);
    // All defaults are taken from the settings table first and then this one is replaced. The
    // button is coded as 1000 plus its bit, so button 3 gives 1008.
    h.assist_pad_defaults[g_frontend.title_direct_shortcut] = 1000 + (1 << g_frontend.title_direct_button);
    info.assist_pad_defaults = h.assist_pad_defaults;
    info.assist_key_defaults = h.assist_key_defaults;
    // Counted from one here: the shortcut with index 2 is passed on as 3.
    info.direct_shortcut = g_frontend.title_direct_shortcut + 1;
  }
  info.bios_offered = qv::frontend::bios_backends::has_selectable() ? 1 : 0;
  // Two loops on purpose: pointers are taken after the last string is in place, because a growing
  // vector moves its strings and would leave earlier pointers dangling. The languages below are
  // filled the same way.
  for (const fs::path &p : kept.disc_roster) h.roster.push_back(p.string());
  for (const std::string &p : h.roster) h.discs.push_back(VelderLauncherCDisc{0, nullptr, p.c_str()});
  info.disc_roster = h.discs.data();
  info.disc_count = static_cast<int32_t>(h.discs.size());
  const int current = g_settings.video_internal_res ? g_settings.video_internal_res : internal_resolution_for_launcher();
  const std::vector<IrChoice> choices = internal_resolution_choices(current, g_settings.video_ref_lines);
  // There are more choices than presets when the current resolution is not a preset; the extra one
  // is last. Its label is copied into the holder because the list of choices ends with this
  // function, while preset labels point into the constant table.
  if (choices.size() > kPsxIrPresetCount) h.ir_custom_label = choices.back().label;
  for (const IrChoice &c : choices) {
    h.ir_values.push_back(c.lines);
    h.ir_labels.push_back(&c == &choices.back() && choices.size() > kPsxIrPresetCount
                              ? h.ir_custom_label.c_str()
                              : k_psx_ir_presets[&c - choices.data()].label);
  }
  info.internal_resolution_values = h.ir_values.data();
  info.internal_resolution_labels = h.ir_labels.data();
  info.internal_resolution_count = static_cast<int32_t>(h.ir_values.size());
  info.internal_resolution_note = kIrHelp;
  for (const auto &l : kept.languages) h.languages.push_back(l.label);
  for (const std::string &l : h.languages) h.language_ptrs.push_back(l.c_str());
  info.language_labels = h.language_ptrs.data();
  info.language_count = static_cast<int32_t>(h.language_ptrs.size());
  info.disc_verify = ae_disc_verify;
  info.bios_verify = ae_bios_verify;
  info.memcard_inspect = ae_memcard_inspect;
  // The Mods view edits the catalog through the mod runtime's table and PLAY
  // commits the selection for the chosen disc; without a runtime (its
  // initialisation failed) the view stays hidden.
  info.mod_provider = QuorvalenV4::mod_runtime_initialized() ? QuorvalenV4::mod_runtime_launcher_provider() : nullptr;
  quality_fill_game_info(info);
  h.icon = psx_window_icon_path(argv0);
  info.icon_path = h.icon.empty() ? nullptr : h.icon.c_str();
}

// ---- Copy-back -------------------------------------------------------------------------

void copy_back(int result, const char *chosen, VelderLauncherCSettings &rec, const HostStartupOptions &opt,
               const StartupConfig &kept, bool bios_selectable, const char *argv0, Snapshot &snap, int &disc_number) {
  QuorvalenV4::UserSettings &s = snap.s;
  // The chosen disc is taken on Play alone, so Quit saves the disc that was already in the
  // snapshot. The disc number changes only for a game with several discs and a positive answer.
  if (result == kLauncherResultPlay && chosen && chosen[0]) {
    s.has_disc_path = true;
    s.disc_path = chosen;
    if (kept.disc_roster.size() > 1 && rec.disc_number > 0) disc_number = rec.disc_number;
  }
  for (const LauncherField &f : launcher_fields())
    if (!f.shown_only) take_shown(row_of(f), *f.field(rec), s);
  quality_take_launcher(rec, result == kLauncherResultPlay);
  // The device text follows the source number. For a gamepad, a given identifier wins; without
  // one, an existing gamepad device is kept, and a former "keyboard" becomes the general
  // "gamepad". A number other than 0, 1 or 2 leaves the device as it was. strnlen bounds the read
  // in case the launcher filled the whole array.
  if (rec.player_source[0] == 2) {
    if (rec.gamepad_guid[0][0])
      s.device[0] = std::string(rec.gamepad_guid[0], strnlen(rec.gamepad_guid[0], sizeof rec.gamepad_guid[0]));
    else if (QuorvalenV4::launcher_source_from_device(s.device[0]) != 2)
      s.device[0] = "gamepad";
  } else if (rec.player_source[0] == 1) {
    s.device[0] = "keyboard";
  } else if (rec.player_source[0] == 0) {
    s.device[0] = "none";
  }
  // A mod's override goes first, then the game's locked mode; without either, the mode already in
  // the snapshot stands.
  if (g_mod_controller_mode_override >= 0)
    s.pad_mode[0] = g_mod_controller_mode_override;
  else if (kept.lock_mode)
    s.pad_mode[0] = kept.game_p1_pad_mode;
  s.has_player_deadzone[0] = true;
  s.player_deadzone[0] = s.deadzone;
  host_volume_set(rec.volume);
  if (bios_selectable && rec.bios_path[0]) {
    // A path that does not resolve to a file is kept as typed, so the player's entry is not lost.
    // With an empty field the path is cleared, and take_play_choices then leaves the boot's BIOS
    // as it is.
    const fs::path resolved = resolve_bios_path(rec.bios_path, argv0);
    s.has_bios_path = true;
    s.bios_path = exists_file(resolved) ? canonical_or_absolute(resolved) : fs::path(rec.bios_path);
  } else {
    s.has_bios_path = false;
    s.bios_path.clear();
  }
  s.enable1 = rec.memcard_enabled[0] > 0;
  s.enable2 = rec.memcard_enabled[1] > 0;
  frontend_set(&FrontendState::offline_pad_count, 1);
  // Forced digital pads win over the launcher's choice, and that result goes to both the settings
  // and the running input code.
  const bool analog = rec.multitap_analog != 0 && !g_frontend.force_digital_pads;
  s.multitap_analog = analog;
  sio_set_multitap_analog(analog ? 1 : 0);
  // Only a game.toml the player named is edited: one found beside the
  // program is the game's as it shipped.
  if (opt.game_toml && !g_frontend.force_digital_pads)
    QuorvalenV4::upsert_game_toml_controller_bool(kept.game_toml, "multitap_analog", analog);
  // An empty path means no change: the card from the snapshot stays.
  if (rec.memcard_path[0][0]) {
    s.has_card1 = true;
    s.card1 = rec.memcard_path[0];
  }
  if (rec.memcard_path[1][0]) {
    s.has_card2 = true;
    s.card2 = rec.memcard_path[1];
  }
  if (rec.language >= 0 && static_cast<size_t>(rec.language) < kept.languages.size())
    s.language = kept.languages[rec.language].code;
}

// Internal resolution and supersampling after the launcher.
void apply_resolution(const VelderLauncherCSettings &rec, int previous_ir, Snapshot &snap) {
  int r = rec.internal_resolution;
  // Accepted are 1 up to the maximum number of lines, or -1 for the display's own height. Anything
  // else falls back to the previous resolution or, without one, to a value derived from the
  // supersampling factor, which is raised to at least 1.
  if (!((r >= 1 && r <= kPsxIrMaxLines) || r == -1)) {
    r = previous_ir ? previous_ir
                    : psx_ir_from_supersampling(std::max(rec.supersampling, 1), g_settings.video_ref_lines);
  }
  int target = r;
  if (r == -1) {
    target = psx_sdl_display_pixel_height(nullptr);
    // A maximum of 0 or less means no limit on following the display.
    if (g_settings.video_match_max_lines > 0 && target > g_settings.video_match_max_lines) target = g_settings.video_match_max_lines;
  }
  const int ref = g_settings.video_ref_lines > 0 ? g_settings.video_ref_lines : kDefaultRefLines;
  int ss = 1;
  // Rounds up, so the scaled picture has at least the target's lines. For 1080 lines over 240 this
  // is 1319 / 240 = 5: renderer 1 uses 5, the others are held to 4. A target at or below the
  // reference keeps the factor 1.
  if (ref < target) ss = std::min((target + ref - 1) / ref, g_settings.video_renderer == 1 ? 32 : 4);
  // The choice itself is stored, not the computed target, so -1 stays -1 and follows whichever
  // display is present at the next start.
  settings_set(&SettingsInForce::video_internal_res, r);
  settings_set(&SettingsInForce::video_scale, ss);
  snap.s.internal_resolution = r;
  // The settings record holds a factor of at most 4, even where the one in force is higher.
  snap.s.supersampling = std::min(ss, 4);
}

void apply_globals(const Snapshot &snap, StartupConfig &kept) {
  const QuorvalenV4::UserSettings &s = snap.s;
  // Resolution and supersampling are left out, because apply_resolution has already set them;
  // taking the rows here would overwrite its result.
  QuorvalenV4::settings_take_user_rows(shown_in_force(false), s);
  // Has to follow the line above, since it passes on the video settings now in force.
  renderers_set_live_video(video_live_in_force());
  kept.p1_device = s.device[0];
  kept.p1_pad_mode = s.pad_mode[0];
  kept.pad_deadzone = s.deadzone;
  kept.p1_deadzone_override = s.player_deadzone[0];
  kept.language = s.language;
}

void hand_over_netplay(const VelderLauncherCSettings &rec, HostStartupOptions &opt) {
  const VelderLauncherCMatchRecord &match = rec.netplay_match_record;
  // Without a match just the lobby flag is cleared; netplay options from elsewhere, such as the
  // command line, are left as they are.
  if (!match.valid) {
    g_session.netplay_from_lobby = 0;
    return;
  }
  PsxNetplayConfig &cfg = opt.netplay;
  cfg.enabled = 1;
  cfg.slot = static_cast<int>(match.slot);
  cfg.slots = match.slots;
  cfg.input_player = match.input_player;
  cfg.input_delay = match.delay;
  cfg.prediction = match.prediction;
  cfg.session_id = match.match_number;
  // Reads at most 63 characters, so a field without a terminator cannot lead past that point.
  copy_text(cfg.bind, std::string(match.bind, strnlen(match.bind, 63)));
  copy_text(cfg.peer, std::string(match.peer, strnlen(match.peer, 63)));
  // A session that the lobby client is already handing off is not marked as one the launcher's
  // lobby started.
  g_session.netplay_from_lobby = psx_lobby_handoff_active() ? 0 : 1;
  psx_log_out("quorvalen: launcher netplay slot=%d slots=%d mask=0x%x bind=%s peer=%s session=%u\n", cfg.slot,
              cfg.slots, match.seat_mask, cfg.bind, cfg.peer, cfg.session_id);
}

// A failed save is said: the player's launcher choices would otherwise be
// lost at the next start as if they had been kept.
void save_settings(const fs::path &path, QuorvalenV4::UserSettings &s) {
  if (!quality_save_user_settings(path, s))
    psx_log("quorvalen: settings.toml could not be written to %s\n", path.string().c_str());
}

// ---- The hand-off's steps ---------------------------------------------------------

// On the first call: game mode may skip the launcher, and config.ini's
// SkipLauncher has the last word over settings.toml's.
bool launcher_wanted(HostStartupOptions &opt, const PlayerSetup &setup, const std::optional<bool> &ini_skip) {
  // Runs first because it may set launcher_skipped, which the rule at the end reads.
  decide_game_mode(opt, setup);
  if (ini_skip) settings_set(&SettingsInForce::skip_launcher, *ini_skip);
  return launcher_should_run(opt.launcher_forced, psx_env_value("PSX_NO_LAUNCHER") != nullptr, opt.launcher_skipped,
                             g_settings.skip_launcher);
}

// A launcher nobody can see would wait for ever. With no display the
// program ends here, with the window bring-up's own SDL_Init line, rather
// than going on into the boot only to fail at the window: the boot's
// earlier steps would first create the writable-state folder, bind the
// memory cards and arm the exit handlers that write the cards and the game
// options, all for a run that can never show a window. False when SDL
// cannot start.
bool start_launcher_video() {
  launcher_boot_timing_mark("host:before_sdl_init");
  std::string no_display;
  if (!video_driver_start(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER, &no_display)) {
    psx_log("SDL_Init failed: %s\n", no_display.c_str());
    return false;
  }
  launcher_boot_timing_mark("host:after_sdl_init");
  velder_launcher_set_preserve_sdl(1);
  return true;
}

// What the player answered: the button, the record as the launcher left it
// and the disc chosen.
struct LauncherAnswer {
  std::unique_ptr<VelderLauncherCSettings> rec;
  int result = 0;
  char chosen[kResultCapacity] = "";
};

// The launcher's window over the snapshot's settings and the game's description.
void run_launcher_window(Snapshot &snap, const StartupConfig &kept, const PlayerSetup &setup, const char *argv0,
                         const fs::path &exe_dir, LauncherAnswer &answer) {
  const std::string title = (kept.game_name.empty() ? std::string("PSX") : kept.game_name) + " - Launcher";
  answer.rec = std::make_unique<VelderLauncherCSettings>();
  // The record is plain data, so zeroing is enough to give unfilled fields a defined value. The
  // match record therefore starts out as not valid.
  std::memset(answer.rec.get(), 0, sizeof *answer.rec);
  fill_settings_record(snap, kept, setup, *answer.rec);
  // What the game expects of its disc is set before the window opens, so it is in place for as
  // long as the window runs.
  frontend_set(&FrontendState::lnch_expected_serial, kept.game_id);
  frontend_set(&FrontendState::lnch_expected_crc, kept.disc_crc);
  frontend_set(&FrontendState::lnch_has_crc, kept.has_disc_crc);
  frontend_set(&FrontendState::lnch_argv0, argv0);
  VelderLauncherCGameInfo info;
  std::memset(&info, 0, sizeof info);
  // Lives until this function returns, and so through the whole window call that reads its
  // pointers.
  GameInfoHolder holder;
  fill_game_info(kept, argv0, exe_dir, holder, info);

  frontend_set(&FrontendState::lnch_netplay_available, false);
  launcher_boot_timing_mark("host:setup_checks_done");
  launcher_boot_timing_mark("host:before_run_window");
  answer.result = velder_launcher_run_window(title.c_str(), answer.rec.get(), &info, nullptr,
                                             setup.disc_path.string().c_str(), answer.chosen, sizeof answer.chosen);
  launcher_boot_timing_mark("host:after_run_window");
}

// Quit: the settings are kept and the program ends.
int quit_from_launcher(const PlayerSetup &setup, Snapshot &snap) {
  // Saves what copy_back gathered but applies nothing to the session, as no game follows. The
  // worker thread is joined before SDL goes. The 0 becomes the program's exit code.
  save_settings(setup.settings_path, snap.s);
  psx_log_out("quorvalen: launcher closed; exiting.\n");
  overlay_worker_join();
  SDL_Quit();
  return 0;
}

// Play: the BIOS and the disc chosen (remembered beside the program), the
// cards and their switches go into the session's setup.
void take_play_choices(const Snapshot &snap, int disc_number, HostStartupOptions &opt, PlayerSetup &setup,
                       const char *argv0) {
  if (snap.s.has_bios_path && !snap.s.bios_path.empty()) {
    // The text goes into value_store first and bios_path is set from that stored copy, not from a
    // temporary.
    opt.value_store.push_back(snap.s.bios_path.string());
    opt.bios_path = opt.value_store.back();
    write_cached_path(argv0, kBiosCfgName, snap.s.bios_path);
  }
  if (snap.s.has_disc_path && !snap.s.disc_path.empty()) {
    // Normalised before it is remembered, so the next start reads the same form that this boot
    // uses.
    setup.disc_path = normalize_disc_path_for_launch(snap.s.disc_path);
    write_cached_path(argv0, kDiscCfgName, setup.disc_path);
    // The disc the player chose here stands over the command line's.
    opt.disc.reset();
  }
  setup.disc_selected = disc_number;
  setup.writable_state_dir = snap.s.memcard_dir;
  // Without a path in the snapshot the setup keeps the card it had; the two switches below are
  // taken over in any case.
  if (snap.s.has_card1) setup.card1 = snap.s.card1;
  if (snap.s.has_card2) setup.card2 = snap.s.card2;
  setup.p1_enabled = snap.s.enable1;
  setup.p2_enabled = snap.s.enable2;
}

}  // namespace

// ---- Rules ------------------------------------------------------------------------------

bool launcher_should_run(bool forced, bool no_launcher_env, bool skipped, bool settings_skip) {
  // The order is the rule: a forced launcher beats everything, then the environment variable, then
  // either kind of skip. Forced together with PSX_NO_LAUNCHER still shows it.
  if (forced) return true;
  if (no_launcher_env) return false;
  return !(skipped || settings_skip);
}

std::string launcher_region_label(const std::string &region, const std::string &game_id) {
  // A region that is given is used unchanged; the game's serial is consulted only without one.
  // "slus_005.94" is raised to capitals, its first four letters are "SLUS", and the label is
  // "(USA)". An unknown prefix or an id under three characters gives an empty label.
  if (!region.empty()) return region;
  std::string id = game_id;
  // toupper is undefined for negative values, which a plain char can hold, hence the cast through
  // unsigned char.
  for (char &c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (id.size() < 3) return {};
  const std::string four = id.substr(0, 4);
  if (four == "SCUS" || four == "SLUS" || id.compare(0, 3, "LSP") == 0) return "(USA)";
  if (four == "SCES" || four == "SLES") return "(Europe)";
  if (four == "SCPS" || four == "SLPS" || four == "SLPM") return "(Japan)";
  return {};
}

int QuorvalenV4::launcher_source_from_device(const std::string &text) {
  return player1_source_from_device(text).source;
}

// ---- The hand-off -------------------------------------------------------------------------

std::optional<int> run_launcher_handoff(HostStartupOptions &opt, StartupConfig &kept, PlayerSetup &setup,
                                        const char *argv0, LauncherOutcome *outcome, bool again) {
  *outcome = LauncherOutcome{};
  // The launcher shows config.ini's SkipLauncher, and settings.toml follows
  // it when saved.
  const fs::path config_ini = config_ini_file(exe_dir_from_argv(argv0));
  const std::optional<bool> ini_skip = config_ini_skip_launcher(config_ini);
  // When the launcher is shown again after a session, the skip rules are not asked; they hold for
  // the first start. An empty result tells the caller to go on with the boot, and a number is an
  // exit code.
  if (!again && !launcher_wanted(opt, setup, ini_skip)) return std::nullopt;
  if (!start_launcher_video()) {
    // The background worker is joined before the program ends with exit code 1.
    overlay_worker_join();
    return 1;
  }

  const fs::path exe_dir = exe_dir_from_argv(argv0);
  const bool bios_selectable =
      qv::frontend::bios_backends::has_selectable() || qv::frontend::bios_backends::count() == 0 || qv::frontend::bios_backends::module_supported(exe_dir.string().c_str());
  Snapshot snap = take_snapshot(opt, kept, setup, argv0, bios_selectable);
  LauncherAnswer answer;
  run_launcher_window(snap, kept, setup, argv0, exe_dir, answer);
  outcome->ran = true;
  // With any other answer nothing is copied back or saved, and the boot goes on with the values it
  // already had.
  if (answer.result != kLauncherResultPlay && answer.result != kLauncherResultQuit) return std::nullopt;

  // Kept from before the changes, as the fallback if the record comes back with an unusable
  // resolution.
  const int previous_ir = g_settings.video_internal_res;
  int disc_number = setup.disc_selected;
  VelderLauncherCSettings &rec = *answer.rec;
  copy_back(answer.result, answer.chosen, rec, opt, kept, bios_selectable, argv0, snap, disc_number);
  // The player changed the skip in the launcher: config.ini's line follows.
  if (ini_skip && *ini_skip != (rec.skip_launcher != 0)) config_ini_set_skip_launcher(config_ini, rec.skip_launcher != 0);
  // Comes after copy_back, so Quit keeps the edited settings, and before the steps that would
  // change the session.
  if (answer.result == kLauncherResultQuit) return quit_from_launcher(setup, snap);
  hand_over_netplay(rec, opt);
  apply_resolution(rec, previous_ir, snap);
  apply_globals(snap, kept);
  take_play_choices(snap, disc_number, opt, setup, argv0);
  // Saved last, once apply_resolution has put its final values into the snapshot.
  save_settings(setup.settings_path, snap.s);
  // Marks the BIOS as settled for this run; a later take_snapshot then prefers opt's path over the
  // remembered one.
  opt.bios_chosen = true;
  outcome->p1_device_choice = 0;
  return std::nullopt;
}
