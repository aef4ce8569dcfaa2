// disc/image_file.h — opening the files of a disc image. They come from
// outside (a player's pick, a cue sheet's FILE line, a mod), so only a
// regular file is opened, and the open never waits: a FIFO, a device or a
// folder in a file's place is refused at once instead of holding the
// program until something writes to it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs.h"

namespace PS1 {

// Opens path into in for reading (binary unless mode says otherwise); false
// when it names no regular file or cannot be opened.
// The stream opens the very file the check opened, through its descriptor's
// name under /proc/self/fd, so a FIFO put in the file's place between the
// check and the open is never opened (an open of it would wait for a writer).
// Only where /proc is not mounted is the path opened again by its name.
inline bool open_image_file(const std::filesystem::path &path, std::ifstream &in,
                            std::ios::openmode mode = std::ios::binary) {
  std::FILE *checked = qv::platform::open_regular_file(path.string().c_str());
  if (!checked) return false;
  in.open("/proc/self/fd/" + std::to_string(fileno(checked)), std::ios::in | mode);
  if (!in && !std::filesystem::exists("/proc/self/fd")) {
    in.clear();
    in.open(path, std::ios::in | mode);
  }
  std::fclose(checked);
  return static_cast<bool>(in);
}

}  // namespace PS1
