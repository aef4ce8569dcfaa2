// frontend/audio/audio_ring.h — the resampling audio ring between the emulation
// thread and the host audio device thread.
//
// The producer pushes interleaved signed 16-bit frames at the console's rate;
// the consumer (the device callback) pulls frames at the device rate. A
// windowed-sinc polyphase filter converts the rate, and a small controller
// nudges the conversion ratio by at most half a percent so that the fill
// stays near its target: the emulated console and the sound card never run
// at exactly the same speed, and without the nudge the ring would slowly
// starve or overflow.
//
// Exactly one producer and one consumer, never at the same time: both run
// with the audio device lock held. Readers of the statistics (the pump, the
// diagnostics) may read them without the lock; those fields are relaxed
// atomics and may lag one callback behind.
#pragma once

#include <atomic>
#include <cstdint>

struct RabConfig {
  int channels;               // 1 or 2
  double input_rate;          // Hz, frames pushed per second
  double output_rate;         // Hz, frames pulled per second
  int taps;                   // filter length in input frames, even, >= 4
  int phases;                 // fractional positions in the coefficient table, >= 16
  double target_fill_ms;      // fill the rate control steers to; also the priming threshold
  double max_fill_ms;         // sizes the ring
  double proportional_gain;   // weight of the filtered error
  double integral_gain;       // per second, weight of the integrated error
  double adjust_limit;        // largest ratio correction either way (fraction)
  double error_tau_ms;        // low-pass time constant of the fill error
  double slew_pct_per_s;      // how fast the correction may move, percent per second
  double dead_band_ms;        // half-width of the zero-error band around the target
};

struct RabStats {
  uint64_t frames_pushed, frames_pulled, underrun_frames, overrun_frames;
  double fill_ms_at_last_pull, adjust_at_last_pull;
};

struct RabState {
  RabConfig cfg;
  int half;                 // taps / 2
  float *coeffs;            // phases x taps, phase-major
  float *ring;              // storage_frames x channels, interleaved
  int64_t ring_frames;      // the ring's length: the overflow rule keeps write - read below it
  int64_t storage_frames;   // ring_frames + half: room for the filter's older half (see rab_push)
  uint64_t write_pos;       // frames ever pushed
  double read_pos;          // in input frames on the same count; starts at half - 1
  double step;              // input frames consumed per output frame
  double filtered_error, adjust, integral;
  double gain;              // output gain 0..1, ramps over 3 ms
  int primed;               // set once the fill first reached the target; never cleared
  float last[2];            // last computed output frame
  std::atomic<uint64_t> frames_pushed, frames_pulled, underrun_frames, overrun_frames;
  std::atomic<double> fill_ms_at_last_pull, adjust_at_last_pull;
};

// rab_init results, in the order the checks run.
enum {
  RAB_OK = 0,
  RAB_ERR_NULL = 1,
  RAB_ERR_CHANNELS = 2,
  RAB_ERR_TAPS = 3,
  RAB_ERR_PHASES = 4,
  RAB_ERR_RATE = 5,
  RAB_ERR_TABLE_ALLOC = 6,
  RAB_ERR_RING_ALLOC = 7,
};

void rab_config_defaults(RabConfig *cfg);
// Builds the coefficient table and the ring; on any error the state is
// unusable (and owns nothing).
int rab_init(RabState *st, const RabConfig *cfg);
// Frees table and ring; null allowed.
void rab_free(RabState *st);
// max(0, write - read) in milliseconds of input.
double rab_fill_ms(const RabState *st);
// Stores frames; when the ring is full the oldest frame is given up for each
// new one (counted as overrun frames). Never blocks, never fails.
void rab_push(RabState *st, const int16_t *frames, int count);
// One rate-control update, then exactly count output frames (silence before
// priming, the held last frame with a falling gain while starved).
int rab_pull(RabState *st, int16_t *out, int count);
void rab_get_stats(const RabState *st, RabStats *out);
