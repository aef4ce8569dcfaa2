// gte/pgxp_session.cpp — arming precision geometry for a game session.
//
// Least form: the decision is made as it will be (an environment switch,
// when set, wins over the player's option), but no plugin can ask for
// precision geometry yet, so the mod request is always empty, and the
// precision shadow it would configure is not kept (pgxp.cpp), so the
// result is only reported back.
#include "gte/pgxp_session.h"

#include "diag/switches.h"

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
  const int32_t m = 0, mc = 0, mk = 0;  // no mod request can exist yet
  const bool mod_only = o.mod_only != 0;
  PgxpSessionResult r{};
  r.geometry_correction = decide(eg, mod_only ? m : (o.geometry_correction || m));
  r.perspective_texturing = decide(ep, mod_only ? m : (o.perspective_texturing || m));
  r.cpu_mode = decide(ec, mod_only ? (m && mc) : (o.cpu_mode || (m && mc)));
  r.culling = o.netplay || !r.geometry_correction ? 0 : decide(ek, m && mk);
  if (result) *result = r;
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

extern "C" void psx_pgxp_session_reset(void) {}
