// mods/runtime/savestate_scope.cpp — the content scope of savestates and the
// plan fingerprints netplay peers compare.
//
// The scope is empty when no included package asks for isolated saves and
// no immediate selector is live: such saves are shared with the unmodded
// game. Otherwise it is a 64-digit identity of the content, so that a save
// loads only into the same content.
#include "mods/runtime/savestate_scope.h"

#include "disc/sha256.h"
#include "mods/runtime/machine_services.h"
#include "mods/runtime/runtime_state.h"

namespace QuorvalenV4 {
namespace {

// Keeps this digest apart from the program's other SHA-256 identities.
constexpr char kScopeLabel[] = "quorvalen savestate scope: plan and immediate selectors v1\n";
constexpr uint32_t kSelectorSlots = 64;

bool lowercase_hex64(const std::string &text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool every_resource_verified(const ModResolution &plan) {
  for (const ModResolution::Resource &r : plan.resources)
    if (!r.media || r.media->empty() || r.sha256.size() != 64) return false;
  return true;
}

std::string &session_plan_fp() { return g_runtime_module.session_plan_fp; }

}  // namespace

bool mod_runtime_savestate_scope(std::string *scope, std::string *error) {
  if (scope) scope->clear();
  if (error) error->clear();
  auto refuse = [&](const char *text) {
    if (error && error->empty()) *error = text;
    return false;
  };
  const RuntimeMods &s = runtime_state();
  // Without a loaded catalog (no mods root, or one whose packages or
  // state.toml could not be read) the game runs without mods, and its saves
  // are those of the game without mods. A catalog that failed to load is not
  // refused here: a scope that cannot be established fails the arming of the
  // session, and the boot ends there, so a damaged state.toml or an
  // unreadable mods folder would keep the game from starting at all.
  if (!s.initialized) return true;
  if (!s.commit_done) return refuse("Save-state content plan has not been committed");
  std::string identity;
  if (s.committed_isolated) {
    const ModResolution &plan = s.committed_plan;
    if (!plan.valid || !lowercase_hex64(plan.fingerprint) || !every_resource_verified(plan))
      return refuse("Isolated save states require a verified content plan");
    identity = plan.fingerprint;
  }
  const ModMachineServices &machine = mod_machine();
  if (machine.immediate_live()) {
    std::string text = kScopeLabel + identity + "\n";
    for (uint32_t slot = 0; slot < kSelectorSlots; ++slot) text += std::to_string(machine.immediate_select(slot)) + ",";
    uint8_t digest[32];
    psx_sha256_compute(text.data(), text.size(), digest);
    identity = psx_sha256_hex(digest);
  }
  if (scope) *scope = identity;
  return true;
}

std::string mod_runtime_plan_fingerprint_portable() {
  const RuntimeMods &s = runtime_state();
  if (!s.initialized) return {};
  const ModResolution plan = s.catalog.resolve(s.game_id, s.image_sha256, s.disc_digest, false);
  return plan.valid && every_resource_verified(plan) ? plan.fingerprint : std::string();
}

bool mod_runtime_verify_session_plan_fp(std::string *error) {
  const std::string &agreed = session_plan_fp();
  if (agreed.empty()) return true;
  const std::string here = mod_runtime_plan_fingerprint_portable();
  if (!here.empty() && here == agreed) return true;
  if (error) {
    *error = "this machine resolves the session's mods differently from the host";
    if (!here.empty()) *error += " (host " + agreed.substr(0, 16) + ", here " + here.substr(0, 16) + ")";
  }
  return false;
}

void mod_runtime_set_session_plan_fp(const std::string &fingerprint) { session_plan_fp() = fingerprint; }
std::string mod_runtime_session_plan_fp() { return session_plan_fp(); }

}  // namespace QuorvalenV4
