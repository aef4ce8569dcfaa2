/*
 * Keeps a mutex-guarded table of counter names beside the plain global array of their values. A
 * name's index in the table is its index in the array, so registration and lookups by name take
 * the lock, while an add by slot touches the array alone. Names are found by linear search, and
 * slots are handed out in order from 0.
 */
#include "diag/counters.h"

#include <cstring>
#include <mutex>
#include <string>

#include "diag/log.h"

PsxCounters g_psx_counters;

namespace {
// Entries below count are in use and distinct.
struct CounterNames {
  std::mutex lock;
  std::string names[PSX_COUNTER_CAP];
  int count = 0;
  bool full_reported = false;
};
// Built on the first call, so static initialisers elsewhere can register counters too.
CounterNames &names() {
  static CounterNames n;
  return n;
}
}  // namespace

extern "C" int psx_counter_slot(const char *name) {
  if (!name || !name[0]) return -1;
  CounterNames &n = names();
  std::lock_guard<std::mutex> g(n.lock);
  for (int i = 0; i < n.count; ++i)
    if (n.names[i] == name) return i;
  // Checked after the search, so names already registered still resolve in a full table.
  if (n.count == PSX_COUNTER_CAP) {
    if (!n.full_reported) {
      n.full_reported = true;
      std::string detail = std::string("counter \"") + name + "\" and further names add to the overflow total";
      // Runs with the lock held: the logger must not call back into the counter functions that
      // lock.
      psx_log_table_full("COUNTER TABLE", PSX_COUNTER_CAP, detail.c_str(), "PSX_COUNTER_CAP");
    }
    return -1;
  }
  n.names[n.count] = name;
  return n.count++;
}

extern "C" void psx_counter_add(const char *name, uint64_t amount) {
  if (!name || !name[0]) return;
  psx_counter_add_slot(psx_counter_slot(name), amount);
}

extern "C" int psx_counter_count(void) {
  CounterNames &n = names();
  std::lock_guard<std::mutex> g(n.lock);
  return n.count;
}

extern "C" const char *psx_counter_name(int slot) {
  CounterNames &n = names();
  std::lock_guard<std::mutex> g(n.lock);
  if (slot < 0 || slot >= n.count) return nullptr;
  // Points into the table's own string, so it holds only until psx_counter_reset_all.
  return n.names[slot].c_str();
}

extern "C" uint64_t psx_counter_value(const char *name) {
  if (!name) return 0;
  CounterNames &n = names();
  std::lock_guard<std::mutex> g(n.lock);
  for (int i = 0; i < n.count; ++i)
    if (n.names[i] == name) return g_psx_counters.slots[i];
  return 0;
}

extern "C" uint64_t psx_counter_overflow_total(void) { return g_psx_counters.overflow; }

// Slots kept by callers from before a reset no longer belong to their names and must be looked up
// again.
extern "C" void psx_counter_reset_all(void) {
  CounterNames &n = names();
  std::lock_guard<std::mutex> g(n.lock);
  for (auto &s : n.names) s.clear();
  n.count = 0;
  n.full_reported = false;
  std::memset(&g_psx_counters, 0, sizeof g_psx_counters);
}

extern "C" void psx_log_table_full(const char *table, int capacity, const char *detail,
                                   const char *constant) {
  psx_log("*** %s FULL (%d): %s. Raise %s.\n", table, capacity, detail, constant);
}
