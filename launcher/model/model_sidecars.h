// launcher/model/model_sidecars.h — the sidecar files rom.cfg, disc.cfg and
// bios.cfg that remember the last content, disc set and BIOS, the ROM cache
// of cartridge profiles, and the whole-file helpers of the media and patch
// code.
//
// Each sidecar holds one path a line with a trailing newline; an empty
// choice removes the file. A host that keeps the choice itself (its persist
// callbacks) gets it handed over and no file is written. Files are replaced
// through a temporary sibling and a rename. File errors are silent. UI thread.
#pragma once

#include <cstddef>

#include "launcher/model/launcher_model.h"

extern "C" {

// The folder taken as the program's own (null or empty: the running
// executable's), for a host whose sidecars live elsewhere and for tests.
void lm_set_program_folder(const char *folder);
// Writes (or hands over) the current content, disc set and BIOS.
void lm_persist_setup_sidecars(LauncherModel *m);
// Writes text + "\n" to folder/name (text empty or null: removes the file).
void lm_write_sidecar_in_dir(const char *folder, const char *name, const char *text);
// The name alone when it has a folder part or drive form or the folder is
// empty, else "folder/name"; 1 when the result fits and is non-empty.
int lm_cache_candidate_path(const char *folder, const char *name, char *buffer, size_t size);
// The first line of the named cache, in the working folder then the
// executable's, when it names a file that opens; 1 with the path in out.
int lm_try_cached_rom_name(const char *name, char *out, size_t size);
int lm_same_cache_name(const char *a, const char *b);
// 1 when text is the PlayStation profile's name "psx" in any letter case.
int lps_streq_ci(const char *text);
// Remembers a cartridge profile's content in its ROM cache (at commit).
void lm_persist_cart_rom(LauncherModel *m);
// The whole file in one malloc'd buffer (a zero-length file gives a 1-byte
// buffer and size 0); false when it cannot be read or its size passes the
// largest signed 32-bit value.
bool lm_read_whole_file(const char *path, unsigned char **out, size_t *size);
// Copies in 8192-byte blocks, stopping at the first short write; 1 on success.
int lm_copy_file(const char *from, const char *to);

}  // extern "C"
