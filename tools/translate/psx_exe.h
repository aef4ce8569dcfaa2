// tools/translate/psx_exe.h — the PS-X EXE container: a 2048-byte header
// followed by the payload that is loaded at the text address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::translate {

constexpr uint32_t kPsxExeHeaderSize = 2048;

struct PsxExe {
  uint32_t pc = 0;         // initial pc (0x10)
  uint32_t gp = 0;         // initial gp (0x14)
  uint32_t text_addr = 0;  // load address of the payload (0x18)
  uint32_t bss_addr = 0;   // (0x28)
  uint32_t bss_size = 0;   // (0x2C)
  uint32_t sp_base = 0;    // initial sp; 0 keeps the loader's default (0x30)
  uint32_t sp_offset = 0;  // (0x34)
  std::vector<uint8_t> payload;  // text size (0x1C) = payload size, a multiple of 2048
};

// Header plus payload padded with zeros to a multiple of 2048 bytes.
std::vector<uint8_t> write_psx_exe(const PsxExe &exe);

// Parses a PS-X EXE image. Refuses a bad magic, a text size that is not a
// multiple of 2048 or a payload shorter than the header says.
bool parse_psx_exe(const std::vector<uint8_t> &file, PsxExe &out, std::string &error);

}  // namespace qv::translate
