/* state/netplay/netplay_ice_hub.h — the mapping of a match's connected seats onto
 * session slots, and the choice of a transport. Pure rules; nothing in this
 * program calls them yet. */
#ifndef QV_STATE_NETPLAY_ICE_HUB_H
#define QV_STATE_NETPLAY_ICE_HUB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_ICE_HUB_MAP_OK 0
#define PSX_ICE_HUB_MAP_BAD_ARGUMENTS 1
#define PSX_ICE_HUB_MAP_UNSEATED 2  /* a connected seat holds no session slot */
#define PSX_ICE_HUB_MAP_DUPLICATE 3 /* two connections for one seat */
#define PSX_ICE_HUB_MAP_EMPTY_SLOT 4 /* a session slot has no connection */
#define PSX_ICE_HUB_MAX_SEATS 8
#define PSX_ICE_HUB_MAX_SLOTS 32

/* Slot 0 is the local side; slots 1 to slot_count - 1 must each be held by
 * exactly one seat. With by_connection, each seat entry is a connection id
 * looked up in slot_connections (slots 1 up); otherwise it is a slot number
 * (plus one when zero_based). Fills slots_out[seat] and returns 0, or -1
 * with the code in *error_out (when given). */
int psx_ice_hub_map_seats(const int32_t *slot_connections, int by_connection, int slot_count, int zero_based,
                          const int32_t *seats, int seat_count, int32_t *slots_out, int *error_out);
const char *psx_ice_hub_map_error_text(int code);

/* The transport for setting transport (0 automatic, 1 ICE, 2 LAN) and six
 * flags: -1, 0, 1 or 2. */
int psx_transport_decide(int transport, int f1, int f2, int f3, int f4, int f5, int f6);

#ifdef __cplusplus
}
#endif
#endif
