/* runtime/include/psx_ws_sites.h — the widescreen engine's instruction sites
 * as the interpreter of changed RAM code meets them.
 *
 * At the instruction addresses game.toml names, the widescreen engine (GPU)
 * replaces an instruction's result by a widened one. Translated code was
 * built with the calls in place; the interpreter asks the engine per
 * instruction through this table instead, which the engine publishes only
 * while it holds sites (null otherwise: the interpreter asks nothing). The
 * pointer is the execution core's (runtime/run_flags.cpp). */
#ifndef PSX_WS_SITES_H
#define PSX_WS_SITES_H

#include <stdint.h>

#include "psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What replaces the instruction's own result. */
enum {
  PSX_WS_NONE = 0,   /* the instruction as it is */
  PSX_WS_RESULT = 1, /* value is the destination register's result */
  PSX_WS_BRANCH = 2, /* value is the branch decision (1 taken) */
  PSX_WS_LOAD = 3,   /* the loaded value goes through load () */
  PSX_WS_STORE = 4   /* value is stored in place of the register's */
};
typedef struct PsxWsOverride {
  uint32_t kind;
  uint32_t value;
} PsxWsOverride;

typedef struct PsxWsInterpHooks {
  /* Before the instruction at pc (word as executed) runs: 1 with the
   * override filled in when it is a site whose result changes. */
  int (*site)(const CPUState *cpu, uint32_t pc, uint32_t word, PsxWsOverride *out);
  /* The value a load at a PSX_WS_LOAD site delivers. */
  uint32_t (*load)(uint32_t pc, uint32_t word, uint32_t value);
} PsxWsInterpHooks;

extern const PsxWsInterpHooks *g_psx_ws_interp;

/* The engine's hooks at the sites of separately compiled code (shard
 * libraries and BIOS modules reach them through the shard loader's callback
 * table), in the order of their slots 12-15, 34, 36-41, 44, 47-49. The GPU
 * publishes them when it initialises; null before. */
#define PSX_WS_SHARD_HOOKS 15
extern void *const *g_psx_ws_shard_hooks;

#ifdef __cplusplus
}
#endif
#endif
