// tools/translate/codegen_internal.h — pieces of the generator shared
// between its source files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/translate/codegen.h"

// The runtime header's spelling of one of its names (a function or a
// constant), for the generated C. Naming it here makes the translator's build
// fail when the header the generated code compiles against no longer has it.
#define QV_RUNTIME_NAME(name) (static_cast<void>(name), #name)

namespace qv::translate {

// The C text of one region: its function (or alias body and stubs) and, for
// a BIOS, the continuation entry points of its labels.
std::string emit_function(const Program &p, const Analysis &an, const Region &r, const GenerateOptions &go);

// The condition of a conditional branch as a C expression (1u taken).
std::string branch_condition(const Insn &in);

// One block of a function: its instructions in order, a branch's delay slot
// included (codegen_fast.cpp).
struct BlockInsns {
  std::vector<uint32_t> addrs;
  std::vector<Insn> insns;
  bool cached = true;                // fetched through the instruction cache
  bool block_start = true;           // the first instruction starts the block (its fetch is due)
  bool ends_with_block_end = false;  // the block end follows its last instruction
};

struct FastPeer;

// Where the fast form of a block continues in the per-instruction form:
// before its instruction i, or at its block end (after its last
// instruction). Each names a C label and marks it used.
struct FastTargets {
  std::function<std::string(size_t)> before;
  std::function<std::string()> block_end;
  std::function<bool(uint32_t)> hooked_site;  // instructions with a mod or widescreen hook stay per-instruction
  // After a whole fast form and a block end with nothing to do, the C text
  // that goes on at a guest address (sequential: control runs into it), or
  // empty where control must take the form's own block end. Unset: never.
  std::function<std::string(uint32_t, bool)> chain;
  // The line that labels the start of a block's fast body, which the forms
  // that chain to the block enter after testing only what their own test
  // did not cover. Unset: no such entry.
  std::function<std::string()> entry_mark;
  // A block whose branch goes back to its own start, or to the start of an
  // earlier block whose whole form goes on to it, may run the later passes
  // of the two as a loop that keeps its state in locals (no block hook sees
  // the passes).
  bool loops = false;
  // The whole fast form of an earlier block that starts at an address, if
  // it has one. Unset: none.
  std::function<const FastPeer *(uint32_t)> peer;
};

// An earlier block's whole fast form, as a loop that ends in another block
// runs it again: its instructions, where it continues and what its test
// ORs beside psx_fast_block_miss.
struct FastPeer {
  BlockInsns b;
  FastTargets t;
  std::vector<std::string> terms;
};

// Locals of the function the fast form writes.
struct FastUses {
  bool bc = false, bt = false;
  // The form's test less psx_fast_block_miss, as the words ORed: what a
  // chained entry tests, less what the form that chains there tested.
  std::vector<std::string> entry_terms;
  bool whole = false;  // the form runs the whole block and ends at its block end
};

// The fast form of a block or of the rest of one after a call out of
// translated code (block-level accounting): an if statement that runs the
// leading instructions when the state allows and continues in the
// per-instruction form; empty when there is none.
// Whether an instruction can be part of the fast form (the others call out
// of translated code, or change what the fast form's test covers).
bool fast_insn(const Insn &in);
std::string fast_block(const BlockInsns &b, const FastTargets &t, FastUses &uses);

}  // namespace qv::translate
