// mods/runtime/mod_commands.cpp — the two diagnostic registries of the plugin
// API: named text commands a diagnostic client may run, and named event
// counters that plugins and the runtime's hot paths bump instead of logging.
//
// Commands are registered on the emulation thread and run from the debug
// server's socket thread, hence their mutex (the function itself runs
// outside it). Counters are bumped without a lock on the emulation thread
// only; the snapshot reads them without one and tolerates torn values.
#include <cstring>
#include <mutex>

#include "mods/runtime/psx_mod_api.h"
#include "mods/runtime/runtime_state.h"
#include "mods/mod_runtime.h"

namespace {

constexpr int kCommandSlots = 16;
constexpr size_t kCommandNameBytes = 64;  // 63 characters and the NUL
constexpr int kCounterSlots = 128;

struct ModCommand {
  char name[kCommandNameBytes];
  PsxModCommandFn fn;
};

struct ModCommands {
  std::mutex lock;
  ModCommand slots[kCommandSlots]{};
  int count = 0;
};
ModCommands g_mod_commands;

// A counter's name is its caller's pointer, never copied: callers pass
// string literals, and the pointer is compared before the text.
struct ModCounter {
  const char *name;
  uint64_t value;
  uint64_t stamp;  // guest vblank of the last change
};

struct ModCounters {
  ModCounter slots[kCounterSlots]{};
  uint64_t count = 0;
  uint64_t overflow = 0;  // deltas of names that found no free slot
};
ModCounters g_mod_counters;

}  // namespace

extern "C" {

int psx_mod_register_command(const char *name, PsxModCommandFn fn) {
  if (!name || !name[0] || !fn || strnlen(name, kCommandNameBytes) >= kCommandNameBytes) return 0;
  std::lock_guard<std::mutex> hold(g_mod_commands.lock);
  for (int i = 0; i < g_mod_commands.count; ++i) {
    if (std::strcmp(g_mod_commands.slots[i].name, name) == 0) {
      g_mod_commands.slots[i].fn = fn;
      return 1;
    }
  }
  if (g_mod_commands.count == kCommandSlots) return 0;
  ModCommand &slot = g_mod_commands.slots[g_mod_commands.count++];
  std::strcpy(slot.name, name);
  slot.fn = fn;
  return 1;
}

int psx_mod_run_command(const char *name, const char *argument, char *out, int32_t out_size) {
  if (!out || out_size <= 0) return -1;
  PsxModCommandFn fn = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_mod_commands.lock);
    for (int i = 0; name && i < g_mod_commands.count; ++i)
      if (std::strcmp(g_mod_commands.slots[i].name, name) == 0) fn = g_mod_commands.slots[i].fn;
  }
  out[0] = '\0';
  if (!fn) return -1;
  const int result = fn(argument ? argument : "", out, uint32_t(out_size));
  out[out_size - 1] = '\0';
  return result;
}

int psx_mod_command_registered(const char *name) {
  std::lock_guard<std::mutex> hold(g_mod_commands.lock);
  for (int i = 0; name && i < g_mod_commands.count; ++i)
    if (std::strcmp(g_mod_commands.slots[i].name, name) == 0) return 1;
  return 0;
}

void psx_mod_counter_add(const char *name, uint32_t delta) {
  if (!name || !name[0]) return;
  ModCounters &c = g_mod_counters;
  for (uint64_t i = 0; i < c.count; ++i) {
    ModCounter &slot = c.slots[i];
    if (slot.name == name || std::strcmp(slot.name, name) == 0) {
      slot.value += delta;
      slot.stamp = QuorvalenV4::g_runtime_module.vblanks;
      return;
    }
  }
  if (c.count == kCounterSlots) {
    c.overflow += delta;
    return;
  }
  c.slots[c.count++] = {name, delta, QuorvalenV4::g_runtime_module.vblanks};
}

int psx_mod_counters_snapshot(const char **names, uint64_t *values, uint64_t *stamps, int capacity,
                              uint64_t *overflow) {
  const ModCounters &c = g_mod_counters;
  const uint64_t used = c.count;
  const uint64_t n = capacity > 0 && uint64_t(capacity) < used ? uint64_t(capacity) : (capacity > 0 ? used : 0);
  for (uint64_t i = 0; i < n; ++i) {
    if (names) names[i] = c.slots[i].name;
    if (values) values[i] = c.slots[i].value;
    if (stamps) stamps[i] = c.slots[i].stamp;
  }
  if (overflow) *overflow = c.overflow;
  return int(used);
}

}  // extern "C"

namespace QuorvalenV4 {

void mod_clear_commands_and_counters_for_tests() {
  {
    std::lock_guard<std::mutex> hold(g_mod_commands.lock);
    g_mod_commands.count = 0;
  }
  g_mod_counters = ModCounters{};
}

}  // namespace QuorvalenV4
