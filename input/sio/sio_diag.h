/* input/sio/sio_diag.h — what the serial port records for diagnosis: a byte
 * trace, an interrupt log, a card-transaction log, a card hand-off log,
 * transmit audits and counters. The records live for the process (sio_init
 * and snapshots leave them alone); every ring index wraps and every count
 * runs on. The debug server and the freeze reports read them; nothing else
 * does. Main thread only, except sio_get_freeze_diag, which the freeze
 * heartbeat reads from its own thread without a lock (its answer may be
 * stale). */
#ifndef QV_INPUT_SIO_DIAG_H
#define QV_INPUT_SIO_DIAG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Static, so recording never allocates; a page of them costs memory only
 * once something is recorded in it (the byte trace fills at 28 bytes a
 * byte, up to 28 MiB). */
#define SIO_TRACE_CAP 1048576u
#define SIO_IRQ_LOG_CAP 1048576u
#define SIO_CARD_TXN_CAP 65536u
#define SIO_CARD_HANDOFF_CAP 256u

/* One record per byte the port processed. */
typedef struct SioTraceRecord {
  uint32_t seq;      /* the byte's number from 0 (the byte counter before it), in slot seq % SIO_TRACE_CAP;
                        an interrupt the byte raised records the counter after it, seq + 1 */
  uint8_t tx, rx;
  uint8_t mc_pre, mc_post;   /* card state before and after */
  uint8_t dev_pre, dev_post; /* device owning the bus before and after */
  uint16_t ctrl;
  uint32_t func;     /* guest function being run */
  uint8_t abort;     /* a card abort was counted during this byte */
  uint8_t irq_cd;    /* countdown, at most 255 */
  uint8_t in_exc;
  uint8_t ctr;       /* guest RAM byte at 0x00007514 */
  uint32_t sr;       /* COP0 status register */
  uint8_t slot0, slot1; /* states of the two held-transaction records */
} SioTraceRecord;

/* One record per interrupt 7 the port raised. */
typedef struct SioIrqRecord {
  uint32_t seq, byte_seq, i_stat_before, i_stat_after, mc_state, active_device, ctrl, func, counter_7514;
  uint8_t src; /* 1 card, 2 other */
  uint8_t slot, delay;
} SioIrqRecord;

/* End reasons: 1 success, 2 abort_reselect, 3 abort_reset, 4 abort_slot,
 * 5 abort_bad_cmd, 6 abort_other. */
typedef struct SioCardTxnRecord {
  uint32_t txn_seq, start_byte_seq, end_byte_seq, start_func, end_func;
  uint8_t slot, cmd;
  uint16_t sector; /* 0xFFFF until both address bytes arrived */
  uint16_t acks;   /* acknowledged bytes */
  uint8_t terminal_state, end_reason;
  uint16_t bytes;
  uint8_t tx[256], rx[256];
} SioCardTxnRecord;

/* Kinds: 1 probe_abort, 2 b7_set, 3 b7_clear, 4 tx, 5 card_ack. */
typedef struct SioCardHandoffRecord {
  uint8_t kind, byte;
  uint16_t imask; /* I_MASK & 0x7FF */
  uint32_t pc;    /* guest pc of the last store */
  uint32_t func;
  uint16_t ctrl, stat;
  uint32_t card_state;
  uint64_t cyc;
} SioCardHandoffRecord;

uint32_t sio_get_trace(const SioTraceRecord **records, uint32_t *idx);   /* returns the byte counter */
uint32_t sio_get_irq_ring(const SioIrqRecord **records, uint32_t *idx); /* returns interrupts logged */
/* Returns the transactions closed. */
uint32_t sio_get_card_txns(const SioCardTxnRecord **records, uint32_t *idx, int32_t *open);
const SioCardTxnRecord *sio_get_card_txn_live(void); /* null when none is open */
const SioCardHandoffRecord *sio_get_card_handoff(uint32_t *idx, uint32_t *count);
uint32_t sio_card_handoff_cap(void);
int32_t sio_card_handoff_armed(void);

/* Transmit audits of the synchronous pad mode, by the device owning the bus
 * after the byte, in the order card, pad, none; 7 values each: tx_total,
 * armed, no_ack, no_ackirqen, ctrl_last, stat_pre_last, stat_post_last. */
void sio_get_card_arm_audit(uint32_t out[21]);
int32_t sio_get_card_arm_countdown_after(void);
/* kind: 0 none, 1 pad, 2 card. */
void sio_card_arm_audit_record(int kind, uint16_t ctrl, uint16_t stat_pre, uint16_t stat_post, int no_ack,
                               int32_t countdown);

/* Card protocol counters. */
uint32_t sio_get_mc_probe_count(void);
uint32_t sio_get_mc_ack_count(void);
uint32_t sio_get_mc_cmd_count(void);
uint32_t sio_get_mc_read_count(void);
uint32_t sio_get_mc_read_done(void);
uint32_t sio_get_mc_last_caller(void);
uint32_t sio_get_mc_abort_count(void);
uint32_t sio_get_mc_abort_state(void);
uint32_t sio_get_mc_abort_ctrl(void);
uint32_t sio_get_mc_max_state(void);

uint64_t sio_get_tx_writes(void);
uint64_t sio_get_tx_gated(void);
uint16_t sio_get_last_ctrl_on_tx(void);

/* Countdown armed, countdown, STAT, CTRL, and 1 when a card state is not
 * idle. Any output may be null. */
void sio_get_freeze_diag(int32_t *countdown_armed, int32_t *countdown, uint16_t *stat, uint16_t *ctrl,
                         int32_t *card_busy);
/* 16 values: model 1 ("cycle_paced"), quantum 64, shifting, shift remaining,
 * byte waiting, /ACK pending, /ACK remaining, bus owner, bus byte index,
 * writes buffered, writes dropped busy, 0, buffered bytes promoted,
 * promoted while a card owned the bus, 0x01 bytes completed during a card
 * read's data phase, 0. */
void sio_get_pace_state(int64_t out[16]);
/* 1 while the engine has timed work (a byte shifting, an /ACK pending).
 * The diagnosis tools' g_sio_timing_active: the flag lives in the port's
 * record, and this is the only way to it. */
int32_t sio_get_timing_active(void);
/* The burst statistics record, ten little-endian u64: calls, iterations in
 * all, most iterations, breaks when idle, on a mode clear and at the cap,
 * interrupts fired inside a burst, the last burst's iterations, the last
 * break's reason (1 idle, 2 mode clear, 3 capped) and one unused. Always
 * zeros: bursts are not modelled. */
void sio_get_burst_stats(uint8_t out[80]);
uint64_t sio_get_advance_called(void);
uint64_t sio_get_advance_with_work(void);

#ifdef __cplusplus
}
#endif
#endif
