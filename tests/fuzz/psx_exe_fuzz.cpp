// Fuzz target: the PS-X EXE parsers over arbitrary bytes — the loader's
// (config/ps1_exe_parser) with the analysis bound a game.toml may set, and
// the translator's (tools/translate/psx_exe).
//
// What the loader accepts is consistent: it validates again, its payload is
// the header's text size, its guard bytes leave an instruction, and its
// text lies in the 8 MiB RAM window; a bound it accepts keeps the entry
// point inside the text. The translator's parser round-trips what it
// accepts through its writer.
//
// The last four bytes of an input of more than 2052 bytes are also read as
// the analysis bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/ps1_exe_parser.h"
#include "tools/translate/psx_exe.h"

namespace {

void check_loader(const std::vector<uint8_t> &bytes, uint32_t bound) {
  std::string error;
  std::optional<Quorvalen::PS1Executable> exe = Quorvalen::PS1ExeParser::parse_buffer(bytes, error);
  if (!exe) return;
  const Quorvalen::PS1ExeHeader &h = exe->header;
  if (!exe->validate(error)) __builtin_trap();
  if (exe->payload.size() != h.text_size || bytes.size() != Quorvalen::kPs1ExeHeaderBytes + h.text_size)
    __builtin_trap();
  if ((h.load_address & 0x1FFFFFFFu) + uint64_t{h.text_size} > 0x800000u) __builtin_trap();
  if (exe->analysis_guard_bytes && uint64_t{exe->analysis_guard_bytes} + 4 > h.text_size) __builtin_trap();
  if (!Quorvalen::apply_static_analysis_bound(*exe, bound, error)) return;
  const uint32_t l = exe->header.load_address, e = exe->header.entry_pc;
  if (e < l || uint64_t{e} >= uint64_t{l} + std::min(bound, exe->header.text_size)) __builtin_trap();
  if (exe->payload.size() != exe->header.text_size) __builtin_trap();
}

void check_translator(const std::vector<uint8_t> &bytes) {
  qv::translate::PsxExe exe;
  std::string error;
  if (!qv::translate::parse_psx_exe(bytes, exe, error)) return;
  qv::translate::PsxExe back;
  if (!qv::translate::parse_psx_exe(qv::translate::write_psx_exe(exe), back, error)) __builtin_trap();
  if (back.payload != exe.payload || back.pc != exe.pc || back.text_addr != exe.text_addr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  uint32_t bound = 0;
  if (size > Quorvalen::kPs1ExeMinimumBytes) std::memcpy(&bound, data + size - 4, 4);
  check_loader(bytes, bound);
  check_translator(bytes);
  return 0;
}
