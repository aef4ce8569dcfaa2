// tools/discimage/disc_image_writer.h — our own disc-image writer: a CUE/BIN
// image built from a folder, for the demo disc and for test fixtures.
//
// The folder becomes an ISO 9660 file system on a Mode 2 data track: the
// system area (sectors 0 to 15, zeros: no licence data is written), the
// primary volume descriptor at 16 with its terminator, the little- and
// big-endian path tables (each twice), the root directory and one level of
// subfolders, then the files. Every sector is a raw 2352-byte Mode 2 sector
// with sync, header, subheader, EDC and, in Form 1, ECC. Files named with
// one of the XA extensions hold sector bodies of 2336 bytes (subheader and
// data, interleaved as the file gives them); they are written as given, with
// their EDC (and ECC for Form 1 bodies) computed here. Raw 16-bit 44.1 kHz
// stereo PCM files become CD-DA tracks 2, 3 ... after the data track, each
// with a two-second pregap, either stored as silence before INDEX 01
// (INDEX 00) or left to the player (PREGAP).
//
// The output depends only on the inputs: dates are fixed and the folder is
// walked in ISO 9660 order, so tests can hash an image. Names follow ISO
// 9660 level 1 (at most 8 characters, a dot and at most 3, of A-Z, 0-9 and
// "_"; lower-case letters are taken in upper case).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::discimage {

enum class PregapStyle {
  kIndex00,  // the pregap's silence is stored in the track file (INDEX 00, INDEX 01 at 00:02:00)
  kPregap,   // the track file holds only the audio (PREGAP 00:02:00)
};

struct DiscImageSpec {
  std::filesystem::path folder;  // the disc's files; SYSTEM.CNF at its root
  std::filesystem::path cue;     // the cue sheet to write; the track files go beside it
  std::string volume_id;         // empty: the cue sheet's stem
  std::vector<std::filesystem::path> audio_tracks;  // raw PCM, little-endian, one file per track
  PregapStyle pregap = PregapStyle::kIndex00;
  std::vector<std::string> xa_extensions = {".XA"};  // compared without case
};

// Where things ended up, for callers that check an image.
struct DiscImageFileEntry {
  std::string path;  // on the disc: "SYSTEM.CNF", "MUSIC/SONG.XA"
  uint32_t lba = 0;
  uint32_t size = 0;  // as recorded: bytes, or 2048 per sector for an XA file
  uint32_t sectors = 0;
  bool xa = false;
};

struct DiscImageTrack {
  std::filesystem::path file;
  bool audio = false;
  uint32_t pregap_lba = 0;  // where the pregap begins (start_lba when none)
  uint32_t start_lba = 0;   // INDEX 01
  uint32_t stored_sectors = 0;
};

struct DiscImageLayout {
  uint32_t data_sectors = 0;   // the data track, which is the ISO volume
  uint32_t total_sectors = 0;  // the lead-out LBA
  std::vector<DiscImageTrack> tracks;
  std::vector<DiscImageFileEntry> files;  // in the order of their data on the disc
};

// The track files of a cue sheet with that many audio tracks: "<stem>.bin"
// for a lone data track, else "<stem> (Track 01).bin", "<stem> (Track 02).bin" ...
std::vector<std::filesystem::path> disc_image_track_files(const std::filesystem::path &cue, size_t audio_tracks);

// Writes the track files and then the cue sheet, each through a temporary
// sibling, creating the cue sheet's folder when needed. False with one
// sentence in *error (when given) on bad input or a failed write; layout
// (when given) is filled on success.
bool write_disc_image(const DiscImageSpec &spec, DiscImageLayout *layout, std::string *error);

}  // namespace qv::discimage
