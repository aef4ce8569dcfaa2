// frontend/debug/debug_commands_frontend.h — the debug commands whose state
// lives at the frontend's layer (guest state, host control, frame records,
// captures), and the one call that hands every built command to the debug
// server's table.
//
// Nothing starts the debug server in the product; tests start it. The
// handlers run on the emulation thread inside debug_server_poll.
#pragma once

#include "diag/debug_commands.h"
#include "runtime/include/psx_cpu_state.h"

extern const DebugCommandRow kDebugExecCommands[];
extern const DebugCommandRow kDebugHostCommands[];
extern const DebugCommandRow kDebugFrameCommands[];

// Registers every built command and the start's ring hook; returns the
// number of names the table did not hold (0).
int debug_commands_install(void);

// The wide capture of the displayed picture into a PNG at path: null on
// success (with its size), else the reason.
const char *write_wide_png(const char *path, int *out_w, int *out_h);
void debug_capture_mark_state(int *frozen, int *count, unsigned long long *frame, const char **path, int *wide_ok);

extern "C" {
// The start's ring allocation: the frame history and fingerprint ring.
void debug_frames_alloc_rings(void);
// Records the frame that just ended and advances the frame counter (no
// caller in this build).
void debug_server_record_frame(void);
// Reports changed watched bytes as event lines (no caller in this build).
int debug_server_check_watchpoints(void);
// While quiet (and PSX_DEBUG_FMV_QUIET does not start with '0'), frames are
// counted but not recorded and watchpoints are not checked; returns the flag.
int debug_server_set_fmv_quiet(int quiet);
int debug_server_fmv_quiet(void);
// The run-time code dispatcher's one-shot break on a guest target range: 1
// when target hit the armed window (which then disarms).
int debug_server_dirty_break_maybe_pause(uint32_t target, const CPUState *cpu);
// Takes one wide capture and freezes the presentation rings; later calls
// return the frozen flag.
int debug_server_capture_mark(void);
}
