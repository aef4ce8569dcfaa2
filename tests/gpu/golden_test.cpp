// Golden scenes: GP0 command streams that exercise decoding and the
// software rasteriser together, pinned by the CRC-32 of the whole VRAM.
// A mismatch writes the scene as a PNG next to the test's temporary files
// so it can be looked at.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gpu/sw/sw_raster.h"
#include "tests/gpu/golden_scenes.h"
#include "tests/gpu/gpu_fixture.h"

namespace {
using Golden = GpuTest;

struct Scene {
  const char *name;
  void (*draw)();
  uint32_t crc;
};

void check(const Scene &s) {
  s.draw();
  const uint32_t crc = vram_crc32();
  if (crc != s.crc) {
    const std::string path = ::testing::TempDir() + "gpu_golden_" + s.name + ".png";
    vram_png(path.c_str(), 0, 0, 1024, 512);
    vram_png((path + ".screen.png").c_str(), 0, 0, 320, 240, 3);
    ADD_FAILURE() << s.name << ": VRAM CRC 0x" << std::hex << crc << " (expected 0x" << s.crc << "), picture in "
                  << path;
  }
}

const Scene kScenes[] = {
    {"shading", golden_scene_shading, 0x8BADBA3Du},
    {"textures", golden_scene_textures, 0x7BCE5E07u},
    {"vram_ops", golden_scene_vram_ops, 0x0A9B2F9Au},
    {"filtered", golden_scene_filtered, 0x10FF2FAEu},
};

TEST_F(Golden, Scenes) {
  for (const Scene &s : kScenes) {
    gpu_init();
    check(s);
  }
}

TEST_F(Golden, InternalResolutionLeavesNativeVramUnchanged) {
  for (const Scene &s : kScenes) {
    gpu_init();
    sw_renderer_set_scale(2);
    gpu_init();
    check(s);
    sw_renderer_set_scale(1);
  }
}
}  // namespace
