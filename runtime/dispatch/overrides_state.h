// runtime/dispatch/overrides_state.h — the function overrides' record
// (overrides.cpp), whose address filter the dispatcher (dispatch.cpp) tests
// in line at every dispatch instead of calling the overrides' hook. One
// record, defined in overrides.cpp; func_override_clear resets it.
#ifndef QV_RUNTIME_DISPATCH_OVERRIDES_STATE_H
#define QV_RUNTIME_DISPATCH_OVERRIDES_STATE_H

#include <cstdint>

#include "runtime/include/psx_overrides.h"

namespace qv::overrides {

struct Entry {
  char name[PSX_FUNC_OVERRIDE_NAME];
  uint32_t address;  // physical, never 0
  PsxFuncOverrideFn fn;
  PsxFuncOverrideWrapper wrapper;
  void *context;
  uint64_t calls;
  uint64_t guard_mismatches;
  uint32_t guard[PSX_FUNC_OVERRIDE_GUARD_MAX];
  uint32_t guard_count;
  uint32_t package;
  int32_t cost;
};

struct OverridesState {
  Entry entries[PSX_FUNC_OVERRIDE_CAP];
  int count = 0;
  uint32_t running = 0;    // address of the override now running; 0 none
  uint32_t skip_once = 0;  // the overridden function dispatched from its own override
  // Bit (address / 4) % 64 of every entry's address: the hook runs at every
  // dispatch and almost every address has no override. The hook answers 0
  // and touches nothing for an address whose bit is clear.
  uint64_t present = 0;
};
extern OverridesState s_overrides;

}  // namespace qv::overrides

#endif
