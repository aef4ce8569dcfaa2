// Presentation's rules without a display: where a picture lands in the
// window, short and cropped CPU images, the area resolve, the held
// picture's fit, the present-shot burst count, the 24-bit video-frame
// classification, the scale report's largest scale, the present ring's
// indices and the finishing settings kept without a context.
#include <gtest/gtest.h>

#include "render/opengl/coherence/gl_depth24_rules.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/objects/gl_scale.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/present/gl_present_rules.h"

namespace {

// Spells a rectangle as (x,y,w,h) for the failure text of the destination table, so a miss shows
// the numbers that came back beside the name of the case.
std::string str(const GlRect &r) {
  return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
         std::to_string(r.h) + ")";
}

TEST(GlPresentRules, DestinationFitsTheAspectWithBars) {
  struct Case {
    const char *what;
    int win_w, win_h, num, den, force_4_3;
    GlRect want;
  };
  // The picture takes the largest size of its aspect that the window holds, and the bars share the
  // rest. At 1920 x 1080, 4:3 gives 1080 x 4 / 3 = 1440 columns and (1920 - 1440) / 2 = 240 on
  // each side. In 1023 rows, 63 are left over and halve to 31; y counts from the bottom as in GL,
  // so the 32nd row ends up above the picture.
  const Case kCases[] = {
      {"1080p at 4:3 is pillarboxed", 1920, 1080, 4, 3, 0, {240, 0, 1440, 1080}},
      {"forced 4:3 the same", 1920, 1080, 16, 9, 1, {240, 0, 1440, 1080}},
      {"1280 x 1024 is letterboxed", 1280, 1024, 4, 3, 0, {0, 32, 1280, 960}},
      {"16:9 in a 4:3 window", 640, 480, 16, 9, 0, {0, 60, 640, 360}},
      {"16:9 fills a 16:9 window", 1280, 720, 16, 9, 0, {0, 0, 1280, 720}},
      {"an odd bar leaves its extra row at the top", 1280, 1023, 4, 3, 0, {0, 31, 1280, 960}},
      {"no window", 0, 0, 4, 3, 0, {0, 0, 0, 0}},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(gl_present_dest(c.win_w, c.win_h, c.num, c.den, c.force_4_3), c.want)
        << c.what << ": " << str(gl_present_dest(c.win_w, c.win_h, c.num, c.den, c.force_4_3));
}

TEST(GlPresentRules, ShortAndCroppedImagesKeepTheirProportion) {
  const GlRect full{0, 0, 1280, 960};
  // Heights of 192 and 240 lines both fill the rectangle. At 128 lines the height becomes 960 x
  // 128 / 240 = 512, centred at (960 - 512) / 2 = 224.
  EXPECT_EQ(gl_present_short_image(full, 240), full);
  EXPECT_EQ(gl_present_short_image(full, 192), full);
  EXPECT_EQ(gl_present_short_image(full, 128), (GlRect{0, 224, 1280, 512})) << "shown 512 lines high at y = 224";
  // 100 x 1 / 240 rounds down to 0 rows, so the height is raised to 1 to keep the picture from
  // vanishing.
  EXPECT_EQ(gl_present_short_image(GlRect{0, 0, 100, 100}, 1), (GlRect{0, 49, 100, 1})) << "at least one line";
  EXPECT_EQ(gl_present_short_image(full, 0), full);

  float right = 0.0f;
  EXPECT_EQ(gl_present_crop(full, 320, 256, &right), (GlRect{0, 0, 1024, 960})) << "80 % wide from the left";
  EXPECT_FLOAT_EQ(right, 0.8f);
  // A crop of zero, the full width, more than the width or a negative one leaves the rectangle
  // alone. The first pass starts with 0.8 still in right, which proves the call writes 1.0 itself.
  for (int crop : {0, 320, 400, -1}) {
    EXPECT_EQ(gl_present_crop(full, 320, crop, &right), full) << crop;
    EXPECT_EQ(right, 1.0f);
  }
}

TEST(GlPresentRules, AreaResolveOnlyWhenShrinkingPastAQuarter) {
  // The ratio is source size times scale over destination size, taken per axis: 320 x 4 / 640 = 2
  // here, 640 / 500 = 1.28 and 480 / 380 = 1.26 below. Either axis past 1.25 is enough, and an
  // empty destination answers 0.
  EXPECT_EQ(gl_present_area_resolve(4, 320, 240, 640, 480), 1) << "downsampled by 2 per axis";
  EXPECT_EQ(gl_present_area_resolve(1, 320, 240, 160, 120), 0) << "scale 1 keeps the plain path";
  EXPECT_EQ(gl_present_area_resolve(2, 320, 240, 500, 480), 1) << "1.25 exceeded on x alone";
  EXPECT_EQ(gl_present_area_resolve(2, 320, 240, 640, 380), 1) << "1.25 exceeded on y alone";
  EXPECT_EQ(gl_present_area_resolve(5, 320, 240, 1280, 960), 0) << "exactly 1.25 is not past it";
  EXPECT_EQ(gl_present_area_resolve(4, 320, 240, 0, 480), 0);

  float uv[4];
  // The corners are pulled in by half a texel so that filtering does not reach neighbouring VRAM:
  // columns 64 to 384 become 64.5 to 383.5. Coordinates stay in unscaled VRAM units, so at scale 4
  // the inset is 0.5 / 4 = 0.125.
  gl_present_uv_rect(1024.0f, 512.0f, 64, 0, 320, 240, 1, 1, uv);
  EXPECT_FLOAT_EQ(uv[0], 64.5f / 1024.0f);
  EXPECT_FLOAT_EQ(uv[1], 0.5f / 512.0f) << "flipped: the window's top shows the first row";
  EXPECT_FLOAT_EQ(uv[2], 383.5f / 1024.0f);
  EXPECT_FLOAT_EQ(uv[3], 239.5f / 512.0f);
  gl_present_uv_rect(1024.0f, 512.0f, 0, 0, 320, 240, 4, 0, uv);
  EXPECT_FLOAT_EQ(uv[0], 0.125f / 1024.0f) << "half a texel at scale 4";
  EXPECT_FLOAT_EQ(uv[1], 239.875f / 512.0f);
}

TEST(GlPresentRules, HeldPicturesAreFittedAndCentred) {
  // The third argument forces 4:3 over the 16:9 that follows it.
  EXPECT_EQ(gl_hold_fit_native(1920, 1080, 1, 16, 9), (GlRect{240, 0, 1440, 1080}));
  EXPECT_EQ(gl_hold_fit_native(1920, 1080, 0, 16, 9), (GlRect{0, 0, 1920, 1080}));
  EXPECT_EQ(gl_hold_fit_native(640, 480, 0, 16, 9), (GlRect{0, 60, 640, 360})) << "16:9 letterboxes a 4:3 window";
  EXPECT_EQ(gl_hold_fit_copy(640, 480, 640, 480), (GlRect{0, 0, 640, 480}));
  // A copied picture keeps its own proportion, so the smaller ratio decides: min(1920 / 640, 1080
  // / 480) = 2.25 gives 1440 x 1080.
  EXPECT_EQ(gl_hold_fit_copy(640, 480, 1920, 1080), (GlRect{240, 0, 1440, 1080}));
  EXPECT_EQ(gl_hold_fit_copy(1920, 1080, 640, 480), (GlRect{0, 60, 640, 360}));
}

TEST(GlPresentRules, BurstCountIsClampedAndOtherwiseSingle) {
  struct Case {
    const char *value;
    int want;
  };
  // Unset, empty, negative and non-numeric values all give 0, and larger requests stop at 240.
  const Case kCases[] = {{nullptr, 0}, {"", 0}, {"4", 4}, {"300", 240}, {"240", 240}, {"-5", 0}, {"x", 0}, {"1", 1}};
  for (const Case &c : kCases) EXPECT_EQ(gl_present_shot_burst_count(c.value), c.want) << (c.value ? c.value : "unset");
}

TEST(GlPresentRules, ABurstKeepsOnlyTheFramesItsMemoryBoundHolds) {
  struct Case {
    const char *what;
    int count, w, h;
    size_t budget;
    int want;
  };
  constexpr size_t kGiB = size_t(1) << 30;
  // A frame costs w x h x 3 bytes, and the bound is divided by that, rounding down: 2^30 /
  // 24,883,200 gives 43. The count asked for still caps the result, as with 640 x 480, where over
  // a thousand would fit.
  const Case kCases[] = {
      {"240 frames of 640x480 fit in 1 GiB", 240, 640, 480, kGiB, 240},
      {"4K: 1 GiB holds 43 frames of 24,883,200 bytes", 240, 3840, 2160, kGiB, 43},
      {"1080p: 172 frames", 240, 1920, 1080, kGiB, 172},
      {"exactly four frames' bytes", 8, 320, 240, 4 * 230400, 4},
      {"one byte short of four", 8, 320, 240, 4 * 230400 - 1, 3},
      {"a bound below one frame still takes one", 8, 320, 240, 1000, 1},
  };
  for (const Case &c : kCases) EXPECT_EQ(gl_present_shot_burst_fit(c.count, c.w, c.h, c.budget), c.want) << c.what;
}

TEST(GlDepth24, TransfersIntoTheDisplayedBandAreVideoFrames) {
  // A 320 x 240 24-bit display at (0, 0): 480 x 240 words.
  const GlD24Band band = gl_d24_band(0, 0, 320, 240);
  EXPECT_EQ(band.bw, 480u);
  EXPECT_EQ(band.bh, 240u);
  struct Case {
    const char *what;
    int x, y, w, h, frame;
  };
  // Area alone does not decide: 240 x 240 and 480 x 120 both cover 57,600 words, exactly half the
  // band, yet only the strip counts. The 360-column cases sit exactly at three quarters of 480.
  const Case kCases[] = {
      {"the whole band", 0, 0, 480, 240, 1},
      {"480 x 16: wide but neither frame-tall nor half the words", 0, 0, 480, 16, 0},
      {"240 x 240 is small", 0, 0, 240, 240, 0},
      {"a frame 8 rows short", 0, 0, 360, 232, 1},
      {"a frame 16 rows over", 0, 0, 360, 256, 1},
      {"frame-tall but under three quarters wide, still half the words", 0, 0, 300, 240, 1},
      {"257 rows is past a frame, and 100 columns under half the words", 0, 0, 100, 257, 0},
      {"half the band's words in a strip", 0, 0, 480, 120, 1},
      {"outside the band's columns", 480, 0, 480, 240, 0},
      {"outside its rows", 0, 240, 480, 240, 0},
      {"wrapping coordinates meet it", 1024, 512, 480, 240, 1},
      {"a whole-VRAM transfer", 0, 0, 1024, 512, 1},
  };
  for (const Case &c : kCases) EXPECT_EQ(gl_d24_is_video_frame(band, c.x, c.y, c.w, c.h), c.frame) << c.what;

  // Origins wrap at the VRAM size, 1030 - 1024 = 6 and 600 - 512 = 88, and an empty display still
  // yields a band with a minimum size.
  const GlD24Band narrow = gl_d24_band(1030, 600, 0, 0);
  EXPECT_EQ(narrow.x0, 6);
  EXPECT_EQ(narrow.y0, 88);
  EXPECT_EQ(narrow.bw, 8u) << "a display width of 0 gives 8 words";
  EXPECT_EQ(narrow.bh, 1u);
}

TEST(GlScaleReport, LargestScaleFollowsTheLimitAndTheBudget) {
  struct Case {
    const char *what;
    int limit;
    uint64_t budget;
    int want;
  };
  // The limits divide by VRAM's 512 rows: 16384 / 512 = 32, 2048 / 512 = 4. Zero means that bound
  // is absent. A 1 MiB budget does not pull the 1,024 limit below its 2, but gives 1 when no limit
  // is known.
  const Case kCases[] = {
      {"16,384 and 2 GiB: the displayed rows reach 32", 16384, 2048ull << 20, 32},
      {"8,192: 16", 8192, 2048ull << 20, 16},
      {"no limit, no budget", 0, 0, 32},
      {"no limit, 64 MiB", 0, 64ull << 20, 4},
      {"2,048 without a budget: rows reach 4", 2048, 0, 4},
      {"a budget below scale 2", 1024, 1ull << 20, 2},
      {"nothing fits", 0, 1ull << 20, 1},
  };
  for (const Case &c : kCases) EXPECT_EQ(gl_max_usable_scale(c.limit, c.budget), c.want) << c.what;
  GlScaleInfo info{};
  EXPECT_EQ(gl_renderer_scale_info(nullptr), 0);
  EXPECT_EQ(gl_renderer_scale_info(&info), 0) << "no pipeline";
}

TEST(GlPresentRing, KeepsTheLast4096Presents) {
  pres_ring_reset();
  // Each present stores its own number in src_x, so a lookup can prove which one it returned.
  // Lookups use the running number, not a slot: 5000 - 4096 = 904 is the oldest left.
  for (int i = 0; i < 5000; ++i) pres_record(kPresVram, i, 0, 320, 240, 0, 0, 640, 480);
  EXPECT_EQ(gl_renderer_pres_total(), 5000u);
  GlPresEntry e{};
  EXPECT_EQ(gl_renderer_pres_get(903, &e), 0) << "overwritten";
  ASSERT_EQ(gl_renderer_pres_get(904, &e), 1) << "the oldest kept";
  EXPECT_EQ(e.src_x, 904);
  ASSERT_EQ(gl_renderer_pres_get(4999, &e), 1);
  EXPECT_EQ(e.src_x, 4999);
  EXPECT_EQ(e.kind, kPresVram);
  EXPECT_EQ(e.dst_w, 640);
  // Or-ing the fields checks in one step that every one is zero.
  EXPECT_EQ(e.win_r | e.win_g | e.win_b | e.src_valid | e.gl_error, 0) << "nothing probed";
  EXPECT_EQ(gl_renderer_pres_get(5000, &e), 0);
  EXPECT_EQ(gl_renderer_pres_get(0, nullptr), 0);
  pres_ring_reset();
}

TEST(GlFinishing, SettingsAreClampedAndKeptWithoutAContext) {
  // Starts outside the 0 to 1 range, so a getter that wrote nothing would be noticed.
  float strength = -1.0f;
  EXPECT_EQ(gl_renderer_set_scanlines(true, 1.7f), 1);
  EXPECT_EQ(gl_renderer_get_scanlines(&strength), 1);
  EXPECT_FLOAT_EQ(strength, 1.0f);
  EXPECT_EQ(gl_renderer_set_scanlines(false, -0.2f), 0);
  EXPECT_EQ(gl_renderer_get_scanlines(&strength), 0);
  EXPECT_FLOAT_EQ(strength, 0.0f);
  gl_renderer_set_scanlines(false, 0.5f);

  struct Aspect {
    // A pair with a zero or negative term falls back to 4:3. The last entry also leaves 4:3 set,
    // since this state outlives the test.
    int num, den, want_num, want_den;
  } aspects[] = {{0, 0, 4, 3}, {-16, 9, 4, 3}, {16, 9, 16, 9}, {4, 3, 4, 3}};
  for (const Aspect &a : aspects) {
    gl_renderer_set_display_aspect(a.num, a.den);
    EXPECT_EQ(gl_present_state.aspect_num, a.want_num) << a.num << ":" << a.den;
    EXPECT_EQ(gl_present_state.aspect_den, a.want_den) << a.num << ":" << a.den;
  }

  gl_renderer_set_fmv_filter(3);
  gl_renderer_set_fmv_filter(4);
  EXPECT_EQ(glfin.fmv_filter, 3) << "4 leaves the previous filter";
  gl_renderer_set_fmv_filter(0);
  // Any nonzero value is stored and returned as 1; the depth note below does the same with 2.
  EXPECT_EQ(gl_renderer_set_fmv_chroma_smoothing(7), 1);
  EXPECT_EQ(gl_renderer_fmv_chroma_smoothing(), 1);
  EXPECT_EQ(gl_renderer_set_fmv_chroma_smoothing(0), 0);
  EXPECT_EQ(gl_renderer_note_present_depth24(2), 1);
  EXPECT_EQ(gl_renderer_note_present_depth24(0), 0);

  const uint8_t px[4] = {1, 2, 3, 4};
  EXPECT_EQ(gl_renderer_set_bezel(nullptr, 0, 0), 1) << "a 0 x 0 bezel removes it";
  EXPECT_EQ(gl_renderer_set_bezel(px, 1, 1), 0) << "an image needs a context";
  EXPECT_EQ(gl_renderer_has_bezel(), 0);
  EXPECT_EQ(gl_renderer_get_swap_interval(), -2);
  EXPECT_EQ(gl_renderer_present_hold_last(), 0);
}

}  // namespace
