// Widescreen result hooks of the cull and placement sites that translated
// code calls: the console's result while the margin is 0, the widened one
// otherwise.
#include "gpu/gpu_widescreen.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

int native_scene() { return 1; }

using WsCullHooks = WsTest;

// How the margin M is set up for a row.
enum class Margin { Off, Wide53, Narrow9 };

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
    uint32_t a, b;
    Margin margin;
    uint32_t expected;
  };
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
    gpu_ws_set_native_scene_predicate(c.native_scene ? native_scene : nullptr);
    EXPECT_EQ(psx_ws_backdrop_x(c.x), c.expected)
        << c.num << ":" << c.den << " mode " << c.mode << (c.native_scene ? " native scene" : "") << " x 0x"
        << std::hex << c.x;
  }
}

}  // namespace
