// render/framegen/render_pass/local_view.cpp — the mod operations of local
// views.
#include "render/framegen/render_pass/local_view.h"

#include "render/framegen/render_pass/render_pass_internal.h"

namespace {
using qv::framegen::render_pass::g_rp;

int s_local_scope = 0;  // emulation thread; set only inside a local-view pass

// The sums are taken in 32 bits, so the 16-bit fields cannot wrap: x 1000 with w 24 gives 1024 and
// passes, w 25 is refused. A null request fails before any field is read.
bool request_ok(const RenderPassRequest *r) {
  return r && r->size >= 16 && uint32_t(r->x) + r->w <= 1024 && uint32_t(r->y) + r->h <= 512;
}
}  // namespace

extern "C" {

int psx_mod_render_local_view(CPUState *cpu, const RenderPassRequest *request, RenderPassGuestFn draw, void *user) {
  ++g_rp.stats.local_attempts;
  if (request_ok(request)) {
    RenderPassRequest r = *request;
    // Cleared in the copy, so the caller's request keeps its own value.
    r.alpha_q16 = 0;  // local views take no argument
    return render_transaction(cpu, &r, draw, user, RENDER_PASS_MODE_LOCAL_VIEW);
  }
  ++g_rp.stats.argument_refused;
  g_rp.attempt.status = uint32_t(psx_mod_render_local_view_status());
  g_rp.attempt.reason = "arguments";
  // Copies the attempt record as it stands, so status and reason have to be set before this call.
  qv::framegen::render_pass::keep_failure();
  return 0;
}

int psx_mod_render_local_view_status(void) { return transaction_status(RENDER_PASS_KIND_LOCAL_VIEW); }

int psx_mod_local_view_scope(void) { return s_local_scope; }

void render_local_view_set_scope(int on) { s_local_scope = on ? 1 : 0; }

}  // extern "C"
