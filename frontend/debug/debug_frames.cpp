// Frame records, snapshots and savestate commands: a history of per-frame
// records (registers, interrupt and display state, pad and serial state,
// four 128-byte RAM windows) for the last 36,000 frames, a VRAM copy per
// frame for the last 64, a frame-fingerprint ring, the RAM-read recording of
// one chosen frame, byte watchpoints, and the savestate, rewind, snapshot
// and turbo commands.
//
// The recorder and the watchpoint check have no caller in this build, so
// the history stays empty; the commands that read it answer from an empty
// ring while the frame counter advances with the frame loop.
//
// The recorder numbers its records with its own count (history_count) and
// never advances the host frame counter s_frame_count: the frame loop
// already advances that once per frame, so a recorder run once per frame
// that advanced it too would count every frame twice in every diagnostic
// "frame" the program reports.
#include "frontend/debug/debug_commands_frontend.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "diag/diag_sources.h"
#include "diag/guest/guest_view.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_hooks.h"
#include "diag/server/debug_input.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_server.h"
#include "diag/telemetry/present_image_ring.h"
#include "diag/trace/gpu_timeline.h"
#include "frontend/services/host_services.h"
#include "gpu/gpu.h"
#include "input/sio/sio_diag.h"
#include "input/sio/sio_pad.h"
#include "mods/mod_runtime.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_memory.h"
#include "state/netplay/psx_netplay.h"
#include "state/rewind/psx_rewind.h"
#include "state/savestate/savestate.h"

namespace {

constexpr uint64_t kHistory = 36000;
constexpr int kSnapSlots = 4;
constexpr uint32_t kSnapBytes = 128;
constexpr uint32_t kDisplaySlots = 64;
// One slot of the display ring: 524,288 sixteen-bit words, 1 MiB, so the 64 slots together take 64
// MiB.
constexpr size_t kVramWords = 1024 * 512;
constexpr uint32_t kFpSlots = kDebugFingerprintSlots;
constexpr int kWatchpoints = 8;
constexpr int kDumpDefault = 1500, kDumpMax = 4000;
// The limit is tested against end - start, so start 0 with end 199 passes (200 frames) and end 200
// is refused.
constexpr int kRangeMax = 200;
// The highest slot number the savestate command accepts, not a count: 0 to 11 pass, 12 is refused.
constexpr int kSavestateSlots = 11;
constexpr int kTimelineDisplayOrigin = 8;

// One slot of the history, about 728 bytes with usual alignment, so the whole ring takes some 26
// MB. Adding a field here costs 36,000 times its size.
struct FrameRecord {
  uint32_t frame;
  // verify_pass is -1 when there is no verdict, which is what the recorder stores; first_failure
  // looks for 0.
  int32_t verify_pass, diff_count;
  uint32_t gpr[32];
  uint32_t hi, lo, sr, cause, epc, i_stat, i_mask;
  uint16_t disp_x, disp_y, disp_w, disp_h;
  uint8_t disp_disabled;
  uint16_t pad_buttons, sio_stat, sio_ctrl;
  uint32_t dispatch_count;
  uint64_t total_dispatches;
  // The window addresses are kept with each record, so a later set_snapshot does not change what
  // older frames answer.
  uint32_t snap_addr[kSnapSlots];
  uint8_t snap[kSnapSlots][kSnapBytes];
};

// The pixels are not in here: they lie in display_pixels at the same slot index, and count only
// while valid is set.
struct DisplaySlot {
  uint32_t frame;
  uint8_t valid;
  GpuDisplayInfo info;
};

using Fingerprint = DebugFingerprint;
using FingerprintEntry = DebugFingerprintEntry;

struct Watchpoint {
  uint32_t addr;
  // The value last reported, or the one read when the watch was set; the next check compares
  // against it.
  uint8_t last;
  int active;
};

struct DebugFramesState {
  FrameRecord *history = nullptr;  // allocated when the server starts
  // Frames counted since the start, not frames held. It is also the number the next record gets,
  // and it goes up for quiet frames that leave no record.
  uint64_t history_count = 0;
  uint32_t snapshot_addrs[kSnapSlots] = {};
  int snapshot_active[kSnapSlots] = {};
  DisplaySlot display[kDisplaySlots] = {};
  uint16_t *display_pixels = nullptr;  // 64 MiB, on first use, never freed
  int display_ring_env = -1;           // PSX_DISPLAY_RING, read once
  FingerprintEntry *fp_ring = nullptr;
  // The next slot to write, kept below kFpSlots; fp_total counts on past the capacity.
  uint32_t fp_head = 0;
  uint64_t fp_total = 0;
  Fingerprint fp = debug_fingerprint_start();  // the current one (nothing in this build adds to it)
  int fp_reset_on_load = 0;  // a savestate load starts the fingerprint afresh
  Watchpoint watch[kWatchpoints] = {};
  int fmv_quiet = 0;
};
DebugFramesState s;

// The host's frame counter, which is a different numbering from history_count; replies that say
// cur_frame and watchpoint events use this one.
unsigned long long frame_now() { return static_cast<unsigned long long>(s_frame_count); }

// The smallest frame number the ring can still hold: after 36,005 counted frames it is 5, since
// frames 0 to 4 had their slots reused.
uint64_t oldest() { return s.history_count > kHistory ? s.history_count - kHistory : 0; }

// The record of frame f while the history holds it, else null.
const FrameRecord *held(long long f) {
  if (!s.history || f < 0) return nullptr;
  const uint64_t frame = static_cast<uint64_t>(f);
  if (frame < oldest() || frame >= s.history_count) return nullptr;
  const FrameRecord &r = s.history[frame % kHistory];
  // Quiet frames are counted without writing their slot, so the slot may still hold an older
  // frame. If frame 36,010 was quiet, slot 10 still says frame 10 and the answer is null.
  return r.frame == static_cast<uint32_t>(frame) ? &r : nullptr;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A reply assembled in one heap buffer; an allocation failure is reported.
struct Reply {
  // Null when the allocation failed. Callers must test it before the first add, which writes
  // through it unchecked.
  std::unique_ptr<char[]> buf;
  size_t cap, pos = 0;
  explicit Reply(size_t n) : buf(new (std::nothrow) char[n]), cap(n) {}
  void add(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    // Keeps the last byte for the terminator; once the buffer is full, further text is dropped.
    if (pos + 1 >= cap) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf.get() + pos, cap - pos, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, not what it wrote. With 10 bytes left and a
    // 12-character text, pos moves by 9 and rests on the terminator, so pos never passes cap - 1.
    if (n > 0) pos += static_cast<size_t>(n) < cap - pos ? static_cast<size_t>(n) : cap - pos - 1;
  }
};

void cmd_record_frame(int id, const char *line) {
  const int frame = json_get_int(line, "frame", -1);
  // A missing or negative frame becomes -1. The reply then reads the armed frame back from the
  // recorder instead of echoing the request.
  psx_read_record_arm(frame >= 0 ? frame : -1);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed_frame\":%lld,\"cur_frame\":%llu}", id,
                        static_cast<long long>(psx_read_record_frame()), frame_now());
}

void cmd_record_frame_dump(int id, const char *line) {
  const int offset = json_get_int(line, "offset", 0) < 0 ? 0 : json_get_int(line, "offset", 0);
  const int count = clamp(json_get_int(line, "count", kDumpDefault), 1, kDumpMax);
  const int kind = json_get_int(line, "kind", -1);
  const uint32_t total = psx_read_record_count();
  // An entry needs about 130 characters plus its kind name at the widest numbers, so 160 each
  // leaves room; 256 covers the head and tail.
  Reply r(static_cast<size_t>(count) * 160 + 256);
  if (!r.buf) return debug_reply_error(id, "oom");
  r.add("{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"overflow\":%u,\"offset\":%d,\"entries\":[", id,
        static_cast<long long>(psx_read_record_frame()), total, psx_read_record_overflow(), offset);
  int listed = 0;
  // The offset is an index into the whole log, applied before the kind filter. A client that
  // filters should continue from the last listed i plus 1, not from offset plus the number of
  // entries.
  for (uint32_t i = static_cast<uint32_t>(offset); i < total && listed < count; ++i) {
    const PsxReadRecord *e = psx_read_record_get(i);
    if (kind >= 0 && e->kind != kind) continue;
    r.add("%s{\"i\":%u,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":\"0x%08X\","
          "\"cyc\":%llu}",
          listed ? "," : "", i, psx_read_record_kind_name(e->kind), e->addr, e->val, e->pc, e->ra,
          static_cast<unsigned long long>(e->cycle));
    // Counts only entries written, so records the filter rejects do not use up the requested
    // count, and the comma logic stays right.
    ++listed;
  }
  r.add("]}");
  debug_server_send_line(r.buf.get());
}

void cmd_record_reads_dump(int id, const char *line) {
  const int offset = json_get_int(line, "offset", 0) < 0 ? 0 : json_get_int(line, "offset", 0);
  const int count = clamp(json_get_int(line, "count", kDumpDefault), 1, kDumpMax);
  // Records of all kinds, not only the MMIO reads listed below.
  const uint32_t total = psx_read_record_count();
  Reply r(static_cast<size_t>(count) * 96 + 256);
  if (!r.buf) return debug_reply_error(id, "oom");
  r.add("{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"offset\":%d,\"entries\":[", id,
        static_cast<long long>(psx_read_record_frame()), total, offset);
  int skipped = 0, listed = 0;
  for (uint32_t i = 0; i < total && listed < count; ++i) {
    const PsxReadRecord *e = psx_read_record_get(i);
    if (std::strcmp(psx_read_record_kind_name(e->kind), "mmior") != 0) continue;
    // Here the offset counts matching records, unlike in record_frame_dump: offset 2 passes over
    // the first two MMIO reads, wherever they lie in the log. The scan therefore has to begin at
    // record 0 each time.
    if (skipped++ < offset) continue;
    r.add("%s{\"i\":%u,\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x%08X\"}", listed ? "," : "", i, e->addr,
          e->val, e->pc);
    ++listed;
  }
  r.add("]}");
  debug_server_send_line(r.buf.get());
}

void cmd_history(int id, const char *) {
  // An empty history gives oldest and newest 0, the same as a history with one record; count tells
  // them apart.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%llu,\"oldest\":%llu,\"newest\":%llu}", id,
                        static_cast<unsigned long long>(s.history_count), static_cast<unsigned long long>(oldest()),
                        static_cast<unsigned long long>(s.history_count ? s.history_count - 1 : 0));
}

void cmd_get_frame(int id, const char *line) {
  const int frame = json_get_int(line, "frame", -1);
  if (frame < 0) return debug_reply_error(id, "missing frame");
  if (!s.history || static_cast<uint64_t>(frame) < oldest() || static_cast<uint64_t>(frame) >= s.history_count)
    return debug_reply_error(id, "frame not in buffer");
  // The range was tested above, so a null here means the slot holds some other frame, as happens
  // for a frame counted while quiet. That gets its own error text.
  const FrameRecord *f = held(frame);
  if (!f) return debug_reply_error(id, "frame record mismatch");
  char gpr[32 * 14 + 8];
  size_t pos = 0;
  append_word_array(gpr, sizeof gpr, &pos, f->gpr, 32);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"frame\":%u,\"verify_pass\":%d,\"diff_count\":%d,\"cop0_sr\":\"0x%08X\","
      "\"cop0_cause\":\"0x%08X\",\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\","
      "\"display\":{\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u,\"disabled\":%u},\"pad_buttons\":\"0x%04X\","
      "\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"dispatch_count\":%u,\"total_dispatches\":%llu,"
      "\"last_func\":\"(no tracking)\",\"gpr\":%s}",
      id, f->frame, f->verify_pass, f->diff_count, f->sr, f->cause, f->epc, f->i_stat, f->i_mask, f->disp_x,
      f->disp_y, f->disp_w, f->disp_h, f->disp_disabled, f->pad_buttons, f->sio_stat, f->sio_ctrl, f->dispatch_count,
      static_cast<unsigned long long>(f->total_dispatches), gpr);
}

// frame_range and frame_timeseries: one object per frame from start to end.
void frames_between(int id, const char *line, const char *key, bool series) {
  const int start = json_get_int(line, "start", -1), end = json_get_int(line, "end", -1);
  if (start < 0 || end < 0) return debug_reply_error(id, "missing start/end");
  // Both ends are non-negative by now, so the subtraction cannot overflow. An end below start
  // passes and gives an empty list.
  if (end - start >= kRangeMax) return debug_reply_error(id, "max 200 frames per request");
  // Room for 201 entries of 128 bytes; the longest form, the series entry, needs about 120 at the
  // widest numbers.
  Reply r(static_cast<size_t>(kRangeMax + 1) * 128 + 128);
  if (!r.buf) return debug_reply_error(id, "alloc failed");
  r.add("{\"id\":%d,\"ok\":true,\"%s\":[", id, key);
  for (int f = start; f <= end; ++f) {
    const char *sep = f > start ? "," : "";
    const FrameRecord *rec = held(f);
    // A frame that is not held still gets an entry, null in the series and available false in the
    // range, so entry k is always frame start + k.
    if (series && rec)
      r.add("%s{\"f\":%d,\"v\":%d,\"sr\":\"0x%08X\",\"ist\":\"0x%08X\",\"imk\":\"0x%08X\",\"pad\":\"0x%04X\",\"dc\":%u}",
            sep, f, rec->verify_pass, rec->sr, rec->i_stat, rec->i_mask, rec->pad_buttons, rec->dispatch_count);
    else if (series)
      r.add("%snull", sep);
    else if (rec)
      r.add("%s{\"frame\":%d,\"verify\":%d,\"sr\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"pad\":\"0x%04X\"}", sep, f,
            rec->verify_pass, rec->sr, rec->i_stat, rec->pad_buttons);
    else
      r.add("%s{\"frame\":%d,\"available\":false}", sep, f);
  }
  r.add("]}");
  debug_server_send_line(r.buf.get());
}

void cmd_frame_range(int id, const char *line) { frames_between(id, line, "frames", false); }
void cmd_frame_timeseries(int id, const char *line) { frames_between(id, line, "ts", true); }

void cmd_first_failure(int id, const char *) {
  // Runs from oldest to newest, so the first hit is the earliest failure still held. Without a
  // history the loop does not run and the reply is frame -1, still with ok true.
  for (uint64_t f = oldest(); s.history && f < s.history_count; ++f) {
    const FrameRecord *rec = held(static_cast<long long>(f));
    if (rec && rec->verify_pass == 0)
      return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"diff_count\":%d}", id, rec->frame,
                                   rec->diff_count);
  }
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":-1,\"message\":\"no failures found\"}", id);
}

void cmd_read_frame_ram(int id, const char *line) {
  const int frame = json_get_int(line, "frame", -1);
  if (frame < 0) return debug_reply_error(id, "missing frame");
  if (!s.history) return debug_reply_error(id, "ring buffer not allocated");
  uint32_t addr = 0;
  if (!json_get_hex(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  // A window is 128 bytes, so no longer read could be answered; a longer len is cut to 128 rather
  // than refused.
  const int len = clamp(json_get_int(line, "len", 1), 1, static_cast<int>(kSnapBytes));
  const FrameRecord *rec = held(frame);
  if (!rec) return debug_reply_error(id, "frame not in buffer");
  for (int i = 0; i < kSnapSlots; ++i) {
    const uint32_t base = rec->snap_addr[i];
    // The whole range must lie in one window; a read across two adjoining windows is not joined.
    // With base 0x80010000 and addr 0x80010070, len 16 ends exactly at the window's end and
    // passes, 17 does not. The sum is 64-bit so that an address near 0xFFFFFFFF does not wrap to a
    // small one. Base 0 marks an unused slot, and addresses are compared unmasked.
    if (base == 0 || addr < base || static_cast<uint64_t>(addr) + static_cast<uint32_t>(len) > base + uint64_t{kSnapBytes})
      continue;
    char hex[kSnapBytes * 2 + 1];
    // Size 3 is two digits and a terminator; each byte's digits overwrite the terminator before
    // them, and the last one ends the string.
    for (int b = 0; b < len; ++b) std::snprintf(hex + 2 * b, 3, "%02x", rec->snap[i][addr - base + static_cast<uint32_t>(b)]);
    return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"%s\"}",
                                 id, frame, addr, len, hex);
  }
  debug_reply_error(id, "address not in any snapshot region for this frame");
}

// Byte watchpoints: the address is kept as given (not masked), so a watch
// of a KSEG0 address is not found under its physical one.
void cmd_watch(int id, const char *line) {
  uint32_t addr = 0;
  if (!json_get_hex(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  // Takes the first free slot without looking for the address among the others, so watching one
  // address twice uses two slots and reports each change twice.
  for (int i = 0; i < kWatchpoints; ++i) {
    Watchpoint &w = s.watch[i];
    if (w.active) continue;
    // Starting from the byte's present value keeps the first check from reporting a change that
    // never happened.
    w = Watchpoint{addr, static_cast<uint8_t>(psx_read_byte(addr)), 1};
    return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, i, addr);
  }
  debug_reply_error(id, "all watchpoint slots full (max 8)");
}

void cmd_unwatch(int id, const char *line) {
  uint32_t addr = 0;
  if (!json_get_hex(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  // Drops only the first match, so an address watched twice needs two unwatch commands.
  for (Watchpoint &w : s.watch)
    if (w.active && w.addr == addr) {
      w.active = 0;
      return debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
    }
  debug_reply_error(id, "watchpoint not found");
}

void cmd_set_snapshot(int id, const char *line) {
  const int slot = json_get_int(line, "slot", -1);
  if (slot < 0 || slot >= kSnapSlots) return debug_reply_error(id, "invalid slot (0-3)");
  uint32_t addr = 0;
  if (!json_get_hex(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  // Takes effect with the next recorded frame; records already in the ring keep their own windows.
  // Address 0 switches the slot off.
  s.snapshot_addrs[slot] = addr;
  s.snapshot_active[slot] = addr != 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, slot, addr);
}

void cmd_get_snapshots(int id, const char *) {
  char list[512];
  size_t pos = 0;
  // An entry is at most 46 characters, so four take less than 200 of the 512 bytes and pos stays
  // inside the list without a check.
  for (int i = 0; i < kSnapSlots; ++i)
    pos += static_cast<size_t>(std::snprintf(list + pos, sizeof list - pos,
                                             "%s{\"slot\":%d,\"addr\":\"0x%08X\",\"active\":%s}", i ? "," : "", i,
                                             s.snapshot_addrs[i], s.snapshot_active[i] ? "true" : "false"));
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"snapshots\":[%s]}", id, list);
}

void cmd_savestate(int id, const char *line) {
  const int slot = json_get_int(line, "slot", -1);
  if (slot < 0) return debug_reply_error(id, "missing slot");
  if (slot > kSavestateSlots) {
    char text[64];
    std::snprintf(text, sizeof text, "slot %d out of range (0..%d)", slot, kSavestateSlots);
    return debug_reply_error(id, text);
  }
  char op[16];
  if (!json_get_str(line, "op", op, sizeof op)) return debug_reply_error(id, "missing op");
  const bool save = std::strcmp(op, "save") == 0;
  if (!save && std::strcmp(op, "load") != 0) return debug_reply_error(id, "op must be save|load");
  int accepted = 0;
  // In a netplay session only the host may ask, and the request goes to netplay with 0 in place of
  // the slot. The slot must still be in range, and the reply repeats the number that was sent.
  if (psx_netplay_active()) {
    if (!psx_netplay_is_host()) return debug_reply_error(id, "savestate refused (netplay guest; host-only)");
    accepted = save ? psx_netplay_request_save(0) : psx_netplay_request_load(0);
  } else {
    accepted = save ? savestate_request_save(slot) : savestate_request_load(slot);
  }
  // Accepted covers the request only; this reply says nothing about whether the save or load has
  // finished.
  if (!accepted)
    return debug_reply_error(
        id, "savestate request refused (LLE run cannot load states; check slot / configuration / netplay host)");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"op\":\"%s\",\"slot\":%d}", id, save ? "save" : "load", slot);
}

void cmd_savestate_status(int id, const char *) {
  char members[256] = "";
  savestate_status_json(members, sizeof members);
  // The comma depends on the text, so an empty status still leaves valid JSON.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, members[0] ? "," : "", members);
}

void cmd_snapshot_status(int id, const char *) {
  // Read once, so the pc in the reply is the same one the safe test was made for.
  const uint32_t pc = psx_irq_resume_context_snapshot_pc();
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"callback_active\":%s,\"host_call_depth\":%d,\"site\":%d,\"pc\":\"0x%08X\","
      "\"safe\":%d}",
      id, psx_mod_function_entry_active() ? "true" : "false", psx_snapshot_host_call_depth(),
      psx_irq_resume_context_snapshot_site(), pc, psx_irq_resume_context_snapshot_safe_at(pc));
}

void cmd_rewind_status(int id, const char *) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%s,\"open\":%s,\"title_blocked\":%s,\"snaps\":%d}", id,
                        psx_rewind_enabled() ? "true" : "false", psx_rewind_is_open() ? "true" : "false",
                        psx_rewind_title_blocked() ? "true" : "false", psx_rewind_snap_count());
}

void cmd_turbo(int id, const char *line) {
  int enabled = json_get_int(line, "enabled", -1);
  // "on" is a second name for the member and is read only when "enabled" is missing or negative.
  if (enabled < 0) enabled = json_get_int(line, "on", -1);
  if (enabled < 0) return debug_reply_error(id, "missing enabled");
  debug_input_set_turbo(enabled != 0);
  // Reports the state read back after the change, not the value that was asked for.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, debug_server_turbo_enabled());
}

void cmd_turbo_state(int id, const char *) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, debug_server_turbo_enabled());
}

bool display_ring_on() {
  if (s.display_ring_env < 0) {
    const char *v = std::getenv("PSX_DISPLAY_RING");
    // On unless the variable's first character is 0, so an unset or empty variable leaves the ring
    // on.
    s.display_ring_env = v && v[0] == '0' ? 0 : 1;
  }
  return s.display_ring_env == 1;
}

void record_display(uint32_t frame) {
  // Leaves before touching a slot, so a frozen ring keeps the pictures it held at the freeze.
  if (!display_ring_on() || present_image_ring_frozen()) return;
  if (!s.display_pixels) {
    s.display_pixels = new (std::nothrow) uint16_t[kDisplaySlots * kVramWords];
    // Nothing is marked as failed, so the allocation is tried again at the next recorded frame.
    if (!s.display_pixels) return;
  }
  DisplaySlot &slot = s.display[frame % kDisplaySlots];
  slot.frame = frame;
  // Cleared before the early return below: a frame with the display off then leaves an empty slot,
  // not the picture from 64 frames earlier under a new number.
  slot.valid = 0;
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  if (info.disabled || info.width <= 0 || info.height <= 0) return;
  // Both coordinates in one value, y in the upper 16 bits: x 320 and y 16 give 1,048,896.
  gpu_timeline_note(kTimelineDisplayOrigin, info.y * 65536 + info.x, 0);
  slot.info = info;
  uint16_t *dst = s.display_pixels + (frame % kDisplaySlots) * kVramWords;
  // A 24-bit picture is taken straight from the CPU's VRAM. Otherwise the OpenGL renderer is asked
  // first, and the CPU copy serves when it returns 0.
  if (info.is24 || !gl_renderer_fbo_peek_deferred(0, 0, 1024, 512, dst))
    std::memcpy(dst, gpu_get_vram(), kVramWords * sizeof(uint16_t));
  // Set last, once the picture's information and pixels are both in place.
  slot.valid = 1;
}

}  // namespace

extern "C" {

void debug_frames_alloc_rings(void) {
  // Allocated once and kept, so a second start reuses the memory. On failure the pointer stays
  // null, which the readers test for.
  if (!s.history) s.history = new (std::nothrow) FrameRecord[kHistory]();
  if (!s.fp_ring) s.fp_ring = new (std::nothrow) FingerprintEntry[kFpSlots]();
  // Setting the counts to 0 is enough to empty both rings, since readers go by the counts; the old
  // records are not wiped.
  s.history_count = 0;
  s.fp_head = 0;
  s.fp_total = 0;
  std::memset(s.snapshot_addrs, 0, sizeof s.snapshot_addrs);
  std::memset(s.snapshot_active, 0, sizeof s.snapshot_active);
  std::memset(s.watch, 0, sizeof s.watch);
}

int debug_server_set_fmv_quiet(int quiet) {
  static const bool enabled = [] {
    const char *v = std::getenv("PSX_DEBUG_FMV_QUIET");
    return !(v && v[0] == '0');
  }();
  // With the variable starting with 0, a request for quiet is ignored and 0 comes back. The
  // variable is read at the first call only.
  s.fmv_quiet = quiet && enabled ? 1 : 0;
  return s.fmv_quiet;
}

int debug_server_fmv_quiet(void) { return s.fmv_quiet; }

void debug_server_record_frame(void) {
  if (s.fmv_quiet) {
    // Keeps the numbering in step with the frames that pass. The slot is not written, which is why
    // held() compares the stored frame number.
    ++s.history_count;
    return;
  }
  const CPUState *cpu = debug_server_cpu();
  // Unlike a quiet frame, a frame without a history or a CPU is not counted at all.
  if (!s.history || !cpu) return;
  FrameRecord &r = s.history[s.history_count % kHistory];
  // Clears what the slot's previous frame left. Fields not set below, such as diff_count and
  // dispatch_count, and the bytes of inactive windows therefore read 0.
  r = FrameRecord{};
  r.frame = static_cast<uint32_t>(s.history_count);
  r.verify_pass = -1;
  std::memcpy(r.gpr, cpu->gpr, sizeof r.gpr);
  r.hi = cpu->hi;
  r.lo = cpu->lo;
  r.sr = cpu->cop0[PSX_COP0_SR];
  r.cause = cpu->cop0[PSX_COP0_CAUSE];
  r.epc = cpu->cop0[PSX_COP0_EPC];
  r.i_stat = *g_psx_diag.i_stat;
  r.i_mask = *g_psx_diag.i_mask;
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  r.disp_x = static_cast<uint16_t>(info.x);
  r.disp_y = static_cast<uint16_t>(info.y);
  r.disp_w = static_cast<uint16_t>(info.width);
  r.disp_h = static_cast<uint16_t>(info.height);
  r.disp_disabled = static_cast<uint8_t>(info.disabled != 0);
  r.pad_buttons = sio_get_pad_buttons();
  sio_get_freeze_diag(nullptr, nullptr, &r.sio_stat, &r.sio_ctrl, nullptr);
  // This is the record's own number, equal to frame, and not a separate tally of dispatches.
  r.total_dispatches = s.history_count;
  for (int i = 0; i < kSnapSlots; ++i) {
    r.snap_addr[i] = s.snapshot_addrs[i];
    // Read byte by byte through guest memory, up to 512 reads a frame with all four windows
    // active.
    if (s.snapshot_active[i] && s.snapshot_addrs[i])
      for (uint32_t b = 0; b < kSnapBytes; ++b) r.snap[i][b] = static_cast<uint8_t>(psx_read_byte(s.snapshot_addrs[i] + b));
  }
  // Must come before the count goes up, and with the record's own number, so that the picture and
  // the record of one frame share it.
  record_display(r.frame);
  ++s.history_count;
  if (s.fp_ring) {
    // The count has already gone up, so the entry's frame is one more than the record's: record 0
    // is paired with fingerprint frame 1. The fingerprint is not reset here and carries over to
    // the next frame.
    s.fp_ring[s.fp_head] = FingerprintEntry{static_cast<uint32_t>(s.history_count), s.fp, psx_diag_cycle_count()};
    s.fp_head = (s.fp_head + 1) % kFpSlots;
    ++s.fp_total;
  }
}

}  // extern "C"

// The frame history for a freeze dump: the newest frames up to cap that the
// history still holds, oldest first. Runs on the dumping thread without a
// lock and allocates nothing.
void debug_frames_freeze_export(qv::diag::DiagFile *f, uint32_t cap) {
  f->put_str("[");
  // Copied once, so the loop has a fixed end even if frames are recorded meanwhile.
  const uint64_t total = s.history ? s.history_count : 0;
  // With 40,000 frames and cap 100 the dump starts at 39,900. With cap 50,000 it would start at 0,
  // and the next line raises that to 4,000, the oldest frame still held.
  uint64_t from = total > cap ? total - cap : 0;
  if (from < oldest()) from = oldest();
  bool first = true;
  for (uint64_t n = from; n < total; ++n) {
    const FrameRecord *r = held(static_cast<long long>(n));
    // Frames without a record are left out, so the comma follows the first entry written rather
    // than the first number tried.
    if (!r) continue;
    f->put("%s{\"frame\":%u,\"verify\":%d,\"sr\":\"0x%08X\",\"cause\":\"0x%08X\",\"epc\":\"0x%08X\","
           "\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pad\":\"0x%04X\",\"sio_stat\":\"0x%04X\","
           "\"sio_ctrl\":\"0x%04X\",\"dispatch_count\":%u,\"total_dispatches\":%llu,"
           "\"disp\":{\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u,\"off\":%u},\"last_func\":\"(no tracking)\"}",
           first ? "" : ",", r->frame, r->verify_pass, r->sr, r->cause, r->epc, r->i_stat, r->i_mask,
           r->pad_buttons, r->sio_stat, r->sio_ctrl, r->dispatch_count,
           static_cast<unsigned long long>(r->total_dispatches), r->disp_x, r->disp_y, r->disp_w, r->disp_h,
           r->disp_disabled);
    first = false;
  }
  f->put_str("]");
}

extern "C" {

int debug_server_note_savestate_loaded(void) {
  const int was = s.fp_reset_on_load;
  if (was) {
    // The request serves for one load; a later load keeps the fingerprint unless the flag is set
    // again.
    s.fp_reset_on_load = 0;
    s.fp = debug_fingerprint_start();
    s.fp_head = 0;
    s.fp_total = 0;
  }
  return was;
}

void debug_frames_set_fingerprint_reset_on_load(int on) { s.fp_reset_on_load = on ? 1 : 0; }

}  // extern "C"

DebugFingerprint debug_fingerprint_start(void) {
  DebugFingerprint fp{};
  // The three hashes start from the seed; the other six members start at 0.
  fp.pc = fp.mmio = fp.sp = kDebugHashSeed;
  return fp;
}

uint64_t debug_fingerprint_ring(const DebugFingerprintEntry **slots, uint32_t *head) {
  if (slots) *slots = s.fp_ring;
  if (head) *head = s.fp_head;
  // The total can exceed the slots: beyond 32,768 the ring is full and head is also the oldest
  // entry. Either output may be null.
  return s.fp_ring ? s.fp_total : 0;
}

int debug_display_ring_get(uint32_t frame, GpuDisplayInfo *info, const uint16_t **vram) {
  if (!s.display_pixels) return -1;
  const DisplaySlot &slot = s.display[frame % kDisplaySlots];
  // Frames 64 apart share a slot: asking for frame 5 after frame 69 was stored gives 0.
  if (!slot.valid || slot.frame != frame) return 0;
  if (info) *info = slot.info;
  // Points into the ring itself, while info is a copy. The pixels are overwritten when a frame 64
  // later is recorded, so a caller that needs them longer must copy them.
  if (vram) *vram = s.display_pixels + size_t(frame % kDisplaySlots) * kVramWords;
  return 1;
}

// The parameter named oldest hides the history's oldest() inside this function.
int debug_display_ring_span(uint32_t *oldest, uint32_t *newest) {
  int valid = 0;
  uint32_t lo = 0, hi = 0;
  for (const DisplaySlot &slot : s.display) {
    if (!s.display_pixels || !slot.valid) continue;
    // The first valid slot sets both limits; otherwise the starting 0 would always win as the
    // smallest.
    lo = valid == 0 || slot.frame < lo ? slot.frame : lo;
    hi = valid == 0 || slot.frame > hi ? slot.frame : hi;
    ++valid;
  }
  if (oldest) *oldest = lo;
  if (newest) *newest = hi;
  return valid;
}

extern "C" {

int debug_server_check_watchpoints(void) {
  // The stored bytes are not refreshed while this returns early, so a change made in that time is
  // reported by the next full check if it still stands.
  if (s.fmv_quiet || !debug_server_is_connected()) return 0;
  for (Watchpoint &w : s.watch) {
    if (!w.active) continue;
    const uint8_t now = static_cast<uint8_t>(psx_read_byte(w.addr));
    // Compares once per check, so a byte changed and restored between two checks goes unnoticed.
    if (now == w.last) continue;
    debug_server_send_fmt(
        "{\"event\":\"watchpoint\",\"addr\":\"0x%08X\",\"old\":\"0x%02X\",\"new\":\"0x%02X\",\"frame\":%llu}", w.addr,
        w.last, now, frame_now());
    w.last = now;
  }
  return 0;
}

}  // extern "C"

// Passed on as a bare pointer with no length, so the row of nulls must stay last; new commands go
// above it.
const DebugCommandRow kDebugFrameCommands[] = {
    {"record_frame", cmd_record_frame},
    {"record_frame_dump", cmd_record_frame_dump},
    {"record_reads_dump", cmd_record_reads_dump},
    {"history", cmd_history},
    {"get_frame", cmd_get_frame},
    {"frame_range", cmd_frame_range},
    {"frame_timeseries", cmd_frame_timeseries},
    {"first_failure", cmd_first_failure},
    {"read_frame_ram", cmd_read_frame_ram},
    {"set_snapshot", cmd_set_snapshot},
    {"watch", cmd_watch},
    {"unwatch", cmd_unwatch},
    {"get_snapshots", cmd_get_snapshots},
    {"savestate", cmd_savestate},
    {"savestate_status", cmd_savestate_status},
    {"snapshot_status", cmd_snapshot_status},
    {"rewind_status", cmd_rewind_status},
    {"turbo", cmd_turbo},
    {"turbo_state", cmd_turbo_state},
    {nullptr, nullptr},
};
