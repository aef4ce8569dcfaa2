// Frame generation's hooks in the render thread's executor, driven by the
// test's own frame generation (a fake operation table): the capture format,
// which displayed buffer a record belongs to, the triangle table with its
// source match and depths, and the order of the planner's decisions.
// Without a context, a present the planner lets through draws nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/opengl/gl_coherence.h"
#include "render/opengl/gl_fg.h"
#include "render/opengl/gl_rt.h"

namespace {

struct FakeGen {
  int opened = 0, rotated = 0, ticks = 0, breaker_inits = 0, trips = 0;
  int breaker = 1;       // what breaker_open answers
  int plan = 2;          // what plan answers
  int fit = 1;           // what cam_fit answers
  int slots = 3;
  double breaker_a = 0;  // first argument of the last breaker_init
};
FakeGen *fake = nullptr;

void list_open() {
  ++fake->opened;
  glfg.cur = (glfg.cur + 1) % kFgLists;
  glfg.l[glfg.cur].used = 0;
  glfg.l[glfg.cur].count = 0;
}
void rotate() {
  ++fake->rotated;
  glfg.l[glfg.cur].valid = 1;
  glfg.older = glfg.newer;
  glfg.newer = glfg.cur;
  glfg.cur = (glfg.cur + 1) % kFgLists;
  glfg.l[glfg.cur].used = 0;
  glfg.l[glfg.cur].count = 0;
}
int slots(double, double) { return fake->slots; }
int plan(double, double, double, double, double, int) { return fake->plan; }
double step_s(double period, double, int n) { return period / (n + 1); }
void breaker_init(double a, double, double) {
  ++fake->breaker_inits;
  fake->breaker_a = a;
}
int breaker_open(double) { return fake->breaker; }
void trip(const char *) { ++fake->trips; }
int cam_fit(const GlFgList *, const GlFgList *, const char **why) {
  if (!fake->fit) *why = "camera passes through geometry";
  return fake->fit;
}
uint64_t tick(uint64_t now) {
  ++fake->ticks;
  return now + 1000000;
}

class FgCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &gen_;
    GlFrameGenOps ops{};
    ops.list_open = list_open;
    ops.rotate = rotate;
    ops.slots = slots;
    ops.plan = plan;
    ops.step_s = step_s;
    ops.breaker_init = breaker_init;
    ops.breaker_open = breaker_open;
    ops.trip = trip;
    ops.cam_fit = cam_fit;
    ops.tick = tick;
    gl_frame_gen_register(&ops);
    reset();
    gl_coherence.area_x1 = gl_coherence.area_y1 = 0;
    gl_coherence.area_x2 = 1023;
    gl_coherence.area_y2 = 511;
  }
  void TearDown() override {
    reset();
    gl_frame_gen_register(nullptr);
    fake = nullptr;
  }
  static void reset() {
    fg_release_capture();
    glfg.cur = glfg.newer = 0;
    glfg.older = 1;
    glfg.nbuf = 0;
    glfg.cur_buf = -1;
    glfg.pc_valid = glfg.dz_valid = glfg.src_valid = 0;
    glfg.have_last = glfg.vblanks = glfg.flip_vb = glfg.broken = glfg.pending = 0;
    glfg.force = glfg.reproject = glfg.method_inited = 0;
    glfg.skipped_plan = glfg.np_brk = glfg.rejected = glfg.flushed = 0;
    glfg.src_seen = 0;
    glfg.last_n = 0;
    glfg.noplan_why[0] = 0;
    glrx.skipped_last = 0;
  }
  static int capture(int op, std::vector<int32_t> words, int flags = 0) {
    return fg_capture_step(op, flags, words.data(), uint32_t(words.size() * 4));
  }
  // A present record of the VRAM rectangle without overlays.
  static std::vector<uint8_t> present_record(int x, int y, int w, int h) {
    GlRtPresentRecord r{};
    r.args[0] = x;
    r.args[1] = y;
    r.args[2] = w;
    r.args[3] = h;
    std::vector<uint8_t> bytes(sizeof r);
    std::memcpy(bytes.data(), &r, sizeof r);
    return bytes;
  }
  // Two valid lists for the displayed buffer (0, 0), the newer the current
  // pair's newer list.
  static void pair_ready(int w = 320, int h = 240, int scale = 1) {
    for (int i : {0, 1}) {
      GlFgList &L = glfg.l[i];
      L.valid = 1;
      L.disp_x = L.disp_y = 0;
      L.disp_w = w;
      L.disp_h = h;
      L.scale = scale;
    }
    glfg.newer = 0;
    glfg.older = 1;
  }
  FakeGen gen_;
};

TEST_F(FgCapture, RecordsAreCapturedAsHeaderWordsAndPaddedPayloads) {
  struct Case {
    int op;
    uint32_t bytes;
    int consumed;
    uint64_t list_bytes;  // added to the current list
  };
  const Case kCases[] = {
      {kOpSemi, 8, 0, 16},          {kOpTexWindow, 6, 0, 16},  // 6 bytes: 8 header + 8 payload
      {kOpVramWrite, 12, 0, 0},     // executed, not captured
      {kOpFgSource, 84, 1, 0},      // consumed by the capture
      {kOpDither, 4, 0, 12},        {kOpPresentVramRec, 80, 0, 0},
  };
  for (const Case &c : kCases) {
    const uint64_t before = glfg.l[glfg.cur].used;
    std::vector<uint8_t> payload(c.bytes, 0xAB);
    EXPECT_EQ(fg_capture_step(c.op, 3, payload.data(), c.bytes), c.consumed) << "op " << c.op;
    EXPECT_EQ(glfg.l[glfg.cur].used - before, c.list_bytes) << "op " << c.op;
  }
  const GlFgList &L = glfg.l[glfg.cur];
  ASSERT_EQ(L.count, 3);
  EXPECT_EQ(L.offsets[1], 16u);
  uint32_t head[2];
  std::memcpy(head, L.data + L.offsets[1], 8);
  EXPECT_EQ(head[0], uint32_t(kOpTexWindow) | 3u << 16);
  EXPECT_EQ(head[1], 6u);
  EXPECT_EQ(glfg.src_seen, 1u);
}

TEST_F(FgCapture, ARecordJoinsTheListOfTheBufferItDrawsInto) {
  glfg.buf[0] = GlFgRect{0, 0, 320, 240};
  glfg.buf[1] = GlFgRect{0, 240, 320, 240};
  glfg.nbuf = 2;
  struct Step {
    const char *what;
    int op;
    std::vector<int32_t> words;
    int area_x, area_y;
    int cur_buf, opened, rotated;
  };
  const Step kSteps[] = {
      {"a fill at (0, 240)", kOpFill, {0, 240, 16, 16, 0}, 0, 0, 1, 1, 0},
      {"a triangle in the drawing area at (0, 240)", kOpFlatTri, {0, 250, 10, 250, 0, 260, 0}, 0, 240, 1, 1, 0},
      {"a triangle in the drawing area at (0, 0)", kOpFlatTri, {0, 10, 10, 10, 0, 20, 0}, 0, 0, 0, 1, 1},
      {"a fill outside both", kOpFill, {500, 0, 8, 8, 0}, 0, 0, 0, 1, 1},
  };
  for (const Step &s : kSteps) {
    gl_coherence.area_x1 = s.area_x;
    gl_coherence.area_y1 = s.area_y;
    capture(s.op, s.words);
    EXPECT_EQ(glfg.cur_buf, s.cur_buf) << s.what;
    EXPECT_EQ(gen_.opened, s.opened) << s.what;
    EXPECT_EQ(gen_.rotated, s.rotated) << s.what;
  }
  EXPECT_EQ(glfg.l[glfg.cur].disp_y, 0);
}

TEST_F(FgCapture, TrianglesTakeTheSourceWithinOneAndAHalfPixelsAndTheirDepths) {
  // The source: keys 7, 8, 9; vertices (100, 50), (120, 50), (100, 80); values 1..12.
  std::vector<int32_t> src = {7, 8, 9, 100, 50, 120, 50, 100, 80};
  for (int i = 1; i <= 12; ++i) src.push_back(i);
  struct Case {
    const char *what;
    std::vector<int32_t> tri;  // flat triangle: six coordinates and a colour
    bool matched;
  };
  const Case kCases[] = {
      {"1.5 off in every coordinate (as precise positions)", {0, 0, 0, 0, 0, 0, 0x1F}, true},
      {"1.6 off in one coordinate", {0, 0, 0, 0, 0, 0, 0x1F}, false},
  };
  const int32_t precise[2][6] = {{int32_t(101.5 * 65536), int32_t(48.5 * 65536), int32_t(121.5 * 65536),
                                  int32_t(51.5 * 65536), int32_t(98.5 * 65536), int32_t(81.5 * 65536)},
                                 {int32_t(100 * 65536), int32_t(50 * 65536), int32_t(121.6 * 65536),
                                  int32_t(50 * 65536), int32_t(100 * 65536), int32_t(80 * 65536)}};
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case &c = kCases[i];
    EXPECT_EQ(capture(kOpFgSource, src), 1);
    std::vector<int32_t> pc = {1};
    pc.insert(pc.end(), precise[i], precise[i] + 6);
    capture(kOpPrecise, pc);
    float z[3] = {0.5f, 2.0f, 1.0f};
    std::vector<int32_t> dz(4, 1);
    std::memcpy(&dz[1], z, sizeof z);
    capture(kOpDepthTri, dz);
    capture(kOpFlatTri, c.tri);
    ASSERT_EQ(glfg.nraw, int(i) + 1);
    const GlFgRaw &r = glfg.raw[i];
    EXPECT_EQ(r.src_keys[0], c.matched ? 7u : 0u) << c.what;
    EXPECT_EQ(r.src[11], c.matched ? 12.0f : 0.0f) << c.what;
    EXPECT_FLOAT_EQ(r.x[0], float(precise[i][0]) / 65536.0f) << c.what;
    EXPECT_EQ(r.depth[0], 0.0f) << "below 1.0 is stored as 0";
    EXPECT_EQ(r.depth[1], 2.0f);
    EXPECT_EQ(r.depth[2], 1.0f);
    EXPECT_EQ(r.area[2], 1023);
    EXPECT_EQ(glfg.pc_valid + glfg.dz_valid + glfg.src_valid, 0) << "consumed by the triangle";
  }
  // The same opcode and colour hash alike; a Gouraud triangle does not.
  capture(kOpFlatTri, {1, 1, 2, 2, 3, 1, 0x1F});
  capture(kOpGouraudTri, {1, 1, 0x1F, 2, 2, 0x1F, 3, 1, 0x1F});
  EXPECT_EQ(glfg.raw[2].hash, glfg.raw[0].hash);
  EXPECT_NE(glfg.raw[3].hash, glfg.raw[0].hash);
  EXPECT_EQ(glfg.raw[2].x[1], 2.0f) << "integer coordinates without precise positions";
}

TEST_F(FgCapture, ThePlannerRefusesPairsInOrderAndPlansWhenTheyMatch) {
  struct Case {
    const char *what;
    void (*setup)();
    const char *why;  // left in noplan_why; null: planned
  };
  const Case kCases[] = {
      {"newer list of another buffer", [] { pair_ready(); glfg.l[0].disp_x = 320; }, "newer list is another buffer"},
      {"older invalid", [] { pair_ready(); glfg.l[1].valid = 0; }, "older list invalid"},
      {"newer invalid", [] { pair_ready(); glfg.l[0].valid = 0; }, "newer list invalid"},
      {"size changed", [] { pair_ready(); glfg.l[1].disp_w = 256; }, "display size changed 256x240@0,0 -> 320x240@0,0"},
      {"wide width", [] { pair_ready(); glfg.l[1].wide_w = 400; }, "wide width changed"},
      {"no scale", [] { pair_ready(); glfg.l[1].scale = 0; }, "no scale"},
      {"matching lists", [] { pair_ready(); }, nullptr},
  };
  for (const Case &c : kCases) {
    reset();
    c.setup();
    const int ticks = gen_.ticks;
    const std::vector<uint8_t> rec = present_record(0, 0, 320, 240);
    fg_plan_present(kOpPresentVramRec, rec.data());
    if (c.why) {
      EXPECT_STREQ(glfg.noplan_why, c.why) << c.what;
      EXPECT_EQ(glfg.pending, 0) << c.what;
    } else {
      EXPECT_EQ(glfg.pending, 1) << c.what;
      EXPECT_EQ(glfg.n, 2);
      EXPECT_EQ(glfg.k, 1);
      EXPECT_EQ(glfg.real_kept, 80u) << "the real present kept";
      EXPECT_EQ(glfg.capture_real, 0);
      EXPECT_EQ(gen_.ticks, ticks + 1) << "the tick asked for its first deadline";
    }
  }
  EXPECT_EQ(gen_.breaker_a, 0.5) << "replay's breaker";
}

TEST_F(FgCapture, TheBreakerForcingAndTheCameraFitDecideTheCount) {
  struct Case {
    const char *what;
    int breaker, force, reproject, fit;
    int pending, n;
    uint64_t skipped, np_brk, rejected;
  };
  const Case kCases[] = {
      {"breaker open", 1, 0, 0, 1, 1, 2, 0, 0, 0},
      {"breaker shut", 0, 0, 0, 1, 0, 0, 1, 1, 0},
      {"forced past a shut breaker: slots - 1", 0, 1, 0, 1, 1, 2, 0, 0, 0},
      {"reprojection with a refused camera fit", 1, 0, 1, 0, 0, 0, 0, 0, 1},
  };
  for (const Case &c : kCases) {
    reset();
    pair_ready();
    gen_.breaker = c.breaker;
    gen_.fit = c.fit;
    glfg.force = c.force;
    glfg.reproject = c.reproject;
    const std::vector<uint8_t> rec = present_record(0, 0, 320, 240);
    fg_plan_present(kOpPresentVramRec, rec.data());
    EXPECT_EQ(glfg.pending, c.pending) << c.what;
    if (c.pending) {
      EXPECT_EQ(glfg.n, c.n) << c.what;
    }
    EXPECT_EQ(glfg.skipped_plan, c.skipped) << c.what;
    EXPECT_EQ(glfg.np_brk, c.np_brk) << c.what;
    EXPECT_EQ(glfg.rejected, c.rejected) << c.what;
    if (c.rejected) {
      EXPECT_STREQ(glfg.reject_why, "camera passes through geometry");
    }
  }
  EXPECT_EQ(gen_.breaker_a, 0.1) << "reprojection's breaker after the method changed";
}

TEST_F(FgCapture, AContextHandOverLeavesOnlyTheCurrentList) {
  pair_ready();
  glfg.cur = 2;
  glfg.l[2].valid = 1;
  glfg.pending = 1;
  glfg.k = 1;
  glfg.n = 2;
  fg_context_leaving();
  EXPECT_EQ(glfg.pending, 0);
  EXPECT_EQ(glfg.flushed, 1u);
  const std::vector<uint8_t> rec = present_record(0, 0, 320, 240);
  fg_plan_present(kOpPresentVramRec, rec.data());
  EXPECT_EQ(glfg.l[0].valid + glfg.l[1].valid, 0);
  EXPECT_EQ(glfg.l[2].valid, 1);
  EXPECT_EQ(glfg.partial, 1);
  EXPECT_EQ(glfg.pending, 0) << "no pair to plan with";
}

}  // namespace
