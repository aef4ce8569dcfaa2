/* runtime/include/psx_session.h — the session services above the console
 * core (savestates, rewind, the rollback self-check, netplay, the boot-state
 * capture) as a hook table. The frontend registers state/'s functions in it
 * while the program starts (register_services in
 * frontend/services/host_services.cpp, a static initialiser). The interrupt check polls
 * them at its safe points; the GPU and the GTE ask whether a netplay session
 * runs; the CD-ROM controller tells the savestate code which disc of the
 * roster is mounted and asks netplay whether to log its commands.
 *
 * Until a table is registered every hook answers as the service does when it
 * has nothing to do: no session, nothing to poll, nothing to recover. */
#ifndef PSX_SESSION_H
#define PSX_SESSION_H

#include <stdint.h>

#include "psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PsxSessionHooks {
  int32_t (*netplay_active)(void);
  void (*netplay_poll_snap)(CPUState *cpu, uint32_t pc);
  /* Non-zero with *out_pc set when rollback knows where to resume after the
   * guest's dispatch ended at pc 0. */
  int (*netplay_rb_recover_null_pc)(CPUState *cpu, uint32_t *out_pc);
  uint32_t (*netplay_rb_sticky_bb_pc)(void);
  int32_t (*selfcheck_enabled)(void);
  void (*selfcheck_poll)(CPUState *cpu, uint32_t pc);
  void (*savestate_poll)(CPUState *cpu, uint32_t pc);
  void (*rewind_poll)(CPUState *cpu, uint32_t pc);
  void (*boot_state_trigger_capture)(CPUState *cpu);
  /* Told the disc number after a successful roster select (0 for a
   * single-disc roster): the savestate code scopes its slot files by it. */
  void (*savestate_set_disc_scope)(int disc);
  /* The netplay CD bisect: whether the CD-ROM controller logs each command,
   * and the simulation tick and resimulation flag those lines carry. */
  int (*netplay_cd_bisect_active)(void);
  uint32_t (*netplay_sim_tick)(void);
  int (*netplay_is_resimulating)(void);
} PsxSessionHooks;

/* Registers hooks (copied); null entries, or a null table, answer neutrally. */
void psx_session_register(const PsxSessionHooks *hooks);

/* The registered table; every entry is callable. */
extern PsxSessionHooks g_psx_session;

#ifdef __cplusplus
}
#endif
#endif
