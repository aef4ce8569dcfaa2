// tests/input/keybinds_path_probe.cpp — a program that loads the input
// configuration as the game does at start-up and prints where keybinds.ini
// was taken from; the path test starts it by bare name from PATH and through
// a symlink.
#include <cstdio>

#include "input/binds/psx_keybinds.h"
#include "input/gamepad/button_map.h"

int main(int, char **argv) {
  load_input_config(argv[0]);
  std::printf("keybinds.ini: %s\n", psx_keybinds_path());
  return 0;
}
