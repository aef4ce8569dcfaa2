// tools/translate/elf32.h — the little-endian ELF32 reader the translator
// and the EXE writer use for our own MIPS programs (entry point, loadable
// segments, function symbols).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::translate {

struct ElfSymbol {
  std::string name;
  uint32_t value = 0;
  uint32_t size = 0;
  uint8_t type = 0;   // STT_*: 0 NOTYPE, 1 OBJECT, 2 FUNC
  uint8_t bind = 0;   // STB_*: 0 LOCAL, 1 GLOBAL, 2 WEAK
  uint16_t shndx = 0;
  bool is_function() const { return type == 2 && shndx != 0; }
};

struct ElfSegment {
  uint32_t vaddr = 0;   // run address
  uint32_t paddr = 0;   // load address (differs for code copied at run time)
  uint32_t filesz = 0;
  uint32_t memsz = 0;
  uint32_t flags = 0;   // PF_X 1, PF_W 2, PF_R 4
  std::vector<uint8_t> bytes;  // filesz bytes
};

struct ElfFile {
  uint32_t entry = 0;
  std::vector<ElfSegment> segments;  // PT_LOAD only
  std::vector<ElfSymbol> symbols;    // .symtab, section-defined ones only

  const ElfSymbol *find(const std::string &name) const;
};

// Reads a MIPS little-endian ELF32 file. Returns false and fills error with
// one sentence when the file is unreadable or not such a file.
bool read_elf32(const std::string &path, ElfFile &out, std::string &error);
bool parse_elf32(const std::vector<uint8_t> &data, ElfFile &out, std::string &error);

}  // namespace qv::translate
