#include "textures/gpu_hd_textures.h"

namespace {
struct HdTexturesState {
  const uint16_t *native_vram;  // VRAM read for texels and uploads
};
HdTexturesState s;
}  // namespace

extern "C" int gpu_hd_textures_active(void) { return 0; }
extern "C" int gpu_hd_textures_dump_enabled(void) { return 0; }
extern "C" void gpu_hd_textures_set_vram(const uint16_t *vram) { s.native_vram = vram; }
extern "C" void gpu_hd_textures_invalidate(int, int, int, int) {}
extern "C" void gpu_hd_textures_begin_upload(int, int, int, int) {}
extern "C" void gpu_hd_textures_track_upload(int, int, int, int) {}
extern "C" void gpu_hd_textures_begin_copy(int, int, int, int, int, int) {}
extern "C" void gpu_hd_textures_end_copy(void) {}
extern "C" void gpu_hd_textures_observe_draw(uint32_t, int, int, const int *, uint32_t, int) {}
extern "C" int gpu_hd_textures_residency_save(uint8_t **out, size_t *out_len) {
  if (out) *out = nullptr;
  if (out_len) *out_len = 0;
  return 0;
}
extern "C" int gpu_hd_textures_residency_load(const uint8_t *, size_t) { return 0; }
