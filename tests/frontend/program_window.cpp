/*
 * Works on another program's window through an X connection of the test's own, and runs a private
 * Xvfb for such windows to appear on. WindowView::find comes first: it fills win_, and while win_
 * is None the methods that read or send give up early with false, empty or nothing. grab copies
 * the picture into px_, which pixel() then indexes, so a grab must succeed before a pixel is asked
 * for. The two free functions at the end of the window part make a WindowView for a single call.
 */
#include "tests/frontend/program_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace qvtest::program {

// Only direct children of the root window are looked at, so a window that a window manager has put
// inside a frame of its own is not reached. The first match ends the loop.
Window window_titled(Display *dpy, const std::string &title) {
  Window found = None, root_ret, parent;
  Window *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && found == None; ++i) {
      // SDL stores the title as UTF-8 text; an ASCII title compares byte
      // for byte.
      XTextProperty prop{};
      if (XGetWMName(dpy, children[i], &prop) && prop.value) {
        // The property's whole length takes part, so "Game" does not match a window titled "Game
        // 2".
        if (title == std::string(reinterpret_cast<const char *>(prop.value), prop.nitems)) found = children[i];
        XFree(prop.value);
      }
    }
    if (children) XFree(children);
  }
  return found;
}

namespace {
// A window can go while a test looks at it (the program ends or starts
// itself again): the request fails and the caller sees its result, instead
// of Xlib ending the test program.
int ignore_error(Display *, XErrorEvent *) { return 0; }
}  // namespace

// Null takes the display from DISPLAY; when none opens, dpy_ stays null and each method checks for
// it. The error handler belongs to the process, not to this connection, so it also covers other
// displays the test opens.
WindowView::WindowView() : dpy_(XOpenDisplay(nullptr)) { XSetErrorHandler(ignore_error); }

WindowView::~WindowView() {
  if (dpy_) XCloseDisplay(dpy_);
}

bool WindowView::find(const std::string &title, int tries) {
  // A window already found ends the loop at once, so a view stays with its first window even when
  // asked for another title. With tries at 100 there are 99 pauses, about 9.9 seconds; with 1
  // there is none.
  for (int i = 0; i < tries && dpy_ && win_ == None; ++i) {
    win_ = window_titled(dpy_, title);
    if (win_ == None && i + 1 < tries) ::usleep(100000);
  }
  return win_ != None;
}

std::string WindowView::title() const {
  if (!dpy_ || win_ == None) return {};
  XTextProperty prop{};
  std::string text;
  if (XGetWMName(dpy_, win_, &prop) && prop.value) {
    text.assign(reinterpret_cast<const char *>(prop.value), prop.nitems);
    XFree(prop.value);
  }
  return text;
}

bool WindowView::grab(int min_side) {
  if (!dpy_ || win_ == None) return false;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy_, win_, &a) || a.width < min_side || a.height < min_side) return false;
  // The X server refuses this for a window that is not viewable or lies partly off the screen;
  // with ignore_error in place that gives a null image. The size and pixels are replaced only
  // after this point, so a failed grab leaves the previous picture whole.
  XImage *img = XGetImage(dpy_, win_, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!img) return false;
  w_ = a.width;
  h_ = a.height;
  px_.resize(size_t(w_) * size_t(h_));
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) px_[size_t(y) * size_t(w_) + size_t(x)] = uint32_t(XGetPixel(img, x, y)) & 0xFFFFFFu;
  XDestroyImage(img);
  return true;
}

// shown runs only after a successful grab, so it can read pixel() freely within width() and
// height(). With seconds at zero or less nothing is grabbed and the result is false.
bool WindowView::grab_until(const std::function<bool()> &shown, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (grab() && shown()) return true;
    ::usleep(50000);
  }
  return false;
}

bool WindowView::icon(int *w, int *h, std::vector<uint32_t> *argb) const {
  if (!dpy_ || win_ == None) return false;
  // True asks for the atom only if it exists already: None means no client on this server has ever
  // named an icon.
  const Atom prop = XInternAtom(dpy_, "_NET_WM_ICON", True);
  if (prop == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, left = 0;
  unsigned char *data = nullptr;
  // The length counts 32-bit units, so at most 1,048,576 values are read; a 48x48 icon takes 2 +
  // 48 * 48 = 2306 of them.
  if (XGetWindowProperty(dpy_, win_, prop, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &n, &left, &data) !=
          Success ||
      !data)
    return false;
  // Format 32 comes back as longs, one value in each.
  const unsigned long *v = reinterpret_cast<const unsigned long *>(data);
  // n is unsigned, so n >= 2 must be tested before n - 2, which would otherwise wrap to a huge
  // count. Further images after the first are allowed, hence >= and not ==.
  bool ok = format == 32 && n >= 2 && v[0] > 0 && v[1] > 0 && n - 2 >= v[0] * v[1];
  if (ok) {
    *w = int(v[0]);
    *h = int(v[1]);
    argb->assign(v + 2, v + 2 + v[0] * v[1]);
    for (uint32_t &p : *argb) p &= 0xFFFFFFFFu;
  }
  XFree(data);
  return ok;
}

void WindowView::key(KeySym sym, bool down) {
  if (!dpy_ || win_ == None) return;
  XEvent ev{};
  ev.xkey.type = down ? KeyPress : KeyRelease;
  ev.xkey.display = dpy_;
  ev.xkey.window = win_;
  ev.xkey.root = DefaultRootWindow(dpy_);
  ev.xkey.time = CurrentTime;
  ev.xkey.keycode = XKeysymToKeycode(dpy_, sym);
  ev.xkey.same_screen = True;
  // The event goes straight to win_, whichever window has the focus, and arrives marked as sent by
  // a client.
  XSendEvent(dpy_, win_, True, down ? KeyPressMask : KeyReleaseMask, &ev);
  // Nothing here waits for a reply, so without the flush the event could stay in Xlib's buffer.
  XFlush(dpy_);
}

void WindowView::press(KeySym sym) {
  key(sym, true);
  key(sym, false);
}

bool WindowView::request_close() {
  if (!dpy_ || win_ == None) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = win_;
  ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With an empty mask the server delivers the event to the client that created the window,
  // whatever events it selected. The result tells that the event could be encoded, not that the
  // program acted on it.
  const bool sent = XSendEvent(dpy_, win_, False, NoEventMask, &ev) != 0;
  XFlush(dpy_);
  return sent;
}

bool close_window_titled(const std::string &title) {
  WindowView view;
  return view.find(title, 1) && view.request_close();
}

bool send_key_to(const std::string &title, KeySym sym, bool down) {
  WindowView view;
  if (!view.find(title, 1)) return false;
  view.key(sym, down);
  return true;
}

// The cookie file in Xauthority's format: one entry for any host (family
// 0xFFFF, no address) and every display, MIT-MAGIC-COOKIE-1 with sixteen
// bytes of fill.
void PrivateDisplay::write_cookie(const std::filesystem::path &file, unsigned char fill) {
  std::string entry;
  // Each field is a 16-bit length, high byte first, then the bytes: the 18-byte protocol name is
  // preceded by 00 12.
  const auto field = [&](const std::string &bytes) {
    entry += char(bytes.size() >> 8);
    entry += char(bytes.size() & 0xFF);
    entry += bytes;
  };
  entry += "\xFF\xFF";
  field("");
  field("");
  field("MIT-MAGIC-COOKIE-1");
  field(std::string(16, char(fill)));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << entry;
}

PrivateDisplay::PrivateDisplay(const std::filesystem::path &folder)
    : auth_(folder / "Xauthority"), server_auth_(folder / "Xauthority.server") {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The server's file must exist before the server starts with it. Clients get the same fill, so
  // they are admitted from the start.
  write_cookie(server_auth_, 0xA5);
  admit_again();
  has_program_ = !qv::platform::find_on_path("Xvfb", std::getenv("PATH")).empty();
  if (!has_program_) {
    error_ = "no Xvfb program on PATH";
    return;
  }
  qv::platform::SpawnOptions opt;
  // -displayfd: the server takes a free display number and writes it on
  // its standard output once it accepts clients.
  if (!qv::platform::spawn({"Xvfb", "-displayfd", "1", "-auth", server_auth_.string(), "-screen", "0", "1280x1024x24",
                            "-nolisten", "tcp", "-noreset"},
                           opt, &server_, &error_))
    return;
  // The number is a line of digits of its own; the server may warn before it.
  const auto number_in = [](const std::string &out) {
    size_t begin = 0;
    for (size_t end; (end = out.find('\n', begin)) != std::string::npos; begin = end + 1) {
      const std::string line = out.substr(begin, end - begin);
      // Only a line already ended by a newline counts, so a read that stops after "1" of "12\n"
      // does not yield display 1.
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return line;
    }
    return std::string();
  };
  std::string out, number;
  char buf[256];
  // Output is gathered until a number shows up or a read gives nothing more; out then holds what
  // the server said, for the error text.
  for (long n; number.empty() && (n = qv::platform::read_output(server_, buf, sizeof buf)) > 0;) {
    out.append(buf, size_t(n));
    number = number_in(out);
  }
  if (number.empty()) {
    error_ = "Xvfb named no display: " + out;
    return;
  }
  name_ = ":" + number;
  up_ = true;
}

PrivateDisplay::~PrivateDisplay() {
  // Asks for the process and not for up_, so a server that started but named no display is ended
  // too.
  if (server_.pid > 0) qv::platform::kill_group(server_);
}

}  // namespace qvtest::program
