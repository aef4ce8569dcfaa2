// frontend/boot/guest_run.h — the guest run and the ways out of it: the normal
// exit (exit trace file, final lines, runtime and host teardown) and the
// return to the netplay lobby.
#pragma once

#include <cstdint>
#include <string>

#include "diag/trace/fntrace.h"
#include "runtime/include/psx_cpu_state.h"

// Hands the boot CPU record to the guest scheduler and, when the guest
// returns, leaves through the lobby teardown (*to_launcher set: the
// frontend loop shows the launcher again) or the normal exit. Returns
// main's exit code (0).
int run_guest_and_shut_down(CPUState &cpu, bool *to_launcher);

// The teardown of a return to the launcher (from the in-game menu, or a
// match that the launcher's lobby started): netplay, rewind, the memory
// cards (flushed), audio, player 1's devices, the renderer with the in-game
// menu, the window and SDL, so that the next session starts afresh in the
// same process. Returns 0.
int lobby_teardown();
// The lobby client's calls the teardown makes; lobby_teardown (guest_run.cpp)
// passes the client's own (tests pass theirs).
struct LobbyTeardownCalls {
  int (*set_ready)(int ready);
  void (*clear_launch_pending)(void);
  void (*disconnect)(void);
};
int lobby_teardown_with(const LobbyTeardownCalls &lobby);

// The exit trace "psx_cps_exit_trace.json": the final pc, ra and sp, the
// function-trace tail (the last min(seq, 128) entries of a ring of
// ring_entries, a power of two, oldest first) and 40 stack words from
// (sp - 64) rounded down to a multiple of 4, read through the record's
// word-read callback.
std::string format_exit_trace(const CPUState &cpu, uint64_t seq, const PsxFnTraceEntry *ring, uint64_t ring_entries);
// Writes it into the current folder; a file that cannot be opened is skipped.
void write_exit_trace(const CPUState &cpu);
