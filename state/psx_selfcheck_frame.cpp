// state/psx_selfcheck_frame.cpp — the rollback self-check's per-frame side:
// replayed and forced input, the frame's end and the deferred load.
//
// Least form: the self-check never runs, so the host's own input always
// reaches the pads and there is nothing to finish or load.
#include "state/psx_selfcheck.h"

extern "C" {
int psx_selfcheck_replay_input(void) { return 0; }
int psx_selfcheck_mash_override(uint16_t *) { return 0; }
void psx_selfcheck_finish_frame(int) {}
int psx_selfcheck_input_locked(void) { return 0; }
void psx_selfcheck_flush_load(void) {}
}
