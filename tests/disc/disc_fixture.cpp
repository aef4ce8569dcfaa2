/*
 * Builds disc images byte by byte for the tests. A small ISO 9660 volume is laid out as 2048-byte
 * blocks with hand-assigned sector numbers, so a directory record and the block it points to have
 * to change together. The sector builders wrap such blocks into 2352-byte raw sectors: header
 * first, then EDC, then ECC, because the later fields cover the earlier ones. Tests write the
 * results into a folder that lives as long as its TempDir, and can have chdman turn a cue sheet
 * into a CHD.
 */
#include "tests/disc/disc_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "disc/cd_sector.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace disc_test {

// The process id separates test programs running side by side, the counter separates folders
// within one program. A folder left behind by an earlier process with the same id is emptied
// first.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  dir_ = fs::temp_directory_path() /
         ("qv_disc_" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1)));
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal instead of throwing, and an exception leaving
  // a destructor would end the whole test run.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void write_file(const fs::path &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const fs::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

Bytes read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened comes back as an empty vector, not as an error.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {

void put_header(uint8_t *s, uint32_t lba, uint8_t mode) {
  std::memcpy(s, PS1::kSync, sizeof PS1::kSync);
  // Header times count from the start of the lead-in gap: LBA 16 becomes 166, which is 0 minutes,
  // 2 seconds, 16 frames, stored as the BCD bytes 00 02 16.
  const uint32_t a = lba + PS1::kPregapSectors;
  s[12] = PS1::bcd(a / 4500);
  s[13] = PS1::bcd((a / 75) % 60);
  s[14] = PS1::bcd(a % 75);
  s[15] = mode;
}

void put_le32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// ISO 9660 stores such numbers twice, little-endian then big-endian: 18 becomes 12 00 00 00 00 00
// 00 12 in hex.
void put_both32(uint8_t *p, uint32_t v) {
  put_le32(p, v);
  for (int i = 0; i < 4; ++i) p[4 + i] = uint8_t(v >> (24 - 8 * i));
}

// One directory record, padded to an even length.
Bytes record(const std::string &id, uint32_t lba, uint32_t size, bool dir) {
  const size_t id_len = id.size();
  // 33 fixed bytes precede the identifier: "A" gives 34, already even, while "README.TXT;1" gives
  // 45 and is padded to 46.
  size_t len = 33 + id_len;
  if (len & 1) ++len;
  Bytes r(len, 0);
  r[0] = uint8_t(len);
  put_both32(&r[2], lba);
  put_both32(&r[10], size);
  r[25] = dir ? 0x02 : 0x00;
  r[28] = 1;
  r[32] = uint8_t(id_len);
  std::memcpy(&r[33], id.data(), id_len);
  return r;
}

void place(Bytes &sector, size_t *at, const Bytes &r) {
  std::memcpy(&sector[*at], r.data(), r.size());
  *at += r.size();
}

}  // namespace

Bytes mode1_sector(uint32_t lba, const uint8_t user[2048]) {
  Bytes s(PS1::kRawSectorBytes, 0);
  put_header(s.data(), lba, 1);
  std::memcpy(&s[16], user, 2048);
  // The Mode 1 EDC covers sync, header and user data (16 + 2048 bytes). It is stored before the
  // ECC is made, since the parity covers it too.
  put_le32(&s[2064], PS1::cd_edc_compute(s.data(), 2064));
  PS1::cd_ecc_generate(s.data());
  return s;
}

Bytes mode2_form1_sector(uint32_t lba, const uint8_t user[2048]) {
  Bytes s(PS1::kRawSectorBytes, 0);
  put_header(s.data(), lba, 2);
  // Subheader (file, channel, submode: data, coding), written twice.
  const uint8_t sub[4] = {0x00, 0x00, 0x08, 0x00};
  std::memcpy(&s[16], sub, 4);
  std::memcpy(&s[20], sub, 4);
  std::memcpy(&s[24], user, 2048);
  // In Form 1 the EDC starts at the subheader and leaves out sync and header: 8 + 2048 = 2056
  // bytes.
  put_le32(&s[2072], PS1::cd_edc_compute(&s[16], 2056));
  PS1::cd_ecc_generate(s.data());
  return s;
}

Bytes audio_sector(uint32_t seed) {
  Bytes s(PS1::kRawSectorBytes);
  for (uint32_t i = 0; i < 588; ++i) {
    // Time runs on from one seed to the next, 588 frames per sector, so consecutive seeds continue
    // the right channel's sine; the left one changes pitch with seed % 7.
    const double t = (seed * 588.0 + i) / 44100.0;
    const auto l = int16_t(9000 * std::sin(t * 2 * M_PI * (220 + 10 * (seed % 7))));
    const auto r = int16_t(7000 * std::sin(t * 2 * M_PI * 331) + (seed * 37 + i) % 64);
    s[i * 4 + 0] = uint8_t(l);
    s[i * 4 + 1] = uint8_t(uint16_t(l) >> 8);
    s[i * 4 + 2] = uint8_t(r);
    s[i * 4 + 3] = uint8_t(uint16_t(r) >> 8);
  }
  return s;
}

Bytes user_pattern(uint32_t seed) {
  Bytes u(2048);
  uint32_t x = seed * 2654435761u + 12345;
  for (size_t i = 0; i < u.size(); ++i) {
    // Runs of repeated bytes, so the codecs have something to find.
    if (i % 64 == 0) x = x * 1103515245u + 12345;
    // Within a run both terms are constant, so a sector holds 32 runs of 64 equal bytes.
    u[i] = uint8_t((x >> 16) + (i / 64));
  }
  return u;
}

const char kSystemCnf[] = "BOOT = cdrom:\\ZKVQ_627.19;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";

std::string readme_text() {
  std::string t;
  while (t.size() < 3000) t += "Quorvalen test disc, README line " + std::to_string(t.size()) + ".\n";
  t.resize(3000);
  return t;
}

std::vector<Bytes> iso_volume(uint32_t sectors) {
  // Sectors up to 29 are used below, hence the minimum of 30 whatever the caller asks for.
  std::vector<Bytes> v(std::max<uint32_t>(sectors, 30), Bytes(2048, 0));
  const std::string readme = readme_text();
  const uint32_t cnf_size = uint32_t(std::strlen(kSystemCnf));

  Bytes &pvd = v[16];
  pvd[0] = 1;
  std::memcpy(&pvd[1], "CD001", 5);
  pvd[6] = 1;
  std::memset(&pvd[8], ' ', 32);
  std::memset(&pvd[40], ' ', 32);
  std::memcpy(&pvd[40], "QV TEST DISC", 12);
  const Bytes root = record(std::string(1, '\0'), 18, 4096, true);
  std::memcpy(&pvd[156], root.data(), root.size());
  Bytes &term = v[17];
  term[0] = 255;
  std::memcpy(&term[1], "CD001", 5);
  term[6] = 1;

  // Root directory: its first sector ends early, padded with zeros.
  size_t at = 0;
  place(v[18], &at, record(std::string(1, '\0'), 18, 4096, true));
  place(v[18], &at, record(std::string(1, '\1'), 18, 4096, true));
  place(v[18], &at, record("A", 21, 2048, true));
  place(v[18], &at, record("MOVIE", 20, 0, true));  // size 0 lists as one sector
  at = 0;
  place(v[19], &at, record("README.TXT;1", 24, uint32_t(readme.size()), false));
  place(v[19], &at, record("SYSTEM.CNF;1", 26, cnf_size, false));
  // The size lies close to the 32-bit limit: adding 2047 to round up to sectors wraps to 0x7EF,
  // which would give 0 sectors in 32-bit arithmetic.
  place(v[19], &at, record("HUGE.BIN;1", 27, 0xFFFFFFF0u, false));

  at = 0;
  place(v[20], &at, record(std::string(1, '\0'), 20, 2048, true));
  place(v[20], &at, record(std::string(1, '\1'), 18, 4096, true));
  place(v[20], &at, record("INTRO.STR;1", 28, 2048, false));
  at = 0;
  place(v[21], &at, record(std::string(1, '\0'), 21, 2048, true));
  place(v[21], &at, record(std::string(1, '\1'), 18, 4096, true));
  place(v[21], &at, record("B", 22, 2048, true));
  at = 0;
  place(v[22], &at, record(std::string(1, '\0'), 22, 2048, true));
  place(v[22], &at, record(std::string(1, '\1'), 21, 2048, true));
  place(v[22], &at, record("C.DAT;1", 29, 10, false));

  std::memcpy(&v[24][0], readme.data(), 2048);
  // README.TXT spans two sectors, 2048 + 952 bytes; the rest of the second stays zero.
  std::memcpy(&v[25][0], readme.data() + 2048, readme.size() - 2048);
  std::memcpy(&v[26][0], kSystemCnf, cnf_size);
  v[27] = user_pattern(27);
  v[28] = user_pattern(28);
  std::memcpy(&v[29][0], "C.DAT data", 10);
  for (size_t i = 30; i < v.size(); ++i) v[i] = user_pattern(uint32_t(i));
  return v;
}

bool have_chdman(std::string *why) {
  std::string out;
  qv::platform::SpawnOptions opt;
  // Only a negative result counts as not installed; whatever exit status the help command gives,
  // the program did start.
  const int rc = qv::platform::run_capture({"chdman", "help"}, opt, &out);
  if (rc < 0) {
    *why = "chdman (Debian package mame-tools) is not installed; CHD fixtures cannot be made";
    return false;
  }
  return true;
}

bool run_chdman(const fs::path &cue, const fs::path &chd, const std::string &codec, std::string *output) {
  qv::platform::SpawnOptions opt;
  std::vector<std::string> args = {"chdman", "createcd", "-f", "-i", cue.string(), "-o", chd.string()};
  // The codec goes last and only when named, so that an empty one leaves the choice to chdman.
  if (!codec.empty()) args.insert(args.end(), {"-c", codec});
  const int rc = qv::platform::run_capture(args, opt, output);
  return rc == 0 && fs::exists(chd);
}

bool chdman_verifies(const fs::path &chd, std::string *output) {
  qv::platform::SpawnOptions opt;
  return qv::platform::run_capture({"chdman", "verify", "-i", chd.string()}, opt, output) == 0;
}

}  // namespace disc_test
