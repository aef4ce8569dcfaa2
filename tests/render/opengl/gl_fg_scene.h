// tests/render/opengl/gl_fg_scene.h — a mesh under a known camera, drawn
// by the OpenGL renderer and recorded as a frame list the way the render
// thread records a real frame: frame generation's test and benchmark scene.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/fg/gl_fg.h"
#include "render/opengl/gl_api.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/prims/gl_prim.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/rt_backend/gl_rt.h"
#include "render/opengl/rt_exec/gl_rt_cost.h"
#include "render/opengl/wide/gl_wide.h"
#include "tests/render/framegen/fg_scene.h"

namespace fgs {

constexpr int kW = 320, kH = 240;

struct Mesh {
  std::vector<fgt::Vec> v;      // view-space vertices
  std::vector<int> tri;         // three indices per triangle
  std::vector<uint16_t> colour; // one per triangle
};

// A far backdrop of two triangles over the whole display, then a grid of
// grid x grid vertices in front of it, two flat triangles per cell.
inline Mesh mesh(fgt::Vec shift, int grid = 6) {
  const double step_x = 400.0 / (grid - 1), step_y = 300.0 / (grid - 1);
  Mesh m;
  for (const auto &c : {std::pair{-3000.0, -1200.0}, {3000.0, -1200.0}, {-3000.0, 1200.0}, {3000.0, 1200.0}})
    m.v.push_back({c.first + shift.x, c.second + shift.y, 2000.0 + shift.z});
  const int backdrop[6] = {0, 1, 2, 1, 3, 2};
  m.tri.insert(m.tri.end(), backdrop, backdrop + 6);
  m.colour.push_back(0x2108);
  m.colour.push_back(0x2108);
  for (int gy = 0; gy < grid; ++gy)
    for (int gx = 0; gx < grid; ++gx)
      m.v.push_back({-200.0 + step_x * gx + shift.x, -150.0 + step_y * gy + shift.y, 600.0 + 20 * ((gx + gy) % 3) + shift.z});
  for (int gy = 0; gy + 1 < grid; ++gy)
    for (int gx = 0; gx + 1 < grid; ++gx) {
      const int a = 4 + gy * grid + gx;
      const int quads[2][3] = {{a, a + 1, a + grid}, {a + 1, a + grid + 1, a + grid}};
      for (const auto &q : quads) {
        m.tri.insert(m.tri.end(), q, q + 3);
        const int n = int(m.colour.size());
        m.colour.push_back(uint16_t((n * 7 % 31 + 1) | (n * 13 % 31 + 1) << 5 | (n * 3 % 31 + 1) << 10));
      }
    }
  return m;
}

// Draws one triangle at sub-pixel positions as the renderer receives a
// precise triangle.
inline void draw(const float x[3], const float y[3], uint16_t colour) {
  GL_BACKEND.set_precise_triangle(1, int(std::lrint(x[0] * 65536.0)), int(std::lrint(y[0] * 65536.0)),
                                  int(std::lrint(x[1] * 65536.0)), int(std::lrint(y[1] * 65536.0)),
                                  int(std::lrint(x[2] * 65536.0)), int(std::lrint(y[2] * 65536.0)));
  glb_draw_flat_triangle(int(std::lrint(x[0])), int(std::lrint(y[0])), int(std::lrint(x[1])), int(std::lrint(y[1])),
                         int(std::lrint(x[2])), int(std::lrint(y[2])), colour);
}

inline void draw_mesh(const Mesh &m) {
  glb_fill_rect(0, 0, kW, kH, 0);
  for (size_t t = 0; t < m.colour.size(); ++t) {
    float x[3], y[3];
    for (int j = 0; j < 3; ++j) x[j] = fgt::project_x(m.v[m.tri[3 * t + j]]), y[j] = fgt::project_y(m.v[m.tri[3 * t + j]]);
    draw(x, y, m.colour[t]);
  }
  gl_flush_batches(kSitePresent);
}

// Appends one record of the given words to a list (no primitive of its own).
inline void append(FgFrameList &L, int op, const std::vector<int32_t> &words) {
  const uint32_t bytes = uint32_t(words.size() * 4);
  const uint64_t need = L.used + 8 + bytes;
  if (L.capacity < need) {
    L.data = static_cast<uint8_t *>(std::realloc(L.data, size_t(need) * 2));
    L.capacity = need * 2;
  }
  if (L.offsets_capacity <= L.count) {
    L.offsets_capacity = 2 * L.count + 16;
    L.offsets = static_cast<uint32_t *>(std::realloc(L.offsets, L.offsets_capacity * sizeof(uint32_t)));
    L.draw_map = static_cast<int32_t *>(std::realloc(L.draw_map, L.offsets_capacity * sizeof(int32_t)));
    L.draw_map_capacity = L.offsets_capacity;
  }
  const uint32_t head[2] = {uint32_t(op), bytes};
  L.offsets[L.count] = uint32_t(L.used);
  L.draw_map[L.count++] = -1;
  std::memcpy(L.data + L.used, head, 8);
  std::memcpy(L.data + L.used + 8, words.data(), bytes);
  L.used = need;
}

// A recorded list closed as a real frame of the display buffer (0, 0)
// kW x kH: drawn with the whole of VRAM as its drawing area, no offset and
// neutral modulation.
inline void close_as_shown(FgFrameList &L) {
  const int32_t state[kFgStateWords] = {0, 0, 0, 0, 0, 0, 0, 0, 128, 128, 128, 0, 0, 0, 1023, 511, 0, 0, 0, -1};
  std::memcpy(L.state, state, sizeof state);
  L.valid = 1;
  L.disp_x = L.disp_y = 0;
  L.disp_w = kW;
  L.disp_h = kH;
  L.scale = 1;
}

// The frame list a real frame of the mesh records: one flat-triangle record
// per triangle, each mapped to its traced primitive.
inline void record(FgFrameList &L, const Mesh &m) {
  fg_prims_reset(&L.prims);
  L.used = L.count = 0;
  for (size_t t = 0; t < m.colour.size(); ++t) {
    uint32_t keys[3];
    fgt::Vec v[3];
    for (int j = 0; j < 3; ++j) keys[j] = uint32_t(1 + m.tri[3 * t + j]), v[j] = m.v[m.tri[3 * t + j]];
    FgPrim p = fgt::prim(keys, v);
    p.draw = uint32_t(t);
    fg_prims_add(&L.prims, &p);
    append(L, kOpFlatTri,
           {int32_t(std::lrint(p.sx[0])), int32_t(std::lrint(p.sy[0])), int32_t(std::lrint(p.sx[1])),
            int32_t(std::lrint(p.sy[1])), int32_t(std::lrint(p.sx[2])), int32_t(std::lrint(p.sy[2])), m.colour[t]});
    L.draw_map[L.count - 1] = int32_t(t);
  }
  close_as_shown(L);
}

// The kW x kH picture of a framebuffer from column x0.
inline std::vector<uint8_t> read(unsigned fbo, int x0 = 0) {
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glReadPixels(x0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return px;
}

// Share of the reference's mesh pixels the picture reproduces (the
// backdrop, the colour of the reference's first pixel, is left out).
inline double agreement(const std::vector<uint8_t> &picture, const std::vector<uint8_t> &reference) {
  size_t mesh = 0, same = 0;
  for (size_t i = 0; i < reference.size(); i += 4) {
    if (std::memcmp(&reference[i], &reference[0], 3) == 0) continue;
    ++mesh;
    same += std::memcmp(&picture[i], &reference[i], 3) == 0;
  }
  return mesh ? double(same) / double(mesh) : 0.0;
}

// The two real frames recorded (older, newer), the newer drawn, and its
// present planned: frame generation holds the real picture back and plans
// one frame between them (refresh 120 Hz over 60 Hz flips). wide: both were
// drawn into the native-wide surface of base 0 too and the newer is
// presented from it; extra adds records to the newer frame's list.
inline void plan_pair(const Mesh &older, const Mesh &newer, int reproject, bool wide = false,
                      const std::function<void(FgFrameList &)> &extra = {}) {
  fg_lists_reset();
  record(glfg.l[1], older);
  record(glfg.l[0], newer);
  if (extra) extra(glfg.l[0]);
  for (FgFrameList *L : {&glfg.l[0], &glfg.l[1]}) {
    L->wide_w = wide ? gl_wide.w : 0;
    L->wide_off = wide ? gl_wide.off : 0;
    L->state[18] = wide ? 1 : 0;  // drawn with the wide target of base 0 current
    L->state[19] = wide ? 0 : -1;
  }
  if (wide) GL_BACKEND.wide_set_target(0);
  draw_mesh(newer);
  glfg.older = 1;
  glfg.newer = 0;
  glfg.cur = 2;
  glfg.have_last = 1;
  glfg.last_dx = 0;
  glfg.last_dy = 240;  // the other buffer was shown last: this present flips
  glfg.on = 1;
  glfg.force = 0;
  glfg.reproject = reproject;
  glfg.refresh_hz = 120.0;
  glfg.guest_hz = 60.0;
  glfg.hold_until_ns = 0;
  // The budget from a known state, not from what an earlier render thread
  // measured on a busy machine: no real-frame cost, no wait or lateness
  // still to answer, a fresh breaker, ceiling and cost model.
  s_fg_real_ema = s_fg_real_gpu_ema = 0.0;
  RenderThreadStats waits{};
  rt_get_stats(&waits);
  glfg.last_wait_ns = waits.frame_limit_wait_ns + waits.ring_full_wait_ns;
  glfg.late = 0;
  glfg.brk_method = -1;
  glfg.ceil_made = glfg.cost_made = 0;
  GlRtPresentRecord r{};
  if (wide) {
    r.args[2] = kH;  // base 0, row 0, kH rows, not smoothed
    fg_plan_present(kOpPresentWideRec, &r);
    return;
  }
  r.args[2] = kW;
  r.args[3] = kH;
  fg_plan_present(kOpPresentVramRec, &r);
}

// The planned slot generated again at exactly half of the source period; the
// tick's answer.
inline uint64_t generate_half() {
  const uint64_t now = rt_now_ns();
  glfg.pending = 1;
  glfg.k = 1;
  glfg.t0_ns = glfg.due_ns = now;
  glfg.step_ns = glfg.flip_ns / 2;
  return fg_tick(nullptr, now);
}

}  // namespace fgs
