/* dyncode/shard_elf.h — a shard library read as a file, before anything of
 * it is loaded: the ELF dynamic symbol table (the exports the loader looks
 * up, the "func_" entries), the values of the two tag exports our shard
 * compiler writes (overlay_abi_tag, overlay_pair_tag), and whether loading
 * it would run code of its own (initialisers).
 *
 * Only 64-bit little-endian x86-64 shared objects of at most 64 MiB are read;
 * every offset is checked against the file. */
#ifndef QV_DYNCODE_SHARD_ELF_H
#define QV_DYNCODE_SHARD_ELF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <string>
#include <vector>

namespace qv::dyncode {

struct ShardElfInfo {
  std::vector<std::string> exports;  // defined global functions and objects
  bool has_abi_tag = false;
  uint32_t abi_tag = 0;
  bool has_pair_tag = false;
  uint64_t pair_tag = 0;
  bool has_initialisers = false;     // DT_INIT, DT_INIT_ARRAY or DT_PREINIT_ARRAY with entries
  bool has_unwind = false;           // an .eh_frame with entries
  uint64_t text_addr = 0, text_size = 0;  // the .text section (image-relative)
  bool exports_function(const char *name) const;
};

// Reads an image held in memory; false with one sentence in why.
bool shard_elf_read(const uint8_t *data, size_t size, ShardElfInfo &out, std::string &why);
bool shard_elf_read_file(const char *path, ShardElfInfo &out, std::string &why);

// The checks every shard passes before it is loaded, in this order: no
// initialisers (loading runs none of its code), an overlay_abi_tag holding
// the shard ABI, and with a manifest pair id an overlay_pair_tag equal to it
// (none without one). The exports the loader needs are looked up after.
enum class ShardElfVerdict { Trusted, Initialisers, AbiMismatch, PairMismatch };
ShardElfVerdict shard_elf_verdict(const ShardElfInfo &info, bool manifest_has_pair, uint64_t manifest_pair);

}  // namespace qv::dyncode
#endif
#endif
