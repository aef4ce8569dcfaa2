// tests/harness/cdrom_program_test.cpp — the CD-ROM guest programs through
// psx-harness with a disc in the drive, written here in raw Mode 2 sectors.
// cdrom_test reads sectors 16 to 23 of a small ISO 9660 volume through the
// controller's registers and DMA channel 3 and prints their checksums, which
// must be those of the image's own bytes. xastream_test reads a movie stream
// with interleaved XA audio; cdirq_test sends commands from its interrupt
// handler while the interrupt is still flagged; cdoverrun_test reads past
// the end of a sector from its handler, by DMA and through the register. A
// CHD of a cooked Mode 1 image reads as the raw dump it was cut from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/disc/disc_fixture.h"
#include "tests/harness/harness_test_util.h"
#include "tools/discimage/mode2_sector.h"
#include "tools/encoders/xa_encoder.h"

namespace cdrom_program_test {

using namespace qv_harness_test;

// FNV-1a over the first bytes / 4 little-endian words of a sector (all 512
// by default), as the program sums them.
uint32_t fnv_words(const std::vector<uint8_t> &user, size_t bytes = 2048) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < bytes; i += 4) {
    const uint32_t w = user[i] | user[i + 1] << 8 | user[i + 2] << 16 | uint32_t(user[i + 3]) << 24;
    h = (h ^ w) * 16777619u;
  }
  return h;
}

TEST(CdromProgram, ReadsTheDiscInTheDriveThroughTheRegisters) {
  ScratchFolder dir;
  const std::vector<disc_test::Bytes> volume = disc_test::iso_volume(32);
  std::string image;
  for (uint32_t lba = 0; lba < volume.size(); ++lba) {
    const disc_test::Bytes raw = disc_test::mode2_form1_sector(lba, volume[lba].data());
    image.append(raw.begin(), raw.end());
  }
  write_bytes(dir.file("disc.bin"), image);

  const RunResult r = run_program({harness_program().string(), "--exe", guest_test_exe("cdrom_test").string(),
                                   "--game-lib", game_library("cdrom_test").string(), "--disc",
                                   dir.file("disc.bin").string(), "--timeout-s", "120"},
                                  dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
  EXPECT_FALSE(lines_starting(r.output, "tty: PASS ").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << r.output;

  std::vector<std::string> want;
  char line[64];
  for (uint32_t lba = 16; lba < 24; ++lba) {
    std::snprintf(line, sizeof line, "tty: cdrom: lba %u fnv %08X", lba, fnv_words(volume[lba]));
    want.push_back(line);
  }
  EXPECT_EQ(lines_starting(r.output, "tty: cdrom: lba "), want) << r.output;
}

// The same volume as a CHD that chdman makes from a cooked (MODE1/2048)
// image reads in the drive exactly as the raw Mode 1 dump that image was cut
// from: the CHD's Mode 1 sectors are made whole again, headers, EDC and
// parity included, so the program sees what it sees on the dump.
TEST(CdromProgram, ACookedChdImageReadsAsTheRawDumpItWasCutFrom) {
  std::string why;
  if (!disc_test::have_chdman(&why)) GTEST_SKIP() << why;
  ScratchFolder dir;
  const std::vector<disc_test::Bytes> volume = disc_test::iso_volume(200);  // past chdman 0.251's small-map fault
  std::string cooked, raw;
  for (uint32_t lba = 0; lba < volume.size(); ++lba) {
    cooked.append(volume[lba].begin(), volume[lba].end());
    const disc_test::Bytes whole = disc_test::mode1_sector(lba, volume[lba].data());
    raw.append(whole.begin(), whole.end());
  }
  write_bytes(dir.file("disc.iso"), cooked);
  write_bytes(dir.file("disc.cue"), "FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
  write_bytes(dir.file("dump.bin"), raw);
  write_bytes(dir.file("dump.cue"), "FILE \"dump.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
  std::string out;
  ASSERT_TRUE(disc_test::run_chdman(dir.file("disc.cue"), dir.file("disc.chd"), "cdzl", &out)) << out;

  const auto run = [&](const char *disc) {
    return run_program({harness_program().string(), "--exe", guest_test_exe("cdrom_test").string(), "--game-lib",
                        game_library("cdrom_test").string(), "--disc", dir.file(disc).string(), "--timeout-s", "120"},
                       dir.path());
  };
  const RunResult chd = run("disc.chd"), dump = run("dump.cue");
  EXPECT_EQ(chd.status, 0) << chd.output;
  EXPECT_EQ(dump.status, 0) << dump.output;
  const std::vector<std::string> seen = lines_starting(chd.output, "tty: ");
  ASSERT_GT(seen.size(), 10u) << chd.output;
  EXPECT_EQ(seen, lines_starting(dump.output, "tty: ")) << "the CHD:\n" << chd.output << "\nthe dump:\n" << dump.output;
}

// The streaming disc: filler data sectors, at LBA 100 a movie stream of
// eight groups of seven data sectors ("QVMV", then the LBA, little-endian)
// and one XA audio sector (stereo 37,800 Hz, Form 2, real-time in even
// groups only; file 1 + g % 2, channel g % 4 for group g), and at LBA 200 an XA file of 16 audio
// sectors (file 1, channel 0) whose last sector ends the file.
constexpr uint32_t kStreamLba = 100, kStreamGroups = 8, kXaFileLba = 200, kXaFileSectors = 16, kDiscSectors = 240;

std::vector<uint8_t> xa_bodies(uint32_t sectors) {
  std::vector<int16_t> tone;
  for (uint32_t i = 0; i < sectors * qv::encoders::kXaFramesPerSectorStereo; ++i) {
    const auto v = int16_t(12000 * std::sin(i * 2 * M_PI * 440.0 / 37800.0));
    tone.push_back(v);
    tone.push_back(v);
  }
  qv::encoders::XaOptions options;
  options.stereo = true;
  options.stride = 1;
  return qv::encoders::xa_encode({tone}, options);
}

void set_subheader(uint8_t *body, uint8_t file, uint8_t channel, uint8_t submode) {
  for (int copy = 0; copy < 2; ++copy) {
    body[4 * copy + 0] = file;
    body[4 * copy + 1] = channel;
    body[4 * copy + 2] = submode;
  }
}

std::string streaming_disc() {
  std::vector<std::vector<uint8_t>> sectors(kDiscSectors);
  for (uint32_t lba = 0; lba < kDiscSectors; ++lba) sectors[lba] = disc_test::mode2_form1_sector(lba, disc_test::user_pattern(lba).data());
  const std::vector<uint8_t> bodies = xa_bodies(kStreamGroups + kXaFileSectors);
  auto audio = [&](uint32_t lba, uint32_t n, uint8_t file, uint8_t channel, uint8_t submode) {
    std::vector<uint8_t> body(bodies.begin() + n * 2336, bodies.begin() + (n + 1) * 2336);
    set_subheader(body.data(), file, channel, submode);
    sectors[lba].assign(qv::discimage::kRawSectorBytes, 0);
    EXPECT_TRUE(qv::discimage::encode_sector_body(sectors[lba].data(), lba, body.data()));
  };
  for (uint32_t g = 0; g < kStreamGroups; ++g) {
    for (uint32_t i = 0; i < 7; ++i) {
      const uint32_t lba = kStreamLba + 8 * g + i;
      std::vector<uint8_t> user = disc_test::user_pattern(lba);
      std::memcpy(user.data(), "QVMV", 4);
      for (int b = 0; b < 4; ++b) user[4 + b] = uint8_t(lba >> (8 * b));
      qv::discimage::encode_form1_sector(sectors[lba].data(), lba, 0x48, user.data());
    }
    audio(kStreamLba + 8 * g + 7, g, uint8_t(1 + g % 2), uint8_t(g % 4), g % 2 ? 0x24 : 0x64);
  }
  for (uint32_t n = 0; n < kXaFileSectors; ++n)
    audio(kXaFileLba + n, kStreamGroups + n, 1, 0, n + 1 == kXaFileSectors ? 0xE5 : 0x64);
  std::string image;
  for (const auto &s : sectors) image.append(s.begin(), s.end());
  return image;
}

RunResult run_cd_program(const std::string &name, const ScratchFolder &dir, const std::vector<std::string> &extra) {
  write_bytes(dir.file("stream.bin"), streaming_disc());
  std::vector<std::string> argv = {harness_program().string(), "--exe", guest_test_exe(name).string(), "--game-lib",
                                   game_library(name).string(), "--disc", dir.file("stream.bin").string(),
                                   "--timeout-s", "120"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return run_program(argv, dir.path());
}

void expect_clean_pass(const RunResult &r) {
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
  EXPECT_FALSE(lines_starting(r.output, "tty: PASS ").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << r.output;
}

// The loudest sample of a raw 16-bit recording.
int peak(const std::string &pcm) {
  int m = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) m = std::max(m, std::abs(int(int16_t(uint8_t(pcm[i]) | uint8_t(pcm[i + 1]) << 8))));
  return m;
}

// With XA-ADPCM on and the filter off, the stream's real-time audio sectors
// are played and never handed to the program as data; the ones without the
// real-time bit are data.
TEST(CdromProgram, InterleavedXaAudioIsPlayedAndNotDeliveredAsData) {
  ScratchFolder dir;
  const RunResult r = run_cd_program("xastream_test", dir, {"--audio-raw", dir.file("sound.raw").string()});
  expect_clean_pass(r);
  EXPECT_GT(peak(read_bytes(dir.file("sound.raw"))), 4000) << "the tone of the audio sectors is heard";
}

// A command sent from the interrupt handler before it acknowledges waits,
// with the busy bit set, and is taken and answered after the acknowledge;
// one sent with nothing flagged is taken at once.
TEST(CdromProgram, CommandsSentFromTheInterruptHandlerWaitBusyForTheAcknowledge) {
  ScratchFolder dir;
  expect_clean_pass(run_cd_program("cdirq_test", dir, {}));
}

// A CD-ready callback that fetches 585 words of a 2,048-byte sector by DMA
// and then sends Setloc: past the sector's end the DMA waits for the next
// sector and takes its first 73 words, Setloc waits behind that sector's
// data-ready, and the program runs to its end at the new position; register
// reads past the end of a sector read 0.
TEST(CdromProgram, ADmaPastTheEndOfASectorWaitsForTheNextOne) {
  ScratchFolder dir;
  const RunResult r = run_cd_program("cdoverrun_test", dir, {});
  expect_clean_pass(r);
  char line[64];
  std::vector<std::string> want;
  std::snprintf(line, sizeof line, "tty: cdoverrun: dma lba 20 fnv %08X", fnv_words(disc_test::user_pattern(20)));
  want.push_back(line);
  std::snprintf(line, sizeof line, "tty: cdoverrun: dma next fnv %08X",
                fnv_words(disc_test::user_pattern(21), 73 * 4));
  want.push_back(line);
  std::snprintf(line, sizeof line, "tty: cdoverrun: reg lba 30 fnv %08X", fnv_words(disc_test::user_pattern(30)));
  want.push_back(line);
  EXPECT_EQ(lines_starting(r.output, "tty: cdoverrun: "), want) << r.output;
}

}  // namespace
