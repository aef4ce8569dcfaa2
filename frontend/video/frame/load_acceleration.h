// frontend/video/frame/load_acceleration.h — load acceleration (turbo loads)
// and the movie auto-skip of the host frame.
//
// Load acceleration runs the guest unthrottled (or at a multiple of its rate)
// while the game loads from the CD-ROM or the BIOS boots, showing one frame
// in thirty. The movie auto-skip notices a full-motion video by the MDEC's
// decodes and ends it, by writing the movie's end frame count into the game's
// own table or by pressing START, while the audio update fades the sound out.
//
// Settings: g_settings.turbo_loads_enabled, g_settings.auto_skip_fmv and the
// fmv_skip_* values; the release frames and the wall multiplier are the
// session's (g_session.mod, a mod may choose them at game entry). Main thread.
#pragma once

#include <cstdint>

// One change of the load state, kept for diagnostics.
struct LoadTransitionRecord {
  uint32_t frame;
  uint32_t sdl_ms;    // SDL milliseconds, low 32 bits
  uint16_t load_run;  // consecutive loading frames, clamped to 0xFFFF
  uint8_t cd_read;    // a CD data read was active
  uint8_t loading;
  uint8_t turbo;
};

constexpr int kLoadTransitionRing = 512;
constexpr int kAccelPresentEvery = 30;  // frames shown while accelerating: one in 30

// What the two features read and drive outside themselves. The program binds
// the devices (load_acceleration_host.cpp); tests bind a fake. Every member
// is required.
struct LoadAccelHost {
  int (*game_started)();
  int (*cd_load_in_progress)();
  int (*cd_savestate_wait)();
  int (*cd_data_read_active)();
  int (*boot_turbo_active)();  // the BIOS boot runs accelerated
  int (*netplay_active)();
  int (*selfcheck_resim)();  // the rollback self-check resimulates
  uint64_t (*mdec_decode_count)();
  int (*xa_stream_active)();
  uint32_t (*read_byte)(uint32_t addr);
  void (*write_half)(uint32_t addr, uint32_t value);
  void (*press_start)();  // START on port 1 for this frame
  uint32_t (*ticks_ms)();
  uint64_t (*pace_wait)(double period_ms);  // the frame pacer, timed into the pacer account
  void (*latency_mark)(int stage);
};

// This frame's turbo state (host frame step 18); records a load transition
// when the CD read, loading or turbo state changed.
int load_accel_decide(const LoadAccelHost &host, uint32_t frame);
// The movie auto-skip (step 19): 1 when it acted this frame.
int movie_skip_step(const LoadAccelHost &host);
// Pacing and thinning (step 28) with the pacer period in ms: 1 when this
// frame is not presented; *paced is set when it already waited on the pacer.
int load_accel_pace_and_thin(const LoadAccelHost &host, int turbo, int movie_skip, double period_ms, int *paced);
// Forgets the movie-skip state (presentation session reset, pause loops).
void movie_skip_reset();
// Forgets every frame state and the transition ring (tests).
void load_accel_reset_for_test();

// The transition ring: records ever written, and the record of number index
// (1) when index < total and total - index <= 512, else 0.
extern "C" {
extern uint64_t g_turbo_loads_frames;  // frames run with acceleration on
uint64_t load_transition_total(void);
int load_transition_get(uint64_t index, LoadTransitionRecord *out);
}

// ---- The host frame's calls, on the program's binding ----------------------
const LoadAccelHost &load_accel_system_host();
int load_accel_frame_turbo(uint32_t frame);
int movie_skip_frame_step();
int load_accel_pace_and_thin(int turbo, int movie_skip, int *paced);
