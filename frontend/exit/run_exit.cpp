// frontend/exit/run_exit.cpp — see run_exit.h.
#include "frontend/exit/run_exit.h"

#include <cstdlib>

#include "diag/server/debug_server.h"
#include "dyncode/capture/overlay_capture.h"
#include "dyncode/compiler/autocompile.h"
#include "dyncode/dyncode_session.h"
#include "frontend/audio/psx_sdl_audio.h"
#include "frontend/renderer_host/renderer_host.h"
#include "input/gamepad/host_devices.h"
#include "input/input_session.h"
#include "input/mouse/local_mouse.h"
#include "platform/fiber.h"
#include "runtime/include/psx_escape.h"
#include "state/netplay/psx_netplay.h"
#include "state/rewind/psx_rewind.h"

namespace {
struct RunExitState {
  bool window_closed = false;  // the window's close ended the guest run
};
RunExitState s;
}  // namespace

void end_run_for_window_close() {
  const qv::platform::Fiber *fiber = qv::platform::fiber_current();
  // No current fiber, or one reporting a stack of 0 bytes, counts as the run loop's own; a fiber
  // with a stack of its own can't take the escape.
  const bool on_run_loop_fiber = !fiber || qv::platform::fiber_stack_bytes(fiber) == 0;
  if (psx_sched_escape_armed() && on_run_loop_fiber) {
    // Set before the raise, because control leaves this function there and the flag is read once
    // the guest has returned.
    s.window_closed = true;
    psx_sched_escape_raise(PSX_SCHED_ESCAPE_ENDED, 0, 0);
  }
  // Reached with no escape armed or on another fiber: the boot's return path won't run, so the
  // teardown happens here.
  shutdown_runtime();
  std::exit(0);
}

bool run_exit_window_closed() { return s.window_closed; }

extern "C" void shutdown_runtime(void) {
  gl_host().render_thread_stop();
  psx_local_mouse_clear();
  psx_netplay_shutdown();
  psx_rewind_shutdown();
  memcard_flush_all();
  autocompile_shutdown();
  // These three keep their order: autocapture stops, pending captures finish, then the JSON is
  // written.
  overlay_autocapture_shutdown();
  overlay_capture_wait_pending();
  overlay_capture_write_json();
  psx_audio_shut_down();
  close_player(&g_players[0]);
  debug_server_shutdown();
}
