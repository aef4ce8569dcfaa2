// tests/input/host_input_util.h — scratch folders, whole-file helpers and a
// child process without root's rights, for the host input tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace host_input_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const fs::path &path() const { return path_; }
  std::string file(const std::string &name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &text);
// Names of the folder's entries, sorted ("a.ini b.ini").
std::string listing(const fs::path &dir);

// Runs body in a child process under the unprivileged user 65534, so a file
// of mode 0600 owned by root exists for it but cannot be opened. Returns
// false when the child could not drop its rights (the caller skips).
bool run_unprivileged(const std::function<void()> &body);

// Runs body in a child process that may not grow any file beyond bytes (the
// writes past it fail as on a full disk): a writer's simulated failure.
// Returns false when the child did not finish.
bool run_with_file_size_limit(size_t bytes, const std::function<void()> &body);

}  // namespace host_input_test

// ---- SDL virtual gamepads ----------------------------------------------------

struct _SDL_Joystick;

namespace host_input_test {

// Starts SDL's game-controller subsystem once per process (no display needed).
void ensure_sdl_gamepads();

// A virtual SDL game controller (15 buttons in SDL's order, 6 axes, two
// rumble motors), attached for the object's life. Two pads with the same
// name share a GUID.
class VirtualPad {
 public:
  explicit VirtualPad(const char *name = "Quorvalen Test Pad");
  ~VirtualPad();
  VirtualPad(const VirtualPad &) = delete;
  VirtualPad &operator=(const VirtualPad &) = delete;
  // Sets a button or an axis; SDL's game-controller state follows at once.
  void button(int index, bool down);
  void axis(int index, int value);
  int instance_id() const { return instance_; }
  std::string guid() const;
  // What SDL's rumble reached the device with: {low, high} frequency, in order.
  const std::vector<std::pair<uint16_t, uint16_t>> &rumbles() const { return rumbles_; }

 private:
  int instance_ = -1;
  ::_SDL_Joystick *joystick_ = nullptr;
  std::vector<std::pair<uint16_t, uint16_t>> rumbles_;
};

}  // namespace host_input_test
