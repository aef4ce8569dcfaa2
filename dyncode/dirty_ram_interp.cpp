#include "runtime/include/psx_dirty_ram.h"

#include <cstdio>
#include <cstdlib>

// The console core's dispatcher and game tables, and the fatal stop. Bound
// weakly so this layer links without them (tests, tools); without the
// dispatcher nothing is run here.
extern "C" void fntrace_maybe_mark_game_started(CPUState *cpu, uint32_t pc) __attribute__((weak));
extern "C" int psx_dispatch_game_compiled(CPUState *cpu, uint32_t addr) __attribute__((weak));
extern "C" int g_psx_dispatch_depth __attribute__((weak));
extern "C" void psx_fatal_halt(const char *message) __attribute__((weak, noreturn));
extern "C" long long psx_env_int(const char *name, long long fallback) __attribute__((weak));

namespace {

constexpr long long kRecursionLimitDefault = 256;
constexpr long long kRecursionLimitFloor = 32;

// PSX_RECURSION_LIMIT, read once: the deepest nesting of the dispatch loop
// that still counts as a guest call chain rather than a runaway self-call.
int recursion_limit() {
  static int limit = 0;
  if (!limit) {
    long long v = psx_env_int ? psx_env_int("PSX_RECURSION_LIMIT", kRecursionLimitDefault) : kRecursionLimitDefault;
    if (v < kRecursionLimitFloor) v = kRecursionLimitFloor;
    if (v > 1 << 30) v = 1 << 30;
    limit = static_cast<int>(v);
  }
  return limit;
}

}  // namespace

// Unchanged game text runs by its compiled code. Modified or uncompiled
// code has no other runner yet (no shards, no interpreter): the dispatcher
// then tries its table and ends in the unknown dispatch.
extern "C" int dirty_ram_dispatch(CPUState *cpu, uint32_t addr, uint32_t) {
  if (fntrace_maybe_mark_game_started) fntrace_maybe_mark_game_started(cpu, addr);
  if (&g_psx_dispatch_depth && g_psx_dispatch_depth > recursion_limit()) {
    static const char kMessage[] =
        "dispatch recursion guard tripped — runaway self-call (see dispatch_depth + dirty_block cycle for "
        "the recursing PC)";
    if (psx_fatal_halt) psx_fatal_halt(kMessage);
    std::fprintf(stderr, "FATAL: %s\n", kMessage);
    std::fflush(stderr);
    std::exit(1);
  }
  return psx_dispatch_game_compiled && psx_dispatch_game_compiled(cpu, addr) ? 1 : 0;
}

extern "C" void dirty_ram_irq_ambient_resync_after_restore(void) {}
extern "C" void dirty_ram_ld_delay_discard(void) {}
extern "C" int psx_slice_block_impl(CPUState *, uint32_t, uint32_t, uint32_t) { return 0; }
extern "C" uint32_t ls_read_hook(uint32_t, int, uint32_t value) { return value; }
extern "C" void ls_write_hook(uint32_t, int, uint32_t) {}
extern "C" void ls_note_exception_entry(void) {}
extern "C" void ls_shadow_record_unreplayable(void) {}
