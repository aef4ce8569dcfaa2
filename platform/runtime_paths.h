// platform/runtime_paths.h — finding the executable's folder and runtime
// files, making configured paths absolute, and writing files atomically.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace psx {
// Publishes the bytes as target through a uniquely named temporary sibling
// (qv::platform::SiblingFile): written, synced, then moved over the target. On
// failure the target is exactly as before, no temporary is left, and *error
// (when given) holds one of
// "destination has no filename", "temporary write failed",
// "atomic replace failed".
bool atomic_write_file(const std::filesystem::path &target, const void *data, size_t size,
                       std::string *error = nullptr);
inline bool atomic_write_file(const std::filesystem::path &target, const std::string &bytes,
                              std::string *error = nullptr) {
  return atomic_write_file(target, bytes.data(), bytes.size(), error);
}
}  // namespace psx

namespace QuorvalenV4 {
// A path is absolute when it starts at the file-system root.
bool host_path_is_absolute(const std::filesystem::path &p);
// Absolute form; an empty path or a failure gives an empty result with ec set.
std::filesystem::path host_absolute(const std::filesystem::path &p, std::error_code &ec);
// p itself when absolute (or a network path, \\server\share), else base / p,
// made absolute against the current folder when still relative; the text is
// not normalised and nothing is looked up. Never fails: an empty base and
// path give the current folder.
std::filesystem::path host_resolve(const std::filesystem::path &base, const std::filesystem::path &p);
}  // namespace QuorvalenV4

// Folder of the running executable, without a trailing separator; "." at worst.
std::filesystem::path exe_dir_from_argv(const char *argv0);
// p made absolute against the executable's folder; an empty path stays empty.
std::filesystem::path anchor_on_exe_dir(const char *argv0, const std::filesystem::path &p);
// The nearest folder from start upward (start, its parent, ... the root) that
// holds an entry called name (a relative path); empty when none does. A
// relative start is taken against the current folder; a start that is not an
// existing folder begins at its parent.
std::filesystem::path find_upward(const std::filesystem::path &start, const std::string &name);
// The first place where name exists: as given (against the current folder),
// beside the executable, then in a folder above it. Empty when nowhere.
std::filesystem::path resolve_existing_runtime_path(const char *name, const char *argv0);
