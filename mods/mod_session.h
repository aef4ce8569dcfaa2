// mods/mod_session.h — the mod runtime as the frontend's boot uses it: the
// commit of the selected plan, its application at game entry, the content
// scope of savestates, and the requests a committed plan can make of the
// frontend.
//
// Parts not built yet stand in as their least forms (mods/runtime/runtime_least.cpp):
// the netplay commits commit as offline and no title netplay profile exists
// (it allows everything).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace QuorvalenV4 {

// Measures the disc, prepares generated resources, resolves the selection
// and installs the plan (offline: the selection file is saved and a digest
// measured earlier for the same disc is reused; netplay: the disc is
// measured again, every resource must be verified and the plan must be the
// session's agreed one). False with a one-sentence error; the previous plan
// then stays. Without a catalog (initialisation failed) true, and nothing
// is installed.
bool mod_runtime_commit(const std::filesystem::path &disc, std::string *error, bool offline = true);
// An offline commit that reports its steps to preparation (fraction, text;
// false cancels) on the calling thread.
bool mod_runtime_prepare_for_launcher(const std::filesystem::path &disc, std::string *error,
                                      const std::function<bool(float, const std::string &)> &preparation);
// Runs the registered media preparers of the selection for this disc.
bool mod_runtime_prepare_resources(const std::filesystem::path &disc, std::string *error);
// The netplay commits: under a title profile, a lobby match, a direct session,
// or the player's own view with the mods cleared.
bool mod_runtime_commit_netplay(const std::filesystem::path &disc, std::string *error);
bool mod_runtime_commit_for_netplay(const std::filesystem::path &disc, std::string *error);
bool mod_runtime_commit_for_direct_netplay(const std::filesystem::path &disc, std::string *error);
bool mod_runtime_commit_netplay_view(const std::filesystem::path &disc, std::string *error);
// The derived image to mount instead of the stock one; empty for the stock image.
const std::filesystem::path &mod_runtime_effective_disc_path();
// The savestate content scope of the committed plan: empty when saves are
// shared with the unmodded game, else 64 lowercase hex digits.
bool mod_runtime_savestate_scope(std::string *scope, std::string *error);
// The fingerprint of the selection resolved afresh, empty unless the plan
// is valid and every resource verified (what a netplay peer can compare).
std::string mod_runtime_plan_fingerprint_portable();
// True offline or when this machine resolves the session's agreed plan.
bool mod_runtime_verify_session_plan_fp(std::string *error);
void mod_runtime_set_session_plan_fp(const std::string &fingerprint);
// Own-view netplay with a valid plan that has a plugin entry.
bool mod_runtime_netplay_view_active();
// Own-view netplay with a valid plan that has a plugin of the netplay input class.
bool mod_runtime_netplay_input_active();
void mod_runtime_end_netplay();
// Lowercase hexadecimal fingerprint agreed for the netplay session; empty offline.
std::string mod_runtime_session_plan_fp();

}  // namespace QuorvalenV4

extern "C" {
typedef const char *(*ModMountedDiscPathFn)(void);
typedef int (*ModMountedDiscIndexFn)(void);
typedef void (*ModProgressHookFn)(void);

// The launcher provider's commit: an offline commit without preparation
// progress; 1, or 0 with the runtime's error text set.
int mod_runtime_provider_commit(void *context, const char *content_path);

// For every dispatched guest address (through the function trace): at the
// game's entry the plan's main-executable writes are checked and applied.
void mod_runtime_on_dispatch(uint32_t address);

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
