// The beam colour plugin: its option rules and colour arithmetic worked by
// hand, and the beam draw override and instruction sites on a fake machine
// with the beam's primitive lists seeded at the game's addresses.
#include <cstring>

#include "gpu/gpu_backend.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_beam_color.h"
#include "plugins/kesto/kesto_plugins.h"
#include "tests/plugins/kesto/kesto_fixture.h"

namespace kesto_beam_color_test {
using namespace qv::plugins::kesto;
using kesto_test::KestoTest;

TEST(BeamColor, Options) {
  // Orange yields 0, the same answer as an absent option, and index 0 is blue.
  EXPECT_EQ(beam_color_option("orange"), 0) << "orange is only in the cycle";
  EXPECT_EQ(beam_color_option("pink"), 6);
  EXPECT_EQ(beam_color_option(std::nullopt), 0);
  // Numbers from 3 to 50 give three frames each, so 3 becomes 9 and 50 becomes 150. Values outside
  // that range, or with a trailing letter, fall back to 30, which is also the result for 10.
  const std::pair<const char *, int> kTimes[] = {{"2", 30}, {"51", 30}, {"10", 30}, {"50", 150}, {"3", 9}, {"7s", 30}};
  for (const auto &[text, frames] : kTimes) EXPECT_EQ(beam_frames_per_color(std::string(text)), frames) << text;
}

TEST(BeamColor, PaletteAndFlashOfBlue) {
  // Blue: red and green take the core ramp, blue the main ramp.
  const std::array<uint16_t, 16> clut = beam_clut(beam_table_color(0));
  EXPECT_EQ(clut[0], 0x0000);
  // A palette entry packs five bits per channel with red lowest, then green at bit 5 and blue at
  // bit 10; bit 15 is set on top.
  EXPECT_EQ(clut[1], 0x8000 | 1 | 1 << 5 | 7 << 10);
  EXPECT_EQ(clut[10], 0x8000 | 21 | 21 << 5 | 31 << 10);
  EXPECT_EQ(clut[15], 0x0707);
  const BeamFlash f = beam_flash(beam_table_color(0));
  EXPECT_EQ(f.spark[0], 64);
  EXPECT_EQ(f.spark[2], 128);
  // For these two channels the start is three eighths of the spark (24 of 64, 48 of 128) and the
  // step is minus a thirty-second of it (-2 and -4).
  EXPECT_EQ(f.start[0], 24);
  EXPECT_EQ(f.start[2], 48);
  EXPECT_EQ(f.step[0], -2);
  EXPECT_EQ(f.step[2], -4);
}

TEST(BeamColor, TheCycleBlendsIntoTheNextColourOverTheLastQuarter) {
  const BeamColor orange = beam_table_color(8), yellow = beam_table_color(2);
  // With 30 frames per colour the blend takes the last 7, counted from frame 23. Frame 29 is
  // therefore 6 of 7 steps along, a weight of 6 * 256 / 7 = 219 out of 256, and frame 30 is fully
  // the next colour.
  const BeamColor at0 = beam_cycle_color(0, 30), at22 = beam_cycle_color(22, 30), at29 = beam_cycle_color(29, 30);
  EXPECT_EQ(at0.g, orange.g);
  EXPECT_EQ(at22.g, orange.g) << "still orange before the last quarter";
  EXPECT_EQ(at29.g, orange.g + (yellow.g - orange.g) * ((6 * 256) / 7) / 256);
  EXPECT_EQ(beam_cycle_color(30, 30).g, yellow.g);
  EXPECT_EQ(beam_cycle_color(240, 30).g, orange.g) << "eight colours, then again";
  // 32 * 30 / 120 is 8, and the low three bits of its complement give step 7.
  EXPECT_EQ(beam_rainbow_step(0, 0, 30), ~(32 * 30 / 120) & 7);
  EXPECT_EQ(beam_cycle_order(beam_rainbow_step(0, 0, 30)), 6) << "step 7: pink";
}

// Seeds a beam object and a list of two primitives that use one palette, then calls the plugin's
// draw override and instruction hooks directly. Tests change one part of that picture, such as the
// palette in video memory or a second object, and read the counters, the recorded GPU writes and
// the fake RAM.
class BeamDraw : public KestoTest {
 protected:
  static constexpr uint32_t kBeam = 0x80100000, kList = 0x80110000, kOther = 0x80120000;
  // The low six bits count x in units of 16, so 3 means x 48; the bits above hold y.
  static constexpr uint32_t kPalette = (5 << 6) | 3;  // VRAM x 48, y 5
  void SetUp() override {
    KestoTest::SetUp();
    kesto_register_beam_color_plugin();
    for (uint32_t i = 0; i < 8; ++i) set_word(kBeam + 4 * i, saved(i));
    set_word(addr::kBeamPrimitiveList, kList);
    // The word at +4 is the number of primitives. They lie 28 bytes apart, each with its palette
    // halfword at +22.
    set_word(kList + 4, 2);
    set_half(kList + 22, kPalette);
    set_half(kList + 22 + 28, kPalette);
    // Static, so that the memory given to gr_init outlasts SetUp. One buffer serves all the tests,
    // so the 16 palette entries are zeroed for a known start.
    static std::vector<uint16_t> vram(1024 * 512);
    gr_init(vram.data());
    for (int i = 0; i < 16; ++i) gr_vram_write(48 + i, 5, 0);
  }
  void TearDown() override {
    QuorvalenV4::mod_reset_plugin_sessions();
    KestoTest::TearDown();
  }
  // The beam object's first words; its type (30) is the halfword at +2.
  static uint32_t saved(uint32_t i) { return i == 0 ? 30u << 16 : 0x11110000 + i; }
  // The colour is set before activation. A test that needs another option, such as the animation,
  // must set it before calling this.
  void activate(const char *color) {
    set_option("kesto.enhancement.beam-color", "beam_color", "color", color);
    QuorvalenV4::mod_invoke_activation_plugin("kesto.beamcolor");
  }
  void draw() {
    cpu.gpr[kA0] = kBeam;
    EXPECT_EQ(override_named("kesto.beamcolor")(&cpu), 0) << "the game's routine always runs";
  }
  // Hooks are listed by physical address, so the segment bits are masked off before comparing. If
  // none matches, the test is marked as failed and a function that does nothing is returned, so
  // the caller can still call the result.
  PsxModInstructionFn site(uint32_t address) {
    for (const auto &h : QuorvalenV4::mod_instruction_hooks("kesto.beamcolor"))
      if (h.address == (address & 0x1FFFFFFF)) return h.instruction;
    ADD_FAILURE() << "no site";
    return [](CPUState *, uint32_t) {};
  }
  // Counts the recorded writes that begin with "gp0 "; zero means that nothing was sent to that
  // port.
  int gp0_words() const {
    int n = 0;
    for (const std::string &w : machine->writes) n += w.rfind("gp0 ", 0) == 0;
    return n;
  }
};

TEST_F(BeamDraw, ThePaletteIsUploadedOncePerVblankAndTheBeamObjectRestored) {
  activate("green");
  draw();
  EXPECT_EQ(counter("kesto.beamcolor.uploads"), 1u);
  EXPECT_GT(gp0_words(), 0);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(word(kBeam + 4 * i), saved(i)) << "word " << i << " restored";
  draw();
  EXPECT_EQ(counter("kesto.beamcolor.uploads"), 1u) << "one check per vblank";

  // The palette is already in VRAM: nothing is uploaded.
  const std::array<uint16_t, 16> clut = beam_clut(beam_table_color(1));
  for (int i = 0; i < 16; ++i) gr_vram_write(48 + i, 5, clut[i]);
  // The vblank allows a new check. Without it the second draw would be skipped as before, and the
  // unchanged count would prove nothing about the palette comparison.
  QuorvalenV4::mod_invoke_vblank_plugin("kesto.beamcolor");
  draw();
  EXPECT_EQ(counter("kesto.beamcolor.uploads"), 1u);
}

TEST_F(BeamDraw, APaletteSharedWithAnotherObjectOrMixedIsNeverOverwritten) {
  activate("green");
  // Another layer's list now holds one primitive with the beam's palette, so changing that palette
  // would recolour a foreign object too.
  set_word(addr::kLayerLists + 8 * 12, kOther);
  set_word(kOther + 4, 1);
  set_half(kOther + 22, kPalette);
  draw();
  EXPECT_EQ(counter("kesto.beamcolor.shared_clut"), 1u);
  EXPECT_EQ(gp0_words(), 0);

  // Emptying the other list ends the sharing, so the differing palettes of the beam's own two
  // primitives are the only reason left to refuse.
  set_word(kOther + 4, 0);
  set_half(kList + 22 + 28, kPalette + 1);
  QuorvalenV4::mod_invoke_vblank_plugin("kesto.beamcolor");
  draw();
  EXPECT_EQ(counter("kesto.beamcolor.mixed_clut"), 1u);
  EXPECT_EQ(gp0_words(), 0);
}

TEST_F(BeamDraw, BlueWithoutAnimationLeavesTheGamesBeam) {
  // Orange is not accepted as a fixed colour and gives index 0, blue, so nothing is to be changed.
  activate("orange");
  draw();
  EXPECT_EQ(gp0_words(), 0);
  // The start site leaves the game's start colour too.
  set_byte(kBeam + 12, 0x18);
  set_byte(kBeam + 13, 0x20);
  cpu.gpr[kV1] = kBeam;
  cpu.gpr[kV0] = 0x30;
  site(addr::kBeamStartSite)(&cpu, addr::kBeamStartSite);
  EXPECT_EQ(ram(kBeam)[12], 0x18);
}

TEST_F(BeamDraw, TheStartAndSparkSitesWriteTheChosenColours) {
  activate("cyan");
  const BeamFlash f = beam_flash(beam_table_color(5));
  set_byte(kBeam + 12, 0x18);
  set_byte(kBeam + 13, 0x20);
  cpu.gpr[kV1] = kBeam;
  cpu.gpr[kV0] = 0x30;
  site(addr::kBeamStartSite)(&cpu, addr::kBeamStartSite);
  // Red and green go to the object's bytes at +12 and +13, while blue is returned in v0.
  EXPECT_EQ(ram(kBeam)[12], f.start[0]);
  EXPECT_EQ(ram(kBeam)[13], f.start[1]);
  EXPECT_EQ(cpu.gpr[kV0], f.start[2]);

  const uint32_t spark = 0x80130000, owner = 0x80140000, sp = 0x801FFF00;
  cpu.gpr[kS2] = 6;
  cpu.gpr[kA1] = spark;
  cpu.gpr[kS3] = owner;
  cpu.gpr[kSp] = sp;
  // The stack word at +0x3C tells the callers apart: with this value the spark is skipped and
  // counted, with 0x8002AE28 below it is coloured.
  set_word(sp + 0x3C, 0x8002AE20);
  site(addr::kBeamSparkSite)(&cpu, addr::kBeamSparkSite);
  EXPECT_EQ(counter("kesto.beamcolor.spark_skipped"), 1u) << "another caller";
  set_word(sp + 0x3C, 0x8002AE28);
  site(addr::kBeamSparkSite)(&cpu, addr::kBeamSparkSite);
  EXPECT_EQ(ram(spark)[12], f.spark[0]);
  // The steps are negative, so the stored byte and the register are both read as signed.
  EXPECT_EQ(int8_t(ram(spark)[16]), f.step[1]);
  EXPECT_EQ(int32_t(cpu.gpr[kV0]), f.step[2]);
}

// The fade site stores -s3 / 32 truncated towards zero for the beam only.
TEST_F(BeamDraw, TheFadeSiteStoresTheFadeStepOfTheBeam) {
  activate("green");
  const uint32_t sp = 0x801FFF00;
  cpu.gpr[kSp] = sp;
  cpu.gpr[kS1] = kBeam;
  // Truncation shows at 40: -40 / 32 is -1.25 and stores -1, where an arithmetic shift would give
  // -2.
  const std::pair<int32_t, int32_t> kSteps[] = {{40, -1}, {-40, 1}, {32, -1}, {31, 0}, {-31, 0}, {-64, 2}, {0, 0}};
  for (const auto &[s3, stored] : kSteps) {
    // The marker proves that a result of 0 was really stored, and in the last check that nothing
    // was.
    set_word(sp + 0x30, 0x5555);
    cpu.gpr[kS3] = uint32_t(s3);
    site(addr::kBeamFadeSite)(&cpu, addr::kBeamFadeSite);
    EXPECT_EQ(int32_t(word(sp + 0x30)), stored) << "s3 " << s3;
  }
  set_word(kBeam, 31u << 16);  // another object's type
  set_word(sp + 0x30, 0x5555);
  site(addr::kBeamFadeSite)(&cpu, addr::kBeamFadeSite);
  EXPECT_EQ(word(sp + 0x30), 0x5555u) << "not the beam";
}

// In the rainbow each segment's four vertex colours take the tint of its
// step along the beam at their brightest channel, once the palette is in
// place.
TEST_F(BeamDraw, TheRainbowTintsEachSegmentByItsStepAlongTheBeam) {
  set_option("kesto.enhancement.beam-color", "beam_color", "animation", "rainbow");
  activate("blue");
  const uint32_t prim = 0x80150000;
  // The site overwrites the colours, so each case starts from fresh ones. The four vertices lie 12
  // bytes apart, and 100 is the brightest channel that the tints are scaled to.
  const auto seed = [&] {
    for (uint32_t v : {4u, 16u, 28u, 40u}) {
      set_byte(prim + v, 100);
      set_byte(prim + v + 1, 50);
      set_byte(prim + v + 2, 20);
    }
  };
  cpu.gpr[kS1] = kBeam;
  cpu.gpr[kA3] = prim + 44;
  seed();
  cpu.gpr[kS0] = 0;
  site(addr::kBeamSegmentSite)(&cpu, addr::kBeamSegmentSite);
  EXPECT_EQ(ram(prim + 4)[1], 50) << "nothing before the palette is in place";

  // The rainbow expects the white palette, as the vertex tints supply the colour. With it already
  // in video memory, the draw finds it in place and the segment site starts to act.
  const std::array<uint16_t, 16> white = beam_clut(beam_table_color(7));
  for (int i = 0; i < 16; ++i) gr_vram_write(48 + i, 5, white[i]);
  // Frame 0 fixes the phase of the rainbow, on which the steps below depend.
  set_word(addr::kGameFrameCounter, 0);
  draw();
  struct Case {
    uint32_t s0;
    uint8_t rgb[3];  // (tint x 100 + 64) >> 7 of the step's tint
  };
  // The step drops by one for every 4 in s0. For step 7 the green tint 61 gives (61 * 100 + 64) >>
  // 7 = 48, and a full 128 gives back 100.
  const Case kCases[] = {{0, {100, 48, 66}},    // step 7: (128, 61, 85)
                         {4, {92, 20, 76}},     // step 6: (118, 26, 97)
                         {12, {25, 25, 100}}};  // step 4: (32, 32, 128)
  for (const Case &c : kCases) {
    seed();
    cpu.gpr[kS0] = c.s0;
    site(addr::kBeamSegmentSite)(&cpu, addr::kBeamSegmentSite);
    for (uint32_t v : {4u, 16u, 28u, 40u})
      for (int k = 0; k < 3; ++k) EXPECT_EQ(ram(prim + v)[k], c.rgb[k]) << "segment " << c.s0 << " vertex +" << v;
  }
}

}  // namespace
