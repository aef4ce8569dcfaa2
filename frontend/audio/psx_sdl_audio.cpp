// frontend/audio/psx_sdl_audio.cpp — the SDL audio device wrapper and the
// audio bring-up and teardown of a run.
#include "frontend/audio/psx_sdl_audio.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "frontend/frontend_state.h"
#include "runtime/include/psx_interrupts.h"

namespace {

struct SdlAudioWrapper {
  SDL_AudioDeviceID device = 0;
  PsxSdlAudioCallback callback = nullptr;
  void *userdata = nullptr;
};
SdlAudioWrapper s_audio_stream;

constexpr int kFeedChunkBytes = 16384;
constexpr uint16_t kDeviceBufferFrames = 1024;
constexpr int kConsoleRate = 44100;
constexpr double kRingMaxFillMs = 280.0;

// The SPU's output gate, in the shape the SPU calls it.
int output_gate(uint64_t, uint64_t) { return spu_output_suppressed(); }

// The resampling ring for a device opened at output_rate.
RabConfig ring_config(int output_rate) {
  RabConfig c;
  rab_config_defaults(&c);
  c.channels = 2;
  c.input_rate = kConsoleRate;
  c.output_rate = output_rate;
  c.target_fill_ms = g_settings.audio_buffer_ms > 0 ? g_settings.audio_buffer_ms : 180;
  c.max_fill_ms = kRingMaxFillMs;
  return c;
}

void open_device() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  // The legacy mode queues the SPU's 44,100 Hz frames as they are, so its
  // device must run at that rate whatever the player's output frequency:
  // SDL converts to the hardware rate. The ring mode converts itself and
  // opens at the player's frequency.
  const int frequency = g_audio.legacy ? kConsoleRate : g_settings.audio_freq > 0 ? g_settings.audio_freq : kConsoleRate;
  PsxSdlAudioSpec want{frequency, kPsxAudioFormatS16, 2, kDeviceBufferFrames,
                       g_audio.legacy ? nullptr : sdl_drc_callback, nullptr};
  PsxSdlAudioSpec have{};
  g_audio.device = psx_sdl_audio_open(&want, &have);
  if (!g_audio.device) return;
  if (!g_audio.legacy) {
    const RabConfig cfg = ring_config(have.frequency);
    g_audio.drc_ready = rab_init(&s_drc, &cfg) == RAB_OK;
  }
  g_audio.host_rate = have.frequency;
  audio_trace_set_tap_rate(2, static_cast<uint32_t>(have.frequency));
  psx_sdl_audio_resume(g_audio.device);
}

}  // namespace

// ---- The device wrapper ------------------------------------------------------------

extern "C" void psx_sdl3_audio_feed(void *, uint8_t *stream, int length) {
  while (length > 0 && s_audio_stream.callback) {
    const int chunk = std::min(length, kFeedChunkBytes);
    s_audio_stream.callback(s_audio_stream.userdata, stream, chunk);
    stream += chunk;
    length -= chunk;
  }
}

extern "C" uint32_t psx_sdl_audio_open(const PsxSdlAudioSpec *want, PsxSdlAudioSpec *obtained) {
  if (!want || s_audio_stream.device) return 0;
  s_audio_stream.callback = want->callback;
  s_audio_stream.userdata = want->userdata;
  SDL_AudioSpec spec{};
  spec.freq = want->frequency;
  spec.format = static_cast<SDL_AudioFormat>(want->format);
  spec.channels = want->channels;
  spec.samples = want->samples;
  spec.callback = want->callback ? psx_sdl3_audio_feed : nullptr;
  spec.userdata = nullptr;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &spec, &have, 0);
  if (dev == 0) {
    s_audio_stream.callback = nullptr;
    s_audio_stream.userdata = nullptr;
    return 0;
  }
  s_audio_stream.device = dev;
  if (obtained) {
    *obtained = PsxSdlAudioSpec{};
    obtained->frequency = want->frequency;
    obtained->format = want->format;
    obtained->channels = want->channels;
    obtained->samples = want->samples;
  }
  return dev;
}

extern "C" int psx_sdl_audio_resume(uint32_t) {
  if (!s_audio_stream.device) return -1;
  SDL_PauseAudioDevice(s_audio_stream.device, 0);
  return SDL_GetAudioDeviceStatus(s_audio_stream.device) == SDL_AUDIO_PLAYING ? 0 : -1;
}

extern "C" void psx_sdl_audio_set_paused(uint32_t, int paused) {
  if (s_audio_stream.device) SDL_PauseAudioDevice(s_audio_stream.device, paused ? 1 : 0);
}

extern "C" void psx_sdl_audio_close(uint32_t) {
  if (s_audio_stream.device) SDL_CloseAudioDevice(s_audio_stream.device);
  s_audio_stream = SdlAudioWrapper{};
}

extern "C" void psx_sdl_audio_clear(uint32_t) {
  if (s_audio_stream.device) SDL_ClearQueuedAudio(s_audio_stream.device);
}

extern "C" uint32_t psx_sdl_audio_queued_size(uint32_t) {
  return s_audio_stream.device ? SDL_GetQueuedAudioSize(s_audio_stream.device) : 0;
}

extern "C" int psx_sdl_audio_queue(uint32_t, const void *data, uint32_t bytes) {
  if (!s_audio_stream.device) return -1;
  return SDL_QueueAudio(s_audio_stream.device, data, bytes) == 0 ? 0 : -1;
}

extern "C" void psx_sdl_audio_lock(uint32_t) {
  if (s_audio_stream.device) SDL_LockAudioDevice(s_audio_stream.device);
}

extern "C" void psx_sdl_audio_unlock(uint32_t) {
  if (s_audio_stream.device) SDL_UnlockAudioDevice(s_audio_stream.device);
}

// ---- Bring-up and teardown ------------------------------------------------------------

extern "C" void psx_audio_bring_up(int with_device) {
  audio_trace_init();
  g_audio.legacy = audio_legacy_mode() ? 1 : 0;
  if (with_device) open_device();
  psx_set_midframe_audio_pump(sdl_audio_pump_midframe);
  spu_set_output_gate(output_gate);
  sdl_audio_pump_midframe();
}

extern "C" void psx_audio_shut_down(void) {
  if (g_audio.device) {
    psx_sdl_audio_clear(g_audio.device);
    psx_sdl_audio_close(g_audio.device);
    g_audio.device = 0;
  }
  if (g_audio.drc_ready) {
    rab_free(&s_drc);
    g_audio.drc_ready = false;
  }
}
