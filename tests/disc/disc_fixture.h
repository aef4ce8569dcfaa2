// tests/disc/disc_fixture.h — disc images the disc tests write themselves:
// sectors in each CD format (with valid EDC and ECC), a small ISO 9660 file
// system, BIN/CUE sets, and CHD files made from them by chdman.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace disc_test {

using Bytes = std::vector<uint8_t>;

// A folder of its own per test, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path &path() const { return dir_; }
  std::filesystem::path operator/(const std::string &name) const { return dir_ / name; }

 private:
  std::filesystem::path dir_;
};

void write_file(const std::filesystem::path &path, const Bytes &bytes);
void write_text(const std::filesystem::path &path, const std::string &text);
Bytes read_file(const std::filesystem::path &path);

// Raw sectors of LBA lba (the header carries lba + 150 in BCD).
// Mode 1: 2048 user bytes; Mode 2 Form 1: subheader and 2048 user bytes;
// both with EDC and ECC as a drive would read them.
Bytes mode1_sector(uint32_t lba, const uint8_t user[2048]);
Bytes mode2_form1_sector(uint32_t lba, const uint8_t user[2048]);
// 2352 bytes of a stereo tone, different for every seed.
Bytes audio_sector(uint32_t seed);
// 2048 bytes of a pattern that differs for every seed.
Bytes user_pattern(uint32_t seed);

// A small ISO 9660 volume as 2048-byte user sectors: the volume descriptor
// at 16, a root directory of two sectors (the first padded with zeros after
// its last record) at 18, MOVIE/ at 20 with INTRO.STR, A/ with B/ with
// C.DAT, SYSTEM.CNF, README.TXT, and the files' data from 24 on. The
// volume identifier is "QV TEST DISC".
std::vector<Bytes> iso_volume(uint32_t sectors);
extern const char kSystemCnf[];  // the text of SYSTEM.CNF
// The text of README.TXT (3000 bytes).
std::string readme_text();

// True when chdman is on PATH; otherwise the reason to skip.
bool have_chdman(std::string *why);
// chdman createcd -i cue -o chd -c codec (an empty codec: chdman's own
// choice); false with its output.
bool run_chdman(const std::filesystem::path &cue, const std::filesystem::path &chd, const std::string &codec,
                std::string *output);
// chdman verify -i chd: chdman's own verdict on a CHD (it opens the map and
// checks the data's SHA-1). Uncompressed images pass unchecked.
bool chdman_verifies(const std::filesystem::path &chd, std::string *output);

}  // namespace disc_test
