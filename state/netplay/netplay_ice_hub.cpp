// state/netplay/netplay_ice_hub.cpp — see netplay_ice_hub.h.
#include "state/netplay/netplay_ice_hub.h"

namespace {

// Lets each check below store its code and return -1 in one statement.
int fail(int *error_out, int code) {
  if (error_out) *error_out = code;
  return -1;
}

}  // namespace

extern "C" {

int psx_ice_hub_map_seats(const int32_t *slot_connections, int by_connection, int slot_count, int zero_based,
                          const int32_t *seats, int seat_count, int32_t *slots_out, int *error_out) {
  // These bounds also keep every later index inside taken. Two slots are the minimum because slot
  // 0 is the local side and at least one other must be filled.
  if (!seats || !slots_out || seat_count < 1 || seat_count > PSX_ICE_HUB_MAX_SEATS || slot_count < 2 ||
      slot_count > PSX_ICE_HUB_MAX_SLOTS || (by_connection && !slot_connections))
    return fail(error_out, PSX_ICE_HUB_MAP_BAD_ARGUMENTS);
  bool taken[PSX_ICE_HUB_MAX_SLOTS] = {};
  for (int i = 0; i < seat_count; ++i) {
    const int32_t entry = seats[i];
    if (entry < 0) return fail(error_out, PSX_ICE_HUB_MAP_UNSEATED);
    for (int j = 0; j < i; ++j)
      if (seats[j] == entry) return fail(error_out, PSX_ICE_HUB_MAP_DUPLICATE);
    int slot = -1;
    if (by_connection) {
      // Starts at 1 so that a seat can't land on the local slot; if two slots carry the same id,
      // the lower one wins.
      for (int s = 1; s < slot_count && slot < 0; ++s)
        if (slot_connections[s] == entry) slot = s;
      if (slot < 0) return fail(error_out, PSX_ICE_HUB_MAP_UNSEATED);
    } else {
      // Widened to 64 bits so that adding one to the largest entry cannot overflow. With four
      // slots, zero-based entries 0 to 2 become slots 1 to 3 and entry 3 is refused; without
      // zero_based, entry 0 is refused.
      const int64_t n = int64_t(entry) + (zero_based ? 1 : 0);
      if (n == 0 || n >= slot_count) return fail(error_out, PSX_ICE_HUB_MAP_UNSEATED);
      slot = int(n);
    }
    if (taken[slot]) return fail(error_out, PSX_ICE_HUB_MAP_DUPLICATE);
    taken[slot] = true;
    slots_out[i] = slot;
  }
  // Runs only after every seat is placed, so on this failure slots_out is already filled; callers
  // should go by the return value.
  for (int s = 1; s < slot_count; ++s)
    if (!taken[s]) return fail(error_out, PSX_ICE_HUB_MAP_EMPTY_SLOT);
  if (error_out) *error_out = PSX_ICE_HUB_MAP_OK;
  return 0;
}

const char *psx_ice_hub_map_error_text(int code) {
  switch (code) {
    case PSX_ICE_HUB_MAP_OK: return "ok";
    case PSX_ICE_HUB_MAP_BAD_ARGUMENTS: return "bad arguments";
    case PSX_ICE_HUB_MAP_UNSEATED: return "a connected seat holds no session slot";
    case PSX_ICE_HUB_MAP_DUPLICATE: return "two connections for one seat";
    case PSX_ICE_HUB_MAP_EMPTY_SLOT: return "a session slot has no connection";
    default: return "unknown";
  }
}

// The tests run in priority order. f1 overrides the rest and yields 2 or -1; next, f2 or setting 2
// yields 0; then f3 or f4 needs f5, else -1. Only setting 1 with f6 reaches 1, so the automatic
// setting ends at 0.
int psx_transport_decide(int transport, int f1, int f2, int f3, int f4, int f5, int f6) {
  if (f1) return f6 && transport != 2 ? 2 : -1;
  if (f2 || transport == 2) return 0;
  if (f3 || f4) return f5 ? 0 : -1;
  return transport == 1 && f6 ? 1 : 0;
}

}  // extern "C"
