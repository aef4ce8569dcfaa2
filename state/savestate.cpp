// state/savestate.cpp — savestate requests and the safe-point poll.
//
// Least form: save and load requests are not built yet. Nothing is ever
// pending, so the poll has nothing to do, cancelling drops nothing and the
// status never leaves its first generation.
#include "state/savestate.h"

#include <cstdio>
#include <cstring>

extern "C" {
void savestate_poll(CPUState *, uint32_t) {}
int savestate_request_load(int) { return 0; }
int savestate_request_save(int) { return 0; }
void savestate_cancel_requests(void) {}

void savestate_get_status(SavestateStatus *out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  out->last_slot = -1;
}

void savestate_status_json(char *text, size_t size) {
  if (!text || size == 0) return;
  SavestateStatus st;
  savestate_get_status(&st);
  std::snprintf(text, size, "\"generation\":%u,\"pending\":%d,\"last_ok\":%d,\"last_op\":\"%s\",\"last_slot\":%d",
                st.generation, st.pending, st.last_ok, st.last_is_load ? "load" : "save", st.last_slot);
}
}
