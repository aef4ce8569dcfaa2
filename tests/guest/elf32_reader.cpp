// tests/guest/elf32_reader.cpp — see elf32_reader.h.
#include "tests/guest/elf32_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace qv_test {
namespace {

// Builds the value from single bytes, so neither the host's byte order nor the alignment of off
// matters: 78 56 34 12 gives 0x12345678. Nothing is bounds-checked, so callers must already know
// that off + 3 lies inside b.
uint32_t le32(const std::vector<uint8_t> &b, size_t off) {
  return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
         uint32_t(b[off + 3]) << 24;
}

uint16_t le16(const std::vector<uint8_t> &b, size_t off) {
  return uint16_t(b[off] | b[off + 1] << 8);
}

}  // namespace

std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const ElfSymbol *Elf32::symbol(const std::string &name) const {
  auto it = symbols.find(name);
  return it == symbols.end() ? nullptr : &it->second;
}

std::optional<std::vector<uint8_t>> Elf32::read(uint32_t addr, uint32_t n) const {
  std::vector<uint8_t> out(n, 0);
  bool any = false;
  for (const auto &s : sections) {
    if (!(s.flags & 2) || s.type == 8 || s.data.empty()) continue;
    // The range is clipped in 64 bits because addr + n can pass 2^32. With addr 0x100, n 16 and 8
    // bytes at 0x108, lo is 0x108 and hi 0x110, so out[8] to out[15] are filled.
    uint64_t lo = std::max<uint64_t>(addr, s.addr);
    uint64_t hi = std::min<uint64_t>(uint64_t(addr) + n, uint64_t(s.addr) + s.data.size());
    if (lo >= hi) continue;
    std::copy(s.data.begin() + (lo - s.addr), s.data.begin() + (hi - s.addr), out.begin() + (lo - addr));
    any = true;
  }
  if (!any) return std::nullopt;
  return out;
}

uint32_t Elf32::word(uint32_t addr) const {
  auto b = read(addr, 4);
  return b ? le32(*b, 0) : 0;
}

std::optional<Elf32> read_elf32(const std::string &path, std::string &error) {
  std::vector<uint8_t> f = read_file(path);
  // The size test has to come first: the header fields read below reach up to byte 51.
  if (f.size() < 52 || std::memcmp(f.data(), "\x7f" "ELF", 4) != 0 || f[4] != 1 || f[5] != 1) {
    error = path + " is not a little-endian ELF32 file.";
    return std::nullopt;
  }
  uint32_t shoff = le32(f, 32);
  uint16_t shentsize = le16(f, 46), shnum = le16(f, 48), shstrndx = le16(f, 50);
  // The last test also rejects a file without sections, since no index is below a shnum of 0. Past
  // this point every section header can be read without further checks.
  if (shentsize != 40 || uint64_t(shoff) + uint64_t(shnum) * 40 > f.size() || shstrndx >= shnum) {
    error = path + " has a damaged section table.";
    return std::nullopt;
  }
  struct Raw {
    uint32_t name, type, flags, addr, off, size, link;
  };
  std::vector<Raw> raw(shnum);
  for (uint16_t i = 0; i < shnum; i++) {
    size_t h = shoff + size_t(i) * 40;
    raw[i] = {le32(f, h), le32(f, h + 4), le32(f, h + 8), le32(f, h + 12), le32(f, h + 16),
              le32(f, h + 20), le32(f, h + 24)};
    // SHT_NOBITS (8) takes no room in the file, so its size may reach past the end; the bytes of
    // other sections are copied below and must exist.
    if (raw[i].type != 8 && uint64_t(raw[i].off) + raw[i].size > f.size()) {
      error = path + " has a section beyond the end of the file.";
      return std::nullopt;
    }
  }
  auto str_at = [&](const Raw &tab, uint32_t idx) {
    std::string s;
    for (size_t p = tab.off + idx; p < tab.off + tab.size && f[p]; p++) s.push_back(char(f[p]));
    return s;
  };

  Elf32 elf;
  for (uint16_t i = 0; i < shnum; i++) {
    ElfSection s;
    s.name = str_at(raw[shstrndx], raw[i].name);
    s.addr = raw[i].addr;
    s.type = raw[i].type;
    s.flags = raw[i].flags;
    if (raw[i].type != 8)
      s.data.assign(f.begin() + raw[i].off, f.begin() + raw[i].off + raw[i].size);
    elf.sections.push_back(std::move(s));
  }
  for (uint16_t i = 0; i < shnum; i++) {
    if (raw[i].type != 2 || raw[i].link >= shnum) continue;  // SHT_SYMTAB
    // For a symbol table, link is the index of the section that holds its names.
    const Raw &strtab = raw[raw[i].link];
    for (uint32_t off = raw[i].off; off + 16 <= raw[i].off + raw[i].size; off += 16) {
      std::string name = str_at(strtab, le32(f, off));
      if (name.empty()) continue;
      // The byte at offset 12 packs the binding in its high nibble and the type in its low one:
      // 0x12 is a global function. Among locals of one name the first stays, while a later
      // non-local replaces whatever is there.
      ElfSymbol sym{le32(f, off + 4), le32(f, off + 8), uint8_t(f[off + 12] & 0xF),
                    uint8_t(f[off + 12] >> 4)};
      // Globals win over locals of the same name.
      if ((f[off + 12] >> 4) != 0 || !elf.symbols.count(name)) elf.symbols[name] = sym;
    }
  }
  return elf;
}

}  // namespace qv_test
