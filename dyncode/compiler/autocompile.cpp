// dyncode/compiler/autocompile.cpp — the external shard compiler (see autocompile.h).
//
// Index: protocol parsing — configuration checks — the run (start, watcher,
// preparer) — the main-thread poll — failure accounting — shutdown — status.
//
// The child runs "/bin/sh -c <command>" with an argument vector and an
// explicit environment, in its own process group (killed whole at shutdown)
// that dies with us (qv::platform::spawn). The watcher thread alone waits for
// it.
#include "dyncode/compiler/autocompile.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diag/log.h"
#include "diag/telemetry/host_span_ring.h"
#include "dyncode/formats/shard_manifest.h"
#include "dyncode/loader/overlay_loader.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/thread.h"

// Runs a configured shell command that compiles captured overlay code and brings its results into
// the running program, one run at a time. autocompile_request starts the child and two threads:
// the watcher splits its output into lines and queues each published path, and the preparer
// readies those files away from the main thread. autocompile_poll_main commits one prepared shard
// per call and, once the child has ended and the queues are empty, joins the threads and judges
// the run. The lock guards the Run struct, while state, exit code and process group are atomic.
// Failed runs delay the next request by a growing wait.
extern char **environ;

namespace {

constexpr size_t kCommandMax = 8191;
constexpr size_t kFolderMax = 511;
constexpr size_t kLineMax = 1023;
constexpr size_t kPathMax = 767;
constexpr size_t kRingMax = 8192;
constexpr size_t kReasonMax = 599;
constexpr uint64_t kMaxBackoffMs = 300000;
// The compile driver's line when its C compiler cannot be started.
constexpr char kNoCompiler[] = "PSX_SHARD_NO_COMPILER ";

// The request sets kRunning, the preparer sets kDone, and the poll or a shutdown returns to kIdle.
// The status text uses these values as indexes.
enum RunState { kIdle = 0, kRunning = 1, kDone = 2 };

// A path on its way to the loader. prepared is null in the raw queue; once set it has to be
// committed or discarded by hand, because destroying this struct does not release it.
struct Publication {
  PreparedShard *prepared = nullptr;
  std::string path;
};

// Everything that belongs to a single run, so that starting a run can reset it by assigning a
// fresh Run.
struct Run {
  // Under the lock.
  std::deque<std::unique_ptr<Publication>> raw, ready;
  // committing keeps the preparer from starting another file while the main thread commits.
  // input_done is the watcher's word that no further path will come.
  bool preparing = false, committing = false, stop = false, input_done = false;
  std::string line;
  // Set when a line passes 1023 bytes; such a line is counted as a parse failure and not
  // interpreted.
  bool overflow = false;
  // The last 8192 bytes of output, or the reason why the child could not be started.
  std::string ring;
  uint32_t ok = 0, failed = 0, skipped = 0;
  bool result_seen = false;
  uint32_t drops = 0, parse_failures = 0, load_failures = 0;
  std::string no_compiler;  // "cannot start gcc: ..." when the run could not start its C compiler
  uint32_t prep_count = 0, prep_fail = 0, prep_retry = 0, prep_giveup = 0, ready_high = 0;
  uint64_t prep_total_us = 0, prep_max_us = 0, prep_last_us = 0;
};

struct Compiler {
  bool initialised = false;  // the lock is in use once configured
  std::string command, cwd, cache_dir, capture_path;
  std::atomic<int> state{kIdle};
  std::atomic<int> exit_code{-1};
  // After a successful start the watcher alone reads from it and waits for it.
  qv::platform::Process child;
  // The child's pid, used as its process group; put back to 0 after the wait, because the system
  // may reuse the number of a reaped process.
  std::atomic<pid_t> group{0};
  std::thread watcher, preparer;
  std::mutex lock;
  std::condition_variable wake;
  Run run;
  // consecutive falls to 0 with a good run and drives the wait and the warning; fail_total adds up
  // failed shards over the runs.
  uint32_t runs = 0, fails = 0, consecutive = 0, rescans = 0, fail_total = 0;
  // Clock time in milliseconds before which requests are refused; 0 means no wait.
  uint64_t retry_not_before = 0;
  std::string degraded;
  bool warned = false;
  bool no_compiler_said = false;  // the first run that could not start a C compiler said so
  // A process leaving without the shutdown order still takes its compiler group down with it.
  ~Compiler() {
    {
      std::lock_guard<std::mutex> hold(lock);
      run.stop = true;
    }
    wake.notify_all();
    // The kill also closes the children's ends of the output pipe; until then the watcher could
    // stay blocked in its read and the join would hang.
    qv::platform::signal_group(group.load(), SIGKILL);
    if (preparer.joinable()) preparer.join();
    if (watcher.joinable()) watcher.join();
  }
};
Compiler c;
uint64_t (*s_clock)(void) = nullptr;
int s_toolchain_answer = -1;  // the PATH scan's answer, kept for the life of the process

uint64_t now_ms() { return s_clock ? s_clock() : qv::platform::monotonic_ns() / 1000000u; }

// Keeps the first reason, so later consequences do not hide the original cause.
void set_degraded(const std::string &reason) {
  if (!c.degraded.empty()) return;
  c.degraded = reason.size() > kReasonMax ? reason.substr(0, kReasonMax) : reason;
}

std::string bounded(const char *t, size_t max) {
  std::string s = t ? t : "";
  if (s.size() > max) s.resize(max);
  return s;
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; }

// ---- Protocol ---------------------------------------------------------------------

// "name=" then digits (at least one), into *value.
bool field(const char *&p, const char *name, uint32_t *value) {
  while (is_blank(*p)) ++p;
  const size_t n = std::strlen(name);
  if (std::strncmp(p, name, n) != 0) return false;
  p += n;
  if (*p < '0' || *p > '9') return false;
  // Wider than the result so that an overflow shows: 4294967295 is accepted, 4294967296 is
  // refused. Testing after each digit keeps v itself from wrapping.
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + uint64_t(*p++ - '0');
    if (v > 0xFFFFFFFFull) return false;
  }
  if (value) *value = static_cast<uint32_t>(v);
  return true;
}

// ---- Configuration checks -------------------------------------------------------------

bool file_exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// The first word resolved as the shell would find a program.
bool resolve_program(const std::string &token, std::string &out) {
  // A name with a slash is taken as a path and not searched for on PATH.
  if (token.find('/') != std::string::npos) {
    if (access(token.c_str(), X_OK) != 0) return false;
    out = token;
    return true;
  }
  const char *path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  // The <= lets a trailing empty entry count: "/usr/bin:" is searched as "/usr/bin" and then as
  // the current folder, since an empty entry means ".".
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string cand = (dir.empty() ? "." : dir) + "/" + token;
    if (access(cand.c_str(), X_OK) == 0) {
      out = cand;
      return true;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// A quoted (single or double) or plain word at p, at most 259 characters.
std::string word_at(const std::string &cmd, size_t p) {
  std::string w;
  // The opening quote must be matched by the same kind, so a double quote inside single quotes
  // belongs to the word. Without a closing quote the word runs to the end or the limit.
  if (p < cmd.size() && (cmd[p] == '"' || cmd[p] == '\'')) {
    const char q = cmd[p++];
    while (p < cmd.size() && cmd[p] != q && w.size() < 259) w += cmd[p++];
  } else {
    while (p < cmd.size() && cmd[p] != ' ' && cmd[p] != '\t' && w.size() < 259) w += cmd[p++];
  }
  return w;
}

// A diagnosis at configuration time: it logs and sets the degraded reason, but the command stays
// configured and requests are still tried.
void check_command() {
  const std::string &cmd = c.command;
  // The interpreter is only resolved and looked for: an MSYS2 or Cygwin
  // build, told by its runtime DLL beside it, is a matter of Windows hosts,
  // which this build does not run on.
  if (!cmd.empty() && cmd[0] != ' ') {
    const std::string token = word_at(cmd, 0);
    std::string resolved;
    if (token.empty() || !resolve_program(token, resolved) || resolved.size() > 259) {
      set_degraded("overlay autocompile interpreter \"" + token +
                   "\" does not resolve on PATH; every compile run will fail and overlay execution will stay in the "
                   "interpreter.");
      psx_log_out("quorvalen: overlay autocompile interpreter '%s' does not resolve on PATH \xE2\x80\x94 every compile "
                  "run will fail.\n",
                  token.c_str());
    } else {
      psx_log_out("quorvalen: overlay autocompile interpreter: %s\n", resolved.c_str());
    }
  }
  for (const char *flag : {"--recompiler", "--runtime-include"}) {
    const size_t at = cmd.find(flag);
    if (at == std::string::npos) continue;
    // Skips blanks and '=', so "--recompiler /x" and "--recompiler=/x" both give "/x".
    size_t p = at + std::strlen(flag);
    while (p < cmd.size() && (cmd[p] == ' ' || cmd[p] == '\t' || cmd[p] == '=')) ++p;
    const std::string value = word_at(cmd, p);
    if (value.empty()) continue;
    // A relative value is looked up below the configured working folder, because that is where the
    // child is started.
    const std::string resolved = value[0] == '/' || c.cwd.empty() ? value : c.cwd + "/" + value;
    if (file_exists(resolved)) continue;
    set_degraded("overlay autocompile cannot start: " + std::string(flag) + " \"" + value +
                 "\" does not exist (resolved to \"" + resolved +
                 "\"). Every compile will fail and overlay execution will stay in the interpreter. Fix the path in "
                 "[runtime] overlay_autocompile_cmd, or build the recompiler where it points.");
    psx_log_out(
        "quorvalen: WARNING: overlay autocompile %s \"%s\" does not exist (resolved to \"%s\").\n  Every overlay "
        "compile will fail and execution will stay in the interpreter.\n  Query the debug server's autocompile_status "
        "(\"degraded_reason\") to see this without a console.\n",
        flag, value.c_str(), resolved.c_str());
  }
  std::fflush(stdout);
}

// ---- The run ------------------------------------------------------------------------

void append_ring(const char *data, size_t n) {
  // The caller holds the lock. The oldest bytes go first, as the end of the output is what the
  // reports show.
  c.run.ring.append(data, n);
  if (c.run.ring.size() > kRingMax) c.run.ring.erase(0, c.run.ring.size() - kRingMax);
}

// One complete output line, under the lock.
void take_line() {
  Run &r = c.run;
  // A cut line is not parsed at all: a shortened path could name some other file.
  if (r.overflow) {
    ++r.parse_failures;
  } else {
    uint32_t ok = 0, failed = 0, skipped = 0;
    char path[kPathMax + 1];
    if (autocompile_parse_result(r.line.c_str(), &ok, &failed, &skipped)) {
      // A later result line replaces the counts of an earlier one.
      r.ok = ok;
      r.failed = failed;
      r.skipped = skipped;
      r.result_seen = true;
    } else if (r.line.rfind(kNoCompiler, 0) == 0) {
      // Keeps what follows the marker, at most 299 characters; sizeof counts the terminator, hence
      // the -1.
      r.no_compiler = r.line.substr(sizeof kNoCompiler - 1, kReasonMax / 2);
    } else if (const int pub = autocompile_parse_published(r.line.c_str(), path, sizeof path); pub > 0) {
      std::unique_ptr<Publication> rec(new (std::nothrow) Publication);
      if (!rec) {
        // A lost publication is not retried, but the count makes the run end as failed.
        ++r.drops;
      } else {
        rec->path = path;
        r.raw.push_back(std::move(rec));
        c.wake.notify_one();
      }
    } else if (pub < 0) {
      // Here the path was too long. Lines that match none of the forms are ordinary compiler
      // output and count as no failure.
      ++r.parse_failures;
    }
  }
  r.line.clear();
  r.overflow = false;
}

void watcher_main(int fd_owner_unused) {
  (void)fd_owner_unused;
  qv::platform::set_current_thread_name("overlay-compile-out");
  char buf[1024];
  for (;;) {
    const long n = qv::platform::read_output(c.child, buf, sizeof buf);
    // The loop ends when the output is closed or cannot be read, after which the child is waited
    // for.
    if (n <= 0) break;
    std::lock_guard<std::mutex> hold(c.lock);
    for (long i = 0; i < n; ++i) {
      const char ch = buf[i];
      // Carriage returns are dropped, so lines ending in "\r\n" parse like those ending in "\n".
      if (ch == '\r') continue;
      if (ch == '\n') {
        take_line();
        continue;
      }
      if (c.run.line.size() < kLineMax) c.run.line += ch;
      else c.run.overflow = true;
    }
    append_ring(buf, static_cast<size_t>(n));
  }
  const uint64_t span = host_span_begin();
  // Waits without the lock, so the main thread's poll and status are not held up by a child that
  // is slow to exit.
  const int code = qv::platform::wait(c.child);  // closes the read end
  host_span_end(12, span, code);
  std::lock_guard<std::mutex> hold(c.lock);
  // Output that ends without a newline leaves a piece that may be cut short, so it counts against
  // the run.
  if (!c.run.line.empty() || c.run.overflow) ++c.run.parse_failures;
  c.run.line.clear();
  c.group.store(0);
  c.exit_code.store(code);
  // Set under the same lock after the last line was handled, so the preparer cannot finish while a
  // path is still to be queued. The exit code is stored before it for the poll to read.
  c.run.input_done = true;
  c.wake.notify_all();
}

void preparer_main() {
  qv::platform::set_current_thread_name("overlay-compile-prep");
  std::unique_lock<std::mutex> lock(c.lock);
  for (;;) {
    // Wakes for a stop, for a path when no prepared shard is waiting or being committed, or for
    // the end of the run. Thus no more than one shard is prepared ahead of the main thread.
    c.wake.wait(lock, [] {
      return c.run.stop || (!c.run.raw.empty() && c.run.ready.empty() && !c.run.committing) ||
             (c.run.raw.empty() && c.run.input_done);
    });
    if (c.run.stop) return;
    if (c.run.raw.empty() && c.run.input_done) {
      // The last prepared shard may still be in ready at this point, so the poll tests the queues
      // as well as the state.
      c.state.store(kDone);
      return;
    }
    std::unique_ptr<Publication> rec = std::move(c.run.raw.front());
    c.run.raw.pop_front();
    c.run.preparing = true;
    // Preparing can take long; without the lock the watcher goes on reading and the main thread is
    // not stalled.
    lock.unlock();
    PreparedShard *prepared = nullptr;
    uint64_t us = 0;
    bool stopped = false;
    // Up to three tries with 100 ms between them, so a file that cannot be prepared costs 200 ms
    // of waiting.
    for (int attempt = 0; attempt < 3 && !prepared && !stopped; ++attempt) {
      if (attempt) {
        {
          std::lock_guard<std::mutex> hold(c.lock);
          ++c.run.prep_retry;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The stop flag is read again after the pause, so a shutdown does not have to wait for
        // another attempt.
        std::lock_guard<std::mutex> hold(c.lock);
        stopped = c.run.stop;
      }
      if (stopped) break;
      const uint64_t span = host_span_begin();
      const uint64_t t0 = qv::platform::monotonic_us();
      prepared = overlay_loader_prepare_published(rec->path.c_str());
      // Overwritten by each attempt, so the statistics hold the time of the last one and leave out
      // the pauses.
      us = qv::platform::monotonic_us() - t0;
      host_span_end(HOST_SPAN_AC_PREPARE_IMAGE, span, 0);
    }
    lock.lock();
    c.run.preparing = false;
    ++c.run.prep_count;
    c.run.prep_total_us += us;
    c.run.prep_last_us = us;
    c.run.prep_max_us = std::max(c.run.prep_max_us, us);
    if (!prepared) {
      ++c.run.prep_fail;
      ++c.run.prep_giveup;
      // A shard given up here fails the whole run, even if the child reported success.
      ++c.run.load_failures;
      c.wake.notify_all();
      continue;
    }
    c.wake.wait(lock, [] { return c.run.ready.empty() || c.run.stop; });
    // The stop may have come while the lock was released; the finished shard is handed back
    // because no poll will collect it.
    if (c.run.stop) {
      overlay_loader_discard_prepared(prepared);
      return;
    }
    rec->prepared = prepared;
    c.run.ready.push_back(std::move(rec));
    c.run.ready_high = std::max<uint32_t>(c.run.ready_high, 1);
    c.wake.notify_all();
  }
}

// The caller holds the lock. Entries in ready own a prepared shard that the loader must take back;
// those in raw hold just a path.
void drop_publications() {
  for (auto &r : c.run.ready) overlay_loader_discard_prepared(r->prepared);
  c.run.ready.clear();
  c.run.raw.clear();
}

// The child's environment: ours without what we set, then our values.
std::vector<std::string> child_environment(std::string &error) {
  std::vector<std::string> env;
  const bool cache = !c.cache_dir.empty();
  std::string tmp;
  if (cache) {
    tmp = c.cache_dir + "/tmp";
    // mkdir makes one level, so the parent of the cache folder has to exist; a failure shows when
    // tmp is created below it.
    mkdir(c.cache_dir.c_str(), 0755);
    struct stat st;
    // An existing tmp is fine as long as it is a directory; a plain file of that name ends in the
    // error.
    if (mkdir(tmp.c_str(), 0755) != 0 && !(errno == EEXIST && stat(tmp.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
      error = "cannot create " + tmp;
      return {};
    }
  }
  // True for entries that are set anew below. They are left out of the copy so that the child does
  // not find two values under one name.
  auto ours = [&](const char *e) {
    for (const char *name : {"PSX_OVERLAY_CACHE_DIR=", "PSX_OVERLAY_CAPTURES=", "PSX_OVERLAY_LIVE_AUTOCOMPILE=",
                             "PSX_OVERLAY_FLAVOR=", "PSX_OVERLAY_ARCH_ABI="})
      if (std::strncmp(e, name, std::strlen(name)) == 0) return true;
    // Without a cache folder there is no temporary folder of ours, so the inherited TEMP, TMP and
    // TMPDIR stay.
    if (!cache) return false;
    for (const char *name : {"TEMP=", "TMP=", "TMPDIR="})
      if (strncasecmp(e, name, std::strlen(name)) == 0) return true;
    return false;
  };
  for (char **e = environ; e && *e; ++e)
    if (!ours(*e)) env.emplace_back(*e);
  if (cache) env.push_back("PSX_OVERLAY_CACHE_DIR=" + c.cache_dir);
  if (!c.capture_path.empty()) env.push_back("PSX_OVERLAY_CAPTURES=" + c.capture_path);
  env.emplace_back("PSX_OVERLAY_LIVE_AUTOCOMPILE=1");
  char flavor[32];
  // Flavor and ABI come from this program's own build constants, so the child is told what kind of
  // shard the runtime was built for.
  std::snprintf(flavor, sizeof flavor, "PSX_OVERLAY_FLAVOR=%d", static_cast<int>(SHARD_FLAVOR));
  env.emplace_back(flavor);
  env.emplace_back(std::string("PSX_OVERLAY_ARCH_ABI=") + SHARD_ARCH_ABI);
  if (cache) {
    env.push_back("TEMP=" + tmp);
    env.push_back("TMP=" + tmp);
    env.push_back("TMPDIR=" + tmp);
  }
  return env;
}

void report_broken() {
  // Speaks at the third failure in a row and then stays quiet, so a broken setup does not repeat
  // the warning with each retry.
  if (c.warned || c.consecutive < 3) return;
  c.warned = true;
  char reason[512];
  std::snprintf(reason, sizeof reason,
                "overlay autocompile failed %u consecutive runs (last exit %d); nothing is being compiled to native "
                "code, so overlay execution stays in the interpreter. Check [runtime] overlay_autocompile_cmd in "
                "game.toml: every path in it must resolve from the process working directory.",
                c.consecutive, c.exit_code.load());
  set_degraded(reason);
  std::string tail;
  {
    // Takes the lock itself, so account_failure, which calls this, must be called without it.
    std::lock_guard<std::mutex> hold(c.lock);
    tail = c.run.ring.size() > kCommandMax ? c.run.ring.substr(c.run.ring.size() - kCommandMax) : c.run.ring;
  }
  // Also makes sure that tail is not empty, which tail.back() below depends on.
  if (tail.empty()) tail = "    (no output captured)\n";
  psx_log_out(
      "quorvalen: WARNING: overlay autocompile has failed %u consecutive runs (last exit %d).\n  Nothing is being "
      "compiled to native code, so overlay execution stays in the interpreter and\n  frame times will be far worse "
      "than this build is capable of.\n  Check [runtime] overlay_autocompile_cmd in game.toml: every path in it "
      "must resolve from the\n  process working directory, and the recompiler and tools/compile_overlays.py it "
      "names must exist.\n  Last compiler output:\n%s%s",
      c.consecutive, c.exit_code.load(), tail.c_str(), tail.back() == '\n' ? "" : "\n");
  std::fflush(stdout);
}

// Said at the end of the first run whose compiler could not be started, not
// only after three failed runs: nothing will compile until that changes. The
// line is the compiler's output, kept in the ring and also said on the
// console, because otherwise a machine without a C compiler fails every
// compile in silence and the player never learns why the game stays
// interpreted. It is no degraded reason (those come from the configuration,
// the toolchain's hash and the failed runs).
void report_no_compiler(const std::string &reason) {
  if (reason.empty() || c.no_compiler_said) return;
  c.no_compiler_said = true;
  psx_log_out("quorvalen: overlay autocompile: %s; nothing can be compiled to native code, so overlay execution "
              "stays in the interpreter.\n",
              reason.c_str());
  std::fflush(stdout);
}

// Called without the lock for failed starts and failed runs alike.
void account_failure() {
  const uint32_t n = c.consecutive;
  ++c.fails;
  // Stops growing at 31. It is raised before report_broken so that the third failure is seen as
  // the third.
  if (c.consecutive <= 30) ++c.consecutive;
  // Doubles from 1 s: 1, 2, 4 and so on to 256 s at n = 8; n = 9 would give 512 s and is held at
  // 300 s. From 19 up the shift is skipped.
  const uint64_t wait = n >= 19 ? kMaxBackoffMs : std::min<uint64_t>(1000ull << n, kMaxBackoffMs);
  c.retry_not_before = now_ms() + wait;
  report_broken();
}

// Must be called without the lock, which both threads need in order to finish. A thread already
// joined is passed over, so a second call does nothing.
void join_threads() {
  if (c.preparer.joinable()) c.preparer.join();
  if (c.watcher.joinable()) c.watcher.join();
}

std::string escape(const std::string &in, size_t max_out) {
  std::string o;
  char b[8];
  for (const char ch : in) {
    std::string piece;
    const unsigned char u = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') piece = std::string("\\") + ch;
    else if (ch == '\n') piece = "\\n";
    else if (ch == '\t') piece = "\\t";
    else if (ch == '\r') continue;
    else if (u < 0x20 || u >= 0x80) {
      std::snprintf(b, sizeof b, "\\u%04x", u);
      piece = b;
    } else {
      piece = std::string(1, ch);
    }
    // Measured in escaped characters and checked before adding, so the cut cannot fall inside an
    // escape.
    if (o.size() + piece.size() > max_out) break;
    o += piece;
  }
  return o;
}

}  // namespace

extern "C" {

// Expects the marker, then ok, failed and skipped in this order, then any number of further
// name=digits pairs. "PSX_SHARD_RESULT ok=3 failed=0 skipped=1 cached=2" returns 1 with 3, 0 and
// 1.
int autocompile_parse_result(const char *line, uint32_t *ok, uint32_t *failed, uint32_t *skipped) {
  static const char kHead[] = "PSX_SHARD_RESULT";
  if (!line || std::strncmp(line, kHead, sizeof kHead - 1) != 0) return 0;
  const char *p = line + sizeof kHead - 1;
  // Collected in locals first, so a line refused further on leaves the caller's values untouched.
  uint32_t o = 0, f = 0, s = 0;
  if (!is_blank(*p) || !field(p, "ok=", &o) || !field(p, "failed=", &f) || !field(p, "skipped=", &s)) return 0;
  for (;;) {
    const char *q = p;
    while (is_blank(*q)) ++q;
    if (!*q) break;
    // Refuses "skipped=1x=2", where a second pair follows the digits directly.
    if (q == p) return 0;  // a token must be set apart by blanks
    const char *name = q;
    while ((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || (*q >= '0' && *q <= '9') || *q == '_') ++q;
    if (q == name || *q != '=') return 0;
    ++q;
    if (*q < '0' || *q > '9') return 0;
    while (*q >= '0' && *q <= '9') ++q;
    p = q;
  }
  if (ok) *ok = o;
  if (failed) *failed = f;
  if (skipped) *skipped = s;
  return 1;
}

// Returns 1 with the path, 0 when the line is of another kind or names nothing, and -1 when the
// path is over 767 bytes. The path is the rest of the line, blanks included.
int autocompile_parse_published(const char *line, char *path, size_t size) {
  static const char kHead[] = "PSX_SHARD_PUBLISHED ";
  if (!line || std::strncmp(line, kHead, sizeof kHead - 1) != 0 || !line[sizeof kHead - 1]) return 0;
  const char *p = line + sizeof kHead - 1;
  const size_t n = std::strlen(p);
  if (n > kPathMax) return -1;
  if (path && size) std::snprintf(path, size, "%s", p);
  return 1;
}

int autocompile_toolchain_available(void) {
  int &answer = s_toolchain_answer;
  // PATH is scanned once; a compiler installed later is not noticed while the process runs.
  if (answer >= 0) return answer;
  answer = 0;
  const char *path = std::getenv("PATH");
  if (!path) return answer;
  const std::string dirs = path;
  size_t start = 0;
  while (start < dirs.size() && !answer) {
    const size_t end = dirs.find(':', start);
    const size_t len = (end == std::string::npos ? dirs.size() : end) - start;
    // Folder names of 480 characters or more are passed over, and so are empty entries.
    if (len >= 480) {
      if (end == std::string::npos) break;
    } else if (len > 0) {
      for (const char *cc : {"gcc", "cc", "clang"}) {
        const std::string cand = dirs.substr(start, len) + "/" + cc;
        if (FILE *f = qv::platform::open_regular_file(cand.c_str())) {  // a FIFO there never holds us up
          std::fclose(f);
          answer = 1;
          // Leaves just the loop over compiler names; the outer loop then ends because answer is
          // set.
          break;
        }
      }
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return answer;
}

void autocompile_configure(const char *command, const char *working_dir) {
  const size_t n = command ? std::strlen(command) : 0;
  if (n > kCommandMax) {
    psx_log("quorvalen: overlay autocompile command is %zu chars, over the %zu-char limit; autocompile DISABLED. "
            "Shorten the command (an @file for long --force-interior lists) instead of relying on truncation.\n",
            n, kCommandMax);
    // A command cut short could do something else, so an oversized one is replaced by none, and
    // configured then answers 0.
    c.command.clear();
    c.cwd = bounded(working_dir, kFolderMax);
    return;
  }
  c.command = command ? command : "";
  c.cwd = bounded(working_dir, kFolderMax);
  // Lets the poll and the shutdown do their work; before this they return at once.
  c.initialised = true;
  // Comes after cwd is stored, since the check resolves relative paths against it.
  if (!c.command.empty()) check_command();
}

void autocompile_set_cache_paths(const char *cache_dir, const char *capture_path) {
  c.cache_dir = bounded(cache_dir, kFolderMax);
  c.capture_path = bounded(capture_path, kFolderMax);
}

// Returns 0 only for a proven mismatch. No folder, a zero hash, no readable header or no number in
// it gives no verdict and returns 1.
int autocompile_check_toolchain_hash(const char *include_dir, uint32_t runtime_hash) {
  if (!include_dir || !*include_dir || !runtime_hash) return 1;
  const std::string file = std::string(include_dir) + "/overlay_codegen_hash.h";
  FILE *f = qv::platform::open_regular_file(file.c_str());
  if (!f) return 1;
  char text[1024];
  // Looks at the first 1023 bytes of the header; the space left is for the terminator that strstr
  // needs.
  const size_t got = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[got] = '\0';
  const char *at = std::strstr(text, "PSX_OVERLAY_CODEGEN_HASH");
  if (!at) return 1;
  at += std::strlen("PSX_OVERLAY_CODEGEN_HASH");
  char *end = nullptr;
  // Base 0 accepts decimal as well as 0x notation. If nothing was consumed, the name stood there
  // without a value.
  const unsigned long named = std::strtoul(at, &end, 0);
  if (end == at) return 1;
  if (static_cast<uint32_t>(named) == runtime_hash) return 1;
  // The remedy names what this program has: its build stages the toolchain
  // beside the executable. A sentence that sent the player to staging
  // scripts this program does not ship would leave them nothing to run.
  char reason[600];
  std::snprintf(reason, sizeof reason,
                "stale overlay toolchain: %s names codegen hash 0x%08lx but this runtime was built with 0x%08x, so "
                "compiled shards would land in a cache directory the runtime never reads and every overlay would stay "
                "interpreted. Restage overlay_toolchain/ from the framework this runtime was built against (rebuild "
                "the program, which stages it beside the executable).",
                file.c_str(), named, runtime_hash);
  set_degraded(reason);
  return 0;
}

int autocompile_configured(void) { return c.command.empty() ? 0 : 1; }
// A finished run stays busy until the poll has collected it, so no new run can overwrite its
// results.
int autocompile_busy(void) { return c.state.load() != kIdle ? 1 : 0; }
const char *autocompile_degraded_reason(void) { return c.degraded.empty() ? nullptr : c.degraded.c_str(); }

// Returns 1 when a run was started. With no command, a run not yet collected or a wait still going
// on, it returns 0 and changes nothing.
int autocompile_request(void) {
  const uint64_t span = host_span_begin();  // a started request is recorded
  if (c.command.empty() || c.state.load() != kIdle) return 0;
  if (c.retry_not_before && now_ms() < c.retry_not_before) return 0;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    if (c.run.preparing || c.run.committing) return 0;
    // Leftover shards go back to the loader before the struct is replaced, as the assignment would
    // just lose their pointers.
    drop_publications();
    c.run = Run{};
  }
  // Assigning a new std::thread over one that is still joinable would end the program.
  join_threads();
  c.exit_code.store(-1);
  std::string error;
  std::vector<std::string> env = child_environment(error);
  qv::platform::SpawnOptions opt;
  opt.inherit_env = false;
  opt.env = std::move(env);
  opt.cwd = c.cwd;
  opt.capture_output = true;
  opt.below_normal = true;
  if (!error.empty() || !qv::platform::spawn({"/bin/sh", "-c", c.command}, opt, &c.child, &error)) {
    {
      std::lock_guard<std::mutex> hold(c.lock);
      // The error goes where compiler output goes, so the status and the warning show why the
      // start failed.
      append_ring(error.data(), error.size());
    }
    account_failure();
    return 0;
  }
  // Group and state are set before the threads exist. Set later, they could overwrite the 0 or
  // kDone of a very short run, which would then never be collected.
  c.group.store(c.child.pid);
  c.state.store(kRunning);
  ++c.runs;
  try {
    c.preparer = std::thread(preparer_main);
    c.watcher = std::thread(watcher_main, 0);
  } catch (...) {
    qv::platform::signal_group(c.child.pid, SIGKILL);
    // Without a watcher nobody else waits for the killed child, so it is reaped here.
    if (!c.watcher.joinable()) {
      qv::platform::wait(c.child);
      c.group.store(0);
    }
    {
      std::lock_guard<std::mutex> hold(c.lock);
      // The preparer may already be waiting, and with no watcher to set input_done only stop can
      // end it.
      c.run.stop = true;
    }
    c.wake.notify_all();
    join_threads();
    c.state.store(kIdle);
    account_failure();
    return 0;
  }
  host_span_end(HOST_SPAN_AC_REQUEST, span, 0);
  return 1;
}

// The per-frame step on the main thread. It commits at most one shard per call, which spreads the
// work of a large run over several frames.
void autocompile_poll_main(void) {
  if (!c.initialised) return;
  std::unique_ptr<Publication> rec;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    if (!c.run.ready.empty()) {
      rec = std::move(c.run.ready.front());
      c.run.ready.pop_front();
      // Set together with the removal, so the preparer does not take the emptied queue as leave to
      // start while the commit runs unlocked.
      c.run.committing = true;
    }
  }
  if (rec) {
    const int r = overlay_loader_commit_published(rec->prepared);
    std::lock_guard<std::mutex> hold(c.lock);
    if (r <= 0) ++c.run.load_failures;
    c.run.committing = false;
    // Counts single commits as well as the full rescan at the end of a run.
    ++c.rescans;
    c.wake.notify_all();
  }
  {
    std::lock_guard<std::mutex> hold(c.lock);
    // Not finished until the child has ended and the last shard is committed; otherwise the next
    // frame tries again.
    if (c.state.load() != kDone || !c.run.raw.empty() || !c.run.ready.empty() || c.run.preparing ||
        c.run.committing)
      return;
  }
  const uint64_t span = host_span_begin();
  // Both threads have done their last work by now, so the join does not wait for the compiler.
  join_threads();
  host_span_end(10, span, 0);
  bool success;
  std::string no_compiler;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    Run &r = c.run;
    no_compiler = r.no_compiler;
    if (!r.result_seen) {
      // Finds a result that follows other text on its line, as in "done PSX_SHARD_RESULT ok=3
      // failed=0 skipped=1", which the line parser passes over because the marker is not at the
      // start.
      const size_t at = r.ring.rfind("PSX_SHARD_RESULT");
      if (at != std::string::npos) {
        std::string line = r.ring.substr(at, 255);
        line = line.substr(0, line.find('\n'));
        r.result_seen = autocompile_parse_result(line.c_str(), &r.ok, &r.failed, &r.skipped) != 0;
      }
    }
    c.fail_total += r.failed;
    // Exit code 0 is not enough: the result line must have been seen, and no shard may have
    // failed, been dropped or been refused by the loader.
    success = r.result_seen && r.failed == 0 && r.drops == 0 && r.load_failures == 0 && r.parse_failures == 0 &&
              c.exit_code.load() == 0;
  }
  c.state.store(kIdle);
  overlay_loader_rescan();
  ++c.rescans;
  report_no_compiler(no_compiler);
  if (success) {
    c.consecutive = 0;
    // One good run lifts the wait, so the next request may start at once.
    c.retry_not_before = 0;
  } else {
    account_failure();
  }
}

// Returns the state found on entry. The command stays configured, and a later request starts with
// a fresh Run in which stop is false.
int autocompile_shutdown(void) {
  if (!c.initialised) return kIdle;
  const int before = c.state.load();
  {
    std::lock_guard<std::mutex> hold(c.lock);
    // Set before the kill, so the preparer leaves instead of working through the paths still
    // queued.
    c.run.stop = true;
  }
  c.wake.notify_all();
  // The whole group: the shell and every compiler it started.
  qv::platform::signal_group(c.group.load(), SIGKILL);
  join_threads();
  {
    std::lock_guard<std::mutex> hold(c.lock);
    // After the join no thread adds to the queues, so nothing prepared can be left behind.
    drop_publications();
  }
  c.state.store(kIdle);
  return before;
}

// Returns what snprintf reports: the full length, which can exceed the buffer when the text was
// cut.
int autocompile_status_json(char *buffer, size_t size) {
  if (!buffer || !size) return 0;
  uint32_t ready = 0, high = 0, preparing = 0, pc = 0, pf = 0, pr = 0, pg = 0;
  uint64_t total = 0, max = 0, last = 0;
  uint32_t ok = 0, failed = 0, skipped = 0;
  int seen = 0;
  std::string tail;
  if (c.initialised) {
    // Values are copied under the lock and formatted after it is released, so building the text
    // does not hold up the threads.
    std::lock_guard<std::mutex> hold(c.lock);
    const Run &r = c.run;
    ready = static_cast<uint32_t>(r.ready.size());
    high = r.ready_high;
    preparing = r.preparing ? 1 : 0;
    pc = r.prep_count;
    pf = r.prep_fail;
    pr = r.prep_retry;
    pg = r.prep_giveup;
    total = r.prep_total_us;
    max = r.prep_max_us;
    last = r.prep_last_us;
    ok = r.ok;
    failed = r.failed;
    skipped = r.skipped;
    seen = r.result_seen ? 1 : 0;
    tail = r.ring.size() > 900 ? r.ring.substr(r.ring.size() - 900) : r.ring;
  }
  const uint64_t now = now_ms();
  // Compared before subtracting, because the unsigned difference would wrap once the time has
  // passed.
  const uint64_t retry = c.retry_not_before > now ? c.retry_not_before - now : 0;
  static const char *const kStates[] = {"idle", "running", "done"};
  const int n = std::snprintf(
      buffer, size,
      "{\"degraded\":%d,\"degraded_reason\":\"%s\",\"configured\":%d,\"state\":\"%s\",\"runs\":%u,\"fails\":%u,"
      "\"rescans\":%u,\"last_exit\":%d,\"consecutive_fails\":%u,\"retry_ms\":%llu,\"shard_ok\":%u,\"shard_fail\":%u,"
      "\"shard_skipped\":%u,\"shard_fail_total\":%u,\"shard_result_seen\":%d,\"publish_ready\":%u,"
      "\"publish_ready_highwater\":%u,\"publish_preparing\":%u,\"publish_prepare_count\":%u,"
      "\"publish_prepare_fail\":%u,\"publish_prepare_retry\":%u,\"publish_prepare_giveup\":%u,"
      "\"publish_prepare_total_us\":%llu,\"publish_prepare_max_us\":%llu,\"publish_prepare_last_us\":%llu,"
      "\"output_tail\":\"%s\"}",
      c.degraded.empty() ? 0 : 1, escape(c.degraded, 712).c_str(), autocompile_configured(),
      kStates[c.state.load() % 3], c.runs, c.fails, c.rescans, c.exit_code.load(), c.consecutive,
      static_cast<unsigned long long>(retry), ok, failed, skipped, c.fail_total, seen, ready, high, preparing, pc, pf,
      pr, pg, static_cast<unsigned long long>(total), static_cast<unsigned long long>(max),
      static_cast<unsigned long long>(last), escape(tail, 2040).c_str());
  return n < 0 ? 0 : n;
}

// Lends pointers into the module's own strings; they are good until the next configuration or
// reset.
void autocompile_config(AutocompileConfig *out) {
  if (!out) return;
  out->command = c.command.c_str();
  out->working_dir = c.cwd.c_str();
  out->cache_dir = c.cache_dir.c_str();
  out->capture_path = c.capture_path.c_str();
}

void autocompile_set_clock_for_tests(uint64_t (*now)(void)) { s_clock = now; }

void autocompile_reset_for_tests(void) {
  // Forced on because the shutdown returns early otherwise, and the fields below may be cleared
  // only after the threads have ended.
  c.initialised = true;
  autocompile_shutdown();
  c.command.clear();
  c.cwd.clear();
  c.cache_dir.clear();
  c.capture_path.clear();
  c.exit_code.store(-1);
  c.run = Run{};
  c.runs = c.fails = c.consecutive = c.rescans = c.fail_total = 0;
  c.retry_not_before = 0;
  c.degraded.clear();
  c.warned = false;
  c.no_compiler_said = false;
  c.initialised = false;
  s_clock = nullptr;
  s_toolchain_answer = -1;
}

}  // extern "C"
