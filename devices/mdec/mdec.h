/* devices/mdec/mdec.h — the MDEC macroblock decoder.
 *
 * The guest sends commands and run-length coded DCT blocks through the
 * command register or DMA channel 0 and reads decoded pixels (monochrome
 * bytes, 15-bit or 24-bit colour macroblocks) through the data register or
 * DMA channel 1. Decoding is not timed: a decode runs whole when its last
 * parameter word arrives, and all of its output is readable at once. While
 * output is pending, DMA channel 0 stalls, so a decode's output must be read
 * before the next decode is fed.
 *
 * Emulation thread only. devices/mdec/ holds the decoder, its kernels and its
 * snapshot: they call only the execution core's clock and DMA state. */
#ifndef QV_DEVICES_MDEC_H
#define QV_DEVICES_MDEC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Resets everything (tables all 1, scale matrix 0, 15-bit depth) and checks
 * the vectorised transforms against their reference forms; a difference
 * stops the process. Called once at boot. */
void mdec_init(void);

/* 0x1F801820 (address & 7 == 0): command and parameter words in, output
 * words out. 0x1F801824: control word in (bit 31 reset, bit 30 DMA-in
 * enable, bit 29 DMA-out enable), status word out. */
uint32_t mdec_read(uint32_t addr);
void mdec_write(uint32_t addr, uint32_t value);

/* DMA channel 0 (in). */
int mdec_dma_write_ready(void);
void mdec_dma_write_word(uint32_t word);
/* Takes words until output becomes pending; returns the words taken. */
uint32_t mdec_dma_write_words(const uint32_t *words, uint32_t count);

/* DMA channel 1 (out). */
int mdec_dma_read_ready(void);
uint32_t mdec_dma_read_word(void);
/* Copies up to count words, stopping when the output is exhausted. */
uint32_t mdec_dma_read_words(uint32_t *dst, uint32_t count);

/* The decoder moves g_mdec_dma_readiness_epoch (runtime/include/psx_dma.h)
 * at every call that can change what these two answer. */

/* DMA diagnostics hooks; only the end of an input transfer is counted. */
void mdec_debug_dma_in_start(uint32_t addr);
void mdec_debug_dma_in_end(uint32_t addr, uint32_t words);
void mdec_debug_dma_out_start(uint32_t addr);
void mdec_debug_dma_out_end(uint32_t addr, uint32_t words);

/* Decode commands executed since start-up. */
uint64_t mdec_get_decode_count(void);

/* Guest cycle of the last colour decode; -1000 when there was none. */
extern int64_t mdec_last_color_decode_cycle;
/* Non-zero when the last colour decode lies at most
 * frames x 338,688 + 169,344 cycles (frames x 10 ms + 5 ms) in the past. */
int mdec_recently_active(int frames);
/* Cycles since the last colour decode; -1 when there was none or the clock
 * is behind it. */
int64_t mdec_color_age_cycles(void);

/* ---- Snapshot section 15 ----------------------------------------------------- */
/* A 340-byte header (version 2), the held parameter halfwords and the
 * decoded output. */
#define MDEC_SNAPSHOT_HEADER_BYTES 340u
size_t mdec_snapshot_bytes(void);
/* Fills out with the section; 0 when cap is too small, else the bytes written. */
size_t mdec_snapshot_write(uint8_t *out, size_t cap);
/* 1 when the section (version 1 or 2) would load; changes nothing. */
int mdec_snapshot_validate(const uint8_t *in, size_t len);
/* Validates first, then applies: 1 loaded, 0 refused (nothing changed). */
int mdec_snapshot_read(const uint8_t *in, size_t len);

/* ---- Diagnostics ------------------------------------------------------------- */
typedef struct MdecDebugState {
  uint32_t command, capacity, count, out_len, out_pos, depth, signed_out, bit15, busy, reserved;
  uint32_t dma_in_enabled, dma_out_enabled, last_status, units, blocks, end_reason, consumed;
  uint32_t decode_size, dma_in_words, out_words, empty_reads;
} MdecDebugState; /* 84 bytes */
void mdec_debug_get_state(MdecDebugState *out);

/* A ring of the newest 4,096 debug events, each with the decoder's state
 * after it. Nothing records into it yet: its total stays 0, copies give
 * nothing, and the debug server's decoder trace is empty. Kinds: 1 reset, 2 control write, 3 command begin, 4 command
 * done, 5 decode done, 6 DMA-in start, 7 DMA-in end, 8 DMA-out start,
 * 9 DMA-out end, 10 output drained, 11 read with no output; value is the
 * kind's argument (the written word, the command word, the units decoded,
 * the DMA address or word count, the words read). */
#define MDEC_TRACE_ENTRIES 4096u
enum {
  MDEC_EVENT_RESET = 1,
  MDEC_EVENT_CTRL_WRITE,
  MDEC_EVENT_CMD_BEGIN,
  MDEC_EVENT_CMD_DONE,
  MDEC_EVENT_DECODE_DONE,
  MDEC_EVENT_DMA_IN_START,
  MDEC_EVENT_DMA_IN_END,
  MDEC_EVENT_DMA_OUT_START,
  MDEC_EVENT_DMA_OUT_END,
  MDEC_EVENT_OUTPUT_DRAINED,
  MDEC_EVENT_READ_UNDERFLOW
};
typedef struct MdecTraceEvent {
  uint64_t seq;
  uint64_t cycle;
  uint32_t kind;
  uint32_t command;
  uint32_t status;
  uint32_t count;
  uint32_t capacity;
  uint32_t out_len;
  uint32_t out_pos;
  uint32_t arg;
  uint32_t units;
  uint32_t end_reason;
  uint32_t blocks;
  uint32_t underruns; /* reads with no output since the last decode */
  uint32_t frame;     /* host frame (low 32 bits) */
  uint32_t reserved;
} MdecTraceEvent; /* 72 bytes */
uint64_t mdec_debug_get_event_total(void);
/* Copies the events with sequence numbers from max(first, total - 4096) up
 * to min(end, total), at most n; returns the events copied. */
uint32_t mdec_debug_copy_events(uint64_t first, uint64_t end, MdecTraceEvent *dst, uint32_t n);
void mdec_debug_clear(void);

#ifdef __cplusplus
}
#endif
#endif
