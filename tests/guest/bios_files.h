// tests/guest/bios_files.h — the built BIOS as the tests see it: the ROM,
// its layout description and its ELF, loaded once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/guest/elf32_reader.h"

namespace qv_test {

struct BiosFiles {
  std::vector<uint8_t> rom;
  std::map<std::string, std::string> layout;
  Elf32 elf;
  std::string error;  // empty when everything loaded

  // A layout value (hexadecimal); records a test failure when missing.
  uint32_t key(const std::string &k) const;
  // A symbol's value; records a test failure when missing.
  uint32_t sym(const std::string &name) const;
  uint32_t rom_word(uint32_t offset) const;
};

// Loaded from the folder the build writes the BIOS to (QV_OPENBIOS_DIR).
const BiosFiles &bios_files();

}  // namespace qv_test
