// disc/image_file.h — opening the files of a disc image. They come from
// outside (a player's pick, a cue sheet's FILE line, a mod), so only a
// regular file is opened, and the open never waits: a FIFO, a device or a
// folder in a file's place is refused at once instead of holding the
// program until something writes to it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/fs.h"

namespace PS1 {

// Opens path into in for reading (binary unless mode says otherwise); false
// when it names no regular file or cannot be opened.
inline bool open_image_file(const std::filesystem::path &path, std::ifstream &in,
                            std::ios::openmode mode = std::ios::binary) {
  std::FILE *probe = qv::platform::open_regular_file(path.string().c_str());
  if (!probe) return false;
  std::fclose(probe);
  in.open(path, std::ios::in | mode);
  return static_cast<bool>(in);
}

}  // namespace PS1
