/*
 * Takes one play session from the chosen media to the end of the guest's run. boot_and_run drives
 * the phases in a fixed order: disc, mod plan and BIOS, then the counters, the console's devices,
 * the running disc's identity, the memory cards, host I/O, an optional netplay start, and last the
 * CPU, which it hands to the guest loop. The phases pass their results on in a BootRoad and
 * otherwise work through the settings in force and the frontend and session globals. One process
 * can run several sessions, so the statics here outlive a session and have to be reset or refilled
 * at each boot.
 */
#include "frontend/boot/boot_sequence.h"

#include <SDL2/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "config/game_options.h"
#include "config/user_settings.h"
#include "devices/device_session.h"
#include "diag/freeze/freeze_heartbeat.h"
#include "diag/server/debug_server.h"
#include "diag/trace/device_trace.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/parity_trace.h"
#include "diag/trace/starvation_ring.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "disc/disc_identity.h"
#include "disc/disc_tray.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/dyncode_session.h"
#include "dyncode/loader/overlay_loader.h"
#include "frontend/boot/boot_video.h"
#include "frontend/boot/guest_run.h"
#include "frontend/boot/host_io.h"
#include "frontend/choice/bios_backends.h"
#include "frontend/choice/bios_choice.h"
#include "frontend/choice/disc_choice.h"
#include "frontend/frontend_state.h"
#include "frontend/menu/fallback_menu.h"
#include "frontend/boot/diag_registration.h"
#include "frontend/services/host_services.h"
#include "frontend/video/diag/frame_diag.h"
#include "frontend/video/frame/host_events.h"
#include "frontend/video/frame/host_frame.h"
#include "frontend/netplay/netplay_frame_glue.h"
#include "frontend/netplay/netplay_glue.h"
#include "frontend/netplay_frame/netplay_frame_steps.h"
#include "frontend/video/osd/host_osd.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/video/settings/video_settings.h"
#include "input/gamepad/host_devices.h"
#include "input/gamepad/input_settings.h"
#include "input/pad/mod_controller_source.h"
#include "input/pad/mod_pad_transform.h"
#include "input/pad/pad_capture.h"
#include "platform/runtime_paths.h"
#include "platform/text.h"
#include "frontend/boot/soft_exit.h"
#include "frontend/session_globals.h"
#include "frontend/code/code_overlay_worker.h"
#include "frontend/code/text_image_guard.h"
#include "frontend/settings/player_settings.h"
#include "frontend/vr/vr_ready_report.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_precision.h"
#include "gpu/gpu_widescreen.h"
#include "gte/pgxp_session.h"
#include "input/input_session.h"
#include "input/mod_input_api.h"
#include "input/mouse/local_mouse.h"
#include "launcher/launcher_warning.h"
#include "mods/mod_disc_content.h"
#include "mods/mod_services.h"
#include "mods/mod_netplay.h"
#include "mods/netplay/netplay_plans.h"
#include "mods/runtime/activation.h"
#include "mods/runtime/guest_memory.h"
#include "mods/runtime/plan_commit.h"
#include "mods/runtime/runtime_events.h"
#include "mods/runtime/savestate_scope.h"
#include "mods/timing/launch_timing.h"
#include "plugins/text_xlate.h"
#include "render/framegen/render_pass/render_pass.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_bios_hle.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_idle_skip.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_overrides.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_scheduler_run.h"
#include "runtime/include/psx_selectors.h"
#include "runtime/include/psx_timers.h"
#include "state/netplay/psx_netplay.h"
#include "state/netplay/netplay_exit_reason.h"
#include "state/netplay/psx_lobby_client.h"
#include "state/rewind/psx_rewind.h"
#include "state/savestate/savestate.h"
#include "state/selfcheck/psx_selfcheck.h"
#include "textures/mod_texture_banks.h"
#include "diag/switches.h"
#include "diag/log.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBiosResetVector = 0xBFC00000u;
constexpr uint32_t kBootStatusRegister = 0x00400000u;  // BEV: exception vectors in ROM
// Slots run from 0 to 11; parse_load_slot refuses anything higher.
constexpr int kSavestateSlots = 12;
// Sizes both the default watch list in arm_traces and the capacity given to the parser, so the two
// cannot drift apart.
constexpr int kMaxParityWatch = 6;
constexpr size_t kMaxPadDeviceName = 39;

// The boot CPU record: main's for the whole run (the exit handlers, the
// debug server and the self-check keep pointers to it).
CPUState s_boot_cpu;

// The error_code overload turns a missing or unreadable path into false where the other overload
// would throw.
bool regular_file(const fs::path &p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// ---- Disc roster and tray ------------------------------------------------

// The disc number the roster callbacks answer with.
const char *roster_selected_disc_path() { return cdrom_disc_roster_path(cdrom_disc_selected()); }
int roster_selected_disc_number() { return cdrom_disc_selected(); }

// The tray's view of the session. The hook updates it when a disc is inserted, and boot_and_run
// reads it after the run, so a swap made during play decides which disc the launcher is told
// about. It is static because the tray keeps a pointer to it.
struct DiscTrayContext {
  int current_disc = 0;
  std::string effective_disc;
  std::string resolved_disc;
  fs::path settings_path;
};
DiscTrayContext s_tray;

// After a disc was inserted: it becomes the session's disc and settings.toml's
// [disc] selected and path, so the next start opens it again.
void disc_tray_host_hook(void *context, int disc, const char *path) {
  auto *ctx = static_cast<DiscTrayContext *>(context);
  if (!ctx) return;
  ctx->current_disc = disc;
  // After a swap both paths name the inserted disc, even if they differed at boot because a mod's
  // private copy was mounted. A null path is stored as an empty one.
  ctx->effective_disc = ctx->resolved_disc = path ? path : "";
  record_inserted_disc(ctx->settings_path, disc, ctx->resolved_disc);
  char text[32];
  std::snprintf(text, sizeof text, "Disc %d inserted", disc);
  host_osd_push(text, 2500);
}

// ---- Mod plan --------------------------------------------------------------

bool commit_mod_plan(const fs::path &disc, bool netplay) {
  QuorvalenV4::HostLaunchTimingScope span(kLaunchRuntimeCommit);
  // The disc reader serves the committed plan's disc content from here on.
  mod_runtime_install_disc_hooks();
  std::string error;
  // Offline play has one kind of commit and its own message. Everything below is netplay, where
  // the kind depends on the mod profile, on content negotiation and on whether the match came from
  // a lobby.
  if (!netplay) {
    const bool ok = QuorvalenV4::mod_runtime_commit(disc, &error, true);
    span.set_ok(ok);
    if (ok) return true;
    psx_log("quorvalen: cannot launch with selected mods: %s\n", error.c_str());
    return false;
  }
  const PsxLobbyMatchCaps *caps = psx_lobby_match_caps();
  const bool lobby_match = caps && caps->present != 0;
  bool ok;
  if (psx_mod_netplay_profile()) {
    // In a lobby match the match's own size decides the aspect, not the local settings. A size of
    // 1920x1080 gives code 1, since 16 * 1080 and 9 * 1920 are both 17280.
    const int code = lobby_match ? netplay_aspect_code(caps->width, caps->height)
                                 : netplay_aspect_code(g_settings.video_aspect_num, g_settings.video_aspect_den);
    // A refused code falls back to 0, which apply_mod_session turns into 4:3.
    if (!psx_mod_netplay_set_aspect(code)) psx_mod_netplay_set_aspect(0);
    ok = QuorvalenV4::mod_runtime_commit_netplay(disc, &error);
  } else if (g_frontend.netplay_content_negotiation) {
    ok = lobby_match ? QuorvalenV4::mod_runtime_commit_for_netplay(disc, &error)
                     : QuorvalenV4::mod_runtime_commit_for_direct_netplay(disc, &error);
  } else {
    // With neither a netplay profile nor content negotiation, the plan is committed as a netplay
    // view; mod_session_reset later asks whether that view is active.
    ok = QuorvalenV4::mod_runtime_commit_netplay_view(disc, &error);
  }
  span.set_ok(ok);
  if (!ok)
    psx_log(
        g_frontend.netplay_content_negotiation ? "quorvalen: cannot apply netplay mods: %s\n"
        : "quorvalen: cannot clear mods for netplay: %s\n",
        error.c_str());
  return ok;
}

// The player's presentation values that a mod may take over, recorded
// before the session's plugins run. In force again when the session ends
// for the launcher, so that neither the launcher (which shows and saves the
// settings in force) nor the next session takes a mod's values for the
// player's. Beside the vsync, frame-interpolation, movie-skip and pacing
// values: the renderer and the display aspect (which the bezel,
// frame-interpolation and widescreen setters change) and player 1's pad
// mode (a mod's controller override), which the launcher would otherwise
// save into settings.toml as the player's own. Main thread.
struct ModBaseline {
  // mod_session_reset fills this struct by position, so a field added or moved here must be added
  // or moved in its initialiser too.
  int vsync = 0, frame_interpolation = 0, frame_interpolation_fps = 0, auto_skip_fmv = 0;
  double frame_period_ms = 0, guest_frame_period_ms = 0;
  int renderer = 0, aspect_num = 4, aspect_den = 3;
  int p1_pad_mode = 0;
};
ModBaseline s_mod_baseline;

// The load acceleration a mod selected, over the player's.// The load acceleration a mod selected, over the player's.
void apply_mod_load_acceleration() {
  SessionModValues &m = g_session.mod;
  // Negative means that no mod chose a speed, and nothing is touched. Zero is a real choice,
  // uncapped loading, and has to pass this test; 4 would mean four times the speed.
  if (m.mod_turbo_wall_multiplier < 0) return;
  settings_set(&SettingsInForce::turbo_loads_enabled, 1);
  m.turbo_load_wall_multiplier = m.mod_turbo_wall_multiplier;
  // The release frames are chosen separately: a negative value keeps the count already in force.
  if (m.mod_turbo_release_frames >= 0) m.turbo_load_release_frames = m.mod_turbo_release_frames;
  // Only a multiplier above 1 switches the audio sink on. Uncapped loading (0) and normal speed
  // (1) leave it as mod_session_reset set it from the configuration.
  if (m.mod_turbo_wall_multiplier > 1) frontend_set(&FrontendState::turbo_audio_sink_enabled, 1);
  if (m.mod_turbo_wall_multiplier)
    psx_log_out("quorvalen: mod selected %dx load acceleration (%d release frames)\n", m.mod_turbo_wall_multiplier,
                m.turbo_load_release_frames);
  else
    psx_log_out("quorvalen: mod selected uncapped load acceleration (%d release frames)\n",
                m.turbo_load_release_frames);
}

// Applies the committed plan to the session; false after printing why.
bool apply_mod_session(bool netplay, StartupConfig &kept) {
  // Installed before the plugins are activated, so that progress reported during activation
  // reaches the watchdog.
  mod_runtime_set_progress_hook(starvation_watchdog_heartbeat);
  // Has to come before activation: it clears the very values the plugins are about to set, and it
  // records the player's own values while they are still untouched.
  mod_session_reset(netplay, kept);

  // Banks and arenas outlive the session; what a plugin installed to serve
  // them does not.
  psx_mod_set_texture_bank_resolver(nullptr);
  psx_mod_set_texture_bank_batching(0);
  mod_runtime_activate_plugins();
  // Activation returns nothing and reports failure through this text; null or empty means that it
  // succeeded.
  if (const char *err = mod_runtime_activation_error(); err && err[0]) {
    psx_log("quorvalen: %s\n", err);
    return false;
  }
  func_override_install();
  if (!psx_mod_immediate_session_valid()) {
    psx_log("quorvalen: immediate-selector enhancements are offline-only\n");
    return false;
  }
  std::string scope, error;
  const bool scoped = QuorvalenV4::mod_runtime_savestate_scope(&scope, &error);
  if (!scoped || !savestate_set_content_scope(scope.c_str())) {
    // On failure the scope becomes "invalid" before the boot gives up, so the scope of an earlier
    // session does not stay in force.
    savestate_set_content_scope("invalid");
    psx_log("quorvalen: cannot establish save-state scope: %s\n", error.c_str());
    return false;
  }
  // Can only be asked here: mod_session_reset removed the old codec, so one that is active now was
  // installed by a plugin of this session.
  if (netplay && memcard_extension_codec_active()) {
    psx_log("quorvalen: selected mod uses extended memory cards, which are unsupported in netplay\n");
    return false;
  }
  if (netplay && psx_mod_netplay_profile()) {
    // The codes are those of netplay_aspect_code: 1 is 16:9, 2 is 21:9 and anything else is 4:3.
    switch (psx_mod_netplay_aspect()) {
      case 1: psx_mod_set_fixed_display_aspect(16, 9); break;
      case 2: psx_mod_set_fixed_display_aspect(21, 9); break;
      default: psx_mod_set_fixed_display_aspect(4, 3); break;
    }
  }
  apply_netplay_local_viewport_aspect(netplay ? 1 : 0);
  // Written into kept so that set_up_player1 picks the mod's pad mode up later in this boot.
  // mod_session_restore_baseline puts the player's mode back when the session ends for the
  // launcher.
  if (g_mod_controller_mode_override >= 0) kept.p1_pad_mode = g_mod_controller_mode_override;
  apply_mod_load_acceleration();
  return true;
}

// ---- Devices -------------------------------------------------------------------

void set_up_player1(const StartupConfig &kept, int launcher_device_choice, bool netplay) {
  PlayerInput &p1 = g_players[0];
  p1.device[0] = '\0';
  p1.pad_mode = kept.p1_pad_mode;
  const Player1Source src = player1_source_from_device(kept.p1_device);
  p1.source = src.source;
  std::snprintf(p1.device, sizeof p1.device, "%s", src.device.c_str());
  // The launcher's choice counts from 1 and the slot from 0: choice 3 gives slot 2. When the
  // launcher did not run the choice is 0, which gives -1.
  p1.device_slot = launcher_device_choice - 1;
  p1.last_instance_id = p1.device_slot;  // the launcher's device: its instance id
  p1.deadzone = kept.pad_deadzone;
  // A netplay session gets its canonical pads here, so the local connection, analog and
  // configuration state below is not applied.
  if (netplay) {
    sio_netplay_canonicalize_session_pads(1);
    return;
  }
  const int mode = effective_player_mode_for_sio(&p1, 0);
  // The port also counts as connected when player 1 has no source but development input is
  // enabled.
  sio_set_pad_connected(0, (p1.source != kPsxInputSourceNone || dev_any_input_enabled()) ? 1 : 0);
  // Mode 1 starts the pad in analog mode, and mode 2 is the one that cannot enter configuration
  // mode. 0x80 is the middle of a byte-wide axis, so both sticks start centred.
  sio_set_pad_analog(0, mode == 1 ? 1 : 0, 0x80, 0x80, 0x80, 0x80);
  sio_set_pad_config_capable(0, mode != 2 ? 1 : 0);
}

// Resolves the path a second time just to explain the failure: the message adds the file that was
// really opened when it differs from the selected one, and the resolver's notice if it has one.
void warn_disc_not_mounted(const fs::path &effective) {
  std::string text =
      "The disc image was found and verified, but the CD-ROM drive could not mount it, so the game would boot with "
      "an empty drive.\n\nSelected:\n" +
      effective.string();
  const QuorvalenV4::DiscPathResolution r = QuorvalenV4::resolve_disc_path(effective);
  if (!r.mount_path.empty() && r.mount_path != effective) text += "\nMounted as:\n" + r.mount_path.string();
  if (!r.notice.empty()) text += "\n\n" + r.notice;
  text +=
      "\n\nIf this is a .cue, check that every FILE line it names exists next to it; selecting the .bin directly also "
      "works.";
  launcher_warning("Disc Could Not Be Mounted", text.c_str());
}

// The disc roster of a multi-disc game, mounted-disc callbacks for the mods.
void set_up_roster(const StartupConfig &kept, const fs::path &effective, int &current_disc) {
  // A game with one disc needs no roster: current_disc stays as the caller set it and no
  // mounted-disc callbacks are installed.
  if (kept.disc_roster.size() <= 1) return;
  std::vector<std::string> paths;
  std::vector<fs::path> normalised;
  for (const fs::path &p : kept.disc_roster) {
    normalised.push_back(normalize_disc_path_for_launch(p));
    paths.push_back(normalised.back().string());
  }
  // The pointers are taken in a second pass, once paths has stopped growing. A vector that
  // reallocates moves its strings and would leave earlier c_str() pointers dangling.
  std::vector<const char *> ptrs;
  for (const std::string &p : paths) ptrs.push_back(p.c_str());
  const int found = roster_index_for_disc(normalised, effective);
  // The index counts from 0 and disc numbers from 1, so the third entry is disc 3. A disc that is
  // not in the roster keeps the number passed in.
  const int number = found >= 0 ? found + 1 : current_disc;
  cdrom_disc_roster_set(ptrs.data(), static_cast<int>(ptrs.size()), number);
  // Read back from the drive, so that the tray and the save-state scope use the number the roster
  // itself reports.
  current_disc = cdrom_disc_selected();
  mod_runtime_set_mounted_disc_resolver(roster_selected_disc_path, roster_selected_disc_number);
}

// Returns the divisor for the drive: 0 stands for instant and 1 for normal speed. The match is
// exact and case-sensitive, so an empty or unknown text means normal speed.
int disc_speed_divisor(const std::string &text) {
  if (text == "instant") return 0;
  if (text == "4x") return 4;
  if (text == "2x") return 2;
  return 1;
}

// ---- Netplay start ---------------------------------------------------------------

// Peers with another guest cycle scale must not match: the scale's profile
// word is folded into the last 8 digits of the content fingerprint.
std::string guest_cycle_scale_fingerprint(std::string fp, uint32_t scale, bool batched) {
  // The word carries the scale in its low bits and the batch mode in bit 23: scale 2 gives
  // 6c000002 unbatched and 6c800002 batched. Scale 0 gives a zero word, and XOR with zero leaves
  // the digits as they are.
  const uint32_t profile = scale == 0 ? 0 : scale | (batched ? 0x6C800000u : 0x6C000000u);
  char word[9];
  std::snprintf(word, sizeof word, "%08x", profile);
  // With no 64-digit plan fingerprint, for example an empty one, a fixed base takes its place. Its
  // last eight digits are zero, so the fold leaves the profile word itself there.
  if (fp.size() != 64) fp = "0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c00000000";
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    // Turns a hex digit into its value; the OR with 0x20 makes letters lower case, so 'A' and 'a'
    // both give 10.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // XOR changes the fingerprint with the profile yet keeps its length and its hex form: digit
    // 'f' with word digit '6' gives 15 ^ 6 = 9.
    fp[56 + i] = kHex[(nibble(fp[56 + i]) ^ nibble(word[i])) & 0xF];
  }
  return fp;
}

// Returns false when the boot must end (exit code 1).
bool start_netplay(HostStartupOptions &opt, const fs::path &resolved_disc) {
  PsxNetplayConfig &cfg = opt.netplay;
  if (!resolved_disc.empty()) {
    const QuorvalenV4::NetplayDiscExpect expect = netplay_expect_for_disc(resolved_disc);
    const QuorvalenV4::DiscIdentity id = QuorvalenV4::identify_disc(
        resolved_disc, expected_serial_for_disc(resolved_disc, g_frontend.lnch_expected_serial), g_frontend.lnch_expected_crc,
        g_frontend.lnch_has_crc, false, &expect);
    // The fingerprint and the verdict are stored before the refusal below, so after a failed check
    // the frontend holds this disc's result and not an earlier one's.
    frontend_set(&FrontendState::session_disc_fp, id.toc_fingerprint);
    frontend_set(&FrontendState::session_netplay_disc_ok, id.netplay_ok && !id.toc_fingerprint.empty());
    psx_lobby_set_disc_fp(g_frontend.session_disc_fp.c_str());
    if (!g_frontend.session_netplay_disc_ok) {
      psx_log("quorvalen: netplay refused — disc mount not valid for online (%s)\n",
              !id.netplay_message.empty() ? id.netplay_message.c_str()
              : !id.error.empty()         ? id.error.c_str()
              : "TOC fingerprint missing or policy failed");
      return false;
    }
  }
  // Also reached when no disc path was given. The block above is skipped then, and whatever the
  // frontend already holds about the disc decides.
  if (!g_frontend.session_netplay_disc_ok || g_frontend.session_disc_fp.empty()) {
    psx_log(
        "quorvalen: netplay refused — no verified disc TOC fingerprint (mount the supported .cue dump)\n");
    return false;
  }
  if (!cfg.bind[0]) {
    psx_log("quorvalen: netplay refused — empty bind (bind='%s' peer='%s' session=%u)\n", cfg.bind,
            cfg.peer, cfg.session_id);
    return false;
  }
  cfg.input_player = 0;
  cfg.slots = 1;
  netplay_frame_steps_reset();
  std::string content_fp;
  const PsxLobbyMatchCaps *caps = psx_lobby_match_caps();
  const bool lobby_match = caps && caps->present != 0;
  // The mod plan's fingerprint takes part only under content negotiation, and then only over LAN
  // or outside a lobby match. Otherwise the text stays empty unless the cycle scale below fills
  // it.
  if (g_frontend.netplay_content_negotiation && (cfg.transport == PSX_NET_TRANSPORT_LAN || !lobby_match))
    content_fp = QuorvalenV4::mod_runtime_session_plan_fp();
  // Scale 1 adds nothing, so peers at normal speed compare the plain plan fingerprint, or none at
  // all.
  if (const uint32_t scale = psx_guest_cycle_scale_config(); scale != 1) {
    content_fp = guest_cycle_scale_fingerprint(content_fp, scale, g_psx_gcs_batch != 0);
    psx_log_out("quorvalen: netplay requires guest_cycle_scale %u, batch profile %d on every peer\n", scale,
                g_psx_gcs_batch ? 1 : 0);
  }
  std::snprintf(cfg.content_fp, sizeof cfg.content_fp, "%s", content_fp.c_str());
  const int result = psx_netplay_start(&cfg);
  if (result == 0) {
    apply_netplay_local_viewport_aspect(1);
    const char *transport = psx_netplay_transport_name();
    psx_log_out("quorvalen: netplay transport=%s slot=%d input_player=%d delay=%d force_turn=%d bind=%s peer=%s "
                "session=%u\n",
                transport, cfg.slot, cfg.input_player, cfg.input_delay, cfg.force_turn ? 1 : 0, cfg.bind,
                std::strcmp(transport, "ice") == 0 ? "(ice)" : cfg.peer, cfg.session_id);
    return true;
  }
  // A failed start can still return true: for a session from the lobby the boot has to go on, so
  // that it reaches the teardown that leads back there.
  return netplay_start_failed(result, cfg);
}

// ---- BIOS plan, savestates, traces -------------------------------------------------

void plan_bios_kernel_calls(const StartupConfig &kept, bool netplay) {
  PsxBiosHlePlanRequest req{};
  // A variable that is set wins over the saved setting, even when its value switches the feature
  // off; the setting counts only when the variable is absent.
  req.kernel_calls = psx_env_value("PSX_BIOS_HLE") ? psx_switch("PSX_BIOS_HLE") : g_settings.bios_hle;
  req.keep_intro = psx_env_value("PSX_BIOS_HLE_KEEP_INTRO") ? psx_switch("PSX_BIOS_HLE_KEEP_INTRO")
                                                          : g_settings.bios_hle_keep_intro;
  req.fast_boot = g_settings.fast_boot;
  // Zero means that the loaded image has no such address. Kernel calls need the first anchor and
  // the boot skip needs the second; without them the plan below declines that part.
  req.has_deliver_anchor = psx_bios_image.deliver_event_ret != 0;
  req.has_shell_anchor = psx_bios_image.shell_entry_phys != 0;
  req.game_configured = kept.entry_pc != 0;
  // A netplay mod profile overrides both variables and settings with one fixed choice: fast boot,
  // no high-level kernel calls and no intro.
  if (netplay && psx_mod_netplay_profile()) {
    req.fast_boot = 1;
    req.kernel_calls = 0;
    req.keep_intro = 0;
  }
  PsxBiosHlePlan plan{};
  psx_bios_hle_plan(&plan, &req);
  const char *image_id = psx_bios_image.image_id ? psx_bios_image.image_id : "?";
  // A request the image cannot serve is not an error. The line tells the player, and the boot goes
  // on with the BIOS's own code for that part.
  if (plan.kernel_calls_unavailable)
    psx_log_out("quorvalen: bios_hle kernel-call tier unavailable on %s (no DeliverEvent anchor); kernel calls stay "
                "LLE\n",
                image_id);
  if (plan.boot_skip_unavailable)
    psx_log_out("quorvalen: BIOS boot-skip unavailable on %s (no shell entry anchor); playing the real intro\n",
                image_id);
  psx_bios_hle_configure(plan.kernel_calls ? 1 : 0, plan.boot_skip ? 1 : 0);
  psx_log_out("quorvalen: bios_backend=%s  bios_boot=%s  image=%s\n", psx_bios_hle_backend_name(),
              psx_bios_hle_boot_skip_enabled() ? "HLE (shell skipped)" : "LLE (real intro)", image_id);
}

void configure_savestates(const StartupConfig &kept, const PlayerSetup &setup, int current_disc) {
  // Without a configured game entry there are no save states and no rewind, and PSX_LOAD_SLOT is
  // not looked at.
  if (!kept.entry_pc) return;
  const bool builtin = psx_bios_image.bundled != 0;
  const PsxBiosBackend *bundled = qv::frontend::bios_backends::bundled();
  // Stays 0 when no bundled backend is linked or it carries no image.
  const uint32_t wordsum = bundled && bundled->image ? bundled->image->image_wordsum : 0;
  const uint32_t checksum = memory_get_bios_checksum();
  // Only games with several discs scope their states by disc; a single-disc game uses 0, whatever
  // number the session carries.
  savestate_set_disc_scope(kept.disc_roster.size() > 1 ? current_disc : 0);
  savestate_configure(setup.writable_state_dir.string().c_str(), checksum, kept.entry_pc,
                      builtin ? "openbios" : "scph1001", wordsum);
  psx_rewind_set_enabled(g_settings.rewind_enabled);
  psx_rewind_set_depth(g_settings.rewind_depth);
  psx_rewind_set_interval(g_settings.rewind_interval);
  psx_rewind_configure(checksum, kept.entry_pc);

  // Read last because a load can be staged only once the state directory and the game's identity
  // are configured.
  const char *text = psx_env_value("PSX_LOAD_SLOT");
  if (!text || !text[0]) return;
  const std::optional<int> slot = parse_load_slot(text);
  if (!slot) {
    psx_log_out("quorvalen: PSX_LOAD_SLOT=%s ignored (expected 0..%d)\n", text, kSavestateSlots - 1);
    // The report takes -1 for the slot here, as the text named no valid one.
    openxr_ready_record_load_request(-1, "state_load_request_invalid");
  } else if (psx_netplay_active()) {
    psx_log_out("quorvalen: PSX_LOAD_SLOT=%d ignored (use the save-state menu after netplay starts)\n", *slot);
    openxr_ready_record_load_request(*slot, "state_load_unavailable_netplay");
  } else if (savestate_request_load(*slot)) {
    psx_log_out("quorvalen: PSX_LOAD_SLOT=%d staged\n", *slot);
    openxr_ready_record_load_request(*slot, nullptr);
  } else {
    psx_log_out("quorvalen: PSX_LOAD_SLOT=%d could not be staged\n", *slot);
    openxr_ready_record_load_request(*slot, "state_load_request_refused");
  }
}


// The parity switch arms the device-event trace as well; PSX_DEVTRACE arms that trace alone.
void arm_traces() {
  const bool parity = psx_switch("PSX_PARITY_TRACE");
  if (parity) {
    const uint32_t tcb = env_hex_or_default("PSX_PARITY_TCB", 0xA000E35Cu);
    const uint32_t trigger = env_hex_or_default("PSX_PARITY_TRIGGER", 0x800CD3F8u);
    uint32_t watch[kMaxParityWatch] = {0x801FEB78u, 0x8006D9ACu, 0x800CD3F8u, 0x800CD3FCu, 0x800CD404u, 0x800200F4u};
    int count = kMaxParityWatch;
    // A list from the environment replaces the defaults as a whole: two addresses overwrite the
    // first two entries and make count 2, so the four defaults left behind them are not watched.
    if (const char *v = psx_env_value("PSX_PARITY_WATCH"); v && v[0]) count = parse_parity_watch(v, watch, kMaxParityWatch);
    parity_trace_config(tcb, trigger, 0x88, 0, watch, count);
    parity_trace_arm(1);
    psx_log_out("quorvalen: parity trace ARMED tcb=0x%08X trigger=0x%08X (%d watch)\n", tcb, trigger, count);
  }
  if (parity || psx_switch("PSX_DEVTRACE")) {
    device_trace_arm(1);
    psx_log_out("quorvalen: device-event trace ARMED\n");
  }
}

}  // namespace

// The file beside the executable wins over one in the working directory. With neither, the path is
// empty and prepare_cpu passes null to the key map loader.
fs::path config_ini_file(const fs::path &exe_dir) {
  if (regular_file(exe_dir / "config.ini")) return exe_dir / "config.ini";
  if (regular_file("config.ini")) return "config.ini";
  return {};
}

// ---- Rules ---------------------------------------------------------------------------

Player1Source player1_source_from_device(const std::string &text) {
  // Keywords are compared in lower case with the blanks trimmed, so " Keyboard " is the keyboard.
  // Any other text is taken as a device name: it keeps its own case, because the result is cut
  // from the trimmed copy, and is limited to 39 bytes.
  const std::string trimmed = qv::platform::trim_copy(text);
  const std::string lower = qv::platform::lower_ascii(trimmed);
  if (lower.empty() || lower == "none") return {kPsxInputSourceNone, {}};
  if (lower == "keyboard") return {kPsxInputSourceKeyboard, {}};
  if (lower == "auto" || lower == "gamepad" || lower == "controller") return {kPsxInputSourceGamepad, {}};
  return {kPsxInputSourceGamepad, trimmed.substr(0, kMaxPadDeviceName)};
}

std::optional<int> parse_load_slot(const char *text) {
  if (!text || !text[0]) return std::nullopt;
  int value = 0;
  for (const char *p = text; *p; ++p) {
    // Signs, blanks and letters refuse the whole text, so "-1" and "3a" name no slot, while
    // leading zeros are harmless: "07" is slot 7.
    if (*p < '0' || *p > '9') return std::nullopt;
    value = value * 10 + (*p - '0');
    // Testing inside the loop also prevents overflow: a long run of digits is refused as soon as
    // the value reaches 12, before it can grow past an int.
    if (value >= kSavestateSlots) return std::nullopt;
  }
  return value;
}

int parse_parity_watch(const char *text, uint32_t *out, int capacity) {
  int count = 0;
  const char *p = text;
  while (p && *p && count < capacity) {
    const char *comma = std::strchr(p, ',');
    const std::string item(p, comma ? static_cast<size_t>(comma - p) : std::strlen(p));
    // Blank items are skipped without using up a place. Base 0 takes 0x as hexadecimal, a leading
    // 0 as octal and the rest as decimal: "0x10,,16" stores 16 twice and returns 2. Text that is
    // no number is stored as 0.
    if (!qv::platform::trim_copy(item).empty()) out[count++] = static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 0));
    // Without a further comma p becomes null and ends the loop. Items beyond the capacity are left
    // unread.
    p = comma ? comma + 1 : nullptr;
  }
  return count;
}

int netplay_aspect_code(int width, int height) {
  // Needed beyond plain sanity: 0 by 0 would satisfy the first comparison below and count as 21:9.
  if (width <= 0 || height <= 0) return 0;
  // Ratios are compared by cross-multiplying, exactly and without division. 2560x1080 is therefore
  // not 21:9, since 9 * 2560 is 23040 and 21 * 1080 is 22680, and it ends as code 0.
  if (9 * width == 21 * height) return 2;
  if (16 * height == 9 * width) return 1;
  return 0;
}

uint32_t env_hex_or_default(const char *name, uint32_t fallback) {
  return static_cast<uint32_t>(psx_env_int(name, fallback));
}

// The result says whether the boot goes on, not whether netplay runs. A direct session returns
// false and ends with exit code 1; a lobby session asks for the soft exit and returns true, and
// boot_and_run then takes it to the lobby teardown.
bool netplay_start_failed(int result, const PsxNetplayConfig &cfg) {
  // The netplay interface names no system error; the line has room for one.
  char reason[192] = "";
  const char *system_error = "";
  netplay_start_failure_text(result, 0, cfg.bind, cfg.peer, 0, 0, nullptr, reason, sizeof reason);
  psx_log("quorvalen: netplay start failed (%d) — %s%s%s%s (slot=%d bind=%s peer=%s)\n", result, reason,
          system_error[0] ? " [system: " : "", system_error, system_error[0] ? "]" : "", cfg.slot, cfg.bind,
          cfg.peer);
  if (!g_session.netplay_from_lobby) return false;
  // Back to the lobby as any netplay exit goes: its origin, the session's
  // shutdown and the line; the boot goes on and leaves for the teardown.
  netplay_soft_exit("netplay_start_failed");
  return true;
}

// ---- The mod session ---------------------------------------------------------------

void mod_session_reset(bool netplay, const StartupConfig &kept) {
  // -1 means that no mod overrides the pad mode; apply_mod_session copies only values from 0 up.
  g_mod_controller_mode_override = -1;
  mod_controller_source_reset();
  mod_pad_transform_reset();
  psx_mod_controller_policy_reset();
  g_direct_shortcut_allowed = 0;
  g_mod_rumble = PsxModRumble{};
  g_p1_claimed_buttons = 0;
  psx_rewind_set_title_blocked(0);
  savestate_set_title_blocked(0);

  // The sink goes back to the configured choice, because an earlier session's mod may have
  // switched it on.
  frontend_set(&FrontendState::turbo_audio_sink_enabled, g_settings.turbo_audio_sink_config_enabled);
  g_session.mod = SessionModValues{};  // also no native vblank rate, no mod texture filter, blend and source 0
  // Turbo loading starts each session switched off; apply_mod_load_acceleration turns it on if a
  // mod asks for it.
  settings_set(&SettingsInForce::turbo_loads_enabled, 0);

  psx_mod_internal_resolution_reset();
  memcard_set_extension_codec(nullptr, nullptr);
  psx_local_mouse_clear();
  psx_keybinds_clear_session_players();

  // These are still the player's values in a later session as well: mod_session_restore_baseline
  // put them back when the previous one ended for the launcher. Without that, this would record
  // what the last mod left.
  s_mod_baseline = ModBaseline{g_settings.video_vsync,
                               g_settings.frame_interpolation,
                               g_settings.frame_interpolation_fps,
                               g_settings.auto_skip_fmv,
                               g_frame_period_ms,
                               g_guest_frame_period_ms,
                               g_settings.video_renderer,
                               g_settings.video_aspect_num,
                               g_settings.video_aspect_den,
                               kept.p1_pad_mode};
  gr_set_texture_filter(g_settings.video_texfilter);

  frontend_set(&FrontendState::ws_adaptive_view, 0);
  frontend_set(&FrontendState::ws_adaptive_max_num, 16);
  frontend_set(&FrontendState::ws_adaptive_max_den, 9);
  gpu_ws_set_auto_ui_proportional(g_frontend.ws_auto_ui_proportional_cfg);
  // Null predicates drop the callbacks of the previous session's plugins, which must not be asked
  // about this session's scenes.
  psx_mod_set_world_scene_predicate(nullptr);
  gpu_ws_set_native_scene_predicate(nullptr);
  psx_mod_set_retained_scene_predicate(nullptr);
  psx_mod_set_native_wide_projection_correction(0);
  gpu_ws_set_adaptive_backdrop_preload(0);
  psx_mod_set_draw_distance_clamp(0);
  psx_mod_immediate_reset();
  psx_mod_set_guest_cycle_scale_gate(0);
  frontend_set(&FrontendState::bezel_path, {});
  psx_pgxp_session_reset();
  render_pass_reset_session();

  // Both conditions count: an active netplay view matters only in a session that is really
  // netplay.
  gpu_ws_set_local_view_only(netplay && QuorvalenV4::mod_runtime_netplay_view_active() ? 1 : 0);
  // Follows psx_mod_immediate_reset above and tells the selectors whether this session is netplay.
  // apply_mod_session asks after activation whether what the plugins selected is allowed.
  psx_mod_immediate_begin_session(netplay ? 1 : 0);
}

// Run only on the way back to the launcher; a boot that ends the process leaves the values alone.
// It undoes what was changed after the baseline was taken, including a renderer given on the
// command line and the movie skip that netplay turns off.
void mod_session_restore_baseline(StartupConfig &kept) {
  const ModBaseline &b = s_mod_baseline;
  settings_set(&SettingsInForce::video_vsync, b.vsync);
  settings_set(&SettingsInForce::frame_interpolation, b.frame_interpolation);
  settings_set(&SettingsInForce::frame_interpolation_fps, b.frame_interpolation_fps);
  settings_set(&SettingsInForce::auto_skip_fmv, b.auto_skip_fmv);
  g_frame_period_ms = b.frame_period_ms;
  g_guest_frame_period_ms = b.guest_frame_period_ms;
  settings_set(&SettingsInForce::video_renderer, b.renderer);
  settings_set(&SettingsInForce::video_aspect_num, b.aspect_num);
  settings_set(&SettingsInForce::video_aspect_den, b.aspect_den);
  kept.p1_pad_mode = b.p1_pad_mode;
  g_mod_controller_mode_override = -1;
}

// ---- The road -------------------------------------------------------------------------

namespace {

// What the phases of one boot share.
struct BootRoad {
  bool netplay = false;
  fs::path exe_dir;
  fs::path resolved_disc;   // the disc the player chose
  fs::path effective_disc;  // the one mounted (a mod's private copy may stand in)
  fs::path bios;
  // Counts from 1, as the roster and the tray do.
  int current_disc = 1;
};

// The disc, the mod session, the command line's overrides and the BIOS;
// false after printing why the boot cannot go on.
bool choose_media(HostStartupOptions &opt, StartupConfig &kept, PlayerSetup &setup, const char *argv0,
                  BootRoad &road) {
  {
    QuorvalenV4::HostLaunchTimingScope span(kLaunchOverlayJoin);
    // The worker has to finish before anything below runs. The braces end the timing span here,
    // and a failure leaves it without its success mark.
    if (const std::optional<std::string> failure = overlay_worker_join()) {
      psx_log("quorvalen: overlay cache init failed: %s\n", failure->c_str());
      return false;
    }
    span.set_ok(true);
  }
  road.resolved_disc = setup.disc_path;
  // A disc is looked for only if the command line, a game.toml or the saved setup gives a reason
  // to. Finding none is fatal only with a game.toml; otherwise the BIOS can start with an empty
  // drive.
  if (opt.disc || opt.game_toml || !setup.disc_path.empty()) {
    road.resolved_disc = resolve_disc_for_runtime(setup.disc_path, opt.disc ? opt.disc->c_str() : nullptr,
                                                  kept.game_id, argv0);
    if (road.resolved_disc.empty() && opt.game_toml) {
      psx_log("quorvalen: no disc image selected; exiting.\n");
      return false;
    }
  }

  // The plan is committed before the session is applied, as the plugins activated there and the
  // effective disc asked for below both come from the committed plan.
  if (!commit_mod_plan(road.resolved_disc, road.netplay)) return false;
  if (!apply_mod_session(road.netplay, kept)) return false;
  text_xlate_set_language(kept.language.c_str());

  // Placed after the mods so that the command line wins over a renderer they chose, and before
  // configure_boot_video. Values outside 0 to 2 leave the choice as it is.
  if (opt.renderer_request >= 0 && opt.renderer_request <= 2) settings_set(&SettingsInForce::video_renderer, opt.renderer_request);
  if (opt.window_title) kept.window_title = *opt.window_title;
  if (opt.memcard_dir) {
    // Save states move along with the cards, since both use this directory. Clearing the two card
    // paths makes mount_memory_cards pass null for them, so files chosen earlier no longer apply.
    setup.writable_state_dir = QuorvalenV4::host_resolve(road.exe_dir, fs::path(*opt.memcard_dir)).lexically_normal();
    setup.card1.clear();
    setup.card2.clear();
  }

  road.bios = resolve_bios_for_runtime(opt.bios_path, argv0, opt.bios_chosen);
  if (road.bios.empty()) {
    psx_log("quorvalen: no BIOS selected; exiting.\n");
    return false;
  }

  road.effective_disc = road.resolved_disc;
  // resolved_disc keeps the player's own choice for the settings, the tray and netplay, while the
  // drive is given the mod's copy.
  if (const fs::path derived = QuorvalenV4::mod_runtime_effective_disc_path(); !derived.empty()) {
    road.effective_disc = derived;
    psx_log_out("quorvalen: stock disc remains %s; mounting private mod cache %s\n",
                road.resolved_disc.string().c_str(), derived.string().c_str());
  }
  return true;
}

// The session's bookkeeping and the execution core's counters start afresh.
void reset_session(const BootRoad &road, int &session) {
  g_session.video_boot_valid = false;
  {
    // The two applied-resolution values are guarded by this mutex, so they are reset under it as a
    // pair.
    std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
    g_session.video_res_applied_ss = 1000;
    g_session.video_res_applied_ir = 0;
  }
  g_video_res_live_failed.exchange(0);
  g_video_res_live_capable.exchange(0);
  // The generation skips 0 when the counter wraps, so 0 never marks a session.
  if (++g_session.openxr_ready_execution_generation == 0) g_session.openxr_ready_execution_generation = 1;
  // Drops the previous session's callbacks. set_up_roster installs them again only for a game with
  // several discs, so a single-disc game would otherwise inherit them.
  mod_runtime_set_mounted_disc_resolver(nullptr, nullptr);
  psx_disc_tray_reset_session();
  // Becomes 1 on the first boot that gets this far, and mount_memory_cards relies on that to
  // register its exit handlers once.
  ++session;

  psx_log_out("quorvalen runtime: loading BIOS from %s%s\n", road.bios.string().c_str(), "");
  psx_cycles_reset_for_boot();
  starvation_ring_reset();
  // Each run of the guest counts its host frames from 1.
  s_frame_count = 0;
  frame_diag_new_run();
  present_session_reset();
  host_frame_session_reset();
  psx_bios_threads_reset_for_boot();
  psx_netplay_cold_reset();
  g_debug_current_func_addr = 0;
  g_debug_last_store_pc = 0;
  // A run that ended inside nested calls could leave these depths above zero, and the next run
  // would then start as if it were already nested.
  g_call_unit_depth = 0;
  g_psx_dispatch_depth = 0;
}

// Memory with the BIOS, the boot video, the devices, player 1, the disc and
// its tray; false after printing why.
bool bring_up_console(const StartupConfig &kept, const PlayerSetup &setup, const LauncherOutcome &launcher,
                      BootRoad &road) {
  if (!validate_bios_for_launch(road.bios)) {
    psx_log("quorvalen: BIOS activate failed for %s%s\n", road.bios.string().c_str(), "");
    return false;
  }
  // Loads the BIOS image, so it comes before the parts that read the image's checksum and anchors.
  if (!memory_init(road.bios.string().c_str())) {
    psx_log("FATAL: %s\n", memory_init_error());
    return false;
  }

  // The renderer and the aspect are settled by now: settings, mods and command line have all had
  // their say.
  if (!configure_boot_video(road.netplay)) return false;

  dma_init();
  mdec_init();
  timers_init();
  interrupts_init();
  sio_init();
  psx_event_step_conservative_env_init();
  // Comes after sio_init because it sets the state of that port's pads. The launcher's device
  // choice counts only if the launcher was shown.
  set_up_player1(kept, launcher.ran ? launcher.p1_device_choice : 0, road.netplay);

  spu_shadow_set_enabled(g_settings.audio_spu_hq);
  if (g_settings.audio_spu_hq) psx_log_out("quorvalen: SPU float-shadow enabled (verified-enhancement)\n");
  spu_init();

  const fs::path &disc = road.effective_disc;
  cdrom_init(disc.empty() ? nullptr : disc.string().c_str());
  // An empty path means an empty drive and is allowed. Only a disc that was named and did not
  // mount stops the boot, since the game would otherwise start without it.
  if (!disc.empty() && !cdrom_has_disc()) {
    warn_disc_not_mounted(disc);
    return false;
  }

  // An unset selection (0) means disc 1.
  road.current_disc = setup.disc_selected > 0 ? setup.disc_selected : 1;
  set_up_roster(kept, disc, road.current_disc);
  // Filled after set_up_roster, which may have corrected the disc number, and before the hook is
  // installed, so the hook finds complete data.
  s_tray.current_disc = road.current_disc;
  s_tray.effective_disc = disc.string();
  s_tray.resolved_disc = road.resolved_disc.string();
  s_tray.settings_path = settings_toml_path(road.exe_dir);
  psx_disc_tray_set_host_hook(disc_tray_host_hook, &s_tray);
  psx_runtime_menu_init();

  for (const auto &route : kept.warm_cd_routes) {
    cdrom_register_warm_route(route.arm_lba, route.lbas.data(), static_cast<int>(route.lbas.size()),
                              route.instant_max_per_frame);
    psx_log_out("quorvalen: warm CD route armed at LBA %d (%zu entries, %d sectors/frame)\n", route.arm_lba,
                route.lbas.size(), route.instant_max_per_frame);
  }
  return true;
}

// The running game's serial and video standard, its text guard, disc
// patches and disc speed.
void set_up_running_game(const HostStartupOptions &opt, const StartupConfig &kept, const BootRoad &road) {
  const fs::path &disc = road.effective_disc;
  bool pal = false;
  // The game's own RAM guards apply only while that game runs: the disc's
  // serial names it, or the game.toml's id when no disc says.
  std::string running_serial = kept.game_id;
  if (!disc.empty()) {
    // Identifies the disc that is mounted, which may be a mod's copy, and passes no netplay
    // expectation; start_netplay checks the player's own disc separately.
    const QuorvalenV4::DiscIdentity id =
        QuorvalenV4::identify_disc(disc, g_frontend.lnch_expected_serial, g_frontend.lnch_expected_crc,
                                   g_frontend.lnch_has_crc, false, nullptr);
    // Without a disc, or with any other region, the console powers on in the non-PAL mode.
    pal = id.region == "PAL";
    if (!id.serial.empty()) {
      psx_log_out("quorvalen: disc region %s (serial %s)\n", id.region.c_str(), id.serial.c_str());
      running_serial = id.serial;
    }
  }
  memory_set_game_serial(running_serial.empty() ? nullptr : running_serial.c_str());
  gpu_set_power_on_video_mode(pal ? 1 : 0);
  // Follows the power-on mode because the host's pacing is derived from the standard just set.
  sync_guest_cadence_to_video_standard();

  if (opt.game_toml) arm_text_image_guard(kept.game_exe.string().c_str(), kept.load_address, disc.string().c_str());
  mod_runtime_enable_disc_patches();

  int divisor = disc_speed_divisor(kept.disc_speed);
  // A mod's divisor wins over the configured speed. The test is for 0 and up because 0 means
  // instant, and a negative value means that no mod chose one.
  if (g_session.mod.mod_disc_speed_divisor >= 0) divisor = g_session.mod.mod_disc_speed_divisor;
  cdrom_set_game_speed(divisor);
  // The mod's rate comes first, then the configured one; with neither above zero, the drive keeps
  // the rate it has.
  if (g_session.mod.mod_disc_instant_rate > 0)
    cdrom_set_instant_rate(g_session.mod.mod_disc_instant_rate);
  else if (kept.instant_max_per_frame > 0)
    cdrom_set_instant_rate(kept.instant_max_per_frame);
  if (divisor != 1)
    psx_log_out("quorvalen: disc speed divisor=%d (applied post-BIOS, instant budget %d/frame)\n", divisor,
                cdrom_get_instant_rate());
}

// The memory cards, and on the first boot the exit handlers that save them.
void mount_memory_cards(const StartupConfig &kept, const PlayerSetup &setup, int session) {
  // Held in named strings so that the pointers placed in slots stay valid through the call below.
  const std::string card1 = setup.card1.string(), card2 = setup.card2.string();
  const PsxMemcardSlots slots{card1.empty() ? nullptr : card1.c_str(), setup.p1_enabled ? 1 : 0,
                              card2.empty() ? nullptr : card2.c_str(), setup.p2_enabled ? 1 : 0};
  memcard_init_slots(setup.writable_state_dir.string().c_str(), &slots);
  // A card file left out or never written is the player's: say which, and why.
  for (int slot = 0; slot < 2; ++slot)
    if (const char *note = memcard_bind_note(slot); note[0]) psx_log(QV_LOG_WARNING "%s\n", note);

  // Exit handlers pile up: registering them in each session would flush the cards and save the
  // options once more for every return to the launcher.
  if (session == 1) {
    // Exit handlers run in reverse order: game options first, then the cards.
    std::atexit(memcard_flush_all);
    std::atexit(game_options_save_now);
    soft_exit_arm();
    register_diag_sources();  // before the watchdog reads them, and before the CPU is bound
    freeze_heartbeat_start("psx-runtime");
  }
  if (kept.entry_pc) fntrace_set_game_range(kept.entry_pc, 0);
}

// The boot CPU at the BIOS reset vector, with everything that keeps a
// pointer to it, the key map and the savestates.
CPUState &prepare_cpu(const StartupConfig &kept, const PlayerSetup &setup, const BootRoad &road) {
  psx_icache_reset();
  CPUState &cpu = s_boot_cpu;
  // Clears what the previous session left in the record. Everything below writes into it,
  // callbacks included, so the clear has to stay first.
  std::memset(&cpu, 0, sizeof cpu);
  cpu.pending_load_reg = PSX_NO_REG;
  memory_install_callbacks(&cpu);
  // Reads the anchors of the loaded BIOS image, so it relies on bring_up_console having activated
  // one.
  plan_bios_kernel_calls(kept, road.netplay);
  cpu.pc = kBiosResetVector;
  cpu.cop0[PSX_COP0_SR] = kBootStatusRegister;
  // GTE data register 31 reads as the leading-sign count of register 30:
  // 32 for the 0 it holds at power-on. Kept in that form, a restored
  // machine and a running one digest alike.
  cpu.cop2_data[31] = 32;

  const fs::path keymap = config_ini_file(road.exe_dir);
  host_keymap_load(keymap.empty() ? nullptr : keymap.string().c_str());
  configure_savestates(kept, setup, road.current_disc);

  psx_netplay_bind_guest_saves();
  // Memory and interrupts get pointers to the live registers, not copies. The record must
  // therefore stay at one address for as long as they run, which its static storage ensures.
  memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
  psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
  debug_server_set_cpu(&cpu);
  debug_commands_install();  // the table is complete although nothing starts the server
  psx_netplay_bind_cpu(&cpu);
  psx_selfcheck_init(&cpu, memory_get_bios_checksum(), kept.entry_pc);

  psx_log_out("quorvalen runtime: executing from PC=0x%08X\n", cpu.pc);
  psx_log_out("quorvalen: thread scheduler = %s (PSX_HLE_SCHEDULER)\n",
              psx_hle_scheduler_enabled() ? "HLE (deterministic TCB)" : "LLE (host fibers)");
  arm_traces();
  return cpu;
}

// Netplay's first admit and its lockstep settings; false when the player
// went back to the lobby meanwhile.
bool arm_netplay_lockstep() {
  // A window close pressed while the boot ran must not end the session at
  // its first frame: the admission waits for the peer.
  SDL_PumpEvents();
  // The pump above moves waiting window events into the queue first, as a flush removes only what
  // is already queued.
  SDL_FlushEvent(SDL_QUIT);
  psx_log_out("quorvalen: netplay waiting for peer START + tick-0 admit…\n");
  netplay_barrier_admit(-1);
  // The player may have gone back to the lobby during the wait; none of the lockstep settings
  // below is applied then.
  if (psx_return_to_lobby_requested()) return false;
  // The flag has to be set before apply_present_cadence runs, which puts the new pacing into
  // force.
  g_session.netplay_vsync_forced_off = 1;
  apply_present_cadence();
  // Only the value 1 is switched off; any other value stays as it is.
  if (g_idle_skip_enabled == 1) {
    g_idle_skip_enabled = 0;
    psx_log_out("quorvalen: netplay — idle_skip forced off\n");
  }
  // The player's own choice is in the mod baseline and returns with it when the session ends for
  // the launcher.
  settings_set(&SettingsInForce::auto_skip_fmv, 0);
  psx_log_out("quorvalen: netplay lockstep armed (sim_tick=%u, vsync off)\n", psx_netplay_sim_tick());
  return true;
}

}  // namespace

// Runs one whole session and says how it ended: the exit code, whether the launcher should open
// again, and in that case which disc it should show.
SessionEnd boot_and_run(HostStartupOptions &opt, StartupConfig &kept, PlayerSetup &setup, const char *argv0,
                        const LauncherOutcome &launcher) {
  // Lives across calls, so a second session in the same process is told from the first.
  static int s_session = 0;
  BootRoad road;
  road.netplay = opt.netplay.enabled != 0;
  road.exe_dir = exe_dir_from_argv(argv0);
  // Exit code 1 without a return to the launcher; the baseline is not restored here, as the
  // process is about to end.
  const auto failed = [] { return SessionEnd{1, false, {}, 0}; };
  // Back to the launcher: the session's teardown has run; what the player
  // sees next is the disc the drive held.
  const auto to_launcher = [&](int code) {
    mod_session_restore_baseline(kept);
    // Taken from the tray and not from road, because road still names the disc the session started
    // with.
    SessionEnd end{code, true, s_tray.resolved_disc, s_tray.current_disc};
    // Number 0 tells the launcher that the game has no roster to choose from.
    if (kept.disc_roster.size() <= 1) end.disc_number = 0;
    return end;
  };

  if (!choose_media(opt, kept, setup, argv0, road)) return failed();
  reset_session(road, s_session);
  if (!bring_up_console(kept, setup, launcher, road)) return failed();
  set_up_running_game(opt, kept, road);
  mount_memory_cards(kept, setup, s_session);

  HostIoContext io;
  io.program_path = argv0 ? argv0 : "";
  io.window_title = kept.window_title;
  io.pad_deadzone = kept.pad_deadzone;
  io.p1_deadzone_override = kept.p1_deadzone_override;
  io.netplay = road.netplay;
  if (!host_io_bring_up(io)) return failed();
  // Netplay is started with the player's own disc and not a mod's copy, so the fingerprint sent to
  // the peers describes the disc itself.
  if (road.netplay && !start_netplay(opt, road.resolved_disc)) return failed();

  CPUState &cpu = prepare_cpu(kept, setup, road);
  // Skipped when the start failed, as no netplay is active then; the next line catches that case.
  if (psx_netplay_active() && !arm_netplay_lockstep()) return to_launcher(lobby_teardown());
  // Catches a failed start from the lobby, whose soft exit asked for the return. The guest has not
  // run yet, so only the lobby teardown is needed.
  if (psx_return_to_lobby_requested() && g_session.netplay_from_lobby) return to_launcher(lobby_teardown());
  bool back = false;
  // back is set by the run when the session ended for the launcher; otherwise the code becomes the
  // exit code of the process.
  const int code = run_guest_and_shut_down(cpu, &back);
  return back ? to_launcher(code) : SessionEnd{code, false, {}, 0};
}
