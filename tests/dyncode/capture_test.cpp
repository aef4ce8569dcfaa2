// Code capture: the capture file's text against golden files (windows split
// at the first 64 KiB and at the overlay region floor, guard bytes, segment
// lists), its reading back, and the store: history kept once by content, the
// addendum journal, preservation before a DMA overwrites executed code, and
// the autocapture's back-off after futile compile requests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "diag/telemetry/host_span_ring.h"
#include "disc/crc32.h"
#include "dyncode/capture/overlay_capture.h"
#include "dyncode/compiler/autocompile.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/formats/capture_file.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_memory.h"
#include "tests/dyncode/interp_fixture.h"

namespace capture_test {

namespace fs = std::filesystem;
using namespace qv::dyncode;

std::string read_text(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Compares with the golden file; a difference leaves the text produced
// beside the test program for a look.
void expect_golden(const std::string &name, const std::string &text) {
  const fs::path golden = fs::path(QV_DYNCODE_GOLDEN) / name;
  const std::string want = read_text(golden);
  if (text != want) {
    std::ofstream(fs::path("capture_golden_actual_" + name), std::ios::binary) << text;
    ADD_FAILURE() << name << " differs from " << golden << " (the text written is capture_golden_actual_" << name
                  << ")";
  }
}

// 128 KiB of RAM holding a byte pattern; one bit per word set for the
// listed addresses.
CaptureImage image(std::initializer_list<uint32_t> executed, std::initializer_list<uint32_t> entries,
                   std::initializer_list<uint32_t> kuseg, std::initializer_list<uint32_t> kseg1) {
  CaptureImage img;
  img.ram.resize(0x20000);
  for (size_t i = 0; i < img.ram.size(); ++i) img.ram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  img.executed.assign(PSX_DIRTY_RAM_PC_WORDS, 0);
  img.dispatch.assign(PSX_DIRTY_RAM_PC_WORDS, 0);
  img.segments.assign(3 * PSX_DIRTY_RAM_PC_WORDS, 0);
  auto set = [](std::vector<uint32_t> &v, size_t base, uint32_t a) { v[base + (a >> 7)] |= 1u << ((a >> 2) & 31); };
  for (uint32_t a : executed) set(img.executed, 0, a);
  for (uint32_t a : entries) {
    set(img.dispatch, 0, a);
    set(img.segments, PSX_DIRTY_RAM_PC_WORDS, a);
  }
  for (uint32_t a : kuseg) set(img.segments, 0, a);
  for (uint32_t a : kseg1) set(img.segments, 2 * PSX_DIRTY_RAM_PC_WORDS, a);
  capture_executed_pages(img, 0, static_cast<uint32_t>(img.ram.size()), false);
  return img;
}

TEST(CaptureFile, EmptyRamWritesNoWindow) {
  EXPECT_EQ(capture_json(image({}, {}, {}, {}), 0x18000), "[\n\n]\n");
}

TEST(CaptureFile, WindowsAgainstGoldenFiles) {
  struct Case {
    const char *golden;
    CaptureImage img;
    size_t windows;
  } cases[] = {
      // A run of executed pages across page 16 becomes two windows; a
      // dispatch entry entered through KUSEG and KSEG0.
      {"capture_page16.json", image({0xF000, 0xF004, 0x10000}, {0x10000}, {0x10000}, {}), 2},
      // Across the overlay region floor (0x18000), and a window that ends at
      // the end of RAM: no guard bytes.
      {"capture_floor_end.json", image({0x17FFC, 0x18000, 0x1FFFC}, {0x1F000}, {}, {0x1F000}), 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string text = capture_json(c.img, 0x18000);
    expect_golden(c.golden, text);
    std::vector<CaptureWindow> windows;
    std::string why;
    ASSERT_TRUE(read_capture_json(text, windows, why)) << why;
    ASSERT_EQ(windows.size(), c.windows);
    for (const CaptureWindow &w : windows) {
      const uint32_t at = w.load_addr & 0x7FFFFFu;
      EXPECT_EQ(0, std::memcmp(w.bytes.data(), c.img.ram.data() + at, w.bytes.size())) << "the bytes read back";
      EXPECT_EQ(w.guard_bytes, at + w.window_size() == c.img.ram.size() ? 0u : 4u);
      EXPECT_EQ(w.seeds, w.dispatch);
    }
  }
}

TEST(CaptureFile, TheReaderRefusesWhatIsNoCapture) {
  const std::string good = capture_json(image({0x10000}, {0x10000}, {}, {}), 0x18000);
  struct Row {
    const char *what;
    std::string text;
  } rows[] = {
      {"not JSON", "{"},
      {"not a list", "{}"},
      {"another schema", [&] {
         std::string t = good;
         t.replace(t.find("capture v3"), 10, "capture v2");
         return t;
       }()},
      {"a size that is not the bytes'", [&] {
         std::string t = good;
         t.replace(t.find("\"size\": 4100"), 12, "\"size\": 4096");
         return t;
       }()},
      {"a load address outside KSEG0", [&] {
         std::string t = good;
         t.replace(t.find("0x80010000"), 10, "0x00010000");
         return t;
       }()},
      {"an address list of numbers", [&] {
         std::string t = good;
         t.replace(t.find("\"executed_pcs\": [\"0x80010000\"]"), 30, "\"executed_pcs\": [65536]");
         return t;
       }()},
  };
  for (const Row &r : rows) {
    std::vector<CaptureWindow> w;
    std::string why;
    EXPECT_FALSE(read_capture_json(r.text, w, why)) << r.what;
    EXPECT_FALSE(why.empty()) << r.what;
  }
}

class CaptureStore : public qv::dyncode_test::InterpTest {
 protected:
  fs::path dir_;
  void SetUp() override {
    InterpTest::SetUp();
    overlay_capture_reset_for_tests();
    dir_ = fs::temp_directory_path() / ("qv_capture_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_EQ(overlay_capture_set_path((dir_ / "overlay_captures.json").c_str()), 1);
    overlay_capture_set_enabled(1);
    fntrace_restore_game_started(1);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    overlay_capture_on_dma(0x00100000u, 4, bytes);  // the first DMA of the game makes capture active
  }
  void TearDown() override {
    overlay_capture_reset_for_tests();
    fntrace_restore_game_started(0);
    fs::remove_all(dir_);
    InterpTest::TearDown();
  }
  static void executed(uint32_t phys) { dirty_ram_note_executed(phys); }
  std::vector<fs::path> history() const {
    std::vector<fs::path> out;
    for (const auto &e : fs::directory_iterator(dir_ / "overlay_captures.json.d")) out.push_back(e.path());
    return out;
  }
};

TEST_F(CaptureStore, HistoryKeepsEachContentOnceAndTheJournalOneLineEach) {
  testing::internal::CaptureStdout();
  overlay_capture_configure_history(1, nullptr, "ZKVQ 627/19 \xC3\xA9");
  testing::internal::GetCapturedStdout();
  OverlayCaptureConfig cfg{};
  overlay_capture_config(&cfg);
  EXPECT_STREQ(cfg.game_id, "ZKVQ_627_19___") << "blank, slash and each byte of the letter";
  const fs::path journal = dir_ / "overlay_captures.addendum.jsonl";
  std::ofstream(journal) << "{\"torn\":";  // a line without its end

  executed(0x100000);
  overlay_capture_write_json();
  overlay_capture_write_json();  // the same content
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(read_text(history()[0]), read_text(dir_ / "overlay_captures.json"));
  std::string lines = read_text(journal);
  EXPECT_EQ(lines.rfind("{\"torn\":\n{\"schema\":\"quorvalen overlay capture addendum v1\",\"game\":\"ZKVQ_627_19___\"", 0),
            0u)
      << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << "the same signature is not journaled again";
  EXPECT_NE(lines.find("\"reason\":\"shutdown-or-manual\""), std::string::npos);
  EXPECT_NE(lines.find("\"captures\":[{\"schema\":\"quorvalen overlay capture v3\",\"load_addr\":\"0x80100000\""),
            std::string::npos)
      << "the file without its blanks";

  executed(0x100004);
  overlay_capture_write_json();
  EXPECT_EQ(history().size(), 2u);
  lines = read_text(journal);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
  EXPECT_NE(lines.find("\"sequence\":2"), std::string::npos);
}

// A FIFO under a history file's name is no file of identical content: the
// snapshot goes to the next suffix at once instead of waiting for a writer.
TEST_F(CaptureStore, AFifoInTheHistoryFolderIsPassedOverWithoutWaiting) {
  executed(0x100000);
  overlay_capture_write_json();
  ASSERT_EQ(history().size(), 1u);
  const fs::path first = history()[0];
  fs::remove(first);
  ASSERT_EQ(mkfifo(first.c_str(), 0600), 0);
  overlay_capture_write_json();  // the same content, so the same name
  fs::path next = first;
  next.replace_extension();
  next += "-1.json";
  ASSERT_TRUE(fs::is_regular_file(next));
  EXPECT_EQ(read_text(next), read_text(dir_ / "overlay_captures.json"));
}

TEST_F(CaptureStore, APersistFolderGetsACopyAndTheJournalItsPath) {
  const fs::path persist = dir_ / "persist";
  fs::create_directories(persist);
  testing::internal::CaptureStdout();
  overlay_capture_configure_history(1, persist.c_str(), "GAME");
  testing::internal::GetCapturedStdout();
  executed(0x100000);
  overlay_capture_write_json();
  std::vector<fs::path> copies;
  for (const auto &e : fs::directory_iterator(persist)) copies.push_back(e.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_text(copies[0]), read_text(dir_ / "overlay_captures.json"));
  const std::string lines = read_text(dir_ / "overlay_captures.addendum.jsonl");
  EXPECT_NE(lines.find("addendum v2"), std::string::npos);
  EXPECT_NE(lines.find("\"snapshot\":\"" + copies[0].string() + "\"}"), std::string::npos) << lines;
}

TEST_F(CaptureStore, ADmaOverExecutedCodePreservesItThenClearsItsEvidence) {
  executed(0x100000);
  overlay_capture_before_dma(0x80100000u, 0x800);
  EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[0x100000 >> 7], 0u) << "the new code starts a fresh record";
  overlay_capture_wait_pending();  // the preserve writer drains its queue
  std::vector<CaptureWindow> windows;
  std::string why;
  ASSERT_TRUE(read_capture_json(read_text(dir_ / "overlay_captures.json"), windows, why)) << why;
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].executed, std::vector<uint32_t>{0x80100000u});

  // A DMA over pages with no executed word preserves nothing; one into
  // 0x1C0000..0x1FFFFF is not reported by the DMA controller at all.
  fs::remove(dir_ / "overlay_captures.json");
  overlay_capture_before_dma(0x80120000u, 0x800);
  overlay_capture_wait_pending();
  EXPECT_FALSE(fs::exists(dir_ / "overlay_captures.json"));
}

TEST_F(CaptureStore, TheBlockTableKeepsOneCopyPerAddressUpTo4096) {
  const uint8_t a[4] = {9, 9, 9, 9}, b[4] = {8, 8, 8, 8};
  overlay_capture_on_dma(0x00100000u, 4, a);
  EXPECT_EQ(overlay_capture_count(), 1u) << "the same address is one entry";
  for (uint32_t i = 1; i < 4100; ++i) overlay_capture_on_dma(0x00100000u + 4 * i, 4, i & 1 ? a : b);
  EXPECT_EQ(overlay_capture_count(), 4096u) << "the 4,097th address is not recorded";
  EXPECT_EQ(overlay_capture_get_region_crc(0x00100004u, 4), crc32_compute(a, 4));
}

// The frame loop times the autocapture tick (span kind 1) around its call;
// the tick itself records none, so a tick that takes a snapshot of RAM
// (well over the 50-microsecond floor) is one span, not two.
TEST_F(CaptureStore, TheAutocaptureTickRecordsNoSpanOfItsOwn) {
  overlay_autocapture_set_enabled(1);
  uint64_t *frames = psx_host_frame_counter();
  const uint64_t saved_frame = *frames;
  *frames = saved_frame + 1000;  // past the check interval
  g_dirty_window_dispatches += 1000;  // enough interpreted activity to capture
  const uint64_t before = host_span_total();
  const auto start = std::chrono::steady_clock::now();
  overlay_autocapture_tick();
  const auto took = std::chrono::steady_clock::now() - start;
  const uint64_t after = host_span_total();
  overlay_autocapture_shutdown();  // the snapshot's writer finishes
  *frames = saved_frame;
  ASSERT_GE(took, std::chrono::microseconds(HOST_SPAN_MIN_US)) << "the tick took a snapshot";
  int ticks = 0;
  for (uint64_t seq = before; seq < after; ++seq) {
    HostSpan span{};
    if (host_span_get(seq, &span) && span.kind == HOST_SPAN_AUTOCAPTURE_TICK) ++ticks;
  }
  EXPECT_EQ(ticks, 0);
}

// A request to compile a capture the compiler has already compiled, with no
// shard registered since, is futile: each one doubles the wait before the
// next capture (300 frames times the multiplier) up to 128, and a request
// that is accepted puts the multiplier back to 1.
TEST_F(CaptureStore, FutileCompileRequestsBackOffDoublingUpTo128) {
  const fs::path compiler = dir_ / "compile";
  std::ofstream(compiler) << "#!/bin/sh\necho 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'\n";
  fs::permissions(compiler, fs::perms::owner_all);
  autocompile_reset_for_tests();
  autocompile_configure(("'" + compiler.string() + "'").c_str(), dir_.c_str());
  for (uint32_t i = 0; i < PSX_DIRTY_RAM_PC_WORDS; ++i) {
    g_dirty_ram_exec_pc_bitmap[i] = 0;
    g_dirty_ram_dispatch_pc_bitmap[i] = 0;
  }
  for (uint32_t i = 0; i < 3 * PSX_DIRTY_RAM_PC_WORDS; ++i) g_dirty_ram_dispatch_seg_bitmap[i] = 0;
  overlay_autocapture_set_enabled(1);
  uint64_t *frames = psx_host_frame_counter();
  const uint64_t saved_frame = *frames;
  // One frame of the loop with enough interpreted activity to capture, then
  // ticks until the snapshot is written and the compiler asked; false when
  // the tick took no snapshot.
  auto capture_at = [&](uint64_t frame) {
    *frames = frame;
    g_dirty_window_dispatches += 1000;
    overlay_autocapture_tick();
    int writer = 0, job = 0, pending = 0;
    overlay_autocapture_get_gates(nullptr, &writer, &job, nullptr, &pending, nullptr);
    if (!writer && !job) return false;
    for (int i = 0; i < 5000 && (writer || job || pending || autocompile_busy()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      overlay_autocapture_tick();
      autocompile_poll_main();
      overlay_autocapture_get_gates(nullptr, &writer, &job, nullptr, &pending, nullptr);
    }
    EXPECT_FALSE(writer || job || pending || autocompile_busy()) << "the capture and its request did not end";
    return true;
  };

  uint64_t frame = saved_frame + 1000;
  executed(0x100000);
  ASSERT_TRUE(capture_at(frame));
  uint64_t triggers = 0, futile = 0;
  uint32_t multiplier = 0;
  overlay_autocapture_get_status(nullptr, &triggers, nullptr);
  overlay_autocapture_get_futility(&multiplier, &futile);
  ASSERT_EQ(triggers, 1u) << "the first request is accepted";
  EXPECT_EQ(multiplier, 1u);
  for (const uint32_t want : {2u, 4u, 8u, 16u, 32u, 64u, 128u, 128u}) {
    SCOPED_TRACE(want);
    const uint32_t before = multiplier;
    EXPECT_FALSE(capture_at(frame + before * 300 - 120)) << "within the back-off";
    frame += before * 300;
    executed(0x100000);  // the same code again
    ASSERT_TRUE(capture_at(frame));
    overlay_autocapture_get_futility(&multiplier, &futile);
    EXPECT_EQ(multiplier, want);
  }
  EXPECT_EQ(futile, 8u);
  frame += multiplier * 300;
  executed(0x100000);
  executed(0x100004);  // new code: the request is accepted
  ASSERT_TRUE(capture_at(frame));
  overlay_autocapture_get_status(nullptr, &triggers, nullptr);
  overlay_autocapture_get_futility(&multiplier, &futile);
  EXPECT_EQ(triggers, 2u);
  EXPECT_EQ(multiplier, 1u);
  overlay_autocapture_shutdown();
  autocompile_reset_for_tests();
  *frames = saved_frame;
}

}  // namespace
