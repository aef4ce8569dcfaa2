// gte/pgxp_session.cpp — arming precision geometry for a game session: the
// player's options, four environment switches (each, when set, wins over
// the option) and a mod's request decide geometry correction, perspective
// texturing, CPU mode and culling, and configure the shadow. Whether the
// shadow runs follows from those switches (gpu_pgxp_rederive_enable).
//
// The environment comes through the switch store, which reads a variable
// once per process; the program never changes its environment, so every
// arming sees what the first did.
#include "gte/pgxp_session.h"

#include "diag/switches.h"
#include "gpu/gpu_precision.h"
#include "gte/gte.h"
#include "gte/pgxp.h"

namespace {

// -1 unset; 1 set, non-empty and not beginning with '0'; else 0.
int32_t env_tristate(const char *name) {
  const char *v = psx_env_value(name);
  return v ? psx_switch_parse(v, PSX_SWITCH_SET_NOT_ZERO) : -1;
}

int32_t decide(int32_t env, int32_t otherwise) { return env >= 0 ? env : (otherwise ? 1 : 0); }

}  // namespace

extern "C" PgxpSessionResult *psx_pgxp_session_arm(PgxpSessionResult *result, const PgxpSessionOptions *options,
                                                   PgxpSessionReport *report) {
  const PgxpSessionOptions none{};
  const PgxpSessionOptions &o = options ? *options : none;
  const int32_t eg = env_tristate("PSX_GEOMETRY_CORRECTION");
  const int32_t ep = env_tristate("PSX_PERSPECTIVE_TEXTURING");
  const int32_t ec = env_tristate("PSX_PGXP_CPU_MODE");
  const int32_t ek = env_tristate("PSX_PGXP_CULLING");
  int cpu_wish = 0, cull_wish = 0;
  const int32_t m = pgxp_mod_request_take(&cpu_wish, &cull_wish) ? 1 : 0;  // consumed by every arming
  const int32_t mc = cpu_wish ? 1 : 0, mk = cull_wish ? 1 : 0;
  const bool mod_only = o.mod_only != 0;
  PgxpSessionResult r{};
  r.geometry_correction = decide(eg, mod_only ? m : (o.geometry_correction || m));
  r.perspective_texturing = decide(ep, mod_only ? m : (o.perspective_texturing || m));
  r.cpu_mode = decide(ec, mod_only ? (m && mc) : (o.cpu_mode || (m && mc)));
  r.culling = o.netplay || !r.geometry_correction ? 0 : decide(ek, m && mk);
  if (result) *result = r;
  // Without a tolerance of the player's the distance test is off.
  pgxp_set_tolerance(o.tolerance_set ? o.tolerance : -1.0f);
  pgxp_set_position_fallback(o.position_fallback_set ? o.position_fallback : 0);
  pgxp_set_preserve_projection(o.preserve_projection);
  pgxp_set_culling(r.culling);
  gte_geometry_correction_set(r.geometry_correction);
  gpu_texture_correction_set(r.perspective_texturing);
  pgxp_set_cpu_mode(r.cpu_mode);
  if (report) {
    *report = PgxpSessionReport{o.geometry_correction ? 1 : 0,
                                o.perspective_texturing ? 1 : 0,
                                o.cpu_mode ? 1 : 0,
                                eg,
                                ep,
                                ec,
                                ek,
                                m,
                                mc,
                                mk,
                                mod_only ? 1 : 0,
                                o.netplay ? 1 : 0};
  }
  return result;
}

extern "C" void psx_pgxp_session_reset(void) { pgxp_mod_request(0, 0, 0); }
