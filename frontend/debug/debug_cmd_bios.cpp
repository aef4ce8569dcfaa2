// The commands over the console core's BIOS and dispatch records: the
// active BIOS image with a check of the loaded copy, the ring of kernel
// calls the high-level BIOS served, the guest's text console, the ring of
// thread contexts saved and restored, and the dispatcher's static-hit and
// segment-miss records.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_hooks.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_bios_hle.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_guest_tty.h"
#include "runtime/include/psx_memory.h"

using qv::diag::DebugText;

namespace {

constexpr size_t kHleBytes = 8388608, kHleStop = 8388096;
constexpr size_t kCtxEntryBytes = 240;
constexpr uint64_t kTtyMax = 65536;
constexpr uint32_t kSegmentSummaryRows = 200;
constexpr size_t kSegmentBytes = 524288, kSegmentSummaryStop = 524176, kSegmentTailStop = 524128;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

void cmd_bios_info(int id, const char *) {
  const PsxBiosImage &b = psx_bios_image;
  const uint32_t loaded = memory_get_bios_checksum();
  char text[1024];
  std::snprintf(text, sizeof text,
                "{\"id\":%d,\"ok\":true,\"image_id\":\"%s\",\"sha256\":\"%s\",\"crc32\":\"%08X\",\"size\":%u,"
                "\"bundled\":%u,\"kbless_ram_lo\":\"0x%X\",\"kbless_ram_hi\":\"0x%X\",\"kbless_rom_off\":\"0x%X\","
                "\"shell_entry_phys\":\"0x%X\",\"deliver_event_ret\":\"0x%X\",\"image_wordsum\":\"%08X\","
                "\"loaded_wordsum\":\"%08X\",\"match\":%d}\n",
                id, b.image_id ? b.image_id : "", b.sha256 ? b.sha256 : "", b.crc32, b.size, b.bundled,
                b.kbless_ram_lo, b.kbless_ram_hi, b.kbless_rom_off, b.shell_entry_phys, b.deliver_event_ret,
                b.image_wordsum, loaded, b.image_wordsum == loaded ? 1 : 0);
  debug_server_send_line(text);
}

void cmd_hle_dump(int id, const char *line) {
  const int tail = json_get_int(line, "tail", 0);
  const uint64_t total = psx_hle_ring_seq();
  if (tail <= 0) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"backend\":\"%s\",\"boot_skip\":%d,\"boot_turbo_active\":%d,\"total\":%llu}\n", id,
        psx_bios_hle_backend_name(), psx_bios_hle_boot_skip_enabled(), psx_bios_hle_boot_turbo_active(), ull(total));
    return;
  }
  const int fn = json_get_int(line, "fn", -1), route = json_get_int(line, "route", -1);
  const int since_in = json_get_int(line, "since", -1);
  uint64_t first;
  if (since_in < 0) {
    uint64_t n = static_cast<uint64_t>(tail);
    if (n > PSX_HLE_RING) n = PSX_HLE_RING;
    if (n > total) n = total;
    first = total - n;
  } else {
    const uint64_t since = static_cast<uint64_t>(since_in);
    first = since + PSX_HLE_RING < total ? total - PSX_HLE_RING : since;
  }
  DebugText t(kHleBytes);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"start\":%llu,\"entries\":[", id, ull(total), ull(first));
  int truncated = 0;
  bool listed = false;
  for (uint64_t seq = first; seq < total; ++seq) {
    const PsxHleRecord *r = psx_hle_ring_entry(seq);
    if (!r) continue;
    if (fn >= 0 && r->function != static_cast<uint32_t>(fn)) continue;
    if (route >= 0 && r->disposition != static_cast<uint32_t>(route)) continue;
    if (t.size() > kHleStop ||
        !t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"cycle_last\":%llu,\"vec\":\"0x%X\",\"fn\":\"0x%02X\","
               "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\","
               "\"v0\":\"0x%08X\",\"repeat\":%u,\"tcb\":\"0x%08X\",\"exc\":%u,\"route\":%u}",
               listed ? "," : "", ull(r->seq), ull(r->first_cycle), ull(r->last_cycle), r->vector, r->function, r->a0,
               r->a1, r->a2, r->a3, r->ra, r->result, r->count, r->thread, r->in_exception, r->disposition)) {
      truncated = 1;
      break;
    }
    listed = true;
  }
  t.close("],\"truncated\":%d}\n", truncated);
  t.send();
}

void cmd_guest_tty_dump(int id, const char *line) {
  const int tail = json_get_int(line, "tail", 4096);
  const uint64_t asked = tail <= 0 ? 0 : (static_cast<uint64_t>(tail) > kTtyMax ? kTtyMax : static_cast<uint64_t>(tail));
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[asked ? asked : 1]);
  uint64_t total = 0;
  const uint64_t got = bytes ? psx_guest_tty_snapshot(bytes.get(), asked, &total) : 0;
  if (!bytes) return debug_reply_error(id, "oom");
  DebugText t(2 * got + 160);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%llu,\"hex\":\"", id, ull(total), ull(got));
  for (uint64_t i = 0; i < got; ++i) t.add("%02x", static_cast<unsigned char>(bytes[i]));
  t.close("\"}\n");
  t.send();
}

void cmd_thread_ctx_ring(int id, const char *line) {
  const uint64_t count = static_cast<uint64_t>(json_get_int_clamped(line, "count", 64, 0, PSX_THREAD_CTX_RING));
  const uint64_t total = g_thread_ctx_ring_seq;
  const uint64_t available = total < PSX_THREAD_CTX_RING ? total : PSX_THREAD_CTX_RING;
  const uint64_t n = count < available ? count : available;
  DebugText t(n * kCtxEntryBytes + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, ull(total), ull(available));
  for (uint64_t seq = total - n; seq < total; ++seq) {
    const PsxThreadCtxRecord &r = g_thread_ctx_ring[seq % PSX_THREAD_CTX_RING];
    if (!t.add("%s{\"seq\":%u,\"frame\":%u,\"op\":\"%s\",\"tcb\":\"0x%08X\",\"resume_pc\":\"0x%08X\","
               "\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\"}",
               seq == total - n ? "" : ",", r.seq, r.frame, r.kind == 0 ? "save" : "restore", r.tcb, r.resume_pc, r.sp,
               r.ra, r.sr, r.epc))
      break;
  }
  t.close("]}\n");
  t.send();
}

void cmd_dispatch_stats(int id, const char *) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"static_hits\":%llu,\"miss_total\":%llu,\"miss_unique\":%u,"
                        "\"segment_miss_total\":%llu,\"segment_miss_unique\":%u}",
                        id, ull(g_dispatch_static_hits), ull(crash_trace_unknown_seq_get()),
                        psx_unknown_dispatch_unique_count(), ull(psx_segment_miss_total()), psx_segment_miss_unique());
}

void cmd_segment_misses(int id, const char *line) {
  const int tail = json_get_int(line, "tail", 0);
  const uint64_t total = psx_segment_miss_total();
  DebugText t(kSegmentBytes);
  if (!t.ok()) return debug_reply_error(id, "oom");
  if (tail < 1) {
    static uint32_t addrs[kSegmentSummaryRows], homes[kSegmentSummaryRows], kinds[kSegmentSummaryRows];
    static uint64_t counts[kSegmentSummaryRows];
    const uint32_t rows = psx_segment_miss_summary(addrs, homes, counts, kinds, kSegmentSummaryRows);
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,\"summary\":[", id, ull(total),
          psx_segment_miss_unique());
    for (uint32_t i = 0; i < rows && t.size() < kSegmentSummaryStop; ++i)
      if (!t.add("%s{\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"count\":%llu,\"kind\":\"%s\"}", i ? "," : "", addrs[i],
                 homes[i], ull(counts[i]), psx_segment_miss_kind_name(kinds[i])))
        break;
    t.close("]}\n");
    return t.send();
  }
  const uint64_t held = total < PSX_SEGMENT_MISS_RING ? total : PSX_SEGMENT_MISS_RING;
  const uint64_t n = static_cast<uint64_t>(tail) < held ? static_cast<uint64_t>(tail) : held;
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,\"tail\":%llu,\"entries\":[", id, ull(total),
        psx_segment_miss_unique(), ull(n));
  for (uint64_t seq = total - n; seq < total && t.size() < kSegmentTailStop; ++seq) {
    PsxSegmentMiss m{};
    psx_segment_miss_get(&m, static_cast<uint32_t>(seq % PSX_SEGMENT_MISS_RING));
    if (!t.add("%s{\"seq\":%llu,\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
               "\"frame\":%u,\"kind\":\"%s\"}",
               seq == total - n ? "" : ",", ull(m.seq), m.addr, m.home, m.ra, m.sp, m.frame,
               psx_segment_miss_kind_name(m.kind)))
      break;
  }
  t.close("]}\n");
  t.send();
}

}  // namespace

const DebugCommandRow kDebugBiosCommands[] = {
    {"bios_info", cmd_bios_info},
    {"hle_dump", cmd_hle_dump},
    {"guest_tty_dump", cmd_guest_tty_dump},
    {"thread_ctx_ring", cmd_thread_ctx_ring},
    {"dispatch_stats", cmd_dispatch_stats},
    {"segment_misses", cmd_segment_misses},
    {nullptr, nullptr},
};
