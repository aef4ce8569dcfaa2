// mods/runtime/guest_calls.cpp — services through which plugin code drives
// the console directly: guest function calls from host code (charged, or
// uncharged in guest time), RAM writes as a CD-ROM DMA or as plain host
// writes, SPU sample upload, banks and private voices, and the library's
// upload of a RAM rectangle into VRAM.
//
// Every service refuses inside the host-output scope, so own-view hooks stay
// without effect. Emulation thread only; a guest call re-enters the
// dispatcher on this thread and may reach hooked functions.
#include <cstring>

#include "mods/mod_runtime.h"
#include "mods/runtime/guest_machine.h"
#include "mods/runtime/machine_services.h"
#include "mods/runtime/psx_mod_api.h"

namespace QuorvalenV4 {
namespace {

// Drops the segment bits, so the cached and uncached views of main RAM compare as one physical
// address: 0x80010000 and 0xA0010000 both become 0x00010000.
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
// The last address of the uncached segment. Addresses above it have to be refused before masking,
// because the mask would fold them onto RAM: 0xC0000000 would turn into 0.
constexpr uint32_t kHighestGuestAddress = 0xBFFFFFFFu;
// Register numbers of the MIPS calling convention: the result comes back in v0, the first four
// arguments go in a0 to a3 (4 to 7), and ra holds the return address.
constexpr int kRegV0 = 2;
constexpr int kRegA0 = 4;
constexpr int kRegRa = 31;

constexpr uint32_t kSpuTransferAddress = 0x1F801DA6u;  // in 8-byte units
constexpr uint32_t kSpuControl = 0x1F801DAAu;
constexpr uint32_t kSpuTransferModeMask = 0x30u;       // SPUCNT bits 4 and 5
constexpr uint32_t kSpuTransferDmaWrite = 2u << 4;
constexpr uint32_t kSpuRamLast = 0x7FFFFu;
constexpr uint32_t kSpuUploadMax = 0x80000u;

constexpr uint32_t kGp1DmaOff = 0x04000000u;
constexpr uint32_t kGp1DmaCpuToGp0 = 0x04000002u;
constexpr uint32_t kGp0ClearCache = 0x01000000u;
constexpr uint32_t kGp0CopyToVram = 0xA0000000u;
constexpr uint32_t kGp0FifoWords = 15;  // more than this and the library switches to DMA

bool refused() { return psx_mod_host_output_scope() != 0; }

// A guest range inside main RAM (a length of 0 needs only a valid start).
bool ram_range(uint32_t address, uint32_t length) {
  const ModGuestServices &g = mod_guest();
  if (!g.ram_size || address > kHighestGuestAddress) return false;
  // Widened to 64 bits so that physical + length cannot wrap for a huge length. With 2 MiB of RAM,
  // a start of 0x801FFFFC accepts a length of 4, which ends exactly at 0x200000, and refuses 5.
  const uint64_t physical = address & kPhysicalMask;
  const uint64_t size = g.ram_size();
  return physical < size && physical + length <= size;
}

// The registers a guest call may change and the host must get back.
struct SavedRegisters {
  uint32_t gpr[32];
  uint32_t pc, hi, lo;
  explicit SavedRegisters(const CPUState &cpu) : pc(cpu.pc), hi(cpu.hi), lo(cpu.lo) {
    std::memcpy(gpr, cpu.gpr, sizeof gpr);
  }
  void restore(CPUState &cpu) const {
    // Overwrites v0 along with the rest, so a caller that wants the guest function's result has to
    // read it before restoring.
    std::memcpy(cpu.gpr, gpr, sizeof gpr);
    cpu.pc = pc;
    cpu.hi = hi;
    cpu.lo = lo;
  }
};

// The pipeline timing fields an uncharged call puts back.
struct SavedTiming {
  uint64_t hilo_ready_cycle, gte_ready_cycle;
  uint8_t load_latency[33];
  uint8_t latency_index, last_load_reg, pending_load_reg;
  uint32_t pending_load_latency;
  explicit SavedTiming(const CPUState &cpu)
      : hilo_ready_cycle(cpu.hilo_ready_cycle),
        gte_ready_cycle(cpu.gte_ready_cycle),
        latency_index(cpu.latency_index),
        last_load_reg(cpu.last_load_reg),
        pending_load_reg(cpu.pending_load_reg),
        pending_load_latency(cpu.pending_load_latency) {
    std::memcpy(load_latency, cpu.load_latency, sizeof load_latency);
  }
  void restore(CPUState &cpu) const {
    cpu.hilo_ready_cycle = hilo_ready_cycle;
    cpu.gte_ready_cycle = gte_ready_cycle;
    std::memcpy(cpu.load_latency, load_latency, sizeof load_latency);
    cpu.latency_index = latency_index;
    cpu.last_load_reg = last_load_reg;
    cpu.pending_load_reg = pending_load_reg;
    cpu.pending_load_latency = pending_load_latency;
  }
};

// Runs one guest function to its return and hands back v0. The interrupted code's registers are
// saved before the arguments go in and restored afterwards, so of the CPU registers nothing but
// the returned value survives the call; what the function wrote to memory stays.
uint32_t call_guest(CPUState *cpu, uint32_t function, uint32_t return_address, const uint32_t args[4]) {
  const ModGuestServices &g = mod_guest();
  const SavedRegisters saved(*cpu);
  // Fills a0 to a3 in one copy, since gpr[4] to gpr[7] lie next to each other.
  std::memcpy(&cpu->gpr[kRegA0], args, 4 * sizeof(uint32_t));
  cpu->gpr[kRegRa] = return_address;
  if (g.host_call_begin) g.host_call_begin();
  if (g.dispatch_call) g.dispatch_call(cpu, function, return_address);
  const uint32_t v0 = cpu->gpr[kRegV0];
  saved.restore(*cpu);
  if (g.host_call_end) g.host_call_end();
  return v0;
}

// Wraps call_guest in a cycle window. Both outputs are cleared first, so a refused call reports 0
// cycles and not charged.
uint32_t call_uncharged(CPUState *cpu, uint32_t function, uint32_t return_address, const uint32_t args[4],
                        uint64_t cycle_limit, int *charged, uint64_t *cycles) {
  if (charged) *charged = 0;
  if (cycles) *cycles = 0;
  if (refused() || !cpu) return 0;
  const ModGuestServices &g = mod_guest();
  // Has to be taken before the guest runs, because the call itself changes these fields.
  const SavedTiming timing(*cpu);
  PsxCycleWindowSave window{};
  // Both the begin and the end service must exist before begin is tried, so no window is opened
  // that could not be closed again. The guest function runs whether or not a window opened.
  const bool opened = g.cycle_uncharged_begin && g.cycle_uncharged_end && g.cycle_uncharged_begin(&window, cycle_limit);
  const uint32_t v0 = call_guest(cpu, function, return_address, args);
  if (!opened) return v0;  // inside an outer window, which decides
  // Read while the window is still open; the next step closes it.
  if (cycles && g.cycle_uncharged_counted) *cycles = g.cycle_uncharged_counted();
  // A nonzero result means the call stays uncharged, so the pipeline timing goes back to its state
  // before the call. On 0 the time counts, the timing fields stay as the guest function left them,
  // and the caller is told through charged.
  if (g.cycle_uncharged_end(&window)) {
    timing.restore(*cpu);
  } else if (charged) {
    *charged = 1;
  }
  return v0;
}

}  // namespace
}  // namespace QuorvalenV4

using namespace QuorvalenV4;

extern "C" {

// ---- Guest calls -------------------------------------------------------------------

uint32_t psx_mod_call_guest(CPUState *cpu, uint32_t function, uint32_t return_address, uint32_t a0, uint32_t a1,
                            uint32_t a2, uint32_t a3) {
  if (refused() || !cpu) return 0;
  const uint32_t args[4] = {a0, a1, a2, a3};
  return call_guest(cpu, function, return_address, args);
}

uint32_t psx_mod_call_guest_uncharged(CPUState *cpu, uint32_t function, uint32_t return_address, uint32_t a0,
                                      uint32_t a1, uint32_t a2, uint32_t a3, uint32_t cycle_limit, int *charged) {
  const uint32_t args[4] = {a0, a1, a2, a3};
  return call_uncharged(cpu, function, return_address, args, cycle_limit, charged, nullptr);
}

uint32_t psx_mod_call_guest_uncharged_counted(CPUState *cpu, uint32_t function, uint32_t return_address, uint32_t a0,
                                              uint32_t a1, uint32_t a2, uint32_t a3, uint32_t cycle_limit,
                                              int *charged, uint64_t *cycles) {
  const uint32_t args[4] = {a0, a1, a2, a3};
  return call_uncharged(cpu, function, return_address, args, cycle_limit, charged, cycles);
}

// ---- RAM writes ------------------------------------------------------------------------

int psx_mod_dma_write_ram(uint32_t address, const uint8_t *bytes, uint32_t length, int32_t tag) {
  const ModGuestServices &g = mod_guest();
  // Address and length go to the service as given, and its refusal comes back as 0.
  if (refused() || !g.dma_host_cdrom_write) return 0;
  return g.dma_host_cdrom_write(address, bytes, length, tag) ? 1 : 0;
}

int psx_mod_host_write_ram(uint32_t address, const uint8_t *bytes, uint32_t length) {
  const ModGuestServices &g = mod_guest();
  // Every check comes before the first write, so a refused call leaves RAM untouched. A null
  // pointer is accepted with a length of 0, which then needs only a valid address and writes
  // nothing.
  if (refused() || (!bytes && length != 0) || !ram_range(address, length) || !g.host_write_word) return 0;
  const ModMachineServices &m = mod_machine();
  uint32_t at = 0;
  // Single bytes up to the next word boundary, then whole words, then the leftover bytes. Ten
  // bytes at 0x80010003 become one byte, two words from 0x80010004 and one last byte at
  // 0x8001000C.
  for (; at < length && ((address + at) & 3u) != 0; ++at) m.host_write_byte(address + at, bytes[at]);
  // The subtraction cannot wrap, because the loop above stops with at no greater than length.
  for (; length - at >= 4; at += 4) {
    uint32_t word;
    std::memcpy(&word, bytes + at, 4);  // guest memory is little-endian, as this host
    g.host_write_word(address + at, word);
  }
  for (; at < length; ++at) m.host_write_byte(address + at, bytes[at]);
  return 1;
}

// ---- SPU -----------------------------------------------------------------------------------

int psx_mod_spu_sample_bank(uint32_t bank, const void *data, uint32_t length) {
  const ModGuestServices &g = mod_guest();
  return !refused() && g.spu_register_sample_bank ? g.spu_register_sample_bank(bank, data, length) : 0;
}

int psx_mod_spu_bind_voice_bank(uint32_t voice, uint32_t bank) {
  const ModGuestServices &g = mod_guest();
  return !refused() && g.spu_bind_next_voice_bank ? g.spu_bind_next_voice_bank(voice, bank) : 0;
}

int psx_mod_spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t *regs, uint32_t mode) {
  const ModGuestServices &g = mod_guest();
  return !refused() && g.spu_private_voice_play ? g.spu_private_voice_play(voice, bank, regs, mode) : 0;
}

int psx_mod_spu_private_voice_stop(uint32_t mask) {
  const ModGuestServices &g = mod_guest();
  if (refused() || !g.spu_private_voice_stop) return 0;
  // The service returns nothing, so the 1 below says only that the request was passed on.
  g.spu_private_voice_stop(mask);
  return 1;
}

int psx_mod_spu_private_voice_volume(uint32_t voice, int16_t left, int16_t right) {
  const ModGuestServices &g = mod_guest();
  if (refused() || !g.spu_private_voice_volume) return 0;
  // The casts keep the bit pattern: a volume of -1 is passed as 0xFFFF.
  return g.spu_private_voice_volume(voice, uint16_t(left), uint16_t(right));
}

uint32_t psx_mod_spu_private_voice_active(void) {
  const ModGuestServices &g = mod_guest();
  // A pure query, so unlike its neighbours it also answers inside the host-output scope.
  return g.spu_private_voice_active ? g.spu_private_voice_active() : 0;
}

int psx_mod_spu_upload(uint32_t spu_address, uint32_t source, uint32_t count, int restore) {
  const ModGuestServices &g = mod_guest();
  // The SPU address must be a multiple of 8 because the transfer register counts in 8-byte units:
  // 0x1010 is written as 0x202. Source and count must be whole words, since the data goes out a
  // word at a time.
  if (refused() || (spu_address & 7u) || spu_address > kSpuRamLast || (source & 3u) || (count & 3u) ||
      count > kSpuUploadMax || !ram_range(source, count))
    return 0;
  if (!g.spu_write || !g.spu_ctrl_read || !g.spu_dma_write) return 0;
  // Kept as read, so that restore can put back the exact former value.
  const uint32_t control = g.spu_ctrl_read() & 0xFFFFu;
  g.spu_write(kSpuTransferAddress, spu_address / 8);
  // Replaces the two transfer mode bits and keeps the others: 0xC010 becomes 0xC020. The address
  // is set before this write, and the data follows once the mode is on.
  g.spu_write(kSpuControl, (control & ~kSpuTransferModeMask) | kSpuTransferDmaWrite);
  // The scope was ruled out above, so these are ordinary memory reads and not peeks.
  for (uint32_t at = 0; at < count; at += 4) g.spu_dma_write(psx_mod_read_word(source + at));
  // Without restore the control register stays in DMA write mode after the call.
  if (restore) g.spu_write(kSpuControl, control);
  return 1;
}

// ---- VRAM ---------------------------------------------------------------------------------------

int psx_mod_psyq_load_image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t source) {
  const ModGuestServices &g = mod_guest();
  // These limits also keep the arithmetic below in range: at most 1024 * 512 pixels, which is
  // 262144 words or 1 MiB.
  if (width < 1 || width > 1024 || height < 1 || height > 512 || x >= 1024 || y >= 512 || (source & 3u)) return 0;
  // Two 16-bit pixels share a word, and an odd count rounds up: 3 by 3 pixels are 9, so 5 words.
  // The range check then covers all 20 bytes, including the unused upper half of the last word.
  const uint32_t words = (width * height + 1) / 2;
  if (!ram_range(source, words * 4) || refused()) return 0;
  if (!g.gpu_write_gp0 || !g.gpu_write_gp1 || !g.gpu_set_gp0_source) return 0;
  // From here on the order matters: DMA direction off, cache clear, copy command, position, size,
  // then exactly the number of pixel words that the size announces. The services were all checked
  // beforehand, so the sequence cannot stop halfway and leave the GPU waiting for data.
  g.gpu_write_gp1(kGp1DmaOff);
  g.gpu_write_gp0(kGp0ClearCache);
  g.gpu_write_gp0(kGp0CopyToVram);
  // The shift binds tighter than the or: x 320 and y 256 give 0x01000140.
  g.gpu_write_gp0(x | y << 16);
  g.gpu_write_gp0(width | height << 16);
  for (uint32_t n = 0; n < words; ++n) {
    const uint32_t address = source + 4 * n;
    // Set before each word, so that the GPU side knows which guest address that word came from.
    g.gpu_set_gp0_source(address);
    g.gpu_write_gp0(psx_mod_read_word(address));
  }
  // All pixels have already gone through GP0 at this point; this only leaves the DMA direction as
  // the library would. An image of 30 pixels makes 15 words and skips it, one of 32 pixels makes
  // 16 and does not.
  if (words > kGp0FifoWords) g.gpu_write_gp1(kGp1DmaCpuToGp0);
  return 1;
}

}  // extern "C"
