/* mods/runtime/runtime_events.h — what the mod runtime does while the game
 * runs, as the frontend drives it: the plan's main-executable writes at the
 * game's entry and again after a savestate load, the disc patches' start,
 * and the host's answer to which disc is mounted. Its vblank callback and
 * disc request poll are declared with the runtime's hooks (mods/mod_runtime.h).
 * Emulation thread only. */
#ifndef QV_MODS_RUNTIME_RUNTIME_EVENTS_H
#define QV_MODS_RUNTIME_RUNTIME_EVENTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef const char *(*ModMountedDiscPathFn)(void);
typedef int (*ModMountedDiscIndexFn)(void);

/* For every dispatched guest address (through the function trace): at the
 * game's entry the plan's main-executable writes are checked and applied. */
void mod_runtime_on_dispatch(uint32_t address);

/* After a savestate load: re-checks guards, re-applies writes and tells the
 * plugins; nothing without mods. */
void mod_runtime_on_savestate_loaded(void);

void mod_runtime_enable_disc_patches(void);
void mod_runtime_set_mounted_disc_resolver(ModMountedDiscPathFn path, ModMountedDiscIndexFn index);

#ifdef __cplusplus
}
#endif
#endif
