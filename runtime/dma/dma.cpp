// runtime/dma/dma.cpp — the DMA controller.
//
// Block, SPU, PIO and OTC transfers copy every word when the channel starts
// and keep only a delayed completion, so the scheduler sees one event per
// transfer. MDEC and CD-ROM transfers move words in dma_advance as the device
// has them, paid by a cycle credit. The GPU linked list is walked by
// gpu_linked_list.cpp.
//
// Guest execution may be abandoned by an escape from inside a device
// callback (a vertical blank serviced while the CPU is held runs the host
// frame). Escapes are C++ exceptions (runtime/include/psx_escape.h), so
// objects with destructors here are unwound; what matters is that state
// this module changes before such a callback is consistent when the callback
// never returns, and that nothing here catches an escape without rethrowing.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "diag/crash/fatal.h"
#include "diag/snapshot_fields.h"
#include "diag/trace/event_ring.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/seq_ring.h"
#include "gpu/gpu.h"
#include "runtime/dma/dma_internal.h"
#include "runtime/dma/gpu_linked_list_hooks.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/qv_assert.h"

extern "C" {
int g_dma_exec_depth = 0;
int g_dma_cur_ch = -1;
uint32_t g_dma_cur_madr = 0;
uint32_t g_dma_cur_bcr = 0;
uint32_t g_dma_initiator_pc = 0;
}

namespace qv::dma {
DmaState s_dma;
}

using namespace qv::dma;

namespace {

constexpr uint32_t kDpcrReset = 0x07654321u;
constexpr uint32_t kDicrWritable = 0x00FF807Fu;  // bits 0..6, 15 (force), 16..23 (enables, master)
constexpr uint32_t kDicrFlags = 0x7F000000u;
constexpr uint32_t kDicrMaster = 0x00800000u;
constexpr uint32_t kDicrForce = 0x00008000u;
constexpr uint32_t kInsaneWords = 0x80000u;
constexpr uint32_t kSpuCyclesPerWord = 48;
constexpr uint32_t kMdecOutCyclesPerWord = 14;
// RAM the kernel and its stacks occupy: CD-ROM transfers there are not
// reported to the run-time code capture nor logged.
constexpr uint32_t kKernelHighLo = 0x1C0000u;
constexpr uint32_t kKernelHighHi = 0x1FFFFFu;

// Bit n set while channel n has a delayed completion pending: the scheduler
// asks for the next DMA event and advances the controller at every step, and
// almost always none is pending. Every change to a pending flag goes through
// delay_completion or clear_delayed; whole-state assignments recount
// (delayed_mask_agrees checks it).
uint32_t s_delayed_mask = 0;

// The last search's answer, kept while its epoch equals the decoder's: the
// scheduler asks again at the start of the next service, and nothing the
// search reads changes in between unless the controller is written, stepped,
// reset or restored (each wakes it) or the decoder moves its epoch. A CD-ROM
// transfer that could move keeps no answer, nor the controller quiet
// (dma_internal.h): the drive's readiness changes without telling us.
// With the answer, what an advance shorter than it changes (tick): the
// MDEC-output credit when that transfer waits for its next word's worth,
// the walker's wait, and every pending delayed completion's count. Nothing
// else moves before the nearest event, which the full advance handles.
struct KeptAnswer {
  uint64_t epoch;
  uint32_t next;
  bool out_credit;  // the MDEC-output transfer earns credit
  bool walking;
};
KeptAnswer s_answer{kDmaAwake, 0, false, false};

inline bool answer_kept() { return s_answer.epoch == g_mdec_dma_readiness_epoch; }

inline void wake() {
  s_dma.quiet_epoch = kDmaAwake;
  s_answer.epoch = kDmaAwake;
}

// Wakes the controller on every way out of a scope that changes its state,
// an escape included: a query made meanwhile from a nested service may have
// kept an answer, or found the controller quiet, half-way through the
// change.
struct WakeOnExit {
  WakeOnExit() { wake(); }
  ~WakeOnExit() { wake(); }
};

void clear_delayed(uint32_t n) {
  s_dma.delayed_complete[n] = DelayedCompletion{};
  s_delayed_mask &= ~(1u << n);
}

bool delayed_mask_agrees() {
  for (uint32_t n = 0; n < PSX_DMA_CHANNELS; ++n)
    if ((s_dma.delayed_complete[n].pending != 0) != ((s_delayed_mask >> n) & 1u)) return false;
  return true;
}

void recount_delayed() {
  uint32_t m = 0;
  for (uint32_t n = 0; n < PSX_DMA_CHANNELS; ++n)
    if (s_dma.delayed_complete[n].pending) m |= 1u << n;
  s_delayed_mask = m;
}

// Event-ring kinds of the controller.
constexpr int32_t kEvKick = 5, kEvDone = 6, kEvEnq = 9, kEvDeq = 10;

struct DmaDiag {
  qv::diag::SeqRing<DmaTraceRecord, PSX_DMA_TRACE_CAP> trace;
};
DmaDiag g;

inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }
inline uint32_t sat_add(uint32_t a, uint32_t b) { return a + b < a ? 0xFFFFFFFFu : a + b; }
inline uint32_t addr_mask() { return g_psx_ram_mask & 0x7FFFFFu; }
inline uint32_t start_addr(uint32_t madr) { return madr & g_psx_ram_mask & 0x7FFFFCu; }
inline uint32_t ram_bytes() { return (g_psx_ram_mask & 0x7FFFFFu) + 1; }
inline uint32_t step_addr(uint32_t addr, uint32_t chcr) {
  return ((chcr & kChcrStep) ? addr - 4 : addr + 4) & addr_mask();
}
inline bool outside_kernel_high(uint32_t addr) { return addr < kKernelHighLo || addr > kKernelHighHi; }
// The bytes a CD-ROM copy of `words` from `start` lands in RAM: a copy past
// the end of RAM is counted to the end.
inline uint32_t copy_bytes(uint32_t start, uint32_t words) {
  return min_u32(min_u32(words, 0x3FFFFFFFu) * 4u, ram_bytes() - start);
}
inline bool busy(uint32_t n) { return (s_dma.ch[n].chcr & kChcrBusy) != 0; }
inline bool from_ram(uint32_t n) { return (s_dma.ch[n].chcr & kChcrFromRam) != 0; }
inline uint32_t sync_mode(uint32_t chcr) { return (chcr >> 9) & 3u; }

// Called once the event has changed what it changes; the caller took DICR
// and I_STAT as the event began.
void trace(uint8_t kind, uint8_t channel, uint32_t words, uint32_t dicr_before, uint32_t i_stat_before) {
  DmaTraceRecord &t = g.trace.push_numbered(DmaTraceRecord{});
  t.cycle = psx_get_cycle_count();
  t.kind = kind;
  t.channel = channel;
  t.words = words;
  if (channel < PSX_DMA_CHANNELS) {
    t.madr = s_dma.ch[channel].madr;
    t.bcr = s_dma.ch[channel].bcr;
    t.chcr = s_dma.ch[channel].chcr;
  }
  t.dpcr = s_dma.dpcr;
  t.dicr_before = dicr_before;
  t.dicr_after = dicr_computed(s_dma.dicr);
  t.i_stat_before = i_stat_before;
  t.i_stat_after = i_stat;
  t.i_mask = i_mask;
  t.frame = psx_host_frame32();
  t.func_addr = g_debug_current_func_addr;
  t.last_store_pc = g_debug_last_store_pc;
}

// ---- Current-transfer context ------------------------------------------------

struct TransferContext {
  int ch;
  uint32_t madr, bcr, initiator;
};

TransferContext context_enter(int ch, uint32_t madr, uint32_t bcr, uint32_t initiator) {
  TransferContext saved{g_dma_cur_ch, g_dma_cur_madr, g_dma_cur_bcr, g_dma_initiator_pc};
  g_dma_cur_ch = ch;
  g_dma_cur_madr = madr;
  g_dma_cur_bcr = bcr;
  g_dma_initiator_pc = initiator;
  ++g_dma_exec_depth;
  // A refresh would find the store gate closed by the depth and the
  // fast-form gate as every change of its inputs left it; only the leave's
  // refresh is needed (no translated code runs inside a transfer).
  if (g_dma_exec_depth > 0) g_psx_store_plain = 0;
  else psx_store_plain_refresh();
  return saved;
}

void context_leave(const TransferContext &saved) {
  --g_dma_exec_depth;
  psx_store_plain_refresh();
  g_dma_cur_ch = saved.ch;
  g_dma_cur_madr = saved.madr;
  g_dma_cur_bcr = saved.bcr;
  g_dma_initiator_pc = saved.initiator;
}

void ram_write(uint32_t addr, uint32_t value) {
  g_dma_cur_madr = addr;
  psx_dma_ram_write_word(addr, value);
}

// ---- CD-ROM history -----------------------------------------------------------

// The drive keeps the history of channel-3 transfers, the one log of them;
// the controller tells it when one starts and ends, and which sector a
// completed one copied (the sector copy log reads that back).
void cdrom_history_open(uint32_t addr, uint32_t words) {
  const Channel &c = s_dma.ch[3];
  const CdromDmaStart start{addr, words, c.madr, c.bcr, c.chcr, s_dma.dpcr, dicr_computed(s_dma.dicr)};
  cdrom_dma_history_open(&start);
}

void cdrom_history_close(bool completed, int32_t copy_lba = -1) {
  cdrom_dma_history_close(completed, start_addr(s_dma.ch[3].madr), dicr_computed(s_dma.dicr), copy_lba);
}

// ---- Channel start ---------------------------------------------------------------

// Words a started channel moves (the linked list aside).
uint64_t word_count(uint32_t n, bool *checked) {
  const Channel &c = s_dma.ch[n];
  uint32_t bs = c.bcr & 0xFFFFu;
  uint32_t ba = c.bcr >> 16;
  uint32_t mode = sync_mode(c.chcr);
  *checked = false;
  if (n == 6) return bs ? bs : 0x10000u;
  if (n == 3 && bs == 0) {
    *checked = true;
    return cdrom_dma_sector_word_count();
  }
  if (mode == 1) {
    *checked = true;
    if (n == kGpuChannel) return static_cast<uint64_t>(bs) * ba;
    return static_cast<uint64_t>(bs ? bs : 0x10000u) * (ba ? ba : 1u);
  }
  return bs ? bs : 0x10000u;
}

void delay_completion(uint32_t n, uint32_t words, uint64_t cycles) {
  if (g_psx_render_pass_active) {
    complete_transfer(n, words);
    return;
  }
  QV_ASSERT(n < PSX_DMA_CHANNELS);
  DelayedCompletion &dc = s_dma.delayed_complete[n];
  dc.pending = 1;
  s_delayed_mask |= 1u << n;
  dc.words = words;
  dc.cycles = cycles > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(cycles);
}

void start_gpu_block(uint32_t words) {
  Channel &c = s_dma.ch[kGpuChannel];
  uint32_t addr = start_addr(c.madr);
  if (from_ram(kGpuChannel)) {
    for (uint32_t i = 0; i < words; ++i) {
      uint32_t w = psx_read_word(addr);
      gpu_set_gp0_source(addr);
      gpu_write_gp0(w);
      addr = step_addr(addr, c.chcr);
    }
  } else if (sync_mode(c.chcr) == 1) {
    for (uint32_t i = 0; i < words; ++i) {
      ram_write(addr, gpu_read_gpuread());
      addr = step_addr(addr, c.chcr);
    }
  } else {
    complete_transfer(kGpuChannel, 0);  // manual or reserved mode to RAM: nothing moves
    return;
  }
  c.madr = addr;
  if (!words) complete_transfer(kGpuChannel, 0);
  else delay_completion(kGpuChannel, words, words);
}

void start_spu(uint32_t words) {
  Channel &c = s_dma.ch[4];
  uint32_t addr = start_addr(c.madr);
  bool to_spu = from_ram(4);
  audio_trace_event(to_spu ? 8 : 11, static_cast<int>(words), static_cast<int>(addr));
  for (uint32_t i = 0; i < words; ++i) {
    if (to_spu) spu_dma_write(psx_read_word(addr));
    else ram_write(addr, spu_dma_read());
    addr = step_addr(addr, c.chcr);
  }
  c.madr = addr;
  delay_completion(4, words, static_cast<uint64_t>(words) * kSpuCyclesPerWord);
}

void start_pio(uint32_t words) {
  Channel &c = s_dma.ch[5];
  uint32_t addr = start_addr(c.madr);
  bool read = from_ram(5);
  for (uint32_t i = 0; i < words; ++i) {
    if (read) (void)psx_read_word(addr);
    else ram_write(addr, 0);
    addr = step_addr(addr, c.chcr);
  }
  c.madr = addr;
  complete_transfer(5, words);
}

// An empty ordering table: BS entries written downwards from MADR, each
// linking to the entry below it; the lowest holds the end marker.
void start_otc(uint32_t words) {
  uint32_t addr = start_addr(s_dma.ch[6].madr);
  for (uint32_t i = 0; i < words; ++i) {
    uint32_t v = i + 1 == words ? 0x00FFFFFFu : ((addr - 4) & 0x00FFFFFFu);
    ram_write(addr, v);
    addr = (addr - 4) & addr_mask();
  }
  complete_transfer(6, words);
}

// A start while the channel still runs leaves the transfer as it is: a
// store of CHCR that only rewrites it again must not move the count once
// more from where MADR has got to. One start differs on purpose: a program
// that asked for more words than the decoder gave and sets the channel up
// again with another count (a smaller buffer) gets a new transfer from the
// registers as they are now, else the old count would be written past the
// end of its new buffer.
void start_mdec(uint32_t n, uint32_t words) {
  AsyncTransfer &r = s_dma.mdec_async[n];
  if (r.active) {
    if (words == r.total) return;
    if (n == 0) mdec_debug_dma_in_end(start_addr(s_dma.ch[0].madr), r.total - r.remaining);
    else mdec_debug_dma_out_end(start_addr(s_dma.ch[1].madr), r.total - r.remaining);
  }
  r = AsyncTransfer{1, 1, words, words, 0, 0};
  if (n == 0) mdec_debug_dma_in_start(start_addr(s_dma.ch[0].madr));
  else mdec_debug_dma_out_start(start_addr(s_dma.ch[1].madr));
}

void start_cdrom(uint32_t words) {
  Channel &c = s_dma.ch[3];
  if (from_ram(3)) {
    c.chcr &= ~(kChcrBusy | kChcrTrigger);  // not supported: ends without a flag
    return;
  }
  AsyncTransfer &r = s_dma.cdrom_async;
  if (r.active) return;
  uint32_t addr = start_addr(c.madr);
  r = AsyncTransfer{1, 0, words, words, 0, addr};
  cdrom_history_open(addr, words);
  if (!words) {
    cdrom_history_close(true);
    r = AsyncTransfer{};
    complete_transfer(3, 0);
  }
}

void try_execute(uint32_t n) {
  Channel &c = s_dma.ch[n];
  if (!(c.chcr & kChcrBusy) || !channel_enabled(n)) return;
  c.chcr &= ~kChcrTrigger;
  s_dma.initiator_pc[n] = g_debug_last_store_pc;
  bool linked_list = n == kGpuChannel && sync_mode(c.chcr) == 2;
  bool checked = false;
  uint64_t words = linked_list ? 0 : word_count(n, &checked);
  uint32_t traced = words > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(words);
  trace('S', static_cast<uint8_t>(n), traced, dicr_computed(s_dma.dicr), i_stat);
  event_ring_record(kEvKick, static_cast<int32_t>(n));
  event_ring_record_aux(kEvEnq, static_cast<int32_t>(n), static_cast<int32_t>(traced));

  if (linked_list) {
    if (from_ram(kGpuChannel)) gpu_ll_kick();
    else complete_transfer(kGpuChannel, 0);  // a list to RAM sends nothing
    return;
  }
  if (checked && words > kInsaneWords) {
    char msg[160];
    std::snprintf(msg, sizeof msg,
                  "DMA ch%u insane transfer length 0x%llX words (MADR=0x%08X BCR=0x%08X CHCR=0x%08X)", n,
                  static_cast<unsigned long long>(words), c.madr, c.bcr, c.chcr);
    psx_fatal_halt(msg);
  }
  uint32_t count = static_cast<uint32_t>(words);
  TransferContext saved = context_enter(static_cast<int>(n), c.madr, c.bcr, s_dma.initiator_pc[n]);
  switch (n) {
    case 0:
    case 1: start_mdec(n, count); break;
    case 2: start_gpu_block(count); break;
    case 3: start_cdrom(count); break;
    case 4: start_spu(count); break;
    case 5: start_pio(count); break;
    default: start_otc(count); break;
  }
  context_leave(saved);
}

void cancel_async_transfer(uint32_t n) {
  if (n <= 1) {
    s_dma.mdec_async[n] = AsyncTransfer{};
  } else if (n == 3) {
    if (s_dma.cdrom_async.active) cdrom_history_close(false);
    s_dma.cdrom_async = AsyncTransfer{};
  } else if (n == kGpuChannel) {
    gpu_ll_cancel_walk();
  }
  clear_delayed(n);
}

// ---- DICR ------------------------------------------------------------------------

void dicr_write(uint32_t value, uint32_t mask) {
  const uint32_t i_stat_before = i_stat;
  uint32_t old = s_dma.dicr;
  uint32_t before = dicr_computed(old);
  uint32_t v = (value & mask) | (old & ~mask);
  uint32_t next = ((v ^ old) & kDicrWritable) ^ old;
  next &= ~(value & mask & kDicrFlags);  // writing 1 acknowledges a flag
  s_dma.dicr = next & 0x7FFFFFFFu;
  uint32_t after = dicr_computed(s_dma.dicr);
  if (!(before & 0x80000000u) && (after & 0x80000000u))
    psx_irq_raise(PSX_IRQ_DMA, static_cast<int32_t>((s_dma.dicr >> 24) & 0x7Fu));
  trace('W', 0xFF, 0, before, i_stat_before);
}

// ---- Advance ---------------------------------------------------------------------

// Credit beyond what the remaining words cost can never be spent (the
// record ends with its last word), so none is kept: a device that has its
// words only now and then would otherwise pile up credit without bound.
void keep_spendable_credit(AsyncTransfer &r, uint32_t cycles_per_word) {
  if (r.credit > r.remaining * cycles_per_word) r.credit = r.remaining * cycles_per_word;
}

// The end of an MDEC transfer (channel 0 in, 1 out) at addr: its debug
// record, the transfer forgotten, the channel completed.
void finish_mdec(uint32_t n, uint32_t addr) {
  AsyncTransfer &r = s_dma.mdec_async[n];
  const uint32_t total = r.total;
  if (n == 0) mdec_debug_dma_in_end(addr, total);
  else mdec_debug_dma_out_end(addr, total);
  r = AsyncTransfer{};
  complete_transfer(n, total);
}

void advance_mdec_in(uint32_t cycles) {
  AsyncTransfer &r = s_dma.mdec_async[0];
  Channel &c = s_dma.ch[0];
  if (!r.active || !busy(0) || !channel_enabled(0)) return;
  if (!from_ram(0)) return finish_mdec(0, start_addr(c.madr));
  if (!mdec_dma_write_ready()) return;
  r.credit = sat_add(r.credit, cycles);
  const uint32_t allowed = r.credit;
  uint32_t moved = 0;
  uint32_t addr = start_addr(c.madr);
  while (moved < allowed && r.remaining) {
    if (!(c.chcr & kChcrStep)) {
      uint32_t to_end = (ram_bytes() - addr) / 4;
      uint32_t chunk = min_u32(min_u32(r.remaining, allowed - moved), to_end);
      uint32_t taken = mdec_dma_write_words(reinterpret_cast<const uint32_t *>(g_psx_ram + addr), chunk);
      if (taken > chunk) taken = chunk;
      moved += taken;
      r.remaining -= taken;
      addr = (addr + taken * 4) & addr_mask();
      if (taken < chunk) break;
    } else {
      if (!mdec_dma_write_ready()) break;
      uint32_t w;
      std::memcpy(&w, g_psx_ram + addr, 4);
      mdec_dma_write_word(w);
      ++moved;
      --r.remaining;
      addr = step_addr(addr, c.chcr);
    }
  }
  r.credit -= moved;
  keep_spendable_credit(r, 1);
  c.madr = addr;
  if (!r.remaining) finish_mdec(0, addr);
}

void advance_mdec_out(uint32_t cycles) {
  AsyncTransfer &r = s_dma.mdec_async[1];
  Channel &c = s_dma.ch[1];
  if (!r.active || !busy(1) || !channel_enabled(1)) return;
  if (from_ram(1)) return finish_mdec(1, start_addr(c.madr));
  if (!mdec_dma_read_ready()) return;
  r.credit = sat_add(r.credit, cycles);
  const uint32_t allowed = r.credit == 0xFFFFFFFFu ? 0x12492492u : r.credit / kMdecOutCyclesPerWord;
  uint32_t moved = 0;
  uint32_t addr = start_addr(c.madr);
  // Most steps between two words have no word's worth of credit yet; they
  // skip the transfer context, whose entry and exit would leave every
  // global as it was (the store gate included) at the cost of two refreshes.
  if (allowed) {
    TransferContext saved = context_enter(1, c.madr, c.bcr, s_dma.initiator_pc[1]);
    // The decoder was asked above for the first word; it is asked again
    // only after each word it gives.
    while (moved < allowed && r.remaining && (!moved || mdec_dma_read_ready())) {
      ram_write(addr, mdec_dma_read_word());
      ++moved;
      --r.remaining;
      addr = step_addr(addr, c.chcr);
    }
    context_leave(saved);
  }
  r.credit -= moved * kMdecOutCyclesPerWord;
  keep_spendable_credit(r, kMdecOutCyclesPerWord);
  c.madr = addr;
  if (!r.remaining) finish_mdec(1, addr);
}

void advance_cdrom(uint32_t cycles) {
  AsyncTransfer &r = s_dma.cdrom_async;
  Channel &c = s_dma.ch[3];
  if (!r.active || !busy(3) || from_ram(3) || !channel_enabled(3) || !cdrom_dma_ready()) return;
  r.credit = sat_add(r.credit, cycles);
  const uint32_t fill = copy_bytes(r.start, r.total);
  if (r.remaining == r.total && r.remaining && outside_kernel_high(r.start)) g_psx_dyncode.overlay_capture_before_dma(r.start, fill);
  uint32_t moved = 0;
  uint32_t addr = start_addr(c.madr);
  TransferContext saved = context_enter(3, c.madr, c.bcr, s_dma.initiator_pc[3]);
  while (moved < r.credit && r.remaining && cdrom_dma_ready()) {
    uint32_t w = cdrom_dma_read();
    ram_write(addr, w);
    dirty_ram_mark_executable_range(addr, 4);
    ++moved;
    --r.remaining;
    addr = step_addr(addr, c.chcr);
  }
  context_leave(saved);
  r.credit -= moved;
  keep_spendable_credit(r, 1);
  c.madr = addr;
  if (r.remaining) return;
  // A forward copy below the kernel's top is a sector copy when the Setloc
  // target names its sector.
  const bool copied = !(c.chcr & kChcrStep) && outside_kernel_high(r.start);
  cdrom_history_close(true, copied ? cdrom_get_setloc_lba() : -1);
  if (copied) g_psx_dyncode.overlay_capture_on_dma(r.start, fill, g_psx_ram + r.start);
  uint32_t total = r.total;
  r = AsyncTransfer{};
  clear_delayed(3);
  complete_transfer(3, total);
}

// ---- Next event -------------------------------------------------------------------

uint32_t async_distance(const AsyncTransfer &r) { return r.remaining > r.credit ? r.remaining - r.credit : 0; }

uint32_t next_irq(bool deliverable) {
  auto counts = [deliverable](uint32_t n) {
    return !deliverable || ((s_dma.dicr & kDicrMaster) && (s_dma.dicr & (1u << (16 + n))));
  };
  uint32_t m = PSX_CYCLES_NONE;
  for (uint32_t n = 0; n < 2; ++n)
    if (s_dma.mdec_async[n].active && counts(n)) m = min_u32(m, async_distance(s_dma.mdec_async[n]));
  if (s_dma.cdrom_async.active && counts(3)) m = min_u32(m, async_distance(s_dma.cdrom_async));
  if (s_dma.gpu_linked_list.active && counts(kGpuChannel)) m = min_u32(m, dma_gpu_ll_cycles_to_event(&s_dma.gpu_linked_list));
  for (uint32_t n = 0; n < PSX_DMA_CHANNELS; ++n)
    if (s_dma.delayed_complete[n].pending && counts(n)) m = min_u32(m, s_dma.delayed_complete[n].cycles);
  return m;
}

// The MDEC and CD-ROM part of the next internal event; *out_credit tells
// whether the MDEC-output transfer earns credit in an advance.
__attribute__((always_inline)) inline uint32_t async_internal_event(bool *out_credit) {
  uint32_t m = PSX_CYCLES_NONE;
  const AsyncTransfer &in = s_dma.mdec_async[0];
  if (in.active && busy(0) && channel_enabled(0) && (!from_ram(0) || mdec_dma_write_ready())) m = 1;
  const AsyncTransfer &out = s_dma.mdec_async[1];
  if (out.active && busy(1) && channel_enabled(1)) {
    if (from_ram(1)) {
      m = 1;
    } else if (mdec_dma_read_ready()) {
      *out_credit = true;
      m = min_u32(m, out.credit >= kMdecOutCyclesPerWord ? 1 : kMdecOutCyclesPerWord - out.credit);
    }
  }
  const AsyncTransfer &cd = s_dma.cdrom_async;
  if (cd.active && busy(3) && channel_enabled(3) && (from_ram(3) || cdrom_dma_ready())) m = 1;
  return m;
}

// The next internal event from the channels that have one, kept, and found
// quiet when nothing can happen until something wakes the controller.
__attribute__((noinline)) uint32_t internal_event_search() {
  uint32_t m = PSX_CYCLES_NONE;
  bool out_credit = false;
  const bool any_async = s_dma.mdec_async[0].active | s_dma.mdec_async[1].active | s_dma.cdrom_async.active;
  if (any_async) m = async_internal_event(&out_credit);
  const bool walking = gpu_ll_walk_can_advance();
  if (walking) m = min_u32(m, dma_gpu_ll_cycles_to_event(&s_dma.gpu_linked_list));
  for (uint32_t left = s_delayed_mask; left; left &= left - 1)
    m = min_u32(m, s_dma.delayed_complete[__builtin_ctz(left)].cycles);
  const bool drive_wait = s_dma.cdrom_async.active && busy(3) && channel_enabled(3);
  if (drive_wait) return m;
  s_answer = KeptAnswer{g_mdec_dma_readiness_epoch, m, out_credit, walking};
  if (m == PSX_CYCLES_NONE && !walking && !s_delayed_mask) s_dma.quiet_epoch = g_mdec_dma_readiness_epoch;
  return m;
}

__attribute__((noinline)) void advance_awake(uint32_t cycles) {
  WakeOnExit awake;
  dma_advance_reference(cycles);
}

// An advance short of the kept answer's event, as the full one does it:
// no word can move, no wait or count runs out, so only the credit, the
// walker's wait and the delayed counts move (and MDEC-output's MADR takes
// its masked form, as every advance of that transfer leaves it). The answer
// stays kept, nearer by the cycles.
inline void tick(uint32_t cycles) {
  if (s_answer.out_credit) {
    s_dma.mdec_async[1].credit += cycles;
    s_dma.ch[1].madr = start_addr(s_dma.ch[1].madr);
  }
  if (s_answer.walking) s_dma.gpu_linked_list.wait -= cycles;
  for (uint32_t left = s_delayed_mask; left; left &= left - 1)
    s_dma.delayed_complete[__builtin_ctz(left)].cycles -= cycles;
  s_answer.next -= cycles;
}

// ---- Snapshot ---------------------------------------------------------------------

// The section, in order; S is DmaState or const DmaState. DICR is stored
// without bit 31, which every read computes.
template <class Io, class A>
constexpr void async_fields(Io &io, A &r) {
  io(r.active, r.started, r.total, r.remaining, r.credit, r.start);
}

template <class Io, class S>
constexpr void dma_fields(Io &io, S &s) {
  for (auto &c : s.ch) io(c.madr, c.bcr, c.chcr);
  io(s.dpcr, s.dicr);
  async_fields(io, s.mdec_async[0]);
  async_fields(io, s.mdec_async[1]);
  async_fields(io, s.cdrom_async);
  auto &l = s.gpu_linked_list;
  io(l.active, l.phase, l.emit, l.aborted, l.start_addr, l.cur_addr, l.next_addr, l.words_in_node, l.words_done,
     l.wait, l.nodes, l.node_limit, l.steps, l.ot_rank);
  for (auto &dc : s.delayed_complete) io(dc.pending, dc.words, dc.cycles);
}

static_assert(qv::diag::snapshot::size_of<DmaState>([](auto &io, auto &s) { dma_fields(io, s); }) ==
              PSX_DMA_SNAPSHOT_BYTES);

// The state a section restores: the current one with the section's fields
// replaced.
DmaState parse_section(const uint8_t *in) {
  DmaState s = s_dma;
  qv::diag::snapshot::Reader rd{in};
  dma_fields(rd, s);
  s.dicr &= 0x7FFFFFFFu;
  return s;
}

// ---- What a running controller can hold ---------------------------------------
//
// A section is restored only when every field is one this controller can
// produce: a transfer record with more words than a start allows would move
// them all in one advance, a CD-ROM start outside RAM would be written
// through, and a delayed completion or walker wait far in the future would
// hold the channel for minutes of guest time.

// An MDEC or CD-ROM record. Active: started as such a start sets it, 1 to
// kInsaneWords words of which 1 or more remain (the last word ends the
// record), a credit of at most the cycles those words cost (the advance
// keeps no more), and for the CD-ROM a word-aligned start in RAM. Idle: all
// zero.
bool async_valid(const AsyncTransfer &r, bool mdec, uint32_t cycles_per_word) {
  if (!r.active) return r.started == 0 && r.total == 0 && r.remaining == 0 && r.credit == 0 && r.start == 0;
  if (r.active != 1 || r.started != (mdec ? 1 : 0)) return false;
  if (r.total == 0 || r.total > kInsaneWords || r.remaining == 0 || r.remaining > r.total) return false;
  if (r.credit > r.remaining * cycles_per_word) return false;
  return mdec ? r.start == 0 : (r.start & 3) == 0 && r.start < ram_bytes();
}

// Only the GPU block (one cycle a word) and SPU (kSpuCyclesPerWord) starts
// delay their completion; what is left of the delay never exceeds the
// transfer's cost and is at least one cycle (the advance that reaches it
// completes the channel).
bool delayed_valid(const DelayedCompletion &dc, uint32_t n) {
  if (!dc.pending) return dc.words == 0 && dc.cycles == 0;
  const uint32_t per_word = n == kGpuChannel ? 1 : n == 4 ? kSpuCyclesPerWord : 0;
  return dc.pending == 1 && dc.words >= 1 && dc.words <= kInsaneWords && dc.cycles >= 1 &&
         dc.cycles <= dc.words * per_word;
}

// A walker the GPU linked-list code can resume: reading a header, beginning
// or sending a node of at most 255 words while active, phase 0 once ended;
// the next step due within a cycle; the nodes within the looping-list limit
// and the ordering-table rank one of the empty nodes seen (-1 before the
// first).
bool walker_valid(const DmaGpuLinkedList &l) {
  if (l.active > 1 || l.emit > 1 || l.aborted > 1) return false;
  if (l.active ? (l.phase < 1 || l.phase > 3) : l.phase != 0) return false;
  if (l.words_in_node > 0xFFu || l.words_done > l.words_in_node || l.next_addr > 0x00FFFFFFu || l.wait > 1)
    return false;
  if (l.node_limit != 0 && l.node_limit != PSX_DMA_GPU_LL_NODE_LIMIT) return false;
  if (l.nodes > l.node_limit || l.ot_rank < -1 || (l.ot_rank > 0 && static_cast<uint32_t>(l.ot_rank) >= l.nodes))
    return false;
  return static_cast<uint64_t>(l.steps) <= static_cast<uint64_t>(l.nodes) * 256u;
}

bool section_valid(const DmaState &s) {
  // DICR bits 7..14 are never written and reset to 0.
  if (s.dicr & 0x7F80u) return false;
  if (!async_valid(s.mdec_async[0], true, 1) || !async_valid(s.mdec_async[1], true, kMdecOutCyclesPerWord) ||
      !async_valid(s.cdrom_async, false, 1))
    return false;
  for (uint32_t n = 0; n < PSX_DMA_CHANNELS; ++n)
    if (!delayed_valid(s.delayed_complete[n], n)) return false;
  return walker_valid(s.gpu_linked_list);
}

}  // namespace

namespace qv::dma {

void complete_transfer(uint32_t n, uint32_t words) {
  const uint32_t i_stat_before = i_stat;
  uint32_t before = dicr_computed(s_dma.dicr);
  s_dma.ch[n].chcr &= ~(kChcrBusy | kChcrTrigger);
  if ((s_dma.dicr & kDicrMaster) && (s_dma.dicr & (1u << (16 + n)))) {
    bool raised_before = (s_dma.dicr & (kDicrFlags | kDicrForce)) != 0;
    s_dma.dicr |= 1u << (24 + n);
    if (!raised_before) psx_irq_raise(PSX_IRQ_DMA, static_cast<int32_t>((s_dma.dicr >> 24) & 0x7Fu));
  }
  trace('C', static_cast<uint8_t>(n), words, before, i_stat_before);
  event_ring_record(kEvDone, static_cast<int32_t>(n));
  event_ring_record_aux(kEvDeq, static_cast<int32_t>(n), static_cast<int32_t>(words));
}

}  // namespace qv::dma

extern "C" {

void dma_init(void) {
  s_dma = DmaState{};
  recount_delayed();
  wake();
  s_dma.dpcr = kDpcrReset;
  g_dma_exec_depth = 0;
  psx_store_plain_refresh();
  g_dma_cur_ch = -1;
  g_dma_cur_madr = g_dma_cur_bcr = g_dma_initiator_pc = 0;
  dma_debug_clear_trace();
  dma_debug_clear_cdrom_history();
}

uint32_t dma_read(uint32_t addr) {
  if (addr == 0x1F8010F0u) return s_dma.dpcr;
  if (addr == 0x1F8010F4u) return dicr_computed(s_dma.dicr);
  uint32_t off = addr - 0x1F801080u;
  if (off < 0x70) {
    uint32_t n = off >> 4;
    switch ((off & 0xF) >> 2) {
      case 0: return s_dma.ch[n].madr;
      case 1: return s_dma.ch[n].bcr;
      case 2:
        if (n == kGpuChannel) gpu_ll_note_chcr_poll();
        return s_dma.ch[n].chcr;
      default: return 0;
    }
  }
  ++g_io_openbus_reads;
  return 0;
}

void dma_write_masked(uint32_t addr, uint32_t value, uint32_t mask) {
  WakeOnExit awake;
  if (addr == 0x1F8010F0u) {
    s_dma.dpcr = (value & mask) | (s_dma.dpcr & ~mask);
    return;
  }
  if (addr == 0x1F8010F4u) {
    dicr_write(value, mask);
    return;
  }
  uint32_t off = addr - 0x1F801080u;
  if (off >= 0x70) {
    ++g_io_openbus_writes;
    return;
  }
  uint32_t n = off >> 4;
  Channel &c = s_dma.ch[n];
  switch ((off & 0xF) >> 2) {
    case 0: c.madr = (value & mask) | (c.madr & ~mask); break;
    case 1: c.bcr = (value & mask) | (c.bcr & ~mask); break;
    case 2:
      c.chcr = (value & mask) | (c.chcr & ~mask);
      if (!(mask & kChcrBusy)) break;  // a store that misses bit 24 neither starts nor cancels
      if (c.chcr & kChcrBusy) try_execute(n);
      else cancel_async_transfer(n);
      break;
    default: break;
  }
  QV_ASSERT_HOT(section_valid(s_dma));
}

void dma_write(uint32_t addr, uint32_t value) { dma_write_masked(addr, value, 0xFFFFFFFFu); }

uint32_t dma_cycles_to_irq(uint32_t i_mask_value) {
  if (!(i_mask_value & (1u << PSX_IRQ_DMA))) return PSX_CYCLES_NONE;
  return next_irq(false);
}

uint32_t dma_cycles_to_deliverable_irq(uint32_t i_mask_value) {
  if (!(i_mask_value & (1u << PSX_IRQ_DMA))) return PSX_CYCLES_NONE;
  return next_irq(true);
}

// The fast forms: a kept answer is given again, and a quiet controller
// does not step.
uint32_t dma_cycles_to_internal_event(void) {
  if (answer_kept()) return s_answer.next;
  return internal_event_search();
}

void dma_advance(uint32_t cycles) {
  if (!cycles || dma_quiet()) return;
  if (answer_kept() && cycles < s_answer.next) return tick(cycles);
  advance_awake(cycles);
}

}  // extern "C"

uint32_t qv::dma::dma_cycles_to_internal_event_reference() {
  uint32_t m = PSX_CYCLES_NONE;
  bool out_credit = false;
  if (s_dma.mdec_async[0].active | s_dma.mdec_async[1].active | s_dma.cdrom_async.active)
    m = async_internal_event(&out_credit);
  if (gpu_ll_walk_can_advance()) m = min_u32(m, dma_gpu_ll_cycles_to_event(&s_dma.gpu_linked_list));
  for (uint32_t n = 0; n < PSX_DMA_CHANNELS; ++n)
    if (s_dma.delayed_complete[n].pending) m = min_u32(m, s_dma.delayed_complete[n].cycles);
  return m;
}

bool qv::dma::dma_answer_kept() { return answer_kept(); }

void qv::dma::dma_advance_reference(uint32_t cycles) {
  if (!cycles) return;
  if (s_dma.mdec_async[0].active) advance_mdec_in(cycles);
  if (s_dma.mdec_async[1].active) advance_mdec_out(cycles);
  if (gpu_ll_walk_can_advance()) dma_gpu_ll_advance(&s_dma.gpu_linked_list, cycles, &gpu_ll_ops, nullptr);
  if (s_dma.cdrom_async.active) advance_cdrom(cycles);
  // The mask is read afresh for every channel: a completion may start or
  // cancel another channel's.
  for (uint32_t n = 0; n < PSX_DMA_CHANNELS && (s_delayed_mask >> n); ++n) {
    if (!(s_delayed_mask & (1u << n))) continue;
    DelayedCompletion &dc = s_dma.delayed_complete[n];
    if (cycles < dc.cycles) {
      dc.cycles -= cycles;
      continue;
    }
    uint32_t words = dc.words;
    clear_delayed(n);
    complete_transfer(n, words);
  }
}

extern "C" {

uint32_t dma_get_dpcr(void) { return s_dma.dpcr; }
uint32_t dma_get_dicr(void) { return dicr_computed(s_dma.dicr); }
int dma_gpu_linked_list_active(void) { return s_dma.gpu_linked_list.active ? 1 : 0; }

int dma_cdrom_transfer_active(void) {
  return s_dma.cdrom_async.active && busy(3) && !from_ram(3) && channel_enabled(3) ? 1 : 0;
}

int dma_host_cdrom_write(uint32_t addr, const uint8_t *data, uint32_t length, int32_t lba) {
  if ((addr & 3) || (length & 3) || (!data && length)) return 0;
  uint32_t start = start_addr(addr);
  if (start >= ram_bytes() || length > ram_bytes() - start) return 0;
  if (!length) return 1;
  TransferContext saved = context_enter(3, start, length / 4, g_dma_initiator_pc);
  bool report = outside_kernel_high(start);
  if (report) g_psx_dyncode.overlay_capture_before_dma(start, length);
  for (uint32_t i = 0; i < length; i += 4) {
    uint32_t w;
    std::memcpy(&w, data + i, 4);
    ram_write(start + i, w);
  }
  dirty_ram_mark_executable_range(start, length);
  if (report) {
    if (lba >= 0) {
      // The drive's history records it as the sector copy it is; no channel ran.
      const CdromDmaStart host{start, length / 4, start, length / 4, 0, s_dma.dpcr, dicr_computed(s_dma.dicr)};
      cdrom_dma_history_host_write(&host, data, lba);
    }
    g_psx_dyncode.overlay_capture_on_dma(start, length, g_psx_ram + start);
  }
  context_leave(saved);
  return 1;
}

size_t dma_snapshot_bytes(void) { return PSX_DMA_SNAPSHOT_BYTES; }

size_t dma_snapshot_write(uint8_t *out, size_t cap) {
  if (!out || cap < PSX_DMA_SNAPSHOT_BYTES) return 0;
  DmaState s = s_dma;
  s.dicr &= 0x7FFFFFFFu;
  qv::diag::snapshot::Writer w{out};
  dma_fields(w, std::as_const(s));
  // What is written must load again.
  QV_ASSERT(w.size() == PSX_DMA_SNAPSHOT_BYTES);
  QV_ASSERT(section_valid(s));
  QV_ASSERT(delayed_mask_agrees());
  return w.size();
}

int dma_snapshot_validate(const uint8_t *in, size_t len) {
  if (!in || len != PSX_DMA_SNAPSHOT_BYTES) return 0;
  return section_valid(parse_section(in)) ? 1 : 0;
}

int dma_snapshot_read(const uint8_t *in, size_t len) {
  if (!in || len != PSX_DMA_SNAPSHOT_BYTES) return 0;
  const DmaState s = parse_section(in);
  if (!section_valid(s)) return 0;
  bool walked = s_dma.gpu_linked_list.active != 0;
  s_dma = s;
  recount_delayed();
  wake();
  cdrom_dma_history_detach();
  if (walked) gpu_ws_end_linked_list();
  if (s_dma.gpu_linked_list.active) {
    gpu_ws_begin_linked_list();
    gpu_ws_prepass_linked_list(s_dma.gpu_linked_list.start_addr);
    gpu_ws_restore_linked_list_rank(static_cast<uint16_t>(s_dma.gpu_linked_list.ot_rank));
  }
  return 1;
}

void dma_debug_get_state(DmaDebugState *out) {
  if (!out) return;
  *out = DmaDebugState{};
  out->dpcr = s_dma.dpcr;
  out->dicr = dicr_computed(s_dma.dicr);
  for (uint32_t n = 0; n < PSX_DMA_CHANNELS; ++n) {
    DmaChannelDebug &c = out->ch[n];
    c.madr = s_dma.ch[n].madr;
    c.bcr = s_dma.ch[n].bcr;
    c.chcr = s_dma.ch[n].chcr;
    const AsyncTransfer *r = n <= 1 ? &s_dma.mdec_async[n] : n == 3 ? &s_dma.cdrom_async : nullptr;
    if (r && r->active) {
      c.active = 1;
      c.remaining = r->remaining;
      c.credit = r->credit;
    } else if (s_dma.delayed_complete[n].pending) {
      c.active = 1;
      c.remaining = s_dma.delayed_complete[n].cycles;
    } else if (n == kGpuChannel && s_dma.gpu_linked_list.active) {
      c.active = 1;
    }
  }
  out->walker = s_dma.gpu_linked_list;
}

const DmaTraceRecord *dma_debug_get_trace(uint64_t *seq_out) {
  if (seq_out) *seq_out = g.trace.total;
  return g.trace.slots;
}

void dma_debug_clear_trace(void) {
  g.trace.clear();
}

uint64_t dma_debug_get_cdrom_history(const CdromDmaRecord **ring) { return cdrom_debug_get_dma_history(ring); }

void dma_debug_clear_cdrom_history(void) { cdrom_debug_clear_dma_history(); }

uint64_t cd_dma_log_get_total(void) { return dma_debug_get_cdrom_history(nullptr); }

int cd_dma_log_get_entry(uint64_t index, int32_t *lba, uint32_t *addr, uint32_t *length) {
  const CdromDmaRecord *ring = nullptr;
  const uint64_t total = dma_debug_get_cdrom_history(&ring);
  const CdromDmaRecord *e = nullptr;
  if (ring && qv::diag::ring_holds(index, total, CDROM_DMA_HISTORY_ENTRIES)) {
    e = &ring[index % CDROM_DMA_HISTORY_ENTRIES];
    QV_ASSERT(e->seq == index);
    if (e->copy_lba < 0) e = nullptr;
  }
  if (lba) *lba = e ? e->copy_lba : -1;
  if (addr) *addr = e ? e->addr : 0;
  if (length) *length = e ? copy_bytes(e->addr, e->words) : 0;
  return e ? 1 : 0;
}

}  // extern "C"
