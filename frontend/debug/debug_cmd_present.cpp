// The presentation ring and frame performance commands: the frontend's ring
// of presented frames, the presented-image thumbnails (one written as a
// PNG), the GPU timeline, the frame timings (the frame loop's stages and
// the OpenGL renderer's GPU times), the latency ring, the present cadence,
// the per-frame fingerprints and the capture mark that freezes these rings.
// A path a client names stays inside the current folder.
//
// Index: present ring; image ring; GPU timeline; frame timings; latency and
// cadence; fingerprints; capture mark; the rows.
#include "frontend/debug/debug_commands_frontend.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_output.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "diag/telemetry/latency_ring.h"
#include "diag/telemetry/present_image_ring.h"
#include "diag/telemetry/video_telemetry.h"
#include "diag/trace/gpu_timeline.h"
#include "frontend/services/host_services.h"
#include "frontend/video/present/present_rules.h"
#include "gpu/gpu_diag.h"
#include "render/framegen/png_writer.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_thread/render_thread.h"

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

// The reply's size is 4096 events at 80 bytes each plus 256 (327680 + 256 = 327936). Listing stops
// once the text is longer than kTimelineRoom, 129 bytes below that, which keeps space for the last
// entry and the closing members.
constexpr size_t kTimelineReply = 327936, kTimelineRoom = 327807;
constexpr int kTimelineMax = 4096;
// How far back the search goes, in sequence numbers: with 40000 events recorded it starts at 7232,
// with fewer than 32768 at 0.
constexpr uint64_t kTimelineHeld = 32768;
constexpr size_t kLatencySummary = 2048, kLatencyFrames = 16384, kCadenceText = 512;

// ---- Present ring ---------------------------------------------------------------------------------

const char *path_name(unsigned path) {
  // Indexed by the record's path value, so the order of the names is part of the reply's meaning.
  // A value of 4 or more gives "?" instead of reading past the table.
  static const char *const kNames[] = {"blank", "native43", "wide", "canonical"};
  return path < 4 ? kNames[path] : "?";
}

void cmd_present_ring(int id, const char *line) {
  const int n = json_get_int_clamped(line, "n", 300, 1, int(kPresentRingSize));
  const uint64_t total = present_ring_total();
  // The entries' share counts from after the head, so a window of one
  // entry has room for it.
  DebugText t(size_t(n) * 128 + 96 + 128);
  if (!t.ok()) return debug_reply_error(id, "alloc failed");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, ull(total));
  // Measured after the head is written: with n = 1 the loop may start an entry while the text is
  // less than 96 bytes past the head. The buffer is larger than this limit, so an entry started
  // just below it still has space.
  const size_t room = t.size() + size_t(n) * 128 - 32;
  bool first = true;
  // Indexes count every record since the start, not slots. With a total of 1000 and n = 300 the
  // loop covers 700 to 999; with a total of 120 it starts at 0, because the unsigned subtraction
  // would wrap.
  for (uint64_t i = total > uint64_t(n) ? total - uint64_t(n) : 0; i < total && t.size() < room; ++i) {
    PresentRingRecord r{};
    // A record the ring can't return is skipped, so the reply may hold fewer than n entries. The
    // index written first in each entry shows the gap.
    if (!present_ring_get(i, &r)) continue;
    // The layout is positional, so a client reads members by place. The ninth member is a constant
    // 0 that holds its place; removing it would shift the five after it.
    if (!t.add("%s[%llu,%u,\"%s\",%u,%u,%u,%u,%u,0,%d,%u,%u,%u,%u]", first ? "" : ",", ull(i), r.frame,
               path_name(r.path), r.source_w, r.source_h, r.presented_w, r.game_mode, r.native_43, r.frames_since_tag,
               r.native_wide_extra, r.gte_vertices, r.overhead_prims, r.backdrop_veto))
      break;
    // Cleared only after an entry was written, so skipped records at the start don't leave a
    // leading comma.
    first = false;
  }
  t.close("]}");
  t.send();
}

// ---- Image ring -------------------------------------------------------------------------------------

void cmd_present_image_ring_stats(int id, const char *) {
  // The sync comes before both span calls, so that they describe the ring after the render thread
  // has caught up.
  gl_renderer_render_thread_sync("present_image_ring");
  uint32_t oldest = 0, newest = 0, count = 0, seq_lo = 0, seq_hi = 0;
  present_image_ring_span(&oldest, &newest, &count);
  present_image_ring_sequence_span(&seq_lo, &seq_hi);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"oldest\":%u,\"newest\":%u,\"count\":%u,\"oldest_sequence\":%u,\"newest_sequence\":%u,"
      "\"frozen\":%d,\"capacity\":%u,\"height\":%d}",
      id, oldest, newest, count, seq_lo, seq_hi, present_image_ring_frozen(), PRESENT_IMAGE_RING_SLOTS,
      PRESENT_IMAGE_RING_HEIGHT);
}

constexpr size_t kImagePathMax = 511;  // characters of "path"

void cmd_present_image_ring_get(int id, const char *line) {
  // -1 stands for an absent number. One of the two is enough, and "sequence" wins when both are
  // given.
  const int frame = json_get_int(line, "frame", -1), sequence = json_get_int(line, "sequence", -1);
  qv::diag::DebugOutput out;
  const auto opened = out.open_arg(line, "path", nullptr, kImagePathMax, qv::diag::DebugOutput::kFile);
  if (opened == qv::diag::DebugOutput::kAbsent || (frame < 0 && sequence < 0))
    return debug_reply_error(id, "need frame or sequence and path");
  // A refused path gets the reason from the output object, while an absent one shares the general
  // message above.
  if (opened == qv::diag::DebugOutput::kRefused) return debug_reply_error(id, out.error());
  gl_renderer_render_thread_sync("present_image_ring");
  uint8_t *image = nullptr;
  int w = 0, h = 0;
  // Starts as the requested frame. Only the lookup by sequence overwrites it, so the reply names
  // the frame that belongs to the image in both cases.
  uint32_t found_frame = uint32_t(frame);
  const int got = sequence >= 0 ? present_image_ring_get_sequence_rgb(uint32_t(sequence), &image, &w, &h, &found_frame)
                                : present_image_ring_get_rgb(uint32_t(frame), &image, &w, &h);
  // The ring hands over a buffer that must be released with free. Taking ownership before the
  // check below covers each return from here on.
  std::unique_ptr<uint8_t, decltype(&std::free)> owned(image, &std::free);
  if (!got || !image) return debug_reply_error(id, "image not in presented-image ring");
  // Cleared so that the reason in the error reply can't come from an earlier, unrelated call.
  errno = 0;
  // The stream passes to this function, which closes it itself below.
  std::FILE *f = out.take_stream();
  const bool ok = f && png_write_channels(f, image, w, h);
  // Closed even when the PNG write failed. The result matters because stdio buffers its output: a
  // full disk may show up only when fclose flushes the rest. A null stream counts as closed here
  // but has already made ok false.
  const bool closed = !f || std::fclose(f) == 0;
  if (!ok || !closed) return debug_reply_error_reason(id, "png write failed", out.reason(errno));
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"sequence\":%d,\"width\":%d,\"height\":%d}", id,
                        found_frame, sequence, w, h);
}

// ---- GPU timeline ---------------------------------------------------------------------------------------

void cmd_gpu_timeline(int id, const char *line) {
  const uint64_t total = gpu_timeline_total();
  const uint64_t first = total > kTimelineHeld ? total - kTimelineHeld : 0;
  GpuTimelineEntry oldest{}, newest{};
  // The test of total comes first because total - 1 would wrap at 0. Both ends of the held range
  // must be readable, otherwise the default for "to" is frame 0.
  const bool any = total && gpu_timeline_get(total - 1, &newest) && gpu_timeline_get(first, &oldest);
  const int to = json_get_int(line, "to", any ? int(newest.frame) : 0);
  // The default window is eight frames: with "to" at 100 it runs from 93 to 100. Near the start it
  // goes negative and is raised to 0.
  int from = json_get_int(line, "from", to - 7);
  if (from < 0) from = 0;
  // As "from" is at least 0 by now, a negative "to" ends here too. The unsigned casts in the loop
  // depend on that.
  if (to < from) return debug_reply_error(id, "to < from");
  DebugText t(kTimelineReply - DebugText::kReserve);
  if (!t.ok()) return debug_reply_error(id, "alloc failed");
  // "frames" gives the frames of the oldest and newest events held, not the window the client
  // asked for, so a client can pick its next window from it.
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"frames\":[%u,%u],\"events\":[", id, ull(total), oldest.frame,
        newest.frame);
  int listed = 0;
  // Goes from the oldest event to the newest, so when a limit is hit the earliest events of the
  // window are the ones listed. Events outside the window cost no space and don't count towards
  // kTimelineMax.
  for (uint64_t seq = first; seq < total && listed < kTimelineMax && t.size() <= kTimelineRoom; ++seq) {
    GpuTimelineEntry e{};
    if (!gpu_timeline_get(seq, &e) || e.frame < uint32_t(from) || e.frame > uint32_t(to)) continue;
    if (!t.add("%s[%llu,%llu,%u,\"%s\",%u,%u]", listed ? "," : "", ull(seq), ull(e.cycle), e.frame,
               gpu_timeline_kind_name(e.kind), e.a, e.b))
      break;
    ++listed;
  }
  t.close("],\"truncated\":%s}", listed >= kTimelineMax ? "true" : "false");
  t.send();
}

// ---- Frame timings --------------------------------------------------------------------------------------

// The averages are the OpenGL renderer's over the frames it timed, all,
// native-wide and 4:3 ones; the command computes only the per-primitive
// and per-pass figures and the canonical part of the scene.
double per_unit_us(double ms, double units) { return units > 0 ? 1000.0 * ms / units : 0.0; }

// Ends with a comma, as does add_wide_frames, because another object follows each of them. Only
// add_narrow_frames ends without one, so the three must be called in that order.
void add_all_frames(DebugText &t, const GlPerfAggregate &g) {
  t.add("\"all\":{\"total_ms_avg\":%.3f,\"total_ms_max\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"present_wall_ms_avg\":%.3f,"
        "\"scene_gpu_ms_avg\":%.3f,\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"present_gpu_ms_max\":%.3f,"
        "\"prims_avg\":%.0f},",
        g.total_ms, g.total_ms_max, g.emu_cpu_ms, g.present_wall_ms, g.scene_gpu_ms, g.scene_gpu_ms_max,
        g.present_gpu_ms, g.present_gpu_ms_max, g.prims);
}

// Per-unit figures turn milliseconds into microseconds: 2 ms over 4000 primitives is 0.5 us each,
// and 0 units give 0. The canonical part is scene time less mirror time, held at 0 when the mirror
// average is the larger.
void add_wide_frames(DebugText &t, const GlPerfAggregate &g) {
  t.add("\"wide_16_9\":{\"n\":%llu,\"total_ms_avg\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"scene_gpu_ms_avg\":%.3f,"
        "\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"prims_avg\":%.0f,\"per_prim_us\":%.3f,"
        "\"mirror_gpu_ms_avg\":%.3f,\"mirror_gpu_ms_max\":%.3f,\"canon_gpu_ms_avg\":%.3f,\"mirror_passes_avg\":%.1f,"
        "\"mirror_pass_us\":%.3f,\"cpu_flush_ms_avg\":%.3f,\"cpu_wide_ms_avg\":%.3f,\"batches_avg\":%.1f,"
        "\"wide_sets_avg\":%.1f,\"fbo_creates_avg\":%.2f},",
        ull(g.frames), g.total_ms, g.emu_cpu_ms, g.scene_gpu_ms, g.scene_gpu_ms_max, g.present_gpu_ms, g.prims,
        per_unit_us(g.scene_gpu_ms, g.prims), g.mirror_gpu_ms, g.mirror_gpu_ms_max,
        g.scene_gpu_ms > g.mirror_gpu_ms ? g.scene_gpu_ms - g.mirror_gpu_ms : 0.0, g.mirror_passes,
        per_unit_us(g.mirror_gpu_ms, g.mirror_passes), g.cpu_flush_ms, g.cpu_wide_ms, g.batches, g.wide_sets,
        g.fbo_creates);
}

void add_narrow_frames(DebugText &t, const GlPerfAggregate &g) {
  t.add("\"a4_3\":{\"n\":%llu,\"total_ms_avg\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"scene_gpu_ms_avg\":%.3f,"
        "\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"prims_avg\":%.0f,\"per_prim_us\":%.3f,"
        "\"cpu_flush_ms_avg\":%.3f,\"batches_avg\":%.1f}",
        ull(g.frames), g.total_ms, g.emu_cpu_ms, g.scene_gpu_ms, g.scene_gpu_ms_max, g.present_gpu_ms, g.prims,
        per_unit_us(g.scene_gpu_ms, g.prims), g.cpu_flush_ms, g.batches);
}

void cmd_frame_perf(int id, const char *) {
  GlPerfAggregate gpu[3]{};
  // The position fixes the meaning: debug_frame_perf_reply takes element 0 as all frames, 1 as
  // native-wide and 2 as 4:3. The values are the selectors the renderer expects.
  const int kSelector[3] = {-1, 1, 0};  // all, native-wide, 4:3 frames
  for (int scope = 0; scope < 3; ++scope) gl_renderer_perf_aggregate(kSelector[scope], &gpu[scope]);
  debug_frame_perf_reply(id, gpu);
}

// ---- Latency and cadence --------------------------------------------------------------------------------

void cmd_latency(int id, const char *line) {
  char summary[kLatencySummary];
  // When there is no summary the text becomes an empty object, since it goes unquoted into the
  // reply and an empty string there would break the JSON.
  if (latency_ring_summary_json(summary, int(sizeof summary), json_get_int(line, "window", 240)) <= 0)
    std::snprintf(summary, sizeof summary, "{}");
  if (json_get_int(line, "raw", 0) == 0)
    return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"summary\":%s}", id, summary);
  // Static to keep 16 KB off the stack. Each call overwrites it, so the text must be sent before
  // the function returns and two calls must not overlap.
  static char frames[kLatencyFrames];
  if (latency_ring_dump_json(frames, int(sizeof frames), json_get_int(line, "count", 120)) <= 0)
    std::snprintf(frames, sizeof frames, "[]");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"summary\":%s,\"frames\":%s}", id, summary, frames);
}

void cmd_perf(int id, const char *line) {
  char members[kCadenceText] = "";
  psx_video_telemetry_cadence_json(json_get_int(line, "window_ms", 0), json_get_int(line, "reset", 0) != 0, members,
                                   int(sizeof members));
  // The members arrive without a leading comma. It is added only when there are some, so an empty
  // result still gives a well-formed object.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, members[0] ? "," : "", members);
}

// ---- Fingerprints ---------------------------------------------------------------------------------------

bool fingerprint_selected(uint32_t frame, int lo, int hi) {
  // A negative bound is open: 100 and -1 select frame 100 onwards, -1 and 50 everything up to 50,
  // -1 and -1 all frames. The sign is tested before the cast, because -1 as unsigned would be
  // 4294967295.
  if (lo >= 0) return frame >= uint32_t(lo) && (hi < 0 || frame <= uint32_t(hi));
  return hi < 0 || frame <= uint32_t(hi);
}

void cmd_frame_fingerprint(int id, const char *line) {
  // Arming is a request of its own: it returns at once, and the other arguments are not looked at.
  if (json_get_int(line, "reset_on_load", 0) != 0) {
    debug_frames_set_fingerprint_reset_on_load(1);
    return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1}", id);
  }
  const int count = json_get_int_clamped(line, "count", 1024, 1, int(kDebugFingerprintSlots));
  const int lo = json_get_int(line, "frame_lo", -1), hi = json_get_int(line, "frame_hi", -1);
  const DebugFingerprintEntry *slots = nullptr;
  uint32_t head = 0;
  const uint64_t total = debug_fingerprint_ring(&slots, &head);
  const uint32_t available = total < kDebugFingerprintSlots ? uint32_t(total) : kDebugFingerprintSlots;
  DebugText t(size_t(count) * 320 + 512 - DebugText::kReserve);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[", id, ull(total), available);
  // Until the ring has filled, the oldest entry is in slot 0. After that it is at the head, the
  // slot the next write replaces.
  const uint32_t start = total < kDebugFingerprintSlots ? 0 : head;
  int listed = 0;
  // The count applies to entries that pass the frame filter, oldest first. With 50 matches and a
  // count of 10 the reply holds the 10 earliest, not the latest.
  for (uint32_t i = 0; slots && i < available && listed < count; ++i) {
    const DebugFingerprintEntry &e = slots[(start + i) % kDebugFingerprintSlots];
    if (!fingerprint_selected(e.frame, lo, hi)) continue;
    const DebugFingerprint &f = e.fp;
    // The 64-bit values in quotes are hexadecimal text, which survives JSON readers that store
    // numbers as doubles and keep only 53 bits exactly.
    if (!t.add("%s{\"frame\":%u,\"wr\":%llu,\"pc\":\"0x%016llx\",\"wc\":%llu,\"ws\":%llu,\"mmio\":\"0x%016llx\","
               "\"mc\":%llu,\"sp\":\"0x%016llx\",\"sc\":%llu,\"qc\":%llu,\"cyc\":%llu}",
               listed ? "," : "", e.frame, ull(f.wr), ull(f.pc), ull(f.wc), ull(f.ws), ull(f.mmio), ull(f.mc),
               ull(f.sp), ull(f.sc), ull(f.qc), ull(e.cycles)))
      break;
    ++listed;
  }
  t.close("]}");
  t.send();
}

// ---- Capture mark ---------------------------------------------------------------------------------------

void cmd_capture_mark(int id, const char *line) {
  // The default lets a request without "op" read the state and change nothing.
  char op[16] = "status";
  json_get_str(line, "op", op, sizeof op);
  if (std::strcmp(op, "mark") == 0)
    debug_server_capture_mark();
  else if (std::strcmp(op, "release") == 0)
    debug_server_capture_release();
  else if (std::strcmp(op, "status") != 0)
    return debug_reply_error(id, "op must be status|mark|release");
  // Placed after the mark or release and before the state is read, so the reply describes the
  // rings as the request left them.
  gl_renderer_render_thread_sync("display_ring");
  int frozen = 0, count = 0, wide_ok = 0;
  unsigned long long mark_frame = 0;
  const char *path = "";
  debug_capture_mark_state(&frozen, &count, &mark_frame, &path, &wide_ok);
  char escaped[1024];
  // The path goes into a quoted string, where a backslash or quote would otherwise break the JSON.
  json_escape_string(escaped, sizeof escaped, path);
  uint32_t ring_lo = 0, ring_hi = 0, gp0_lo = 0, gp0_hi = 0;
  debug_display_ring_span(&ring_lo, &ring_hi);
  gpu_gp0_ring_frame_span(&gp0_lo, &gp0_hi);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"frozen\":%d,\"mark_frame\":%llu,\"count\":%d,\"wide_path\":\"%s\",\"wide_ok\":%d,"
      "\"display_ring\":[%u,%u],\"gp0_ring\":[%u,%u],\"frame\":%llu}",
      id, frozen, mark_frame, count, escaped, wide_ok, ring_lo, ring_hi, gp0_lo, gp0_hi, ull(s_frame_count));
}

}  // namespace

void debug_frame_perf_reply(int id, const GlPerfAggregate aggregates[3]) {
  // Element 0 covers all frames, so no samples there means none in the other two. One of those
  // alone may be empty, and its object then reports n as 0.
  if (!aggregates[0].frames)
    return debug_reply_error(id, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
  GlBatchDiag batch{};
  gl_renderer_batch_diag(&batch);
  uint64_t prims = 0, textured_prims = 0;
  gl_renderer_scene_prim_counts(&prims, &textured_prims);
  // The share of textured primitives, 0 to 1: 300 of 400 give 0.750. Without primitives it is 0
  // instead of a division by zero.
  const double textured = prims ? double(textured_prims) / double(prims) : 0.0;
  DebugText t(4096);
  if (!t.ok()) return debug_reply_error(id, "alloc failed");
  t.add("{\"id\":%d,\"ok\":true,\"samples\":%llu,\"wide_frames\":%llu,\"frames_4_3\":%llu,\"tex_frac\":%.3f,"
        "\"ws_ablate\":%d,\"batch_diag\":[%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu],",
        id, ull(aggregates[0].frames), ull(aggregates[1].frames), ull(aggregates[2].frames), textured,
        gl_renderer_get_ws_ablate(), ull(batch.total), ull(batch.reason[0]), ull(batch.reason[1]),
        ull(batch.reason[2]), ull(batch.reason[3]), ull(batch.reason[4]), ull(batch.reason[5]), ull(batch.reason[6]),
        ull(batch.reason[7]));
  add_all_frames(t, aggregates[0]);
  add_wide_frames(t, aggregates[1]);
  add_narrow_frames(t, aggregates[2]);
  t.close("}");
  t.send();
}

// Pairs each request name with its handler. The null row marks the end, so new commands go above
// it.
const DebugCommandRow kDebugPresentCommands[] = {
    {"present_ring", cmd_present_ring},
    {"present_image_ring_stats", cmd_present_image_ring_stats},
    {"present_image_ring_get", cmd_present_image_ring_get},
    {"gpu_timeline", cmd_gpu_timeline},
    {"frame_perf", cmd_frame_perf},
    {"latency", cmd_latency},
    {"perf", cmd_perf},
    {"frame_fingerprint", cmd_frame_fingerprint},
    {"capture_mark", cmd_capture_mark},
    {nullptr, nullptr},
};
