// tests/render/opengl/gl_pass_fixture.h — what render-pass tests on the
// OpenGL renderer share: a presenter clock that moves only when it is read
// or sleeps (every present lands where its schedule puts it), flip-aware
// interpolation switched on (60 guest frames/s, 120 presents/s, render-pass
// images) and off again, and one plain pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "gpu/gpu_backend.h"
#include "render/opengl/fg/gl_interp.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_pass/gl_rp.h"

namespace gl_passes {

inline uint64_t g_now_us = 1000000;
inline uint64_t step_now() { return g_now_us += 5; }
inline uint64_t micro() { return 1000000; }
inline void step_sleep(uint64_t ns) { g_now_us += ns / 1000; }
inline constexpr GlInterpClock kStepClock = {step_now, micro, step_sleep};

// The stepping clock and interpolation from flips at 120 presents/s, with
// pass images kept from the frame shown at promotion.
inline void interpolation_on() {
  interp_set_clock(&kStepClock);
  ::testing::internal::CaptureStdout();
  gl_renderer_set_interpolation(1, 60.0, 120.0, 60.0, 2);
  gl_renderer_set_interpolation_source(1);
  ::testing::internal::GetCapturedStdout();
  gl_renderer_pass_set_flip_shown(0);
}

// Interpolation off, dumps and the forced refusal cleared, the host clock back.
inline void interpolation_off() {
  ::testing::internal::CaptureStdout();
  gl_renderer_set_interpolation(0, 60.0, 0.0, 60.0, 0);
  gl_renderer_set_interpolation_source(0);
  ::testing::internal::GetCapturedStdout();
  gl_renderer_pass_dump_arm(nullptr, 0);
  gl_renderer_pass_force_refuse(0);
  interp_set_clock(nullptr);
}

// A new guest frame of one colour over w x h at the display origin, presented.
inline void frame(uint16_t colour, int w, int h) {
  GL_BACKEND.fill_rect(0, 0, w, h, colour);
  gl_renderer_present_vram(0, 0, w, h, 0, 0);
}

// One plain pass over w x h that fills it with colour and commits at phase.
inline int pass(uint16_t colour, uint32_t phase, int open, int w, int h, int reuse = 0) {
  if (!gl_renderer_pass_begin(0, 0, w, h, open, 1, reuse)) return 0;
  GL_BACKEND.fill_rect(0, 0, w, h, colour);
  gl_renderer_pass_end(phase, 1);
  return 1;
}

}  // namespace gl_passes
