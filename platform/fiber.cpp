/*
 * Moves control between ucontext contexts, with a thread-local pointer naming the running fiber. A
 * thread must be converted first, because fiber_switch saves the caller's state into the current
 * fiber and does nothing without one. A created fiber starts in the trampoline at its first switch
 * and must be destroyed from another fiber.
 */
#include "platform/fiber.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include "runtime/include/qv_assert.h"

namespace qv::platform {

struct Fiber {
  ucontext_t ctx;
  void *map = nullptr;  // stack mapping, guard page first; null for a thread's own fiber
  size_t map_bytes = 0;
  void (*entry)(void *) = nullptr;
  void *parameter = nullptr;
};

namespace {

thread_local Fiber *t_current = nullptr;

// makecontext passes int arguments only: the fiber pointer goes in two halves.
static_assert(sizeof(uintptr_t) <= 2 * sizeof(unsigned), "a pointer fits two int arguments");
void trampoline(unsigned hi, unsigned lo) {
  // A pointer 0x00007F1234567890 arrives as 0x00007F12 and 0x34567890 and is joined again here.
  Fiber *f = reinterpret_cast<Fiber *>(static_cast<uintptr_t>(hi) << 32 | static_cast<uintptr_t>(lo));
  f->entry(f->parameter);
  QV_ASSERT(!"a fiber's entry function returned");
  std::abort();
}

size_t page_size() {
  long p = sysconf(_SC_PAGESIZE);
  return p > 0 ? static_cast<size_t>(p) : 4096u;
}

}  // namespace

Fiber *fiber_convert_thread() {
  if (t_current) return t_current;
  static thread_local Fiber own;
  // The context is still blank here; the first switch away from the thread fills it in.
  t_current = &own;
  return t_current;
}

Fiber *fiber_current() { return t_current; }

Fiber *fiber_create(size_t stack_bytes, void (*entry)(void *), void *parameter) {
  if (!entry) return nullptr;
  const size_t page = page_size();
  // Leaves room for the rounding and the guard page, so neither sum below can wrap.
  if (stack_bytes > SIZE_MAX - 2 * page) return nullptr;
  // With 4096-byte pages, a request for 10000 bytes gives 12288 usable and a mapping of 16384.
  const size_t usable = (stack_bytes + page - 1) / page * page;
  const size_t total = usable + page;
  void *map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  // The stack grows down: a guard page at the low end turns an overflow into
  // a fault instead of silent corruption of the next mapping.
  if (mprotect(map, page, PROT_NONE) != 0) {
    munmap(map, total);
    return nullptr;
  }
  Fiber *f = new Fiber;
  f->map = map;
  f->map_bytes = total;
  f->entry = entry;
  f->parameter = parameter;
  // makecontext only modifies a context, so getcontext must have filled it first.
  if (getcontext(&f->ctx) != 0) {
    munmap(map, total);
    delete f;
    return nullptr;
  }
  f->ctx.uc_stack.ss_sp = static_cast<char *>(map) + page;
  f->ctx.uc_stack.ss_size = usable;
  // With no successor context, returning from the trampoline would end the thread; the trampoline
  // aborts before that.
  f->ctx.uc_link = nullptr;
  const uintptr_t p = reinterpret_cast<uintptr_t>(f);
  makecontext(&f->ctx, reinterpret_cast<void (*)()>(trampoline), 2, static_cast<unsigned>(p >> 32),
              static_cast<unsigned>(p & 0xFFFFFFFFu));
  return f;
}

void fiber_switch(Fiber *f) {
  Fiber *from = t_current;
  if (!f || !from || f == from) return;
  // Set before the swap, since the lines after it run only once another fiber switches back, and
  // that switch has by then set the pointer to this fiber.
  t_current = f;
  swapcontext(&from->ctx, &f->ctx);
}

void fiber_destroy(Fiber *f) {
  // A null map marks the thread's own fiber, which is not heap memory. The running fiber is
  // refused because its stack is in use.
  if (!f || !f->map || f == t_current) return;
  munmap(f->map, f->map_bytes);
  delete f;
}

size_t fiber_stack_bytes(const Fiber *f) { return f && f->map ? f->map_bytes - page_size() : 0; }

void *fiber_stack_top(const Fiber *f) { return f && f->map ? static_cast<char *>(f->map) + f->map_bytes : nullptr; }

}  // namespace qv::platform
