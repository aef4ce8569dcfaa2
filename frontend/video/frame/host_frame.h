// frontend/video/frame/host_frame.h — the per-vblank host frame.
//
// frame/ holds the per-vblank host frame and the loops nested in it, the top
// of the frame loop: it may include every other subfolder of frontend/video/.
//
// The GPU's vblank tick calls sdl_vblank_present (registered with
// gpu_set_vblank_callback) once per guest vertical blank, nested inside
// guest execution on the main thread. The body does the frame's own work in
// a fixed order: diagnostics, host polls, events and hotkeys, pause loops,
// input, rumble, load acceleration, audio, mod hooks, display aspect,
// fast-forward, pacing and presentation.
//
// Guest escapes (qv::runtime::SchedulerEscape, a C++ exception) may pass through the
// frame, from a savestate load in a pause loop for instance: nothing here is
// noexcept and nothing swallows them; the frame's exit step runs on the way
// out.
#pragma once

#include <cstdint>

struct HostFrameResult {
  int32_t netplay_frame = 0;  // netplay was active at the input step
  int32_t no_present = 0;     // headless, fast-forward, load-acceleration or movie-skip skip
  int32_t admit_arg = -1;     // the netplay admit barrier's argument
};

extern "C" {
void sdl_vblank_present(void);
}
HostFrameResult *sdl_vblank_present_body(HostFrameResult *result);
// Forgets what belongs to one session: the next session's first frames try
// the render thread again (the launcher between them may have changed it).
void host_frame_session_reset();
// Forgets what belongs to one guest session of the presentation (a new
// run, and the end of a pause that held the game): the presentation's
// state, the FPS readout's base, the frame pacer, fast-forward, the audio
// fade-in, the movie skip and netplay's frame steps.
extern "C" void present_session_reset(void);
// Stops the render and present threads; nothing while they are off. Every
// exit path runs it before static destructors (the end of the run, whose
// shutdown_runtime stops them through the renderers' table itself, and an
// exit handler registered when the threads start, for exits the run loop
// never sees; that one ends the process instead when the threads cannot be
// stopped, as after a lost display connection).
void render_threads_stop_for_exit();
