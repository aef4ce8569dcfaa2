// dyncode/formats/shard_elf.cpp — a shard library's ELF file as the dynamic loader
// reads it: the loadable segments, the dynamic segment, the symbol and hash
// tables and the relocations it names, checked for anything that would run
// or change the process while the library is mapped.
//
// The dynamic loader takes everything from the program headers (the
// section headers are for linkers and debuggers and may say anything), and
// reads the dynamic segment, the tables and the tag values at their
// addresses in the mapped image. So every table is looked up here by
// address, through the one loadable segment whose file bytes hold it.
// Loadable segments must be in address order and must not share a page,
// or a later one would cover an earlier one's bytes in memory.
#include "dyncode/formats/shard_elf.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dyncode/formats/shard_manifest.h"

namespace qv::dyncode {

namespace {

constexpr uint64_t kMaxSymbols = 1u << 20;
constexpr uint64_t kMaxDynamic = 1u << 16;
constexpr uint64_t kPage = 4096;
constexpr uint64_t kMaxAddress = 1ull << 47;

// What our compilers link: nothing (-nostdlib); the C library and libm are
// the system's own and already in the process, so naming them runs nothing.
constexpr const char *kAllowedNeeded[] = {"libc.so.6", "libm.so.6"};

template <typename T>
bool at(const uint8_t *data, size_t size, uint64_t off, T &out) {
  if (off > size || sizeof(T) > size - off) return false;
  std::memcpy(&out, data + off, sizeof(T));
  return true;
}

uint64_t page_down(uint64_t v) { return v & ~(kPage - 1); }
uint64_t page_up(uint64_t v) { return (v + kPage - 1) & ~(kPage - 1); }

// The image as mapped: the loadable segments over the file's bytes.
struct Image {
  const uint8_t *data = nullptr;
  size_t size = 0;
  Elf64_Ehdr eh{};
  std::vector<Elf64_Phdr> loads;
  int dynamic_count = 0, stack_count = 0;
  Elf64_Phdr dynamic{};
  bool stack_exec = false;

  uint64_t ph_begin = 0, ph_end = 0;  // the program header table in the file
  mutable bool in_headers = false;     // a table or tag was looked for in the headers

  // The file bytes that hold [v, v + len) of the image, or null when the
  // range is not wholly inside one segment's file-backed part. Tables and
  // tags never lie in the ELF header or the program header table (no
  // linker puts them there, and the stack marking rewrites those bytes).
  const uint8_t *view(uint64_t v, uint64_t len) const {
    for (const Elf64_Phdr &ph : loads) {
      if (v < ph.p_vaddr) continue;
      const uint64_t off = v - ph.p_vaddr;
      if (off > ph.p_filesz || len > ph.p_filesz - off) continue;
      const uint64_t at = ph.p_offset + off;
      if (len && (at < sizeof(Elf64_Ehdr) || (at < ph_end && at + len > ph_begin))) {
        in_headers = true;
        return nullptr;
      }
      return data + at;
    }
    return nullptr;
  }
  template <typename T>
  bool read(uint64_t v, T &out) const {
    const uint8_t *p = view(v, sizeof(T));
    if (!p) return false;
    std::memcpy(&out, p, sizeof(T));
    return true;
  }
  // [v, v + len) lies inside one writable segment's memory.
  bool writable(uint64_t v, uint64_t len) const {
    for (const Elf64_Phdr &ph : loads) {
      if (!(ph.p_flags & PF_W) || v < ph.p_vaddr) continue;
      const uint64_t off = v - ph.p_vaddr;
      if (off <= ph.p_memsz && len <= ph.p_memsz - off) return true;
    }
    return false;
  }
};

const char *header_refusal(const Elf64_Ehdr &eh) {
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_machine != EM_X86_64 ||
      eh.e_type != ET_DYN)
    return "not an x86-64 shared object";
  if (eh.e_phentsize != sizeof(Elf64_Phdr) || (eh.e_shnum && eh.e_shentsize != sizeof(Elf64_Shdr)))
    return "unexpected ELF header sizes";
  return nullptr;
}

bool read_program_headers(Image &img, std::string &why) {
  const Elf64_Ehdr &eh = img.eh;
  if (eh.e_phnum == 0) {
    why = "no program headers";
    return false;
  }
  img.ph_begin = eh.e_phoff;
  img.ph_end = eh.e_phoff + uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr);
  for (uint16_t i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (eh.e_phoff > img.size || !at(img.data, img.size, eh.e_phoff + uint64_t(i) * sizeof ph, ph)) {
      why = "program headers outside the file";
      return false;
    }
    if (ph.p_type == PT_LOAD) {
      if (ph.p_offset > img.size || ph.p_filesz > img.size - ph.p_offset || ph.p_filesz > ph.p_memsz ||
          ph.p_vaddr >= kMaxAddress || ph.p_memsz > kMaxAddress - ph.p_vaddr) {
        why = "a loadable segment outside the file or the address space";
        return false;
      }
      if (!img.loads.empty() && page_up(img.loads.back().p_vaddr + img.loads.back().p_memsz) > page_down(ph.p_vaddr)) {
        why = "loadable segments out of order or sharing a page";
        return false;
      }
      img.loads.push_back(ph);
    } else if (ph.p_type == PT_DYNAMIC) {
      img.dynamic = ph;
      ++img.dynamic_count;
    } else if (ph.p_type == PT_GNU_STACK) {
      ++img.stack_count;
      if (ph.p_flags & PF_X) img.stack_exec = true;
    }
  }
  if (img.loads.empty()) {
    why = "no loadable segment";
    return false;
  }
  if (img.dynamic_count != 1 || img.dynamic.p_filesz == 0) {
    why = img.dynamic_count > 1 ? "more than one dynamic segment" : "no dynamic segment";
    return false;
  }
  return true;
}

// The dynamic segment's entries the checks need. Where a tag repeats, the
// last one counts, as in the dynamic loader.
struct Dynamic {
  std::vector<uint64_t> needed;  // string table offsets
  bool symtab = false, strtab = false, strsz = false, hash = false, gnu_hash = false, rela = false,
       jmprel = false, pltrel = false, relaent = false, syment = false;
  uint64_t symtab_v = 0, strtab_v = 0, strsz_v = 0, hash_v = 0, gnu_hash_v = 0, rela_v = 0, relasz_v = 0,
           jmprel_v = 0, pltrelsz_v = 0, pltrel_v = 0, relaent_v = 0, syment_v = 0, flags_v = 0;
  bool init = false, init_array = false, preinit_array = false, fini = false, fini_array = false, textrel = false,
       rpath = false, runpath = false, filter = false, auxiliary = false, audit = false, depaudit = false,
       rel = false, relr = false;
  uint64_t end = 0;  // one past the DT_NULL entry: what the dynamic loader reads
  // The size tags count by their presence alone, whatever they hold: a
  // relocation could still change the value once the library is mapped.
  bool init_arraysz = false, preinit_arraysz = false, fini_arraysz = false;
};

bool read_dynamic(const Image &img, Dynamic &d, std::string &why) {
  for (uint64_t i = 0;; ++i) {
    Elf64_Dyn e;
    if (i == kMaxDynamic || !img.read(img.dynamic.p_vaddr + i * sizeof e, e)) {
      why = "the dynamic segment has no end inside the file";
      return false;
    }
    const uint64_t v = e.d_un.d_val;
    switch (e.d_tag) {
      case DT_NULL: d.end = img.dynamic.p_vaddr + (i + 1) * sizeof e; return true;
      case DT_NEEDED: d.needed.push_back(v); break;
      case DT_SYMTAB: d.symtab = true; d.symtab_v = v; break;
      case DT_STRTAB: d.strtab = true; d.strtab_v = v; break;
      case DT_STRSZ: d.strsz = true; d.strsz_v = v; break;
      case DT_SYMENT: d.syment = true; d.syment_v = v; break;
      case DT_HASH: d.hash = true; d.hash_v = v; break;
      case DT_GNU_HASH: d.gnu_hash = true; d.gnu_hash_v = v; break;
      case DT_RELA: d.rela = true; d.rela_v = v; break;
      case DT_RELASZ: d.relasz_v = v; break;
      case DT_RELAENT: d.relaent = true; d.relaent_v = v; break;
      case DT_JMPREL: d.jmprel = true; d.jmprel_v = v; break;
      case DT_PLTRELSZ: d.pltrelsz_v = v; break;
      case DT_PLTREL: d.pltrel = true; d.pltrel_v = v; break;
      case DT_FLAGS: d.flags_v = v; break;
      case DT_INIT: d.init = true; break;
      case DT_INIT_ARRAY: d.init_array = true; break;
      case DT_INIT_ARRAYSZ: d.init_arraysz = true; break;
      case DT_PREINIT_ARRAY: d.preinit_array = true; break;
      case DT_PREINIT_ARRAYSZ: d.preinit_arraysz = true; break;
      case DT_FINI: d.fini = true; break;
      case DT_FINI_ARRAY: d.fini_array = true; break;
      case DT_FINI_ARRAYSZ: d.fini_arraysz = true; break;
      case DT_TEXTREL: d.textrel = true; break;
      case DT_RPATH: d.rpath = true; break;
      case DT_RUNPATH: d.runpath = true; break;
      case DT_FILTER: d.filter = true; break;
      case DT_AUXILIARY: d.auxiliary = true; break;
      case DT_AUDIT: d.audit = true; break;
      case DT_DEPAUDIT: d.depaudit = true; break;
      case DT_REL:
      case DT_RELSZ:
      case DT_RELENT: d.rel = true; break;
      case DT_RELR:
      case DT_RELRSZ:
      case DT_RELRENT: d.relr = true; break;
      default: break;
    }
  }
}

// The string table, all inside the file.
struct Strings {
  const char *base = nullptr;
  uint64_t size = 0;
  // The NUL-terminated name at off, or null when it does not end inside
  // the table.
  const char *at(uint64_t off) const {
    if (off >= size) return nullptr;
    const void *nul = std::memchr(base + off, 0, size - off);
    return nul ? base + off : nullptr;
  }
};

// What the dynamic loader reads of the image while it maps the library and
// afterwards: the dynamic segment (the init and fini entries after the
// relocations, at exit, and the table addresses at every lookup), the
// symbol, string and hash tables (every lookup) and the relocation tables
// (applied in order, so a relocation could change one after it). No
// relocation may write into any of them: the checks here read the file's
// bytes, and what the loader reads must stay those bytes.
struct Span {
  uint64_t begin, end;
  bool dynamic;
};
using Spans = std::vector<Span>;

// The number of symbols the hash tables reach (the dynamic loader's lookups
// see only these): DT_HASH's chain count, and for DT_GNU_HASH the end of
// the chain of its highest bucket (every other chain ends at or before it).
bool hashed_symbols(const Image &img, const Dynamic &d, uint64_t &count, Spans &spans, std::string &why) {
  count = 0;
  if (!d.hash && !d.gnu_hash) {
    why = "no symbol hash table";
    return false;
  }
  if (d.hash) {
    uint32_t head[2];
    if (!img.read(d.hash_v, head)) {
      why = "the symbol hash table lies outside the file";
      return false;
    }
    const uint64_t nbucket = head[0], nchain = head[1];
    const uint8_t *p = nbucket && nchain <= kMaxSymbols ? img.view(d.hash_v + 8, (nbucket + nchain) * 4) : nullptr;
    if (!p) {
      why = "the symbol hash table is empty, too large or outside the file";
      return false;
    }
    for (uint64_t i = 0; i < nbucket + nchain; ++i) {
      uint32_t v;
      std::memcpy(&v, p + i * 4, 4);
      if (v >= nchain) {
        why = "the symbol hash table names a symbol outside it";
        return false;
      }
    }
    count = nchain;
    spans.push_back({d.hash_v, d.hash_v + 8 + (nbucket + nchain) * 4, false});
  }
  if (d.gnu_hash) {
    uint32_t head[4];
    if (!img.read(d.gnu_hash_v, head) || head[0] == 0 || head[2] == 0) {
      why = "the GNU hash table is empty or outside the file";
      return false;
    }
    const uint64_t nbucket = head[0], symoffset = head[1], bloom = head[2];
    const uint64_t buckets = d.gnu_hash_v + 16 + bloom * 8, chain = buckets + nbucket * 4;
    const uint8_t *p = img.view(d.gnu_hash_v + 16, bloom * 8 + nbucket * 4);
    if (!p) {
      why = "the GNU hash table lies outside the file";
      return false;
    }
    uint64_t top = 0;
    for (uint64_t i = 0; i < nbucket; ++i) {
      uint32_t b;
      std::memcpy(&b, p + bloom * 8 + i * 4, 4);
      if (b != 0 && b < symoffset) {
        why = "the GNU hash table names a symbol before its chains";
        return false;
      }
      top = std::max<uint64_t>(top, b);
    }
    uint64_t end = std::max<uint64_t>(symoffset, 1);
    if (top) {
      for (uint64_t i = top;; ++i) {
        uint32_t c;
        if (i >= kMaxSymbols || !img.read(chain + (i - symoffset) * 4, c)) {
          why = "a GNU hash chain has no end inside the file";
          return false;
        }
        if (c & 1) {
          end = i + 1;
          break;
        }
      }
    }
    count = std::max(count, end);
    spans.push_back({d.gnu_hash_v, chain + (end > symoffset ? (end - symoffset) * 4 : 0), false});
  }
  return true;
}

// The two relocation tables (DT_RELA and DT_JMPREL), as file bytes.
struct Relocations {
  struct Table {
    const uint8_t *at = nullptr;
    uint64_t v = 0, size = 0;
  } tables[2];
  uint64_t top_symbol = 0;  // one past the highest symbol index named
  template <typename F>
  void each(F f) const {
    for (const Table &t : tables)
      for (uint64_t off = 0; off < t.size; off += sizeof(Elf64_Rela)) {
        Elf64_Rela r;
        std::memcpy(&r, t.at + off, sizeof r);
        f(r);
      }
  }
};

bool read_relocations(const Image &img, const Dynamic &d, Relocations &out, std::string &why) {
  if (d.relaent && d.relaent_v != sizeof(Elf64_Rela)) {
    why = "unexpected relocation entry size";
    return false;
  }
  auto table = [&](bool present, uint64_t v, uint64_t size, Relocations::Table &t) {
    if (!present || size == 0) return true;
    t.at = size % sizeof(Elf64_Rela) == 0 && size <= kShardElfMaxFile ? img.view(v, size) : nullptr;
    if (!t.at) {
      why = "a relocation table lies outside the file";
      return false;
    }
    t.v = v;
    t.size = size;
    return true;
  };
  if (!table(d.rela, d.rela_v, d.relasz_v, out.tables[0]) || !table(d.jmprel, d.jmprel_v, d.pltrelsz_v, out.tables[1]))
    return false;
  out.each([&](const Elf64_Rela &r) {
    out.top_symbol = std::max<uint64_t>(out.top_symbol, uint64_t(ELF64_R_SYM(r.r_info)) + 1);
  });
  return true;
}

// The first thing the dynamic segment names that would run code or reach
// beyond the library; empty when none.
std::string dynamic_hazard(const Image &img, const Dynamic &d, const Strings &names, std::string &why) {
  const char *foreign = nullptr;  // the first needed library not allowed
  for (const uint64_t off : d.needed) {
    const char *name = names.at(off);
    if (!name) {
      why = "a needed library's name lies outside the string table";
      return {};
    }
    bool allowed = false;
    for (const char *ok : kAllowedNeeded) allowed = allowed || std::strcmp(name, ok) == 0;
    if (!allowed && !foreign) foreign = name;
  }
  if (img.stack_count == 0)
    return "it has no PT_GNU_STACK, so loading it would make the stack executable";
  if (img.stack_exec) return "it asks for an executable stack (PT_GNU_STACK with PF_X)";
  if (foreign) return std::string("it needs the library ") + foreign + ", which our compiler never links";
  if (d.rpath) return "it sets a library search path of its own (DT_RPATH)";
  if (d.runpath) return "it sets a library search path of its own (DT_RUNPATH)";
  if (d.filter) return "it names a filter library to load with it (DT_FILTER)";
  if (d.auxiliary) return "it names a filter library to load with it (DT_AUXILIARY)";
  if (d.audit) return "it names an audit library (DT_AUDIT)";
  if (d.depaudit) return "it names an audit library (DT_DEPAUDIT)";
  if (d.preinit_array || d.preinit_arraysz) return "it runs code of its own when loaded (DT_PREINIT_ARRAY)";
  if (d.init) return "it runs code of its own when loaded (DT_INIT)";
  if (d.init_array || d.init_arraysz) return "it runs code of its own when loaded (DT_INIT_ARRAY)";
  if (d.fini) return "it runs code of its own when the process ends (DT_FINI)";
  if (d.fini_array || d.fini_arraysz) return "it runs code of its own when the process ends (DT_FINI_ARRAY)";
  if (d.textrel) return "it patches its own code when loaded (DT_TEXTREL)";
  if (d.flags_v & DF_TEXTREL) return "it patches its own code when loaded (DF_TEXTREL in DT_FLAGS)";
  if (d.rel) return "it has relocations of a form our compilers never write (DT_REL)";
  if (d.relr) return "it has relocations of a form our compilers never write (DT_RELR)";
  if (d.pltrel && d.pltrel_v != DT_RELA) return "it has relocations of a form our compilers never write (DT_PLTREL)";
  return {};
}

std::string relocation_hazard(const Image &img, const Relocations &rel, const Spans &read_by_loader) {
  std::string hazard;
  rel.each([&](const Elf64_Rela &r) {
    if (!hazard.empty()) return;
    const uint32_t type = ELF64_R_TYPE(r.r_info);
    switch (type) {
      case R_X86_64_NONE: return;
      case R_X86_64_IRELATIVE: hazard = "it has an IRELATIVE relocation, whose resolver would run when loaded"; return;
      case R_X86_64_64:
      case R_X86_64_GLOB_DAT:
      case R_X86_64_JUMP_SLOT:
      case R_X86_64_RELATIVE:
      case R_X86_64_DTPMOD64:
      case R_X86_64_DTPOFF64:
      case R_X86_64_TPOFF64: break;
      default: hazard = "it has a relocation of type " + std::to_string(type) + ", which our compilers never write"; return;
    }
    if (!img.writable(r.r_offset, 8)) {
      hazard = "a relocation would write outside its writable segments";
      return;
    }
    for (const Span &s : read_by_loader)
      if (r.r_offset < s.end && r.r_offset + 8 > s.begin) {
        hazard = s.dynamic ? "a relocation would write into its dynamic section"
                           : "a relocation would write into the symbol, string, hash or relocation tables";
        return;
      }
  });
  return hazard;
}

// The dynamic symbols: exports, tag values and IFUNC symbols.
bool read_symbols(const Image &img, const Dynamic &d, const Strings &names, uint64_t count, ShardElfInfo &out,
                  std::string &why) {
  if (d.syment && d.syment_v != sizeof(Elf64_Sym)) {
    why = "unexpected symbol entry size";
    return false;
  }
  if (count > kMaxSymbols) {
    why = "too many symbols";
    return false;
  }
  const uint8_t *table = img.view(d.symtab_v, count * sizeof(Elf64_Sym));
  if (!table) {
    why = "the symbol table lies outside the file";
    return false;
  }
  for (uint64_t i = 1; i < count; ++i) {
    Elf64_Sym sym;
    std::memcpy(&sym, table + i * sizeof sym, sizeof sym);
    const unsigned bind = ELF64_ST_BIND(sym.st_info), type = ELF64_ST_TYPE(sym.st_info);
    const char *name = sym.st_name ? names.at(sym.st_name) : "";
    if (!name) {
      why = "a symbol's name lies outside the string table";
      return false;
    }
    if (type == STT_GNU_IFUNC && out.hazard.empty())
      out.hazard = std::string("it has an IFUNC symbol (") + (*name ? name : "unnamed") +
                   "), whose resolver would run when loaded";
    if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
    if ((type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) || !*name) continue;
    std::string n(name);
    if (n == "overlay_abi_tag" && sym.st_size >= 4)
      out.has_abi_tag = img.read(sym.st_value, out.abi_tag);
    else if (n == "overlay_pair_tag" && sym.st_size >= 8)
      out.has_pair_tag = img.read(sym.st_value, out.pair_tag);
    out.exports.push_back(std::move(n));
  }
  return true;
}

// .text and the unwind tables, for the frame rule of code without them; a
// section table that cannot be read leaves both unknown.
void read_sections(const Image &img, ShardElfInfo &out) {
  const Elf64_Ehdr &eh = img.eh;
  if (eh.e_shnum == 0 || eh.e_shoff > img.size) return;
  Elf64_Shdr names_sh{};
  const bool have_names = eh.e_shstrndx < eh.e_shnum &&
                          at(img.data, img.size, eh.e_shoff + uint64_t(eh.e_shstrndx) * sizeof names_sh, names_sh) &&
                          names_sh.sh_offset <= img.size && names_sh.sh_size <= img.size - names_sh.sh_offset;
  auto section_is = [&](const Elf64_Shdr &sh, const char *want) {
    if (!have_names || sh.sh_name >= names_sh.sh_size) return false;
    const size_t n = std::strlen(want);
    return names_sh.sh_size - sh.sh_name > n &&
           std::memcmp(img.data + names_sh.sh_offset + sh.sh_name, want, n + 1) == 0;
  };
  for (uint16_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    if (!at(img.data, img.size, eh.e_shoff + uint64_t(i) * sizeof sh, sh)) return;
    if (section_is(sh, ".text")) {
      out.text_addr = sh.sh_addr;
      out.text_size = sh.sh_size;
    } else if (section_is(sh, ".eh_frame") && sh.sh_size > 8) {
      out.has_unwind = true;
    }
  }
}

}  // namespace

bool ShardElfInfo::exports_function(const char *name) const {
  for (const std::string &e : exports)
    if (e == name) return true;
  return false;
}

bool shard_elf_read(const uint8_t *data, size_t size, ShardElfInfo &out, std::string &why) {
  out = ShardElfInfo{};
  Image img;
  img.data = data;
  img.size = size;
  if (!data || size > kShardElfMaxFile || !at(data, size, 0, img.eh) ||
      std::memcmp(img.eh.e_ident, ELFMAG, SELFMAG) != 0) {
    why = "not an ELF file";
    return false;
  }
  if (const char *refusal = header_refusal(img.eh)) {
    why = refusal;
    return false;
  }
  Dynamic d;
  if (!read_program_headers(img, why) || !read_dynamic(img, d, why)) return false;
  if (!d.symtab || !d.strtab || !d.strsz) {
    why = "no dynamic symbol table";
    return false;
  }
  Strings names;
  names.size = d.strsz_v;
  names.base = reinterpret_cast<const char *>(d.strsz_v <= kShardElfMaxFile ? img.view(d.strtab_v, d.strsz_v) : nullptr);
  if (!names.base) {
    why = "the string table lies outside the file";
    return false;
  }
  uint64_t count = 0;
  Relocations rel;
  Spans spans;
  if (!hashed_symbols(img, d, count, spans, why) || !read_relocations(img, d, rel, why)) return false;
  std::string hazard = dynamic_hazard(img, d, names, why);
  if (!why.empty()) return false;
  if (!read_symbols(img, d, names, std::max(count, rel.top_symbol), out, why)) return false;
  // The dynamic segment's hazards come first, then IFUNC symbols (found
  // while reading the symbols), then the relocations'.
  if (!hazard.empty()) out.hazard = std::move(hazard);
  if (out.hazard.empty()) {
    const uint64_t symbols = std::max(count, rel.top_symbol);
    spans.push_back({img.dynamic.p_vaddr, std::max(d.end, img.dynamic.p_vaddr + std::min(img.dynamic.p_memsz, kMaxAddress)), true});
    spans.push_back({d.symtab_v, d.symtab_v + symbols * sizeof(Elf64_Sym), false});
    spans.push_back({d.strtab_v, d.strtab_v + d.strsz_v, false});
    for (const Relocations::Table &t : rel.tables)
      if (t.size) spans.push_back({t.v, t.v + t.size, false});
    out.hazard = relocation_hazard(img, rel, spans);
  }
  if (img.in_headers) {
    out = ShardElfInfo{};
    why = "a table or tag lies in the ELF headers";
    return false;
  }
  read_sections(img, out);
  return true;
}

bool shard_elf_read_file(const char *path, ShardElfInfo &out, std::string &why, bool *unreadable) {
  out = ShardElfInfo{};
  if (unreadable) *unreadable = true;
  // Not blocking on open: a FIFO named like a library must not hold us up.
  const int fd = path ? open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) : -1;
  const int open_error = fd < 0 && path ? errno : 0;
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    why = "not a regular file";
    return false;
  }
  FILE *f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!f) {
    if (fd >= 0) close(fd);
    why = open_error ? std::strerror(open_error) : "cannot open the file";
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  bool big = false;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (bytes.size() + n > kShardElfMaxFile) {
      big = true;
      break;
    }
    bytes.insert(bytes.end(), buf, buf + n);
  }
  const bool err = std::ferror(f) != 0;
  std::fclose(f);
  if (err || big) {
    why = big ? "larger than 64 MiB" : "cannot read the file";
    return false;
  }
  if (unreadable) *unreadable = false;
  return shard_elf_read(bytes.data(), bytes.size(), out, why);
}

ShardElfVerdict shard_elf_verdict(const ShardElfInfo &info, bool manifest_has_pair, uint64_t manifest_pair) {
  if (!info.hazard.empty()) return ShardElfVerdict::Hazard;
  if (!info.has_abi_tag || info.abi_tag != SHARD_ABI) return ShardElfVerdict::AbiMismatch;
  if (manifest_has_pair != info.has_pair_tag || (manifest_has_pair && info.pair_tag != manifest_pair))
    return ShardElfVerdict::PairMismatch;
  return ShardElfVerdict::Trusted;
}

bool shard_elf_mark_stack_private(std::vector<uint8_t> &image, std::string &why) {
  Elf64_Ehdr eh;
  if (!at(image.data(), image.size(), 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
    why = "not an ELF file";
    return false;
  }
  if (const char *refusal = header_refusal(eh)) {
    why = refusal;
    return false;
  }
  const uint64_t table = uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr);
  if (eh.e_phoff > image.size() || table > image.size() - eh.e_phoff) {
    why = "program headers outside the file";
    return false;
  }
  bool has_stack = false;
  for (uint16_t i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    const uint64_t off = eh.e_phoff + uint64_t(i) * sizeof ph;
    std::memcpy(&ph, image.data() + off, sizeof ph);
    if (ph.p_type == PT_PHDR) {
      why = "its program headers are mapped (PT_PHDR) and cannot move";
      return false;
    }
    if (ph.p_type == PT_GNU_STACK) has_stack = true;
  }
  if (has_stack) {
    for (uint16_t i = 0; i < eh.e_phnum; ++i) {
      Elf64_Phdr ph;
      const uint64_t off = eh.e_phoff + uint64_t(i) * sizeof ph;
      std::memcpy(&ph, image.data() + off, sizeof ph);
      if (ph.p_type != PT_GNU_STACK) continue;
      ph.p_flags &= ~static_cast<Elf64_Word>(PF_X);
      std::memcpy(image.data() + off, &ph, sizeof ph);
    }
    return true;
  }
  if (eh.e_phnum >= PN_XNUM - 1 || image.size() + table + 2 * sizeof(Elf64_Phdr) > kShardElfMaxFile) {
    why = "no room for another program header";
    return false;
  }
  // The loader reads program headers from the file wherever they lie and
  // keeps its own copy when no segment maps them.
  const size_t moved = (image.size() + 7) & ~size_t(7);
  std::vector<uint8_t> phdrs(image.begin() + static_cast<std::ptrdiff_t>(eh.e_phoff),
                             image.begin() + static_cast<std::ptrdiff_t>(eh.e_phoff + table));
  Elf64_Phdr stack{};
  stack.p_type = PT_GNU_STACK;
  stack.p_flags = PF_R | PF_W;
  stack.p_align = 16;
  const uint8_t *s = reinterpret_cast<const uint8_t *>(&stack);
  phdrs.insert(phdrs.end(), s, s + sizeof stack);
  image.resize(moved, 0);
  image.insert(image.end(), phdrs.begin(), phdrs.end());
  eh.e_phoff = moved;
  ++eh.e_phnum;
  std::memcpy(image.data(), &eh, sizeof eh);
  return true;
}

}  // namespace qv::dyncode
