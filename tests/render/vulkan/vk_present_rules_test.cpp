// Presentation's placement and the frame statistics text, as tables: the
// picture's box for an aspect, for a widescreen surface and for a short CPU
// picture; where each overlay lands and what of it shows; and the JSON of
// the statistics ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "render/vulkan/vk_present_rules.h"

namespace vk_present_rules_test {
using namespace qv::vk;

// Box edges as text, top left first, so that a failed comparison prints both boxes in a readable
// form. The right and bottom edges are exclusive: a full 640 x 480 window reads "(0, 0)-(640,
// 480)".
std::string str(const VkBox &b) {
  return "(" + std::to_string(b.x0) + ", " + std::to_string(b.y0) + ")-(" + std::to_string(b.x1) + ", " +
         std::to_string(b.y1) + ")";
}

TEST(VkPresentFit, APictureIsPillarboxedOrLetterboxedAndCentred) {
  struct Case {
    const char *what;
    int W, H, num, den;
    VkBox box;
  };
  // The limiting side is kept whole and the other follows from the ratio, rounded down. 1920 x
  // 1080 at 4:3 gives 1080 * 4 / 3 = 1440 columns, and half of the 480 left over puts the box at
  // 240. With 643 columns the gap of 3 halves to 1 on the left and 2 on the right.
  const Case kCases[] = {
      {"4:3 in 1920 x 1080: pillars", 1920, 1080, 4, 3, {240, 0, 1680, 1080}},
      {"4:3 in 1024 x 1024: bars", 1024, 1024, 4, 3, {0, 128, 1024, 896}},
      {"4:3 in 640 x 480: the whole window", 640, 480, 4, 3, {0, 0, 640, 480}},
      {"16:9 in 640 x 480: bars", 640, 480, 16, 9, {0, 60, 640, 420}},
      {"an odd remainder goes to the right", 643, 480, 4, 3, {1, 0, 641, 480}},
      {"an odd gap puts the odd line below", 640, 481, 4, 3, {0, 0, 640, 480}},
  };
  for (const Case &c : kCases) EXPECT_EQ(str(vk_fit(c.W, c.H, c.num, c.den)), str(c.box)) << c.what;
}

TEST(VkPresentFit, AWideSurfaceKeepsItsContentAtFourToThree) {
  struct Case {
    const char *what;
    int W, H, wide_w, offset;
    VkBox box;
  };
  // The content is wide_w less both offsets, 426 - 2 * 53 = 320, and that part is what must come
  // out at 4:3. The whole surface is then 426 / 320 * 4 / 3 = 1.775 times as wide as it is high:
  // 1917 columns at 1080 lines, with 1 of the 3 spare columns on the left. With 100 and 60 no
  // content would remain (100 - 120), so the full 100 counts as content.
  const Case kCases[] = {
      {"426 with 53 in 1920 x 1080", 1920, 1080, 426, 53, {1, 0, 1918, 1080}},
      {"426 with 53 in 640 x 480: bars", 640, 480, 426, 53, {0, 60, 640, 420}},
      {"no margin: plain 4:3", 1920, 1080, 320, 0, {240, 0, 1680, 1080}},
      {"margins wider than the surface: the surface as content", 640, 480, 100, 60, {0, 0, 640, 480}},
  };
  for (const Case &c : kCases) EXPECT_EQ(str(vk_fit_wide(c.W, c.H, c.wide_w, c.offset)), str(c.box)) << c.what;
}

TEST(VkPresentFit, AShortCpuPictureKeepsItsLinesCentred) {
  struct Case {
    const char *what;
    VkBox box;
    int h;
    VkBox out;
  };
  // The box stands for 240 lines, so 224 lines take 960 * 224 / 240 = 896 rows and the gap of 64
  // is split into 32 above and 32 below. Two lines in 100 rows would round down to none; the
  // height is held at one row, from 49 to 50.
  const Case kCases[] = {
      {"224 lines in a 960 box", {0, 0, 1280, 960}, 224, {0, 32, 1280, 928}},
      {"240 lines fill the box", {0, 0, 1280, 960}, 240, {0, 0, 1280, 960}},
      {"480 lines fill the box", {240, 0, 1680, 1080}, 480, {240, 0, 1680, 1080}},
      {"below one line: one line", {0, 0, 100, 100}, 2, {0, 49, 100, 50}},
      {"a letterboxed box moves with its top", {0, 128, 1024, 896}, 120, {0, 320, 1024, 704}},
  };
  for (const Case &c : kCases) EXPECT_EQ(str(vk_fit_cpu_lines(c.box, c.h)), str(c.out)) << c.what;
}

TEST(VkPresentOverlays, EachOverlayHasItsPlace) {
  struct Case {
    const char *what;
    int kind, W, H, w, h;
    float slide;
    int x, y;
  };
  // Messages and volume keep 8 pixels from the edge: 640 - 40 - 8 = 592. A bar as wide as the
  // window would land at -8, and is held at 8 instead. Rewind rises by its height times slide, 480
  // - 60 * 0.5 = 450, while a menu that is too large is held at 0 rather than centred at a
  // negative position.
  const Case kCases[] = {
      {"messages at the top left", kVkOverlayMessages, 640, 480, 200, 40, 0, 8, 8},
      {"volume at the right, centred", kVkOverlayVolume, 640, 480, 40, 200, 0, 592, 140},
      {"a volume bar as wide as the window", kVkOverlayVolume, 640, 480, 640, 480, 0, 8, 8},
      {"rewind hidden below the bottom", kVkOverlayRewind, 640, 480, 320, 60, 0.0f, 160, 480},
      {"rewind half up", kVkOverlayRewind, 640, 480, 320, 60, 0.5f, 160, 450},
      {"rewind all up", kVkOverlayRewind, 640, 480, 320, 60, 1.0f, 160, 420},
      {"menu centred", kVkOverlayMenu, 1280, 960, 640, 480, 0, 320, 240},
      {"menu larger than the window", kVkOverlayMenu, 320, 240, 640, 480, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    const VkPlace p = vk_overlay_place(c.kind, c.W, c.H, c.w, c.h, c.slide);
    EXPECT_EQ(p.x, c.x) << c.what;
    EXPECT_EQ(p.y, c.y) << c.what;
  }
}

TEST(VkPresentOverlays, WhatLiesOutsideTheImageIsNotCopied) {
  struct Case {
    const char *what;
    int W, H, w, h, x, y;
    VkOverlayCopy c;
  };
  // A skipped overlay comes back as all zeros, its position included. A negative position moves
  // the source instead of the target: at y -100 the copy starts at row 100 of the image and takes
  // the 200 rows that fit the window, up to row 299 of 300.
  const Case kCases[] = {
      {"inside", 640, 480, 100, 50, 8, 8, {8, 8, 100, 50, 0, 0}},
      {"clipped at the right and bottom", 640, 480, 100, 50, 600, 450, {600, 450, 40, 30, 0, 0}},
      {"larger than the window", 320, 240, 640, 480, 0, 0, {0, 0, 320, 240, 0, 0}},
      {"beyond the right edge: skipped", 640, 480, 100, 50, 700, 8, {0, 0, 0, 0, 0, 0}},
      {"at the bottom edge: skipped", 640, 480, 100, 50, 0, 480, {0, 0, 0, 0, 0, 0}},
      {"taller than the window and slid up: its top rows go", 640, 200, 320, 300, 160, -100,
       {160, 0, 320, 200, 0, 100}},
      {"no pixels", 640, 480, 0, 50, 8, 8, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case &k : kCases) {
    const VkOverlayCopy c = vk_overlay_clip(k.W, k.H, k.w, k.h, k.x, k.y);
    EXPECT_EQ(std::vector<int>({c.x, c.y, c.w, c.h, c.src_x, c.src_y}),
              std::vector<int>({k.c.x, k.c.y, k.c.w, k.c.h, k.c.src_x, k.c.src_y}))
        << k.what;
  }
}

// The present indices of the records in a statistics text, in order.
std::vector<unsigned> frames_of(const std::string &json) {
  std::vector<unsigned> f;
  // The pattern spells out every field in its order, so a record that is cut short or rearranged
  // does not match and is missing from the result.
  static const std::regex kRecord(R"(\{"f":(\d+),"qpc":\d+,"wait_us":\d+,"acquire_us":\d+,"present_us":\d+,)"
                                  R"("alloc":\d+,"alloc_kb":\d+,"oneshot":\d+,"submit":\d+,"sync":\d+,"pack":\d+,)"
                                  R"("blit":\d+,"upload":\d+,"copy":\d+,"geo":(\d+),"tex":\d+,"wide":\d+,"wclr":\d+\})");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), kRecord); it != std::sregex_iterator(); ++it)
    f.push_back(unsigned(std::stoul((*it)[1])));
  return f;
}

// A ring after `presents` commits, each record numbered by its present and
// carrying it in geo too.
struct Ring {
  PerfFrame r[kVkPerfFrames]{};
  // Counts commits and is not wrapped, so it tells a ring that is still filling from one that has
  // gone round; only the index is masked.
  uint32_t head = 0;
  explicit Ring(uint32_t presents) {
    for (uint32_t i = 0; i < presents; ++i) {
      // The mask works as a modulo only while the ring's size is a power of two. With 256 slots,
      // present 299 goes to slot 43 and the oldest survivor, 44, stays in slot 44.
      PerfFrame &p = r[head & (kVkPerfFrames - 1)];
      p = PerfFrame{};
      p.f = i;
      p.geo = i;
      p.qpc = 1000000000ull + i;
      head++;
    }
  }
};

// Both ends are included: range(44, 299) has 256 entries.
std::vector<unsigned> range(unsigned first, unsigned last) {
  std::vector<unsigned> v;
  for (unsigned i = first; i <= last; ++i) v.push_back(i);
  return v;
}

TEST(VkPerfJson, TheNewestRecordsComeOldestFirstAndAtMost256) {
  struct Case {
    const char *what;
    uint32_t presents, max_frames;
    std::vector<unsigned> frames;
  };
  const Case kCases[] = {
      {"max frames 0: only the brackets", 10, 0, {}},
      {"nothing committed yet", 0, 50, {}},
      {"fewer than asked", 3, 50, {0, 1, 2}},
      {"the newest of more", 10, 4, {6, 7, 8, 9}},
      {"after 300 presents the last 256", 300, 1000, range(44, 299)},
      {"after 300 presents, 256 asked", 300, 256, range(44, 299)},
  };
  // Large enough that the buffer's size cuts nothing here, which leaves max_frames and the ring as
  // the only limits.
  std::vector<char> buf(1 << 20);
  for (const Case &c : kCases) {
    const Ring ring(c.presents);
    const size_t n = vk_perf_format(ring.r, ring.head, c.max_frames, buf.data(), buf.size());
    const std::string text(buf.data(), n);
    EXPECT_EQ(text.front(), '[') << c.what;
    EXPECT_EQ(text.back(), ']') << c.what;
    EXPECT_EQ(frames_of(text), c.frames) << c.what;
    if (c.frames.empty()) {
      EXPECT_EQ(text, "[]") << c.what;
    }
    // A null buffer of size 0 only measures, and must give the same length as the real write,
    // without the terminator.
    EXPECT_EQ(vk_perf_format(ring.r, ring.head, c.max_frames, nullptr, 0), n) << c.what << ": measured";
  }
}

TEST(VkPerfJson, ASmallBufferEndsAfterWholeRecordsAndStaysClosed) {
  const Ring ring(300);
  // Even the largest record (every counter at its maximum) fits the room
  // that the text keeps free.
  Ring big(1);
  PerfFrame &m = big.r[0];
  // Ten digits for each of these counters and twenty for qpc make the longest text a record can
  // have.
  m.f = m.wait_us = m.acquire_us = m.present_us = m.alloc = m.alloc_kb = m.oneshot = m.submit = m.sync = m.pack =
      m.blit = m.upload = m.copy = m.geo = m.tex = m.wide = m.wclr = 0xFFFFFFFFu;
  m.qpc = ~0ull;
  struct Case {
    const char *what;
    const Ring *ring;
    size_t size;
  };
  // A size of 3 has room for "[]" and its terminator and for no record, so the result there is the
  // empty list.
  const Case kCases[] = {{"1 KiB", &ring, 1024}, {"4 KiB", &ring, 4096}, {"barely two brackets", &ring, 3},
                         {"257 bytes", &ring, 257}, {"the largest record in 600 bytes", &big, 600},
                         {"the largest record in 300 bytes", &big, 300}};
  for (const Case &c : kCases) {
    // The 16 extra bytes are a guard: a write past c.size lands in them and shows as a changed
    // '#'.
    std::vector<char> buf(c.size + 16, '#');
    const size_t n = vk_perf_format(c.ring->r, c.ring->head, 1000, buf.data(), c.size);
    // Fatal, because n is used as an index just below.
    ASSERT_LT(n, c.size) << c.what;
    EXPECT_EQ(buf[n], '\0') << c.what;
    EXPECT_EQ(buf[c.size], '#') << c.what << ": nothing past the buffer";
    const std::string text(buf.data(), n);
    EXPECT_EQ(text.front(), '[') << c.what;
    EXPECT_EQ(text.back(), ']') << c.what;
    const std::vector<unsigned> f = frames_of(text);
    const size_t commas = size_t(std::count(text.begin(), text.end(), ','));
    // A record of 18 fields has 17 commas and one more stands between neighbours, so f records
    // have 17f + f - 1 of them: two records give 35. A partial record would add commas without
    // being counted by frames_of().
    EXPECT_EQ(commas, f.empty() ? 0 : f.size() * 18 - 1) << c.what << ": only whole records (18 fields each)";
  }
}

}  // namespace
