/* runtime/include/psx_dma.h — the DMA controller.
 *
 * Seven channels move words between main RAM and the devices: 0 MDEC in,
 * 1 MDEC out, 2 GPU, 3 CD-ROM, 4 SPU, 5 PIO (no device), 6 OTC. Block, SPU,
 * PIO and OTC transfers copy their words when the channel starts and only
 * delay their completion; the MDEC and CD-ROM channels move words over time
 * as the device has them; the GPU linked list (channel 2, sync mode 2) is
 * walked in timed steps, one guest cycle per word read. Completion sets the
 * channel's DICR flag and raises interrupt line 3 when bit 31 of DICR rises.
 *
 * The bus routes 0x1F801080..0x1F8010FF here; the device scheduler asks for
 * the next event and advances the controller in cycles. The current-transfer
 * context below is what the bus reads while DMA writes RAM.
 * Compiles as C11 and C++. */
#ifndef PSX_DMA_H
#define PSX_DMA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern int g_dma_exec_depth;         /* > 0 while DMA code writes guest memory */
extern int g_dma_cur_ch;             /* -1 when no transfer runs */
extern uint32_t g_dma_cur_madr;
extern uint32_t g_dma_cur_bcr;
extern uint32_t g_dma_initiator_pc;  /* guest pc of the store that started the transfer */

#define PSX_DMA_CHANNELS 7
#define PSX_DMA_SNAPSHOT_BYTES 253u
#define PSX_DMA_GPU_LL_NODE_LIMIT 0x40000u /* nodes before a walk counts as a looping list */

/* ---- Registers, scheduler contract ---------------------------------------- */
void dma_init(void);
uint32_t dma_read(uint32_t addr);
void dma_write(uint32_t addr, uint32_t value);
/* 8- and 16-bit stores: only the bits in mask change. */
void dma_write_masked(uint32_t addr, uint32_t value, uint32_t mask);
uint32_t dma_cycles_to_irq(uint32_t i_mask_value);
uint32_t dma_cycles_to_deliverable_irq(uint32_t i_mask_value);
uint32_t dma_cycles_to_internal_event(void);
void dma_advance(uint32_t cycles);

/* Defined by the MDEC (devices/mdec/mdec.cpp), which moves it at every call that
 * can change what mdec_dma_write_ready or mdec_dma_read_ready answers (its
 * reset, control and data ports, the four DMA transfers, a snapshot load):
 * the controller asks the decoder again only once it has moved (the
 * controller's quiet test, dma_quiet in runtime/dma/dma_internal.h). */
extern uint64_t g_mdec_dma_readiness_epoch;

uint32_t dma_get_dpcr(void);
uint32_t dma_get_dicr(void); /* bit 31 computed */
int dma_gpu_linked_list_active(void);
int dma_cdrom_transfer_active(void);

/* Host bytes written into RAM as a CD-ROM transfer would write them (run-time
 * code capture and dirty marking included); no register, flag or interrupt
 * changes. 1 done, 0 refused (address or length not word-aligned, null data,
 * or the range does not fit in RAM). lba < 0: no disc position is known. */
int dma_host_cdrom_write(uint32_t addr, const uint8_t *data, uint32_t length, int32_t lba);

/* ---- Snapshot section 12 (253 bytes) ---------------------------------------- */
size_t dma_snapshot_bytes(void);
/* Fills out with the section; 0 when cap is too small, else the bytes written. */
size_t dma_snapshot_write(uint8_t *out, size_t cap);
/* 1 when the section would load; changes nothing. */
int dma_snapshot_validate(const uint8_t *in, size_t len);
/* Validates first, then applies: 1 loaded, 0 refused (nothing changed). */
int dma_snapshot_read(const uint8_t *in, size_t len);

/* ---- GPU linked-list walker ------------------------------------------------- */
typedef struct DmaGpuLinkedList {
  uint8_t active;
  uint8_t phase; /* 1 read header, 2 begin node, 3 send words */
  uint8_t emit;  /* the node's words are sent */
  uint8_t aborted;
  uint32_t start_addr;
  uint32_t cur_addr;
  uint32_t next_addr; /* 24 bits; 0xFFFFFF ends the chain */
  uint32_t words_in_node;
  uint32_t words_done;
  uint32_t wait;      /* cycles until the next step */
  uint32_t nodes;
  uint32_t node_limit;
  uint32_t steps;     /* words read, headers included */
  int32_t ot_rank;    /* -1 until the first empty node */
} DmaGpuLinkedList;

/* How the walker reads RAM and feeds the GPU; every operation receives the
 * context first. read_word is required, the others may be null. The DMA
 * controller passes its own, gpu_ll_ops in runtime/dma/gpu_linked_list.cpp;
 * tests pass theirs. */
typedef struct DmaGpuLlOps {
  uint32_t (*resolve_address)(void *ctx, uint32_t addr);
  uint32_t (*read_word)(void *ctx, uint32_t addr);
  void (*observe_header)(void *ctx, uint32_t addr, uint32_t header);
  int (*begin_node)(void *ctx, uint32_t addr, uint32_t words); /* nonzero: send the words */
  void (*emit_word)(void *ctx, uint32_t addr, uint32_t word);
  void (*complete)(void *ctx, int aborted);
} DmaGpuLlOps;

extern const DmaGpuLlOps gpu_ll_ops;

void dma_gpu_ll_start(DmaGpuLinkedList *w, uint32_t addr, uint32_t node_limit);
void dma_gpu_ll_cancel(DmaGpuLinkedList *w);
uint32_t dma_gpu_ll_cycles_to_event(const DmaGpuLinkedList *w);
void dma_gpu_ll_advance(DmaGpuLinkedList *w, uint32_t cycles, const DmaGpuLlOps *ops, void *ctx);

/* This system's operations (context unused). */
uint32_t gpu_ll_resolve_address(void *ctx, uint32_t addr);
uint32_t gpu_ll_read_word(void *ctx, uint32_t addr);
void gpu_ll_observe_header(void *ctx, uint32_t addr, uint32_t header);
int gpu_ll_begin_node(void *ctx, uint32_t addr, uint32_t words);
void gpu_ll_emit_word(void *ctx, uint32_t addr, uint32_t word);
void gpu_ll_complete(void *ctx, int aborted);

/* ---- Diagnostics ------------------------------------------------------------ */
#define PSX_DMA_TRACE_CAP 16384u
#define PSX_DMA_GPU_HOLD_RING_CAP 4096u

/* One start ('S'), completion ('C') or DICR write ('W'); 80 bytes. The
 * "before" values are taken as the event begins, the "after" ones once it
 * has changed the flags and raised its interrupt. */
typedef struct DmaTraceRecord {
  uint64_t seq;
  uint64_t cycle;
  uint8_t kind;
  uint8_t channel; /* 0xFF for DICR writes */
  uint8_t reserved0[2];
  uint32_t words;
  uint32_t madr, bcr, chcr;
  uint32_t dpcr;
  uint32_t dicr_before, dicr_after; /* bit 31 computed */
  uint32_t i_stat_before, i_stat_after;
  uint32_t i_mask;
  uint32_t frame;
  uint32_t func_addr;     /* guest function running (g_debug_current_func_addr) */
  uint32_t last_store_pc;
  uint32_t reserved1[2];
} DmaTraceRecord;

typedef struct DmaChannelDebug {
  uint32_t madr, bcr, chcr;
  uint32_t active;    /* an asynchronous transfer, walk or delayed completion is pending */
  uint32_t remaining; /* words (asynchronous) or cycles (delayed completion) */
  uint32_t credit;
} DmaChannelDebug;

typedef struct DmaDebugState {
  uint32_t dpcr;
  uint32_t dicr; /* bit 31 computed */
  DmaChannelDebug ch[PSX_DMA_CHANNELS];
  DmaGpuLinkedList walker;
} DmaDebugState;

/* A walk ended by a CHCR2 store with bit 24 clear. */
typedef struct DmaGpuCancelledWalk {
  uint32_t pc;    /* guest pc of that store */
  uint32_t chcr;  /* CHCR2 as it stored it */
  uint32_t nodes;
  uint32_t steps; /* words read, headers included */
  uint64_t cycles;
  uint32_t polls; /* guest reads of CHCR2 during the walk */
  uint32_t reserved;
} DmaGpuCancelledWalk;

typedef struct DmaGpuOtStats {
  uint64_t walks_started;
  uint64_t rekicks;         /* kicks while a walk was active */
  uint64_t walks_completed;
  uint64_t walks_aborted;
  uint32_t last_nodes, last_steps;
  uint64_t last_cycles;
  uint32_t max_nodes, max_steps;
  uint64_t max_cycles;
  uint64_t chcr_polls;      /* reads of CHCR2 */
  uint64_t chcr_polls_walking;
  uint64_t walks_cancelled;
  /* Ring, index = walks_cancelled & 7. A plain array rather than a sequence
   * ring: this header is C, and translated code reads it. */
  DmaGpuCancelledWalk cancelled[8];
  uint32_t walk_active;     /* filled by dma_debug_get_gpu_ot_stats */
  uint32_t initiator_pc;    /* channel 2's, filled likewise */
} DmaGpuOtStats;

typedef struct DmaGpuHoldStats {
  uint64_t holds;
  uint64_t cycles;
  uint64_t us;
  uint64_t steps;
  uint64_t rounds;
  uint64_t exc_holds;
  uint64_t exc_cycles;
  uint64_t exc_us;
} DmaGpuHoldStats;

typedef struct DmaGpuHoldRecord {
  uint64_t hold;
  uint64_t start_cycle;
  uint32_t cycles;
  uint32_t steps;
  uint32_t rounds;
  uint32_t us; /* 0xFFFFFFFF when larger */
  uint32_t frame;
  uint32_t last_store_pc;
  uint32_t madr2;
  uint8_t in_exception;
  uint8_t still_active;
  uint8_t reserved[2];
} DmaGpuHoldRecord;

void dma_debug_get_state(DmaDebugState *out);
const DmaTraceRecord *dma_debug_get_trace(uint64_t *seq_out);
void dma_debug_clear_trace(void);
void dma_debug_get_gpu_ot_stats(DmaGpuOtStats *out);
/* Copies the hold statistics; returns the ring (PSX_DMA_GPU_HOLD_RING_CAP
 * records, record = hold number & (cap - 1)). */
const DmaGpuHoldRecord *dma_debug_get_gpu_hold(DmaGpuHoldStats *out);
/* The CD-ROM DMA history is the drive's (CdromDmaRecord and
 * CDROM_DMA_HISTORY_ENTRIES, devices/cdrom/cdrom.h), the one log of CD-ROM
 * transfers into RAM: the controller opens and closes each record. The
 * first hands out its ring and returns its total (ring may be null); the
 * clear empties it, the open record too. */
struct CdromDmaRecord;
uint64_t dma_debug_get_cdrom_history(const struct CdromDmaRecord **ring);
void dma_debug_clear_cdrom_history(void);
/* The sector copy log, read from that history under its numbering: the
 * total is its records, and a record is an entry when its words copied a
 * sector into RAM (a completed forward transfer, or a host write, with the
 * sector's LBA known, outside RAM 0x1C0000..0x1FFFFF). 1 with the entry; a
 * record the history no longer holds or not yet written, and one that copied
 * no sector, give 0 and lba -1. */
uint64_t cd_dma_log_get_total(void);
int cd_dma_log_get_entry(uint64_t index, int32_t *lba, uint32_t *addr, uint32_t *length);

#ifdef __cplusplus
}
#endif
#endif
