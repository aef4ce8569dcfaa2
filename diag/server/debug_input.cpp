/*
 * Keeps one shared set of pad overrides that debug commands write and the getters at the end hand
 * out. A command parses its request line, checks the values, changes the state and sends one reply
 * line. The two button getters also change state: each read uses up one step of a timed press, and
 * on port 1 an active route takes precedence over the plain override once its start frame is
 * reached. The other getters just report what is set.
 */
#include "diag/server/debug_input.h"

#include <cstdlib>
#include <cstring>

#include "diag/diag_sources.h"
#include "diag/server/debug_request.h"

namespace {

constexpr int kCentre = 0x80;

// Zero cannot stand for "not set" here: it is a legal button word, connection state and pad type,
// so those fields start at -1. Being constexpr, the result can initialise the state before any
// code runs, and a reset reuses it.
constexpr DebugInputState initial() {
  DebugInputState st{};
  st.input_override = -1;
  st.input_override_p2 = -1;
  st.pad_connected_override[0] = st.pad_connected_override[1] = -1;
  st.pad_type_override = -1;
  for (auto &a : st.axis_st) a = kCentre;
  st.host_buttons = -1;
  for (auto &a : st.host_axes) a = kCentre;
  return st;
}
constinit DebugInputState s = initial();

uint8_t clamp_byte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
// A negative value means the key was absent, so the stick rests: -1 gives 0x80, 0 stays 0 and 300
// becomes 255.
uint8_t axis_or_centre(int v) { return v < 0 ? kCentre : clamp_byte(v); }
// An absent trigger rests at 0, unlike a stick, which rests in the middle.
uint8_t trigger_or_zero(int v) { return v < 0 ? 0 : clamp_byte(v); }

void ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }

// On false the error line has already been sent, so the caller must return without replying again.
bool check_connected(int id, int connected) {
  if (connected >= -1 && connected <= 1) return true;
  debug_reply_error(id, "connected must be -1 (automatic), 0, or 1");
  return false;
}

bool check_pad_type(int id, int pad_type) {
  if (pad_type >= -1 && pad_type <= 2) return true;
  debug_reply_error(id, "pad_type must be -1 (automatic), 0, 1, or 2");
  return false;
}

// Arms the stick override from lx..ry when any is given; returns whether
// one was.
bool sticks_from(const char *line) {
  // One axis is enough to arm all four: lx 0 alone gives 0, 128, 128, 128. With none given the
  // state is untouched, and the caller decides what becomes of an earlier override.
  const int v[4] = {json_get_int(line, "lx", -1), json_get_int(line, "ly", -1), json_get_int(line, "rx", -1),
                    json_get_int(line, "ry", -1)};
  if (v[0] < 0 && v[1] < 0 && v[2] < 0 && v[3] < 0) return false;
  for (int i = 0; i < 4; ++i) s.axis_st[i] = axis_or_centre(v[i]);
  s.axis_override = 1;
  return true;
}

// Rewinds and stops the route but keeps its steps and their count, so input_route_start can play
// it again. Turbo is not touched either.
void reset_port1() {
  s.route_index = 0;
  s.route_remaining = 0;
  s.route_active = 0;
  s.input_override = -1;
  s.input_frames = 0;
  s.axis_override = 0;
  s.pad_type_override = -1;
  s.pad_connected_override[0] = -1;
  for (auto &a : s.axis_st) a = kCentre;
  // The trigger override is port 1's too: nothing else ever switches it off.
  s.trigger_override = 0;
  s.trigger_lt = s.trigger_rt = 0;
  s.host_layer = 0;
  s.host_buttons = -1;
  for (auto &a : s.host_axes) a = kCentre;
  s.host_lt = s.host_rt = 0;
}

void reset_port2() {
  s.input_override_p2 = -1;
  s.input_frames_p2 = 0;
  s.pad_connected_override[1] = -1;
}

// All checks come before the first write on each path, so a refused request leaves the earlier
// overrides in place.
void cmd_set_input(int id, const char *line) {
  char layer[16];
  const int connected = json_get_int(line, "connected", -1);
  if (!check_connected(id, connected)) return;
  // The host layer is stored apart from the port overrides. This path returns before port and
  // pad_type are looked at, and connected is range-checked but not stored.
  if (json_get_str(line, "layer", layer, sizeof layer) && std::strcmp(layer, "host") == 0) {
    uint32_t buttons = 0;
    // Missing buttons are no error here: they become -1, the same 16 bits as 0xFFFF.
    s.host_buttons = json_get_hex(line, "buttons", &buttons) ? static_cast<int16_t>(buttons) : int16_t(-1);
    const char *keys[4] = {"lx", "ly", "rx", "ry"};
    for (int i = 0; i < 4; ++i) s.host_axes[i] = axis_or_centre(json_get_int(line, keys[i], -1));
    s.host_lt = trigger_or_zero(json_get_int(line, "lt", -1));
    s.host_rt = trigger_or_zero(json_get_int(line, "rt", -1));
    s.host_layer = 1;
    ok(id);
    return;
  }
  uint32_t buttons = 0;
  if (!json_get_hex(line, "buttons", &buttons)) return debug_reply_error(id, "missing buttons");
  const int pad_type = json_get_int(line, "pad_type", -1);
  if (!check_pad_type(id, pad_type)) return;
  if (json_get_int(line, "port", 1) == 2) {
    s.pad_connected_override[1] = connected;
    // The mask keeps the stored word within 0 to 0xFFFF, so it cannot be mistaken for the -1 that
    // means no override.
    s.input_override_p2 = static_cast<int32_t>(buttons & 0xFFFFu);
    s.input_frames_p2 = 0;
    return ok(id);
  }
  s.pad_type_override = pad_type;
  s.pad_connected_override[0] = connected;
  s.input_override = static_cast<int32_t>(buttons);
  // Zero turns the countdown off, so the word holds until it is replaced or cleared.
  s.input_frames = 0;
  // The result is ignored on purpose of persistence: a request without sticks leaves an earlier
  // stick override in force, and the trigger test below works the same way.
  sticks_from(line);
  const int lt = json_get_int(line, "lt", -1), rt = json_get_int(line, "rt", -1);
  if (lt >= 0 || rt >= 0) {
    s.trigger_lt = trigger_or_zero(lt);
    s.trigger_rt = trigger_or_zero(rt);
    s.trigger_override = 1;
  }
  ok(id);
}

void cmd_press(int id, const char *line) {
  const int connected = json_get_int(line, "connected", -1);
  if (!check_connected(id, connected)) return;
  const int buttons = json_get_int(line, "buttons", -1);
  if (buttons < 0) return debug_reply_error(id, "missing buttons");
  const int pad_type = json_get_int(line, "pad_type", -1);
  if (!check_pad_type(id, pad_type)) return;
  // The number counts reads of the override, not elapsed host frames. Zero or less skips the
  // countdown, and the press then holds like set_input.
  const int frames = json_get_int(line, "frames", 2);
  if (json_get_int(line, "port", 1) == 2) {
    s.pad_connected_override[1] = connected;
    s.input_override_p2 = buttons & 0xFFFF;
    s.input_frames_p2 = frames;
    return ok(id);
  }
  s.pad_type_override = pad_type;
  s.pad_connected_override[0] = connected;
  s.input_override = buttons;
  s.input_frames = frames;
  // Unlike set_input, a press without sticks switches an earlier stick override off. The trigger
  // override stays as it was.
  if (!sticks_from(line)) s.axis_override = 0;
  ok(id);
}

void cmd_clear_input(int id, const char *line) {
  const int port = json_get_int(line, "port", 0);
  // A missing port reads as 0 and clears both ports; 2 clears just port 2, and any other value
  // clears just port 1.
  if (port == 2 || port == 0) reset_port2();
  if (port != 2) reset_port1();
  ok(id);
}

void cmd_route_clear(int id, const char *) {
  s.route_active = 0;
  // Zeroing the count is enough to empty the route; appending overwrites the old steps.
  s.route_count = s.route_index = 0;
  s.route_remaining = 0;
  ok(id);
}

void cmd_route_append(int id, const char *line) {
  if (s.route_active) return debug_reply_error(id, "input route is active");
  const int frames = json_get_int(line, "frames", 0);
  // The getter advances when a positive count drops to 0, so a step of zero length would be
  // returned on each read without end.
  if (frames <= 0) return debug_reply_error(id, "frames must be positive");
  const int buttons = json_get_int(line, "buttons", -1);
  if (buttons < 0 || buttons > 0xFFFF) return debug_reply_error(id, "buttons must be a 16-bit pad word");
  if (s.route_count >= DEBUG_INPUT_ROUTE_STEPS) return debug_reply_error(id, "input route is full");
  s.route[s.route_count++] = DebugRouteStep{frames, buttons};
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u}", id, s.route_count);
}

void cmd_route_start(int id, const char *line) {
  if (s.route_count == 0) return debug_reply_error(id, "input route is empty");
  // Without this, an older override would show through while the route waits for its start frame
  // and again after its last step. Port 2's word, the triggers and the host layer are kept.
  s.input_override = -1;
  s.input_frames = 0;
  s.axis_override = 0;
  s.pad_type_override = -1;
  s.pad_connected_override[0] = s.pad_connected_override[1] = -1;
  s.route_index = 0;
  // The first step's length has to be loaded here, because the getter loads a length only when
  // moving on to a later step.
  s.route_remaining = s.route[0].frames;
  const int at = json_get_int(line, "at_frame", 0);
  const uint64_t now = g_psx_diag.host_frame();
  // A missing or past frame starts the route at once: at host frame 500, at_frame 600 waits until
  // 600 while 400 gives 500. The positive test comes before the cast, which would turn a negative
  // value into a huge one.
  s.route_start_frame = at > 0 && static_cast<uint64_t>(at) > now ? static_cast<uint64_t>(at) : now;
  s.route_active = 1;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u,\"start_frame\":%llu}", id, s.route_count,
                        static_cast<unsigned long long>(s.route_start_frame));
}

// The steps and the index survive, so the status still shows where playback stopped; a new start
// goes back to the first step.
void cmd_route_stop(int id, const char *) {
  s.route_active = 0;
  s.route_remaining = 0;
  ok(id);
}

void cmd_route_status(int id, const char *) {
  // Remaining is the number of reads left in the current step. After a route has played out, index
  // equals steps and active is false.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":%s,\"steps\":%u,\"index\":%u,\"remaining\":%d}", id,
                        s.route_active ? "true" : "false", s.route_count, s.route_index, s.route_remaining);
}

}  // namespace

extern "C" {

// The null row ends the table for debug_commands_register. The extern declaration in the header
// gives this const array external linkage, which a namespace-scope const would otherwise lack.
const DebugCommandRow kDebugInputCommands[] = {
    {"set_input", cmd_set_input},
    {"press", cmd_press},
    {"clear_input", cmd_clear_input},
    {"input_route_clear", cmd_route_clear},
    {"input_route_append", cmd_route_append},
    {"input_route_start", cmd_route_start},
    {"input_route_stop", cmd_route_stop},
    {"input_route_status", cmd_route_status},
    {nullptr, nullptr},
};

const DebugInputState *debug_input_state(void) { return &s; }
// Goes further than clear_input: the route's steps and the turbo flag are dropped as well.
void debug_input_reset(void) { s = initial(); }

void debug_input_cold_boot_pad(int pad_type) {
  s.pad_type_override = pad_type;
  // The word is active-low, so all sixteen bits set means nothing is pressed, which differs from
  // -1, no override at all.
  s.input_override = 0xFFFF;
  s.input_frames = 0;
  s.axis_override = 1;
  for (auto &a : s.axis_st) a = kCentre;
}

void debug_input_set_turbo(int enabled) { s.turbo_enabled = enabled ? 1 : 0; }

// Reading consumes, so an extra call shortens a press or a route step. A route of word A for 2
// reads and B for 1 returns A, A, B, and the next read falls through to the plain override.
int debug_server_get_input_override(void) {
  if (s.route_active && s.route_index < s.route_count && g_psx_diag.host_frame() >= s.route_start_frame) {
    // The word is taken before the countdown, so the last read of a step still gets that step's
    // word rather than the next one's.
    const int buttons = s.route[s.route_index].buttons;
    if (s.route_remaining > 0 && --s.route_remaining == 0) {
      if (++s.route_index < s.route_count)
        s.route_remaining = s.route[s.route_index].frames;
      else
        s.route_active = 0;
    }
    return buttons;
  }
  const int value = s.input_override;
  // The value was copied first, so a press of 2 is returned twice and the third read gives -1.
  if (s.input_frames > 0 && --s.input_frames == 0) s.input_override = -1;
  return value;
}

// Uses the same countdown as port 1, but routes do not apply to this port.
int debug_server_get_input_override_port2(void) {
  const int value = s.input_override_p2;
  if (s.input_frames_p2 > 0 && --s.input_frames_p2 == 0) s.input_override_p2 = -1;
  return value;
}

// A return of 0 leaves the caller's array untouched, so its contents count only after a 1.
int debug_server_get_axis_override(uint8_t axes[4]) {
  if (!s.axis_override) return 0;
  if (axes) std::memcpy(axes, s.axis_st, 4);
  return 1;
}

int debug_server_get_trigger_override(uint8_t *lt, uint8_t *rt) {
  if (!s.trigger_override) return 0;
  if (lt) *lt = s.trigger_lt;
  if (rt) *rt = s.trigger_rt;
  return 1;
}

// Any output pointer may be null when the caller does not want that part.
int debug_server_get_host_pad(int16_t *buttons, uint8_t axes[4], uint8_t *lt, uint8_t *rt) {
  if (!s.host_layer) return 0;
  if (buttons) *buttons = s.host_buttons;
  if (axes) std::memcpy(axes, s.host_axes, 4);
  if (lt) *lt = s.host_lt;
  if (rt) *rt = s.host_rt;
  return 1;
}

int debug_server_get_pad_type_override(void) { return s.pad_type_override; }
int debug_server_get_pad_connected_override(int port) {
  // Ports are numbered from 0 here, while the commands' port key uses 1 and 2. Other numbers
  // report -1, meaning automatic.
  return port == 0 || port == 1 ? s.pad_connected_override[port] : -1;
}
int debug_server_turbo_enabled(void) { return s.turbo_enabled; }

}  // extern "C"

