// runtime/dispatch/overrides.cpp — function overrides: host functions that the
// dispatcher runs in place of guest functions.
#include <cstdio>
#include <cstring>

#include "runtime/dispatch/overrides_state.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_overrides.h"
#include "runtime/include/qv_assert.h"

namespace qv::overrides {
OverridesState s_overrides;
}  // namespace qv::overrides

using qv::overrides::Entry;
using qv::overrides::s_overrides;

namespace {

// Word addresses 256 bytes apart share a bit: 0x10104 and 0x10204 both give bit 1. A set bit
// therefore means only that an entry may exist.
inline uint64_t filter_bit(uint32_t phys) { return uint64_t{1} << ((phys >> 2) & 63); }

// Rebuilds the filter from the live entries, since a removed entry's bit may still be needed by
// another that shares it.
void refilter() {
  s_overrides.present = 0;
  for (int i = 0; i < s_overrides.count; ++i) s_overrides.present |= filter_bit(s_overrides.entries[i].address);
}

// Sets a field for the length of a scope and puts the old value back on
// every way out, escapes (C++ exceptions through the override) included.
class Restore {
 public:
  Restore(uint32_t &field, uint32_t value) : field_(field), saved_(field) { field_ = value; }
  ~Restore() { field_ = saved_; }
  // A copy would write the old value back a second time, at the wrong moment.
  Restore(const Restore &) = delete;
  Restore &operator=(const Restore &) = delete;

 private:
  uint32_t &field_;
  uint32_t saved_;
};

Entry *find(uint32_t phys) {
  if (!(s_overrides.present & filter_bit(phys))) return nullptr;
  for (int i = 0; i < s_overrides.count; ++i)
    if (s_overrides.entries[i].address == phys) return &s_overrides.entries[i];
  return nullptr;
}

// Appends an entry under its physical address, so 0x80010000 and 0xA0010000 name the same function
// and the second is refused as existing. The hook is not armed here; func_override_install does
// that.
int add(const char *name, uint32_t address, PsxFuncOverrideFn fn, const uint32_t *guard, uint32_t guard_count,
        int32_t cost, uint32_t package, PsxFuncOverrideWrapper wrapper, void *context) {
  QV_ASSERT(guard_count <= PSX_FUNC_OVERRIDE_GUARD_MAX && (guard_count == 0 || guard));  // guard_ok, or none
  if (s_overrides.count >= PSX_FUNC_OVERRIDE_CAP) return PSX_FUNC_OVERRIDE_FULL;
  const uint32_t phys = address & 0x1FFFFFFFu;
  // Callers refuse address 0, but 0x80000000 becomes 0 only after the mask. Zero has to stay free
  // because running and skip_once use it for none.
  if (!phys) return PSX_FUNC_OVERRIDE_BAD_ARGS;
  if (find(phys)) return PSX_FUNC_OVERRIDE_EXISTS;
  Entry &e = s_overrides.entries[s_overrides.count];
  // The slot may still hold an entry from before a reset, with its counters.
  e = Entry{};
  if (name) std::snprintf(e.name, sizeof e.name, "%s", name);
  e.address = phys;
  e.fn = fn;
  e.wrapper = wrapper;
  e.context = context;
  e.guard_count = guard_count;
  for (uint32_t j = 0; j < guard_count; ++j) e.guard[j] = guard[j];
  e.package = package;
  e.cost = cost;
  ++s_overrides.count;
  s_overrides.present |= filter_bit(phys);
  return PSX_FUNC_OVERRIDE_ADDED;
}

// Returns 1 when the override has done the function's work, and 0 when the dispatcher should go on
// with the guest's own code.
int run_override(CPUState *cpu, uint32_t phys) {
  Entry *e = find(phys);
  if (!e) return 0;
  // The skip is used up by the first dispatch of this address, so a recursive call made by the
  // original function reaches the override again. It comes before the guard and the counters, so
  // neither sees it.
  if (s_overrides.skip_once == phys) {
    s_overrides.skip_once = 0;
    return 0;
  }
  for (uint32_t j = 0; j < e->guard_count; ++j) {
    // Guard words are compared with guest memory at each call, so the override stands aside while
    // other code occupies the address. For phys 0x10000, word 2 is read at 0x80010008.
    if (psx_peek_word_untraced((phys | 0x80000000u) + 4 * j) != e->guard[j]) {
      ++e->guard_mismatches;
      return 0;
    }
  }
  // Counts attempts, including those the override then declines by returning 0.
  ++e->calls;
  // Read before the call because the override may change the table, after which e could refer to
  // another entry.
  const int32_t cost = e->cost;
  int handled;
  {
    Restore running(s_overrides.running, phys);
    handled = e->wrapper ? e->wrapper(cpu, e->fn, e->context) : e->fn(cpu);
  }
  if (!handled) return 0;
  // A cost of 0 or -1 adds no cycles here. By now running is back to its earlier value.
  if (cost > 0) psx_advance_cycles(static_cast<uint32_t>(cost));
  return 1;
}

// A null guard passes only with a count of 0, which the package variants allow through min 0.
bool guard_ok(const uint32_t *guard, uint32_t count, uint32_t min) {
  return count >= min && count <= PSX_FUNC_OVERRIDE_GUARD_MAX && (count == 0 || guard);
}

}  // namespace

extern "C" {

// The dispatcher's hook: the filter in line, the table and the call apart.
int func_override_hook(CPUState *cpu, uint32_t phys) {
  return (s_overrides.present & filter_bit(phys)) ? run_override(cpu, phys) : 0;
}

int func_override_add(const char *name, uint32_t address, PsxFuncOverrideFn fn, int32_t cost) {
  if (!fn || cost < -1 || !address) return PSX_FUNC_OVERRIDE_BAD_ARGS;
  return add(name, address, fn, nullptr, 0, cost, 0, nullptr, nullptr);
}

int func_override_add_guarded(const char *name, uint32_t address, PsxFuncOverrideFn fn, const uint32_t *guard_words,
                              uint32_t guard_count, int32_t cost) {
  if (!fn || cost < -1 || !address || !guard_ok(guard_words, guard_count, 1)) return PSX_FUNC_OVERRIDE_BAD_ARGS;
  return add(name, address, fn, guard_words, guard_count, cost, 0, nullptr, nullptr);
}

int func_override_add_package(const char *name, uint32_t address, PsxFuncOverrideFn fn, const uint32_t *guard_words,
                              uint32_t guard_count, int32_t cost) {
  if (!fn || cost < -1 || !address || !guard_ok(guard_words, guard_count, 0)) return PSX_FUNC_OVERRIDE_BAD_ARGS;
  return add(name, address, fn, guard_words, guard_count, cost, 1, nullptr, nullptr);
}

int func_override_add_package_scoped(const char *name, uint32_t address, PsxFuncOverrideFn fn,
                                     const uint32_t *guard_words, uint32_t guard_count, int32_t cost,
                                     PsxFuncOverrideWrapper wrapper, void *context) {
  if (!fn || cost < -1 || !address || !wrapper || !context || !guard_ok(guard_words, guard_count, 0))
    return PSX_FUNC_OVERRIDE_BAD_ARGS;
  return add(name, address, fn, guard_words, guard_count, cost, 1, wrapper, context);
}

// Call after adding entries: with an empty table the hook is null, and adding does not set it.
void func_override_install(void) { g_psx_func_override_hook = s_overrides.count > 0 ? func_override_hook : nullptr; }

// Closes the gaps in place and keeps the order: entries A, package P, B become A, B, and 1 is
// returned. Indexes given to func_override_get may therefore shift.
int func_override_reset_package_armed(void) {
  int kept = 0;
  for (int i = 0; i < s_overrides.count; ++i)
    if (!s_overrides.entries[i].package) s_overrides.entries[kept++] = s_overrides.entries[i];
  const int removed = s_overrides.count - kept;
  s_overrides.count = kept;
  refilter();
  if (removed) {
    // Either field may name an entry that has just gone.
    s_overrides.running = 0;
    s_overrides.skip_once = 0;
    func_override_install();
  }
  return removed;
}

int func_override_active(void) { return s_overrides.running != 0 ? 1 : 0; }

// Runs the guest's own function from inside its override. The dispatch comes back to the hook,
// where skip_once makes run_override return 0 once. Outside an override it does nothing.
void func_override_call_original(CPUState *cpu) {
  if (!s_overrides.running) return;
  const uint32_t ra = cpu->gpr[31];
  // Puts the earlier skip back afterwards, even if the dispatch never used this one up.
  Restore skip(s_overrides.skip_once, s_overrides.running);
  psx_dispatch_call(cpu, s_overrides.running | 0x80000000u, ra);
  cpu->gpr[31] = ra;
}

// Register 31 holds return_address during the call, as a guest call instruction would leave it,
// and then gets the caller's value back.
void func_override_guest_call(CPUState *cpu, uint32_t address, uint32_t return_address) {
  const uint32_t ra = cpu->gpr[31];
  cpu->gpr[31] = return_address;
  psx_dispatch_call(cpu, address, return_address);
  cpu->gpr[31] = ra;
}

int func_override_count(void) { return s_overrides.count; }

int func_override_get(int index, char *name, uint32_t name_size, uint32_t *address, uint64_t *calls) {
  return func_override_get_ex(index, name, name_size, address, calls, nullptr, nullptr, nullptr);
}

// A bad index returns 0 and leaves the outputs untouched; null outputs are skipped.
int func_override_get_ex(int index, char *name, uint32_t name_size, uint32_t *address, uint64_t *calls,
                         uint64_t *guard_mismatches, uint32_t *guard_count, int32_t *cost) {
  if (index < 0 || index >= s_overrides.count) return 0;
  const Entry &e = s_overrides.entries[index];
  if (name && name_size) std::snprintf(name, name_size, "%s", e.name);
  if (address) *address = e.address;
  if (calls) *calls = e.calls;
  if (guard_mismatches) *guard_mismatches = e.guard_mismatches;
  if (guard_count) *guard_count = e.guard_count;
  if (cost) *cost = e.cost;
  return 1;
}

void func_override_clear_all(void) {
  s_overrides.count = 0;
  // With count at 0 this leaves the filter empty, so lookups stop before the old entries.
  refilter();
  s_overrides.running = 0;
  s_overrides.skip_once = 0;
  g_psx_func_override_hook = nullptr;
}

}  // extern "C"
