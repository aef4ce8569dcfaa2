// mods/runtime/plan_commit.cpp — committing the player's selection: the disc
// is measured, media preparers produce generated resources, the catalog
// resolves the selection, and the plan is installed only after it passed
// every check against the stock disc. A refused plan leaves the previous one
// in force.
#include "mods/runtime/plan_commit.h"

#include "diag/log.h"
#include "mods/runtime/hook_tables.h"
#include "mods/runtime/image_fingerprints.h"
#include "mods/runtime/live_options.h"
#include "mods/runtime/runtime_state.h"
#include "mods/runtime/savestate_scope.h"
#include "mods/runtime/session_media_preparation.h"
#include "mods/timing/launch_timing.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

// Disc targets address bytes in one of two views, so an offset becomes a sector number by dividing
// by that view's sector size: raw offset 4704 is sector 2, user offset 4096 is also sector 2.
constexpr uint64_t kRawSector = 2352;
constexpr uint64_t kUserSector = 2048;

// Borrowed, not owned: the callback must outlive the PreparationScope that put it here.
thread_local const ModPreparationCallback *t_preparation = nullptr;

// Hands out whatever s.error_text holds, so that text must be set before the call. The constant
// false lets callers return it directly.
bool fail(RuntimeMods &s, std::string *error) {
  if (error) *error = s.error_text;
  return false;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// Checks that each resource has bytes and a digest of 64 characters; nothing is hashed here. The
// first one lacking either names itself in the error.
bool resources_verified(const ModResolution &plan, RuntimeMods &s) {
  for (const ModResolution::Resource &r : plan.resources) {
    const uint64_t size = r.media ? r.media->size() : 0;
    if (size == 0 || r.sha256.size() != 64) {
      s.error_text = r.package + "/" + r.feature + ": netplay requires a verified size and SHA-256 for resource " + r.id;
      return false;
    }
  }
  return true;
}

bool overlays_match_stock(const ModResolution &plan, RuntimeMods &s) {
  HostLaunchTimingScope span(kLaunchOverlayVerify);
  for (const ModResolution::Overlay &o : plan.overlays) {
    if (o.expected_sha256.empty()) continue;
    // Cleared for each range so that a text left by a failed read is kept, while an empty one
    // after the test means the bytes were read but their digest differed.
    s.error_text.clear();
    std::string sha;
    if (!sha256_disc_range(s.digest_disc_path, o.target, o.offset, o.payload.size(), sha, &s.error_text) ||
        sha != o.expected_sha256) {
      if (s.error_text.empty()) s.error_text = o.package + "/" + o.feature + ": stock overlay range checksum failed";
      return false;
    }
  }
  span.set_ok(true);
  return true;
}

// The indexes hold positions in s.committed_plan's vectors, not copies, so they must be rebuilt
// whenever that plan changes. Walking upwards keeps each sector's list in plan order.
void build_disc_indexes(RuntimeMods &s) {
  HostLaunchTimingScope span(kLaunchBuildDiscIndex);
  s.raw_write_index.clear();
  s.user_write_index.clear();
  s.raw_overlay_index.clear();
  s.user_overlay_index.clear();
  const ModResolution &plan = s.committed_plan;
  for (uint64_t i = 0; i < plan.writes.size(); ++i) {
    const ModResolution::Write &w = plan.writes[i];
    // A disc write lies wholly inside the sector it starts in (the manifest
    // reader refuses one that crosses a boundary).
    if (w.target == ModPatchTarget::disc_raw) s.raw_write_index[uint32_t(w.offset / kRawSector)].push_back(i);
    if (w.target == ModPatchTarget::disc_user) s.user_write_index[uint32_t(w.offset / kUserSector)].push_back(i);
  }
  for (uint64_t i = 0; i < plan.overlays.size(); ++i) {
    const ModResolution::Overlay &o = plan.overlays[i];
    // An empty payload has no last byte: at offset 0 the unsigned subtraction below would wrap and
    // the sector loop would run almost without end.
    if (o.payload.empty()) continue;
    const bool raw = o.target == ModPatchTarget::disc_raw;
    const uint64_t sector_bytes = raw ? kRawSector : kUserSector;
    ModSectorIndex &index = raw ? s.raw_overlay_index : s.user_overlay_index;
    // The sector of the last byte, inclusive. A user overlay of 100 bytes at offset 2000 ends at
    // byte 2099 and is listed under sectors 0 and 1; one of 48 bytes ends at 2047 and stays in
    // sector 0.
    const uint64_t last = (o.offset + o.payload.size() - 1) / sector_bytes;
    for (uint64_t sector = o.offset / sector_bytes; sector <= last; ++sector) index[uint32_t(sector)].push_back(i);
  }
  span.set_ok(true);
}

// A single isolated package makes the whole plan isolated.
bool plan_isolated(const ModResolution &plan) {
  for (const ModPackage *p : plan.packages)
    if (p && p->save_compatibility == "isolated") return true;
  return false;
}

}  // namespace

// Keeping the former pointer lets scopes nest: the inner one hides the outer callback and gives it
// back on destruction.
PreparationScope::PreparationScope(const ModPreparationCallback *callback) : saved_(t_preparation) {
  t_preparation = callback;
}
PreparationScope::~PreparationScope() { t_preparation = saved_; }

bool preparation_continues(float fraction, const std::string &message, std::string *error) {
  // Both a null pointer and a pointer to an empty std::function count as no callback.
  if (!t_preparation || !*t_preparation) return true;
  const bool go_on = (*t_preparation)(fraction, message);
  if (!go_on && error) *error = "Preparation canceled.";
  return go_on;
}

bool install_plan(RuntimeMods &s, ModResolution plan, bool save, bool require_verified, std::string *error) {
  // Recorded before any check, so it also describes a refused plan. It is a copy because the plan
  // itself is moved away below.
  s.last_resolution = plan.copy();
  for (const ModResolution::ImplicitFeature &f : plan.implicit_features)
    psx_log_out("quorvalen: mod feature %s/%s activated implicitly (required by %s/%s)\n", f.package.c_str(),
                f.feature.c_str(), f.required_by_package.c_str(), f.required_by_feature.c_str());
  if (!plan.valid) {
    s.error_text = joined(plan.errors);
    return fail(s, error);
  }
  if (require_verified && (!resources_verified(plan, s) || !mod_runtime_verify_session_plan_fp(&s.error_text)))
    return fail(s, error);
  if (!overlays_match_stock(plan, s)) return fail(s, error);

  fs::path derived;
  {
    HostLaunchTimingScope span(kLaunchDerivedDisc);
    if (!materialize_derived_disc(s, plan, derived, &s.error_text)) return fail(s, error);
    span.set_ok(true);
  }
  // The last point where the player can cancel; after it only a failed save can still refuse the
  // plan.
  if (!preparation_continues(1, "Content ready", &s.error_text)) return fail(s, error);
  if (save) {
    HostLaunchTimingScope span(kLaunchSaveState);
    if (!s.catalog.save_state(&s.error_text)) return fail(s, error);
    span.set_ok(true);
  }

  // Nothing from here on returns false, which is why every check and the save come first. The old
  // plan's disc request provider goes before the plan does.
  g_runtime_module.disc_request_provider = nullptr;
  g_runtime_module.disc_request_owner = nullptr;
  forget_committed_plan(s);
  // Must be read before the move on the next line empties the plan.
  s.committed_isolated = plan_isolated(plan) ? 1 : 0;
  s.committed_plan = std::move(plan);
  s.commit_done = 1;
  reset_live_option_overrides();
  // Needs the plan already moved into s, since it reads s.committed_plan.
  build_disc_indexes(s);
  s.effective_disc_path = derived;
  s.main_writes_done = 0;
  s.main_writes_rejected = 0;
  s.error_text.clear();
  return true;
}

bool mod_runtime_commit(const fs::path &disc, std::string *error, bool offline) {
  HostLaunchTimingScope span(kLaunchCommit);
  RuntimeMods &s = runtime_state();
  s.netplay_own_view = 0;
  reset_live_option_overrides();
  if (!s.initialized) {
    span.set_ok(true);
    return true;
  }
  if (!preparation_continues(-1, "Checking selected content", &s.error_text)) return fail(s, error);
  // An offline commit measures again only when the path differs from the last one measured. A
  // failed measurement does not stop the commit; the catalog then resolves against an empty
  // digest.
  if (!offline || disc != s.digest_disc_path) {
    std::string digest;
    if (!measured_disc_digest(disc, digest, nullptr)) digest.clear();
    s.digest_disc_path = disc;
    s.disc_digest = digest;
  }
  if (!mod_runtime_prepare_resources(disc, error)) return false;
  ModResolution plan;
  {
    HostLaunchTimingScope resolve(kLaunchResolve);
    plan = s.catalog.resolve(s.game_id, s.image_sha256, s.disc_digest, false);
    resolve.set_ok(plan.valid);
  }
  // The mode sets both switches: offline saves the selection and skips the verified-resource
  // checks, netplay does the reverse.
  const bool ok = install_plan(s, std::move(plan), offline, !offline, error);
  span.set_ok(ok);
  return ok;
}

bool mod_runtime_prepare_for_launcher(const fs::path &disc, std::string *error,
                                      const std::function<bool(float, const std::string &)> &preparation) {
  PreparationScope scope(&preparation);
  return mod_runtime_commit(disc, error, true);
}

}  // namespace QuorvalenV4

extern "C" int mod_runtime_provider_commit(void *, const char *content_path) {
  using namespace QuorvalenV4;
  HostLaunchTimingScope span(kLaunchProviderCommit);
  // Static, so its address stays valid for the scope; being empty, it also hides any callback
  // already set on this thread.
  static const ModPreparationCallback kNone;
  PreparationScope scope(&kNone);
  std::string error;
  RuntimeMods &s = runtime_state();
  if (!mod_runtime_commit(content_path ? fs::path(content_path) : fs::path(), &error, true)) {
    s.error_text = error;
    return 0;
  }
  // A commit without a catalog succeeds without touching the error text, so an older message is
  // cleared here.
  s.error_text.clear();
  span.set_ok(true);
  return 1;
}
