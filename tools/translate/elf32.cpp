// tools/translate/elf32.cpp — little-endian ELF32 reader.
#include "tools/translate/elf32.h"

#include <cstring>

#include "tools/translate/file_io.h"

namespace qv::translate {

namespace {

// Turns the bytes of a MIPS ELF32 file into an ElfFile holding its entry address, load segments
// and section-defined symbols. read_elf32 loads the file and passes the bytes to parse_elf32,
// which checks the header, then walks the program headers and after them the section headers. rd16
// and rd32 index without a check of their own, so the tables and the ranges they name go through
// in_bounds first. After a failure, out may still hold what was parsed up to that point.
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kShtSymtab = 2;
constexpr uint16_t kEmMips = 8;

uint16_t rd16(const std::vector<uint8_t> &d, size_t off) {
  return static_cast<uint16_t>(d[off] | (d[off + 1] << 8));
}
uint32_t rd32(const std::vector<uint8_t> &d, size_t off) {
  return static_cast<uint32_t>(d[off]) | (static_cast<uint32_t>(d[off + 1]) << 8) |
         (static_cast<uint32_t>(d[off + 2]) << 16) | (static_cast<uint32_t>(d[off + 3]) << 24);
}
// Subtracts instead of adding off and len, so the sum cannot wrap; the first test keeps the
// subtraction from going below zero. In a 100-byte file, off 90 passes with len 10 and fails with
// len 11.
bool in_bounds(const std::vector<uint8_t> &d, uint64_t off, uint64_t len) {
  return off <= d.size() && len <= d.size() - off;
}

}  // namespace

const ElfSymbol *ElfFile::find(const std::string &name) const {
  // The first match wins when names repeat. The pointer refers into symbols, so changing that
  // vector can invalidate it.
  for (const ElfSymbol &s : symbols)
    if (s.name == name) return &s;
  return nullptr;
}

bool parse_elf32(const std::vector<uint8_t> &d, ElfFile &out, std::string &error) {
  out = ElfFile{};
  // An ELF32 header takes 52 bytes, so this one size test covers the fixed-offset header reads
  // below.
  if (d.size() < 52 || std::memcmp(d.data(), "\x7F" "ELF", 4) != 0) {
    error = "not an ELF file";
    return false;
  }
  if (d[4] != 1 || d[5] != 1) {
    error = "not a little-endian 32-bit ELF file";
    return false;
  }
  if (rd16(d, 18) != kEmMips) {
    error = "not a MIPS ELF file";
    return false;
  }
  out.entry = rd32(d, 24);
  const uint32_t phoff = rd32(d, 28);
  const uint32_t shoff = rd32(d, 32);
  const uint16_t phentsize = rd16(d, 42), phnum = rd16(d, 44);
  const uint16_t shentsize = rd16(d, 46), shnum = rd16(d, 48);

  if (phnum && (phentsize < 32 || !in_bounds(d, phoff, uint64_t(phentsize) * phnum))) {
    error = "the ELF program header table lies outside the file";
    return false;
  }
  for (uint16_t i = 0; i < phnum; ++i) {
    const size_t p = phoff + size_t(i) * phentsize;
    if (rd32(d, p) != kPtLoad) continue;
    ElfSegment s;
    const uint32_t off = rd32(d, p + 4);
    s.vaddr = rd32(d, p + 8);
    s.paddr = rd32(d, p + 12);
    s.filesz = rd32(d, p + 16);
    s.memsz = rd32(d, p + 20);
    s.flags = rd32(d, p + 24);
    if (!in_bounds(d, off, s.filesz)) {
      error = "an ELF load segment lies outside the file";
      return false;
    }
    // Only filesz bytes are copied; a larger memsz is recorded but adds no padding here.
    s.bytes.assign(d.begin() + off, d.begin() + off + s.filesz);
    out.segments.push_back(std::move(s));
  }

  if (shnum && (shentsize < 40 || !in_bounds(d, shoff, uint64_t(shentsize) * shnum))) {
    error = "the ELF section header table lies outside the file";
    return false;
  }
  for (uint16_t i = 0; i < shnum; ++i) {
    const size_t sh = shoff + size_t(i) * shentsize;
    if (rd32(d, sh + 4) != kShtSymtab) continue;
    const uint32_t off = rd32(d, sh + 16), size = rd32(d, sh + 20);
    const uint32_t link = rd32(d, sh + 24), entsize = rd32(d, sh + 36);
    // link picks the section header of the string table, so it must be in range before strsh is
    // formed from it. The minimum entsize covers the fields read per symbol and keeps the loop's
    // step from being zero.
    if (link >= shnum || entsize < 16 || !in_bounds(d, off, size)) {
      error = "the ELF symbol table is malformed";
      return false;
    }
    const size_t strsh = shoff + size_t(link) * shentsize;
    const uint32_t stroff = rd32(d, strsh + 16), strsize = rd32(d, strsh + 20);
    if (!in_bounds(d, stroff, strsize)) {
      error = "the ELF string table lies outside the file";
      return false;
    }
    for (uint32_t e = 0; e + entsize <= size; e += entsize) {
      const size_t sy = off + e;
      ElfSymbol s;
      const uint32_t name = rd32(d, sy);
      s.value = rd32(d, sy + 4);
      s.size = rd32(d, sy + 8);
      // One byte packs both values: 0x12 gives type 2 (FUNC) and bind 1 (GLOBAL).
      s.type = d[sy + 12] & 0xF;
      s.bind = d[sy + 12] >> 4;
      s.shndx = rd16(d, sy + 14);
      if (s.shndx == 0 || s.shndx >= 0xFF00) continue;  // undefined, absolute, common
      // A symbol whose name offset is past the string table is kept with an empty name.
      if (name < strsize) {
        const char *p = reinterpret_cast<const char *>(d.data() + stroff + name);
        s.name.assign(p, strnlen(p, strsize - name));
      }
      out.symbols.push_back(std::move(s));
    }
  }
  return true;
}

bool read_elf32(const std::string &path, ElfFile &out, std::string &error) {
  std::vector<uint8_t> data;
  if (!read_file(path, data, error)) return false;
  if (!parse_elf32(data, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace qv::translate
