// The render-pass, stereo, VR and frame-generation commands: the render
// passes' statistics with the OpenGL renderer's pass support and planning
// report, the dump and refusal switches the renderer honours, the stereo
// statistics with the renderer's capture records and published pair, the
// pair dumps, the VR bridge's statistics, views, input and hand snapshot,
// the OpenGL renderer's frame-generation and render-thread reports, and the
// frame trace's export. Dump folders stay inside the current folder.
//
// The VR bridge is in its least form: its keys answer the no-runtime values.
//
// Index: render passes; stereo; VR bridge; renderer reports; frame trace;
// the rows.
#include "frontend/debug/debug_commands_frontend.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <new>

#include "diag/debug_commands.h"
#include "diag/debug_request.h"
#include "diag/debug_text.h"
#include "dyncode/dirty_ram_interp.h"
#include "gpu/gpu_backend.h"
#include "render/framegen/frame_generation.h"
#include "render/framegen/frame_trace.h"
#include "render/framegen/render_pass.h"
#include "render/framegen/vr_bridge.h"
#include "render/opengl/gl_stereo.h"
#include "render/opengl/render_thread.h"

namespace {

using ull = unsigned long long;

constexpr size_t kPathMax = 400, kReportText = 4096, kFailureText = 2048, kStereoCaptureText = 32768;
constexpr int kStereoCaptures = 100;

// The bridge's no-runtime hand snapshot (emulation thread).
struct DebugFramegenState {
  uint64_t hand_sequence;  // a recenter starts a new snapshot
};
DebugFramegenState s;

// ---- Render passes ----------------------------------------------------------------------------

// What the OpenGL renderer's pass support reports beside the statistics.
struct PassSupport {
  RenderPassPresentDiag present{};
  uint64_t journaled = 0, backups_reused = 0, image_bytes = 0;
  uint32_t image_textures = 0;
};

PassSupport read_pass_support() {
  PassSupport p;
  gl_renderer_pass_diag(&p.present);
  p.journaled = gl_renderer_pass_journaled();
  p.backups_reused = gl_renderer_pass_backups_reused();
  p.image_textures = gl_renderer_pass_image_textures(&p.image_bytes);
  return p;
}

bool add_pass_counters(DebugText &t, const RenderPassStats &r, const PassSupport &p) {
  const RenderPassPresentDiag &d = p.present;
  return t.add("\"plans\":%llu,\"planned\":%llu,\"wanted\":%llu,\"refused\":%llu,\"passes\":%llu,\"aborted\":%llu,"
               "\"discarded\":%llu,\"watchdog\":%llu,\"vram_leaks\":%llu,\"nesting_repairs\":%llu,"
               "\"device_reads\":%llu,\"last_device_read\":\"0x%08X\",\"last_device_read_width\":%u,"
               "\"verify_checks\":%llu,\"verify_mismatch\":%llu,\"dropped\":{\"spu\":%llu,\"cd\":%llu,\"timer\":%llu,"
               "\"dma\":%llu,\"gpu\":%llu,\"other\":%llu},",
               ull(r.plans), ull(r.planned), ull(r.wanted), ull(r.refused), ull(r.passes), ull(r.aborted),
               ull(r.discarded), ull(r.watchdog), ull(r.vram_leaks), ull(r.nesting_repairs), ull(r.device_reads),
               r.last_device_read, r.last_device_read_width, ull(r.verify_checks), ull(r.verify_mismatch),
               ull(r.dropped[0]), ull(r.dropped[1]), ull(r.dropped[2]), ull(r.dropped[3]), ull(r.dropped[4]),
               ull(r.dropped[5])) &&
         t.add("\"last_pass_ms\":%.3f,\"avg_pass_ms\":%.3f,\"avg_begin_ms\":%.3f,\"avg_guest_ms\":%.3f,"
               "\"avg_end_ms\":%.3f,\"avg_restore_ms\":%.3f,\"guest_cycles_last\":%llu,\"disabled\":%u,"
               "\"promotions\":%llu,\"pass_presents\":%llu,\"blended_presents\":%llu,\"expired\":%llu,"
               "\"late_presents\":%llu,\"unmatched_flips\":%llu,\"early_presents\":%llu,\"cost_us\":%llu,"
               "\"cost_rewarms\":%llu,\"frame_images\":%llu,\"journaled\":%llu,\"image_textures\":%u,"
               "\"image_bytes\":%llu,",
               r.last_pass_ms, r.avg_pass_ms, r.avg_begin_ms, r.avg_guest_ms, r.avg_end_ms, r.avg_restore_ms,
               ull(r.guest_cycles_last), r.disabled ? 1u : 0u, ull(d.promotions), ull(d.pass_presents),
               ull(d.blended_presents), ull(d.expired), ull(d.late_presents), ull(d.unmatched_flips),
               ull(d.early_presents), ull(d.cost_us), ull(d.cost_rewarms), ull(d.frame_images), ull(p.journaled),
               p.image_textures, ull(p.image_bytes)) &&
         t.add("\"status\":%d,\"backups_reused\":%llu,\"pass_attempts\":%llu,\"argument_refused\":%llu,"
               "\"status_refused\":%llu,\"begin_refused\":%llu,\"checkpoint_refused\":%llu,\"spans\":%llu,"
               "\"span_failures\":%llu,\"local_views\":%llu,\"local_attempts\":%llu,\"local_status\":%d,",
               transaction_status(RENDER_PASS_KIND_PLAIN), ull(p.backups_reused), ull(r.pass_attempts),
               ull(r.argument_refused),
               ull(r.status_refused), ull(r.begin_refused), ull(r.checkpoint_refused), ull(r.spans),
               ull(r.span_failures), ull(r.local_views), ull(r.local_attempts),
               transaction_status(RENDER_PASS_KIND_LOCAL_VIEW));
}

// The last failed attempt, or null before any.
void last_failure_text(char *out, size_t size, const RenderPassAttempt &a) {
  if (!a.attempt && !a.reason) {
    std::snprintf(out, size, "null");
    return;
  }
  const RenderPassBeginDiag &g = a.begin;
  char reason[256], greason[256], resource[256];
  json_escape_string(reason, sizeof reason, a.reason);
  json_escape_string(greason, sizeof greason, g.reason);
  json_escape_string(resource, sizeof resource, g.resource);
  std::snprintf(out, size,
                "{\"reason\":\"%s\",\"attempt\":%llu,\"plan\":%llu,\"guest_cycle\":%llu,\"status\":%u,\"alpha_q16\":%u,"
                "\"struct_size\":%u,\"rect\":{\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u},\"gl\":{\"reason\":\"%s\","
                "\"resource\":\"%s\",\"status\":%u,\"active\":%d,\"open_gen\":%d,\"generation\":%d,\"valid\":%d,"
                "\"promoted\":%d,\"hr_scale\":%d,\"out_scale\":%d,\"source_path\":%d,\"wide\":%d,\"requested_w\":%d,"
                "\"requested_h\":%d,\"capture_w\":%d,\"capture_h\":%d,\"generation_rect\":{\"x\":%d,\"y\":%d,\"w\":%d,"
                "\"h\":%d},\"fbo_status\":%u,\"gl_error_before\":%u,\"gl_error\":%u}}",
                reason, ull(a.attempt), ull(a.plan_serial), ull(a.guest_cycle), a.status, a.alpha_q16, a.size, a.x,
                a.y, a.w, a.h, greason, resource, g.status, g.active, g.open_gen, g.generation, g.valid, g.promoted,
                g.hr_scale, g.out_scale, g.source_path, g.wide, g.requested_w, g.requested_h, g.capture_w,
                g.capture_h, g.generation_rect[0], g.generation_rect[1], g.generation_rect[2], g.generation_rect[3],
                g.fbo_status, g.gl_error_before, g.gl_error);
}

void cmd_render_pass_stats(int id, const char *) {
  RenderPassStats r{};
  render_pass_get_stats(&r);
  DirtyRamSpanFailure f{};
  dirty_ram_span_last_failure(&f);
  char failure[kFailureText], detail[1153];
  last_failure_text(failure, sizeof failure, r.last_failure);
  json_escape_string(detail, sizeof detail, r.last_abort_detail);
  DebugText t(8192);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,", id);
  add_pass_counters(t, r, read_pass_support());
  RenderPassPlanDiag a{};
  gl_renderer_pass_plan_diag(&a);
  t.add("\"admission\":{\"plans\":%llu,\"frame\":%llu,\"zero_credit_refusals\":%llu,\"idle_ms\":%.3f,"
        "\"present_ms\":%.3f,\"prior_pass_ms\":%.3f,\"present_reserve_ms\":%.3f,\"spare_ms\":%.3f,\"frame_ms\":%.3f,"
        "\"cost_ms\":%.3f,\"budget_ms\":%.3f,\"wanted\":%u,\"planned\":%u},",
        ull(a.plans), ull(a.frame), ull(a.zero_credit_refusals), a.idle_ms, a.present_ms, a.prior_pass_ms,
        a.present_reserve_ms, a.spare_ms, a.frame_ms, a.cost_ms, a.budget_ms, a.wanted, a.planned);
  t.close("\"last_failure\":%s,\"last_abort_detail\":\"%s\",\"span_fail\":{\"reason\":%u,\"pc\":\"0x%08X\","
          "\"start\":\"0x%08X\",\"stop\":\"0x%08X\",\"ra\":\"0x%08X\",\"after\":\"0x%08X\",\"insns\":%llu}}",
          failure, detail, f.reason, f.pc, f.span_start, f.span_end, f.ra, f.returned_pc, ull(f.insns));
  t.send();
}

// "path" (required, at most 399 characters): the folder the renderer's
// dump writes into, kept inside the current folder and made when missing.
bool dump_folder(int id, const char *line, char *out) {
  char given[kPathMax];
  if (!json_get_str(line, "path", given, sizeof given)) {
    debug_reply_error(id, "missing path");
    return false;
  }
  if (!debug_safe_path(given, out, kPathMax)) {
    debug_reply_error(id, "path must stay inside the current folder");
    return false;
  }
  std::error_code ignored;
  std::filesystem::create_directories(out, ignored);
  return true;
}

void cmd_render_pass_dump(int id, const char *line) {
  char folder[kPathMax];
  if (!dump_folder(id, line, folder)) return;
  const int count = json_get_int(line, "count", 1);
  gl_renderer_pass_dump_arm(folder, count);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d}", id, count);
}

void cmd_render_pass_refuse(int id, const char *line) {
  const int on = gl_renderer_pass_force_refuse(json_get_int(line, "on", 1) != 0);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"status\":%d}", id, on,
                        transaction_status(RENDER_PASS_KIND_PLAIN));
}

// ---- Stereo -----------------------------------------------------------------------------------

const char *budget_source_name(int32_t source) {
  switch (source) {
    case RENDER_STEREO_BUDGET_ENV: return "env";
    case RENDER_STEREO_BUDGET_MOD: return "mod";
    default: return "derived";
  }
}

// The renderer's capture records (at most 100) as the "captures" list; false
// when the list passes its 32,766 bytes.
bool stereo_captures(DebugText &list) {
  static StereoCaptureRecord records[kStereoCaptures];
  const int n = gl_renderer_stereo_capture_records(records, kStereoCaptures);
  for (int i = 0; i < n; ++i) {
    const StereoCaptureRecord &c = records[i];
    const GTERenderView *v = c.eye_view;
    if (!list.add("%s{\"pair_id\":%llu,\"guest_cycle\":%llu,\"width\":%d,\"height\":%d,\"left_eye\":0,"
                  "\"right_eye\":1,\"view_offset\":[[%d,%d,%d],[%d,%d,%d]]}",
                  i ? "," : "", ull(c.pair_id), ull(c.guest_cycle), c.width, c.height, v[0].x, v[0].y, v[0].z,
                  v[1].x, v[1].y, v[1].z) ||
        list.size() > kStereoCaptureText - 2)
      return false;
  }
  return true;
}

void cmd_stereo_stats(int id, const char *) {
  DebugText captures(kStereoCaptureText);
  if (!captures.ok()) return debug_reply_error(id, "oom");
  if (!stereo_captures(captures)) return debug_reply_error(id, "capture metadata response overflow");
  RenderStereoStats st{};
  render_stereo_get_stats(&st);
  StereoDiag pub{};
  gl_renderer_stereo_diag(&pub);
  const GTERenderView *v = st.eye_view;
  DebugText t(kStereoCaptureText + 4096);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"attempts\":%llu,\"pairs\":%llu,\"refused\":%llu,\"failed\":%llu,\"shed\":%llu,"
        "\"status\":%d,\"last_pair_id\":%llu,\"last_guest_cycle\":%llu,\"eye_cycles\":[%llu,%llu],"
        "\"eye_hashes\":[\"%016llx\",\"%016llx\"],\"eye_view\":[[%d,%d,%d],[%d,%d,%d]],\"last_eye\":%d,"
        "\"last_failure\":\"%s\",\"last_failed_attempt\":%llu,\"last_failed_eye\":%d,\"last_failed_reason\":\"%s\","
        "\"retained_pair_id\":%llu,\"shedding\":%d,\"shed_streak\":%llu,\"shed_streak_ms\":%u,"
        "\"shed_streak_max\":%llu,\"stale_frames\":%llu,\"budget_resets\":%llu,\"budget_ms\":%.3f,"
        "\"budget_source\":\"%s\",\"checkpoint_saves\":%llu,\"checkpoint_reuses\":%llu,\"checkpoint_ram_bytes\":%llu,"
        "\"last_pair_age_ms\":%llu,\"last_pair_ms\":%.3f,\"avg_pair_ms\":%.3f,",
        id, ull(st.attempts), ull(st.published), ull(st.refused), ull(st.failed), ull(st.shed),
        transaction_status(RENDER_PASS_KIND_STEREO), ull(st.last_pair_id), ull(st.last_pair_cycle),
        ull(st.eye_start_cycle[0]), ull(st.eye_start_cycle[1]), ull(st.eye_start_hash[0]),
        ull(st.eye_start_hash[1]), v[0].x, v[0].y, v[0].z, v[1].x, v[1].y, v[1].z, st.eye,
        st.last_failure ? st.last_failure : "", ull(st.failed_attempt), st.failed_eye,
        st.last_failure ? st.last_failure : "", ull(pub.valid ? pub.pair_id : 0), st.shedding, ull(st.streak),
        st.streak_ms, ull(st.max_streak), ull(pub.stale_frames), ull(st.budget_resets), st.budget_ms,
        budget_source_name(st.budget_source), ull(st.checkpoints_full), ull(st.checkpoints_reused),
        ull(st.checkpoint_bytes), ull(st.pair_age_ms), st.last_pair_ms, st.avg_pair_ms);
  t.close("\"published\":{\"valid\":%d,\"pair_id\":%llu,\"guest_cycle\":%llu,\"width\":%d,\"height\":%d,"
          "\"staged_mask\":%d,\"mode\":%d,\"presents\":%llu},\"captures\":[%s]}",
          pub.valid, ull(pub.pair_id), ull(pub.guest_cycle), pub.eye_width, pub.eye_height, pub.staging_mask,
          pub.mode, ull(pub.presents), captures.c_str());
  t.send();
}

void cmd_stereo_dump(int id, const char *line) {
  char folder[kPathMax];
  if (!dump_folder(id, line, folder)) return;
  const int count = json_get_int(line, "count", 1);
  if (count < 1 || count > 100) return debug_reply_error(id, "count must be 1..100");
  gl_renderer_stereo_dump_arm(folder, count);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d}", id, count);
}

// ---- VR bridge ----------------------------------------------------------------------------------

void send_openxr_stats(int id) {
  PsxOpenxrStats st{};
  psx_openxr_stats(&st);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"compiled\":0,\"enabled\":0,\"initialized\":0,\"running\":%d,\"state\":\"\","
      "\"tracking\":%d,\"frame_open\":0,\"result\":\"\",\"stage\":\"not_compiled\",\"runtime\":\"\","
      "\"last_failure\":\"\",\"last_failure_result\":0,\"view_flags\":0,\"waits\":0,\"submitted\":%llu,\"empty\":%llu,"
      "\"failures\":%llu,\"session_generation\":%llu,\"submitted_session_generation\":%llu,\"predicted_time\":0,"
      "\"ipd_m\":0.000000,\"origin_up_dot\":0.000000,\"origin_inversion_streak\":0,\"origin_ambiguous\":0,"
      "\"units_per_meter\":0.000000,\"gl_version\":0,\"min_gl_version\":0,\"max_gl_version\":0,"
      "\"swapchain_format\":0,\"submitted_layer\":0,\"quad_submitted\":0,\"submitted_source\":0,"
      "\"native_submitted\":0,\"submitted_native_frame\":0,\"quad_distance_m\":0.000000,\"quad_width_m\":0.000000,"
      "\"quad_height_m\":0.000000,\"losses\":0,\"submitted_surfaces\":0,\"surface_uploads\":0,"
      "\"surface_failures\":0}",
      id, st.running, st.tracking, ull(st.submitted), ull(st.empty), ull(st.failures),
      ull(st.session_generation), ull(st.submitted_session_generation));
}

void cmd_openxr_stats(int id, const char *) { send_openxr_stats(id); }

void cmd_openxr_control(int id, const char *line) {
  if (json_get_int(line, "recenter", 0) != 0) ++s.hand_sequence;
  // The bridge enables only when built with a runtime and while rendering;
  // this build has no runtime, so it refuses every enable.
  if (json_get_int(line, "enable", -1) > 0)
    return debug_reply_error(id, "OpenXR enable refused (not compiled or rendering)");
  send_openxr_stats(id);
}

void cmd_openxr_views(int id, const char *) {
  DebugText t(4096);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"predicted_time\":0,\"submitted_pair_id\":0,\"submitted_guest_cycle\":0,"
        "\"submitted_predicted_time\":0,\"eyes\":[",
        id);
  for (int eye = 0; eye < 2; ++eye)
    t.add("%s{\"eye\":%d,\"position_m\":[0.000000,0.000000,0.000000],"
          "\"orientation_xyzw\":[0.000000,0.000000,0.000000,1.000000],"
          "\"fov_lrud\":[0.000000,0.000000,0.000000,0.000000],\"rotation_q12\":[4096,0,0,0,4096,0,0,0,4096],"
          "\"translation\":[0,0,0],\"projection_q16\":[0,0,0,0]}",
          eye ? "," : "", eye);
  t.close("]}");
  t.send();
}

void cmd_openxr_input(int id, const char *) {
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"sequence\":0,\"synthetic\":0,\"focused\":0,\"active\":[0,0],"
      "\"stick\":[[0.000000,0.000000],[0.000000,0.000000]],\"trigger\":[0.000000,0.000000],"
      "\"squeeze\":[0.000000,0.000000],\"trigger_active\":[0,0],\"squeeze_active\":[0,0],\"buttons\":[0,0],"
      "\"buttons_active\":[0,0],\"p1_source\":0}",
      id);
}

void cmd_openxr_hands(int id, const char *) {
  // Without a runtime the snapshot has no age and every pose is cleared.
  DebugText t(4096);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"sequence\":%llu,\"synthetic\":0,\"focused\":0,\"origin_valid\":0,"
        "\"predicted_time\":0,\"age_ms\":4294967295,\"origin_position_m\":[0.000000000,0.000000000,0.000000000],"
        "\"origin_orientation_xyzw\":[0.000000000,0.000000000,0.000000000,1.000000000],\"pose\":[",
        id, ull(s.hand_sequence));
  for (int hand = 0; hand < 2; ++hand) {
    t.add("%s[", hand ? "," : "");
    for (int pose = 0; pose < 2; ++pose)
      t.add("%s{\"active\":0,\"flags\":0,\"position_m\":[0.000000000,0.000000000,0.000000000],"
            "\"orientation_xyzw\":[0.000000000,0.000000000,0.000000000,1.000000000]}",
            pose ? "," : "");
    t.add("]");
  }
  t.close("]}");
  t.send();
}

// ---- Renderer reports -------------------------------------------------------------------------

// The OpenGL renderer's members after "ok", or the fallback when it writes
// nothing (it is not the active renderer).
void renderer_report(int id, int (*write)(char *, size_t), const char *fallback) {
  char members[kReportText] = "";
  const int n = gr_backend() == GPU_BACKEND_OPENGL ? write(members, sizeof members) : 0;
  if (n <= 0 || size_t(n) >= sizeof members) std::snprintf(members, sizeof members, "%s", fallback);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, members);
}

void cmd_frame_gen(int id, const char *) {
  renderer_report(
      id, [](char *b, size_t n) { return gl_renderer_frame_gen_json(b, int(n)); }, "\"enabled\":0");
}

void cmd_render_thread(int id, const char *) {
  renderer_report(
      id, [](char *b, size_t n) { return gl_renderer_render_thread_active() ? gl_renderer_render_thread_json(b, n) : 0; },
      "\"active\":0");
}

// ---- Frame trace ------------------------------------------------------------------------------

void cmd_frame_trace(int id, const char *line) {
  int max = json_get_int(line, "max", 240);
  if (max < 0) max = 0;
  char format[16] = "json";
  json_get_str(line, "format", format, sizeof format);
  const bool chrome = std::strcmp(format, "chrome") == 0;
  int (*const exporter)(char *, int, size_t) = chrome ? psx_frame_trace_to_chrome_json : psx_frame_trace_to_json;
  const int length = exporter(nullptr, 0, size_t(max));
  if (length <= 0) return debug_reply_error(id, "frame trace export failed");
  std::unique_ptr<char[]> trace(new (std::nothrow) char[size_t(length) + 1]);
  if (!trace) return debug_reply_error(id, "out of memory");
  exporter(trace.get(), length + 1, size_t(max));
  char escaped_format[40];
  json_escape_string(escaped_format, sizeof escaped_format, format);
  DebugText t(size_t(length) + 512);
  if (!t.ok()) return debug_reply_error(id, "out of memory");
  t.add("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"capacity\":%u,\"count\":%llu,\"dropped\":%llu,\"missing\":%llu,"
        "\"format\":\"%s\",\"max\":%d,\"trace\":",
        id, psx_frame_trace_enabled(), psx_frame_trace_capacity(), ull(psx_frame_trace_committed()),
        ull(psx_frame_trace_dropped()), ull(psx_frame_trace_missing()), escaped_format, max);
  t.add("%s", trace.get());
  t.close("}");
  t.send();
}

}  // namespace

const DebugCommandRow kDebugFramegenCommands[] = {
    {"render_pass_stats", cmd_render_pass_stats},
    {"render_pass_dump", cmd_render_pass_dump},
    {"render_pass_refuse", cmd_render_pass_refuse},
    {"stereo_stats", cmd_stereo_stats},
    {"stereo_dump", cmd_stereo_dump},
    {"openxr_stats", cmd_openxr_stats},
    {"openxr_control", cmd_openxr_control},
    {"openxr_views", cmd_openxr_views},
    {"openxr_input", cmd_openxr_input},
    {"openxr_hands", cmd_openxr_hands},
    {"frame_gen", cmd_frame_gen},
    {"render_thread", cmd_render_thread},
    {"frame_trace", cmd_frame_trace},
    {nullptr, nullptr},
};
