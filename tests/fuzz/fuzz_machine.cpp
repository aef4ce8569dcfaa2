// tests/fuzz/fuzz_machine.cpp — see fuzz_machine.h.
#include "tests/fuzz/fuzz_machine.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_memory.h"
#include "state/snapshot/boot_state.h"
#include "tests/support/headless_boot.h"

namespace qv_fuzz {

// Boots a machine into g_cpu, saves it to memory and loads it back. Saving and loading pass the
// same BIOS checksum and entry address, and a failure of either traps.
CPUState g_cpu;

namespace {

constexpr size_t kRawCapacity = 16u << 20;  // above any raw snapshot of a 2 MiB machine

// The built-in BIOS image beside the build's programs (build/bin/bios).
std::string rom_path() {
  char self[4096];
  // readlink writes no terminator, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "openbios.bin";
  std::string dir(self, size_t(n));
  // Drops the program's name: /b/fuzz/t gives /b/fuzz/../bin/bios/openbios.bin.
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/../bin/bios/openbios.bin";
}

}  // namespace

void boot_machine() { qv_test::boot_headless_machine(rom_path().c_str(), g_cpu); }

const std::vector<uint8_t> &raw_snapshot() {
  // The next call overwrites this vector, so a caller keeping an earlier snapshot must copy it.
  static std::vector<uint8_t> out;
  static uint8_t *buffer = static_cast<uint8_t *>(std::malloc(kRawCapacity));
  BootStateWriter w{};
  w.buffer = buffer;
  w.capacity = kRawCapacity;
  w.raw = 1;
  // A writer that ends up with another buffer traps as well, since the bytes are copied from this
  // one.
  if (!buffer || !boot_state_save_to(&w, &g_cpu, memory_get_bios_checksum(), kEntryPc) || w.buffer != buffer)
    __builtin_trap();
  out.assign(buffer, buffer + w.written);
  return out;
}

void restore_raw(const std::vector<uint8_t> &raw) {
  if (!boot_state_load_buffer(raw.data(), raw.size(), memory_get_bios_checksum(), kEntryPc, &g_cpu))
    __builtin_trap();
  psx_cycles_resync_after_restore(&g_cpu);
}

}  // namespace qv_fuzz
