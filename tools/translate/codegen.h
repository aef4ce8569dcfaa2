// tools/translate/codegen.h — C sources of translated functions and their
// dispatch tables.
//
// Files written for a translation with stem S (C11, each including
// psx_runtime.h; the dispatch source also psx_dispatch_layout.h):
// - S.h: declarations of every generated function, the alias-body list
//   PSX_GEN_<S>_ALIAS_BODIES(X) (X(body, first entry) per shared body) and,
//   with a block hook, the hook's declaration.
// - S_full_00.c .. S_full_NN.c: the functions, in address order.
// - S_dispatch.c: the tables and records.
// Names (K = the table key, eight upper-case hex digits):
// - game: func_K (K = KSEG0 address), psx_alias_body_K (cpu, entry pc);
//   rows of static k_psx_game_dispatch / k_psx_game_dispatch_index /
//   k_psx_game_code_ranges, described by the exported S_psx_game_layout,
//   which a start-up initialiser hands to psx_game_register.
// - BIOS: S_func_K (K = physical lookup address: ROM address, kernel RAM
//   address, or the ROM address a shell function is copied from),
//   S_func_K_cont_L (L = the label's KSEG1 ROM address; stores the label's
//   run address in pc and calls S_func_K), S_psx_alias_body_K; the static
//   dispatch_table, S_psx_bios_kernel_bodies, S_psx_bios_kernel_patch_ranges,
//   S_psx_bios_image, S_psx_dispatch, S_psx_dispatch_call,
//   S_psx_bios_backend and S_psx_bios_layout.
// A stem that is not a C identifier is made one (other characters become
// '_') where it prefixes a symbol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/translate/program.h"

namespace qv::translate {

struct BiosImageInfo {
  std::vector<uint8_t> rom;       // the whole ROM image (identities are computed from it)
  std::string image_id;           // matched by the runtime's image lookup
  bool bundled = false;           // 1 for the built-in BIOS
  uint32_t kernel_ram_lo = 0, kernel_ram_hi = 0, kernel_rom_off = 0;
  uint32_t shell_ram_lo = 0, shell_size = 0, shell_rom_off = 0, shell_run_base = 0;
  uint32_t shell_entry_phys = 0;
  uint32_t deliver_event_ret = 0;
  std::vector<std::pair<uint32_t, uint32_t>> patch_ranges;  // kernel RAM [start, end)
  std::vector<std::pair<uint32_t, uint32_t>> aliases;       // extra row key -> target key
};

struct GameImageInfo {
  std::vector<uint8_t> text;  // the executable's bytes as loaded (before patches)
  uint32_t load_addr = 0;     // KSEG0 address of text[0]
  uint32_t text_area_len = 0; // the game text area (the executable's text size)
};

// How a block's instructions account for their cycles. The reference form
// runs the per-instruction sequence of the translated-code contract (step,
// timed loads, callback stores, flush and interrupt check at every block
// end); the fast form reaches the same observable state with block-level
// accounting and keeps the reference form for every state it does not cover.
// Loops gives the fast form only to the blocks inside a loop that calls no
// function (from a backward branch's or jump's target to its delay slot),
// where a program spends its time: far less C for code the compiler sees for
// the first time, as run-exe translates it.
enum class Codegen : uint8_t { Fast, Reference, Loops };

struct GenerateOptions {
  int shards = 1;             // number of <stem>_full_NN.c files
  std::string block_hook;     // optional test hook called at every block end and where control
                              // runs into a resume label inside a block
  Codegen codegen = Codegen::Fast;
};

struct GeneratedFile {
  std::string name;     // file name inside the output folder
  std::string content;
};

// Names the generated code uses (also used by the tests through the tables).
std::string function_name(const Program &p, uint32_t entry_run);
std::string alias_body_name(const Program &p, const Region &r);
std::string cont_name(const Program &p, const Region &r, uint32_t label_run);

std::vector<GeneratedFile> generate(const Program &p, const Analysis &an, const GenerateOptions &go,
                                    const BiosImageInfo *bios, const GameImageInfo *game);

}  // namespace qv::translate
