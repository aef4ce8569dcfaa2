/* dyncode/interp/interp_ws.h — the widescreen engine's instruction sites as the
 * interpreter of changed RAM code meets them.
 *
 * Translated code was built with the engine's calls in place at the sites
 * game.toml names. The interpreter asks, before each instruction while any
 * site is configured (s_ws_sites.live of the engine), which site the
 * instruction is and lets the engine's answer replace its result. Beyond
 * the configured sites it recognises two kinds by itself from the guest
 * code around the pc: automatic cull compares (a compare against a cull
 * width inside a function that culls by screen position) and the two
 * additions that turn the camera's x into the first and last backdrop
 * column (kind 1 the low bound, kind 2 the high bound).
 *
 * Each recognition is cached per instruction address in 8,192 entries keyed
 * by the pc, the code generation of guest RAM (g_dirty_ram_code_gen) and
 * the instruction word; a change of the site tables forgets every answer.
 * Emulation thread only. */
#ifndef QV_DYNCODE_INTERP_WS_H
#define QV_DYNCODE_INTERP_WS_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

namespace qv::dyncode {

/* What replaces the instruction's own result. */
enum : uint32_t {
  kWsNone = 0,   /* the instruction as it is */
  kWsResult = 1, /* value is the destination register's result */
  kWsBranch = 2, /* value is the branch decision (1 taken) */
  kWsLoad = 3,   /* the loaded value goes through interp_ws_load */
  kWsStore = 4   /* value is stored in place of the register's */
};
struct WsOverride {
  uint32_t kind;
  uint32_t value;
};

/* Before the instruction at pc (word as executed) runs, with sites live: 1
 * with the override filled in when it is a site whose result changes. */
int interp_ws_site(const CPUState *cpu, uint32_t pc, uint32_t word, WsOverride *out);
/* The value a load at a kWsLoad site delivers. */
uint32_t interp_ws_load(uint32_t pc, uint32_t word, uint32_t value);
/* The backdrop substitution of an ADDI, ADDIU, ADDU or OR while the engine
 * adjusts backdrop columns: 1 with the result override (the engine's value
 * for the destination register) when pc is a recognised backdrop bound,
 * the event noted in the engine's ring; 0 when the instruction runs as it
 * is. The guest words the note and the bounds read are peeked, not read
 * through the CPU's read_word: during a shadow recording read_word would add
 * reads the native replay never makes, and the two traces would falsely
 * differ. */
int interp_ws_backdrop(const CPUState *cpu, uint32_t pc, uint32_t word, WsOverride *out);

/* The three site caches forgotten (tests). */
void interp_ws_reset(void);

}  // namespace qv::dyncode

extern "C" {

/* 1 when the function around pc culls by screen x (the engine's test over
 * the guest words around it); cached. */
int ws_cull_site(uint32_t pc);
/* The guest word the SXY cull detector reads: the RAM word of the address
 * for addresses up to 0x7FFFFF (mirrors folded by the RAM mask),
 * 0xFFFFFFFF above. */
uint32_t sxy_fold_word(uint32_t addr);

/* Backdrop bounds over a window of count guest words whose first word lies
 * at start: the kind of the instruction at addr (0 none, 1 low bound, 2
 * high bound) and its magnitude (the difference of the two bounds'
 * immediates). */
int psx_ws_backdrop_kind_at(const uint32_t *words, int count, uint32_t start, uint32_t addr, int16_t *magnitude);
/* The constant in register reg just before words[at], traced backwards at
 * most back instructions with the nesting budget depth (3 at the top; a
 * budget of 1 fails): 1 with *value, or 0. */
int psx_ws_bd_constant(const uint32_t *words, int count, int at, uint32_t reg, int back, int depth, uint32_t *value);
/* 1 when register reg just before words[at] was derived, in at most eight
 * steps, from the camera's x half-word loaded from 0x1F800176. */
int psx_ws_bd_camera(const uint32_t *words, int count, int at, uint32_t reg);

}

#endif
