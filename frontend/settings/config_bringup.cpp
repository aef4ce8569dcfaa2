/*
 * Finds game.toml, loads it into a GameConfig and spreads its values over the modules that use
 * them: the frontend state, the settings in force, the renderer, the timing and idle-skip code and
 * the controller layer. bring_up_configuration locates and loads the file, then push_game_config
 * runs the push helpers in a fixed order, because some of them read state that earlier steps
 * wrote. Values start-up needs after the GameConfig is destroyed are copied into StartupConfig.
 * Where a value also has an environment variable, a usable setting there wins over the file.
 */
#include "frontend/settings/config_bringup.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "config/overlay_codegen_hash.h"
#include "config/ps1_exe_parser.h"
#include "dyncode/dyncode_session.h"
#include "dyncode/loader/overlay_loader.h"
#include "frontend/choice/disc_choice.h"
#include "frontend/frontend_state.h"
#include "frontend/settings/quality_startup.h"
#include "platform/runtime_paths.h"
#include "platform/text.h"
#include "frontend/settings/player_settings.h"
#include "frontend/settings/startup_options.h"
#include "gpu/gpu_widescreen.h"
#include "gte/gte.h"
#include "gte/projection_scale_config.h"
#include "input/gamepad/button_map.h"
#include "input/gamepad/host_rumble.h"
#include "input/input_session.h"
#include "launcher/launcher_boot_timing.h"
#include "mods/mod_services.h"
#include "plugins/text_xlate.h"
#include "frontend/settings/widescreen_push.h"
#include "frontend/renderer_host/renderer_host.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_idle_skip.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_selectors.h"
#include "diag/switch_values.h"
#include "diag/switches.h"
#include "diag/log_stream.h"

namespace fs = std::filesystem;
using QuorvalenV4::GameConfig;

namespace {

int flag(bool b) { return b ? 1 : 0; }
int count_of(size_t n) { return static_cast<int>(n); }
// An empty list becomes a null pointer to go with its count of 0, since data() of an empty vector
// need not be null. The pointer refers to the vector's own storage and is valid only while that
// vector lives unchanged.
const uint32_t *data_or_null(const std::vector<uint32_t> &v) { return v.empty() ? nullptr : v.data(); }

// Gamepad buttons in the numbering of the host's gamepad layer (0..25).
const char *const kButtonNames[] = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder", "rightshoulder",
    "dpup", "dpdown", "dpleft", "dpright", "misc1", "paddle1", "paddle2", "paddle3", "paddle4", "touchpad",
    "misc2", "misc3", "misc4", "misc5", "misc6",
};
// Positional aliases for the first four entries of kButtonNames: "south" gives 0 just as "a" does.
// Reordering either list breaks the match.
const char *const kButtonAltNames[] = {"south", "east", "west", "north"};

void push_netplay_and_roster(const GameConfig &cfg, StartupConfig &kept) {
  // Starts from a copy of the current struct, so fields not assigned here survive when the whole
  // struct is written back.
  QuorvalenV4::NetplayDiscExpect expect = g_frontend.netplay_disc_expect;
  expect.require_cue = cfg.require_cue;
  expect.required_tracks = cfg.required_tracks;
  expect.has_required_leadout = cfg.has_required_leadout_lba;
  expect.required_leadout_lba = cfg.required_leadout_lba;
  expect.required_disc_fp = cfg.required_disc_fp;
  frontend_set(&FrontendState::netplay_disc_expect, expect);
  kept.has_disc_crc = cfg.has_disc_crc;
  kept.disc_crc = cfg.disc_crc;

  frontend_set(&FrontendState::netplay_local_viewport, flag(cfg.local_viewport == "vertical_split"));
  const std::string &aspect = cfg.local_viewport_aspect;
  // Any other string, the empty one included, gives 0; "21:9" gives 2.
  frontend_set(&FrontendState::netplay_local_viewport_aspect, aspect == "16:9"       ? 1
                                                              : aspect == "21:9"     ? 2
                                                              : aspect == "adaptive" ? 3
                                                              : aspect == "fixed"    ? 4
                                                                                     : 0);
  gpu_ws_set_local_viewport_width_sites(data_or_null(cfg.local_viewport_width_sites),
                                        count_of(cfg.local_viewport_width_sites.size()));
  frontend_set(&FrontendState::netplay_local_viewport_projection, flag(cfg.local_viewport_renderer == "projection"));
  // Reads back two values set just above, so both frontend_set calls have to come first. Native
  // wide is on only for a split viewport whose renderer is not "projection".
  gpu_ws_set_local_viewport_native_wide(
      flag(g_frontend.netplay_local_viewport && !g_frontend.netplay_local_viewport_projection));
  gpu_ws_set_local_viewport_state_gate(cfg.local_viewport_state_addr, data_or_null(cfg.local_viewport_state_values),
                                       count_of(cfg.local_viewport_state_values.size()));

  // Either source is enough: the title can ask for negotiation itself, or a mod netplay profile
  // being present turns it on. Both users below get the same combined answer.
  bool negotiation = cfg.content_negotiation || psx_mod_netplay_profile() != nullptr;
  frontend_set(&FrontendState::netplay_content_negotiation, flag(negotiation));
  QuorvalenV4::mod_runtime_set_netplay_content_negotiation(negotiation);

  kept.disc_roster = cfg.discs;
  // The serial and fingerprint lists run parallel to cfg.discs but may be shorter or hold empty
  // entries; those discs get no map entry. With three discs and two serials, the third disc is
  // simply absent. If two discs share a stem key, the later one overwrites the earlier.
  std::unordered_map<std::string, std::string> serials, netplay_fps;
  for (size_t i = 0; i < cfg.discs.size(); ++i) {
    if (i < cfg.disc_serials.size() && !cfg.disc_serials[i].empty())
      serials[disc_stem_key(cfg.discs[i])] = cfg.disc_serials[i];
    if (i < cfg.required_disc_fps.size() && !cfg.required_disc_fps[i].empty())
      netplay_fps[disc_stem_key(cfg.discs[i])] = cfg.required_disc_fps[i];
  }
  frontend_set(&FrontendState::disc_serials, serials);
  frontend_set(&FrontendState::disc_netplay_fps, netplay_fps);
  // The first disc listed is the default; an empty roster leaves default_disc untouched.
  if (!cfg.discs.empty()) kept.default_disc = cfg.discs.front();
}

// Values guarded by a has_ flag are copied only when the file gives them, so the defaults in
// StartupConfig stay in force otherwise. Values without such a guard are overwritten every time.
void push_runtime_values(const GameConfig &cfg, StartupConfig &kept, FILE *out) {
  const QuorvalenV4::RuntimeConfig &rt = cfg.runtime;
  if (rt.has_memcard_dir) kept.writable_state_dir = rt.memcard_dir;
  if (rt.has_window_title) kept.window_title = rt.window_title;

  text_xlate_init(cfg.project_root.string().c_str(), rt.language.c_str());
  kept.language = rt.language;
  kept.languages = rt.languages;
  if (rt.has_disc_speed) kept.disc_speed = rt.disc_speed;
  kept.instant_max_per_frame = rt.has_instant_max_per_frame ? rt.instant_max_per_frame : 0;
  kept.warm_cd_routes = rt.warm_cd_routes;

  // The old keys are only reported, never stored. The message names just the keys present, joined
  // by " / " when both are.
  if (rt.has_turbo_loads || rt.has_offer_turbo_loads)
    psx_log_to(out,
               "quorvalen: game.toml [runtime] %s%s%s is DEPRECATED and ignored; load acceleration is off unless "
               "the player enables the \"Fast Loading (host pacing)\" mod. Remove the key from game.toml.\n",
               rt.has_turbo_loads ? "turbo_loads" : "",
               rt.has_turbo_loads && rt.has_offer_turbo_loads ? " / " : "",
               rt.has_offer_turbo_loads ? "offer_turbo_loads" : "");
  if (rt.turbo_audio_sink) {
    frontend_set(&FrontendState::turbo_audio_sink_enabled, 1);
    psx_log_to(out, "quorvalen: turbo_audio_sink enabled (opt-in)\n");
  }

  // A set variable replaces the file's value in both directions, so it can switch idle skipping
  // off as well as on. The log line marks such an override.
  const char *env_idle = psx_env_value("PSX_IDLE_SKIP");
  const char *suffix = env_idle ? " (environment override)" : "";
  g_idle_skip_enabled = flag(env_idle ? psx_switch_parse(env_idle, PSX_SWITCH_ONLY_ONE) : rt.idle_skip);
  psx_log_to(out, "quorvalen: idle_skip %s%s\n", g_idle_skip_enabled ? "enabled" : "disabled", suffix);
  // The writer and the last-store trackers are handed over whether or not skipping is enabled.
  psx_idle_skip_set_host_writer(psx_host_write_word);
  psx_idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
  const char *env_ext = psx_env_value("PSX_IDLE_SKIP_EXT");
  g_idle_skip_ext = flag(env_ext ? psx_switch_parse(env_ext, PSX_SWITCH_ONLY_ONE) : rt.idle_skip_store_counters);
  const auto &sites = rt.idle_skip_store_counter_sites;
  psx_idle_skip_set_store_counter_sites(data_or_null(sites), count_of(sites.size()));
  // Store-counter skipping needs both switches, so its line is printed only when both are on. An
  // empty site list is spelled out because the feature then does nothing.
  if (g_idle_skip_enabled && g_idle_skip_ext)
    psx_log_to(out, "quorvalen: idle_skip store-counter loops on%s, %zu audited site(s)%s\n",
               env_ext ? " (environment override)" : "", sites.size(),
               sites.empty() ? " -- none listed, so nothing is skipped" : "");

  psx_precise_slice_init_from_env();
  for (uint32_t a : cfg.vsync_query_event_horizon_sites) psx_vsync_query_hle_add_event_horizon_site(a);
  for (uint32_t a : cfg.vsync_query_event_horizon_extra_sites) psx_vsync_query_hle_add_extra_event_horizon_site(a);
}

void push_video_values(const GameConfig &cfg, const fs::path &game_toml) {
  // The projection scale loader is given the path of game.toml, not the parsed GameConfig, which
  // is why this helper needs the path as well.
  settings_set(&SettingsInForce::fov_scale, psx_projection_scale_load_config(game_toml.string().c_str()));
  gl_host().set_texture_window_batching(flag(cfg.runtime.texture_window_batching));
}

void push_cycle_scale(const GameConfig &cfg, FILE *err) {
  const QuorvalenV4::RuntimeConfig &rt = cfg.runtime;
  psx_guest_cycle_scale_set_gated(flag(rt.guest_cycle_scale_gated));
  const char *env_batch = psx_env_value("PSX_GCS_BATCH");
  g_psx_gcs_batch = flag(env_batch ? psx_switch_parse(env_batch, PSX_SWITCH_ONLY_ONE) : rt.guest_cycle_scale_batch);
  // Clearing comes before adding, so conditions from an earlier push cannot remain beside the new
  // ones.
  psx_guest_cycle_scale_ram_gate_clear();
  psx_guest_cycle_scale_set_ram_reader(gcs_gate_read_ram);
  for (const auto &g : rt.guest_cycle_scale_gate) psx_guest_cycle_scale_ram_gate_add(g.addr, g.size, g.mask, g.value);
  // The file's scale is set first; only a positive environment number then replaces it. env_scale
  // starts at 0, so an unset variable keeps the file's scale.
  psx_guest_cycle_scale_set(static_cast<uint32_t>(rt.guest_cycle_scale));
  int env_scale = 0;
  psx_env_decimal("PSX_GUEST_CYCLE_SCALE", &env_scale);
  if (env_scale > 0) psx_guest_cycle_scale_set(static_cast<uint32_t>(env_scale));
  // Read back from the timing module, so the log reports the scale in force whichever source gave
  // it. A scale of 2 is logged as charging 1/2 of the guest cycles; 1 is the plain case and prints
  // nothing.
  uint32_t scale = psx_guest_cycle_scale_config();
  if (scale != 1)
    psx_log_to(err,
               "[timing] guest_cycle_scale %u%s%s (instructions charge 1/%u of their guest cycles; "
               "VBlank/timers/CD/SPU/DMA unchanged)\n",
               scale, rt.guest_cycle_scale_gate.empty() ? "" : ", RAM gate",
               rt.guest_cycle_scale_gated ? ", mod gate" : "", scale);
}

void push_widescreen(const GameConfig &cfg) {
  frontend_set(&FrontendState::ws_anchor_addr, cfg.ws_sprite_anchor_addr);
  frontend_set(&FrontendState::ws_hud_sprt, cfg.ws_hud_sprt_squash ? 1 : 0);
  frontend_set(&FrontendState::ws_auto_ui_proportional_cfg, cfg.ws_auto_ui_proportional ? 1 : 0);
  frontend_set(&FrontendState::ws_native_wide, flag(cfg.ws_native_wide));
  push_widescreen_switches(cfg);
  // The sense is inverted: asking for the full mirror turns the fast wide path off.
  gl_host().set_wide_fast(flag(!cfg.ws_nw_full_mirror));
  push_widescreen_cull_sites(cfg);

  std::vector<PsxDrawDistanceClampSite> clamps;
  // The braces fill PsxDrawDistanceClampSite by position, so this order must follow the order of
  // its fields.
  for (const auto &c : cfg.draw_distance_clamps) clamps.push_back({c.address, c.expected, c.reg, c.max});
  psx_draw_distance_set_clamp_sites(clamps.empty() ? nullptr : clamps.data(), count_of(clamps.size()));
  std::vector<PsxModImmediateSite> imms;
  for (const auto &s : cfg.mod_immediate_sites) {
    PsxModImmediateSite r{};
    r.address = s.address;
    r.expected = s.expected;
    r.group = s.group;
    r.value_count = static_cast<uint32_t>(s.values.size());
    for (size_t k = 0; k < s.values.size() && k < 15; ++k) r.values[k] = s.values[k];
    imms.push_back(r);
  }
  psx_mod_immediate_set_sites(imms.empty() ? nullptr : imms.data(), count_of(imms.size()));
  push_widescreen_cone_and_screen_sites(cfg);
}

void push_audio_and_controller(const GameConfig &cfg, StartupConfig &kept, FILE *out, FILE *err) {
  const QuorvalenV4::RuntimeConfig &rt = cfg.runtime;
  // The title's force-feedback default; the player's setting, applied later,
  // overrides it.
  g_jogcon_ffb = g_settings.jogcon_ffb;
  g_jogcon_ffb_invert = g_settings.jogcon_ffb_invert;
  if (g_settings.jogcon_ffb)
    psx_log_to(out,
               "quorvalen: EXPERIMENTAL JogCon force feedback on by the title's default (wheels only; the player "
               "setting overrides)\n");

  if (!rt.direct_shortcut.empty()) {
    static const char *const kShortcuts[] = {"rewind", "save_state_menu", "fast_forward", "fast_forward_toggle"};
    // action indexes both kShortcuts and targets below, so the two arrays must keep the same
    // order. It stays -1 for an unknown name, and unless both the action and the button are
    // recognised nothing is set and the pair is logged as ignored.
    int action = -1;
    for (int k = 0; k < 4; ++k)
      if (rt.direct_shortcut == kShortcuts[k]) action = k;
    int button = gamepad_button_from_name(rt.direct_shortcut_button);
    if (action >= 0 && button >= 0) {
      frontend_set(&FrontendState::title_direct_shortcut, action);
      frontend_set(&FrontendState::title_direct_button, button);
      // The hotkey code is 1000 plus a mask with the button's bit set. "start" has index 6, so its
      // code is 1000 + 64 = 1064. The highest index, 25, still fits an int.
      int code = 1000 + (1 << button);
      int SettingsInForce::*const targets[] = {
          &SettingsInForce::hotkey_pad_rewind, &SettingsInForce::hotkey_pad_save_state_menu,
          &SettingsInForce::hotkey_pad_fast_forward, &SettingsInForce::hotkey_pad_fast_forward_toggle};
      settings_set(targets[action], code);
    } else {
      psx_log_to(err, "quorvalen: [controller] direct_shortcut '%s' / button '%s' not recognised; ignored\n",
                 rt.direct_shortcut.c_str(), rt.direct_shortcut_button.c_str());
    }
  }

  if (rt.has_pad_modes) kept.p1_pad_mode = kept.game_p1_pad_mode = rt.p1_pad_mode;
  if (rt.has_p1_device) kept.p1_device = rt.p1_device;
  kept.lock_mode = rt.lock_mode;
  kept.lock_device = rt.lock_device;
  // One key sets both the general deadzone and player 1's override. Without the key the override
  // stays at -1.
  if (rt.has_deadzone) kept.pad_deadzone = kept.p1_deadzone_override = rt.deadzone;
  if (rt.has_anti_deadzone) controller_anti_deadzone = rt.anti_deadzone;
  // The multitap values are pushed only when the file gives them, while the legacy pad switch
  // below is pushed every time. Port 2 becomes 1 and any other port 0.
  if (rt.has_multitap_port) sio_set_multitap_port(flag(rt.multitap_port == 2));
  if (rt.has_multitap_analog) sio_set_multitap_analog(flag(rt.multitap_analog));
  sio_set_legacy_cfg(flag(rt.legacy_pad_config));
}

// Works out where the game's own text ends in RAM, which becomes the floor of the overlay region.
// Later sources win: first the computed end, then the file's explicit floor, then the environment.
void push_overlay_floor(const GameConfig &cfg, StartupConfig &kept, FILE *out) {
  uint32_t load = cfg.load_address, size = cfg.text_size, entry = cfg.entry_pc;
  // Zero means not given. The executable's header is read only when the load address or size is
  // missing, and fills just the values that are zero, so numbers in the config win. If parsing
  // fails the zeros stay and no message is printed.
  if ((load == 0 || size == 0) && !cfg.exe.empty()) {
    std::string error;
    if (auto exe = Quorvalen::PS1ExeParser::parse_file(cfg.exe, error)) {
      if (load == 0) load = exe->header.load_address;
      if (size == 0) size = exe->header.text_size;
      if (entry == 0) entry = exe->header.entry_pc;
    }
  }
  kept.load_address = load;
  kept.entry_pc = entry;
  // The mask drops the segment bits and leaves the physical address. Load 0x80010000 with size
  // 0x80000 ends at 0x80090000, giving a floor of 0x90000. An end of 0x10000 or less, as when
  // nothing is known, leaves the floor as it was.
  uint32_t end = (load + size) & 0x1FFFFFFFu;
  if (end > 0x10000) g_overlay_region_floor = end;
  uint32_t low = load & 0x1FFFFFFFu;
  // The test is strict: a game loaded at 0x80010000 gives 0x10000 and leaves g_text_image_lo
  // alone, while 0x80018000 gives 0x18000. It runs before the overrides below, so it is compared
  // with the computed floor, not with an explicit one.
  if (low > 0x10000 && low < g_overlay_region_floor) g_text_image_lo = low;
  const QuorvalenV4::RuntimeConfig &rt = cfg.runtime;
  // The mask test ignores an override whose physical address is below 0x10000: 0x8000F000 is
  // dropped, 0x80098000 becomes 0x98000. The environment value below has to pass the same test.
  if (rt.has_overlay_region_floor && (rt.overlay_region_floor & 0x1FFF0000u))
    g_overlay_region_floor = rt.overlay_region_floor & 0x1FFFFFFFu;
  if (const char *env = psx_env_value("PSX_OVERLAY_REGION_FLOOR"); env && env[0]) {
    uint32_t v = static_cast<uint32_t>(psx_env_int("PSX_OVERLAY_REGION_FLOOR", 0));
    if (v & 0x1FFF0000u) g_overlay_region_floor = v & 0x1FFFFFFFu;
  }
  psx_log_to(out, "quorvalen: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n",
             g_overlay_region_floor, g_text_image_lo);
}

}  // namespace

// The match is exact, case included. The loop bounds repeat the lengths of the two name arrays, so
// they must change with them. The result is also used as a shift count for hotkey codes.
int gamepad_button_from_name(const std::string &name) {
  for (int i = 0; i < 26; ++i)
    if (name == kButtonNames[i]) return i;
  for (int i = 0; i < 4; ++i)
    if (name == kButtonAltNames[i]) return i;
  return -1;
}


fs::path locate_game_toml(const std::optional<std::string> &game_option, const char *argv0) {
  if (game_option) {
    fs::path p(*game_option);
    if (QuorvalenV4::host_path_is_absolute(p)) return p;
    fs::path found = resolve_existing_runtime_path(game_option->c_str(), argv0);
    // A relative path found nowhere is returned as given, not as an empty path. The caller then
    // tries to load it and can name it in an error; an empty path would count as a successful
    // start without a game.
    return found.empty() ? p : found;
  }
  return resolve_existing_runtime_path("game.toml", argv0);
}

// Runs the whole push. cfg goes to quality_startup before any helper sees it, so a change made
// there reaches them all; the helpers themselves take it as const.
void push_game_config(GameConfig &cfg, const fs::path &game_toml, const char *argv0, StartupConfig &kept, FILE *out,
                      FILE *err) {
  const fs::path settings_path = settings_toml_path(exe_dir_from_argv(argv0));
  kept.settings = QuorvalenV4::load_user_settings(settings_path);
  quality_startup(cfg, settings_path, *kept.settings);
  // Has to run before the helpers: push_audio_and_controller reads the title's force-feedback
  // default from g_settings, and other helpers write fov_scale and a pad hotkey there.
  QuorvalenV4::settings_take_game(cfg.runtime);
  kept.game_toml = game_toml;
  kept.game_name = cfg.name;
  kept.game_id = cfg.id;
  kept.region = cfg.region;
  kept.players = cfg.players;
  kept.game_exe = cfg.exe;
  frontend_set(&FrontendState::offline_pad_count, 1);

  push_netplay_and_roster(cfg, kept);
  push_runtime_values(cfg, kept, out);
  push_video_values(cfg, game_toml);
  push_cycle_scale(cfg, err);
  push_widescreen(cfg);
  push_audio_and_controller(cfg, kept, out, err);
  // The switch can only turn this off; when it is not set the current value stays.
  if (psx_switch("PSX_GL_FORCE_CPU_PRESENT")) frontend_set(&FrontendState::gl_fbo_present, 0);

  const QuorvalenV4::RuntimeConfig &rt = cfg.runtime;
  QuorvalenV4::mod_runtime_set_hide_hidden_features(rt.hide_hidden_mod_features);
  psx_hle_scheduler_set_default(flag(rt.hle_scheduler));
  kept.offer_vulkan = cfg.offer_vulkan || rt.offer_vulkan;

  push_overlay_floor(cfg, kept, out);

  // Without the overlay cache all these fields keep their defaults. The hash is computed here
  // because it needs the whole GameConfig, which does not outlive the bring-up.
  if (rt.overlay_cache) {
    kept.overlay_cache = true;
    kept.game_root = cfg.project_root;
    kept.overlay_config_hash = QuorvalenV4::overlay_codegen_config_hash(cfg);
    kept.overlay_native_block = rt.overlay_native_block;
    kept.overlay_backend = rt.overlay_backend;
    kept.has_autocompile_cmd = rt.has_overlay_autocompile_cmd;
    kept.autocompile_cmd = rt.overlay_autocompile_cmd;
    kept.has_autocompile_cmd_tcc = rt.has_overlay_autocompile_cmd_tcc;
    kept.autocompile_cmd_tcc = rt.overlay_autocompile_cmd_tcc;
    kept.overlay_capture_history = rt.overlay_capture_history;
    kept.overlay_capture_persist_dir = rt.overlay_capture_persist_dir;
  }
  psx_log_to(out, "quorvalen: loaded game config %s (%s, %s)\n", game_toml.string().c_str(), cfg.name.c_str(),
             cfg.id.c_str());
}

bool bring_up_configuration(const std::optional<std::string> &game_option, const char *argv0, StartupConfig &kept,
                            FILE *out, FILE *err) {
  fs::path path = locate_game_toml(game_option, argv0);
  // Published before the load, so the path is known even when loading fails, and is empty when
  // there is no game.toml.
  frontend_set(&FrontendState::active_config_path, path.string());
  // Having no game.toml is a success: nothing is pushed and kept stays as it came in.
  if (path.empty()) return true;
  // The try covers the push as well as the load. A throw halfway through leaves the values pushed
  // so far in place, so a false return does not mean that nothing changed.
  try {
    GameConfig cfg = QuorvalenV4::load_game_config(path);
    push_game_config(cfg, path, argv0, kept, out, err);
  } catch (const std::exception &e) {
    psx_log_to(err, "quorvalen: failed to load --game %s: %s\n", path.string().c_str(), e.what());
    return false;
  }
  launcher_boot_timing_mark("host:game_config_done");
  return true;
}
