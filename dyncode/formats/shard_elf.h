/* dyncode/formats/shard_elf.h — a shard library read as a file, before anything of
 * it is loaded, the way the dynamic loader will read it: through its program
 * headers and its dynamic segment (section headers only for the .text range
 * the frame rule needs). It yields the exports the loader looks up (the
 * "func_" entries), the values of the two tag exports our shard compiler
 * writes (overlay_abi_tag, overlay_pair_tag), and whether mapping it would
 * run code of its own or change the process: the first such thing found is
 * named in one clause (the hazard).
 *
 * What counts as a hazard: a DT_NEEDED library other than the C library and
 * libm, a library search path of its own (which would make those two names
 * mean other files), filter or audit libraries, DT_INIT, DT_FINI (run at
 * exit) and any entry of DT_PREINIT_ARRAY, DT_INIT_ARRAY or DT_FINI_ARRAY or
 * their sizes, whatever it holds, STT_GNU_IFUNC symbols and
 * R_X86_64_IRELATIVE relocations (resolvers run while mapping), text
 * relocations, an executable stack (PT_GNU_STACK with PF_X, or none at all,
 * which the loader takes as executable), relocation forms or types our
 * compilers never write, relocations that would write outside the library's
 * own writable segments, and relocations that would write into what the
 * dynamic loader reads after them: the dynamic section (an empty fini array
 * given a size at load time would run at exit) and the symbol, string, hash
 * and relocation tables.
 *
 * Only 64-bit little-endian x86-64 shared objects of at most 64 MiB are read;
 * every offset is checked against the file and every address against the
 * segment that maps it. */
#ifndef QV_DYNCODE_SHARD_ELF_H
#define QV_DYNCODE_SHARD_ELF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <string>
#include <vector>

namespace qv::dyncode {

constexpr size_t kShardElfMaxFile = 64u << 20;

struct ShardElfInfo {
  std::vector<std::string> exports;  // defined global functions and objects of the dynamic symbol table
  bool has_abi_tag = false;
  uint32_t abi_tag = 0;
  bool has_pair_tag = false;
  uint64_t pair_tag = 0;
  // Empty when mapping the library runs nothing of it and changes nothing
  // beyond its own pages; else one clause naming what would, for example
  // "it runs code of its own when loaded (DT_INIT_ARRAY)".
  std::string hazard;
  bool has_unwind = false;                // an .eh_frame with entries
  uint64_t text_addr = 0, text_size = 0;  // the .text section (image-relative)
  bool exports_function(const char *name) const;
};

// Reads an image held in memory; false with one clause in why when it is no
// shard library that can be read (a hazard is no failure: see info.hazard).
bool shard_elf_read(const uint8_t *data, size_t size, ShardElfInfo &out, std::string &why);
// The same for a file, opened only when it is a regular one and without
// waiting; *unreadable (when given) tells a file that could not be read
// from one that was read and is no shard library.
bool shard_elf_read_file(const char *path, ShardElfInfo &out, std::string &why, bool *unreadable = nullptr);

// The checks every shard passes before it is loaded, in this order: no
// hazard (mapping runs none of its code), an overlay_abi_tag holding the
// shard ABI, and with a manifest pair id an overlay_pair_tag equal to it
// (none without one). The exports the loader needs are looked up after.
enum class ShardElfVerdict { Trusted, Hazard, AbiMismatch, PairMismatch };
ShardElfVerdict shard_elf_verdict(const ShardElfInfo &info, bool manifest_has_pair, uint64_t manifest_pair);

// Gives a library a non-executable stack: clears PF_X of its PT_GNU_STACK,
// or, when it has none (tcc writes none), appends a copy of its program
// header table with one added at the end of the file. false with one clause
// in why when the image cannot be changed so (then it is left as it was).
bool shard_elf_mark_stack_private(std::vector<uint8_t> &image, std::string &why);

}  // namespace qv::dyncode
#endif
#endif
