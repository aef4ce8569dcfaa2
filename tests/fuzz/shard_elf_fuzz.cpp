// Fuzz target: a shard library's ELF file (the dynamic symbol table, the
// tag values and the initialisers) over arbitrary bytes. Every read stays
// inside the input (the sanitizers see to it); what the reader accepts names
// only non-empty exports, and a trusted verdict means no initialisers and
// the shard ABI.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dyncode/shard_elf.h"
#include "dyncode/shard_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qv::dyncode::ShardElfInfo info;
  std::string why;
  if (!qv::dyncode::shard_elf_read(data, size, info, why)) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  for (const std::string &e : info.exports)
    if (e.empty()) __builtin_trap();
  if (qv::dyncode::shard_elf_verdict(info, info.has_pair_tag, info.pair_tag) == qv::dyncode::ShardElfVerdict::Trusted &&
      (info.has_initialisers || !info.has_abi_tag || info.abi_tag != SHARD_ABI))
    __builtin_trap();
  return 0;
}
