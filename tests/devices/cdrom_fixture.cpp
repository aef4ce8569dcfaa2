// tests/devices/cdrom_fixture.cpp — see cdrom_fixture.h.
#include "tests/devices/cdrom_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/spu/spu.h"
#include "disc/cd_sector.h"

extern "C" uint64_t psx_cycle_count;

namespace cdrom_test {

namespace fs = std::filesystem;

// A pattern that depends on both sector and offset. Since i * 13 repeats every 256 bytes, i >> 8
// is added to tell the blocks apart: for LBA 1, byte 0 is 7 and byte 256 is 8.
Bytes data_pattern(uint32_t lba) {
  Bytes b(2048);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(lba * 7 + i * 13 + (i >> 8));
  return b;
}

Bytes data_sector(uint32_t lba) { return disc_test::mode2_form1_sector(lba, data_pattern(lba).data()); }

// Builds a raw sector: sync, BCD address, mode 2, the subheader twice, then up to 2324 payload
// bytes at 24. A shorter payload is padded with zeros, and the last 4 bytes stay zero.
Bytes form2_sector(uint32_t lba, uint8_t file, uint8_t channel, uint8_t submode, uint8_t coding,
                   const Bytes &payload) {
  Bytes s(2352, 0);
  std::memcpy(s.data(), PS1::kSync, sizeof PS1::kSync);
  // Disc addresses start two seconds in, so LBA 0 is 00:02:00. There are 75 sectors to a second
  // and 4500 to a minute.
  const uint32_t a = lba + 150;
  s[12] = PS1::bcd(a / 4500);
  s[13] = PS1::bcd(a / 75 % 60);
  s[14] = PS1::bcd(a % 75);
  s[15] = 2;
  const uint8_t sub[4] = {file, channel, submode, coding};
  std::memcpy(&s[16], sub, 4);
  std::memcpy(&s[20], sub, 4);
  std::memcpy(&s[24], payload.data(), std::min<size_t>(payload.size(), 2324));
  return s;
}

void write_raw_image(const fs::path &path, const std::vector<Bytes> &sectors) {
  Bytes img;
  for (const Bytes &s : sectors) img.insert(img.end(), s.begin(), s.end());
  disc_test::write_file(path, img);
}

std::string hex(const Bytes &b) {
  std::string out;
  char t[4];
  for (uint8_t v : b) {
    std::snprintf(t, sizeof t, out.empty() ? "%02X" : " %02X", v);
    out += t;
  }
  return out;
}

// Brings the shared globals and the drive to a known state before each test, since they outlive
// the fixture object. The CD gains need explicit writes: a test that silences them would otherwise
// mute the next one.
void CdromDrive::SetUp() {
  psx_cycle_count = 0;
  g_raises.clear();
  g_dma_active = 0;
  spu_init();
  g_game_divisor = 1;
  cdrom_set_instant_rate(32);
  mount("");
  // Neutral CD volume (the matrices survive a reset).
  select_index(2);
  cdrom_write(kReg2, 0x80);
  cdrom_write(kReg3, 0x00);
  select_index(3);
  cdrom_write(kReg1, 0x80);
  cdrom_write(kReg2, 0x00);
  // Applies the four gains staged above, so it has to come after them.
  cdrom_write(kReg3, 0x20);
  select_index(0);
}

void CdromDrive::TearDown() { mount(""); }

void CdromDrive::mount(const std::string &path) {
  cdrom_init(path.c_str());
  // Cleared after cdrom_init, so raises recorded during initialization do not count toward the
  // test.
  g_raises.clear();
}

std::string CdromDrive::mount_data_disc(uint32_t sectors) {
  std::vector<Bytes> all;
  for (uint32_t lba = 0; lba < sectors; ++lba) all.push_back(data_sector(lba));
  const std::string path = (dir_ / "data.bin").string();
  write_raw_image(path, all);
  mount(path);
  return path;
}

void CdromDrive::select_index(uint8_t index) { cdrom_write(kStatusReg, index); }

// Parameters are written before the command byte, because writing the command is what starts it.
// Index 0 gives both registers this meaning.
void CdromDrive::command(uint8_t cmd, std::initializer_list<uint8_t> params) {
  select_index(0);
  for (uint8_t p : params) cdrom_write(kReg2, p);
  cdrom_write(kReg1, cmd);
}

// Bit 5 of the status says that response bytes remain. Reading removes them, so a second call does
// not return the same bytes.
Bytes CdromDrive::response() {
  Bytes out;
  while (cdrom_read(kStatusReg) & 0x20) out.push_back(static_cast<uint8_t>(cdrom_read(kReg1)));
  return out;
}

uint8_t CdromDrive::status() { return static_cast<uint8_t>(cdrom_read(kStatusReg)); }

// The interrupt level is the low three bits of register 3 under index 1. Index 0 is restored
// afterwards because other helpers expect it.
uint8_t CdromDrive::flag() {
  select_index(1);
  const uint8_t v = static_cast<uint8_t>(cdrom_read(kReg3) & 7);
  select_index(0);
  return v;
}

void CdromDrive::ack(uint8_t bits) {
  select_index(1);
  cdrom_write(kReg3, bits);
  select_index(0);
}

void CdromDrive::set_mode(uint8_t mode) {
  command(0x0E, {mode});
  expect_irq(3);
}

void CdromDrive::setloc(int32_t lba) {
  const int32_t a = lba + 150;
  auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); };
  command(0x02, {bcd(a / 4500), bcd(a / 75 % 60), bcd(a % 75)});
  expect_irq(3);
}

// Advances in steps that end at the next expected interrupt, after 16,384 cycles or at the end,
// whichever is first. A distance of 0 becomes 1, or the loop would never move.
void CdromDrive::run(uint64_t cycles) {
  const uint64_t end = psx_cycle_count + cycles;
  while (psx_cycle_count < end) {
    uint32_t m = cdrom_cycles_to_irq(0xFFFFFFFFu);
    if (!m) m = 1;
    m = std::min<uint32_t>(m, 16384);
    const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(m, end - psx_cycle_count));
    psx_cycle_count += step;
    cdrom_advance(step);
    ++steps_;
  }
}

// The flag is tested before the limit, so an interrupt already pending returns true without time
// passing.
bool CdromDrive::run_until_flag(uint64_t limit) {
  const uint64_t end = psx_cycle_count + limit;
  while (flag() == 0) {
    if (psx_cycle_count >= end) return false;
    uint32_t m = cdrom_cycles_to_irq(0xFFFFFFFFu);
    run(std::min<uint64_t>({m ? m : 1, 16384, end - psx_cycle_count}));
  }
  return true;
}

// Returns the time at which the interrupt was seen, and leaves the response drained and the flag
// acknowledged. An empty want skips the comparison; it does not demand an empty response.
uint64_t CdromDrive::expect_irq(uint8_t level, Bytes want, uint64_t limit) {
  EXPECT_TRUE(run_until_flag(limit)) << "no interrupt within " << limit << " cycles";
  const uint64_t at = psx_cycle_count;
  EXPECT_EQ(flag(), level);
  const Bytes got = response();
  if (!want.empty()) {
    EXPECT_EQ(hex(got), hex(want)) << "level " << int(level);
  }
  ack();
  return at;
}

Bytes CdromDrive::read_data(int bytes) {
  Bytes out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(cdrom_read(kReg2)));
  return out;
}

uint64_t CdromDrive::now() const { return psx_cycle_count; }

}  // namespace cdrom_test
