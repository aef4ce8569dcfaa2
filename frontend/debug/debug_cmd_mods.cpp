// The commands that reach the mod runtime, the in-game menu and netplay:
// plugin counters and plugin commands, the fallback disc menu, the host side
// of the in-game menu, the netplay diagnostics, the launch-timing ring and
// the resident packs.
//
// The menu host answers with its own report. Resident packs are not part of
// this build: their producer is registered by its owner
// (debug_set_resident_source) and, until then, they answer an empty list.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "disc/disc_tray.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "frontend/menu/fallback_menu.h"
#include "frontend/menu/host_overlay.h"
#include "frontend/menu/menu_host.h"
#include "frontend/services/host_services.h"
#include "mods/timing/launch_timing.h"
#include "mods/runtime/psx_mod_api.h"
#include "state/netplay/psx_netplay.h"

using qv::diag::DebugText;

namespace {

constexpr int kModCounterMax = 128;
constexpr size_t kCounterNameMax = 94, kCounterEntryBytes = 160;
// A plugin reply holds at most 1,023 characters. If each one is escaped to two, that makes 2,046
// plus the terminator, which fits the escaped buffer, so raising the reply cap means raising
// kModCmdEscapedMax as well.
constexpr size_t kModCmdNameCap = 64, kModCmdArgsCap = 1024, kModCmdReplyCap = 1024, kModCmdEscapedMax = 2048;
constexpr size_t kMenuOpCap = 32;
constexpr size_t kMenuHostReport = 768;
// A label buffer takes 384 escaped characters and the terminator. The two labels of a launch entry
// use at most 768 of its 1,536 bytes, which leaves the other half for the numbers and member
// names.
constexpr size_t kLaunchEntryBytes = 1536, kLaunchLabelBytes = 385;
// With fourfold growth the last attempt reaches 4096 * 4^5 bytes, 4 MiB, for the status and 65536
// * 4^4 bytes, 16 MiB, for the events.
constexpr size_t kResidentStatusStart = 4096, kResidentEventsStart = 65536;
constexpr int kResidentStatusTries = 6, kResidentEventsTries = 5;

// The %llu format needs exactly this type, while uint64_t is unsigned long on some platforms.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }
const char *boolean(int v) { return v ? "true" : "false"; }

struct DebugModsSources {
  DebugResidentSource resident{};
};
// A null member here means that nothing is registered for it, and the matching command then uses
// its resident_..._least function.
DebugModsSources s_sources;

// ---- plugin counters and commands ------------------------------------------------------------

// A counter name as the reply carries it: no double quotes, backslashes or
// control characters, at most 94 characters.
void counter_name(char *out, const char *name) {
  size_t n = 0;
  // The limit counts kept characters, so dropped ones do not use it up. The unsigned cast keeps
  // UTF-8 bytes: as a signed char they would be negative and fall below 0x20. A null name becomes
  // an empty one, and out must have room for kCounterNameMax + 1 bytes.
  for (const char *p = name ? name : ""; *p && n < kCounterNameMax; ++p)
    if (*p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) out[n++] = *p;
  out[n] = '\0';
}

void cmd_mod_counters(int id, const char *) {
  // Parallel arrays: index i in each of the three describes the same counter.
  const char *names[kModCounterMax] = {};
  uint64_t counts[kModCounterMax] = {}, stamps[kModCounterMax] = {}, overflow = 0;
  int n = psx_mod_counters_snapshot(names, counts, stamps, kModCounterMax, &overflow);
  // Holds the loop below to the size of the arrays, whatever count the snapshot returns.
  if (n > kModCounterMax) n = kModCounterMax;
  DebugText t(static_cast<size_t>(n) * kCounterEntryBytes + 256);
  if (!t.ok()) return debug_reply_error(id, "alloc failed");
  t.add("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"counters\":[", id, ull(s_frame_count));
  for (int i = 0; i < n; ++i) {
    char name[kCounterNameMax + 1];
    counter_name(name, names[i]);
    // The first entry that cannot be added ends the list. The tail is still written by close, so
    // the reply keeps its overflow member.
    if (!t.add("%s{\"name\":\"%s\",\"count\":%llu,\"last_frame\":%llu}", i ? "," : "", name, ull(counts[i]),
               ull(stamps[i])))
      break;
  }
  t.close("],\"overflow\":%llu}", ull(overflow));
  t.send();
}

// The plugin's reply for the reply line: quotes and backslashes escaped, a
// newline as \n, other control characters dropped, kept under 2,048 bytes.
void escape_reply(char *out, const char *text) {
  size_t n = 0;
  for (const char *p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // The second character of a two-character escape, or 0 when there is none. A newline maps to
    // the letter n, so a quote followed by a newline comes out as four characters: backslash,
    // quote, backslash, n.
    const char pair = c == '"' ? '"' : c == '\\' ? '\\' : c == '\n' ? 'n' : 0;
    if (pair) {
      // Stops before a pair that would not fit whole, since a lone backslash at the end would
      // escape the closing quote of the reply. After either branch n is at most 2,047, which
      // leaves a place for the terminator.
      if (n + 2 >= kModCmdEscapedMax) break;
      out[n++] = '\\';
      out[n++] = pair;
    } else if (c >= 0x20) {
      if (n + 1 >= kModCmdEscapedMax) break;
      out[n++] = static_cast<char>(c);
    }
  }
  out[n] = '\0';
}

void cmd_mod_cmd(int id, const char *line) {
  char name[kModCmdNameCap];
  // A missing name and an empty one get the same error, and the name is checked against the
  // registered commands before anything runs.
  if (!json_get_str(line, "name", name, sizeof name) || !name[0]) return debug_reply_error(id, "name required");
  char args[kModCmdArgsCap];
  // The arguments are optional: the plugin then gets an empty string and not whatever the buffer
  // held.
  if (!json_get_str(line, "args", args, sizeof args)) args[0] = '\0';
  if (!psx_mod_command_registered(name)) return debug_reply_error(id, "unknown mod command");
  // Starts empty, so a plugin that writes nothing yields an empty reply text.
  char reply[kModCmdReplyCap] = "";
  const int result = psx_mod_run_command(name, args, reply, static_cast<int32_t>(sizeof reply));
  // Static to keep 2 KiB off the stack. It is shared by all calls, so the command must not run
  // twice at the same time; the text is used up by the send below.
  static char escaped[kModCmdEscapedMax];
  escape_reply(escaped, reply);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"result\":%d,\"reply\":\"%s\"}\n", id, result, escaped);
}

// ---- in-game menu ---------------------------------------------------------------------------

void cmd_runtime_menu(int id, const char *line) {
  char op[kMenuOpCap];
  // Without "op" the command changes nothing and only reports the state, just as with "status".
  const bool has_op = json_get_str(line, "op", op, sizeof op) != nullptr;
  int ok = 1;
  if (has_op) {
    if (std::strcmp(op, "open") == 0) {
      ok = psx_runtime_menu_open();
    } else if (std::strcmp(op, "close") == 0) {
      psx_runtime_menu_close();
    } else if (std::strcmp(op, "select") == 0) {
      // A request without "n" selects disc 0.
      ok = psx_runtime_menu_select_disc(json_get_int(line, "n", 0));
    } else if (std::strcmp(op, "insert") == 0) {
      ok = psx_runtime_menu_insert();
    } else if (std::strcmp(op, "input") == 0) {
      const int button = json_get_int(line, "button", -1);
      // A missing or negative button is not passed on, and ok stays 1.
      if (button >= 0) psx_runtime_menu_input(button, 0);
    } else if (std::strcmp(op, "status") != 0) {
      // An unknown operation clears ok, yet the reply below still carries the full menu and tray
      // state.
      ok = 0;
    }
  }
  const PsxDiscTrayEvent *log = nullptr;
  const uint64_t events = psx_disc_tray_log(&log);
  // The log is a ring and events is the running total, so the newest entry is at (events - 1)
  // modulo the ring size: with 8 slots and 10 events that is slot 1. The test for zero events
  // matters because 0 - 1 would wrap, and it also covers a log that was not handed out.
  const int last = events && log ? log[(events - 1) % PSX_DISC_TRAY_LOG_ENTRIES].result : 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"open\":%s,\"selected\":%d,\"mounted\":%d,\"tray_events\":%llu,"
                        "\"last_result\":%d}",
                        id, boolean(ok), boolean(psx_runtime_menu_is_open()), psx_runtime_menu_selected_disc(),
                        psx_disc_tray_mounted_disc(), ull(events), last);
}

// The menu host described from the host overlay's own state, until the menu
// host registers its report.
void cmd_menu_host(int id, const char *) {
  char report[kMenuHostReport];
  const int n = psx_debug_menu_host_json(report, sizeof report);
  // A length equal to the buffer size or larger is taken as a cut report. It is refused because
  // half a report would break the JSON around it.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof report) return debug_reply_error(id, "menu host report failed");
  // The report consists of bare members without braces, because it is spliced in after "ok".
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, report);
}

// ---- netplay ------------------------------------------------------------------------------------

void cmd_netplay_status(int id, const char *) {
  char architecture[32], stall[32];
  uint32_t local_hash = 0, remote_hash = 0;
  psx_netplay_diag_snapshot(architecture, sizeof architecture, &local_hash, &remote_hash);
  psx_netplay_link_diag(stall, sizeof stall);
  // Twice the source size: 31 characters that each take a two-character escape need 62 bytes and
  // the terminator.
  char arch_escaped[64], stall_escaped[64];
  json_escape_string(arch_escaped, sizeof arch_escaped, architecture);
  json_escape_string(stall_escaped, sizeof stall_escaped, stall);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"active\":%d,\"host\":%d,\"rollback\":%d,\"architecture\":\"%s\",\"max_players\":%d,"
      "\"players\":%d,\"tick\":%u,\"resolved_through\":%u,\"stall\":\"%s\",\"remote_lead\":%d,\"desync\":%d,"
      "\"desync_tick\":0,\"local_hash\":%u,\"remote_hash\":%u}",
      id, psx_netplay_active(), psx_netplay_is_host(), psx_netplay_rollback_mode(), arch_escaped,
      psx_netplay_seat_count(), psx_netplay_peer_seats(), psx_netplay_sim_tick(), psx_netplay_resolved_through(),
      stall_escaped, psx_netplay_remote_lead(), psx_netplay_input_desync(), local_hash, remote_hash);
}

// ---- launch timings ---------------------------------------------------------------------------

void cmd_host_launch_timings(int id, const char *line) {
  // The clamp also bounds the memory: 256 entries ask for 256 * 1536 + 512 = 393,728 bytes of
  // reply text.
  const size_t count = static_cast<size_t>(json_get_int_clamped(line, "count", 256, 1, 256));
  // The nothrow form returns null instead of throwing, so one test below covers both the records
  // and the reply text.
  std::unique_ptr<HostLaunchTimingRecord[]> records(new (std::nothrow) HostLaunchTimingRecord[count]);
  DebugText t(count * kLaunchEntryBytes + 512);
  if (!records || !t.ok()) return debug_reply_error(id, "alloc failed");
  uint64_t total = 0, overwritten = 0;
  const size_t n = host_launch_timing_snapshot(records.get(), count, &total, &overwritten);
  // The header says that nested durations overlap: a scope's time includes that of scopes naming
  // it as parent, so adding up all entries counts time twice.
  t.add("{\"id\":%d,\"ok\":true,\"clock\":\"steady_us\",\"nested_durations_overlap\":true,\"capacity\":%zu,"
        "\"total\":%llu,\"overwritten\":%llu,\"entries\":[",
        id, QuorvalenV4::kHostLaunchTimingCapacity, ull(total), ull(overwritten));
  // Runs to n, the number of records delivered, which may be below the count asked for.
  for (size_t i = 0; i < n; ++i) {
    const HostLaunchTimingRecord &r = records[i];
    char package[kLaunchLabelBytes], feature[kLaunchLabelBytes];
    json_escape_string(package, sizeof package, r.package);
    json_escape_string(feature, sizeof feature, r.feature);
    if (!t.add("%s{\"seq\":%llu,\"scope_id\":%llu,\"parent_id\":%llu,\"stage\":\"%s\",\"start_us\":%llu,"
               "\"duration_us\":%llu,\"ok\":%u,\"package\":\"%s\",\"feature\":\"%s\",\"labels_truncated\":%u}",
               i ? "," : "", ull(r.seq), ull(r.scope_id), ull(r.parent_id), host_launch_timing_stage_name(r.stage),
               ull(r.start_us), ull(r.duration_us), r.ok, package, feature, r.labels_truncated))
      break;
  }
  t.close("]}");
  t.send();
}

// ---- resident packs ---------------------------------------------------------------------------

int resident_status_least(char *buffer, size_t size) { return std::snprintf(buffer, size, "[]") < static_cast<int>(size); }
// Has the signature of a registered events producer, so either can be called the same way, and
// ignores the frame range and count. The comparison yields 1 when the text fits, which is the
// success value the callers test for.
int resident_events_least(char *buffer, size_t size, int64_t, int64_t, int) {
  return std::snprintf(buffer, size, "{\"total\":0,\"capacity\":0,\"entries\":[]}") < static_cast<int>(size);
}

// Calls produce with a buffer that starts at start bytes and grows fourfold,
// at most tries times; the text, or null with the error in *error.
template <typename Produce>
std::unique_ptr<char[]> grow_report(size_t start, int tries, const char *too_large, const char **error,
                                    Produce produce) {
  size_t size = start;
  // Each attempt starts over with a fresh buffer, and the previous one is freed at the end of its
  // pass, so produce must be repeatable. From 4,096 bytes the sizes run 4,096, 16,384, 65,536 and
  // so on.
  for (int attempt = 0; attempt < tries; ++attempt, size *= 4) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer) {
      *error = "alloc failed";
      return nullptr;
    }
    buffer[0] = '\0';
    // Any false result counts as a buffer that was too small. A producer that fails for another
    // reason is called again until the tries run out and is then reported as too large.
    if (produce(buffer.get(), size)) return buffer;
  }
  *error = too_large;
  return nullptr;
}

void cmd_resident_status(int id, const char *) {
  // Looked up on every request, so a source registered later takes effect with the next command.
  auto status = s_sources.resident.status ? s_sources.resident.status : resident_status_least;
  const char *error = nullptr;
  auto text = grow_report(kResidentStatusStart, kResidentStatusTries, "resident status too large", &error,
                          [&](char *b, size_t n) { return status(b, n) == 1; });
  if (!text) return debug_reply_error(id, error);
  // The text goes in without quotes, so the producer must write a complete JSON value such as [].
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"packs\":%s}", id, text.get());
}

void cmd_resident_events(int id, const char *line) {
  const int count = json_get_int(line, "count", 4096);
  // A zero or negative count is an error here; it is not raised to 1.
  if (count <= 0) return debug_reply_error(id, "count must be positive");
  int64_t frame_lo = json_get_int(line, "frame_lo", 0);
  if (frame_lo < 0) frame_lo = 0;
  // The default of -1 is handed to the producer unchanged, unlike frame_lo, whose negative values
  // become 0.
  const int64_t frame_hi = json_get_int(line, "frame_hi", -1);
  auto events = s_sources.resident.events ? s_sources.resident.events : resident_events_least;
  const char *error = nullptr;
  auto text = grow_report(kResidentEventsStart, kResidentEventsTries, "resident events too large", &error,
                          [&](char *b, size_t n) { return events(b, n, frame_lo, frame_hi, count) == 1; });
  if (!text) return debug_reply_error(id, error);
  // The report's members go after "ok": its opening brace is dropped.
  const char *members = text.get();
  while (*members == ' ' || *members == '\n') ++members;
  // The report {"total":0} continues the reply as ,"total":0} and its own closing brace ends the
  // whole object, which is why the format below has none. For {} only the closing brace is left,
  // so no comma is written.
  if (*members == '{') ++members;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s", id, *members == '}' ? "" : ",", members);
}

}  // namespace

// The struct is copied, so the caller's may go away afterwards, but the functions it points to
// must stay callable. Null takes the source out again and brings back the empty answers.
void debug_set_resident_source(const DebugResidentSource *source) {
  s_sources.resident = source ? *source : DebugResidentSource{};
}

// The handlers are local to this file and are reached through these rows. New rows go before the
// null pair, which marks the end for a reader that has no row count.
const DebugCommandRow kDebugModCommands[] = {
    {"mod_counters", cmd_mod_counters},
    {"mod_cmd", cmd_mod_cmd},
    {"runtime_menu", cmd_runtime_menu},
    {"menu_host", cmd_menu_host},
    {"netplay_status", cmd_netplay_status},
    {"host_launch_timings", cmd_host_launch_timings},
    {"resident_status", cmd_resident_status},
    {"resident_events", cmd_resident_events},
    {nullptr, nullptr},
};
