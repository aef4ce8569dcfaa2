// launcher/services/udp_probe.cpp — see udp_probe.h.
#include "launcher/services/udp_probe.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Finds usable UDP ports by binding a socket to each candidate and closing it again, and reads or
// replaces the port in "host:port" text. The port searches share probe, which binds to the address
// held in the state s; the endpoint functions work on their arguments alone.
constexpr int kDefaultSearchCount = 32;
constexpr size_t kHostMax = 63;
constexpr size_t kGuestBindMinSize = 16;  // "0.0.0.0:65535" and its terminator, with room

struct UdpProbeState {
  bool started;
  // Kept in host order; probe converts it with htonl just before the bind.
  uint32_t probe_address = INADDR_ANY;  // host order
};
UdpProbeState s;

bool port_in_range(int port) { return port >= 1 && port <= 65535; }

// 1 bound, 0 bind refused, -1 no socket.
int probe(int port) {
  lng_net_startup();
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(s.probe_address);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const int bound = bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
  // Closing releases the port, so the caller can bind it itself.
  close(fd);
  return bound;
}

}  // namespace

extern "C" {

void lng_net_startup(void) { s.started = true; }

void launcher_udp_set_probe_address(uint32_t address) { s.probe_address = address; }

int launcher_udp_port_available(int port) { return port_in_range(port) && probe(port) == 1; }

int launcher_udp_find_free_port(int first, int count) {
  if (!port_in_range(first)) first = kNetplayDefaultPort;
  if (count <= 0) count = kDefaultSearchCount;
  // The search ends at the last valid port: from 65530 with a count of 32 it tries six ports,
  // 65530 to 65535.
  for (int i = 0; i < count && first + i <= 65535; ++i)
    if (probe(first + i) == 1) return first + i;
  return -1;
}

int launcher_udp_prepare_guest_bind(char *out, size_t size) {
  if (!out || size < kGuestBindMinSize) return -1;
  for (int port = kNetplayGuestFirstPort; port <= kNetplayGuestLastPort; ++port) {
    // A socket that could not be made (-1) is passed over just like a port in use.
    if (probe(port) != 1) continue;
    const int n = std::snprintf(out, size, "0.0.0.0:%d", port);
    return n > 0 && static_cast<size_t>(n) < size ? 0 : -1;
  }
  return -1;
}

int launcher_endpoint_port(const char *endpoint) {
  if (!endpoint || !endpoint[0]) return kNetplayDefaultPort;
  const char *colon = std::strrchr(endpoint, ':');
  if (!colon || !colon[1]) return kNetplayDefaultPort;
  // Reading stops at the first character that is no digit. "host:7000" gives 7000, while
  // "host:abc" gives 0 and "host:70000" is out of range, so both fall back to the default.
  const long port = std::strtol(colon + 1, nullptr, 10);
  return port >= 1 && port <= 65535 ? static_cast<int>(port) : kNetplayDefaultPort;
}

int launcher_endpoint_set_port(char *endpoint, size_t size, int port) {
  if (!endpoint || size < 4 || !port_in_range(port)) return -1;
  // strnlen keeps the read inside the buffer even when no terminator is there.
  std::string host(endpoint, strnlen(endpoint, size));
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos) host.resize(colon);
  if (host.size() > kHostMax) host.resize(kHostMax);
  // Reached for an empty endpoint or one like ":7000", where nothing stands before the colon.
  if (host.empty()) host = "0.0.0.0";
  char text[96];
  const int n = std::snprintf(text, sizeof text, "%s:%d", host.c_str(), port);
  // The result is built in text first, so an endpoint too small for it stays unchanged.
  // "host:27015" has 10 characters and needs a size of at least 11.
  if (n <= 0 || static_cast<size_t>(n) >= size) return -1;
  std::memcpy(endpoint, text, static_cast<size_t>(n) + 1);
  return 0;
}

}  // extern "C"
