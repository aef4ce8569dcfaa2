/* input/sio/sio.h — the controller and memory-card serial port (SIO0) as the
 * console core sees it.
 *
 * Five registers at 0x1F801040: DATA (+0), STAT (+4), MODE (+8), CTRL (+0xA)
 * and BAUD (+0xE). Every other address of the serial window, the second
 * serial port included, reads 0 and ignores writes. A byte spends 1,088 guest
 * cycles on the wire whatever BAUD holds, one more byte can wait behind it,
 * and a device that acknowledges a byte pulses /ACK 170 cycles after the byte
 * completed; the pulse raises interrupt 7 when CTRL bit 12 asks for it. The
 * pad answers on port 1 (input/sio/sio_pad.h), the memory cards on both ports
 * (input/memcard/memcard.h holds their image files).
 *
 * input/sio/ holds the port, both protocols, the snapshot, the diagnostics
 * and the card tracers: they call the console core and the card images,
 * never host input. Main thread only. */
#ifndef QV_INPUT_SIO_H
#define QV_INPUT_SIO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Registers, engine, pad and card protocols back to their reset state (the
 * pad is unplugged until the host connects it). Called at every boot. */
void sio_init(void);

/* A guest access of width bytes (1, 2 or 4) at addr, as the bus hands it
 * over. The window is 32 bits wide and an access covers the lanes of its
 * aligned word from addr & 3 on: DATA is the low byte of +0 (its other lanes
 * read 0 and take nothing; only an access of the low byte pops or sends),
 * STAT the word at +4, MODE and CTRL the low and high halves of +8, BAUD the
 * high half of +0xC; a byte or half store changes only the lanes it covers
 * (CTRL's acknowledge pulse is never kept), so a byte read
 * at +0xB gives CTRL's high byte and a word read at +8 MODE | CTRL << 16.
 * One access steps the register-access countdown once, whatever it covers. */
uint32_t sio_read_width(uint32_t addr, int width);
void sio_write_width(uint32_t addr, uint32_t value, int width);
/* The 16-bit forms by a register's address: the register value. */
uint32_t sio_read(uint32_t addr);
void sio_write(uint32_t addr, uint32_t value);

/* Scheduler contract: cycles to the next byte completion or /ACK pulse
 * (0xFFFFFFFF none, or when bit 7 of the mask is clear), and the catch-up by
 * elapsed cycles (walks only while a transfer is timed). */
uint32_t sio_cycles_to_irq(uint32_t irq_mask);
/* Non-zero while the port has timed work: a byte or an /ACK ahead, or the
 * register-access countdown armed. While it is zero sio_cycles_to_irq
 * answers 0xFFFFFFFF and sio_advance only counts itself, so the scheduler's
 * fast form does not ask and counts its advances in
 * g_psx_sio_quiet_advances (part of sio_get_advance_called). */
extern uint32_t g_psx_sio_busy;
extern uint64_t g_psx_sio_quiet_advances;
void sio_advance(uint32_t cycles);
/* Walks the engine by cycles when positive, whatever the timing flag, then
 * steps the register-access countdown once. The bus calls it with 0 before
 * every I_STAT read. Returns 0. */
int sio_tick(int cycles);
void sio_tick_quantum(void); /* 64 cycles, then the countdown */

/* Grows by one for every byte the port processes. */
uint32_t sio_get_seq(void);
/* Where sio_get_seq's count lives, for readers that ask at every scheduler
 * step (a load instead of a call). */
const uint32_t *sio_seq_word(void);

/* Side-effect-free views of the registers and the /ACK visibility. */
uint16_t sio_peek_stat(void);
uint16_t sio_peek_ctrl(void);
uint8_t sio_peek_rx_data(void);
int32_t sio_peek_ack_visible_reads(void);

/* 1 while a card transaction is open (the card state or a held one). */
int32_t sio_card_protocol_active(void);
/* 1 while presentation should wait for an open card transaction that keeps
 * moving; 0 once its bytes stood still for 5,644,800 cycles. */
int sio_hold_present_for_card(void);
/* I_MASK write hook of the bus (the card hand-off log). */
void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask);

/* The pad of a fresh netplay match: idle exchange, digital, neutral,
 * configuration-capable, no lock, no motors; a pad-owned selection is
 * released. */
void sio_netplay_canonicalize_session_pads(int on);

/* ---- Snapshot (machine snapshot section 13) -------------------------------
 * 549 bytes, little-endian, packed. The older 537-, 545- and 547-byte forms
 * load as well. validate changes nothing; read validates first. */
#define SIO_SNAPSHOT_BYTES 549u
size_t sio_snapshot_bytes(void);
size_t sio_snapshot_write(uint8_t *out, size_t cap); /* bytes written; 0 when cap is short */
int sio_snapshot_validate(const uint8_t *in, size_t len); /* 1 ok, 0 refused */
int sio_snapshot_read(const uint8_t *in, size_t len);     /* 1 restored, 0 refused */
/* End offsets of the registers, pad, cards, engine and whole blob (10, 34,
 * 471, 529, 549); returns the last. out may be null. */
uint32_t sio_snapshot_section_ends(uint32_t out[5]);

#ifdef __cplusplus
}
#endif
#endif
