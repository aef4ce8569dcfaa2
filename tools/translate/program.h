// tools/translate/program.h — what the translator translates: the code
// segments of one program (a game's executable or a BIOS ROM with its
// copied kernel and shell), the function entries it knows of, and the
// functions, labels and alias bodies that discovery derives from them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/translate/mips.h"

namespace qv::translate {

// A translation stops with one of these; the text names the address.
struct TranslateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Mode : uint8_t { Game, Bios };
enum class Discovery : uint8_t { WholeImage, Reachable };

// One stretch of code with a single address relation.
struct Segment {
  std::string name;          // "text", "rom", "kernel", "shell", ...
  uint32_t run_base = 0;     // address at which the code runs
  std::vector<uint8_t> code; // bytes as translated (instruction patches applied)
  uint32_t key_base = 0;     // table key (function name address) of run_base
  uint32_t rom_k1_base = 0;  // BIOS: KSEG1 ROM address of run_base (continuation names)
  bool kernel = false;       // BIOS kernel window: one kernel body per table row

  uint32_t size() const { return static_cast<uint32_t>(code.size()); }
  uint32_t end() const { return run_base + size(); }
  bool contains(uint32_t a) const { return a - run_base < size() && ((a - run_base) & 3) == 0; }
  uint32_t word_at(uint32_t a) const;
  uint32_t key(uint32_t a) const { return key_base + (a - run_base); }
  uint32_t rom_k1(uint32_t a) const { return rom_k1_base + (a - run_base); }
  // The R3000A fetches through the instruction cache below KSEG1.
  bool cached() const { return run_base < 0xA0000000u; }
};

struct Seed {
  uint32_t addr = 0;
  uint32_t size = 0;  // 0: unknown, discovery decides
  std::string name;
};

// A range the BIOS rewrites at run time: never translated, control that
// reaches it goes back to the dispatcher.
struct InstallSlot {
  uint32_t start = 0, end = 0;  // run addresses
  bool fallthrough = false;     // execution continues at end after the slot
};

// Widescreen sites of a game (physical addresses): the instruction is
// replaced by a call of the widescreen engine's hook.
// A site of a kind that translated code hands to the engine's shared
// decision (psx_ws_site_result, _branch and _load): the game.toml list it
// came from, the instructions that list takes, and for a record the word
// it names (0: any word of those instructions).
struct WsEngineSite {
  uint32_t phys = 0;
  const char *list = "";
  std::vector<Op> ops;
  uint32_t expected = 0;
};

struct WsSites {
  std::set<uint32_t> slti;        // SLTI: psx_ws_cull_slti
  std::set<uint32_t> screen_x;    // BLTZ, SLTI 0: psx_ws_cull_bltz_hi; SLTIU, SLTU, LUI: the engine's decision
  std::set<uint32_t> negsub;      // SUB/SUBU $zero: -M - rt
  std::set<uint32_t> backdrop_x;  // SH: psx_ws_backdrop_x
  std::map<uint32_t, unsigned> sxy_fold;  // AND of a vertex fold: its vertex register
  // Every other kind and record, decided as the interpreter decides it; an
  // address here takes that decision over the calls above.
  std::vector<WsEngineSite> engine_sites;
  std::set<uint32_t> engine;  // their addresses
  bool empty() const {
    return slti.empty() && screen_x.empty() && negsub.empty() && backdrop_x.empty() && sxy_fold.empty() &&
           engine.empty();
  }
};

// An immediate-selector site of a game: the instruction whose 16-bit
// immediate a mod may replace by one of its values. Translated code switches
// on psx_mod_immediate_select (group): variant v (1..values) runs the
// instruction with values[v - 1], any other the instruction unchanged.
struct ImmediateSite {
  uint32_t expected = 0;  // the instruction word the site applies to
  uint32_t group = 0;     // 0..63
  std::vector<uint16_t> values;  // 1..15
};

struct Options {
  Mode mode = Mode::Game;
  std::string stem;                  // base name of the generated files (and BIOS symbols)
  Discovery discovery = Discovery::WholeImage;
  bool strict = true;                // an untranslatable word stops translation
  bool all_labels = false;           // every instruction is a resume label (most of them inside blocks)
  bool scan_pointers = true;         // words of the image that point at code become labels
  // A shard library's functions (psx_shard_runtime.h): no dispatch tables,
  // function names by full address, and instructions the translated code
  // would trap on left to the interpreter.
  bool shard = false;
  std::set<uint32_t> mod_function_entries;  // physical addresses
  std::set<uint32_t> mod_instruction_sites; // physical addresses
  // Immediate-selector sites by physical address (several expected words
  // may share one address; the one the code holds applies).
  std::multimap<uint32_t, ImmediateSite> immediate_sites;
  WsSites ws;
};

struct Program {
  Options opt;
  std::vector<Segment> segments;
  std::vector<Seed> seeds;
  std::vector<InstallSlot> slots;
  uint32_t entry_pc = 0;                 // game: the executable's entry
  std::vector<uint8_t> scan_image;       // bytes searched for code pointers
  std::map<uint32_t, std::string> names; // entry address -> symbol name (comments only)

  const Segment *segment_of(uint32_t a) const;
  const InstallSlot *slot_of(uint32_t a) const;
};

// A function as emitted: one host function, or an alias body with one stub
// per entry when several entries share its code.
struct Region {
  const Segment *seg = nullptr;
  uint32_t start = 0, end = 0;   // run addresses [start, end)
  std::vector<uint32_t> entries; // ascending; entries[0] == start
  std::set<uint32_t> labels;     // resume labels (block starts other than entries, and the inner ones)
  // Resume labels inside a block (every-instruction mode): the dispatcher
  // may enter there, but control running through one does not end its block.
  std::set<uint32_t> inner;
  bool alias() const { return entries.size() > 1; }
  bool contains(uint32_t a) const { return a >= start && a < end; }
  bool is_block_target(uint32_t a) const {
    return (labels.count(a) != 0 && inner.count(a) == 0) || std::binary_search(entries.begin(), entries.end(), a);
  }
};

struct Analysis {
  std::vector<Region> regions;  // ascending by run address within each segment, segments in order

  const Region *region_of(uint32_t a) const;
  const Region *region_starting_at(uint32_t a) const;
  size_t label_count() const;
  size_t entry_count() const;
};

// Discovers functions, extents and labels. Throws TranslateError.
Analysis analyze(const Program &program);

}  // namespace qv::translate
