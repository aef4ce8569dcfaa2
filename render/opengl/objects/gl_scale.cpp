// render/opengl/objects/gl_scale.cpp — surface limits, budget and the scale
// plan.
#include "render/opengl/objects/gl_scale.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {
// Plain integer arithmetic turns driver limits, environment strings and a requested scale into
// surface scales and a log line. Callers fold the driver values into one edge limit, let the
// override lower it, then hand it with the byte budget to the planner, whose result the log
// function puts into words. A limit of 0 or less and a budget of 0 mean no bound throughout. The
// last functions choose which VRAM rectangles can be kept at the old scale. Nothing is stored
// between calls, so order matters only through the values passed on.
constexpr uint64_t kMiB = 1048576;
// The budget parser stops once the value passes this many MiB (16 TiB), so
// no digit string can overflow it.
constexpr uint64_t kBudgetParseStopMiB = 16777216;

bool dim_fits(int limit, uint64_t edge) { return limit <= 0 || edge <= uint64_t(limit); }
bool budget_fits(uint64_t budget, uint64_t bytes) { return budget == 0 || bytes <= budget; }
}  // namespace

int gl_dim_limit_from_driver(int max_texture, int max_renderbuffer, int max_viewport_w,
                             int max_viewport_h) {
  int limit = 0;
  // Zero and negative values count as unknown and are skipped: 16384, 8192, 32768 and 0 give 8192.
  for (int v : {max_texture, max_renderbuffer, max_viewport_w, max_viewport_h})
    if (v > 0 && (limit == 0 || v < limit)) limit = v;
  return limit;
}

int gl_dim_limit_with_override(int limit, const char *env) {
  if (!env || !*env) return limit;
  long long v = 0;
  for (const char *p = env; *p; ++p) {
    if (*p < '0' || *p > '9') return limit;
    v = v * 10 + (*p - '0');
    // Tested after each digit, so v is at most INT_MAX before the next multiplication and the long
    // long cannot overflow.
    if (v > INT_MAX) return limit;
  }
  if (v <= 0) return limit;
  return (limit <= 0 || v < limit) ? int(v) : limit;
}

uint64_t gl_budget_from_env(const char *env) {
  if (!env || !*env) return kGlDefaultBudgetBytes;
  uint64_t v = 0;
  const char *p = env;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + uint64_t(*p - '0');
    ++p;
    if (v > kBudgetParseStopMiB) break;
  }
  // Stopping early leaves p on the next digit, so an overlong number takes the default just as
  // "512MB" does. A value that passes the stop on its last digit is still accepted, and its
  // product with kMiB fits 64 bits.
  if (*p) return kGlDefaultBudgetBytes;
  return v * kMiB;
}

// Works out the full-VRAM scale first, then the window scale, then chooses between them. Request
// 32 with limit 16384 and a 2048 MiB budget: memory alone would allow 22 (1936 MiB), the edge
// allows 16, so full_scale is 16. The window fits at 32 (16384 wide, 1280 MiB), so hiw is set with
// out_scale 32 and hr_scale 1.
GlScalePlan gl_plan_scale(int request, int limit, uint64_t budget, const char *hires_env) {
  GlScalePlan plan{};
  int s = request;
  if (s > kGlScaleMax) {
    s = kGlScaleMax;
    plan.clamp_reason |= kGlClampCeiling;
  } else if (s < 1) {
    s = 1;
  }
  // Scale 1 is the floor and is accepted without a test, even when it passes the limit or the
  // budget.
  while (s > 1) {
    const bool dim_ok = dim_fits(limit, uint64_t(s) * 1024);
    const bool mem_ok = budget_fits(budget, uint64_t(s) * uint64_t(s) * kGlFullVramBytesPerScale2);
    if (dim_ok && mem_ok) break;
    // Reasons gather over all the steps tried, so both bits can be set although only one bound
    // decided the final scale.
    if (!dim_ok) plan.clamp_reason |= kGlClampTextureLimit;
    if (!mem_ok) plan.clamp_reason |= kGlClampMemoryBudget;
    --s;
  }
  plan.hr_scale = plan.out_scale = plan.full_scale = s;

  const bool forced = hires_env && hires_env[0] == '1';
  const bool allowed = !(hires_env && hires_env[0] == '0');
  if (request > 1) {
    for (int w = std::min(request, int(kGlScaleMax)); w >= 2; --w) {
      if (dim_fits(limit, uint64_t(w) * 512) && dim_fits(limit, uint64_t(w) * 320) &&
          budget_fits(budget, uint64_t(w) * uint64_t(w) * kGlWindowBytesPerScale2)) {
        plan.window_scale = w;
        break;
      }
    }
  }
  // Without "1" in the environment the window must beat the full surface; with it, any window
  // scale of 2 or more is enough.
  if (allowed && plan.window_scale >= 2 && (forced || plan.window_scale > plan.full_scale)) {
    plan.hiw = 1;
    plan.out_scale = plan.window_scale;
    plan.hr_scale = 1;
    plan.clamp_reason = plan.window_scale < request ? kGlClampTextureLimit : 0;
  }
  return plan;
}

std::string gl_scale_plan_log(const GlScalePlan &plan, int request, int limit, uint64_t budget) {
  char line[320];
  const unsigned long long mib = budget / kMiB;
  if (plan.hiw) {
    std::snprintf(line, sizeof line,
                  "quorvalen: GL internal scale %dx: the full-VRAM surface stops at %dx here (GPU max texture "
                  "%d, budget %llu MiB); keeping VRAM at 1x and the displayed area at %dx (high-resolution "
                  "window)\n",
                  request, plan.full_scale, limit, mib, plan.window_scale);
    return line;
  }
  if (request == plan.out_scale) return {};
  std::snprintf(line, sizeof line, "quorvalen: GL internal scale %dx clamped to %dx (%s%s%s; GPU max texture %d, budget %llu MiB)\n",
                request, plan.out_scale, (plan.clamp_reason & kGlClampTextureLimit) ? "texture limit " : "",
                (plan.clamp_reason & kGlClampMemoryBudget) ? "memory budget " : "",
                (plan.clamp_reason & kGlClampCeiling) ? "ceiling " : "", limit, mib);
  return line;
}

int gl_max_usable_scale(int limit, uint64_t budget) {
  int n = 1;
  for (int s = kGlScaleMax; s >= 2; --s) {
    const bool edge_fits = limit <= 0 || int64_t(1024) * s <= limit;
    const bool budget_fits = budget == 0 || uint64_t(s) * uint64_t(s) * kGlFullVramBytesPerScale2 <= budget;
    if (edge_fits && budget_fits) {
      n = s;
      break;
    }
  }
  if (limit <= 0) return budget == 0 ? kGlScaleMax : n;
  // The window needs only 512 rows per scale step against the full surface's 1024 columns: at
  // limit 16384 the full surface stops at 16 while this gives 32.
  const int rows_scale = std::min(int(kGlScaleMax), limit / 512);
  return rows_scale > n ? rows_scale : n;
}

int gl_live_scale_fit(int scale, int limit, uint64_t budget) {
  if (scale < 2) return 1;
  int n = std::min(scale, int(kGlScaleMax));
  while (n > 1 && !(dim_fits(limit, uint64_t(n) * 1024) &&
                    budget_fits(budget, uint64_t(n) * uint64_t(n) * kGlFullVramBytesPerScale2)))
    --n;
  return n;
}

namespace {
// A negative origin shortens the rectangle; an edge past VRAM cuts it.
GlDynRect clip_to_vram(GlDynRect r) {
  if (r.x < 0) {
    r.w += r.x;
    r.x = 0;
  }
  if (r.y < 0) {
    r.h += r.y;
    r.y = 0;
  }
  // A rectangle wholly outside VRAM ends with a width or height of zero or less, so callers must
  // test the size before using it.
  r.w = std::min(r.w, 1024 - r.x);
  r.h = std::min(r.h, 512 - r.y);
  return r;
}
bool fits_at(const GlDynRect &r, int scale, int limit) {
  // The sign tests come first because a negative size cast to uint64_t would become a huge edge.
  return r.w > 0 && r.h > 0 && dim_fits(limit, uint64_t(r.w) * uint64_t(scale)) &&
         dim_fits(limit, uint64_t(r.h) * uint64_t(scale));
}
}  // namespace

int gl_dyn_keep_rects(const int display[5], const int area[4], int old_scale, int limit, GlDynRect out[2]) {
  const bool area_ok = area[2] >= area[0] && area[3] >= area[1];
  const GlDynRect a{area[0], area[1], area[2] - area[0] + 1, area[3] - area[1] + 1};
  const GlDynRect d{display[1], display[2], display[3], display[4]};
  GlDynRect cand[2];
  int n = 0;
  if (display[0] || d.w == 0 || d.h == 0) {
    if (area_ok) cand[n++] = a;
  } else {
    cand[n++] = d;
    // Compared before clipping, on the rectangles as given. An area inside the display adds no
    // pixels, so it takes no second slot.
    const bool inside = a.x >= d.x && a.y >= d.y && a.x + a.w <= d.x + d.w && a.y + a.h <= d.y + d.h;
    if (area_ok && !inside) cand[n++] = a;
  }
  for (int i = 0; i < n; ++i) cand[i] = clip_to_vram(cand[i]);
  int kept = 0;
  if (n >= 1 && fits_at(cand[0], old_scale, limit)) {
    out[kept++] = cand[0];
    // The two share one scratch texture side by side, so widths add and the taller height counts:
    // 320x240 and 256x256 at scale 8 need 4608 by 2048.
    if (n == 2 && cand[1].w > 0 && cand[1].h > 0 &&
        dim_fits(limit, uint64_t(cand[0].w + cand[1].w) * uint64_t(old_scale)) &&
        dim_fits(limit, uint64_t(std::max(cand[0].h, cand[1].h)) * uint64_t(old_scale)))
      out[kept++] = cand[1];
  } else if (n == 2 && fits_at(cand[1], old_scale, limit)) {
    out[kept++] = cand[1];
  }
  return kept;
}
