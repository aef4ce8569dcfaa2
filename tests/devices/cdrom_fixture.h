// tests/devices/cdrom_fixture.h — the CD-ROM controller driven through its
// registers with the stand-in clock, as the scheduler would: every step ends
// on the controller's own next event (at most 16,384 cycles ahead), and the
// discs are images the test writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/device_session.h"
#include "tests/devices/cdrom_standins.h"
#include "tests/disc/disc_fixture.h"

namespace cdrom_test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kStatusReg = 0x1F801800, kReg1 = 0x1F801801, kReg2 = 0x1F801802, kReg3 = 0x1F801803;
constexpr uint64_t kPresent = 5000;
constexpr uint64_t kSector1x = 451584, kSector2x = 225792;

// Raw sectors: a Mode 2 Form 1 data sector whose 2,048 bytes are
// data_pattern(lba), and a Mode 2 Form 2 sector with the given subheader
// whose 2,324 bytes follow the subheader (the XA sound groups are the first
// 2,304 of them).
Bytes data_pattern(uint32_t lba);
Bytes data_sector(uint32_t lba);
Bytes form2_sector(uint32_t lba, uint8_t file, uint8_t channel, uint8_t submode, uint8_t coding,
                   const Bytes &payload);
// The raw sectors of a single-file image, LBA 0 first.
void write_raw_image(const std::filesystem::path &path, const std::vector<Bytes> &sectors);

class CdromDrive : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Mounts an image (empty: no disc) through cdrom_init.
  void mount(const std::string &path);
  // A raw image of `sectors` data sectors, mounted.
  std::string mount_data_disc(uint32_t sectors = 64);

  void select_index(uint8_t index);
  void command(uint8_t cmd, std::initializer_list<uint8_t> params = {});
  // Reads the whole response FIFO.
  Bytes response();
  uint8_t status();
  uint8_t flag();  // interrupt level, 0..7
  void ack(uint8_t bits = 0x07);
  void set_mode(uint8_t mode);  // SetMode, run to its acknowledge and acknowledge it
  void setloc(int32_t lba);     // Setloc in BCD, acknowledged
  // Runs the clock the way the scheduler does; steps counts the stops.
  void run(uint64_t cycles);
  // Runs until the flag register shows an interrupt; false after `limit`.
  bool run_until_flag(uint64_t limit = 100'000'000);
  // Runs until an interrupt is flagged, checks its level and acknowledges it;
  // returns the cycle it was flagged at.
  uint64_t expect_irq(uint8_t level, Bytes want = {}, uint64_t limit = 100'000'000);
  // Reads `bytes` bytes of the data FIFO through the data register.
  Bytes read_data(int bytes);

  uint64_t now() const;
  uint64_t steps_ = 0;
  disc_test::TempDir dir_;
};

std::string hex(const Bytes &b);

}  // namespace cdrom_test
