// launcher/window/launcher_debug.cpp — see launcher_debug.h.
#include "launcher/window/launcher_debug.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/model/model_capture.h"
#include "launcher/window/stb_image_write_static.h"

namespace {

constexpr int kScriptGamepad = 42;  // the instance id injected gamepad events carry

// The parsed script and its progress. commands points into text, so a copy of a filled Script
// would still refer to the first one's buffer. next is the index of the command to run, wait the
// number of steps still to skip.
struct Script {
  char text[kLauncherScriptBytes];
  const char *commands[kLauncherScriptCommands];
  int count, next, wait;
  bool active;
  char typed[256];  // the last injected text, which outlives its event
  SDL_Event key_up;  // a pressed key's release, sent one frame later
  bool key_up_pending;
};
Script s;

bool starts(const char *command, const char *prefix) { return std::strncmp(command, prefix, std::strlen(prefix)) == 0; }

// A lenient decimal number: 0 when absent.
int number(const char *text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

void log(const char *format, const char *text) {
  std::fprintf(stderr, format, text);
  std::fflush(stderr);
}

// SDL copies the event into its queue, so callers may pass a local.
void push(SDL_Event &e) { SDL_PushEvent(&e); }

void pad_button(int button) {
  // Press and release are queued together, in that order, and both reach the same drain of the
  // queue.
  for (Uint32 type : {SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.which = kScriptGamepad;
    e.cbutton.button = static_cast<Uint8>(button);
    e.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    push(e);
  }
}

void pad_axis(int axis, int value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = kScriptGamepad;
  e.caxis.axis = static_cast<Uint8>(axis);
  e.caxis.value = static_cast<Sint16>(value);
  push(e);
}

// The pointer moves to (x, y): the system's pointer and the event the pages
// see. Returns the window's id, which the events that follow carry.
Uint32 move_pointer(LauncherPlatform *p, int x, int y) {
  // Without a window the events carry id 0.
  const Uint32 window = p && p->window ? SDL_GetWindowID(p->window) : 0;
  if (p && p->window) SDL_WarpMouseInWindow(p->window, x, y);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = window;
  motion.motion.x = x;
  motion.motion.y = y;
  push(motion);
  return window;
}

void click(LauncherPlatform *p, int x, int y) {
  // The motion is queued ahead of the press, so the pointer is already at (x, y) when the button
  // goes down.
  const Uint32 window = move_pointer(p, x, y);
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    push(e);
  }
}

// The release follows a frame later: a key pressed and released within one
// frame would be seen by nothing that polls the keyboard's state.
void key(LauncherPlatform *p, const char *name) {
  const SDL_Keycode code = std::strcmp(name, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(name);
  if (code == SDLK_UNKNOWN) {
    log("[dbg] unknown key: %s\n", name);
    return;
  }
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = p && p->window ? SDL_GetWindowID(p->window) : 0;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = code;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(code);
  push(e);
  // Copying the press gives the release the same window, key and scancode. One slot is enough: a
  // step runs at most one command, and sends any pending release before it.
  s.key_up = e;
  s.key_up.type = SDL_KEYUP;
  s.key_up.key.state = SDL_RELEASED;
  s.key_up_pending = true;
}

// Both step functions call this before they look at wait, so in "key:A;wait:10" the key comes up
// on the next step, not ten steps later.
void release_key() {
  if (!s.key_up_pending) return;
  s.key_up_pending = false;
  push(s.key_up);
}

// SDL2 carries the text of a text event inline (31 bytes); longer text is cut there.
void text(LauncherPlatform *p, const char *typed) {
  std::snprintf(s.typed, sizeof s.typed, "%s", typed);
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = p && p->window ? SDL_GetWindowID(p->window) : 0;
  // Leaves room for the terminator: 40 typed bytes are cut to 31, and index 31 takes the zero.
  const size_t n = std::min(std::strlen(s.typed), sizeof e.text.text - 1);
  std::memcpy(e.text.text, s.typed, n);
  e.text.text[n] = '\0';
  push(e);
}

// A name missing from the table leaves the view as it is, without a message.
void view(LauncherModel *m, const char *name) {
  struct Row {
    const char *name;
    int view;
  };
  static const Row kViews[] = {{"dashboard", kLauncherViewDashboard}, {"settings", kLauncherViewSettings},
                               {"controller", kLauncherViewController}, {"assist_tools", kLauncherViewAssistTools},
                               {"credits", kLauncherViewCredits},       {"netplay_mode", kLauncherViewNetplayMode},
                               {"netplay", kLauncherViewNetplay},       {"lobby", kLauncherViewLobby}};
  for (const Row &row : kViews)
    if (std::strcmp(name, row.name) == 0) {
      // Cleared before the switch, so the view change already finds no lobby active.
      if (row.view == kLauncherViewNetplay) m->lobby_active = 0;
      launcher_model_set_view(m, row.view);
      return;
    }
}

// kDone also covers unknown commands and arguments that were refused, so the script moves on past
// them. kNotHere asks the caller to keep the command for later.
enum class Ran { kDone, kQuit, kNotHere };

// Runs one command; commands that need the model are kNotHere without one.
Ran run(const char *c, LauncherPlatform *p, LauncherModel *m) {
  // The order of the tests matters: commands above the model check work without a model, those
  // below may use m freely.
  if (std::strcmp(c, "quit") == 0) return Ran::kQuit;
  if (starts(c, "wait:")) {
    // "wait:3" makes the next three steps do nothing but count down; the fourth runs the following
    // command. Negative numbers count as 0.
    s.wait = std::max(0, number(c + 5));
  } else if (starts(c, "size:")) {
    int w = 0, h = 0;
    if (std::sscanf(c + 5, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && p && p->window) {
      SDL_SetWindowSize(p->window, w, h);
      // Brings the stored pixel size up to date at once, as shot relies on it.
      launcher_platform_refresh_metrics(p);
    }
  } else if (starts(c, "click:")) {
    int x = 0, y = 0;
    if (std::sscanf(c + 6, "%d,%d", &x, &y) == 2) click(p, x, y);
  } else if (starts(c, "key:")) {
    key(p, c + 4);
  } else if (starts(c, "text:")) {
    text(p, c + 5);
  } else if (starts(c, "shot:")) {
    if (p && p->pixel_width > 0 && p->pixel_height > 0) launcher_capture_png(c + 5, p->pixel_width, p->pixel_height);
  } else if (!m) {
    // Reached by any command not matched above, so without a model even an unknown name is held
    // back rather than reported.
    return Ran::kNotHere;
  } else if (starts(c, "view:")) {
    view(m, c + 5);
  } else if (starts(c, "player:")) {
    // Kept in range because the player indexes arrays in the model: "player:" alone gives 0, and
    // too large a number gives the last player.
    m->config_player = std::clamp(number(c + 7), 0, kLauncherPlayers - 1);
  } else if (starts(c, "capbtn:")) {
    launcher_model_begin_capture(m, number(c + 7));
  } else if (starts(c, "cappad:")) {
    launcher_model_begin_pad_capture(m, number(c + 7));
  } else if (starts(c, "caphk:")) {
    launcher_model_begin_hk_capture(m, number(c + 6));
  } else if (starts(c, "padbutton:")) {
    const int b = number(c + 10);
    // The main loop shifts a 32-bit mask by the button number, so only 0 to 31 may pass.
    if (b >= 0 && b <= 31) pad_button(b);
  } else if (starts(c, "padaxis:")) {
    int a = 0, v = 0;
    // The value must fit the event's signed 16-bit field, or the cast in pad_axis would change it.
    if (std::sscanf(c + 8, "%d,%d", &a, &v) == 2 && a >= 0 && a <= 5 && v >= -32768 && v <= 32767) pad_axis(a, v);
  } else {
    log("[dbg] unknown command: %s\n", c);
  }
  return Ran::kDone;
}

}  // namespace

extern "C" {

// Replaces any earlier script and its progress, then cuts the copied text in place at each
// semicolon. " wait:3;;quit" yields "wait:3" and "quit" and returns 2. Null text leaves an empty,
// inactive script.
int launcher_debug_parse(const char *text) {
  s = Script{};
  if (!text) return 0;
  // Text beyond the buffer is dropped, as are commands beyond the table's size.
  std::snprintf(s.text, sizeof s.text, "%s", text);
  char *cursor = s.text;
  while (cursor && s.count < kLauncherScriptCommands) {
    char *end = std::strchr(cursor, ';');
    if (end) *end = '\0';
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    if (*cursor) s.commands[s.count++] = cursor;
    cursor = end ? end + 1 : nullptr;
  }
  s.active = s.count > 0;
  return s.count;
}

// The returned pointer lies in the script's own buffer and holds only until the next parse or
// init.
const char *launcher_debug_command(int index) { return index >= 0 && index < s.count ? s.commands[index] : nullptr; }

void launcher_debug_init(void) {
  const char *text = SDL_getenv("LNG_SCRIPT");
  if (!text || !text[0]) {
    // With no script in the environment, one parsed earlier is dropped too.
    s = Script{};
    return;
  }
  launcher_debug_parse(text);
  if (s.active) std::fprintf(stderr, "[dbg] script: %d commands\n", s.count);
}

int launcher_debug_active(void) { return s.active; }

// Called once per frame by the main loop and runs at most one command. When the script ends, or
// says quit, it closes the launcher through m->result.
void launcher_debug_step(LauncherPlatform *p, LauncherModel *m) {
  if (!s.active || !m || m->result != kLauncherExitRunning) return;
  release_key();
  if (s.wait > 0) {
    --s.wait;
    return;
  }
  // The frame after the last command finds the script exhausted.
  if (s.next >= s.count || run(s.commands[s.next++], p, m) == Ran::kQuit) m->result = kLauncherExitQuit;
}

// The counterpart of launcher_debug_step for when there is no model. Returns 1 once the script is
// finished or says quit, otherwise 0.
int launcher_debug_step_pending(LauncherPlatform *p) {
  if (!s.active) return 0;
  release_key();
  if (s.wait > 0) {
    --s.wait;
    return 0;
  }
  if (s.next >= s.count) return 1;
  // next advances only after the command has run, so one that needs the model stays in place for a
  // later launcher_debug_step.
  const Ran ran = run(s.commands[s.next], p, nullptr);
  if (ran == Ran::kNotHere) return 0;
  ++s.next;
  return ran == Ran::kQuit;
}

// Needs a current OpenGL context, and reads whatever its read buffer holds at that moment. Returns
// 1 once the PNG is written, 0 on bad arguments, lack of memory or a failed write.
int launcher_capture_png(const char *path, int width, int height) {
  if (width <= 0 || height <= 0 || !path) return 0;
  std::vector<unsigned char> rgba, rgb;
  try {
    // Widened before multiplying, so a large picture does not overflow int.
    rgba.resize(static_cast<size_t>(width) * height * 4);
    rgb.resize(static_cast<size_t>(width) * height * 3);
  } catch (...) {
    return 0;
  }
  // Rows must be packed without padding, because the copy below steps by exactly width * 4 bytes.
  // The setting stays in force after the return.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // OpenGL's first row is the bottom of the picture.
  for (int y = 0; y < height; ++y) {
    // With height 3, output row 0 comes from row 2, and row 2 from row 0.
    const unsigned char *from = rgba.data() + static_cast<size_t>(height - 1 - y) * width * 4;
    unsigned char *to = rgb.data() + static_cast<size_t>(y) * width * 3;
    // Copies red, green and blue and leaves out the alpha byte, so the saved picture is opaque.
    for (int x = 0; x < width; ++x) std::memcpy(to + 3 * x, from + 4 * x, 3);
  }
  if (!stbi_write_png(path, width, height, 3, rgb.data(), width * 3)) {
    log("[dbg] shot FAILED -> %s\n", path);
    return 0;
  }
  std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
  return 1;
}

}  // extern "C"
