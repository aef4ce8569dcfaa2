// platform/native_stack.h — what the crash report and the freeze dumps need
// to know about native code: reading memory that may not be mapped, the
// loaded module that holds an address, the registers of a fault, and the
// stack of the main thread taken from another thread.
//
// Everything except symbol_of and capture_main_stack may be called inside a
// signal handler: it makes system calls and reads memory, and allocates
// nothing. module_of uses dladdr, which takes the loader's lock; a crash
// inside the loader itself can therefore not name its module.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qv::platform {

// Copies n bytes of this process's memory at addr into out; false (and
// nothing copied for sure) when any byte is unmapped or unreadable. No
// signal is raised either way.
bool read_own_memory(uintptr_t addr, void *out, size_t n);

struct ModuleInfo {
  const char *path = nullptr;  // the module's file as the loader knows it
  uintptr_t base = 0;          // where its image starts
  uintptr_t exec_lo = 0, exec_hi = 0;  // its executable segment holding the address
};
// The module whose executable segment holds addr; false for any other
// address (data, stacks, anonymous memory, nothing).
bool module_of(uintptr_t addr, ModuleInfo *out);
// The executable segment of the program itself.
bool program_image(ModuleInfo *out);
// The file name after the last '/'.
const char *file_name_of(const char *path);

// The kernel's id of the calling thread.
uint64_t current_thread_id();

// The registers the fault handler reports, from the context the kernel
// passed it (x86-64).
struct FaultRegisters {
  uint64_t rip = 0, rsp = 0, rax = 0, rcx = 0, rdx = 0, r8 = 0, r9 = 0;
  uint64_t page_fault_error = 0;  // bit 1: a write, bit 4: an instruction fetch
};
bool fault_registers(const void *ucontext, FaultRegisters *out);

// The bounds of the calling thread's stack as the thread library knows them
// [low, high); false when unknown. Not for a signal handler: record it
// beforehand.
bool current_thread_stack(uintptr_t *low, uintptr_t *high);

// Stack capture of the main thread: the calling thread becomes the thread
// to capture (call it there, once), and capture_main_stack, from any other
// thread, interrupts it with a real-time signal whose handler records its
// return addresses, and waits up to timeout_ms for them. Returns how many
// frames were written; result (when given) says why there are none. A
// capture that gave up is never written into by its late handler, and the
// handler of a signal that finds no capture waiting only counts itself
// (stack_capture_late_signals).
enum class StackCaptureResult { Ok, NotSetUp, OnTarget, Busy, SignalFailed, TimedOut };
bool stack_capture_init();
int capture_main_stack(uintptr_t *frames, int max, int timeout_ms, StackCaptureResult *result = nullptr);
bool on_capture_thread();
// The words for a result ("" for Ok).
const char *stack_capture_reason(StackCaptureResult result);
uint64_t stack_capture_late_signals();
int stack_capture_signal();  // the real-time signal the capture sends

// The symbol holding addr, demangled, with addr's distance from its start;
// false when the dynamic symbol table does not name it (link with -rdynamic
// for the program's own functions). Allocates: not for a signal handler.
bool symbol_of(uintptr_t addr, char *name, size_t cap, uint64_t *displacement);

}  // namespace qv::platform
