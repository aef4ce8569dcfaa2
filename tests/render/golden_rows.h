// tests/render/golden_rows.h — the GPU's golden scenes and the pictures of
// the guest programs as GP0 command streams, which every renderer draws
// through the GPU's command decoder and compares with the software
// rasteriser: one row per picture, with the allowance each renderer needs
// and why.
#pragma once

#include "tests/render/opengl/gl_scene_fixture_compare.h"

namespace golden {

struct Row {
  const char *name;
  void (*draw)();
  VramAllowance gl;
  const char *gl_why;
  VramAllowance vk = {0, 0};
  const char *vk_why = "";
};

extern const Row kRows[];
extern const int kRowCount;

}  // namespace golden
