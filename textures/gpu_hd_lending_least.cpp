// textures/gpu_hd_lending_least.cpp — lending replacement images to the
// OpenGL renderer, in its least form: decoding and preloading are not here
// yet, so no image is ever ready and every draw stays native; the renderer's
// notes are counted.
#include <cstring>

#include "textures/gpu_hd_image.h"

namespace {
struct HdLendingCounters {
  unsigned long long applied, gl_inserted, gl_evicted;
};
HdLendingCounters s_hd_lending = {};
}  // namespace

extern "C" int gpu_hd_textures_acquire_gl_draw(uint16_t, uint16_t, uint16_t, const int *, uint32_t, int,
                                               GpuHdTextureImage *) {
  return 0;
}
extern "C" void gpu_hd_textures_release_image(GpuHdTextureImage *image) {
  if (image) std::memset(image, 0, sizeof *image);
}
extern "C" void gpu_hd_textures_note_applied(void) { ++s_hd_lending.applied; }
extern "C" void gpu_hd_textures_note_gl_cache(int evicted) {
  if (evicted)
    ++s_hd_lending.gl_evicted;
  else
    ++s_hd_lending.gl_inserted;
}
