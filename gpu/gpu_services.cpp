// gpu/gpu_services.cpp — the registered services of the layers above the GPU
// (gpu_services.h).
#include "gpu/gpu_services.h"

namespace {
const GpuRenderBackend *no_backend() { return nullptr; }
int no() { return 0; }
void nothing(int) {}
int only_bank_zero(uint32_t bank) { return bank == 0 ? 1 : 0; }
void no_fg_source(const uint32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *) {}
void no_vram(const uint16_t *) {}
void no_box(int, int, int, int) {}
void no_copy(int, int, int, int, int, int) {}
void no_end() {}
void no_observe(uint32_t, int, int, const int *, uint32_t, int) {}
uint16_t no_bank(uint32_t, const uint32_t *, uint32_t) { return 0; }
// Leaves both output arrays unwritten, so the caller must test the result before reading them.
int no_precision(uint32_t, float *, float *) { return 0; }
void no_projected(const GpuProjectedVertex *, int, int, int, int, int, int) {}

// The entries are positional and must follow the field order of GpuServices. Neighbours often
// share a signature, so a swapped pair would still compile, and an entry left off the end would
// become a null pointer.
constexpr GpuServices kNeutral = {
    no_backend, no_backend, no,     nothing, no,      only_bank_zero, no,           no_fg_source,
    no,         no,         no_vram, no_box, no_box,  no_box,         no_copy,      no_end,
    no_observe, no_bank,    no_precision, no_box, no,         no_projected, only_bank_zero};

template <typename Fn>
void take(Fn &slot, Fn hook) {
  if (hook) slot = hook;
}
}  // namespace

extern "C" {
// Initialised from a constant, so the table is filled before any static initialiser runs and a
// registration made by one is not overwritten.
GpuServices g_gpu_services = kNeutral;

// Merges into the current table, so several layers can each register their part; for the same slot
// the last non-null hook wins. A new field needs a line here as well as a neutral entry, or its
// hook is silently ignored.
void gpu_services_register(const GpuServices *s) {
  if (!s) return;
  GpuServices &g = g_gpu_services;
  take(g.gl_backend, s->gl_backend);
  take(g.vk_backend, s->vk_backend);
  take(g.gl_pgxp_render_wanted, s->gl_pgxp_render_wanted);
  take(g.gl_note_wide_triangle_recovery, s->gl_note_wide_triangle_recovery);
  take(g.gl_texture_banks_supported, s->gl_texture_banks_supported);
  take(g.gl_select_texture_bank, s->gl_select_texture_bank);
  take(g.gl_frame_generation, s->gl_frame_generation);
  take(g.gl_fg_source, s->gl_fg_source);
  take(g.hd_active, s->hd_active);
  take(g.hd_dump_enabled, s->hd_dump_enabled);
  take(g.hd_set_vram, s->hd_set_vram);
  take(g.hd_invalidate, s->hd_invalidate);
  take(g.hd_begin_upload, s->hd_begin_upload);
  take(g.hd_track_upload, s->hd_track_upload);
  take(g.hd_begin_copy, s->hd_begin_copy);
  take(g.hd_end_copy, s->hd_end_copy);
  take(g.hd_observe_draw, s->hd_observe_draw);
  take(g.packet_bank, s->packet_bank);
  take(g.packet_precision, s->packet_precision);
  take(g.text_vram_upload, s->text_vram_upload);
  take(g.gl_projective_supported, s->gl_projective_supported);
  take(g.gl_draw_projected_triangle, s->gl_draw_projected_triangle);
  take(g.gl_select_texture_bank_live_clut, s->gl_select_texture_bank_live_clut);
}

// The only way back to a neutral entry, since registering null keeps the old hook.
void gpu_services_reset(void) { g_gpu_services = kNeutral; }
}
