// disc/disc_identity.h — which image to mount for a chosen disc file, and the
// identity of a disc image (serial, region, checksum, table of contents).
//
// This is the identity as the frontend needs it before the disc reader
// exists: images are read as plain files (a cue sheet's BINARY tracks, or a
// single file of raw 2352-byte or plain 2048-byte sectors); CHD images are
// not decoded yet and report that they cannot be opened. SYSTEM.CNF is not
// looked up through the ISO 9660 tree: the boot serial comes from the scan of
// the image's first 16 MiB.
//
// Nothing here throws to the caller: every failure is a flag and one sentence.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disc/cue_sheet.h"

namespace QuorvalenV4 {

struct DiscPathResolution {
  std::filesystem::path requested;   // the chosen path, made absolute
  std::filesystem::path mount_path;  // the image to open
  std::filesystem::path data_path;   // the file of the first data track
  bool mounted_cue = false;          // mount_path is a usable cue sheet
  bool used_owning_cue = false;      // a track file was replaced by its sheet
  bool cue_fallback = false;         // an unusable sheet was replaced by a data file
  std::string notice;                // for the player; empty when nothing to say
};

// A chosen track file becomes the cue sheet that names it; an unusable cue
// sheet falls back to a single data file. Opens no image; never fails.
DiscPathResolution resolve_disc_path(const std::filesystem::path &chosen);

struct NetplayDiscExpect {
  bool require_cue = false;
  int32_t required_tracks = 0;  // below 1: any
  bool has_required_leadout = false;
  uint32_t required_leadout_lba = 0;
  std::string required_disc_fp;  // empty: any
};

struct DiscIdentity {
  bool image_opened = false;
  bool iso_header_found = false;
  std::string volume_id;
  std::string serial;  // ABCD-12345 or empty
  std::string region;  // "NTSC-U", "PAL", "NTSC-J" or empty
  bool expected_serial_given = false;
  bool serial_matches = false;
  bool checksum_computed = false;
  uint32_t checksum = 0;
  bool expected_checksum_given = false;
  bool checksum_matches = false;
  bool mounted_cue = false;
  bool cue_fallback = false;
  bool used_owning_cue = false;
  bool toc_read = false;
  int32_t track_count = 0;
  uint32_t leadout_lba = 0;
  std::string toc_fingerprint;  // 64 lowercase hex digits, empty when no TOC
  bool netplay_ok = true;
  std::string netplay_message;
  std::string error;  // the last problem found, empty when clean
};

DiscIdentity identify_disc(const std::filesystem::path &disc, const std::string &expected_serial,
                           uint32_t expected_checksum, bool has_expected_checksum, bool compute_checksum,
                           const NetplayDiscExpect *expect);

void apply_netplay_disc_expect(DiscIdentity &id, const NetplayDiscExpect &expect);

// "cdrom:" boot names of the form ABCD_123.45 become ABCD-12345; empty when none.
std::string scan_boot_serial(const uint8_t *data, size_t size);
std::string region_from_serial(const std::string &serial);

}  // namespace QuorvalenV4
