// Frame generation in the render thread's executor: the record format,
// which displayed buffer a record belongs to, the triangles with their
// sources and depths, closing a list into primitives, flips and repeats,
// and the planner's decisions. Without a context the surfaces cannot be
// made, so a started sequence shows nothing and a present draws nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/fg/gl_fg.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hd/gl_hd.h"
#include "render/opengl/rt_backend/gl_rt.h"
#include "tests/render/framegen/fg_scene.h"

namespace {

// The render thread's clock as the planner reads it: one microsecond per
// read, so a plan and its first generated slot come out the same however
// long the machine takes between them.
uint64_t g_now_ns = 0;
uint64_t step_clock() { return g_now_ns += 1000; }

class FgCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now_ns = 1000000000000ull;
    rt_set_clock(step_clock);
    reset();
    gl_coherence.area_x1 = gl_coherence.area_y1 = 0;
    gl_coherence.area_x2 = 1023;
    gl_coherence.area_y2 = 511;
  }
  void TearDown() override {
    reset();
    rt_set_clock(nullptr);
  }
  static void reset() {
    fg_release_capture();
    glfg.cur = 2;
    glfg.newer = 1;
    glfg.older = 0;
    glfg.pa = glfg.pb = -1;
    glfg.nbuf = 0;
    glfg.cur_buf = -1;
    glfg.pc_valid = glfg.dz_valid = glfg.src_valid = 0;
    glfg.have_last = glfg.vblanks = glfg.broken = glfg.pending = glfg.partial = 0;
    glfg.hd_flips_seen = gl_hd.authority_flips;
    glfg.flip_vb = 1;
    glfg.force = glfg.reproject = 0;
    glfg.brk_method = -1;
    glfg.ceil_made = glfg.cost_made = 0;
    glfg.hold_until_ns = 0;
    glfg.refresh_hz = 144.0;
    glfg.guest_hz = 60.0;
    glfg.flips = glfg.dups = glfg.dups_held = glfg.skipped_plan = glfg.np_brk = glfg.np_held = glfg.np_stale = glfg.np_room = 0;
    glfg.rejected = glfg.flushed = glfg.end_phase = glfg.end_ahead = glfg.end_bp = 0;
    glfg.trip_late = glfg.trip_bp = 0;
    glfg.src_seen = 0;
    glfg.last_n = 0;
    glfg.due_ns = 0;
    glfg.noplan_why[0] = 0;
    glfg.reject_why = nullptr;
    glrx.skipped_last = 0;
    fg_list_open();
  }
  static int capture(int op, std::vector<int32_t> words, int flags = 0) {
    return fg_capture_step(op, flags, words.data(), uint32_t(words.size() * 4));
  }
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
  static void present(int x, int y, int w = 320, int h = 240) {
    const std::vector<uint8_t> rec = present_record(x, y, w, h);
    fg_plan_present(kOpPresentVramRec, rec.data());
  }
  // Two valid lists of the displayed buffer (0, 0): the newer the pair's newer
  // list, with traced triangles under a small camera motion when asked.
  static void pair_ready(bool traced = false, int w = 320, int h = 240) {
    fgt::List a, b;
    if (traced) {
      const std::vector<fgt::Vec> pts = fgt::cloud(120);
      const fgt::Motion m = fgt::turn(0.03, {0, 1, 0}, {4, 0, 2});
      for (int i = 0; i < 40; ++i) {
        uint32_t k[3];
        fgt::Vec va[3], vb[3];
        for (int j = 0; j < 3; ++j) k[j] = uint32_t(10 + 3 * i + j), va[j] = pts[3 * i + j], vb[j] = fgt::move(m, va[j]);
        a.add(fgt::prim(k, va));
        b.add(fgt::prim(k, vb));
      }
    }
    const fgt::List *src[2] = {&b, &a};
    for (int i : {0, 1}) {
      FgFrameList &L = glfg.l[i];
      L.valid = 1;
      L.disp_x = L.disp_y = 0;
      L.disp_w = w;
      L.disp_h = h;
      L.scale = 1;
      fg_prims_reset(&L.prims);
      for (uint32_t p = 0; p < src[i]->l.count; ++p) fg_prims_add(&L.prims, &src[i]->l.p[p]);
    }
    glfg.newer = 0;
    glfg.older = 1;
    glfg.cur = 2;
    glfg.have_last = 1;
    glfg.last_dx = 0;
    glfg.last_dy = 240;  // the other buffer was shown last: this present flips
  }
};

TEST_F(FgCapture, RecordsAreKeptAsHeaderWordsAndPaddedPayloads) {
  struct Case {
    int op;
    uint32_t bytes;
    int consumed;
    uint64_t list_bytes;  // added to the current list
  };
  const Case kCases[] = {
      {kOpSemi, 8, 0, 16},          {kOpTexWindow, 6, 0, 16},  // 6 bytes: 8 header + 8 payload
      {kOpVramWrite, 12, 0, 0},     // executed, not recorded
      {kOpFgSource, 84, 1, 0},      // consumed as the next triangle's source
      {kOpDither, 4, 0, 12},        {kOpPresentVramRec, uint32_t(sizeof(GlRtPresentRecord)), 0, 0},
  };
  for (const Case &c : kCases) {
    const uint64_t before = glfg.l[glfg.cur].used;
    std::vector<uint8_t> payload(c.bytes, 0xAB);
    EXPECT_EQ(fg_capture_step(c.op, 3, payload.data(), c.bytes), c.consumed) << "op " << c.op;
    EXPECT_EQ(glfg.l[glfg.cur].used - before, c.list_bytes) << "op " << c.op;
  }
  const FgFrameList &L = glfg.l[glfg.cur];
  ASSERT_EQ(L.count, 3u);
  EXPECT_EQ(L.offsets[1], 16u);
  EXPECT_EQ(fg_list_op(&L, 1), kOpTexWindow);
  uint32_t head[2];
  std::memcpy(head, L.data + L.offsets[1], 8);
  EXPECT_EQ(head[0], uint32_t(kOpTexWindow) | 3u << 16);
  EXPECT_EQ(head[1], 6u);
  EXPECT_EQ(glfg.src_seen.load(), 1u);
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
    int cur_buf;
    int closed_y;  // display y of the newest closed list, -1 none yet
  };
  const Step kSteps[] = {
      {"a fill at (0, 240)", kOpFill, {0, 240, 16, 16, 0}, 0, 0, 1, -1},
      {"a triangle in the drawing area at (0, 240)", kOpFlatTri, {0, 250, 10, 250, 0, 260, 0}, 0, 240, 1, -1},
      {"a triangle in the drawing area at (0, 0): the other list closes", kOpFlatTri, {0, 10, 10, 10, 0, 20, 0}, 0, 0, 0, 240},
      {"a fill outside both", kOpFill, {500, 0, 8, 8, 0}, 0, 0, 0, 240},
  };
  for (const Step &s : kSteps) {
    gl_coherence.area_x1 = s.area_x;
    gl_coherence.area_y1 = s.area_y;
    gl_coherence.area_y2 = s.area_y + 239;
    capture(s.op, s.words);
    EXPECT_EQ(glfg.cur_buf, s.cur_buf) << s.what;
    if (s.closed_y >= 0) {
      const FgFrameList &closed = glfg.l[glfg.newer];
      EXPECT_EQ(closed.valid, 1) << s.what;
      EXPECT_EQ(closed.disp_y, s.closed_y) << s.what;
      // The triangle became a primitive relative to the buffer's origin, mapped from its record.
      ASSERT_EQ(closed.prims.count, 1u) << s.what;
      EXPECT_EQ(closed.prims.p[0].sy[0], 10.0f) << s.what;
      EXPECT_EQ(closed.draw_map[1], 0) << s.what;
      EXPECT_EQ(closed.draw_map[0], -1) << s.what;
    }
  }
}

TEST_F(FgCapture, TrianglesTakeTheSourceWithinOneAndAHalfPixelsAndTheirDepths) {
  // The source: keys 7, 8, 9; vertices (100, 50), (120, 50), (100, 80); values 1..12.
  std::vector<int32_t> src = {7, 8, 9, 100, 50, 120, 50, 100, 80};
  for (int i = 1; i <= 12; ++i) src.push_back(i);
  struct Case {
    const char *what;
    bool matched;
  };
  const Case kCases[] = {{"1.5 off in every coordinate (as precise positions)", true}, {"1.6 off in one coordinate", false}};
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
    capture(kOpFlatTri, {0, 0, 0, 0, 0, 0, 0x1F});
    ASSERT_EQ(glfg.nraw, int(i) + 1);
    const GlFgRaw &r = glfg.raw[i];
    EXPECT_EQ(r.src_keys[0], c.matched ? 7u : 0u) << c.what;
    EXPECT_EQ(r.src[11], c.matched ? 12.0f : 0.0f) << c.what;
    EXPECT_FLOAT_EQ(r.x[0], float(precise[i][0]) / 65536.0f) << c.what;
    EXPECT_EQ(r.depth[0], 0.0f) << "below 1.0 is stored as 0";
    EXPECT_EQ(r.depth[1], 2.0f);
    EXPECT_EQ(r.area[2], 1023);
    EXPECT_EQ(glfg.pc_valid + glfg.dz_valid + glfg.src_valid, 0) << "consumed by the triangle";
  }
  // The same opcode and colour hash alike; a Gouraud triangle does not.
  capture(kOpFlatTri, {1, 1, 2, 2, 3, 1, 0x1F});
  capture(kOpGouraudTri, {1, 1, 0x1F, 2, 2, 0x1F, 3, 1, 0x1F});
  EXPECT_EQ(glfg.raw[2].hash, glfg.raw[0].hash);
  EXPECT_NE(glfg.raw[3].hash, glfg.raw[0].hash);
  EXPECT_EQ(glfg.raw[2].x[1], 2.0f) << "integer coordinates without precise positions";
  // A projected triangle hashes eight words: its three texture coordinates
  // (times 16), the opcode, and its texture page, CLUT and raw words.
  const GlProjectedVertex tri[3] = {
      {10, 20, 1, 1.5, 2.25, 1, 1, 1}, {30, 20, 1, 3, 2, 1, 1, 1}, {10, 40, 1, 1, 4, 1, 1, 1}};
  std::vector<int32_t> projected(sizeof tri / 4);
  std::memcpy(projected.data(), tri, sizeof tri);
  for (int32_t v : {0x1A, 0, 480, 1, 2, 1}) projected.push_back(v);  // texpage, CLUT x, y, raw, blend, perspective
  capture(kOpProjected, projected);
  const uint32_t words[8] = {24u | 36u << 16, 48u | 32u << 16, 16u | 64u << 16, kOpProjected, 0x1A, 0, 480, 1};
  ASSERT_EQ(glfg.nraw, 5);
  EXPECT_EQ(glfg.raw[4].hash, fg_hash(0x811C9DC5u, words, 8));
  EXPECT_FLOAT_EQ(glfg.raw[4].x[1], 30.0f);
}

TEST_F(FgCapture, FlipsRepeatsAndTheBufferTable) {
  present(0, 0);
  present(0, 0);
  EXPECT_EQ(glfg.flips, 1u);
  EXPECT_EQ(glfg.dups, 1u);
  for (int i = 0; i < 45; ++i) present(0, 0);
  present(0, 240);
  EXPECT_EQ(glfg.flip_vb, 4) << "45 presents without a flip count as 4";
  for (int y : {100, 200, 300}) present(0, y);
  EXPECT_EQ(glfg.nbuf, 4);
  EXPECT_EQ(glfg.buf[0].y, 240) << "a fifth area dropped the oldest";
  EXPECT_EQ(glfg.cur_buf, -1);
  // A repeat while a sequence is on screen is counted as held, not drawn,
  // and leaves the sequence running.
  const uint64_t dups = glfg.dups;
  glfg.pending = 1;
  glfg.k = 2;
  present(0, 300);
  EXPECT_EQ(glfg.dups, dups + 1);
  EXPECT_EQ(glfg.dups_held, 1u);
  EXPECT_EQ(glfg.pending, 1);
  EXPECT_EQ(glfg.k, 2);
  glfg.pending = 0;
}

TEST_F(FgCapture, ThePlannerRefusesPairsInOrder) {
  struct Case {
    const char *what;
    void (*setup)();
    const char *why;
  };
  const Case kCases[] = {
      {"newer list of another buffer", [] { pair_ready(); glfg.l[0].disp_x = 320; }, "newer list is another buffer"},
      {"older invalid", [] { pair_ready(); glfg.l[1].valid = 0; }, "older list invalid"},
      {"newer invalid", [] { pair_ready(); glfg.l[0].valid = 0; }, "newer list invalid"},
      {"size changed", [] { pair_ready(); glfg.l[1].disp_w = 256; }, "display size changed 256x240@0,0 -> 320x240@0,0"},
      {"wide width", [] { pair_ready(); glfg.l[1].wide_w = 400; }, "wide width changed"},
      {"no scale", [] { pair_ready(); glfg.l[1].scale = 0; }, "no scale"},
  };
  for (const Case &c : kCases) {
    reset();
    c.setup();
    present(0, 0);
    EXPECT_STREQ(glfg.noplan_why, c.why) << c.what;
    EXPECT_EQ(glfg.pending, 0) << c.what;
    EXPECT_EQ(glfg.last_n, 0) << c.what;
  }
}

TEST_F(FgCapture, BreakerHoldsForcingAndTheCameraFitDecideThePlan) {
  struct Case {
    const char *what;
    bool traced;
    int force, reproject, trip, hold;
    int pending, n;
    uint64_t np_brk, np_held, rejected;
    const char *reject_why;
  };
  const Case kCases[] = {
      {"a usable fit and no cost yet: one probe frame", true, 0, 0, 0, 0, 1, 1, 0, 0, 0, nullptr},
      {"breaker paused", true, 0, 0, 1, 0, 0, 0, 1, 0, 0, nullptr},
      {"hold in force", true, 0, 0, 0, 1, 0, 0, 0, 1, 0, nullptr},
      {"forced past breaker and hold: slots - 1", true, 1, 0, 1, 1, 1, 2, 0, 0, 0, nullptr},
      {"no traced geometry: the fit refuses", false, 0, 0, 0, 0, 0, 0, 0, 0, 1, "no projections"},
      {"reprojection's fit", true, 0, 1, 0, 0, 1, 1, 0, 0, 0, nullptr},
  };
  for (const Case &c : kCases) {
    reset();
    pair_ready(c.traced);
    glfg.force = c.force;
    glfg.reproject = c.reproject;
    if (c.trip) fg_trip("queue backed up");
    if (c.hold) glfg.hold_until_ns = rt_now_ns() + 10000000000ull;
    present(0, 0);
    EXPECT_EQ(glfg.pending, c.pending) << c.what;
    if (c.pending) {
      EXPECT_EQ(glfg.n, c.n) << c.what;
      EXPECT_EQ(glfg.real_bytes, sizeof(GlRtPresentRecord)) << c.what << ": the real present kept";
      EXPECT_EQ(glfg.fit.ok, 1u) << c.what;
      EXPECT_EQ(glfg.k, 2) << c.what << ": the first slot ran at once (and was skipped without surfaces)";
    }
    EXPECT_EQ(glfg.np_brk, c.np_brk) << c.what;
    EXPECT_EQ(glfg.np_held, c.np_held) << c.what;
    EXPECT_EQ(glfg.rejected, c.rejected) << c.what;
    if (c.reject_why) {
      EXPECT_STREQ(glfg.reject_why, c.reject_why) << c.what;
    }
  }
}

// The tick of a running sequence (flips 1/60 s apart, slots 1/240 s apart,
// the slot due one step after the start): not yet due, one slot (skipped:
// no surfaces without a context), the normal end after the last slot, and
// the end when the next slot would land on the next real frame.
TEST_F(FgCapture, TheTickWaitsStepsAndEndsTheSequence) {
  constexpr uint64_t kT0 = 1000000000000ull, kStep = 4166667, kFlip = 16666667;
  struct Case {
    const char *what;
    uint64_t at;
    int k;
    uint64_t next;  // the tick's answer
    int pending, k_after;
    uint64_t end_phase, flushed;
  };
  const Case kCases[] = {
      {"before the slot is due", kT0 + kStep - 1, 1, kT0 + kStep, 1, 1, 0, 0},
      {"a slot at its time", kT0 + kStep, 1, kT0 + 2 * kStep, 1, 2, 0, 0},
      {"every slot done", kT0 + kStep, 4, 0, 0, 4, 0, 0},
      {"the next slot at 0.985 of the flip", kT0 + 12250000, 2, 0, 0, 2, 1, 1},
      {"the next slot just before it", kT0 + 12249000, 2, kT0 + 12249000 + kStep, 1, 3, 0, 0},
  };
  for (const Case &c : kCases) {
    reset();
    glfg.pending = 1;
    glfg.k = c.k;
    glfg.n = 3;
    glfg.t0_ns = kT0;
    glfg.step_ns = kStep;
    glfg.flip_ns = kFlip;
    glfg.due_ns = kT0 + kStep;
    EXPECT_EQ(fg_tick(nullptr, c.at), c.next) << c.what;
    EXPECT_EQ(glfg.pending, c.pending) << c.what;
    EXPECT_EQ(glfg.k, c.k_after) << c.what;
    EXPECT_EQ(glfg.end_phase, c.end_phase) << c.what;
    EXPECT_EQ(glfg.flushed, c.flushed) << c.what;
  }
}

TEST_F(FgCapture, TripsAreCountedByReasonAndLowerTheCeiling) {
  glfg.last_n = 6;
  fg_trip("guest late");
  fg_trip("queue backed up");
  fg_trip("queue backed up");
  EXPECT_EQ(glfg.trip_late, 1u);
  EXPECT_EQ(glfg.trip_bp, 2u);
  EXPECT_EQ(glfg.brk.trips, 3u);
  EXPECT_EQ(glfg.ceil.level, 5);
  EXPECT_DOUBLE_EQ(glfg.brk.base, 0.5) << "replay's breaker";
  glfg.reproject = 1;
  EXPECT_DOUBLE_EQ(fg_breaker()->base, 0.1) << "made again for reprojection";
}

// The next present after the context changed hands, or after HD-native
// authority switched either way (frames recorded under one authority would
// be replayed with the other's textures), keeps only the current list. The
// hand-over also ends the running sequence.
TEST_F(FgCapture, AContextHandOverLeavesOnlyTheCurrentList) {
  struct Case {
    const char *what;
    void (*breaks)();
    bool running;  // a generated sequence was on screen
  };
  const Case kCases[] = {
      {"the context handed over", fg_context_leaving, true},
      {"HD-native authority on", [] { gl_renderer_set_hd_texture_mode(1); }, false},
      {"HD-native authority off", [] { gl_renderer_set_hd_texture_mode(0); }, false},
  };
  for (const Case &c : kCases) {
    reset();
    pair_ready();
    glfg.l[2].valid = 1;
    if (c.running) glfg.pending = 1, glfg.k = 1, glfg.n = 2;
    c.breaks();
    EXPECT_EQ(glfg.pending, 0) << c.what;
    EXPECT_EQ(glfg.flushed, c.running ? 1u : 0u) << c.what;
    present(0, 0);
    EXPECT_EQ(glfg.l[0].valid + glfg.l[1].valid, 0) << c.what;
    EXPECT_EQ(glfg.partial, 1) << c.what;
    EXPECT_EQ(glfg.pending, 0) << c.what << ": no pair to plan with";
  }
}

}  // namespace
