// tests/render/scene_rows.h — the command streams every renderer's
// comparison with the software rasteriser draws through its backend table:
// one row per scene, with the allowance each renderer needs and why.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "gpu/gpu_backend.h"
#include "gpu/sw/sw_raster.h"
#include "tests/render/opengl/gl_scene_fixture_compare.h"

namespace scenes {

using Backend = const GpuRenderBackend &;

struct Scene {
  const char *name;
  void (*draw)(Backend);
  VramAllowance gl;
  const char *gl_why;  // for every non-zero allowance
  VramAllowance vk = {0, 0};
  const char *vk_why = "";
};

extern const Scene kScenes[];
extern const int kSceneCount;

// A w x h block of f(column, row) through the backend's CPU-to-VRAM transfer.
void upload(Backend b, int x, int y, int w, int h, const std::function<uint16_t(int, int)> &f);

// The software rasteriser's VRAM after draw(SW_BACKEND).
template <class Draw>
std::vector<uint16_t> software(Draw &&draw) {
  std::vector<uint16_t> v(1024 * 512, 0);
  SW_BACKEND.set_scale(1);
  SW_BACKEND.init(v.data());
  sw_set_faithful_authority(0);
  draw(SW_BACKEND);
  return v;
}

}  // namespace scenes
