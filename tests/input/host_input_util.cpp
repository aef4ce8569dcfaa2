// tests/input/host_input_util.cpp — see host_input_util.h.
#include "tests/input/host_input_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace host_input_test {

// Gives the host input tests a throwaway folder, whole-file reads and writes, child processes with
// reduced rights or a file size limit, and virtual SDL gamepads. Both child runners fork, run the
// body in the child and fold its exit status into a bool, so ordinary variables the body changes
// stay unchanged for the caller. VirtualPad brings SDL up on first use, attaches a device whose
// rumble calls land back in the object, and updates SDL after a change of state so a test can read
// it at once.
ScratchDir::ScratchDir() {
  std::string tmpl = (fs::temp_directory_path() / "qv-host-input-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  // mkdtemp replaces the X's in place, so it needs a writable copy that ends in a null byte.
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) std::abort();
  path_ = buf.data();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as "", the same as an empty one.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string listing(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string &n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

bool run_unprivileged(const std::function<void()> &body) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The group goes first: once the user is no longer root, setgid would be refused. Without root
    // the test is skipped and body runs as the current user.
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool run_with_file_size_limit(size_t bytes, const std::function<void()> &body) {
  // Output still buffered here would be copied into the child and come out twice, since the child
  // flushes too.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of ending the child
    body();
    // _exit does not flush stdio, so pending writes are pushed out here, while the limit still
    // applies.
    std::fflush(nullptr);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace host_input_test

// ---- SDL virtual gamepads ----------------------------------------------------

#include <SDL2/SDL.h>

namespace host_input_test {

void ensure_sdl_gamepads() {
  // The static keeps the result of the one attempt, so after a failure later calls abort without
  // trying again.
  static const bool ready = [] {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  }();
  if (!ready) std::abort();
}

VirtualPad::VirtualPad(const char *name) {
  ensure_sdl_gamepads();
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
  desc.vendor_id = 0x1209;
  // SDL finds a controller's mapping (and its name) by vendor and product:
  // pads of one name share them, pads of different names do not.
  uint16_t product = 1;
  // "AB" gives 1 * 31 + 65 = 96, then 96 * 31 + 66 = 3042; larger results are cut to 16 bits.
  for (const char *c = name; *c; ++c) product = static_cast<uint16_t>(product * 31 + static_cast<unsigned char>(*c));
  desc.product_id = product;
  desc.name = name;
  // The rumble callback captures nothing and finds its pad through this pointer, so the object
  // must stay at its address while attached.
  desc.userdata = this;
  desc.Rumble = [](void *user, Uint16 low, Uint16 high) {
    static_cast<VirtualPad *>(user)->rumbles_.emplace_back(low, high);
    return 0;
  };
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) std::abort();
  joystick_ = SDL_JoystickOpen(index);
  if (!joystick_) std::abort();
  instance_ = SDL_JoystickInstanceID(joystick_);
  // Triggers rest at their low end.
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  SDL_GameControllerUpdate();
}

VirtualPad::~VirtualPad() {
  SDL_JoystickClose(joystick_);
  // Device indexes shift as devices come and go, so the current one is looked up by instance id.
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == instance_) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  SDL_GameControllerUpdate();
}

void VirtualPad::button(int index, bool down) {
  SDL_JoystickSetVirtualButton(joystick_, index, down ? SDL_PRESSED : SDL_RELEASED);
  SDL_GameControllerUpdate();
}

void VirtualPad::axis(int index, int value) {
  // Values outside the 16-bit range wrap: 40000 arrives as -25536.
  SDL_JoystickSetVirtualAxis(joystick_, index, static_cast<Sint16>(value));
  SDL_GameControllerUpdate();
}

std::string VirtualPad::guid() const {
  char text[64];
  SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick_), text, sizeof text);
  return text;
}

}  // namespace host_input_test
