// A guest 3D program (guest/scene3d) translated and run on the execution
// core three times: precision geometry off, on, and on with CPU mode. The
// program's own results never change; the sub-pixel vertex queries the
// renderers make of its packets differ only where a vertex came from the
// GTE: exactly the console's 16.16 positions for projected vertices and
// their word copies, the offset vertices only with CPU mode, and the 2D
// ones keep their integer positions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "diag/switches.h"
#include "gte/pgxp_session.h"
#include "tests/gte/gte_test_util.h"
#include "tests/tools/guest_runner.h"

extern "C" const PsxGameDispatchLayout guest_scene3d_psx_game_layout;

// The GPU's rule (gpu/gpu_precise.cpp), in place of the execution core's
// neutral stand-in: the shadow runs while geometry correction or texture
// correction needs it.
namespace {
int g_texture_correction = 0;
}
extern "C" void gpu_pgxp_rederive_enable(void) {
  pgxp_set_enabled(g_texture_correction || gte_geometry_correction_enabled());
}
extern "C" void gpu_texture_correction_set(int on) {
  g_texture_correction = on ? 1 : 0;
  gpu_pgxp_rederive_enable();
}

namespace {

enum Kind : uint32_t { kProjected = 1, kCopied = 2, kOffset = 3, kFlat = 4 };

struct Vertex {
  uint32_t kind;
  uint32_t address, word;
  int32_t ix, iy;  // as the GPU reads the word: 11-bit signed halves
  int result;
  int32_t x16, y16;
  uint16_t z;
};

struct SceneRun {
  int32_t count = 0;
  std::vector<uint8_t> ram;
  std::vector<Vertex> vertices;
  uint32_t ctrl[32] = {};
  std::vector<int16_t> cube;  // x, y, z, pad per vertex
  std::vector<uint8_t> faces;
};

int32_t as11(uint32_t half) { return static_cast<int32_t>(half << 21) >> 21; }

SceneRun run_scene(int geometry_correction, int cpu_mode) {
  for (const char *name : {"PSX_GEOMETRY_CORRECTION", "PSX_PERSPECTIVE_TEXTURING", "PSX_PGXP_CPU_MODE",
                           "PSX_PGXP_CULLING"})
    unsetenv(name);
  psx_switch_cache_reset();
  PgxpSessionOptions options{};
  options.geometry_correction = geometry_correction;
  options.cpu_mode = cpu_mode;
  PgxpSessionResult armed{};
  psx_pgxp_session_arm(&armed, &options, nullptr);
  EXPECT_EQ(pgxp_enabled(), geometry_correction);

  SceneRun run;
  qv::testing::GuestMachine m(&guest_scene3d_psx_game_layout, QV_SCENE_EXE, QV_SCENE_ELF);
  EXPECT_TRUE(m.error().empty()) << m.error();
  EXPECT_TRUE(m.call(guest_scene3d_psx_game_layout.entry_pc)) << m.error();
  run.count = static_cast<int32_t>(m.cpu.gpr[2]);
  run.ram = m.ram();
  std::memcpy(run.ctrl, m.cpu.cop2_ctrl, sizeof run.ctrl);
  const uint32_t packets = m.sym("packets"), cube = m.sym("cube"), faces = m.sym("faces");
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t w = m.read32(cube + 4 * i);
    run.cube.push_back(static_cast<int16_t>(w));
    run.cube.push_back(static_cast<int16_t>(w >> 16));
  }
  for (uint32_t i = 0; i < 36; ++i) run.faces.push_back(static_cast<uint8_t>(m.read32(faces + (i & ~3u)) >> (8 * (i & 3))));
  for (int32_t p = 0; p < run.count; ++p) {
    const uint32_t kind = m.read32(packets + 16 * p);
    for (uint32_t k = 0; k < 3; ++k) {
      Vertex v{};
      v.kind = kind;
      v.address = packets + 16 * p + 4 + 4 * k;
      v.word = m.read32(v.address);
      v.ix = as11(v.word & 0xFFFFu);
      v.iy = as11(v.word >> 16);
      v.result = pgxp_get_precise_vertex(v.address, v.word, v.ix, v.iy, &v.x16, &v.y16, &v.z);
      run.vertices.push_back(v);
    }
  }
  return run;
}

// The console's projection of the visible faces, from the program's own
// camera registers and cube: each vertex's 16.16 screen position and depth.
struct Expected {
  int64_t xs, ys;
  uint32_t sz3, sxy;
};

std::vector<Expected> projected_vertices(const SceneRun &run) {
  const uint32_t *c = run.ctrl;
  const int64_t rt[9] = {static_cast<int16_t>(c[0]), static_cast<int16_t>(c[0] >> 16), static_cast<int16_t>(c[1]),
                         static_cast<int16_t>(c[1] >> 16), static_cast<int16_t>(c[2]), static_cast<int16_t>(c[2] >> 16),
                         static_cast<int16_t>(c[3]), static_cast<int16_t>(c[3] >> 16), static_cast<int16_t>(c[4])};
  const int64_t tr[3] = {static_cast<int32_t>(c[5]), static_cast<int32_t>(c[6]), static_cast<int32_t>(c[7])};
  const int32_t ofx = static_cast<int32_t>(c[24]), ofy = static_cast<int32_t>(c[25]);
  const uint32_t h = c[26] & 0xFFFFu;
  auto project = [&](int vertex) {
    int64_t mac[3];
    for (int i = 0; i < 3; ++i) {
      int64_t sum = tr[i] * 4096;
      for (int j = 0; j < 3; ++j) sum += rt[3 * i + j] * run.cube[4 * vertex + j];
      mac[i] = sum >> 12;
    }
    Expected e{};
    e.sz3 = static_cast<uint32_t>(gte_ref::lim(mac[2], 0, 0xFFFF));
    const uint32_t n = gte_ref::unr(h, e.sz3);
    e.xs = ofx + gte_ref::lim(mac[0], -0x8000, 0x7FFF) * n;
    e.ys = ofy + gte_ref::lim(mac[1], -0x8000, 0x7FFF) * n;
    e.sxy = gte_ref::sxy(static_cast<int32_t>(gte_ref::lim(e.xs >> 16, -0x400, 0x3FF)),
                         static_cast<int32_t>(gte_ref::lim(e.ys >> 16, -0x400, 0x3FF)));
    return e;
  };
  std::vector<Expected> out;
  for (int f = 0; f < 12; ++f) {
    Expected e[3];
    int64_t sx[3], sy[3];
    for (int k = 0; k < 3; ++k) {
      e[k] = project(run.faces[3 * f + k]);
      sx[k] = static_cast<int16_t>(e[k].sxy);
      sy[k] = static_cast<int16_t>(e[k].sxy >> 16);
    }
    const int64_t area = sx[0] * (sy[1] - sy[2]) + sx[1] * (sy[2] - sy[0]) + sx[2] * (sy[0] - sy[1]);
    if (area <= 0) continue;
    out.insert(out.end(), e, e + 3);
  }
  return out;
}

}  // namespace

TEST(PgxpGuestScene, SubPixelVerticesDifferOnlyWhereTheGteMadeThem) {
  const SceneRun off = run_scene(0, 0);
  const SceneRun on = run_scene(1, 0);
  const SceneRun cpu = run_scene(1, 1);
  ASSERT_GE(off.count, 6) << "the program's visible faces and derived packets";

  // Precision changes nothing the program computes.
  EXPECT_EQ(on.count, off.count);
  EXPECT_EQ(cpu.count, off.count);
  EXPECT_TRUE(on.ram == off.ram);
  EXPECT_TRUE(cpu.ram == off.ram);

  // The projected packets hold the console's integer positions; the
  // shadow holds the same positions with their 16 fraction bits.
  const std::vector<Expected> expected = projected_vertices(off);
  size_t projected = 0;
  for (const Vertex &v : off.vertices) projected += v.kind == kProjected;
  ASSERT_EQ(projected, expected.size());

  bool some_fraction = false;
  for (size_t i = 0; i < off.vertices.size(); ++i) {
    const Vertex &a = off.vertices[i], &b = on.vertices[i], &c = cpu.vertices[i];
    SCOPED_TRACE(testing::Message() << "vertex " << i << " kind " << a.kind);
    ASSERT_EQ(a.word, b.word);
    // Off: every vertex is the integer one.
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.x16, a.ix * 65536);
    EXPECT_EQ(a.y16, a.iy * 65536);
    EXPECT_EQ(a.z, 0);
    switch (a.kind) {
      case kProjected: {
        const Expected &e = expected[i < expected.size() ? i : 0];
        ASSERT_LT(i, expected.size()) << "the projected packets come first";
        EXPECT_EQ(a.word, e.sxy);
        for (const Vertex *v : {&b, &c}) {
          EXPECT_EQ(v->result, 2);
          EXPECT_EQ(v->x16, e.xs);
          EXPECT_EQ(v->y16, e.ys);
          EXPECT_EQ(v->z, e.sz3);
          EXPECT_EQ(v->x16 >> 16, v->ix);
          EXPECT_EQ(v->y16 >> 16, v->iy);
        }
        some_fraction |= (e.xs & 0xFFFF) != 0;
        break;
      }
      case kCopied: {
        // The outline copies the first face's words, shadows and all.
        const Vertex &source = on.vertices[i - 3 * static_cast<size_t>(off.count - 4)];
        ASSERT_EQ(source.kind, static_cast<uint32_t>(kProjected));
        EXPECT_EQ(b.word, source.word);
        EXPECT_EQ(b.result, 2);
        EXPECT_EQ(b.x16, source.x16);
        EXPECT_EQ(b.y16, source.y16);
        EXPECT_EQ(c.result, 2);
        break;
      }
      case kOffset: {
        // Moved by ADDIU: precise only while CPU mode follows arithmetic.
        const Vertex &source = cpu.vertices[3 + (i % 3)];
        EXPECT_EQ(b.result, 0);
        EXPECT_EQ(b.x16, b.ix * 65536);
        EXPECT_EQ(c.result, 2);
        EXPECT_EQ(c.x16, source.x16 + (4 << 16));
        EXPECT_EQ(c.y16, source.y16 + (4 << 16));
        break;
      }
      case kFlat:
        // Made by the CPU from integers: whatever the shadow knows of them
        // (LUI and ORI give exact halves), the position is the integer one.
        for (const Vertex *v : {&b, &c}) {
          EXPECT_EQ(v->x16, v->ix * 65536);
          EXPECT_EQ(v->y16, v->iy * 65536);
          EXPECT_EQ(v->z, 0);
        }
        break;
      default:
        ADD_FAILURE() << "unknown packet kind";
    }
  }
  EXPECT_TRUE(some_fraction) << "the scene has sub-pixel positions to show";
}
