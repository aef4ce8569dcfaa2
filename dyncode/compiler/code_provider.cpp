// dyncode/compiler/code_provider.cpp — the code provider and the compiler tier.
#include "dyncode/compiler/code_provider.h"

#include <cstdio>
#include <cstring>

#include "diag/switches.h"
#include "dyncode/compiler/autocompile.h"

namespace {

const CodeProvider kGccProvider = {"gcc", autocompile_configured, autocompile_request, autocompile_busy,
                                   autocompile_poll_main};

struct ProviderState {
  int tier = 0;
  int initialised = 0;
  char last_msg[128] = "";
};
ProviderState s;

bool is(const char *a, const char *b) { return a && std::strcmp(a, b) == 0; }

int automatic(int gcc_available) { return gcc_available ? OVERLAY_TIER_GCC : OVERLAY_TIER_TCC; }

}  // namespace

extern "C" {

const CodeProvider *code_provider_active(void) { return &kGccProvider; }

int overlay_backend_resolve(const char *wanted, int gcc_available) {
  const char *o = psx_env_value("PSX_OVERLAY_BACKEND");
  // An override naming a tier takes the place of the wanted name.
  if (o && (is(o, "gcc") || is(o, "tcc") || is(o, "auto-no-gcc") || is(o, "auto"))) wanted = o;
  int tier;
  if (is(wanted, "gcc")) tier = OVERLAY_TIER_GCC;
  else if (is(wanted, "tcc") || is(wanted, "auto-no-gcc")) tier = OVERLAY_TIER_TCC;
  else tier = automatic(gcc_available);
  s.tier = tier;
  std::snprintf(s.last_msg, sizeof s.last_msg, "backend resolved: want=%.40s effective=%s (gcc_toolchain=%d)",
                wanted && *wanted ? wanted : "auto", overlay_backend_name(tier), gcc_available ? 1 : 0);
  return tier;
}

const char *overlay_backend_name(int tier) {
  switch (tier) {
    case OVERLAY_TIER_GCC: return "gcc";
    case OVERLAY_TIER_TCC: return "tcc";
    case OVERLAY_TIER_AUTO_NO_GCC: return "auto-no-gcc";
    default: return "auto";
  }
}

int overlay_backend_active(void) { return s.tier; }
const char *overlay_backend_last_msg(void) { return s.last_msg; }

void code_provider_init(const char *wanted, int gcc_available) {
  overlay_backend_resolve(wanted, gcc_available);
  s.initialised = 1;
}

int code_provider_initialised(void) { return s.initialised; }
void code_provider_reset_for_tests(void) { s = ProviderState{}; }

}  // extern "C"
