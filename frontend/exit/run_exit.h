// frontend/exit/run_exit.h — the ways a run ends that the frame loop, the
// in-game menu's services, netplay and the boot all take: the runtime
// teardown every orderly exit shares, and the end of the run when the player
// closes the window.
//
// exit/ holds only these; it calls the layers below the frontend, the audio
// output and the renderers' table, and sits below the video subfolder so the
// frame loop reaches them without including the boot. The guest run
// (boot/guest_run.cpp) asks run_exit_window_closed() when the guest returns.
// Main thread.
#pragma once

extern "C" {
// The runtime teardown shared by every orderly exit: the render thread,
// local mouse, netplay, rewind, memory cards (flushed), run-time code, audio,
// player 1's devices and the debug server, in that order.
void shutdown_runtime(void);
}

// The player closed the window: the guest run ends and the program exits
// with 0 (the run loop unwinds the guest's frames and the boot returns). On
// a BIOS thread's fiber, which no escape may leave, the runtime is shut down
// and the process exits at once instead.
[[noreturn]] void end_run_for_window_close();

// Whether end_run_for_window_close ended the guest run through the run
// loop's escape.
bool run_exit_window_closed();
