// textures/mod_texture_banks.cpp — the bank store (65,536 slots, at most
// 256 MiB of texels over all of them), the packet arenas, and the tests the
// GPU runs on every shaded textured triangle: the bank test is a command
// check and a scan of at most 16 arenas without a guest read; only a tagged
// packet's precision record is read from guest memory.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "textures/mod_texture_banks.h"

namespace {

constexpr uint32_t kMaxWidth = 1024, kMaxHeight = 512;
constexpr uint64_t kStoreBytes = 268435456;
constexpr uint32_t kMaxArenas = 16;
constexpr uint32_t kPacketBytes = 36;
constexpr uint32_t kPrecisionArenaBytes = 80;
// 36 bytes of packet, 4 of marker and nine 4-byte floats.
constexpr uint32_t kPrecisionEnd = 76;  // bytes from the packet's start to the record's end
constexpr uint32_t kPrecisionMarker = 0x48545031;
// Drops the top three address bits so that the cached and uncached views of one location compare
// equal: 0x80100000 and 0xA0100000 both become 0x00100000.
constexpr uint32_t kPhysicalMask = 0x1FFFFFFF;

uint32_t no_alloc(uint32_t, uint32_t) { return 0; }
int32_t no_scope() { return 0; }
int no_peek(uint32_t, uint32_t *out) {
  *out = 0;
  return 0;
}
// Every entry points at a function even before registration, so the callers below use the table
// without null checks.
constexpr ModTextureBankGuest kNoGuest = {no_alloc, no_scope, no_peek};

// Null pixels mark an undefined slot. Once set they are never replaced or freed, so a pointer
// handed to the renderer stays valid.
struct Bank {
  std::unique_ptr<uint16_t[]> pixels;
  uint32_t width = 0, height = 0;
};

struct Arena {
  uint32_t start = 0, length = 0;  // physical
};

struct BankState {
  Bank banks[65536];
  uint32_t bank_bytes = 0;
  void (*resolve_bank)(uint16_t) = nullptr;
  bool resolving = false;
  bool bank_batching = false;
  Arena arenas[kMaxArenas];
  uint32_t arena_count = 0;
  ModTextureBankGuest guest = kNoGuest;
};

BankState &banks() {
  static BankState *s = new BankState;  // lives until the process ends, as the banks do
  return *s;
}

// The arena holding bytes [phys, phys + need), first in creation order.
bool in_arena(uint32_t phys, uint32_t need, uint32_t min_length) {
  const BankState &s = banks();
  for (uint32_t i = 0; i < s.arena_count; ++i) {
    const Arena &a = s.arenas[i];
    // The order of these tests keeps both subtractions from wrapping. For an arena at 0x100000 of
    // 80 bytes and a need of 36, the last address that passes is 0x10002C (80 - 36 = 44).
    if (a.length >= min_length && a.length >= need && a.start <= phys && phys - a.start <= a.length - need)
      return true;
  }
  return false;
}

}  // namespace

extern "C" void mod_texture_banks_register_guest(const ModTextureBankGuest *guest) {
  ModTextureBankGuest &g = banks().guest;
  if (!guest) {
    g = kNoGuest;
    return;
  }
  if (guest->alloc_gpu_dma_memory) g.alloc_gpu_dma_memory = guest->alloc_gpu_dma_memory;
  if (guest->host_output_scope) g.host_output_scope = guest->host_output_scope;
  if (guest->peek_word) g.peek_word = guest->peek_word;
}

extern "C" int psx_mod_define_texture_bank(uint32_t id, uint32_t width, uint32_t height, const uint16_t *pixels) {
  const uint32_t slot = id & 0xFFFF;
  if (slot == 0 || !pixels || width < 1 || width > kMaxWidth || height < 1 || height > kMaxHeight) return 0;
  BankState &s = banks();
  Bank &b = s.banks[slot];
  const size_t count = size_t(width) * height;
  // A repeated definition is settled before the store limit is looked at, so it costs no bytes and
  // can still answer 1 when the store is full.
  if (b.pixels)
    return b.width == width && b.height == height && std::memcmp(b.pixels.get(), pixels, count * 2) == 0 ? 1 : 0;
  // bank_bytes never exceeds kStoreBytes, so the subtraction cannot wrap. A bank of the largest
  // size takes 1 MiB, which leaves room for 256 of them.
  if (count * 2 > kStoreBytes - s.bank_bytes) return 0;
  std::unique_ptr<uint16_t[]> copy(new (std::nothrow) uint16_t[count]);
  if (!copy) return 0;
  std::memcpy(copy.get(), pixels, count * 2);
  // The slot changes only after the copy has succeeded; a failed allocation leaves it undefined
  // and open to a later attempt.
  b.pixels = std::move(copy);
  b.width = width;
  b.height = height;
  s.bank_bytes += uint32_t(count * 2);
  return 1;
}

extern "C" void psx_mod_set_texture_bank_resolver(void (*resolver)(uint16_t)) { banks().resolve_bank = resolver; }

extern "C" void psx_mod_set_texture_bank_batching(int on) { banks().bank_batching = on != 0; }

extern "C" uint32_t psx_mod_alloc_texture_packet_memory(uint32_t length, uint32_t alignment) {
  BankState &s = banks();
  // Checked before allocating, so guest memory is not taken for an arena that has no entry left to
  // record it.
  if (s.guest.host_output_scope() || s.arena_count >= kMaxArenas || length < 40) return 0;
  const uint32_t address = s.guest.alloc_gpu_dma_memory(length, alignment);
  if (!address) return 0;
  // The arena is kept as a physical address while the caller gets the address as allocated;
  // lookups mask theirs the same way.
  s.arenas[s.arena_count++] = Arena{address & kPhysicalMask, length};
  return address;
}

extern "C" uint16_t mod_texture_packet_bank(uint32_t addr, const uint32_t *words, uint32_t word_count) {
  // Shifting by 26 drops the command's two low bits, so 0x34 to 0x37 all give 13.
  if (!words || word_count != 9 || words[0] >> 26 != 13) return 0;
  if (!in_arena(addr & kPhysicalMask, kPacketBytes, 0)) return 0;
  // The id's high byte is the top byte of the third vertex's colour word, its low byte that of the
  // second's: 0x12 and 0x34 give bank 0x1234. An untagged packet has zero in both and yields 0,
  // which is never a bank.
  return uint16_t((words[6] >> 24) << 8 | words[3] >> 24);
}

extern "C" int mod_texture_packet_precision(uint32_t addr, float weights[3], float coords[6]) {
  // The whole record must lie in the same arena as the packet before any guest word is read.
  if (!weights || !coords || !in_arena(addr & kPhysicalMask, kPrecisionEnd, kPrecisionArenaBytes)) return 0;
  const ModTextureBankGuest &g = banks().guest;
  uint32_t word = 0;
  if (!g.peek_word(addr + 36, &word) || word != kPrecisionMarker) return 0;
  for (uint32_t i = 0; i < 9; ++i) {
    // Reads the words at offsets 40 to 72. Values are stored as they pass, so a record refused
    // midway leaves the earlier ones in the arrays; use them only after a result of 1.
    if (!g.peek_word(addr + 40 + 4 * i, &word)) return 0;
    float value;
    std::memcpy(&value, &word, 4);
    if (!std::isfinite(value)) return 0;
    if (i < 3) {
      if (!(value > 0.0f && value <= 1.0f)) return 0;
      weights[i] = value;
    } else {
      if (!(value >= -2048.0f && value <= 2048.0f)) return 0;
      coords[i - 3] = value;
    }
  }
  return 1;
}

extern "C" const uint16_t *mod_texture_bank_pixels(uint32_t id, int *width, int *height) {
  const uint32_t slot = id & 0xFFFF;
  if (!width || !height || slot == 0) return nullptr;
  BankState &s = banks();
  // The resolver is expected to define the bank through psx_mod_define_texture_bank. A slot it
  // leaves undefined is asked for again at the next lookup.
  if (!s.banks[slot].pixels && s.resolve_bank && !s.resolving) {
    s.resolving = true;  // a lookup the resolver makes never calls it again
    s.resolve_bank(uint16_t(slot));
    s.resolving = false;
  }
  // Read after the resolver has run, so a bank it just defined is returned by this same call. A
  // slot still undefined gives null and a size of 0 x 0.
  const Bank &b = s.banks[slot];
  *width = int(b.width);
  *height = int(b.height);
  return b.pixels.get();
}

// Semi-transparency mode 2, the subtractive blend, is the one mode of the four that is refused.
extern "C" int mod_texture_bank_batchable(int bank_selected, int mask_check, int semi) {
  return banks().bank_batching && bank_selected && !mask_check && (semi == 0 || semi == 1 || semi == 3) ? 1 : 0;
}
