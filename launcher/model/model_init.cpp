// launcher/model/model_init.cpp — building the model from the host's
// records, committing it back, page changes, restoring the factory settings
// and the disc and content queries.
//
// Index: shared helpers; the host copy; settings normalisation; first-run
// state; launcher_model_init; commit; views and defaults; queries.
#include "launcher/model/launcher_model.h"

#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_bios.h"
#include "launcher/model/model_content.h"
#include "launcher/model/model_controls.h"
#include "launcher/model/model_internal.h"
#include "launcher/model/model_media.h"
#include "launcher/model/model_sidecars.h"
#include "platform/fs.h"

namespace qv::launcher::model {

// ---- Shared helpers -------------------------------------------------------------------------

bool file_opens(const char *path) {
  // The handle is closed at once, so a true answer says the path opened just now, not that a later
  // open will succeed.
  std::FILE *f = qv::platform::open_regular_file(path);
  if (!f) return false;
  std::fclose(f);
  return true;
}

// A directory, device or pipe answers true. An empty path or a failed stat answers false, so false
// does not prove that a regular file exists. Since stat follows links, a link to a regular file
// counts as regular.
bool names_special_file(const char *path) {
  struct stat st;
  return !empty(path) && ::stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

// The result points into the caller's string, or to a constant "" for null, so it lives only as
// long as that string. Both separators count: "a/b\c.bin" gives "c.bin", and a path ending in a
// separator gives "".
const char *file_name_part(const char *path) {
  if (!path) return "";
  const char *name = path;
  for (const char *p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

bool is_psx(const LauncherModel *m) { return launcher_model_profile_is(m, "psx"); }
bool disc_profile(const LauncherModel *m) { return m && m->profile && m->profile->media_kind == 1; }

// The clamp keeps the count usable as a bound for the per-button label tables that
// fill_label_tables walks. Without a profile the answer is 12.
int profile_button_count(const LauncherModel *m) {
  if (!m || !m->profile) return 12;
  return std::clamp(m->profile->pad_button_count, 0, kLauncherPadButtons);
}

// A CRC32 flag is enough by itself, while a hash list counts only with both a pointer and a
// nonzero count. The model is dereferenced unchecked here and in accepts_some_dump, so callers
// test it for null first.
bool states_expectation(const LauncherModel *m) {
  return m->host.has_expected_crc32 || (m->host.expected_sha256 && m->host.expected_sha256_count) ||
         (m->host.expected_sha1 && m->host.expected_sha1_count);
}

// A table of known dumps whose rows are all unaccepted answers false, the same as having no table.
bool accepts_some_dump(const LauncherModel *m) {
  if (!m->host.known_dumps) return false;
  for (int i = 0; i < m->host.known_dump_count; ++i)
    if (m->host.known_dumps[i].accepted) return true;
  return false;
}

// A value outside its set is replaced by the fixed default, not moved to the nearest entry. Both
// launcher_model_init (through normalise_settings) and launcher_model_restore_defaults rely on
// this, since restoring overwrites the settings that were already checked.
void normalise_rewind(VelderLauncherCSettings &s) {
  const auto kept = [](int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); };
  if (!kept(s.rewind_depth, kRewindDepths)) s.rewind_depth = 50;
  if (!kept(s.rewind_interval, kRewindIntervals)) s.rewind_interval = 15;
}

// No newline is added, so the format has to carry its own.
void log_line(const char *format, ...) {
  std::fputs("[launcher] ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}

}  // namespace qv::launcher::model

namespace {

using namespace qv::launcher::model;

// ---- The host copy ------------------------------------------------------------------------------

// The game record's yes/no fields, kept as 0/1.
int32_t VelderLauncherCGameInfo::*const kOfferedFlags[] = {
    &VelderLauncherCGameInfo::has_expected_crc32,
    &VelderLauncherCGameInfo::widescreen_offered,
    &VelderLauncherCGameInfo::msu1_offered,
    &VelderLauncherCGameInfo::input_sources_offered,
    &VelderLauncherCGameInfo::pad_modes_offered,
    &VelderLauncherCGameInfo::accessory_panel,
    &VelderLauncherCGameInfo::window_size_offered,
    &VelderLauncherCGameInfo::renderer_offered,
    &VelderLauncherCGameInfo::internal_resolution_offered,
    &VelderLauncherCGameInfo::antialiasing_offered,
    &VelderLauncherCGameInfo::texture_filter_offered,
    &VelderLauncherCGameInfo::screen_kind_offered,
    &VelderLauncherCGameInfo::frame_interpolation_offered,
    &VelderLauncherCGameInfo::spu_hq_offered,
    &VelderLauncherCGameInfo::skip_fmv_offered,
    &VelderLauncherCGameInfo::turbo_loads_offered,
    &VelderLauncherCGameInfo::bios_offered,
    &VelderLauncherCGameInfo::deadzone_steps,
    &VelderLauncherCGameInfo::aspect_row_offered,
    &VelderLauncherCGameInfo::bind_table_hidden,
    &VelderLauncherCGameInfo::mouse_offered,
    &VelderLauncherCGameInfo::integer_scale_offered,
    &VelderLauncherCGameInfo::hd_pack_offered,
    &VelderLauncherCGameInfo::zapper_offered,
    &VelderLauncherCGameInfo::solar_offered,
    &VelderLauncherCGameInfo::adaptive_view_offered,
    &VelderLauncherCGameInfo::netplay_present,
    &VelderLauncherCGameInfo::netplay_autostart,
    &VelderLauncherCGameInfo::setup_tools_first,
    &VelderLauncherCGameInfo::gyro_offered,
    &VelderLauncherCGameInfo::scaling_filter_offered,
    &VelderLauncherCGameInfo::affine_filter_offered,
    &VelderLauncherCGameInfo::prepare_step_offered,
    &VelderLauncherCGameInfo::build_after_prepare,
    &VelderLauncherCGameInfo::restart_after_build,
    &VelderLauncherCGameInfo::requires_build_output,
    &VelderLauncherCGameInfo::toolchain_offered,
    &VelderLauncherCGameInfo::perspective_texturing_offered,
    &VelderLauncherCGameInfo::rewind_offered,
    &VelderLauncherCGameInfo::vsync_offered,
    &VelderLauncherCGameInfo::setup_mode,
    &VelderLauncherCGameInfo::assist_tools_offered,
    &VelderLauncherCGameInfo::host_bindings,
    &VelderLauncherCGameInfo::identity_offered,
    &VelderLauncherCGameInfo::shader_offered,
    &VelderLauncherCGameInfo::fmv_filter_offered,
    &VelderLauncherCGameInfo::rom_patch_offered,
    &VelderLauncherCGameInfo::virtual_stylus_offered,
    &VelderLauncherCGameInfo::frame_blend_offered,
    &VelderLauncherCGameInfo::run_ahead_offered,
    &VelderLauncherCGameInfo::display_aspect_offered,
    &VelderLauncherCGameInfo::opened_in_game,
    &VelderLauncherCGameInfo::hotkeys_extra,
    &VelderLauncherCGameInfo::scanlines_offered,
    &VelderLauncherCGameInfo::host_persists_paths,
    &VelderLauncherCGameInfo::dynamic_resolution_offered,
    &VelderLauncherCGameInfo::render_threads_offered,
};

// The setup callbacks and texts count only in setup mode.
void clear_setup_fields(VelderLauncherCGameInfo &h) {
  h.prepare_disc = nullptr;
  h.prepare_button_label = h.prepare_note = nullptr;
  h.prepare_step_offered = 0;
  h.prepare_hint = h.prepare_disc_text = h.disc_ready_text = nullptr;
  h.prepare_disc_progress = h.rebuild = nullptr;
  h.build_after_prepare = h.restart_after_build = 0;
  h.rebuild_text = h.build_done_text = nullptr;
  h.optimize_fmv_playback = nullptr;
  h.optimize_fmv_text = h.optimize_fmv_done_text = nullptr;
  h.apply_fmv_timing = nullptr;
  h.fmv_timing_text = h.fmv_timing_done_text = nullptr;
  // Clearing toolchain_offered also steers settle_first_run into its early return, which marks the
  // toolchain ready and lets setup continue.
  h.requires_build_output = h.toolchain_offered = 0;
  h.toolchain_present = nullptr;
  h.ensure_toolchain = nullptr;
  h.toolchain_versions = nullptr;
  h.prepare_bios = nullptr;
  h.bios_prepare_title = h.bios_prepare_note = h.bios_prepare_button = h.bios_prepare_status = h.bios_ready_text =
      nullptr;
}

// Fills m->host and the fields derived from it. The record is copied shallowly: strings, tables
// and callbacks still belong to the host and must outlive the model. The later init steps read
// ranges and counts settled here, so this has to run before them.
void copy_host(LauncherModel *m, const VelderLauncherCGameInfo *info) {
  // Without a record, the rest of m->host keeps the zeros written by launcher_model_init, so the
  // offered features stay off. The equal limits pin fast forward to 2.
  if (!info) {
    m->host.title = "Unknown Game";
    m->host.region_label = "";
    m->host.content_noun = "ROM";
    m->host.player_slots = 2;
    m->player_slots = 2;
    m->direct_shortcut = -1;
    m->fast_forward_min = m->fast_forward_max = 2;
    return;
  }
  VelderLauncherCGameInfo &h = m->host;
  h = *info;
  if (!h.title) h.title = "Unknown Game";
  if (!h.region_label) h.region_label = "";
  if (!h.content_noun) h.content_noun = "ROM";
  for (int32_t VelderLauncherCGameInfo::*flag : kOfferedFlags) h.*flag = h.*flag ? 1 : 0;
  // Zero means the host stated no count and becomes 2, while a negative count is clamped to 1. The
  // profile may lower the result later in launcher_model_init.
  h.player_slots = h.player_slots == 0 ? 2 : std::clamp(h.player_slots, 1, kLauncherPlayers);
  m->player_slots = h.player_slots;
  h.fixed_pad_mode = std::clamp(h.fixed_pad_mode, 0, 2);
  h.accessory_ports = std::clamp(h.accessory_ports, 0, 4);
  h.assist_shortcut_count = std::clamp(h.assist_shortcut_count, 0, kLauncherAssistShortcuts);
  // The host counts shortcuts from 1 and the model from 0, with -1 for none. With four shortcuts,
  // 3 becomes 2, while 0 and 5 both become -1. The shortcut count must already be clamped at this
  // point.
  m->direct_shortcut =
      h.direct_shortcut >= 1 && h.direct_shortcut <= h.assist_shortcut_count ? h.direct_shortcut - 1 : -1;
  // A minimum below 1 becomes 2, and the maximum is raised to at least the minimum: 0 and 1 give 2
  // to 2, while 3 and 8 stay as they are. normalise_settings depends on this order of the two
  // limits.
  m->fast_forward_min = h.fast_forward_min < 1 ? 2 : h.fast_forward_min;
  m->fast_forward_max = std::max(m->fast_forward_min, h.fast_forward_max);
  // Netplay needs both the flag and the host's operations table. Otherwise lobby.ops stays null.
  m->netplay_enabled = h.netplay_present && h.netplay;
  m->lobby.ops = m->netplay_enabled ? h.netplay : nullptr;
  h.netplay_room_count = h.netplay_rooms ? std::clamp(h.netplay_room_count, 0, 16) : 0;
  // This must come before the toolchain test below, because it can switch toolchain_offered off.
  if (!h.setup_mode) clear_setup_fields(h);
  if (!h.toolchain_offered) {
    h.toolchain_present = nullptr;
    h.ensure_toolchain = nullptr;
    h.toolchain_versions = nullptr;
  }
  // The usable discs are the leading rows with a path.
  int discs = 0;
  // Counting stops at the first row without a path, so the paths "a", "", "c" give one disc and
  // the third row is ignored. The cap matters because the same index is used for the model's own
  // disc_paths and disc_labels.
  if (h.disc_roster)
    while (discs < std::min(h.disc_count, kLauncherMaxDiscs) && !empty(h.disc_roster[discs].path)) ++discs;
  // A null roster and a count of zero go together, in the model as well as in the host copy, so
  // testing either one is enough.
  m->disc_roster = discs ? h.disc_roster : nullptr;
  m->disc_count = discs;
  if (!discs) {
    h.disc_roster = nullptr;
    h.disc_count = 0;
  }
}

// ---- Settings normalisation -------------------------------------------------------------------

bool in_list(int value, std::initializer_list<int> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Needs copy_host to have run, since the room count, disc count and fast forward limits all come
// from there.
void normalise_settings(LauncherModel *m) {
  VelderLauncherCSettings &s = m->settings;
  const VelderLauncherCGameInfo &h = m->host;
  // An out-of-range room falls back to the first one instead of the nearest. With no rooms the
  // index is 0 as well.
  if (s.netplay_room < 0 || s.netplay_room >= h.netplay_room_count) s.netplay_room = 0;
  // The saved number counts from 1 and selected_disc from 0. With two discs, a saved 3 becomes 1
  // and a saved 0 becomes 0. With no discs the selection is -1.
  m->selected_disc = m->disc_count ? std::clamp(s.disc_number - 1, 0, m->disc_count - 1) : -1;
  normalise_rewind(s);
  // When patches are not offered, the saved path is wiped too, and launcher_model_commit hands
  // that emptied path back to the host. When they are offered, the switch stays on only with a
  // path to apply.
  if (!h.rom_patch_offered) {
    s.rom_patch_enabled = 0;
    s.rom_patch_path[0] = '\0';
  } else {
    s.rom_patch_enabled = s.rom_patch_enabled && s.rom_patch_path[0];
  }
  if (s.fast_forward_speed < m->fast_forward_min) s.fast_forward_speed = m->fast_forward_min;
  if (s.fast_forward_speed > m->fast_forward_max) s.fast_forward_speed = m->fast_forward_max;
}

void take_assist_defaults(LauncherModel *m) {
  const VelderLauncherCGameInfo &h = m->host;
  VelderLauncherCSettings &s = m->settings;
  // Both tables are needed. If either is missing, the binds that came with the settings become the
  // defaults instead.
  if (h.assist_key_defaults && h.assist_pad_defaults) {
    // The copy length is the size of the model's arrays, not the shortcut count, so the host's
    // tables must be at least that long.
    std::memcpy(m->assist_key_defaults, h.assist_key_defaults, sizeof m->assist_key_defaults);
    std::memcpy(m->assist_pad_defaults, h.assist_pad_defaults, sizeof m->assist_pad_defaults);
    for (int i = 0; i < h.assist_shortcut_count; ++i) {
      // A bind of 0 counts as unset and takes the default. Only shortcuts within the host's count
      // are filled in.
      if (!s.assist_key_binds[i]) s.assist_key_binds[i] = m->assist_key_defaults[i];
      if (!s.assist_pad_binds[i]) s.assist_pad_binds[i] = m->assist_pad_defaults[i];
    }
  } else {
    std::memcpy(m->assist_key_defaults, s.assist_key_binds, sizeof m->assist_key_defaults);
    std::memcpy(m->assist_pad_defaults, s.assist_pad_binds, sizeof m->assist_pad_defaults);
  }
}

// The system name decides when it matches a profile. Otherwise the offered options serve as a
// hint, and one of the five is enough to choose the psx profile. The later init steps dereference
// m->profile without a check, so this must run before them.
void pick_profile(LauncherModel *m, bool have_info) {
  const VelderLauncherCGameInfo &h = m->host;
  m->profile = launcher_profile_by_system_name(h.system_name);
  if (m->profile) return;
  const bool psx_like = h.input_sources_offered || h.window_size_offered || h.renderer_offered || h.bios_offered ||
                        h.internal_resolution_offered;
  m->profile = have_info && psx_like ? launcher_profile_psx() : launcher_profile_snes();
}

void settle_pad_modes(LauncherModel *m) {
  const VelderLauncherCGameInfo &h = m->host;
  VelderLauncherCSettings &s = m->settings;
  if (!h.input_sources_offered) return;
  for (int p = 0; p < kLauncherPlayers; ++p) {
    // When the host offers no choice of mode, its fixed mode replaces whatever was saved, for
    // every player and not just the active slots.
    if (!h.pad_modes_offered) {
      s.pad_mode[p] = h.fixed_pad_mode;
    } else if (m->profile->pad_modes && m->profile->pad_mode_count > 0) {
      // A saved mode missing from the profile's list falls back to the list's first entry.
      bool found = false;
      for (int i = 0; i < m->profile->pad_mode_count; ++i) found |= m->profile->pad_modes[i].mode == s.pad_mode[p];
      if (!found) s.pad_mode[p] = m->profile->pad_modes[0].mode;
    } else {
      if (s.pad_mode[p] == 0) s.pad_mode[p] = kLauncherPadModeAnalog;
      // This test comes after the one for 0, so a keyboard player ends up with the d-pad mode even
      // if an analog mode was saved or just filled in.
      if (s.player_source[p] == kLauncherSourceKeyboard) s.pad_mode[p] = kLauncherPadModeDpad;
    }
  }
}

void clamp_choices(LauncherModel *m) {
  const VelderLauncherCGameInfo &h = m->host;
  VelderLauncherCSettings &s = m->settings;
  // A label list takes precedence. The aspect_choices bits are consulted only when there are no
  // labels.
  if (h.aspect_labels && h.aspect_label_count > 0) {
    s.display_aspect = std::clamp(s.display_aspect, 0, h.aspect_label_count - 1);
  } else if (h.aspect_choices) {
    if (s.display_aspect < 1) {
      s.display_aspect = 0;
    } else if (!(h.aspect_choices & (1 << std::min(s.display_aspect, 2)))) {
      s.display_aspect = (h.aspect_choices & 2) && s.display_aspect != 1 ? 1 : 0;
    }
  }
  // Without layout labels, any saved layout is reset to 0.
  s.display_layout = h.display_layout_labels && h.display_layout_count > 0
                         ? std::clamp(s.display_layout, 0, h.display_layout_count - 1)
                         : 0;
  // An unlisted width goes to 960 and not to the closest entry: 1500 becomes 960.
  if (h.window_size_offered && !in_list(s.window_width, {960, 1280, 1600, 1920})) s.window_width = 960;
  if (h.internal_resolution_offered) {
    // The clamp comes first so that the call below starts from a factor of 1 to 4.
    s.supersampling = std::clamp(s.supersampling, 1, 4);
    launcher_model_apply_internal_resolution_settings(m);
  }
  if (h.screen_kind_offered) {
    // A profile that names no screen kinds is treated as having four, so indexes 0 to 3 remain
    // valid.
    const int kinds = m->profile->screen_kind_names && m->profile->screen_kind_count > 0
                          ? m->profile->screen_kind_count
                          : 4;
    s.screen_kind = std::clamp(s.screen_kind, 0, kinds - 1);
  }
  if (h.texture_filter_offered) s.texture_filter = launcher_model_normalize_texture_filter(m, s.texture_filter);
  // Anything outside 1 to 4 becomes 4, so a zeroed settings record also starts at 4.
  if (h.fmv_filter_offered && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
  launcher_model_apply_renderer_settings(m);
  if (h.frame_interpolation_offered && !in_list(s.interpolation_fps, {0, 90, 120, 144, 165, 240}))
    s.interpolation_fps = 0;
  // A zeroed record lands on 1, as does any value above 3.
  if (h.vsync_offered && (s.vsync < 1 || s.vsync > 3)) s.vsync = 1;
  if (h.language_labels && h.language_count > 0) s.language = std::clamp(s.language, 0, h.language_count - 1);
}

void settle_input_options(LauncherModel *m) {
  const VelderLauncherCGameInfo &h = m->host;
  VelderLauncherCSettings &s = m->settings;
  if (h.deadzone_steps) {
    // Integer division rounds down to a step of 5 after the clamp: 37 becomes 35, and 63 becomes
    // 50. The first value is written to both entries, so the second saved one is discarded.
    const int pct = std::clamp(s.deadzone_pct[0], 0, 50) / 5 * 5;
    s.deadzone_pct[0] = s.deadzone_pct[1] = pct;
  }
  if (h.mouse_offered) {
    // A sensitivity of zero or less marks mouse settings that were never filled in, so the whole
    // group is set together, including the first player's source. The positive value stored here
    // keeps that from happening again once the settings are saved and loaded.
    if (s.mouse_sensitivity <= 0.0f) {
      s.player_source[0] = kLauncherSourceKeyboard;
      s.mouse_with_keyboard = 1;
      s.mouse_sensitivity = 0.06f;
      s.mouse_invert_x = 0;
      s.mouse_invert_y = 1;
      s.mouse_bind[0] = 0;
      s.mouse_bind[1] = 2;
      s.mouse_bind[2] = -1;
    } else {
      s.mouse_sensitivity = std::clamp(s.mouse_sensitivity, 0.01f, 0.5f);
    }
  }
  // Zero or less means unset and gives 1.0, whereas a small positive value is clamped: 0.1 becomes
  // 0.25.
  if (h.gyro_offered)
    s.gyro_sensitivity = s.gyro_sensitivity <= 0.0f ? 1.0f : std::clamp(s.gyro_sensitivity, 0.25f, 4.0f);
  // Zero is a value of its own and passes through. Other values are held to 1 to 16, so -3 becomes
  // 1 and 40 becomes 16.
  if (m->profile->caps[kLauncherCapWidescreenCells] && s.widescreen_cells != 0)
    s.widescreen_cells = std::clamp(s.widescreen_cells, 1, 16);
}

// The caller's path wins if it opens. After that come the host's cache file, rom.cfg and disc.cfg,
// stopping at the first hit. The name comparisons avoid a second try of the same file: a host
// cache of "disc.cfg" leads to disc.cfg, then rom.cfg, and ends there.
void choose_first_content(LauncherModel *m, const char *rom_path) {
  if (file_opens(rom_path)) {
    launcher_model_set_rom(m, rom_path);
    return;
  }
  const char *cache = empty(m->host.content_cache_file) ? "rom.cfg" : m->host.content_cache_file;
  char found[1024] = "";
  bool ok = lm_try_cached_rom_name(cache, found, sizeof found);
  if (!ok && !lm_same_cache_name(cache, "rom.cfg")) ok = lm_try_cached_rom_name("rom.cfg", found, sizeof found);
  if (!ok && !lm_same_cache_name(cache, "disc.cfg")) ok = lm_try_cached_rom_name("disc.cfg", found, sizeof found);
  // Nothing found still settles the content fields ("(none)", "--").
  launcher_model_set_rom(m, ok ? found : nullptr);
}

// ---- First-run state ------------------------------------------------------------------------------

void settle_first_run(LauncherModel *m) {
  // Reads the content fields and the BIOS status, so it must follow choose_first_content and
  // launcher_model_refresh_bios_status.
  const VelderLauncherCGameInfo &h = m->host;
  if (h.setup_mode) {
    // Selected content whose size text is still "--" counts as no content.
    const bool no_content = !m->content_selected || std::strcmp(m->content_size_text, "--") == 0;
    // A BIOS that only needs preparing does not open the tools step, since the file itself is
    // there to work from.
    const bool bios_unready = h.bios_offered && !m->bios_ok && !m->bios_needs_prepare;
    if (no_content || bios_unready || h.setup_tools_first) m->setup_tools_step = 1;
  }
  if (!h.toolchain_offered) {
    m->toolchain_ready = 1;
    m->setup_continue = 1;
    return;
  }
  m->toolchain_installed[0] = m->toolchain_latest[0] = '\0';
  m->toolchain_update_available = 0;
  if (h.toolchain_present && h.toolchain_present()) {
    m->toolchain_ready = 1;
    if (h.toolchain_versions) {
      char installed[64] = "", latest[64] = "";
      if (h.toolchain_versions(installed, sizeof installed, latest, sizeof latest)) m->toolchain_update_available = 1;
      // The host's callback fills these buffers, so the last byte is forced to zero and a
      // completely filled buffer still ends as a string. The version texts are kept even when the
      // callback reports no update.
      installed[63] = latest[63] = '\0';
      if (installed[0]) copy_text(m->toolchain_installed, installed);
      if (latest[0]) copy_text(m->toolchain_latest, latest);
    }
  } else {
    m->toolchain_ready = 0;
    const char *note = h.toolchain_missing_note ? h.toolchain_missing_note() : nullptr;
    if (!empty(note)) copy_text(m->job_message, note);
  }
  // Outside the tools step setup may continue. Inside it, the toolchain must be present with no
  // update pending.
  m->setup_continue = !m->setup_tools_step ? 1 : (!m->toolchain_ready || m->toolchain_update_available) ? 0 : 1;
}

// The first player's default key names, shown until the binding service
// fills the tables.
const char *const kDefaultKeyNames[] = {"Up", "Down", "Left", "Right", "X", "Z",
                                        "S",  "A",    "D",    "C",     "Enter", "RShift"};

// Only the profile's buttons are filled. Rows past that count keep the empty strings left by the
// memset in launcher_model_init.
void fill_label_tables(LauncherModel *m) {
  const int count = profile_button_count(m);
  for (int i = 0; i < count; ++i) {
    // The default name table has twelve entries, so the index test guards a profile with more
    // buttons.
    copy_text(m->button_name[i], i < 12 ? kDefaultKeyNames[i] : "(unbound)");
    for (int p = 0; p < kLauncherPlayers; ++p) {
      copy_text(m->key_label[p][i], "(unbound)");
      copy_text(m->key_label_alt[p][i], "(unbound)");
      copy_text(m->pad_label[p][i], "(unbound)");
    }
  }
}

// The static flag limits the warning to once per process, however often a model is built.
// nl_langinfo reports the current locale, so a program that has not called setlocale gets the "C"
// locale's codeset here. The result is a log line and nothing else changes.
void warn_codeset_once() {
  static bool warned = false;
  if (warned) return;
  warned = true;
  const char *codeset = nl_langinfo(CODESET);
  if (codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0)) return;
  log_line("process code page is %s, not UTF-8; paths with non-ASCII characters may not open\n",
           codeset ? codeset : "?");
}

}  // namespace

extern "C" {

// ---- Construction ----------------------------------------------------------------------------------

void launcher_model_init(LauncherModel *m, const VelderLauncherCSettings *settings, const VelderLauncherCGameInfo *info,
                         const char *rom_path) {
  // The order below matters: host copy, settings, profile, then the clamps that need the profile,
  // then content, BIOS status and first-run state.
  if (!m) return;
  // Earlier contents are overwritten without being released, and zero becomes the base state. The
  // fields set next are those for which zero would be wrong, such as indexes where 0 would mean
  // the first row.
  std::memset(m, 0, sizeof *m);
  m->matched_dump = -1;
  m->selected_disc = -1;
  m->lobby.selected_lobby = -1;
  m->lobby.input_delay = 4, m->lobby.input_prediction = 8, m->lobby.rollback = 1, m->lobby.host_max_players = 2;
  std::snprintf(m->lobby.port, sizeof m->lobby.port, "7777");
  m->toolchain_auto_download = 1;
  m->setup_continue = 1;
  m->job_progress = -1.0f;
  warn_codeset_once();
  copy_host(m, info);
  // Null settings leave zeros behind, which several of the later steps turn into usable defaults.
  if (settings) m->settings = *settings;
  normalise_settings(m);
  take_assist_defaults(m);
  VelderLauncherCSettings &s = m->settings;
  const VelderLauncherCGameInfo &h = m->host;
  if (h.scaling_filter_offered) {
    s.linear_filtering = s.linear_filtering ? 1 : 0;
    // Linear filtering and sharp_fractional exclude each other here, and linear wins when both
    // were saved.
    if (s.linear_filtering) s.sharp_fractional = 0;
  }
  if (h.frame_blend_offered) s.frame_blend = s.frame_blend ? 1 : 0;
  if (h.run_ahead_offered) s.run_ahead = std::clamp(s.run_ahead, 0, 4);
  // The match record starts empty on each init, whatever the saved settings contained.
  std::memset(&s.netplay_match_record, 0, sizeof s.netplay_match_record);
  std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", s.netplay_name[0] ? s.netplay_name : "Player");
  copy_text(m->lobby_address, "Detecting...");
  copy_text(m->lobby_port, "Detecting...");
  if (h.default_settings) {
    // The defaults are copied by value, so later changes to the host's record do not reach them.
    // They are not normalised until launcher_model_restore_defaults applies them.
    m->default_settings = *h.default_settings;
    m->has_default_settings = 1;
  }
  for (int32_t &enabled : s.memcard_enabled) enabled = enabled >= 0 ? 1 : 0;
  s.adaptive_view = h.adaptive_view_offered && s.adaptive_view ? 1 : 0;
  pick_profile(m, info != nullptr);
  // The profile can only lower the slot count: four slots with a two-player profile become two.
  m->player_slots = std::min(m->player_slots, m->profile->max_players);
  settle_pad_modes(m);
  for (int port = 0; port < launcher_model_pak_ports(m); ++port) lm_inspect_tpak(m, port);
  clamp_choices(m);
  settle_input_options(m);
  choose_first_content(m, rom_path);
  launcher_model_password_reload(m);
  for (int slot = 0; slot < 2; ++slot) lm_inspect_memcard(m, slot);
  launcher_model_refresh_bios_status(m);
  if (h.netplay_autostart && m->netplay_enabled) {
    copy_text(m->netplay_note, h.netplay_note);
    // This can call the host's view_changed from inside init, before the first-run state and the
    // label tables are filled.
    launcher_model_set_view(m, kLauncherViewNetplay);
  }
  settle_first_run(m);
  fill_label_tables(m);
}

// The host receives the normalised settings, not the ones it passed in. The cartridge path is
// persisted even when the settings pointer is null.
void launcher_model_commit(LauncherModel *m, VelderLauncherCSettings *settings) {
  if (!m) return;
  if (settings) *settings = m->settings;
  lm_persist_cart_rom(m);
}

const char *launcher_model_profile_id(const LauncherModel *m) { return m && m->profile ? m->profile->id : nullptr; }

int launcher_model_profile_is(const LauncherModel *m, const char *id) {
  const char *own = launcher_model_profile_id(m);
  return own && id && std::strcmp(own, id) == 0;
}

// ---- Views and defaults ---------------------------------------------------------------------------

void launcher_model_set_view(LauncherModel *m, int view) {
  // An out-of-range view is ignored. kLauncherViewNetplayJoin serves as the upper limit, so a view
  // numbered above it would be refused here.
  if (!m || view < 0 || view > kLauncherViewNetplayJoin) return;
  // The host is told once on entering netplay and once on leaving. Moving between netplay pages
  // stays silent, and a page such as the controller view keeps netplay active, because only the
  // dashboard ends it.
  const bool netplay_view = view == kLauncherViewNetplay || view == kLauncherViewLobby ||
                            view == kLauncherViewNetplayMode || view == kLauncherViewNetplayJoin;
  if (netplay_view && m->netplay_enabled && !m->netplay_active) {
    m->netplay_active = 1;
    if (m->host.view_changed) m->host.view_changed(1, view);
  } else if (view == kLauncherViewDashboard && m->netplay_active) {
    m->netplay_active = 0;
    if (m->host.view_changed) m->host.view_changed(0, 0);
  }
  // The old page is compared before it is overwritten. The host callback above therefore also runs
  // while m->view still holds the old page.
  if (m->view == kLauncherViewNetplay && view != kLauncherViewNetplay) m->lobby_active = 0;
  m->view = view;
}

void launcher_model_open_config(LauncherModel *m, int player) {
  if (!m) return;
  launcher_model_set_view(m, kLauncherViewController);
  m->config_player = std::clamp(player, 0, kLauncherPlayers - 1);
}

int launcher_model_can_restore_defaults(const LauncherModel *m) { return m && m->has_default_settings; }

// This merely opens the confirmation. launcher_model_restore_defaults does the work and does not
// check that the confirmation was open.
void launcher_model_request_restore_defaults(LauncherModel *m) {
  if (launcher_model_can_restore_defaults(m)) m->restore_defaults_confirm_open = 1;
}

void launcher_model_restore_defaults(LauncherModel *m) {
  if (!launcher_model_can_restore_defaults(m)) return;
  // Every setting is replaced, including binds and paths. Only rewind and run-ahead are brought
  // into range afterwards, so the host's other defaults must already be valid.
  m->settings = m->default_settings;
  normalise_rewind(m->settings);
  m->settings.run_ahead = std::clamp(m->settings.run_ahead, 0, 4);
  m->restore_defaults_confirm_open = 0;
}

void launcher_model_cancel_restore_defaults(LauncherModel *m) {
  if (m) m->restore_defaults_confirm_open = 0;
}

// ---- Disc and content queries ----------------------------------------------------------------------

int launcher_model_disc_count(const LauncherModel *m) { return m ? m->disc_count : 0; }

int launcher_model_disc_selected(const LauncherModel *m) {
  if (!m || m->disc_count <= 0) return -1;
  return std::clamp(m->selected_disc, 0, m->disc_count - 1);
}

int launcher_model_disc_number(const LauncherModel *m, int i) {
  if (!m || !m->disc_roster || i < 0 || i >= m->disc_count) return 0;
  // A row without a positive number takes its position, so an unnumbered second row is disc 2.
  return m->disc_roster[i].number > 0 ? m->disc_roster[i].number : i + 1;
}

const char *launcher_model_disc_label(LauncherModel *m, int i) {
  if (!m || !m->disc_roster || i < 0 || i >= m->disc_count) return "";
  if (!empty(m->disc_roster[i].label)) return m->disc_roster[i].label;
  // Each disc has its own buffer in the model, which is why the model is not const, and why one
  // label stays intact while another is built.
  std::snprintf(m->disc_labels[i], sizeof m->disc_labels[i], "Disc %d", launcher_model_disc_number(m, i));
  return m->disc_labels[i];
}

const char *launcher_model_disc_path(const LauncherModel *m, int i) {
  if (!m || i < 0 || i >= m->disc_count) return "";
  // A path stored in the model overrides the one in the host's roster.
  if (m->disc_paths[i][0]) return m->disc_paths[i];
  return m->disc_roster && m->disc_roster[i].path ? m->disc_roster[i].path : "";
}

// Uses the roster's path and not a stored override, so the suggested name stays the same after
// another file is picked.
const char *launcher_model_disc_suggested_name(const LauncherModel *m, int i) {
  if (!m || !m->disc_roster || i < 0 || i >= m->disc_count) return "";
  return file_name_part(m->disc_roster[i].path);
}

// Opens the file on every call instead of caching the answer, so it follows files that appear or
// vanish. launcher_model_discs_ready_count repeats this for each disc.
int launcher_model_disc_ready(const LauncherModel *m, int i) {
  if (!m || i < 0 || i >= m->disc_count) return 0;
  return file_opens(launcher_model_disc_path(m, i));
}

int launcher_model_discs_ready_count(const LauncherModel *m) {
  if (!m) return 0;
  int ready = 0;
  for (int i = 0; i < m->disc_count; ++i) {
    if (!m->disc_roster) break;
    ready += launcher_model_disc_ready(m, i);
  }
  return ready;
}

int launcher_model_rom_has_fingerprint(const LauncherModel *m) {
  return m && (states_expectation(m) || accepts_some_dump(m));
}

const char *launcher_model_rom_headline(const LauncherModel *m, char *out, int size) {
  if (!out || size <= 0) return "";
  const char *noun = m ? m->host.content_noun : "ROM";
  // Each format takes exactly one string, the noun, because a single snprintf below serves them
  // all. With the noun "ROM", a verified verdict gives "ROM verified".
  const char *format = "No %s loaded";
  switch (m ? m->content_verdict : kLauncherVerdictNone) {
    case kLauncherVerdictVerified: format = "%s verified"; break;
    case kLauncherVerdictNothingToCompare: format = "%s not verified"; break;
    case kLauncherVerdictOtherDump: format = "Wrong %s"; break;
    case kLauncherVerdictUnrecognised: format = "%s not recognized"; break;
    case kLauncherVerdictArchive: format = "Archive, not a %s"; break;
    case kLauncherVerdictUnusable: format = "%s unreadable"; break;
    default: format = m && m->content_selected ? "%s not recognized" : "No %s loaded"; break;
  }
  std::snprintf(out, static_cast<size_t>(size), format, noun);
  return out;
}

int launcher_model_rom_report(const LauncherModel *m, char *out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = '\0';
  if (!m) return 0;
  const size_t cap = static_cast<size_t>(size);
  char headline[160];
  launcher_model_rom_headline(m, headline, sizeof headline);
  lm_appendf(out, cap, "%s: %s\n", m->host.title, headline);
  lm_appendf(out, cap, "File: %s\n", m->content_selected ? m->content_path : "(none)");
  // The SHA-256 text stands for all three hashes: if it is empty, the SHA-1 and CRC32 lines are
  // left out as well.
  if (m->content_sha256_hex[0]) {
    lm_appendf(out, cap, "SHA-256: %s\n", m->content_sha256_hex);
    lm_appendf(out, cap, "SHA-1: %s\n", m->content_sha1_hex);
    lm_appendf(out, cap, "CRC32: %s\n", m->content_crc32_hex);
  }
  if (m->matched_dump_name[0]) lm_appendf(out, cap, "Identified as: %s\n", m->matched_dump_name);
  char requirement[640];
  lm_rom_requirement(m, requirement);
  if (requirement[0]) lm_appendf(out, cap, "Required: %s\n", requirement);
  if (m->content_verdict_text[0]) lm_appendf(out, cap, "%s\n", m->content_verdict_text);
  // This is the length of the text actually in the buffer, not the size a complete report would
  // need.
  return static_cast<int>(std::strlen(out));
}

const char *launcher_model_rom_path(const LauncherModel *m) { return m ? m->content_path : ""; }

const char *launcher_model_effective_rom_path(const LauncherModel *m) {
  if (!m) return "";
  // A patched copy takes precedence, while launcher_model_rom_path keeps returning the content the
  // player chose.
  return m->patched_rom_path[0] ? m->patched_rom_path : m->content_path;
}

int launcher_model_rom_verified(const LauncherModel *m) {
  return m && m->content_selected && m->content_verdict == kLauncherVerdictVerified;
}

}  // extern "C"
