// tests/guest/elf32_reader.h — just enough of a little-endian ELF32 reader for
// the guest checks: symbols (value, size, type) and the loadable sections.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv_test {

struct ElfSymbol {
  uint32_t value = 0;
  uint32_t size = 0;
  uint8_t type = 0;  // STT_NOTYPE 0, STT_OBJECT 1, STT_FUNC 2
  uint8_t bind = 0;  // STB_LOCAL 0, STB_GLOBAL 1
};

struct ElfSection {
  std::string name;
  uint32_t addr = 0;
  uint32_t type = 0;  // SHT_PROGBITS 1, SHT_NOBITS 8
  uint32_t flags = 0; // SHF_ALLOC 2
  std::vector<uint8_t> data;
};

struct Elf32 {
  std::map<std::string, ElfSymbol> symbols;
  std::vector<ElfSection> sections;

  const ElfSymbol *symbol(const std::string &name) const;
  // The bytes of the allocated, initialised sections at [addr, addr + n),
  // zero between sections (as a flat image is padded); nothing when no
  // section overlaps the range.
  std::optional<std::vector<uint8_t>> read(uint32_t addr, uint32_t n) const;
  uint32_t word(uint32_t addr) const;  // 0 outside the sections
};

// Reads and parses the file; on failure returns nothing and sets error.
std::optional<Elf32> read_elf32(const std::string &path, std::string &error);

std::vector<uint8_t> read_file(const std::string &path);

}  // namespace qv_test
