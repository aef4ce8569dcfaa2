// dyncode/interp/interp_internal.h — what the interpreter shares with the
// parts above it in this library that run it (the dirty-RAM dispatch,
// precise slicing, the load/store shadow and the calls of interpreted code):
// the RAM index of an address, the plausibility test of a word and the
// scope guard of a global.
#pragma once

#include <cstdint>

#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_host.h"  // the host's frame counter stamps the diagnostics records

namespace qv::dyncode {

constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kKernelRamEnd = 0x10000u;  // the kernel's low RAM: physical 0..0xFFFF

// The RAM index of a guest address: main RAM and its mirrors fold onto one
// copy; scratchpad and BIOS ROM keep their physical address.
inline uint32_t ram_index(uint32_t addr, uint32_t ram_mask) {
  const uint32_t p = addr & kPhysMask;
  return (p & 0x1F800000u) ? p : (p & ram_mask);
}

// Whether a word looks like an instruction the interpreter can run (the
// plausibility test of clean RAM and of inline calls).
bool looks_decodable(uint32_t word);

// Puts a global back when the scope ends, also when a scheduler or exception
// escape (a C++ exception, runtime/include/psx_escape.h) abandons the frame:
// the nesting flags of interpreted and compiled code must not outlive it.
template <typename T>
class Restore {
 public:
  explicit Restore(T &ref) : ref_(ref), saved_(ref) {}
  ~Restore() { ref_ = saved_; }
  Restore(const Restore &) = delete;
  Restore &operator=(const Restore &) = delete;

 private:
  T &ref_;
  T saved_;
};

}  // namespace qv::dyncode
