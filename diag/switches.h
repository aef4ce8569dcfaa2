/* diag/switches.h — PSX_* environment switches and values.
 *
 * Every variable is read from the environment once, on its first query, and
 * the answer is cached for the life of the process (the program never calls
 * setenv once threads run, so later changes are not seen by design).
 *
 * The usual rule: a switch is on when the variable is set, non-empty and does
 * not start with '0'. Two other rules exist for particular switches: "on
 * unless it starts with '0'" (unset counts as on) and "on only when it starts
 * with '1'". */
#ifndef QV_DIAG_SWITCHES_H
#define QV_DIAG_SWITCHES_H

#ifdef __cplusplus
extern "C" {
#endif

enum PsxSwitchRule {
  PSX_SWITCH_SET_NOT_ZERO = 0, /* on: set, non-empty, not starting with '0' */
  PSX_SWITCH_DEFAULT_ON = 1,   /* on unless the value starts with '0' */
  PSX_SWITCH_ONLY_ONE = 2      /* on only when the value starts with '1' */
};

/* The rule applied to a value (NULL: the variable is unset). Pure. */
int psx_switch_parse(const char *value, int rule);

/* Cached queries. */
int psx_switch(const char *name);                  /* usual rule */
int psx_switch_rule(const char *name, int rule);   /* chosen rule */
const char *psx_env_value(const char *name);       /* NULL when unset */
/* Decimal or 0x-hex integer; fallback when unset, empty or not a number. */
long long psx_env_int(const char *name, long long fallback);
/* psx_env_int held to [lo, hi] (lo <= hi): a value, or the fallback, outside
 * the bounds gives the nearer bound. */
long long psx_env_int_clamped(const char *name, long long fallback, long long lo, long long hi);

/* Forgets every cached answer (tests only). */
void psx_switch_cache_reset(void);

#ifdef __cplusplus
}
#endif
#endif
