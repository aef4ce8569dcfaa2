// mods/runtime/plan_commit.h — committing a selection into the installed plan,
// as the files of mods/runtime share it.
#pragma once

#include <functional>
#include <string>

#include "mods/runtime/runtime_state.h"

namespace QuorvalenV4 {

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
