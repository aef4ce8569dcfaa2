// mods/runtime/machine_services.h — what the mod runtime uses of the machine
// and of its neighbours: guest memory, function overrides, the immediate
// selectors, the session services activation resets, and a few flags.
//
// The program registers one table at start-up (mod_machine_services_install in
// frontend/boot/mod_machine_services.cpp, called from quorvalen_main in
// frontend/boot/program_main.cpp)
// and tests register fakes; the runtime never links the console core itself.
// A null slot is a service this program does not have: a null reader reads 0,
// a null writer or reset does nothing, a null flag reads 0, and a missing
// override service refuses every override with code 2. Read on the emulation
// thread (and the commit thread before boot); set before either runs.
#pragma once

#include <cstdint>

#include "runtime/include/psx_cpu_state.h"

extern "C" {

typedef int (*ModOverrideFn)(CPUState *cpu);
// The host's heads-up-display hook: called with the drawable's width and
// height in pixels and its context after each presented picture, on the
// presenting thread.
typedef void (*ModHudDrawFn)(int width, int height, void *context);
typedef int (*ModOverrideWrapper)(CPUState *cpu, ModOverrideFn fn, void *context);

struct ModMachineServices {
  // Guest memory: bus reads with a CPU read's side effects, the side-effect
  // free peek of a RAM or scratchpad word (1 and the word, else 0), host
  // writes, and the note that the host rewrote guest code.
  uint32_t (*read_byte)(uint32_t address);
  uint32_t (*read_half)(uint32_t address);
  uint32_t (*read_word)(uint32_t address);
  int (*peek_word)(uint32_t address, uint32_t *out);
  void (*host_write_byte)(uint32_t address, uint32_t value);
  void (*mark_executable_range)(uint32_t physical, uint32_t length);

  // Function overrides of the console core: 0 added, 1 table full, 2 bad
  // arguments, 3 the physical address is taken.
  int (*override_add_package_scoped)(const char *name, uint32_t address, ModOverrideFn fn, const uint32_t *guard_words,
                                     uint32_t guard_count, int32_t cycle_charge, ModOverrideWrapper wrapper,
                                     void *context);
  int (*override_reset_package_armed)(void);
  void (*override_install)(void);
  int (*override_active)(void);

  // Immediate selectors.
  void (*immediate_begin_activation)(void);
  void (*immediate_end_activation)(void);
  int (*immediate_live)(void);
  uint32_t (*immediate_select)(uint32_t slot);

  // The host's HUD hook, replaced (null: removed) once no draw of the old
  // one still runs. Activation removes it and installs the plan's plugins'
  // hooks through it.
  void (*set_hud_draw_callback)(ModHudDrawFn draw, void *context);

  // Session services plugins may have set, reset at every activation.
  void (*projection_reset_session)(void);
  void (*clear_native_scene_predicate)(void);
  void (*ram_reset_size_request)(void);
  void (*hd_textures_shutdown)(void);

  // Flags: the game proper has started, netplay runs, a local-view render
  // pass re-runs guest drawing.
  int (*game_started)(void);
  int (*netplay_active)(void);
  int (*local_view_scope)(void);
};

}  // extern "C"

namespace QuorvalenV4 {

// Null restores the table of no services.
void mod_runtime_set_machine_services(const ModMachineServices *services);

// The table in use, every slot set (read in line on the hook paths).
extern ModMachineServices g_mod_machine_services;
inline const ModMachineServices &mod_machine() { return g_mod_machine_services; }

}  // namespace QuorvalenV4
