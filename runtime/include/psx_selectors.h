/* runtime/include/psx_selectors.h — draw-distance clamps and immediate
 * selectors: constants of the game's code that mods change without rewriting
 * it, at instruction sites the game configuration lists.
 *
 * Clamp sites: before the instruction at a site runs, a register it reads is
 * lowered to a maximum (only the MIPS interpreter applies them). Immediate
 * sites: an I-type instruction whose 16-bit immediate may be replaced by one
 * of up to 15 alternatives; sites form up to 64 groups and a mod picks one
 * variant per group (0 = the instruction unchanged). Translated code at these
 * sites switches on psx_mod_immediate_select; the interpreter patches the
 * fetched word with psx_mod_immediate_patch.
 *
 * Site tables are installed once per process; selectors and the clamp request
 * live for one boot. Main thread only. Compiles as C11 and C++. */
#ifndef PSX_SELECTORS_H
#define PSX_SELECTORS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_DRAW_DISTANCE_MAX_SITES 256
#define PSX_MOD_IMMEDIATE_MAX_SITES 4096
#define PSX_MOD_IMMEDIATE_GROUPS 64
#define PSX_MOD_IMMEDIATE_MAX_VALUES 15

/* One [[draw_distance.clamp]] site; the installed table keeps this layout
 * with the address reduced to physical. */
typedef struct PsxDrawDistanceClampSite {
  uint32_t address;
  uint32_t expected; /* instruction word */
  uint32_t reg;      /* 1..31 */
  int32_t max;
} PsxDrawDistanceClampSite;

/* One [[mod_immediate.sites]] site (48 bytes); value i + 1 is variant i + 1.
 * Only the first 15 values are used; the 16th slot pads the record. */
typedef struct PsxModImmediateSite {
  uint32_t address;
  uint32_t expected;    /* an I-type ALU, load or store instruction */
  uint32_t group;       /* 0..63 */
  uint32_t value_count; /* 1..15 */
  uint16_t values[16];
} PsxModImmediateSite;

/* ---- Draw-distance clamps ---- */
extern int g_psx_draw_distance_clamp_live; /* asked for and at least one site installed */

int psx_draw_distance_set_clamp_sites(const PsxDrawDistanceClampSite *sites, int count);
int psx_draw_distance_clamp_site_count(void);
/* The site at address (physically) whose expected word is insn, or null. */
const PsxDrawDistanceClampSite *psx_draw_distance_clamp_find(uint32_t address, uint32_t insn);
/* The mod API switch; answers whether any site is installed. */
int psx_mod_set_draw_distance_clamp(int on);
int psx_mod_draw_distance_clamp_enabled(void);

/* ---- Immediate selectors ---- */
extern int g_psx_mod_immediate_live; /* some selector is nonzero and a site is installed */

int psx_mod_immediate_set_sites(const PsxModImmediateSite *sites, int count);
int psx_mod_immediate_site_count(void);
/* psx_mod_immediate_select (group) is declared in psx_runtime.h. */
uint32_t psx_mod_immediate_selector(uint32_t group);
uint32_t psx_mod_immediate_patch(uint32_t address, uint32_t insn);
/* 1 when stored and a site is installed; 0 refused (bad group or variant,
 * outside activation, or a nonzero variant in an online session). */
int psx_mod_set_immediate_selector(uint32_t group, uint32_t variant);
void psx_mod_immediate_reset(void);
int psx_mod_immediate_begin_session(int online);
void psx_mod_immediate_begin_activation(void);
void psx_mod_immediate_end_activation(void);
/* 0 once a mod tried to select a variant in an online session. */
int psx_mod_immediate_session_valid(void);

#ifdef __cplusplus
}
#endif
#endif
