// mods/runtime/disc_files.h — the effective disc: the mounted image read
// through the committed plan's sector patches, sector by sector and by ISO
// 9660 path. Shared by the files of mods/runtime; runs on the thread that
// owns the session record (the emulation thread, or the committing thread
// while a plan is prepared). No lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disc/iso_reader.h"

namespace QuorvalenV4 {

struct RuntimeMods;

// Applies the committed disc patches to one sector just read (length 2352:
// the raw stream; 2048: the user stream), whether or not disc patches reach
// the CD-ROM yet. A failed guard prints one line and latches all disc
// patching off until the runtime is initialised again.
void patch_committed_disc_sector(uint32_t lba, int raw, uint8_t *buffer, uint32_t length);

// The 2048 user bytes of one sector of the effective disc; false for audio
// and Form 2 sectors, on a read error, and once patching is latched off.
bool read_effective_user_sector(PS1::ISOReader &reader, uint32_t lba, uint8_t out[2048]);

// Looks a path up on the effective disc: components split at "/" and "\",
// compared upper-cased with the version suffix (";1") of the disc's names
// cut off; an empty path is the root directory.
bool find_effective_file(PS1::ISOReader &reader, const std::string &path, uint32_t &lba, uint32_t &size,
                         bool &is_directory);

// The image effective-disc reads are made on: the tray's mounted image (the
// derived disc in place of the stock one it was made from), else the
// derived disc, else the measured stock disc; empty when none.
std::filesystem::path mounted_disc_path(const RuntimeMods &s);

// Reads a whole file of the mounted effective disc as whole sectors (the
// bytes past size hold what the disc has after the file). max_size 0 means
// no limit beyond 737,280,000 bytes. False with "<path>: <reason>" in error.
bool mod_runtime_read_disc_file_sectors(const std::string &path, uint32_t max_size, std::vector<uint8_t> &out,
                                        uint32_t &lba, uint32_t &size, std::string *error = nullptr);

}  // namespace QuorvalenV4
