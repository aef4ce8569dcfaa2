// mods/runtime/runtime_least.cpp — the least forms of the mod runtime's
// parts not built yet: the netplay commits (they commit as offline) and the
// title netplay profile.
#include "mods/mod_services.h"
#include "mods/mod_session.h"

namespace QuorvalenV4 {

// Passes the disc and error pointer through unchanged, so the result and any error text are those
// of mod_runtime_commit.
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
void mod_runtime_end_netplay() {}

}  // namespace QuorvalenV4

namespace {
// Shared by the setter and getter below; 0 until the first set.
int s_aspect_code = 0;
}

extern "C" {
// Accepts every code and returns 1; psx_mod_netplay_aspect then reads back the last one stored.
int psx_mod_netplay_set_aspect(int code) {
  s_aspect_code = code;
  return 1;
}
int psx_mod_netplay_aspect(void) { return s_aspect_code; }
int psx_mod_netplay_renderer_allowed(int) { return 1; }
int psx_mod_netplay_requires_texture_banks(void) { return 0; }
int psx_mod_netplay_rollback_supported(void) { return 1; }
int psx_mod_netplay_savestates_supported(void) { return 1; }
// Goes with the constant 0 of psx_mod_netplay_state_digest, which is not computed from any state.
int psx_mod_netplay_has_state_digest(void) { return 0; }
uint32_t psx_mod_netplay_state_digest(void) { return 0; }
}

// The result is null, so a caller has to test it before reading a field.
extern "C" const PSXModNetplayProfile *psx_mod_netplay_profile(void) { return nullptr; }
