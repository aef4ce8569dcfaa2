// tools/translate/translate.h — one translation from its inputs to the
// generated files: what psx-translate does, callable from tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/translate/codegen.h"
#include "tools/translate/program.h"

namespace qv::translate {

struct TranslateRequest {
  // Game: a PS-X EXE. BIOS: a profile or a layout description naming the
  // ROM (rom overrides it).
  std::string exe;
  // A shard: raw guest code loaded at raw_load (KUSEG, KSEG0 or KSEG1), its
  // function entries from the seeds.
  std::string raw;
  uint32_t raw_load = 0;
  std::string bios_profile;
  std::string bios_layout;
  std::string rom;
  std::string elf;        // symbols and code ranges of our own programs
  std::string game_toml;  // [recompiler] settings of a game; for a shard its immediate-selector sites
  std::string seeds;      // overrides the seed file of the settings
  std::string stem;       // overrides out_stem
  std::string out_dir;    // overrides out_dir
  std::optional<Discovery> discovery;
  std::optional<bool> strict;
  bool all_labels = false;
  bool scan_pointers = true;
  GenerateOptions gen;
};

struct TranslateResult {
  std::string out_dir;
  std::vector<GeneratedFile> files;
  std::string summary;  // one line: functions, labels, alias bodies, rows
};

// Builds the program, discovers its functions and generates the sources.
// Throws TranslateError with one sentence.
TranslateResult translate(const TranslateRequest &req);

// Writes the files into out_dir (created when missing), leaving unchanged
// files untouched. Throws TranslateError.
void write_outputs(const TranslateResult &result);

}  // namespace qv::translate
