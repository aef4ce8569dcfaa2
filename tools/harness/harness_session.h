// tools/harness/harness_session.h — one headless run of the built-in BIOS.
//
// The machine boots from the reset vector with the software renderer and no
// window. Three host functions stand in for BIOS routines (function
// overrides, at the addresses of the BIOS layout description):
// - character output: every character the BIOS prints is collected and
//   written to standard output as "tty: <line>";
// - the program end: the guest's exit status ends the run;
// - the shell entry: with --exe, the PS-X EXE is put into RAM there as a
//   fast boot would (payload at its load address, BSS cleared, pc, gp and sp
//   from the header) and started with the shell's return address, so a
//   program that returns comes back to the BIOS, which ends the run. With
//   --disc alone the shell runs and the BIOS boots the disc; the program's
//   entry (read from the disc beforehand) marks its start, and a later call
//   of the shell (the program returned, or the boot failed after it) ends
//   the run. The shell is recognised by its code in RAM, not by its
//   address: a program linked at the shell's address (started there, or
//   run by another program through Exec) runs as any other.
// The run also ends after the requested number of presented frames, or at
// the time limit. With PSX_RB_SELFCHECK set the rollback self-check runs
// its windows as in the game (its replays print the guest's lines again).
#pragma once

#include "tools/harness/harness_options.h"

namespace qv::harness {

// Exit statuses of psx-harness.
constexpr int kExitNormal = 0;   // the guest ended, or the frame limit
constexpr int kExitFatal = 1;    // fatal stop, time limit, outputs not written
constexpr int kExitBadInput = 2; // bad arguments or unreadable files

// Runs the whole session; returns the exit status. Messages are one line
// each, prefixed "psx-harness: ". argv0 locates the built-in BIOS files
// (bios/openbios.bin and bios/openbios.layout beside the program).
int run_harness(const HarnessOptions &options, const char *argv0);

}  // namespace qv::harness
