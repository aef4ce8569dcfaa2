// mods/package/file_digest.h — the one bounded whole-file reader of the mod
// package code (overlay payloads, package archives) and the SHA-256 text form
// used in manifests and plans.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace QuorvalenV4::modpkg {

// Largest file read_file accepts, and the largest archive: 256 MiB.
constexpr uint64_t kMaxReadFileBytes = 268435456;

// Reads the whole file. Failure texts: "cannot open <path>", "archive is too
// large" (above 256 MiB or size unknown, whatever the caller), "cannot read
// <path>". An empty file gives no bytes.
bool read_file(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string *error);

// folder joined with a package-relative name; both slashes separate, as they
// do where packages are made.
std::filesystem::path join_package_path(const std::filesystem::path &folder, const std::string &name);

// Whether path, with every link resolved, lies strictly inside folder (also
// resolved). False when either cannot be resolved (a missing file, say).
// Package-relative names are checked lexically first; this catches a link
// inside the package that points out of it.
bool contained_in_folder(const std::filesystem::path &path, const std::filesystem::path &folder);

// The SHA-256 of the bytes as 64 lowercase hexadecimal digits.
std::string fingerprint_text(std::string_view bytes);

}  // namespace QuorvalenV4::modpkg
