// tools/harness/harness_overlay.h — run-time loaded code in a harness run
// (--overlay-dir): set up as the game's start-up worker does, ticked once per
// presented frame as its frame loop does, shut down at the end with one
// summary line:
//   "psx-harness: overlay: L shard librar(y|ies), C valid entr(y|ies), N native
//    call(s), I interpreted call(s), S shadow comparison(s), D divergence(s)"
// and, when the shadow comparison saw divergences, its records and the
// first one's registers as JSON.
#pragma once

#include <string>

#include "tools/harness/harness_options.h"

namespace qv::harness {

// False with a sentence when the folder cannot be used.
bool harness_overlay_start(const HarnessOptions &options, const char *argv0, std::string &error);
void harness_overlay_frame();
void harness_overlay_finish();

}  // namespace qv::harness
