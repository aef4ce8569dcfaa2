// The CD-ROM and disc commands: the controller's register snapshot and last
// sector, its sector, command and event histories, its timing records and
// statistics, the instant-load rate and bursts, the warm routes, the DMA
// module's sector copy log, and the disc tray's log, selection and
// reinsertion. The owners fill and clear their rings; these commands read
// them and call the owners' setters.
//
// Index: state and last sector; histories; timing and load rate; copy log;
// the tray; the table rows.
#include "frontend/debug/debug_commands_frontend.h"

#include "devices/cdrom/cdrom.h"
#include "devices/device_session.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_server.h"
#include "diag/server/debug_text.h"
#include "disc/disc_tray.h"
#include "frontend/debug/debug_seq_dump.h"
#include "runtime/include/psx_dma.h"

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

constexpr int kSectorBytes = 2340;
constexpr size_t kTimingStatsText = 2048, kWarmText = 512, kRosterReply = 32768, kTrayLogReply = 12288;
constexpr size_t kPathText = 2048;

bool frame_in(uint32_t frame, int lo, int hi) {
  return !(lo >= 0 && frame < uint32_t(lo)) && !(hi >= 0 && frame > uint32_t(hi));
}

// Bytes as lower-case hex, stopping while fewer than stop_room bytes of the
// text's room remain.
bool add_hex(DebugText &t, const uint8_t *bytes, size_t n, size_t stop_room = 4) {
  for (size_t i = 0; i < n; ++i) {
    if (t.limit() - t.size() < stop_room) return true;
    if (!t.add("%02x", bytes[i])) return false;
  }
  return true;
}

bool add_byte_list(DebugText &t, const uint8_t *bytes, uint32_t n) {
  for (uint32_t i = 0; i < n && i < 16; ++i)
    if (!t.add("%s\"0x%02X\"", i ? "," : "", bytes[i])) return false;
  return true;
}

// ---- State and last sector -----------------------------------------------------------------

void cmd_cdrom_state(int id, const char *) {
  CdromDebugState d{};
  cdrom_debug_snapshot(&d);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"seq\":%llu,\"has_disc\":%d,\"index\":%u,\"stat\":\"0x%02X\",\"request\":\"0x%02X\","
      "\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\",\"mode\":\"0x%02X\",\"param_count\":%d,\"response_read\":%d,"
      "\"response_count\":%d,\"sector_available\":%d,\"sector_read_pos\":%d,\"sector_size\":%d,\"reading\":%d,"
      "\"read_msf\":[%d,%d,%d],\"read_cmd\":\"0x%02X\",\"read_delay\":%d,\"read_hold_cycles\":%llu,"
      "\"read_hold_events\":%llu,\"int1_pended\":%llu,\"int1_lost\":%llu,\"int1_pending_now\":%u,"
      "\"accel_consumer_waits\":%llu,\"accel_consumer_wait_cycles\":%llu,\"ring_starved\":%llu,\"ring_dropped\":%llu,"
      "\"filter_file\":%u,\"filter_channel\":%u,\"muted\":%u,\"seek_msf\":[%u,%u,%u],"
      "\"pending\":{\"cmd\":\"0x%02X\",\"active\":%d,\"delay\":%d,\"phase\":%d},"
      "\"last_sector\":{\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u},\"i_stat\":\"0x%08X\"}",
      id, static_cast<ull>(d.trace_seq), d.has_disc, d.index_reg, d.stat_reg, d.request_reg, d.irq_enable, d.irq_flag,
      d.mode_reg, d.param_count, d.response_read, d.response_count, d.data_available, d.data_fifo_pos,
      d.data_fifo_size, d.reading, d.read_min, d.read_sec, d.read_sect, d.read_cmd, d.read_delay,
      static_cast<ull>(d.read_hold_cycles), static_cast<ull>(d.read_hold_events), static_cast<ull>(d.int1_pended),
      static_cast<ull>(d.int1_lost), d.held_data_ready, static_cast<ull>(d.accel_waits),
      static_cast<ull>(d.accel_wait_cycles), static_cast<ull>(d.ring_starved), static_cast<ull>(d.ring_dropped),
      d.filter_file, d.filter_channel, d.cd_muted, d.seek_min, d.seek_sec, d.seek_sect, d.second_response_cmd,
      d.second_response_active, d.second_response_delay, d.second_response_phase, d.last_lba, d.last_size,
      d.last_frame, d.last_mode, d.last_have_raw, d.i_stat);
}

void cmd_cdrom_sector_dump(int id, const char *line) {
  int offset = json_get_int(line, "offset", 0);
  if (offset < 0) offset = 0;
  const int len = json_get_int_clamped(line, "len", 128, 1, kSectorBytes);
  uint8_t bytes[kSectorBytes];
  CdromLastSectorInfo info{};
  int n = cdrom_debug_copy_last_sector(offset, len, bytes, &info);
  if (n < 0) n = 0;
  DebugText t(size_t(n) * 2 + 512);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"current\":{\"available\":%d,\"read_pos\":%d,\"size\":%d},"
        "\"last\":{\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u},\"offset\":%d,\"len\":%u,"
        "\"hex\":\"",
        id, int(info.data_available), info.data_pos, info.data_size, info.last_lba, info.last_size, info.last_frame,
        info.last_mode, info.last_have_raw, offset, unsigned(n));
  add_hex(t, bytes, size_t(n), 0);
  t.close("\"}");
  t.send();
}

// ---- Histories -----------------------------------------------------------------------------------

void cmd_cdrom_sector_history(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 64, 1, int(CDROM_SECTOR_HISTORY_ENTRIES));
  uint32_t lba_hex = 0;
  const bool by_lba = json_get_hex(line, "lba", &lba_hex);
  const CdromSectorRecord *ring = nullptr;
  const uint64_t total = cdrom_debug_get_sector_history(&ring);
  debug_seq_dump(
      id, ring, DebugSeqWalk{total, CDROM_SECTOR_HISTORY_ENTRIES, 0, true, count, 760, 504},
      [&](const CdromSectorRecord &r) { return !by_lba || r.lba == int32_t(lba_hex); },
      [](DebugText &t, const CdromSectorRecord &r, bool first) {
        const uint32_t keep = r.preview_len < sizeof r.preview ? r.preview_len : uint32_t(sizeof r.preview);
        return t.add("%s{\"seq\":%llu,\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u,"
                     "\"raw_mode\":\"0x%02X\",\"xa_file\":%u,\"xa_channel\":%u,\"xa_submode\":\"0x%02X\","
                     "\"xa_coding\":\"0x%02X\",\"data_delivered\":%u,\"xa_audio_delivered\":%u,\"skip_reason\":%u,"
                     "\"bytes_len\":%u,\"hex\":\"",
                     first ? "" : ",", static_cast<ull>(r.seq), r.lba, r.size, r.frame, r.mode_reg, r.have_raw,
                     r.raw_mode, r.xa_file, r.xa_channel, r.xa_submode, r.xa_coding, r.data_delivered,
                     r.xa_delivered, r.skip_reason, keep) &&
               add_hex(t, r.preview, keep) && t.add("\"}");
      });
}

const char *command_kind(uint8_t kind) { return kind == 'C' ? "exec" : (kind == 'Q' ? "queued" : "unknown"); }

void cmd_cdrom_command_history(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 128, 1, int(CDROM_COMMAND_HISTORY_ENTRIES));
  const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
  const CdromCommandRecord *ring = nullptr;
  const uint64_t total = cdrom_debug_get_command_history(&ring);
  debug_seq_dump(
      id, ring, DebugSeqWalk{total, CDROM_COMMAND_HISTORY_ENTRIES, 0, true, count, 800, 544},
      [&](const CdromCommandRecord &r) { return frame_in(r.frame, frame_lo, frame_hi); },
      [](DebugText &t, const CdromCommandRecord &r, bool first) {
        return t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"kind\":\"%s\",\"cmd\":\"0x%02X\","
                     "\"param_count\":%u,\"params\":[",
                     first ? "" : ",", static_cast<ull>(r.seq), static_cast<ull>(r.cycle), r.frame,
                     command_kind(r.kind), r.cmd, r.param_count) &&
               add_byte_list(t, r.params, r.param_count) &&
               t.add("],\"stat\":\"0x%02X\",\"request\":\"0x%02X\",\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\","
                     "\"mode\":\"0x%02X\",\"seek_msf\":[%u,%u,%u],\"read_msf\":[%u,%u,%u],\"read_cmd\":\"0x%02X\","
                     "\"reading\":%u,\"pending_cmd\":\"0x%02X\",\"pending\":%u,\"queued_cmd\":\"0x%02X\","
                     "\"queued\":%u,\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"response\":[",
                     r.stat_reg, r.request_reg, r.irq_enable, r.irq_flag, r.mode_reg, r.seek_min, r.seek_sec,
                     r.seek_sect, r.read_min, r.read_sec, r.read_sect, r.read_cmd, r.reading, r.second_cmd,
                     r.second_active, r.queued_cmd, r.queued_active, r.func, r.store_pc, r.i_stat) &&
               add_byte_list(t, r.response, r.response_count) && t.add("]}");
      });
}

const char *trace_kind(uint8_t letter) {
  switch (letter) {
    case 'A': return "xa_audio";
    case 'C': return "cmd";
    case 'D': return "dma";
    case 'F': return "fire_irq";
    case 'I': return "set_irq";
    case 'N': return "init";
    case 'O': return "overwrite";
    case 'P': return "int1_lost";
    case 'R': return "read";
    case 'S': return "sector";
    case 'W': return "write";
    case 'X': return "xa_unsupported";
    case 'a': return "xa_skip";
    case 'd': return "cdda_sector";
    case 'f': return "irq_masked";
    case 's': return "sector_skip";
    default: return "unknown";
  }
}

void cmd_cdrom_trace_dump(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 256, 1, int(CDROM_TRACE_ENTRIES));
  const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
  const CdromTraceEntry *ring = nullptr;
  const uint64_t total = cdrom_debug_get_trace(&ring);
  debug_seq_dump(
      id, ring,
      DebugSeqWalk{total, CDROM_TRACE_ENTRIES, debug_seq_window(total, CDROM_TRACE_ENTRIES, uint64_t(count)), false,
                   count, 640, 384},
      [&](const CdromTraceEntry &r) { return frame_in(r.frame, frame_lo, frame_hi); },
      [](DebugText &t, const CdromTraceEntry &r, bool first) {
        return t.add(
            "%s{\"seq\":%llu,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"w\":%u,\"func\":\"0x%08X\","
            "\"pc\":\"0x%08X\",\"frame\":%u,\"i_stat\":\"0x%08X\",\"index\":%u,\"stat\":\"0x%02X\","
            "\"request\":\"0x%02X\",\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\",\"mode\":\"0x%02X\","
            "\"param\":%u,\"resp_read\":%u,\"resp_count\":%u,\"sector_avail\":%u,\"sector_pos\":%d,"
            "\"sector_size\":%d,\"pending_cmd\":\"0x%02X\",\"pending\":%u,\"pending_delay\":%d,\"reading\":%u,"
            "\"read_cmd\":\"0x%02X\",\"read_delay\":%d}",
            first ? "" : ",", static_cast<ull>(r.seq), trace_kind(r.kind), r.addr, r.value, r.width, r.func,
            r.store_pc, r.frame, r.i_stat, r.index_reg, r.stat_reg, r.request_reg, r.irq_enable, r.irq_flag,
            r.mode_reg, r.param_count, r.response_read, r.response_count, r.data_available, r.data_pos, r.data_size,
            r.second_cmd, r.second_active, r.second_delay, r.reading, r.read_cmd, r.read_delay);
      });
}

template <void (*Clear)(void)>
void cmd_clear(int id, const char *) {
  Clear();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// ---- Timing and load rate ------------------------------------------------------------------------

// Sent in pieces: the head, each entry, then the closing text and an empty line.
void cmd_cdrom_timing_dump(int id, const char *line) {
  const int tail = json_get_int_clamped(line, "tail", 1024, 1, int(CDROM_TIMING_ENTRIES));
  const int lba_lo = json_get_int(line, "lba_lo", -1), lba_hi = json_get_int(line, "lba_hi", -1);
  const uint64_t total = cdrom_timing_total();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
  bool first = true;
  for (uint64_t seq = uint64_t(tail) >= total ? 0 : total - uint64_t(tail); seq < total; ++seq) {
    CdromTimingRecord r{};
    if (!cdrom_timing_record(seq, &r)) continue;
    if ((lba_lo >= 0 && r.lba < lba_lo) || (lba_hi >= 0 && r.lba > lba_hi)) continue;
    debug_server_send_fmt("%s{\"seq\":%llu,\"lba\":%d,\"frame\":%u,\"due\":%llu,\"buffer\":%llu,\"irq_arm\":%llu,"
                          "\"intc\":%llu,\"data\":%u,\"dma\":%u,\"pended\":%u,\"lost\":%u,\"irq_armed\":%u,"
                          "\"intc_seen\":%u}",
                          first ? "" : ",", static_cast<ull>(r.seq), r.lba, r.frame, static_cast<ull>(r.due_cycle),
                          static_cast<ull>(r.buffer_cycle), static_cast<ull>(r.arm_cycle),
                          static_cast<ull>(r.exposure_cycle), r.flags & 1u, (r.flags >> 1) & 1u, (r.flags >> 2) & 1u,
                          (r.flags >> 3) & 1u, (r.flags >> 4) & 1u, (r.flags >> 5) & 1u);
    first = false;
  }
  debug_server_send_line("]}\n");
}

// A producer's JSON members (without braces) inserted after "ok":true.
void send_members(int id, int (*producer)(char *, int), size_t size) {
  char text[kTimingStatsText];
  const int n = producer(text, int(size));
  if (n <= 0) text[0] = '\0';
  debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}\n", id, text[0] ? "," : "", text);
}

void cmd_cdrom_timing(int id, const char *line) {
  if (json_get_int(line, "reset", 0) == 1) cdrom_timing_reset();
  send_members(id, cdrom_timing_stats_json, kTimingStatsText);
}

void cmd_warm_cd_route(int id, const char *line) {
  const int enable = json_get_int(line, "enable", -1);
  if (enable == 0 || enable == 1) cdrom_warm_route_set_enabled(enable);
  send_members(id, cdrom_warm_route_stats_json, kWarmText);
}

void cmd_cdrom_instant_rate(int id, const char *line) {
  const int n = json_get_int(line, "n", 0);
  if (n > 0) cdrom_set_instant_rate(n);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"instant_max_per_frame\":%d}\n", id, cdrom_get_instant_rate());
}

void cmd_cdrom_bursts(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 32, 1, int(CDROM_BURST_ENTRIES));
  CdromBurst bursts[CDROM_BURST_ENTRIES];
  const int n = cdrom_get_bursts(bursts, count);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"instant_max_per_frame\":%d,\"bursts\":[", id,
                        cdrom_get_burst_total(), cdrom_get_instant_rate());
  for (int i = 0; i < n; ++i) {
    const CdromBurst &b = bursts[i];
    debug_server_send_fmt("%s{\"start_frame\":%u,\"end_frame\":%u,\"frames\":%u,\"ms\":%llu,\"sectors\":%u,"
                          "\"rate\":%u,\"divisor\":%u}",
                          i ? "," : "", b.start_frame, b.last_frame, b.last_frame - b.start_frame + 1,
                          static_cast<ull>(b.last_ms - b.start_ms), b.sectors, b.rate, b.divisor);
  }
  debug_server_send_line("]}\n");
}

// The controller's savestate-boost overwrite counters.
void cmd_cd_overwrite(int id, const char *) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"overwrites\":%u,\"first\":{\"prev_int\":%u,\"new_int\":%u,\"frame\":%u},"
                        "\"last\":{\"prev_int\":%u,\"new_int\":%u,\"frame\":%u}}\n",
                        id, g_cd_overwrite_count, g_cd_overwrite_first_prev, g_cd_overwrite_first_new,
                        g_cd_overwrite_first_frame, g_cd_overwrite_last_prev, g_cd_overwrite_last_new,
                        g_cd_overwrite_last_frame);
}

// ---- Copy log ----------------------------------------------------------------------------------

// The log is read from the drive's DMA history, so it holds what the history
// holds.

void cmd_cd_read_log(int id, const char *line) {
  const int tail = json_get_int(line, "tail", 256);
  const int lba_lo = json_get_int(line, "lba_lo", -1), lba_hi = json_get_int(line, "lba_hi", -1);
  const int max_entries = json_get_int(line, "max_entries", 65536);
  const uint64_t total = cd_dma_log_get_total();
  uint64_t count = total < CDROM_DMA_HISTORY_ENTRIES ? total : CDROM_DMA_HISTORY_ENTRIES;
  if (tail >= 0 && uint64_t(tail) < count) count = uint64_t(tail);
  int listed = 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%d,\"entries\":[", id, uint32_t(total),
                        int(count));
  for (uint64_t i = total - count; i < total && listed < max_entries; ++i) {
    int32_t lba = -1;
    uint32_t dest = 0, size = 0;
    if (!cd_dma_log_get_entry(i, &lba, &dest, &size) || lba < 0) continue;
    if ((lba_lo >= 0 && lba < lba_lo) || (lba_hi >= 0 && lba > lba_hi)) continue;
    debug_server_send_fmt("%s{\"lba\":%d,\"dest\":\"0x%08X\",\"size\":%u}", listed ? "," : "", lba, dest, size);
    ++listed;
  }
  debug_server_send_line("]}\n");
}

// ---- The tray ----------------------------------------------------------------------------------------

void cmd_disc_tray_log(int id, const char *) {
  const PsxDiscTrayEvent *log = nullptr;
  const uint64_t total = psx_disc_tray_log(&log);
  DebugText t(kTrayLogReply - DebugText::kReserve);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, static_cast<ull>(total));
  const uint64_t from = total > PSX_DISC_TRAY_LOG_ENTRIES ? total - PSX_DISC_TRAY_LOG_ENTRIES : 0;
  for (uint64_t seq = from; log && seq < total; ++seq) {
    const PsxDiscTrayEvent &e = log[seq % PSX_DISC_TRAY_LOG_ENTRIES];
    t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"origin\":\"%s\",\"requested\":%d,\"from\":%d,\"to\":%d,\"result\":\"%s\","
          "\"rewind_dropped\":%d}",
          seq == from ? "" : ",", static_cast<ull>(e.seq), static_cast<ull>(e.cycle),
          psx_disc_tray_origin_name(e.origin), e.requested, e.from, e.to, psx_disc_tray_result_name(e.result),
          e.rewind_dropped);
  }
  t.close("]}");
  t.send();
}

void cmd_disc_select(int id, const char *line) {
  const int count = cdrom_disc_roster_count();
  if (count == 0)
    return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"no multi-disc roster registered\"}", id);
  const int n = json_get_int(line, "n", 0);
  const bool ok = n == 0 || psx_disc_tray_cycle(n, PSX_DISC_TRAY_FROM_DEBUG_SELECT) == 0;
  DebugText t(kRosterReply - DebugText::kReserve);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":%s,\"count\":%d,\"selected\":%d,\"discs\":[", id, ok ? "true" : "false", count,
        cdrom_disc_selected());
  for (int d = 1; d <= count; ++d) {
    char path[kPathText];
    json_escape_string(path, sizeof path, cdrom_disc_roster_path(d));
    if (!t.add("%s\"%s\"", d > 1 ? "," : "", path)) break;
  }
  t.close("],\"has_disc\":%s,\"sectors\":%u,\"tracks\":%d}", cdrom_has_disc() ? "true" : "false",
          cdrom_mounted_sector_count(), cdrom_mounted_track_count());
  t.send();
}

void cmd_cd_reinsert(int id, const char *) {
  const bool ok = psx_disc_tray_cycle(0, PSX_DISC_TRAY_FROM_DEBUG_REINSERT) == 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"has_disc\":%s}", id, ok ? "true" : "false",
                        cdrom_has_disc() ? "true" : "false");
}

}  // namespace

const DebugCommandRow kDebugCdromCommands[] = {
    {"cdrom_state", cmd_cdrom_state},
    {"cdrom_sector_dump", cmd_cdrom_sector_dump},
    {"cdrom_sector_history", cmd_cdrom_sector_history},
    {"cdrom_sector_history_clear", cmd_clear<cdrom_debug_clear_sector_history>},
    {"cdrom_command_history", cmd_cdrom_command_history},
    {"cdrom_command_history_clear", cmd_clear<cdrom_debug_clear_command_history>},
    {"cdrom_trace_dump", cmd_cdrom_trace_dump},
    {"cdrom_trace_clear", cmd_clear<cdrom_debug_clear_trace>},
    {"cdrom_timing_dump", cmd_cdrom_timing_dump},
    {"cdrom_timing", cmd_cdrom_timing},
    {"cdrom_instant_rate", cmd_cdrom_instant_rate},
    {"cdrom_bursts", cmd_cdrom_bursts},
    {"warm_cd_route", cmd_warm_cd_route},
    {"cd_overwrite", cmd_cd_overwrite},
    {"cd_read_log", cmd_cd_read_log},
    {"disc_tray_log", cmd_disc_tray_log},
    {"disc_select", cmd_disc_select},
    {"cd_reinsert", cmd_cd_reinsert},
    {nullptr, nullptr},
};
