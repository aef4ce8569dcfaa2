// The video decoder, GP1 and device-trace commands: the MDEC's state and
// event ring, the movie settings with the counters a movie moves, the
// server's GP1 write trace, and the device trace with its arming.
//
// Index: MDEC; movie state; GP1 trace; device trace; the rows.
#include "frontend/debug/debug_commands_frontend.h"

#include <memory>
#include <new>

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_mem_trace.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "diag/trace/device_trace.h"
#include "frontend/video/settings/video_settings.h"
#include "input/sio/sio_pad.h"
#include "runtime/include/psx_exception.h"

using namespace qv::diag;

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

// Reports the state of the video decoder and the recorded traces of the devices around it. The
// dump handlers share one path: clamp the requested count, find or copy the records, allocate a
// bounded reply, add entries while there is room, and close with the number emitted. Allocation
// failures become an error reply. The traces themselves belong to the device and server modules;
// mdec_trace_clear and devtrace_ctl are the commands here that change them.
constexpr size_t kMdecEntryBytes = 384, kGp1EntryBytes = 512;
// The same figure as 262,144 records at kGp1EntryBytes each: 262,144 times 512 is 134,217,728.
constexpr size_t kGp1LargeReply = 134217728;  // the cap of a dump of 262,144 records or more
constexpr size_t kDevtraceReply = 12582912;
constexpr size_t kFmvPathText = 1024;

// The kind is the index into the table, so the order of the names has to follow the event numbers:
// 3 gives "cmd_begin". The table ends at 11, and 12 or more gives "unknown" instead of reading
// past it.
const char *mdec_kind_name(uint32_t kind) {
  static const char *const kNames[] = {"unknown",       "reset",       "ctrl_write",   "cmd_begin",
                                       "cmd_done",      "decode_done", "dma_in_start", "dma_in_end",
                                       "dma_out_start", "dma_out_end", "output_drained", "read_underflow"};
  return kind < sizeof kNames / sizeof *kNames ? kNames[kind] : "unknown";
}

// Used for sequence numbers and cycles, which can outgrow an int. The fallback stands in whenever
// the key cannot be read.
uint64_t u64_arg(const char *line, const char *key, uint64_t fallback) {
  uint64_t v = 0;
  return json_get_u64(line, key, &v) ? v : fallback;
}

// ---- MDEC -----------------------------------------------------------------------------------

void cmd_mdec_state(int id, const char *) {
  MdecDebugState d{};
  mdec_debug_get_state(&d);
  // input_full also asks for a nonzero capacity; without that an idle decoder, with 0 of 0
  // halfwords, would read as full. trace_total is the same running total that mdec_trace measures
  // its sequence range against.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"command\":\"0x%08X\",\"expected_halfwords\":%u,\"input_count\":%u,"
      "\"output_size\":%u,\"output_pos\":%u,\"output_depth\":%u,\"output_signed\":%u,\"output_bit15\":%u,\"busy\":%u,"
      "\"input_full\":%u,\"enable_dma_in\":%u,\"enable_dma_out\":%u,\"last_status\":\"0x%08X\","
      "\"decode_macroblocks\":%u,\"decode_blocks\":%u,\"decode_stop_reason\":%u,\"decode_input_pos\":%u,"
      "\"decode_input_end\":%u,\"dma_in_words\":%u,\"dma_out_words\":%u,\"dma_read_underflows\":%u,"
      "\"trace_total\":%llu}",
      id, d.command, d.capacity, d.count, d.out_len, d.out_pos, d.depth, d.signed_out, d.bit15, d.busy,
      d.capacity && d.count >= d.capacity ? 1u : 0u, d.dma_in_enabled, d.dma_out_enabled, d.last_status, d.units,
      d.blocks, d.end_reason, d.consumed, d.decode_size, d.dma_in_words, d.out_words, d.empty_reads,
      ull(mdec_debug_get_event_total()));
}

void cmd_mdec_trace(int id, const char *line) {
  const uint64_t total = mdec_debug_get_event_total();
  // Once more events have been recorded than the ring holds, the earliest are overwritten. With a
  // ring of 1000 and a total of 1500, the oldest still held is 500.
  const uint64_t oldest = total > MDEC_TRACE_ENTRIES ? total - MDEC_TRACE_ENTRIES : 0;
  // By default the window is the last 256 events: a total of 1000 gives 744 to 1000.
  uint64_t lo = u64_arg(line, "seq_lo", total > 256 ? total - 256 : 0);
  uint64_t hi = u64_arg(line, "seq_hi", total);
  // Both ends are pulled into what the ring still holds, and the reply echoes these adjusted
  // values, so a caller can see that its range was cut.
  if (hi > total) hi = total;
  if (lo < oldest) lo = oldest;
  // The clamp also bounds the allocation below, to 4096 events.
  const int count = json_get_int_clamped(line, "count", 256, 1, 4096);
  std::unique_ptr<MdecTraceEvent[]> events(new (std::nothrow) MdecTraceEvent[size_t(count)]);
  if (!events) return debug_reply_error(id, "oom");
  // A reversed or empty range is not passed on; it gives a normal reply with no entries.
  const uint32_t n = lo < hi ? mdec_debug_copy_events(lo, hi, events.get(), uint32_t(count)) : 0;
  DebugText t(n * kMdecEntryBytes + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"entries\":[", id,
        ull(total), ull(oldest), ull(lo), ull(hi));
  // The budget is 384 bytes an event and the buffer is 256 larger. Stopping 128 short of the
  // budget leaves more than 384 bytes for the entry being added.
  for (uint32_t i = 0; i < n && t.size() + 128 < n * kMdecEntryBytes; ++i) {
    const MdecTraceEvent &e = events[i];
    t.add("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"value\":%u,\"command\":\"0x%08X\",\"input_count\":%u,"
          "\"expected_halfwords\":%u,\"output_size\":%u,\"output_pos\":%u,\"macroblocks\":%u,\"blocks\":%u,"
          "\"stop_reason\":%u,\"underruns\":%u}",
          i ? "," : "", ull(e.seq), e.frame, mdec_kind_name(e.kind), e.arg, e.command, e.count, e.capacity,
          e.out_len, e.out_pos, e.units, e.blocks, e.end_reason, e.underruns);
  }
  t.close("],\"emitted\":%u}", n);
  t.send();
}

void cmd_mdec_trace_clear(int id, const char *) {
  mdec_debug_clear();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// ---- Movie state ------------------------------------------------------------------------------

void cmd_fmv_state(int id, const char *) {
  int auto_skip = 0, no_xa_hold = 0;
  uint32_t table = 0, movie = 0;
  const char *path = nullptr;
  debug_get_fmv_config(&auto_skip, &table, &movie, &no_xa_hold, &path);
  char escaped[kFmvPathText];
  // A missing path is shown as the text "(null)", so the member is always a string.
  json_escape_string(escaped, sizeof escaped, path ? path : "(null)");
  MdecDebugState d{};
  mdec_debug_get_state(&d);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"config_path\":\"%s\",\"auto_skip_fmv\":%d,\"fmv_skip_no_xa_hold\":%d,"
      "\"fmv_skip_total_table\":\"0x%08X\",\"fmv_skip_movie_id\":\"0x%08X\",\"mdec_decode_count\":%u,"
      "\"mdec_decode_macroblocks\":%u,\"mdec_dma_out_words\":%u,\"xa_stream_active\":%d,"
      "\"cd_dataready_fires\":%llu,\"cd_irq_delivered\":%llu,\"pad1\":\"0x%04X\"}",
      id, escaped, auto_skip, no_xa_hold, table, movie, unsigned(mdec_get_decode_count()), d.units, d.out_words,
      cdrom_xa_stream_active(), ull(cdrom_get_dataready_fires()), ull(g_cdrom_deliver_count),
      sio_get_pad_buttons());
}

// ---- GP1 trace ----------------------------------------------------------------------------------

bool add_gp1(DebugText &t, const MmioTraceRecord &r, bool first) {
  // Passes on whether the entry went in, which the caller uses to stop. The comma comes from the
  // caller's flag because the first entry emitted need not be the first record looked at.
  return t.add("%s{\"seq\":%llu,\"val\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"cpu_pc\":\"0x%08X\","
               "\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"sr\":\"0x%08X\","
               "\"epc\":\"0x%08X\",\"frame\":%u}",
               first ? "" : ",", ull(r.seq), r.val, r.func, r.pc, r.cpu_pc, r.ra, r.sp, r.a0, r.a1, r.sr, r.epc,
               r.frame);
}

void cmd_gp1_dump(int id, const char *line) {
  const qv::diag::RingView<MmioTraceRecord> ring = gp1_trace_ring();
  // The ring has no slots until the trace is set up, and nth must not be called on it before then.
  if (!ring.slots) return debug_reply_error(id, "gp1 trace not initialized");
  const uint32_t frame_lo = uint32_t(json_get_int(line, "frame_lo", 0));
  // The bounds are compared as unsigned, so a frame_hi of -1 becomes 4,294,967,295 and lifts the
  // upper limit.
  const uint32_t frame_hi = uint32_t(json_get_int(line, "frame_hi", 2147483647));
  const int count = json_get_int_clamped(line, "count", 4096, 1, int(kGp1TraceEntries));
  const bool newest = json_get_int(line, "newest", 0) != 0;
  const uint32_t available = uint32_t(ring.available());
  // A count of 4096 asks for 2,097,152 bytes. From 262,144 up, room is the cap less 256, so that
  // with the 256 added below the buffer comes to the cap exactly.
  const size_t room = count >= 262144 ? kGp1LargeReply - 256 : size_t(count) * kGp1EntryBytes;
  DebugText t(room + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[", id, ull(ring.total), available);
  int emitted = 0;
  // Filtered records use up i but not emitted, so count limits the matches returned and not the
  // records searched.
  for (uint32_t i = 0; i < available && emitted < count && t.size() < room; ++i) {
    const MmioTraceRecord &r = ring.nth(i, newest);
    if (r.frame < frame_lo || r.frame > frame_hi) continue;
    // Leaves before the count goes up, so "emitted" agrees with the entries in the reply.
    if (!add_gp1(t, r, emitted == 0)) break;
    ++emitted;
  }
  t.close("],\"emitted\":%d}", emitted);
  t.send();
}

// ---- Device trace ---------------------------------------------------------------------------------

void cmd_devtrace_dump(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 65536, 1, int(DEVICE_TRACE_ENTRIES));
  // The cycle range includes its lower end and leaves out its upper one: with cyc_hi at 200, an
  // event at cycle 200 is dropped.
  const uint64_t cyc_lo = u64_arg(line, "cyc_lo", 0), cyc_hi = u64_arg(line, "cyc_hi", ~0ull);
  const int src = json_get_int(line, "src", -1);
  std::unique_ptr<DeviceTraceEntry[]> events(new (std::nothrow) DeviceTraceEntry[size_t(count)]);
  if (!events) return debug_reply_error(id, "oom");
  // The count applies here, before the filters. If 100 events are fetched and 5 match, "count"
  // says 100 and "emitted" says 5, and a match outside those 100 is not seen.
  const uint32_t n = device_trace_get(events.get(), uint32_t(count));
  DebugText t(kDevtraceReply - DebugText::kReserve);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%d,\"count\":%u,\"events\":[", id,
        ull(device_trace_total()), device_trace_is_armed(), n);
  int emitted = 0;
  // The reply has a fixed size whatever the count, so the loop ends 256 bytes short of it to leave
  // space for the closing text.
  for (uint32_t i = 0; i < n && t.size() <= kDevtraceReply - 256; ++i) {
    const DeviceTraceEntry &e = events[i];
    if (e.cycle < cyc_lo || e.cycle >= cyc_hi || (src >= 0 && e.source != uint32_t(src))) continue;
    if (!t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"srcn\":%u,\"src\":\"%s\",\"detail\":%u}",
               emitted ? "," : "", ull(e.seq), ull(e.cycle), e.frame, e.source, device_source_str(e.source), e.value))
      break;
    ++emitted;
  }
  t.close("],\"emitted\":%d}", emitted);
  t.send();
  // This command and devtrace_ctl send an empty line after the object, which a client reading line
  // by line has to allow for.
  debug_server_send_line("");
}

void cmd_devtrace_ctl(int id, const char *line) {
  // The reset comes before arming, so one request can clear the trace and start a new recording;
  // the other way round it would discard what was just started.
  if (json_get_int(line, "reset", 0) != 0) device_trace_reset();
  const int arm = json_get_int(line, "arm", -1);
  // Other values are ignored, so a request without "arm" simply reports the present state.
  if (arm == 0 || arm == 1) device_trace_arm(arm);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%llu}", id, device_trace_is_armed(),
                        ull(device_trace_total()));
  debug_server_send_line("");
}

}  // namespace

// Rows pair a command's name with its handler, and the null row ends the list.
const DebugCommandRow kDebugVideoDecoderCommands[] = {
    {"mdec_state", cmd_mdec_state},     {"mdec_trace", cmd_mdec_trace}, {"mdec_trace_clear", cmd_mdec_trace_clear},
    {"fmv_state", cmd_fmv_state},       {"gp1_dump", cmd_gp1_dump},     {"devtrace_dump", cmd_devtrace_dump},
    {"devtrace_ctl", cmd_devtrace_ctl}, {nullptr, nullptr},
};
