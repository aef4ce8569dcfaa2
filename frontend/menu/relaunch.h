// frontend/menu/relaunch.h — starting the program anew for settings that
// only apply at start (the in-game menu's quick restart), and the quoting of
// arguments into one Windows command line that such a restart uses on the
// system the design targets.
#pragma once

#include <cstddef>

extern "C" {

// Quotes one argument so that the Windows command-line parser gives it back
// unchanged: plain text stays as it is; anything empty (or null) or holding
// a blank, tab, line feed, vertical tab or double quote is put in double
// quotes, with a double quote escaped by a backslash and the backslashes
// before a double quote or the closing quote doubled. Writes at most
// size - 1 characters and a terminator when buf is given; returns the full
// length, so a result of size or more means the text was cut.
size_t psx_win_cmdline_quote(const char *arg, char *buf, size_t size);
// All arguments quoted and separated by one blank, as a new heap text the
// caller frees; "" for a count of 0 or less, null when memory runs out.
char *psx_win_cmdline_join(int argc, const char *const *argv);
// Starts the program again, as a new process, with the arguments this
// process was started with (argc and argv when those cannot be read) and
// ends this process at once with exit code 0 without running exit handlers:
// the caller has shut the runtime down. Every open file, socket and device
// stays with this process. Returns only when the new run could not be
// started, with errno saying why.
void psx_relaunch_self(int argc, char **argv);
}
