// Window size, aspect and software present geometry rules, and the
// netplay glue's arithmetic.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/netplay_frame/netplay_frame_rules.h"
#include "frontend/video/present/present_rules.h"
#include "frontend/video/display/window_rules.h"

using qv::frontend::display::psx_adaptive_aspect;
using qv::frontend::display::psx_display_pixel_height_of;
using qv::frontend::display::psx_window_size;
using qv::frontend::display::WindowSize;

namespace {

// Without a configured width (cfg 0), the 4:3 sizes are 320n by 240n. For 16:9 the width comes
// from the height and the height again from the cut width: 480 * 16 / 9 = 853, then 853 * 9 / 16 =
// 479. A configured 2000 would need 1500 lines, so the usable height decides: 1040 * 4 / 3 = 1386,
// then 1386 * 3 / 4 = 1039.
TEST(WindowRules, SizeForUsableAreaAndAspect) {
  struct Case {
    bool known;
    int uw, uh, num, den, cfg, w, h;
  };
  const Case kCases[] = {
      {true, 1920, 1040, 4, 3, 0, 640, 480},     // n = 2
      {true, 3840, 2100, 4, 3, 0, 1600, 1200},   // n = 5
      {true, 2560, 1400, 16, 9, 0, 1280, 720},   // n = 3
      {true, 1920, 1040, 16, 9, 0, 853, 479},    // integer division at each step
      {true, 1920, 1040, 4, 3, 2000, 1386, 1039},  // configured width narrowed to fit
      {true, 1280, 700, 4, 3, 0, 640, 480},      // usable height below 720: n = 2
      {false, 0, 0, 4, 3, 0, 640, 480},
      {false, 0, 0, 16, 9, 0, 853, 479},
      {false, 0, 0, 4, 3, 500, 640, 480},        // configured width at least 640
      {false, 0, 0, 4, 3, 1024, 1024, 768},
  };
  for (const Case &c : kCases) {
    const WindowSize s = psx_window_size(c.known, c.uw, c.uh, c.num, c.den, c.cfg);
    EXPECT_EQ(s.w, c.w) << c.uw << "x" << c.uh << " " << c.num << ":" << c.den << " cfg " << c.cfg;
    EXPECT_EQ(s.h, c.h) << c.uw << "x" << c.uh << " " << c.num << ":" << c.den << " cfg " << c.cfg;
  }
}

// A width one pixel off 4:3 snaps to it: 1025 x 768 gives 4:3, but 1026 x 768 is divided by its
// common factor 6 to 171:128. A picture wider than the given maximum gets that maximum as passed,
// 21:9 and not 7:3. A maximum of 0:0 sets no limit.
TEST(WindowRules, AdaptiveAspect) {
  struct Case {
    int w, h, max_num, max_den, num, den;
  };
  const Case kCases[] = {
      {1920, 1080, 0, 0, 16, 9}, {1025, 768, 0, 0, 4, 3},    {1920, 1080, 21, 9, 16, 9},
      {3440, 1440, 21, 9, 21, 9}, {5120, 1440, 21, 9, 21, 9}, {1026, 768, 0, 0, 171, 128},
      {640, 480, 0, 0, 4, 3},
  };
  for (const Case &c : kCases) {
    int num = 0, den = 0;
    ASSERT_TRUE(psx_adaptive_aspect(c.w, c.h, c.max_num, c.max_den, &num, &den));
    EXPECT_EQ(num, c.num) << c.w << "x" << c.h;
    EXPECT_EQ(den, c.den) << c.w << "x" << c.h;
  }
  int num, den;
  // A zero width is refused, and num and den are not read afterwards.
  EXPECT_FALSE(psx_adaptive_aspect(0, 768, 0, 0, &num, &den));
}

// The height is multiplied by the display scale, 1440 * 1.5 = 2160. A scale of 0 counts as 1, and
// a height of 0 stays 0.
TEST(WindowRules, DisplayPixelHeight) {
  EXPECT_EQ(psx_display_pixel_height_of(1440, 1.5f), 2160);
  EXPECT_EQ(psx_display_pixel_height_of(1080, 0.0f), 1080);
  EXPECT_EQ(psx_display_pixel_height_of(0, 2.0f), 0);
}

// The logical area is 480 * scale high. With the pillar, the picture is 640 * scale wide and two
// rows per guest line and scale step high, centred both ways: 224 lines at scale 2 give 896 rows,
// and (960 - 896) / 2 = 32. Odd remainders are cut, so (853 - 640) / 2 is 106. Without the pillar
// the line count has no effect.
TEST(PresentRules, PillarboxGeometry) {
  struct Case {
    int logical_w, scale;
    bool pillar;
    int lines;
    PresentRect r;
  };
  const Case kCases[] = {
      {1280, 2, true, 224, {0, 32, 1280, 896}},    // short display centred, two lines per guest line
      {1706, 2, true, 224, {213, 32, 1280, 896}},  // 16:9 logical width: bars left and right
      {853, 1, true, 240, {106, 0, 640, 480}},
      {853, 1, false, 224, {0, 0, 853, 480}},      // no pillar: the whole logical area
      {640, 1, true, 0, {0, 239, 640, 1}},         // at least one line
  };
  for (const Case &c : kCases) {
    const PresentRect r = sw_present_dest_rect(c.logical_w, c.scale, c.pillar, c.lines);
    EXPECT_EQ(r.x, c.r.x) << c.logical_w << " " << c.lines;
    EXPECT_EQ(r.y, c.r.y) << c.logical_w << " " << c.lines;
    EXPECT_EQ(r.w, c.r.w) << c.logical_w << " " << c.lines;
    EXPECT_EQ(r.h, c.r.h) << c.logical_w << " " << c.lines;
  }
}

// The cases fit a limit of 576 rows per step of scale: 575 falls short at scale 1, and 576 falls
// short at scale 2. An empty width asks for no pad row.
TEST(PresentRules, PadRow) {
  EXPECT_FALSE(sw_present_needs_pad_row(640, 576, 1));
  EXPECT_TRUE(sw_present_needs_pad_row(640, 575, 1));
  EXPECT_TRUE(sw_present_needs_pad_row(1280, 576, 2));
  EXPECT_FALSE(sw_present_needs_pad_row(0, 240, 1));
}

// A software run asked for a scale above 4 (after an OpenGL fall-back) gets
// a buffer its scan-out fits in, at most 16 times the picture, and scans out
// at the scale the backend really renders at.
TEST(PresentRules, PixelRequestFollowsTheRealScale) {
  EXPECT_EQ(present_pixel_request(320, 240, 240, 1, 1), 320u * 240u);
  EXPECT_EQ(present_pixel_request(320, 240, 240, 3, 1), 320u * 240u * 9u);
  EXPECT_EQ(present_pixel_request(320, 240, 256, 1, 2), 320u * 256u * 4u);
  EXPECT_EQ(present_pixel_request(640, 480, 480, 4, 6), 640u * 480u * 16u);
  EXPECT_EQ(present_pixel_request(640, 480, 480, 1, 32), 640u * 480u * 16u);
  // With both flags false the scan-out takes the backend's scale, whatever the video setting asks
  // for. Either flag brings it down to 1.
  EXPECT_EQ(sw_scanout_scale(6, 4, false, false), 4);
  EXPECT_EQ(sw_scanout_scale(2, 1, false, false), 1);
  EXPECT_EQ(sw_scanout_scale(3, 3, false, false), 3);
  EXPECT_EQ(sw_scanout_scale(3, 3, true, false), 1);
  EXPECT_EQ(sw_scanout_scale(3, 3, false, true), 1);
  // The two rules must agree for all 128 pairs of scales, because a scan-out larger than the
  // request would run past the buffer. With video 1 and backend 4 they agree only because the
  // request takes the backend's scale into account.
  for (int video = 1; video <= 32; ++video)
    for (int backend = 1; backend <= 4; ++backend) {
      const uint64_t s = uint64_t(sw_scanout_scale(video, backend, false, false));
      EXPECT_LE(s * s * 320u * 240u, present_pixel_request(320, 240, 240, backend, video));
    }
}

// Nothing is pillared before widescreen is engaged. After that the native-wide flag decides,
// except for a local viewport without its own projection, where projection mode 2 decides instead:
// the fourth and fifth rows give the opposite of their native-wide flag.
TEST(PresentRules, PillarFollowsTheWidescreenMode) {
  struct Case {
    const char *what;
    bool engaged;
    int local_viewport;
    bool local_projection;
    int projection_mode;
    bool native_wide, pillar;
  };
  const Case kCases[] = {
      {"before widescreen is engaged", false, 0, false, 2, true, false},
      {"native-wide", true, 0, false, 0, true, true},
      {"not native-wide", true, 0, false, 2, false, false},
      {"a local viewport by projection mode 2", true, 1, false, 2, false, true},
      {"a local viewport by another projection mode", true, 1, false, 1, true, false},
      {"a local viewport that draws its own projection", true, 1, true, 0, true, true},
      {"a local viewport with its projection, not native-wide", true, 1, true, 2, false, false},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(present_pillar(c.engaged, c.local_viewport, c.local_projection, c.projection_mode, c.native_wide),
              c.pillar)
        << c.what;
}

TEST(PresentRules, FrameBlend) {
  struct Canonical {
    const char *what;
    bool depth24, wide_scanout, local_view, canonical;
  };
  const Canonical kCanonical[] = {
      {"a 15-bit picture", false, false, false, true},
      {"24-bit", true, false, false, false},
      {"scanned out native-wide", false, true, false, false},
      {"a netplay local view", false, false, true, false},
  };
  // One true flag is enough to make a picture non-canonical.
  for (const Canonical &c : kCanonical)
    EXPECT_EQ(frame_blend_canonical(c.depth24, c.wide_scanout, c.local_view), c.canonical) << c.what;
  // Each refusal below changes a single argument of this accepted call, so it shows that this
  // argument alone is enough to refuse. The pixel limit lies below 327,681.
  EXPECT_TRUE(frame_blend_eligible(true, true, true, 1, false, 320 * 240));
  EXPECT_FALSE(frame_blend_eligible(true, true, true, 1, false, 327681));
  EXPECT_FALSE(frame_blend_eligible(true, true, true, 2, false, 320 * 240));
  EXPECT_FALSE(frame_blend_eligible(true, true, true, 1, true, 320 * 240));
  // The stored frame is shared by all callers and not passed in, so it must be cleared or an
  // earlier test's frame could be blended into the first one here.
  frame_blend_reset();
  std::vector<uint32_t> a(4, 0xFF808080u), b(4, 0xFF000000u), c(8, 0xFFFFFFFFu);
  frame_blend_apply(a.data(), 4);  // first frame: stored, unblended
  EXPECT_EQ(a[0], 0xFF808080u);
  frame_blend_apply(b.data(), 4);
  // Each channel is the mean of 0x80 from the stored frame and 0x00 from this one.
  EXPECT_EQ(b[0], 0xFF404040u);
  frame_blend_apply(c.data(), 8);  // size change: shown unblended
  EXPECT_EQ(c[0], 0xFFFFFFFFu);
}

// A netplay local view or split half is cut out of the scanned-out picture:
// its rows move to the buffer's start, packed.
TEST(PresentRules, CropKeepsTheRectangleRowsPacked) {
  std::vector<uint32_t> px(6 * 4);
  // Each pixel holds its own index, so the result tells where it came from. The rectangle starts
  // at 1 * 6 + 2 = 8, and its second row one picture width later at 14.
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i);
  present_crop_in_place(px.data(), 6, PresentRect{2, 1, 3, 2});
  const std::vector<uint32_t> want = {8, 9, 10, 14, 15, 16};
  EXPECT_EQ(std::vector<uint32_t>(px.begin(), px.begin() + 6), want);
}

TEST(PresentRules, SlowPresentsTurnVsyncOffFromTheThird) {
  // The caller owns the count. The 100 ms present leaves it alone, the next three raise it, and
  // the third of those returns true. Once the second argument is 1, even a 900 ms present is not
  // counted.
  uint32_t count = 0;
  EXPECT_FALSE(slow_present_note(count, 0, 100.0));
  EXPECT_FALSE(slow_present_note(count, 0, 251.0));
  EXPECT_FALSE(slow_present_note(count, 0, 300.0));
  EXPECT_TRUE(slow_present_note(count, 0, 260.0));
  EXPECT_EQ(count, 3u);
  EXPECT_FALSE(slow_present_note(count, 1, 900.0));  // already off
  EXPECT_EQ(count, 3u);
}

TEST(PresentRules, RingKeepsTheLast4096) {
  // The ring is shared across the process, so without this the total and the record numbers below
  // would be shifted by earlier commits.
  present_ring_clear();
  PresentRingWs ws;
  for (uint32_t i = 0; i < 5000; ++i) {
    ws.frame = i;
    present_ring_commit_with(3, uint16_t(i), 240, 320, ws);
  }
  PresentRingRecord r{};
  EXPECT_EQ(present_ring_total(), 5000u);
  // Records are asked for by their running number, not by slot. After 5000 commits the oldest kept
  // is 5000 - 4096 = 904; 903 has been overwritten and 5000 not yet written.
  EXPECT_FALSE(present_ring_get(903, &r));
  EXPECT_FALSE(present_ring_get(5000, &r));
  ASSERT_TRUE(present_ring_get(904, &r));
  EXPECT_EQ(r.source_w, 904);
  ASSERT_TRUE(present_ring_get(4999, &r));
  EXPECT_EQ(r.frame, 4999u);
  EXPECT_EQ(r.path, 3);
  ws.frame = 10;
  // The distance from this tag to frame 10 is over 2^40, too large for the 32-bit field, and 70000
  // is too large for the 16-bit one. Both must stop at the field's maximum; a plain cast would
  // turn 70000 into 4464.
  ws.last_tagged_frame = -(int64_t(1) << 40);
  ws.gte_vertices = 70000;
  PresentRingRecord *w = present_ring_commit_with(2, 320, 240, 400, ws);
  EXPECT_EQ(w->frames_since_tag, 0x7FFFFFFF);
  EXPECT_EQ(w->gte_vertices, 0xFFFF);
}

}  // namespace

// ---- The netplay glue's arithmetic ----------------------------------------------------------

namespace {

TEST(NetplayRules, HoldIntervalStallLimitAndSplitViewAspect) {
  struct Hold {
    double period;
    int ms;
  };
  // The period is rounded to whole milliseconds and held between 8 and 33, so 16.7 gives 17, and a
  // period of 0 gives 8.
  for (const Hold &h : {Hold{50.0, 33}, Hold{4.0, 8}, Hold{16.7, 17}, Hold{0.0, 8}, Hold{33.4, 33}})
    EXPECT_EQ(netplay_hold_interval_ms(h.period), h.ms) << h.period;

  struct Stall {
    const char *text;
    uint32_t ms;
  };
  // A value outside 2000 to 600000 is replaced by the default 20000, not moved to the nearest
  // limit: "1000" does not become 2000. Both limits themselves are accepted, and text that is not
  // a number also gives the default.
  for (const Stall &s : {Stall{nullptr, 20000}, Stall{"", 20000}, Stall{"1000", 20000}, Stall{"700000", 20000},
                         Stall{"2000", 2000}, Stall{"600000", 600000}, Stall{"abc", 20000}, Stall{"-5", 20000}})
    EXPECT_EQ(netplay_admit_stall_limit_ms(s.text), s.ms) << (s.text ? s.text : "unset");

  struct Div {
    const char *text;
    uint32_t div;
  };
  // Divisors 1 to 8 are accepted, and anything else gives 2. Only the leading digits are read, so
  // "4x" is 4.
  for (const Div &d : {Div{nullptr, 2}, Div{"", 2}, Div{"1", 1}, Div{"8", 8}, Div{"9", 2}, Div{"0", 2}, Div{"x", 2},
                       Div{"4x", 4}})
    EXPECT_EQ(netplay_fmv_present_div(d.text), d.div) << (d.text ? d.text : "unset");

  struct Aspect {
    int setting, num, den;
    int fixed_num;
    bool adaptive;
  };
  // Setting 4 takes 21 when the given ratio equals 21:9 in value, so 2520:1080 matches because
  // 2520 * 9 = 1080 * 21. It is no "at least as wide" test: 64:27 is slightly wider and still
  // gives 16. Setting 3 is the adaptive one.
  const Aspect kAspects[] = {{1, 4, 3, 16, false},  {2, 4, 3, 21, false},     {3, 4, 3, 16, true},
                             {4, 64, 27, 16, false}, {4, 21, 9, 21, false},   {4, 2520, 1080, 21, false},
                             {0, 4, 3, 0, false}};
  for (const Aspect &a : kAspects) {
    const NetplayViewportAspect v = netplay_viewport_aspect(a.setting, a.num, a.den);
    EXPECT_EQ(v.fixed_num, a.fixed_num) << a.setting << " " << a.num << ":" << a.den;
    EXPECT_EQ(v.adaptive, a.adaptive) << a.setting;
  }
}

// What a player is shown of the picture: the netplay layer's view clipped
// to the picture, else this port's half of a split frame of a session.
TEST(NetplayRules, ThePresentedViewOfAPlayer) {
  struct Case {
    const char *what;
    NetplayViewFacts f;
    NetplayPresentView v;
  };
  // The picture is fixed at 320 x 240, which the clipped and halved sizes in the cases depend on.
  auto facts = [](bool view, int x, int y, int w, int h, bool layout, bool active, bool split, int port) {
    NetplayViewFacts f;
    f.display_w = 320, f.lines = 240;
    f.local_view = view, f.view_x = x, f.view_y = y, f.view_w = w, f.view_h = h;
    f.split_layout = layout, f.session_active = active, f.split_frame = split, f.local_port = port;
    return f;
  };
  // Kind 1 is a local view, kind 2 a split half, and kind 0 neither. A view from x = -10 and 300
  // wide keeps 290 columns; from y = 200 and 100 high it keeps 40 rows. A local view wholly
  // outside the picture gives kind 0 even when the split conditions hold, so it does not fall back
  // to a half. A half needs the layout, an active session, a split frame and port 0 or 1.
  const Case kCases[] = {
      {"no session", facts(false, 0, 0, 0, 0, true, false, true, 0), {0, 0, 0, 0, 0}},
      {"a local view", facts(true, 10, 20, 100, 50, false, false, false, -1), {1, 10, 20, 100, 50}},
      {"a local view clipped", facts(true, -10, 200, 300, 100, false, false, false, -1), {1, 0, 200, 290, 40}},
      {"a local view beside the picture", facts(true, 400, 0, 10, 10, true, true, true, 1), {0, 0, 0, 0, 0}},
      {"port 0's half", facts(false, 0, 0, 0, 0, true, true, true, 0), {2, 0, 0, 160, 240}},
      {"port 1's half", facts(false, 0, 0, 0, 0, true, true, true, 1), {2, 160, 0, 160, 240}},
      {"a frame that is not split", facts(false, 0, 0, 0, 0, true, true, false, 1), {0, 0, 0, 0, 0}},
      {"no split layout", facts(false, 0, 0, 0, 0, false, true, true, 1), {0, 0, 0, 0, 0}},
      {"a spectator's port", facts(false, 0, 0, 0, 0, true, true, true, 2), {0, 0, 0, 0, 0}},
  };
  for (const Case &c : kCases) {
    const NetplayPresentView v = netplay_present_view(c.f);
    EXPECT_EQ(v.kind, c.v.kind) << c.what;
    EXPECT_EQ(v.x, c.v.x) << c.what;
    EXPECT_EQ(v.y, c.v.y) << c.what;
    EXPECT_EQ(v.w, c.v.w) << c.what;
    EXPECT_EQ(v.h, c.v.h) << c.what;
  }
}

TEST(NetplayRules, PresentGapsSkipTheFirstAndAClockThatWentBack) {
  NetplayPresentGaps g;
  g.note(100);
  EXPECT_EQ(g.count, 0);
  g.note(117);
  g.note(110);  // back in time
  // Going from 110 to 1 is again a step back, so no gap is stored, but the time is kept as the new
  // start: the next gap is 20 - 1 = 19.
  g.note(0);    // a zero clock counts as 1
  EXPECT_EQ(g.last_ms, 1u);
  g.note(20);
  ASSERT_EQ(g.count, 2);
  EXPECT_EQ(g.gaps[0], 17u);
  EXPECT_EQ(g.gaps[1], 19u);
  // Far more gaps are noted than there is room for, and the count must stop at kMax so that
  // nothing is written past the array.
  for (int i = 0; i < 200; ++i) g.note(1000 + uint32_t(i));
  EXPECT_EQ(g.count, NetplayPresentGaps::kMax);

  // The FPS line's 95th percentile and maximum of the gaps.
  struct Stats {
    std::vector<uint32_t> gaps;
    uint32_t p95, max;
  };
  // The gaps are given out of order, so the statistics cannot rely on arrival order. For five
  // gaps, (5 - 1) * 0.95 = 3.8 is cut to index 3 of the sorted values, which is 40.
  const Stats kStats[] = {{{}, 0, 0}, {{50, 10, 40, 20, 30}, 40, 50}, {{7}, 7, 7}};
  for (const Stats &st : kStats) {
    NetplayPresentGaps h;
    for (uint32_t v : st.gaps) h.gaps[h.count++] = v;
    // Starting from 1 shows that the zeros for an empty set are really written.
    uint32_t p95 = 1, max = 1;
    netplay_present_gap_stats(h, &p95, &max);
    EXPECT_EQ(p95, st.p95) << st.gaps.size() << " gaps";
    EXPECT_EQ(max, st.max) << st.gaps.size() << " gaps";
  }
}

}  // namespace
