// Precise and perspective set-up of each triangle, as the calls that reach
// the backend: texture-correction weights from the stored depths, the
// recovery of vertices the game clamped at the screen edge in native-wide
// drawing, and the choice of each vertex's frame-generation source.
#include <cstdint>
#include <vector>

#include "gpu/gpu_backend.h"
#include "gpu/gpu_precision.h"
#include "gpu/gpu_services.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gte/gte.h"
#include "gte/pgxp.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/gpu/recording_backend.h"

extern int s_native_wide_projection_correction;
extern uint64_t s_native_wide_projection_vertices;

namespace precise_test {
namespace {

using Precise = RecorderTest;

// Word i of a packet goes with kSource + 4 * i, so a vertex has to be stored at the address
// matching its position in the packet.
constexpr uint32_t kSource = 0x80010000u;

// Each coordinate keeps 11 bits, so -1 becomes 0x7FF. The largest positive value in that signed
// range is 1023, the clamp the second test works with.
uint32_t vtx(int x, int y) { return (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16; }

// The precision store learns that word, written at address, is the vertex
// (x16, y16) (16.16) at depth z.
void store_vertex(uint32_t address, uint32_t word, int32_t x16, int32_t y16, uint16_t z) {
  // GTE data register 14 is SXY2, the newest entry of the screen-coordinate FIFO, so the push has
  // to come before the store.
  pgxp_gte_push_sxy(x16, y16, z, word);
  pgxp_store_gte_reg(address, 14);
}

void draw_from_source(const std::vector<uint32_t> &words) {
  gpu_set_gp0_source(kSource);
  for (uint32_t w : words) gpu_write_gp0(w);
  // Replaces the address once the packet is out, so that words sent later through gp0() do not go
  // under kSource.
  gpu_set_gp0_source(0xFFFFFFFFu);
}

// Scope guard for the precision store. The destructor also runs when an ASSERT leaves the test
// early, and clearing at both ends keeps vertices of one test out of the next.
class PrecisionOn {
 public:
  PrecisionOn() {
    pgxp_set_enabled(1);
    pgxp_invalidate_all();
  }
  ~PrecisionOn() {
    pgxp_invalidate_all();
    pgxp_set_enabled(0);
  }
};

TEST_F(Precise, TextureCorrectionWeighsEachVertexByItsReciprocalDepth) {
  struct Case {
    const char *what;
    uint16_t z[3];  // 0: no depth stored for that vertex
    std::vector<int64_t> perspective;  // the last call: enable, then weights x 1000
    int no_depth;                      // misses counted
  };
  // A weight is the smallest depth divided by the vertex's own: 100/200 gives 500 and 100/400
  // gives 250 in thousandths.
  const Case kCases[] = {
      {"depths 100, 200, 400", {100, 200, 400}, {1, 1000, 500, 250}, 0},
      {"the nearest vertex weighs 1 wherever it is", {400, 100, 200}, {1, 250, 1000, 500}, 0},
      {"the third vertex has no depth: off, one miss", {100, 200, 0}, {0, 0, 0, 0}, 1},
  };
  PrecisionOn precision;
  gpu_texture_correction_set(1);
  const std::vector<uint32_t> tri = {0x24808080u, vtx(0, 0), 0, vtx(40, 0), 40, vtx(0, 40), 40u << 8};
  for (const Case &c : kCases) {
    pgxp_invalidate_all();
    // Vertices are words 1, 3 and 5, each followed by its texture word, hence the step of two. A
    // depth of 0 stores nothing, so that address stays empty after the invalidation above.
    for (int k = 0; k < 3; k++)
      if (c.z[k]) store_vertex(kSource + 4u * (uint32_t)(1 + 2 * k), tri[1 + 2 * k], 0, 0, c.z[k]);
    uint64_t before[5], after[5];
    gpu_texture_correction_stats(&before[0], &before[1], &before[2], &before[3], &before[4]);
    g_calls.clear();
    draw_from_source(tri);
    gpu_texture_correction_stats(&after[0], &after[1], &after[2], &after[3], &after[4]);
    const std::vector<RecordedCall> calls = calls_of("set_perspective_triangle");
    ASSERT_FALSE(calls.empty()) << c.what;
    EXPECT_EQ(calls.back().args, c.perspective) << c.what;
    EXPECT_EQ(after[4] - before[4], (uint64_t)c.no_depth) << c.what;
  }
  gpu_texture_correction_set(0);
}

// In native-wide drawing with projection correction on, a vertex the game
// clamped at x 1023 takes the precise x the store holds (1100.5 here) when
// the store confirms it: same y, a depth, beyond the clamp.
TEST_F(Precise, ClampedVerticesTakeTheirStoredXBack) {
  struct Case {
    const char *what;
    int32_t stored_x16;
    uint16_t z;
    bool recovered;
  };
  const Case kCases[] = {
      {"1100.5 beyond the clamp", 1100 * 65536 + 32768, 100, true},
      {"no depth: not confirmed", 1100 * 65536 + 32768, 0, false},
      {"inside the screen: not a clamp", 1000 * 65536, 100, false},
  };
  PrecisionOn precision;
  GpuServices gl{};
  // The recorder is registered as the OpenGL backend before that backend is selected, so the calls
  // still land in g_calls.
  gl.gl_backend = recorder_backend_get;
  gpu_services_register(&gl);
  gr_set_backend(GPU_BACKEND_OPENGL);
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_full_2d(1);
  s_native_wide_projection_correction = 1;
  open_draw_area();
  const std::vector<uint32_t> tri = {0x200000FFu, vtx(1000, 10), vtx(1023, 10), vtx(1000, 50)};
  for (const Case &c : kCases) {
    pgxp_invalidate_all();
    // Word 2 is the corner at x 1023, so its address is kSource + 8. The other two corners have no
    // entry and are expected at their integer positions.
    store_vertex(kSource + 8u, tri[2], c.stored_x16, 10 * 65536, c.z);
    const uint64_t before = s_native_wide_projection_vertices;
    g_calls.clear();
    draw_from_source(tri);
    const std::vector<RecordedCall> calls = calls_of("set_precise_triangle");
    ASSERT_EQ(calls.size(), 1u) << c.what;
    if (c.recovered) {
      // The arguments are an enable flag, then x and y of the three corners in 16.16; 1100.5 is
      // 72122368.
      EXPECT_EQ(calls[0].args, (std::vector<int64_t>{1, 1000 * 65536, 10 * 65536, c.stored_x16, 10 * 65536,
                                                     1000 * 65536, 50 * 65536}))
          << c.what;
    } else {
      EXPECT_EQ(calls[0].args[0], 0) << c.what;
    }
    EXPECT_EQ(s_native_wide_projection_vertices - before, c.recovered ? 1u : 0u) << c.what;
  }
  s_native_wide_projection_correction = 0;
  gpu_ws_set_full_2d(0);
  gpu_ws_configure(4, 3, 0, 0, 0);
  gr_set_backend(GPU_BACKEND_VULKAN);
}

TEST(PreciseFrameGeneration, EachVertexTakesOneSource) {
  auto src = [](uint32_t id, int32_t z) {
    GTEFgSource s{};
    s.source = id;
    s.view_z = z;
    return s;
  };
  struct Case {
    const char *what;
    int count[3];
    GTEFgSource cand[3][2];
    int choice[3];
  };
  // In the second case the reference z is 500: 480 is 20 away and 100 is 400 away, so candidate 1
  // wins. In the last, vertex 2 measures from vertex 0's z 0 and takes 5; measured from vertex 1's
  // resolved 900 it would take 950.
  const Case kCases[] = {
      {"vertex 0's second candidate shares vertex 1's identifier, though its first is nearer in z",
       {2, 1, 0},
       {{src(5, 100), src(7, 900)}, {src(7, 100), {}}, {}},
       {1, 0, -1}},
      {"no identifier matches: the z nearer to the first unambiguous vertex's",
       {1, 2, 1},
       {{src(1, 500), {}}, {src(8, 100), src(9, 480)}, {src(2, 0), {}}},
       {0, 1, 0}},
      {"equally near: candidate 0", {1, 2, 0}, {{src(1, 500), {}}, {src(8, 400), src(9, 600)}, {}}, {0, 0, -1}},
      {"all three ambiguous: all unknown",
       {2, 2, 2},
       {{src(1, 1), src(2, 2)}, {src(1, 1), src(2, 2)}, {src(1, 1), src(2, 2)}},
       {-1, -1, -1}},
      {"a resolved vertex is no reference for another",
       {1, 2, 2},
       {{src(4, 0), {}}, {src(6, 10), src(4, 900)}, {src(6, 950), src(3, 5)}},
       {0, 1, 1}},
  };
  for (const Case &c : kCases) {
    // Starts at 9, which no case expects, so an entry left unwritten fails.
    int choice[3] = {9, 9, 9};
    gpu_fg_choose_sources(c.count, c.cand, choice);
    for (int k = 0; k < 3; k++) EXPECT_EQ(choice[k], c.choice[k]) << c.what << ", vertex " << k;
  }
}

}  // namespace
}  // namespace precise_test
