// Fuzz target: the machine snapshot loader over arbitrary bytes, on the
// real machine (runtime, GPU, GTE, devices, serial port; booted, not run).
// Whatever it is given, a load either succeeds or leaves the machine
// exactly as it was: a raw snapshot taken after a refusal equals the one
// taken before.
//
// The first byte picks how the rest is read:
// - 0: the rest is a whole snapshot file;
// - 1: the rest is a stream of sections behind a header this machine
//   accepts (byte 1 picks version 7, 8 or 9, byte 2 the section count);
// - 2: the rest is a list of 5-byte edits {u32 offset, u8 value} applied to
//   a valid compressed snapshot of another machine state, then cut to the
//   length of the edit list's first offset when byte 1 is odd.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_timers.h"
#include "state/snapshot/boot_state.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

using qv_fuzz::g_cpu;
using qv_fuzz::kEntryPc;

std::vector<uint8_t> g_reference;  // raw snapshot of the machine every input starts from
std::vector<uint8_t> g_other;      // compressed snapshot of a different state

const std::vector<uint8_t> &take_raw() { return qv_fuzz::raw_snapshot(); }

std::vector<uint8_t> take_compressed() {
  uint8_t *data = nullptr;
  size_t size = 0;
  if (!boot_state_save_buffer(&g_cpu, memory_get_bios_checksum(), kEntryPc, &data, &size)) __builtin_trap();
  std::vector<uint8_t> out(data, data + size);
  std::free(data);
  return out;
}

void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void boot() { qv_fuzz::boot_machine(); }

std::vector<uint8_t> accepted_header(const uint8_t *data, size_t size) {
  std::vector<uint8_t> out(BOOT_STATE_HEADER_BYTES);
  const uint32_t version = 7 + (size > 0 ? data[0] % 3 : 2);
  const uint32_t count = size > 1 ? data[1] : 19;
  const uint32_t words[9] = {BOOT_STATE_MAGIC,        version,         memory_get_bios_checksum(),
                             kEntryPc,                BOOT_STATE_CODEGEN_HASH, BOOT_STATE_ABI_TAG,
                             BOOT_STATE_CODEGEN_VERSION, count,        boot_state_layout_cookie()};
  for (int i = 0; i < 9; ++i) put32(out.data() + 4 * i, words[i]);
  if (size > 2) out.insert(out.end(), data + 2, data + size);
  return out;
}

std::vector<uint8_t> edited_snapshot(const uint8_t *data, size_t size) {
  std::vector<uint8_t> out = g_other;
  const bool cut = size > 0 && (data[0] & 1);
  if (size > 0) ++data, --size;
  size_t cut_at = out.size();
  for (size_t i = 0; i + 5 <= size; i += 5) {
    uint32_t offset;
    std::memcpy(&offset, data + i, 4);
    if (i == 0) cut_at = offset % (out.size() + 1);
    out[offset % out.size()] = data[i + 4];
  }
  if (cut) out.resize(cut_at);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  boot();
  // Another state: RAM, VRAM, registers and a device touched.
  std::memset(memory_get_ram_ptr() + 0x10000, 0xA5, 4096);
  for (int x = 0; x < 64; ++x) gr_vram_write(x, 100, uint16_t(0x1234 + x));
  g_cpu.gpr[8] = 0xDEADBEEF;
  g_cpu.cop2_data[30] = 0x1234;
  timers_write(0x1F801104, 0x0158);
  g_other = take_compressed();
  boot();
  g_reference = take_raw();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> snapshot;
  switch (data[0] % 3) {
    case 0: snapshot.assign(data + 1, data + size); break;
    case 1: snapshot = accepted_header(data + 1, size - 1); break;
    default: snapshot = edited_snapshot(data + 1, size - 1); break;
  }
  const int loaded =
      boot_state_load_buffer(snapshot.data(), snapshot.size(), memory_get_bios_checksum(), kEntryPc, &g_cpu);
  if (!loaded) {
    if (take_raw() != g_reference) __builtin_trap();  // a refusal changed the machine
    return 0;
  }
  // Back to the starting machine for the next input.
  if (!boot_state_load_buffer(g_reference.data(), g_reference.size(), memory_get_bios_checksum(), kEntryPc, &g_cpu))
    __builtin_trap();
  psx_cycles_resync_after_restore(&g_cpu);
  if (take_raw() != g_reference) __builtin_trap();
  return 0;
}
