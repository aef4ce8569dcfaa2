// frontend/audio/psx_sdl_audio.h — the game's sound from the SPU's output
// ring to the host audio device.
//
// Two output modes. The normal one ("bridge-pull"): the pump pushes the SPU's
// 44,100 Hz frames into the resampling ring (frontend/audio/audio_ring.h) and the
// device callback pulls converted frames at the device's rate. The legacy one
// ("legacy-push", QUORVALEN_AUDIO_LEGACY): the pump queues frames on the
// device directly, with no ring and no callback.
//
// SDL2 stands in for the window system's audio stream: one device opened
// with SDL_OpenAudioDevice and allowed_changes = 0 (SDL converts to whatever
// the hardware runs at), SDL_LockAudioDevice as the stream lock the callback
// runs under, SDL_QueueAudio for the legacy mode.
//
// Everything runs on the emulation thread except the device callback
// (psx_sdl3_audio_feed, sdl_drc_callback, rab_pull), which runs on SDL's
// audio thread with the device lock held. The emulation thread takes the
// same lock around rab_push only. Teardown closes the device before it frees
// the ring, so the callback never sees freed memory.
#pragma once

#include <cstdint>

#include "frontend/audio/audio_ring.h"

extern "C" {

// The device callback: fills length bytes of buffer.
typedef void (*PsxSdlAudioCallback)(void *userdata, uint8_t *buffer, int length);

// An open request (and, for the obtained record, what was opened).
struct PsxSdlAudioSpec {
  int frequency;                // Hz
  int format;                   // SDL audio format code; 0x8010 signed 16-bit little-endian
  uint8_t channels;
  uint16_t samples;             // buffer-size hint in frames; only echoed back
  PsxSdlAudioCallback callback;  // none: queue mode
  void *userdata;
};

constexpr int kPsxAudioFormatS16 = 0x8010;

// ---- The device wrapper ------------------------------------------------------
// One device at a time; the device-id arguments are accepted and not used.
// 0 when the request is missing, a device is already open or the open
// failed; else the device id. The device starts paused. obtained (optional)
// is cleared and receives the requested frequency, format, channels and
// samples.
uint32_t psx_sdl_audio_open(const PsxSdlAudioSpec *want, PsxSdlAudioSpec *obtained);
int psx_sdl_audio_resume(uint32_t dev);  // 0 ok, -1 failure or no device
void psx_sdl_audio_set_paused(uint32_t dev, int paused);
void psx_sdl_audio_close(uint32_t dev);
void psx_sdl_audio_clear(uint32_t dev);
uint32_t psx_sdl_audio_queued_size(uint32_t dev);  // bytes; 0 without a device
int psx_sdl_audio_queue(uint32_t dev, const void *data, uint32_t bytes);  // 0 ok, -1 failure
void psx_sdl_audio_lock(uint32_t dev);
void psx_sdl_audio_unlock(uint32_t dev);
// The device's callback: hands the remembered callback the buffer in pieces
// of at most 16,384 bytes.
void psx_sdl3_audio_feed(void *userdata, uint8_t *stream, int length);

// ---- The frontend's audio path ---------------------------------------------------
// The normal mode's device callback: silence without a ready ring, else
// length / 4 frames pulled from the ring (and handed to the host audio tap).
void sdl_drc_callback(void *userdata, uint8_t *buffer, int length);
// Moves the SPU's output towards the device (sink: catch up and discard).
void sdl_audio_pump(bool sink);
// Between frames, from the interrupt service: nothing while muted, the sink
// pump during the turbo sink, else the pump.
void sdl_audio_pump_midframe(void);
// The SPU's output gate: 1 while netplay or the self-check resimulates or
// while sound is muted (the SPU mixes but appends nothing).
int spu_output_suppressed(void);
// Audio output statistics; the legacy flag and host rate are always set.
// Returns 1 while the ring path runs, else whether a device is open.
int psx_audio_out_stats(double *fill_ms, double *target_ms, uint64_t *underruns, uint64_t *overruns,
                        double *correction, int *legacy, int *host_rate);

// Bring-up, once at start-up: with open_device 0 only the audio trace reset,
// the mid-frame pump and the SPU's output gate (and one pump); with 1 the
// device (and the ring in the normal mode) first. Without an audio device the
// game runs silent; nothing is reported.
void psx_audio_bring_up(int open_device);
// Closes the device, then frees the ring.
void psx_audio_shut_down(void);
}

// QUORVALEN_AUDIO_LEGACY, read once: on when set, non-empty and not starting
// with '0'.
bool audio_legacy_mode();

// The audio update of the host frame: mute with fade-out and hangover, the
// turbo sink, fade-in on every return to sound, then the pump.
void host_audio_frame_update(uint64_t frame, int turbo, int mute);

// The next pump empties the SPU's output ring first (savestate and rollback
// loads, the end of a host pause).
void audio_request_resync();
// A presentation session reset cancels a running fade-in.
void audio_cancel_fade_in();

// The frontend's audio state, one record (main thread; the ring belongs to
// the device thread while the device is open, see above).
struct AudioOutput {
  uint32_t device = 0;           // sdl_audio_device; 0: no audio output
  int legacy = 0;                // the legacy mode (audio_legacy_mode, taken at bring-up)
  bool drc_ready = false;        // s_drc_ready: the ring may be used
  int fadein_left = 0;           // frames of fade-in still to apply
  int gate = 0;                  // 0 normal, 1 muted, 2 turbo sink
  int cycle_resync = 0;          // the next pump empties the SPU output ring
  int unmute_resync = 0;         // the next ring pump takes the underrun count as its baseline
  uint64_t legacy_underruns = 0;  // legacy pumps that found the queue empty after sound
  int host_rate = 44100;         // the opened output frequency
  int turbo_sink_active = 0;     // the turbo sink is in effect this frame
  uint64_t sink_discarded_frames = 0;  // SPU frames the turbo sink threw away
  // The audio update.
  int muted = 0, hangover = 0, sink_was_active = 0;
  // The pump.
  int had_audio = 0;             // legacy: sound was queued at least once
  uint64_t prev_underruns = 0;   // ring: underrun count already reported
};
extern AudioOutput g_audio;
extern RabState s_drc;

// Frames of the 40 ms fade-in and fade-out (at 44,100 Hz).
constexpr int kAudioFadeFrames = 1764;
