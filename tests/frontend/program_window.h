// tests/frontend/program_window.h — a window of the program as a player
// meets it through the X server: found by its title, its picture read back
// as the screen holds it, keys sent to it, and the window manager's close
// request.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvtest::program {

// The top-level window titled title, or None.
Window window_titled(Display *dpy, const std::string &title);

// One connection to the display and the window it found.
class WindowView {
 public:
  WindowView();
  ~WindowView();
  WindowView(const WindowView &) = delete;
  WindowView &operator=(const WindowView &) = delete;

  // Looks for the window titled title, tries times 100 ms apart; whether
  // it is there.
  bool find(const std::string &title, int tries = 100);
  // Reads the window's picture (0xRRGGBB by pixel); false when it cannot
  // be read or is smaller than min_side on a side.
  bool grab(int min_side = 1);
  uint32_t pixel(int x, int y) const { return px_[size_t(y) * size_t(w_) + size_t(x)]; }
  int width() const { return w_; }
  int height() const { return h_; }
  // Grabs until shown holds (on the picture just grabbed) or the time
  // runs out; whether it held.
  bool grab_until(const std::function<bool()> &shown, double seconds);
  // The window's icon as a window manager reads it (_NET_WM_ICON): the
  // first image's size and its 0xAARRGGBB pixels; false when it has none.
  bool icon(int *w, int *h, std::vector<uint32_t> *argb) const;
  // A key pressed and let go, or one edge of it.
  void press(KeySym sym);
  void key(KeySym sym, bool down);
  // The window manager's close request, as a desktop sends it when the
  // player closes the window; false when it could not be sent.
  bool request_close();

 private:
  Display *dpy_;
  Window win_ = None;
  int w_ = 0, h_ = 0;
  std::vector<uint32_t> px_;
};

// Sends the close request to the window titled title (looked for once).
bool close_window_titled(const std::string &title);

// Sends one key edge for sym to the window titled title; false when there
// is no such window yet.
bool send_key_to(const std::string &title, KeySym sym, bool down);

}  // namespace qvtest::program
