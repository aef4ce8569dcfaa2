// Data reads: sector pacing at each speed, what a sector looks like in the
// data FIFO, the request register, the held data-ready interrupt, DMA
// channel 3, and where XA sectors go when they are not decoded.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/devices/cdrom_fixture.h"

namespace cdrom_test {
namespace {

using Reads = CdromDrive;

struct PaceCase {
  const char *what;
  uint8_t mode;
  int divisor;
  int instant_rate;
  uint64_t first, next;
};

TEST_F(Reads, SectorsArriveAtTheSpeedInForce) {
  const std::string path = mount_data_disc(64);
  const PaceCase kCases[] = {
      {"single speed: two sector times, then one", 0x00, 1, 32, 903168, 451584},
      {"double speed", 0x80, 1, 32, 451584, 225792},
      {"divisor 4 at double speed", 0x80, 4, 32, 112896, 56448},
      {"divisor 2 at single speed", 0x00, 2, 32, 451584, 225792},
      {"instant, 32 sectors per frame", 0x00, 0, 32, 17640, 17640},
      {"instant, 4,096 sectors per frame: the 500-cycle floor", 0x80, 0, 4096, 500, 500},
      {"divisor 4 keeps real timing for filtered reads", 0x88, 4, 32, 451584, 225792},
  };
  for (const PaceCase &c : kCases) {
    mount(path);
    cdrom_set_speed(c.divisor);
    cdrom_set_instant_rate(c.instant_rate);
    set_mode(c.mode);
    setloc(0);
    command(0x06);
    const uint64_t t0 = expect_irq(3);
    const uint64_t t1 = expect_irq(1);
    const uint64_t t2 = expect_irq(1);
    EXPECT_EQ(t1 - t0, c.first) << c.what;
    EXPECT_EQ(t2 - t1, c.next) << c.what;
    command(0x09);
    expect_irq(3);
    expect_irq(2);
  }
  cdrom_set_speed(1);
}

struct SectorCase {
  const char *what;
  bool raw_image;
  uint8_t mode;
  int size;
  uint32_t words;
};

TEST_F(Reads, ASectorInTheDataFifo) {
  std::vector<Bytes> raw;
  Bytes cooked;
  for (uint32_t lba = 0; lba < 16; ++lba) {
    raw.push_back(data_sector(lba));
    const Bytes d = data_pattern(lba);
    cooked.insert(cooked.end(), d.begin(), d.end());
  }
  write_raw_image(dir_ / "raw.bin", raw);
  disc_test::write_file(dir_ / "cooked.iso", cooked);
  const SectorCase kCases[] = {
      {"data of a raw image", true, 0x00, 2048, 512},
      {"whole sector of a raw image: header, subheader, data, error correction", true, 0x20, 2340, 585},
      {"whole sector of a 2,048-byte image: a made-up header", false, 0x20, 2060, 515},
      {"data of a 2,048-byte image", false, 0x00, 2048, 512},
  };
  const uint32_t lba = 5;
  for (const SectorCase &c : kCases) {
    mount((dir_ / (c.raw_image ? "raw.bin" : "cooked.iso")).string());
    set_mode(c.mode);
    setloc(static_cast<int32_t>(lba));
    command(0x06);
    expect_irq(3);
    expect_irq(1);
    EXPECT_EQ(status() & 0x40, 0) << c.what << ": nothing to read before the request";
    EXPECT_EQ(cdrom_read(kReg2), 0u);
    cdrom_write(kReg3, 0x80);
    EXPECT_EQ(status() & 0x40, 0x40);
    EXPECT_EQ(cdrom_dma_sector_word_count(), c.words) << c.what;
    const Bytes got = read_data(c.size);
    EXPECT_EQ(status() & 0x40, 0) << c.what << ": whole sector read";
    Bytes want;
    if (c.size == 2340) {
      want.assign(raw[lba].begin() + 12, raw[lba].end());
    } else if (c.size == 2060) {
      want = {0x00, 0x02, 0x05, 0x02, 0, 0, 0, 0, 0, 0, 0, 0};
      const Bytes d = data_pattern(lba);
      want.insert(want.end(), d.begin(), d.end());
    } else {
      want = data_pattern(lba);
    }
    EXPECT_TRUE(got == want) << c.what;
    // Past the end nothing is left: the register and DMA read 0, DMA is not
    // ready, and the position stays at the end.
    EXPECT_EQ(cdrom_read(kReg2), 0u) << c.what;
    g_dma_active = 1;
    EXPECT_EQ(cdrom_dma_ready(), 0) << c.what;
    EXPECT_EQ(cdrom_dma_read(), 0u) << c.what;
    g_dma_active = 0;
    EXPECT_EQ(cdrom_read(kReg2), 0u) << c.what;
    EXPECT_EQ(status() & 0x40, 0) << c.what << ": still read out";
    command(0x09);
    expect_irq(3);
    expect_irq(2);
  }
}

TEST_F(Reads, RequestRegisterHandsTheSameSectorOutAgainAndClears) {
  mount_data_disc(16);
  setloc(3);
  command(0x06);
  expect_irq(3);
  expect_irq(1);
  command(0x09);  // no further sector replaces it
  expect_irq(3);
  expect_irq(2);
  cdrom_write(kReg3, 0x80);
  const Bytes first = read_data(2048);
  EXPECT_TRUE(first == data_pattern(3));
  cdrom_write(kReg3, 0x80);
  EXPECT_TRUE(read_data(2048) == first) << "asked again after the whole sector: the same sector";
  cdrom_write(kReg3, 0x80);
  read_data(10);
  cdrom_write(kReg3, 0x00);
  EXPECT_EQ(status() & 0x40, 0) << "bit 7 clear empties the FIFO";
  EXPECT_EQ(cdrom_read(kReg2), 0u);
  command(0x10);  // GetlocL: the header and subheader of the last sector
  expect_irq(3, {0x00, 0x02, 0x03, 0x02, 0x00, 0x00, 0x08, 0x00});
}

TEST_F(Reads, DataReadyDueWhileFlaggedIsHeldAndDeliveredAfterTheAcknowledge) {
  mount_data_disc(32);
  set_mode(0x80);
  setloc(10);
  CdromDebugState before, st;
  cdrom_debug_snapshot(&before);  // the counters live for the whole process
  command(0x06);  // level 3 stays unacknowledged
  run(451584);
  EXPECT_EQ(flag(), 3);
  cdrom_debug_snapshot(&st);
  EXPECT_EQ(st.held_data_ready, 1);
  EXPECT_EQ(st.int1_pended - before.int1_pended, 1u);
  run(225792);
  cdrom_debug_snapshot(&st);
  EXPECT_EQ(st.int1_pended - before.int1_pended, 2u);
  EXPECT_EQ(st.int1_lost - before.int1_lost, 1u) << "the newer sector replaced the held one";
  run(1000);
  ack();
  const uint64_t acked = now();
  ASSERT_TRUE(run_until_flag());
  EXPECT_EQ(now() - acked, 500u);
  EXPECT_EQ(flag(), 1);
  EXPECT_EQ(hex(response()), hex({0x22}));
  cdrom_write(kReg3, 0x80);
  EXPECT_TRUE(read_data(2048) == data_pattern(11)) << "only the newer sector is delivered";
  EXPECT_EQ(cdrom_get_delivered_lba(), 11);
}

TEST_F(Reads, SectorsGoStraightToARunningDmaWithoutAnInterrupt) {
  mount_data_disc(32);
  set_mode(0x80);
  setloc(4);
  CdromDebugState before, st;
  cdrom_debug_snapshot(&before);
  command(0x06);  // level 3 stays flagged: the DMA drains the sectors
  cdrom_write(kReg3, 0x80);
  g_dma_active = 1;
  run(451584);
  EXPECT_EQ(flag(), 3);
  EXPECT_EQ(cdrom_dma_ready(), 1);
  EXPECT_EQ(cdrom_dma_sector_word_count(), 512u);
  // A transfer of 585 words from a 2,048-byte sector takes its 512 words,
  // then waits for the next sector.
  Bytes got;
  for (int i = 0; i < 512; ++i) {
    ASSERT_EQ(cdrom_dma_ready(), 1) << "word " << i;
    const uint32_t w = cdrom_dma_read();
    for (int b = 0; b < 4; ++b) got.push_back(static_cast<uint8_t>(w >> (8 * b)));
  }
  EXPECT_TRUE(got == data_pattern(4));
  EXPECT_EQ(cdrom_dma_ready(), 0) << "the sector is used up";
  EXPECT_EQ(cdrom_dma_read(), 0u) << "a read with nothing left";
  run(225792);
  EXPECT_EQ(flag(), 3) << "the next sector went to the running DMA too";
  const uint32_t first = data_pattern(5)[0] | data_pattern(5)[1] << 8 | data_pattern(5)[2] << 16 |
                         uint32_t(data_pattern(5)[3]) << 24;
  EXPECT_EQ(cdrom_dma_read(), first) << "the next sector refilled the FIFO";
  cdrom_write(kReg3, 0x00);
  EXPECT_EQ(cdrom_dma_read(), 0u) << "request bit 7 clear";
  EXPECT_EQ(cdrom_dma_ready(), 0);
  cdrom_write(kReg3, 0x80);  // bit 7 again: the slot is handed out again
  EXPECT_EQ(cdrom_dma_read(), first);
  g_dma_active = 0;
  cdrom_debug_snapshot(&st);
  EXPECT_EQ(st.int1_pended, before.int1_pended) << "nothing was held";
  // Without a running DMA the next sector is held in the ring behind the
  // flagged interrupt: each read that finds the FIFO used up meanwhile
  // counts as starved.
  read_data(2044);
  run(225792);
  cdrom_debug_snapshot(&before);
  EXPECT_EQ(before.int1_pended - st.int1_pended, 1u) << "the next sector is held";
  EXPECT_EQ(cdrom_read(kReg2), 0u);
  EXPECT_EQ(cdrom_dma_ready(), 0);
  EXPECT_EQ(status() & 0x40, 0);
  cdrom_debug_snapshot(&st);
  EXPECT_EQ(st.ring_starved - before.ring_starved, 3u) << "the data read, the DMA poll and the status read";
}

TEST_F(Reads, AGuestThatNeverTakesDataLosesSectorsOnlyPastEightAndCountsThem) {
  mount_data_disc(32);
  set_mode(0x80);
  setloc(0);
  command(0x06);
  expect_irq(3);
  CdromDebugState before, st;
  cdrom_debug_snapshot(&before);
  for (int i = 0; i < 8; ++i) expect_irq(1);
  cdrom_debug_snapshot(&st);
  EXPECT_EQ(st.ring_dropped, before.ring_dropped);
  expect_irq(1);
  cdrom_debug_snapshot(&st);
  EXPECT_EQ(st.ring_dropped - before.ring_dropped, 1u);
}

// Raw sectors: data at 0, audio of file 1 channel 1 at 1 to 3 (2 without
// the real-time bit, 3 ends the file), data from 4 on.
std::string write_xa_disc(const std::filesystem::path &dir) {
  std::vector<Bytes> sectors;
  sectors.push_back(data_sector(0));
  sectors.push_back(form2_sector(1, 1, 1, 0x64, 0x01, Bytes(2324, 0x11)));
  sectors.push_back(form2_sector(2, 1, 1, 0x24, 0x01, Bytes(2324, 0x33)));
  sectors.push_back(form2_sector(3, 1, 1, 0xE4, 0x01, Bytes(2324, 0x22)));
  for (uint32_t lba = 4; lba < 16; ++lba) sectors.push_back(data_sector(lba));
  const std::string path = (dir / "xa.bin").string();
  write_raw_image(path, sectors);
  return path;
}

// The filter keeps real-time audio away from the program; audio without the
// real-time bit is data.
TEST_F(Reads, FilteredAudioNeverReachesTheRingAndTheFileEndStopsWithAutoPause) {
  mount(write_xa_disc(dir_.path()));
  command(0x0D, {0x01, 0x01});
  expect_irq(3);
  set_mode(0x0A);  // filter, auto-pause, no XA decoding
  setloc(1);
  command(0x1B);
  const uint64_t t0 = expect_irq(3);
  const uint64_t t1 = expect_irq(1);
  EXPECT_EQ(t1 - t0, 903168u + 451584u) << "sector 1 raised nothing; sector 2 is data";
  cdrom_write(kReg3, 0x80);
  EXPECT_EQ(cdrom_read(kReg2), 0x33u);
  EXPECT_EQ(cdrom_get_delivered_lba(), 2);
  const uint64_t t2 = expect_irq(4, {0x22});
  EXPECT_EQ(t2 - t1, 451584u) << "sector 3 ended the file";
  run(5'000'000);
  EXPECT_EQ(flag(), 0) << "auto-pause stopped the read";
  command(0x01);
  expect_irq(3, {0x22});  // the reading bit stays until another command clears it
  const CdromSectorRecord *base = nullptr;
  const uint64_t n = cdrom_debug_get_sector_history(&base);
  ASSERT_EQ(n, 3u);
  struct Row { int32_t lba; int delivered; uint8_t submode; };
  const Row kRows[] = {{1, 0, 0x64}, {2, 1, 0x24}, {3, 0, 0xE4}};
  for (uint64_t i = 0; i < n; ++i) {
    EXPECT_EQ(base[i].lba, kRows[i].lba);
    EXPECT_EQ(base[i].data_delivered, kRows[i].delivered) << "sector " << kRows[i].lba;
    EXPECT_EQ(base[i].skip_reason, kRows[i].delivered ? 0 : 1) << "sector " << kRows[i].lba;
    EXPECT_EQ(base[i].xa_submode, kRows[i].submode);
  }
}

TEST_F(Reads, WithoutTheFilterAudioSectorsAreDataAndTheFileEndOwesLevelFour) {
  mount(write_xa_disc(dir_.path()));
  set_mode(0x80);
  setloc(1);
  command(0x06);
  expect_irq(3);
  const uint64_t t1 = expect_irq(1);
  cdrom_write(kReg3, 0x80);
  EXPECT_EQ(cdrom_read(kReg2), 0x11u) << "the audio sector's bytes as data";
  expect_irq(1);
  const uint64_t t2 = expect_irq(4);
  EXPECT_EQ(t2 - t1, 2 * 225792u);
  EXPECT_EQ(expect_irq(1) - t2, 225792u) << "no auto-pause: the read goes on";
}

// Muted, the decoder plays nothing, and without the filter its sectors are
// data.
TEST_F(Reads, WithXaAdpcmOnMutedAudioSectorsAreDataWithoutTheFilter) {
  mount(write_xa_disc(dir_.path()));
  command(0x0B);  // Mute
  expect_irq(3);
  set_mode(0xC0);
  setloc(1);
  command(0x06);
  expect_irq(3);
  expect_irq(1);
  EXPECT_EQ(cdrom_get_delivered_lba(), 1) << "the first audio sector is handed over";
  cdrom_write(kReg3, 0x80);
  EXPECT_EQ(cdrom_read(kReg2), 0x11u);
  expect_irq(1);
  expect_irq(4);  // the end of the audio file
}

TEST_F(Reads, AcceleratedReadsWaitForASlowGuestAtMostOneRealSectorTime) {
  mount_data_disc(32);
  cdrom_set_speed(4);
  set_mode(0x80);
  setloc(0);
  command(0x06);
  expect_irq(3);
  ASSERT_TRUE(run_until_flag());
  const uint64_t t1 = now();  // first sector flagged, not acknowledged
  CdromDebugState before, st;
  cdrom_debug_snapshot(&before);
  while (cdrom_debug_snapshot(&st)->int1_pended == before.int1_pended && now() < t1 + 1'000'000) run(1);
  EXPECT_GE(now() - t1, 225792u) << "held for one real sector time";
  EXPECT_LE(now() - t1, 225792u + 56448u);
  EXPECT_GT(st.accel_waits, before.accel_waits);
  cdrom_set_speed(1);
}

}  // namespace
}  // namespace cdrom_test
