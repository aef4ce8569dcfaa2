// Fuzz target: a shard library's ELF file as the loader judges it before
// mapping it (program headers, dynamic segment, symbol and hash tables,
// relocations) over arbitrary bytes. Every read stays inside the input (the
// sanitizers see to it), and:
// - a refusal says why; what is accepted names only non-empty exports, and a
//   trusted verdict has no hazard and the shard ABI;
// - bytes appended after the end change nothing of an accepted image (the
//   reader reads only where the image points);
// - giving an accepted image a non-executable stack (as the shard compiler
//   does for tcc) keeps it accepted with the same exports, tags and any
//   hazard other than the stack's, and a second marking changes no byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dyncode/formats/shard_elf.h"
#include "dyncode/formats/shard_manifest.h"

namespace shard_elf_fuzz {

using qv::dyncode::ShardElfInfo;

bool same_facts(const ShardElfInfo &a, const ShardElfInfo &b) {
  return a.exports == b.exports && a.has_abi_tag == b.has_abi_tag && a.abi_tag == b.abi_tag &&
         a.has_pair_tag == b.has_pair_tag && a.pair_tag == b.pair_tag;
}

bool stack_hazard(const std::string &h) {
  return h.rfind("it has no PT_GNU_STACK,", 0) == 0 || h.rfind("it asks for an executable stack", 0) == 0;
}

}  // namespace shard_elf_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace shard_elf_fuzz;
  ShardElfInfo info;
  std::string why;
  if (!qv::dyncode::shard_elf_read(data, size, info, why)) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  if (!why.empty()) __builtin_trap();
  for (const std::string &e : info.exports)
    if (e.empty()) __builtin_trap();
  if (qv::dyncode::shard_elf_verdict(info, info.has_pair_tag, info.pair_tag) == qv::dyncode::ShardElfVerdict::Trusted &&
      (!info.hazard.empty() || !info.has_abi_tag || info.abi_tag != SHARD_ABI))
    __builtin_trap();

  if (size + 64 <= qv::dyncode::kShardElfMaxFile) {
    std::vector<uint8_t> longer(data, data + size);
    longer.insert(longer.end(), 64, 0xCC);
    ShardElfInfo again;
    if (!qv::dyncode::shard_elf_read(longer.data(), longer.size(), again, why) || !same_facts(info, again) ||
        again.hazard != info.hazard)
      __builtin_trap();
  }

  std::vector<uint8_t> marked(data, data + size);
  if (qv::dyncode::shard_elf_mark_stack_private(marked, why)) {
    ShardElfInfo m;
    if (!qv::dyncode::shard_elf_read(marked.data(), marked.size(), m, why) || !same_facts(info, m) ||
        stack_hazard(m.hazard) || (!stack_hazard(info.hazard) && m.hazard != info.hazard))
      __builtin_trap();
    std::vector<uint8_t> twice = marked;
    if (!qv::dyncode::shard_elf_mark_stack_private(twice, why) || twice != marked) __builtin_trap();
  }
  return 0;
}
