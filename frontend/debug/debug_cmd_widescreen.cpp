// The widescreen commands: margins, HUD tagging, the display aspect and the
// GTE's squash, the native-wide mode, the aspect-cone sites, the backdrop
// margin and stretch with its debug match, the far-depth threshold, the
// dome expansion and its probe, the census of transformed primitives, the
// backdrop ring, the UI-group detector and the title's background refill
// fix. Changes act at once and are not saved. Addresses given as strings
// are hexadecimal.
//
// Index: margins and tags; aspect; native-wide; backdrop; GTE depth and
// dome; census and engine lists; the title's fix; the rows.
#include "frontend/debug/debug_commands_frontend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_output.h"
#include "diag/server/debug_request.h"
#include "frontend/services/host_services.h"
#include "frontend/video/settings/video_settings.h"
#include "gpu/gpu_diag.h"
#include "gpu/gpu_precision.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/sw/sw_raster.h"
#include "gpu/ws/ws_cull.h"
#include "gte/gte.h"
#include "render/opengl/wide/gl_wide.h"

namespace {

using ull = unsigned long long;

// Lets widescreen behaviour be inspected and changed while the game runs. Many switches use a
// negative default for "not given", so the same command without that key is a query; the values
// are then read back for the reply. Some handlers go through engine setters, while the backdrop
// ones write shared globals directly, and ws_backdrop_stretch and ws_dbg_stretch work on the same
// set of them. Long replies are built in local or heap buffers with room kept for the closing
// brackets.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
// Sizes the parallel arrays of the dome probe and is also the limit passed to the dump, so these
// stay in step.
constexpr int kDomeFuncs = 48;
// An entry of the dome list takes at most 56 characters, so the 80 bytes between these two hold
// one more entry and the closing "]}".
constexpr size_t kDomeReply = 4096, kDomeRoom = 4016;
constexpr size_t kBackdropRingReply = 65536, kUiGroupsReply = 524288;

// ---- Margins and tags ------------------------------------------------------------------------

void cmd_ws_margin(int id, const char *line) {
  // The default is -2 because -1 is a real request, to clear the override; a missing value then
  // fails the same test as anything below -1.
  const int value = json_get_int(line, "value", -2);
  if (value < -1) return debug_reply_error(id, "missing value (>=0 to force, -1 to clear)");
  gpu_ws_set_margin_override(value);
  // Read after the override is set, so the margins in the reply belong to the new state.
  GpuWsDebug d{};
  gpu_ws_get_debug(&d);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"override\":%d,\"x_margin\":%d,\"activation_margin\":%d,\"active\":%d}",
                        id, value, d.x_margin, d.activation_margin, d.widening_applies);
}

void cmd_ws_hud_mode(int id, const char *line) {
  const int tag = json_get_int(line, "tag_rects", -1);
  if (tag < 0) return debug_reply_error(id, "missing tag_rects (0|1)");
  // Shows what the setter returned, which need not be what was asked for.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"tag_rects\":%d}", id, gpu_ws_set_nw_hud_tag_rects(tag != 0) ? 1 : 0);
}

// Writes one complete object, braces included, so the caller can place it as a member's value.
// With the largest counters the text is 220 characters, within the caller's 256-byte buffers.
void tag_stats_text(char *out, size_t size, const GpuWsTagStats &t) {
  std::snprintf(out, size,
                "{\"tag_calls\":%llu,\"tag_rejected\":%llu,\"hit\":%llu,\"stale\":%llu,\"guard_mismatch\":%llu,"
                "\"last_tag_frame\":%u,\"last_hit_frame\":%u}",
                ull(t.tag_calls), ull(t.tag_rejected), ull(t.hit), ull(t.stale), ull(t.guard_mismatch),
                t.last_tag_frame, t.last_hit_frame);
}

void cmd_ws_tag_stats(int id, const char *) {
  GpuWsTagStats hud{}, background{};
  gpu_ws_get_tag_stats(&hud, &background);
  char h[256], b[256];
  tag_stats_text(h, sizeof h, hud);
  tag_stats_text(b, sizeof b, background);
  // The current frame goes out beside the last tag and hit frames so that their age can be worked
  // out.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"hud\":%s,\"background\":%s}", id, ull(s_frame_count),
                        h, b);
}

// ---- Aspect -------------------------------------------------------------------------------------

void cmd_ws_aspect(int id, const char *line) {
  const int num = json_get_int(line, "num", 0), den = json_get_int(line, "den", 0);
  // A missing term defaults to 0 and is refused here with the negative ones, so a zero denominator
  // does not reach the GTE.
  if (num <= 0 || den <= 0) return debug_reply_error(id, "need num>0 den>0 (4 3 = squash off)");
  gte_set_display_aspect(num, den);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%d,\"den\":%d}", id, num, den);
}

void cmd_display_aspect(int id, const char *line) {
  const int num = json_get_int(line, "num", 0), den = json_get_int(line, "den", 0);
  // Any nonzero value becomes 1, and the reply echoes it in that form.
  const int adaptive = json_get_int(line, "adaptive", 0) != 0;
  // The frontend's services judge the terms: the adaptive one takes 0:0 as
  // "no upper limit", and a negative term reaches them as a huge one.
  if (!psx_debug_display_aspect(unsigned(num), unsigned(den), adaptive))
    return debug_reply_error(id, "invalid display aspect (4:3 or wider, terms 1..99)");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%d,\"den\":%d,\"adaptive\":%d}", id, num, den, adaptive);
}

// ---- Native-wide ---------------------------------------------------------------------------------

void cmd_ws_nw(int id, const char *line) {
  // The two switches are independent: one left out, or given as a negative number, keeps its
  // setting. Both are handled before the state is read, so the reply includes their effect.
  if (const int on = json_get_int(line, "on", -1); on >= 0) psx_ws_set_native_wide(on != 0);
  if (const int pc = json_get_int(line, "projection_correction", -1); pc >= 0)
    psx_mod_set_native_wide_projection_correction(pc != 0);
  GpuWsDebug d{};
  gpu_ws_get_debug(&d);
  uint64_t vertices = 0;
  // One call gives both the switch and, through the pointer, the count of vertices.
  const int correction = gpu_ws_native_wide_projection_correction(&vertices);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"native_wide\":%d,\"mode\":%d,\"nw_extra\":%d,\"projection_correction\":%d,"
      "\"projection_vertices\":%llu,\"nclip_rescues\":%llu,\"oversize_triangles\":%d}",
      id, psx_ws_get_native_wide(), d.mode, d.native_wide_extra, correction ? 1 : 0, ull(vertices),
      ull(gpu_ws_native_wide_nclip_rescues()), gl_wide.recovery_count);
}

void cmd_ws_aspect_cone_site(int id, const char *line) {
  uint32_t address = 0;
  if (!json_get_hex(line, "address", &address)) return debug_reply_error(id, "missing address");
  GpuWsAspectConeSiteDebug d{};
  // The engine keeps its sites by physical address: KSEG0, KSEG1 and
  // physical forms name the same one.
  if (!gpu_ws_get_aspect_cone_site_debug(address, &d)) return debug_reply_error(id, "aspect-cone site not configured");
  // The address is shown in its KSEG0 form: 0x00012345 is printed as 0x80012345. The counters are
  // named by position alone, so the order of the names here must follow the engine's indices.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"address\":\"0x%08X\",\"calls\":%llu,\"identity_43\":%llu,\"vanilla_keep\":%llu,"
      "\"visible_keep\":%llu,\"guard_keep\":%llu,\"hysteresis_keep\":%llu,\"outside_reject\":%llu,"
      "\"queue_reject\":%llu}",
      id, d.address | 0x80000000u, ull(d.counters[0]), ull(d.counters[1]), ull(d.counters[2]), ull(d.counters[3]),
      ull(d.counters[4]), ull(d.counters[5]), ull(d.counters[6]), ull(d.counters[7]));
}

// ---- Backdrop ------------------------------------------------------------------------------------

void cmd_ws_backdrop_margin(int id, const char *line) {
  // Negative margins carry meaning, so no default could stand for "not given"; the key itself is
  // looked for, and an unreadable value keeps the old margin.
  if (std::strstr(line, "\"m\"")) g_ws_bd_margin = json_get_int(line, "m", g_ws_bd_margin);
  const int m = g_ws_bd_margin;
  // The test for -2 has to come first, or it would be taken as whole-row with the other negatives.
  // So -2 is adaptive, -1 whole-row, 0 off and 8 widen-cols.
  const char *mode = m == -2 ? "adaptive" : (m < 0 ? "whole-row" : (m == 0 ? "off" : "widen-cols"));
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"margin\":%d,\"mode\":\"%s\"}", id, m, mode);
}

// Every "dbg" figure but the backdrop range is what the last present
// latched: the renderer's gate of the frame just shown, not the figures of
// the frame still being drawn. "bd_lo"/"bd_hi" are the guest range the
// backdrop code works on.
void stretch_reply(int id) {
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"on\":%d,\"pct\":%d,\"thresh\":%d,\"mode\":%d,\"dbg\":{\"applied\":%llu,\"prims\":%llu,"
      "\"wide_cur\":%d,\"base\":%d,\"wide_w\":%d,\"off\":%d,\"bd_lo\":\"%08x\",\"bd_hi\":\"%08x\",\"src_lo\":\"%08x\","
      "\"src_hi\":\"%08x\"}}",
      id, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_ws_bd_phase_thresh, g_ws_bd_phase_mode, ull(g_bdg_applied),
      ull(g_bdg_prims), g_bdg_cur, g_bdg_base, g_bdg_w, g_bdg_off, g_ws_backdrop_lo, g_ws_backdrop_hi, g_bdg_src_lo,
      g_bdg_src_hi);
}

void cmd_ws_backdrop_stretch(int id, const char *line) {
  // "on" is reduced to 0 or 1, while the three values below are stored as given.
  if (const int v = json_get_int(line, "on", -1); v >= 0) g_ws_bd_stretch_on = v != 0;
  if (const int v = json_get_int(line, "pct", -1); v >= 0) g_ws_bd_stretch_pct = v;
  if (const int v = json_get_int(line, "thresh", -1); v >= 0) g_ws_bd_phase_thresh = v;
  if (const int v = json_get_int(line, "mode", -1); v >= 0) g_ws_bd_phase_mode = v;
  stretch_reply(id);
}

void cmd_ws_dbg_stretch(int id, const char *line) {
  // Giving a mode, 0 included, also turns the stretch on and sets the phase mode to 1. These are
  // the globals that ws_backdrop_stretch sets, so that command can put them back.
  if (const int mode = json_get_int(line, "mode", -1); mode >= 0) {
    g_dbg_mode = mode;
    g_ws_bd_stretch_on = 1;
    g_ws_bd_phase_mode = 1;
  }
  if (const int pct = json_get_int(line, "pct", -1); pct >= 0) g_ws_bd_stretch_pct = pct;
  uint32_t v = 0;
  // The mask drops the top three address bits, so 0x80012345 and 0xA0012345 are both kept as
  // 0x00012345. A bound that was not given keeps its value.
  if (json_get_hex(line, "lo", &v)) g_dbg_lo = v & kPhysMask;
  if (json_get_hex(line, "hi", &v)) g_dbg_hi = v & kPhysMask;
  if (json_get_hex(line, "clut", &v)) g_dbg_clut = v & 0xFFFFu;
  // The counts the last present latched.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"mode\":%d,\"on\":%d,\"pct\":%d,\"lo\":\"%08x\",\"hi\":\"%08x\",\"clut\":\"%04x\","
      "\"matched\":%d,\"matched_tagged\":%d,\"applied\":%llu}",
      id, g_dbg_mode, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_dbg_lo, g_dbg_hi, g_dbg_clut, g_dbg_match_n,
      g_dbg_match_tagged, ull(g_bdg_applied));
}

// ---- GTE depth and dome ----------------------------------------------------------------------------

void cmd_ws_far_threshold(int id, const char *line) {
  // Looks for the key because no integer is set aside to mean "not given"; the present threshold
  // is the fallback.
  if (std::strstr(line, "\"t\"")) gte_ws_set_far_threshold(json_get_int(line, "t", gte_ws_get_far_threshold()));
  int32_t lo = 0, hi = 0, n = 0, far = 0;
  gte_ws_get_sz_stats(&lo, &hi, &n, &far);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"threshold\":%d,\"sz_min\":%d,\"sz_max\":%d,\"sz_n\":%d,\"sz_far\":%d}",
                        id, gte_ws_get_far_threshold(), lo, hi, n, far);
}

void cmd_ws_dome(int id, const char *line) {
  // Unlike the other switches, this one has working defaults: a bare request turns the expansion
  // on at 16:9, and a term left out goes back to its default instead of keeping its last value.
  const int on = json_get_int(line, "on", 1) != 0;
  const int num = json_get_int(line, "num", 16), den = json_get_int(line, "den", 9);
  gte_ws_set_dome_expand(on, num, den);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"num\":%d,\"den\":%d}", id, on, num, den);
}

void cmd_ws_dome_probe(int id, const char *line) {
  // The threshold is read only when "on" is given; -1 is passed when it is missing.
  if (const int on = json_get_int(line, "on", -1); on >= 0) gte_dome_probe(on, json_get_int(line, "thr", -1));
  int32_t keys[kDomeFuncs], counts[kDomeFuncs], max_sz[kDomeFuncs];
  // Entry k of the three arrays describes one function. The count returned bounds the loops below,
  // so it must not exceed kDomeFuncs.
  const int n = gte_dome_probe_dump(keys, counts, max_sz, kDomeFuncs);
  int order[kDomeFuncs];
  // Largest count first; a stable insertion sort on the unsigned count.
  for (int i = 0; i < n; ++i) {
    int j = i;
    // Indices are sorted and the arrays stay put. Counts of 5, 9 and 5 give the order 1, 0, 2, the
    // two equal ones keeping their places. A count past 2,147,483,647 looks negative as stored,
    // and the cast ranks it at the top.
    for (; j > 0 && uint32_t(counts[order[j - 1]]) < uint32_t(counts[i]); --j) order[j] = order[j - 1];
    order[j] = i;
  }
  char text[kDomeReply];
  size_t pos = size_t(std::snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true,\"n\":%d,\"funcs\":[", id, n));
  // pos counts characters that were really written as long as nothing is cut off, which the check
  // against kDomeRoom ensures before the next entry.
  for (int i = 0; i < n && pos < kDomeRoom; ++i) {
    const int k = order[i];
    pos += size_t(std::snprintf(text + pos, sizeof text - pos, "%s{\"ra\":\"0x%08X\",\"n\":%u,\"max_sz\":%d}",
                                i ? "," : "", uint32_t(keys[k]), uint32_t(counts[k]), max_sz[k]));
  }
  std::snprintf(text + pos, sizeof text - pos, "]}");
  debug_server_send_line(text);
}

// ---- Census and engine lists -------------------------------------------------------------------------

constexpr size_t kCensusPathMax = 255;  // characters of "out"

void cmd_ws_census(int id, const char *line) {
  char action[8] = "";
  // Another action, or none, falls through to the dump, which needs start and end.
  if (json_get_str(line, "action", action, sizeof action) &&
      (std::strcmp(action, "on") == 0 || std::strcmp(action, "off") == 0)) {
    // The second letter is enough to tell "on" from "off", as the test above lets no other word
    // through.
    const int on = action[1] == 'n';
    gpu_ws_census_set(on);
    return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"seq\":%llu}", id, on, ull(gpu_ws_census_seq()));
  }
  const int start = json_get_int(line, "start", -1), end = json_get_int(line, "end", -1);
  if (start < 0 || end < 0) return debug_reply_error(id, "missing start/end (or action on|off)");
  qv::diag::DebugOutput out;
  const auto opened = out.open_arg(line, "out", "psx_census.csv", kCensusPathMax, qv::diag::DebugOutput::kFile);
  if (opened == qv::diag::DebugOutput::kRefused) return debug_reply_error(id, out.error());
  // With no census ever recorded nothing is written, and the file the
  // helper made goes again.
  errno = 0;
  // errno is cleared first so that an older error is not given as the reason. When the output did
  // not open, the dump is skipped and takes the same failure value.
  const uint32_t rows =
      opened == qv::diag::DebugOutput::kOpen ? gpu_ws_census_dump(uint32_t(start), uint32_t(end), out.path()) : uint32_t(-1);
  // Saved before the close, which may change errno itself.
  const int why = errno;
  out.close();
  // The largest unsigned value marks failure, so a dump of 0 rows still counts as a success.
  if (rows == uint32_t(-1)) return debug_reply_error_reason(id, "census dump: cannot open file", out.reason(why));
  // Holds the 255 characters allowed for "out" with each doubled by a backslash, 510 in all, and
  // the terminator.
  char escaped[512];
  json_escape_string(escaped, sizeof escaped, out.shown());
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"rows\":%u,\"path\":\"%s\",\"seq\":%llu}", id, rows, escaped,
                        ull(gpu_ws_census_seq()));
}

// The engine appends its members after the head; the object closes here.
void engine_members(int id, size_t size, int (*write)(char *, int)) {
  // On the heap because the larger of the two replies is half a megabyte.
  std::unique_ptr<char[]> text(new (std::nothrow) char[size]);
  if (!text) return debug_reply_error(id, "alloc failed");
  const int head = std::snprintf(text.get(), size, "{\"id\":%d,\"ok\":true,", id);
  text[size_t(head)] = '\0';
  // The 2 bytes held back are for the closing brace and the terminator. With id 7 the head is 18
  // characters, so a 65,536-byte buffer offers the writer 65,516.
  const int n = write(text.get() + head, int(size) - head - 2);
  // The members as written (a writer that ran out of room stopped early).
  size_t end = size_t(head) + (n > 0 ? std::strlen(text.get() + head) : 0);
  // With id 7, end moves from 18 to 17 and the brace lands on the comma, which gives
  // {"id":7,"ok":true}.
  if (end == size_t(head)) --end;  // no members: drop the comma
  std::snprintf(text.get() + end, size - end, "}");
  debug_server_send_line(text.get());
}

// This command and the next differ just in buffer size and in the engine writer they hand over.
void cmd_ws_backdrop_ring(int id, const char *) { engine_members(id, kBackdropRingReply, psx_ws_backdrop_ring_json); }
void cmd_ws_ui_groups(int id, const char *) { engine_members(id, kUiGroupsReply, psx_ws_ui_groups_json); }

// ---- The title's fix ------------------------------------------------------------------------------------

void cmd_dravik_freshfix(int id, const char *line) {
  // Done before the validation below, so one request can switch the fix and then check the result.
  if (const int on = json_get_int(line, "on", -1); on >= 0) gpu_ws_dravik_set_freshfix(on != 0);
  uint32_t total = 0;
  // Stays -1 when no validation was asked for, which sets that apart from a validation that found
  // 0 mismatches.
  int bad = -1;
  if (json_get_int(line, "validate", 0) > 0) {
    uint32_t mismatches = 0;
    total = gpu_ws_dravik_validate(&mismatches);
    bad = int(mismatches);
  }
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"freshfix\":%d,\"last_refill_cols\":%u,\"validate_total\":%u,\"validate_bad\":%d}", id,
      gpu_ws_dravik_freshfix_get(), gpu_ws_dravik_refill_cols(), total, bad);
}

}  // namespace

// The null row marks the end, so it has to stay last when a command is added.
const DebugCommandRow kDebugWidescreenCommands[] = {
    {"ws_margin", cmd_ws_margin},
    {"ws_hud_mode", cmd_ws_hud_mode},
    {"ws_tag_stats", cmd_ws_tag_stats},
    {"ws_aspect", cmd_ws_aspect},
    {"display_aspect", cmd_display_aspect},
    {"ws_nw", cmd_ws_nw},
    {"ws_aspect_cone_site", cmd_ws_aspect_cone_site},
    {"ws_backdrop_margin", cmd_ws_backdrop_margin},
    {"ws_backdrop_stretch", cmd_ws_backdrop_stretch},
    {"ws_dbg_stretch", cmd_ws_dbg_stretch},
    {"ws_far_threshold", cmd_ws_far_threshold},
    {"ws_dome", cmd_ws_dome},
    {"ws_dome_probe", cmd_ws_dome_probe},
    {"ws_census", cmd_ws_census},
    {"ws_backdrop_ring", cmd_ws_backdrop_ring},
    {"ws_ui_groups", cmd_ws_ui_groups},
    {"dravik_freshfix", cmd_dravik_freshfix},
    {nullptr, nullptr},
};
