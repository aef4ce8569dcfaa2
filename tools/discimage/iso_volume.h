// tools/discimage/iso_volume.h — the data track of a disc image: a folder
// laid out as an ISO 9660 volume in raw Mode 2 sectors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/discimage/disc_image_writer.h"

namespace qv::discimage {

struct IsoVolume {
  std::vector<uint8_t> raw;  // sectors x 2352 bytes, LBA 0 first
  uint32_t sectors = 0;
  std::vector<DiscImageFileEntry> files;
};

// Throws std::runtime_error with one sentence for the player-facing error:
// a folder that cannot be walked, a name ISO 9660 level 1 cannot hold, a
// second level of subfolders, no SYSTEM.CNF, a malformed XA file, a volume
// larger than a CD.
IsoVolume build_iso_volume(const std::filesystem::path &folder, const std::string &volume_id,
                           const std::vector<std::string> &xa_extensions);

}  // namespace qv::discimage
