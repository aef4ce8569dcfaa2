// state/netplay/netplay_state_digest.cpp — the state digests (netplay_state_digest.h).
//
// They are taken every frame of a self-check window, so each device's
// snapshot is written into a scratch buffer that persists between calls and
// only grows; RAM and VRAM are read in place.
#include "state/netplay/netplay_state_digest.h"

#include <cstdlib>
#include <cstring>

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "devices/spu/spu.h"
#include "diag/log.h"
#include "disc/crc32.h"
#include "diag/switches.h"
#include "gpu/gpu.h"
#include "input/sio/sio.h"
#include "mods/mod_netplay.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"

namespace {

constexpr size_t kVramBytes = 1024 * 512 * 2;
constexpr size_t kScratchpadBytes = 1024;
constexpr size_t kGpuTailBytes = 12;  // left out of the AV digest

// The buffer is never released, only reused. Its contents hold until the next snapshot goes into
// the same Scratch, so a digest must be finished before another device borrows s_shared.
struct Scratch {
  uint8_t *data = nullptr;
  size_t cap = 0;
  // Room for n bytes; false when the buffer cannot grow.
  bool reserve(size_t n) {
    if (n <= cap) return true;
    auto *grown = static_cast<uint8_t *>(std::realloc(data, n));
    // A failed realloc leaves the old block valid, so data and cap stay as they were and smaller
    // requests still succeed.
    if (!grown) return false;
    data = grown;
    cap = n;
    return true;
  }
};
// CD-ROM, GPU, the serial-port digest, the serial-port parts, and one
// shared by SPU, MDEC, DMA and the serial port's fallback.
Scratch s_cdrom, s_gpu, s_sio, s_sio_parts, s_shared;

// A running CRC over everything added, in call order. No lengths or separators go in, so
// reordering, adding or dropping a call changes the result, and peers that compare digests must
// chain the same way. With nothing added, done() gives 0.
struct Chain {
  uint32_t v = 0xFFFFFFFFu;
  Chain &bytes(const void *p, size_t n) {
    v = crc32_update(v, p, n);
    return *this;
  }
  Chain &u32(uint32_t w) {
    // Lowest byte first whatever the host's byte order: 0x11223344 enters as 44 33 22 11.
    const uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    return bytes(b, 4);
  }
  uint32_t done() const { return ~v; }
};

// PSX_RB_SPU_DIG_REGS_ONLY, on only when it is exactly "1" (the switch
// store reads it once); said once when it is on.
bool spu_regs_only() {
  const char *v = psx_env_value("PSX_RB_SPU_DIG_REGS_ONLY");
  const bool on = v && std::strcmp(v, "1") == 0;
  static bool said = false;
  if (on && !said) {
    said = true;
    psx_log("quorvalen: rb SPU digest REGS-ONLY (PSX_RB_SPU_DIG_REGS_ONLY=1 — skip SPU RAM in spu/aux)\n");
  }
  return on;
}

uint32_t spu_snapshot_crc() {
  const size_t n = spu_snapshot_bytes();
  // An empty snapshot and a failed allocation both read as 0.
  if (n == 0 || !s_shared.reserve(n)) return 0;
  spu_snapshot_write(s_shared.data);
  return crc32_compute(s_shared.data, n);
}

// The serial port's snapshot written into scratch; its length, 0 when empty
// or when the buffer cannot grow.
size_t write_sio(Scratch &scratch) {
  const size_t n = sio_snapshot_bytes();
  if (n == 0 || !scratch.reserve(n)) return 0;
  return sio_snapshot_write(scratch.data, n);
}

}  // namespace

extern "C" {

void netplay_core_digest_parts(const CPUState *cpu, NetplayCoreDigestParts *out) {
  // Cleared before the null test on cpu, so a caller that passes no CPU still gets defined zeros.
  if (out) std::memset(out, 0, sizeof *out);
  if (!cpu || !out) return;
  Chain c;
  c.bytes(cpu->gpr, sizeof cpu->gpr).u32(cpu->pc).u32(cpu->hi).u32(cpu->lo);
  // Of cop0 only registers 12, 13 and 14 enter; a difference in another one does not show in this
  // digest.
  c.u32(cpu->cop0[12]).u32(cpu->cop0[13]).u32(cpu->cop0[14]);
  c.bytes(cpu->cop2_data, sizeof cpu->cop2_data).bytes(cpu->cop2_ctrl, sizeof cpu->cop2_ctrl);
  out->cpu = c.done();

  const uint64_t cycles = psx_get_cycle_count();
  uint8_t cyc[8];
  for (int i = 0; i < 8; ++i) cyc[i] = uint8_t(cycles >> (8 * i));
  out->clock = Chain()
                   .bytes(cyc, 8)
                   .u32(i_stat)
                   .u32(i_mask)
                   .u32(interrupts_get_cycles_since_vblank())
                   .bytes(g_psx_icache_tv, sizeof g_psx_icache_tv)
                   .done();

  // Separate arrays rather than one struct, so no padding bytes with undefined contents reach the
  // CRC.
  uint16_t counts[3], targets[3];
  uint32_t modes[3], toggles[3], remainders[3];
  timers_get_snapshot(counts, modes, targets, toggles, remainders);
  out->timers = Chain()
                    .bytes(counts, sizeof counts)
                    .bytes(modes, sizeof modes)
                    .bytes(targets, sizeof targets)
                    .bytes(toggles, sizeof toggles)
                    .bytes(remainders, sizeof remainders)
                    .done();

  const uint8_t *ram = memory_get_ram_ptr();
  out->ram = ram ? crc32_compute(ram, memory_get_ram_bytes()) : 0;

  const uint32_t words = dirty_ram_get_bitmap_word_count();
  // With no bitmap words, dirty keeps the 0 from the memset, and that 0 is still chained into
  // core.
  if (words) {
    Chain d;
    for (uint32_t i = 0; i < words; ++i) d.u32(dirty_ram_get_bitmap_word(i));
    out->dirty = d.done();
  }

  // Core is a CRC of the part digests, not of the data again, so a mismatch in core can be traced
  // to the part that differs.
  Chain core;
  core.u32(out->cpu).u32(out->clock).u32(out->timers).u32(out->ram).u32(out->dirty);
  // The mod digest is chained only when there is one. A mod digest of 0 therefore still gives a
  // different core from having none.
  if (psx_mod_netplay_has_state_digest()) {
    out->mod = psx_mod_netplay_state_digest();
    core.u32(out->mod);
  }
  out->core = core.done();
}

uint32_t netplay_core_digest(const CPUState *cpu) {
  // A null cpu leaves every part zeroed, so the result is 0.
  NetplayCoreDigestParts p;
  netplay_core_digest_parts(cpu, &p);
  return p.core;
}

uint32_t netplay_cdrom_digest(void) {
  const size_t n = cdrom_snapshot_bytes();
  if (n == 0 || !s_cdrom.reserve(n)) return 0;
  cdrom_snapshot_write(s_cdrom.data);
  return crc32_compute(s_cdrom.data, n);
}

uint32_t netplay_av_digest(void) {
  const size_t n = gpu_snapshot_bytes();
  const uint16_t *vram = gpu_get_vram();
  Chain c;
  if (n) {
    // Gives up on the whole digest, VRAM included, rather than return a CRC of half the state.
    if (!s_gpu.reserve(n)) return 0;
    gpu_snapshot_write(s_gpu.data);
    // The tail of the register section changes with presentation, not with
    // what the guest drew.
    if (n >= kGpuTailBytes) std::memset(s_gpu.data + n - kGpuTailBytes, 0, kGpuTailBytes);
    c.bytes(s_gpu.data, n);
  }
  if (vram) c.bytes(vram, kVramBytes);
  return c.done();
}

uint32_t netplay_spu_regs_digest(void) { return spu_snapshot_crc(); }

uint32_t netplay_spu_digest(void) {
  Chain c;
  c.u32(spu_snapshot_crc());
  const uint8_t *ram = spu_get_ram_ptr();
  // The switch is asked first, so its notice appears even when there is no RAM pointer. With it
  // on, the value differs from a full digest, so both sides of a comparison need the same setting.
  if (!spu_regs_only() && ram) c.bytes(ram, spu_get_ram_bytes());
  return c.done();
}

uint32_t netplay_mdec_digest(void) {
  const size_t n = mdec_snapshot_bytes();
  if (n == 0 || !s_shared.reserve(n)) return 0;
  mdec_snapshot_write(s_shared.data, n);
  return crc32_compute(s_shared.data, n);
}

// Both digests use s_shared, which works because each returns a finished CRC before the other
// writes its snapshot.
uint32_t netplay_aux_digest(void) { return Chain().u32(netplay_spu_digest()).u32(netplay_mdec_digest()).done(); }

uint32_t netplay_spad_digest(void) {
  const uint8_t *spad = memory_get_scratchpad_ptr();
  return spad ? crc32_compute(spad, kScratchpadBytes) : 0;
}

uint32_t netplay_dma_digest(void) {
  const size_t n = dma_snapshot_bytes();
  if (n == 0 || !s_shared.reserve(n)) return 0;
  dma_snapshot_write(s_shared.data, n);
  return crc32_compute(s_shared.data, n);
}

uint32_t netplay_sio_digest(void) {
  const size_t n = write_sio(s_sio);
  if (n == 0) return 0;
  uint32_t ends[5];
  sio_snapshot_section_ends(ends);
  // When the reported sections add up to the snapshot, the digest stops at the end of the fourth
  // and leaves the tail out: with ends[3] at 40 and a length of 52, 40 bytes count. Otherwise the
  // snapshot is taken again and hashed whole.
  if (ends[4] == n && ends[3] <= n) return crc32_compute(s_sio.data, ends[3]);
  const size_t whole = write_sio(s_shared);
  return whole ? crc32_compute(s_shared.data, whole) : 0;
}

void netplay_sio_digest_parts(NetplaySioDigestParts *out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  const size_t n = write_sio(s_sio_parts);
  if (n == 0) return;
  uint32_t e[5];
  sio_snapshot_section_ends(e);
  // Ordered ends keep the unsigned subtractions below from wrapping and each range inside the
  // buffer. If the layout does not fit, all parts stay 0.
  if (e[4] != n || !(e[0] <= e[1] && e[1] <= e[2] && e[2] <= e[3] && e[3] <= n)) return;
  const uint8_t *b = s_sio_parts.data;
  // Each section starts where the one before it ends: ends of 10, 24, 30 and 40 with a length of
  // 52 give sections of 10, 14, 6, 10 and 12 bytes.
  out->r = crc32_compute(b, e[0]);
  out->p = crc32_compute(b + e[0], e[1] - e[0]);
  out->m = crc32_compute(b + e[1], e[2] - e[1]);
  out->t = crc32_compute(b + e[2], e[3] - e[2]);
  out->tail = crc32_compute(b + e[3], n - e[3]);
}

// A device that reports 0 still adds its four bytes, so the digests after it keep their positions
// in the chain.
uint32_t netplay_baseline_ext_digest(void) {
  return Chain()
      .u32(netplay_aux_digest())
      .u32(netplay_cdrom_digest())
      .u32(netplay_spad_digest())
      .u32(netplay_dma_digest())
      .u32(netplay_sio_digest())
      .done();
}

uint32_t netplay_master_digest(const CPUState *cpu) {
  // Without this test a null cpu would chain a core digest of 0 with the CD-ROM's and return an
  // ordinary-looking value.
  if (!cpu) return 0;
  return Chain().u32(netplay_core_digest(cpu)).u32(netplay_cdrom_digest()).done();
}

}  // extern "C"
