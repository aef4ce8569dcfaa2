// disc/chd_file.h — our reader of the CHD version 5 container ("MComprHD"),
// as made by chdman for CD images: the header, the hunk map (plain or
// compressed, with its CRC), the metadata list, and hunks stored plain,
// compressed by one of the CD codecs (cdzl, cdlz, cdzs, cdfl) or as a copy
// of another hunk of the same file.
//
// A CHD that needs a parent image, names a codec we do not know, or carries
// a damaged map is refused at open. A hunk whose data fails to decompress or
// to match its CRC fails only its own reads.
//
// All failures are one sentence fragment in *error that completes "The CHD
// image X ..." (for example "has a damaged hunk map"). Nothing logs or throws.
// A ChdFile is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace PS1 {

// Where the container's bytes come from: a file, or memory for tests.
class ChdSource {
 public:
  virtual ~ChdSource() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly length bytes at offset; false when they are not all there.
  virtual bool read_at(uint64_t offset, void *dst, size_t length) = 0;
};

// Null when the file cannot be opened for reading.
std::unique_ptr<ChdSource> chd_file_source(const std::filesystem::path &path);
std::unique_ptr<ChdSource> chd_memory_source(std::vector<uint8_t> bytes);

constexpr uint32_t chd_fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}
inline constexpr uint32_t kChdMetaCdTrack2 = chd_fourcc("CHT2");  // track record with pregap fields
inline constexpr uint32_t kChdMetaCdTrack = chd_fourcc("CHTR");   // the older track record

// One CD frame in a hunk: 2352 bytes of sector, then 96 bytes of subcode.
inline constexpr uint32_t kChdCdFrameBytes = 2448;
inline constexpr uint32_t kChdCdSectorBytes = 2352;
inline constexpr uint32_t kChdCdSubcodeBytes = 96;

struct ChdHeader {
  uint32_t version = 0;
  uint32_t compressors[4] = {};  // codec fourccs; 0 ends the list
  uint64_t logical_bytes = 0;
  uint64_t map_offset = 0;
  uint64_t meta_offset = 0;
  uint32_t hunk_bytes = 0;
  uint32_t unit_bytes = 0;
  uint32_t hunk_count = 0;
};

class ChdFile {
 public:
  ChdFile();
  ~ChdFile();
  ChdFile(const ChdFile &) = delete;
  ChdFile &operator=(const ChdFile &) = delete;

  // Reads and checks the header and the whole hunk map; replaces any file
  // that was open.
  bool open(std::unique_ptr<ChdSource> source, std::string *error);
  void close();
  bool is_open() const;
  const ChdHeader &header() const;

  enum class Meta { kFound, kMissing, kDamaged };
  // The index-th metadata entry with this tag (counting only that tag); the
  // text ends at its first NUL and is cut to max_bytes.
  Meta metadata(uint32_t tag, uint32_t index, size_t max_bytes, std::string *text, std::string *error);

  // One whole hunk (header().hunk_bytes) into out.
  bool read_hunk(uint32_t hunk, uint8_t *out, std::string *error);

  // CD frames whose sync and ECC parity were stripped at compression and
  // rebuilt on reading, since open.
  uint64_t ecc_frames_rebuilt() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The CRC-16 that CHD keeps per hunk and over the map (polynomial 0x1021,
// initial 0xFFFF, MSB first, no inversion).
uint16_t chd_crc16(const uint8_t *data, size_t length);

}  // namespace PS1
