// frontend/boot/soft_exit.h — keeping the process exit sound when another
// thread ends the process.
//
// An interrupt or termination signal ends the process with exit(0) from the
// signal thread, so the exit handlers (game options, memory-card flush, the
// exit report) and the destructors of static objects run there. The main
// thread must not go on meanwhile: it would race with them. So before the
// signal thread calls exit it asks the main thread to park at its next safe
// point (the start and end of the guest run, every vertical blank) and waits
// until it has, at most a few seconds (a main thread that never reaches one,
// such as a guest that no longer reaches a vertical blank, is then left
// running). Parking must come before exit, not from an exit handler: the
// handlers run newest first, and the graphics driver registers some while the
// game runs (its code generator's statics, built at the first shader it
// compiles), which would otherwise be destroyed under a main thread still
// drawing. An exit handler asks the same for any other thread that calls exit,
// which covers the handlers registered before it. When the main thread is
// ending the process itself, the other thread leaves the exit to it.
#pragma once

// Registers the parking with the signal thread and as an exit handler, on the
// main thread. Called at start-up and again after the boot registered its own
// exit handlers, so that parking runs before those.
void soft_exit_arm();
// Main thread, at a safe point: parks for good when another thread is ending
// the process.
void soft_exit_poll();
