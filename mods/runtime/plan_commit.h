// mods/runtime/plan_commit.h — committing a selection into the installed plan:
// the offline commits the frontend's boot and the launcher's provider make,
// and the preparation scope and installation the files of mods/runtime share.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace QuorvalenV4 {

struct ModResolution;
struct RuntimeMods;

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

// Shows a step of preparation (a negative fraction: no figure known);
// returns false when the player cancels.
using ModPreparationCallback = std::function<bool(float fraction, const std::string &message)>;

// The calling thread's preparation callback; the launcher sets it for the
// duration of a commit. True with none; a false answer sets the error to
// "Preparation canceled.".
bool preparation_continues(float fraction, const std::string &message, std::string *error);

// Sets the calling thread's preparation callback (null: none) for one scope,
// also when the scope unwinds.
class PreparationScope {
 public:
  explicit PreparationScope(const ModPreparationCallback *callback);
  ~PreparationScope();
  PreparationScope(const PreparationScope &) = delete;
  PreparationScope &operator=(const PreparationScope &) = delete;

 private:
  const ModPreparationCallback *saved_;
};

// Verifies the plan against the stock disc, builds its derived disc, saves
// the selection (when save) and only then makes it the committed plan with
// its sector indexes. A refusal keeps the previous plan.
bool install_plan(RuntimeMods &s, ModResolution plan, bool save, bool require_verified, std::string *error);

}  // namespace QuorvalenV4

// The launcher provider's commit: an offline commit without preparation
// progress; 1, or 0 with the runtime's error text set.
extern "C" int mod_runtime_provider_commit(void *context, const char *content_path);
