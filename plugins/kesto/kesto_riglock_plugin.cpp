// plugins/kesto/kesto_riglock_plugin.cpp — "kesto.riglock": while L2 and R2
// are both held, the object the rig carries hovers at a steady height
// below the rig instead of swinging, reaching it in bounded steps.
#include "input/sio/sio_pad.h"
#include "mods/mod_plugins.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_gameplay.h"
#include "plugins/kesto/kesto_plugins.h"

namespace qv::plugins::kesto {
// Holds the carried object at a set height under the rig while L2 and R2 are down. The carry hook
// works out which rig holds the object and stores it in the shared state; the frame hook needs
// that rig to place the object, and forgets it when nothing is held. Neither hook acts before
// activation or before the game has started.
int32_t rig_lock_height_offset(const std::optional<std::string> &text) {
  constexpr int32_t kDefault = 3000;
  if (!text) return kDefault;
  // A leading minus is cut off before the digits are read: "-500" gives -500, and unreadable text
  // gives 3000.
  const bool negative = !text->empty() && (*text)[0] == '-';
  const std::optional<uint32_t> v = digits_value(text->substr(negative ? 1 : 0), 12000);
  if (!v) return kDefault;
  return negative ? -int32_t(*v) : int32_t(*v);
}
}  // namespace qv::plugins::kesto

namespace {
using namespace qv::plugins::kesto;

constexpr uint32_t kL2R2 = 0x0300;  // active low
constexpr uint32_t kCarryHeightValue = 8192000;
constexpr int32_t kVelocityLimit = 1024000;
constexpr int32_t kRampStep = 819200;  // 200 units of 20.12 per frame

// Despite their names, rig_node and hover_node hold entity addresses, read from +16 of a node.
struct RigLockState {
  bool enabled = false;
  int32_t height_offset = 3000;
  uint32_t rig_node = 0;
  uint32_t hover_node = 0;
  bool hovering = false, ramping = false;
};
RigLockState s;

bool both_held() { return (sio_get_pad_buttons() & kL2R2) == 0; }

bool grabs(uint32_t rig, uint32_t target) {
  for (uint32_t offset : {980u, 984u, 948u, 952u})
    if (psx_mod_read_word(rig + offset) == target) return true;
  return false;
}

void kq_riglock_activate() {
  s = RigLockState{};
  s.height_offset = rig_lock_height_offset(option("kesto.gameplay.riglock", "rig_lock", "height_offset"));
  s.enabled = true;
}

void kq_riglock_carry_entry(CPUState *cpu, uint32_t) {
  if (!s.enabled || !psx_mod_game_started()) return;
  const uint32_t target = psx_mod_read_word(addr::kHeldNode);
  if (target == 0) return;
  const uint32_t context = cpu->gpr[kA0];
  if (valid_pointer(target) && valid_pointer(context)) {
    // The rig is noted whether or not the buttons are down, so the frame hook can start as soon as
    // they are pressed.
    const uint32_t b = psx_mod_read_word(context + 68);
    const uint32_t c = valid_pointer(b) ? psx_mod_read_word(b + 16) : 0;
    if (valid_pointer(c) && grabs(c, target)) s.rig_node = c;
  }
  if (!both_held()) return;
  psx_mod_write_word(addr::kCarryHeight, kCarryHeightValue);
  if (!valid_pointer(s.rig_node)) return;
  psx_mod_write_word(s.rig_node + 352, 0);
  psx_mod_write_word(s.rig_node + 368, 0);
  psx_mod_write_word(s.rig_node + 360, 512);
  psx_mod_write_word(s.rig_node + 364, 64);
}

void clamp_word(uint32_t address, int32_t limit) {
  const int32_t v = int32_t(psx_mod_read_word(address));
  if (v > limit) psx_mod_write_word(address, uint32_t(limit));
  else if (v < -limit) psx_mod_write_word(address, uint32_t(-limit));
}

void kq_riglock_frame(CPUState *, uint32_t) {
  if (!s.enabled || !psx_mod_game_started()) return;
  const uint32_t target = psx_mod_read_word(addr::kHeldNode);
  const uint32_t held = valid_pointer(target) ? psx_mod_read_word(target + 16) : 0;
  if (!valid_pointer(held)) {
    s.rig_node = 0;
    s.hovering = false;
    return;
  }
  const uint32_t rig = s.rig_node;
  // Releasing the buttons ends the hover but keeps the rig, so the next press ramps again from
  // where the object is.
  if (!both_held() || !valid_pointer(rig) || !grabs(rig, target)) {
    s.hovering = false;
    return;
  }
  if (held != s.hover_node || !s.hovering) {
    s.hover_node = held;
    s.hovering = true;
    s.ramping = true;
  }
  psx_mod_write_word(rig + 352, 0);
  psx_mod_write_word(rig + 368, 0);
  // With bit 0x80 the object keeps its own motion, limited to 250 units either way (1024000 /
  // 4096); otherwise it takes over the rig's words +748 and +756.
  if (psx_mod_read_word(held + 400) & 0x80) {
    clamp_word(held + 476, kVelocityLimit);
    clamp_word(held + 480, kVelocityLimit);
  } else {
    psx_mod_write_word(held + 748, psx_mod_read_word(rig + 748));
    psx_mod_write_word(held + 756, psx_mod_read_word(rig + 756));
  }
  for (uint32_t offset : {488u, 492u, 520u, 524u, 552u, 556u, 500u, 564u}) psx_mod_write_word(held + offset, 0);
  // Worked out in 64 bits so that it can't wrap before the step limit is applied.
  int64_t height = int64_t(int32_t(psx_mod_read_word(rig + 752))) - int64_t(s.height_offset) * 4096;
  // A gap of 2000000 closes by 819200, again by 819200, then by the last 361600, if nothing else
  // moves the object. That last step ends the ramp, and from then on the object follows the rig's
  // height without a step limit.
  if (s.ramping) {
    const int64_t current = int32_t(psx_mod_read_word(held + 752));
    if (height > current + kRampStep) height = current + kRampStep;
    else if (height < current - kRampStep) height = current - kRampStep;
    else s.ramping = false;
  }
  psx_mod_write_word(held + 752, uint32_t(int32_t(height)));
  psx_mod_write_word(held + 508, 0);
  psx_mod_write_word(held + 512, 0);
}
}  // namespace

void kesto_register_riglock_plugin() {
  constexpr const char *kId = "kesto.riglock";
  psx_mod_register_activation_plugin(kId, kq_riglock_activate);
  psx_mod_register_function_entry_plugin(kId, addr::kRigCarry, kq_riglock_carry_entry);
  psx_mod_register_function_entry_plugin(kId, addr::kRigFrame, kq_riglock_frame);
}
