// The load-acceleration commands: the vertical-sync query shortcut, turbo
// loads, the turbo audio sink and the frame loop's ring of load transitions.
// A switch key changes its setting only for 0 or 1; any other value (the
// default -1 included) only reports.
#include "frontend/debug/debug_commands_frontend.h"

#include <cstdio>

#include "config/settings_in_force.h"
#include "devices/cdrom/cdrom.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_request.h"
#include "dyncode/dispatch/load_accel.h"
#include "frontend/audio/psx_sdl_audio.h"
#include "frontend/frontend_state.h"
#include "frontend/video/frame/load_acceleration.h"
#include "runtime/include/psx_dispatch.h"

namespace {

using ull = unsigned long long;

constexpr size_t kVsyncStatsText = 512;

// Folds a missing key, -1, 2 and other odd values into -1, so callers need one test, v >= 0,
// before they change a setting. With "n":2 the result is -1 and the setting stays as it is.
int switch_arg(const char *line, const char *key) {
  const int v = json_get_int(line, key, -1);
  return v == 0 || v == 1 ? v : -1;
}

void cmd_vsync_query_hle(int id, const char *line) {
  // Paired with keys by index: keys[1], "horizon", goes to setters[1]. A new switch needs an entry
  // in both arrays and a higher loop bound. One request may change several switches, and they are
  // applied before the statistics are read.
  int (*const setters[])(int) = {psx_vsync_query_hle_set_enabled, psx_vsync_query_hle_set_horizon_enabled,
                                 psx_vsync_query_hle_set_extra_horizon_enabled};
  const char *const keys[] = {"enable", "horizon", "extra"};
  for (int i = 0; i < 3; ++i)
    if (const int v = switch_arg(line, keys[i]); v >= 0) setters[i](v);
  char stats[kVsyncStatsText] = "";
  psx_vsync_query_hle_stats_json(stats, sizeof stats);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, stats);
}

void cmd_turbo_loads(int id, const char *line) {
  // Set before the reply is built, so "enabled" shows the new value.
  if (const int v = switch_arg(line, "n"); v >= 0) settings_set(&SettingsInForce::turbo_loads_enabled, v);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"load_active\":%d,\"game_started\":%d,\"turbo_frames\":%llu}", id,
      g_settings.turbo_loads_enabled ? 1 : 0, cdrom_load_in_progress(), fntrace_is_game_started(),
      ull(g_turbo_loads_frames));
  debug_server_send_line("");
}

void cmd_turbo_audio_sink(int id, const char *line) {
  if (const int v = switch_arg(line, "n"); v >= 0) frontend_set(&FrontendState::turbo_audio_sink_enabled, v);
  // "enabled" is the setting and "active" is the audio side's own state, so the two can differ.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"active\":%d,\"discarded_spu_frames\":%llu}", id,
                        g_frontend.turbo_audio_sink_enabled ? 1 : 0, g_audio.turbo_sink_active,
                        ull(g_audio.sink_discarded_frames));
  debug_server_send_line("");
}

// Written in pieces, each its own line; read to the end of the connection
// the reply is one object.
void cmd_load_transitions(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 128, 1, kLoadTransitionRing);
  const uint64_t total = load_transition_total();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"edges\":[", id, ull(total));
  bool first = true;
  // Starts at the oldest of the last count records. A total of 1000 with count 128 walks 872 to
  // 999; a total of 50 walks 0 to 49. The comparison comes first because the unsigned subtraction
  // would wrap when count exceeds total.
  for (uint64_t seq = uint64_t(count) >= total ? 0 : total - uint64_t(count); seq < total; ++seq) {
    LoadTransitionRecord r{};
    // A record that cannot be fetched is skipped. The comma therefore depends on first and not on
    // seq, or a skipped opening record would leave a leading comma.
    if (!load_transition_get(seq, &r)) continue;
    debug_server_send_fmt("%s{\"seq\":%llu,\"frame\":%u,\"host_ms\":%u,\"read\":%u,\"load\":%u,\"turbo\":%u,"
                          "\"load_run\":%u}",
                          first ? "" : ",", ull(seq), r.frame, r.sdl_ms, r.cd_read, r.loading, r.turbo, r.load_run);
    first = false;
  }
  debug_server_send_line("]}");
  debug_server_send_line("");
}

}  // namespace

const DebugCommandRow kDebugLoadAccelCommands[] = {
    {"vsync_query_hle", cmd_vsync_query_hle},   {"turbo_loads", cmd_turbo_loads},
    {"turbo_audio_sink", cmd_turbo_audio_sink}, {"load_transitions", cmd_load_transitions},
    {nullptr, nullptr},
};
