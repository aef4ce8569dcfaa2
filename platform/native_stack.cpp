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

namespace platform {

namespace {

// The capture's state: the thread to capture, and one capture at a time
// handed from its signal handler to the waiting thread.
struct StackCaptureState {
  pthread_t target{};
  std::atomic<bool> ready{false};
  std::atomic<int> busy{0};
  std::atomic<int> taken{-1};  // frames of the last capture; -1 while waiting
  int signal = 0;
  void *frames[128];
};
StackCaptureState s_capture;
constexpr int kHandlerFrames = 2;

void capture_handler(int) {
  const int saved = errno;
  const int n = backtrace(s_capture.frames, 128);
  s_capture.taken.store(n, std::memory_order_release);
  errno = saved;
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

int capture_main_stack(uintptr_t *frames, int max, int timeout_ms) {
  if (!s_capture.ready.load() || on_capture_thread() || max <= 0) return 0;
  int expected = 0;
  if (!s_capture.busy.compare_exchange_strong(expected, 1)) return 0;
  s_capture.taken.store(-1);
  int n = 0;
  if (pthread_kill(s_capture.target, s_capture.signal) == 0) {
    const timespec step{0, 1000000};
    for (int waited_ms = 0; waited_ms < timeout_ms; ++waited_ms) {
      n = s_capture.taken.load(std::memory_order_acquire);
      if (n >= 0) break;
      nanosleep(&step, nullptr);
    }
  }
  // The first two frames are the handler and the signal trampoline; the
  // third is where the thread was interrupted.
  n = n > kHandlerFrames ? n - kHandlerFrames : 0;
  if (n > max) n = max;
  for (int i = 0; i < n; ++i) frames[i] = reinterpret_cast<uintptr_t>(s_capture.frames[i + kHandlerFrames]);
  s_capture.busy.store(0);
  return n;
}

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

}  // namespace platform
