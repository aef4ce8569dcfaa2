// tests/render/scene_rows.h — the command streams every renderer's
// comparison with the software rasteriser draws through its backend table:
// one row per scene, with the allowance each renderer needs and why.
#pragma once

#include <cstdint>

#include "gpu/gpu_backend.h"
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

}  // namespace scenes
