/* state/netplay/netplay_exit_reason.h — the player-facing texts of a match that
 * ended or could not start, and the rule that makes a boot-digest mismatch
 * final. */
#ifndef QV_STATE_NETPLAY_EXIT_REASON_H
#define QV_STATE_NETPLAY_EXIT_REASON_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Start results and what failed for code -3 (a socket). */
#define NETPLAY_START_SOCKET_FAILED -3
#define NETPLAY_START_ONLINE_FAILED -4
#define NETPLAY_FAIL_OPEN_UDP 1
#define NETPLAY_FAIL_BAD_BIND 2
#define NETPLAY_FAIL_SOCKET 3
#define NETPLAY_FAIL_BAD_PEER 4

/* The sentence for an exit reason ("netplay_peer_disconnect" and so on);
 * null for any other reason and for null. */
const char *netplay_exit_reason_text(const char *reason);

/* One sentence for a session that could not start. With netplay not
 * available (always so in this program) it is "This build has no netplay:
 * it was built without the netplay library."; otherwise it names the
 * address, the port and the system error. A null buffer or size 0 writes
 * nothing. */
void netplay_start_failure_text(int code, int netplay_available, const char *bind, const char *peer,
                                int failure_kind, int system_error, const char *system_error_text, char *buf,
                                size_t size);

/* 1 when mismatch_since_ms is not 0 and now - since (unsigned 32-bit) has
 * reached limit_ms. */
int netplay_boot_mismatch_final(uint32_t mismatch_since_ms, uint32_t now_ms, uint32_t limit_ms);

#ifdef __cplusplus
}
#endif
#endif
