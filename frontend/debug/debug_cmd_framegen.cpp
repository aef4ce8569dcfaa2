// The render-pass, stereo, VR and frame-generation commands: the render
// passes' statistics with the OpenGL renderer's pass support and planning
// report, the dump and refusal switches the renderer honours, the stereo
// statistics with the renderer's capture records and published pair, the
// pair dumps, the VR bridge's statistics, views, input and hand snapshot,
// the OpenGL renderer's frame-generation and render-thread reports, and the
// frame trace's export. Dump folders stay inside the current folder.
//
// The program is built without a VR runtime (OpenXR is not compiled in), so
// the VR bridge's keys answer the values of a bridge without one.
//
// Index: render passes; stereo; VR bridge; renderer reports; frame trace;
// the rows.
#include "frontend/debug/debug_commands_frontend.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_output.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "gpu/gpu_backend.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/framegen/render_pass/frame_trace.h"
#include "render/framegen/vr/vr_bridge.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/stereo/gl_stereo.h"
#include "render/opengl/stereo/gl_stereo_vr.h"

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

constexpr size_t kPathMax = 399;  // characters of a dump folder
// kReportText bounds the members a renderer report may write, kFailureText one failed attempt as
// JSON, and kStereoCaptureText the list of capture records. The stereo reply is sized from the
// last one, so the two grow together.
constexpr size_t kReportText = 4096, kFailureText = 2048, kStereoCaptureText = 32768;
// Sizes the record array in stereo_captures and is also the limit passed to the renderer when it
// fills that array.
constexpr int kStereoCaptures = 100;

// The folders the renderer's pass and stereo dumps write into, held open
// for as long as the renderer may write there (emulation thread; the arm
// takes the render thread, so the renderer never sees a folder closed).
struct DebugFramegenState {
  // The two kinds of dump hold separate folders, so arming one leaves the other's open. Assigning
  // a new folder destroys the object held before, which is why the assignment comes after the arm
  // in both dump commands.
  std::unique_ptr<qv::diag::DebugOutput> pass_folder, stereo_folder;
};
DebugFramegenState s;

// ---- Render passes ----------------------------------------------------------------------------

// What the OpenGL renderer's pass support reports beside the statistics.
struct PassSupport {
  RenderPassPresentDiag present{};
  uint64_t journaled = 0, backups_reused = 0, image_bytes = 0;
  uint32_t image_textures = 0;
};

// Collects the renderer's figures in one value before any text is written, so add_pass_counters
// only has to format them.
PassSupport read_pass_support() {
  PassSupport p;
  gl_renderer_pass_diag(&p.present);
  p.journaled = gl_renderer_pass_journaled();
  p.backups_reused = gl_renderer_pass_backups_reused();
  // One call yields two figures: the texture count as its result and their size in bytes through
  // the pointer.
  p.image_textures = gl_renderer_pass_image_textures(&p.image_bytes);
  return p;
}

// Writes a run of members that ends in a comma, without braces, so the caller has to add at least
// one more member after it. The text is split over three calls joined by &&: the first one that
// fails skips the rest and makes the result false.
bool add_pass_counters(DebugText &t, const RenderPassStats &r, const PassSupport &p) {
  const RenderPassPresentDiag &d = p.present;
  // The order of the dropped counters is fixed by position: index 0 is "spu", 1 "cd", 2 "timer", 3
  // "dma", 4 "gpu" and 5 "other". "status" and "local_status" in the third call do not come from
  // the statistics; they are asked for while the reply is being built.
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
  // Both must be unset for null. An attempt numbered 0 that carries a reason is still written out
  // as an object.
  if (!a.attempt && !a.reason) {
    std::snprintf(out, size, "null");
    return;
  }
  const RenderPassBeginDiag &g = a.begin;
  // Each escaped text is limited to 255 characters, together 765, which leaves 1,283 of the
  // caller's 2,048 bytes for the keys and numbers.
  char reason[256], greason[256], resource[256];
  json_escape_string(reason, sizeof reason, a.reason);
  json_escape_string(greason, sizeof greason, g.reason);
  json_escape_string(resource, sizeof resource, g.resource);
  // The outer members describe the attempt as it was requested; the nested "gl" object holds what
  // the renderer noted when beginning it. Both have a "reason" and a "status" of their own.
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
  // The interpreter's last span failure is kept apart from the last failed pass, so "span_fail" is
  // present even when "last_failure" is null.
  DirtyRamSpanFailure f{};
  dirty_ram_span_last_failure(&f);
  char failure[kFailureText], detail[1153];
  // This text is complete JSON, an object or null, and goes into the reply without quotes. The
  // abort detail is free text, so it is escaped here and quoted there.
  last_failure_text(failure, sizeof failure, r.last_failure);
  json_escape_string(detail, sizeof detail, r.last_abort_detail);
  DebugText t(8192);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,", id);
  // Has to be followed by another member, because the run it adds ends in a comma; "admission"
  // takes that place.
  add_pass_counters(t, r, read_pass_support());
  // The figures behind the latest planning decision: the times that went into the budget, and how
  // many passes were wanted and planned.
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
// dump writes into, kept inside the current folder and made when missing;
// null after an error reply.
std::unique_ptr<qv::diag::DebugOutput> dump_folder(int id, const char *line) {
  auto out = std::make_unique<qv::diag::DebugOutput>();
  // Each outcome other than kOpen sends its own error, so a caller that gets null has to return
  // without replying again.
  switch (out->open_arg(line, "path", nullptr, kPathMax, qv::diag::DebugOutput::kMadeFolder)) {
    case qv::diag::DebugOutput::kOpen: return out;
    case qv::diag::DebugOutput::kAbsent: debug_reply_error(id, "missing path"); break;
    // A refusal carries the helper's own message, while the default case below adds the reason to
    // a fixed text.
    case qv::diag::DebugOutput::kRefused: debug_reply_error(id, out->error()); break;
    default: debug_reply_error_reason(id, "cannot make folder", out->reason()); break;
  }
  return nullptr;
}

void cmd_render_pass_dump(int id, const char *line) {
  std::unique_ptr<qv::diag::DebugOutput> folder = dump_folder(id, line);
  if (!folder) return;
  // The count goes to the renderer and into the reply as given; unlike cmd_stereo_dump, this
  // command sets no range for it.
  const int count = json_get_int(line, "count", 1);
  // Arming comes before the assignment below: that assignment closes the folder of the previous
  // dump, and the renderer has to be pointed at the new one by then. The path stays valid through
  // the move, as moving a unique_ptr leaves the object it owns where it is.
  gl_renderer_pass_dump_arm(folder->path(), count);
  s.pass_folder = std::move(folder);  // the renderer's files go through it from now on
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d}", id, count);
}

void cmd_render_pass_refuse(int id, const char *line) {
  // A bare request switches refusal on, and "on":0 switches it off. The reply gives the state the
  // renderer returned, and a status read after the change, so it already reflects the switch.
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
  // Static to keep a hundred records off the stack. Each call overwrites them, so two calls must
  // not run at the same time.
  static StereoCaptureRecord records[kStereoCaptures];
  const int n = gl_renderer_stereo_capture_records(records, kStereoCaptures);
  for (int i = 0; i < n; ++i) {
    const StereoCaptureRecord &c = records[i];
    // Entry 0 is the left eye and entry 1 the right one, which is what the constant "left_eye" and
    // "right_eye" members tell the client.
    const GTERenderView *v = c.eye_view;
    // Records are separated by commas but get no brackets; cmd_stereo_stats puts them around the
    // finished list. The size is tested after each record, so a list that grows too long ends in a
    // refusal instead of cut JSON.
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
  // The captures are the one part whose length varies widely, so they are built first in their own
  // buffer. If they do not fit, a plain error can still be sent, as nothing of the real reply
  // exists yet.
  DebugText captures(kStereoCaptureText);
  if (!captures.ok()) return debug_reply_error(id, "oom");
  if (!stereo_captures(captures)) return debug_reply_error(id, "capture metadata response overflow");
  RenderStereoStats st{};
  render_stereo_get_stats(&st);
  StereoDiag pub{};
  // The renderer's view of the pair it holds, separate from the counters in st. The reply uses it
  // for the "published" object and also for "retained_pair_id" and "stale_frames".
  gl_renderer_stereo_diag(&pub);
  const GTERenderView *v = st.eye_view;
  // The failure texts are the renderer's: they go into the reply escaped.
  // "last_failure" is the current attempt's (a refused call sets it too),
  // "last_failed_reason" that of the last attempt that failed.
  char failure[2 * kFailureText], failed_reason[2 * kFailureText];
  json_escape_string(failure, sizeof failure, st.failure);
  json_escape_string(failed_reason, sizeof failed_reason, st.last_failure);
  // Takes the full capture list and 4,096 bytes for the members around it.
  DebugText t(kStereoCaptureText + 4096);
  if (!t.ok()) return debug_reply_error(id, "oom");
  // "retained_pair_id" is 0 unless the renderer's pair is valid, while "pair_id" under "published"
  // gives the stored number either way and has to be read with "valid". The hashes are sent as hex
  // strings because many JSON readers hold numbers as doubles, which are exact only up to 2 to the
  // power 53.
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
        failure, ull(st.failed_attempt), st.failed_eye, failed_reason, ull(pub.valid ? pub.pair_id : 0), st.shedding,
        ull(st.streak),
        st.streak_ms, ull(st.max_streak), ull(pub.stale_frames), ull(st.budget_resets), st.budget_ms,
        budget_source_name(st.budget_source), ull(st.checkpoints_full), ull(st.checkpoints_reused),
        ull(st.checkpoint_bytes), ull(st.pair_age_ms), st.last_pair_ms, st.avg_pair_ms);
  // An empty capture list gives "captures":[], so the member is an array in every reply.
  t.close("\"published\":{\"valid\":%d,\"pair_id\":%llu,\"guest_cycle\":%llu,\"width\":%d,\"height\":%d,"
          "\"staged_mask\":%d,\"mode\":%d,\"presents\":%llu},\"captures\":[%s]}",
          pub.valid, ull(pub.pair_id), ull(pub.guest_cycle), pub.eye_width, pub.eye_height, pub.staging_mask,
          pub.mode, ull(pub.presents), captures.c_str());
  t.send();
}

void cmd_stereo_dump(int id, const char *line) {
  // A refused request makes no folder: the count is checked before the
  // folder is made, once the path is known to be there.
  char given[2];
  // The two-byte buffer only serves to learn whether "path" is present; its content is not used.
  // dump_folder reads the full path from the same request later.
  if (!json_get_str(line, "path", given, sizeof given)) return debug_reply_error(id, "missing path");
  const int count = json_get_int(line, "count", 1);
  // Both ends are allowed: 1 and 100 pass, 0 and 101 are refused. The upper end equals
  // kStereoCaptures, the most records one stereo_stats reply can list.
  if (count < 1 || count > 100) return debug_reply_error(id, "count must be 1..100");
  std::unique_ptr<qv::diag::DebugOutput> folder = dump_folder(id, line);
  if (!folder) return;
  // The order is the one cmd_render_pass_dump needs: arm the renderer with the new path first,
  // then let the assignment close the earlier folder.
  gl_renderer_stereo_dump_arm(folder->path(), count);
  s.stereo_folder = std::move(folder);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d}", id, count);
}

// ---- VR bridge ----------------------------------------------------------------------------------

// The runtime's session state by its OpenXR name; "" while there is none.
const char *xr_state_name(uint32_t state) {
  static const char *const kNames[] = {"",        "idle",         "ready",   "synchronized", "visible",
                                       "focused", "stopping",     "loss_pending", "exiting"};
  // The bound comes from the table itself: 5 gives "focused", 8 gives "exiting", and 9 or more
  // gives "unknown". The argument is unsigned, so one comparison covers both ends.
  return state < sizeof kNames / sizeof kNames[0] ? kNames[state] : "unknown";
}

// Builds the full statistics reply for both openxr_stats and openxr_control, so a client reads the
// same members after changing a setting as after asking for them.
void send_openxr_stats(int id) {
  OpenXrStats st{};
  psx_openxr_stats(&st);
  // Puts a terminator into the last byte of all three texts, because the escaping below reads each
  // one up to its end.
  st.stage[sizeof st.stage - 1] = st.runtime[sizeof st.runtime - 1] = st.last_failure[sizeof st.last_failure - 1] = 0;
  // Twice the source size leaves room for every character to become a two-character escape such as
  // \" or \\.
  char stage[2 * sizeof st.stage], runtime[2 * sizeof st.runtime], failure[2 * sizeof st.last_failure], result[16] = "";
  json_escape_string(stage, sizeof stage, st.stage);
  json_escape_string(runtime, sizeof runtime, st.runtime);
  json_escape_string(failure, sizeof failure, st.last_failure);
  // "result" is a string so that it can be empty: a result of 0 before initialization is sent as
  // "", the same 0 after it as "0", and -2 as "-2" in both cases. A client can thus tell success
  // from nothing having run.
  if (st.result != 0 || st.initialized) std::snprintf(result, sizeof result, "%d", st.result);
  // The counters are widened to match %llu, and the swapchain format is signed and goes out as
  // %lld. The arguments follow the order of the keys, so a new member has to be added at the same
  // place in both lists.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"compiled\":%u,\"enabled\":%u,\"initialized\":%u,\"running\":%u,\"state\":\"%s\","
      "\"tracking\":%u,\"frame_open\":%u,\"result\":\"%s\",\"stage\":\"%s\",\"runtime\":\"%s\","
      "\"last_failure\":\"%s\",\"last_failure_result\":%d,\"view_flags\":%llu,\"waits\":%llu,\"submitted\":%llu,"
      "\"empty\":%llu,\"failures\":%llu,\"session_generation\":%llu,\"submitted_session_generation\":%llu,"
      "\"predicted_time\":%llu,\"ipd_m\":%.6f,\"origin_up_dot\":%.6f,\"origin_inversion_streak\":%u,"
      "\"origin_ambiguous\":%u,\"units_per_meter\":%.6f,\"gl_version\":%llu,\"min_gl_version\":%llu,"
      "\"max_gl_version\":%llu,\"swapchain_format\":%lld,\"submitted_layer\":%u,\"quad_submitted\":%llu,"
      "\"submitted_source\":%u,\"native_submitted\":%llu,\"submitted_native_frame\":%llu,\"quad_distance_m\":%.6f,"
      "\"quad_width_m\":%.6f,\"quad_height_m\":%.6f,\"losses\":%llu,\"submitted_surfaces\":%u,"
      "\"surface_uploads\":%llu,\"surface_failures\":%llu}",
      id, st.compiled, st.enabled, st.initialized, st.running, xr_state_name(st.state), st.tracking, st.frame_open,
      result, stage, runtime, failure, st.last_failure_result, ull(st.view_flags), ull(st.waits), ull(st.submitted),
      ull(st.empty), ull(st.failures), ull(st.session_generation), ull(st.submitted_session_generation),
      ull(st.predicted_time), double(st.ipd_m), double(st.origin_up_dot), st.origin_inversion_streak,
      st.origin_ambiguous, st.units_per_meter, ull(st.gl_version), ull(st.min_gl_version), ull(st.max_gl_version),
      static_cast<long long>(st.swapchain_format), st.submitted_layer, ull(st.quad_submitted), st.submitted_source,
      ull(st.native_submitted), ull(st.submitted_native_frame), st.quad_distance_m, st.quad_width_m,
      st.quad_height_m, ull(st.losses), st.submitted_surfaces, ull(st.surface_uploads), ull(st.surface_failures));
}

void cmd_openxr_stats(int id, const char *) { send_openxr_stats(id); }

void cmd_openxr_control(int id, const char *line) {
  // Recentering is done before the enable switch is looked at, so it has already taken effect if
  // the switch is then refused and the client gets an error.
  if (json_get_int(line, "recenter", 0) != 0) psx_mod_openxr_recenter();
  // Absent or negative leaves the setting alone; 0 and above are passed on.
  const int enable = json_get_int(line, "enable", -1);
  if (enable >= 0 && !psx_mod_openxr_enable(enable))
    return debug_reply_error(id, "OpenXR enable refused (not compiled or rendering)");
  // Read after both changes, so the reply shows their result.
  send_openxr_stats(id);
}

void cmd_openxr_views(int id, const char *) {
  OpenXrStats st{};
  // The views come out of the same statistics record as send_openxr_stats uses, so one call
  // supplies both eyes and the times they belong to.
  psx_openxr_stats(&st);
  DebugText t(4096);
  if (!t.ok()) return debug_reply_error(id, "oom");
  // The plain "predicted_time" is the bridge's current one. The members starting with "submitted"
  // describe the last pair handed over, so the two times can differ.
  t.add("{\"id\":%d,\"ok\":true,\"predicted_time\":%llu,\"submitted_pair_id\":%llu,\"submitted_guest_cycle\":%llu,"
        "\"submitted_predicted_time\":%llu,\"eyes\":[",
        id, ull(st.predicted_time), ull(st.submitted_pair_id), ull(st.submitted_guest_cycle),
        ull(st.submitted_predicted_time));
  for (int eye = 0; eye < 2; ++eye) {
    const float *p = st.eye_position[eye], *o = st.eye_orientation[eye], *f = st.eye_fov[eye];
    // The tracked pose in floats and the render pose in integers are sent side by side for
    // comparison. The rotation is listed row by row, and its q12 form has 4096 for 1.0; the
    // projection's q16 form has 65536 for 1.0.
    const GTERenderPose &r = st.eye_render_pose[eye];
    // The array separator is written ahead of the second eye, so no comma is left after the last
    // one.
    t.add("%s{\"eye\":%d,\"position_m\":[%.6f,%.6f,%.6f],\"orientation_xyzw\":[%.6f,%.6f,%.6f,%.6f],"
          "\"fov_lrud\":[%.6f,%.6f,%.6f,%.6f],\"rotation_q12\":[%d,%d,%d,%d,%d,%d,%d,%d,%d],"
          "\"translation\":[%d,%d,%d],\"projection_q16\":[%d,%d,%d,%d]}",
          eye ? "," : "", eye, double(p[0]), double(p[1]), double(p[2]), double(o[0]), double(o[1]), double(o[2]),
          double(o[3]), double(f[0]), double(f[1]), double(f[2]), double(f[3]), r.rot[0][0], r.rot[0][1],
          r.rot[0][2], r.rot[1][0], r.rot[1][1], r.rot[1][2], r.rot[2][0], r.rot[2][1], r.rot[2][2], r.view[0],
          r.view[1], r.view[2], r.fx, r.fy, r.ox, r.oy);
  }
  t.close("]}");
  t.send();
}

void cmd_openxr_input(int id, const char *) {
  // Starts as all zeros, so input the snapshot call does not fill in reads as inactive and
  // centred.
  OpenXrInput in{};
  psx_openxr_input_snapshot(&in);
  // Port 1's pad takes nothing from the VR controllers in this build.
  const int p1_source = 0;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"sequence\":%llu,\"synthetic\":%u,\"focused\":%u,\"active\":[%u,%u],"
      "\"stick\":[[%.6f,%.6f],[%.6f,%.6f]],\"trigger\":[%.6f,%.6f],\"squeeze\":[%.6f,%.6f],"
      "\"trigger_active\":[%u,%u],\"squeeze_active\":[%u,%u],\"buttons\":[%u,%u],\"buttons_active\":[%u,%u],"
      "\"p1_source\":%d}",
      id, ull(in.sequence), in.synthetic, in.focused, in.active[0], in.active[1], double(in.stick[0][0]),
      double(in.stick[0][1]), double(in.stick[1][0]), double(in.stick[1][1]), double(in.trigger[0]),
      double(in.trigger[1]), double(in.squeeze[0]), double(in.squeeze[1]), in.trigger_active[0],
      in.trigger_active[1], in.squeeze_active[0], in.squeeze_active[1], in.buttons[0], in.buttons[1],
      in.buttons_active[0], in.buttons_active[1], p1_source);
}

void cmd_openxr_hands(int id, const char *) {
  OpenXrHands h{};
  h.size = sizeof h;  // 240: the record the bridge expects
  // Without a snapshot the client gets an error here, not a reply full of zero poses that would
  // look like real ones.
  if (!psx_openxr_hands(&h)) return debug_reply_error(id, "hand snapshot unavailable");
  DebugText t(4096);
  if (!t.ok()) return debug_reply_error(id, "oom");
  // Opens the "pose" array that the loops below fill. The age is narrowed to 32 bits to match its
  // %u.
  t.add("{\"id\":%d,\"ok\":true,\"sequence\":%llu,\"synthetic\":%u,\"focused\":%u,\"origin_valid\":%u,"
        "\"predicted_time\":%llu,\"age_ms\":%u,\"origin_position_m\":[%.9f,%.9f,%.9f],"
        "\"origin_orientation_xyzw\":[%.9f,%.9f,%.9f,%.9f],\"pose\":[",
        id, ull(h.sequence), h.synthetic, h.focused, h.origin_valid, ull(h.predicted_time), uint32_t(h.age_ms),
        h.origin_position[0], h.origin_position[1], h.origin_position[2], h.origin_orientation[0],
        h.origin_orientation[1], h.origin_orientation[2], h.origin_orientation[3]);
  // The result is an array of two hands, each an array of two poses, so a client reads
  // pose[hand][pose].
  for (int hand = 0; hand < 2; ++hand) {
    t.add("%s[", hand ? "," : "");
    for (int pose = 0; pose < 2; ++pose) {
      // The record keeps its four poses in one flat array with the hand as the slower index: hand
      // 1 with pose 0 is entry 2, and hand 1 with pose 1 is entry 3.
      const OpenXrHandPose &p = h.poses[2 * hand + pose];
      t.add("%s{\"active\":%u,\"flags\":%u,\"position_m\":[%.9f,%.9f,%.9f],\"orientation_xyzw\":[%.9f,%.9f,%.9f,%.9f]}",
            pose ? "," : "", p.active, p.flags, double(p.position[0]), double(p.position[1]), double(p.position[2]),
            double(p.orientation[0]), double(p.orientation[1]), double(p.orientation[2]), double(p.orientation[3]));
    }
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
  // The backend is tested before the writer is called, so the OpenGL report functions are not
  // entered while another renderer is active.
  const int n = gr_backend() == GPU_BACKEND_OPENGL ? write(members, sizeof members) : 0;
  // Follows the snprintf convention, in which a result as large as the buffer means cut text.
  // 4,095 characters still fit; from 4,096 on the whole report gives way to the fallback, as half
  // a list of members would break the reply.
  if (n <= 0 || size_t(n) >= sizeof members) std::snprintf(members, sizeof members, "%s", fallback);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, members);
}

// The lambda captures nothing, so it converts to the plain function pointer renderer_report takes.
// It is there because the report function wants its size as an int.
void cmd_frame_gen(int id, const char *) {
  renderer_report(
      id, [](char *b, size_t n) { return gl_renderer_frame_gen_json(b, int(n)); }, "\"enabled\":0");
}

// Returning 0 while the render thread is not running leads to the fallback, so "active":0 covers
// both that case and a different renderer.
void cmd_render_thread(int id, const char *) {
  renderer_report(
      id, [](char *b, size_t n) { return gl_renderer_render_thread_active() ? gl_renderer_render_thread_json(b, n) : 0; },
      "\"active\":0");
}

// ---- Frame trace ------------------------------------------------------------------------------

void cmd_frame_trace(int id, const char *line) {
  int max = json_get_int(line, "max", 240);
  // Has to happen before the conversion to size_t, which would turn -1 into the largest possible
  // count.
  if (max < 0) max = 0;
  // The preset stands when the request has no "format". A longer name is limited to 15 characters
  // by the buffer.
  char format[16] = "json";
  json_get_str(line, "format", format, sizeof format);
  // Just the exact word "chrome" selects the other exporter. Other names get the plain JSON
  // export, though the reply repeats the name that was asked for.
  const bool chrome = std::strcmp(format, "chrome") == 0;
  int (*const exporter)(char *, int, size_t) = chrome ? psx_frame_trace_to_chrome_json : psx_frame_trace_to_json;
  // The first of two passes: with no buffer the exporter reports the length it needs. A result of
  // 0 or less is treated as failure, since even an empty trace takes some characters as JSON.
  const int length = exporter(nullptr, 0, size_t(max));
  if (length <= 0) return debug_reply_error(id, "frame trace export failed");
  // One byte more than the measured length, for the terminator; the second pass is told the same
  // size.
  std::unique_ptr<char[]> trace(new (std::nothrow) char[size_t(length) + 1]);
  if (!trace) return debug_reply_error(id, "out of memory");
  exporter(trace.get(), length + 1, size_t(max));
  char escaped_format[40];
  json_escape_string(escaped_format, sizeof escaped_format, format);
  // The trace itself plus 512 bytes for the members in front of it and the closing brace.
  DebugText t(size_t(length) + 512);
  if (!t.ok()) return debug_reply_error(id, "out of memory");
  t.add("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"capacity\":%u,\"count\":%llu,\"dropped\":%llu,\"missing\":%llu,"
        "\"format\":\"%s\",\"max\":%d,\"trace\":",
        id, psx_frame_trace_enabled(), psx_frame_trace_capacity(), ull(psx_frame_trace_committed()),
        ull(psx_frame_trace_dropped()), ull(psx_frame_trace_missing()), escaped_format, max);
  // Passed as an argument and not as the format, so a percent sign inside the trace is copied as
  // it is.
  t.add("%s", trace.get());
  t.close("}");
  t.send();
}

}  // namespace

// Ends with a null row, as kDebugExecCommands does, so a new command has to be placed before it.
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
