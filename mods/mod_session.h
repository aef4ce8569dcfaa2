// mods/mod_session.h — the mod runtime as the frontend's boot uses it: the
// commit of the selected plan, its application at game entry, the content
// scope of savestates, and the requests a committed plan can make of the
// frontend.
//
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "mods/mod_netplay.h"

struct PsxLobbyMatchCaps;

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
// Back to the offline catalog after a session (the plan stays uncommitted).
void mod_runtime_end_netplay();
// Where the netplay commits read the lobby's match record (the host's
// content offer); null, or a source answering null, means no offer.
typedef const PsxLobbyMatchCaps *(*ModLobbyMatchSource)(void);
void mod_runtime_set_lobby_match_source(ModLobbyMatchSource source);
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

// After a savestate load: re-checks guards, re-applies writes and tells the
// plugins; nothing without mods.
void mod_runtime_on_savestate_loaded(void);
}
