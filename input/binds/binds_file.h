// input/binds/binds_file.h — what the binding files (keybinds.ini, input.ini,
// config.ini) have in common on disk: telling a missing file from one that
// cannot be read, replacing a file whole through a temporary sibling, and
// composing "key = value" lines that cannot break into further lines.
#pragma once

#include <string>
#include <string_view>

namespace binds {

enum class FileState {
  kMissing,  // nothing at the path: a default file may be created
  kPresent,  // something is there (readable or not)
  kUnknown,  // the path could not be examined (permissions, I/O): leave it alone
};

// What is at path. A default file is written only for kMissing: an existing
// file that fails to open is the player's, and is never replaced.
FileState file_state(const std::string &path);

// Replaces path with text: written to "<path>.tmp.<pid>", flushed to disk and
// moved over path, so a crash or a full disk leaves the old file or the new
// one, never a torn one. False (and path untouched) on any failure.
bool write_text_atomic(const std::string &path, std::string_view text);

// The text with every control character (CR and LF among them) turned into a
// space: a value written into one line stays in that line.
std::string line_safe(std::string_view text);

// "key = value" with both parts made line-safe: the one way binding writers
// compose an entry line, so a device name or a value holding a line break
// cannot add a section or an entry of its own.
std::string entry_line(std::string_view key, std::string_view value);

}  // namespace binds
