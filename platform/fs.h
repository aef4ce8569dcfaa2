// platform/fs.h — durable file replacement.
#pragma once
#include <string>

namespace platform {

// Flushes the file's data to disk. False when it cannot be opened or synced.
bool fsync_path(const std::string &path);

// Moves from over to (replacing it), then syncs the folder so the rename
// survives a crash. False on failure (from is left where it was).
bool replace_file(const std::string &from, const std::string &to);

// Moves from to to only when to does not exist yet (renameat2 NOREPLACE).
bool rename_noreplace(const std::string &from, const std::string &to);

}  // namespace platform
