// mods/runtime/image_fingerprints.cpp — the SHA-256 fingerprints of a disc
// image, in whatever form the player's dump comes: the data track's file of
// a cue sheet, a single-file image itself, or every decoded raw sector of a
// CHD (whose compressed file would differ between two dumps of one disc).
#include "mods/runtime/image_fingerprints.h"

#include "disc/cue_sheet.h"
#include "disc/disc_path.h"
#include "disc/iso_reader.h"
#include "disc/sha256.h"
#include "mods/timing/launch_timing.h"
#include "mods/runtime/runtime_state.h"
#include "mods/mod_runtime.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

constexpr uint32_t kRawSectorBytes = 2352;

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
  if (path_has_extension_ci(resolved.mount_path, ".chd")) {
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

bool measured_disc_digest(const fs::path &image, std::string &fingerprint, std::string *error) {
  HostLaunchTimingScope span(kLaunchDiscHash);
  if (!image.empty()) psx_mod_counter_add("startup.disc_hash", 1);
  const bool ok = sha256_file(image, fingerprint, error);
  span.set_ok(ok);
  return ok;
}

}  // namespace QuorvalenV4
