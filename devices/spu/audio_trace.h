/* devices/spu/audio_trace.h — level statistics on four audio taps and a ring of
 * audio events (diagnostics).
 *
 * Taps: 0 the SPU's final frames, 1 CD audio pushed into the SPU, 2 frames the
 * frontend hands to the host audio device, 3 the SPU's dry voice sum. Tap 2 is
 * fed from both the emulation thread and the host audio thread, so the tap
 * counters are atomics; the event ring is emulation-thread only. */
#ifndef QV_DEVICES_AUDIO_TRACE_H
#define QV_DEVICES_AUDIO_TRACE_H

#include <stdint.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Event kinds (the DMA controller also records 11 for DMA out of sound RAM). */
enum {
  AUDIO_TRACE_REG = 1,      /* SPU register write: address, value */
  AUDIO_TRACE_RENDER = 2,   /* audio pump call; b is the queue fill */
  AUDIO_TRACE_SKIP = 3,
  AUDIO_TRACE_UNDERRUN = 4,
  AUDIO_TRACE_MUTE = 5,
  AUDIO_TRACE_UNMUTE = 6,
  AUDIO_TRACE_CD_PUSH = 7,  /* low 32 bits of the guest cycle, frames buffered */
  AUDIO_TRACE_DMA = 8,
  AUDIO_TRACE_XA_ZERO = 9,
  AUDIO_TRACE_SINK_DROP = 10
};

typedef struct AudioTraceStats {
  uint64_t frames[4];
  uint64_t nonzero[4];  /* frames whose larger absolute sample is above 0 */
  uint64_t audible[4];  /* ... above 256 */
  uint32_t peak[4];     /* -0x8000 counts 0x8000 */
  uint64_t pump_calls, pump_skips, underruns;
  uint32_t queue_hiwater, queue_lowater; /* low-water 0 when none was recorded */
  uint64_t mute_events, unmute_events;
  uint64_t events_total;
} AudioTraceStats;

typedef struct AudioTraceEvent {
  uint64_t seq;
  uint64_t spu_frames; /* tap 0's frame total when recorded */
  uint32_t frame;      /* the host frame last noted */
  uint16_t kind;
  uint16_t zero;
  uint32_t a, b;
} AudioTraceEvent;

/* Resets tap statistics, the event total, the noted frame and the counters;
 * tap rates and ring contents stay. */
void audio_trace_init(void);
void audio_trace_set_tap_rate(int tap, uint32_t rate);
uint32_t audio_trace_tap_rate(int tap);
void audio_trace_note_frame(uint32_t frame);
void audio_trace_pcm(int tap, const int16_t *frames, int count);
void audio_trace_event(uint16_t kind, int a, int b);
void audio_trace_get_stats(AudioTraceStats *out);
uint64_t audio_trace_tap_total(int tap);
uint64_t audio_trace_events_total(void);
/* The newest min(count, total, ring size) events in recording order. */
size_t audio_trace_events_get(AudioTraceEvent *dst, size_t count);
/* Writes count frames of a tap from frame start (negative: counted back
 * from the newest) to a WAV file at path: the frames written, or negative.
 * The trace keeps no frames in this build, so it always answers -1. */
int64_t audio_trace_dump_wav(int tap, const char *path, int64_t start, uint64_t count);

#ifdef __cplusplus
}
#endif
#endif
