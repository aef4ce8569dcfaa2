// runtime/bus/memory.cpp — the console's address decoder and the guest bus.
//
// Owns main RAM, the scratchpad and the BIOS ROM image, the registers that
// live on the bus (memory control, RAM size, cache control, I_STAT, I_MASK),
// the routing of I/O accesses with their width and lane rules, and the store
// pipeline every write into RAM runs through. After the KSEG2 test the RAM
// test is the first test of every access.
#include "runtime/include/psx_memory.h"

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "devices/spu/spu.h"
#include "diag/guest/guest_view.h"
#include "diag/server/debug_mem_trace.h"
#include "diag/server/debug_server.h"
#include "diag/switches.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/parity_trace.h"
#include "gpu/gpu.h"
#include "gte/pgxp.h"
#include "input/sio/card_trace.h"
#include "input/sio/sio.h"
#include "platform/fs.h"
#include "runtime/bus/bus_internal.h"
#include "runtime/dma/dma_internal.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_game_addresses.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/psx_overlay_loader.h"
#include "runtime/include/psx_render_pass.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

using namespace qv::diag;
using qv::bus::kWatchedRamWord;
using qv::bus::s_bus;

namespace qv::bus {
BusState s_bus;
BusCounters s_bus_counters;
}  // namespace qv::bus

namespace {

// MMIO accesses made while the shadow watch was on.
uint64_t g_shadow_mmio_hits = 0;

constexpr uint32_t kRomBase = 0x1FC00000;
constexpr uint32_t kScratchBase = 0x1F800000;
constexpr uint32_t kIoBase = 0x1F801000;
constexpr uint32_t kIoEnd = 0x1F804000;
constexpr uint32_t kGpuArenaBase = 0x00800000;
constexpr uint32_t kModArenaBase = 0x1F000000;
constexpr const char *kGuardedGameSerial = "ZKVQ_627.19";

struct MemoryState {
  uint8_t ram[PSX_RAM_BUFFER_BYTES];
  uint8_t scratchpad[PSX_SCRATCHPAD_BYTES];
  uint8_t bios_rom[PSX_BIOS_ROM_BYTES];
  uint32_t bios_checksum;
  uint32_t mem_ctrl[16];
  uint32_t ram_size_reg;
  uint32_t cache_ctrl;
  uint32_t *sr_ptr;
  int ram_8mb_requested;
  int game_guards;         // the running game is the one the game-pc guards belong to
  int card_guard = -1;     // PSX_VORN_CARD_EVCB_PROTECT, -1 until read
  int ls_op_active;        // a load-store recorder operation is in progress
  // The load-store mode and data-shard recording as the store gate's last
  // refresh passed them on to the fast-form gate (-1: pass on at the next).
  int gate_ls_mode = -1, gate_ds_recording = -1;
  PsxImaskTraceEntry imask_trace[PSX_IMASK_TRACE_CAP];
  int imask_trace_idx;
  uint32_t imask_trace_count;
  uint32_t imask_bit7_set_count;
  uint32_t imask_bit7_clear_count;
  std::string init_error;  // why memory_init last refused its BIOS file
};
MemoryState m;

inline uint32_t ld(const uint8_t *p, int w) {
  if (w == 4) return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  if (w == 2) return p[0] | (p[1] << 8);
  return p[0];
}
inline void st(uint8_t *p, uint32_t v, int w) {
  p[0] = static_cast<uint8_t>(v);
  if (w >= 2) p[1] = static_cast<uint8_t>(v >> 8);
  if (w == 4) {
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  }
}
inline uint32_t width_mask(int w) { return w == 4 ? 0xFFFFFFFFu : (w == 2 ? 0xFFFFu : 0xFFu); }
inline uint32_t lane_shift(uint32_t p, int w) { return w == 2 ? (p & 2) * 8 : (p & 3) * 8; }
inline uint32_t lane_of(uint32_t word, uint32_t p, int w) { return (word >> lane_shift(p, w)) & width_mask(w); }
inline uint32_t lane_into(uint32_t word, uint32_t p, int w, uint32_t v) {
  uint32_t sh = lane_shift(p, w), mk = width_mask(w) << sh;
  return (word & ~mk) | ((v << sh) & mk);
}

// ---- I/O routing -----------------------------------------------------------

uint32_t open_read() {
  ++g_io_openbus_reads;
  return 0;
}
void open_write() { ++g_io_openbus_writes; }

void istat_ack(uint32_t value, uint32_t lane_mask) {
  uint32_t before = i_stat;
  i_stat &= ~(lane_mask & PSX_IRQ_BITS & ~value);
  if ((before & 1) && !(i_stat & 1)) ++g_vblank_ack_count;
  psx_irq_refresh_cause_ip2();
}

uint32_t istat_read() {
  if (!g_psx_render_pass_active) sio_tick(0);
  return i_stat;
}

// ---- Register regions --------------------------------------------------------
// Each region's read and write with its width and lane rules. Two decodes
// find the region: the plain one (io_read, io_write) compares the address
// with the region bounds; the route (io_read_route, io_write_route) looks
// up the address's 16-byte line. A handler tests what else its line holds.

uint32_t read_mem_ctrl(uint32_t p, int w) {
  uint32_t word = m.mem_ctrl[(p - kIoBase) >> 2];
  return w == 4 ? word : lane_of(word, p, w);
}

// Words and halves are the register at their address; a byte is the low
// byte of the register at its aligned word (the second serial port's bytes
// are open).
uint32_t read_sio(uint32_t p, int w) {
  if (w != 1) return sio_read(p);
  return p < 0x1F801050 ? sio_read(p & ~3u) & 0xFFu : open_read();
}

uint32_t read_ram_size(uint32_t p, int w) {
  if (w == 4) return p == 0x1F801060 ? m.ram_size_reg : open_read();
  return p < 0x1F801064 ? lane_of(m.ram_size_reg, p, w) : open_read();
}

// 1F801070h-1F80107Fh: I_STAT, I_MASK, then nothing.
uint32_t read_irq(uint32_t p, int w) {
  if (p >= 0x1F801078) return open_read();
  bool stat = p < 0x1F801074;
  if (w == 4) {
    if (p == 0x1F801070) return istat_read();
    if (p == 0x1F801074) return i_mask;
    return open_read();
  }
  if (w == 2 && (p & 3) == 3) return open_read();
  return stat ? lane_of(istat_read(), p, w) : lane_of(i_mask, p, w);
}

uint32_t read_dma(uint32_t p, int w) { return w == 4 ? dma_read(p) : lane_of(dma_read(p & ~3u), p, w); }

uint32_t read_timers(uint32_t p, int w) {
  if (w == 4) return timers_read(p);
  if (w == 2) return timers_read(p) & 0xFFFF;
  return open_read();
}

// 1F801800h-1F80180Fh: the CD-ROM's four bytes, then nothing.
uint32_t read_cdrom(uint32_t p, int w) { return p >= 0x1F801804 || w == 2 ? open_read() : cdrom_read(p); }

// 1F801810h-1F80181Fh: the two GPU ports, word access only.
uint32_t read_gpu(uint32_t p, int w) {
  if (w != 4 || (p & ~4u) != 0x1F801810) return open_read();
  return p == 0x1F801810 ? gpu_read_gpuread() : gpu_read_gpustat();
}

// 1F801820h-1F80182Fh: the two MDEC ports, then nothing.
uint32_t read_mdec(uint32_t p, int w) {
  if (p >= 0x1F801828) return open_read();
  if (w == 4) return (p == 0x1F801820 || p == 0x1F801824) ? mdec_read(p) : open_read();
  return lane_of(mdec_read(p & ~3u), p, w);
}

uint32_t read_spu(uint32_t p, int w) {
  if (w == 4) return spu_read(p);
  if (w == 2) return spu_read(p) & 0xFFFF;
  return open_read();
}

// Raw routed read of width w at physical address p inside the I/O window,
// by the plain decode.
uint32_t io_read(uint32_t p, int w) {
  if (p < 0x1F801040) return read_mem_ctrl(p, w);
  if (p < 0x1F801060) return read_sio(p, w);
  if (p < 0x1F801070) return read_ram_size(p, w);
  if (p < 0x1F801080) return read_irq(p, w);
  if (p < 0x1F801100) return read_dma(p, w);
  if (p < 0x1F801130) return read_timers(p, w);
  if (p < 0x1F801800) return open_read();
  if (p < 0x1F801810) return read_cdrom(p, w);
  if (p < 0x1F801820) return read_gpu(p, w);
  if (p < 0x1F801830) return read_mdec(p, w);
  if (p >= 0x1F801C00 && p < 0x1F802000) return read_spu(p, w);
  if (p >= 0x1F802000 && p < 0x1F803000) return w == 2 ? open_read() : 0;
  return open_read();
}

// The source address reported with a GP0 word written by the CPU.
uint32_t gp0_source() {
  if (!debug_cpu_ptr || g_debug_last_store_pc != qv::game::kGp0StorePc) return 0x1F801810;
  if (psx_bios_image.crc32 != PSX_BIOS_CRC_SCPH1001) return 0x1F801810;
  // The retail shell's send loop: only when its code is resident in RAM.
  if (ld(m.ram + 0x50B1C, 4) != ld(m.bios_rom + 0x38B1C, 4)) return 0x1F801810;
  uint32_t src = (debug_cpu_ptr->gpr[4] - 4) & 0x1FFFFFFCu;
  if (!psx_mod_gpu_dma_memory_contains(src, 4)) src = src & g_psx_ram_mask & 0x7FFFFF;
  return src;
}

void write_mem_ctrl(uint32_t p, uint32_t v, int w) {
  uint32_t &word = m.mem_ctrl[(p - kIoBase) >> 2];
  word = w == 4 ? v : lane_into(word, p, w, v);
}

void write_sio(uint32_t p, uint32_t v, int w) {
  if (w == 1) sio_write(p & ~3u, v & 0xFFu);
  else sio_write(p, w == 2 ? v & 0xFFFFu : v);
}

void write_ram_size(uint32_t p, uint32_t v, int w) {
  if (w == 4) {
    if (p == 0x1F801060) m.ram_size_reg = v;
    else open_write();
  } else if (p < 0x1F801064) {
    m.ram_size_reg = lane_into(m.ram_size_reg, p, w, v);
  } else {
    open_write();
  }
}

// 1F801070h-1F80107Fh: I_STAT, I_MASK, then nothing.
void write_irq(uint32_t p, uint32_t v, int w) {
  if (p >= 0x1F801078) return open_write();
  bool stat = p < 0x1F801074;
  if (w == 4 && (p & 3)) return open_write();
  if (w == 2 && (p & 3) == 3) return open_write();
  uint32_t sh = w == 4 ? 0 : lane_shift(p, w);
  uint32_t lane = width_mask(w) << sh;
  if (stat) istat_ack(v << sh, lane);
  else interrupt_write_mask_masked(v << sh, lane, w * 8);
}

void write_dma(uint32_t p, uint32_t v, int w) {
  if (w == 4) dma_write(p, v);
  else dma_write_masked(p & ~3u, v << lane_shift(p, w), width_mask(w) << lane_shift(p, w));
}

void write_timers(uint32_t p, uint32_t v, int w) {
  if (w == 4 || w == 2) {
    timers_write(p, v);
  } else {
    uint32_t a = p & ~3u;
    timers_write(a, lane_into(timers_read(a), p, w, v));
  }
}

void write_cdrom(uint32_t p, uint32_t v, int w) {
  if (p >= 0x1F801804 || w == 2) return open_write();
  cdrom_write(p, v);
}

void write_gpu(uint32_t p, uint32_t v, int w) {
  if (w != 4 || (p & ~4u) != 0x1F801810) return open_write();
  if (p == 0x1F801810) {
    gpu_set_gp0_source(gp0_source());
    gpu_write_gp0(v);
  } else {
    gpu_write_gp1(v);
  }
}

void write_mdec(uint32_t p, uint32_t v, int w) {
  if (p >= 0x1F801828) return open_write();
  if (w == 4) {
    if (p == 0x1F801820 || p == 0x1F801824) mdec_write(p, v);
    else open_write();
  } else {
    uint32_t a = p & ~3u;
    mdec_write(a, lane_into(mdec_read(a), p, w, v));
  }
}

void write_spu(uint32_t p, uint32_t v, int w) {
  if (w == 1) return open_write();
  spu_write(p, v);
}

// The plain decode of a write; v is already cut to the width.
void io_write_decoded(uint32_t p, uint32_t v, int w) {
  if (p < 0x1F801040) return write_mem_ctrl(p, v, w);
  if (p < 0x1F801060) return write_sio(p, v, w);
  if (p < 0x1F801070) return write_ram_size(p, v, w);
  if (p < 0x1F801080) return write_irq(p, v, w);
  if (p < 0x1F801100) return write_dma(p, v, w);
  if (p < 0x1F801130) return write_timers(p, v, w);
  if (p < 0x1F801800) return open_write();
  if (p < 0x1F801810) return write_cdrom(p, v, w);
  if (p < 0x1F801820) return write_gpu(p, v, w);
  if (p < 0x1F801830) return write_mdec(p, v, w);
  if (p >= 0x1F801C00 && p < 0x1F802000) return write_spu(p, v, w);
  if (p >= 0x1F802000 && p < 0x1F803000) {
    if (w == 2) open_write();
    return;
  }
  open_write();
}

void io_write(uint32_t p, uint32_t v, int w) { io_write_decoded(p, v & width_mask(w), w); }

void io_enter() {
  psx_devices_mmio_sync();
  ++g_mmio_access_count;
  g_shadow_mmio_hits += static_cast<uint64_t>(g_shadow_mmio_watch);
}

uint32_t io_read_routed(uint32_t p, int w) {
  if (g_psx_render_pass_active && !g_psx_render_pass_hooks.render_pass_mmio_read_allowed(p, w)) return 0;
  io_enter();
  uint32_t v = io_read(p, w);
  debug_server_trace_mmio_read(p, v, w);
  return v;
}

void io_write_routed(uint32_t p, uint32_t v, int w) {
  io_enter();
  io_write(p, v, w);
  debug_server_trace_mmio_write(p, v & width_mask(w), w);
}

// Every guest store is counted; the last word stored is kept while asked.
inline void count_store(uint32_t addr, uint32_t v, int w) {
  ++g_guest_store_count;
  if (g_psx_track_last_store) {
    g_guest_last_store_addr = w == 4 ? addr : 0xFFFFFFFFu;
    if (w == 4) g_guest_last_store_val = v;
  }
}

// ---- The register route ----------------------------------------------------
// The window's first 4 KiB (every device register) decided once per 16-byte
// line: the short forms below reach a register's handler in one step.

enum IoRegion : uint8_t { kRegOpen, kRegMemCtrl, kRegSio, kRegRamSize, kRegIrq, kRegDma,
                          kRegTimers, kRegCdrom, kRegGpu, kRegMdec, kRegSpu };

constexpr IoRegion line_region(uint32_t line) {
  const uint32_t a = line << 4;  // offset in the window
  if (a < 0x040) return kRegMemCtrl;
  if (a < 0x060) return kRegSio;
  if (a < 0x070) return kRegRamSize;
  if (a < 0x080) return kRegIrq;
  if (a < 0x100) return kRegDma;
  if (a < 0x130) return kRegTimers;
  if (a < 0x800) return kRegOpen;
  if (a == 0x800) return kRegCdrom;
  if (a == 0x810) return kRegGpu;
  if (a == 0x820) return kRegMdec;
  return a < 0xC00 ? kRegOpen : kRegSpu;
}

struct IoLines {
  IoRegion at[256];
};
constexpr IoLines make_io_lines() {
  IoLines t{};
  for (uint32_t i = 0; i < 256; ++i) t.at[i] = line_region(i);
  return t;
}
constexpr IoLines kIoLines = make_io_lines();

// A register address of the routed part (any segment but KSEG2).
inline bool routed_register(uint32_t addr) { return addr < 0xC0000000u && (addr & 0x1FFFF000u) == 0x1F801000u; }

template <int W>
uint32_t io_read_route(uint32_t p) {
  switch (kIoLines.at[(p >> 4) & 0xFF]) {
    case kRegMemCtrl: return read_mem_ctrl(p, W);
    case kRegSio: return read_sio(p, W);
    case kRegRamSize: return read_ram_size(p, W);
    case kRegIrq: return read_irq(p, W);
    case kRegDma: return read_dma(p, W);
    case kRegTimers: return read_timers(p, W);
    case kRegCdrom: return read_cdrom(p, W);
    case kRegGpu: return read_gpu(p, W);
    case kRegMdec: return read_mdec(p, W);
    case kRegSpu: return read_spu(p, W);
    default: return open_read();
  }
}

// v is already cut to the width.
template <int W>
void io_write_route(uint32_t p, uint32_t v) {
  switch (kIoLines.at[(p >> 4) & 0xFF]) {
    case kRegMemCtrl: return write_mem_ctrl(p, v, W);
    case kRegSio: return write_sio(p, v, W);
    case kRegRamSize: return write_ram_size(p, v, W);
    case kRegIrq: return write_irq(p, v, W);
    case kRegDma: return write_dma(p, v, W);
    case kRegTimers: return write_timers(p, v, W);
    case kRegCdrom: return write_cdrom(p, v, W);
    case kRegGpu: return write_gpu(p, v, W);
    case kRegMdec: return write_mdec(p, v, W);
    case kRegSpu: return write_spu(p, v, W);
    default: return open_write();
  }
}

// Whether a register access may skip the layers in front of the routing:
// no load-store mode, no data-shard recording, no render pass (which vets
// reads and journals stores), short forms not turned off.
inline bool route_open() {
  return !(s_bus.plain_form | g_ls_mode | g_ds_recording | g_psx_render_pass_active);
}

// What io_read_routed does once nothing in front of it is on.
template <int W>
uint32_t register_read(uint32_t p) {
  io_enter();
  const uint32_t v = io_read_route<W>(p);
  if (g_debug_mmio_trace_armed & kMmioTraceReads) debug_server_trace_mmio_read(p, v, W);
  return v;
}

// A register store that hooked_write and raw_store would pass straight to
// io_write_routed. Returns false, having done nothing, for any other store.
template <int W>
bool register_store(uint32_t addr, uint32_t v) {
  if (!routed_register(addr) || !route_open() || g_overlay_flush_pending_cycles || (m.sr_ptr && (*m.sr_ptr & 0x10000u)))
    return false;
  v &= width_mask(W);
  count_store(addr, v, W);
  const uint32_t p = addr & 0x1FFFFFFFu;
  io_enter();
  io_write_route<W>(p, v);
  if (g_debug_mmio_trace_armed & kMmioTraceWrites) debug_server_trace_mmio_write(p, v, W);
  return true;
}

// ---- Raw reads and stores --------------------------------------------------

uint32_t raw_read(uint32_t addr, int w) {
  if (addr >= 0xC0000000u) {
    if (addr == PSX_CACHE_CTRL_ADDR && w == 4) return m.cache_ctrl;
    ++g_kseg2_ignored_reads;
    return 0;
  }
  uint32_t p = addr & 0x1FFFFFFFu;
  if (!(p & 0x1F800000u)) {
    uint32_t off = p & g_psx_ram_mask;
    uint32_t v = ld(m.ram + off, w);
    if (w == 4 && g_ram_read_watch_active) debug_server_trace_ram_read_watch(off, v);
    return v;
  }
  if (p < 0x01000000) {
    uint32_t off = p - kGpuArenaBase;
    if (mod_gpu_dma_memory_used <= 0x800000u && off + w <= mod_gpu_dma_memory_used)
      return ld(mod_gpu_dma_memory + off, w);
    return 0;
  }
  if (p < kModArenaBase) return 0;
  if (p < kScratchBase) {
    uint32_t off = p - kModArenaBase;
    if (off + w <= mod_memory_used) return ld(mod_memory + off, w);
    return width_mask(w);
  }
  if (p < kScratchBase + PSX_SCRATCHPAD_BYTES) {
    uint32_t off = p - kScratchBase;
    return off + w <= PSX_SCRATCHPAD_BYTES ? ld(m.scratchpad + off, w) : 0;
  }
  if (p < kIoBase) return 0;
  if (p < kIoEnd) return io_read_routed(p, w);
  if (p >= kRomBase && p < kRomBase + PSX_BIOS_ROM_BYTES) {
    uint32_t off = p - kRomBase;
    return off + w <= PSX_BIOS_ROM_BYTES ? ld(m.bios_rom + off, w) : 0;
  }
  return 0;
}

// The retail SCPH-1001 code test: its image is active and the RAM word at
// the store pc still holds that BIOS's code (ROM offset rom_off).
bool scph1001_code_at(uint32_t pc, uint32_t rom_off) {
  if (psx_bios_image.crc32 != PSX_BIOS_CRC_SCPH1001) return false;
  uint32_t phys = pc & 0x1FFFFFFFu;
  if (phys & 0x1F800000u) return false;
  return ld(m.ram + (phys & g_psx_ram_mask & ~3u), 4) == ld(m.bios_rom + rom_off, 4);
}

bool card_guard_on() {
  if (m.card_guard < 0) m.card_guard = psx_switch_rule("PSX_VORN_CARD_EVCB_PROTECT", PSX_SWITCH_ONLY_ONE);
  return m.card_guard != 0;
}

// Title write guards: stores from particular code that must not land. Each
// guard belongs to one BIOS image or to the game and applies only while that
// image (by CRC) or that game is the one running: the pcs are addresses
// inside one retail BIOS and one game, and under another BIOS (the built-in
// one) or another game other code stands there, whose stores dropped would
// corrupt guest memory.
bool guard_drops(uint32_t off, uint32_t value) {
  if (!fntrace_is_game_started()) return false;
  const uint32_t pc = g_debug_last_store_pc;
  if (off <= 15 && pc == 0xF00 && scph1001_code_at(pc, 0x10A00)) return true;
  if (off == 0) {
    if ((pc == qv::game::kWordZeroStorePcs[0] || pc == qv::game::kWordZeroStorePcs[1]) && m.game_guards) return true;
    if ((pc == 0xBFC04E90u || pc == 0xBFC04EF0u || pc == 0xBFC05164u || pc == 0xBFC0D634u) &&
        psx_bios_image.crc32 == PSX_BIOS_CRC_SCPH1001)
      return true;
    if ((pc == 0x80056EB4u && scph1001_code_at(pc, 0x3EEB4)) ||
        (pc == 0x800585E4u && scph1001_code_at(pc, 0x405E4)) ||
        (pc == 0x80058788u && scph1001_code_at(pc, 0x40788)) ||
        (pc == 0x80059C50u && scph1001_code_at(pc, 0x41C50)))
      return true;
  }
  if (pc == 0x1CE4 && value == 0x2000 && off > 3 && card_guard_on() && scph1001_code_at(pc, 0x117E4) &&
      off >= 4 && off + 12 <= g_psx_ram_size) {
    // A memory-card event control block whose status is about to be rewritten.
    uint32_t cur = ld(m.ram + off, 4);
    uint32_t before = ld(m.ram + off - 4, 4);
    uint32_t next = ld(m.ram + off + 4, 4);
    uint32_t after = ld(m.ram + off + 8, 4);
    if (cur == 0x4000 && before == 0xF0000011u && after == 0x2000 &&
        (next == 4 || next == 0x8000 || next == 0x100 || next == 0x200 || next == 0x2000))
      return true;
  }
  return false;
}

void note_watched_word(uint32_t value) {
  PsxWatchedStore &e = g_d44_ring[g_d44_seq & 31];
  e.seq = g_d44_seq;
  e.new_value = value;
  e.old_value = ld(m.ram + kWatchedRamWord, 4);
  e.store_pc = g_debug_last_store_pc;
  e.dma_depth = static_cast<uint32_t>(g_dma_exec_depth);
  e.dma_ch = static_cast<uint32_t>(g_dma_cur_ch);
  e.dma_madr = g_dma_cur_madr;
  e.dma_bcr = g_dma_cur_bcr;
  e.frame = psx_host_frame32();
  ++g_d44_seq;
}

// A RAM store no guard dropped: the parity trace, the memory-card and
// dirty-page notes, then the bytes.
inline void ram_commit(uint32_t off, uint32_t v, int w) {
  uint32_t store_pc =
      (g_dma_exec_depth > 0 && g_dma_initiator_pc) ? g_dma_initiator_pc : g_debug_last_store_pc;
  parity_trace_note_write(off, static_cast<uint32_t>(w), store_pc);
  card_data_writes_check(off, v, static_cast<uint32_t>(w));
  dirty_ram_note_store(off, v, static_cast<uint32_t>(w));
  if ((g_dma_exec_depth > 0 || g_host_store_depth > 0) && g_pgxp_active) pgxp_invalidate_word(off);
  st(m.ram + off, v, w);
}

void ram_store(uint32_t p, uint32_t v, int w) {
  uint32_t off = p & g_psx_ram_mask;
  if (w == 4) {
    if (guard_drops(off, v)) return;
    if (off == kWatchedRamWord) note_watched_word(v);
  }
  ram_commit(off, v, w);
}

void raw_store(uint32_t addr, uint32_t v, int w) {
  v &= width_mask(w);
  count_store(addr, v, w);
  if (m.sr_ptr && (*m.sr_ptr & 0x10000u) && g_dma_exec_depth == 0 && g_host_store_depth == 0) {
    // Cache isolated: the store goes to the cache, not to memory.
    if (g_ls_mode == 1) g_psx_dyncode.ls_shadow_record_unreplayable();
    psx_icache_isc_store(m.cache_ctrl, addr, v);
    if ((m.cache_ctrl & 0x81) == 0x80)
      for (int i = 0; i < w; ++i) m.scratchpad[(addr + i) & 0x3FF] = static_cast<uint8_t>(v >> (8 * i));
    return;
  }
  if (addr >= 0xC0000000u) {
    if (addr == PSX_CACHE_CTRL_ADDR && w == 4) m.cache_ctrl = v;
    else ++g_kseg2_ignored_writes;
    return;
  }
  uint32_t p = addr & 0x1FFFFFFFu;
  if (!(p & 0x1F800000u)) return ram_store(p, v, w);
  if (p < 0x01000000) {
    uint32_t off = p - kGpuArenaBase;
    if (mod_gpu_dma_memory_used <= 0x800000u && off + w <= mod_gpu_dma_memory_used)
      st(mod_gpu_dma_memory + off, v, w);
    return;
  }
  if (p < kModArenaBase) return;
  if (p < kScratchBase) {
    uint32_t off = p - kModArenaBase;
    if (off + w <= mod_memory_used) st(mod_memory + off, v, w);
    return;
  }
  if (p < kScratchBase + PSX_SCRATCHPAD_BYTES) {
    uint32_t off = p - kScratchBase;
    if (off + w > PSX_SCRATCHPAD_BYTES) return;
    if (g_dma_exec_depth > 0 || g_host_store_depth > 0) pgxp_invalidate_word(p);
    st(m.scratchpad + off, v, w);
    return;
  }
  if (p < kIoBase) return;
  if (p < kIoEnd) return io_write_routed(p, v, w);
}

// ---- Hooks -------------------------------------------------------------------

// Data-shard recording notes byte accesses as well as words and halves: the
// recorder keeps every byte read and written, and a capture that missed the
// bytes a routine wrote would replay without them.
uint32_t hooked_read(uint32_t addr, int w) {
  if (g_ls_mode == 2) return g_psx_dyncode.ls_read_hook(addr, w, 0);
  if (g_ds_recording && g_dma_exec_depth <= 0 && !psx_get_in_exception()) g_psx_dyncode.ds_note_read(addr, w);
  if (g_ls_mode == 1 && !m.ls_op_active && !g_ls_suppress_record && g_dma_exec_depth <= 0) {
    m.ls_op_active = 1;
    uint32_t v = raw_read(addr, w);
    m.ls_op_active = 0;
    if (!psx_get_in_exception()) g_psx_dyncode.ls_read_hook(addr, w, v);
    return v;
  }
  return raw_read(addr, w);
}

void hooked_write(uint32_t addr, uint32_t v, int w) {
  if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
  v &= width_mask(w);
  if (g_psx_render_pass_active) {
    render_pass_store(addr, v, static_cast<uint32_t>(w));
    return;
  }
  if (g_ls_mode == 2) {
    g_psx_dyncode.ls_write_hook(addr, w, v);
    return;
  }
  if (g_ds_recording) {
    if (g_dma_exec_depth > 0) g_psx_dyncode.ds_note_dma_write();
    else if (!psx_get_in_exception()) g_psx_dyncode.ds_note_write(addr, w);
  }
  if (g_ls_mode == 1 && !m.ls_op_active && !g_ls_suppress_record && g_dma_exec_depth <= 0) {
    if (!psx_get_in_exception()) g_psx_dyncode.ls_write_hook(addr, w, v);
    m.ls_op_active = 1;
    raw_store(addr, v, w);
    m.ls_op_active = 0;
    return;
  }
  raw_store(addr, v, w);
}

// The notes and bytes of a store plain_ram_store lets through, out of line
// so that the callbacks' register stores save no more registers for it.
__attribute__((noinline)) void plain_ram_commit(uint32_t off, uint32_t v, int w) {
  if (g_psx_store_page[off >> 12]) {
    // A page whose stores need nothing of dirty_ram_note_store (what
    // translated code's own stores rely on); no DMA or host store runs.
    parity_trace_note_write(off, static_cast<uint32_t>(w), g_debug_last_store_pc);
    card_data_writes_check(off, v, static_cast<uint32_t>(w));
    st(m.ram + off, v, w);
    return;
  }
  ram_commit(off, v, w);
}

// A guest store into RAM that no mode, hook or guard above has to see: the
// store pipeline of ram_store without the layers that would all pass it
// through (the callbacks of translated code run this for every store).
// Returns false, having done nothing, for any other store.
inline bool plain_ram_store(uint32_t addr, uint32_t v, int w) {
  if (addr >= 0xC0000000u || (addr & 0x1F800000u) || g_overlay_flush_pending_cycles || g_psx_render_pass_active ||
      g_ls_mode || g_ds_recording || g_dma_exec_depth > 0 || g_host_store_depth > 0 ||
      (m.sr_ptr && (*m.sr_ptr & 0x10000u)))
    return false;
  const uint32_t off = addr & 0x1FFFFFFFu & g_psx_ram_mask;
  // The title guards drop only stores at the lowest 16 bytes or from one
  // kernel pc; the watched word is recorded.
  if (w == 4 && (off <= 15 || off == kWatchedRamWord || g_debug_last_store_pc == 0x1CE4)) return false;
  v &= width_mask(w);
  count_store(addr, v, w);
  plain_ram_commit(off, v, w);
  return true;
}

struct HostStoreScope {
  HostStoreScope() {
    ++g_host_store_depth;
    psx_store_plain_refresh();
  }
  ~HostStoreScope() {
    --g_host_store_depth;
    psx_store_plain_refresh();
  }
};

}  // namespace

void qv::bus::memory_forget_switches() { m.card_guard = -1; }

// What psx_write_word does for a DMA's word while its transfer context is
// open, in fewer steps where nothing but the bytes, the store count and the
// notes below have work: every mode and hook that sees DMA stores off, a RAM
// address in a page that needs nothing of dirty_ram_note_store nor of the
// title guards (g_psx_store_page keeps that for translated code; the guard
// at the kernel pc 1CE4h is tested here). Anything else takes psx_write_word.
void psx_dma_ram_write_word(uint32_t addr, uint32_t v) {
  if (g_dma_exec_depth <= 0 || g_overlay_flush_pending_cycles || g_psx_render_pass_active || g_ls_mode ||
      g_ds_recording || addr >= 0xC0000000u || (addr & 0x1F800000u))
    return psx_write_word(addr, v);
  const uint32_t off = addr & 0x1FFFFFFFu & g_psx_ram_mask;
  if (!g_psx_store_page[off >> 12] || g_debug_last_store_pc == 0x1CE4) return psx_write_word(addr, v);
  count_store(addr, v, 4);
  parity_trace_note_write(off, 4, g_dma_initiator_pc ? g_dma_initiator_pc : g_debug_last_store_pc);
  card_data_writes_check(off, v, 4);
  if (g_pgxp_active) pgxp_invalidate_word(off);
  st(m.ram + off, v, 4);
}

extern "C" {

uint8_t *g_psx_ram = m.ram;
uint32_t g_psx_ram_mask = PSX_RAM_2MB - 1;
uint32_t g_psx_ram_size = PSX_RAM_2MB;
uint32_t i_stat = 0;
uint32_t i_mask = 0;
int g_host_store_depth = 0;
uint64_t g_io_openbus_reads = 0, g_io_openbus_writes = 0;
uint64_t g_kseg2_ignored_reads = 0, g_kseg2_ignored_writes = 0;
uint64_t g_mmio_access_count = 0;
int g_shadow_mmio_watch = 0;
uint64_t g_vblank_ack_count = 0, g_guest_store_count = 0;
int g_psx_track_last_store = 0;
uint32_t g_psx_store_plain = 0;
uint32_t g_guest_last_store_addr = 0xFFFFFFFFu, g_guest_last_store_val = 0;
PsxWatchedStore g_d44_ring[32];
uint64_t g_d44_seq = 0;

// Translated code writes RAM itself while nothing between the store and its
// bytes has anything to do (psx_runtime.h): what plain_ram_store checks,
// but for the address, the page and the store pc.
void psx_store_plain_refresh(void) {
  g_psx_store_plain = !g_overlay_flush_pending_cycles && !g_psx_render_pass_active && !g_ls_mode &&
                      !g_ds_recording && g_dma_exec_depth <= 0 && g_host_store_depth == 0 &&
                      !g_psx_track_last_store && !card_data_writes_armed() && !parity_trace_is_armed();
  // Of the fast-form gate's inputs only these two are the store gate's too;
  // every other one refreshes the gate where it changes.
  if (g_ls_mode != m.gate_ls_mode || g_ds_recording != m.gate_ds_recording) {
    m.gate_ls_mode = g_ls_mode;
    m.gate_ds_recording = g_ds_recording;
    psx_fast_gate_refresh();
  }
}

uint32_t psx_read_word(uint32_t addr) { return hooked_read(addr, 4); }
uint32_t psx_read_half(uint32_t addr) { return hooked_read(addr, 2); }
uint32_t psx_read_byte(uint32_t addr) { return hooked_read(addr, 1); }
uint32_t psx_read_register_word(uint32_t addr) {
  return route_open() ? register_read<4>(addr & 0x1FFFFFFFu) : hooked_read(addr, 4);
}
uint32_t psx_read_register_half(uint32_t addr) {
  return route_open() ? register_read<2>(addr & 0x1FFFFFFFu) : hooked_read(addr, 2);
}
uint32_t psx_read_register_byte(uint32_t addr) {
  return route_open() ? register_read<1>(addr & 0x1FFFFFFFu) : hooked_read(addr, 1);
}
void psx_bus_use_plain_form(int on) { s_bus.plain_form = on != 0; }
uint32_t psx_guest_read_word(uint32_t addr) { return hooked_read(addr, 4); }
uint32_t psx_guest_read_half(uint32_t addr) { return hooked_read(addr, 2); }
uint32_t psx_guest_read_byte(uint32_t addr) { return hooked_read(addr, 1); }
void psx_write_word(uint32_t addr, uint32_t value) {
  if (!plain_ram_store(addr, value, 4) && !register_store<4>(addr, value)) hooked_write(addr, value, 4);
}
void psx_write_half(uint32_t addr, uint32_t value) {
  if (!plain_ram_store(addr, value, 2) && !register_store<2>(addr, value)) hooked_write(addr, value, 2);
}
void psx_write_byte(uint32_t addr, uint32_t value) {
  if (!plain_ram_store(addr, value, 1) && !register_store<1>(addr, value)) hooked_write(addr, value, 1);
}

void psx_host_write_word(uint32_t addr, uint32_t value) {
  HostStoreScope scope;
  hooked_write(addr, value, 4);
}
void psx_host_write_half(uint32_t addr, uint32_t value) {
  HostStoreScope scope;
  hooked_write(addr, value, 2);
}
void psx_host_write_byte(uint32_t addr, uint32_t value) {
  HostStoreScope scope;
  hooked_write(addr, value, 1);
}

int psx_peek_word(uint32_t addr, uint32_t *out) {
  if (addr >= 0xC0000000u || (addr & 3)) return 0;
  uint32_t p = addr & 0x1FFFFFFFu;
  uint32_t v;
  if (p + 4 <= g_psx_ram_size) v = ld(m.ram + p, 4);
  else if (p >= kScratchBase && p <= kScratchBase + 0x3FC) v = ld(m.scratchpad + (p - kScratchBase), 4);
  else if (p >= kRomBase && p <= kRomBase + PSX_BIOS_ROM_BYTES - 4) v = ld(m.bios_rom + (p - kRomBase), 4);
  else return 0;
  if (out) *out = v;
  return 1;
}

uint32_t psx_peek_word_untraced(uint32_t addr) { return raw_read(addr, 4); }

uint32_t mmio_read32(uint32_t phys) { return io_read_routed(phys, 4); }
void mmio_write32(uint32_t phys, uint32_t value) { io_write_routed(phys, value, 4); }
void mmio_write16(uint32_t phys, uint32_t value) { io_write_routed(phys, value, 2); }

void render_pass_mmio_write(uint32_t phys, uint32_t value, uint32_t width) {
  if (width == 4) mmio_write32(phys, value);
  else if (width == 2) mmio_write16(phys, value);
  else io_write_routed(phys, value, 1);
}

void interrupt_write_mask_masked(uint32_t value, uint32_t mask, int width_tag) {
  uint32_t old = i_mask;
  uint32_t nw = ((old ^ value) & mask & PSX_IRQ_BITS) ^ old;
  i_mask = nw;
  PsxImaskTraceEntry &e = m.imask_trace[m.imask_trace_idx];
  e.old_mask = old;
  e.new_mask = nw;
  e.func_addr = g_debug_current_func_addr;
  e.store_pc = g_debug_last_store_pc;
  e.width = static_cast<uint8_t>(width_tag);
  e.bit7_set = (value & mask & 0x80) && !(old & 0x80);
  e.bit7_clear = (mask & 0x80) && !(value & 0x80) && (old & 0x80);
  e.in_exception = static_cast<uint8_t>(psx_get_in_exception());
  if (e.bit7_set) ++m.imask_bit7_set_count;
  if (e.bit7_clear) ++m.imask_bit7_clear_count;
  m.imask_trace_idx = (m.imask_trace_idx + 1) % PSX_IMASK_TRACE_CAP;
  ++m.imask_trace_count;
  sio_card_handoff_on_imask(old, nw);
  psx_irq_refresh_cause_ip2();
}

int memory_init(const char *bios_path) {
  // The BIOS file is checked before anything changes.
  // Only a regular file, opened without waiting (a FIFO in the BIOS's place
  // would hold the start-up).
  FILE *f = bios_path ? qv::platform::open_regular_file(bios_path) : nullptr;
  if (!f) {
    m.init_error = std::string("cannot open BIOS file: ") + (bios_path ? bios_path : "(null)");
    return 0;
  }
  static uint8_t image[PSX_BIOS_ROM_BYTES + 1];
  size_t got = std::fread(image, 1, sizeof image, f);
  struct stat sb;
  size_t total = got;
  if (fstat(fileno(f), &sb) == 0 && S_ISREG(sb.st_mode)) total = static_cast<size_t>(sb.st_size);
  std::fclose(f);
  if (got != PSX_BIOS_ROM_BYTES || total != PSX_BIOS_ROM_BYTES) {
    // A larger file is refused, not truncated.
    m.init_error = "BIOS file " + std::string(bios_path) + " is " +
                   std::to_string(got > PSX_BIOS_ROM_BYTES ? total : got) + " bytes (expected " +
                   std::to_string(PSX_BIOS_ROM_BYTES) + ")";
    return 0;
  }
  m.init_error.clear();
  psx_ram_apply_size_request();
  // Only the RAM the machine can reach: the size changes nowhere but here,
  // so the bytes above it were cleared by the start that last reached them,
  // and the pages of a fresh process stay untouched.
  std::memset(m.ram, 0, g_psx_ram_size);
  std::memset(m.scratchpad, 0, sizeof m.scratchpad);
  m.ram_size_reg = 0;
  std::memset(m.mem_ctrl, 0, sizeof m.mem_ctrl);
  i_stat = 0;
  i_mask = 0;
  dirty_ram_reset_for_boot();
  psx_kernel_bless_reset_for_boot();
  m.gate_ls_mode = m.gate_ds_recording = -1;
  parity_trace_set_arm_listener(psx_store_plain_refresh);
  psx_store_plain_refresh();
  std::memcpy(m.bios_rom, image, PSX_BIOS_ROM_BYTES);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < PSX_BIOS_ROM_BYTES; i += 4) sum += ld(m.bios_rom + i, 4);
  m.bios_checksum = sum;
  return 1;
}

const char *memory_init_error(void) { return m.init_error.c_str(); }

uint32_t gcs_gate_read_ram(uint32_t address, uint32_t size) {
  if (size == 0 || size > 4) return 0;
  uint32_t value = 0;
  for (uint32_t i = 0; i < size; ++i) value |= uint32_t{m.ram[(address + i) & g_psx_ram_mask]} << (8 * i);
  return value;
}

void memory_reset_counters_for_tests(void) {
  g_io_openbus_reads = g_io_openbus_writes = 0;
  g_kseg2_ignored_reads = g_kseg2_ignored_writes = 0;
  g_mmio_access_count = g_shadow_mmio_hits = 0;
  g_vblank_ack_count = g_guest_store_count = 0;
}

void memory_set_sr_ptr(uint32_t *sr) { m.sr_ptr = sr; }
uint32_t memory_get_sr(void) { return m.sr_ptr ? *m.sr_ptr : 0; }
uint8_t *memory_get_ram_ptr(void) { return m.ram; }
uint8_t *memory_get_scratchpad_ptr(void) { return m.scratchpad; }
const uint8_t *memory_get_bios_ptr(void) { return m.bios_rom; }
uint32_t memory_get_bios_checksum(void) { return m.bios_checksum; }
uint32_t memory_get_ram_bytes(void) { return g_psx_ram_size; }
int psx_ram_8mb_active(void) { return g_psx_ram_size > PSX_RAM_2MB; }

int psx_mod_set_main_ram_8mb(int on) {
  m.ram_8mb_requested = on != 0;
  return 1;
}

void psx_ram_reset_size_request(void) { m.ram_8mb_requested = 0; }

uint32_t psx_ram_apply_size_request(void) {
  g_psx_ram_size = m.ram_8mb_requested ? PSX_RAM_BUFFER_BYTES : PSX_RAM_2MB;
  g_psx_ram_mask = g_psx_ram_size - 1;
  dirty_ram_store_pages_refresh();
  return g_psx_ram_mask;
}

void memory_clear_low_boot_scratch(void) { std::memset(m.ram, 0, 16); }

void memory_install_callbacks(CPUState *cpu) {
  cpu->read_word = psx_read_word;
  cpu->write_word = psx_write_word;
  cpu->read_half = psx_read_half;
  cpu->write_half = psx_write_half;
  cpu->read_byte = psx_read_byte;
  cpu->write_byte = psx_write_byte;
}

void memory_attach_cpu(CPUState *cpu) {
  std::memset(cpu, 0, sizeof *cpu);
  cpu->pending_load_reg = PSX_NO_REG;
  cpu->last_load_reg = PSX_NO_REG;
  memory_install_callbacks(cpu);
  memory_set_sr_ptr(&cpu->cop0[PSX_COP0_SR]);
  psx_irq_set_cause_ptr(&cpu->cop0[PSX_COP0_CAUSE]);
}

void memory_set_game_serial(const char *serial) {
  m.game_guards = serial && std::strcmp(serial, kGuardedGameSerial) == 0;
}

const PsxImaskTraceEntry *memory_get_imask_trace(int *index, int *total) {
  if (index) *index = m.imask_trace_idx;
  if (total) *total = static_cast<int>(m.imask_trace_count);
  return m.imask_trace;
}
uint32_t memory_get_imask_bit7_set_count(void) { return m.imask_bit7_set_count; }
uint32_t memory_get_imask_bit7_clear_count(void) { return m.imask_bit7_clear_count; }

}  // extern "C"
