// tests/tools/translator_test.cpp — the translator's refusals, discovery
// and settings, on programs built in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "platform/process.h"
#include "tools/translate/codegen.h"
#include "tools/translate/program.h"
#include "tools/translate/psx_exe.h"
#include "tools/translate/settings.h"
#include "tools/translate/translate.h"

namespace translator_test {

using namespace qv::translate;

// Exercises the translator at two levels. The first tests encode MIPS words by hand, wrap them in
// an in-memory Program, run analyze and generate on it, and look for exact text in the generated C
// or for exact region bounds. The later ones work through files: the Settings fixture owns a
// temporary folder for TOML and seed files, and TranslateInputs adds PS-X EXE files to it and runs
// the whole request, output files included. Refusals are checked by message text, so a reworded
// error or a changed line of generated code needs the matching string here changed as well.
constexpr uint32_t kBase = 0x80010000u;
// All zero bits encode SLL zero, zero, 0, so the zero payload that exe() appends further down also
// decodes as NOPs.
constexpr uint32_t kNop = 0x00000000u;
constexpr uint32_t kJrRa = 0x03E00008u;

// J-type targets are word addresses of 26 bits; the top four address bits come from the delay
// slot's address at run time. For kBase + 20, 0x80010014 >> 2 is 0x20004005, the mask leaves
// 0x4005, and the word is 0x0C004005.
uint32_t jal(uint32_t target) { return 0x0C000000u | ((target >> 2) & 0x03FFFFFFu); }
// Registers go in assembler order, rt before rs, the reverse of beq below. The uint16_t cast keeps
// a negative immediate inside its 16 bits: -1 becomes 0xFFFF instead of sign-extending over the
// register and opcode fields.
uint32_t addiu(unsigned rt, unsigned rs, int16_t imm) { return 0x24000000u | (rs << 21) | (rt << 16) | uint16_t(imm); }
// The offset counts words from the delay slot, not from the branch: the target is the branch's
// address + 4 + 4 * words.
uint32_t beq(unsigned rs, unsigned rt, int16_t words) { return 0x10000000u | (rs << 21) | (rt << 16) | uint16_t(words); }

// Builds a one-segment program at kBase whose entry is its first word. Word i of the list
// therefore sits at kBase + 4 * i, and the addresses the tests expect rest on that. The strict
// setting keeps its default, under which unsupported words are refused; tests that want otherwise
// change p.opt on the returned value.
Program program(const std::vector<uint32_t> &words, std::vector<Seed> seeds, Discovery d = Discovery::Reachable) {
  Program p;
  p.opt.mode = Mode::Game;
  p.opt.stem = "unit";
  p.opt.discovery = d;
  Segment s;
  s.name = "text";
  s.run_base = s.key_base = kBase;
  // Each word is split low byte first, the guest's little-endian order, whatever the host's own
  // order is: 0x03E00008 becomes 08 00 E0 03.
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) s.code.push_back(uint8_t(w >> (8 * i)));
  p.segments.push_back(s);
  p.seeds = std::move(seeds);
  p.entry_pc = kBase;
  return p;
}

// Runs analysis and generation and joins the content of the generated files into one string, so a
// search does not depend on which file a piece of code lands in. It handles single-segment
// programs only, since the image info is filled from segments[0]. A TranslateError from either
// step passes through to the caller.
std::string generated_functions(const Program &p, const GenerateOptions &go = {}) {
  const Analysis an = analyze(p);
  GameImageInfo gi;
  gi.load_addr = kBase;
  gi.text = p.segments[0].code;
  gi.text_area_len = static_cast<uint32_t>(gi.text.size());
  std::string all;
  for (const GeneratedFile &f : generate(p, an, go, nullptr, &gi)) all += f.content;
  return all;
}

TEST(Translator, UnsupportedInstructionsStopTranslationNamingTheAddress) {
  struct Case {
    uint32_t word;
    const char *why;
  };
  // Each word belongs to a group of which other members are accepted, so the message has to name
  // the group as well as the word. MFC1 (0x44000000), for example, is translated in the next test,
  // while BC1F, a branch of the same coprocessor, is refused here.
  const Case cases[] = {
      {0x0000000Eu, "SPECIAL function"},   // reserved funct 0x0E
      {0x04020000u, "REGIMM"},             // bltzl (MIPS II)
      {0x50000000u, "opcode 0x14"},        // beql (MIPS II)
      {0x45000000u, "branch on a condition"},  // bc1f
      {0x40400000u, "COP0 move"},          // cfc0
  };
  for (const Case &c : cases) {
    // The refused word stands second, so the address in the message must be the word's own,
    // 0x80010004, and not the function's entry.
    Program p = program({addiu(2, 0, 1), c.word, kJrRa, kNop}, {{kBase, 0, "f"}});
    try {
      analyze(p);
      // Without this line a translator that accepted the word would leave the try block quietly
      // and the case would pass.
      ADD_FAILURE() << "0x" << std::hex << c.word << " was accepted";
    } catch (const TranslateError &e) {
      char where[64];
      std::snprintf(where, sizeof where, "unsupported instruction 0x%08X at 0x%08X", c.word, kBase + 4);
      EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

// The console's answer to coprocessor instructions it refuses: the
// exception, raised from the instruction's place (its branch's, with BD,
// in a delay slot); the next instruction is a label for a handler that
// passes over it. A COP0 command it does not have does nothing.
TEST(Translator, RefusedCoprocessorInstructionsRaiseTheConsolesException) {
  struct Case {
    uint32_t word;
    const char *call;    // null: no exception at all
    bool next_is_label;  // the GTE's instructions keep their blocks whole
  };
  // In the expected calls the number after the exception code is the coprocessor, the low two bits
  // of the opcode: 0x4C000000 >> 26 is 0x13, so 3. The guard tests that coprocessor's usable bit
  // in SR, bit 28 + n: 0x10000000 for 0, 0x20000000 for 1, 0x40000000 for 2. Rows whose text
  // starts with the if check the guard along with the call; the others check the call alone.
  const Case cases[] = {
      {0x44000000u, "if ((cpu->cop0[PSX_COP0_SR] & 0x20000000u) == 0u) {\n"
                    "    psx_instruction_exception(cpu, 0x80010004u, PSX_EXC_COP_UNUSABLE, 1u, 0u);", true},  // mfc1
      {0x4C000000u, "psx_instruction_exception(cpu, 0x80010004u, PSX_EXC_COP_UNUSABLE, 3u, 0u);", true},  // mfc3
      {0xC4000000u, "psx_instruction_exception(cpu, 0x80010004u, PSX_EXC_COP_UNUSABLE, 1u, 0u);", true},  // lwc1
      {0xEC000000u, "psx_instruction_exception(cpu, 0x80010004u, PSX_EXC_COP_UNUSABLE, 3u, 0u);", true},  // swc3
      {0xC0800000u, "if ((cpu->cop0[PSX_COP0_SR] & 0x10000000u) == 0u) {\n"
                    "    psx_instruction_exception(cpu, 0x80010004u, PSX_EXC_COP_UNUSABLE, 0u, 0u);", true},  // lwc0
      {0xE0800000u, "if ((cpu->cop0[PSX_COP0_SR] & 0x10000000u) == 0u) {\n"
                    "    psx_instruction_exception(cpu, 0x80010004u, PSX_EXC_COP_UNUSABLE, 0u, 0u);", true},  // swc0
      {0x42000001u, nullptr, false},  // tlbr
      {0x43E00000u, nullptr, false},  // an undefined COP0 command
      {0x48800000u, "if ((cpu->cop0[PSX_COP0_SR] & 0x40000000u) == 0u) {\n"
                    "    psx_instruction_exception(cpu, 0x80010004u, PSX_EXC_COP_UNUSABLE, 2u, 0u);", false},  // mtc2
  };
  for (const Case &c : cases) {
    Program p = program({addiu(2, 0, 1), c.word, kJrRa, kNop}, {{kBase, 0, "f"}});
    const std::string code = generated_functions(p);
    // A null call asks for the opposite check: the exception function must not appear anywhere in
    // the output, for this or another address.
    if (c.call) EXPECT_NE(code.find(c.call), std::string::npos) << std::hex << c.word << "\n" << code;
    else EXPECT_EQ(code.find("psx_instruction_exception"), std::string::npos) << std::hex << c.word << "\n" << code;
    // 0x80010008 is the word right after the tested one. The comparison works both ways, so a
    // label that appears for a GTE instruction or for a COP0 command without effect fails just as
    // a missing one does.
    EXPECT_EQ(code.find("L_80010008:") != std::string::npos, c.next_is_label) << std::hex << c.word;
  }
  // In the delay slot of JR RA: EPC names the JR, Cause.BD is set.
  Program p = program({addiu(2, 0, 1), kJrRa, 0x48800000u}, {{kBase, 0, "f"}});
  // The call carries the address of the MTC2 itself, 0x80010008, while the JR stands at
  // 0x80010004. Only the last argument, 1 where the rows above have 0, tells that the instruction
  // sits in a delay slot.
  const std::string code = generated_functions(p);
  EXPECT_NE(code.find("psx_instruction_exception(cpu, 0x80010008u, PSX_EXC_COP_UNUSABLE, 2u, 1u);"),
            std::string::npos)
      << code;
}

// The dispatch gets the address as the guest called it, then the physical
// address.
TEST(Translator, OutsideStrictModeAnUnsupportedWordBecomesAnUnknownDispatch) {
  struct Case {
    const char *what;
    std::vector<uint32_t> words;
    std::vector<Seed> seeds;
    const char *call;
  };
  // The third argument is the second with the segment bits removed: 0x80010004 & 0x1FFFFFFF is
  // 0x00010004. In the second row the word is an entry with nothing decodable in front of it, so
  // the dispatch has to be the function's whole body.
  const Case kCases[] = {
      {"a word inside a function", {addiu(2, 0, 1), 0x50000000u, kJrRa, kNop}, {{kBase, 0, "f"}},
       "psx_unknown_dispatch(cpu, 0x80010004u, 0x00010004u);"},
      {"an entry of one such word", {kJrRa, kNop, 0x50000000u}, {{kBase, 0, "f"}, {kBase + 8, 4, "g"}},
       "psx_unknown_dispatch(cpu, 0x80010008u, 0x00010008u);"},
  };
  for (const Case &c : kCases) {
    Program p = program(c.words, c.seeds);
    // Strict is the default, and the same BEQL word stops translation in the first test; this
    // switch alone turns the refusal into a run-time dispatch.
    p.opt.strict = false;
    EXPECT_NE(generated_functions(p).find(c.call), std::string::npos) << c.what;
  }
}

TEST(Translator, ABranchInADelaySlotIsRefused) {
  // Both branches aim at the JR RA at 0x8001000C: 0x80010004 + 8 for the first, 0x80010008 + 4 for
  // the second. The targets are thus ordinary code, and the only thing left to refuse is the
  // second branch's place.
  Program p = program({beq(0, 0, 2), beq(0, 0, 1), kNop, kJrRa, kNop}, {{kBase, 0, "f"}});
  try {
    // Going through generation as well as analysis leaves open which of the two refuses; the test
    // asks only that one of them does.
    generated_functions(p);
    ADD_FAILURE() << "accepted";
  } catch (const TranslateError &e) {
    // The message has to give both addresses, the outer branch's and the delay slot's.
    EXPECT_NE(std::string(e.what()).find("at 0x80010000"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("delay slot (0x80010004)"), std::string::npos) << e.what();
  }
}

TEST(Translator, DiscoveryFollowsCallsAndSharesCodeWithEntriesInside) {
  // f: jal g+4 ; nop ; jr ra ; nop | g: addiu ; addiu ; jr ra ; nop
  const uint32_t g = kBase + 16;
  // The call goes one word past g's start, to an address that no seed lists.
  Program p = program({jal(g + 4), kNop, kJrRa, kNop, addiu(2, 2, 1), addiu(2, 2, 2), kJrRa, kNop},
                      {{kBase, 0, "f"}, {g, 0, "g"}});
  const Analysis an = analyze(p);
  // Two regions, not three: an entry in the middle of g joins g's region instead of splitting it
  // or copying its tail.
  ASSERT_EQ(an.regions.size(), 2u);
  EXPECT_EQ(an.regions[0].entries, std::vector<uint32_t>{kBase});
  EXPECT_EQ(an.regions[0].labels, std::set<uint32_t>{kBase + 8}) << "the call's return address";
  EXPECT_EQ(an.regions[1].entries, (std::vector<uint32_t>{g, g + 4})) << "a call into g makes an alias entry";

  // Reachable discovery finds a callee no seed names; whole-image covers
  // every word even without seeds.
  Program q = program({jal(g), kNop, kJrRa, kNop, addiu(2, 2, 1), kJrRa, kNop, 0x44000000u}, {{kBase, 0, "f"}});
  const Analysis aq = analyze(q);
  ASSERT_EQ(aq.regions.size(), 2u);
  EXPECT_EQ(aq.regions[1].start, g);
  EXPECT_EQ(aq.regions[1].end, g + 12) << "the data word after the return is not code";
  // With an empty seed list, what is found here comes from the image and its entry. The second
  // function, at kBase + 12, is never called by the first, and reaching kBase + 24, the end of all
  // six words, shows that it was picked up.
  Program w = program({kNop, kJrRa, kNop, addiu(2, 2, 1), kJrRa, kNop}, {}, Discovery::WholeImage);
  const Analysis aw = analyze(w);
  ASSERT_FALSE(aw.regions.empty());
  EXPECT_EQ(aw.regions.front().start, kBase);
  EXPECT_EQ(aw.regions.back().end, kBase + 24);
}

TEST(Translator, WholeImageRangesHoldOnlyTheCodeReachableFromTheEntry) {
  // What lies behind a function's reachable code (data the program writes,
  // or code it reaches through an address built in registers) starts a
  // function of its own, so writing it never makes the run-time text guard
  // refuse the function. Every word belongs to some function but the data,
  // whose flow meets a word that is no instruction.
  constexpr uint32_t kData = 0xFFFFFFFFu;  // no instruction
  // Encodes J the way jal() encodes JAL, with opcode 2 in place of 3: the target 0x8001000C gives
  // 0x08004003.
  const uint32_t j_to_12 = 0x08000000u | (((kBase + 12) >> 2) & 0x03FFFFFFu);
  // Offset 3 counts from the delay slot at kBase + 4, so the target is kBase + 4 + 12 = kBase +
  // 16, the word with index 4.
  const uint32_t bne_a0_to_16 = 0x14800000u | 3u;  // bne a0, zero, +16
  struct Case {
    const char *what;
    std::vector<uint32_t> words;
    uint32_t first_end;                // end of the function at kBase
    std::vector<uint32_t> left_out;    // indices of the words no function holds
    std::vector<Seed> seeds = {};
  };
  // Ends are exclusive. In the second row the branch from word 0 to word 4 ties what follows the
  // first return to the same function, which therefore runs on to kBase + 28. In the last row
  // words 3 and 4 decode but run into the data at 5, and word 6 runs into 7, so all of them are
  // left out along with the data; words 9 to 11 end in a proper return and form a function.
  const Case cases[] = {
      {"data behind the return", {addiu(2, 0, 1), kJrRa, kNop, kData, addiu(2, 2, 1), kJrRa, kNop}, kBase + 12, {3}},
      {"a branch over the return", {bne_a0_to_16, kNop, kJrRa, kNop, addiu(2, 2, 1), kJrRa, kNop, kData},
       kBase + 28, {7}},
      {"a tail jump to another function", {j_to_12, kNop, kData, addiu(2, 2, 1), kJrRa, kNop}, kBase + 8, {2},
       {{kBase + 12, 0, "g"}}},
      {"a loop back to the entry", {addiu(4, 4, -1), 0x1C80FFFEu, kNop, kJrRa, kNop, kData}, kBase + 20, {5}},
      {"the image end", {addiu(2, 0, 1), kJrRa, kNop}, kBase + 12, {}},
      {"a data block that decodes in part",
       {addiu(2, 0, 1), kJrRa, kNop, addiu(3, 3, 7), kNop, kData, kNop, kData, kData, addiu(2, 2, 1), kJrRa, kNop},
       kBase + 12, {3, 4, 5, 6, 7, 8}},
  };
  for (const Case &c : cases) {
    Program p = program(c.words, c.seeds, Discovery::WholeImage);
    // The programs hold words that are no instruction on purpose, so the mode that refuses them is
    // off.
    p.opt.strict = false;
    const Analysis an = analyze(p);
    ASSERT_FALSE(an.regions.empty()) << c.what;
    EXPECT_EQ(an.regions[0].start, kBase) << c.what;
    EXPECT_EQ(an.regions[0].end, c.first_end) << c.what;
    std::vector<uint32_t> uncovered;
    // Collects the indices that no region claims and compares the whole list, so the test fails
    // both when a data word is swallowed by a function and when a code word is lost.
    for (uint32_t i = 0; i < c.words.size(); ++i)
      if (!an.region_of(kBase + 4 * i)) uncovered.push_back(i);
    EXPECT_EQ(uncovered, c.left_out) << c.what;
  }

  // The generated code range of the first function stops at its delay slot.
  Program p = program(cases[0].words, {}, Discovery::WholeImage);
  p.opt.strict = false;
  p.opt.all_labels = true;
  // The pair is a start and a length in bytes, not an end address: 0xC covers ADDIU, JR RA and its
  // delay slot, which agrees with the first row's end of kBase + 12.
  EXPECT_NE(generated_functions(p).find("{0x80010000u, 0xCu},"), std::string::npos);
}

TEST(Translator, AJumpToAFunctionEntryLeavesThroughTheDispatcher) {
  // f: addiu a0,a0,-1 ; bgtz a0, f ; nop ; jr ra ; nop
  const uint32_t bgtz_to_f = 0x1C800000u | uint16_t(-2);
  // The branch at kBase + 4 counts -2 words from its delay slot at kBase + 8 and so lands on
  // kBase, the function's own entry.
  Program p = program({addiu(4, 4, -1), bgtz_to_f, kNop, kJrRa, kNop}, {{kBase, 0, "f"}});
  const std::string c = generated_functions(p);
  // A jump to an entry stores the target in cpu->pc, even when the entry belongs to the function
  // being left. Both checks are needed: the first shows the store, the second that no direct goto
  // to that address exists beside it.
  EXPECT_NE(c.find("cpu->pc = 0x80010000u;"), std::string::npos);
  EXPECT_EQ(c.find("goto L_80010000;"), std::string::npos);
}

TEST(Translator, TheLoopsFormGivesTheFastFormToTheBlocksOfLoopsOnly) {
  // f: addiu a0,a0,1 ; addiu a1,a1,1 ; L: addiu a0,a0,-1 ; bgtz a0, L ; nop ; jr ra ; nop
  const uint32_t bgtz_back = 0x1C800000u | uint16_t(-2);
  // The branch at kBase + 12 goes back to kBase + 8, which is not an entry, so the loop stays
  // inside the function. That gives three blocks to tell apart: straight code at kBase, the loop
  // at kBase + 8 and the tail at kBase + 20.
  Program p = program({addiu(4, 4, 1), addiu(5, 5, 1), addiu(4, 4, -1), bgtz_back, kNop, kJrRa, kNop},
                      {{kBase, 0, "f"}});
  // Each fast form tests the instruction-cache entry of its block's first word.
  auto fast_form_at = [](const std::string &c, uint32_t a) {
    char test[64];
    // The index is the word's place among the cache's 1024 entries, address bits 2 to 11. For the
    // loop block at 0x80010008 it is 2, and the text looked for is (g_psx_icache_tv[0x002u] ^
    // 0x80010008u).
    std::snprintf(test, sizeof test, "(g_psx_icache_tv[0x%03Xu] ^ 0x%08Xu)", (a >> 2) & 0x3FFu, a);
    return c.find(test) != std::string::npos;
  };
  struct Case {
    Codegen form;
    bool straight, loop, tail;
  };
  // One program, three forms: Fast covers all three blocks, Loops only the middle one, Reference
  // none. The negative expectations matter as much as the positive ones, since Loops would look
  // right on the loop block alone even if it treated every block as Fast does.
  for (const Case &k : {Case{Codegen::Fast, true, true, true}, Case{Codegen::Loops, false, true, false},
                        Case{Codegen::Reference, false, false, false}}) {
    GenerateOptions go;
    go.codegen = k.form;
    const std::string c = generated_functions(p, go);
    EXPECT_EQ(fast_form_at(c, kBase), k.straight) << static_cast<int>(k.form) << "\n" << c;
    EXPECT_EQ(fast_form_at(c, kBase + 8), k.loop) << static_cast<int>(k.form) << "\n" << c;
    EXPECT_EQ(fast_form_at(c, kBase + 20), k.tail) << static_cast<int>(k.form) << "\n" << c;
  }
}

TEST(Translator, EveryInstructionGetsALabelWhenAsked) {
  Program p = program({addiu(2, 0, 1), addiu(2, 2, 1), kJrRa, kNop}, {{kBase, 0, "f"}});
  p.opt.all_labels = true;
  const Analysis an = analyze(p);
  ASSERT_EQ(an.regions.size(), 1u);
  // The word at kBase is missing from the labels because it is the entry, which the region keeps
  // in its own list.
  EXPECT_EQ(an.regions[0].labels, (std::set<uint32_t>{kBase + 4, kBase + 8, kBase + 12}));
  // The labels the instruction before runs into lie inside the block; the
  // delay slot's starts a block of its own, as any label's does.
  EXPECT_EQ(an.regions[0].inner, (std::set<uint32_t>{kBase + 4, kBase + 8}));

  // The block stays whole, and entering it inside goes through the slicer
  // with the rest of the block.
  const std::string c = generated_functions(p);
  // The block is announced with its start and its count of instructions; 4 shows that the labels
  // did not cut it into pieces.
  EXPECT_NE(c.find("psx_block_begin(cpu, 0x80010000u, 4u)"), std::string::npos) << c;
  // Both inside addresses share one case because they run to the same end, 0x80010010, the address
  // just past the four words. Only the starting point differs: three words are left from
  // 0x80010004 and two from 0x80010008.
  EXPECT_NE(c.find("case 0x80010004u: case 0x80010008u: resume_end = 0x80010010u; goto resume_inside;"),
            std::string::npos)
      << c;
  EXPECT_NE(c.find("case 0x8001000Cu: goto L_8001000C;"), std::string::npos) << c;
}

TEST(Translator, PsxExeHeaderRoundTripsAndBadHeadersAreRefused) {
  PsxExe e;
  e.pc = 0x80010010;
  e.gp = 0x80020000;
  e.text_addr = 0x80010000;
  e.bss_addr = 0x80030000;
  e.bss_size = 0x100;
  e.sp_base = 0x801FFF00;
  e.payload = {1, 2, 3, 4, 5};
  const std::vector<uint8_t> file = write_psx_exe(e);
  // 2048 bytes of header plus the five payload bytes rounded up to one 2048-byte sector.
  ASSERT_EQ(file.size(), 4096u) << "payload padded to 2048 bytes";
  PsxExe back;
  std::string err;
  ASSERT_TRUE(parse_psx_exe(file, back, err)) << err;
  EXPECT_EQ(back.pc, e.pc);
  EXPECT_EQ(back.gp, e.gp);
  EXPECT_EQ(back.text_addr, e.text_addr);
  EXPECT_EQ(back.bss_addr, e.bss_addr);
  EXPECT_EQ(back.bss_size, e.bss_size);
  EXPECT_EQ(back.sp_base, e.sp_base);
  // The padding is part of what comes back, so the payload cannot be compared with e.payload as a
  // whole; index 4 is the last byte that was really given.
  EXPECT_EQ(back.payload.size(), 2048u);
  EXPECT_EQ(back.payload[4], 5);

  // Every damaged file starts from a fresh copy of the good one, so each refusal has exactly one
  // cause.
  std::vector<uint8_t> bad = file;
  bad[0] = 'X';
  EXPECT_FALSE(parse_psx_exe(bad, back, err));
  bad = file;
  // The size field holds 0x800, low byte first; setting that byte to 1 makes it 0x801, or 2049.
  bad[0x1C] = 0x01;  // text size not a multiple of 2048
  EXPECT_FALSE(parse_psx_exe(bad, back, err));
  bad = file;
  // The header stays whole but promises 2048 bytes of text, of which only 952 are left.
  bad.resize(3000);
  EXPECT_FALSE(parse_psx_exe(bad, back, err));
}

// Gives each test an empty folder of its own and helpers that write a file there or turn a refusal
// into its message. Files are made through write(), which replaces one of the same name, so a loop
// can reuse "game.toml" for case after case.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. Tests within one
    // process get the same path, which works because TearDown removes the folder before the next
    // SetUp creates it.
    dir_ = std::filesystem::temp_directory_path() / ("qv_translator_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "CMakeLists.txt") << "\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string &name, const std::string &text) {
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before the caller gets the path to read.
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  }
  // Returns an empty string when the settings are accepted. An exception of another type is not
  // caught here and fails the test, so only a TranslateError counts as a proper refusal.
  std::string error_of(const std::string &toml) {
    try {
      read_game_recompiler(write("game.toml", toml));
    } catch (const TranslateError &e) {
      return e.what();
    }
    return "";
  }
  std::filesystem::path dir_;
};

TEST_F(Settings, RecompilerSectionRefusalsNameTheProblem) {
  // The same path that error_of() writes to, spelled out because most of the messages begin with
  // it.
  const std::string p = (dir_ / "game.toml").string();
  struct Case {
    const char *toml;
    std::string error;
  };
  // Messages are compared whole. The duplicate row uses 0x80012340 and 0x00012340, two names for
  // the physical address 0x00012340. In the last row 0x80800000 is aligned but is the first
  // address after 8 MiB of RAM, so the range is what refuses it.
  const Case cases[] = {
      {"[game]\nexe = \"A.EXE\"\n", p + ": missing [recompiler] block"},
      {"[recompiler]\nstrict = true\n", p + ": [recompiler] missing 'seeds' field"},
      {"[recompiler]\nseeds = \"s\"\ndiscovery = \"Reachable\"\n",
       p + ": [recompiler].discovery must be 'whole-image' or 'reachable'"},
      {"[recompiler]\nseeds = \"s\"\n[[recompiler.patch]]\nid = \"a\"\naddress = \"80010002\"\nexpected = \"0\"\n"
       "replacement = \"0\"\n",
       p + ": recompiler patch 'a' address 0x80010002 is not instruction-aligned"},
      {"[recompiler]\nseeds = \"s\"\n[[recompiler.patch]]\nid = \"a\"\naddress = \"80012340\"\nexpected = \"0\"\n"
       "replacement = \"0\"\n[[recompiler.patch]]\nid = \"b\"\naddress = \"00012340\"\nexpected = \"0\"\n"
       "replacement = \"0\"\n",
       p + ": duplicate [[recompiler.patch]] physical address 0x00012340 (KUSEG/KSEG aliases are one site)"},
      {"[recompiler]\nseeds = \"s\"\nmod_instruction_sites = [\"80800000\"]\n",
       "mod instruction site must be aligned main RAM"},
  };
  for (const Case &c : cases) EXPECT_EQ(error_of(c.toml), c.error) << c.toml;
}

TEST_F(Settings, RecompilerDefaultsAndStem) {
  // Only the seeds field is given in [recompiler]; the other values checked below have to come
  // from defaults or from the exe name, whose folder and extension are dropped to give the stem
  // MAIN.
  write("game.toml", "[game]\nexe = \"disc/MAIN.EXE\"\n[recompiler]\nseeds = \"game.seeds\"\n");
  const RecompilerSettings s = read_game_recompiler((dir_ / "game.toml").string());
  EXPECT_EQ(s.out_stem, "MAIN");
  EXPECT_TRUE(s.strict);
  EXPECT_EQ(s.discovery, "whole-image");
  // The relative seeds path comes back joined to the test's folder and not to the process's
  // working directory; the default output folder follows the same rule.
  EXPECT_EQ(s.seeds, (dir_ / "game.seeds").string());
  EXPECT_EQ(s.out_dir, (dir_ / "generated").string());
}

TEST_F(Settings, SeedFilesHoldAddressesAndNames) {
  // One file covers the accepted forms: an address with or without 0x, with or without a name,
  // indented, and followed by a remark. Comment lines and blank lines yield no seed, hence three
  // from five lines.
  const std::string path = write("s.seeds", "# entries\n80010000 main\n0x80010040\n\n  80010080 helper # note\n");
  const std::vector<Seed> seeds = read_seeds(path);
  ASSERT_EQ(seeds.size(), 3u);
  EXPECT_EQ(seeds[0].addr, 0x80010000u);
  EXPECT_EQ(seeds[0].name, "main");
  EXPECT_EQ(seeds[1].addr, 0x80010040u);
  EXPECT_EQ(seeds[2].name, "helper");
  // Z is no hex digit, so the line is refused as a whole instead of being read as the shorter
  // number before it.
  EXPECT_THROW(read_seeds(write("bad.seeds", "8001000Z\n")), TranslateError);
  // A readable number is not enough: an entry must be word-aligned, and 0x80010002 is not.
  EXPECT_THROW(read_seeds(write("odd.seeds", "80010002\n")), TranslateError);
}

// What psx-translate is given from outside: each bad input is one sentence
// (a TranslateError), never an abort, a huge read or a file outside the
// output folder.
class TranslateInputs : public Settings {
 protected:
  // A PS-X EXE header with the given fields and payload bytes after it.
  std::string exe(const std::string &name, uint32_t text_addr, uint32_t pc, uint32_t text_size, uint32_t payload) {
    // Fields that are not set stay zero. The text size in the header and the number of payload
    // bytes are separate parameters, so a test can make a header that disagrees with its file.
    std::vector<uint8_t> h(kPsxExeHeaderSize, 0);
    std::memcpy(h.data(), "PS-X EXE", 8);
    // Four consecutive little-endian fields from offset 0x10: the entry point, gp, the text
    // address at 0x18 and the text size at 0x1C.
    const uint32_t words[4] = {pc, 0, text_addr, text_size};
    for (int w = 0; w < 4; ++w)
      for (int i = 0; i < 4; ++i) h[0x10 + 4 * w + i] = uint8_t(words[w] >> (8 * i));
    h.resize(h.size() + payload, 0);
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(h.data()), std::streamsize(h.size()));
    return path;
  }
  // Runs the whole path, translation and writing, and returns the refusal or an empty string. The
  // try covers both steps, so a message may come from either. This overload hides the one in
  // Settings that takes TOML text, and an empty result means that the output files can be read.
  std::string error_of(const TranslateRequest &req) {
    try {
      write_outputs(translate(req));
    } catch (const TranslateError &e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(TranslateInputs, BadInputsAreOneSentence) {
  const std::string ok = exe("ok.exe", 0x80010000, 0x80010000, 2048, 2048);
  const std::string big = exe("big.exe", 0x80010000, 0x80010000, 0x80000000u, 0);
  // Makes the file exactly as long as its header claims, so a length check cannot be what refuses
  // it; the limit on the text size has to.
  std::filesystem::resize_file(big, kPsxExeHeaderSize + 0x80000000ull);  // sparse: "a matching file"
  // Starts 2048 bytes below the end of RAM at 0x80800000 with 4096 bytes of text, so the first
  // half fits and the second does not.
  const std::string outside = exe("outside.exe", 0x807FF800, 0x807FF800, 4096, 4096);
  // The entry is 0x80010000 + 2048, the first address after the text, which tests the exclusive
  // end of the range.
  const std::string entry = exe("entry.exe", 0x80010000, 0x80010800, 2048, 2048);
  write("seeds", "");
  const std::string stem_toml = write("stem.toml", "[recompiler]\nseeds = \"seeds\"\nout_stem = \"../escape\"\n");
  const std::string folder = dir_.string();
  const std::string out = (dir_ / "out").string();
  struct Case {
    const char *what;
    TranslateRequest req;
    std::string error;
  };
  auto req = [&](std::string exe_path) {
    TranslateRequest r;
    r.exe = std::move(exe_path);
    r.out_dir = out;
    return r;
  };
  // Takes the request by value, so each row changes a copy of its own and differs from the
  // well-formed request in one field.
  auto with = [](TranslateRequest r, auto change) {
    change(r);
    return r;
  };
  const Case kCases[] = {
      {"a folder as --exe", req(folder), folder + ": a folder, not a file"},
      {"a folder as --elf", with(req(ok), [&](TranslateRequest &r) { r.elf = folder; }),
       folder + ": a folder, not a file"},
      {"a 2 GiB text with a matching file", req(big),
       big + ": the text size of 2147483648 bytes is larger than the console's 8 MiB of RAM"},
      {"a text past the end of RAM", req(outside),
       outside + ": the text at 0x807FF800-0x80800800 lies outside the console's RAM"},
      {"an entry point past the text", req(entry),
       entry + ": the entry point 0x80010800 lies outside the text at 0x80010000-0x80010800"},
      {"--stem with a path", with(req(ok), [](TranslateRequest &r) { r.stem = "../../x"; }),
       "the output stem '../../x' is not a plain file name"},
      {"out_stem with a path", with(req(ok), [&](TranslateRequest &r) { r.game_toml = stem_toml; }),
       "the output stem '../escape' is not a plain file name"},
      {"a folder as --game-toml", with(req(ok), [&](TranslateRequest &r) { r.game_toml = folder; }),
       "game config is a folder, not a file: " + folder},
      {"a folder as --seeds", with(req(ok), [&](TranslateRequest &r) { r.seeds = folder; }),
       "seed file is a folder, not a file: " + folder},
  };
  for (const Case &c : kCases) EXPECT_EQ(error_of(c.req), c.error) << c.what;
  EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "escape.h")) << "nothing written outside --out-dir";
  EXPECT_EQ(error_of(req(ok)), "") << "the same program, well formed, translates";
}

// A game.toml's widescreen sites become calls of the engine's hooks in the
// generated code; a site holding another instruction is refused.
TEST_F(TranslateInputs, WidescreenSitesCallTheEngine) {
  const std::string program = exe("ws.exe", 0x80010000, 0x80010000, 2048, 2048);
  {
    // SLTI v0, a0, 321; BLTZ t0, +1; NOP; JR ra; then NOPs.
    const uint32_t words[4] = {0x28820141u, 0x05000001u, 0x00000000u, 0x03E00008u};
    // Opening for both input and output keeps the existing content, where an output stream alone
    // would empty the file. The four words replace the first 16 bytes of the zero payload, and the
    // enclosing block closes the stream before the translator reads the file.
    std::fstream f(program, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(kPsxExeHeaderSize);
    f.write(reinterpret_cast<const char *>(words), sizeof words);
  }
  write("seeds", "");
  // The text ends with the [widescreen.cull] table open, so the keys that the requests append
  // below belong to that table.
  const std::string head =
      "[game]\nname = \"ws\"\nexe = \"ws.exe\"\nload_address = \"0x80010000\"\ntext_size = \"0x1000\"\n"
      "[recompiler]\nseeds = \"seeds\"\n[widescreen.cull]\n";
  TranslateRequest r;
  r.exe = program;
  r.out_dir = (dir_ / "out").string();
  r.stem = "ws";
  r.game_toml = write("ws.toml", head + "slti_sites = [\"0x80010000\"]\nscreen_x_sites = [\"0x80010004\"]\n");
  // Must hold before the generated file is opened; after a refusal there would be nothing to
  // search.
  ASSERT_EQ(error_of(r), "");
  std::ifstream in(dir_ / "out" / "ws_full_00.c");
  const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(code.find("psx_ws_cull_slti(x, y)"), std::string::npos) << code;
  // The branch tests t0, register 8, so the hook gets gpr[8], and its answer replaces the branch
  // condition.
  EXPECT_NE(code.find("bc = psx_ws_cull_bltz_hi(cpu->gpr[8]);"), std::string::npos) << code;
  // 0x80010008 is the NOP after the branch; the message quotes the word found there.
  r.game_toml = write("wrong.toml", head + "slti_sites = [\"0x80010008\"]\n");
  EXPECT_EQ(error_of(r), "widescreen slti site 0x80010008 holds 0x00000000, not SLTI");
  r.game_toml = write("outside.toml", head + "slti_sites = [\"0x80020000\"]\n");
  EXPECT_EQ(error_of(r), "widescreen slti site 0x80020000 lies outside the translated text");
}

// Every other kind of site hands its instruction to the engine's shared
// decision, the interpreter's: a result, a branch decision or a loaded value
// through psx_ws_site_result, _branch or _load. One row per kind and record;
// the instruction is the first of the text, then a NOP, JR ra and a NOP.
TEST_F(TranslateInputs, WidescreenSitesOfEveryKindCallTheEngine) {
  const std::string head =
      "[game]\nname = \"ws\"\nexe = \"ws.exe\"\nload_address = \"0x80010000\"\ntext_size = \"0x1000\"\n"
      "[recompiler]\nseeds = \"seeds\"\n[widescreen.cull]\n";
  // The cone watches three queues, and each of the three lists has one item per queue in the same
  // order. The site's expected word is the SLTI that its row puts at the start of the text.
  const std::string cone =
      "[widescreen.cull.aspect_cone]\nforward_addr = \"0x80001000\"\nobject_type_offset = 0\nobject_reg = 4\n"
      "x_reg = 5\nz_reg = 6\ny_reg = 7\nqueue_count_addrs = [\"0x80002000\", \"0x80002002\", \"0x80002004\"]\n"
      "queue_capacities = [8, 8, 8]\nqueue_type_masks = [\"0x1\", \"0x2\", \"0x4\"]\n"
      "[[widescreen.cull.aspect_cone.sites]]\naddress = \"0x80010000\"\nexpected = \"0x28820141\"\n";
  // Yields a bare key, which lands in the table that head leaves open. A record opens a table of
  // its own, so a row that uses both has to put the list first, as the last row does.
  const auto list = [](const char *key) { return std::string(key) + " = [\"0x80010000\"]\n"; };
  const auto record = [](const char *table, uint32_t word, const char *more) {
    return fmt::format("[[widescreen.{}]]\naddress = \"0x80010000\"\nexpected = \"0x{:08X}\"\n{}", table, word, more);
  };
  enum Call { kResult, kBranch, kLoad };
  struct Case {
    const char *what;
    std::string sites;
    uint32_t word;
    Call call;
  };
  // The word column is both what gets written into the text and what the generated call must
  // quote; rows with a record repeat it there, because a record also states the word it expects.
  // The always-taken B is BEQ zero, zero, which must still be handed over as a branch decision.
  const Case kCases[] = {
      {"screen-x SLTIU", list("screen_x_sites"), 0x2C820140u, kResult},  // SLTIU v0, a0, 320
      {"screen-x SLTU", list("screen_x_sites"), 0x0085102Bu, kResult},   // SLTU v0, a0, a1
      {"screen-x LUI", list("screen_x_sites"), 0x3C02FFFFu, kResult},    // LUI v0, 0xFFFF
      {"bias ADDIU", list("bias_sites"), 0x2482000Au, kResult},
      {"bias-lower ADDI", list("bias_lower_sites"), 0x2082000Au, kResult},
      {"range SLTIU", list("range_sites"), 0x2C820140u, kResult},
      {"slti-lower SLTI", list("slti_lower_sites"), 0x28820141u, kResult},
      {"vxrange SLTIU", list("vxrange_sites"), 0x2C820140u, kResult},
      {"depth SLTI", list("depth_sites"), 0x28820141u, kResult},
      {"plane-nx LW", list("plane_nx_sites"), 0x8C820000u, kLoad},  // LW v0, 0(a0)
      {"x-clip LW", list("xclip_load_sites"), 0x8C820000u, kLoad},
      {"clip-edge LHU", list("clip_edge_x_load_sites"), 0x94820000u, kLoad},
      {"bltz BLTZ", list("bltz_sites"), 0x05000001u, kBranch},  // BLTZ t0, +1
      {"bgez BGEZ", list("bgez_sites"), 0x05010001u, kBranch},
      {"branch-keep BEQ", list("branch_keep_sites"), 0x10850001u, kBranch},  // BEQ a0, a1, +1
      {"branch-keep B, taken always", list("branch_keep_sites"), 0x10000001u, kBranch},
      {"keep SLTI", record("cull.keep", 0x28820141u, "result = 1\n"), 0x28820141u, kResult},
      {"masked-reject BNE", record("cull.masked_reject", 0x14800001u, "reject_mask = \"0x0F\"\n"), 0x14800001u,
       kBranch},
      {"scale SLT", record("cull.scale", 0x0085102Au, "operand = \"rt\"\nhalf_extent = 160\n"), 0x0085102Au,
       kResult},
      {"signed x-bound ADDIU", "[[widescreen.signed_x_bound]]\naddress = \"0x80010000\"\nexpected = \"0x2402FFF8\"\n",
       0x2402FFF8u, kResult},
      {"angle ADDIU", record("cull.angle", 0x24020064u, ""), 0x24020064u, kResult},
      {"aspect cone SLTI", cone, 0x28820141u, kResult},
      {"an SLTI at an slti site that is also a keep site: the engine's order",
       list("slti_sites") + record("cull.keep", 0x28820141u, "result = 0\n"), 0x28820141u, kResult},
  };
  write("seeds", "");
  for (const Case &c : kCases) {
    // Rewrites the file for each row, so the word patched in for the previous row is gone.
    const std::string program = exe("ws.exe", 0x80010000, 0x80010000, 2048, 2048);
    {
      // The NOP in second place is the branch rows' delay slot and keeps the load rows' result
      // unused right after the load. An offset of +1 leads to 0x80010008, the JR RA, so taken or
      // not the function returns.
      const uint32_t words[4] = {c.word, 0x00000000u, 0x03E00008u, 0x00000000u};
      std::fstream f(program, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(kPsxExeHeaderSize);
      f.write(reinterpret_cast<const char *>(words), sizeof words);
    }
    TranslateRequest r;
    r.exe = program;
    r.out_dir = (dir_ / "out").string();
    r.stem = "ws";
    r.game_toml = write("ws.toml", head + c.sites);
    ASSERT_EQ(error_of(r), "") << c.what;
    std::ifstream in(dir_ / "out" / "ws_full_00.c");
    const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The three calls differ in form: the branch one is assigned to bc, and the load one does not
    // take cpu first. The text stops after the instruction word, so the remaining arguments are
    // left unchecked.
    const std::string call = c.call == kResult   ? fmt::format("psx_ws_site_result(cpu, 0x80010000u, 0x{:08X}u, ", c.word)
                             : c.call == kBranch ? fmt::format("bc = psx_ws_site_branch(cpu, 0x80010000u, 0x{:08X}u, ", c.word)
                                                 : fmt::format("psx_ws_site_load(0x80010000u, 0x{:08X}u, ", c.word);
    EXPECT_NE(code.find(call), std::string::npos) << c.what << "\n" << code;
    // An SLTI listed only under slti_sites gets psx_ws_cull_slti, as the test before shows. In the
    // last row the same address also has a keep record, and then only the shared decision may
    // appear.
    EXPECT_EQ(code.find("psx_ws_cull_slti("), std::string::npos) << c.what << ": no hook of its own";
  }

  // A site in the text must hold its list's kind, or its record's word;
  // one outside it serves code loaded at run time.
  struct Refusal {
    const char *what;
    std::string sites;
    std::string error;
  };
  // The text begins with 0x28820141 in each of these. An empty error means that the request must
  // succeed: a bias site at 0x80020000 is accepted, whereas the previous test has an slti site at
  // that same address refused.
  const Refusal kRefusals[] = {
      {"a bias site holding an SLTI", list("bias_sites"), "widescreen bias site 0x80010000 holds 0x28820141, not ADDI or ADDIU"},
      {"a branch-keep site holding an SLTI", list("branch_keep_sites"),
       "widescreen branch-keep site 0x80010000 holds 0x28820141, not BEQ, BNE, BLEZ, BGTZ, BLTZ or BGEZ"},
      {"a keep record naming another word", record("cull.keep", 0x2C820140u, "result = 1\n"),
       "widescreen keep site 0x80010000 holds 0x28820141, not the expected 0x2C820140"},
      {"a bias site outside the text", "bias_sites = [\"0x80020000\"]\n", ""},
  };
  for (const Refusal &c : kRefusals) {
    const std::string program = exe("ws.exe", 0x80010000, 0x80010000, 2048, 2048);
    {
      const uint32_t words[4] = {0x28820141u, 0x00000000u, 0x03E00008u, 0x00000000u};
      std::fstream f(program, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(kPsxExeHeaderSize);
      f.write(reinterpret_cast<const char *>(words), sizeof words);
    }
    TranslateRequest r;
    r.exe = program;
    r.out_dir = (dir_ / "out").string();
    r.stem = "ws";
    r.game_toml = write("ws.toml", head + c.sites);
    EXPECT_EQ(error_of(r), c.error) << c.what;
  }
}

// A game.toml's immediate-selector sites become a switch on the mod's choice
// in the generated code, one case per value; a site in the text that holds
// another word is refused, one outside the text is left to the interpreter.
TEST_F(TranslateInputs, ImmediateSitesSwitchOnTheModsChoice) {
  const std::string program = exe("imm.exe", 0x80010000, 0x80010000, 2048, 2048);
  {
    // ADDIU v0, a0, 5; JR ra; NOP.
    const uint32_t words[3] = {0x24820005u, 0x03E00008u, 0x00000000u};
    std::fstream f(program, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(kPsxExeHeaderSize);
    f.write(reinterpret_cast<const char *>(words), sizeof words);
  }
  write("seeds", "");
  // Ends inside the site's entry, so the address and expected word appended by each request
  // complete it.
  const std::string head = "[recompiler]\nseeds = \"seeds\"\n[[mod_immediate.sites]]\ngroup = 7\nvalues = [7, 9]\n";
  TranslateRequest r;
  r.exe = program;
  r.out_dir = (dir_ / "out").string();
  r.stem = "imm";
  // Opens the file again on each call, so after a second translation it shows the new output and
  // not the text read before.
  auto code = [&] {
    std::ifstream in(dir_ / "out" / "imm_full_00.c");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  r.game_toml = write("imm.toml", head + "address = \"0x80010000\"\nexpected = \"0x24820005\"\n");
  ASSERT_EQ(error_of(r), "");
  const std::string with_sites = code();
  EXPECT_NE(with_sites.find("switch (psx_mod_immediate_select(7u)) {"), std::string::npos) << with_sites;
  // The case number is the position in values counted from 1, not the value: case 1 carries
  // immediate 7 (0x24820007) and case 2 carries 9 (0x24820009). The default keeps the program's
  // own immediate, 5.
  for (const char *variant : {"case 1u: {", "/* 80010000 24820007 ", "case 2u: {", "/* 80010000 24820009 ",
                              "default: {", "/* 80010000 24820005 "})
    EXPECT_NE(with_sites.find(variant), std::string::npos) << variant << "\n" << with_sites;
  r.game_toml = write("outside.toml", head + "address = \"0x80020000\"\nexpected = \"0x24820005\"\n");
  ASSERT_EQ(error_of(r), "");
  // The same output file held the switch a moment ago, so this also shows that the second run
  // replaced it.
  EXPECT_EQ(code().find("psx_mod_immediate_select"), std::string::npos) << "no site in the text";
  r.game_toml = write("wrong.toml", head + "address = \"0x80010004\"\nexpected = \"0x24820005\"\n");
  EXPECT_EQ(error_of(r), "mod_immediate site 0x80010004 holds 0x03E00008, not the expected 0x24820005");
}

// The program itself: one line on standard error and exit status 1.
TEST_F(TranslateInputs, TheProgramSaysOneLineAndExitsWithOne) {
  const std::string folder = dir_.string();
  // The second argument list has two things to refuse, an exe that was never created and a stem
  // with a path in it, and still only one line may come out.
  for (const std::vector<std::string> &args : {std::vector<std::string>{"--exe", folder},
                                               std::vector<std::string>{"--exe", folder + "/x.exe", "--stem", "a/b"}}) {
    std::vector<std::string> argv = {QV_PSX_TRANSLATE, "--out-dir", (dir_ / "out").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    EXPECT_EQ(qv::platform::run_capture(argv, qv::platform::SpawnOptions{}, &output), 1) << output;
    // Exactly one line break: a usage text or a second message after the error would fail here.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(output.rfind("psx-translate: error: ", 0), 0u) << output;
  }
}

}  // namespace
