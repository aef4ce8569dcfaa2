// frontend/netplay/netplay_glue.h — the frontend's netplay and savestate glue:
// the callbacks through which savestates, rewind, the rollback self-check
// and netplay bring the frontend in line with what they did.
//
// Plain C functions that those layers call by name, all on the main thread.
// The savestate callbacks run inside the savestate or rewind poll at the
// guest's interrupt check, after the machine state is in place and before
// execution continues at the restored program counter.
#pragma once

extern "C" {
// A save or load of slot (0..11) finished: a toast for 2 s ("Loaded slot 1"
// ...), and after a good load the input guard.
void psx_frontend_on_savestate_notify(int is_load, int slot, int ok);
// A save or load request was refused: the reason as a toast for 3 s.
void psx_frontend_on_savestate_refused(int is_load, int slot, const char *reason);
// A machine state was restored (savestate or rewind): presentation, audio,
// 24-bit display tracking and the renderers follow it, and the post-load
// probe is armed.
void psx_frontend_on_savestate_loaded(void);
// The rollback self-check restored a snapshot.
void psx_frontend_on_rb_snap_loaded(void);
// Leaves a netplay game in order: back to the lobby when the session came
// from it (returns only when called outside the guest run), else the runtime
// shutdown and exit code 0.
void netplay_soft_exit(const char *reason);
}
