// frontend/choice/bios_choice.h — which BIOS file boots, why an image is
// refused, and where BIOS files are found.
//
// choice/ holds the BIOS and disc choice; of the frontend it includes only
// the top, and boot/ and settings/ include it.
//
// The guest always boots translated BIOS code, so only an image that has a
// backend may be handed to the machine: the built-in OpenBIOS, a registered
// retail backend, or a known retail image whose module can be built once from
// the player's own file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "frontend/choice/bios_backends.h"
#include "launcher/launcher_records.h"

constexpr uint32_t kBiosImageBytes = 524288;

// ---- Lookup and discovery --------------------------------------------------
// A BIOS path as typed, made into a usable file path: as given, the same
// console model beside it, beside the executable or above it, by model in the
// folders above, or under "quorvalen-v4". Unchanged (possibly relative) when
// nothing is found; empty for an empty text.
std::filesystem::path resolve_bios_path(const char *text, const char *argv0);
// A retail image under a well-known name near the executable (bios/,
// the folder itself, system/, firmware/, quorvalen/bios/, quorvalen-v4/bios/,
// at each level up to the root), accepted when a retail backend matches it or
// its module can be built. Canonical path, or empty.
std::filesystem::path discover_retail_bios_near(const char *argv0);
// The same search from a given executable folder.
std::filesystem::path discover_retail_bios_from(const std::filesystem::path &exe_dir);
// The registered backend whose image has the file's size and CRC-32. crc and
// size are written when they can be determined.
const PsxBiosBackend *bios_backend_for_file(const std::filesystem::path &path, uint32_t *crc = nullptr,
                                            uint64_t *size = nullptr);

// ---- Selection and validation ----------------------------------------------
// One line listing what this build accepts.
std::string bios_accepted_images();
// "SCPH1001.BIN".
const char *psx_expected_bios_label();
// True when the file's backend is ready and active (building a module for a
// known retail image first when needed); otherwise the player was told why.
bool validate_bios_for_launch(const std::filesystem::path &path);
// The BIOS to boot, or empty when there is none (the boot then ends).
std::filesystem::path resolve_bios_for_runtime(const std::string &bios_text, const char *argv0, bool bios_chosen);
// The launcher's BIOS check callback: 1 when the record was filled, 0 for a
// null record. Never shows a dialog.
extern "C" int ae_bios_verify(const char *field, VelderLauncherCBiosVerify *out);
