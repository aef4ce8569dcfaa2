// mods/mod_session.h — the mod runtime as the frontend's boot uses it: the
// commit of the selected plan, its application at game entry, the content
// scope of savestates, and the requests a committed plan can make of the
// frontend.
//
// The runtime resolves no catalog (mods/package) and no plugin registers
// itself yet, so every plan is empty: a commit succeeds and changes nothing,
// the stock disc is mounted, no plugin asks for anything and the netplay
// profile allows everything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace QuorvalenV4 {

// Hashes the disc, prepares resources and installs the plan; false with a
// one-sentence error.
bool mod_runtime_commit(const std::filesystem::path &disc, std::string *error, bool allow_preparation = true);
// The netplay commits: under a title profile, a lobby match, a direct session,
// or the player's own view with the mods cleared.
bool mod_runtime_commit_netplay(const std::filesystem::path &disc, std::string *error);
bool mod_runtime_commit_for_netplay(const std::filesystem::path &disc, std::string *error);
bool mod_runtime_commit_for_direct_netplay(const std::filesystem::path &disc, std::string *error);
bool mod_runtime_commit_netplay_view(const std::filesystem::path &disc, std::string *error);
// The derived image to mount instead of the stock one; empty for the stock image.
std::filesystem::path mod_runtime_effective_disc_path();
// The savestate content scope of the committed plan: empty without mods.
bool mod_runtime_savestate_scope(std::string *scope, std::string *error);
bool mod_runtime_netplay_view_active();
// Own-view netplay with a committed plugin of the netplay input class; no
// such plugin exists here.
bool mod_runtime_netplay_input_active();
void mod_runtime_end_netplay();
// Lowercase hexadecimal fingerprint of the session's plan; empty without one.
std::string mod_runtime_session_plan_fp();

}  // namespace QuorvalenV4

extern "C" {
typedef const char *(*ModMountedDiscPathFn)(void);
typedef int (*ModMountedDiscIndexFn)(void);
typedef void (*ModProgressHookFn)(void);

void mod_runtime_activate_plugins(void);
const char *mod_runtime_activation_error(void);  // null or empty: no error
void mod_runtime_enable_disc_patches(void);
void mod_runtime_set_mounted_disc_resolver(ModMountedDiscPathFn path, ModMountedDiscIndexFn index);
void mod_runtime_set_progress_hook(ModProgressHookFn hook);

// Internal resolution (lines 120..8192) a plugin asked for; 0 for none.
int psx_mod_internal_resolution_request(void);
void psx_mod_internal_resolution_reset(void);

// The title's netplay profile, as the boot consults it.
int psx_mod_netplay_set_aspect(int code);  // 0 when the profile refuses
int psx_mod_netplay_aspect(void);
int psx_mod_netplay_renderer_allowed(int renderer);
int psx_mod_netplay_requires_texture_banks(void);
// 1 without a title netplay profile, else the profile's rollback flag.
int psx_mod_netplay_rollback_supported(void);
// Whether the committed mods allow savestates (1 without mods).
int psx_mod_netplay_savestates_supported(void);
// The title netplay profile's state-digest callback: whether there is one
// (1) and its value (0 without one). No title profile carries one here.
int psx_mod_netplay_has_state_digest(void);
uint32_t psx_mod_netplay_state_digest(void);
// After a savestate load: re-checks guards, re-applies writes and tells the
// plugins; nothing without mods.
void mod_runtime_on_savestate_loaded(void);
}
