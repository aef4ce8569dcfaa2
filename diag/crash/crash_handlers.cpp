#include "diag/crash/crash_handlers.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "diag/crash/crash_trace.h"
#include "platform/native_stack.h"

const char *volatile g_psx_fatal_reason = nullptr;

namespace {

std::atomic<const char *> s_exit_origin{"unknown"};
std::atomic<bool> s_installed{false};
std::atomic<PsxSoftExitPrepareFn> s_soft_exit_prepare{nullptr};
std::atomic<PsxFatalDumpFn> s_fatal_dump{nullptr};

const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t kSignalStackBytes = 256 * 1024;  // the report's writer runs on it

// Everything the handlers touch is static: a crash never allocates.
alignas(16) char s_alt_stack[kSignalStackBytes];
char s_reason[64];
char s_line[160];

// Each thread's stack as recorded beforehand (the handler cannot ask).
struct ThreadStack {
  uintptr_t low = 0, high = 0;
};
thread_local ThreadStack t_stack;

// Appends text to dst at *pos (bounded); async-signal-safe.
void put(char *dst, size_t cap, size_t *pos, const char *text) {
  while (*text && *pos + 1 < cap) dst[(*pos)++] = *text++;
  dst[*pos] = '\0';
}

void put_uint(char *dst, size_t cap, size_t *pos, unsigned long v, unsigned base) {
  char digits[24];
  int n = 0;
  do {
    unsigned d = static_cast<unsigned>(v % base);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    v /= base;
  } while (v && n < 24);
  char out[26];
  int k = 0;
  while (n) out[k++] = digits[--n];
  out[k] = '\0';
  put(dst, cap, pos, out);
}

const char *signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void say_fatal(int sig, const siginfo_t *info) {
  size_t pos = 0;
  put(s_line, sizeof s_line, &pos, "FATAL: ");
  put(s_line, sizeof s_line, &pos, signal_name(sig));
  // An abort the process raised itself is no news; one sent by another is.
  const bool sent = info && info->si_code <= 0 && (sig != SIGABRT || info->si_pid != ::getpid());
  if (sent) {
    // Sent with kill(2) (or tgkill, sigqueue): no fault, and si_addr holds
    // the sender's pid, not an address.
    put(s_line, sizeof s_line, &pos, " sent by process ");
    put_uint(s_line, sizeof s_line, &pos, static_cast<unsigned long>(info->si_pid), 10);
  } else if (sig != SIGABRT && info) {
    put(s_line, sizeof s_line, &pos, " at address 0x");
    put_uint(s_line, sizeof s_line, &pos, reinterpret_cast<unsigned long>(info->si_addr), 16);
  }
  put(s_line, sizeof s_line, &pos, "\n");
  ssize_t ignored = ::write(STDERR_FILENO, s_line, pos);
  (void)ignored;
}

// A fault: the report with its fault object, reason "seh".
void fault_handler(int sig, siginfo_t *info, void *context) {
  say_fatal(sig, info);
  const PsxCrashFault fault{sig, info, context};
  psx_crash_trace_dump("seh", &fault);
  if (!g_psx_fatal_reason) g_psx_fatal_reason = "seh";
  psx_crash_trace_fatal_dump("seh");
  ::raise(sig);  // SA_RESETHAND restored the default action
}

// An abort: the report with the reason "signal_<n>".
void signal_handler(int sig, siginfo_t *info, void *context) {
  say_fatal(sig, info);
  size_t pos = 0;
  put(s_reason, sizeof s_reason, &pos, "signal_");
  put_uint(s_reason, sizeof s_reason, &pos, static_cast<unsigned long>(sig), 10);
  const PsxCrashFault where{sig, info, context};
  psx_crash_trace_dump(s_reason, &where);
  if (!g_psx_fatal_reason) g_psx_fatal_reason = s_reason;
  psx_crash_trace_fatal_dump(s_reason);
  ::raise(sig);
}

void exit_hook() {
  if (!g_psx_fatal_reason) psx_crash_trace_dump("atexit", nullptr);
}

// Who began a soft exit. The terminal's own signals are the console's
// events: Ctrl+C (INT), Ctrl+\ (QUIT, the console's Ctrl+Break) and the
// terminal going away (HUP); the kernel raises those, while a signal another
// process sends carries that process (si_code at or below 0).
const char *soft_exit_origin(int sig, const siginfo_t &info) {
  if (info.si_code == SI_KERNEL) {
    if (sig == SIGINT) return "console_ctrl_c";
    if (sig == SIGQUIT) return "console_ctrl_break";
    if (sig == SIGHUP) return "console_close";
  }
  return sig == SIGINT ? "signal_sigint" : sig == SIGTERM ? "signal_sigterm" : "signal_soft";
}

void *soft_exit_thread(void *arg) {
  sigset_t *set = static_cast<sigset_t *>(arg);
  siginfo_t info{};
  int sig = -1;
  while ((sig = sigwaitinfo(set, &info)) < 0) {
  }
  psx_crash_trace_set_exit_origin(soft_exit_origin(sig, info));
  if (PsxSoftExitPrepareFn prepare = s_soft_exit_prepare.load()) prepare();
  std::exit(0);
}

void catch_signal(int sig, void (*handler)(int, siginfo_t *, void *)) {
  struct sigaction sa {};
  sa.sa_sigaction = handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

}  // namespace

extern "C" void psx_crash_trace_set_exit_origin(const char *origin) {
  if (origin) s_exit_origin.store(origin);
}

extern "C" const char *psx_crash_trace_exit_origin(void) { return s_exit_origin.load(); }

extern "C" void psx_crash_trace_set_soft_exit_prepare(PsxSoftExitPrepareFn fn) { s_soft_exit_prepare.store(fn); }

extern "C" void psx_crash_trace_set_fatal_dump(PsxFatalDumpFn fn) { s_fatal_dump.store(fn); }

extern "C" void psx_crash_trace_fatal_dump(const char *reason) {
  if (PsxFatalDumpFn dump = s_fatal_dump.load()) dump(reason);
}

extern "C" void psx_crash_trace_prepare_thread(void) {
  ThreadStack st;
  if (qv::platform::current_thread_stack(&st.low, &st.high)) t_stack = st;
}

extern "C" int diag_crash_thread_stack(uintptr_t *low, uintptr_t *high) {
  const ThreadStack &st = t_stack;
  if (!st.high) return 0;
  *low = st.low;
  *high = st.high;
  return 1;
}

extern "C" int psx_crash_trace_install_handlers(void) {
  if (s_installed.exchange(true)) return 0;
  psx_crash_trace_prepare_thread();

  static sigset_t soft_set;
  sigemptyset(&soft_set);
  sigaddset(&soft_set, SIGINT);
  sigaddset(&soft_set, SIGTERM);
  sigaddset(&soft_set, SIGHUP);
  sigaddset(&soft_set, SIGQUIT);
  pthread_sigmask(SIG_BLOCK, &soft_set, nullptr);
  pthread_t waiter;
  if (pthread_create(&waiter, nullptr, soft_exit_thread, &soft_set) == 0) {
    pthread_setname_np(waiter, "qv-signals");
    pthread_detach(waiter);
  } else {
    pthread_sigmask(SIG_UNBLOCK, &soft_set, nullptr);
  }

  stack_t alt{};
  alt.ss_sp = s_alt_stack;
  alt.ss_size = sizeof s_alt_stack;
  sigaltstack(&alt, nullptr);
  for (int sig : kFaultSignals) catch_signal(sig, fault_handler);
  catch_signal(SIGABRT, signal_handler);

  return std::atexit(exit_hook);
}
