// launcher/services/udp_probe.h — choosing a local UDP port before a netplay
// session binds one: whether a port can be bound now, the first free port of
// a range, a guest's bind address, and the port of an endpoint text
// "host:port" (the port follows the last colon; an empty host means every
// local address). A probe closes its socket at once, so a port found free
// may be taken by another program before the session binds it. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

constexpr int kNetplayDefaultPort = 7777;
constexpr int kNetplayGuestFirstPort = 7778;
constexpr int kNetplayGuestLastPort = 7809;

// Records that the socket library is started (sockets need no start-up here).
void lng_net_startup(void);
// 1 when a UDP socket binds to the port on every local IPv4 address; 0 for a
// port outside 1..65535 (no socket made), no socket, or a failed bind.
int launcher_udp_port_available(int port);
// The first bindable port of count ports from first (7777 for a first
// outside 1..65535, 32 for a count of 0 or less, never past 65535), or -1.
int launcher_udp_find_free_port(int first, int count);
// 0 with "0.0.0.0:<port>" for the first free port of 7778..7809; -1 when none
// is free, out is null, size is below 16 or the text does not fit.
int launcher_udp_prepare_guest_bind(char *out, size_t size);
// The endpoint's port, or 7777 (no text, no colon, nothing after it, or a
// number outside 1..65535).
int launcher_endpoint_port(const char *endpoint);
// Rewrites the buffer as "<host>:<port>" (host cut to 63 characters, "0.0.0.0"
// when empty); -1 for a null buffer, a size below 4, a port outside
// 1..65535 or a result that does not fit.
int launcher_endpoint_set_port(char *endpoint, size_t size, int port);

// The IPv4 address probes bind, in host order (INADDR_ANY unless changed):
// tests bind only the loopback address.
void launcher_udp_set_probe_address(uint32_t address);

}  // extern "C"
