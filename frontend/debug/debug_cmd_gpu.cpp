// The GPU state and command-stream commands: one dump of the display, the
// GP0 counters and the widescreen engine's record; the GP0 opcode
// histogram; the GP0 command ring and its per-frame dump; the one-shot
// capture of shaded quads; a window of raw VRAM. Everything is read through
// the GPU's debug accessors; only capture_quads changes anything (it arms
// the capture).
#include "frontend/debug/debug_commands_frontend.h"

#include <cstdio>
#include <memory>
#include <new>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "gpu/gpu.h"
#include "gpu/gpu_diag.h"
#include "gpu/gpu_widescreen.h"

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

// Sizes in bytes. kQuadsRoom lies 256 below kQuadsReply: a quad is begun only under 7936 and takes
// some 155 characters at its longest, so the last one still fits whole.
constexpr size_t kStateReply = 8192, kOpcodesText = 4096, kQuadsReply = 8192, kQuadsRoom = 7936;
// Share of the reply text allowed for each GP0 entry; debug_gpu_frame_reply sizes its buffer from
// it.
constexpr size_t kFrameEntryBytes = 400;

// The opening of the reply ends in a comma, so this piece starts without one; add_drawing and
// add_ws bring their own.
bool add_display(DebugText &t) {
  GpuDisplayInfo d{};
  gpu_get_display_info(&d);
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0, hres1 = 0, hres2 = 0;
  gpu_get_crtc_debug(&x1, &x2, &y1, &y2, &hres1, &hres2);
  // depth is derived from is24 (24 or 15), while depth24 is the same flag unchanged.
  return t.add("\"display_x\":%d,\"display_y\":%d,\"width\":%d,\"height\":%d,\"screen_offset_y\":%d,\"depth\":%d,"
               "\"depth24\":%d,\"disabled\":%d,\"h_display\":[%d,%d],\"v_display\":[%d,%d],\"hres1\":%d,\"hres2\":%d,"
               "\"gpustat\":\"0x%08X\"",
               d.x, d.y, d.width, d.height, d.centre, d.is24 ? 24 : 15, d.is24, d.disabled, x1, x2, y1, y2, hres1,
               hres2, gpu_read_gpustat());
}

bool add_drawing(DebugText &t) {
  uint64_t nop = 0, fill = 0, draw = 0, env = 0, copy = 0;
  gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
  // Six values in one array: the first four go out as draw_area, the last two as draw_offset.
  int32_t area[6];
  gpu_get_draw_area(area);
  int split = 0, left_age = 0, right_age = 0;
  gpu_vertical_split_debug(&split, &left_age, &right_age);
  // uint64_t is unsigned long on some platforms, hence the ull casts to match %llu.
  return t.add(",\"gp0_writes\":%llu,\"gp0_nop\":%llu,\"gp0_fill\":%llu,\"gp0_draw\":%llu,\"gp0_env\":%llu,"
               "\"gp0_copy\":%llu,\"draw_area\":[%d,%d,%d,%d],\"draw_offset\":[%d,%d],"
               "\"vertical_split\":{\"active\":%d,\"left_age\":%d,\"right_age\":%d}",
               ull(gpu_get_gp0_count()), ull(nop), ull(fill), ull(draw), ull(env), ull(copy), area[0], area[1],
               area[2], area[3], area[4], area[5], split, left_age, right_age);
}

// The engine's record under the names the reply gives its fields; the
// backdrop detector's short frames are its detections.
bool add_ws(DebugText &t) {
  GpuWsDebug w{};
  gpu_ws_get_debug(&w);
  // The reply takes these out of index order: b[1] is full, b[0] is reveal, and b[2] to b[4] are
  // the canon, left and right percentages.
  const int32_t *b = w.backdrop;
  // Once one of the three adds fails, the rest are skipped. The first opens ws, the first two end
  // in a comma, and the last closes both backdrop and ws, so no piece can be moved or dropped
  // alone.
  return t.add(",\"ws\":{\"configured\":%d,\"active\":%d,\"game_mode\":%d,\"present_native_43\":%d,\"x_margin\":%d,"
               "\"activation_margin\":%d,\"squash\":[%d,%d],\"mode\":%d,\"nw_extra\":%d,\"view_anchor\":%d,"
               "\"view_left\":%d,\"view_right\":%d,\"view_shift\":%d,\"view_padding\":[%d,%d],"
               "\"bg2d_generations\":%d,\"cur_frame\":%llu,\"last_tag_frame\":%d,\"last_3d_frame\":%d,"
               "\"gte_verts\":%d,\"last_world3d_frame\":%d,\"ovh_prims\":%d,\"last_ovh_frame\":%d,",
               w.widened, w.widening_applies, w.gameplay, w.native_43, w.x_margin, w.activation_margin, w.xnum,
               w.xden, w.mode, w.native_wide_extra, w.view_anchor_active, w.view[0], w.view[1], w.view[2], w.view[3],
               w.view[4], w.bg2d_generation, ull(w.frame), w.last_tag_stamp, w.last_3d_stamp, w.gte_prev_verts,
               w.sust_world3d_stamp, w.prev_overhang, w.sust_overhang_stamp) &&
         t.add("\"auto_ui\":{\"configured\":%d,\"in_place\":%d,\"dense\":%d,\"ot_rank\":%d,\"candidates\":%llu,"
               "\"transforms\":%llu},\"aspect_cone\":{\"calls\":%llu,\"identity_43\":%llu,\"vanilla_keep\":%llu,"
               "\"visible_keep\":%llu,\"guard_keep\":%llu,\"hysteresis_keep\":%llu,\"outside_reject\":%llu,"
               "\"queue_reject\":%llu,\"queue_highwater\":[%d,%d,%d]},",
               w.auto_ui_squash, w.auto_ui_in_place, w.auto_ui_dense, w.prepass_rank, ull(w.auto_ui_candidates),
               ull(w.auto_ui_transforms), ull(w.cone[0]), ull(w.cone[1]), ull(w.cone[2]), ull(w.cone[3]),
               ull(w.cone[4]), ull(w.cone[5]), ull(w.cone[6]), ull(w.cone[7]), w.queue_high_water[0],
               w.queue_high_water[1], w.queue_high_water[2]) &&
         t.add("\"terrain_angle\":{\"calls\":%llu,\"identity_43\":%llu,\"max_vanilla\":%d,\"max_widened\":%d},"
               "\"backdrop\":{\"veto\":%d,\"eval_frame\":%d,\"rects\":%d,\"full\":%d,\"short\":%d,\"x\":[%d,%d],"
               "\"reveal\":%d,\"canon_pct\":%d,\"left_pct\":%d,\"right_pct\":%d,\"last_short\":%d,"
               "\"evaluations\":%llu,\"short_frames\":%llu}}",
               ull(w.angle_calls), ull(w.angle_identity), w.angle_max_vanilla, w.angle_max_widened, w.backdrop_veto,
               w.backdrop_eval_frame, w.backdrop_rects, b[1], w.backdrop_short, w.backdrop_x[0], w.backdrop_x[1], b[0],
               b[2], b[3], b[4], w.backdrop_last_short, ull(w.backdrop_evaluations), ull(w.backdrop_short_frames));
}

void cmd_gpu_state(int id, const char *) {
  DebugText t(kStateReply);
  if (!t.ok()) return debug_reply_error(id, "alloc failed");
  // The three pieces must follow in this order, because their commas are split between them.
  t.add("{\"id\":%d,\"ok\":true,", id);
  add_display(t);
  add_drawing(t);
  add_ws(t);
  t.close("}");
  t.send();
}

void cmd_gpu_opcodes(int id, const char *) {
  char text[kOpcodesText];
  size_t pos = 0;
  // With no opcode counted the loop adds nothing, and this terminator makes the reply an empty
  // object.
  text[0] = '\0';
  for (int op = 0; op < 256; ++op) {
    const uint32_t n = gpu_get_opcode_count(uint8_t(op));
    // Opcodes with a zero count are left out, so a client should read a missing key as 0.
    if (!n) continue;
    // The comma depends on pos, not op, because the first opcode listed need not be 0: counts of 3
    // for 0x02 and 7 for 0x20 give "0x02":3,"0x20":7.
    const int w = std::snprintf(text + pos, sizeof text - pos, "%s\"0x%02X\":%u", pos ? "," : "", op, n);
    if (w < 0 || size_t(w) >= sizeof text - pos) break;  // cut: the histogram keeps what fitted
    pos += size_t(w);
  }
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"opcodes\":{%s}}", id, text);
}

void cmd_gpu_ring_stats(int id, const char *) {
  uint32_t first = 0, last = 0;
  gpu_gp0_ring_frame_span(&first, &last);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"max_words\":%u,\"oldest_frame\":%u,"
      "\"newest_frame\":%u}",
      id, ull(gpu_gp0_ring_total()), gpu_gp0_ring_capacity(), gpu_gp0_ring_max_words(), first, last);
}

void cmd_gpu_frame_dump(int id, const char *line) {
  // A missing frame and a negative one end in the same error.
  const int frame = json_get_int(line, "frame", -1);
  if (frame < 0) return debug_reply_error(id, "missing frame");
  int count = json_get_int(line, "count", 8192);
  // 0 or -5 becomes 1 and 100000 becomes 65536, so the allocation below has at least one element
  // and a fixed upper limit.
  count = count < 1 ? 1 : (count > 65536 ? 65536 : count);
  // The nothrow form gives null when memory runs out, so the command can answer with an error
  // instead of throwing. The array lives until the handler returns, after the reply has been
  // formatted from it.
  std::unique_ptr<GpuGp0RingEntry[]> entries(new (std::nothrow) GpuGp0RingEntry[size_t(count)]);
  if (!entries) return debug_reply_error(id, "alloc failed");
  const uint32_t n = gpu_gp0_ring_dump_frame(uint32_t(frame), entries.get(), uint32_t(count));
  // The number is cut to the size of the array, so the reply cannot read past it whatever the dump
  // returned.
  debug_gpu_frame_reply(id, frame, entries.get(), n < uint32_t(count) ? n : uint32_t(count));
}

void cmd_capture_quads(int id, const char *) {
  // There is no result to check, so ok means only that the request was passed on; get_quads
  // fetches what was captured.
  gpu_arm_shaded_quad_capture();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void cmd_get_quads(int id, const char *) {
  // The getter is given no length, so the array needs the full GPU_SQ_CAPTURE_CAP elements.
  GpuShadedQuadCapture quads[GPU_SQ_CAPTURE_CAP];
  const int n = gpu_get_shaded_quad_capture(quads);
  DebugText t(kQuadsReply);
  if (!t.ok()) return debug_reply_error(id, "alloc failed");
  // count is what the getter returned, even if the list below stops earlier for lack of room.
  t.add("{\"id\":%d,\"ok\":true,\"count\":%d,\"quads\":[", id, n);
  for (int i = 0; i < n && i < GPU_SQ_CAPTURE_CAP && t.size() < kQuadsRoom; ++i) {
    const GpuShadedQuadCapture &q = quads[i];
    // v interleaves the corners as x0, y0 up to x3, y3. The mask drops the top byte of each
    // colour, since %06X sets only a minimum width: 0x38FF8000 prints as 0xFF8000.
    t.add("%s{\"v\":[%d,%d,%d,%d,%d,%d,%d,%d],\"c\":[\"0x%06X\",\"0x%06X\",\"0x%06X\",\"0x%06X\"]}", i ? "," : "",
          q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], q.colour[0] & 0xFFFFFFu,
          q.colour[1] & 0xFFFFFFu, q.colour[2] & 0xFFFFFFu, q.colour[3] & 0xFFFFFFu);
  }
  t.close("]}");
  t.send();
}

void cmd_vram_peek(int id, const char *line) {
  const int x = json_get_int(line, "x", 0), y = json_get_int(line, "y", 0);
  const int w = json_get_int_clamped(line, "w", 8, 1, 128), h = json_get_int_clamped(line, "h", 1, 1, 128);
  // Four hex digits per pixel plus 256 bytes for the fields around them: 288 for the default 8 x
  // 1, and 65792 for the largest window, 128 x 128.
  DebugText t(size_t(w) * size_t(h) * 4 + 256);
  if (!t.ok()) return debug_reply_error(id, "alloc failed");
  // hex is one run of digits, row after row without separators. Column c of row r starts at
  // character (r x w + c) x 4, so with w 8, column 2 of row 1 starts at 40.
  t.add("{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"hex\":\"", id, x, y, w, h);
  // Outside the 1024 x 512 VRAM the peek answers 0: no wrap-around (a
  // negative coordinate becomes a huge unsigned one).
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) t.add("%04x", gpu_vram_peek(uint32_t(x + col), uint32_t(y + row)));
  t.close("\"}");
  t.send();
}

}  // namespace

// Entries are added while the text is shorter than n x 400 bytes and words
// while it is shorter than n x 400 + 224; the brackets and braces that close
// an entry go into the text's reserve, so a cut list stays valid JSON.
void debug_gpu_frame_reply(int id, int frame, const GpuGp0RingEntry *entries, uint32_t n) {
  // With n 0 the budget is 0, no entry is written and the extra 256 bytes hold the empty reply.
  const size_t budget = size_t(n) * kFrameEntryBytes;
  DebugText t(budget + 256);
  if (!t.ok()) return debug_reply_error(id, "alloc failed");
  // count is the number of entries handed in and can exceed the number listed when the text fills
  // up.
  t.add("{\"id\":%d,\"ok\":true,\"frame\":%d,\"count\":%u,\"max_words\":%u,\"entries\":[", id, frame, n,
        gpu_gp0_ring_max_words());
  // A word takes at most 13 characters, so one begun just under this limit ends below budget +
  // 237, inside the budget + 256 bytes of text.
  const size_t word_budget = budget + 224;
  for (uint32_t i = 0; i < n && t.size() < budget; ++i) {
    const GpuGp0RingEntry &e = entries[i];
    if (!t.add("%s{\"seq\":%u,\"op\":\"0x%02X\",\"n\":%u,\"src\":\"0x%08X\",\"ot\":%u,\"pc\":\"0x%08X\","
               "\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"w\":[",
               i ? "," : "", e.seq, e.op, e.n, e.src, e.ot, e.pc, e.func, e.ra))
      break;
    // Only the first 12 words go into w, while n keeps the entry's own number: an entry with n 15
    // lists 12.
    const uint32_t words = e.n < 12 ? e.n : 12;
    for (uint32_t k = 0; k < words && t.size() < word_budget; ++k) t.add("%s\"0x%08X\"", k ? "," : "", e.words[k]);
    // Runs even when the word loop stopped early for room, since the array is open by then.
    t.close("]");
    // A 0x80 entry also carries extra word 18 and the extra words 12 to 17
    // up to the first zero.
    if (e.op == 0x80 && t.add(",\"csp\":\"0x%08X\",\"bld\":[", e.words[18])) {
      // k starts at 12, so the comma test compares with 12 instead of 0.
      for (uint32_t k = 12; k < 18 && e.words[k] && t.size() < word_budget; ++k)
        t.add("%s\"0x%08X\"", k > 12 ? "," : "", e.words[k]);
      // Inside the if because bld is open only when the add before it succeeded.
      t.close("]");
    }
    t.close("}");
  }
  t.close("]}");
  t.send();
}

// The row of null pointers marks the end of the table, so new commands go above it.
const DebugCommandRow kDebugGpuCommands[] = {
    {"gpu_state", cmd_gpu_state},         {"gpu_opcodes", cmd_gpu_opcodes},     {"gpu_ring_stats", cmd_gpu_ring_stats},
    {"gpu_frame_dump", cmd_gpu_frame_dump}, {"capture_quads", cmd_capture_quads}, {"get_quads", cmd_get_quads},
    {"vram_peek", cmd_vram_peek},         {nullptr, nullptr},
};

// Counts the objects at the top level of a list given without its outer brackets:
// {"a":1},{"b":[{}]} gives 2, but [{},{}] gives 0 because the bracket has already raised depth to
// 1. Null or empty text gives 0. The brackets must balance for the count to hold.
unsigned debug_json_object_count(const char *list) {
  unsigned n = 0;
  int depth = 0;
  bool in_string = false;
  for (const char *p = list; p && *p; ++p) {
    if (in_string) {
      // Steps over an escaped character, so \" does not end the string. The p[1] test keeps p from
      // passing the terminator when the text ends in a backslash.
      if (*p == '\\' && p[1]) ++p;
      else if (*p == '"') in_string = false;
    } else if (*p == '"') {
      in_string = true;
    } else if (*p == '{' || *p == '[') {
      // Both kinds of bracket raise depth, but only a brace met at depth 0 is counted.
      if (depth++ == 0 && *p == '{') ++n;
    } else if (*p == '}' || *p == ']') {
      --depth;
    }
  }
  return n;
}
