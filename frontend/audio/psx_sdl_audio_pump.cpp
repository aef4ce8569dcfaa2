// frontend/audio/psx_sdl_audio_pump.cpp — the audio pump, the audio update
// of the host frame, the device callback of the normal mode, the SPU's output
// gate and the output statistics. The SDL device itself is reached through
// the wrapper of psx_sdl_audio.cpp.
#include <algorithm>
#include <cstring>

#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "diag/switches.h"
#include "frontend/frontend_state.h"
#include "frontend/audio/host_volume.h"
#include "frontend/audio/psx_sdl_audio.h"
#include "state/netplay/psx_netplay.h"
#include "state/selfcheck/psx_selfcheck.h"

AudioOutput g_audio;
RabState s_drc{};

namespace {

constexpr uint32_t kPumpFrames = 2048;        // staging buffer, stereo frames
constexpr uint32_t kLegacyQueueLimit = 35280;  // bytes: 200 ms of 44,100 Hz stereo 16-bit
constexpr int kMuteHangoverFrames = 8;
// Between frames the pump delivers only once this many frames wait (about
// 5.8 ms at 44,100 Hz). The interrupt service calls it at every SPU sample
// event while the SPU's interrupt is enabled: pumping at each call would
// take the audio stream's device lock per sample on the mixer's path, which
// takes no lock per sample.
constexpr uint32_t kMidframeBatchFrames = 256;
constexpr double kBytesPerSecond = 44100.0 * 4.0;

int16_t sdl_audio_buf[kPumpFrames * 2];

// Scales count frames by a gain that starts at g0 and moves by dg per frame,
// each sample truncated toward zero.
void scale_frames(int16_t *frames, uint32_t count, double g0, double dg) {
  for (uint32_t i = 0; i < count; ++i) {
    const double g = g0 + dg * i;
    frames[2 * i] = static_cast<int16_t>(frames[2 * i] * g);
    frames[2 * i + 1] = static_cast<int16_t>(frames[2 * i + 1] * g);
  }
}

// Hands frames to the device: queued in the legacy mode, pushed into the
// ring under the device lock in the normal mode.
void deliver(const int16_t *frames, uint32_t count) {
  if (!g_audio.device || !count) return;
  if (g_audio.legacy) {
    audio_trace_pcm(2, frames, static_cast<int>(count));
    psx_sdl_audio_queue(g_audio.device, frames, count * 4);
    g_audio.had_audio = 1;
  } else if (g_audio.drc_ready) {
    psx_sdl_audio_lock(g_audio.device);
    rab_push(&s_drc, frames, static_cast<int>(count));
    psx_sdl_audio_unlock(g_audio.device);
  }
}

// The SPU output accumulated before a load or a pause is stale: empty it.
// Returns true when it did (the pump then stops).
bool resync(bool clear_stream) {
  if (!g_audio.cycle_resync) return false;
  spu_output_flush();
  g_audio.cycle_resync = 0;
  if (clear_stream) psx_sdl_audio_clear(g_audio.device);
  else g_audio.unmute_resync = 1;
  return true;
}

// The mute request's fade-out: the next 40 ms of sound fall to silence.
void fade_out() {
  const int volume = host_volume_get();
  const int left = g_audio.fadein_left;
  g_audio.fadein_left = 0;
  spu_catch_up();
  const uint32_t n = spu_output_pop(sdl_audio_buf, std::min<uint32_t>(kAudioFadeFrames, kPumpFrames));
  if (n) {
    const double g0 = (1.0 - static_cast<double>(left) / kAudioFadeFrames) * volume / 100.0;
    scale_frames(sdl_audio_buf, n, g0, -g0 / n);  // would reach 0 one frame after the last
  }
  audio_trace_event(AUDIO_TRACE_MUTE, static_cast<int>(n), 0);
  deliver(sdl_audio_buf, n);
}

void start_fade_in(int second) {
  g_audio.fadein_left = kAudioFadeFrames;
  audio_trace_event(AUDIO_TRACE_UNMUTE, 0, second);
  g_audio.unmute_resync = 1;
}

}  // namespace

bool audio_legacy_mode() {
  static const bool legacy = psx_switch("QUORVALEN_AUDIO_LEGACY") != 0;
  return legacy;
}

void audio_request_resync() { g_audio.cycle_resync = 1; }
void audio_cancel_fade_in() { g_audio.fadein_left = 0; }

extern "C" void sdl_drc_callback(void *, uint8_t *buffer, int length) {
  if (!buffer || length <= 0) return;
  if (!g_audio.drc_ready) {
    std::memset(buffer, 0, static_cast<size_t>(length));
    return;
  }
  const int frames = length / 4;
  int16_t *out = reinterpret_cast<int16_t *>(buffer);
  rab_pull(&s_drc, out, frames);
  audio_trace_pcm(2, out, frames);
}

extern "C" void sdl_audio_pump(bool sink) {
  bool delivering = false;
  int fill_note = 0;
  if (sink || !g_audio.device) {
    spu_catch_up();
    if (resync(g_audio.legacy && g_audio.device)) return;
  } else if (g_audio.legacy) {
    const uint32_t queued = psx_sdl_audio_queued_size(g_audio.device);
    if (queued == 0 && g_audio.had_audio) {
      ++g_audio.legacy_underruns;
      audio_trace_event(AUDIO_TRACE_UNDERRUN, 1, 0);
    }
    // Above 200 ms queued this pump's frames are dropped until the queue drains.
    const bool over = queued > kLegacyQueueLimit;
    if (over) audio_trace_event(AUDIO_TRACE_SKIP, static_cast<int>(queued), 0);
    spu_catch_up();
    if (resync(true)) return;
    delivering = !over;
    fill_note = static_cast<int>(queued);
  } else if (g_audio.drc_ready) {
    const uint64_t underruns = s_drc.underrun_frames.load(std::memory_order_relaxed);
    if (g_audio.unmute_resync) {
      g_audio.prev_underruns = underruns;
      g_audio.unmute_resync = 0;
    } else if (underruns > g_audio.prev_underruns) {
      audio_trace_event(AUDIO_TRACE_UNDERRUN, static_cast<int>(underruns - g_audio.prev_underruns), 0);
      g_audio.prev_underruns = underruns;
    }
    spu_catch_up();
    if (g_audio.cycle_resync) {
      spu_output_flush();
      g_audio.cycle_resync = 0;
      g_audio.unmute_resync = 1;
      return;
    }
    delivering = true;
    fill_note = static_cast<int>(s_drc.fill_ms_at_last_pull.load(std::memory_order_relaxed));
  } else {
    spu_catch_up();
    if (resync(false)) return;
  }

  uint32_t n = spu_output_available();
  if (!n) return;
  if (n > kPumpFrames) {
    spu_output_drop(n - kPumpFrames);
    n = kPumpFrames;
  }
  audio_trace_event(AUDIO_TRACE_RENDER, static_cast<int>(n), fill_note);
  n = spu_output_pop(sdl_audio_buf, n);
  if (sink) {
    g_audio.sink_discarded_frames += n;
    audio_trace_event(AUDIO_TRACE_SINK_DROP, static_cast<int>(n), 0);
    return;
  }
  if (!delivering || !g_audio.device) return;
  if (g_audio.fadein_left > 0) {
    const uint32_t m = std::min<uint32_t>(static_cast<uint32_t>(g_audio.fadein_left), n);
    scale_frames(sdl_audio_buf, m, 1.0 - static_cast<double>(g_audio.fadein_left) / kAudioFadeFrames,
                 1.0 / kAudioFadeFrames);
    g_audio.fadein_left -= static_cast<int>(m);
  }
  const int volume = host_volume_get();
  if (volume < 100)
    for (uint32_t i = 0; i < 2 * n; ++i) sdl_audio_buf[i] = static_cast<int16_t>(sdl_audio_buf[i] * volume / 100);
  deliver(sdl_audio_buf, n);
}

extern "C" void sdl_audio_pump_midframe(void) {
  // The SPU is caught up at every call, also with the gate at 1 (muted),
  // where nothing is pumped: the game's SPU interrupts then come on time
  // rather than at the next frame's catch-up. Muted, the SPU appends
  // nothing to its output ring.
  spu_catch_up();
  if (g_audio.gate == 1 || spu_output_available() < kMidframeBatchFrames) return;
  sdl_audio_pump(g_audio.gate == 2);
}

extern "C" int spu_output_suppressed(void) {
  return psx_netplay_is_resimulating() || psx_selfcheck_resim_active() || g_audio.gate == 1 ? 1 : 0;
}

extern "C" int psx_audio_out_stats(double *fill_ms, double *target_ms, uint64_t *underruns, uint64_t *overruns,
                                   double *correction, int *legacy, int *host_rate) {
  if (legacy) *legacy = g_audio.legacy;
  if (host_rate) *host_rate = g_audio.host_rate;
  if (!g_audio.legacy && g_audio.drc_ready) {
    RabStats st{};
    rab_get_stats(&s_drc, &st);
    if (fill_ms) *fill_ms = st.fill_ms_at_last_pull;
    if (target_ms) *target_ms = s_drc.cfg.target_fill_ms;
    if (underruns) *underruns = st.underrun_frames;
    if (overruns) *overruns = st.overrun_frames;
    if (correction) *correction = st.adjust_at_last_pull;
    return 1;
  }
  if (fill_ms)
    *fill_ms = g_audio.device ? psx_sdl_audio_queued_size(g_audio.device) / kBytesPerSecond * 1000.0 : 0.0;
  if (target_ms) *target_ms = 0.0;
  if (underruns) *underruns = g_audio.legacy_underruns;
  if (overruns) *overruns = 0;
  if (correction) *correction = 0.0;
  return g_audio.device ? 1 : 0;
}

void host_audio_frame_update(uint64_t frame, int turbo, int mute) {
  audio_trace_note_frame(static_cast<uint32_t>(frame));
  if (mute) {
    if (!g_audio.muted) fade_out();
    g_audio.muted = 1;
    g_audio.gate = 1;
    g_audio.hangover = kMuteHangoverFrames;
    return;
  }
  if (g_audio.muted) {
    if (g_audio.hangover > 0) {
      --g_audio.hangover;
      return;
    }
    g_audio.muted = 0;
    start_fade_in(0);
  }
  if (turbo && g_frontend.turbo_audio_sink_enabled) {
    if (!g_audio.sink_was_active) {
      g_audio.sink_was_active = 1;
      audio_trace_event(AUDIO_TRACE_MUTE, 0, 2);
    }
    g_audio.turbo_sink_active = 1;
    g_audio.gate = 2;
    sdl_audio_pump(true);
    return;
  }
  g_audio.turbo_sink_active = 0;
  if (g_audio.sink_was_active) {
    g_audio.sink_was_active = 0;
    start_fade_in(2);
  }
  g_audio.gate = 0;
  sdl_audio_pump(false);
}
