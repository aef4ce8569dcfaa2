// state/rewind/rewind_state.cpp — rewind's state and the queries about it that
// the presenters and the on-screen display ask every frame.
#include "state/rewind/psx_rewind.h"
#include "state/rewind/rewind_internal.h"

namespace qv::state {

RewindState &rewind() {
  static RewindState s;
  return s;
}

}  // namespace qv::state

using qv::state::rewind;

extern "C" {

int psx_rewind_is_open(void) { return rewind().open; }
int psx_rewind_title_blocked(void) { return rewind().title_blocked; }
int psx_rewind_snap_count(void) { return rewind().count; }
float psx_rewind_slide(void) { return rewind().slide; }

int psx_rewind_needs_present(void) {
  const qv::state::RewindState &s = rewind();
  return s.slide > 0.01f || s.open || s.anim_dir != 0 ? 1 : 0;
}

}  // extern "C"
