// Primitive decoding: vertices, size rejection, culling, blending, quads
// and rectangles, as the calls that reach the backend.
#include <limits>

#include "gpu/gpu_services.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_state.h"
#include "gte/gte.h"
#include "gte/pgxp.h"
#include "runtime/include/psx_host.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/gpu/recording_backend.h"

namespace decoder_test {
using Decoder = RecorderTest;
using Slots = std::vector<std::string>;

// Packs a signed position as a GP0 vertex word, x in bits 0-10 and y in bits 16-26. The mask keeps
// the low two's complement bits, so -600 becomes 0x5A8; a value outside -1024..1023 wraps.
uint32_t vtx(int x, int y) { return (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16; }
// Nothing is masked, so u and v must stay within 0..255 or they spill into the next field. attr
// fills the upper half, which holds a CLUT or a texture page depending on the vertex that carries
// it.
uint32_t uv(int u, int v, uint32_t attr = 0) { return (uint32_t)u | (uint32_t)v << 8 | attr << 16; }

TEST_F(Decoder, VertexFieldsAreSigned11Bit) {
  struct Case { uint32_t word; int x, y; };
  // 0xF800F801 sets the bits above bit 10 in both halves, and they must be ignored: x is 1 and y
  // is 0. In 0x07FF0000 all 11 bits of y are set, which is -1.
  const Case kCases[] = {{0x04000400, -1024, -1024}, {0x03FF03FF, 1023, 1023}, {0xF800F801, 1, 0},
                         {0x07FF0000, 0, -1}};
  for (const Case &c : kCases) {
    int32_t x, y;
    parse_vertex(c.word, &x, &y);
    EXPECT_EQ(x, c.x) << std::hex << c.word;
    EXPECT_EQ(y, c.y) << std::hex << c.word;
  }
}

TEST_F(Decoder, TriangleSizeLimits) {
  struct Case { int x0, x1, y2; bool drawn; };
  // The limits are inclusive: 500 - (-523) = 1023 columns and 511 rows pass, while 1100 columns or
  // 512 rows drop the whole triangle.
  const Case kCases[] = {{-600, 500, 10, false}, {-523, 500, 10, true}, {0, 10, 511, true}, {0, 10, 512, false}};
  for (const Case &c : kCases) {
    g_calls.clear();
    gp0({0x200000FF, vtx(c.x0, 0), vtx(c.x1, 0), vtx(0, c.y2)});
    EXPECT_EQ(draw_slots().size(), c.drawn ? 1u : 0u) << c.x0 << " " << c.x1 << " " << c.y2;
  }
}

TEST_F(Decoder, QuadHalvesAreRejectedSeparately) {
  // Vertices 0, 1, 2 span 1100 pixels; 1, 2, 3 do not: only half B (2, 1, 3).
  gp0({0x280000FF, vtx(-600, 0), vtx(100, 0), vtx(500, 10), vtx(100, 10)});
  ASSERT_EQ(draw_slots(), (Slots{"draw_flat_triangle"}));
  const auto t = calls_of("draw_flat_triangle")[0].args;
  // The arguments start with x, y pairs in drawing order: vertex 2, vertex 1, vertex 3. This half
  // spans 400 columns, well within the limit; the arguments after the coordinates are not
  // compared.
  EXPECT_EQ((std::vector<int64_t>(t.begin(), t.begin() + 6)), (std::vector<int64_t>{500, 10, 100, 0, 100, 10}));
  g_calls.clear();
  gp0({0x280000FF, vtx(0, 0), vtx(50, 0), vtx(0, 40), vtx(60, 45)});
  EXPECT_EQ(draw_slots(), (Slots{"draw_flat_triangle", "draw_flat_triangle"}));
}

TEST_F(Decoder, CullingIsInclusiveOfRightAndBottomEdges) {
  // Both words carry x in bits 0-9 and y in bits 10-19, so the drawing area is 10..100 in both
  // directions, corners included.
  gp0({0xE3000000 | 10u << 10 | 10u, 0xE4000000 | 100u << 10 | 100u});
  struct Case { int minx; bool drawn; };
  for (const Case &c : {Case{100, true}, Case{101, false}}) {
    g_calls.clear();
    gp0({0x200000FF, vtx(c.minx, 20), vtx(c.minx + 30, 20), vtx(c.minx, 40)});
    EXPECT_EQ(draw_slots().size(), c.drawn ? 1u : 0u) << c.minx;
  }
  g_calls.clear();
  gp0({0xE5000000 | 95u});  // the offset moves a triangle at x 0 onto the edge
  // The two left vertices land at 5 + 95 = 100, the last column of the area, so the triangle still
  // touches it.
  gp0({0x200000FF, vtx(5, 20), vtx(30, 20), vtx(5, 40)});
  EXPECT_EQ(draw_slots().size(), 1u);
}

TEST_F(Decoder, SemiTransparentAxisAlignedFlatQuadIsOneRectangle) {
  gp0({0x2A0000FF, vtx(20, 10), vtx(10, 10), vtx(20, 30), vtx(10, 30)});
  ASSERT_EQ(draw_slots(), (Slots{"draw_flat_rect"}));
  // The corners were sent right to left, but the rectangle starts at the smallest x and y and
  // measures 20 - 10 by 30 - 10. The 8-bit red 0xFF arrives as the 5-bit red 0x1F.
  EXPECT_EQ(calls_of("draw_flat_rect")[0].args, (std::vector<int64_t>{10, 10, 10, 20, 0x1F}));
  g_calls.clear();
  gp0({0x280000FF, vtx(20, 10), vtx(10, 10), vtx(20, 30), vtx(10, 30)});  // opaque: triangles
  EXPECT_EQ(draw_slots(), (Slots{"draw_flat_triangle", "draw_flat_triangle"}));
}

TEST_F(Decoder, FullScreenFlatQuadIsOneRectangle) {
  display_320x240();
  // This quad is opaque, like the one that stayed two triangles in the test above. It becomes a
  // rectangle because it covers the 320 x 240 display exactly.
  gp0({0x280000FF, vtx(0, 0), vtx(320, 0), vtx(0, 240), vtx(320, 240)});
  ASSERT_EQ(draw_slots(), (Slots{"draw_flat_rect"}));
  EXPECT_EQ(calls_of("draw_flat_rect")[0].args, (std::vector<int64_t>{0, 0, 320, 240, 0x1F}));
}

TEST_F(Decoder, TexturedPolygonSetsStatusEvenWhenCulled) {
  gp0({0xE3000000, 0xE4000000 | 10u << 10 | 10u});
  const uint32_t page = 0x1A5;  // x 5, y 0, blend 1, depth 3
  // The triangle lies at 500..510, far outside the 0..10 area. The page in its second vertex must
  // still reach the low nine status bits, because later textured rectangles take their page from
  // there.
  gp0({0x24808080, vtx(500, 500), uv(0, 0, 0), vtx(510, 500), uv(10, 0, page), vtx(500, 510), uv(0, 10)});
  EXPECT_TRUE(draw_slots().empty());
  EXPECT_EQ(gpu_read_gpustat() & 0x1FF, page);
}

TEST_F(Decoder, TextureBankTrianglesNeedTheOpenGLRenderer) {
  // The same packet is sent twice and differs only in the bank, so the missing draw can be put
  // down to the bank and not to size or culling.
  g_nb.texture_bank = 3;
  gp0({0x34808080, vtx(0, 0), uv(0, 0), 0x808080, vtx(10, 0), uv(10, 0), 0x808080, vtx(0, 10), uv(0, 10)});
  EXPECT_TRUE(draw_slots().empty());
  g_nb.texture_bank = 0;
  gp0({0x34808080, vtx(0, 0), uv(0, 0), 0x808080, vtx(10, 0), uv(10, 0), 0x808080, vtx(0, 10), uv(0, 10)});
  EXPECT_EQ(draw_slots(), (Slots{"draw_shaded_textured_triangle"}));
}

// A mod's precision trailer for a bank triangle, as the texture-bank service
// hands it over: three perspective weights and six vertex coordinates.
struct BankTrailer {
  const char *what;
  // w holds one weight per vertex; c holds x, y pairs for vertices 0, 1 and 2 in pixels, before
  // the drawing offset.
  float w[3], c[6];
  // Whether the decoder should arm both the precise vertices and the perspective weights.
  bool taken;
};
const BankTrailer *g_bank_trailer = nullptr;
// Answers 1 whatever the values are, so turning bad ones down is left to the decoder.
// g_bank_trailer is read without a null check and must be set before a bank triangle is sent.
int bank_trailer(uint32_t, float *w, float *c) {
  for (int k = 0; k < 3; k++) w[k] = g_bank_trailer->w[k];
  for (int k = 0; k < 6; k++) c[k] = g_bank_trailer->c[k];
  return 1;
}
int select_bank(uint32_t) { return 1; }

TEST_F(Decoder, BankPrecisionOutsideItsBoundsIsIgnored) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Coordinates of exactly 2048 either way and weights of exactly 1 pass, a weight of 0 does not.
  // The rejected rows have one bad value each, so a failure names the check that let it through.
  const BankTrailer kTrailers[] = {
      {"in bounds", {1, 0.5f, 0.25f}, {0, 0, 10.5f, 0, 0, 10.25f}, true},
      {"the edges of the bounds", {1, 1, 1}, {-2048, 2048, 2048, -2048, 0, 0}, true},
      {"a coordinate not a number", {1, 1, 1}, {0, nan, 10, 0, 0, 10}, false},
      {"a coordinate too far for 16.16", {1, 1, 1}, {0, 0, 1e30f, 0, 0, 10}, false},
      {"an infinite coordinate", {1, 1, 1}, {0, 0, 10, 0, -inf, 10}, false},
      {"a weight not a number", {1, nan, 1}, {0, 0, 10, 0, 0, 10}, false},
      {"a weight of 0", {1, 0, 1}, {0, 0, 10, 0, 0, 10}, false},
      {"a weight above 1", {1, 1, 3e38f}, {0, 0, 10, 0, 0, 10}, false},
  };
  GpuServices services{};
  services.gl_backend = recorder_backend_get;
  services.gl_select_texture_bank = select_bank;
  services.packet_precision = bank_trailer;
  // The services are registered before OpenGL is chosen, because choosing a renderer with no
  // backend behind it falls back to software and nothing would be recorded.
  gpu_services_register(&services);
  gr_set_backend(GPU_BACKEND_OPENGL);
  g_nb.texture_bank = 3;
  gp0({0xE5000000 | 5u});  // a drawing offset of (5, 0)
  for (const BankTrailer &t : kTrailers) {
    g_bank_trailer = &t;
    g_calls.clear();
    gp0({0x34808080, vtx(0, 0), uv(0, 0), 0x808080, vtx(10, 0), uv(10, 0), 0x808080, vtx(0, 10), uv(0, 10)});
    // A rejected trailer costs the triangle its precision, not its drawing: it is still sent with
    // the packet's whole-pixel vertices.
    EXPECT_EQ(draw_slots(), (Slots{"draw_shaded_textured_triangle"})) << t.what;
    bool precise = false, perspective = false;
    // A first argument of 0 switches precision off, so those calls are passed over and only an
    // arming call counts.
    for (const RecordedCall &c : calls_of("set_precise_triangle"))
      if (c.args[0] == 1) {
        precise = true;
        // The drawing offset applies to trailer coordinates too, and the sum is 16.16 fixed point.
        // In the first case x1 is (10.5 + 5) * 65536 = 1015808.
        EXPECT_EQ(c.args[1], (int64_t)((t.c[0] + 5) * 65536)) << t.what;
        EXPECT_EQ(c.args[3], (int64_t)((t.c[2] + 5) * 65536)) << t.what;
      }
    for (const RecordedCall &c : calls_of("set_perspective_triangle")) perspective |= c.args[0] == 1;
    // Coordinates and weights stand or fall together: a weight of 0 also discards three good
    // coordinate pairs, and an infinite coordinate discards good weights.
    EXPECT_EQ(precise, t.taken) << t.what;
    EXPECT_EQ(perspective, t.taken) << t.what;
  }
  // The bank and the renderer are global state, so both are put back once the loop is done.
  g_nb.texture_bank = 0;
  gr_set_backend(GPU_BACKEND_VULKAN);
}

TEST_F(Decoder, LineLengthLimit) {
  g_calls.clear();
  gp0({0x400000FF, vtx(-512, 5), vtx(512, 5)});  // 1024 across
  EXPECT_TRUE(draw_slots().empty());
  gp0({0x400000FF, vtx(-511, 5), vtx(512, 5)});  // 1023 across
  EXPECT_EQ(draw_slots(), (Slots{"draw_line"}));
  g_calls.clear();
  gp0({0x500000FF, vtx(0, 0), 0x00FF00, vtx(5, 5)});
  ASSERT_EQ(draw_slots(), (Slots{"draw_shaded_line"}));
  // The arguments are x, y and colour for each end. The second colour word 0x00FF00 is full green,
  // which becomes 31 shifted into bits 5-9.
  EXPECT_EQ(calls_of("draw_shaded_line")[0].args, (std::vector<int64_t>{0, 0, 0x1F, 5, 5, 0x1F << 5}));
}

TEST_F(Decoder, RectangleSizes) {
  // The size word asks for 1024 x 512, one more than the largest size each way. The flat rectangle
  // is cut to 1023 x 511, while the textured one below with the same size draws nothing.
  gp0({0x600000FF, vtx(0, 0), 0x02000400});
  ASSERT_EQ(draw_slots(), (Slots{"draw_flat_rect"}));
  EXPECT_EQ(calls_of("draw_flat_rect")[0].args, (std::vector<int64_t>{0, 0, 1023, 511, 0x1F}));
  g_calls.clear();
  gp0({0x64808080, vtx(0, 0), uv(0, 0), 0x02000400});
  EXPECT_TRUE(draw_slots().empty());
}

TEST_F(Decoder, FixedRectanglesCulling) {
  gp0({0xE3000000, 0xE4000000 | 100u << 10 | 100u});
  struct Case { uint32_t cmd; bool textured; const char *slot; bool drawn; };
  // All six are placed at (300, 300), outside the 0..100 area, so the ones that are drawn show
  // which commands skip the area test.
  const Case kCases[] = {
      {0x780000FF, false, "draw_flat_rect", true},       // 16 x 16 reaches the backend
      {0x700000FF, false, "draw_flat_rect", false},      // 8 x 8 is culled
      {0x680000FF, false, "draw_flat_rect", false},      // 1 x 1 point test
      {0x6C808080, true, "draw_textured_rect", true},    // textured 1 x 1 is never culled
      {0x74808080, true, "draw_textured_rect", false},   // textured 8 x 8 culled
      {0x7C808080, true, "draw_textured_rect", false},   // textured 16 x 16 culled
  };
  for (const Case &c : kCases) {
    g_calls.clear();
    if (c.textured) gp0({c.cmd, vtx(300, 300), uv(0, 0)});
    else gp0({c.cmd, vtx(300, 300)});
    EXPECT_EQ(draw_slots().size(), c.drawn ? 1u : 0u) << std::hex << c.cmd;
  }
  g_calls.clear();
  gp0({0x7C808080, vtx(20, 30), uv(16, 32, 0x0041)});  // CLUT x 16, y 1
  ASSERT_EQ(draw_slots(), (Slots{"draw_textured_rect"}));
  // The CLUT word 0x0041 splits into x = 1 * 16 from its low six bits and y = 1 from the bits
  // above.
  EXPECT_EQ(calls_of("draw_textured_rect")[0].args, (std::vector<int64_t>{20, 30, 16, 16, 16, 32, 16, 1, 0}));
}

// Textured 16 x 16 sprites of host background packets (slots of the 2D
// background streaming arena) keep their size; their slot may mirror them
// or name a texture bank, which only the OpenGL renderer draws.
int g_live_clut_selected = -1;
int select_live_clut(uint32_t bank) {
  // The bank is noted before the answer is chosen, so the refused bank 13 is seen by the test as
  // well.
  g_live_clut_selected = (int)bank;
  return bank != 13 ? 1 : 0;
}

TEST_F(Decoder, HostBackgroundSpritesMirrorOrTakeATextureBank) {
  struct Case {
    const char *what;
    // The bank is the upper half of bank_word; the plain sprite has 0xFFF0 in the lower half to
    // show that it is ignored. The top bit of tag asks for mirroring.
    uint32_t bank_word, tag;
    int backend;
    const char *slot;
    std::vector<int64_t> args;
    int selected;  // the last bank selected, -1 none
  };
  const uint32_t kTag = 0x51564247u;
  const Case kCases[] = {
      {"a plain sprite", 0x0000FFF0u, kTag, GPU_BACKEND_VULKAN, "draw_textured_rect", {20, 30, 16, 16, 16, 32, 16, 1, 0}, -1},
      {"mirrored: u from u + 15 down to u - 1", 0, 0x80000000u | kTag, GPU_BACKEND_VULKAN, "draw_textured_rect_scaled",
       {20, 30, 16, 16, 31, 32, 15, 48, 16, 1, 0}, -1},
      {"a bank on another renderer is dropped", 3u << 16, kTag, GPU_BACKEND_VULKAN, nullptr, {}, -1},
      {"a bank on OpenGL, then bank 0 again", 3u << 16, kTag, GPU_BACKEND_OPENGL, "draw_textured_rect",
       {20, 30, 16, 16, 16, 32, 16, 1, 0}, 0},
      {"a bank that cannot be selected is dropped", 13u << 16, kTag, GPU_BACKEND_OPENGL, nullptr, {}, 13},
  };
  GpuServices services{};
  services.gl_backend = recorder_backend_get;
  services.gl_select_texture_bank_live_clut = select_live_clut;
  gpu_services_register(&services);
  // The second of the arena's four 32-byte slots. The sprite's three words belong at offsets 4, 8
  // and 12, so the bank word at 16 follows them and the tag at 28 ends the slot.
  const uint32_t arena = 0x00150000u, slot = arena + 32;
  gpu_ws_bg2d_set_host_arena(arena, 4 * 32);
  for (const Case &c : kCases) {
    gr_set_backend(c.backend);
    open_draw_area();
    g_nb.guest_words[slot + 16] = c.bank_word;
    g_nb.guest_words[slot + 28] = c.tag;
    g_live_clut_selected = -1;
    g_calls.clear();
    // The source address is what ties the sprite to its slot; the words themselves are passed in
    // directly. It is reset after the draw so that later commands are not taken for this slot's.
    gpu_set_gp0_source(slot + 4);
    gp0({0x7C808080, vtx(20, 30), uv(16, 32, 0x0041)});
    gpu_set_gp0_source(0xFFFFFFFFu);
    if (c.slot) {
      ASSERT_EQ(draw_slots(), (Slots{c.slot})) << c.what;
      EXPECT_EQ(calls_of(c.slot)[0].args, c.args) << c.what;
    } else {
      EXPECT_TRUE(draw_slots().empty()) << c.what;
    }
    EXPECT_EQ(g_live_clut_selected, c.selected) << c.what;
  }
  gpu_ws_bg2d_set_host_arena(0, 0);
}

TEST_F(Decoder, AlignedTexturedQuadIsASprite) {
  gp0({0x2C808080, vtx(10, 20), uv(0, 0), vtx(42, 20), uv(32, 0, 0x0008), vtx(10, 52), uv(0, 32),
       vtx(42, 52), uv(32, 32)});
  ASSERT_EQ(draw_slots(), (Slots{"draw_textured_rect"}));
  EXPECT_EQ(calls_of("draw_textured_rect")[0].args, (std::vector<int64_t>{10, 20, 32, 32, 0, 0, 0, 0, 8}));
  g_calls.clear();
  // The same square with u running from 32 down to 0. A plain sprite cannot run backwards, so it
  // goes to the scaled call, which takes both ends of u and v.
  gp0({0x2C808080, vtx(10, 20), uv(32, 0), vtx(42, 20), uv(0, 0, 0x0008), vtx(10, 52), uv(32, 32),
       vtx(42, 52), uv(0, 32)});
  ASSERT_EQ(draw_slots(), (Slots{"draw_textured_rect_scaled"}));
  EXPECT_EQ(calls_of("draw_textured_rect_scaled")[0].args,
            (std::vector<int64_t>{10, 20, 32, 32, 32, 0, 0, 32, 0, 0, 8}));
  g_calls.clear();
  gp0({0x2C808080, vtx(10, 20), uv(0, 0), vtx(42, 20), uv(32, 0, 0x0008), vtx(10, 52), uv(0, 32),
       vtx(43, 52), uv(32, 32)});  // not aligned: two triangles
  EXPECT_EQ(draw_slots(), (Slots{"draw_textured_triangle", "draw_textured_triangle"}));
}

TEST_F(Decoder, EveryTriangleSwitchesPreciseVerticesOff) {
  gp0({0x200000FF, vtx(0, 0), vtx(10, 0), vtx(0, 10)});
  gp0({0x24808080, vtx(0, 0), uv(0, 0), vtx(10, 0), uv(10, 0), vtx(0, 10), uv(0, 10)});
  std::vector<std::string> order;
  // Draws and switch-offs are collected in call order, since the point is that a switch-off comes
  // right before each draw. Otherwise precise vertices armed for one triangle could reach the
  // next.
  for (const auto &c : g_calls)
    if (c.slot == "set_precise_triangle") {
      EXPECT_EQ(c.args[0], 0);
      order.push_back(c.slot);
    } else if (c.slot.rfind("draw_", 0) == 0) {
      order.push_back(c.slot);
    }
  EXPECT_EQ(order, (Slots{"set_precise_triangle", "draw_flat_triangle", "set_precise_triangle",
                          "draw_textured_triangle"}));
  // Texture correction is off: the textured triangle's perspective stays off.
  for (const auto &c : calls_of("set_perspective_triangle")) EXPECT_EQ(c.args[0], 0);
}

TEST_F(Decoder, TexturedDrawsCarryModulationThenBlending) {
  gp0({0xE1000040});  // blend mode 2
  // The colour 0x102030 is blue, green, red from the top, so modulation gets 0x30, 0x20, 0x10. The
  // page word 0x0040 repeats blend mode 2, because a textured polygon replaces the page bits set
  // by 0xE1.
  gp0({0x26102030, vtx(0, 0), uv(0, 0), vtx(10, 0), uv(10, 0, 0x0040), vtx(0, 10), uv(0, 10)});
  std::vector<std::string> order;
  for (const auto &c : g_calls)
    if (c.slot == "set_color_modulation" || c.slot == "set_semi_transparency") order.push_back(c.slot);
  EXPECT_EQ(order, (Slots{"set_color_modulation", "set_semi_transparency"}));
  EXPECT_EQ(calls_of("set_color_modulation")[0].args, (std::vector<int64_t>{0x30, 0x20, 0x10, 0}));
  EXPECT_EQ(calls_of("set_semi_transparency")[0].args, (std::vector<int64_t>{1, 2}));
}
}  // namespace

namespace decoder_test {
TEST_F(Decoder, AlignedQuadWithFourPreciseVerticesIsTwoTriangles) {
  gte_geometry_correction_set(1);  // the precision shadow runs with it
  gpu_set_gp0_source(0x80010000);
  const std::initializer_list<uint32_t> quad = {0x2C808080, vtx(10, 20), uv(0, 0), vtx(42, 20), uv(32, 0),
                                                vtx(10, 52), uv(0, 32), vtx(42, 52), uv(32, 32)};
  const int32_t xs[4] = {10, 42, 10, 42}, ys[4] = {20, 20, 52, 52};
  // Sub-pixel positions in the packet words' shadows, as SWC2 of projected
  // vertices leaves them: the quad is drawn as two precise triangles.
  for (int k = 0; k < 4; ++k) {
    // 0x4000 is a quarter pixel in 16.16, so the corner at 10 is really at 10.25. The packed
    // whole-pixel word goes along with it and equals the vertex word in the packet.
    pgxp_gte_push_sxy(xs[k] * 65536 + 0x4000, ys[k] * 65536 + 0x4000, 100, vtx(xs[k], ys[k]));
    // Register 14 is the newest projected vertex. Vertex words sit at offsets 4, 12, 20 and 28 of
    // the packet, with a texture word after each.
    pgxp_store_gte_reg(0x80010004u + 8u * static_cast<uint32_t>(k), 14);
  }
  PgxpStats before{}, after{};
  pgxp_get_stats(&before);
  gp0(quad);
  EXPECT_EQ(draw_slots(), (Slots{"draw_textured_triangle", "draw_textured_triangle"}));
  pgxp_get_stats(&after);
  EXPECT_EQ(after.rect_bypass - before.rect_bypass, 1u);  // counted as a 3D face
  // Only the GTE's geometry-correction grid knows them: still a rectangle.
  pgxp_invalidate_all();
  CPUState cpu{};
  cpu.cop2_ctrl[7] = 1000;  // TRZ: every vertex lands at (OFX, OFY), in front
  // The projections run, but no result is stored to the packet's addresses, so after the
  // invalidation its words have no precise positions.
  for (int k = 0; k < 4; ++k) {
    cpu.cop2_ctrl[24] = static_cast<uint32_t>(xs[k]) << 16;
    cpu.cop2_ctrl[25] = static_cast<uint32_t>(ys[k]) << 16;
    gte_execute(&cpu, 0x80001);  // RTPS with sf
  }
  g_calls.clear();
  gp0(quad);
  EXPECT_EQ(draw_slots(), (Slots{"draw_textured_rect"}));
  gpu_set_gp0_source(0xFFFFFFFF);
}
}  // namespace

namespace decoder_test {
// A textured rectangle tagged as a strip (anchor 0) on a
// 16:10 picture, whose display range maps back to x 0..384: it is repeated
// across that range with the repeat width from u 0, unless that would take
// more than 128 tiles; then it is drawn once as the command gave it.
TEST_F(Decoder, TaggedStripsRepeatAcrossThePictureUpTo128Tiles) {
  struct Case {
    const char *what;
    int period, repeat_width;
    int draws;
    std::vector<int64_t> first;  // the first draw's arguments
  };
  // Pitch 16 has copies starting at -15, 1, ... 369, which is 25. The 16:10 picture squeezes x by
  // 1.2, so the first copy, -15..1, becomes -13..1 and is 14 wide. Pitch 3 starts at -2 and needs
  // 129 copies to pass 384, one over the limit.
  const Case kCases[] = {
      {"pitch 16: 25 copies meet the range, each 16 texels from u 0", 16, 16, 25, {-13, 30, 14, 8, 0, 40, 16, 48, 0, 0, 0}},
      {"pitch 3: 129 tiles, drawn once from its own x and u", 3, 3, 1, {4, 30, 27, 8, 4, 40, 36, 48, 0, 0, 0}},
  };
  *g_psx_host_frames = 50;
  display_320x240();
  gpu_ws_set_full_2d(1);
  gpu_ws_configure(16, 10, 0, 0, 1);
  const uint32_t header = 0x80050000u;
  // 32 x 8 from u 4 at x 5, so the strip starts at x 1.
  const uint32_t words[4] = {0x65808080u, vtx(5, 30), uv(4, 40), 8u << 16 | 32u};
  for (int i = 0; i < 4; i++) g_nb.guest_words[header + 4 + 4 * (uint32_t)i] = words[i];
  for (const Case &c : kCases) {
    ASSERT_NE(gpu_ws_tag_tiled_strip(header, 0, c.period, c.repeat_width), 0u) << c.what;
    g_calls.clear();
    // The packet starts one word after its header, and this address links the words written next
    // to the tag set on that header.
    gpu_set_gp0_source(header + 4);
    for (uint32_t w : words) gpu_write_gp0(w);
    gpu_set_gp0_source(0xFFFFFFFFu);
    const auto drawn = calls_of("draw_textured_rect_scaled");
    ASSERT_EQ((int)drawn.size(), c.draws) << c.what;
    EXPECT_EQ(drawn[0].args, c.first) << c.what;
  }
  gpu_ws_configure(4, 3, 0, 0, 0);
}
}  // namespace
