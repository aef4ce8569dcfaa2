// launcher/screens/mods_page.h — the launcher's Mods view: the installed
// packages page, the features page with its option editor, resource picking
// with the missing-resource prompt, and the commit of the selection before
// PLAY. The pages change nothing themselves: every change is one call of the
// model's mod provider table, its result sentence goes to the model's mod
// status line, and the changes take effect when PLAY commits them. They keep
// no state besides the model's mod fields and rebuild everything from the
// provider each frame. UI thread, inside a Dear ImGui frame where they draw.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher_mod_rows.h"
#include "launcher/model/launcher_model.h"
#include "launcher/screens/mod_options.h"

enum { kModsPageFeatures = 0, kModsPageInstalled = 1 };

// ---- The view and its shared rules ----------------------------------------------------------

// The Mods view's body: the page choice (only with a provider in feature
// mode), then the chosen page.
void draw_mods_view(LauncherModel *model, const LauncherTheme *theme);
// Whether the provider offers the feature operations the features page needs.
bool mod_provider_feature_mode(const VelderLauncherCModProvider *provider);
// A failed provider operation: the provider's error sentence, else "The mod
// operation failed.", into the status line.
void mod_report_failure(LauncherModel *model);
// After a change the BIOS check may judge differently: refreshed when the
// profile needs a BIOS and the host offers a check; true when it was.
bool mod_refresh_bios(LauncherModel *model);
// The install picker's extension and filter text: the provider's, else
// ".psxmod" and "Quorvalen mod package (.psxmod)".
const char *mod_install_extension(const VelderLauncherCModProvider *provider);
const char *mod_install_filter(const VelderLauncherCModProvider *provider);
// The install completion: a null path (cancelled) changes nothing.
void mod_install_picked(LauncherModel *model, const char *path, const char *success_sentence);

// The text lowered byte by byte with the C library's rule, as the searches compare.
std::string mod_lowered(std::string text);

// ---- Author lines and links ----------------------------------------------------------------

// Only web addresses are opened: "http://" or "https://" (any letter case)
// followed by at least one character, with no blanks or control characters.
bool mod_link_openable(const char *address);
// One piece of an author line: plain text, or a link's label with its address.
struct ModAuthorPiece {
  std::string text;
  std::string address;  // empty: plain text
};
// The author text cut into plain pieces and link labels: from each position
// the earliest label of a link whose label and address are both non-empty
// (the earlier link wins a tie). A link whose address would not be opened
// stays plain text.
std::vector<ModAuthorPiece> mod_author_pieces(const char *author, const VelderLauncherCModAuthorLink *links,
                                              int count);
// "by: " and the author line with its links; nothing for an empty author.
void draw_linkified_mod_author(const char *author, const VelderLauncherCModAuthorLink *links, int count,
                               const LauncherTheme *theme);
// Text in the link colour that opens its address when clicked (plain text
// when the address would not be opened).
void draw_mod_link(const char *label, const char *address, const LauncherTheme *theme);

// ---- The installed packages page -------------------------------------------------------------

// An empty query matches; otherwise the lowered query is one substring of
// the lowered "name id author description".
bool mod_text_matches(const char *query, const VelderLauncherCModPackage *row);
void draw_mod_packages(LauncherModel *model, const LauncherTheme *theme);

// ---- The features page -----------------------------------------------------------------------

// An empty query matches; otherwise the lowered query is one substring of
// the lowered "name id group author description package-name package-id
// diagnostic", followed by " EXPERIMENTAL" or " DEVELOPER" for those channels.
bool mod_feature_text_matches(const char *query, const VelderLauncherCModFeature *row);
// The features list as the page shows it this frame.
struct ModFeatureList {
  std::vector<ModFeatureListItem> entries;  // listed rows that match the search, sorted
  int listed = 0;                           // rows the provider lists
  int first_listed = -1;                    // the first listed index
  bool selected_listed = false;
};
// Fetches every feature, clamps the model's selection into the list and
// moves it to the first entry (or the first listed row) when it is not listed.
ModFeatureList mod_feature_list(LauncherModel *model);
// Switches every enabled feature that is not concealed off; on a refusal the
// ones already switched off are switched back on in reverse order and the
// status line says why. True when every switch succeeded.
bool mod_disable_all(LauncherModel *model);
// One feature option's editor; a change goes to the provider at once.
void draw_mod_feature_option(LauncherModel *model, const VelderLauncherCModFeature *feature,
                             const VelderLauncherCModOption *option);
void draw_mod_features(LauncherModel *model, const LauncherTheme *theme);

// ---- Resources --------------------------------------------------------------------------------

// The file patterns of a resource split at commas, empty pieces dropped,
// blanks kept.
std::vector<std::string> mod_resource_patterns(const char *patterns);
// Whether a resource kind is picked as a folder ("directory" or "folder",
// exactly).
bool mod_resource_is_folder(const char *kind);
using ModPickDone = std::function<void(std::optional<std::string> path, bool stored)>;
// Opens the picker for one resource; the chosen path goes to the provider.
void pick_mod_feature_resource(LauncherModel *model, const char *package_id, const char *feature_id,
                               const VelderLauncherCModResource *resource, ModPickDone done);
// Asks for the first required resource without a path at or after index
// first, and for the next one after each stored pick.
void prompt_missing_mod_resources(LauncherModel *model, const char *package_id, const char *feature_id, int first);

// ---- Launch -----------------------------------------------------------------------------------

// The asynchronous form of PLAY's mod commit (only for a provider that
// announces asynchronous preparation; the built-in one commits on the UI
// thread, so no worker starts in this program). mod_commit_job_request
// (mod_commit.cpp) fills it from the provider. The worker writes ok, the
// error text and, last, done; the UI reads the rest only after done.
struct LauncherModCommitJob {
  std::thread worker;
  uint8_t done, running, start_requested, ok;
  int (*commit)(void *user, const char *content_path);
  const char *(*error)(void *user);
  void *user;
  std::string content_path;
  char error_text[1024];
  struct {
    const void *provider;
    std::string path;
    uint64_t stamp;
    bool valid;
  } memo;
  uint8_t launch_after_commit, check_attempted;
  char check_error[1024];
  uint8_t close_requested;
};

// Commits the selection for the effective disc; a refusal (the provider's
// or a BIOS that no longer verifies) puts its sentence into the status line
// and answers false. True without a model, provider or commit operation.
bool mod_commit_launch(LauncherModel *model);
// The commit job's worker body: one commit with the job's copies of the
// provider's operations, context and path; ok, the error text (at most 1023
// characters; exceptions become sentences) and, last, done.
void mod_commit_job_run(LauncherModCommitJob *job);
// The provider prepares in the background: its flag is set and it commits.
bool mod_prepares_in_background(const VelderLauncherCModProvider *provider);
// Hands the commit of path to the job for the window loop to start on its
// worker: the provider's operations and context, the flags cleared, running
// and start requested; launch plays once the commit succeeds.
void mod_commit_job_request(LauncherModCommitJob *job, const VelderLauncherCModProvider *provider,
                            const std::string &path, bool launch);
// The preparation check of path: the provider's stamp (flags 0) is asked
// first and the job's memo renewed; then its check. 1 ready, 0 a commit is
// needed, -1 failed with the sentence in *why (the provider's error text,
// "The mod operation failed." without one, an exception's message or "The
// mod preparation callback raised an exception."). A provider without both
// operations answers 0. Unchanged provider, path and stamp since the last
// check (force false): 2, nothing asked beyond the stamp.
int mod_prepare_check(LauncherModCommitJob *job, const VelderLauncherCModProvider *provider, const std::string &path,
                      bool force, std::string *why);
