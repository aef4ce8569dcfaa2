/*
 * Turns each way of ending handled here into a call of the report writer. A fault signal formats
 * its text into static buffers, sets the fatal reason and dumps with the signal context. SIGINT,
 * SIGTERM and SIGHUP wake a waiting thread that records the exit origin and calls exit, and the
 * exit hook then dumps only if no fatal reason is set.
 */
#include "diag/crash_handlers.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "diag/crash_trace.h"

const char *volatile g_psx_fatal_reason = nullptr;

namespace {

std::atomic<const char *> s_exit_origin{"unknown"};
std::atomic<bool> s_installed{false};
std::atomic<PsxSoftExitPrepareFn> s_soft_exit_prepare{nullptr};

const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything the fault handler touches is static: a crash never allocates.
alignas(16) char s_alt_stack[64 * 1024];
char s_reason[64];
char s_line[160];

// Appends text to dst at *pos (bounded); async-signal-safe.
void put(char *dst, size_t cap, size_t *pos, const char *text) {
  while (*text && *pos + 1 < cap) dst[(*pos)++] = *text++;
  dst[*pos] = '\0';
}

// Stands in for snprintf, which is not async-signal-safe. Digits come out lowest first and are
// then reversed: 26 in base 16 stores 'a', then '1', and is written as "1a". The do loop runs once
// even for 0, which gives "0".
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

void fault_handler(int sig, siginfo_t *info, void *context) {
  size_t pos = 0;
  put(s_reason, sizeof s_reason, &pos, "signal_");
  put_uint(s_reason, sizeof s_reason, &pos, static_cast<unsigned long>(sig), 10);
  pos = 0;
  put(s_line, sizeof s_line, &pos, "FATAL: ");
  put(s_line, sizeof s_line, &pos, signal_name(sig));
  // An abort is raised by software, so its siginfo holds no faulting address to print.
  if (sig != SIGABRT && info) {
    put(s_line, sizeof s_line, &pos, " at address 0x");
    put_uint(s_line, sizeof s_line, &pos, reinterpret_cast<unsigned long>(info->si_addr), 16);
  }
  put(s_line, sizeof s_line, &pos, "\n");
  ssize_t ignored = ::write(STDERR_FILENO, s_line, pos);
  (void)ignored;
  if (!g_psx_fatal_reason) g_psx_fatal_reason = s_reason;
  psx_crash_trace_dump(s_reason, context);
  // SA_RESETHAND restored the default action; deliver the signal again.
  ::raise(sig);
}

void exit_hook() {
  if (!g_psx_fatal_reason) psx_crash_trace_dump("atexit", nullptr);
}

void *soft_exit_thread(void *arg) {
  sigset_t *set = static_cast<sigset_t *>(arg);
  int sig = 0;
  // sigwait returns nonzero on an error, and the wait is then simply repeated.
  while (sigwait(set, &sig) != 0) {
  }
  psx_crash_trace_set_exit_origin(sig == SIGINT ? "signal_sigint" : sig == SIGTERM ? "signal_sigterm" : "signal_soft");
  if (PsxSoftExitPrepareFn prepare = s_soft_exit_prepare.load()) prepare();
  std::exit(0);
}

}  // namespace

extern "C" void psx_crash_trace_set_exit_origin(const char *origin) {
  if (origin) s_exit_origin.store(origin);
}

extern "C" const char *psx_crash_trace_exit_origin(void) { return s_exit_origin.load(); }

extern "C" void psx_crash_trace_set_soft_exit_prepare(PsxSoftExitPrepareFn fn) { s_soft_exit_prepare.store(fn); }

extern "C" int psx_crash_trace_install_handlers(void) {
  if (s_installed.exchange(true)) return 0;

  // Static because the waiting thread keeps using the set after this function has returned.
  static sigset_t soft_set;
  sigemptyset(&soft_set);
  sigaddset(&soft_set, SIGINT);
  sigaddset(&soft_set, SIGTERM);
  sigaddset(&soft_set, SIGHUP);
  // Blocked before the thread is created, so that it inherits the mask; sigwait needs its signals
  // blocked.
  pthread_sigmask(SIG_BLOCK, &soft_set, nullptr);
  pthread_t waiter;
  if (pthread_create(&waiter, nullptr, soft_exit_thread, &soft_set) == 0) {
    pthread_setname_np(waiter, "qv-signals");
    pthread_detach(waiter);
  } else {
    // With no thread to wait for them, blocked signals would stay pending and Ctrl+C would do
    // nothing.
    pthread_sigmask(SIG_UNBLOCK, &soft_set, nullptr);
  }

  // A separate stack lets the handler run even when the fault is an overflow of this thread's
  // normal stack.
  stack_t alt{};
  alt.ss_sp = s_alt_stack;
  alt.ss_size = sizeof s_alt_stack;
  sigaltstack(&alt, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = fault_handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFaultSignals) sigaction(sig, &sa, nullptr);

  return std::atexit(exit_hook);
}
