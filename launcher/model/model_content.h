// launcher/model/model_content.h — taking a content file and identifying it,
// and the disc set.
//
// launcher_model_set_rom is the one way content enters the model: every
// pick, disc-slot change, sidecar read and patch step ends there. A
// cartridge file is read whole and hashed (CRC-32, SHA-1, SHA-256) against
// the game's expectations and known dumps into a verdict and a sentence; a
// disc image (the PlayStation profile) is only measured and identified by the
// host's disc check. Failures become verdicts and sentences; nothing is
// logged or thrown. UI thread.
#pragma once

#include <cstddef>

#include "launcher/model/launcher_model.h"

extern "C" {

void launcher_model_set_rom(LauncherModel *m, const char *path);
// The requirement phrase ("the ROM it was built from (SHA-256 ...)"), 640 bytes.
void lm_rom_requirement(const LauncherModel *m, char out[640]);
// The lower-cased file name without its last extension, at most 127 characters.
void lm_path_stem(const char *path, char out[128]);
// Appends formatted text; nothing when the buffer is already full.
void lm_appendf(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
// The archive kind of a file's first bytes ("ZIP", "7-Zip", "RAR", "gzip"), or null.
const char *lm_archive_kind(const unsigned char *data, size_t size);

// ---- Disc sets -------------------------------------------------------------------------------
void launcher_model_select_disc(LauncherModel *m, int index);
void launcher_model_set_disc_path(LauncherModel *m, int index, const char *path);
// Fills absent discs from the first present one's sibling names; returns how many.
int launcher_model_autofill_sibling_discs(LauncherModel *m);
int launcher_model_netplay_disc_ok(const LauncherModel *m);

}  // extern "C"
