// The pad-state report and the host control commands: synthetic key,
// gamepad-button and mouse events pushed into SDL's queue (the frontend's
// next event poll handles them as a person's input), the window size and
// the debug toggles. The pad overrides themselves live with the debug
// server (diag/server/debug_input.h).
#include "frontend/debug/debug_commands_frontend.h"

#include <cstdio>
#include <cstring>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_input.h"
#include "diag/server/debug_request.h"
#include "frontend/menu/host_overlay.h"
#include "frontend/video/settings/video_settings.h"
#include "input/mod_input_hooks.h"
#include "input/sio/sio_diag.h"
#include "input/sio/sio_pad.h"

namespace {

// Gives the JSON word for a C flag; any nonzero value is true.
const char *boolean(int v) { return v ? "true" : "false"; }

// Writes one pad slot as a complete JSON object into the caller's buffer. snprintf keeps within
// cap and ends the text even when it has to cut it.
void slot_json(char *out, size_t cap, int slot) {
  uint8_t st[4], ni = 0, nii = 0, nl = 0;
  sio_get_pad_sticks(slot, st);
  sio_get_pad_negcon(slot, &ni, &nii, &nl);
  // Used twice below: as a flag for analog and as the number for type, so a value of 2 prints as
  // true and 2.
  const int analog = sio_get_pad_analog(slot);
  const int connected = sio_get_pad_connected(slot);
  std::snprintf(out, cap,
                "{\"buttons\":\"0x%04X\",\"connected\":%s,\"analog\":%s,\"type\":%d,\"sticks\":[%u,%u,%u,%u],"
                "\"negcon\":[%u,%u,%u],\"mode_locked\":%s}",
                sio_get_pad_buttons_slot(slot), boolean(connected), boolean(analog), analog, st[0], st[1], st[2],
                st[3], ni, nii, nl, boolean(sio_get_pad_mode_locked(slot)));
}

void cmd_pad_status(int id, const char *) {
  const DebugInputState &in = *debug_input_state();
  // One slot object stays under 150 characters even with its numbers at full width, so 256 is
  // enough.
  char slot0[256], slot1[256];
  slot_json(slot0, sizeof slot0, 0);
  slot_json(slot1, sizeof slot1, 1);
  // The slot texts are already JSON objects and go in without quotes. pad repeats the buttons of
  // slot 0. The uint16_t cast keeps host_buttons to four hex digits: a signed -1 would otherwise
  // print as 0xFFFFFFFF.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"pad\":\"0x%04X\",\"slot0\":%s,\"slot1\":%s,\"override\":%d,\"override_frames\":%d,"
      "\"override_pad_type\":%d,\"override_p2\":%d,\"override_p2_frames\":%d,\"override_axes\":[%u,%u,%u,%u],"
      "\"override_axes_valid\":%s,\"host_layer\":%s,\"host_buttons\":\"0x%04X\",\"host_axes\":[%u,%u,%u,%u],"
      "\"host_lt\":%u,\"host_rt\":%u}",
      id, sio_get_pad_buttons_slot(0), slot0, slot1, in.input_override, in.input_frames, in.pad_type_override,
      in.input_override_p2, in.input_frames_p2, in.axis_st[0], in.axis_st[1], in.axis_st[2], in.axis_st[3],
      boolean(in.axis_override), boolean(in.host_layer), static_cast<uint16_t>(in.host_buttons), in.host_axes[0],
      in.host_axes[1], in.host_axes[2], in.host_axes[3], in.host_lt, in.host_rt);
}

// host_key and host_button: one event when "down" is given, else a press
// and a release.
void push_named(int id, const char *line, int (*push)(const char *, int)) {
  char name[64];
  const char *n = json_get_str(line, "name", name, sizeof name);
  // -1 stands for an absent field, so a negative value in the request also means press and
  // release.
  const int down = json_get_int(line, "down", -1);
  int ok = 0;
  // Without a name nothing is pushed and ok stays 0. down 5 is passed on as 1. For a press and
  // release, a refused press skips the release, and ok needs both to succeed.
  if (n) ok = down >= 0 ? push(n, down != 0) : (push(n, 1) && push(n, 0));
  debug_server_send_fmt("{\"id\":%d,\"ok\":%s}", id, boolean(ok));
}

void cmd_host_key(int id, const char *line) { push_named(id, line, psx_debug_push_host_key); }
void cmd_host_button(int id, const char *line) { push_named(id, line, psx_debug_push_host_button); }

void cmd_host_mouse(int id, const char *line) {
  // A field left out counts as 0, so a request with only wheel also passes the position 0, 0. The
  // coordinates are read as whole numbers and then converted to float.
  const int ok = psx_debug_push_host_mouse(static_cast<float>(json_get_int(line, "x", 0)),
                                           static_cast<float>(json_get_int(line, "y", 0)), json_get_int(line, "wheel", 0));
  debug_server_send_fmt("{\"id\":%d,\"ok\":%s}", id, boolean(ok));
}

// 1 pushes a host pause for "debug" (ok is whether it was taken), 0 pops
// one; any other value only reports the depth.
void cmd_host_pause(int id, const char *line) {
  const int on = json_get_int(line, "on", -1);
  // Only a refused push can make this 0; a pop or a plain query reports ok.
  int ok = 1;
  if (on == 1) ok = psx_host_pause_push("debug");
  if (on == 0) psx_host_pause_pop();
  // The depth is read after the push or pop, so it shows the new state.
  debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"depth\":%d}", id, boolean(ok), psx_host_pause_depth());
}

void cmd_window_size(int id, const char *line) {
  // A missing side becomes 0, which lies outside the range named in the error below.
  const int w = json_get_int(line, "w", 0), h = json_get_int(line, "h", 0);
  if (!psx_debug_window_size(w, h)) return debug_reply_error(id, "need a window and 64<=w,h<=16384");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"w\":%d,\"h\":%d}", id, w, h);
}

// Maps a number to the one-character name the toggle function takes: 0 to 9 become the digits, and
// 110, 111 and 112 become b, c and d. Any other number leaves the name empty, so nothing is
// toggled and the reply has ok false and an empty state.
void cmd_debug_key(int id, const char *line) {
  const int key = json_get_int(line, "key", -1);
  // One character and its terminator, which makes it usable as a C string.
  char name[2] = {0, 0};
  if (key >= 0 && key <= 9) name[0] = static_cast<char>('0' + key);
  if (key >= 110 && key <= 112) name[0] = static_cast<char>('b' + (key - 110));
  char state[256] = "";
  const int ok = name[0] ? psx_debug_toggle_key(name, state, sizeof state) : 0;
  // state is placed between quotes in the reply as it is, so a quote or backslash in it would
  // break the JSON. Each is replaced by one apostrophe, which keeps the length unchanged.
  for (char *p = state; *p; ++p)
    if (*p == '"' || *p == '\\') *p = '\'';
  debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"state\":\"%s\"}", id, boolean(ok), state);
}

}  // namespace

// Ends with a null row as its marker, so new commands belong above it.
const DebugCommandRow kDebugHostCommands[] = {
    {"pad_status", cmd_pad_status},
    {"host_key", cmd_host_key},
    {"host_button", cmd_host_button},
    {"host_mouse", cmd_host_mouse},
    {"host_pause", cmd_host_pause},
    {"window_size", cmd_window_size},
    {"debug_key", cmd_debug_key},
    {nullptr, nullptr},
};
