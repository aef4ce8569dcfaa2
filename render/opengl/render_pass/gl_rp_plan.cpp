// render/opengl/render_pass/gl_rp_plan.cpp — the render-pass plan on the OpenGL
// renderer: the phases of the coming guest window from the interpolation
// schedule, under a budget of the presenter's idle time and the last
// passes' time, capped by the memory three slots of images may hold; the
// per-pass cost estimate kept for the present size; and the plan diagnosis.
//
// The presenter feeds the accumulators (its waits, its presents without
// swaps, and each source interval); every plan moves them to their "last"
// values and starts them again.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/framegen/render_pass/render_pass.h"
#include "render/opengl/dyn/gl_dyn.h"
#include "render/opengl/fg/gl_interp.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_pass/gl_rp.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"

namespace {

// Turns the ticks reported between two plans into a time budget and asks render_pass_plan_phases
// which phases fit it. The note functions add to the shared s_plan, and plan() consumes their
// sums, so a second call with no new source interval in between returns 0 phases. gl_rp_note_cost
// also feeds the cost estimate that later plans use while the view keeps its size. Times stay in
// interp_frequency() ticks until the diagnosis or gl_rp_cost_us converts them.
constexpr int kBudgetDefaultPercent = 80, kBudgetLowest = 5, kBudgetHighest = 100;
constexpr uint32_t kMaxPhases = 16;

// Owned by the emulation thread.
struct GlPassPlan {
  uint64_t idle_accum = 0, present_accum = 0, pass_accum = 0;
  uint64_t idle_last = 0, present_last = 0, pass_last = 0;
  double present_cost_ema = 0;
  uint32_t intervals = 0;
  RenderPassCost cost{};
  int cost_w = 0, cost_h = 0;
  uint64_t rewarms = 0;
  int budget_percent = -1; /* PSX_RENDER_PASS_BUDGET, read once */
  RenderPassPlanDiag diag{};
};
GlPassPlan s_plan;

// The stored -1 means not read yet. The whole string must be a number from 5 to 100: "50" gives
// 50, while "4", "101", "50x" or an empty value give 80.
int budget_percent() {
  if (s_plan.budget_percent < 0) {
    const char *v = std::getenv("PSX_RENDER_PASS_BUDGET");
    char *end = nullptr;
    const long n = v && *v ? std::strtol(v, &end, 10) : 0;
    s_plan.budget_percent = v && *v && !*end && n >= kBudgetLowest && n <= kBudgetHighest ? int(n)
                                                                                            : kBudgetDefaultPercent;
  }
  return s_plan.budget_percent;
}

// The cost history follows the present size; a new size starts it again.
bool cost_matches(const GlInterpView &v) { return s_plan.cost_w == v.w && s_plan.cost_h == v.h; }

void fill_diag(const RenderPassPlanTiming &t, double spare, uint32_t candidates, uint32_t planned) {
  RenderPassPlanDiag &d = s_plan.diag;
  // Milliseconds per tick: at 10,000,000 ticks a second the factor is 0.0001.
  const double ms = 1000.0 / double(interp_frequency());
  ++d.plans;
  d.frame = render_pass_host()->frame_count();
  d.idle_ms = double(s_plan.idle_last) * ms;
  d.present_ms = double(s_plan.present_last) * ms;
  d.prior_pass_ms = double(s_plan.pass_last) * ms;
  d.present_reserve_ms = 2.0 * s_plan.present_cost_ema * ms;
  d.spare_ms = spare * ms;
  d.frame_ms = t.window_length * ms;
  d.cost_ms = t.pass_cost * ms;
  d.budget_ms = t.budget * ms;
  d.wanted = candidates;
  d.planned = planned;
  // Counts plans that had candidates but no budget at all. Plans that return early never get here,
  // so the diagnosis keeps its previous values for them.
  if (!planned && candidates && !(t.budget > 0)) ++d.zero_credit_refusals;
}

uint32_t plan(uint32_t period, uint32_t offset, uint32_t *phases, uint32_t capacity, uint32_t *candidates_out) {
  uint32_t candidates = 0;
  if (candidates_out) *candidates_out = 0;
  // The sums move before any early return. Otherwise a refused plan would leave its ticks behind
  // and the next one would count the idle time of two windows as its own.
  s_plan.idle_last = s_plan.idle_accum, s_plan.present_last = s_plan.present_accum;
  s_plan.pass_last = s_plan.pass_accum;
  s_plan.idle_accum = s_plan.present_accum = s_plan.pass_accum = 0;
  const uint32_t intervals = s_plan.intervals;
  s_plan.intervals = 0;
  const GlInterpView v = gl_interp_view();
  const FrameInterpolationSchedule &sch = *gl_interp_schedule();
  // The negated comparisons also refuse NaN, which a plain <= 0 test would let through.
  if (gl_rp_availability(0) != 0 || !intervals || !phases || !capacity || !(sch.present_period > 0) ||
      !(sch.next_interval_start > 0))
    return 0;
  const uint32_t cap = v.w > 0 && v.h > 0 ? render_pass_image_cap(v.w, v.h) : uint32_t(RENDER_PASS_MAX_IMAGES);
  if (cap < 2) return 0;
  // Ticks per source frame. With 10,000,000 ticks a second and 50 Hz this is 200,000; period 2 and
  // offset 1 then give a window 400,000 long that starts 200,000 after next_interval_start.
  const double interval = double(interp_frequency()) / v.source_hz;
  RenderPassPlanTiming t{};
  t.next_present = sch.next_present;
  t.present_period = sch.present_period;
  t.window_start = sch.next_interval_start + double(offset) * interval;
  t.window_length = double(period) * interval;
  // A cost measured at another size says nothing about this one, so the plan runs with 0 until
  // gl_rp_note_cost has seen the new size.
  t.pass_cost = cost_matches(v) ? render_pass_cost_estimate(&s_plan.cost) : 0.0;
  // One image of the cap is kept out of the phase count, hence the refusal below 2 above. A cap of
  // 4 with room for 8 phases gives 3.
  t.max_phases = std::min({cap - 1, capacity, kMaxPhases});
  // Two average presents are held back from the measured time. Idle 120,000 plus presents 30,000
  // with an average of 20,000 leaves 110,000; a negative rest becomes 0.
  const double spare =
      std::max(0.0, double(s_plan.idle_last) + double(s_plan.present_last) - 2.0 * s_plan.present_cost_ema);
  t.budget = render_pass_budget(spare, double(s_plan.pass_last), t.window_length, budget_percent() / 100.0);
  uint32_t n = render_pass_plan_phases(&t, phases, &candidates);
  // When the cost history asks for a rewarm, the phases are planned again at cost 0, overwriting
  // the first result. The diagnosis then shows that second plan and its zero cost.
  if (candidates && cost_matches(v) && render_pass_cost_note_plan(&s_plan.cost)) {
    ++s_plan.rewarms;
    t.pass_cost = 0.0;
    n = render_pass_plan_phases(&t, phases, &candidates);
  }
  if (candidates_out) *candidates_out = candidates;
  fill_diag(t, spare, candidates, n);
  return n;
}

}  // namespace

void pass_plan_note_wait(uint64_t idle_ticks) { s_plan.idle_accum += idle_ticks; }

void pass_plan_note_present(uint64_t present_ticks) {
  s_plan.present_accum += present_ticks;
  s_plan.present_cost_ema = render_pass_ema(s_plan.present_cost_ema, double(present_ticks));
}

void pass_plan_note_interval(void) { ++s_plan.intervals; }

uint32_t gl_rp_plan(uint32_t period, uint32_t offset, uint32_t *phases, uint32_t capacity, uint32_t *candidates) {
  gl_rt_bracket("pass_plan");
  return plan(period, offset, phases, capacity, candidates);
}

int gl_rp_note_cost(double ticks) {
  gl_rt_bracket("pass_note_cost");
  const GlInterpView v = gl_interp_view();
  // The size starts as 0 by 0, so the first cost at a real size also takes this path. Resetting
  // before the add keeps the new sample from mixing with those of the old size.
  if (!cost_matches(v)) {
    s_plan.cost = RenderPassCost{};
    s_plan.cost_w = v.w;
    s_plan.cost_h = v.h;
  }
  // The last argument marks a pass during which the allocation counter moved.
  render_pass_cost_add(&s_plan.cost, ticks, gl_rp_allocs != gl_rp_allocs_begin ? 1 : 0);
  // Negative, NaN and infinite ticks count as 0 here, because converting them to an unsigned
  // integer is undefined. The cost history above still receives the raw value.
  const uint64_t whole = ticks > 0 && std::isfinite(ticks) ? uint64_t(ticks) : 0;
  s_plan.pass_accum += whole;
  return gl_dyn_note_pass(whole);
}

uint64_t gl_rp_cost_us(void) {
  const double estimate = render_pass_cost_estimate(&s_plan.cost);
  // An estimate of 20,000 ticks at 10,000,000 a second gives 2,000 microseconds.
  return estimate > 0 ? uint64_t(estimate * 1e6 / double(interp_frequency())) : 0;
}

uint64_t gl_rp_cost_rewarms(void) { return s_plan.rewarms; }

extern "C" {

uint32_t gl_renderer_pass_plan(uint32_t period, uint32_t offset, uint32_t *phases, uint32_t capacity,
                               uint32_t *candidates) {
  return gl_rp_plan(period, offset, phases, capacity, candidates);
}

int gl_renderer_pass_note_cost(double ticks) { return gl_rp_note_cost(ticks); }

void gl_renderer_pass_plan_diag(RenderPassPlanDiag *dst) {
  gl_rt_bracket("pass_plan_diag");
  if (dst) *dst = s_plan.diag;
}

}  // extern "C"
