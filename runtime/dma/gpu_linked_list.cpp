// runtime/dma/gpu_linked_list.cpp — DMA channel 2 in linked-list mode.
//
// The walker follows the ordering table node by node: a header word (word
// count in bits 24..31, next node in bits 0..23, 0xFFFFFF ends the chain)
// and that many command words. Every word read costs one guest cycle, so a
// node of n words costs n + 1 cycles, an empty node 1, and the first header is
// read 1 cycle after the kick. A kick made by guest code holds the CPU while
// guest time runs the walk through the device scheduler; the scheduler
// advances the walker like any other device when the CPU is not held.
//
// An escape may leave these frames from a device callback: escapes are C++
// exceptions (runtime/include/psx_escape.h), see dma.cpp for what that asks.
#include <cstdint>
#include <cstring>

#include "diag/trace/event_ring.h"
#include "diag/trace/gpu_timeline.h"
#include "diag/trace/seq_ring.h"
#include "gpu/gpu.h"
#include "platform/clock.h"
#include "runtime/dma/dma_internal.h"
#include "runtime/dma/gpu_linked_list_hooks.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/psx_runtime.h"

using namespace qv::dma;

namespace {

constexpr uint32_t kEndOfList = 0x00FFFFFFu;
constexpr int32_t kEvSched = 8;
constexpr int32_t kTimelineKick = 4, kTimelineWalkDone = 5;

struct LinkedListStats {
  DmaGpuOtStats ot;
  uint32_t polls_this_walk;  // gpu_ot_polls_this_walk
  uint64_t start_cycle;      // gpu_ot_start_cycle
  DmaGpuHoldStats hold;      // s_hold_stats; its count of holds is the ring's total
  qv::diag::SeqRing<DmaGpuHoldRecord, PSX_DMA_GPU_HOLD_RING_CAP> hold_ring;
};
LinkedListStats s;

inline uint32_t clamp_u32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

void walk_totals(uint32_t nodes, uint32_t steps, uint64_t cycles) {
  s.ot.last_nodes = nodes;
  s.ot.last_steps = steps;
  s.ot.last_cycles = cycles;
  if (nodes > s.ot.max_nodes) s.ot.max_nodes = nodes;
  if (steps > s.ot.max_steps) s.ot.max_steps = steps;
  if (cycles > s.ot.max_cycles) s.ot.max_cycles = cycles;
}

uint64_t walk_cycles() {
  uint64_t now = psx_get_cycle_count();
  return now > s.start_cycle ? now - s.start_cycle : 0;
}

inline uint32_t resolve(const DmaGpuLlOps *ops, void *ctx, uint32_t addr) {
  return ops->resolve_address ? ops->resolve_address(ctx, addr) : addr;
}

void end_walk(DmaGpuLinkedList *w, const DmaGpuLlOps *ops, void *ctx) {
  w->wait = 0;
  w->active = 0;
  w->phase = 0;
  if (ops->complete) ops->complete(ctx, w->aborted);
}

// After a node: the walk ends at the end-of-list marker (false), or goes on
// to read the next node's header.
bool next_node(DmaGpuLinkedList *w, const DmaGpuLlOps *ops, void *ctx) {
  if (w->next_addr == kEndOfList) {
    end_walk(w, ops, ctx);
    return false;
  }
  w->phase = 1;
  w->cur_addr = resolve(ops, ctx, w->next_addr);
  return true;
}

void abort_walk(DmaGpuLinkedList *w, const DmaGpuLlOps *ops, void *ctx) {
  w->aborted = 1;
  w->active = 0;
  w->phase = 0;
  if (ops->complete) ops->complete(ctx, 1);
}

// Holds the CPU until the walk is over, letting guest time run by the walker's
// own next-event distance; the devices (the walker included) are serviced
// each round.
void hold_cpu() {
  DmaGpuLinkedList &w = s_dma.gpu_linked_list;
  const uint64_t t0 = qv::platform::monotonic_ns();
  const uint64_t c0 = psx_get_cycle_count();
  const uint32_t steps0 = w.steps;
  uint32_t rounds = 0;
  while (gpu_ll_walk_can_advance()) {
    uint32_t before = w.steps;
    psx_advance_cycles(dma_gpu_ll_cycles_to_event(&w));
    psx_devices_service_to_now();
    ++rounds;
    if (!w.active || w.steps == before) break;
  }
  const uint64_t cycles = psx_get_cycle_count() - c0;
  const uint64_t us = (qv::platform::monotonic_ns() - t0) / 1000u;
  const bool in_exc = psx_get_in_exception() != 0;
  const uint64_t hold = s.hold_ring.total;
  DmaGpuHoldRecord &r = s.hold_ring.push();
  r = DmaGpuHoldRecord{};
  r.hold = hold;
  r.start_cycle = c0;
  r.cycles = clamp_u32(cycles);
  r.steps = w.steps - steps0;
  r.rounds = rounds;
  r.us = clamp_u32(us);
  r.frame = psx_host_frame32();
  r.last_store_pc = g_debug_last_store_pc;
  r.madr2 = s_dma.ch[kGpuChannel].madr;
  r.in_exception = in_exc;
  r.still_active = w.active;
  s.hold.cycles += cycles;
  s.hold.us += us;
  s.hold.steps += r.steps;
  s.hold.rounds += rounds;
  if (in_exc) {
    ++s.hold.exc_holds;
    s.hold.exc_cycles += cycles;
    s.hold.exc_us += us;
  }
}

}  // namespace

namespace qv::dma {

void gpu_ll_note_chcr_poll() {
  ++s.ot.chcr_polls;
  if (s_dma.gpu_linked_list.active) {
    ++s.ot.chcr_polls_walking;
    ++s.polls_this_walk;
  }
}

void gpu_ll_kick() {
  DmaGpuLinkedList &w = s_dma.gpu_linked_list;
  if (w.active) {
    ++s.ot.rekicks;  // the walk goes on; it is not restarted
    return;
  }
  const uint32_t start = psx_mod_gpu_dma_resolve_address(s_dma.ch[kGpuChannel].madr);
  gpu_ws_begin_linked_list();
  gpu_ws_prepass_linked_list(start);
  dma_gpu_ll_start(&w, start, PSX_DMA_GPU_LL_NODE_LIMIT);
  gpu_timeline_note(kTimelineKick, static_cast<int32_t>(start), 0);
  event_ring_record(kEvSched, static_cast<int32_t>(kGpuChannel));
  ++s.ot.walks_started;
  s.polls_this_walk = 0;
  s.start_cycle = psx_get_cycle_count();
  if (g_psx_render_pass_active) {
    // A render pass re-runs guest drawing with time frozen: the list goes at once.
    while (w.active) dma_gpu_ll_advance(&w, 0xFFFFFFFFu, &gpu_ll_ops, nullptr);
    return;
  }
  if (psx_in_device_service || g_ls_replay_active || g_psx_guest_time_frozen) return;
  hold_cpu();
}

void gpu_ll_cancel_walk() {
  DmaGpuLinkedList &w = s_dma.gpu_linked_list;
  if (!w.active) return;
  const uint64_t cycles = walk_cycles();
  DmaGpuCancelledWalk &c = s.ot.cancelled[s.ot.walks_cancelled & 7];
  c = DmaGpuCancelledWalk{};
  c.pc = g_debug_last_store_pc;
  c.chcr = s_dma.ch[kGpuChannel].chcr;
  c.nodes = w.nodes;
  c.steps = w.steps;
  c.cycles = cycles;
  c.polls = s.polls_this_walk;
  ++s.ot.walks_cancelled;
  walk_totals(w.nodes, w.steps, cycles);
  gpu_ws_end_linked_list();
  dma_gpu_ll_cancel(&w);
}

}  // namespace qv::dma

extern "C" {

const DmaGpuLlOps gpu_ll_ops = {gpu_ll_resolve_address, gpu_ll_read_word, gpu_ll_observe_header,
                                gpu_ll_begin_node,      gpu_ll_emit_word, gpu_ll_complete};

void dma_gpu_ll_start(DmaGpuLinkedList *w, uint32_t addr, uint32_t node_limit) {
  *w = DmaGpuLinkedList{};
  w->active = 1;
  w->phase = 1;
  w->start_addr = w->cur_addr = addr;
  w->wait = 1;
  w->node_limit = node_limit;
  w->ot_rank = -1;
}

void dma_gpu_ll_cancel(DmaGpuLinkedList *w) { *w = DmaGpuLinkedList{}; }

uint32_t dma_gpu_ll_cycles_to_event(const DmaGpuLinkedList *w) {
  if (!w->active) return PSX_CYCLES_NONE;
  return w->wait ? w->wait : 1;
}

void dma_gpu_ll_advance(DmaGpuLinkedList *w, uint32_t cycles, const DmaGpuLlOps *ops, void *ctx) {
  if (!w->active || !cycles || !ops || !ops->read_word) return;
  if (cycles < w->wait) {
    w->wait -= cycles;
    return;
  }
  // due: what the step about to run costs; it is paid once the step is done.
  uint32_t due = w->wait;
  for (;;) {
    w->wait = 0;
    switch (w->phase) {
      case 1: {
        if (w->nodes >= w->node_limit) {
          abort_walk(w, ops, ctx);
          return;
        }
        w->cur_addr = resolve(ops, ctx, w->cur_addr);
        const uint32_t header = ops->read_word(ctx, w->cur_addr);
        if (ops->observe_header) ops->observe_header(ctx, w->cur_addr, header);
        ++w->nodes;
        ++w->steps;
        w->words_in_node = header >> 24;
        w->words_done = 0;
        w->next_addr = header & kEndOfList;
        if (w->words_in_node) {
          // Beginning a node costs nothing: its header's cycle pays for it.
          w->phase = 2;
          w->emit = 1;
          cycles -= due;
          due = 0;
          continue;
        }
        w->ot_rank = w->ot_rank < 0 ? 0 : w->ot_rank + 1;
        w->emit = ops->begin_node ? (ops->begin_node(ctx, w->cur_addr, 0) != 0) : 1;
        if (!next_node(w, ops, ctx)) return;
        w->wait = 1;
        break;
      }
      case 2:
        w->emit = ops->begin_node ? (ops->begin_node(ctx, w->cur_addr, w->words_in_node) != 0) : 1;
        w->phase = 3;
        w->wait = 1;
        break;
      case 3: {
        const uint32_t addr = resolve(ops, ctx, w->cur_addr + 4 + 4 * w->words_done);
        if (w->emit) {
          const uint32_t word = ops->read_word(ctx, addr);
          if (ops->emit_word) ops->emit_word(ctx, addr, word);
        }
        ++w->words_done;
        ++w->steps;
        if (w->words_done >= w->words_in_node && !next_node(w, ops, ctx)) return;
        w->wait = 1;
        break;
      }
      default:
        abort_walk(w, ops, ctx);
        return;
    }
    if (!w->active) return;  // an operation ended the walk
    cycles -= due;
    if (!cycles) return;     // the next step is due in 1 cycle
    due = 1;
  }
}

uint32_t gpu_ll_resolve_address(void *, uint32_t addr) { return psx_mod_gpu_dma_resolve_address(addr); }

uint32_t gpu_ll_read_word(void *, uint32_t addr) { return psx_read_word(addr); }

void gpu_ll_observe_header(void *, uint32_t addr, uint32_t header) {
  gpu_ws_validate_linked_list_header(addr, header);
}

int gpu_ll_begin_node(void *, uint32_t addr, uint32_t words) {
  gpu_ws_validate_linked_list_node(addr, words);
  gpu_set_gp0_linked_list_node(addr, words == 0);
  return 1;
}

void gpu_ll_emit_word(void *, uint32_t addr, uint32_t word) {
  gpu_set_gp0_source(addr);
  gpu_write_gp0(word);
}

void gpu_ll_complete(void *, int aborted) {
  const DmaGpuLinkedList &w = s_dma.gpu_linked_list;
  ++s.ot.walks_completed;
  if (aborted) ++s.ot.walks_aborted;
  walk_totals(w.nodes, w.steps, walk_cycles());
  gpu_timeline_note(kTimelineWalkDone, static_cast<int32_t>(w.nodes), static_cast<int32_t>(w.steps));
  s_dma.ch[kGpuChannel].madr = aborted ? w.cur_addr : kEndOfList;
  gpu_ws_end_linked_list();
  complete_transfer(kGpuChannel, w.steps);
}

void dma_debug_get_gpu_ot_stats(DmaGpuOtStats *out) {
  if (!out) return;
  *out = s.ot;
  out->walk_active = s_dma.gpu_linked_list.active;
  out->initiator_pc = s_dma.initiator_pc[kGpuChannel];
}

const DmaGpuHoldRecord *dma_debug_get_gpu_hold(DmaGpuHoldStats *out) {
  if (out) {
    *out = s.hold;
    out->holds = s.hold_ring.total;
  }
  return s.hold_ring.slots;
}

}  // extern "C"
