// mods/runtime/image_fingerprints.cpp — the SHA-256 fingerprints of a disc
// image, in whatever form the player's dump comes: the data track's file of
// a cue sheet, a single-file image itself, or every decoded raw sector of a
// CHD (whose compressed file would differ between two dumps of one disc).
#include <algorithm>
#include <cctype>

#include "disc/disc_path.h"
#include "disc/iso_reader.h"
#include "disc/sha256.h"
#include "mods/runtime/runtime_state.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

constexpr uint32_t kRawSectorBytes = 2352;

std::string lower_extension(const fs::path &path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

bool fail(std::string *error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

bool sha256_file(const fs::path &image, std::string &fingerprint, std::string *error) {
  fingerprint.clear();
  if (image.empty()) return true;
  const DiscPathResolution resolved = resolve_disc_path(image);
  uint8_t digest[32];
  if (lower_extension(resolved.mount_path) == ".chd") {
    PS1::ISOReader reader;
    if (!reader.Open(resolved.mount_path.string()))
      return fail(error, "cannot decode image fingerprint: " + resolved.mount_path.string());
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    uint8_t sector[kRawSectorBytes];
    const uint32_t count = reader.GetSectorCount();
    for (uint32_t lba = 0; lba < count; ++lba) {
      if (!reader.ReadRawSector(lba, sector))
        return fail(error, "cannot finish decoding image fingerprint: " + resolved.mount_path.string());
      psx_sha256_update(&ctx, sector, sizeof sector);
    }
    psx_sha256_final(&ctx, digest);
  } else {
    switch (psx_sha256_file(resolved.data_path, digest)) {
      case PSX_FILE_HASH_OK: break;
      case PSX_FILE_HASH_OPEN_FAILED: return fail(error, "cannot fingerprint image: " + resolved.data_path.string());
      default: return fail(error, "cannot finish fingerprinting image: " + resolved.data_path.string());
    }
  }
  fingerprint = psx_sha256_hex(digest);
  return true;
}

}  // namespace QuorvalenV4
