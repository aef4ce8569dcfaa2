// plugins/kesto/kesto_common.h — what every kesto.* plugin shares: the
// guest pointer check, physical address comparison, option texts and the
// small readers of the game's memory through the mod API.
//
// The plugins act on the game's own addresses (kesto_addresses.h). Each
// check that fails leaves the game's code to run unchanged; the plugins
// print nothing and report through dotted counters only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/include/psx_cpu_state.h"

namespace qv::plugins::kesto {

// MIPS register numbers the plugins read and write.
enum Gpr : int { kV0 = 2, kV1 = 3, kA0 = 4, kA1 = 5, kA2 = 6, kA3 = 7, kS0 = 16, kS1 = 17, kS2 = 18, kS3 = 19,
                 kGp = 28, kSp = 29, kRa = 31 };

constexpr uint32_t physical(uint32_t address) { return address & 0x1FFFFFFFu; }
constexpr bool same_physical(uint32_t a, uint32_t b) { return physical(a) == physical(b); }

// A pointer into the first 2 MiB of RAM past the kernel's first 4 KiB,
// word-aligned: what the game's object lists and records hold.
constexpr bool valid_pointer(uint32_t p) {
  const uint32_t phys = physical(p);
  return (p & 3u) == 0 && phys >= 0x1000u && phys <= 0x1FFFFCu;
}

// A KSEG0 address above the first 64 KiB whose `length` bytes lie inside
// the first 2 MiB of RAM (the checks of the beam and sprite objects).
constexpr bool kseg0_object(uint32_t p, uint32_t length) {
  return p >= 0x80010000u && p <= 0x801FFFFFu && 0x80200000u - p >= length;
}

// The option's text from the committed plan (or a live change); nullopt
// when absent or empty.
std::optional<std::string> option(const char *package, const char *feature, const char *name);
// True only for exactly "true"; the default when the option is absent.
bool option_flag(const char *package, const char *feature, const char *name, bool fallback);

// The decimal value of a text made only of digits (at least one), or
// nullopt; a running value above `limit` also gives nullopt.
std::optional<uint32_t> digits_value(const std::string &text, uint32_t limit);

// A percentage option of the gameplay plugins: digits only, never above
// 500 while read, at least 50 and a multiple of 10; 100 otherwise.
uint32_t percent_option(const std::optional<std::string> &text);

// Signed halfword at a guest address, through the mod API.
int32_t read_signed_half(uint32_t address);

}  // namespace qv::plugins::kesto
