// mods/runtime/runtime_least.cpp — the least forms of the mod runtime's
// parts not built yet: plan commit and installation, plugin activation, the
// savestate scope, the netplay commits and profile, the internal resolution
// request and savestate restore.
#include "mods/mod_services.h"
#include "mods/mod_session.h"

namespace QuorvalenV4 {

bool mod_runtime_commit(const std::filesystem::path &, std::string *error, bool) {
  if (error) error->clear();
  return true;
}
bool mod_runtime_commit_netplay(const std::filesystem::path &disc, std::string *error) {
  return mod_runtime_commit(disc, error);
}
bool mod_runtime_commit_for_netplay(const std::filesystem::path &disc, std::string *error) {
  return mod_runtime_commit(disc, error);
}
bool mod_runtime_commit_for_direct_netplay(const std::filesystem::path &disc, std::string *error) {
  return mod_runtime_commit(disc, error);
}
bool mod_runtime_commit_netplay_view(const std::filesystem::path &disc, std::string *error) {
  return mod_runtime_commit(disc, error);
}
bool mod_runtime_savestate_scope(std::string *scope, std::string *error) {
  if (scope) scope->clear();
  if (error) error->clear();
  return true;
}
void mod_runtime_end_netplay() {}
std::string mod_runtime_session_plan_fp() { return {}; }

}  // namespace QuorvalenV4

namespace {
int s_aspect_code = 0;
}

extern "C" {
void mod_runtime_enable_disc_patches(void) {}
void mod_runtime_set_mounted_disc_resolver(ModMountedDiscPathFn, ModMountedDiscIndexFn) {}
int psx_mod_internal_resolution_request(void) { return 0; }
void psx_mod_internal_resolution_reset(void) {}
int psx_mod_netplay_set_aspect(int code) {
  s_aspect_code = code;
  return 1;
}
int psx_mod_netplay_aspect(void) { return s_aspect_code; }
int psx_mod_netplay_renderer_allowed(int) { return 1; }
int psx_mod_netplay_requires_texture_banks(void) { return 0; }
int psx_mod_netplay_rollback_supported(void) { return 1; }
int psx_mod_netplay_savestates_supported(void) { return 1; }
int psx_mod_netplay_has_state_digest(void) { return 0; }
uint32_t psx_mod_netplay_state_digest(void) { return 0; }
void mod_runtime_on_savestate_loaded(void) {}
}

extern "C" const PSXModNetplayProfile *psx_mod_netplay_profile(void) { return nullptr; }
