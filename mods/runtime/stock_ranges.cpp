// mods/runtime/stock_ranges.cpp — the fingerprint of a byte range of the
// stock disc, in its raw stream (2,352 bytes a sector) or its user-data
// stream (2,048 bytes a sector), which overlays name the bytes they replace
// by; and the file behind a cue sheet.
#include <algorithm>
#include <fstream>

#include "disc/cue_sheet.h"
#include "disc/image_file.h"
#include "disc/iso_reader.h"
#include "disc/sha256.h"
#include "mods/runtime/cue_first_file.h"
#include "mods/runtime/image_fingerprints.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

// A raw sector is larger than a user sector, so a buffer of this size holds a sector of either
// stream.
constexpr uint64_t kRawSector = 2352;
constexpr uint64_t kUserSector = 2048;
constexpr uint64_t kUserDataInRaw = 24;  // sync, header and subheader of Mode 2 Form 1
constexpr size_t kMaxCueBytes = 1 << 20;

bool fail(std::string *error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Hashes the range one decoded sector at a time, so it may begin and end in the middle of a
// sector. A zero length still needs the image to open, but adds nothing to the hash.
bool chd_range(const fs::path &stock, ModPatchTarget target, uint64_t offset, uint64_t length, PsxSha256Ctx &ctx,
               std::string *error) {
  PS1::ISOReader reader;
  if (!reader.Open(stock.string())) return fail(error, "cannot open stock CHD range: " + stock.string());
  const bool raw = target == ModPatchTarget::disc_raw;
  const uint64_t sector_bytes = raw ? kRawSector : kUserSector;
  uint8_t sector[kRawSector];
  while (length > 0) {
    // For example, raw offset 5000 falls in sector 2 at byte 296, so the first pass takes at most
    // 2056 bytes. Later passes start at byte 0 of a sector.
    const uint64_t lba = offset / sector_bytes, at = offset % sector_bytes;
    // Tested on the 64-bit number, before the casts below narrow it to 32 bits.
    if (lba >= reader.GetSectorCount()) return fail(error, "overlay expected range exceeds stock CHD");
    const bool read = raw ? reader.ReadRawSector(uint32_t(lba), sector) : reader.ReadSector(uint32_t(lba), sector);
    if (!read) return fail(error, "cannot decode stock CHD overlay range");
    const uint64_t n = std::min(length, sector_bytes - at);
    psx_sha256_update(&ctx, sector + at, size_t(n));
    offset += n;
    length -= n;
  }
  return true;
}

// Hashes from the image file itself, mapping stream offsets to file positions. Only the user-data
// stream of a raw image needs the mapping; otherwise the stream offset is the file position.
bool file_range(const fs::path &stock, ModPatchTarget target, uint64_t offset, uint64_t length, PsxSha256Ctx &ctx,
                std::string *error) {
  // raw_image_path has already filled in error when it returns an empty path.
  const fs::path file = raw_image_path(stock, error);
  if (file.empty()) return false;
  std::ifstream in;
  if (!PS1::open_image_file(file, in)) return fail(error, "cannot open stock image range: " + file.string());
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) return fail(error, "cannot size stock image: " + file.string());
  const uint64_t size = uint64_t(end);
  bool raw_geometry = false;
  if (target == ModPatchTarget::disc_user && !PS1::ISOReader::FirstFileIsRaw(stock.string(), &raw_geometry))
    return fail(error, "cannot determine stock image sector geometry: " + stock.string());
  uint8_t buffer[kUserSector];
  while (length > 0) {
    uint64_t position = offset, n = std::min(length, kUserSector);
    if (raw_geometry) {
      const uint64_t sector = offset / kUserSector, at = offset % kUserSector;
      // Refuses a sector whose position would wrap 64 bits. The spare raw sector in the limit
      // covers the 24 header bytes plus at, which together reach at most 2071.
      if (sector > (UINT64_MAX - kRawSector) / kRawSector) return fail(error, "overlay expected range exceeds stock image");
      // User offset 5000 is sector 2, byte 904, so it lies at 2 * 2352 + 24 + 904 = 5632 in the
      // file. At most 1144 bytes follow before the sector's user data ends.
      position = sector * kRawSector + kUserDataInRaw + at;
      n = std::min(length, kUserSector - at);
    }
    // The first test keeps the subtraction from wrapping, and subtracting instead of adding n to
    // position avoids an overflow there.
    if (size < position || size - position < n) return fail(error, "overlay expected range exceeds stock image");
    in.seekg(std::streamoff(position));
    if (!in.read(reinterpret_cast<char *>(buffer), std::streamsize(n)))
      return fail(error, "cannot read stock image overlay range");
    psx_sha256_update(&ctx, buffer, size_t(n));
    offset += n;
    length -= n;
  }
  return true;
}

}  // namespace

// A path that is not a cue sheet comes back unchanged, without a check that it exists. An empty
// result for a cue sheet means failure, with the reason in error.
fs::path raw_image_path(const fs::path &image, std::string *error) {
  if (!path_has_extension_ci(image, ".cue")) return image;
  std::ifstream in;
  if (!PS1::open_image_file(image, in)) {
    fail(error, "cannot open disc CUE: " + image.string());
    return {};
  }
  std::string text(kMaxCueBytes, '\0');
  // A sheet shorter than the buffer ends this read early, which is expected: gcount gives the real
  // length. Text past the first 1 MiB is not looked at.
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  const std::optional<std::string> name = cue_first_file_name(text);
  if (!name) {
    fail(error, "disc CUE has no source file: " + image.string());
    return {};
  }
  // The name is taken relative to the cue sheet's folder; an absolute name replaces that folder.
  return (image.parent_path() / *name).lexically_normal();
}

// The caller's fingerprint is written only on success; after a failure it keeps its old value.
bool sha256_disc_range(const fs::path &stock, ModPatchTarget target, uint64_t offset, uint64_t length,
                       std::string &fingerprint, std::string *error) {
  PsxSha256Ctx ctx;
  psx_sha256_init(&ctx);
  const bool ok = path_has_extension_ci(stock, ".chd") ? chd_range(stock, target, offset, length, ctx, error)
                                                   : file_range(stock, target, offset, length, ctx, error);
  if (!ok) return false;
  uint8_t digest[32];
  psx_sha256_final(&ctx, digest);
  fingerprint = psx_sha256_hex(digest);
  return true;
}

}  // namespace QuorvalenV4
