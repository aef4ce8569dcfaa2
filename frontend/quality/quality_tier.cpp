/*
 * Rates a host's graphics hardware as a quality tier and formats the texts that go with it.
 * psx_quality_classify lowercases the names, tries the GPU name or, failing that, the PCI id, then
 * the CPU name, and last lets a weak CPU or little memory pull the result down to 0. The matchers
 * signal "not recognised" with -1, which moves the search on to the next source. No state is kept
 * between calls, so the other entry points can be called in any order.
 */
#include "frontend/quality/quality_tier.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "runtime/include/qv_assert.h"

namespace {

const char *const kNames[] = {"low", "medium", "high", "ultra", "custom"};
const char *const kLabels[] = {"Low", "Medium", "High", "Ultra", "Custom"};
static_assert(std::size(kNames) == 5 && std::size(kLabels) == 5, "tiers 0..4, the last the player's own");

// The names are compared after lowercasing, cut where the original design's
// fixed buffers cut them.
constexpr size_t kLoweredMax = 159;

// PCI vendor ids the classifier knows when no GPU name is available.
constexpr unsigned kPciVendorNvidia = 0x10DE;
constexpr unsigned kPciVendorIntel = 0x8086;
constexpr unsigned kPciVendorAmd = 0x1002;
constexpr unsigned kPciSteamDeckGpu[] = {0x163F, 0x1435};

constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

bool has(const std::string &s, const char *needle) { return s.find(needle) != std::string::npos; }

template <size_t N>
bool has_any(const std::string &s, const char *const (&needles)[N]) {
  for (const char *n : needles)
    if (has(s, n)) return true;
  return false;
}

// A fixed char field as text, stopping at its NUL or its end.
template <size_t N>
std::string field(const char (&f)[N]) {
  return std::string(f, strnlen(f, N));
}

std::string lowered(const std::string &s) {
  // Host name fields hold at most 128 bytes, so the cut never shortens one of them.
  std::string out = s.substr(0, kLoweredMax);
  // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
  // can give for non-ASCII bytes.
  for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Apple silicon: "apple m<n>"; the Pro, Max and Ultra parts and the third
// generation on draw like discrete cards. -1 when the rule does not apply.
int apple_tier(const std::string &name) {
  const size_t at = name.find("apple m");
  if (at == std::string::npos) return -1;
  // Seven is the length of "apple m", so i stands on the first digit. For "apple m1 pro" n becomes
  // 1 and the rest " pro" gives 3; a plain "apple m2" gives 0 and "apple m3" gives 3.
  size_t i = at + 7;
  if (i >= name.size() || !std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
  unsigned long n = 0;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) {
    n = n * 10 + static_cast<unsigned long>(name[i] - '0');
    // Clamping inside the loop also keeps the next n * 10 + 9 within even a 32-bit unsigned long,
    // however many digits follow.
    if (n > 1000000) n = 1000000;  // any big number is simply "3 or later"
    ++i;
  }
  if (n == 0) return -1;
  const std::string rest = name.substr(i);
  if (has(rest, "max") || has(rest, "ultra") || has(rest, "pro")) return 3;
  return n >= 3 ? 3 : 0;
}

// A Radeon followed by a three-digit model ending in "m" (780m, 680m ...) is
// the graphics part of a laptop APU.
bool radeon_mobile_model(const std::string &name) {
  size_t at = name.find("radeon");
  while (at != std::string::npos) {
    size_t i = at + 6;
    // A match guarantees that i is at most the length, the largest position compare accepts
    // without throwing.
    if (name.compare(i, 4, "(tm)") == 0) i += 4;
    while (i < name.size() && name[i] == ' ') ++i;
    // The length test comes first because four characters are read. "radeon(tm) 780m" reaches
    // "780m" and matches; "radeon rx 7600m" stops at the "r" of "rx" and does not.
    if (i + 4 <= name.size() && name[i] >= '1' && name[i] <= '9' &&
        std::isdigit(static_cast<unsigned char>(name[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(name[i + 2])) && name[i + 3] == 'm')
      return true;
    at = name.find("radeon", at + 1);
  }
  return false;
}

int amd_tier(const std::string &name, const char **label) {
  // Tested before the integrated patterns, so a name holding one of these models gets 3 even if it
  // also matches one of them.
  if (has(name, "8060s") || has(name, "8050s")) {
    *label = "AMD Strix Halo";
    return 3;
  }
  // "radeon vega 8 graphics" counts as integrated, while the exclusions keep the Vega 56 and 64
  // cards at 3 even when their name includes "graphics".
  const bool integrated =
      (has(name, "vega") && has(name, "graphics") && !has(name, "vega 56") && !has(name, "vega 64")) ||
      has(name, "radeon(tm) graphics") || has(name, "radeon graphics") || radeon_mobile_model(name) ||
      has(name, "r5 graphics") || has(name, "r7 graphics");
  if (integrated) {
    *label = "AMD integrated GPU";
    return 0;
  }
  *label = "AMD Radeon GPU";
  return 3;
}

// The GPU's family from its PCI id; -1 when the id does not tell.
int pci_tier(const std::string &id, const char **label) {
  unsigned vendor = 0, device = 0;
  // Both halves must parse; a vendor without a device gives -1 and leaves the decision to the CPU
  // name.
  if (std::sscanf(id.c_str(), "%x:%x", &vendor, &device) != 2) return -1;
  if (vendor == kPciVendorNvidia) {
    *label = "NVIDIA GPU (PCI id)";
    return 3;
  }
  if (vendor == kPciVendorIntel) {
    // The masks accept the device ranges 0x5600..0x56FF and 0xE200..0xE20F. Device 0x56A0, for
    // instance, masks to 0x5600 and counts as Arc.
    if ((device & 0xFF00) == 0x5600 || (device & 0xFFF0) == 0xE200) {
      *label = "Intel Arc GPU (PCI id)";
      return 3;
    }
    *label = "Intel integrated GPU (PCI id)";
    return 0;
  }
  if (vendor == kPciVendorAmd)
    for (unsigned d : kPciSteamDeckGpu)
      if (device == d) {
        *label = "Steam Deck GPU (PCI id)";
        return 0;
      }
  // An AMD id outside the short list also ends here, as does an unlisted vendor.
  return -1;
}

uint64_t fnv_bytes(uint64_t h, const std::string &s) {
  // FNV-1a: xor first, then multiply, wrapping modulo 2^64. Taking each byte as unsigned keeps
  // bytes above 0x7F from being sign-extended into the hash.
  for (unsigned char b : s) h = (h ^ b) * kFnvPrime;
  return h;
}

// Rounds to the nearest GiB, so a machine reporting 15900 MiB reads as 16 rather than 15.
unsigned long long memory_gb(const PsxHostInfo &h) { return static_cast<unsigned long long>((h.ram_mb + 512) >> 10); }

}  // namespace

extern "C" {

const char *psx_quality_name(unsigned index) { return index <= 4 ? kNames[index] : nullptr; }
const char *psx_quality_label(unsigned index) { return index <= 4 ? kLabels[index] : nullptr; }

int psx_quality_from_name(const char *text) {
  if (!text || !text[0]) return -1;
  std::string t(text);
  for (char &c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int i = 0; i <= 4; ++i)
    if (t == kNames[i]) return i;
  return -1;
}

// The order of the tests decides names that match several lists. "amd custom gpu 0405" must meet
// the Steam Deck list before the AMD one, and "nvidia tegra" the mobile list before the NVIDIA
// one, or both would come out as 3.
int gpu_tier(const char *lowered_name, const char **label) {
  const std::string name = lowered_name ? lowered_name : "";
  const char *found = nullptr;
  int tier = -1;
  static const char *const kSoftware[] = {"llvmpipe", "softpipe", "swiftshader", "lavapipe",
                                          "basic render", "gdi generic", "software"};
  static const char *const kSteamDeck[] = {"vangogh", "van gogh", "custom gpu 0405", "custom gpu 0932"};
  static const char *const kMobile[] = {"mali", "adreno", "powervr", "videocore", "tegra"};
  static const char *const kNvidia[] = {"nvidia", "geforce", "quadro", "rtx"};
  static const char *const kNvidiaLow[] = {" mx", "gt ", "gt1", "gt7", "gt6"};
  static const char *const kArcModels[] = {" a3", " a5", " a7", " b5", " b7"};
  static const char *const kAmd[] = {"radeon", "amd", "ati "};
  if ((tier = apple_tier(name)) >= 0) {
    found = "Apple silicon";
  } else if (has_any(name, kSoftware)) {
    tier = 0, found = "software rendering";
  } else if (has_any(name, kSteamDeck)) {
    tier = 0, found = "Steam Deck GPU";
  } else if (has_any(name, kMobile)) {
    tier = 0, found = "mobile GPU";
  } else if (has_any(name, kNvidia)) {
    // "geforce gt 1030" contains "gt " and gives 0; "geforce gtx 1060" contains none of the low
    // patterns and gives 3.
    tier = has_any(name, kNvidiaLow) ? 0 : 3, found = "NVIDIA GPU";
  } else if (has(name, "intel")) {
    // The word "arc" alone is not enough: "intel arc graphics" without a model number stays at 0,
    // while "intel(r) arc(tm) a770" gives 3.
    if (has(name, "arc") && has_any(name, kArcModels))
      tier = 3, found = "Intel Arc GPU";
    else
      tier = 0, found = "Intel integrated GPU";
  } else if (has_any(name, kAmd)) {
    tier = amd_tier(name, &found);
  }
  if (tier >= 0 && label) *label = found;
  return tier;
}

int psx_quality_classify(const PsxHostInfo *host, char *text, size_t size) {
  const bool write = text && size;
  if (!host) {
    if (write) std::snprintf(text, size, "unknown GPU: Medium");
    return 1;
  }
  const std::string gpu = lowered(field(host->gpu_name));
  const std::string cpu = lowered(field(host->cpu_name));
  // Decided before any GPU matching, so neither the GPU name nor the caps can change the result or
  // its reason.
  if (host->steam_deck || has(cpu, "custom apu 0405") || has(cpu, "custom apu 0932")) {
    if (write) std::snprintf(text, size, "%s: %s", "Steam Deck", kLabels[0]);
    return 0;
  }

  const char *label = "unknown GPU";
  int raw = -1;
  if (!gpu.empty())
    raw = gpu_tier(gpu.c_str(), &label);
  else if (host->gpu_pci_id[0])
    raw = pci_tier(field(host->gpu_pci_id), &label);
  // An APU's CPU name often names its graphics, so it stands in for an
  // unrecognised or missing GPU name.
  if (raw < 0) raw = gpu_tier(cpu.c_str(), &label);
  if (raw < 0) {
    label = "unknown GPU";
    raw = 1;
  }

  // The first matching limit supplies the reason, threads before memory. The ranges start at 1
  // because 0 means unknown and must not cap; 6143 is the last MiB count below 6 * 1024.
  const char *cap = nullptr;
  if (host->cpu_threads >= 1 && host->cpu_threads <= 3)
    cap = "fewer than 4 CPU threads";
  else if (host->cpu_threads == 4)
    cap = "4 CPU threads";
  else if (host->ram_mb >= 1 && host->ram_mb <= 6143)
    cap = "under 6 GB of memory";

  if (cap) {
    if (write) {
      // The cap is named only when it lowered the tier: an NVIDIA card at 3 with four threads
      // reads "NVIDIA GPU, capped by 4 CPU threads: Low".
      if (raw > 0)
        std::snprintf(text, size, "%s, capped by %s: %s", label, cap, kLabels[0]);
      else
        std::snprintf(text, size, "%s: %s", label, kLabels[0]);
    }
    return 0;
  }
  QV_ASSERT(raw >= 0 && raw <= 3);  // the classified tiers; 4 is only ever chosen
  if (write) std::snprintf(text, size, "%s: %s", label, kLabels[raw]);
  return raw;
}

int psx_quality_pick_offered(int wanted, uint32_t offered_mask) {
  if ((offered_mask & 0xFu) == 0) return -1;
  const int w = wanted < 0 ? 0 : wanted > 3 ? 3 : wanted;
  // Going down wins over going up: wanted 2 with mask 0b1001 returns 0, not 3. With a low bit
  // known to be set, one of the two loops returns.
  for (int t = w; t >= 0; --t)
    if (offered_mask & (1u << t)) return t;
  for (int t = w + 1; t <= 3; ++t)
    if (offered_mask & (1u << t)) return t;
  return -1;
}

// A change to the fields, their order or the number format gives existing hosts a different
// fingerprint, which looks like new hardware. The host must not be null.
void psx_quality_fingerprint(const PsxHostInfo *host, char *out) {
  uint64_t h = fnv_bytes(kFnvOffset, field(host->cpu_name));
  const std::string second = host->gpu_name[0] ? field(host->gpu_name) : field(host->gpu_pci_id);
  if (!second.empty()) {
    // 0xFF marks the boundary between fields, so moving characters from one name to the other does
    // not produce the same byte sequence.
    h ^= 0xFF;
    h = fnv_bytes(h, second);
    h ^= 0xFF;
  }
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%d/%llu/%d", host->cpu_threads, memory_gb(*host), host->steam_deck);
  h = fnv_bytes(h, numbers);
  h ^= 0xFF;
  std::snprintf(out, 17, "%016llx", static_cast<unsigned long long>(h));
}

void psx_quality_summary(const PsxHostInfo *host, char *text, size_t size) {
  const std::string cpu = host->cpu_name[0] ? field(host->cpu_name) : std::string("Unknown CPU");
  const std::string gpu = field(host->gpu_name);
  char memory[48] = "";
  if (host->ram_mb) std::snprintf(memory, sizeof memory, " \xC2\xB7 %llu GB", memory_gb(*host));
  const char *prefix = host->steam_deck ? "Steam Deck \xC2\xB7 " : "";
  // When both names are the same text, it is shown once.
  if (!gpu.empty() && gpu != cpu)
    std::snprintf(text, size, "%s%s \xC2\xB7 %s \xC2\xB7 %d threads%s", prefix, gpu.c_str(), cpu.c_str(),
                  host->cpu_threads, memory);
  else
    std::snprintf(text, size, "%s%s \xC2\xB7 %d threads%s", prefix, cpu.c_str(), host->cpu_threads, memory);
}

}  // extern "C"
