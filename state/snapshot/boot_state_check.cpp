// state/snapshot/boot_state_check.cpp — the snapshot header check, the memory-layout
// cookie, and the state the writer and the loader share.
#include <cstdarg>
#include <cstdio>

#include "platform/clock.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_memory.h"
#include "state/snapshot/boot_state.h"
#include "state/snapshot/boot_state_internal.h"

namespace qv::state {

// Judges from the 36 header bytes alone whether a snapshot fits the running machine, and owns the
// single VRAM mirror behind the dirty-row queries. The check decodes nine little-endian words,
// compares them with build constants, the caller's checksum and entry point and a cookie computed
// from the current memory setup, and gathers a token for each mismatch it meets. It never looks at
// a section, so the loader still has to validate the payloads after a 1.
VramMirror &vram_mirror() {
  static VramMirror *m = new VramMirror();  // 1 MiB: kept off the static data segment
  return *m;
}

uint64_t now_ns() { return qv::platform::monotonic_ns(); }
// The subtraction is unsigned, so from_ns must not be later than to_ns or the result wraps to a
// huge time; 2,500,000 ns apart gives 2.5.
double elapsed_ms(uint64_t from_ns, uint64_t to_ns) { return double(to_ns - from_ns) / 1e6; }

namespace {

// Comma-separated reason tokens. Each is formatted into a 96-byte scratch
// and appended as far as the caller's buffer holds.
class Reasons {
 public:
  // A null buffer or a zero capacity turns both members off, so add() returns early and the
  // verdict is reached without any text.
  Reasons(char *buf, size_t cap) : buf_(cap ? buf : nullptr), cap_(buf ? cap : 0) {
    if (buf_) buf_[0] = '\0';
  }
  [[gnu::format(printf, 2, 3)]] void add(const char *fmt, ...) {
    if (!buf_) return;
    char one[96];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(one, sizeof one, fmt, ap);
    va_end(ap);
    if (len_) append(",");
    append(one);
  }

 private:
  void append(const char *text) {
    while (*text && len_ + 1 < cap_) buf_[len_++] = *text++;
    buf_[len_] = '\0';
  }
  char *buf_;
  size_t cap_;
  size_t len_ = 0;
};

constexpr uint32_t kMiB = 1024u * 1024u;

}  // namespace
}  // namespace qv::state

using namespace qv::state;

extern "C" {

uint32_t boot_state_layout_cookie(void) {
  uint32_t cookie = psx_mod_memory_layout_cookie() ^ kFormatCookie;
  // XOR makes the cookies of the two RAM sizes differ by exactly this constant, which the header
  // check relies on to name a size mismatch.
  if (psx_ram_8mb_active()) cookie ^= kLargeRamCookie;
  return cookie;
}

int boot_state_check_buffer(const uint8_t *buffer, size_t size, uint32_t bios_checksum, uint32_t entry_pc,
                            char *reason, size_t reason_size) {
  Reasons why(reason, reason_size);
  if (!buffer || size < BOOT_STATE_HEADER_BYTES) {
    why.add("missing_or_truncated");
    return 0;
  }
  if (size > BOOT_STATE_MAX_BYTES) {
    why.add("too_large");
    return 0;
  }
  uint32_t h[9];
  for (int i = 0; i < 9; ++i) h[i] = get_u32(buffer + 4 * i);
  const BootStateHeader hdr = {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8]};

  // Mismatches clear ok instead of returning, so one refusal can list several reasons; only a
  // layout mismatch ends the list early.
  int ok = 1;
  if (hdr.magic != BOOT_STATE_MAGIC) {
    why.add("magic=%08X(want %08X)", hdr.magic, BOOT_STATE_MAGIC);
    ok = 0;
  }
  const uint32_t want_cookie = boot_state_layout_cookie();
  if (hdr.layout_cookie != want_cookie) {
    // The other main-RAM size, or another mod-memory layout (or execution
    // profile): nothing further in the file can be read as this machine.
    if ((hdr.layout_cookie ^ kLargeRamCookie) == want_cookie) {
      const uint32_t here = memory_get_ram_bytes() / kMiB;
      // There are just two sizes, so the snapshot's is whichever one is not active here.
      why.add("main_ram=%uMiB(want %uMiB)", psx_ram_8mb_active() ? 2u : 8u, here);
    } else {
      why.add("enhancement_memory_layout_or_execution_profile");
    }
    return 0;
  }
  if (hdr.version < BOOT_STATE_VERSION_MIN || hdr.version > BOOT_STATE_VERSION) {
    why.add("version=%u(want %u..%u)", hdr.version, BOOT_STATE_VERSION_MIN, BOOT_STATE_VERSION);
    ok = 0;
  }
  if (hdr.bios_checksum != bios_checksum) {
    why.add("bios=%08X(want %08X)", hdr.bios_checksum, bios_checksum);
    ok = 0;
  }
  if (hdr.entry_pc != entry_pc) {
    why.add("entry=%08X(want %08X)", hdr.entry_pc, entry_pc);
    ok = 0;
  }
  if (hdr.codegen_hash != BOOT_STATE_CODEGEN_HASH) {
    why.add("codegen_hash=%08X(want %08X)", hdr.codegen_hash, BOOT_STATE_CODEGEN_HASH);
    ok = 0;
  }
  if (hdr.abi_tag != BOOT_STATE_ABI_TAG) {
    why.add("abi_tag=%d(want %d)", int(hdr.abi_tag), int(BOOT_STATE_ABI_TAG));
    ok = 0;
  }
  if (hdr.codegen_version != BOOT_STATE_CODEGEN_VERSION) {
    why.add("codegen_ver=%u(want %u)", hdr.codegen_version, BOOT_STATE_CODEGEN_VERSION);
    ok = 0;
  }
  return ok;
}

uint32_t boot_state_last_vram_dirty_rows(void) { return vram_mirror().last_dirty_rows; }
int boot_state_last_vram_incremental(void) { return vram_mirror().last_incremental ? 1 : 0; }

void boot_state_vram_mirror_reset(void) {
  VramMirror &m = vram_mirror();
  m.valid = false;
  // 512 rows reads as a full copy.
  m.last_dirty_rows = kVramHeight;
  m.last_incremental = false;
}

}  // extern "C"
