// tools/translate/psx_exe.cpp
#include "tools/translate/psx_exe.h"

#include <cstring>

namespace qv::translate {

namespace {
// Builds and reads PS-X EXE images in memory. Both directions pass header words through put32 and
// get32, which work byte by byte from the lowest, so the host's byte order does not matter.
// Neither checks bounds: the writer allocates the whole image first, and the parser checks the
// file size first.
void put32(std::vector<uint8_t> &d, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t> &d, size_t off) {
  return uint32_t(d[off]) | (uint32_t(d[off + 1]) << 8) | (uint32_t(d[off + 2]) << 16) |
         (uint32_t(d[off + 3]) << 24);
}
}  // namespace

std::vector<uint8_t> write_psx_exe(const PsxExe &exe) {
  // Rounds up to whole 2048-byte blocks: 1 byte gives 2048, 2049 give 4096, and an empty payload
  // stays 0.
  const size_t text_size = (exe.payload.size() + kPsxExeHeaderSize - 1) / kPsxExeHeaderSize * kPsxExeHeaderSize;
  std::vector<uint8_t> out(kPsxExeHeaderSize + text_size, 0);
  std::memcpy(out.data(), "PS-X EXE", 8);
  put32(out, 0x10, exe.pc);
  put32(out, 0x14, exe.gp);
  put32(out, 0x18, exe.text_addr);
  put32(out, 0x1C, static_cast<uint32_t>(text_size));
  put32(out, 0x28, exe.bss_addr);
  put32(out, 0x2C, exe.bss_size);
  put32(out, 0x30, exe.sp_base);
  put32(out, 0x34, exe.sp_offset);
  static const char kMarker[] = "Quorvalen guest program";
  std::memcpy(out.data() + 0x4C, kMarker, sizeof kMarker - 1);
  if (!exe.payload.empty())
    std::memcpy(out.data() + kPsxExeHeaderSize, exe.payload.data(), exe.payload.size());
  return out;
}

bool parse_psx_exe(const std::vector<uint8_t> &file, PsxExe &out, std::string &error) {
  // Resetting first means a refused file leaves default values, not those of an earlier parse.
  out = PsxExe{};
  if (file.size() < kPsxExeHeaderSize || std::memcmp(file.data(), "PS-X EXE", 8) != 0) {
    error = "not a PS-X EXE (no \"PS-X EXE\" header)";
    return false;
  }
  const uint32_t text_size = get32(file, 0x1C);
  if (text_size % kPsxExeHeaderSize != 0) {
    error = "the PS-X EXE text size is not a multiple of 2048 bytes";
    return false;
  }
  // Subtracting is sound after the size check above; adding the header to text_size could wrap in
  // 32 bits.
  if (text_size > file.size() - kPsxExeHeaderSize) {
    error = "the PS-X EXE is shorter than its header says";
    return false;
  }
  out.pc = get32(file, 0x10);
  out.gp = get32(file, 0x14);
  out.text_addr = get32(file, 0x18);
  out.bss_addr = get32(file, 0x28);
  out.bss_size = get32(file, 0x2C);
  out.sp_base = get32(file, 0x30);
  out.sp_offset = get32(file, 0x34);
  // Bytes beyond the stated text size are ignored.
  out.payload.assign(file.begin() + kPsxExeHeaderSize, file.begin() + kPsxExeHeaderSize + text_size);
  return true;
}

}  // namespace qv::translate
