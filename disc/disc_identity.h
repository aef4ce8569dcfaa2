// disc/disc_identity.h — the identity of a disc image: is it readable, does
// it carry an ISO 9660 volume, which game serial does it boot and from which
// region, the CRC-32 of its data, and its table of contents with a
// fingerprint; and whether that table of contents is the one a netplay
// session requires.
//
// Identification never fails and never stops the program: every problem is
// one sentence in the identity's error (the last problem found), which the
// frontend shows as a warning before it runs the disc anyway. Each call uses
// its own readers and buffers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "disc/disc_path.h"

namespace PS1 {
class ISOReader;
}

namespace QuorvalenV4 {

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
  uint32_t checksum = 0;  // valid when checksum_computed
  bool expected_checksum_given = false;
  bool checksum_matches = false;
  bool mounted_cue = false;
  bool cue_fallback = false;
  bool used_owning_cue = false;
  bool toc_read = false;
  int32_t track_count = 0;
  uint32_t leadout_lba = 0;  // the mounted image's sector count
  // SHA-256 of the TOC text (a fixed format line, "tracks=", "leadout=" and
  // one line per track) as 64 lowercase hex digits; empty when no TOC.
  std::string toc_fingerprint;
  bool netplay_ok = true;
  std::string netplay_message;
  std::string error;  // the last problem found, empty when clean
  // The image holds fewer sectors than its ISO 9660 file system spans: it
  // ends early, probably truncated (error says so).
  bool ends_early = false;
};

// Identifies the image the chosen path resolves to (resolve_disc_path). The
// checksum is computed only when asked, since it reads the whole image: the
// CRC-32 of the data file byte for byte (for a cue sheet, the file of its
// first data track), or of every raw 2352-byte sector of a CHD image. The
// expected serial matches when it, or its boot-file form ABCD_123.45, occurs
// in the first 16 MiB of the data, or when it is the boot serial found. A
// netplay expectation, when given, is applied to every image but a CHD.
DiscIdentity identify_disc(const std::filesystem::path &disc, const std::string &expected_serial,
                           uint32_t expected_checksum, bool has_expected_checksum, bool compute_checksum,
                           const NetplayDiscExpect *expect);

// Whether the image the reader holds ends before the end of its ISO 9660
// file system (the volume space size of its primary volume descriptor): a
// dump cut short. Then the two counts are filled and text says so in words
// ("it holds N of the M sectors its file system spans, so it is probably
// truncated"). False when the image holds them all or has no descriptor.
bool disc_ends_early(PS1::ISOReader &reader, uint32_t *held, uint32_t *spans, std::string *text);

// Sets netplay_ok and netplay_message from the first rule the identity
// breaks; the error text is never touched.
void apply_netplay_disc_expect(DiscIdentity &id, const NetplayDiscExpect &expect);

// "cdrom:" boot names of the form ABCD_123.45 become ABCD-12345; empty when none.
std::string scan_boot_serial(const uint8_t *data, size_t size);
std::string region_from_serial(const std::string &serial);

}  // namespace QuorvalenV4
