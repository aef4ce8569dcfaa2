// Round trips to the debug server over loopback while a guest thread runs
// and polls it, against the same exchange with a bare echo server (accept,
// read one line, write the answer, close): ping (answered by the socket
// thread) and a 1 MiB reply (served by the polling thread).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_server.h"
#include "tests/diag/loopback_client.h"

namespace {

constexpr size_t kBig = 1048576;

int listen_on_free_port(int *port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
  listen(fd, 16);
  *port = ntohs(a.sin_port);
  return fd;
}

int free_port() {
  int port = 0;
  close(listen_on_free_port(&port));
  return port;
}

// One request: connect, send the line, read until the peer closes.
size_t exchange(int port, const std::string &line) {
  const int fd = qvtest::loopback_connect(port);
  if (fd < 0) return 0;
  send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  static char buf[1 << 16];
  size_t total = 0;
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) total += static_cast<size_t>(n);
  close(fd);
  return total;
}

// The bare echo: answers a line holding "big" with 1 MiB, any other with a
// short line.
struct Echo {
  int fd = -1, port = 0;
  std::atomic<bool> run{true};
  std::thread thread;
  std::string big = std::string(kBig - 1, 'e') + "\n";
  Echo() {
    fd = listen_on_free_port(&port);
    thread = std::thread([this] {
      while (run) {
        const int c = accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        char line[8192];
        size_t have = 0;
        ssize_t n;
        while (have < sizeof line - 1 && (n = recv(c, line + have, sizeof line - 1 - have, 0)) > 0) {
          have += static_cast<size_t>(n);
          if (std::memchr(line, '\n', have)) break;
        }
        line[have] = '\0';
        const char pong[] = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
        if (std::strstr(line, "big"))
          send(c, big.data(), big.size(), MSG_NOSIGNAL);
        else
          send(c, pong, sizeof pong - 1, MSG_NOSIGNAL);
        close(c);
      }
    });
  }
  ~Echo() {
    run = false;
    exchange(port, "stop\n");
    thread.join();
    close(fd);
  }
};

// 1 MiB in 16 lines of 64 KiB.
void cmd_big(int id, const char *) {
  static const std::string chunk(65536 - 40, 'd');
  for (int i = 0; i < 16; ++i) debug_server_send_fmt("{\"id\":%d,\"i\":%2d,\"t\":\"%s\"}", id, i, chunk.c_str());
}

// The server with a guest thread: a loop of work that polls the server every
// few microseconds, as the interrupt checks do.
struct Guest {
  int port = 0;
  std::atomic<bool> run{true};
  std::thread thread;
  Guest() {
    const DebugCommandRow rows[] = {{"dump_ram", cmd_big}, {nullptr, nullptr}};
    debug_commands_register(rows);
    port = free_port();
    debug_server_init(port);
    thread = std::thread([this] {
      volatile uint64_t work = 0;
      while (run) {
        for (int i = 0; i < 2000; ++i) work = work * 6364136223846793005ull + 1;
        debug_server_poll();
      }
    });
  }
  ~Guest() {
    run = false;
    thread.join();
  }
};

Guest &guest() {
  static Guest g;
  return g;
}

void measure(benchmark::State &state, const std::string &server_line, const std::string &echo_line) {
  Echo echo;
  const int port = guest().port;
  using Clock = std::chrono::steady_clock;
  double server_s = 0, echo_s = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    bytes += exchange(port, server_line);
    const auto t1 = Clock::now();
    exchange(echo.port, echo_line);
    const auto t2 = Clock::now();
    server_s += std::chrono::duration<double>(t1 - t0).count();
    echo_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["server_us"] = server_s * 1e6 / n;
  state.counters["bare_echo_us"] = echo_s * 1e6 / n;
  state.counters["x_bare_echo"] = server_s / echo_s;
  state.counters["reply_bytes"] = static_cast<double>(bytes) / n;
}

void BM_PingAgainstBareEcho(benchmark::State &state) {
  measure(state, "{\"cmd\":\"ping\",\"id\":1}\n", "{\"cmd\":\"ping\"}\n");
}
BENCHMARK(BM_PingAgainstBareEcho)->Iterations(300);

void BM_OneMiBReplyAgainstBareEcho(benchmark::State &state) {
  measure(state, "{\"cmd\":\"dump_ram\",\"id\":2}\n", "big\n");
}
BENCHMARK(BM_OneMiBReplyAgainstBareEcho)->Iterations(100);

}  // namespace
