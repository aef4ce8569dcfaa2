// state/savestate.cpp — savestate requests and the safe-point poll.
//
// Least form: save and load requests are not built yet. Nothing is ever
// pending, so the poll has nothing to do and cancelling drops nothing.
#include "state/savestate.h"

extern "C" {
void savestate_poll(CPUState *, uint32_t) {}
int savestate_request_load(int) { return 0; }
void savestate_cancel_requests(void) {}
}
