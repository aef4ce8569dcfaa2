/* gte/pgxp_session.h — arming precision geometry (PGXP) for a game session.
 *
 * The frontend hands its video options to psx_pgxp_session_arm at boot; the
 * result holds the effective switches. Compiles as C11 and as C++. */
#ifndef QV_GTE_PGXP_SESSION_H
#define QV_GTE_PGXP_SESSION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The player's options, filled by the frontend from its video settings. */
typedef struct PgxpSessionOptions {
  int32_t geometry_correction;
  int32_t perspective_texturing;
  int32_t cpu_mode;
  float tolerance;
  int32_t position_fallback;
  int32_t tolerance_set;         /* the player set a tolerance */
  int32_t position_fallback_set; /* the player set position fallback */
  int32_t preserve_projection;
  int32_t mod_only;              /* precision geometry only when a mod asks for it */
  int32_t netplay;               /* netplay was requested on the command line */
} PgxpSessionOptions;

/* The effective switches, each 0 or 1. */
typedef struct PgxpSessionResult {
  int32_t geometry_correction;
  int32_t perspective_texturing;
  int32_t cpu_mode;
  int32_t culling;
} PgxpSessionResult;

/* What went into the decision: the options as 0/1, the environment
 * tri-states (-1 unset, 0 off, 1 on), the mod request taken, and the mod-only
 * and netplay flags. */
typedef struct PgxpSessionReport {
  int32_t geometry_correction;
  int32_t perspective_texturing;
  int32_t cpu_mode;
  int32_t env_geometry_correction;   /* PSX_GEOMETRY_CORRECTION */
  int32_t env_perspective_texturing; /* PSX_PERSPECTIVE_TEXTURING */
  int32_t env_cpu_mode;              /* PSX_PGXP_CPU_MODE */
  int32_t env_culling;               /* PSX_PGXP_CULLING */
  int32_t mod_requested;
  int32_t mod_cpu_mode;
  int32_t mod_culling;
  int32_t mod_only;
  int32_t netplay;
} PgxpSessionReport;

/* Decides the session's switches from the options, the environment and a
 * mod's request; report may be null. Returns result. */
PgxpSessionResult *psx_pgxp_session_arm(PgxpSessionResult *result, const PgxpSessionOptions *options,
                                        PgxpSessionReport *report);
/* Forgets a mod's precision-geometry request when a session ends. */
void psx_pgxp_session_reset(void);

#ifdef __cplusplus
}
#endif
#endif
