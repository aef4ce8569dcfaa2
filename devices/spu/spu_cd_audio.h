/* devices/spu/spu_cd_audio.h — the SPU's CD-audio input, for the CD-ROM controller.
 *
 * The controller decodes XA-ADPCM and CD-DA sectors into 44,100 Hz signed
 * 16-bit stereo frames and pushes them here. The ring holds 8 seconds
 * (352,800 frames); the mixer takes one frame per output frame while the SPU
 * is enabled, whether CD audio is switched on or not, so the ring drains at
 * the guest's pace. A push catches the SPU up first, so frames already due
 * are mixed from the ring's older contents. Emulation thread only. */
#ifndef QV_DEVICES_SPU_CD_AUDIO_H
#define QV_DEVICES_SPU_CD_AUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SPU_CD_AUDIO_RING_FRAMES 352800u

/* count interleaved left/right frames. A push larger than the ring keeps its
 * newest frames; a push into a full ring drops the oldest buffered frames.
 * Both count as overflow. Null or count <= 0 does nothing. */
void spu_cd_audio_push(const int16_t *frames, int count);
/* Empties the ring and zeroes its push, overflow and underflow counters
 * (a new read stream, an open tray, a reset). */
void spu_cd_audio_reset(void);

/* Frames buffered now, without catching up. */
uint32_t spu_cd_audio_buffered(void);
/* Counters since the last reset: frames accepted, frames dropped by overflow,
 * output frames that found the ring empty while CD audio was enabled. */
uint64_t spu_cd_audio_pushed_frames(void);
uint64_t spu_cd_audio_overflow_frames(void);
uint64_t spu_cd_audio_underflow_frames(void);

#ifdef __cplusplus
}
#endif
#endif
