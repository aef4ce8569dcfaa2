// runtime/hooks/render_pass_hooks.cpp — the registered hooks of the render-pass
// machinery (psx_render_pass.h).
#include "runtime/include/psx_render_pass.h"

#include "runtime/hooks/hook_table.h"

using qv::hooks::hook_take;

namespace {
int read_allowed(uint32_t, int) { return 1; }
int store_dropped(const RenderPassStoreTarget *, uint32_t, uint32_t, uint32_t) { return RENDER_PASS_DROP_OTHER; }

constexpr PsxRenderPassHooks kNeutral = {
    .render_pass_mmio_read_allowed = read_allowed,
    .render_pass_store_to = store_dropped,
};
}  // namespace

extern "C" {
PsxRenderPassHooks g_psx_render_pass_hooks = kNeutral;

void psx_render_pass_register(const PsxRenderPassHooks *hooks) {
  const PsxRenderPassHooks h = hooks ? *hooks : PsxRenderPassHooks{};
  hook_take(g_psx_render_pass_hooks.render_pass_mmio_read_allowed, h.render_pass_mmio_read_allowed,
            kNeutral.render_pass_mmio_read_allowed);
  hook_take(g_psx_render_pass_hooks.render_pass_store_to, h.render_pass_store_to, kNeutral.render_pass_store_to);
}
}
