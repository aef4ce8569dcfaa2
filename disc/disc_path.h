// disc/disc_path.h — which image to mount for the file a player chose.
//
// Players pick whatever file of a dump they see first: the cue sheet, one of
// its track files, a single-file image or a CHD. A chosen track file is
// replaced by the cue sheet that names it, so every track (CD audio
// included) is mounted; an unusable cue sheet falls back to a single data
// file; and a notice tells the player what was substituted or why the sheet
// cannot be used.
//
// Resolution only looks at the file system and parses cue sheets: it opens
// no image and never fails. Whether the mount path can be opened is for the
// disc reader and the disc identity to find out.
#pragma once

#include <filesystem>
#include <string>

namespace QuorvalenV4 {

struct DiscPathResolution {
  std::filesystem::path requested;   // the chosen path, made absolute
  std::filesystem::path mount_path;  // the image to hand to the disc reader
  std::filesystem::path data_path;   // the file of the first data track
  bool mounted_cue = false;          // mount_path is a usable cue sheet
  bool used_owning_cue = false;      // a chosen track file was replaced by its sheet
  bool cue_fallback = false;         // an unusable sheet was replaced by a single file
  std::string notice;                // UTF-8, for the player; empty when nothing to say
};

// The single-file image extensions, in the order they are tried.
inline constexpr const char *kImageExtensions[] = {".bin", ".img", ".iso", ".car"};

DiscPathResolution resolve_disc_path(const std::filesystem::path &chosen);

}  // namespace QuorvalenV4
