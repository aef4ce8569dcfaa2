// tools/translate/psx_mkexe_main.cpp — psx-mkexe: wraps the flat payload of
// one of our own MIPS programs (objcopy -O binary) in a PS-X EXE header
// filled from its ELF file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diag/log.h"
#include "platform/runtime_paths.h"
#include "tools/translate/elf32.h"
#include "tools/translate/file_io.h"
#include "tools/translate/psx_exe.h"

namespace {

// Reads the command line, takes addresses from the ELF file and the bytes from the flat payload,
// and hands both to write_psx_exe as one PsxExe. The output is written last, so an earlier error
// leaves no new file. Bad arguments exit with 2, and failures to read, use or write a file with 1.
const char kUsage[] = "usage: psx-mkexe --elf FILE.elf --payload FILE.bin --out FILE.exe [--sp ADDRESS]\n";

int bad_args(const std::string &why) {
  psx_log("psx-mkexe: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  using namespace qv::translate;
  std::string elf_path, payload_path, out_path, sp;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Every option takes a value, so one pointer to its string is enough; a repeated option
    // overwrites the earlier value.
    std::string *dst = a == "--elf" ? &elf_path : a == "--payload" ? &payload_path : a == "--out" ? &out_path
                     : a == "--sp" ? &sp : nullptr;
    if (!dst) return bad_args("unknown argument '" + a + "'");
    if (i + 1 >= argc) return bad_args(a + " needs a value");
    *dst = argv[++i];
  }
  if (elf_path.empty() || payload_path.empty() || out_path.empty()) return bad_args("--elf, --payload and --out are required");

  std::string err;
  ElfFile elf;
  if (!read_elf32(elf_path, elf, err)) {
    psx_log("psx-mkexe: %s\n", err.c_str());
    return 1;
  }
  PsxExe exe;
  if (!read_file(payload_path, exe.payload, err)) {
    psx_log("psx-mkexe: %s\n", err.c_str());
    return 1;
  }
  bool have_text = false;
  // The load address is the lowest physical address among segments with file bytes, so a segment
  // holding only zeroed data cannot lower it. have_text is needed because 0 is also a possible
  // address.
  for (const ElfSegment &s : elf.segments)
    if (s.filesz && (!have_text || s.paddr < exe.text_addr)) {
      exe.text_addr = s.paddr;
      have_text = true;
    }
  if (!have_text) {
    psx_log("psx-mkexe: %s: the program has no loadable bytes\n", elf_path.c_str());
    return 1;
  }
  exe.pc = elf.entry;
  if (const ElfSymbol *gp = elf.find("_gp")) exe.gp = gp->value;
  const ElfSymbol *bss_lo = elf.find("__bss_start"), *bss_hi = elf.find("_end");
  // Without both symbols, or with an empty range, the bss fields stay 0.
  if (bss_lo && bss_hi && bss_hi->value > bss_lo->value) {
    exe.bss_addr = bss_lo->value;
    exe.bss_size = bss_hi->value - bss_lo->value;
  }
  if (!sp.empty()) {
    char *end = nullptr;
    // Base 0 accepts 0x801FFF00 as well as decimal; a leading 0 alone means octal.
    const unsigned long v = std::strtoul(sp.c_str(), &end, 0);
    if (!end || *end || v > 0xFFFFFFFFul) return bad_args("--sp must be an address");
    exe.sp_base = static_cast<uint32_t>(v);
  }
  const std::vector<uint8_t> bytes = write_psx_exe(exe);
  std::string why;
  if (!psx::atomic_write_file(out_path, bytes.data(), bytes.size(), &why)) {
    psx_log("psx-mkexe: %s: cannot write the file (%s)\n", out_path.c_str(), why.c_str());
    return 1;
  }
  return 0;
}
