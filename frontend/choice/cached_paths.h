// frontend/choice/cached_paths.h — bios.cfg and disc.cfg beside the executable
// (the BIOS and disc images last chosen), and the boot-time file picker.
//
// Each file holds one line of UTF-8 ended by "\n". A path inside the
// executable's folder is stored relative to it, with "/" separators; a
// relative path read back is taken against the executable's folder.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

constexpr const char *kBiosCfgName = "bios.cfg";
constexpr const char *kDiscCfgName = "disc.cfg";

std::filesystem::path sidecar_cfg_path(const char *argv0, const char *name);
// The remembered path (first line), anchored on the executable's folder;
// empty when the file is missing, unreadable or empty.
std::filesystem::path read_cached_path(const char *argv0, const char *name);
// Replaces the file atomically; a failure is silent (the next start asks again).
void write_cached_path(const char *argv0, const char *name, const std::filesystem::path &path);
// A remembered disc path resolved against base and turned into the image to
// mount; empty for an empty path.
std::filesystem::path resolve_persisted_disc_path(const std::filesystem::path &remembered,
                                                  const std::filesystem::path &base);

// Pairs of description and patterns ("*.cue;*.bin").
using PickerFilters = std::vector<std::pair<std::string, std::string>>;

// Asks the player for a file with zenity or kdialog (started with an argument
// vector, no shell). Headless, with a hidden window, or without either
// program, explains on standard error which command-line option supplies the
// file and returns false. out is set only when a file was picked.
bool pick_runtime_file(const std::string &title, const PickerFilters &filters, std::filesystem::path &out,
                       const char *option_name);
