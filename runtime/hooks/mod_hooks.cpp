// runtime/hooks/mod_hooks.cpp — the registered hooks of the mod runtime
// (psx_mod_runtime.h).
#include "runtime/include/psx_mod_runtime.h"

#include <cstring>

#include "runtime/hooks/hook_table.h"

using qv::hooks::hook_take;

namespace {
int save_empty(ModFunctionEntryContext *ctx) {
  if (ctx) std::memset(ctx, 0, sizeof *ctx);
  return 0;
}
void restore_nothing(const ModFunctionEntryContext *) {}
void nothing() {}
int not_replaced(CPUState *, uint32_t) { return 0; }
int32_t none() { return 0; }
void count_nothing(const char *, uint32_t) {}
void no_instruction_hook(CPUState *, uint32_t, uint32_t) {}
uint32_t address_as_is(const CPUState *, uint32_t, uint32_t, uint32_t ea) { return ea; }

constexpr PsxModHooks kNeutral = {
    .mod_runtime_function_entry_context_save = save_empty,
    .mod_runtime_function_entry_context_restore = restore_nothing,
    .mod_runtime_on_vblank = nothing,
    .psx_mod_counter_add = count_nothing,
    .psx_mod_dispatch_guest_function = not_replaced,
    .psx_mod_function_entry_active = none,
    .psx_mod_host_output_scope = none,
    .mod_runtime_function_entry = not_replaced,
    .mod_runtime_instruction = no_instruction_hook,
    .mod_runtime_memory_address = address_as_is,
};
}  // namespace

extern "C" {
PsxModHooks g_psx_mod_hooks = kNeutral;

void psx_mod_hooks_register(const PsxModHooks *hooks) {
  const PsxModHooks h = hooks ? *hooks : PsxModHooks{};
#define QV_TAKE(entry) hook_take(g_psx_mod_hooks.entry, h.entry, kNeutral.entry)
  QV_TAKE(mod_runtime_function_entry_context_save);
  QV_TAKE(mod_runtime_function_entry_context_restore);
  QV_TAKE(mod_runtime_on_vblank);
  QV_TAKE(psx_mod_counter_add);
  QV_TAKE(psx_mod_dispatch_guest_function);
  QV_TAKE(psx_mod_function_entry_active);
  QV_TAKE(psx_mod_host_output_scope);
  QV_TAKE(mod_runtime_function_entry);
  QV_TAKE(mod_runtime_instruction);
  QV_TAKE(mod_runtime_memory_address);
#undef QV_TAKE
}

int psx_mod_function_entry(CPUState *cpu, uint32_t func_addr) {
  return g_psx_mod_hooks.mod_runtime_function_entry(cpu, func_addr);
}
void psx_mod_instruction(CPUState *cpu, uint32_t pc, uint32_t insn) {
  g_psx_mod_hooks.mod_runtime_instruction(cpu, pc, insn);
}
uint32_t psx_mod_memory_address(const CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t ea) {
  return g_psx_mod_hooks.mod_runtime_memory_address(cpu, pc, insn, ea);
}
}
