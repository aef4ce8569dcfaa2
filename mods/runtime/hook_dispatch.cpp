// mods/runtime/hook_dispatch.cpp — the dispatchers that translated code, the
// dispatcher of the console core and the interpreter of rewritten RAM code
// call at hook sites, and the plugin context they give each hook.
//
// Hot path: callers test the published counts first, and each dispatcher
// tests its own count again, so a program without hooks pays one test per
// site. Lookup is a bisection over a flat sorted vector; nothing here
// allocates, logs or locks, and the host-output copy of the CPU state lives
// on the stack. Emulation thread only.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mods/mod_runtime.h"
#include "mods/runtime/hook_tables.h"
#include "mods/runtime/machine_services.h"
#include "mods/runtime/psx_mod_api.h"
#include "runtime/include/qv_assert.h"

namespace QuorvalenV4 {
namespace {

constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr uint32_t kHighestGuestAddress = 0xBFFFFFFFu;
constexpr int kRegRa = 31;

template <typename Record>
std::pair<const Record *, const Record *> run_at(const std::vector<Record> &table, uint32_t address) {
  const uint32_t physical = address & kPhysicalMask;
  const Record *first = std::lower_bound(table.data(), table.data() + table.size(), physical,
                                         [](const Record &r, uint32_t a) { return r.address < a; });
  const Record *last = first;
  const Record *end = table.data() + table.size();
  while (last != end && last->address == physical) ++last;
  return {first, last};
}

// Own-view netplay outside a local-view pass: plugins act only on the
// host's output, never on the shared machine.
bool outside_local_view() { return runtime_state().netplay_own_view && !mod_machine().local_view_scope(); }

// Counts one running function entry hook for as long as it runs.
struct DepthCount {
  int &depth;
  explicit DepthCount(int &d) : depth(d) { ++depth; }
  ~DepthCount() { --depth; }
  DepthCount(const DepthCount &) = delete;
  DepthCount &operator=(const DepthCount &) = delete;
};

int end_function(CPUState *cpu) {
  cpu->pc = cpu->gpr[kRegRa];
  return 1;
}

// Side-effect-free reads for host-output hooks: the aligned word through the
// memory peek, shifted; 0 when the peek fails.
uint32_t ho_peek_word(uint32_t address) {
  uint32_t word = 0;
  return mod_machine().peek_word(address & ~3u, &word) ? word : 0;
}
uint32_t ho_peek_half(uint32_t address) { return (ho_peek_word(address) >> ((address & 2u) * 8)) & 0xFFFFu; }
uint32_t ho_peek_byte(uint32_t address) { return (ho_peek_word(address) >> ((address & 3u) * 8)) & 0xFFu; }
void ho_drop_word(uint32_t, uint32_t) {}
void ho_drop_half(uint32_t, uint32_t) {}
void ho_drop_byte(uint32_t, uint32_t) {}

// The game may have replaced the code since the hook was written for it.
bool code_unchanged(uint32_t address, uint32_t word) {
  const uint32_t in_memory = psx_mod_host_output_scope() ? ho_peek_word(address) : mod_machine().read_word(address);
  return in_memory == word;
}

// Each host_output plugin's entry hook sees a copy of the CPU state whose
// reads peek and whose writes vanish; filters and the finish flag do not
// count, so the guest never sees these hooks.
void run_host_output_hooks(CPUState *cpu, uint32_t address) {
  HookTables &t = g_hook_tables;
  const auto [first, last] = run_at(t.function_entry_hooks, address);
  for (const ActiveFunctionEntryHook *h = first; h != last; ++h) {
    if (!h->plugin || !h->plugin->netplay_host_output || !h->entry) continue;
    CPUState copy = *cpu;
    copy.read_word = ho_peek_word;
    copy.read_half = ho_peek_half;
    copy.read_byte = ho_peek_byte;
    copy.write_word = ho_drop_word;
    copy.write_half = ho_drop_half;
    copy.write_byte = ho_drop_byte;
    DepthCount depth(t.host_output_depth);
    PluginCall call(h->plugin, &copy);
    h->entry(&copy, address);
  }
}

bool offline_probe_enabled() {
  static const bool enabled = [] {
    const char *v = std::getenv("PSX_GAME_FILTER_OFFLINE_PROBE");
    return v && std::strcmp(v, "1") == 0;
  }();
  return enabled;
}

// The title's netplay hooks; offline only when the probe asks for them.
int game_netplay_function_entry(CPUState *cpu, uint32_t address) {
  const std::vector<ActiveFunctionEntryHook> &table = g_hook_tables.game_netplay_entry_hooks;
  if (table.empty()) return 0;
  if (!mod_machine().netplay_active() && !offline_probe_enabled()) return 0;
  const auto [first, last] = run_at(table, address);
  for (const ActiveFunctionEntryHook *h = first; h != last; ++h) {
    if (h->entry) h->entry(cpu, address);
    if (h->filter && h->filter(cpu, address)) return end_function(cpu);
  }
  return 0;
}

}  // namespace
}  // namespace QuorvalenV4

using namespace QuorvalenV4;

extern "C" {

int mod_runtime_function_entry(CPUState *cpu, uint32_t address) {
  if (g_psx_mod_function_entry_hooks == 0 || !cpu) return 0;
  if (outside_local_view()) {
    run_host_output_hooks(cpu, address);
    return game_netplay_function_entry(cpu, address);
  }
  HookTables &t = g_hook_tables;
  RuntimeMods &s = runtime_state();
  const auto [first, last] = run_at(t.function_entry_hooks, address);
  for (const ActiveFunctionEntryHook *h = first; h != last; ++h) {
    PluginCall call(h->plugin, cpu);
    DepthCount depth(t.function_entry_depth);
    if (h->entry) h->entry(cpu, address);
    if (s.finish_requested) return end_function(cpu);
    if (h->filter && h->filter(cpu, address)) return end_function(cpu);
  }
  return game_netplay_function_entry(cpu, address);
}

int psx_mod_dispatch_guest_function(CPUState *cpu, uint32_t address) {
  if (g_psx_mod_guest_functions == 0 || !cpu || address > kHighestGuestAddress) return 0;
  if (outside_local_view()) return 0;
  const auto [first, last] = run_at(g_hook_tables.guest_functions, address);
  if (first == last) return 0;
  {
    PluginCall call(first->plugin, cpu);
    first->entry(cpu, address);
  }
  return end_function(cpu);
}

void mod_runtime_instruction(CPUState *cpu, uint32_t address, uint32_t word) {
  if (g_psx_mod_instruction_hooks == 0 || !cpu || address > kHighestGuestAddress) return;
  if (outside_local_view()) return;
  const auto [first, last] = run_at(g_hook_tables.instruction_hooks, address);
  for (const ActiveInstructionHook *h = first; h != last; ++h) {
    if (!h->instruction || h->word != word || !code_unchanged(address, word)) continue;
    PluginCall call(h->plugin, nullptr);
    const uint32_t pc = cpu->pc;
    h->instruction(cpu, address);
    // A hook that moves pc would leave translated code at a place it cannot
    // resume from; the in-build plugins never do.
    QV_ASSERT(cpu->pc == pc);
    cpu->gpr[0] = 0;
  }
}

uint32_t mod_runtime_memory_address(const CPUState *cpu, uint32_t address, uint32_t word, uint32_t effective_address) {
  if (g_psx_mod_instruction_hooks == 0 || !cpu || address > kHighestGuestAddress) return effective_address;
  if (outside_local_view()) return effective_address;
  uint32_t current = effective_address;
  const auto [first, last] = run_at(g_hook_tables.instruction_hooks, address);
  for (const ActiveInstructionHook *h = first; h != last; ++h) {
    if (!h->memory_address || h->word != word || !code_unchanged(address, word)) continue;
    PluginCall call(h->plugin, nullptr);
    const uint32_t returned = h->memory_address(cpu, address, word, current);
    if (((returned ^ current) & 3u) != 0)
      psx_mod_counter_add("mod.memory_address.bad_alignment", 1);
    else
      current = returned;
  }
  return current;
}

int psx_mod_finish_function(CPUState *cpu) {
  const RuntimeMods &s = runtime_state();
  if (psx_mod_host_output_scope() || !cpu || cpu != s.current_cpu || !s.current_plugin) return 0;
  runtime_state().finish_requested = 1;
  return 1;
}

int32_t psx_mod_function_entry_active(void) {
  return g_hook_tables.function_entry_depth != 0 || mod_machine().override_active() ? 1 : 0;
}

int32_t psx_mod_host_output_scope(void) {
  return g_hook_tables.host_output_depth > 0 && runtime_state().netplay_own_view ? 1 : 0;
}

int mod_runtime_function_entry_context_save(ModFunctionEntryContext *ctx) {
  const RuntimeMods &s = runtime_state();
  ctx->depth = g_hook_tables.function_entry_depth;
  ctx->plugin = const_cast<ModResolution::Plugin *>(s.current_plugin);
  ctx->cpu = s.current_cpu;
  ctx->finish = s.finish_requested ? 1 : 0;
  return ctx->finish;
}

void mod_runtime_function_entry_context_restore(const ModFunctionEntryContext *ctx) {
  RuntimeMods &s = runtime_state();
  g_hook_tables.function_entry_depth = ctx->depth;
  s.current_plugin = static_cast<const ModResolution::Plugin *>(ctx->plugin);
  s.current_cpu = ctx->cpu;
  s.finish_requested = ctx->finish ? 1 : 0;
}

}  // extern "C"
