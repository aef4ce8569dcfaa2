// quorvalen-boot-runner (test only): quorvalen-game's whole road with one
// guest program linked in. When the built-in BIOS calls its shell, the
// program named by QV_RUNNER_EXE is loaded as a fast boot would load it
// (payload, bss cleared, pc, gp and sp from the header) and started in the
// shell's place; when it reaches the BIOS's exit routine, the guest's dispatch
// ends there. Everything between is the program's own boot, run and shutdown.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/boot/program_main.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_overrides.h"

namespace {

constexpr uint32_t kExeHeaderBytes = 2048;
std::vector<uint8_t> s_exe;

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Address of a "key=0x..." line of the BIOS layout description.
uint32_t layout_address(const char *key) {
  std::ifstream in(QV_OPENBIOS_LAYOUT);
  std::string line;
  const std::string prefix = std::string(key) + "=";
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::strtoul(line.c_str() + prefix.size(), nullptr, 0);
  return 0;
}

// In place of the shell: the program's payload into RAM, bss cleared, and
// execution goes on at its entry (an override continues at ra).
int start_program(CPUState *cpu) {
  const uint8_t *h = s_exe.data();
  const uint32_t pc = le32(h + 0x10), gp = le32(h + 0x14), t_addr = le32(h + 0x18), t_size = le32(h + 0x1C);
  const uint32_t b_addr = le32(h + 0x28), b_size = le32(h + 0x2C), s_addr = le32(h + 0x30), s_size = le32(h + 0x34);
  uint8_t *ram = memory_get_ram_ptr();
  const uint32_t ram_bytes = memory_get_ram_bytes();
  for (uint32_t i = 0; i < t_size && kExeHeaderBytes + i < s_exe.size(); ++i)
    ram[((t_addr & 0x1FFFFFFFu) + i) % ram_bytes] = s_exe[kExeHeaderBytes + i];
  for (uint32_t i = 0; i < b_size; ++i) ram[((b_addr & 0x1FFFFFFFu) + i) % ram_bytes] = 0;
  cpu->gpr[28] = gp;
  if (s_addr) cpu->gpr[29] = cpu->gpr[30] = s_addr + s_size;
  cpu->gpr[31] = pc;
  std::printf("runner: started %s at 0x%08X\n", std::getenv("QV_RUNNER_EXE"), pc);
  return 1;
}

// The BIOS's exit routine: the guest's dispatch ends (pc 0).
int end_program(CPUState *cpu) {
  std::printf("runner: guest exit status %d\n", static_cast<int>(cpu->gpr[4]));
  cpu->gpr[31] = 0;
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  const char *exe = std::getenv("QV_RUNNER_EXE");
  if (!exe) {
    std::fprintf(stderr, "runner: QV_RUNNER_EXE names no program\n");
    return 2;
  }
  std::ifstream in(exe, std::ios::binary);
  s_exe.assign(std::istreambuf_iterator<char>(in), {});
  if (s_exe.size() <= kExeHeaderBytes || std::memcmp(s_exe.data(), "PS-X EXE", 8) != 0) {
    std::fprintf(stderr, "runner: %s is not a PS-X EXE\n", exe);
    return 2;
  }
  const uint32_t shell = layout_address("shell_entry"), exit_routine = layout_address("exit");
  if (!shell || !exit_routine) {
    std::fprintf(stderr, "runner: the BIOS layout names no shell entry or exit routine\n");
    return 2;
  }
  func_override_add("runner.start_program", shell, start_program, 0);
  func_override_add("runner.end_program", exit_routine, end_program, 0);
  return quorvalen_main(argc, argv);
}
