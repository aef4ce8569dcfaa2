// state/snapshot/boot_state_internal.h — what the snapshot's writer, checker and
// loader share: byte order helpers, the layout-cookie constants and the raw
// writer's VRAM mirror. Not for use outside state/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "state/snapshot/boot_state.h"

namespace qv::state {

inline uint32_t get_u32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t get_u64(const uint8_t *p) { return uint64_t(get_u32(p)) | uint64_t(get_u32(p + 4)) << 32; }
inline void put_u32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void put_u64(uint8_t *p, uint64_t v) {
  put_u32(p, uint32_t(v));
  put_u32(p + 4, uint32_t(v >> 32));
}

// Mixed into the memory-layout cookie. The large-RAM constant is non-zero so
// that a snapshot of the other main-RAM size is told apart from another mod
// memory layout; the format constant keeps a cookie of 0 meaning nothing.
constexpr uint32_t kLargeRamCookie = 0x8D3B1E57u;
constexpr uint32_t kFormatCookie = 0x51A7E0C9u;

constexpr uint32_t kVramWidth = 1024, kVramHeight = 512;
constexpr size_t kVramRowBytes = kVramWidth * 2;

// The raw writer's copy of VRAM as of its last snapshot or load. Together
// with the GPU's dirty rows it always describes the current VRAM, so
// consecutive raw snapshots copy only the rows the guest changed.
struct VramMirror {
  uint16_t pixels[kVramWidth * kVramHeight];
  bool valid = false;
  uint32_t last_dirty_rows = kVramHeight;  // 512: everything
  bool last_incremental = false;
};
VramMirror &vram_mirror();

// The one-shot boot capture. The trigger is registered with the console
// core by every program, and most never arm a capture: it reaches the writer
// through save, which arming sets (boot_state_set_capture in
// boot_state_write.cpp), so only a program that arms a capture links the
// writer through it.
struct BootCapture {
  std::string path;  // empty: none armed
  uint32_t bios_checksum = 0, entry_pc = 0;
  int (*save)(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, const char *path) = nullptr;
};
BootCapture &boot_capture();

// Milliseconds between two monotonic readings.
double elapsed_ms(uint64_t from_ns, uint64_t to_ns);
uint64_t now_ns();

}  // namespace qv::state
