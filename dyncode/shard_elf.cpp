// dyncode/shard_elf.cpp — a shard library's ELF file: sections, the dynamic
// symbol table, tag values and the dynamic section's initialisers.
#include "dyncode/shard_elf.h"

#include <elf.h>

#include <cstdio>
#include <cstring>

#include "dyncode/shard_manifest.h"

namespace qv::dyncode {

namespace {

// Parses a shard library from raw bytes into a ShardElfInfo and then judges that record, without
// mapping or running the library. The file reader loads at most kMaxFile bytes and hands them to
// shard_elf_read, which checks the header, walks the sections, then reads the exports and the
// dynamic entries. Each stage relies on the checks before it: the export loop does no range checks
// on the symbol table itself. The verdict looks only at the filled record, so it means something
// only after a read that returned true.
constexpr size_t kMaxFile = 64u << 20;
constexpr size_t kMaxSymbols = 1u << 20;

// Copies a T out of the file, or returns false if it doesn't fit. Comparing against size - off
// keeps the sum from wrapping: with size 100 and off 60, a 64-byte T fails because 64 > 40. The
// memcpy allows offsets that are not aligned for T.
template <typename T>
bool at(const uint8_t *data, size_t size, uint64_t off, T &out) {
  if (off > size || sizeof(T) > size - off) return false;
  std::memcpy(&out, data + off, sizeof(T));
  return true;
}

// The bytes of a virtual address range, through the loadable segments.
bool read_vaddr(const uint8_t *data, size_t size, const Elf64_Ehdr &eh, uint64_t vaddr, void *out, size_t len) {
  // Only bytes present in the file count (p_filesz), so an address in a segment's zero-filled tail
  // is not found. With p_vaddr 0x2000 and p_offset 0x1000, address 0x2010 is read at file offset
  // 0x1010.
  for (uint16_t i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (!at(data, size, eh.e_phoff + uint64_t(i) * eh.e_phentsize, ph) || ph.p_type != PT_LOAD) continue;
    if (vaddr < ph.p_vaddr || vaddr - ph.p_vaddr > ph.p_filesz || len > ph.p_filesz - (vaddr - ph.p_vaddr)) continue;
    const uint64_t off = ph.p_offset + (vaddr - ph.p_vaddr);
    if (off > size || len > size - off) return false;
    std::memcpy(out, data + off, len);
    return true;
  }
  return false;
}

}  // namespace

bool ShardElfInfo::exports_function(const char *name) const {
  for (const std::string &e : exports)
    if (e == name) return true;
  return false;
}

namespace {

// Returns null when the header is acceptable, otherwise a literal that becomes the caller's
// reason. The entry sizes must match exactly because the section walk steps by sizeof(Elf64_Shdr).
const char *header_refusal(const Elf64_Ehdr &eh) {
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_machine != EM_X86_64 ||
      eh.e_type != ET_DYN)
    return "not an x86-64 shared object";
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_phentsize != sizeof(Elf64_Phdr)) return "unexpected ELF header sizes";
  return nullptr;
}

// The sections the reader needs, found by type.
struct ElfSections {
  Elf64_Shdr dynsym{}, dynstr{}, dynamic{};
  bool have_sym = false, have_dyn = false;
};

// Walks the section table: .text, unwind tables and initialisers go to out.
bool read_sections(const uint8_t *data, size_t size, const Elf64_Ehdr &eh, ElfSections &sec, ShardElfInfo &out,
                   std::string &why) {
  Elf64_Shdr names_sh{};
  // An unusable name table is not an error: .text and .eh_frame then go unrecognised, while the
  // lookups by section type still work.
  const bool have_names = eh.e_shstrndx < eh.e_shnum &&
                          at(data, size, eh.e_shoff + uint64_t(eh.e_shstrndx) * sizeof names_sh, names_sh) &&
                          names_sh.sh_offset <= size && names_sh.sh_size <= size - names_sh.sh_offset;
  auto section_is = [&](const Elf64_Shdr &sh, const char *want) {
    if (!have_names || sh.sh_name >= names_sh.sh_size) return false;
    const size_t n = std::strlen(want);
    // The comparison includes the terminating zero, so ".text" needs 6 bytes left in the table and
    // doesn't match ".text.hot".
    return names_sh.sh_size - sh.sh_name > n &&
           std::memcmp(data + names_sh.sh_offset + sh.sh_name, want, n + 1) == 0;
  };
  for (uint16_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    if (!at(data, size, eh.e_shoff + uint64_t(i) * sizeof sh, sh)) {
      why = "section table outside the file";
      return false;
    }
    if (section_is(sh, ".text")) {
      out.text_addr = sh.sh_addr;
      out.text_size = sh.sh_size;
    } else if (section_is(sh, ".eh_frame") && sh.sh_size > 8) {
      out.has_unwind = true;
    }
    if (sh.sh_type == SHT_DYNSYM && !sec.have_sym) {
      sec.dynsym = sh;
      sec.have_sym = true;
      // A symbol table's sh_link is the section index of its string table.
      if (!at(data, size, eh.e_shoff + uint64_t(sh.sh_link) * sizeof sh, sec.dynstr) || sh.sh_link >= eh.e_shnum) {
        why = "symbol names outside the file";
        return false;
      }
    } else if (sh.sh_type == SHT_DYNAMIC && !sec.have_dyn) {
      sec.dynamic = sh;
      sec.have_dyn = true;
    } else if ((sh.sh_type == SHT_INIT_ARRAY || sh.sh_type == SHT_PREINIT_ARRAY) && sh.sh_size > 0) {
      out.has_initialisers = true;
    }
  }
  return true;
}

// The defined global symbols, with the two tags read from their addresses.
void read_exports(const uint8_t *data, size_t size, const Elf64_Ehdr &eh, const ElfSections &sec, uint64_t nsym,
                  ShardElfInfo &out) {
  const Elf64_Shdr &dynstr = sec.dynstr;
  const char *names = reinterpret_cast<const char *>(data + dynstr.sh_offset);
  // Entry 0 of an ELF symbol table is reserved. The result of at() can be ignored here because the
  // caller has already checked that the whole table lies in the file.
  for (uint64_t i = 1; i < nsym; ++i) {
    Elf64_Sym sym;
    at(data, size, sec.dynsym.sh_offset + i * sizeof sym, sym);
    const unsigned bind = ELF64_ST_BIND(sym.st_info), type = ELF64_ST_TYPE(sym.st_info);
    if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
    if (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) continue;
    if (sym.st_name >= dynstr.sh_size) continue;
    const size_t max = dynstr.sh_size - sym.st_name;
    const size_t len = strnlen(names + sym.st_name, max);
    // len == max means that no terminator was found before the table's end, so the name is
    // dropped.
    if (len == max || len == 0) continue;
    std::string name(names + sym.st_name, len);
    // st_size must cover the bytes read. If the address has no file bytes, the flag stays false
    // but the name is still exported.
    if (name == "overlay_abi_tag" && sym.st_size >= 4)
      out.has_abi_tag = read_vaddr(data, size, eh, sym.st_value, &out.abi_tag, 4);
    else if (name == "overlay_pair_tag" && sym.st_size >= 8)
      out.has_pair_tag = read_vaddr(data, size, eh, sym.st_value, &out.pair_tag, 8);
    out.exports.push_back(std::move(name));
  }
}

// Initialisers named by the dynamic section.
void read_dynamic(const uint8_t *data, size_t size, const Elf64_Shdr &dynamic, ShardElfInfo &out) {
  if (dynamic.sh_offset > size || dynamic.sh_size > size - dynamic.sh_offset) return;
  for (uint64_t off = 0; off + sizeof(Elf64_Dyn) <= dynamic.sh_size; off += sizeof(Elf64_Dyn)) {
    Elf64_Dyn d;
    at(data, size, dynamic.sh_offset + off, d);
    if (d.d_tag == DT_NULL) break;
    if (d.d_tag == DT_INIT || d.d_tag == DT_PREINIT_ARRAY) out.has_initialisers = true;
    // An array entry of size zero runs nothing and doesn't set the flag, whereas DT_INIT counts by
    // its presence alone.
    if ((d.d_tag == DT_INIT_ARRAYSZ || d.d_tag == DT_PREINIT_ARRAYSZ) && d.d_un.d_val > 0)
      out.has_initialisers = true;
  }
}

}  // namespace

bool shard_elf_read(const uint8_t *data, size_t size, ShardElfInfo &out, std::string &why) {
  // Clears results of an earlier read. A failure further down can still leave some fields filled,
  // so out is meaningful only when true is returned.
  out = ShardElfInfo{};
  Elf64_Ehdr eh;
  if (!data || !at(data, size, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
    why = "not an ELF file";
    return false;
  }
  if (const char *refusal = header_refusal(eh)) {
    why = refusal;
    return false;
  }
  ElfSections sec;
  if (!read_sections(data, size, eh, sec, out, why)) return false;
  if (!sec.have_sym || sec.dynsym.sh_entsize != sizeof(Elf64_Sym)) {
    why = "no dynamic symbol table";
    return false;
  }
  const Elf64_Shdr &dynsym = sec.dynsym, &dynstr = sec.dynstr;
  // These ranges must hold before read_exports, which forms pointers into both tables directly.
  if (dynsym.sh_offset > size || dynsym.sh_size > size - dynsym.sh_offset || dynstr.sh_offset > size ||
      dynstr.sh_size > size - dynstr.sh_offset) {
    why = "symbol table outside the file";
    return false;
  }
  const uint64_t nsym = dynsym.sh_size / sizeof(Elf64_Sym);
  if (nsym > kMaxSymbols) {
    why = "too many symbols";
    return false;
  }
  read_exports(data, size, eh, sec, nsym, out);
  if (sec.have_dyn) read_dynamic(data, size, sec.dynamic, out);
  return true;
}

bool shard_elf_read_file(const char *path, ShardElfInfo &out, std::string &why) {
  out = ShardElfInfo{};
  FILE *f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) {
    why = "cannot open the file";
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  bool big = false;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // Tested before the append, so the buffer never grows past the limit; a file of exactly 64 MiB
    // is accepted.
    if (bytes.size() + n > kMaxFile) {
      big = true;
      break;
    }
    bytes.insert(bytes.end(), buf, buf + n);
  }
  // The error state has to be taken before fclose, after which the stream can't be used.
  const bool err = std::ferror(f) != 0;
  std::fclose(f);
  if (err || big) {
    why = big ? "larger than 64 MiB" : "cannot read the file";
    return false;
  }
  return shard_elf_read(bytes.data(), bytes.size(), out, why);
}

ShardElfVerdict shard_elf_verdict(const ShardElfInfo &info, bool manifest_has_pair, uint64_t manifest_pair) {
  if (info.has_initialisers) return ShardElfVerdict::Initialisers;
  if (!info.has_abi_tag || info.abi_tag != SHARD_ABI) return ShardElfVerdict::AbiMismatch;
  // Presence must agree both ways: a tag without a manifest pair is a mismatch too. The values are
  // compared only when both exist.
  if (manifest_has_pair != info.has_pair_tag || (manifest_has_pair && info.pair_tag != manifest_pair))
    return ShardElfVerdict::PairMismatch;
  return ShardElfVerdict::Trusted;
}

}  // namespace qv::dyncode
