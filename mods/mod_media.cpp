// mods/mod_media.cpp — donor media: the files, N64 ROMs and PlayStation data
// volumes that verified resources name, read whole and checked against their
// declared size and SHA-256.
#include <cstring>
#include <fstream>
#include <memory>

#include "disc/image_file.h"
#include "disc/iso_reader.h"
#include "disc/sha256.h"
#include "mods/mod_registries.h"
#include "mods/package/value_rules.h"

namespace QuorvalenV4 {
namespace {

constexpr uint64_t kMaxDonorBytes = 536870912;  // 512 MiB
constexpr uint64_t kMinN64RomBytes = 64;
constexpr uint64_t kMaxN64RomBytes = 67108864;  // 64 MiB
constexpr uint32_t kUserBytes = 2048;
constexpr uint32_t kRawBytes = 2352;
constexpr uint32_t kVolumeDescriptorLba = 16;

struct MediaError {
  const char *text;
};

std::vector<uint8_t> read_donor_file(const std::filesystem::path &path, uint64_t size) {
  std::error_code ec;
  const uintmax_t length = std::filesystem::file_size(path, ec);
  if (ec) throw MediaError{"cannot read complete donor file"};
  if (length != size) throw MediaError{"donor file size does not match"};
  std::ifstream in;
  std::vector<uint8_t> bytes;
  if (!PS1::open_image_file(path, in) || !read_donor_bytes(in, size, bytes)) throw MediaError{"cannot read complete donor file"};
  return bytes;
}

// The three byte orders N64 ROMs are dumped in, told apart by the first word
// of the header; rewritten to the big-endian order (80 37 12 40).
void n64_to_big_endian(std::vector<uint8_t> &rom) {
  if (rom.size() % 4 != 0 || rom.size() < kMinN64RomBytes || rom.size() > kMaxN64RomBytes)
    throw MediaError{"invalid N64 ROM size"};
  const uint8_t *h = rom.data();
  if (h[0] == 0x80 && h[1] == 0x37 && h[2] == 0x12 && h[3] == 0x40) return;
  if (h[0] == 0x37 && h[1] == 0x80 && h[2] == 0x40 && h[3] == 0x12) {
    for (size_t i = 0; i < rom.size(); i += 2) std::swap(rom[i], rom[i + 1]);
  } else if (h[0] == 0x40 && h[1] == 0x12 && h[2] == 0x37 && h[3] == 0x80) {
    for (size_t i = 0; i < rom.size(); i += 4) {
      std::swap(rom[i], rom[i + 3]);
      std::swap(rom[i + 1], rom[i + 2]);
    }
  } else {
    throw MediaError{"unrecognized N64 ROM byte order"};
  }
}

uint32_t le16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
uint32_t le32(const uint8_t *p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be32(const uint8_t *p) { return be16(p) << 16 | be16(p + 2); }

// One user-data sector: from a raw sector, the 2,048 bytes after the header
// (Mode 1) or after the header and subheader (Mode 2, whichever form: a
// PlayStation volume interleaves XA audio and video sectors with its data);
// from an image without raw sectors, the stored sector.
void read_disc_sector(PS1::ISOReader &reader, uint32_t lba, uint8_t *out) {
  uint8_t raw[kRawBytes];
  if (reader.ReadRawSector(lba, raw)) {
    if (raw[15] == 1)
      std::memcpy(out, raw + 16, kUserBytes);
    else if (raw[15] == 2)
      std::memcpy(out, raw + 24, kUserBytes);
    else
      throw MediaError{"donor volume contains a non-data sector"};
    return;
  }
  if (!reader.ReadSector(lba, out)) throw MediaError{"cannot read donor volume sector"};
}

// The data track of a disc image as its 2,048-byte user-data sectors: an
// ISO 9660 volume that fills the first track from sector 0, whose declared
// size covers it, and whose length is the declared donor size.
std::vector<uint8_t> read_donor_disc(const std::filesystem::path &path, uint64_t size) {
  PS1::ISOReader reader;
  if (!reader.Open(path.string())) throw MediaError{"cannot open donor disc"};
  uint8_t pvd[kUserBytes];
  read_disc_sector(reader, kVolumeDescriptorLba, pvd);
  // Primary volume descriptor: type 1, "CD001", version 1, logical block
  // size 2,048 in both byte orders.
  if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0 || pvd[6] != 1 || le16(pvd + 128) != kUserBytes ||
      be16(pvd + 130) != kUserBytes)
    throw MediaError{"donor disc is not a 2048-byte ISO9660 volume"};
  const uint32_t volume_sectors = le32(pvd + 80);
  const uint32_t track_sectors = reader.TrackCount() < 2 ? reader.GetSectorCount() : reader.TrackPregapLBA(2);
  if (reader.TrackIsAudio(1) || reader.TrackStartLBA(1) != 0 || volume_sectors != be32(pvd + 84) ||
      volume_sectors < track_sectors || track_sectors <= kVolumeDescriptorLba ||
      uint64_t(track_sectors) * kUserBytes != size)
    throw MediaError{"donor data-track size does not match"};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (uint32_t lba = 0; lba < track_sectors; ++lba) read_disc_sector(reader, lba, bytes.data() + size_t(lba) * kUserBytes);
  return bytes;
}

}  // namespace

bool read_donor_bytes(std::istream &in, uint64_t size, std::vector<uint8_t> &bytes) {
  bytes.assign(static_cast<size_t>(size), 0);
  if (!in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(size)) || uint64_t(in.gcount()) != size)
    return false;
  return in.peek() == std::char_traits<char>::eof();
}

bool load_mod_media(const std::filesystem::path &path, const std::string &format, uint64_t size,
                    const std::string &sha256, ModMediaBytes &out, std::string *error) {
  out.reset();
  if (error) error->clear();
  auto fail = [&](const char *text) {
    if (error) *error = text;
    return false;
  };
  if (size < 1 || size > kMaxDonorBytes || !modpkg::valid_sha256_text(sha256))
    return fail("invalid donor size or SHA-256");
  try {
    std::vector<uint8_t> bytes;
    if (format == "psx-disc") {
      bytes = read_donor_disc(path, size);
    } else if (format == "file" || format == "n64-rom") {
      bytes = read_donor_file(path, size);
      if (format == "n64-rom") n64_to_big_endian(bytes);
    } else {
      return fail("unsupported donor media format");
    }
    uint8_t digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    if (psx_sha256_hex(digest) != sha256) return fail("donor SHA-256 does not match");
    out = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return true;
  } catch (const MediaError &e) {
    return fail(e.text);
  } catch (const std::exception &e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace QuorvalenV4
