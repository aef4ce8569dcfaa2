/* devices/spu/spu.h — the sound processor (SPU).
 *
 * The SPU is lazy: it is not clocked by the scheduler but produces one stereo
 * frame per 768 guest cycles (44,100 per second of guest time) whenever
 * something needs it current. Every register access, DMA word, CD-audio push
 * and snapshot calls spu_catch_up first; the frontend's audio pumps call it
 * before draining the output ring. Everything here runs on the emulation
 * thread.
 *
 * Each frame mixes the 24 guest voices, up to 24 private voices that mods
 * play from host sample banks, the CD-audio input ring and the reverb, applies
 * the main volume and appends the frame to the host output ring.
 *
 * devices/spu/ holds the SPU's files and the audio trace: they call the
 * execution core's clock and interrupts, never the CD-ROM controller, whose
 * audio arrives through spu_cd_audio.h. */
#ifndef QV_DEVICES_SPU_H
#define QV_DEVICES_SPU_H

#include <stddef.h>
#include <stdint.h>

#include "devices/spu/spu_cd_audio.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Life cycle and clock ---------------------------------------------------- */
/* Frees the sample banks and zeroes sound RAM, registers, voices, mixer state,
 * the event ring and both rings; the clock is anchored by the next catch-up.
 * The output ring's drop counter and the output gate survive. */
void spu_init(void);
/* Produces every whole frame due at the current guest cycle. */
void spu_catch_up(void);

/* The output gate: called once per catch-up with the guest cycle of the first
 * frame and the frame count; non-zero means the frames are mixed but not
 * appended to the output ring (re-simulated frames must not be heard twice).
 * Null: frames are always appended. */
typedef int (*SpuOutputGateFn)(uint64_t first_cycle, uint64_t frames);
void spu_set_output_gate(SpuOutputGateFn gate);

/* ---- Guest side: registers and transfers ---------------------------------------- */
/* 16-bit registers at 0x1F801C00..0x1F801DFF and the current-volume mirror at
 * 0x1F801E00 + 4v (+2 right); other addresses read 0 and ignore writes. */
uint32_t spu_read(uint32_t addr);
void spu_write(uint32_t addr, uint32_t value);
/* The stored control register, without catching up (bit 6: interrupt enable). */
uint32_t spu_ctrl_read(void);

/* DMA channel 4 through the transfer address; a word that would cross the
 * end of sound RAM is skipped (reads give 0) and the address still moves. */
uint32_t spu_dma_read(void);
void spu_dma_write(uint32_t word);
int spu_dma_ready(void); /* 1: the SPU never stalls DMA */

/* The 524,288 bytes of sound RAM (the machine snapshot saves them itself). */
uint8_t *spu_get_ram(void);
uint8_t *spu_get_ram_ptr(void);
size_t spu_get_ram_bytes(void);

/* ---- Host output ring (16,384 frames, interleaved left/right) --------------------- */
/* None of these catch up; the audio pump calls spu_catch_up itself first. */
uint32_t spu_output_available(void);
uint32_t spu_output_pop(int16_t *dst, uint32_t max_frames);
void spu_output_drop(uint32_t frames);
void spu_output_flush(void);
uint64_t spu_output_overflow_drops(void); /* oldest frames lost to overflow, never reset */

/* ---- Mod sample banks and private voices ------------------------------------------- */
/* Results: 1 done, 0 refused (no state change). Banks 1..31 hold SPU ADPCM
 * blocks in host memory; a length is 1..524,288 bytes and a multiple of 16.
 * Registering identical data again is harmless; different data are refused. */
int spu_register_sample_bank(uint32_t bank, const void *data, uint32_t length);
/* Guest voice 0..23 plays its next key-on from the bank (0 cancels). */
int spu_bind_next_voice_bank(uint32_t voice, uint32_t bank);
/* Private voice 0..23 from a registered bank; regs is a 16-byte voice register
 * block (volume left/right, pitch, start, ADSR low/high, unused, repeat);
 * mode bit 0 noise, bit 1 reverb send. */
int spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t *regs, uint32_t mode);
void spu_private_voice_stop(uint32_t mask);
int spu_private_voice_volume(uint32_t voice, uint16_t left, uint16_t right);
uint32_t spu_private_voice_active(void);

/* ---- Snapshot ------------------------------------------------------------------------- */
#define SPU_SNAPSHOT_BYTES 3316u
#define SPU_SNAPSHOT_PRIVATE_BYTES 6460u
/* 6,460 while private voices are enabled, else 3,316. */
size_t spu_snapshot_bytes(void);
/* 1 for 3,312, 3,316, 6,456 and 6,460 (the short forms lack the sub-sample
 * remainder), else 0. */
int spu_snapshot_len_ok(size_t len);
/* Catches up, writes spu_snapshot_bytes() bytes and returns the sub-sample
 * remainder it wrote; a null buffer writes nothing. */
uint32_t spu_snapshot_write(uint8_t *buffer);
/* 1 when the stream is one a running SPU could have written (every field in
 * range); changes nothing. */
int spu_snapshot_validate(const uint8_t *data, size_t len);
/* Validates first, then restores; 0 and no change on refusal. The output
 * ring is emptied and the clock re-anchored at the saved remainder. */
int spu_snapshot_read(const uint8_t *data, size_t len);

/* Buffered CD audio: u32 frame count, then the frames oldest first. */
size_t spu_cd_snapshot_bytes(void);
size_t spu_cd_snapshot_write(uint8_t *buffer);
/* 1 when the count fits the ring and the length is 4 + 4 x count; changes
 * nothing. */
int spu_cd_snapshot_validate(const uint8_t *data, size_t len);
/* Validates first, then restores; 0 and no change on refusal. */
int spu_cd_snapshot_read(const uint8_t *data, size_t len);

/* CRC-32 of a snapshot's register file, guest voice records and the rest. */
void spu_snapshot_part_digests(uint32_t *regs, uint32_t *voices, uint32_t *rest);

/* ---- Diagnostics ------------------------------------------------------------------------ */
typedef struct SpuDebugInfo {
  uint32_t control;
  uint32_t active_mask;
  int16_t main_volume_left, main_volume_right; /* on the register's 15-bit scale */
  uint16_t cd_volume_left, cd_volume_right;
  uint32_t key_on_count;
  uint32_t zero0;
  uint64_t render_frames, nonzero_frames;
  uint32_t last_peak, peak;
  uint64_t cd_frames_buffered, cd_push_frames, cd_overflow_frames, cd_underflow_frames;
} SpuDebugInfo;

typedef struct SpuVoiceState {
  uint32_t active;
  uint16_t volume_left, volume_right, pitch, start_address, adsr_low, adsr_high, repeat_address;
  uint16_t zero0;
  uint32_t addr, loop_addr;
  uint8_t flags, index;
  uint16_t counter;
  int16_t level;
  uint8_t phase, zero1;
  int16_t current_volume_left, current_volume_right;
} SpuVoiceState;

typedef struct SpuGlobalState {
  uint16_t control, main_volume_left, main_volume_right, zero0;
  uint32_t kon_latch, koff_latch;
  uint32_t pitch_mod_mask, noise_mask, reverb_send_mask;
  uint32_t endx_latch, active_mask;
  uint16_t irq_flag, reverb_enable;
  uint32_t irq_address, reverb_base, reverb_cur, capture_pos;
  uint16_t noise_lfsr, zero1;
  uint32_t sweep_left_mask, sweep_right_mask, main_sweep_bits;
} SpuGlobalState;

/* One SPU event (kinds below); register fields are zero for IRQ entries. */
typedef struct SpuEvent {
  uint64_t seq;
  uint32_t frame; /* host frame counter when recorded */
  uint8_t kind, voice;
  uint16_t pitch;
  uint32_t value;
  uint32_t adsr;
  uint16_t volume_left, volume_right;
  uint32_t zero;
} SpuEvent;

enum { SPU_EVENT_KEYON = 1, SPU_EVENT_KEYOFF = 2, SPU_EVENT_END_STOP = 3, SPU_EVENT_END_LOOP = 4, SPU_EVENT_IRQ = 5 };

void spu_debug_info(SpuDebugInfo *out);
SpuVoiceState *spu_get_voice_state(uint32_t voice, SpuVoiceState *out);
void spu_get_global_state(SpuGlobalState *out);
size_t spu_ram_peek(uint32_t position, void *dst, size_t length);
uint64_t spu_event_total(void);
/* The newest min(count, total, ring size) events in recording order. */
size_t spu_event_get(SpuEvent *dst, size_t count);
void spu_event_reset(void);

#ifdef __cplusplus
}
#endif
#endif
