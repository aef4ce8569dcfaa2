// The renderer switch and peek commands: the OpenGL renderer's quality
// switches and post effects changed at run time (not saved), its
// interpolation diagnostics, batching sites, coherence and presentation
// rings, a peek into its VRAM surface and a whole-VRAM comparison with the
// CPU copy, and the Vulkan renderer's frame timings. A negative "mode" or
// "on" leaves a switch; every reply shows the value in force.
//
// Index: switches; post effects; rings; surface reads; the rows.
#include "frontend/debug/debug_commands_frontend.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "frontend/video/settings/video_settings.h"
#include "gpu/gpu_backend.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/post/gl_post_api.h"
#include "render/vulkan/vk_backend.h"

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

constexpr int kBatchSlots = 128;
// The rings' buffers hold their entries' share after the reply's head: a
// share counted from the start of the text would leave a window of one
// entry no room once the head is written.
constexpr size_t kRingHead = 128;
// The site lists stop at kBatchRoom, 64 bytes short of the buffer, which leaves space for the
// closing brackets.
constexpr size_t kBatchText = 8192, kBatchRoom = 8128, kPostShaderText = 1536, kVkPerfText = 49152;

// ---- Switches ---------------------------------------------------------------------------------

// One switch: set when the request's value is 0 or more, then reported.
struct Switch {
  // key is both the argument read from the request and the member written in the reply.
  const char *name, *key;
  // Plain function pointers: a lambda fits only while it captures nothing. The lambdas below adapt
  // setters whose parameter isn't an int.
  void (*set)(int);
  int (*get)(void);
};

// cmd_switch picks its row by position, so inserting or moving one here changes what the numbered
// handlers at the end do. Add new switches at the end.
const Switch kSwitches[] = {
    {"gl_texwin_batch", "on", [](int v) { gl_renderer_set_texture_window_batching(v != 0); },
     gl_renderer_get_texture_window_batching},
    {"gl_wide_fast", "on", [](int v) { gl_renderer_set_wide_fast(v != 0); }, gl_renderer_get_wide_fast},
    // 0 to 3; the renderer stores 0 for any other value.
    {"gl_ws_ablate", "mode", [](int v) { gl_renderer_set_ws_ablate(unsigned(v)); }, gl_renderer_get_ws_ablate},
    {"dithering", "mode", gl_renderer_set_dithering, gl_renderer_dithering},
    {"texture_filter", "mode", [](int v) { gr_set_texture_filter(int(unsigned(v))); }, gr_texture_filter},
    {"accurate_blending", "on", [](int v) { gl_renderer_set_accurate_blending(v != 0); },
     gl_renderer_accurate_blending},
};

void run_switch(int id, const char *line, const Switch &sw) {
  const int v = json_get_int(line, sw.key, -1);
  if (v >= 0) sw.set(v);
  // The value is read back instead of echoed, so a changed or refused setting shows: "mode" 7 for
  // gl_ws_ablate is answered with 0.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%d}", id, sw.key, sw.get());
}

// The command table holds only a name and a function, with no place for a parameter. Each index
// therefore gets its own function with the handler's signature.
template <int I>
void cmd_switch(int id, const char *line) {
  run_switch(id, line, kSwitches[I]);
}

void cmd_fmv_chroma(int id, const char *line) {
  if (const int v = json_get_int(line, "on", -1); v >= 0) gl_renderer_set_fmv_chroma_smoothing(v != 0);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"frames\":%llu}", id, gl_renderer_fmv_chroma_smoothing(),
                        ull(gl_renderer_fmv_chroma_frames()));
}

void cmd_post_aa(int id, const char *line) {
  if (const int v = json_get_int(line, "mode", -1); v >= 0) gl_renderer_set_post_aa(v);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"passes\":%llu,\"gpu_us\":%.1f}", id,
                        gl_renderer_post_aa(), ull(gl_renderer_post_aa_passes()), gl_renderer_post_aa_gpu_us());
}

void cmd_texture_lod(int id, const char *line) {
  // The renderer sets both values in one call, so a missing one is filled in from the current
  // state. A request with only "aniso" keeps the mode, and one with neither skips the setter.
  int mode = json_get_int(line, "mode", -1), aniso = json_get_int(line, "aniso", -1);
  if (mode >= 0 || aniso >= 0) {
    if (mode < 0) mode = gl_renderer_texture_lod();
    if (aniso < 0) aniso = gl_renderer_anisotropy();
    gl_renderer_set_texture_lod(mode, aniso);
  }
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"aniso\":%d}", id, gl_renderer_texture_lod(),
                        gl_renderer_anisotropy());
}

void cmd_scanline(int id, const char *line) {
  float strength = 0;
  // Starts from the current state and lays the request's values over it, because the setter takes
  // both together. With no arguments it writes back what it read.
  int on = psx_video_get_scanlines(&strength);
  if (const int v = json_get_int(line, "on", -1); v >= 0) on = v != 0;
  // A percentage outside 0 to 100 is ignored, not clamped: 35 becomes 0.35, while 150 leaves the
  // strength as it was.
  if (const int pct = json_get_int(line, "pct", -1); pct >= 0 && pct <= 100) strength = float(pct) / 100.f;
  psx_video_set_scanlines(on, strength);
  // Read again after the setter, so the reply shows the stored values. The strength is rounded, as
  // a float just under a whole percentage would lose one if it were cut off.
  const int now = psx_video_get_scanlines(&strength);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"scanlines\":%d,\"strength_pct\":%d}", id, now ? 1 : 0,
                        int(std::lround(strength * 100.f)));
}

// ---- Post effects and diagnostics -------------------------------------------------------------

void cmd_gl_interp(int id, const char *) {
  int enabled = 0, suspended = 0, history = 0, flip_aware = 0, flip_period = 0;
  double host_hz = 0, target_hz = 0;
  uint64_t swaps = 0, captures = 0, duplicates = 0;
  gl_renderer_interpolation_diag(&enabled, &suspended, &history, &host_hz, &target_hz, &swaps);
  gl_renderer_interpolation_source_diag(&flip_aware, &flip_period, &captures, &duplicates);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"suspended\":%d,\"history\":%d,\"host_hz\":%.3f,\"target_hz\":%.3f,"
      "\"swaps\":%llu,\"source\":\"%s\",\"flip_period\":%d,\"captures\":%llu,\"duplicates\":%llu}",
      id, enabled, suspended, history, host_hz, target_hz, ull(swaps), flip_aware ? "flip" : "vblank", flip_period,
      ull(captures), ull(duplicates));
}

// A decimal argument, -1 (not taken by the renderer) when absent.
float decimal_or_absent(const char *line, const char *key) {
  // Preset to -1, which is what the caller passes on when the key gives no number.
  double v = -1;
  json_get_decimal(line, key, &v);
  return float(v);
}

void cmd_bloom(int id, const char *line) {
  GlBloomDebug d{};
  // One call both applies the two values and fills in the report, so a request without arguments
  // only reads.
  gl_renderer_bloom_debug(decimal_or_absent(line, "strength"), decimal_or_absent(line, "threshold"), 0, &d);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"strength\":%.3f,\"threshold\":%.3f,\"passes\":%llu,\"timed\":%llu,\"us_mean\":%.1f,"
      "\"gen_timed\":%llu,\"gen_us_mean\":%.1f,\"reused\":%llu}",
      id, double(d.strength), double(d.threshold), ull(d.passes), ull(d.timed), d.us_mean, ull(d.gen_timed),
      d.gen_us_mean, ull(d.reused));
}

void cmd_post_shader(int id, const char *line) {
  char path[512];
  // Only a request that carries "path" changes the shader; without it the command just reports.
  if (json_get_str(line, "path", path, sizeof path)) gl_renderer_set_post_shader(path);
  char members[kPostShaderText] = "";
  // The reply has a comma before these members, so an empty text can't be sent: it would leave a
  // trailing comma.
  if (gl_renderer_post_shader_debug(members, int(sizeof members)) <= 0 || !members[0])
    return debug_reply_error(id, "post shader diagnostics exceed response capacity");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"loaded\":%d,%s}", id, gl_renderer_post_shader_loaded(), members);
}

// which selects the renderer's list and also decides the comma: 0 is written as the first member,
// any other value as a later one.
bool add_sites(DebugText &t, const char *name, int which) {
  uint32_t ids[kBatchSlots];
  uint64_t counts[kBatchSlots];
  const int n = gl_renderer_batch_sites(which, ids, counts, kBatchSlots);
  if (!t.add("%s\"%s\":[", which ? "," : "", name)) return false;
  for (int i = 0; i < n && t.size() < kBatchRoom; ++i)
    if (!t.add("%s[%u,%llu]", i ? "," : "", ids[i], ull(counts[i]))) break;
  return t.add("]");
}

void cmd_batch_sites(int id, const char *) {
  DebugText t(kBatchText);
  if (!t.ok()) return debug_reply_error(id, "alloc failed");
  t.add("{\"id\":%d,\"ok\":true,", id);
  // List 0 must come first, since add_sites puts a comma before the other one.
  add_sites(t, "tex", 0);
  add_sites(t, "flat", 1);
  t.close("}");
  t.send();
}

void cmd_vk_perf(int id, const char *line) {
  int count = json_get_int(line, "count", 60);
  // Held to 0 to 256 before the cast, because a negative count would become a huge unsigned one.
  count = count < 0 ? 0 : (count > 256 ? 256 : count);
  static char frames[kVkPerfText];
  // The buffer is static and keeps the last reply's text. Emptying it first lets the check below
  // tell that nothing was written, and "[]" is sent instead.
  frames[0] = '\0';
  const size_t n = vk_perf_json(frames, sizeof frames, uint32_t(count));
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"vk_perf\":%s}", id, n && frames[0] ? frames : "[]");
}

// ---- Rings --------------------------------------------------------------------------------------

const char *coh_kind(unsigned kind) {
  static const char *const kNames[] = {"?",    "flush", "fill",   "copy_src", "copy", "draw",
                                       "pack", "ensure", "present", "upload",  "peek", "diff"};
  // The limit is computed from the table, so a name added at the end is covered without another
  // change.
  return kind < sizeof kNames / sizeof *kNames ? kNames[kind] : "?";
}

void cmd_gl_coh_ring(int id, const char *line) {
  const int n = json_get_int_clamped(line, "n", 200, 1, 8192), frame_min = json_get_int(line, "frame_min", -1);
  const uint64_t total = gl_renderer_coh_total();
  DebugText t(size_t(n + 1) * 64 + kRingHead);
  if (!t.ok()) return debug_reply_error(id, "alloc failed");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, ull(total));
  // Counted from after the head: with n = 1 the buffer asks for 256 bytes and the loop may write
  // until 64 past the head.
  const size_t room = t.size() + size_t(n) * 64;
  bool first = true;
  // The window of the last n events is chosen before "frame_min" is applied. The filter only thins
  // it out and never reaches further back, so a client after older frames must raise "n".
  for (uint64_t i = total > uint64_t(n) ? total - uint64_t(n) : 0; i < total && t.size() < room; ++i) {
    GlCohEvent e{};
    if (!gl_renderer_coh_get(i, &e) || (frame_min >= 0 && e.frame < uint32_t(frame_min))) continue;
    if (!t.add("%s[%llu,%u,\"%s\",%d,%d,%d,%d]", first ? "" : ",", ull(i), e.frame, coh_kind(e.kind), e.x1, e.y1,
               e.x2, e.y2))
      break;
    first = false;
  }
  t.close("]}");
  t.send();
}

const char *present_kind(unsigned kind) {
  static const char *const kNames[] = {"vram", "wide", "cpu", "blank", "interp", "stereo"};
  return kind < sizeof kNames / sizeof *kNames ? kNames[kind] : "?";
}

void cmd_gl_present_ring(int id, const char *line) {
  const int n = json_get_int_clamped(line, "n", 300, 1, 4096);
  const uint64_t total = gl_renderer_pres_total();
  DebugText t(size_t(n) * 112 + 96 + kRingHead);
  if (!t.ok()) return debug_reply_error(id, "alloc failed");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"now_ms\":%llu,\"events\":[", id, ull(total),
        ull(SDL_GetTicks()));
  // Also counted from after the head. For one entry the limit is 48 bytes past it; the entry may
  // run beyond that, as the limit is tested only before an entry starts.
  const size_t room = t.size() + size_t(n) * 112 - 64;
  bool first = true;
  for (uint64_t i = total > uint64_t(n) ? total - uint64_t(n) : 0; i < total && t.size() < room; ++i) {
    GlPresEntry e{};
    if (!gl_renderer_pres_get(i, &e)) continue;
    // Nested arrays group the source rectangle, the destination rectangle and the two colour
    // samples; the last group ends with the flag src_valid.
    if (!t.add("%s[%llu,%u,\"%s\",%u,[%d,%d,%d,%d],[%d,%d,%d,%d],[%u,%u,%u],%u,[%u,%u,%u,%u]]", first ? "" : ",",
               ull(i), e.frame, present_kind(e.kind), e.time, e.src_x, e.src_y, e.src_w, e.src_h, e.dst_x, e.dst_y,
               e.dst_w, e.dst_h, e.win_r, e.win_g, e.win_b, e.gl_error, e.src_r, e.src_g, e.src_b, e.src_valid))
      break;
    first = false;
  }
  t.close("]}");
  t.send();
}

// ---- Surface reads --------------------------------------------------------------------------------

bool gl_active() {
  GlScaleInfo info{};
  // The scale query is made only when OpenGL is the chosen backend. Both must hold, so a selected
  // backend whose query fails counts as inactive.
  return gr_backend() == GPU_BACKEND_OPENGL && gl_renderer_scale_info(&info);
}

void cmd_gl_fbo_peek(int id, const char *line) {
  const int x = json_get_int(line, "x", 0), y = json_get_int(line, "y", 0);
  const int w = json_get_int_clamped(line, "w", 8, 1, 128), h = json_get_int_clamped(line, "h", 1, 1, 128);
  // The rectangle must lie wholly inside 1024 by 512: x = 1016 with w = 8 just fits, x = 1017 is
  // refused. It isn't cut to size, as the reply repeats w and h for the reader of the pixels.
  if (!gl_active() || x < 0 || y < 0 || x + w > 1024 || y + h > 512)
    return debug_reply_error(id, "GL pipeline inactive or rect out of range");
  // The nothrow form returns null instead of throwing, so a failed allocation is answered with an
  // error reply like a failed text buffer.
  std::unique_ptr<uint16_t[]> px(new (std::nothrow) uint16_t[size_t(w) * size_t(h)]);
  // Four hex digits per pixel plus 256 for the head and end: the largest rectangle, 128 by 128,
  // needs 65792 bytes.
  DebugText t(size_t(w) * size_t(h) * 4 + 256);
  if (!px || !t.ok()) return debug_reply_error(id, "alloc failed");
  // Uploads from the CPU side that are still waiting must reach the surface first, or the peek
  // would return pixels from before them.
  gl_renderer_flush_cpu_uploads();
  if (!gl_renderer_fbo_peek(x, y, w, h, px.get())) return debug_reply_error(id, "GL pipeline inactive or rect out of range");
  int dirty = 0, pending[5] = {}, pack[5] = {};
  gl_renderer_diag(&dirty, pending, pack);
  t.add("{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"gpu_dirty\":%d,\"pending\":[%d,%d,%d,%d,%d],"
        "\"pack\":[%d,%d,%d,%d,%d],\"hex\":\"",
        id, x, y, w, h, dirty, pending[0], pending[1], pending[2], pending[3], pending[4], pack[0], pack[1], pack[2],
        pack[3], pack[4]);
  // Fixed width with no separators, so pixel i begins at character 4 * i: pixel 10 is characters
  // 40 to 43.
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) t.add("%04x", px[i]);
  t.close("\"}");
  t.send();
}

void cmd_gl_vram_diff(int id, const char *) {
  if (!gl_active()) return debug_reply_error(id, "GL pipeline inactive");
  uint32_t count = 0, values[8] = {};
  GlVramDiffBox box{};
  GlVramDiffItem items[8] = {};
  const int r = gl_renderer_vram_diff(&count, &box, items, values);
  if (r <= 0) return debug_reply_error(id, "GL pipeline inactive");
  // The call fills all three, but this reply uses only the dirty flag.
  int dirty = 0, pending[5], pack[5];
  gl_renderer_diag(&dirty, pending, pack);
  // The longest entry, with two 11-character coordinates, takes 44 characters including its comma,
  // so eight fit at 48 each. The sum in the loop relies on this, since snprintf returns the length
  // it wanted, not the length it wrote.
  char samples[8 * 48 + 8] = "";
  size_t pos = 0;
  // A positive result is one more than the number of samples: 1 means none, 4 means three. Each
  // value packs two pixels, the surface's in the low half and the CPU copy's in the high half, so
  // 0x7FFF0000 prints as 0x0000 and 0x7FFF.
  for (int i = 0; i < r - 1 && i < 8; ++i)
    pos += size_t(std::snprintf(samples + pos, sizeof samples - pos, "%s[%d,%d,\"0x%04X\",\"0x%04X\"]", i ? "," : "",
                                items[i].x, items[i].y, values[i] & 0xFFFFu, values[i] >> 16));
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"mismatches\":%u,\"bbox\":[%d,%d,%d,%d],\"gpu_dirty\":%d,\"samples_xy_fbo_cpu\":[%s]}",
      id, count, box.min_x, box.min_y, box.max_x, box.max_y, dirty, samples);
}

}  // namespace

// The number in cmd_switch is a row of kSwitches, and the name here must match that row's.
// run_switch uses only the key and the two functions, so a mismatch would silently drive another
// switch.
const DebugCommandRow kDebugRendererCommands[] = {
    {"gl_texwin_batch", cmd_switch<0>},
    {"gl_wide_fast", cmd_switch<1>},
    {"gl_ws_ablate", cmd_switch<2>},
    {"dithering", cmd_switch<3>},
    {"texture_filter", cmd_switch<4>},
    {"accurate_blending", cmd_switch<5>},
    {"fmv_chroma", cmd_fmv_chroma},
    {"post_aa", cmd_post_aa},
    {"texture_lod", cmd_texture_lod},
    {"scanline", cmd_scanline},
    {"gl_interp", cmd_gl_interp},
    {"bloom", cmd_bloom},
    {"post_shader", cmd_post_shader},
    {"batch_sites", cmd_batch_sites},
    {"vk_perf", cmd_vk_perf},
    {"gl_coh_ring", cmd_gl_coh_ring},
    {"gl_present_ring", cmd_gl_present_ring},
    {"gl_fbo_peek", cmd_gl_fbo_peek},
    {"gl_vram_diff", cmd_gl_vram_diff},
    {nullptr, nullptr},
};
