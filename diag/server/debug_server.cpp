#include "diag/server/debug_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "diag/diag_sources.h"
#include "diag/guest/guest_view.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_start.h"
#include "diag/trace/guest_cycle_profile.h"
#include "diag/trace/starvation_ring.h"

int g_ram_read_watch_active = 0;

namespace {

constexpr size_t kLineBytes = 8192;  // a request line holds at most 8,191 characters
constexpr int kBacklog = 16;
constexpr int kSelectMs = 200;        // the longest wait of the socket thread
constexpr int kDefaultBusyMs = 30000;  // a request not served in this time gets the busy line
constexpr int kReadBudgetMs = 30000;  // a peer that never ends its line is let go
constexpr size_t kSendPiece = 1048576;
constexpr uint64_t kSendBudgetMs = 15000;  // for one whole reply
constexpr int kQuitFlushMs = kSendBudgetMs + 4000;

const char kPong[] = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
const char kBusy[] = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";

// Hand-off between the socket thread and the emulation thread.
enum IoState : int { kIdle = 0, kPosted = 1, kReplied = 2 };

struct DebugServerState {
  int port = DEBUG_SERVER_DEFAULT_PORT;
  int listen = -1;  // socket, -1 while none
  int listen_err = 0;
  std::atomic<int> connections{0};  // open connections (socket thread writes)
  std::atomic<int> started{0};      // the mutex and condition variables exist
  std::atomic<int> io_running{0};
  std::thread io_thread;
  int wake[2] = {-1, -1};  // a byte on wake[1] ends the socket thread's wait at once
  std::mutex io_mutex;
  std::condition_variable io_req_cv, io_sent_cv;
  char io_req[kLineBytes] = {};
  std::atomic<int> io_state{kIdle};  // written under io_mutex, peeked without it by the poll
  // Each posted line gets a new number; the poll publishes a reply only for
  // the line it took, so the late reply of a request the socket thread gave
  // up on never answers a later one.
  uint64_t io_seq = 0;
  uint64_t serving_seq = 0;
  uint64_t sent_seq = 0;  // the newest request whose reply has gone out (or been given up)
  int busy_ms = kDefaultBusyMs;
  std::atomic<uint64_t> tcp_send_stall_ms{0};
};
DebugServerState s;

DebugPhaseTables s_phase;

uint64_t now_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void wake_io_thread() {
  if (s.wake[1] < 0) return;
  const char one = 1;
  const ssize_t ignored = ::write(s.wake[1], &one, 1);  // a full pipe is already a wake-up
  (void)ignored;
}

// ---- The socket thread ----------------------------------------------------------------------
//
// One thread serves every connection without blocking on any of them: it
// waits in poll() on the listening socket, each open connection and its wake
// pipe, so an idle client, a slow reader or a request the emulation thread
// has not served yet never keeps it from accepting or from answering "ping".
// Requests reach the emulation thread one at a time, in the order their
// lines arrived.

constexpr int kMaxConnections = 64;

struct Connection {
  enum Phase { kReading, kQueued, kPosted, kSending };
  int fd = -1;
  Phase phase = kReading;
  uint64_t opened_ms = 0;  // reading: since the connection came
  uint64_t line_ms = 0;    // queued and posted: since its line was complete
  uint64_t send_ms = 0;    // sending: since the reply began to go out
  uint64_t seq = 0;        // posted: the request's number
  size_t have = 0;
  char line[kLineBytes];
  std::string out;
  size_t sent = 0;
};

class IoLoop {
 public:
  ~IoLoop() {
    for (Connection *c : conns_) drop(c);
  }
  void run();

 private:
  void accept_all(uint64_t now);
  void read_from(Connection *c, uint64_t now);
  void start_send(Connection *c, const char *data, size_t len, uint64_t now);
  void send_some(Connection *c, uint64_t now);
  void hand_off(uint64_t now);
  void expire(uint64_t now);
  void drop(Connection *c);
  void finish_sent(Connection *c);
  Connection *posted() const {
    for (Connection *c : conns_)
      if (c->phase == Connection::kPosted) return c;
    return nullptr;
  }

  std::vector<Connection *> conns_;  // in the order they came
};

void IoLoop::drop(Connection *c) {
  if (c->fd >= 0) ::close(c->fd);
  c->fd = -1;
}

// The reply or the busy line of a request is out (or given up): a quit
// waiting for its reply may go on.
void IoLoop::finish_sent(Connection *c) {
  if (c->seq) {
    std::lock_guard<std::mutex> lock(s.io_mutex);
    if (c->seq > s.sent_seq) s.sent_seq = c->seq;
    s.io_sent_cv.notify_all();
  }
  if (c->send_ms) s.tcp_send_stall_ms.fetch_add(now_ms() - c->send_ms, std::memory_order_relaxed);
  drop(c);
}

void IoLoop::accept_all(uint64_t now) {
  for (;;) {
    const int fd = ::accept4(s.listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN: none waiting; any other error: tried again next round
    if (conns_.size() >= size_t(kMaxConnections)) {
      // Full: the connection that has waited longest for its own line goes,
      // so a crowd of idle clients cannot lock everyone else out.
      Connection *oldest = nullptr;
      for (Connection *c : conns_)
        if (c->phase == Connection::kReading && (!oldest || c->opened_ms < oldest->opened_ms)) oldest = c;
      if (!oldest) {
        ::close(fd);
        continue;
      }
      drop(oldest);
      conns_.erase(std::find(conns_.begin(), conns_.end(), oldest));
      delete oldest;
    }
    Connection *c = new (std::nothrow) Connection;
    if (!c) {
      ::close(fd);
      continue;
    }
    c->fd = fd;
    c->opened_ms = now;
    conns_.push_back(c);
  }
}

// Reads what has come; the first line ends the reading (anything behind it
// is ignored). A line of 8,191 bytes without a newline counts as a line.
void IoLoop::read_from(Connection *c, uint64_t now) {
  const ssize_t n = ::recv(c->fd, c->line + c->have, kLineBytes - 1 - c->have, 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0) {
    drop(c);  // closed or failed before its line: no reply
    return;
  }
  c->have += static_cast<size_t>(n);
  c->line[c->have] = '\0';
  char *nl = static_cast<char *>(std::memchr(c->line, '\n', c->have));
  if (nl) {
    if (nl > c->line && nl[-1] == '\r') --nl;
    *nl = '\0';
  } else if (c->have == kLineBytes - 1) {
    if (c->line[c->have - 1] == '\r') c->line[c->have - 1] = '\0';
  } else {
    return;
  }
  c->line_ms = now;
  if (std::strstr(c->line, "\"ping\"")) {
    start_send(c, kPong, sizeof kPong - 1, now);
    return;
  }
  c->phase = Connection::kQueued;
}

void IoLoop::start_send(Connection *c, const char *data, size_t len, uint64_t now) {
  c->phase = Connection::kSending;
  c->out.assign(data, len);
  c->sent = 0;
  c->send_ms = now ? now : 1;
  send_some(c, now);
}

// Sends what the socket takes now, within a budget of 15 s for the whole
// reply. A partial send is not reported.
void IoLoop::send_some(Connection *c, uint64_t now) {
  while (c->sent < c->out.size()) {
    if (now - c->send_ms > kSendBudgetMs) break;
    const size_t piece = std::min(c->out.size() - c->sent, kSendPiece);
    const ssize_t n = ::send(c->fd, c->out.data() + c->sent, piece, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;  // wait for room
    if (n <= 0) break;
    c->sent += static_cast<size_t>(n);
    starvation_watchdog_heartbeat();
  }
  finish_sent(c);
}

// Posts the oldest queued line when the emulation thread has none, and
// takes a finished reply.
void IoLoop::hand_off(uint64_t now) {
  std::unique_lock<std::mutex> lock(s.io_mutex);
  Connection *p = posted();
  if (s.io_state.load() == kReplied) {
    if (p && s.io_seq == p->seq) {
      const std::string reply(debug_reply_data(), debug_reply_length());
      s.io_state.store(kIdle, std::memory_order_release);
      lock.unlock();
      start_send(p, reply.data(), reply.size(), now);
      lock.lock();
      p = nullptr;
    } else if (!p) {
      s.io_state.store(kIdle, std::memory_order_release);  // a given-up request's reply: nobody waits for it
    }
  }
  // With no connection waiting, the oldest queued line is posted, over a
  // given-up request the emulation thread has not run yet.
  if (p || s.io_state.load() == kReplied) return;
  for (Connection *c : conns_) {
    if (c->fd < 0 || c->phase != Connection::kQueued) continue;
    std::memcpy(s.io_req, c->line, sizeof s.io_req);
    s.io_req[sizeof s.io_req - 1] = '\0';
    c->seq = ++s.io_seq;
    c->phase = Connection::kPosted;
    s.io_state.store(kPosted, std::memory_order_release);
    s.io_req_cv.notify_all();
    return;
  }
}

// Requests the emulation thread did not serve in time get the busy line; a
// posted one stays posted, so the emulation thread may still run it (a
// pause or a write_ram still takes effect) until the next line takes its
// place; its late reply goes to nobody. Lines that never end are let go.
void IoLoop::expire(uint64_t now) {
  for (Connection *c : conns_) {
    if (c->fd < 0) continue;
    switch (c->phase) {
      case Connection::kReading:
        if (now - c->opened_ms > uint64_t(kReadBudgetMs)) drop(c);
        break;
      case Connection::kQueued:
      case Connection::kPosted:
        if (now - c->line_ms < uint64_t(s.busy_ms)) break;
        start_send(c, kBusy, sizeof kBusy - 1, now);
        break;
      case Connection::kSending:
        if (now - c->send_ms > kSendBudgetMs) finish_sent(c);
        break;
    }
  }
}

void IoLoop::run() {
  std::vector<pollfd> fds;
  std::vector<Connection *> polled;
  while (s.io_running.load(std::memory_order_relaxed)) {
    fds.clear();
    polled.clear();
    fds.push_back({s.wake[0], POLLIN, 0});
    fds.push_back({s.listen, POLLIN, 0});
    for (Connection *c : conns_) {
      if (c->phase == Connection::kReading) fds.push_back({c->fd, POLLIN, 0});
      else if (c->phase == Connection::kSending) fds.push_back({c->fd, POLLOUT, 0});
      else continue;
      polled.push_back(c);
    }
    const int ready = ::poll(fds.data(), fds.size(), kSelectMs);
    const uint64_t now = now_ms();
    if (ready > 0) {
      if (fds[0].revents & POLLIN) {
        char drain[64];
        while (::read(s.wake[0], drain, sizeof drain) > 0) {
        }
      }
      for (size_t i = 0; i < polled.size(); ++i) {
        Connection *c = polled[i];
        const short ev = fds[i + 2].revents;
        if (!ev || c->fd < 0) continue;
        if (c->phase == Connection::kReading) read_from(c, now);
        else if (c->phase == Connection::kSending) send_some(c, now);
      }
      if (fds[1].revents & POLLIN) accept_all(now);
    } else if (ready < 0 && errno != EINTR) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    hand_off(now);
    expire(now);
    for (auto it = conns_.begin(); it != conns_.end();) {
      if ((*it)->fd >= 0) {
        ++it;
        continue;
      }
      delete *it;
      it = conns_.erase(it);
    }
    s.connections.store(static_cast<int>(conns_.size()), std::memory_order_relaxed);
  }
}

void io_thread_main() {
  pthread_setname_np(pthread_self(), "psx-dbg-io");
  IoLoop loop;
  loop.run();
  s.connections.store(0);
}

void hot_insert(uint32_t *addrs, uint64_t *counts, uint64_t &drops, uint32_t address) {
  const uint32_t h = (address / 4) * 0x9E3779B1u;
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t slot = (h + i) % DEBUG_PHASE_HOT_SLOTS;
    if (addrs[slot] == address) {
      ++counts[slot];
      return;
    }
    if (addrs[slot] == 0) {
      addrs[slot] = address;
      counts[slot] = 1;
      return;
    }
  }
  ++drops;
}

}  // namespace

extern "C" {

void debug_phase_sample(uint64_t tick_ms) {
  DebugPhaseTables &p = s_phase;
  const uint64_t second = tick_ms / 1000;
  const uint32_t slot = static_cast<uint32_t>(second % DEBUG_PHASE_SECONDS);
  if (p.sec[slot] != second) {
    p.sec[slot] = second;
    p.total[slot] = p.interp[slot] = p.native[slot] = p.statik[slot] = p.gpu[slot] = p.exc[slot] = 0;
  }
  ++p.total[slot];
  ++p.samples_all;
  switch (g_exec_phase) {
    case 1:
      ++p.interp[slot];
      ++p.interp_all;
      break;
    case 2: {
      ++p.native[slot];
      ++p.native_total;
      const uint32_t at = g_psx_diag.native_in_progress();
      if (at) hot_insert(p.native_addr, p.native_cnt, p.native_drops, at);
      break;
    }
    case 3: {
      ++p.statik[slot];
      ++p.static_total;
      const uint32_t at = *g_psx_diag.last_fn_entry;
      if (at) hot_insert(p.static_addr, p.static_cnt, p.static_drops, at);
      break;
    }
    case 4:
      ++p.gpu[slot];
      break;
    default:
      break;
  }
  if (g_psx_diag.in_exception()) ++p.exc[slot];
}

const DebugPhaseTables *debug_phase_tables(void) { return &s_phase; }

int debug_server_set_cpu(CPUState *cpu) {
  debug_cpu_ptr = cpu;
  return static_cast<int>(guest_cycle_profile_install());
}

void debug_server_get_status(int *listening, int *port, int *error) {
  if (listening) *listening = s.listen != -1 ? 1 : 0;
  if (port) *port = s.port;
  if (error) *error = s.listen_err;
}

int debug_server_is_connected(void) { return s.connections.load(std::memory_order_relaxed) > 0 ? 1 : 0; }
void debug_server_wait_if_paused(void) {}

int debug_server_init(int port) {
  if (s.started.load() || s.listen != -1) return -1;  // there is no restart
  if (port > 0) s.port = port;
  debug_start_read_switches();
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    s.listen_err = errno;
    std::printf("quorvalen: debug server socket() FAILED\n");
    return -1;
  }
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(s.port));
  if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    s.listen_err = errno;
    std::printf("quorvalen: debug server bind(%d) FAILED\n", s.port);
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL, 0);
  if (listen(fd, kBacklog) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    s.listen_err = errno;
    close(fd);
    return -1;
  }
  s.listen = fd;
  std::printf("quorvalen: debug server LISTENING on 127.0.0.1:%d\n", s.port);
  std::fflush(stdout);

  // The phase sampler runs until the process ends; it is never joined.
  std::thread([] {
    pthread_setname_np(pthread_self(), "psx-dbg-phase");
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      debug_phase_sample(now_ms());
    }
  }).detach();

  s.started.store(1);
  std::atexit([] { debug_server_shutdown(); });  // the socket thread ends before the statics go
  if (::pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) s.wake[0] = s.wake[1] = -1;  // then it notices within 200 ms
  s.io_running.store(1);
  try {
    s.io_thread = std::thread(io_thread_main);
  } catch (...) {
    s.io_running.store(0);
  }
  debug_start_arm_rings();
  return 0;
}

void debug_server_poll(void) {
  starvation_watchdog_heartbeat();
  if (!s.started.load(std::memory_order_relaxed) || debug_reply_open()) return;
  if (s.io_state.load(std::memory_order_acquire) != kPosted) return;
  char line[kLineBytes];
  {
    std::lock_guard<std::mutex> lock(s.io_mutex);
    if (s.io_state.load() != kPosted) return;
    std::memcpy(line, s.io_req, sizeof line);
    s.serving_seq = s.io_seq;
  }
  const uint64_t seq = s.serving_seq;
  debug_reply_begin();
  debug_server_run_line(line);
  debug_reply_end();
  std::lock_guard<std::mutex> lock(s.io_mutex);
  if (s.io_state.load() == kPosted && s.io_seq == seq) {
    s.io_state.store(kReplied, std::memory_order_release);
    wake_io_thread();
  }
}

void debug_server_run_line(const char *line) {
  if (!line || !*line) return;
  char name[64];
  if (!json_get_str(line, "cmd", name, sizeof name)) {
    std::snprintf(name, sizeof name, "%s", line);
    size_t n = std::strlen(name);
    while (n > 0 && (name[n - 1] == '\r' || name[n - 1] == ' ' || name[n - 1] == '\t')) name[--n] = '\0';
  }
  const int id = json_get_int(line, "id", 0);
  if (DebugCommandHandler handler = debug_command_find(name)) {
    g_psx_diag.ls_suppress_begin();
    handler(id, line);
    g_psx_diag.ls_suppress_end();
  } else {
    debug_reply_error(id, "unknown command");
  }
}

int debug_server_send_reply_now(void) {
  if (!s.started.load() || !debug_reply_open()) return 0;
  std::unique_lock<std::mutex> lock(s.io_mutex);
  if (s.io_state.load() != kPosted || s.io_seq != s.serving_seq) return 0;
  const uint64_t seq = s.serving_seq;
  s.io_state.store(kReplied, std::memory_order_release);
  wake_io_thread();
  const bool sent =
      s.io_sent_cv.wait_for(lock, std::chrono::milliseconds(kQuitFlushMs), [seq] { return s.sent_seq >= seq; });
  return sent ? 1 : 0;
}

int debug_server_shutdown(void) {
  s.io_running.store(0);
  if (s.io_thread.joinable()) {
    wake_io_thread();
    s.io_thread.join();  // it closes every connection it holds
  }
  if (s.listen != -1) {
    close(s.listen);
    s.listen = -1;
  }
  return 0;  // the socket library needs no ending here
}

uint64_t debug_server_get_tcp_stall_ms(void) { return s.tcp_send_stall_ms.load(std::memory_order_relaxed); }
uint32_t debug_server_get_tcp_drops(void) { return 0; }

void debug_server_set_busy_timeout_ms(int ms) { s.busy_ms = ms > 0 ? ms : kDefaultBusyMs; }

void debug_server_trace_dispatch(uint32_t) {}
void debug_server_log_restore_event(int, uint32_t, uint32_t) {}
void debug_server_log_thread_event(int, CPUState *, uint32_t, uint32_t, uint32_t) {}
void debug_server_log_probe(void) {}

}  // extern "C"
