// tests/render/opengl/gl_shot_fixture.h — present shots as the tests take
// them: the host's shot hooks answering one requested path at a time, and
// the written PNG read back with pixels named by their window position.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "frontend/video/stb_image_static.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/present/gl_present.h"

namespace gl_shots {

struct Shot {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  // 0xRRGGBB at (x, y) from the top-left corner.
  uint32_t at(int x, int y) const {
    const uint8_t *p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

inline Shot load_png(const std::filesystem::path &path) {
  Shot s;
  int n = 0;
  unsigned char *px = stbi_load(path.string().c_str(), &s.w, &s.h, &n, 3);
  if (px) s.rgb.assign(px, px + size_t(s.w) * size_t(s.h) * 3);
  stbi_image_free(px);
  return s;
}

// The host's side of the shot hooks: the next present writes the requested
// path (once), and each shot's result is appended.
inline std::string g_shot_request;
inline std::vector<int> g_shot_results;

inline int shot_take(char *path, int capacity) {
  if (g_shot_request.empty()) return 0;
  std::snprintf(path, size_t(capacity), "%s", g_shot_request.c_str());
  g_shot_request.clear();
  return 1;
}
inline void shot_done(int ok) { g_shot_results.push_back(ok); }

// A test's shots: hooks (with the shot slots filled in) registered, no
// request or result pending, and a fresh folder named for the test.
inline std::filesystem::path shots_begin(const char *prefix, GlHostHooks hooks = GlHostHooks{}) {
  hooks.present_shot_take = shot_take;
  hooks.present_shot_done = shot_done;
  gl_renderer_set_host_hooks(&hooks);
  g_shot_request.clear();
  g_shot_results.clear();
  present_shot_reset();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    (std::string(prefix) + std::to_string(getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  return dir;
}
inline void shots_end(const std::filesystem::path &dir) {
  gl_renderer_set_host_hooks(nullptr);
  present_shot_reset();
  std::filesystem::remove_all(dir);
}

}  // namespace gl_shots
