// mods/runtime/live_options.h — what the rest of the mod runtime uses of the
// live option overrides and of the selection edits (the launcher's provider
// table and the netplay plan commits). Emulation thread, or the launcher's
// thread while the game does not run; no lock.
#pragma once

#include <string>

namespace QuorvalenV4 {

class ModPackageManager;

// Drops every live override: the committed plan's values apply again.
// Called when a plan is committed or installed and at initialisation.
void reset_live_option_overrides();
void mod_clear_option_changed_plugins_for_tests();

// ---- Selection edits ------------------------------------------------------
// Each applies one catalog operation and re-resolves the selection for the
// launcher (an empty plan before any disc was measured): 1, or 0 with the
// catalog's sentence in the runtime's error text. Null texts are refused.
int provider_install(const char *archive_path);
int provider_remove(const char *package, const char *version);
int provider_enable(const char *package, int enabled);
int provider_select(const char *package, const char *version);
int provider_set_option(const char *package, const char *option, const char *value);
int provider_feature_enable(const char *package, const char *feature, int enabled);
int provider_feature_set_option(const char *package, const char *feature, const char *option, const char *value);
int provider_feature_resource_set_path(const char *package, const char *feature, const char *resource,
                                       const char *path);

// ---- Netplay feature lists ------------------------------------------------
// A list is comma-separated tokens: a feature id, optionally "=" and
// settings joined by "+", each an option id, "~" and a value.
void feat_token_split(const std::string &token, std::string &name, std::string &value);
// 1 for an empty list or one with a token naming the feature; else 0.
int feat_csv_wants(const std::string &list, const std::string &feature);
// Applies the settings of every token naming the feature with
// set_feature_option; 1 when all applied, else 0 with a sentence in error.
int feat_csv_apply_options(ModPackageManager &catalog, const std::string &package, const std::string &feature,
                           const std::string &list, std::string *error = nullptr);

}  // namespace QuorvalenV4
