// frontend/code/text_image_guard.h — the reference image of the game's text
// that the memory layer compares guest writes against, so that pages the game
// changed leave the translated functions for the modified-code dispatch.
#pragma once

#include <cstdint>
#include <string>

namespace qv::frontend::code {

// The text of the game's PS-X EXE: everything after its 2048-byte header.
struct TextImage {
  uint8_t *bytes = nullptr;  // malloc'd; null when no source had one
  uint32_t length = 0;
  std::string disc_name;  // the disc file it came from; empty for the local executable
};

// The text from the local executable when it is longer than its header,
// else from the disc image: the executable's file name, or the boot file
// SYSTEM.CNF names after its first "cdrom:".
TextImage read_text_image(const char *exe_path, const char *disc_path);

}  // namespace qv::frontend::code

// Registers that text at the load address (made physical) with the memory
// layer, which borrows the buffer until the next arming replaces it (the
// replaced one is freed then); prints what was armed, or the warning that
// native text dispatch stays conservative.
void arm_text_image_guard(const char *exe_path, uint32_t load_address, const char *disc_path);
