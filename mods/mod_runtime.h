/* mods/mod_runtime.h — what the console core sees of this module is declared
 * with the core, in runtime/include/psx_mod_runtime.h; this name is kept for
 * the callers above the core, and declares the hook flags the interpreter
 * reads (dyncode/). */
#ifndef QV_MODS_MOD_RUNTIME_H
#define QV_MODS_MOD_RUNTIME_H

#include "runtime/include/psx_mod_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

extern int g_psx_mod_function_entry_hooks; /* non-zero while function-entry hooks are registered */
extern int g_psx_mod_instruction_hooks;    /* non-zero while instruction hooks are registered */

#ifdef __cplusplus
}
#endif
#endif
