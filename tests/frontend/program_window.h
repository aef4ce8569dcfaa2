// tests/frontend/program_window.h — a window of the program as a player
// meets it through the X server: found by its title, its picture read back
// as the screen holds it, keys sent to it, and the window manager's close
// request.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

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
  // The found window's title as the window manager reads it; empty when
  // there is none.
  std::string title() const;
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

// An X server of the test's own (Xvfb on a display number it picks) that
// admits only clients holding its cookie. Clients read theirs from the file
// auth() names (give it as XAUTHORITY); refuse_new() writes a wrong one
// there: the connections open stay, every later one is refused, as a
// display that refuses clients for a while does. The server's own file is
// another, which never changes (the server reads its file again whenever
// it changes). Ended with the object.
class PrivateDisplay {
 public:
  explicit PrivateDisplay(const std::filesystem::path &folder);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay &) = delete;
  PrivateDisplay &operator=(const PrivateDisplay &) = delete;

  // Whether the server runs, and why not otherwise; whether the machine has
  // no Xvfb program on PATH at all (an Xvfb there that cannot be started, or
  // starts and names no display, is not up, which a test reports as failed).
  bool up() const { return up_; }
  bool no_server_program() const { return !has_program_; }
  const std::string &error() const { return error_; }
  const std::string &name() const { return name_; }  // ":N"
  std::string auth() const { return auth_.string(); }
  void refuse_new() { write_cookie(auth_, 0x5A); }
  void admit_again() { write_cookie(auth_, 0xA5); }

 private:
  static void write_cookie(const std::filesystem::path &file, unsigned char fill);
  std::filesystem::path auth_, server_auth_;
  std::string name_, error_;
  qv::platform::Process server_;
  bool has_program_ = false, up_ = false;
};

}  // namespace qvtest::program
