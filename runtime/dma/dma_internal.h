// runtime/dma/dma_internal.h — what the DMA controller shares with its GPU
// linked-list walker (gpu_linked_list.cpp), and its quiet test with the
// scheduler's fast form (runtime/clock/cycles.cpp). Not for use outside
// runtime/.
//
// runtime/dma/ holds the two: they call the devices' DMA entries and, through
// gpu_linked_list_hooks.h, the GPU's widescreen engine.
#ifndef QV_RUNTIME_DMA_INTERNAL_H
#define QV_RUNTIME_DMA_INTERNAL_H

#include <cstdint>

#include "runtime/include/psx_dma.h"

namespace qv::dma {

constexpr uint32_t kChcrToRam = 0;           // bit 0 clear: device to RAM
constexpr uint32_t kChcrFromRam = 1u << 0;
constexpr uint32_t kChcrStep = 1u << 1;      // 1: backwards by 4
constexpr uint32_t kChcrBusy = 1u << 24;
constexpr uint32_t kChcrTrigger = 1u << 28;
constexpr uint32_t kGpuChannel = 2;
// An MDEC epoch the decoder never reaches: the controller is awake.
constexpr uint64_t kDmaAwake = ~uint64_t{0};

struct Channel {
  uint32_t madr, bcr, chcr;
};

// MDEC and CD-ROM transfers that move their words over time.
struct AsyncTransfer {
  uint8_t active;
  uint8_t started;
  uint32_t total;
  uint32_t remaining;
  uint32_t credit;
  uint32_t start;  // CD-ROM only
};

struct DelayedCompletion {
  uint8_t pending;
  uint32_t words;
  uint32_t cycles;
};

struct DmaState {
  Channel ch[PSX_DMA_CHANNELS];
  uint32_t dpcr;
  uint32_t dicr;  // as stored: bit 31 is computed on every read
  AsyncTransfer mdec_async[2];
  AsyncTransfer cdrom_async;
  DmaGpuLinkedList gpu_linked_list;
  DelayedCompletion delayed_complete[PSX_DMA_CHANNELS];
  uint32_t initiator_pc[PSX_DMA_CHANNELS];  // s_dma_ch_initiator_pc
  // Not in the snapshot: the MDEC epoch (g_mdec_dma_readiness_epoch) the
  // controller fell quiet at; kDmaAwake while awake. Every write, step,
  // reset and restore wakes it.
  uint64_t quiet_epoch = kDmaAwake;
};
extern DmaState s_dma;

// Non-zero while the controller is quiet: it found nothing it can do on its
// own (no delayed completion, no list walk, no MDEC or CD-ROM transfer that
// moves or waits for the drive), and no register write, reset or restore
// came since, nor a change at the MDEC. While quiet,
// dma_cycles_to_internal_event answers PSX_CYCLES_NONE and dma_advance does
// nothing, so a scheduler may skip both.
inline bool dma_quiet() { return s_dma.quiet_epoch == g_mdec_dma_readiness_epoch; }

inline bool channel_enabled(uint32_t n) { return (s_dma.dpcr >> (4 * n + 3)) & 1u; }
inline uint32_t dicr_computed(uint32_t dicr) {
  bool irq = (dicr & 0x8000u) || ((dicr & 0x800000u) && (dicr & 0x7F000000u));
  return (dicr & 0x7FFFFFFFu) | (irq ? 0x80000000u : 0u);
}

// Completion of channel n: busy bits cleared, flag and interrupt per DICR;
// words is only traced.
void complete_transfer(uint32_t n, uint32_t words);

// The walk runs: active, CHCR2 busy, channel 2 enabled.
inline bool gpu_ll_walk_can_advance() {
  return s_dma.gpu_linked_list.active && (s_dma.ch[kGpuChannel].chcr & kChcrBusy) && channel_enabled(kGpuChannel);
}

// dma_cycles_to_internal_event as a plain search of every channel's delayed
// completion, without the pending-channel mask; the tests hold the two equal.
uint32_t dma_cycles_to_internal_event_reference();
// dma_advance without the quiet test; the tests hold the two equal.
void dma_advance_reference(uint32_t cycles);
// The query's last answer is kept (dma.cpp).
bool dma_answer_kept();

// The linked-list side (gpu_linked_list.cpp).
void gpu_ll_kick();             // channel 2 started in mode 2 from RAM
void gpu_ll_cancel_walk();      // CHCR2 stored with bit 24 clear during a walk
void gpu_ll_note_chcr_poll();   // a guest read of CHCR2

}  // namespace qv::dma

// A DMA's word store into guest memory while a transfer context is open
// (memory.cpp): psx_write_word's effects, the plain RAM case in fewer steps.
void psx_dma_ram_write_word(uint32_t addr, uint32_t value);

#endif
