// The execution and guest-state commands: the frame counter, registers,
// guest memory, the idle-skip and lockstep diagnostics, the text
// translation and game-option reports, the kernel-blessing and function
// override statistics, a one-shot break on run-time code, and the end of
// the program. Commands that would stop or step the emulator stay in the
// table only to tell a client they are gone.
#include "frontend/debug/debug_commands_frontend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "config/game_options.h"
#include "diag/crash/crash_handlers.h"
#include "diag/diag_sources.h"
#include "diag/guest/guest_view.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_hooks.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_server.h"
#include "diag/server/debug_traces.h"
#include "dyncode/shadow/ls_shadow.h"
#include "frontend/services/host_services.h"
#include "plugins/text_xlate.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_guest_tty.h"
#include "runtime/include/psx_idle_skip.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_overrides.h"

using namespace qv::diag;

namespace {

// The translation report gets a full mebibyte and lives on the heap. kGameOptionsReply sizes a
// stack array instead, so raising it costs stack in the thread that runs the command.
constexpr size_t kXlateReply = 1048576;
constexpr int kGameOptionsReply = 3072;
constexpr size_t kLockstepReply = 4096, kLockstepFuncReply = 8192;
// The gap between the two numbers is 257 bytes: a new row is started only while at least that much
// of the reply is left.
constexpr size_t kOverrideReply = 16384, kOverrideStop = 16127;

// The record of a one-shot break. cmd_dirty_break_range arms it,
// debug_server_dirty_break_maybe_pause fills it and drops active, and the captured values then
// stay readable through cmd_dirty_break_state until the next arming.
struct DirtyBreak {
  int active = 0;
  // A half-open range: lo matches, hi does not.
  uint32_t lo = 0, hi = 0;
  // Counts hits over all armings, since re-arming carries it across the reset.
  uint64_t hits = 0;
  uint32_t target = 0, ra = 0, a0 = 0, a1 = 0, a2 = 0, a3 = 0, sp = 0, frame = 0;
};
DirtyBreak s_break;

// The cast makes the value match the %llu of the replies whatever integer type the counter has.
unsigned long long frame_now() { return static_cast<unsigned long long>(s_frame_count); }

void cmd_ping(int id, const char *) {
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"dispatch_miss_total\":%llu,\"dispatch_miss_unique\":%u,"
      "\"segment_miss_total\":%llu}",
      id, frame_now(), static_cast<unsigned long long>(crash_trace_unknown_seq_get()),
      psx_unknown_dispatch_unique_count(), static_cast<unsigned long long>(psx_segment_miss_total()));
}

void cmd_frame(int id, const char *) { debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu}", id, frame_now()); }

void cmd_get_registers(int id, const char *) {
  const CPUState *cpu = debug_server_cpu();
  if (!cpu) return debug_reply_error(id, "no cpu");
  // Room for 14 characters per register and 8 over, 456 bytes in all. The finished array goes into
  // the reply unquoted, so it has to be a JSON value by itself.
  char gpr[32 * 14 + 8];
  size_t pos = 0;
  append_word_array(gpr, sizeof gpr, &pos, cpu->gpr, 32);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"gpr\":%s,\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"cop0_sr\":\"0x%08X\","
      "\"cop0_cause\":\"0x%08X\",\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pc\":\"0x%08X\"}",
      id, frame_now(), gpr, cpu->hi, cpu->lo, cpu->cop0[PSX_COP0_SR], cpu->cop0[PSX_COP0_CAUSE],
      cpu->cop0[PSX_COP0_EPC], *g_psx_diag.i_stat, *g_psx_diag.i_mask, cpu->pc);
}

void cmd_read_ram(int id, const char *line) {
  uint32_t addr = 0;
  if (!json_get_hex(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  // A RAM size of 0 means none has been set, and the limit falls back to 2 MiB.
  const long long ram = g_psx_ram_size ? g_psx_ram_size : 2097152;
  long long len = json_get_int(line, "len", 1);
  // Clamps the length, not the address: 0 or -5 reads one byte, and a length beyond RAM reads the
  // RAM size. The limit also bounds the allocation below.
  len = len < 1 ? 1 : (len > ram ? ram : len);
  // Two hex digits per byte, with 256 bytes for the header, the closing characters and the
  // terminator. A full 2 MiB read asks for 4,194,560 bytes.
  const size_t cap = static_cast<size_t>(len) * 2 + 256;
  // The nothrow form turns a failed allocation into an error reply instead of an exception leaving
  // the handler.
  std::unique_ptr<char[]> reply(new (std::nothrow) char[cap]);
  if (!reply) return debug_reply_error(id, "alloc failed");
  int pos = std::snprintf(reply.get(), cap, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"len\":%lld,\"hex\":\"", id,
                          addr, len);
  static const char kHex[] = "0123456789abcdef";
  for (long long i = 0; i < len; ++i) {
    // The sum is unsigned and wraps at 32 bits. The mask keeps the index into kHex below 16 in
    // both lines that follow.
    const uint32_t b = psx_read_byte(addr + static_cast<uint32_t>(i)) & 0xFFu;
    // High digit first: a byte of 0xA5 becomes "a5".
    reply[pos++] = kHex[b >> 4];
    reply[pos++] = kHex[b & 15];
  }
  // The loop writes no terminator, so this call both closes the JSON and ends the string.
  std::snprintf(reply.get() + pos, cap - static_cast<size_t>(pos), "\"}");
  debug_server_send_line(reply.get());
}

void cmd_write_ram(int id, const char *line) {
  uint32_t addr = 0, val = 0;
  if (!json_get_hex(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  if (!json_get_hex(line, "val", &val)) return debug_reply_error(id, "missing val");
  // One byte per request; the upper bits of val are dropped, so 0x1234 writes 0x34.
  psx_host_write_byte(addr, val & 0xFFu);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void cmd_mem_words(int id, const char *line) {
  uint32_t addr = 0;
  if (!json_get_hex(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  int count = json_get_int(line, "count", 16);
  // The upper bound has to stay equal to the size of words below, because the loop that fills the
  // array has no other check.
  count = count < 1 ? 1 : (count > 256 ? 256 : count);
  uint32_t words[256];
  // Words are read four bytes apart from the address as given: a count of 3 at 0x80010000 reads
  // 0x80010000, 0x80010004 and 0x80010008.
  for (int i = 0; i < count; ++i) words[i] = psx_read_word(addr + 4u * static_cast<uint32_t>(i));
  // Allows 32 bytes per word, plus eight words' worth for the text around the array: the default
  // count of 16 gives 768 bytes.
  const size_t cap = static_cast<size_t>(count + 8) * 32;
  std::unique_ptr<char[]> reply(new (std::nothrow) char[cap]);
  if (!reply) return debug_reply_error(id, "oom");
  size_t pos = static_cast<size_t>(
      std::snprintf(reply.get(), cap, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"words\":", id, addr));
  // Moves pos past the array, which is where the closing brace is then written.
  append_word_array(reply.get(), cap, &pos, words, static_cast<size_t>(count));
  std::snprintf(reply.get() + pos, cap - pos, "}");
  debug_server_send_line(reply.get());
}

void cmd_pause(int id, const char *) {
  debug_reply_error(id,
                    "pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, gpu_frame_dump, etc.) instead "
                    "of synthesizing a snapshot");
}
void cmd_continue(int id, const char *) { debug_reply_error(id, "continue is removed (pause is removed; nothing to resume)"); }
void cmd_step(int id, const char *) {
  debug_reply_error(id,
                    "step is removed; query a ring buffer over the window of interest instead of advancing N frames "
                    "synchronously");
}
void cmd_run_to_frame(int id, const char *) {
  debug_reply_error(id, "run_to_frame is removed; use frame_range / read_frame_ram against the live frame ring buffer "
                        "instead");
}

void cmd_idle_skip(int id, const char *line) {
  // With -1 as the default, a request without "enable" just reads the counters. Values other than
  // 0 and 1 are ignored without an error, and the reply shows the setting that is in force
  // afterwards.
  const int enable = json_get_int(line, "enable", -1);
  if (enable == 0 || enable == 1) g_idle_skip_enabled = enable;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"skips\":%llu,\"cycles_skipped\":%llu,\"last_pc\":\"0x%08X\","
      "\"last_quantum\":%u}",
      id, g_idle_skip_enabled, static_cast<unsigned long long>(g_idle_skip_count),
      static_cast<unsigned long long>(g_idle_skip_cycles), g_idle_skip_last_pc, g_idle_skip_last_quantum);
}

// lockstep and lockstep_func: the switches, then the report inserted as JSON.
void lockstep_reply(int id, const char *line, const char *key, void (*record_only)(int),
                    void (*window)(uint32_t, uint32_t), size_t (*report)(char *, size_t), size_t cap) {
  // An absent or negative value leaves the mode alone, so a bare request is a plain report. Both
  // switches are applied before the report is taken.
  const int ro = json_get_int(line, "record_only", -1);
  if (ro >= 0) record_only(ro);
  // The window changes only when both ends are given; a request with lo alone leaves the old one.
  // The ends pass through signed ints, so values from 0 to 2147483647 are accepted.
  const int lo = json_get_int(line, "lo", -1), hi = json_get_int(line, "hi", -1);
  if (lo >= 0 && hi >= 0) window(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi));
  std::unique_ptr<char[]> text(new (std::nothrow) char[cap]);
  if (!text) return debug_reply_error(id, "alloc failed");
  // Lets a report that writes nothing read as an empty string, which is the test for null below.
  // The size the report returns is not looked at.
  text[0] = '\0';
  report(text.get(), cap);
  // An empty report is sent as null: inserted as it is, nothing would stand
  // after the key and the reply would not be JSON at all.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%s}", id, key, text[0] ? text.get() : "null");
}

void cmd_lockstep(int id, const char *line) {
  lockstep_reply(id, line, "lockstep", ls_set_record_only, ls_set_window, ls_get_diverge_json, kLockstepReply);
}
void cmd_lockstep_func(int id, const char *line) {
  lockstep_reply(id, line, "lockstep_func", ls_func_set_record_only, ls_func_set_window, ls_get_func_json,
                 kLockstepFuncReply);
}

void cmd_xlate(int id, const char *line) {
  char sub[32];
  // Without "sub" the request asks for the "stats" report.
  if (!json_get_str(line, "sub", sub, sizeof sub)) std::snprintf(sub, sizeof sub, "stats");
  std::unique_ptr<char[]> text(new (std::nothrow) char[kXlateReply]);
  if (!text) return debug_reply_error(id, "alloc failed");
  const int n = text_xlate_debug_json(sub, text.get(), static_cast<int>(kXlateReply));
  // Discards whatever a failed report may have left in the buffer, so that part of it cannot reach
  // the reply as broken JSON.
  if (n < 0) text[0] = '\0';
  // Forces an end within the buffer, since the text is read back with %s.
  text[kXlateReply - 1] = '\0';
  // A failed or empty report is null, for the reason lockstep_reply gives.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"xlate\":%s}", id, text[0] ? text.get() : "null");
}

void cmd_game_options(int id, const char *) {
  char text[kGameOptionsReply];
  // An empty start makes a report that writes nothing come out as null.
  text[0] = '\0';
  game_options_debug_json(text, sizeof text);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"go\":%s}", id, text[0] ? text : "null");
}

void cmd_kernel_bless(int id, const char *) {
  // Zeroed first, so a counter the call leaves alone is reported as 0.
  PsxKernelBlessStats k{};
  psx_kernel_bless_stats(&k);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"entries\":%llu,\"clean\":%llu,\"mismatch\":%llu,\"native_hits\":%llu,"
      "\"verifies\":%llu,\"invalidations\":%llu,\"patch_ranges\":%llu,\"patch_skips\":%llu}",
      id, static_cast<unsigned long long>(k.body_count), static_cast<unsigned long long>(k.verified),
      static_cast<unsigned long long>(k.mismatched), static_cast<unsigned long long>(k.native_hits),
      static_cast<unsigned long long>(k.verifies), static_cast<unsigned long long>(k.invalidations),
      static_cast<unsigned long long>(k.patch_ranges), static_cast<unsigned long long>(k.patch_skips));
}

void cmd_func_override(int id, const char *) {
  // The reply's "count" is this full number, even if the list below stops early for lack of room.
  // A client can compare it with the length of the list to see that rows were left out.
  const int count = func_override_count();
  std::unique_ptr<char[]> reply(new (std::nothrow) char[kOverrideReply]);
  if (!reply) return debug_reply_error(id, "oom");
  size_t pos = static_cast<size_t>(
      std::snprintf(reply.get(), kOverrideReply, "{\"id\":%d,\"ok\":true,\"count\":%d,\"overrides\":[", id, count));
  for (int i = 0; i < count && pos <= kOverrideStop; ++i) {
    char name[64], escaped[400], credit[24];
    uint32_t addr = 0, guarded = 0;
    uint64_t calls = 0, misses = 0;
    int32_t cost = 0;
    if (!func_override_get_ex(i, name, sizeof name, &addr, &calls, &misses, &guarded, &cost)) continue;
    json_escape_string(escaped, sizeof escaped, name);
    // The sign selects the type of "credit": a cost of -1 is sent as the string "self", a cost of
    // 40 as the number 40. Clients have to accept both.
    if (cost < 0)
      std::snprintf(credit, sizeof credit, "\"self\"");
    else
      std::snprintf(credit, sizeof credit, "%d", cost);
    const int n = std::snprintf(reply.get() + pos, kOverrideReply - pos,
                                "%s{\"id\":\"%s\",\"addr\":\"0x%08X\",\"calls\":%llu,\"guard_misses\":%llu,"
                                "\"guarded\":%u,\"credit\":%s}",
                                i ? "," : "", escaped, addr, static_cast<unsigned long long>(calls),
                                static_cast<unsigned long long>(misses), guarded, credit);
    // A row that does not fit is dropped whole: pos is not moved, so the closing text overwrites
    // the cut row. The 4 bytes held back keep room for that text and its terminator.
    if (n < 0 || pos + static_cast<size_t>(n) >= kOverrideReply - 4) break;
    pos += static_cast<size_t>(n);
  }
  std::snprintf(reply.get() + pos, kOverrideReply - pos, "]}");
  debug_server_send_line(reply.get());
}

void cmd_dirty_break_range(int id, const char *line) {
  uint32_t lo = 0, hi = 0;
  if (!json_get_hex(line, "lo", &lo)) return debug_reply_error(id, "missing lo");
  if (!json_get_hex(line, "hi", &hi)) return debug_reply_error(id, "missing hi");
  // An empty or reversed range could not match a target. All checks come before s_break is
  // touched, so a bad request leaves an armed break as it was.
  if (lo >= hi) return debug_reply_error(id, "invalid range");
  // The reset clears the last capture, so registers from an earlier hit cannot be taken for the
  // new one's, while the running hit count is kept across it.
  const uint64_t hits = s_break.hits;
  s_break = DirtyBreak{};
  s_break.hits = hits;
  s_break.lo = lo;
  s_break.hi = hi;
  s_break.active = 1;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, lo, hi);
}

void cmd_dirty_break_clear(int id, const char *) {
  // Only disarms. The range, the hit count and the last capture remain for dirty_break_state.
  s_break.active = 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void cmd_dirty_break_state(int id, const char *) {
  // A client tells the outcome from two members: if hits was 4 when arming, then inactive with 5
  // means the break fired, and inactive with 4 means it was cleared. "paused" is a constant false,
  // as a hit does not stop the program.
  const DirtyBreak &b = s_break;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"active\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"hits\":%llu,\"target\":\"0x%08X\","
      "\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sp\":\"0x%08X\","
      "\"frame\":%u,\"paused\":false}",
      id, b.active ? "true" : "false", b.lo, b.hi, static_cast<unsigned long long>(b.hits), b.target, b.ra, b.a0,
      b.a1, b.a2, b.a3, b.sp, b.frame);
}

void cmd_quit(int id, const char *) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
  // The reply has to go out here, because the server is shut down two steps later and the process
  // does not return to a loop that could send it.
  debug_server_send_reply_now();
  // Recorded before the exit begins, so that a crash or exit trace can name this command as the
  // origin.
  psx_crash_trace_set_exit_origin("tcp_quit");
  debug_server_shutdown();
  std::exit(0);
}

}  // namespace

// Tests one dispatch target against the armed range and returns 1 for the hit that uses the break
// up, otherwise 0. It waits for nothing itself. A caller can pass a null cpu.
extern "C" int debug_server_dirty_break_maybe_pause(uint32_t target, const CPUState *cpu) {
  // The cycle watch times anchor-to-end paths of the same dispatches.
  debug_cyc_watch_observe(target, psx_diag_cycle_count());
  DirtyBreak &b = s_break;
  // With lo 0x80010000 and hi 0x80010010, a target of 0x8001000C is taken and 0x80010010 is passed
  // over.
  if (!b.active || target < b.lo || target >= b.hi) return 0;
  ++b.hits;
  b.target = target;
  // Without a CPU state the hit still counts and its target is kept; the registers stay at the
  // zeros set by arming.
  if (cpu) {
    // The MIPS calling convention fixes the numbers: 31 is the return address, 4 to 7 are the
    // first four arguments and 29 is the stack pointer.
    b.ra = cpu->gpr[31];
    b.a0 = cpu->gpr[4];
    b.a1 = cpu->gpr[5];
    b.a2 = cpu->gpr[6];
    b.a3 = cpu->gpr[7];
    b.sp = cpu->gpr[29];
  }
  b.frame = static_cast<uint32_t>(s_frame_count);
  // Disarming on the first hit keeps that capture: a function called in a loop would otherwise
  // overwrite it on each pass.
  b.active = 0;
  return 1;
}

// Rows pair a request name with its handler, and two names can share one, as read_ram and dump_ram
// do. The null row marks the end, so new rows go above it.
const DebugCommandRow kDebugExecCommands[] = {
    {"ping", cmd_ping},
    {"frame", cmd_frame},
    {"get_registers", cmd_get_registers},
    {"read_ram", cmd_read_ram},
    {"dump_ram", cmd_read_ram},
    {"write_ram", cmd_write_ram},
    {"mem_words", cmd_mem_words},
    {"pause", cmd_pause},
    {"continue", cmd_continue},
    {"step", cmd_step},
    {"run_to_frame", cmd_run_to_frame},
    {"idle_skip", cmd_idle_skip},
    {"lockstep", cmd_lockstep},
    {"lockstep_func", cmd_lockstep_func},
    {"xlate", cmd_xlate},
    {"game_options", cmd_game_options},
    {"kernel_bless", cmd_kernel_bless},
    {"func_override", cmd_func_override},
    {"dirty_break_range", cmd_dirty_break_range},
    {"dirty_break_clear", cmd_dirty_break_clear},
    {"dirty_break_state", cmd_dirty_break_state},
    {"quit", cmd_quit},
    {nullptr, nullptr},
};
