// runtime/hooks/hook_table.h — registering a table of hooks from a higher layer:
// an entry the registrant leaves null keeps its neutral answer, so every
// entry of a registered table stays callable.
//
// runtime/hooks/ holds those tables with their neutral entries, the run-mode
// flags and the known BIOS images: a library of its own (qv_runtime_hooks)
// that the GPU, the GTE and the layers above link without the core, and that
// calls nothing of the core.
#ifndef QV_RUNTIME_HOOK_TABLE_H
#define QV_RUNTIME_HOOK_TABLE_H

#include "runtime/include/qv_assert.h"

namespace qv::hooks {

template <typename Fn>
void hook_take(Fn &slot, Fn hook, Fn neutral) {
  slot = hook ? hook : neutral;
  QV_ASSERT(slot);  // the neutral table names every entry
}

}  // namespace qv::hooks

#endif
