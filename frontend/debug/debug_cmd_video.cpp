// The video settings, dynamic-resolution and HD texture commands: the
// resolution report, a live change of internal resolution and
// supersampling, the dynamic-resolution status and forced level, a check
// that stepping the internal scale leaves the emulated VRAM unchanged, the
// texture pack switches with their counters, and the pack's uploads at one
// VRAM position.
//
// Index: resolution report; live change; dynamic resolution; HD textures;
// the rows.
#include "frontend/debug/debug_commands_frontend.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "frontend/video/resolution/dynamic_resolution.h"
#include "frontend/video/settings/video_settings.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_diag.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "textures/gpu_hd_textures.h"

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

// Answers requests about video with one JSON object, tagged with the request's id. A handler reads
// its optional keys from the request line, refuses bad values before it changes anything, calls
// the settings, renderer or texture module, and reports what that module says afterwards. No
// settings are kept here; they live in those modules. The scale check leans on current_vram_hash,
// which brings the CPU copy of VRAM up to date before debug_vram_hash runs over it.
constexpr int kAbsent = -1000000;
// kStepsRoom lies 160 bytes below kStepsText, so the step list stops taking new entries while
// there is still space to finish the one just begun.
constexpr size_t kDynresText = 2048, kStepsText = 4096, kStepsRoom = 3936, kUploadsText = 16384;
// The 64-bit FNV prime; the hash relies on the product wrapping at 64 bits.
constexpr uint64_t kFnvPrime = 1099511628211ull;

// A kind other than OpenGL or Vulkan reads as "software", an unknown value included.
const char *backend_name(int kind) {
  return kind == GPU_BACKEND_OPENGL ? "opengl" : (kind == GPU_BACKEND_VULKAN ? "vulkan" : "software");
}

// ---- Resolution report -----------------------------------------------------------------------

void cmd_video_info(int id, const char *) {
  int dynamic = 0, level = 0, floor = 0, ceiling = 0;
  psx_dynres_summary(&dynamic, &level, &floor, &ceiling);
  // The struct starts zeroed so the GL fields have a defined value when no scale info is
  // available; "gl" carries gl_ok, which tells such zeros from real figures.
  GlScaleInfo gl{};
  const int gl_ok = gl_renderer_scale_info(&gl);
  int preset = 0, ref_lines = 0, requested = 0, hidpi = 0, ww = 0, wh = 0, dw = 0, dh = 0;
  psx_video_resolution_info(&preset, &ref_lines, &requested, &hidpi, &ww, &wh, &dw, &dh);
  GpuDisplayInfo d{};
  gpu_get_display_info(&d);
  const int scale = gr_scale();
  DebugText t(4096);
  if (!t.ok()) return debug_reply_error(id, "oom");
  // internal_lines is the display height times the scale, with a scale below 1 counted as 1: 240
  // lines at scale 4 give 960, and at scale 0 they give 240.
  t.add("{\"id\":%d,\"ok\":true,\"dynamic\":%d,\"level\":%d,\"floor\":%d,\"alloc_scale\":%d,\"backend\":\"%s\","
        "\"preset\":%d,\"reference_lines\":%d,\"requested_scale\":%d,\"effective_scale\":%d,\"texture_filter\":%d,"
        "\"internal_lines\":%d,",
        id, dynamic, level, floor, gl_ok ? gl.alloc_scale : 0, backend_name(gr_backend()), preset, ref_lines,
        requested, scale, gr_texture_filter(), (scale < 1 ? 1 : scale) * d.height);
  t.add("\"gl\":%d,\"gl_max_dim\":%d,\"gl_max_scale\":%d,\"gl_swap_interval\":%d,\"gl_clamp_reason\":%d,"
        "\"gl_alloc_retries\":%d,\"gl_budget_mib\":%d,\"fbo_w\":%d,\"fbo_h\":%d,\"hidpi_window\":%d,\"window_w\":%d,"
        "\"window_h\":%d,\"drawable_w\":%d,\"drawable_h\":%d,\"display_x\":%d,\"display_y\":%d,\"display_w\":%d,"
        "\"display_h\":%d,",
        gl_ok ? 1 : 0, gl.gl_max_dim, gl.gl_max_scale, gl_renderer_get_swap_interval(), gl.gl_clamp_reason,
        gl.gl_alloc_retries, gl.gl_budget_mib, gl.fbo_w, gl.fbo_h, hidpi, ww, wh, dw, dh, d.x, d.y, d.width,
        d.height);
  t.close("\"hr_scale\":%d,\"windowed\":%d,\"hires_window_x\":%d,\"hires_window_w\":%d,\"hires_fbo_w\":%d,"
          "\"hires_fbo_h\":%d,\"hires_window_grows\":%d,\"hires_window_tiles\":%d,\"hires_window_mib\":%d}",
          gl.hr_scale, gl.windowed, gl.hires_window_x, gl.hires_window_w, gl.hires_fbo_w, gl.hires_fbo_h,
          gl.hires_window_grows, gl.hires_window_tiles, gl.hires_window_mib);
  t.send();
}

// ---- Live change ---------------------------------------------------------------------------------

void cmd_video_set(int id, const char *line) {
  // The default cannot be the usual -1, because -1 is a valid internal_resolution; kAbsent lies
  // outside both accepted ranges.
  const int lines = json_get_int(line, "internal_resolution", kAbsent);
  const int supersample = json_get_int(line, "supersample", kAbsent);
  if (lines == kAbsent && supersample == kAbsent)
    return debug_reply_error(id, "video_set needs internal_resolution and/or supersample");
  // Both values are checked before either is applied, so a bad supersample cannot leave a
  // half-made change behind. Zero is refused here, as is anything below -1.
  if (lines != kAbsent && !(lines == -1 || lines == 1 || (lines >= 2 && lines <= 8640)))
    return debug_reply_error(id, "invalid internal_resolution (1 native, -1 match display, 2..8640 lines)");
  // The unit is a thousandth, so 1500 asks for 1.5 times.
  if (supersample != kAbsent && !(supersample >= 1000 && supersample <= 4000))
    return debug_reply_error(id, "invalid supersample (1000..4000 thousandths)");
  PsxHostVideoSettings request{};
  // The request starts as a copy of the current settings, so a field the caller left out goes back
  // in with its present value instead of zero.
  psx_video_current(&request);
  if (lines != kAbsent) request.internal_resolution = lines;
  if (supersample != kAbsent) request.supersampling = supersample;
  // The result is a set of bits for the settings that still need a restart; the reply tests the
  // resolution bit on its own.
  const int restart = psx_video_apply_live(&request);
  PsxHostVideoSettings now{};
  // Read again after the change, so the reply shows what the settings now hold and not what was
  // asked for.
  psx_video_current(&now);
  int applied_lines = 0, applied_ss = 0, live_capable = 0, live_failed = 0;
  psx_video_resolution_applied(&applied_lines, &applied_ss, &live_capable, &live_failed);
  // restart_pending is 1 when the resolution bit is set in restart or when a live change failed;
  // other restart bits do not raise it.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"restart\":%d,\"internal_resolution\":%d,\"supersample\":%d,"
      "\"applied_internal_resolution\":%d,\"applied_supersample\":%d,\"live_capable\":%d,\"restart_pending\":%d}",
      id, restart, now.internal_resolution, now.supersampling, applied_lines, applied_ss, live_capable,
      (restart & kVideoLiveResolution) || live_failed ? 1 : 0);
}

// ---- Dynamic resolution ---------------------------------------------------------------------------

void cmd_dynres(int id, const char *) {
  char members[kDynresText] = "";
  psx_dynres_status_json(members, sizeof members);
  // The status text is a run of members without braces, so the comma goes in only when there is
  // text; an empty status still gives a well-formed object.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, members[0] ? "," : "", members);
}

void cmd_dynres_force(int id, const char *line) {
  // A missing scale becomes -1 and meets the same refusal as a negative one, while 0 stays free to
  // mean release.
  const int scale = json_get_int(line, "scale", -1);
  if (scale < 0) return debug_reply_error(id, "need scale (0 releases)");
  int enabled = 0, level = 0, floor = 0, ceiling = 0;
  psx_dynres_summary(&enabled, &level, &floor, &ceiling);
  // Checked before the force call, so a refused request leaves the level alone.
  if (!enabled) return debug_reply_error(id, "dynamic resolution is not on");
  const int now = psx_dynres_force(scale);
  // "level" is what the force call returned, which may differ from the scale asked for; "forced"
  // is 1 for scale 3 and 0 for scale 0.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"level\":%d,\"forced\":%d}", id, now, scale ? 1 : 0);
}

}  // namespace

// FNV-1a over the whole CPU copy of VRAM, row by row, low byte then high
// byte of each pixel, from the seed the frame fingerprints start from.
uint64_t debug_vram_hash(void) {
  const uint16_t *vram = gpu_get_vram_ptr();
  uint64_t h = kDebugHashSeed;
  // A null VRAM pointer skips the loop and the bare seed is returned. Otherwise 1024 by 512 pixels
  // are read, 524,288 in all.
  for (size_t i = 0; vram && i < size_t(1024) * 512; ++i) {
    // Splitting the pixel by value and not by memory layout gives the same hash on hosts of either
    // byte order.
    h = (h ^ (vram[i] & 0xFFu)) * kFnvPrime;
    h = (h ^ (vram[i] >> 8)) * kFnvPrime;
  }
  return h;
}

namespace {

uint64_t current_vram_hash() {
  // With OpenGL the CPU copy can lag behind what the GPU has drawn, so it is synchronised first;
  // without this the hash would compare old contents.
  if (gr_backend() == GPU_BACKEND_OPENGL) gl_renderer_sync_cpu();
  return debug_vram_hash();
}

void cmd_dynres_check(int id, const char *line) {
  char seq[256];
  if (!json_get_str(line, "seq", seq, sizeof seq)) return debug_reply_error(id, "need seq");
  GlDynresStats st{};
  gl_renderer_dynres_stats(&st);
  // A ceiling of 1 or less leaves no other scale to step to.
  if (st.ceiling <= 1) return debug_reply_error(id, "runtime scale steps are not available");
  const int start_level = st.scale;
  // The reference hash must be taken before the first step, since each later hash is compared with
  // it.
  const uint64_t hash0 = current_vram_hash();
  DebugText steps(kStepsText);
  // Tested before any step, so running out of memory leaves the scale as it was.
  if (!steps.ok()) return debug_reply_error(id, "oom");
  int mismatches = 0;
  bool first = true;
  // strtok cuts up the local copy in seq and keeps its place between calls, so nothing called in
  // this loop may use strtok itself. Empty fields are skipped: "2,,4" makes two steps. Once the
  // text reaches kStepsRoom the remaining tokens are not tried.
  for (char *token = std::strtok(seq, ","); token && steps.size() < kStepsRoom; token = std::strtok(nullptr, ",")) {
    const int to = std::atoi(token);
    const int ok = gl_renderer_step_internal_scale_now(to);
    gl_renderer_dynres_stats(&st);
    // The comparison is made even when the step reported failure; "ok" is shown but does not count
    // as a mismatch.
    const bool same = current_vram_hash() == hash0;
    mismatches += same ? 0 : 1;
    steps.add("%s{\"to\":%d,\"ok\":%d,\"level\":%d,\"same\":%d,\"ms\":%.3f,\"rects\":%u}", first ? "" : ",", to, ok,
              st.scale, same ? 1 : 0, st.last_total_ms, st.last_rects_kept);
    first = false;
  }
  // Goes back to the scale found at the start, whatever the sequence ended on.
  gl_renderer_step_internal_scale_now(start_level);
  // The way back is checked too, so three listed steps can give up to four mismatches.
  if (current_vram_hash() != hash0) ++mismatches;
  gl_renderer_dynres_stats(&st);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"hash0\":\"%016llx\",\"mismatches\":%d,\"restored\":%d,\"steps\":[%s]}",
                        id, ull(hash0), mismatches, st.scale, steps.c_str());
}

// ---- HD textures ----------------------------------------------------------------------------------

// The switches of a request: true when the command goes on to report,
// false when it answered with the failure.
bool hd_apply(int id, const char *line, const HdTextureDiag &d) {
  const int replacements = json_get_int(line, "replacements", -1), dump = json_get_int(line, "dump", -1);
  const int reload = json_get_int(line, "reload", 0);
  // Presence is looked up by key, since an explicit -1 cannot be told from the default. A reload
  // of 0 does not count as a request, so it falls through to the plain report.
  const bool given = std::strstr(line, "\"replacements\"") || std::strstr(line, "\"dump\"") || reload != 0;
  if (!given) return true;
  if (replacements < -1 || replacements > 1 || dump < -1 || dump > 1) {
    debug_reply_error(id, "replacements and dump must be 0 or 1");
    return false;
  }
  if (!d.root || !d.root[0]) {
    debug_reply_error(id, "no texture pack is configured; enable the mod and click Play");
    return false;
  }
  char err[512] = "";
  // Stays 1 when only the dump switch changes, as that call returns no result here.
  int ok = 1;
  if (replacements >= 0) {
    const std::string root = d.root;  // the session's text ends with the session
    // This call sets both switches together, so a dump value that was not given is filled with the
    // current one.
    ok = gpu_hd_textures_configure(root.c_str(), replacements, dump >= 0 ? dump : d.dump, err, sizeof err);
  } else {
    // The dump switch is set ahead of the reload, so the reload runs with the new value.
    if (dump >= 0) gpu_hd_textures_set_dump_enabled(dump);
    if (reload) ok = gpu_hd_textures_reload(err, sizeof err);
  }
  if (!ok) debug_reply_error(id, err[0] ? err : "texture pack reload failed");
  return ok != 0;
}

void cmd_hd_textures(int id, const char *line) {
  HdTextureDiag d{};
  // This first snapshot gives hd_apply the pack's root and the present dump switch.
  gpu_hd_textures_get_diag(&d);
  if (!hd_apply(id, line, d)) return;
  // Taken again because a change can alter the counters and end the session whose text the first
  // snapshot pointed to.
  gpu_hd_textures_get_diag(&d);
  // Static to keep 12 KB off the stack, which means the handler must not run twice at once.
  static char root[8192], diagnostic[4096];
  json_escape_string(root, sizeof root, d.root);
  json_escape_string(diagnostic, sizeof diagnostic, d.diagnostic);
  const int backend = gr_backend();
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"root\":\"%s\",\"active\":%s,\"replacements\":%s,\"dump\":%s,\"format\":%d,"
      "\"backend\":\"%s\",\"replacement_backend_supported\":%s,\"replacement_count\":%llu,\"draw_queries\":%llu,"
      "\"matched_draws\":%llu,\"ready_draws\":%llu,\"applied_draws\":%llu,\"dumped_textures\":%llu,"
      "\"pending_dump_sources\":%llu,\"composition_hits\":%llu,\"composition_builds\":%llu,"
      "\"composition_pixels\":%llu,\"gl_uploads\":%llu,\"gl_evictions\":%llu,\"decoded_images\":%llu,"
      "\"decode_evictions\":%llu,\"decoded_bytes\":%llu,\"diagnostic\":\"%s\"}",
      id, root, d.active ? "true" : "false", d.replacements ? "true" : "false", d.dump ? "true" : "false", d.format,
      backend_name(backend), backend == GPU_BACKEND_OPENGL ? "true" : "false", ull(d.replacement_count),
      ull(d.draw_queries), ull(d.matched_draws), ull(d.ready_draws), ull(d.applied_draws), ull(d.dumped_textures),
      ull(d.pending_dump_sources), ull(d.composition_hits), ull(d.composition_builds), ull(d.composition_pixels),
      ull(d.gl_uploads), ull(d.gl_evictions), ull(d.decoded_images), ull(d.decode_evictions), ull(d.decoded_bytes),
      diagnostic);
}

void cmd_hd_uploads(int id, const char *line) {
  static char uploads[kUploadsText];
  // The buffer is static and would otherwise still hold the last request's text if nothing is
  // written this time.
  uploads[0] = '\0';
  const uint32_t n =
      gpu_hd_textures_debug_uploads_at(json_get_int(line, "x", 0), json_get_int(line, "y", 0), uploads, sizeof uploads);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%u,\"uploads\":[%s]}", id, n, uploads);
}

}  // namespace

// The null row closes the table, so new commands go above it.
const DebugCommandRow kDebugVideoCommands[] = {
    {"video_info", cmd_video_info},   {"video_set", cmd_video_set},       {"dynres", cmd_dynres},
    {"dynres_force", cmd_dynres_force}, {"dynres_check", cmd_dynres_check}, {"hd_textures", cmd_hd_textures},
    {"hd_uploads", cmd_hd_uploads},   {nullptr, nullptr},
};
