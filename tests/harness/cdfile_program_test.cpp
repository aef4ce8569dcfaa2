// tests/harness/cdfile_program_test.cpp — the disc's files through the
// BIOS's file functions: the guest program cdfile_test reads files of a
// small ISO 9660 volume written here (a root directory of two sectors, a
// folder recorded with size 0, two levels of folders, a file that claims
// more bytes than the disc holds) and lists its folders; the checksums and
// the listing must be those of the image. Without a disc the program learns
// that there is none.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/disc/disc_fixture.h"
#include "tests/harness/harness_test_util.h"

namespace cdfile_program_test {

using namespace qv_harness_test;

// FNV-1a, one byte at a time: xor first, then multiply, with the product wrapping modulo 2^32. The
// loop variable is unsigned char so that bytes from 0x80 up are not sign-extended into the upper
// 24 bits of the hash. An empty string gives the starting value 2166136261.
uint32_t fnv_bytes(const std::string &bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}

// The format must take one string and then one 32-bit unsigned value, in that order. A result
// longer than 159 characters is cut to fit the buffer.
std::string line(const char *format, const std::string &text, uint32_t value) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, text.c_str(), value);
  return buf;
}

// The extra arguments follow the fixed ones; with an empty list no --disc is passed, which is the
// no-disc case.
RunResult run_cdfile(const std::vector<std::string> &extra, const fs::path &cwd) {
  std::vector<std::string> argv = {harness_program().string(), "--exe", guest_test_exe("cdfile_test").string(),
                                   "--game-lib", game_library("cdfile_test").string(), "--timeout-s", "120"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return run_program(argv, cwd);
}

TEST(CdfileProgram, ReadsAndListsTheDiscsFilesThroughTheBios) {
  ScratchFolder dir;
  const std::vector<disc_test::Bytes> volume = disc_test::iso_volume(40);
  std::string image;
  // Each sector's index is also the LBA passed to the encoder, so sectors must be appended in
  // volume order.
  for (uint32_t lba = 0; lba < volume.size(); ++lba) {
    const disc_test::Bytes raw = disc_test::mode2_form1_sector(lba, volume[lba].data());
    image.append(raw.begin(), raw.end());
  }
  write_bytes(dir.file("disc.bin"), image);

  const RunResult r = run_cdfile({"--disc", dir.file("disc.bin").string()}, dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
  // A program that printed nothing would satisfy the FAIL check alone, so at least one PASS line
  // is required too.
  EXPECT_FALSE(lines_starting(r.output, "tty: PASS ").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << r.output;

  const std::string readme = disc_test::readme_text();
  const std::vector<std::string> files = {
      line("tty: cdfile: %s 3000 bytes fnv %08X", "cdrom:\\README.TXT;1", fnv_bytes(readme)),
      line("tty: cdfile: %s 10 bytes fnv %08X", "cdrom:\\A\\B\\C.DAT;1", fnv_bytes("C.DAT data")),
  };
  // The "lists" lines for patterns also begin with "cdrom:", so only lines carrying a checksum are
  // kept.
  std::vector<std::string> got;
  for (const std::string &l : lines_starting(r.output, "tty: cdfile: cdrom:"))
    if (l.find(" bytes fnv ") != std::string::npos) got.push_back(l);
  EXPECT_EQ(got, files) << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: cdfile: README.TXT at lba 24").size(), 1u) << r.output;

  const std::string cnf_size = std::to_string(std::strlen(disc_test::kSystemCnf));
  // Order matters, as the vectors are compared whole. README.TXT's 3000 bytes fill sectors 24 and
  // 25, so SYSTEM.CNF starts at 26. HUGE.BIN's -16 is 0xFFFFFFF0 read as a signed number. MOVIE
  // shows size 0 yet must still list its file, and *.STR must match INTRO.STR;1 although the
  // pattern has no version.
  const std::vector<std::string> listing = {
      "tty: cdfile: entry A attr 2 size 2048 head 21",
      "tty: cdfile: entry MOVIE attr 2 size 0 head 20",
      "tty: cdfile: entry README.TXT;1 attr 0 size 3000 head 24",
      "tty: cdfile: entry SYSTEM.CNF;1 attr 0 size " + cnf_size + " head 26",
      "tty: cdfile: entry HUGE.BIN;1 attr 0 size -16 head 27",
      "tty: cdfile: cdrom:\\* lists 5",
      "tty: cdfile: entry INTRO.STR;1 attr 0 size 2048 head 28",
      "tty: cdfile: cdrom:\\MOVIE\\*.STR lists 1",
      "tty: cdfile: entry C.DAT;1 attr 0 size 10 head 29",
      "tty: cdfile: cdrom:\\A\\B\\?.DAT;1 lists 1",
  };
  // Checksum lines and the "at lba" line share this prefix and are dropped here.
  std::vector<std::string> listed;
  for (const std::string &l : lines_starting(r.output, "tty: cdfile: "))
    if (l.find(" entry ") != std::string::npos || l.find(" lists ") != std::string::npos) listed.push_back(l);
  EXPECT_EQ(listed, listing) << r.output;
}

TEST(CdfileProgram, WithoutADiscTheBiosSaysThereIsNone) {
  ScratchFolder dir;
  const RunResult r = run_cdfile({}, dir.path());
  EXPECT_EQ(lines_starting(r.output, "tty: cdfile: no disc (error 6)").size(), 1u) << r.output;
  // The trailing space keeps status 1 from also matching 10 or 12.
  EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 1 ").size(), 1u) << r.output;
}

}  // namespace
