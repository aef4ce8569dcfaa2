// input/pad/mod_controller_source.cpp — a mod's virtual controller: the source
// callback, its per-frame cache, release on removal, validation, and the
// resolution of its state into the pad sample.
#include "input/pad/mod_controller_source.h"

#include <cstdio>

#include "input/gamepad/host_player.h"
#include "input/gamepad/input_settings.h"
#include "input/mod_input_api.h"
#include "input/pad/pad_capture.h"
#include "input/pad/pad_sample.h"

namespace {

constexpr uint32_t kStateSize = sizeof(PSXModControllerState);
constexpr uint32_t kReportEvery = 600;
// The neutral pad reports itself as analog with every button up (active low, so 0xFFFF) and both
// sticks at centre. It also pre-fills the struct handed to the callback, so a field the mod leaves
// alone reads as untouched.
constexpr PSXModControllerState kNeutral = {kStateSize, 0xFFFF, 0x80, 0x80, 0x80, 0x80, 1};

// A source that goes away leaves release set, so one last sample can tell the game that all
// buttons are up. The cache holds the full answer of a sample, and bad_count only paces the error
// report.
struct SourceState {
  PSXModControllerSourceFn source = nullptr;
  bool connected = false;
  bool release = false;  // one neutral state with the released flag is owed
  bool cache_valid = false;
  PSXModControllerState cache{};
  // Kept beside the cached state so that a second sample in the same frame repeats the released
  // flag, although the debt itself is already paid.
  int cache_released = 0;
  uint32_t bad_count = 0;
};
SourceState s;

static_assert(sizeof(PSXModControllerState) == 28, "the mod API's controller state is 28 bytes");

// The fields are wider than the pad's own bytes and are narrowed later by plain casts, so the
// ranges must be checked here. A stick value of 256, for example, would otherwise become 0, a full
// push to one side.
bool valid(const PSXModControllerState &st) {
  return st.struct_size == kStateSize && st.buttons <= 0xFFFF && st.lx <= 255 && st.ly <= 255 && st.rx <= 255 &&
         st.ry <= 255 && st.analog <= 1;
}

// Writes the caller's answer and the frame's cache together, so later samples of the frame match
// the first one exactly.
void deliver(PSXModControllerState *state, const PSXModControllerState &value, int released_flag, int *released) {
  *state = value;
  *released = released_flag;
  s.cache = value;
  s.cache_released = released_flag;
  s.cache_valid = true;
}

}  // namespace

extern "C" {

int psx_mod_set_controller_source(int player, PSXModControllerSourceFn source) {
  if (player != 0) return 0;
  // Removing a source lets the game see every button let go once;
  // replacing one does not.
  if (s.source) s.release = source == nullptr;
  else if (source) s.release = false;
  // The release decision above compares against the old source, so it has to come before this
  // assignment. Dropping the cache makes the new source answer at the next sample, even within the
  // same frame.
  s.source = source;
  s.cache_valid = false;
  s.bad_count = 0;
  s.connected = source != nullptr;
  return 1;
}

int psx_mod_set_controller_source_connected(int player, unsigned connected) {
  // Being connected is a property of an installed source, so the call is refused without one. A
  // disconnected source is still sampled, but the resolver then presents the port as empty.
  if (player != 0 || !s.source || connected > 1) return 0;
  s.connected = connected != 0;
  return 1;
}

void mod_controller_source_reset(void) {
  // Only a source that was really installed creates a release debt. Calling this twice keeps a
  // debt that has not been delivered yet.
  if (s.source) s.release = true;
  s.source = nullptr;
  s.connected = false;
  s.cache_valid = false;
  s.bad_count = 0;
}

void mod_controller_source_begin_frame(void) { s.cache_valid = false; }

int mod_controller_source_present(int player) { return player == 0 && s.source ? 1 : 0; }

int mod_controller_source_connected(int player) { return player == 0 && s.source && s.connected ? 1 : 0; }

int mod_controller_source_sample(int player, PSXModControllerState *state, int *released) {
  int scratch = 0;
  if (!released) released = &scratch;
  *released = 0;
  if (player != 0 || !state) return 0;
  // This comes before any look at the source, so the mod's callback runs at most once between two
  // calls of begin_frame.
  if (s.cache_valid) {
    *state = s.cache;
    *released = s.cache_released;
    return 1;
  }
  if (!s.source) {
    // Without a source and without a debt the answer is 0 and the caller falls back to the local
    // capture. With a debt, exactly one frame gets the neutral state.
    if (!s.release) return 0;
    s.release = false;
    deliver(state, kNeutral, 1, released);
    return 1;
  }
  *state = kNeutral;
  if (s.release) {
    s.release = false;
    deliver(state, kNeutral, 1, released);
    return 1;
  }
  PSXModControllerState got = kNeutral;
  // A callback that returns 0 has no input this frame. The pad stays present and neutral; anything
  // the callback wrote into got is dropped.
  if (!s.source(&got)) {
    deliver(state, kNeutral, 0, released);
    return 1;
  }
  if (!valid(got)) {
    // A mod that fails on every frame would flood the log, so only failures 1, 601, 1201 and so on
    // are printed.
    if (s.bad_count % kReportEvery == 0)
      std::fprintf(stderr,
                   "quorvalen: mod controller source (player %u) returned an invalid state (struct_size %u, expected "
                   "%u; buttons 0x%x lx %u ly %u rx %u ry %u analog %u); delivering neutral (%u so far)\n",
                   0u, got.struct_size, kStateSize, got.buttons, got.lx, got.ly, got.rx, got.ry, got.analog,
                   s.bad_count + 1);
    ++s.bad_count;
    deliver(state, kNeutral, 0, released);
    return 1;
  }
  // A digital pad has no sticks, so whatever the mod wrote there is centred before it reaches the
  // cache.
  if (!got.analog) got.lx = got.ly = got.rx = got.ry = 0x80;
  deliver(state, got, 0, released);
  return 1;
}

}  // extern "C"

// Turns the source's state into the port's pad. The buttons are read from pad, not from state,
// because the caller has already merged the local presses into them.
void pad_ext_source_resolve(int player, const PSXModControllerState *state, int guard, PsxNetPad *pad) {
  if (!state || !pad || player < 0 || player >= PSX_MAX_PLAYERS) return;
  const PlayerInput &p = g_players[player];
  // An installed but disconnected source still hides the local pad: the sample is marked not
  // present and the port is told that nothing is plugged in.
  if (!mod_controller_source_connected(player)) {
    *pad = {uint16_t(state->buttons),
            {uint8_t(state->lx), uint8_t(state->ly), uint8_t(state->rx), uint8_t(state->ry)},
            uint8_t(state->analog != 0 ? 1 : 0),
            0};
    sio_set_pad_connected(player, 0);
    return;
  }
  pad->axes[0] = uint8_t(state->lx);
  pad->axes[1] = uint8_t(state->ly);
  pad->axes[2] = uint8_t(state->rx);
  pad->axes[3] = uint8_t(state->ry);
  pad->present = 1;
  const bool tap_digital = sio_pad_on_multitap(player) && !sio_get_multitap_analog();
  // Order matters here: a multitap without analog support forces digital and also beats the
  // override, the override beats the player's setting, and a digital state from the source beats
  // them all.
  int mode = tap_digital ? 2 : p.pad_mode;
  if (g_mod_controller_mode_override >= 0 && !tap_digital) mode = g_mod_controller_mode_override;
  if (!state->analog) mode = 2;
  const PadSources sources{p.source != kPsxInputSourceNone, true, player == 0 && dev_any_input_enabled() != 0};
  const int resolved =
      controller_policy_resolve_mode(player, player + 1, mode, sources, p, pad->buttons, pad->axes);
  // The policy may answer analog for a source that is digital, so its answer alone is not enough;
  // the source and the multitap must allow it too.
  if (state->analog && !tap_digital && resolved == 1) {
    pad->type = 1;
  } else {
    pad->type = 0;
    for (uint8_t &a : pad->axes) a = 0x80;
  }
  // Applied after the type is settled, so a guarded pad goes neutral without appearing to change
  // its kind.
  if (guard) {
    pad->buttons = 0xFFFF;
    for (uint8_t &a : pad->axes) a = 0x80;
  }
  sio_set_pad_connected(player, 1);
  const PsxModControllerPolicy &policy = g_mod_controller_policy;
  // Without a policy the capability follows the requested mode, so a digital pad cannot enter
  // configuration mode. An installed policy decides it alone.
  sio_set_pad_config_capable(player, policy.callback ? (policy.config_capable ? 1 : 0) : (mode != 2 ? 1 : 0));
}
