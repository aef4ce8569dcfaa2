#include "platform/native_stack.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include "runtime/include/qv_assert.h"

namespace qv::platform {

namespace {

// The capture's state: the thread to capture, and one capture at a time
// handed from its signal handler to the waiting thread.
//
// One word orders the hand-off: a generation number (counting captures)
// and a phase. A capture arms its generation; the handler claims the armed
// generation before it writes the frames and marks them recorded after; a
// capture that gives up takes the armed phase back. So a handler that runs
// late, after its capture gave up, finds nothing armed and writes nothing:
// it can never write into the next capture's frames.
enum CapturePhase : uint64_t { kFree = 0, kArmed = 1, kRecording = 2, kRecorded = 3 };
constexpr uint64_t kPhaseMask = 3;
constexpr int kMaxFrames = 128;

struct StackCaptureState {
  pthread_t target{};
  std::atomic<bool> ready{false};
  std::atomic<uint64_t> word{kFree};  // generation << 2 | phase
  std::atomic<uint64_t> late{0};      // signals that found no capture armed
  int signal = 0;
  int count = 0;  // frames recorded, written before the recorded phase
  void *frames[kMaxFrames];
};
StackCaptureState s_capture;
constexpr int kHandlerFrames = 2;
constexpr int kRecordingGraceMs = 100;  // a handler seen writing is waited for this long

void capture_handler(int) {
  const int saved = errno;
  const uint64_t armed = s_capture.word.load(std::memory_order_acquire);
  if ((armed & kPhaseMask) != kArmed) {
    s_capture.late.fetch_add(1, std::memory_order_relaxed);
    errno = saved;
    return;
  }
  void *local[kMaxFrames];
  const int n = backtrace(local, kMaxFrames);
  uint64_t expected = armed;
  if (s_capture.word.compare_exchange_strong(expected, (armed & ~kPhaseMask) | kRecording)) {
    std::memcpy(s_capture.frames, local, sizeof(void *) * size_t(n > 0 ? n : 0));
    s_capture.count = n;
    s_capture.word.store((armed & ~kPhaseMask) | kRecorded, std::memory_order_release);
  } else {
    s_capture.late.fetch_add(1, std::memory_order_relaxed);  // given up while it walked the stack
  }
  errno = saved;
}

void sleep_ms(int ms) {
  const timespec step{0, 1000000L * ms};
  nanosleep(&step, nullptr);
}

}  // namespace

bool read_own_memory(uintptr_t addr, void *out, size_t n) {
  iovec local{out, n};
  iovec remote{reinterpret_cast<void *>(addr), n};
  return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n);
}

bool module_of(uintptr_t addr, ModuleInfo *out) {
  Dl_info info{};
  if (!addr || !dladdr(reinterpret_cast<void *>(addr), &info) || !info.dli_fbase) return false;
  const uintptr_t base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  Elf64_Ehdr eh;
  if (!read_own_memory(base, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return false;
  // The load bias: the image's start less the lowest segment's address (0
  // for shared objects and position-independent programs).
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (!read_own_memory(base + eh.e_phoff + size_t(i) * sizeof ph, &ph, sizeof ph)) return false;
    if (ph.p_type == PT_LOAD && (ph.p_vaddr & ~uintptr_t(0xFFF)) < lowest) lowest = ph.p_vaddr & ~uintptr_t(0xFFF);
  }
  if (lowest == UINTPTR_MAX) return false;
  const uintptr_t bias = base - lowest;
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (!read_own_memory(base + eh.e_phoff + size_t(i) * sizeof ph, &ph, sizeof ph)) return false;
    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
    const uintptr_t lo = bias + ph.p_vaddr, hi = lo + ph.p_memsz;
    if (addr >= lo && addr < hi) {
      *out = ModuleInfo{info.dli_fname, base, lo, hi};
      return true;
    }
  }
  return false;
}

bool program_image(ModuleInfo *out) { return module_of(reinterpret_cast<uintptr_t>(&program_image), out); }

const char *file_name_of(const char *path) {
  if (!path) return "";
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

uint64_t current_thread_id() { return static_cast<uint64_t>(::syscall(SYS_gettid)); }

bool fault_registers(const void *ucontext, FaultRegisters *out) {
  if (!ucontext) return false;
  const mcontext_t &m = static_cast<const ucontext_t *>(ucontext)->uc_mcontext;
  out->rip = static_cast<uint64_t>(m.gregs[REG_RIP]);
  out->rsp = static_cast<uint64_t>(m.gregs[REG_RSP]);
  out->rax = static_cast<uint64_t>(m.gregs[REG_RAX]);
  out->rcx = static_cast<uint64_t>(m.gregs[REG_RCX]);
  out->rdx = static_cast<uint64_t>(m.gregs[REG_RDX]);
  out->r8 = static_cast<uint64_t>(m.gregs[REG_R8]);
  out->r9 = static_cast<uint64_t>(m.gregs[REG_R9]);
  out->page_fault_error = static_cast<uint64_t>(m.gregs[REG_ERR]);
  return true;
}

bool current_thread_stack(uintptr_t *low, uintptr_t *high) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
  void *addr = nullptr;
  size_t size = 0;
  const bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) return false;
  *low = reinterpret_cast<uintptr_t>(addr);
  *high = *low + size;
  return true;
}

bool stack_capture_init() {
  if (s_capture.ready.load()) return true;
  void *warm[4];
  backtrace(warm, 4);  // loads the unwinder now, not inside the handler
  s_capture.signal = SIGRTMIN + 3;
  struct sigaction sa {};
  sa.sa_handler = capture_handler;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  if (sigaction(s_capture.signal, &sa, nullptr) != 0) return false;
  s_capture.target = pthread_self();
  s_capture.ready.store(true);
  return true;
}

bool on_capture_thread() { return s_capture.ready.load() && pthread_equal(pthread_self(), s_capture.target); }

int capture_main_stack(uintptr_t *frames, int max, int timeout_ms, StackCaptureResult *result) {
  StackCaptureResult ignored;
  StackCaptureResult &why = result ? *result : ignored;
  if (!s_capture.ready.load()) return why = StackCaptureResult::NotSetUp, 0;
  if (on_capture_thread()) return why = StackCaptureResult::OnTarget, 0;
  if (max <= 0) return why = StackCaptureResult::Ok, 0;
  // Start from a free word, or from frames recorded for a capture that had
  // stopped waiting for them.
  uint64_t before = s_capture.word.load(std::memory_order_acquire);
  const uint64_t phase = before & kPhaseMask;
  if (phase == kArmed || phase == kRecording) return why = StackCaptureResult::Busy, 0;
  const uint64_t generation = (before & ~kPhaseMask) + (kPhaseMask + 1);
  if (!s_capture.word.compare_exchange_strong(before, generation | kArmed)) return why = StackCaptureResult::Busy, 0;
  if (pthread_kill(s_capture.target, s_capture.signal) != 0) {
    s_capture.word.store(generation | kFree, std::memory_order_release);
    return why = StackCaptureResult::SignalFailed, 0;
  }
  auto recorded = [&] { return s_capture.word.load(std::memory_order_acquire) == (generation | kRecorded); };
  for (int waited_ms = 0; waited_ms < timeout_ms && !recorded(); ++waited_ms) sleep_ms(1);
  if (!recorded()) {
    uint64_t armed = generation | kArmed;
    if (s_capture.word.compare_exchange_strong(armed, generation | kFree))
      return why = StackCaptureResult::TimedOut, 0;  // the signal, if it ever comes, finds nothing armed
    // The handler is writing right now: it takes no time once it started.
    for (int waited_ms = 0; waited_ms < kRecordingGraceMs && !recorded(); ++waited_ms) sleep_ms(1);
    if (!recorded()) return why = StackCaptureResult::TimedOut, 0;
  }
  // The first two frames are the handler and the signal trampoline; the
  // third is where the thread was interrupted.
  QV_ASSERT(s_capture.count <= kMaxFrames);  // backtrace filled at most the handler's kMaxFrames
  int n = s_capture.count > kHandlerFrames ? s_capture.count - kHandlerFrames : 0;
  if (n > max) n = max;
  for (int i = 0; i < n; ++i) frames[i] = reinterpret_cast<uintptr_t>(s_capture.frames[i + kHandlerFrames]);
  s_capture.word.store(generation | kFree, std::memory_order_release);
  why = StackCaptureResult::Ok;
  return n;
}

const char *stack_capture_reason(StackCaptureResult result) {
  switch (result) {
    case StackCaptureResult::Ok: return "";
    case StackCaptureResult::NotSetUp: return "the main thread's stack capture is not set up";
    case StackCaptureResult::OnTarget: return "the dump was written on the main thread itself";
    case StackCaptureResult::Busy: return "another capture of the main thread's stack was under way";
    case StackCaptureResult::SignalFailed: return "the capture signal could not be sent to the main thread";
    case StackCaptureResult::TimedOut: return "the main thread did not take the capture signal in time";
  }
  return "";
}

uint64_t stack_capture_late_signals() { return s_capture.late.load(std::memory_order_relaxed); }
int stack_capture_signal() { return s_capture.signal; }

bool symbol_of(uintptr_t addr, char *name, size_t cap, uint64_t *displacement) {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void *>(addr), &info) || !info.dli_sname || !info.dli_saddr || cap == 0) return false;
  int status = 0;
  char *plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
  const char *shown = status == 0 && plain ? plain : info.dli_sname;
  std::strncpy(name, shown, cap - 1);
  name[cap - 1] = '\0';
  std::free(plain);
  *displacement = addr - reinterpret_cast<uintptr_t>(info.dli_saddr);
  return true;
}

}  // namespace qv::platform
