// platform/fiber.h — cooperative fibers on one thread (ucontext stand-in for
// Win32 fibers): each fiber runs on its own mmap'ed stack with a guard page
// below it; exactly one fiber of a thread runs, and control moves only by
// fiber_switch.
#pragma once
#include <cstddef>

namespace qv::platform {

struct Fiber;

// Makes the calling thread's own context a fiber (needed before the first
// switch). When the thread is already one, returns its current fiber.
// Null on failure.
Fiber *fiber_convert_thread();

// The running fiber of the calling thread; null before fiber_convert_thread.
Fiber *fiber_current();

// A new fiber that will run entry(parameter) on a stack of at least
// stack_bytes (rounded up to whole pages) when first switched to. entry must
// never return: it ends by switching away for good (a return aborts the
// process). Null when the stack cannot be mapped.
Fiber *fiber_create(size_t stack_bytes, void (*entry)(void *), void *parameter);

// Suspends the running fiber and resumes f where it left off (or starts it).
// Returns when some fiber switches back to the caller.
void fiber_switch(Fiber *f);

// Frees a fiber that is not running; null is ignored. The thread's own
// fiber (from fiber_convert_thread) is never freed.
void fiber_destroy(Fiber *f);

// Bytes usable by a fiber's code (the mapping minus the guard page); 0 for
// the thread's own fiber.
size_t fiber_stack_bytes(const Fiber *f);

// The highest address of a fiber's stack (where it starts growing down);
// null for the thread's own fiber and for null.
void *fiber_stack_top(const Fiber *f);

}  // namespace qv::platform
