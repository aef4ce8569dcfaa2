// Widescreen result hooks of the cull and placement sites that translated
// code calls: the console's result while the margin is 0, the widened one
// otherwise.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_cull.h"
#include "runtime/include/psx_memory.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/temp_files.h"

namespace {

int native_scene() { return 1; }

using WsCullHooks = WsTest;

// How the margin M is set up for a row.
enum class Margin { Off, Wide53, Narrow9 };

// The override is released first because it outlives gpu_ws_configure; otherwise an Off row after
// a Wide53 row would still run with 53. Wide53 sets the override alone and leaves the aspect of
// the row before in place, so its rows may depend on the margin but not on the configured ratio.
void set_margin(Margin m) {
  gpu_ws_set_margin_override(-1);
  switch (m) {
    case Margin::Off: gpu_ws_configure(4, 3, 0, 0, 0); break;
    case Margin::Wide53: gpu_ws_set_margin_override(53); break;
    case Margin::Narrow9: gpu_ws_configure(5, 4, 0, 0, 1); break;  // 5:4 in mode 1: M = -9
  }
}

TEST_F(WsCullHooks, ResultsFollowTheMargin) {
  enum Hook { Slti, BltzHi, SxyAnd };
  struct Case {
    Hook hook;
    // The raw register operands of the replaced instruction. BltzHi tests a alone, so its rows
    // leave b at 0.
    uint32_t a, b;
    Margin margin;
    uint32_t expected;
  };
  // Slti moves its bound by M: 321 + 53 = 374 and 321 - 9 = 312. SxyAnd takes x from the low half
  // of b; when that x is negative but still inside the left margin, bit 15 is cleared from the
  // AND, so 0x1234FFF0 becomes 0x12347FF0 and the upper half is untouched.
  const Case kCases[] = {
      {Slti, 330, 321, Margin::Off, 0},            // the console: 330 < 321 fails
      {Slti, 330, 321, Margin::Wide53, 1},         // 330 < 374
      {Slti, 0xFFFFFFFBu, 0, Margin::Off, 1},      // -5 < 0, signed
      {Slti, 0xFFFFFFFBu, 0xFFFFFFFAu, Margin::Off, 0},
      {Slti, 315, 321, Margin::Narrow9, 0},        // narrower: 315 < 312 fails
      {BltzHi, 0xFFF00000u, 0, Margin::Off, 1},    // x = -16 in the upper half
      {BltzHi, 0xFFF00000u, 0, Margin::Wide53, 0}, // inside the widened left area
      {BltzHi, 0xFF9C0000u, 0, Margin::Wide53, 1}, // x = -100, still off screen
      {BltzHi, 0xFFF00000u, 0, Margin::Narrow9, 1},// a negative margin never narrows it
      {BltzHi, 0x00010000u, 0, Margin::Off, 0},
      {SxyAnd, 0x8000u, 0xFFF0u, Margin::Off, 0x8000u},
      {SxyAnd, 0x8000u, 0xFFF0u, Margin::Wide53, 0},       // x = -16 >= -53: not off the left edge
      {SxyAnd, 0x8000u, 0xFF9Cu, Margin::Wide53, 0x8000u}, // x = -100
      {SxyAnd, 0xFFFFFFFFu, 0x1234FFF0u, Margin::Wide53, 0x12347FF0u},
      {SxyAnd, 0xFFFFFFFFu, 0x1234FFF0u, Margin::Narrow9, 0x1234FFF0u},
      {SxyAnd, 0x0F0Fu, 0x00FFu, Margin::Wide53, 0x000Fu},  // bit 15 clear: a plain AND
  };
  for (const Case &c : kCases) {
    // The margin has to be in place before the hook runs, since the hooks take it from the current
    // configuration and not from an argument.
    set_margin(c.margin);
    uint32_t got = 0;
    switch (c.hook) {
      case Slti: got = psx_ws_cull_slti(c.a, c.b); break;
      case BltzHi: got = psx_ws_cull_bltz_hi(c.a); break;
      case SxyAnd: got = psx_ws_cull_sxy_and(c.a, c.b); break;
    }
    EXPECT_EQ(got, c.expected) << "hook " << c.hook << " (0x" << std::hex << c.a << ", 0x" << c.b << ") margin "
                               << static_cast<int>(c.margin);
  }
}

TEST_F(WsCullHooks, BackdropXFollowsTheWidening) {
  struct Case {
    int num, den, mode;
    bool native_scene;
    uint32_t x, expected;
  };
  // Positions scale about the centre 160 and round half away from zero. In mode 1 the backdrop
  // shrinks: 320 gives 160 + (3 * 160 + 2) / 4 = 280. In mode 2 it grows: 320 gives 160 + (426 *
  // 160 + 160) / 320 = 373. The centre itself does not move.
  const Case kCases[] = {
      {4, 3, 0, false, 0, 0},                         // off: the stored x
      {4, 3, 0, false, 0xFFFF8000u, 0xFFFF8000u},
      {16, 9, 1, false, 0, 40},                       // 160 + (3 * -160 - 2) / 4
      {16, 9, 1, false, 320, 280},
      {16, 9, 1, false, 161, 161},
      {16, 9, 1, false, 159, 159},
      {16, 9, 1, true, 0, 0},                         // a native scene is not widened
      {16, 9, 2, false, 0, 0xFFFFFFCBu},              // 160 + (426 * -160 - 160) / 320 = -53
      {16, 9, 2, false, 320, 373},
      {16, 9, 2, false, 160, 160},
      {16, 9, 2, true, 0, 0},
  };
  for (const Case &c : kCases) {
    gpu_ws_configure(c.num, c.den, 0, 0, c.mode);
    // A null predicate removes the one set by an earlier row, so only the rows marked native_scene
    // run with it.
    gpu_ws_set_native_scene_predicate(c.native_scene ? native_scene : nullptr);
    EXPECT_EQ(psx_ws_backdrop_x(c.x), c.expected)
        << c.num << ":" << c.den << " mode " << c.mode << (c.native_scene ? " native scene" : "") << " x 0x"
        << std::hex << c.x;
  }
}

// Every result hook: vanilla while M is 0, the
// widened result with M = 53, and the narrowing rule for a negative M.
TEST_F(WsCullHooks, EveryHookWidensByTheMargin) {
  struct Case {
    const char *what;
    // Stored as a callable so that the hook runs after set_margin for its row; a plain value would
    // be computed while the table is built, under whatever margin was then in force.
    std::function<uint32_t()> hook;
    Margin margin;
    uint32_t expected;
  };
  // The hook receives the whole instruction word and finds the bound in its low 16 bits. Here that
  // is 0, which a margin of 53 moves to -53.
  const uint32_t slti_x_lt_0 = 0x28400000u;  // SLTI v0, v0, 0
  // Unsigned range tests shift x by M and widen the range by 2M: 372 + 53 = 425 is below 320 + 106
  // = 426, while 373 reaches 426 and fails. The band hook accepts x down to -4 * 53 = -212. Bounds
  // move away from the screen: negative ones go left, positive ones right, and 0 stays for lui_hi
  // and screen_x_bound. clip_edge moves only the two edges, 0 and the width. The scale is (160 +
  // 53) / 160, so 100 gives 133; it saturates at 0x7FFFFFFF, and a half width of 0 returns the
  // value unscaled.
  const Case kCases[] = {
      {"slti_lower -10 < 0", [&] { return psx_ws_cull_slti_lower(0xFFFFFFF6u, slti_x_lt_0); }, Margin::Off, 1},
      {"slti_lower -10 < -53", [&] { return psx_ws_cull_slti_lower(0xFFFFFFF6u, slti_x_lt_0); }, Margin::Wide53, 0},
      {"sltiu x -16 < 320", [] { return psx_ws_cull_sltiu(0xFFFFFFF0u, 320); }, Margin::Off, 0},
      {"sltiu x -16: 37 < 426", [] { return psx_ws_cull_sltiu(0xFFFFFFF0u, 320); }, Margin::Wide53, 1},
      {"sltiu x 372 < 426", [] { return psx_ws_cull_sltiu(372, 320); }, Margin::Wide53, 1},
      {"sltiu x 373", [] { return psx_ws_cull_sltiu(373, 320); }, Margin::Wide53, 0},
      {"vxrange x -16", [] { return psx_ws_cull_vxrange(0x1234FFF0u, 320); }, Margin::Off, 0},
      {"vxrange x -16 widened", [] { return psx_ws_cull_vxrange(0x1234FFF0u, 320); }, Margin::Wide53, 1},
      {"sltu_band -16 < 320 unsigned", [] { return psx_ws_cull_sltu_band(0xFFF0u, 320); }, Margin::Off, 0},
      {"sltu_band -16 inside the band", [] { return psx_ws_cull_sltu_band(0xFFF0u, 320); }, Margin::Wide53, 1},
      {"sltu_band -213 below -4M", [] { return psx_ws_cull_sltu_band(0xFF2Bu, 320); }, Margin::Wide53, 0},
      {"bltz -20", [] { return psx_ws_cull_bltz(0xFFFFFFECu); }, Margin::Off, 1},
      {"bltz -20 widened", [] { return psx_ws_cull_bltz(0xFFFFFFECu); }, Margin::Wide53, 0},
      {"bltz 5 narrowed: 5 < 9", [] { return psx_ws_cull_bltz(5); }, Margin::Narrow9, 1},
      {"bgez -20", [] { return psx_ws_cull_bgez(0xFFFFFFECu); }, Margin::Wide53, 1},
      {"bgez -5 not narrowed", [] { return psx_ws_cull_bgez(0xFFFFFFFBu); }, Margin::Narrow9, 0},
      {"lui_hi 0", [] { return psx_ws_cull_lui_hi(0, 0, 0); }, Margin::Wide53, 0},
      {"lui_hi -1", [] { return psx_ws_cull_lui_hi(0xFFFF, 0, 0xFFFF0000u); }, Margin::Off, 0xFFFF0000u},
      {"lui_hi -1 widened", [] { return psx_ws_cull_lui_hi(0xFFFF, 0, 0xFFFF0000u); }, Margin::Wide53,
       uint32_t(-54) << 16},
      {"lui_hi 320 widened", [] { return psx_ws_cull_lui_hi(320, 0, 320u << 16); }, Margin::Wide53, 373u << 16},
      {"screen_x_bound -8", [] { return psx_ws_screen_x_bound(0xFFFFFFF8u); }, Margin::Wide53, uint32_t(-61)},
      {"screen_x_bound 0", [] { return psx_ws_screen_x_bound(0); }, Margin::Wide53, 0},
      {"screen_x_bound 300 narrowed", [] { return psx_ws_screen_x_bound(300); }, Margin::Narrow9, 291},
      {"player_x_bound", [] { return psx_ws_player_x_bound(160u << 16); }, Margin::Wide53, 213u << 16},
      {"player_x_bound 4:3", [] { return psx_ws_player_x_bound(160u << 16); }, Margin::Off, 160u << 16},
      {"xclip_bound 4:3", [] { return psx_ws_xclip_bound(0x140); }, Margin::Off, 0x140},
      {"xclip_bound widened", [] { return psx_ws_xclip_bound(0x140); }, Margin::Wide53, 0x7FFFFFFFu},
      {"clip_edge 320", [] { return psx_ws_clip_edge_x(320, 320); }, Margin::Wide53, 373},
      {"clip_edge 0", [] { return psx_ws_clip_edge_x(0, 320); }, Margin::Wide53, uint32_t(-53)},
      {"clip_edge 100", [] { return psx_ws_clip_edge_x(100, 320); }, Margin::Wide53, 100},
      {"clip_edge 4:3", [] { return psx_ws_clip_edge_x(0, 320); }, Margin::Off, 0},
      {"keep 4:3", [] { return psx_ws_cull_keep_result(1, 0); }, Margin::Off, 1},
      {"keep widened", [] { return psx_ws_cull_keep_result(1, 0); }, Margin::Wide53, 0},
      {"masked 4:3", [] { return psx_ws_masked_reject(0x10, 0x01); }, Margin::Off, 1},
      {"masked widened", [] { return psx_ws_masked_reject(0x10, 0x01); }, Margin::Wide53, 0},
      {"scale 100 by h 160", [] { return psx_ws_cull_scale(100, 160); }, Margin::Wide53, 133},
      {"scale clamps", [] { return psx_ws_cull_scale(0x7FFFFFFFu, 1); }, Margin::Wide53, 0x7FFFFFFFu},
      {"scale h 0", [] { return psx_ws_cull_scale(100, 0); }, Margin::Wide53, 100},
      {"activation 4:3", [] { return uint32_t(psx_ws_activation_margin()); }, Margin::Off, 0},
      {"activation", [] { return uint32_t(psx_ws_activation_margin()); }, Margin::Wide53, 53},
  };
  for (const Case &c : kCases) {
    set_margin(c.margin);
    EXPECT_EQ(c.hook(), c.expected) << c.what << " margin " << static_cast<int>(c.margin);
  }
}

// The aspect's widening of depth bounds and clip-plane normals: 4:3 of 16:9
// rounds half away from zero.
TEST_F(WsCullHooks, DepthBoundAndPlaneNormalFollowTheAspect) {
  // These two hooks follow the configured aspect, not a margin override. 16:9 against 4:3 gives 16
  // * 3 = 48 and 9 * 4 = 36; the depth bound is multiplied by 48/36 and the normal's x by the
  // inverse, so both describe the same wider view.
  gpu_ws_configure(16, 9, 0, 0, 1);
  EXPECT_EQ(psx_ws_depth_bound(300), 400u);             // 300 * 48 / 36
  EXPECT_EQ(psx_ws_depth_bound(uint32_t(-301)), uint32_t(-401));  // -401.33
  EXPECT_EQ(psx_ws_plane_nx(4096), 3072u);              // 4096 * 36 / 48
  EXPECT_EQ(psx_ws_plane_nx(uint32_t(-3)), uint32_t(-2));  // -2.25
  // With widening off both hooks hand their argument back unchanged.
  gpu_ws_configure(4, 3, 0, 0, 0);
  EXPECT_EQ(psx_ws_depth_bound(300), 300u);
  EXPECT_EQ(psx_ws_plane_nx(4096), 4096u);
}

// A 300-entry list keeps its first 256 addresses, sorted without repeats,
// says so once, and matches an address in any of its three segments.
TEST_F(WsCullHooks, AddressListsAreCutSortedAndPhysical) {
  std::vector<uint32_t> list;
  // 37 and 300 share no factor, so this gives 300 different word addresses out of order: offsets
  // 0, 37, 74 and so on, in words. A lookup that relied on the caller's order would miss some of
  // them.
  for (uint32_t i = 0; i < 300; i++) list.push_back(0x80020000u + 4 * ((i * 37) % 300));
  list[1] = list[0];  // a repeat within the first 256
  ::testing::internal::CaptureStderr();
  gpu_ws_set_cull_screen_x_sites(list.data(), 300);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "[widescreen] screen_x_sites: 300 sites exceed the interpreter cap of 256; sites past the cap stay "
            "vanilla in interpreted code\n");
  for (int i = 0; i < 300; i++) {
    const bool kept = i < 256;
    // Beyond the cut an address may match only if it also occurs among the first 256. The one
    // repeat lies inside that part, so here entries 256 to 299 are all expected to miss.
    EXPECT_EQ(psx_ws_is_cull_screen_x_site(list[i]), kept || std::find(list.begin(), list.begin() + 256, list[i]) !=
                                                                    list.begin() + 256)
        << i;
  }
  // The segment bits are dropped before comparing: 0x80020000 is also found as 0x00020000 and as
  // 0xA0020000.
  EXPECT_EQ(psx_ws_is_cull_screen_x_site(list[0] & 0x1FFFFFFFu), 1) << "KUSEG";
  EXPECT_EQ(psx_ws_is_cull_screen_x_site((list[0] & 0x1FFFFFFFu) | 0xA0000000u), 1) << "KSEG1";
  EXPECT_EQ(s_ws_sites.live, 1);
  // A null list clears the sites whatever the count says, and live falls back to 0 once no list is
  // left.
  gpu_ws_set_cull_screen_x_sites(nullptr, 5);
  EXPECT_EQ(psx_ws_is_cull_screen_x_site(list[0]), 0);
  EXPECT_EQ(s_ws_sites.live, 0);
  // The bias-lower list is cut without a word.
  ::testing::internal::CaptureStderr();
  gpu_ws_set_bias_lower_cull_sites(list.data(), 300);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(psx_ws_is_cull_bias_lower_site(list[2]), 1);
  gpu_ws_set_bias_lower_cull_sites(nullptr, 0);
}

TEST_F(WsCullHooks, RecordSitesMatchAddressAndWord) {
  // Three kinds of site share one address but expect different instruction words. The lists are
  // separate, so each lookup sees only its own record.
  const uint32_t a = 0x80030000u, slt = 0x0085102Au, sltu = 0x0085102Bu, bne = 0x14400003u;
  const uint32_t keep_results[] = {1}, masks[] = {0x0F}, flags[] = {1};
  const int32_t halves[] = {160};
  gpu_ws_set_cull_keep_sites(&a, &slt, keep_results, 1);
  gpu_ws_set_masked_reject_sites(&a, &bne, masks, 1);
  gpu_ws_set_cull_scale_sites(&a, &sltu, flags, halves, 1);
  // A starting value that no hook produces here, so the 0 checked below must have been written by
  // the call.
  uint32_t out = 9;
  set_margin(Margin::Off);
  // The return value says whether address and word name a site; the comparison result comes back
  // through out. At 4:3 out carries the decision passed in, or the plain compare 180 < 150, which
  // is 0.
  EXPECT_EQ(psx_ws_cull_keep_site(a, slt, 0, &out), 1);
  EXPECT_EQ(out, 0u) << "4:3 keeps the game's result";
  EXPECT_EQ(psx_ws_masked_reject_site(a, bne, 0x10, 1), 1);
  EXPECT_EQ(psx_ws_cull_scale_site(a, sltu, 180, 150, &out), 1);
  EXPECT_EQ(out, 0u);
  set_margin(Margin::Wide53);
  // Once the margin is positive, the stored keep result 1 replaces the game's 0. The KSEG1 form of
  // the address finds the same record.
  EXPECT_EQ(psx_ws_cull_keep_site(a | 0xA0000000u, slt, 0, &out), 1);
  EXPECT_EQ(out, 1u);
  EXPECT_EQ(psx_ws_cull_keep_site(a, sltu, 0, &out), 0) << "another word is no site";
  // 0x10 & 0x0F is 0, so the reject that the branch had decided is cancelled.
  EXPECT_EQ(psx_ws_masked_reject_site(a, bne, 0x10, 1), 0) << "bit 4 is not in the reject mask";
  EXPECT_EQ(psx_ws_masked_reject_site(a + 4, bne, 0x10, 1), 1) << "no site: the branch as decided";
  EXPECT_EQ(psx_ws_cull_scale_site(a, sltu, 180, 150, &out), 1);
  EXPECT_EQ(out, 1u) << "180 < 150 * 213 / 160 = 199";
  out = 7;
  // out may be null: the call still reports that the site matched.
  EXPECT_EQ(psx_ws_cull_scale_site(a, sltu, 200, 150, nullptr), 1);
  // The site lists are global and would otherwise stay active for later tests.
  gpu_ws_set_cull_keep_sites(nullptr, nullptr, nullptr, 0);
  gpu_ws_set_masked_reject_sites(nullptr, nullptr, nullptr, 0);
  gpu_ws_set_cull_scale_sites(nullptr, nullptr, nullptr, nullptr, 0);
}

TEST_F(WsCullHooks, MaskedRejectCountOutOfRangeEndsTheProcess) {
  const qv::test::TestFolder folder("MaskedRejectCountOutOfRangeEndsTheProcess");  // what its stop writes stays there
  // The exit happens in the child process of the death test, so the checks go on afterwards.
  // Unlike the address lists, which are cut at 256, this setter refuses a count above 256 or below
  // 0 and stops with status 1.
  EXPECT_EXIT(gpu_ws_set_masked_reject_sites(nullptr, nullptr, nullptr, 257), ::testing::ExitedWithCode(1),
              "quorvalen: invalid masked reject site count 257");
  EXPECT_EXIT(gpu_ws_set_masked_reject_sites(nullptr, nullptr, nullptr, -1), ::testing::ExitedWithCode(1),
              "quorvalen: invalid masked reject site count -1");
}

// An AND fold matches only while the site's other folds and its consumer
// still hold their words.
TEST_F(WsCullHooks, SxyFoldNeedsTheWholeSiteIntact) {
  const uint32_t counts[] = {3};
  // Each row has room for four folds; the count of 3 leaves the last slot unused in all three
  // tables.
  const uint32_t folds[1][4] = {{0x80040000u, 0x80040008u, 0x80040010u, 0}};
  const uint32_t words[1][4] = {{0x00A61024u, 0x00471024u, 0x00481024u, 0}};
  // The register each AND brings in, its rt field: 0x00471024 is AND v0, v0, a3, and a3 is
  // register 7. This number is what the lookup returns.
  const uint32_t regs[1][4] = {{6, 7, 8, 0}};
  // The consumer is a BLTZ on v0, the register that gathers the ANDs. Its sign bit survives only
  // if it is set in every register folded in.
  const uint32_t consumer[] = {0x80040014u}, consumer_word[] = {0x0440FFF0u};
  gpu_ws_set_sxy_cull_sites(counts, folds, words, regs, consumer, consumer_word, 1);
  EXPECT_EQ(g_psx_ws_sxy_cull_n, 1);
  // The reader is asked for the physical addresses.
  for (int i = 0; i < 3; i++) g_nb.guest_words[folds[0][i] & 0x1FFFFFFFu] = words[0][i];
  g_nb.guest_words[consumer[0] & 0x1FFFFFFFu] = consumer_word[0];
  // A return of 0 means no match, so a vertex register can never be reported as register 0.
  EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0x80040008u, words[0][1], psx_read_word), 7u);
  EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0x80040008u, words[0][0], psx_read_word), 0u) << "another word";
  g_nb.guest_words[folds[0][2] & 0x1FFFFFFFu] = 0;  // the game changed its code
  // The second fold still holds its own word, yet it no longer matches because the third one has
  // changed.
  EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0x80040008u, words[0][1], psx_read_word), 0u);
  // Dropping the site keeps its addresses from matching in later tests.
  gpu_ws_set_sxy_cull_sites(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

TEST_F(WsCullHooks, AutomaticRecognitionOfScreenTests) {
  // The immediates are what counts: 0x141 = 321 is a width bound, 0xF1 = 241 a height bound, and
  // 0x100 = 256 neither.
  const uint32_t slti_w = 0x28420141u, sltiu_h = 0x2C6300F1u, slti_other = 0x28420100u;
  const uint32_t bltz_v0 = 0x04400004u, addu_v0 = 0x00851021u, subu = 0x00851823u;
  struct Case {
    const char *what;
    std::vector<uint32_t> words;
    int index;  // -1: the function test
    int expected;
  };
  // A function qualifies only with both a width and a height compare, in either order. A BLTZ
  // qualifies with a width compare right after it, or when an ADDU into its register comes before
  // it and a SUBU follows within four words, with the width compare after that. With the BLTZ at
  // index 1, a SUBU at index 5 is still seen and one at index 6 is not.
  const Case kCases[] = {
      {"width and height compares", {0, sltiu_h, 0, slti_w}, -1, 1},
      {"width only", {slti_w, slti_other}, -1, 0},
      {"BLTZ then a width compare", {bltz_v0, slti_w}, 0, 1},
      {"BLTZ then another compare", {bltz_v0, slti_other}, 0, 0},
      {"ADDU, BLTZ, SUBU, width compare", {addu_v0, bltz_v0, 0, subu, 0, slti_w}, 1, 1},
      {"SUBU at the last word looked at", {addu_v0, bltz_v0, 0, 0, 0, subu, 0, slti_w}, 1, 1},
      {"SUBU too far", {addu_v0, bltz_v0, 0, 0, 0, 0, subu, slti_w}, 1, 0},
      {"not a BLTZ", {addu_v0, slti_w}, 0, 0},
  };
  for (const Case &c : kCases) {
    const int n = (int)c.words.size();
    const int got = c.index < 0 ? psx_ws_func_has_screen_cull(c.words.data(), n)
                                : psx_ws_cull_bltz_at(c.words.data(), n, c.index);
    EXPECT_EQ(got, c.expected) << c.what;
  }
  const uint32_t w[] = {100}, h[] = {50};
  // The new lists replace the old ones instead of adding to them, so 320 stops being a width.
  gpu_ws_set_cull_imms(w, 1, h, 1);
  EXPECT_EQ(psx_ws_is_cull_w_imm(100), 1);
  EXPECT_EQ(psx_ws_is_cull_w_imm(320), 0);
  const uint32_t dw[] = {320, 321}, dh[] = {224, 241};
  // The immediates outlive the test, and the recognition rows above need 321 as a width and 241 as
  // a height, so these lists go back in.
  gpu_ws_set_cull_imms(dw, 2, dh, 2);
}

// A back-face site keeps the game's decision while the GTE has no precise
// sign for the NCLIP the branch tests.
TEST_F(WsCullHooks, NclipSiteWithoutPreciseSignKeepsTheDecision) {
  const qv::test::TestFolder folder("NclipSiteWithoutPreciseSignKeepsTheDecision");  // what its stop writes stays there
  // 0x18400005 is BLEZ v0, taken when the NCLIP result is zero or negative. That makes 0 the
  // game's decision for 5 and 1 for -5.
  const uint32_t a = 0x80050000u, blez = 0x18400005u;
  psx_mod_set_native_wide_nclip_sites(&a, &blez, 1);
  // The switch is on and the margin is wide, so the missing precise sign is the only thing left
  // that keeps the decision. The rescue count staying at 0 confirms that nothing was overturned.
  gpu_ws_set_precise_nclip(1);
  set_margin(Margin::Wide53);
  EXPECT_EQ(psx_ws_nclip_branch(a, blez, 5, 0), 0);
  EXPECT_EQ(psx_ws_nclip_branch(a, blez, -5, 1), 1);
  EXPECT_EQ(gpu_ws_native_wide_nclip_rescues(), 0u);
  gpu_ws_set_precise_nclip(0);
  // The valid site is removed before the exit check, which then concerns only the BEQ word.
  psx_mod_set_native_wide_nclip_sites(nullptr, nullptr, 0);
  // BEQ tests for equality and not for a sign, and registering it as a back-face site ends the
  // process with status 1.
  const uint32_t beq = 0x10400005u;
  EXPECT_EXIT(psx_mod_set_native_wide_nclip_sites(&a, &beq, 1), ::testing::ExitedWithCode(1), "");
}

}  // namespace
