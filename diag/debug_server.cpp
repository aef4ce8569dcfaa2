/*
 * Serves debug commands over a loopback TCP socket, one request line per connection. A socket
 * thread accepts a client, reads its line and answers a ping itself; it posts other lines in the
 * shared state and waits. The thread that calls debug_server_poll copies the posted line, runs its
 * handler and marks the reply ready, and the socket thread then sends it and sets the state back
 * to idle. The state and a request number, changed under one mutex, tie a reply to its request. A
 * detached thread samples the execution phase about once a millisecond.
 */
#include "diag/debug_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "diag/crash_trace.h"
#include "diag/debug_commands.h"
#include "diag/debug_request.h"
#include "diag/debug_start.h"
#include "diag/diag_sources.h"
#include "diag/guest_cycle_profile.h"
#include "diag/starvation_ring.h"

CPUState *debug_cpu_ptr = nullptr;
int g_ram_read_watch_active = 0;

namespace {

constexpr uint32_t kRegSp = 29, kRegRa = 31;
constexpr size_t kLineBytes = 8192;  // a request line holds at most 8,191 characters
constexpr int kBacklog = 16;
constexpr int kSelectMs = 200;
constexpr int kRespWaitStepMs = 1000;
constexpr int kDefaultBusyMs = 30000;
constexpr int kReadBudgetMs = 30000;  // a peer that never ends its line is let go
constexpr size_t kSendPiece = 1048576;
constexpr int kSendTimeoutMs = 2000;
constexpr uint64_t kSendBudgetMs = 15000;
// 15000 + 2 * 2000 = 19000 ms. The send budget is checked only before a piece, so the last piece
// can still add its own time-out, and a waiter has to outlast that.
constexpr int kQuitFlushMs = kSendBudgetMs + 2 * kSendTimeoutMs;

const char kPong[] = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
const char kBusy[] = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";

// Hand-off between the socket thread and the emulation thread.
enum IoState : int { kIdle = 0, kPosted = 1, kReplied = 2 };

struct DebugServerState {
  int port = DEBUG_SERVER_DEFAULT_PORT;
  int listen = -1;  // socket, -1 while none
  int listen_err = 0;
  int client = -1;  // connection being served, -1 while none
  std::atomic<int> started{0};  // the mutex and condition variables exist
  std::atomic<int> io_running{0};
  std::thread io_thread;
  std::mutex io_mutex;
  std::condition_variable io_req_cv, io_resp_cv, io_sent_cv;
  char io_req[kLineBytes] = {};
  std::atomic<int> io_state{kIdle};  // written under io_mutex, peeked without it by the poll
  // Each posted line gets a new number; the poll publishes a reply only for
  // the line it took, so a request the socket thread withdrew never answers
  // a later one.
  uint64_t io_seq = 0;
  // Number of the line the poll took last; debug_server_send_reply_now compares it with io_seq to
  // see whether that request still stands.
  uint64_t serving_seq = 0;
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

void set_blocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return;
  fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

// Sends the whole buffer in pieces of at most 1 MiB, each with a 2 s send
// time-out, within a 15 s budget checked before each piece. A partial send
// is not reported.
void send_reply(int fd, const char *data, size_t len) {
  const uint64_t start = now_ms();
  // The send time-out has an effect only on a blocking socket.
  set_blocking(fd, true);
  timeval tv{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  size_t sent = 0;
  while (sent < len && now_ms() - start <= kSendBudgetMs) {
    const size_t piece = len - sent < kSendPiece ? len - sent : kSendPiece;
    // MSG_NOSIGNAL makes a closed peer show up as an error return; a SIGPIPE would end the whole
    // process by default.
    const ssize_t n = send(fd, data + sent, piece, MSG_NOSIGNAL);
    starvation_watchdog_heartbeat();
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  set_blocking(fd, false);
  s.tcp_send_stall_ms.fetch_add(now_ms() - start, std::memory_order_relaxed);
}

// Reads the first line of a connection into line (NUL-terminated); false
// when the peer closed, failed or never finished a line in time.
bool read_line(int fd, char *line) {
  size_t have = 0;
  line[0] = '\0';
  const uint64_t start = now_ms();
  while (s.io_running.load(std::memory_order_relaxed)) {
    if (now_ms() - start > static_cast<uint64_t>(kReadBudgetMs)) return false;
    fd_set rd;
    FD_ZERO(&rd);
    FD_SET(fd, &rd);
    // Rebuilt on each pass because Linux select changes the timeval. Waking every 200 ms lets a
    // silent peer still run into the stop flag and the 30 s budget.
    timeval tv{0, kSelectMs * 1000};
    const int ready = select(fd + 1, &rd, nullptr, nullptr, &tv);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    // One byte is held back for the terminator written after each read.
    const ssize_t n = recv(fd, line + have, kLineBytes - 1 - have, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n <= 0) return false;
    have += static_cast<size_t>(n);
    line[have] = '\0';
    if (char *nl = static_cast<char *>(std::memchr(line, '\n', have))) {
      // Steps back over a carriage return, so "regs\r\n" is kept as "regs". Bytes after the first
      // newline are not used.
      if (nl > line && nl[-1] == '\r') --nl;
      *nl = '\0';
      return true;
    }
    // A full buffer counts as a complete line: the first 8,191 characters are run as the request
    // and the rest is left unread.
    if (have == kLineBytes - 1) {
      if (line[have - 1] == '\r') line[have - 1] = '\0';
      return true;
    }
  }
  return false;
}

void close_client(int fd) {
  close(fd);
  s.client = -1;
}

void serve_connection(int fd) {
  char line[kLineBytes];
  if (!read_line(fd, line)) {
    close_client(fd);
    return;
  }
  // Answered without the hand-off, so a ping works even while the emulation thread is stuck. The
  // quotes are part of the match, so a bare ping goes through the command table like other lines.
  if (std::strstr(line, "\"ping\"")) {
    send_reply(fd, kPong, sizeof kPong - 1);
    close_client(fd);
    return;
  }
  std::unique_lock<std::mutex> lock(s.io_mutex);
  std::snprintf(s.io_req, sizeof s.io_req, "%s", line);
  ++s.io_seq;
  s.io_state.store(kPosted, std::memory_order_release);
  s.io_req_cv.notify_all();
  // Only waits that time out are counted, in whole steps of 1000 ms: the default of 30000 gives up
  // after 30 of them, and a limit of 2500 after the third, at 3000. wait_for releases the mutex
  // meanwhile, which is what lets the poll take the line.
  int waited = 0;
  while (s.io_state.load() != kReplied && s.io_running.load()) {
    if (s.io_resp_cv.wait_for(lock, std::chrono::milliseconds(kRespWaitStepMs)) == std::cv_status::timeout) {
      waited += kRespWaitStepMs;
      if (waited >= s.busy_ms) break;
    }
  }
  // The state stays at replied until the send is over, and the poll starts a command only from
  // posted, so the reply buffer is not rewritten while it is being sent.
  if (s.io_state.load() == kReplied) {
    send_reply(fd, debug_reply_data(), debug_reply_length());
  } else {
    send_reply(fd, kBusy, sizeof kBusy - 1);
    // Withdrawn: a poll that has not taken it yet finds nothing, and one
    // already running it publishes no reply (its number is stale).
    ++s.io_seq;
  }
  // Leaving the replied state is what debug_server_send_reply_now waits for.
  s.io_state.store(kIdle, std::memory_order_release);
  s.io_sent_cv.notify_all();
  lock.unlock();
  close_client(fd);
}

void io_thread_main() {
  pthread_setname_np(pthread_self(), "psx-dbg-io");
  while (s.io_running.load(std::memory_order_relaxed)) {
    fd_set rd;
    FD_ZERO(&rd);
    FD_SET(s.listen, &rd);
    timeval tv{0, kSelectMs * 1000};
    const int ready = select(s.listen + 1, &rd, nullptr, nullptr, &tv);
    if (ready == 0) continue;
    if (ready < 0) {
      // The short sleep keeps a lasting error from turning the loop into a busy spin.
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // The listening socket is non-blocking, so a client that vanishes between select and accept
    // gives EAGAIN and cannot stall the thread.
    const int fd = accept4(s.listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
      close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    s.client = fd;
    serve_connection(fd);
  }
}

// Counts an address in a hash table, trying up to 16 neighbouring slots. Address 0 marks a free
// slot, so callers must not pass it. Entries are not removed here, so reaching a free slot proves
// the address is new. When all 16 slots hold other addresses, the sample only raises drops.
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

// Adds one sample to the ring slot of the current second: tick 61234 belongs to second 61 and goes
// to slot 61 % DEBUG_PHASE_SECONDS. The per-address tables and the _all and _total counters are
// not cleared with a slot, so they cover the whole run.
void debug_phase_sample(uint64_t tick_ms) {
  DebugPhaseTables &p = s_phase;
  const uint64_t second = tick_ms / 1000;
  const uint32_t slot = static_cast<uint32_t>(second % DEBUG_PHASE_SECONDS);
  // A different stored second means the slot still holds an older lap of the ring, so its counts
  // are cleared before use.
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
  // Counted on top of the phase, so a sample can appear both here and in a phase column.
  if (g_psx_diag.in_exception()) ++p.exc[slot];
}

const DebugPhaseTables *debug_phase_tables(void) { return &s_phase; }

int debug_server_set_cpu(CPUState *cpu) {
  debug_cpu_ptr = cpu;
  return static_cast<int>(guest_cycle_profile_install());
}

CPUState *debug_server_cpu(void) { return debug_cpu_ptr; }
// Register 31 holds the return address and 29 the stack pointer by MIPS convention; both getters
// give 0 until a CPU is set.
uint32_t debug_guest_ra(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[kRegRa] : 0; }
uint32_t debug_guest_sp(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[kRegSp] : 0; }

// Each output is optional; a null pointer is skipped.
void debug_server_get_status(int *listening, int *port, int *error) {
  if (listening) *listening = s.listen != -1 ? 1 : 0;
  if (port) *port = s.port;
  if (error) *error = s.listen_err;
}

int debug_server_is_connected(void) { return s.client != -1 ? 1 : 0; }
void debug_server_wait_if_paused(void) {}

int debug_server_init(int port) {
  // The started flag is not cleared by shutdown, so a second start is refused even after the
  // sockets are closed. A start that failed before setting it can be tried again.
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
  // Lets a new run bind the port while connections of an earlier run linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Bound to loopback, so only programs on the same host can connect.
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
  // Stored only once the socket is bound, listening and non-blocking, because a value other than
  // -1 is what the status call reports as listening.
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
  // Destroying a std::thread that is still joinable calls std::terminate, so the join has to
  // happen in an exit handler.
  std::atexit([] { debug_server_shutdown(); });  // the socket thread ends before the statics go
  // Set before the thread starts, since its loop ends as soon as it reads 0.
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
  // An open reply means a command is still running, so a poll made from inside a handler returns
  // here and does not start a second command over the same reply.
  if (!s.started.load(std::memory_order_relaxed) || debug_reply_open()) return;
  // This look without the mutex keeps an idle poll cheap. It is repeated under the mutex because
  // the socket thread may withdraw the request in between.
  if (s.io_state.load(std::memory_order_acquire) != kPosted) return;
  char line[kLineBytes];
  {
    std::lock_guard<std::mutex> lock(s.io_mutex);
    if (s.io_state.load() != kPosted) return;
    // Works on a copy so that the handler runs without the mutex, and the socket thread can time
    // out meanwhile.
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
    s.io_resp_cv.notify_all();
  }
}

void debug_server_run_line(const char *line) {
  if (!line || !*line) return;
  char name[64];
  // A line without a cmd field is taken as the bare command name, cut to 63 characters, and loses
  // its trailing blanks and carriage returns.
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

// Lets a running handler push out its reply before it returns, for instance when it is about to
// end the process. It publishes the reply as the poll would, then waits until the socket thread
// has finished with it. A result of 1 means the send attempt is over, not that the peer received
// every byte; 0 means no reply is open, the request was withdrawn or the wait ran out.
int debug_server_send_reply_now(void) {
  if (!s.started.load() || !debug_reply_open()) return 0;
  std::unique_lock<std::mutex> lock(s.io_mutex);
  if (s.io_state.load() != kPosted || s.io_seq != s.serving_seq) return 0;
  s.io_state.store(kReplied, std::memory_order_release);
  s.io_resp_cv.notify_all();
  const bool sent = s.io_sent_cv.wait_for(lock, std::chrono::milliseconds(kQuitFlushMs),
                                          [] { return s.io_state.load() != kReplied; });
  return sent ? 1 : 0;
}

// Stops and joins the socket thread before closing the sockets, so no descriptor is closed while
// that thread still uses it. Its select loops notice the flag within about 200 ms. A second call
// finds nothing to join or close. The phase sampler keeps running.
int debug_server_shutdown(void) {
  s.io_running.store(0);
  if (s.io_thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(s.io_mutex);
      // Wakes a connection waiting for its reply, so it sees the stop flag without sitting out its
      // 1000 ms step.
      s.io_resp_cv.notify_all();
    }
    s.io_thread.join();
  }
  if (s.listen != -1) {
    close(s.listen);
    s.listen = -1;
  }
  if (s.client != -1) {
    close(s.client);
    s.client = -1;
  }
  return 0;  // the socket library needs no ending here
}

uint64_t debug_server_get_tcp_stall_ms(void) { return s.tcp_send_stall_ms.load(std::memory_order_relaxed); }
uint32_t debug_server_get_tcp_drops(void) { return 0; }

// Zero or a negative value restores the 30 s default.
void debug_server_set_busy_timeout_ms(int ms) { s.busy_ms = ms > 0 ? ms : kDefaultBusyMs; }

// These four accept their events and record nothing.
void debug_server_trace_dispatch(uint32_t) {}
void debug_server_log_restore_event(int, uint32_t, uint32_t) {}
void debug_server_log_thread_event(int, CPUState *, uint32_t, uint32_t, uint32_t) {}
void debug_server_log_probe(void) {}

}  // extern "C"
