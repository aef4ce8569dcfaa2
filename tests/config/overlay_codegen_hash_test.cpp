/*
 * Builds game.toml texts, loads each through the GameTomlTest fixture and compares the 32-bit
 * values that overlay_codegen_config_hash gives for them. Two fixed hashes pin the exact result,
 * and the other tests compare one text against another to show which differences change the hash
 * and which do not. The text helpers return pieces that end in a newline, so tests can join them.
 * The order of joining matters, because a bare key belongs to the last table header above it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/overlay_codegen_hash.h"
#include "tests/config/game_toml_fixture.h"

namespace overlay_codegen_hash_test {

using namespace QuorvalenV4;
using namespace qv_test;

namespace {

class CodegenHash : public GameTomlTest {
 protected:
  // The tables are appended to the fixture's text, which ends inside [recompiler]. Bare keys at
  // the start of the argument therefore land in that table.
  uint32_t hash_of(const std::string &tables) { return overlay_codegen_config_hash(load(with(tables))); }
};

// Every list empty and every number 0: the two screen-immediate lists must
// be given empty, or they hold their defaults.
const std::string kEmptyImms = "[widescreen.cull]\nscreen_w_imms = []\nscreen_h_imms = []\n";
// The instruction words are fixed, so two patches from here differ only in id and address.
std::string patch(const char *id, const char *address) {
  return fmt::format(
      "[[recompiler.patch]]\nid = \"{}\"\naddress = \"{}\"\nexpected = \"24020001\"\nreplacement = \"24020002\"\n", id,
      address);
}

// These are absolute values, so they also catch a change in the hash input or algorithm that
// comparing two hashes from the same build would miss.
TEST_F(CodegenHash, TheTwoReferenceStreams) {
  EXPECT_EQ(hash_of(kEmptyImms), 0x62A014C8u);  // 611 bytes

  // 631 bytes: the bias list sorted and without its repeated value, and the
  // patch at its physical address.
  const struct {
    const char *what;
    const char *bias;
    const char *patch_address;
  } cases[] = {
      {"as the reference gives it", "[\"80012344\", \"80012340\", \"80012344\"]", "80045678"},
      {"each address once", "[\"80012340\", \"80012344\"]", "80045678"},
      {"the patch in KSEG1", "[\"80012344\", \"80012340\", \"80012344\"]", "0xA0045678"},
  };
  // All three texts must reach one value. 80045678 and 0xA0045678 both reduce to physical
  // 0x00045678, and the optional 0x prefix makes no difference. The bias_sites key comes straight
  // after kEmptyImms because that text leaves [widescreen.cull] open.
  for (const auto &c : cases) {
    // [[recompiler.patch]] belongs to [recompiler], which the fixture ends with.
    EXPECT_EQ(hash_of(patch("p", c.patch_address) + kEmptyImms + "bias_sites = " + c.bias + "\n"), 0x30242C46u)
        << c.what;
  }
}

// A game.toml holding an entry of every hashed list and record group, with
// each list and group written in the given order or reversed.
std::string every_site_table(bool reversed) {
  // Takes its items by value, so reversing touches only the copy. Each item must be a whole table
  // entry, since the pieces are joined with nothing between them.
  auto ordered = [&](std::vector<std::string> items) {
    if (reversed) std::reverse(items.begin(), items.end());
    std::string out;
    for (const std::string &i : items) out += i;
    return out;
  };
  // Writes one key with quoted values, reversed on request. Repeats are kept as given: 80070000,
  // 80070000, 80070010 becomes 80070010, 80070000, 80070000. The " = [" spacing matters to the
  // tests that search the text for a key.
  auto list = [&](const char *key, std::vector<std::string> values) {
    if (reversed) std::reverse(values.begin(), values.end());
    std::string out = std::string(key) + " = [";
    for (size_t i = 0; i < values.size(); ++i) out += (i ? ", \"" : "\"") + values[i] + "\"";
    return out + "]\n";
  };
  // The extra text goes last, so its keys still belong to the entry just opened.
  auto site = [](const char *table, uint32_t address, uint32_t expected, const std::string &more = "") {
    return fmt::format("[[{}]]\naddress = \"{:08X}\"\nexpected = \"{:08X}\"\n{}", table, address, expected, more);
  };
  // The folds sit on consecutive words and the consumer follows directly. A quad at 0x80033000
  // folds at 3000, 3004, 3008 and 300C with its consumer at 3010; a tri at 0x80033100 folds at
  // 3100, 3104 and 3108 with its consumer at 310C. The words argument must hold one entry per
  // fold.
  auto sxy = [](const char *kind, uint32_t at, const std::string &regs, const std::string &words) {
    std::string folds = hex(at) + ", " + hex(at + 4) + ", " + hex(at + 8);
    if (std::string(kind) == "quad") folds += ", " + hex(at + 12);
    const uint32_t consumer = at + (std::string(kind) == "quad" ? 16 : 12);
    return fmt::format(
        "[[widescreen.cull.sxy]]\nkind = \"{}\"\nvertex_regs = {}\nfold_addresses = [{}]\nfold_expected = [{}]\n"
        "consumer_address = {}\nconsumer_expected = {}\n",
        kind, regs, folds, words, hex(consumer), hex(itype(kBeq, 11, 0, 5)));
  };
  // Each word names one register from vertex_regs (8, 9, 10, then 12 for the quad) together with
  // register 11, which the consumer's kBeq names too.
  const std::string tri_words = hex(special(kAnd, 8, 4, 11)) + ", " + hex(special(kAnd, 9, 11, 11)) + ", " +
                                hex(special(kAnd, 11, 10, 11));
  const std::string quad_words = tri_words + ", " + hex(special(kAnd, 12, 11, 11));

  // The [recompiler] keys before its patch tables.
  std::string text = list("mod_instruction_sites", {"80050000", "80050008"});
  text += list("mod_function_entry_funcs", {"80060000", "80060100"});
  text += "load_charge_batch = true\n" + list("load_charge_batch_funcs", {"80070000", "80070000", "80070010"});
  text += ordered({patch("a", "80045678"), patch("b", "00045000")});
  text += "[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_renderer = \"projection\"\n" +
          list("local_viewport_width_sites", {"80010000", "80010010"});
  text += "[widescreen]\nsprite_anchor_addr = \"800F0000\"\n" + list("sprite_tag_funcs", {"80020000", "80020040"});
  text += ordered({site("widescreen.signed_x_bound", 0x80030000, itype(kLui, 0, 2, 1)),
                   site("widescreen.signed_x_bound", 0x80030004, itype(kAddiu, 0, 2, 0xFF60))});
  // The plain keys and lists of [widescreen.cull] must all come before its first [[...]] entry, or
  // they would fall into that entry.
  text += "[widescreen.cull]\nclip_edge_width = 300\nguard_pixels = 3\nauto_backdrop = true\n";
  for (const char *key : {"bias_sites", "bias_lower_sites", "range_sites", "a1_sites", "screen_x_sites", "slti_sites",
                          "slti_lower_sites", "bltz_sites", "negsub_sites", "vxrange_sites", "depth_sites",
                          "plane_nx_sites", "xclip_load_sites", "nclip_keep_sites", "nclip_exact_sites",
                          "branch_keep_sites", "bgez_sites", "clip_edge_x_load_sites", "screen_h_imms"})
    text += list(key, {"80012340", "80012344", "00012348"});
  text += list("screen_w_imms", {"140", "180"});  // clip_edge_width is set: their order does not count
  text += ordered({site("widescreen.cull.masked_reject", 0x80031000, itype(kBne, 2, 0, 8), "reject_mask = \"1\"\n"),
                   site("widescreen.cull.masked_reject", 0x80031004, itype(kBne, 3, 0, 8), "reject_mask = \"2\"\n")});
  text += ordered({site("widescreen.cull.keep", 0x80032000, special(kSlt, 1, 2, 3), "result = 1\n"),
                   site("widescreen.cull.keep", 0x80032004, itype(kSlti, 1, 2, 3), "result = 0\n")});
  // A tri after a quad: the key is the first fold address, not the count.
  text += ordered({sxy("quad", 0x80033000, "[8, 9, 10, 12]", quad_words), sxy("tri", 0x80033100, "[8, 9, 10]", tri_words)});
  text += ordered({site("widescreen.cull.scale", 0x80034000, special(kSlt, 1, 2, 3), "operand = \"rs\"\nhalf_extent = 8\n"),
                   site("widescreen.cull.scale", 0x80034004, special(kSltu, 1, 2, 3), "operand = \"rt\"\nhalf_extent = 9\n")});
  text += ordered({site("widescreen.cull.angle", 0x80035000, itype(kAddiu, 0, 2, 320)),
                   site("widescreen.cull.angle", 0x80035004, itype(kAddi, 0, 3, 100))});
  // The three queue lists are literal text, the same in both forms, so reversing does not test
  // their order.
  text += "[widescreen.cull.aspect_cone]\nforward_addr = \"800B0000\"\nobject_type_offset = 12\nobject_reg = 16\n"
          "x_reg = 8\nz_reg = 9\ny_reg = 10\nqueue_count_addrs = [\"800B1000\", \"800B1002\", \"800B1004\"]\n"
          "queue_capacities = [64, 64, 32]\nqueue_type_masks = [\"1\", \"6\", \"8\"]\n";
  text += ordered({site("widescreen.cull.aspect_cone.sites", 0x80036000, itype(kSlti, 2, 3, 900)),
                   site("widescreen.cull.aspect_cone.sites", 0x80036004, special(kSlt, 2, 3, 4),
                        "cosine_threshold = 5\nqueue_guard = false\n")});
  text += "[widescreen.bg2d]\ninit_func = \"80040000\"\n[widescreen.backdrop]\n" +
          list("x_sites", {"80037000", "80037004"}) + list("unsquash_funcs", {"80038000", "80038004"});
  // Both addresses name physical 0x00039000, so a sort by physical address alone would see a tie
  // between these two entries.
  text += ordered({"[[mod_immediate.sites]]\naddress = \"80039000\"\nexpected = \"24020001\"\ngroup = 1\nvalues = [1, 2]\n",
                   "[[mod_immediate.sites]]\naddress = \"00039000\"\nexpected = \"24030001\"\ngroup = 2\nvalues = [3]\n"});
  return text;
}

// The comparison with kEmptyImms shows that the entries reach the hash at all; without it, a hash
// that ignored them would pass the order check.
TEST_F(CodegenHash, TheOrderOfEntriesDoesNotCount) {
  const uint32_t forward = hash_of(every_site_table(false));
  EXPECT_EQ(hash_of(every_site_table(true)), forward);
  EXPECT_NE(forward, hash_of(kEmptyImms));
}

TEST_F(CodegenHash, WhatTakesPartAndWhatDoesNot) {
  const std::string sites = every_site_table(false);
  const uint32_t base = hash_of(sites);
  struct Case {
    const char *what;
    std::string tables;
    bool same;
  };
  // The edits search for text exactly as list() and the literals write it. The offsets 14 and 27
  // are the lengths of the search strings, so a new value goes in just after the bracket. A repeat
  // vanishes from bias_sites but counts in load_charge_batch_funcs.
  const Case cases[] = {
      {"a [video] option", sites + "[video]\nbloom = 1.5\n", true},
      {"a quality preset", sites + "[quality.high]\nbloom = 1.5\n", true},
      {"the dome call sites", sites + "[widescreen.dome]\ncall_sites = [\"80010000\"]\n", true},
      {"a repeated bias site", [&] {
         std::string t = sites;
         return t.replace(t.find("bias_sites = [") + 14, 0, "\"80012344\", ");
       }(), true},
      {"a repeated batch function", [&] {
         std::string t = sites;
         return t.replace(t.find("load_charge_batch_funcs = [") + 27, 0, "\"80070010\", ");
       }(), false},
      {"a guard pixel more", [&] {
         std::string t = sites;
         return t.replace(t.find("guard_pixels = 3"), 16, "guard_pixels = 4");
       }(), false},
  };
  for (const Case &c : cases) EXPECT_EQ(hash_of(c.tables) == base, c.same) << c.what;
  // Built without hash_of, because the [game] table itself changes here. [recompiler] must come
  // last, since the sites text starts with bare keys for it.
  const std::string renamed = std::string("[game]\nname = \"Another\"\nid = \"X\"\nexe = \"OTHER.EXE\"\n") +
                              kAddresses + "[recompiler]\nseeds = \"other.txt\"\n" + sites;
  EXPECT_EQ(overlay_codegen_config_hash(load(renamed)), base) << "the game's identity and paths";

  // A patch is hashed at its physical address; sprite functions as written.
  EXPECT_EQ(hash_of(patch("p", "80012340")), hash_of(patch("p", "00012340")));
  // The format string is a run-time pointer, so fmt::runtime is needed to skip the compile-time
  // format check.
  const char *sprite = "[widescreen]\nsprite_anchor_addr = \"1\"\nsprite_tag_funcs = [\"{}\"]\n";
  EXPECT_NE(hash_of(fmt::format(fmt::runtime(sprite), "80012340")), hash_of(fmt::format(fmt::runtime(sprite), "00012340")));
  // A list that is hashed only when it holds something.
  EXPECT_EQ(hash_of("[widescreen.cull]\nbias_lower_sites = []\n"), hash_of(""));
}

// Each case pairs a text without clip_edge_width with one that spells out the expected width. The
// immediates are hexadecimal and the width decimal: "180" is 384 and "140" is 320.
TEST_F(CodegenHash, TheClipEdgeWidthFallsBackToTheFirstScreenWidth) {
  const std::string edge = "[widescreen.cull]\nclip_edge_x_load_sites = [\"80010000\"]\n";
  struct Case {
    const char *what;
    std::string implicit;  // clip_edge_width absent
    std::string explicit_width;
  };
  const Case cases[] = {
      {"the first value as written, not the smallest", edge + "screen_w_imms = [\"180\", \"140\"]\n",
       edge + "screen_w_imms = [\"180\", \"140\"]\nclip_edge_width = 384\n"},
      {"320 for an empty list", edge + "screen_w_imms = []\n", edge + "screen_w_imms = []\nclip_edge_width = 320\n"},
      {"the default list's first value", edge, edge + "clip_edge_width = 320\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(hash_of(c.implicit), hash_of(c.explicit_width)) << c.what;
  // An explicit 320, the smallest value in the list, must give another hash. This also shows that
  // the width is hashed, so the equalities above mean something.
  EXPECT_NE(hash_of(edge + "screen_w_imms = [\"180\", \"140\"]\n"),
            hash_of(edge + "screen_w_imms = [\"180\", \"140\"]\nclip_edge_width = 320\n"));
}

}  // namespace

}  // namespace overlay_codegen_hash_test
