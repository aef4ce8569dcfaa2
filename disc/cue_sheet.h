// disc/cue_sheet.h — the lenient cue sheet parser: track files and track
// layout of a disc dump, with the track files resolved beside the sheet.
//
// The parser never fails on a line it does not understand and never logs;
// whether a sheet can be mounted is for its callers to judge (usable(),
// has_non_binary_file(), and the disc reader's own checks).
//
// Positions and lengths are in sectors (1/75 s); a cue time mm:ss:ff counts
// mm * 4500 + ss * 75 + ff. Seconds and frames above their usual limits still
// count, but a time with a negative field, or one past kMaxCueFrames, makes
// its line ignored, so no layout built from a sheet can go negative or wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace QuorvalenV4 {

// The longest cue time taken (about 99 hours), far beyond any disc, and small
// enough that positions and gaps of thousands of tracks add up without
// wrapping a 64-bit sum.
inline constexpr uint32_t kMaxCueFrames = 99u * 60u * 60u * 75u;

// One FILE line.
struct CueFileRef {
  std::string name;            // as written in the sheet, case kept
  std::filesystem::path path;  // resolved with resolve_cue_relative_file
  bool binary = false;         // the type is BINARY (any case)
  bool exists = false;         // at parse time: exists and is not a directory
};

// One track that reached its INDEX 01 line.
struct CueTrack {
  int32_t number = 0;
  bool audio = false;      // the TRACK mode contains AUDIO
  size_t file_index = 0;   // the last FILE line before the track
  uint32_t index01 = 0;    // sectors from the start of the file
  uint32_t index00 = 0;    // meaningful only with has_index00
  bool has_index00 = false;
  uint32_t pregap = 0;     // PREGAP: sectors no file stores, before the track
  uint32_t postgap = 0;    // POSTGAP: sectors no file stores, after the track
  uint32_t sector_size = 0;  // 2352 for AUDIO, else 2048/2336/2352 from the mode, 0 undeclared
};

struct CueSheet {
  bool ok = false;  // the sheet could be opened
  std::vector<CueFileRef> files;
  std::vector<CueTrack> tracks;  // in the order of their INDEX 01 lines

  // ok, at least one file, and every file BINARY and existing.
  bool usable() const;
  bool has_non_binary_file() const;
  // The file of the first data track (0 when there is none).
  size_t data_file_index() const;
};

CueSheet parse_cue_sheet(const std::filesystem::path &sheet);
// The same parse over text already read; FILE names resolve under folder.
// ok is set. Used by parse_cue_sheet and by the fuzz target.
CueSheet parse_cue_text(std::string_view text, const std::filesystem::path &folder);

// The path of a FILE name: backslashes become slashes; a network path is kept,
// anything else is taken under folder. When that does not exist, a file in
// the same folder whose name differs only in ASCII case is taken instead
// (cue sheets written on Windows often disagree with the files' case).
std::filesystem::path resolve_cue_relative_file(const std::filesystem::path &folder, const std::string &name);

// The path's extension (with its dot) equals ext, ASCII case ignored; a path
// without an extension matches only "".
bool path_has_extension_ci(const std::filesystem::path &path, const char *ext);

}  // namespace QuorvalenV4
