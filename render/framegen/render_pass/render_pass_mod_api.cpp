// render/framegen/render_pass/render_pass_mod_api.cpp — the render-pass
// operations of the mod API: the status, plans, passes and frames of passes,
// the render camera inside a pass, interpreted guest spans, the netplay
// permission and the switch of frame interpolation to render-pass images.
//
// Plugins call these on the emulation thread during guest execution; each
// validates its inputs first and returns 0 (or the status) without other
// effects.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dyncode/dispatch/dirty_ram_interp.h"
#include "gte/gte.h"
#include "render/framegen/render_pass/render_pass_internal.h"
#include "runtime/include/psx_cycles.h"

namespace {
using qv::framegen::render_pass::g_rp;

constexpr uint32_t kMaxPeriod = 8, kMaxOffset = 8;
constexpr uint32_t kSpanBudget = 1000000;  // interpreted instructions
constexpr uint32_t kBlendCrossfade = 1, kBlendPassImages = 2;
constexpr unsigned kSourceFlips = 1;

// Accepts a pose only if each field in use is in range. fx and fy are tested only when projective
// is 1, m and t only when use_matrix is 1, so otherwise they may hold anything.
bool pose_valid(const GTERenderPose &v) {
  if (v.size < sizeof(GTERenderPose)) return false;
  for (const auto &row : v.rot)
    for (int32_t e : row)
      if (e < -4096 || e > 4096) return false;
  for (int32_t e : v.view)
    if (e < -65536 || e > 65536) return false;
  if (v.projective != 0 && v.projective != 1) return false;
  if (v.divisor > 0xFFFFu) return false;
  if (v.projective == 1 && (v.fx <= 0 || v.fy <= 0)) return false;
  if (v.use_matrix != 0 && v.use_matrix != 1) return false;
  if (v.use_matrix == 1) {
    for (const auto &row : v.m)
      for (double e : row)
        if (!std::isfinite(e) || std::fabs(e) > 1.001) return false;
    for (double e : v.t)
      if (!std::isfinite(e) || std::fabs(e) > 65536.0) return false;
  }
  return true;
}

// A decimal number with nothing after it; -1 otherwise.
long option_rate(const char *text) {
  if (text[0] < '0' || text[0] > '9') return -1;  // also "", "display", signs and spaces
  char *end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // strtol stops at the first character it cannot use, so "60" gives 60 while "60x" leaves end on
  // the x and gives -1.
  return *end || v < 0 ? -1 : v;
}

}  // namespace

extern "C" {

int psx_mod_render_pass_status(void) { return transaction_status(RENDER_PASS_KIND_PLAIN); }

uint32_t psx_mod_render_pass_plan(uint32_t period, uint32_t offset, uint32_t *phases, uint32_t capacity) {
  // Cleared before any check, so a plan that is refused or comes back empty cannot leave an
  // earlier plan's request for a new generation to the next pass.
  g_rp.open_generation = 0;
  if (!phases || !capacity || period < 1 || period > kMaxPeriod || offset > kMaxOffset) return 0;
  if (transaction_status(RENDER_PASS_KIND_PLAIN) != RENDER_PASS_AVAILABLE) return 0;
  uint32_t candidates = 0;
  const uint32_t n = render_pass_renderer()->plan(period, offset, phases, capacity, &candidates);
  RenderPassStats &st = g_rp.stats;
  // Candidates are counted whether or not the renderer chose phases from them.
  st.wanted += candidates;
  if (n) {
    ++g_rp.plan_serial;
    g_rp.plan_period = period;
    g_rp.open_generation = 1;
    ++st.plans;
    st.planned += n;
  } else if (candidates) {
    // Candidates without a chosen phase count as a refusal; no candidates at all is not one.
    ++st.refused;
  }
  return n;
}

int psx_mod_render_pass(CPUState *cpu, const RenderPassRequest *request, RenderPassGuestFn fn, void *user) {
  return render_transaction(cpu, request, fn, user, RENDER_PASS_MODE_PLAIN);
}

// Plans the window, then runs one pass for each phase returned, with the same rectangle and guest
// function. The result is the number of passes that committed, and 0 also stands for a bad request
// or an empty plan.
uint32_t psx_mod_render_pass_frame(CPUState *cpu, const RenderPassFrameRequest *request, RenderPassGuestFn fn,
                                   void *user) {
  // Interpolation cross-fades real frames while passes are refused or off,
  // and blends pass images otherwise; the choice is sent only on a change.
  const int status = psx_mod_render_pass_status();
  const int crossfade = status == RENDER_PASS_REFUSED || status == RENDER_PASS_DISABLED ? 1 : 0;
  // The record starts at -1, which matches neither choice, so the first frame sends its blend.
  // This comes before the request is checked, so even a refused request can switch the blend.
  if (crossfade != g_rp.crossfade) {
    g_rp.crossfade = crossfade;
    render_pass_host()->set_frame_interpolation_blend(crossfade ? kBlendCrossfade : kBlendPassImages);
  }
  if (!request || !fn || !cpu || request->size < 20 || request->period == 0 || !request->w || !request->h) return 0;
  uint32_t phases[RENDER_PASS_MAX_IMAGES - 1];
  const uint32_t n = psx_mod_render_pass_plan(request->period, request->offset, phases, RENDER_PASS_MAX_IMAGES - 1);
  uint32_t committed = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const RenderPassRequest pass = {16, phases[i], request->x, request->y, request->w, request->h};
    // A pass that fails adds 0 and does not stop the loop: three phases with the second failing
    // return 2.
    committed += uint32_t(psx_mod_render_pass(cpu, &pass, fn, user));
  }
  return committed;
}

int psx_mod_render_view(const void *view) {
  if (!g_psx_render_pass_active || !view) return 0;
  GTERenderPose pose;
  // Copying into a local means view needs no particular alignment, but it has to point at sizeof
  // pose readable bytes, as the size field is looked at only afterwards.
  std::memcpy(&pose, view, sizeof pose);
  if (!pose_valid(pose)) return 0;
  gte_render_pose_set(&pose);
  return 1;
}

// Unlike the full pose, the offset has no range check; the one condition is an active pass.
int psx_mod_render_view_offset(int32_t x, int32_t y, int32_t z) {
  if (!g_psx_render_pass_active) return 0;
  const GTERenderView view = {x, y, z};
  gte_render_view_set(&view);
  return 1;
}

int psx_mod_run_guest_span(CPUState *cpu, uint32_t start, uint32_t stop) {
  if (!g_psx_render_pass_active || !cpu) return 0;
  // Spans are counted by the interpreter's result, so a call outside a pass or without a cpu adds
  // to neither counter.
  if (dirty_ram_run_span(cpu, start, stop, kSpanBudget)) {
    ++g_rp.stats.spans;
    return 1;
  }
  ++g_rp.stats.span_failures;
  return 0;
}

int psx_mod_set_render_pass_netplay(int flag) {
  g_rp.netplay_allowed = flag != 0;
  return 1;
}

int psx_mod_set_render_pass_flip(int flag) {
  if (flag != 0 && flag != 1) return 0;
  render_pass_renderer()->set_flip_shown(flag);
  return 1;
}

// Sets source, flip, blend and rate in that order and stops at the first one refused, returning 0
// with the earlier settings left in place. An option that is absent or not a positive number does
// not stop it: rate 0 is sent.
int psx_mod_activate_render_pass_rate(const char *package, const char *feature, const char *option, int flip) {
  unsigned rate = 0;
  char value[16] = {};
  if (package && feature && option &&
      render_pass_host()->option_value(package, feature, option, value, sizeof value)) {
    const long parsed = option_rate(value);
    if (parsed > 0) rate = unsigned(parsed);
  }
  // The blend is set directly below, past this record. Forgetting the last choice makes the next
  // frame of passes send its own again; otherwise a recorded 1 with passes still refused would
  // look unchanged and the pass-image blend would stay.
  g_rp.crossfade = -1;
  const RenderPassHost &host = *render_pass_host();
  if (const int r = host.set_frame_interpolation_source(kSourceFlips); !r) return r;
  if (!psx_mod_set_render_pass_flip(flip)) return 0;
  if (!host.set_frame_interpolation_blend(kBlendPassImages)) return 0;
  return host.set_frame_interpolation(rate);
}

}  // extern "C"
