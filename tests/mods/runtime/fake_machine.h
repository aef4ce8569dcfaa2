// tests/mods/runtime/fake_machine.h — a machine for the mod runtime's tests:
// 2 MiB of guest RAM with the console's segment mirrors, an override table
// that refuses a taken physical address with code 3, and a log of the
// session services activation resets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mods/runtime/guest_machine.h"
#include "mods/runtime/machine_services.h"

namespace mod_test {

struct FakeOverride {
  std::string name;
  uint32_t address;
  ModOverrideFn fn;
  std::vector<uint32_t> guard;
  int32_t cycle_charge;
  ModOverrideWrapper wrapper;
  void *context;
};

struct FakeMachine {
  std::vector<uint8_t> ram = std::vector<uint8_t>(2 * 1024 * 1024);
  std::vector<FakeOverride> overrides;
  std::vector<std::string> calls;  // session services and override-table operations, in order
  uint64_t reads = 0;              // bus reads (peeks not counted)
  // Host writes ("b", "h" or "w", the hex address) and the SPU and GPU port
  // writes ("spu", "gp0", "gp1", "src", "dma" and the hex value), in order.
  std::vector<std::string> writes;
  // The guest call the fake dispatcher runs: it sets v0 to this, scribbles
  // over the other registers and runs this many cycles.
  uint32_t call_result = 0;
  uint64_t call_cycles = 0;
  // Each guest call as "target ra: a0 a1 a2 a3" in hexadecimal, in order,
  // and what the called function does to RAM (nothing when empty).
  std::vector<std::string> guest_calls;
  std::function<void(uint32_t target)> guest_function;
  uint64_t cycle_count = 1000;
  bool window_breaks = false;  // an uncharged window keeps its cycles
  int host_call_depth = 0;
  uint32_t spu_control = 0xC00F;
  int game_started = 0;
  int netplay_active = 0;
  int local_view = 0;
  int immediate_live = 0;
  uint32_t immediate_values[64] = {};
  // The host's HUD hook as last set (null: none).
  ModHudDrawFn hud = nullptr;
  void *hud_context = nullptr;
  // The texture session: a configure call records its folder and fails with
  // this text when it is not empty.
  std::string hd_texture_error;
  std::string hd_texture_folder;

  static uint32_t offset(uint32_t address) { return address & 0x1FFFFCu; }
  uint32_t word(uint32_t address) const;
  void set_word(uint32_t address, uint32_t value);
  // Runs an override as the core would: guard words first, then the wrapper;
  // -1 when nothing is armed at the address, 0 guest function runs, 1 handled.
  int call_override(CPUState *cpu, uint32_t address);
};

// Installs a fresh machine as the mod runtime's two service tables; uninstalls it
// (back to no services) when destroyed.
class ScopedFakeMachine {
 public:
  ScopedFakeMachine();
  ~ScopedFakeMachine();
  FakeMachine &operator*() { return *machine_; }
  FakeMachine *operator->() { return machine_; }
  const FakeMachine *operator->() const { return machine_; }

 private:
  FakeMachine *machine_;
};

}  // namespace mod_test
