// tools/harness/run_exe.h — run-exe: any PS-X EXE, translated and compiled
// on the fly, run through psx-harness.
//
//   run-exe FILE.exe [psx-harness options]
//   run-exe DISC-IMAGE [psx-harness options]
//
// Given a disc image instead of an EXE, run-exe reads the program the disc
// boots (SYSTEM.CNF's BOOT line, through the disc reader), keeps a copy of
// it in the cache named by its SHA-256, translates that, and has psx-harness
// boot the disc with --disc and the library.
//
// The EXE is translated by psx-translate with a resume label at every
// instruction (nothing is known of the program: no symbols, no settings) and
// the block-level fast form only inside loops that call no function
// (--codegen loops: far less C to compile for the code that runs seldom),
// compiled by the host C compiler into a shared library (the translation is
// split into several C sources, compiled in parallel), and run by
// psx-harness, which loads the library. Libraries are cached under the build
// tree in a folder named by the EXE's SHA-256, with a fingerprint of the
// translator, the compiler command and the runtime headers; a cached library
// whose fingerprint differs is rebuilt. Every program runs from an argument
// vector, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace qv::harness {

// What run-exe knows of the build (bin/run-exe.cfg beside the program).
struct RunExeConfig {
  std::string compiler;
  std::vector<std::string> cflags;
  std::string include_dir;  // runtime/include of the sources
  std::string translator;   // psx-translate
  std::string harness;      // psx-harness
  std::string cache_dir;
};

// Reads the "key=value" lines; false with one sentence in error.
bool read_run_exe_config(const std::string &path, RunExeConfig &out, std::string &error);

// Result of preparing the library.
enum class PrepareStatus { Ready, BadInput, Failed, Stopped };

struct PreparedGame {
  std::string library;   // path of the shared library
  bool rebuilt = false;  // translated and compiled now (else taken from the cache)
  int stop_signal = 0;   // Stopped: the signal that ended the build
};

// Finds the cached library of the EXE or builds it. BadInput: the EXE cannot
// be read or is no PS-X EXE; Failed: translation or compilation failed (the
// tool's output follows the sentence in error).
//
// One run-exe builds a given EXE at a time: a lock file in its cache folder
// is held while building, and a second run waits for it (on_wait is called
// once when it has to), then takes the library the first one built, or builds
// it itself when the first one was ended before it finished. The build runs
// in the cache folder's "build" folder, which a run holding the lock may
// clear (a run killed outright leaves it behind).
//
// SIGINT, SIGTERM and SIGHUP during the call end the translator or compiler
// with every process it started, remove the unfinished build and return
// Stopped with the signal; the caller then ends as that signal would have.
PrepareStatus prepare_game_library(const RunExeConfig &config, const std::string &exe, PreparedGame &out,
                                   std::string &error, void (*on_wait)() = nullptr);

// How many compilers a build runs at once (the host's hardware threads), and
// how many C sources the translation is split into for them (more than the
// jobs, so that one large function does not leave the other cores idle).
unsigned compile_jobs();
unsigned translation_units(unsigned jobs);

// Compiles the C sources of a translation (the folder gen) into the shared
// library: each source into an object beside the library by a compiler
// process of its own, up to jobs at once, then one link, all with the
// configured compiler command. False with one sentence and the compiler's
// output in error.
bool compile_translation(const RunExeConfig &config, const std::string &gen, const std::string &library,
                         unsigned jobs, std::string &error);

// Hex SHA-256 of a file's bytes; empty when it cannot be read.
std::string file_sha256_hex(const std::string &path);

// Whether the file begins as a PS-X EXE does ("PS-X EXE").
bool file_is_psx_exe(const std::string &path);

// The program a disc image boots, copied to the cache (disc-programs/
// <SHA-256>.exe) for the translator: exe_path receives the copy's path,
// boot the BOOT value. BadInput: no disc image, or no program to boot.
PrepareStatus extract_disc_program(const RunExeConfig &config, const std::string &image, std::string &exe_path,
                                   std::string &boot, std::string &error);

}  // namespace qv::harness
