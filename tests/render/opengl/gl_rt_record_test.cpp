// The recording table's ring records without OpenGL: each slot's opcode,
// payload size and words as the render thread receives them, the mirrors
// the emulation thread answers from, and the executor's handling of the
// record flags, the widescreen answers and the stale-present rule. The ring
// runs with the test's own executor, which keeps a copy of every record.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/rt_backend/gl_rt.h"
#include "render/opengl/rt_exec/gl_rt_exec.h"
#include "state/rewind/psx_rewind.h"

namespace {

// Runs the command ring with keep() as its executor, so that calls on the recording table become
// plain copies in g_records instead of OpenGL work. A test calls the table on its own thread,
// drains the ring and then compares the copies with the expected records. The gate holds the
// render thread inside keep(), which lets a test look at answers and frame counts while nothing
// has been executed. The fixture swaps the renderer's global state around each test; the last test
// needs no ring and calls the real executor directly.
struct Record {
  uint16_t opcode;
  int16_t flags;
  uint32_t payload_size;
  std::vector<uint32_t> words;  // the payload's first words (at most 32)
};

std::vector<Record> g_records;  // written by the render thread; read after a drain
// While closed, the executor waits before each record.
std::mutex g_gate_mu;
std::condition_variable g_gate_cv;
bool g_gate_closed = false;

// The flag changes under the mutex that keep() waits on, so a wake-up cannot slip in between its
// check of the flag and its sleep.
void set_gate(bool closed) {
  std::lock_guard<std::mutex> l(g_gate_mu);
  g_gate_closed = closed;
  g_gate_cv.notify_all();
}

// Runs on the render thread, once per record. The inner block releases the gate before the copy.
// Only whole words are kept, at most 32, so a 1,048,592-byte upload leaves 32 words here while
// payload_size still holds the full size.
void keep(void *, const RenderCommandHeader *h, const void *payload) {
  {
    std::unique_lock<std::mutex> l(g_gate_mu);
    g_gate_cv.wait(l, [] { return !g_gate_closed; });
  }
  Record r{h->opcode, h->flags, h->payload_size, {}};
  const uint32_t n = std::min<uint32_t>(h->payload_size / 4, 32);
  r.words.resize(n);
  std::memcpy(r.words.data(), payload, size_t(n) * 4);
  g_records.push_back(std::move(r));
}
// Takes the place of the context callback: it reports 1 without touching OpenGL, and rt_start
// succeeds with it.
int no_context(void *, int) { return 1; }

// The float's bit pattern as a payload word: 1.0f gives 0x3F800000. memcpy avoids the undefined
// behaviour of reading a float through an integer pointer.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The recording table with the render thread standing in: the ring runs
// with the test's executor and the renderer believes its thread is on.
class GlRtRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    g_records.clear();
    const RenderThreadConfig c{33554432, 8, keep, no_context, nullptr, nullptr};
    ASSERT_EQ(rt_start(&c), 1);
    // Both globals are copied before the lines below write to them, so that TearDown can put them
    // back for later tests.
    saved_ = glrt;
    saved_shared_ = gl_rt_shared;
    rth_fill_bracket_table();
    gl_rt_shared.running = 1;
    // With this width at 0 the records carry flags 0, which the first test checks for every row.
    glrt.rthm_wide_w = 0;
  }
  void TearDown() override {
    // The gate opens before the stop: a failed ASSERT can leave a test with the gate closed, and a
    // render thread waiting in keep() cannot end. The globals are restored only after the stop.
    set_gate(false);
    rt_stop();
    glrt = saved_;
    gl_rt_shared = saved_shared_;
  }
  GlRtState saved_{};
  GlRtShared saved_shared_{};
};

// Each row must write exactly one record, since record i is compared with row i. The longest
// payload is 112 bytes, or 28 words, so keep()'s limit of 32 cuts nothing off and the word lists
// cover whole payloads.
TEST_F(GlRtRecord, EachSlotWritesItsOpcodeAndWords) {
  const GpuRenderBackend &b = GL_RT_BACKEND;
  struct Case {
    const char *what;
    std::function<void()> call;
    uint16_t opcode;
    uint32_t payload_size;
    std::vector<uint32_t> words;
  };
  const Case kCases[] = {
      {"semi-transparency", [&] { b.set_semi_transparency(1, 2); }, 1, 8, {1, 2}},
      {"texture window", [&] { b.set_texture_window(0xABCDE); }, 3, 4, {0xABCDE}},
      {"perspective", [&] { b.set_perspective_triangle(1, 0.5f, 1.0f, 2.0f); }, 6, 16,
       {1, bits(0.5f), bits(1.0f), bits(2.0f)}},
      {"fill", [&] { b.fill_rect(1, 2, 3, 4, 0x7FFF); }, 7, 20, {1, 2, 3, 4, 0x7FFF}},
      {"copy", [&] { b.copy_rect(1, 2, 3, 4, 5, 6); }, 8, 24, {1, 2, 3, 4, 5, 6}},
      {"Gouraud triangle: colours at words 2, 5 and 8",
       [&] { b.draw_gouraud_triangle(-1, 2, 0x8001, 3, 4, 0x0002, 5, 6, 0xFFFF); }, 10, 36,
       {0xFFFFFFFFu, 2, 0x8001, 3, 4, 2, 5, 6, 0xFFFF}},
      {"shaded textured triangle: 15 words, 3 half-words, 1 word",
       [&] { b.draw_shaded_textured_triangle(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18); }, 12,
       76, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {"shaded line", [&] { b.draw_shaded_line(1, 2, 3, 4, 5, 6); }, 17, 24, {1, 2, 3, 4, 5, 6}},
      {"VRAM word", [&] { b.vram_write(1023, 511, 0xBEEF); }, 18, 12, {1023, 511, 0xBEEF}},
      {"transfer of width 0: no pixels", [&] { b.vram_transfer_in(4, 5, 0, 7, nullptr); }, 19, 16, {4, 5, 0, 7}},
      {"transfer of 2 x 1", [&] {
         // Two 16-bit pixels share one word with the first in the low half, hence 0x56781234; the
         // size is 16 bytes of rectangle plus 4 of pixels. The array is gone when the call
         // returns, so the record has to hold the pixels themselves.
         const uint16_t px[2] = {0x1234, 0x5678};
         b.vram_transfer_in(4, 5, 2, 1, px);
       },
       19, 20, {4, 5, 2, 1, 0x56781234}},
      {"drawing offset", [&] { b.set_draw_offset(-3, 7); }, 21, 8, {uint32_t(-3), 7}},
      {"depth triangle", [&] { b.set_depth_triangle(1, 1.5f, 2.5f, 3.5f); }, 39, 16,
       {1, bits(1.5f), bits(2.5f), bits(3.5f)}},
      {"HD-texture note", [&] { b.hd_texture_note(3, 1, 2, 3, 4, 5, 6); }, 40, 28, {3, 1, 2, 3, 4, 5, 6}},
      {"dither: any non-zero is 1", [&] { b.set_dither(5); }, 41, 4, {1}},
      {"VRAM present with the message image and the in-game menu: the 104-byte record, then their pixels in "
       "mask order",
       [] {
         GlHostHooks hooks{};
         hooks.osd_image = [](const uint32_t **px, int *w, int *h) {
           // Static because the hook hands out its address, which is read after the hook has
           // returned.
           static const uint32_t kMessage = 0xAABBCCDDu;
           *px = &kMessage;
           *w = *h = 1;
           return 1;
         };
         hooks.menu_overlay_image = [](const uint32_t **px, int *w, int *h) {
           static const uint32_t kMenu = 0x11223344u;
           *px = &kMenu;
           *w = *h = 1;
           return 1;
         };
         // The time is wider than 32 bits on purpose: 0x100000002 appears in the record as the
         // words 2 and 1, low half first.
         hooks.guest_clock = [](uint64_t *now, uint64_t *frame) {
           *now = 0x100000002ull;
           *frame = 564480;
           return 1;
         };
         hooks.host_frame = [] { return 77u; };
         gl_renderer_set_host_hooks(&hooks);
         // These six values appear unchanged as words 11 to 16 of the record, counted from 0.
         const int args[6] = {0, 8, 320, 240, 1, 0};
         gl_rt_record_present(kRtOpPresentVram, args, 6);
         gl_renderer_set_host_hooks(nullptr);
       },
       31, 112,
       {0, 9, 1, 0, 0, 1, 1, 0, 0, 1, bits(psx_rewind_slide()), 0, 8, 320, 240, 1, 0, 0, 0, 0, 1, 564480, 77, 0, 2,
        1, 0xAABBCCDDu, 0x11223344u}},
  };
  for (const Case &c : kCases) c.call();
  // After the drain the render thread has finished with g_records, which has no lock of its own.
  rt_drain();
  ASSERT_EQ(g_records.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case &c = kCases[i];
    const Record &r = g_records[i];
    EXPECT_EQ(r.opcode, c.opcode) << c.what;
    EXPECT_EQ(r.flags, 0) << c.what << ": native-wide is off";
    EXPECT_EQ(r.payload_size, c.payload_size) << c.what;
    EXPECT_EQ(r.words, c.words) << c.what;
  }
}

// The size is 16 bytes of rectangle plus 1024 x 512 pixels of 2 bytes: 16 + 1,048,576 = 1,048,592.
TEST_F(GlRtRecord, AWholeVramUploadIsOneRecord) {
  std::vector<uint16_t> px(1024 * 512, 0x1111);
  GL_RT_BACKEND.vram_transfer_in(0, 0, 1024, 512, px.data());
  rt_drain();
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].opcode, 19);
  EXPECT_EQ(g_records[0].payload_size, 1048592u);
  RenderThreadStats st{};
  rt_get_stats(&st);
  EXPECT_EQ(st.acquisitions, 0u) << "recorded, not run here";
}

TEST_F(GlRtRecord, TheDrawingAreaAndScaleAreAnsweredFromTheMirrors) {
  const GpuRenderBackend &b = GL_RT_BACKEND;
  set_gate(true);  // the render thread has executed nothing yet
  b.set_draw_area(10, 20, 300, 200);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  b.get_draw_area(&x1, &y1, &x2, &y2);
  EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{10, 20, 300, 200}));
  // The mirror is set by hand, so the 3 can only come from it.
  glrt.rthm_scale = 3;
  EXPECT_EQ(b.scale(), 3);
  // The gate has to open before the drain, which would otherwise wait for a record that keep() is
  // holding.
  set_gate(false);
  rt_drain();
  // A single record also shows that the two queries wrote nothing to the ring.
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].opcode, 20);
  EXPECT_EQ(g_records[0].words, (std::vector<uint32_t>{10, 20, 300, 200}));
}

TEST_F(GlRtRecord, PresentsAreDroppedEveryOtherOneWhileTwoFramesAhead) {
  // The render thread waits in its first record while three frames end.
  set_gate(true);
  GL_RT_BACKEND.set_dither(1);
  for (int i = 0; i < 3; ++i) rt_frame_end();
  ASSERT_EQ(rt_frames_ahead(), 2);
  // Fixes the phase of the alternation: with no drop just before, the first stale present is
  // dropped and the next one goes through.
  glrx.skipped_last = 0;
  // The counter runs on across tests, so only its growth is checked: two drops in four calls.
  const uint64_t stale = glrx.rth_presents_stale;
  const int kDropped[] = {1, 0, 1, 0};
  for (int dropped : kDropped) EXPECT_EQ(rth_present_stale(), dropped);
  EXPECT_EQ(glrx.rth_presents_stale, stale + 2);
  set_gate(false);
  rt_drain();
  EXPECT_EQ(rt_frames_ahead(), 0);
  EXPECT_EQ(rth_present_stale(), 0) << "caught up";
}

// Uses no fixture: the executor runs on the test's own thread, and its answers are read from glrx
// after it returns. The payload is three words, 12 bytes, and their values 1, 256 and 0 are the
// ones expected below in that order.
TEST(GlRtExec, TheWidescreenAnswersOfAModeRecordHoldForTheRecordsAfterIt) {
  // Opcode 33 carries no drawing: it runs here without a context.
  const uint32_t mode[3] = {1, 256, 0};
  const RenderCommandHeader h{32, 33, 9, 12, 0};
  gl_rth_exec(nullptr, &h, mode);
  EXPECT_EQ(glrx.rths_flat_bd, 1);
  EXPECT_EQ(glrx.rths_vp_w, 256);
  EXPECT_EQ(glrx.rths_bg_full, 0);
  EXPECT_EQ(glrx.rthx_prim, 0) << "a record's primitive class ends with it";
}

}  // namespace
