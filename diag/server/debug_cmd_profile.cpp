// The commands over host-side profiling: the host code-address sampler
// (inert in this build, so it reports no samples), the rings of timing spans
// and frame stamps, and the event ring.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "diag/diag_sources.h"
#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_output.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "diag/telemetry/host_sampler.h"
#include "diag/telemetry/host_span_ring.h"
#include "diag/trace/event_ring.h"
#include "platform/native_stack.h"

using qv::diag::DebugText;

namespace {

// Reports where the host program spends its time, from rings that other code fills: code-address
// samples, timing spans, frame stamps and events. The sampler command condenses its ring into
// counts per address and per module, while the span and stamp commands list raw entries from a
// window worked out by a common helper. Entries are addressed by a running sequence number, and
// since old ones are overwritten, a listing starts no earlier than the oldest still held. Listings
// are built in buffers sized from the requested count and end early when space runs short.
constexpr uint32_t kProfileBins = 4096, kProfileModules = 24;
constexpr size_t kSpanBytes = 96, kSpanRoom = 128, kStampBytes = 64, kStampRoom = 96;
constexpr int kEventTailMax = 4000;
constexpr size_t kEventPathMax = 255;  // characters of "path"

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// ---- host code addresses ------------------------------------------------------------------

struct Bin {
  // Zero stands for a sample taken outside the image.
  uint64_t address;  // relative to the program image
  uint64_t count;
};

// The module an image-relative address falls in, as the reply names it.
const char *module_name(uint64_t address, uintptr_t image_base) {
  // Must come first: adding the image base to 0 would give the start of the program image, and
  // such samples would be credited to the program itself.
  if (address == 0) return "(non-image pc)";
  qv::platform::ModuleInfo self{}, mod{};
  if (!qv::platform::module_of(image_base + address, &mod) || !mod.path) return "(unknown)";
  // Compares load addresses, not paths, to recognise the program's own module.
  if (qv::platform::program_image(&self) && self.base == mod.base) return "(exe)";
  return qv::platform::file_name_of(mod.path);
}

// Makes one pass over the samples to fill bins, one over the bins to total the modules, then sorts
// and prints. Filters left out are -1 and switch themselves off.
void cmd_host_profile(int id, const char *line) {
  const uint64_t seq = host_sampler_seq();
  const uint64_t oldest = seq > HOST_SAMPLER_RING_ENTRIES ? seq - HOST_SAMPLER_RING_ENTRIES : 0;
  uint64_t since = oldest;
  // A since outside the held range falls back to the oldest sample, even when it lies past the
  // end, so asking from seq itself returns the whole ring, not an empty list.
  if (json_get_u64(line, "since", &since) && (since < oldest || since >= seq)) since = oldest;
  const int frames = json_get_int(line, "frames", -1), frame_lo = json_get_int(line, "frame_lo", -1);
  const int frame_hi = json_get_int(line, "frame_hi", -1), pass = json_get_int(line, "pass", -1);
  const int top = json_get_int_clamped(line, "top", 60, 1, 400);
  const uint64_t now_frame = g_psx_diag.host_frame();
  std::vector<Bin> bins;
  bins.reserve(64);
  uint64_t passed = 0, unbinned = 0;
  for (uint64_t n = since; n < seq; ++n) {
    HostSample sample{};
    if (!host_sampler_get(n, &sample)) continue;
    // Keeps the last frames only: at frame 1000 with frames=10, samples from frame 990 on pass.
    // Adding on the left in 64 bits avoids the wrap that subtracting would cause while now_frame
    // is still smaller than frames.
    if (frames >= 0 && sample.frame + static_cast<uint64_t>(frames) < now_frame) continue;
    // Unlike the half-open ranges of the call-focus dump, frame_lo and frame_hi both include their
    // own frame.
    if (frame_lo >= 0 && sample.frame < static_cast<uint32_t>(frame_lo)) continue;
    if (frame_hi >= 0 && sample.frame > static_cast<uint32_t>(frame_hi)) continue;
    if (pass >= 0 && sample.pass != static_cast<uint32_t>(pass)) continue;
    ++passed;
    auto it = std::find_if(bins.begin(), bins.end(), [&](const Bin &b) { return b.address == sample.host_pc; });
    // New addresses stop being added at 4096 bins, but known ones go on counting. The bin counts
    // plus unbinned therefore add up to the reported samples.
    if (it != bins.end())
      ++it->count;
    else if (bins.size() < kProfileBins)
      bins.push_back(Bin{sample.host_pc, 1});
    else
      ++unbinned;
  }
  const uintptr_t base = reinterpret_cast<uintptr_t>(host_sampler_image_base());
  // Modules in order of first appearance; past the 24th, counted under it.
  const char *module_names[kProfileModules];
  // Totals cover every bin, not just the top rows printed, but leave out unbinned samples.
  uint64_t module_counts[kProfileModules] = {};
  uint32_t modules = 0;
  for (const Bin &b : bins) {
    const char *name = module_name(b.address, base);
    uint32_t m = 0;
    while (m < modules && std::strcmp(module_names[m], name) != 0) ++m;
    if (m == modules) {
      if (modules < kProfileModules)
        module_names[modules++] = name;
      else
        m = kProfileModules - 1;
    }
    module_counts[m] += b.count;
  }
  // Sorting waits until the modules are totalled, since their order follows the bins' original
  // order. Being stable, it lists equally hot addresses in the order they were first sampled.
  std::stable_sort(bins.begin(), bins.end(), [](const Bin &a, const Bin &b) { return a.count > b.count; });
  // An address row takes at most 44 characters, with 16 hex digits and a 20-digit count, so 48 per
  // row is enough. The other 3328 bytes serve the header and the module rows.
  DebugText t(static_cast<size_t>(top) * 48 + 3328);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"supported\":%d,\"seq\":%llu,\"image_base\":\"0x%llX\",\"samples\":%llu,"
        "\"unbinned\":%llu,\"top\":[",
        id, host_sampler_supported(), ull(seq), ull(base), ull(passed), ull(unbinned));
  for (size_t i = 0; i < bins.size() && i < static_cast<size_t>(top); ++i)
    if (!t.add("%s[\"0x%llX\",%llu]", i ? "," : "", ull(bins[i].address), ull(bins[i].count))) break;
  t.add("],\"modules\":[");
  for (uint32_t m = 0; m < modules; ++m) {
    char escaped[256];
    json_escape_string(escaped, sizeof escaped, module_names[m]);
    if (!t.add("%s[\"%s\",%llu]", m ? "," : "", escaped, ull(module_counts[m]))) break;
  }
  t.close("]}");
  t.send();
}

// ---- timing spans and frame stamps ---------------------------------------------------------

// Where a listing of a host ring starts: "from" (default and floor: the
// oldest entry held) and how many it lists ("n" held to 1..most).
struct HostRingWindow {
  uint64_t total, oldest, from;
  int n;
};
// With total 10 and capacity 4 the oldest entry is 6, so from=2 is raised to 6. A from beyond
// total is kept and lists nothing, which lets a client poll by passing the last total it saw.
HostRingWindow host_ring_window(const char *line, uint64_t total, uint64_t capacity, int n_default, int n_most) {
  HostRingWindow w{total, total > capacity ? total - capacity : 0, 0, 0};
  w.from = w.oldest;
  if (json_get_u64(line, "from", &w.from) && w.from < w.oldest) w.from = w.oldest;
  w.n = json_get_int_clamped(line, "n", n_default, 1, n_most);
  return w;
}

void cmd_host_span_ring(int id, const char *line) {
  const HostRingWindow w = host_ring_window(line, host_span_total(), HOST_SPAN_RING_ENTRIES, 4096, 65536);
  const uint64_t total = w.total, oldest = w.oldest, from = w.from;
  const int n = w.n;
  // Sized for typical rows, so long ones can use it up before n are listed; the default 4096 gives
  // 393376 bytes. Each row carries its sequence number, so a client can resume after the last one
  // received.
  const size_t cap = static_cast<size_t>(n) * kSpanBytes + 160;
  DebugText t(cap);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"now_us\":%llu,\"events\":[", id, ull(total),
        ull(oldest), ull(host_clock_us()));
  int listed = 0;
  // Requires 128 free bytes before a row is begun, which also keeps space for the closing
  // brackets.
  for (uint64_t seq = from; seq < total && listed < n && cap - t.size() >= kSpanRoom; ++seq) {
    HostSpan span{};
    // An entry that can't be fetched is passed over and doesn't count towards n.
    if (!host_span_get(seq, &span)) continue;
    if (!t.add("%s[%llu,\"%s\",%llu,%u,%u,%u,%u]", listed ? "," : "", ull(seq), host_span_kind_name(span.kind),
               ull(span.start_us), span.duration_us, span.frame, span.on_emu_thread, span.aux))
      break;
    ++listed;
  }
  t.close("]}");
  t.send();
}

// Writes one flat array of six numbers per stamp to keep long listings small, so the third stamp
// begins at index 12. Unavailable stamps leave no gap, so position alone doesn't give a stamp's
// sequence number.
void cmd_frame_wall_ring(int id, const char *line) {
  const HostRingWindow w = host_ring_window(line, host_frame_stamp_total(), HOST_FRAME_STAMP_ENTRIES, 20000, 131072);
  const uint64_t total = w.total, oldest = w.oldest, from = w.from;
  const int n = w.n;
  const size_t cap = static_cast<size_t>(n + 3) * kStampBytes;
  DebugText t(cap);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"from\":%llu,\"now_us\":%llu,\"stride\":6,\"f\":[", id,
        ull(total), ull(oldest), ull(from), ull(host_clock_us()));
  int listed = 0;
  for (uint64_t seq = from; seq < total && listed < n && cap - t.size() >= kStampRoom; ++seq) {
    uint32_t frame = 0, a = 0, b = 0, faults = 0, io_kib = 0;
    uint64_t time_us = 0;
    if (!host_frame_stamp_get(seq, &frame, &time_us, &a, &b, &faults, &io_kib)) continue;
    if (!t.add("%s%u,%llu,%u,%u,%u,%u", listed ? "," : "", frame, ull(time_us), a, b, faults, io_kib)) break;
    ++listed;
  }
  t.close("]}");
  t.send();
}

// ---- event ring ---------------------------------------------------------------------------------

void cmd_event_ring_tail(int id, const char *line) {
  const int n = json_get_int_clamped(line, "n", 64, 1, kEventTailMax);
  // Allows 256 bytes per event plus two spare: n=64 gives 16896. The cap of 4000 keeps the size
  // near one megabyte, well within the int passed on.
  const size_t size = static_cast<size_t>(n + 2) * 256;
  std::unique_ptr<char[]> report(new (std::nothrow) char[size]);
  if (!report) return debug_reply_error(id, "alloc failed");
  // An empty or failed dump still needs valid JSON here, because the text is inserted into the
  // reply as it stands.
  if (event_ring_dump_json(report.get(), static_cast<int>(size), n) <= 0) std::snprintf(report.get(), size, "{}");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"ring\":%s}", id, report.get());
}

void cmd_event_ring_dump(int id, const char *line) {
  qv::diag::DebugOutput out;
  const auto opened = out.open_arg(line, "path", "event_ring.json", kEventPathMax, qv::diag::DebugOutput::kFile);
  if (opened == qv::diag::DebugOutput::kRefused) return debug_reply_error(id, out.error());
  // Reset so that the value read after the dump can't be left over from earlier work.
  errno = 0;
  // A file that was neither refused nor opened skips the dump and takes the same failure path as a
  // failed write; 0 entries counts as success.
  const int entries = opened == qv::diag::DebugOutput::kOpen ? event_ring_dump_file(out.path()) : -1;
  // Saved before close, which may itself change errno.
  const int why = errno;
  out.close();
  if (entries < 0) return debug_reply_error_reason(id, "event_ring file open failed", out.reason(why));
  char escaped[2 * kEventPathMax];
  json_escape_string(escaped, sizeof escaped, out.shown());
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}", id, escaped, entries);
}

void cmd_event_ring_clear(int id, const char *) {
  event_ring_clear();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"cleared\":true}", id);
}

}  // namespace

// Registers this group's handlers by command name, ending in the same null row as the probe table.
const DebugCommandRow kDebugHostProfileCommands[] = {
    {"host_profile", cmd_host_profile},
    {"host_span_ring", cmd_host_span_ring},
    {"frame_wall_ring", cmd_frame_wall_ring},
    {"event_ring_tail", cmd_event_ring_tail},
    {"event_ring_dump", cmd_event_ring_dump},
    {"event_ring_clear", cmd_event_ring_clear},
    {nullptr, nullptr},
};
