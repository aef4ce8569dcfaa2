// tests/launcher/runtime_ui_render_test.cpp — the menu's software renderer:
// golden hashes of whole images (CPU-only pixels, the same on every
// machine), named pixels of the layout at both scales, the backdrop's dim,
// the font's rules (capitals, placeholder, skipped UTF-8), the status
// countdown and the toast. A failing image is written as a PNG beside the
// test for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#undef STB_IMAGE_WRITE_IMPLEMENTATION

#include "launcher/runtime_ui/runtime_ui.h"

namespace runtime_ui_render_test {

constexpr uint32_t kBackground = 0xFF808080u;
// The psx palette.
constexpr uint32_t kPanel = 0x121725, kDim = 0x7D89A2, kHighlight = 0x202C45, kAccent = 0x2D7CFF, kRule = 0x283147,
                   kBright = 0xE8EBF5;

uint32_t opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

// One channel-wise blend as the renderer's fills do it.
uint32_t blend(uint32_t colour, uint32_t old, int a) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((uint32_t(a) * ((colour >> shift) & 0xFF) + uint32_t(255 - a) * ((old >> shift) & 0xFF)) / 255) << shift;
  return out;
}

struct Image {
  int w, h;
  std::vector<uint32_t> px;
  Image(int width, int height, uint32_t fill = kBackground) : w(width), h(height), px(size_t(width) * height, fill) {}
  uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
  uint64_t hash() const {
    uint64_t hv = 1469598103934665603ull;  // FNV-1a over the pixel bytes
    for (uint32_t p : px)
      for (int i = 0; i < 4; ++i) hv = (hv ^ ((p >> (8 * i)) & 0xFF)) * 1099511628211ull;
    return hv;
  }
  void write_png(const std::string &name) const {
    std::vector<uint8_t> rgb(px.size() * 3);
    for (size_t i = 0; i < px.size(); ++i) {
      rgb[i * 3] = uint8_t(px[i] >> 16);
      rgb[i * 3 + 1] = uint8_t(px[i] >> 8);
      rgb[i * 3 + 2] = uint8_t(px[i]);
    }
    stbi_write_png(name.c_str(), w, h, 3, rgb.data(), w * 3);
  }
};

std::map<std::string, int> *g_values;

int get_cb(void *, const VelderRuntimeUiItem *item, int *out) {
  const auto it = g_values->find(item->id);
  if (it == g_values->end()) return 0;
  *out = it->second;
  return 1;
}
int set_cb(void *, const VelderRuntimeUiItem *item, int value) {
  (*g_values)[item->id] = value;
  return 1;
}
int action_cb(void *, const VelderRuntimeUiItem *) { return 0; }
int enabled_cb(void *, const VelderRuntimeUiItem *item) { return std::string(item->id) != "off"; }

const char *const kFilters[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

// A small settings menu: a Display page with an item of each kind and a
// folder, and a System page.
struct Menu {
  std::map<std::string, int> values{{"fs", 1}, {"scale", 3}, {"fmv", 2}, {"off", 0}};
  std::vector<VelderRuntimeUiItem> items;
  std::string subtitle;
  VelderRuntimeUi *ui = nullptr;
  explicit Menu(const char *profile = "psx", const char *title = "Game menu", std::string sub = "Mounted: Disc 1")
      : subtitle(std::move(sub)) {
    g_values = &values;
    items = {
        {"fs", "Display", "Fullscreen", "Choose windowed or fullscreen output.", kVelderUiToggle, 0, 1, 1, nullptr, 0,
         nullptr},
        {"scale", "Display", "Window scale", nullptr, kVelderUiRange, 1, 8, 1, nullptr, 0, nullptr},
        {"fmv", "Display/Video", "FMV filtering", "How video is scaled.", kVelderUiChoice, 0, 3, 1, kFilters, 4,
         nullptr},
        {"off", "Display", "Locked", "Not now.", kVelderUiToggle, 0, 1, 1, nullptr, 0, nullptr},
        {"resume", "System", "Resume game", "Back to the game.", kVelderUiAction, 0, 0, 0, nullptr, 0, nullptr},
    };
    VelderRuntimeUiDesc d{};
    d.title = title;
    d.subtitle = subtitle.c_str();
    d.items = items.data();
    d.item_count = items.size();
    d.get = get_cb;
    d.set = set_cb;
    d.action = action_cb;
    d.enabled = enabled_cb;
    d.profile = profile;
    ui = velder_runtime_ui_create(&d);
  }
  ~Menu() { velder_runtime_ui_destroy(ui); }
  Image draw(int w, int h, uint32_t fill = kBackground) {
    g_values = &values;
    Image img(w, h, fill);
    velder_runtime_ui_render_argb8888(ui, img.px.data(), w, h, w * 4);
    return img;
  }
};

// Whole images whose hashes are pinned: each was looked at when it was
// pinned, and a change of the drawing must be looked at again (the footer's
// hint wraps to two lines on the section list).
TEST(RuntimeUiRender, GoldenImages) {
  struct Scene {
    const char *name;
    int w, h;
    void (*setup)(Menu &);
    const char *profile;
    uint64_t hash;
  };
  const Scene kScenes[] = {
      {"section_list", 640, 480, [](Menu &m) { velder_runtime_ui_open(m.ui); }, "psx", 14947791352164668891ull},
      {"display_page", 640, 480,
       [](Menu &m) {
         velder_runtime_ui_open_section(m.ui, "Display");
         velder_runtime_ui_handle_input(m.ui, kVelderUiInputRight, 1, 0);  // Fullscreen: "Saved"
       },
       "psx", 4605338310070566011ull},
      {"folder_small", 320, 200,
       [](Menu &m) {
         velder_runtime_ui_open_section(m.ui, "Display");
         velder_runtime_ui_handle_input(m.ui, kVelderUiInputDown, 1, 0);
         velder_runtime_ui_handle_input(m.ui, kVelderUiInputDown, 1, 0);
         velder_runtime_ui_handle_input(m.ui, kVelderUiInputAccept, 1, 0);  // into Video
       },
       "nes", 14675833864378097344ull},
      {"toast_closed", 640, 480,
       [](Menu &m) { velder_runtime_ui_set_toast(m.ui, "Disc changed", "Disc 2 is in the drive.\nPress F1."); },
       "psx", 16595190941408493475ull},
      // A status wider than the panel wraps at blanks; the footer rises above it.
      {"long_status", 640, 480,
       [](Menu &m) {
         velder_runtime_ui_open_section(m.ui, "System");
         velder_runtime_ui_set_status(m.ui, "Could not open that disc. Check its image files and try again.");
       },
       "psx", 8496731372908744947ull},
      {"long_status_small", 320, 200,
       [](Menu &m) {
         velder_runtime_ui_open_section(m.ui, "System");
         velder_runtime_ui_set_status(m.ui, "Could not open that disc. Check its image files and try again.");
       },
       "psx", 9228130139491030219ull},
  };
  for (const Scene &s : kScenes) {
    SCOPED_TRACE(s.name);
    Menu m(s.profile);
    s.setup(m);
    const Image img = m.draw(s.w, s.h);
    EXPECT_EQ(img.hash(), s.hash);
    if (img.hash() != s.hash) img.write_png(std::string("runtime_ui_") + s.name + ".png");
  }
}

// The layout of a 640 x 480 image (s = 2) and a 320 x 200 one (s = 1).
TEST(RuntimeUiRender, NamedPixelsOfTheLayout) {
  Menu m;
  velder_runtime_ui_open(m.ui);
  const Image img = m.draw(640, 480);
  const uint32_t dimmed = blend(0, kBackground, 130);
  const uint32_t panel = blend(kPanel, dimmed, 238);
  struct Pixel {
    const char *what;
    int x, y;
    uint32_t colour;
  };
  const Pixel kPixels[] = {
      {"margin: dimmed by 130", 2, 2, dimmed},
      {"left of the panel", 74, 240, dimmed},
      {"panel outline, top left (panel 488 wide at x 76, top 12)", 76, 12, opaque(kAccent)},
      {"outline is 2 thick", 77, 13, opaque(kAccent)},
      {"panel outline, right edge", 563, 240, opaque(kAccent)},
      {"right of the panel", 564, 240, dimmed},
      {"outline, bottom (height 456)", 300, 467, opaque(kAccent)},
      {"panel inside", 80, 16, panel},
      {"title at x 92, y 28: G's top row starts one dot in", 94, 28, opaque(kAccent)},
      {"G's first column is empty on the top row", 92, 28, panel},
      {"header rule at y 60 from x 92", 92, 60, opaque(kRule)},
      {"header rule ends at x 547", 547, 61, opaque(kRule)},
      {"header rule is 2 high", 92, 62, panel},
      {"selected row's highlight from x 84, y 70", 84, 70, opaque(kHighlight)},
      {"highlight 30 high", 84, 99, opaque(kHighlight)},
      {"second row not highlighted", 84, 101, panel},
      {"footer rule at y 404", 300, 404, opaque(kRule)},
  };
  for (const Pixel &p : kPixels) EXPECT_EQ(img.at(p.x, p.y), p.colour) << p.what;
  // "DISPLAY" in bright text on the selected row: D's top row is 1E, so
  // x 92 to 99 are lit and x 100 is not; the marker ">" at R - 5s = 538,
  // whose top row 08 lights its second column.
  EXPECT_EQ(img.at(92, 76), opaque(kBright));
  EXPECT_EQ(img.at(100, 76), opaque(kHighlight));
  EXPECT_EQ(img.at(540, 76), opaque(kAccent));
  EXPECT_EQ(img.at(538, 76), opaque(kHighlight));

  const Image small = m.draw(320, 200);  // below 224 lines: s = 1, panel 244 wide at x 38
  EXPECT_EQ(small.at(38, 6), opaque(kAccent));
  EXPECT_EQ(small.at(39, 7), blend(kPanel, dimmed, 238));
  EXPECT_EQ(small.at(37, 6), dimmed);
  EXPECT_EQ(small.at(281, 100), opaque(kAccent));
}

// The footer's text wraps at blanks to the text column instead of being
// cut at the panel's edge: the default hint's 47 characters take two lines
// (the panel holds 38). With a status of two lines below it the footer
// rises (its rule from y 404 to 376) so that neither covers the other.
TEST(RuntimeUiRender, TheFooterWrapsAndMakesRoomForTheStatus) {
  const auto lit = [](const Image &img, int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (img.at(x, y) == opaque(colour)) return true;
    return false;
  };
  Menu m;
  velder_runtime_ui_open(m.ui);
  const Image list = m.draw(640, 480);
  // Lines at F + 3s = 414 and 9s further, 432: "ENTER ACCEPT" from x 92.
  EXPECT_TRUE(lit(list, 92, 414, 300, 428, kDim)) << "the first line";
  EXPECT_TRUE(lit(list, 92, 432, 236, 446, kDim)) << "the second line, which the panel's edge used to cut away";
  EXPECT_FALSE(lit(list, 240, 432, 548, 446, kDim)) << "\"ENTER ACCEPT\" is 12 characters, 144 pixels";

  velder_runtime_ui_set_status(m.ui, "Could not open that disc. Check its image files and try again.");
  const Image status = m.draw(640, 480);
  EXPECT_EQ(status.at(300, 376), opaque(kRule)) << "the rule moved up by 28";
  EXPECT_TRUE(lit(status, 92, 390, 548, 404, kDim)) << "the hint's first line";
  EXPECT_TRUE(lit(status, 92, 408, 548, 422, kDim)) << "its second";
  EXPECT_FALSE(lit(status, 92, 390, 548, 422, kAccent)) << "no status over the hint";
  EXPECT_FALSE(lit(status, 92, 426, 548, 458, kDim)) << "no hint over the status";
  EXPECT_TRUE(lit(status, 92, 426, 548, 440, kAccent)) << "the status's first line";
  EXPECT_TRUE(lit(status, 92, 444, 548, 458, kAccent)) << "its last, 12s above the panel's bottom edge";
}

TEST(RuntimeUiRender, TheBackdropDimFollowsTheSetting) {
  struct Case {
    float dim;
    int alpha;
  };
  const Case kCases[] = {{150.0f / 255.0f, 130}, {1.0f, 221}, {0.0f, 0}, {0.5f, 110}};
  for (const Case &c : kCases) {
    Menu m;
    velder_runtime_ui_open(m.ui);
    velder_runtime_ui_set_backdrop(m.ui, c.dim, 1.0f);
    const Image img = m.draw(640, 480);
    EXPECT_EQ(img.at(2, 2), blend(0, kBackground, c.alpha)) << c.dim;
    EXPECT_EQ(img.at(639, 479), blend(0, kBackground, c.alpha)) << c.dim;
  }
  Menu m;
  velder_runtime_ui_open(m.ui);
  velder_runtime_ui_set_backdrop(m.ui, 0.0f, 0.5f);
  const Image img = m.draw(640, 480);
  EXPECT_EQ(img.at(2, 2), kBackground) << "dim 0 leaves the game picture as it was";
  EXPECT_EQ(img.at(80, 16), blend(kPanel, kBackground, 119)) << "opacity 0.5: panel alpha 119";
}

TEST(RuntimeUiRender, BadBuffersAreNotTouched) {
  Menu m;
  velder_runtime_ui_open(m.ui);
  Image img(64, 64);
  velder_runtime_ui_render_argb8888(m.ui, img.px.data(), 64, 64, 64 * 4 - 1);
  velder_runtime_ui_render_argb8888(m.ui, img.px.data(), 0, 64, 64 * 4);
  velder_runtime_ui_render_argb8888(m.ui, img.px.data(), 64, 0, 64 * 4);
  velder_runtime_ui_render_argb8888(nullptr, img.px.data(), 64, 64, 64 * 4);
  velder_runtime_ui_render_argb8888(m.ui, nullptr, 64, 64, 64 * 4);
  EXPECT_EQ(img.hash(), Image(64, 64).hash());
  // A wider stride leaves the pixels between rows alone.
  Image wide(80, 300);
  velder_runtime_ui_render_argb8888(m.ui, wide.px.data(), 64, 300, 80 * 4);
  for (int y = 0; y < 300; ++y)
    for (int x = 64; x < 80; ++x) ASSERT_EQ(wide.at(x, y), kBackground) << x << "," << y;
}

// Texts that the font draws alike.
TEST(RuntimeUiRender, FontRules) {
  struct Pair {
    const char *what, *a, *b;
  };
  const Pair kAlike[] = {
      {"lower case is drawn in capitals", "mounted: disc 2", "MOUNTED: DISC 2"},
      {"the at sign and the caret use the placeholder", "@^", "\"\""},
      {"UTF-8 bytes are skipped and do not advance", "DISC\xC3\xA9 2", "DISC 2"},
      {"other codes outside the font use the placeholder", "{|}", "$$$"},
  };
  for (const Pair &p : kAlike) {
    Menu a("psx", "Game menu", p.a), b("psx", "Game menu", p.b);
    velder_runtime_ui_open(a.ui);
    velder_runtime_ui_open(b.ui);
    EXPECT_EQ(a.draw(640, 480).hash(), b.draw(640, 480).hash()) << p.what;
  }
  Menu q("psx", "Game menu", "?"), ph("psx", "Game menu", "@");
  velder_runtime_ui_open(q.ui);
  velder_runtime_ui_open(ph.ui);
  EXPECT_NE(q.draw(640, 480).hash(), ph.draw(640, 480).hash()) << "the question mark has its own glyph";
}

TEST(RuntimeUiRender, TheStatusIsShownFor180Frames) {
  Menu m;
  velder_runtime_ui_open_section(m.ui, "Display");
  const uint64_t plain = m.draw(640, 480).hash();
  velder_runtime_ui_set_status(m.ui, "Saved");
  for (int frame = 1; frame <= 180; ++frame) {
    const Image img = m.draw(640, 480);
    ASSERT_NE(img.hash(), plain) << "frame " << frame << " still shows it";
    // "SAVED" right-aligned to x 548, 12s above the panel's bottom (y 444):
    // the D's top row 1E ends at x 543.
    if (frame == 1) {
      EXPECT_EQ(img.at(543, 444), opaque(kAccent));
    }
  }
  EXPECT_EQ(m.ui->status_timer, 0);
  EXPECT_EQ(m.draw(640, 480).hash(), plain);
}

TEST(RuntimeUiRender, AToastAloneWhileClosed) {
  Menu m;
  velder_runtime_ui_set_toast(m.ui, "Disc changed", "Line one\nLine two\n\nLost line");
  const Image img = m.draw(640, 480);
  EXPECT_EQ(img.at(2, 2), kBackground) << "no dim and no panel while closed";
  EXPECT_EQ(img.at(320, 470), kBackground);
  // Three lines: box 9 x 2 x 3 + 12 = 66 high at top 8; its width follows
  // the widest line, "DISC CHANGED" (12 glyphs: 144) + 16 = 160, at x 240.
  EXPECT_EQ(img.at(240, 8), opaque(kAccent));
  EXPECT_EQ(img.at(399, 73), opaque(kAccent));
  EXPECT_EQ(img.at(241, 9), blend(kPanel, kBackground, 230));
  EXPECT_EQ(img.at(400, 40), kBackground);
  EXPECT_EQ(img.at(239, 40), kBackground);
  // Title at x 248, y 16 in the accent colour: D's top row 1E.
  EXPECT_EQ(img.at(250, 16), opaque(kAccent));
  // The body's first line at y 34 in bright text: L's top row 10.
  EXPECT_EQ(img.at(248, 34), opaque(kBright));
}

}  // namespace
