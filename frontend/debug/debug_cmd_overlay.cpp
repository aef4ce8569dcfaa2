// The commands over run-time loaded code: the shard loader's status,
// counters, tables and switches, the capture store and the external
// compiler, the data shards, and the dump of dirty RAM pages to files. Most
// call one loader operation and wrap its result or its JSON report.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_output.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "disc/crc32.h"
#include "dyncode/capture/overlay_capture.h"
#include "dyncode/compiler/autocompile.h"
#include "dyncode/compiler/code_provider.h"
#include "dyncode/datashards/data_shards.h"
#include "dyncode/dyncode_diag.h"
#include "dyncode/loader/overlay_loader.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"

using qv::diag::DebugText;

namespace {

constexpr size_t kStatusBytes = 4096;
constexpr size_t kCandidateBytes = 65536, kShadowBytes = 262144, kShadowDetailBytes = 8192;
constexpr size_t kNativeRingBytes = 2097152;
constexpr size_t kPathCap = 512;
// Also sizes the text buffer of the block list, at 14 bytes an address.
constexpr int kBlockListMax = 64;
constexpr int kCheckedMax = 8;
// The size of RAM that one bit of the dirty bitmap stands for. The dump turns page numbers into
// addresses with it, so the two must agree.
constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kDumpDefaultLo = 0x98000;
constexpr size_t kDumpReplyBytes = 65536;
constexpr uint64_t kWedgedMs = 30000;
constexpr size_t kCompileReport = 4096, kShardStats = 1024;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// The key is inserted without escaping, so it must be a plain literal.
void ok_fmt_int(int id, const char *key, int value) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%d}\n", id, key, value);
}

// ---- loader status --------------------------------------------------------------------------

void cmd_overlay_loader_status(int id, const char *) {
  int active = 0, registered = 0, checked_n = 0, file_found = 0;
  char root[766], game[64];
  uint32_t checked[kCheckedMax] = {}, last_crc = 0;
  // Fills at most kCheckedMax values of checked, while checked_n is reported as the loader gives
  // it.
  overlay_loader_get_status(&active, &registered, &checked_n, root, sizeof root, game, sizeof game, checked,
                            kCheckedMax, &last_crc, &file_found);
  // Escaped whole (an escape is never cut): the folder in at most 765
  // characters, the message in at most 509.
  char root_text[766], game_text[128], msg[510];
  json_escape_string(root_text, sizeof root_text, root);
  json_escape_string(game_text, sizeof game_text, game);
  json_escape_string(msg, sizeof msg, overlay_loader_last_msg());
  DebugText t(kStatusBytes);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"active\":%d,\"registered\":%d,\"regions_checked\":%d,\"last_crc\":\"0x%08X\","
        "\"file_found\":%d,\"cache_dir\":\"%s\",\"game_id\":\"%s\",\"last_msg\":\"%s\"",
        id, active, registered, checked_n, last_crc, file_found, root_text, game_text, msg);
  // With nothing checked the "checked" member is left out altogether, so a client must not count
  // on it.
  if (checked_n > 0) {
    t.add(",\"checked\":[");
    // Bounded by both numbers, since checked_n may be larger than the array: with 12 regions
    // checked the reply says 12 and lists 8.
    for (int i = 0; i < checked_n && i < kCheckedMax; ++i) t.add("%s\"0x%08X\"", i ? "," : "", checked[i]);
    t.add("]");
  }
  OverlayLoaderCounters c{};
  overlay_loader_get_counters(&c);
  // This piece and the later ones begin with a comma because they continue the object opened
  // above. The object stays open until close.
  t.add(",\"regions\":%d,\"loads\":%u,\"invalidations\":%u,\"revalidations\":%u,\"unregistered_funcs\":%u,"
        "\"dispatch_native\":%llu,\"dispatch_interp_fallback\":%llu,\"stale_blocked\":%llu,\"last_write_pc\":\"0x%08X\","
        "\"last_write_addr\":\"0x%08X\",\"last_write_size\":%u",
        overlay_loader_cache_count(), c.loads, c.invalidations, c.revalidations, c.unregistered,
        ull(c.native_dispatches), ull(c.interpreted_dispatches), ull(c.stale_blocked), c.last_write_pc,
        c.last_write_addr, c.last_write_size);
  int r0_valid = 0, fn_lo = 0, fn_hi = 0;
  uint64_t writes = 0, attempts = 0, misses = 0;
  uint32_t crc_live = 0, last_reval = 0;
  overlay_loader_get_reload_debug(&r0_valid, &writes, &fn_lo, &fn_hi, &crc_live, &attempts, &misses, &last_reval);
  // Format and arguments are matched by position only. A new member needs both in the same place,
  // with 64-bit values passed through ull.
  t.add(",\"r0_valid\":%d,\"r0_writes_since_invalid\":%llu,\"r0_fn_lo\":%d,\"r0_fn_hi\":%d,\"r0_crc_live\":\"0x%08X\","
        "\"reval_attempts\":%llu,\"reval_crc_miss\":%llu,\"last_reval_crc\":\"0x%08X\",\"gen_fastpath\":%llu,"
        "\"range_links\":%d,\"range_index_overflow\":%d,\"lazy_manifests\":%d,\"lazy_manifest_overflow\":%d,"
        "\"candidate_overflow\":%llu,\"pair_aliases\":%llu,\"segment_alias_interp\":%llu,\"segment_native\":%llu",
        r0_valid, ull(writes), fn_lo, fn_hi, crc_live, ull(attempts), ull(misses), last_reval,
        ull(overlay_loader_gen_fastpath()), overlay_loader_range_link_count(), overlay_loader_range_index_overflow(),
        overlay_loader_lazy_manifest_count(), overlay_loader_lazy_manifest_overflow(),
        ull(overlay_loader_candidate_overflow()), ull(overlay_loader_pair_aliases()),
        ull(overlay_loader_segment_alias_interp()), ull(overlay_loader_segment_native()));
  // The slots follow the order of the names in the format below: irq[0] is irq_need_defer and
  // irq[4] is irq_skip_cooldown.
  uint64_t irq[6] = {};
  psx_interrupt_delivery_diag(&irq[0], &irq[1], &irq[2], &irq[3], &irq[4], &irq[5]);
  t.add(",\"irq_need_defer\":%llu,\"irq_need_delivery\":%llu,\"irq_skip_none\":%llu,\"irq_skip_sr\":%llu,"
        "\"irq_skip_cooldown\":%llu,\"irq_skip_nested\":%llu",
        ull(irq[0]), ull(irq[1]), ull(irq[2]), ull(irq[3]), ull(irq[4]), ull(irq[5]));
  // The loader receives only a pointer, so the array must keep its six slots. The first five are
  // reported as skips and the last as ci_enter.
  uint64_t ci[6] = {};
  overlay_loader_get_ci_skip_diag(ci);
  t.add(",\"ci_skip_unit\":%llu,\"ci_skip_supp\":%llu,\"ci_skip_none\":%llu,\"ci_skip_sr\":%llu,"
        "\"ci_skip_deliv\":%llu,\"ci_enter\":%llu,\"call_unit_depth\":%d",
        ull(ci[0]), ull(ci[1]), ull(ci[2]), ull(ci[3]), ull(ci[4]), ull(ci[5]), overlay_loader_call_unit_depth());
  t.close(",\"image_warm_loaded\":%d,\"image_warm_pending\":%d}\n", overlay_loader_image_warm_loaded(),
          overlay_loader_image_warm_pending());
  t.send();
}

// ---- reports --------------------------------------------------------------------------------

// {"id":N,"ok":true,"key":<report>} for a report produced into size bytes.
void send_loader_report(int id, const char *key, size_t size, int (*produce)(char *, size_t)) {
  std::unique_ptr<char[]> text(new (std::nothrow) char[size]);
  if (!text) return debug_reply_error(id, "oom");
  // A producer that returns zero or less is replaced by null, so the member still has a valid JSON
  // value. The producer must write a complete value itself, since the text goes in without quotes.
  if (produce(text.get(), size) <= 0) std::snprintf(text.get(), size, "null");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%s}\n", id, key, text.get());
}

void cmd_overlay_candidates(int id, const char *line) {
  uint32_t pc = 0;
  // Without "pc" the whole candidate list is sent and "lazy" is not looked at. With "pc" the
  // answer covers that address alone.
  if (!json_get_hex(line, "pc", &pc)) return send_loader_report(id, "candidates", kCandidateBytes, overlay_loader_dump_candidates);
  std::unique_ptr<char[]> text(new (std::nothrow) char[kCandidateBytes]);
  if (!text) return debug_reply_error(id, "oom");
  // A nonzero "lazy" asks for the lazy entries at the address in place of the candidates.
  const int n = json_get_int(line, "lazy", 0) != 0 ? overlay_loader_dump_lazy_at(pc, text.get(), kCandidateBytes)
                                                   : overlay_loader_dump_candidates_at(pc, text.get(), kCandidateBytes);
  if (n <= 0) std::snprintf(text.get(), kCandidateBytes, "null");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"candidates\":%s}\n", id, text.get());
}

void cmd_overlay_static_entries(int id, const char *) {
  // The command has no data to give in this build and answers with a fixed error that names the
  // reason.
  debug_reply_error(id, "no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C unset)");
}

void cmd_overlay_native_ring(int id, const char *) {
  std::unique_ptr<char[]> report(new (std::nothrow) char[kNativeRingBytes]);
  if (!report) return debug_reply_error(id, "oom");
  int n = overlay_loader_dump_native_ring(report.get(), kNativeRingBytes);
  // n takes the length of the substitute text as well, because the reply is sized from it: null
  // gives 4 + 128 = 132 bytes.
  if (n <= 0) n = std::snprintf(report.get(), kNativeRingBytes, "null");
  // The 128 bytes cover the text around the report, which takes fewer than 40 characters even with
  // the longest id, and the terminator.
  const size_t size = static_cast<size_t>(n) + 128;
  std::unique_ptr<char[]> reply(new (std::nothrow) char[size]);
  if (!reply) return debug_reply_error(id, "oom");
  std::snprintf(reply.get(), size, "{\"id\":%d,\"ok\":true,\"ring\":%s}\n", id, report.get());
  // The reply is formatted here in a buffer of its own size and sent as a finished line, because
  // the report may take up to 2 MiB.
  debug_server_send_line(reply.get());
}

void cmd_overlay_shadow_dump(int id, const char *) {
  send_loader_report(id, "shadow", kShadowBytes, overlay_loader_dump_shadow);
}
void cmd_overlay_shadow_detail(int id, const char *) {
  send_loader_report(id, "detail", kShadowDetailBytes, overlay_loader_dump_shadow_detail);
}

// ---- files ----------------------------------------------------------------------------------

void send_file_reply(int id, const char *path, long long entries) {
  // A path of up to 511 characters that all take a two-character escape needs 1,022 bytes and the
  // terminator.
  char escaped[2 * kPathCap];
  json_escape_string(escaped, sizeof escaped, path);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%lld}\n", id, escaped, entries);
}

void cmd_overlay_fp_dump(int id, const char *line) {
  qv::diag::DebugOutput out;
  // Three outcomes follow: a refused path ends in an error, an open file is written, and a path
  // that was accepted but could not be opened is reported with entries set to -1.
  const auto opened = out.open_arg(line, "path", "overlay_fp.json", kPathCap - 1, qv::diag::DebugOutput::kFile);
  if (opened == qv::diag::DebugOutput::kRefused) return debug_reply_error(id, out.error());
  const long long entries = opened == qv::diag::DebugOutput::kOpen ? overlay_loader_write_fp_file(out.path()) : -1;
  // Closed before the reply goes out, so a client that reads the file on receiving it does not
  // find it still held open here.
  out.close();
  send_file_reply(id, out.shown(), entries);
}

void cmd_overlay_capture_dump(int id, const char *) {
  // Written first; the count in the reply is read afterwards.
  overlay_capture_write_json();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"capture_entries\":%u}\n", id, overlay_capture_count());
}

void cmd_overlay_rescan(int id, const char *) {
  overlay_loader_rescan();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

// Dirty RAM pages from "lo" on, each maximal run written to "<crc>.bin" in
// the folder "dir".
void cmd_overlay_dump(int id, const char *line) {
  char lo_text[32];
  uint32_t lo = kDumpDefaultLo;
  // Base 0 accepts 0x98000 as well as 622592, and reads a leading 0 as octal. Text that is not a
  // number gives 0, so the walk begins at the start of RAM.
  if (json_get_str(line, "lo", lo_text, sizeof lo_text)) lo = static_cast<uint32_t>(std::strtoul(lo_text, nullptr, 0));
  // The folder is made when missing; one that cannot be had shows as a
  // list of files that were not written.
  qv::diag::DebugOutput dir;
  // Only a refused folder ends the command. Otherwise the walk goes on, and the regions are listed
  // even if no file can be made.
  if (dir.open_arg(line, "dir", "overlays", kPathCap - 1, qv::diag::DebugOutput::kMadeFolder) ==
      qv::diag::DebugOutput::kRefused)
    return debug_reply_error(id, dir.error());
  const uint8_t *ram = memory_get_ram_ptr();
  const uint32_t ram_pages = g_psx_ram_size / kPageBytes;
  // Each bitmap word covers 32 pages. For 8 MiB that is 64 words or 2,048 pages, which the next
  // step cuts to 512 for 2 MiB of RAM. Without the cut, ram + addr could point past the end of
  // RAM.
  uint32_t end_page = dirty_ram_get_bitmap_word_count() * 32;
  if (end_page > ram_pages) end_page = ram_pages;  // the bitmap covers 8 MiB; RAM may be 2
  DebugText t(kDumpReplyBytes);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"regions\":[", id);
  // Page 152, at address 0x98000, is bit 24 of word 4, since 152 = 4 * 32 + 24.
  auto dirty = [](uint32_t page) { return (dirty_ram_get_bitmap_word(page / 32) >> (page % 32)) & 1u; };
  bool first = true;
  // The division rounds "lo" down to its page, so 0x98800 starts at 0x98000. A start beyond the
  // end, or no RAM pointer, gives an empty list. Both branches move page forward, so the walk
  // ends.
  for (uint32_t page = lo / kPageBytes; page < end_page && ram;) {
    if (!dirty(page)) {
      ++page;
      continue;
    }
    // The inner loop stops at the first clean page or at the end. With pages 152 to 154 dirty,
    // page ends at 155, and the region is 0x98000 with a size of 0x3000.
    const uint32_t start = page;
    while (page < end_page && dirty(page)) ++page;
    const uint32_t addr = start * kPageBytes, size = (page - start) * kPageBytes;
    // The checksum of the contents names the file, so two runs with the same bytes share one name,
    // and the address is found only in the reply.
    const uint32_t crc = crc32_compute(ram + addr, size);
    // The longest path is 511 characters, a slash, 12 for the name and the terminator: 525 bytes,
    // within the 528 of file.
    char name[16], file[kPathCap + 16];
    std::snprintf(name, sizeof name, "%08X.bin", crc);
    std::snprintf(file, sizeof file, "%s/%s", dir.shown(), name);
    // The file is created by its bare name relative to the opened folder; the joined path serves
    // only for the reply. A failure here does not drop the region from the list.
    if (FILE *f = dir.is_open() ? qv::platform::create_file_nofollow(dir.folder_fd(), name) : nullptr) {
      std::fwrite(ram + addr, 1, size, f);
      std::fclose(f);
    }
    char escaped[2 * sizeof file];
    json_escape_string(escaped, sizeof escaped, file);
    // When the reply has no more room the walk ends too, so later runs are neither listed nor
    // written. The file of the current run has been dealt with by then.
    if (!t.add("%s{\"addr\":\"0x%08X\",\"size\":%u,\"crc32\":\"0x%08X\",\"file\":\"%s\"}", first ? "" : ",", addr,
               size, crc, escaped))
      break;
    first = false;
  }
  t.close("]}\n");
  t.send();
}

// ---- switches -------------------------------------------------------------------------------

void cmd_overlay_diff_on(int id, const char *) { ok_fmt_int(id, "diff_mode", (overlay_loader_set_diff_mode(1), 1)); }
// The comma operator calls the setter first and then yields the value for the reply. The reply
// thus repeats what was asked for and does not read the loader's state back. The other three
// switches here work the same way.
void cmd_overlay_diff_off(int id, const char *) { ok_fmt_int(id, "diff_mode", (overlay_loader_set_diff_mode(0), 0)); }
void cmd_overlay_native_on(int id, const char *) { ok_fmt_int(id, "native_exec", (overlay_loader_set_native_exec(1), 1)); }
void cmd_overlay_native_off(int id, const char *) { ok_fmt_int(id, "native_exec", (overlay_loader_set_native_exec(0), 0)); }

void cmd_overlay_native_block(int id, const char *line) {
  // Clearing comes before adding, so a request with both "clear" and "addr" leaves just the new
  // address blocked. With neither, the command only lists.
  if (json_get_int(line, "clear", 0) != 0) overlay_loader_native_block_clear();
  uint32_t addr = 0;
  if (json_get_hex(line, "addr", &addr)) overlay_loader_native_block_add(addr);
  uint32_t blocked[kBlockListMax];
  const int n = overlay_loader_native_block_list(blocked, kBlockListMax);
  char list[kBlockListMax * 14 + 8];
  size_t pos = 0;
  // A negative count from the loader is treated as an empty list here, while "count" in the reply
  // shows the number as returned.
  append_word_array(list, sizeof list, &pos, blocked, static_cast<size_t>(n < 0 ? 0 : n));
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"hits\":%llu,\"blocked\":%s}\n", id, n,
                        ull(overlay_loader_native_block_hits()), list);
}

void cmd_overlay_irq_suppress_on(int id, const char *) {
  // The rate of 0 sets this mode apart from the rate-limited one, which passes at least 1.
  overlay_loader_set_irq_suppress(1, 0);
  ok_fmt_int(id, "irq_suppress", 1);
}

void cmd_overlay_irq_suppress_off(int id, const char *) {
  int on = 0;
  uint32_t rate = 0;
  uint64_t suppressed = 0;
  // Read while the setting is still in force, so was_suppressed is the count as it stood before
  // the switch-off.
  overlay_loader_get_irq_suppress(&on, &rate, &suppressed);
  overlay_loader_set_irq_suppress(0, 0);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":0,\"was_suppressed\":%llu}\n", id, ull(suppressed));
}

void cmd_overlay_irq_ratelimit(int id, const char *line) {
  int n = json_get_int(line, "n", 1);
  // Zero is the rate that the plain on command passes, so it is raised to 1 here. Negative values
  // must go as well: -1 cast to unsigned would become 4,294,967,295.
  if (n < 1) n = 1;
  overlay_loader_set_irq_suppress(1, static_cast<uint32_t>(n));
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":1,\"ratelimit\":%d}\n", id, n);
}

void cmd_overlay_native_event_granularity(int id, const char *line) {
  char mode[32];
  if (!json_get_str(line, "mode", mode, sizeof mode)) return debug_reply_error(id, "missing mode (conservative|normal)");
  // Any text other than "conservative" selects normal, misspellings included. A missing mode
  // returns above and leaves the setting alone. The reply names the mode from the stored value and
  // does not echo the request.
  g_event_step_conservative = std::strcmp(mode, "conservative") == 0 ? 1 : 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"event_granularity\":\"%s\"}\n", id,
                        g_event_step_conservative ? "conservative" : "normal");
}

void cmd_overlay_cps_probe(int id, const char *line) {
  uint32_t addr = 0;
  // Without "addr" the probe is left as it is and only its current results are read.
  if (json_get_hex(line, "addr", &addr)) overlay_loader_cps_probe_set(addr);
  uint32_t probe = 0, count = 0, chosen = 0, in_range = 0;
  int32_t ci = 0, nranges = 0, matched = 0, outcome = 0;
  // The outputs are matched by position, and in_range comes last here although the reply prints it
  // before crc_matched.
  overlay_loader_cps_probe_get(&probe, &count, &chosen, &ci, &nranges, &matched, &outcome, &in_range);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"probe_pc\":\"0x%08X\",\"count\":%u,\"chosen_addr\":\"0x%08X\","
                        "\"ci\":%d,\"chosen_nranges\":%d,\"cands_in_range\":%u,\"crc_matched\":%d,\"outcome\":%d}\n",
                        id, probe, count, chosen, ci, nranges, in_range, matched, outcome);
}

// ---- compiler and data shards ----------------------------------------------------------------

void cmd_autocompile_status(int id, const char *) {
  int enabled = 0;
  uint64_t triggers = 0, pressure = 0, futile = 0;
  uint32_t mult = 0, job_attempts = 0, provider_attempts = 0;
  overlay_autocapture_get_status(&enabled, &triggers, &pressure);
  overlay_autocapture_get_futility(&mult, &futile);
  int active = 0, writer = 0, job = 0, provider_pending = 0;
  overlay_autocapture_get_gates(&active, &writer, &job, &job_attempts, &provider_pending, &provider_attempts);
  const uint64_t since = overlay_autocapture_ms_since_sample();
  char gate[64];
  // The gate is kept as a code, and its name is escaped before it goes between quotes.
  json_escape_string(gate, sizeof gate, overlay_autocapture_gate_name(overlay_autocapture_last_gate()));
  char compile[kCompileReport];
  // Falls back to an empty object, so that "compile" is an object in either case and the reply
  // stays valid.
  if (autocompile_status_json(compile, sizeof compile) <= 0) std::snprintf(compile, sizeof compile, "{}");
  // "wedged" is worked out here: it is 1 when autocapture is enabled and the last sample is more
  // than 30 seconds old. At exactly 30,000 ms it is still 0, and with autocapture off it stays 0
  // however old the sample is.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"autocapture_enabled\":%d,\"triggers\":%llu,\"futile_skips\":%llu,\"backoff_mult\":%u,"
      "\"last_pressure\":%llu,\"last_insns_pressure\":%llu,\"autocapture\":{\"wedged\":%d,\"gate\":\"%s\","
      "\"ms_since_sample\":%llu,\"capture_active\":%d,\"write_state\":%d,\"write_job_pending\":%d,"
      "\"write_job_attempts\":%u,\"provider_pending\":%d,\"provider_attempts\":%u},\"compile\":%s}\n",
      id, enabled, ull(triggers), ull(futile), mult, ull(pressure), ull(overlay_autocapture_last_insns_delta()),
      enabled && since > kWedgedMs ? 1 : 0, gate, ull(since), active, writer, job, job_attempts, provider_pending,
      provider_attempts, compile);
}

void cmd_autocompile_run(int id, const char *) {
  const CodeProvider *provider = code_provider_active();
  // Without an active provider, or with one that has no request function, nothing starts. The
  // reply is still ok, with started 0, so a client has to look at "started".
  const int started = provider && provider->request ? provider->request() : 0;
  char name[64];
  json_escape_string(name, sizeof name, provider && provider->name ? provider->name : "");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"started\":%d,\"backend\":\"%s\"}\n", id, started, name);
}

void cmd_data_shards(int id, const char *line) {
  const int enable = json_get_int(line, "enable", -1);
  // Applied before the statistics are read. Values other than 0 and 1 leave the setting as it is,
  // and the command only reports.
  if (enable == 0 || enable == 1) ds_set_enabled(enable);
  char stats[kShardStats];
  const int n = ds_stats_json(stats, sizeof stats);
  // The statistics are bare members, and their comma is written only when there are some, so an
  // empty report still gives a valid object.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}\n", id, n > 0 ? "," : "", n > 0 ? stats : "");
}

}  // namespace

// The names are what a client sends and the handlers are local to this file, so a command without
// a row here cannot be reached. The null row has to stay last.
const DebugCommandRow kDebugOverlayCommands[] = {
    {"overlay_loader_status", cmd_overlay_loader_status},
    {"overlay_candidates", cmd_overlay_candidates},
    {"overlay_static_entries", cmd_overlay_static_entries},
    {"overlay_native_ring", cmd_overlay_native_ring},
    {"overlay_shadow_dump", cmd_overlay_shadow_dump},
    {"overlay_shadow_detail", cmd_overlay_shadow_detail},
    {"overlay_fp_dump", cmd_overlay_fp_dump},
    {"overlay_diff_on", cmd_overlay_diff_on},
    {"overlay_diff_off", cmd_overlay_diff_off},
    {"overlay_native_on", cmd_overlay_native_on},
    {"overlay_native_off", cmd_overlay_native_off},
    {"overlay_native_block", cmd_overlay_native_block},
    {"overlay_irq_suppress_on", cmd_overlay_irq_suppress_on},
    {"overlay_irq_suppress_off", cmd_overlay_irq_suppress_off},
    {"overlay_irq_ratelimit", cmd_overlay_irq_ratelimit},
    {"overlay_native_event_granularity", cmd_overlay_native_event_granularity},
    {"overlay_cps_probe", cmd_overlay_cps_probe},
    {"overlay_capture_dump", cmd_overlay_capture_dump},
    {"overlay_rescan", cmd_overlay_rescan},
    {"overlay_dump", cmd_overlay_dump},
    {"autocompile_status", cmd_autocompile_status},
    {"autocompile_run", cmd_autocompile_run},
    {"data_shards", cmd_data_shards},
    {nullptr, nullptr},
};
