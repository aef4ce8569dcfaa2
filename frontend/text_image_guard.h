// frontend/text_image_guard.h — the reference image of the game's text that
// the memory layer compares guest writes against.
#pragma once

#include <cstdint>

// Registers the text of the game's PS-X EXE (everything after its 2048-byte
// header) at the load address, from the local executable; prints what was
// armed, or the warning that native text dispatch stays conservative.
void arm_text_image_guard(const char *exe_path, uint32_t load_address, const char *disc_path);
