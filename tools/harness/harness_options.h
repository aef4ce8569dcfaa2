// tools/harness/harness_options.h — the command line of psx-harness.
//
//   psx-harness [--bios FILE] (--exe FILE [--disc FILE] | --disc FILE)
//               [--game-lib FILE] [--frames N] [--display-png FILE]
//               [--vram-raw FILE] [--ram-raw FILE] [--timeout-s S]
//               [--memcard-dir DIR] [--pad-input DIR] [--pad-script FILE]
//               [--shot FRAME:FILE]... [--audio-raw FILE] [--frame-hashes FILE]
//               [--state-dir DIR [--save-state-at N] [--load-state-at N]]
//               [--game FILE] [--widescreen N:D]
//               [--bios-lib FILE] [--lockstep-trace FILE] [--precision-hooks]
//               [--overlay-dir DIR [--overlay-wait]]
//
// --game-lib names the shared library holding the program's translated code
// (tools/run-exe builds it and passes it on). --disc inserts a disc image into
// the CD-ROM drive: beside --exe for the program to read, alone to be booted
// by the BIOS (SYSTEM.CNF and its BOOT program), whose translated code
// --game-lib gives (without it the run stops where the program would
// start). --memcard-dir binds the two
// memory cards to card1.mcd and card2.mcd in that folder (created, with
// formatted cards, when missing); without it no card is inserted.
// --pad-input opens a window and drives port 1's pad from the host's
// keyboard and gamepads through the binding files of that folder, sampled
// once per frame as the game's frame loop does. --pad-script drives it from
// a file of presses by frame instead (pad_script.h). --shot writes the
// displayed picture at a frame as PNG (repeatable), --audio-raw the SPU's
// output of the whole run (16-bit stereo at 44,100 Hz), --frame-hashes the
// CRC-32 of every frame's displayed picture, one line per frame.
// --state-dir holds the savestate slot files of the program (the folder is
// created when missing); --save-state-at and --load-state-at request a save
// or a load of the first slot after that many presented frames, served at
// the guest's next safe point as in the game. Each finished save or load is
// marked in the output ("psx-harness: saved slot 1", "... loaded slot 1").
// For the translator's lockstep test: --bios-lib runs the built-in BIOS from
// another translation of the same ROM (a shared library) instead of the one
// linked in, and --lockstep-trace writes a record of the machine's whole
// observable state at every block end, dispatch, device access, exception and
// SYSCALL, and of RAM at the end (tools/harness/lockstep_trace.h);
// --precision-hooks makes translated code call the precision-geometry hooks,
// as an armed precision session does (without a precision shadow they change
// nothing). --overlay-dir turns run-time loaded code on as the game does
// (capture, shard cache and the shard compiler of overlay_toolchain beside
// the program; the folder holds the capture file and the cache);
// --overlay-wait holds each frame while a compile run is going, so that its
// shards apply from the next frame on. PSX_GUEST_CYCLE_SCALE sets the guest cycle scale as it does for
// the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::harness {

struct HarnessShot {
  uint64_t frame = 0;  // 1 is the first frame
  std::string path;
};

struct HarnessOptions {
  std::string bios;         // empty: bios/openbios.bin beside the program
  std::string exe;          // PS-X EXE to start at the BIOS shell
  std::string disc;         // disc image in the drive; booted when there is no --exe
  std::string game_lib;     // translated code of the EXE, or of the disc's boot program
  uint64_t frames = 0;      // stop after this many presented frames; 0: no limit
  std::string display_png;  // the displayed picture at the end
  std::string vram_raw;     // 1 MiB: 1024 x 512 little-endian 16-bit pixels
  std::string ram_raw;      // main RAM as the guest sees it
  double timeout_s = 0;     // wall-clock limit in seconds; 0: none
  std::string memcard_dir;  // folder of the memory-card files; empty: no cards
  std::string pad_input;    // folder of keybinds.ini and input.ini; empty: no host input
  std::string pad_script;   // presses of port 1's pad by frame; empty: none
  std::vector<HarnessShot> shots;
  std::string audio_raw;    // the SPU's output, 16-bit little-endian stereo
  std::string frame_hashes; // "FRAME CRC32" of each frame's displayed picture
  std::string state_dir;    // savestate folder; empty: no savestates
  uint64_t save_state_at = 0;  // frame after which slot 1 is saved; 0: never
  uint64_t load_state_at = 0;  // frame after which slot 1 is loaded; 0: never
  std::string game_toml;    // game.toml whose widescreen configuration applies; empty: none
  int ws_num = 0, ws_den = 0;  // native-wide drawing at num:den; 0: off
  std::string bios_lib;     // translated built-in BIOS to use instead of the linked one
  std::string lockstep_trace;  // state record file; empty: none
  bool precision_hooks = false;
  std::string overlay_dir;  // run-time loaded code's folder; empty: off
  bool overlay_wait = false;
  bool help = false;
};

// The usage text (several lines, ending in a newline).
const char *harness_usage();

// Fills out from argv[1..]. On a bad command line returns false with one
// sentence in error (no prefix, no newline).
bool parse_harness_options(int argc, const char *const *argv, HarnessOptions &out, std::string &error);

}  // namespace qv::harness
