// frontend/choice/disc_choice.h — which disc image is mounted, whether it is a
// readable PlayStation disc of this game, and what the player is told when it
// is not.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "disc/disc_identity.h"
#include "launcher/launcher_records.h"

// A chosen file becomes the file to mount (a track file becomes the cue sheet
// that lists it).
// The file-name stem of a disc path in upper case: the key of the per-disc tables.
std::string disc_stem_key(const std::filesystem::path &disc);

std::filesystem::path normalize_disc_path_for_launch(const std::filesystem::path &chosen);
// 0-based index of the roster entry with the same file-name stem (without
// regard to case, folder or extension); -1 when none or for an empty path.
int roster_index_for_disc(const std::vector<std::filesystem::path> &roster, const std::filesystem::path &disc);
// The serial expected for a disc: the default without per-disc serials,
// otherwise the disc's own entry (empty for a disc the game does not list).
std::string expected_serial_for_disc(const std::filesystem::path &disc, const std::string &default_serial);
// The disc a netplay session expects for this disc: the game-wide
// expectation, with the per-disc fingerprint when the game lists one.
QuorvalenV4::NetplayDiscExpect netplay_expect_for_disc(const std::filesystem::path &disc);
// The launch check: false (after a "Disc Image Not Found" warning) when the
// image cannot be opened; true with a "Disc Image Warning" when it opens but
// has no ISO 9660 header or not the expected serial; true otherwise.
bool validate_disc_for_launch(const std::filesystem::path &disc, const std::string &default_serial);
// The disc choice at boot: --disc, the configured disc, disc.cfg, then the
// file picker. Empty when there is no usable disc.
std::filesystem::path resolve_disc_for_runtime(const std::filesystem::path &configured, const char *disc_option,
                                               const std::string &default_serial, const char *argv0);
// The launcher's disc check callback: 1 when the record was filled, 0 for an
// empty field or a null record.
extern "C" int ae_disc_verify(const char *field, VelderLauncherCDiscVerify *out);
