/* diag/switch_values.h — PSX_* values read as numbers, through the cached
 * switch store (switches.h).
 *
 * Each returns 1 when the variable is set (even to an empty or malformed
 * text) and writes *value by its rule; 0 when unset, leaving *value alone. */
#ifndef QV_DIAG_SWITCH_VALUES_H
#define QV_DIAG_SWITCH_VALUES_H

#ifdef __cplusplus
extern "C" {
#endif

/* The usual switch rule: 1 for set, non-empty and not starting with '0'. */
int psx_env_flag(const char *name, int *value);
/* The leading decimal digits, as atoi reads them (none gives 0). */
int psx_env_decimal(const char *name, int *value);
/* The leading decimal number, as strtod reads it (none gives 0). */
int psx_env_real(const char *name, double *value);

/* The whole text (trailing blanks allowed) a finite decimal number without
 * range error; 0 otherwise, *out untouched. Pure. */
int psx_parse_real(const char *text, double *out);

#ifdef __cplusplus
}
#endif
#endif
