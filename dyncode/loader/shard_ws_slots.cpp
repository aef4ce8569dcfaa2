// dyncode/loader/shard_ws_slots.cpp — the widescreen engine's hooks in the shard
// callback table, filled from what the GPU publishes.
#include "dyncode/loader/shard_ws_slots.h"

#include "dyncode/loader/overlay_loader.h"
#include "runtime/include/psx_ws_sites.h"

namespace qv::dyncode::loader {

namespace {

// Table slot of each published hook, in the order the GPU publishes them.
constexpr int kWsSlots[PSX_WS_SHARD_HOOKS] = {12, 13, 14, 15, 34, 36, 37, 38, 39, 40, 41, 44, 47, 48, 49};

// The GPU publishes from the emulation thread while the start-up worker
// may be filling the table.
void *const *published() { return __atomic_load_n(&g_psx_ws_shard_hooks, __ATOMIC_ACQUIRE); }

}  // namespace

void fill_ws_slots(void **table) {
  void *const *ws = published();
  for (int i = 0; i < PSX_WS_SHARD_HOOKS; ++i) table[kWsSlots[i]] = ws ? ws[i] : nullptr;
}

void refresh_ws_slots(void) {
  if (__builtin_expect(s_callbacks[kWsSlots[0]] != nullptr, 1)) return;
  if (published()) fill_ws_slots(s_callbacks);
}

}  // namespace qv::dyncode::loader
