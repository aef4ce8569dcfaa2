// mods/runtime/image_fingerprints.h — SHA-256 fingerprints of the player's
// disc image and of ranges of it, and the derived disc a plan may mount in
// its place. Shared by the files of mods/runtime; they run on the thread that
// commits (the main thread at boot, the launcher's commit thread before it).
//
// A fingerprint is 64 lowercase hexadecimal digits. Every failure is false
// with one sentence in the error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "mods/package/mod_packages.h"

namespace QuorvalenV4 {

struct RuntimeMods;

// sha256_file timed as the launch stage "disc_hash" and counted under
// "startup.disc_hash" (a non-empty path).
bool measured_disc_digest(const std::filesystem::path &image, std::string &fingerprint, std::string *error);

// The file that holds an image's bytes: the first FILE of a cue sheet
// (joined to the sheet's folder), any other path unchanged; empty with an
// error when a cue sheet cannot be read or names no file.
std::filesystem::path raw_image_path(const std::filesystem::path &image, std::string *error);

// The fingerprint of length bytes at offset of the stock image's raw stream
// (2,352 bytes a sector) or user-data stream (2,048 bytes a sector).
bool sha256_disc_range(const std::filesystem::path &stock, ModPatchTarget target, uint64_t offset, uint64_t length,
                       std::string &fingerprint, std::string *error);

// Builds or finds the plan's derived disc in the cache under the mods root;
// out is its path, or empty when the plan has none.
bool materialize_derived_disc(const RuntimeMods &s, const ModResolution &plan, std::filesystem::path &out,
                              std::string *error);

}  // namespace QuorvalenV4
