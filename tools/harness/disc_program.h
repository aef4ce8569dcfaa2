// tools/harness/disc_program.h — the program a disc boots, read on the host
// the way the built-in BIOS finds it: SYSTEM.CNF at the disc's root, its
// BOOT= line ("cdrom:\SLUS_000.01;1"), and the PS-X EXE that names, read
// through the disc reader's ISO 9660 lookups. psx-harness checks the
// translated code it is given against it and watches for its entry; run-exe
// translates it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::harness {

struct DiscProgram {
  std::string boot;          // the BOOT= value as SYSTEM.CNF gives it
  std::vector<uint8_t> exe;  // the whole PS-X EXE file
};

// The BOOT= value of SYSTEM.CNF text (up to the first blank after it), or
// empty when there is no BOOT line. Keys are matched without case.
std::string system_cnf_boot(const std::string &text);

// The path of a BOOT value on the disc: device ("cdrom:") and leading
// separators taken away, '\' made '/', the version (";1") dropped.
std::string disc_path_of_boot(const std::string &boot);

// Reads the disc's boot program. False with one sentence in error: the
// image cannot be opened, ends before the end of its file system (probably
// truncated), holds no SYSTEM.CNF, no BOOT line, or the file it names is
// missing or empty.
bool read_disc_program(const std::string &image, DiscProgram &out, std::string &error);

}  // namespace qv::harness
