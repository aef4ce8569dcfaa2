#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/ps1_exe_parser.h"

namespace ps1_exe_parser_test {

namespace fs = std::filesystem;
using Quorvalen::PS1Executable;
using Quorvalen::PS1ExeHeader;
using Quorvalen::PS1ExeParser;

namespace {

// A small executable as the test wants it; bytes() is the file image.
struct ExeImage {
  const char *magic = "PS-X EXE";
  uint32_t entry_pc = 0x80010000;
  uint32_t load_address = 0x80010000;
  uint32_t text_size = 0x1000;
  uint32_t bss_address = 0;
  uint32_t bss_size = 0;
  uint32_t stack_base = 0x801FFF00;
  const char *guard_marker = nullptr;
  uint32_t guard_count = 0;
  int64_t size_delta = 0;   // bytes added to (or removed from) 2048 + text_size
  uint8_t payload_fill = 0x11;
  uint32_t zero_tail = 0;   // payload bytes at the end left zero

  std::vector<uint8_t> bytes() const {
    PS1ExeHeader h{};
    std::memcpy(h.magic, magic, std::min<size_t>(8, std::strlen(magic)));
    h.entry_pc = entry_pc;
    h.load_address = load_address;
    h.text_size = text_size;
    h.bss_address = bss_address;
    h.bss_size = bss_size;
    h.stack_base = stack_base;
    if (guard_marker) std::memcpy(h.guard_marker, guard_marker, 8);
    h.guard_byte_count = guard_count;
    std::vector<uint8_t> out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    const int64_t payload = int64_t(text_size) + size_delta;
    for (int64_t i = 0; i < payload; ++i)
      out.push_back(i >= int64_t(text_size) - int64_t(zero_tail) ? 0 : payload_fill);
    return out;
  }
};

std::optional<PS1Executable> parse(const ExeImage &img, std::string &error) {
  return PS1ExeParser::parse_buffer(img.bytes(), error);
}

TEST(Ps1ExeParser, RefusesEachBadHeaderWithItsSentence) {
  struct Case {
    const char *what;
    ExeImage img;
    const char *message;
  };
  const Case cases[] = {
      {"last magic letter", {.magic = "PS-X EXF"}, "Invalid magic identifier. Expected 'PS-X EXE', got 'PS-X EXF'"},
      {"empty magic", {.magic = ""}, "Invalid magic identifier. Expected 'PS-X EXE', got ''"},
      {"scratchpad load",
       {.entry_pc = 0x1F800000, .load_address = 0x1F800000},
       "Invalid load address 0x1F800000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
       "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
      {"load past 8 MiB",
       {.entry_pc = 0x00800000, .load_address = 0x00800000},
       "Invalid load address 0x00800000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
       "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
      {"zero text", {.text_size = 0, .size_delta = 4}, "Invalid file size: 0 bytes"},
      {"text above 8 MiB",
       {.text_size = 0x800004, .size_delta = -0x800000},
       "Suspicious file size: 8388612 bytes (> 8 MiB main-RAM window)"},
      {"region one byte past the window",
       {.entry_pc = 0x807FF000, .load_address = 0x807FF000, .text_size = 0x1001},
       "Load region overflows RAM: 0x807FF000-0x80800001 (beyond 0x80800000)"},
      {"entry in KSEG2",
       {.entry_pc = 0xC0000000},
       "Invalid entry point 0xC0000000. Must be in main RAM (KUSEG, KSEG0 or KSEG1)"},
      {"entry and load in different segments",
       {.entry_pc = 0x80010000, .load_address = 0x00010000},
       "Entry point 0x80010000 (KSEG0) and load address 0x00010000 (KUSEG) are in different segments; an image has "
       "one link segment"},
      {"one trailing byte",
       {.text_size = 4, .size_delta = 1},
       "File size mismatch: header specifies 2052 bytes total (2048 + 4), got 2053"},
      {"one byte short",
       {.text_size = 8, .size_delta = -1},
       "File size mismatch: header specifies 2056 bytes total (2048 + 8), got 2055"},
      {"bss below the code",
       {.bss_address = 0x8000F000, .bss_size = 0x100},
       "BSS section [0x8000F000, 0x8000F100) begins before code [0x80010000, 0x80011000)"},
      {"bss over non-zero data",
       {.bss_address = 0x80010F00, .bss_size = 0x1000, .zero_tail = 0xFF},
       "BSS section [0x80010F00, 0x80011F00) overlaps non-zero code/data [0x80010000, 0x80011000)"},
  };
  for (const Case &c : cases) {
    std::string error;
    EXPECT_FALSE(parse(c.img, error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
  }
  std::string error;
  EXPECT_FALSE(PS1ExeParser::parse_buffer(std::vector<uint8_t>(2051), error));
  EXPECT_EQ(error, "Buffer too small: 2051 bytes (minimum 2052 bytes)");
}

TEST(Ps1ExeParser, AcceptsTheEdgesOfValidFiles) {
  struct Case {
    const char *what;
    ExeImage img;
    const char *error_after;  // what parse leaves in the error text
  };
  const Case cases[] = {
      {"one instruction", {.text_size = 4}, ""},
      {"region ends at the window end",
       {.entry_pc = 0x807FF000, .load_address = 0x807FF000, .text_size = 0x1000},
       ""},
      {"uncached window", {.entry_pc = 0xA0000000, .load_address = 0xA0000000}, ""},
      {"bss right after the payload", {.bss_address = 0x80011000, .bss_size = 0x800}, ""},
      {"bss over a zero tail", {.bss_address = 0x80010F00, .bss_size = 0x1000, .zero_tail = 0x100}, ""},
      {"entry outside the payload",
       {.entry_pc = 0x80020000},
       "Warning: Entry point 0x80020000 is outside loaded range [0x80010000, 0x80011000). This may indicate "
       "overlay-based loading."},
  };
  for (const Case &c : cases) {
    std::string error;
    auto exe = parse(c.img, error);
    ASSERT_TRUE(exe) << c.what << ": " << error;
    EXPECT_EQ(error, c.error_after) << c.what;
    EXPECT_EQ(exe->payload.size(), c.img.text_size) << c.what;
    EXPECT_EQ(exe->header.stack_base, c.img.stack_base) << c.what;
  }
}

TEST(Ps1ExeParser, DecodesGuardBytesOnlyWhenUsable) {
  struct Case {
    const char *marker;
    uint32_t count;
    uint32_t text_size;
    uint32_t expected;
  };
  const Case cases[] = {
      {"QVRNGRD1", 4096, 4100, 4096}, {"QVRNGRD1", 4096, 4099, 0}, {"QVRNGRD1", 0, 8192, 0},
      {"QVRNGRD1", 6, 8192, 0},       {"QVRNGRD1", 4100, 8192, 0}, {"QVRNGRD2", 16, 8192, 0},
      {nullptr, 16, 8192, 0},
  };
  for (const Case &c : cases) {
    ExeImage img{.text_size = c.text_size, .guard_marker = c.marker, .guard_count = c.count};
    std::string error;
    auto exe = parse(img, error);
    ASSERT_TRUE(exe) << error;
    EXPECT_EQ(exe->analysis_guard_bytes, c.expected) << c.count << " in " << c.text_size;
    EXPECT_EQ(Quorvalen::decode_analysis_guard_bytes(exe->header, c.text_size), c.expected);
  }
}

TEST(Ps1ExeParser, AnalysisBoundConfirmsOrTruncates) {
  struct Case {
    uint32_t bound;
    bool ok;
    const char *message;
    uint32_t text_after;
  };
  const Case cases[] = {
      {0x3000, true, "", 0x2800},  // the page-rounded reservation
      {0x2800, true, "", 0x2800},
      {0x2000, true, "", 0x2000},
      {0x2C00, false, "game.text_size 0x2C00 exceeds PS-X EXE size 0x2800 and is not its canonical page-rounded reservation",
       0x2800},
      {0x2400, false, "truncated game.text_size 0x2400 must be 4 KiB page-aligned", 0x2800},
      {0, false, "game.text_size must be nonzero", 0x2800},
      {0x1002, false, "game.text_size 0x1002 is not instruction-aligned", 0x2800},
      {0x800000, false, "game.text_size 0x800000 extends past PS1 RAM", 0x2800},
      {0x100, false, "game.text_size 0x100 excludes entry_pc 0x80010200", 0x2800},
  };
  for (const Case &c : cases) {
    ExeImage img{.entry_pc = 0x80010200, .text_size = 0x2800, .guard_marker = "QVRNGRD1", .guard_count = 16};
    std::string error;
    auto exe = parse(img, error);
    ASSERT_TRUE(exe) << error;
    EXPECT_EQ(Quorvalen::apply_static_analysis_bound(*exe, c.bound, error), c.ok) << std::hex << c.bound;
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(exe->header.text_size, c.text_after);
    EXPECT_EQ(exe->payload.size(), c.text_after);
    EXPECT_EQ(exe->analysis_guard_bytes, c.text_after == 0x2000 ? 0u : 16u);
  }
}

class Ps1ExeFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv_exe_" + std::to_string(getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string &name, const std::vector<uint8_t> &bytes) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }
  fs::path dir_;
};

TEST_F(Ps1ExeFile, ReadsAValidFile) {
  std::string error;
  auto exe = PS1ExeParser::parse_file(write("GAME.EXE", ExeImage{.text_size = 4}.bytes()), error);
  ASSERT_TRUE(exe) << error;
  EXPECT_EQ(exe->payload, std::vector<uint8_t>(4, 0x11));
}

TEST_F(Ps1ExeFile, RefusesMissingShortAndMismatchedFiles) {
  std::string error;
  // Nothing there, a folder, or a FIFO (refused at once, not waited on).
  ASSERT_EQ(::mkfifo((dir_ / "fifo.exe").c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder.exe");
  for (const char *name : {"absent.exe", "folder.exe", "fifo.exe"}) {
    EXPECT_FALSE(PS1ExeParser::parse_file(dir_ / name, error)) << name;
    EXPECT_EQ(error, "Failed to open file: " + (dir_ / name).string());
  }

  std::vector<uint8_t> short_file = ExeImage{.text_size = 4}.bytes();
  short_file.pop_back();
  EXPECT_FALSE(PS1ExeParser::parse_file(write("short.exe", short_file), error));
  EXPECT_EQ(error, "File too small: 2051 bytes (minimum 2052 bytes)");

  EXPECT_FALSE(PS1ExeParser::parse_file(write("magic.exe", ExeImage{.magic = "PS-X EXF"}.bytes()), error));
  EXPECT_EQ(error, "Invalid magic identifier. Expected 'PS-X EXE', got 'PS-X EXF'");
}

TEST_F(Ps1ExeFile, ChecksTheSizeBeforeReadingTheWholeFile) {
  // A 4 GiB sparse file behind a valid header: refused by its size alone.
  fs::path p = write("huge.exe", ExeImage{.text_size = 4}.bytes());
  fs::resize_file(p, uint64_t(1) << 32);
  std::string error;
  EXPECT_FALSE(PS1ExeParser::parse_file(p, error));
  EXPECT_EQ(error, "File size mismatch: header specifies 2052 bytes total (2048 + 4), got 4294967296");
}

}  // namespace

}  // namespace ps1_exe_parser_test
