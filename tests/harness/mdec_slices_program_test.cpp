// tests/harness/mdec_slices_program_test.cpp — the guest program
// mdec_slices_test on the real runtime through psx-harness: a 640x480 24-bit
// picture decoded 16-pixel column by column through an array on the stack of
// the decoding function, each column put into VRAM by a CPU-to-VRAM
// transfer. The program's header names no stack (its stack words are zero,
// as homebrew built with public SDKs leaves them), so it runs on the stack
// the loader gives it; its 23 KB array there must leave the kernel's tables
// whole. The program must come back from that function and end, and VRAM
// must hold exactly the picture the MDEC tests' reference model decodes from
// the same stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/devices/mdec_reference_model.h"
#include "tests/harness/harness_test_util.h"

namespace mdec_slices_program_test {

using namespace qv_harness_test;

constexpr int kWidth = 640, kHeight = 480;
constexpr size_t kVramBytes = 1024u * 512u * 2u;

// The stream the program decodes (mdec_guest_data --slices makes the same):
// the picture coded column by column, padded with end markers to whole
// 32-word DMA blocks; decoded at 24 bits, each row of 640 pixels is 960
// VRAM halfwords from x 0.
std::vector<uint8_t> expected_rows() {
  const mdec_model::Frame frame = mdec_model::make_frame(kWidth, kHeight, mdec_model::Order::kColumns);
  std::vector<uint16_t> stream = frame.stream;
  while (stream.size() % 64) stream.push_back(0xFE00);
  const mdec_model::Result r = mdec_model::decode(stream, frame.tables, {2, false, false});
  EXPECT_EQ(r.units, 1200u);
  return mdec_model::place_macroblocks(r.bytes, kWidth, kHeight, mdec_model::Order::kColumns);
}

TEST(MdecSlicesProgram, DecodesThePictureThroughItsStackAndVramHoldsTheModelsPicture) {
  ScratchFolder dir;
  const std::string exe = read_bytes(guest_test_exe("mdec_slices_test"));
  ASSERT_GE(exe.size(), 0x800u);
  EXPECT_EQ(exe.substr(0x30, 8), std::string(8, '\0')) << "the header's stack base and size";
  const RunResult r = run_program({harness_program().string(), "--exe", guest_test_exe("mdec_slices_test").string(),
                                   "--game-lib", game_library("mdec_slices_test").string(), "--timeout-s", "120",
                                   "--vram-raw", dir.file("vram.raw").string()},
                                  dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: PASS mdec_slices: every column decoded and uploaded").size(), 1u)
      << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: DONE mdec_slices: ").size(), 1u) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << r.output;

  const std::string vram = read_bytes(dir.file("vram.raw"));
  ASSERT_EQ(vram.size(), kVramBytes);
  const std::vector<uint8_t> want = expected_rows();
  ASSERT_EQ(want.size(), size_t(kWidth) * kHeight * 3);
  int bad_rows = 0, first_bad = -1;
  for (int y = 0; y < kHeight; ++y) {
    const std::string row = vram.substr(size_t(y) * 2048, size_t(kWidth) * 3);
    if (row.compare(0, row.size(), reinterpret_cast<const char *>(&want[size_t(y) * kWidth * 3]), row.size()) != 0) {
      if (first_bad < 0) first_bad = y;
      ++bad_rows;
    }
  }
  EXPECT_EQ(bad_rows, 0) << "rows of VRAM unlike the model's picture, the first " << first_bad;
}

}  // namespace mdec_slices_program_test
