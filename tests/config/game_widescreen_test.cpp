/*
 * Holds the [widescreen] tables of game.toml to their rules: which values are refused and with
 * what message, which defaults apply, and how accepted values are stored. Small builders turn
 * addresses and instruction words into TOML entries, with() puts a loadable [game] section in
 * front, and the loader either throws a message or returns a GameConfig whose ws_ fields are
 * checked. Refusal cases generally break one rule of an otherwise acceptable entry. The Sxy struct
 * and the kCone block are the starting points for the two largest tables, whose cases alter one
 * piece at a time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/config/game_toml_fixture.h"

namespace game_widescreen_test {

using namespace QuorvalenV4;
using namespace qv_test;

namespace {

class Widescreen : public GameTomlTest {};

using Words = std::vector<uint32_t>;

TEST_F(Widescreen, WidescreenKeysRefusals) {
  struct Case {
    std::string toml;
    const char *message;
  };
  // An anchor address of 0 counts as not set, so the second case gets the same message as the
  // first. The gameplay keys distinguish a missing list from an empty one. The packet range
  // excludes its upper end: lo = hi = 10 is already empty, while 10 and 11, used in the storing
  // test below, form the smallest range accepted.
  const Case cases[] = {
      {"sprite_tag_funcs = [\"80010000\"]\n", "{}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr"},
      {"sprite_tag_funcs = [\"80010000\"]\nsprite_anchor_addr = \"0\"\n",
       "{}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr"},
      {"sprite_anchor_addr = \"g\"\n",
       "config field 'widescreen.sprite_anchor_addr': expected hex string, got 'g' (stoul)"},
      {"auto_ui_anchor = \"In_Place\"\n",
       "{}: [widescreen] auto_ui_anchor must be \"edges\" or \"in_place\", got \"In_Place\""},
      {"auto_ui_size = \"big\"\n",
       "{}: [widescreen] auto_ui_size must be \"original\" or \"proportional\", got \"big\""},
      {"gameplay_state_addr = \"80010000\"\n",
       "{}: [widescreen] gameplay_state_addr and gameplay_state_values must be set together"},
      {"gameplay_state_values = [\"1\"]\n",
       "{}: [widescreen] gameplay_state_addr and gameplay_state_values must be set together"},
      {"gameplay_state_addr = \"80010000\"\ngameplay_state_values = []\n",
       "{}: [widescreen] gameplay_state_values must not be empty"},
      {"nw_left_hud_packet_lo = \"10\"\n",
       "{}: [widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together"},
      {"nw_left_hud_packet_lo = \"10\"\nnw_left_hud_packet_hi = \"10\"\n",
       "{}: [widescreen] nw_left_hud_packet range is empty or reversed"},
      {"nw_left_hud_packet_lo = \"11\"\nnw_left_hud_packet_hi = \"10\"\n",
       "{}: [widescreen] nw_left_hud_packet range is empty or reversed"},
      {"nw_textured_edge_scale = 99\n", "{}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
      {"nw_textured_edge_scale = 401\n", "{}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
      {"nw_textured_edge_scale = -100\n", "{}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
  };
  for (const Case &c : cases) EXPECT_EQ(failure(with("[widescreen]\n" + c.toml)), c.message) << c.toml;
}

TEST_F(Widescreen, AbsentAndEmptyTablesGiveTheDefaults) {
  // The third text has no [widescreen] header of its own; TOML creates that table implicitly for
  // the sub-table, and the defaults must be the same.
  for (const char *tables : {"", "[widescreen]\n", "[widescreen.bg2d]\n"}) {
    const GameConfig cfg = load(with(tables));
    // These two are on unless the file turns them off, unlike the flags on the next line.
    EXPECT_TRUE(cfg.ws_native_wide && cfg.ws_offer) << tables;
    EXPECT_FALSE(cfg.ws_full_2d || cfg.ws_auto_ui_in_place || cfg.ws_auto_ui_proportional || cfg.ws_offer_ultrawide);
    // 320 and 321 for the width and, below, 224 and 241 for the height. The cull test further down
    // shows that an explicit empty list replaces these rather than falling back to them.
    EXPECT_EQ(cfg.ws_cull_screen_w_imms, (Words{0x140, 0x141}));
    EXPECT_EQ(cfg.ws_cull_screen_h_imms, (Words{0xE0, 0xF1}));
    EXPECT_EQ(cfg.ws_bg2d_layer_base, 0x800971F8u);
    EXPECT_EQ(cfg.ws_bg2d_ring_base, 0x800A21B8u);
    EXPECT_EQ(cfg.ws_bg2d_map_size_addr, 0x800CD338u);
    EXPECT_EQ(cfg.ws_bg2d_layer_stride_addr, 0x8008EC10u);
    EXPECT_EQ(cfg.ws_bg2d_ring_cols, 64u);
    EXPECT_EQ(cfg.ws_bg2d_layer_count, 3u);
    EXPECT_EQ(cfg.ws_bg2d_layer_struct_stride, 84u);
    EXPECT_EQ(cfg.ws_bg2d_packet_cap, 1000u);
    EXPECT_EQ(cfg.ws_bg2d_init_func, 0u);
    EXPECT_TRUE(cfg.ws_aspect_cone_sites.empty() && cfg.ws_cull_sxy.empty() && cfg.ws_signed_x_bound.empty());
  }
}

// Gives n quoted addresses, one instruction apart, from 0x80030000. With n = 40 the last is
// 0x80030000 + 4 * 39 = 0x8003009C.
std::string dome_sites(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + hex(0x80030000u + 4 * i);
  return out;
}

TEST_F(Widescreen, WidescreenKeysAreStored) {
  // native_wide and offer are written as false because their default is true; a key the loader
  // failed to read would otherwise go unnoticed.
  const GameConfig cfg = load(with(
      "[widescreen]\nsprite_tag_funcs = [\"80010000\", \"80010000\"]\nsprite_anchor_addr = \"800F0000\"\n"
      "hud_sprt_squash = true\nauto_ui_squash = true\nauto_ui_anchor = \"in_place\"\nauto_ui_size = \"proportional\"\n"
      "full_2d = true\ngte_game_mode = true\nprecise_nclip = true\ngameplay_state_addr = \"800A0000\"\n"
      "gameplay_state_values = [\"2\", \"1\"]\nnative_wide = false\nnw_hud_corners = true\n"
      "nw_left_hud_packet_lo = \"10\"\nnw_left_hud_packet_hi = \"11\"\nnw_backdrop = true\nclear_reveal = true\n"
      "nw_flat_backdrop = true\nnw_phase_backdrop = true\nnw_textured_edges = true\nnw_textured_edge_scale = 400\n"
      "nw_full_mirror = true\noffer = false\noffer_ultrawide = true\nadaptive_view = true\n"
      "[widescreen.backdrop]\nx_sites = [\"80010001\"]\nunsquash_funcs = [\"80020000\"]\n"
      "[widescreen.dome]\ncall_sites = [" + dome_sites(40) + "]\n"));
  EXPECT_EQ(cfg.ws_sprite_tag_funcs, (Words{0x80010000, 0x80010000}));  // duplicates kept
  EXPECT_EQ(cfg.ws_sprite_anchor_addr, 0x800F0000u);
  EXPECT_TRUE(cfg.ws_hud_sprt_squash && cfg.ws_auto_ui_squash && cfg.ws_auto_ui_in_place && cfg.ws_auto_ui_proportional);
  EXPECT_TRUE(cfg.ws_full_2d && cfg.ws_gte_game_mode && cfg.ws_precise_nclip && cfg.ws_nw_hud_corners);
  EXPECT_EQ(cfg.ws_gameplay_state_addr, 0x800A0000u);
  // The values keep the order of the file and are not sorted.
  EXPECT_EQ(cfg.ws_gameplay_state_values, (Words{2, 1}));
  EXPECT_FALSE(cfg.ws_native_wide || cfg.ws_offer);
  EXPECT_EQ(cfg.ws_nw_left_hud_packet_lo, 0x10u);
  EXPECT_EQ(cfg.ws_nw_left_hud_packet_hi, 0x11u);
  EXPECT_TRUE(cfg.ws_nw_backdrop && cfg.ws_clear_reveal && cfg.ws_nw_flat_backdrop && cfg.ws_nw_phase_backdrop);
  EXPECT_TRUE(cfg.ws_nw_textured_edges && cfg.ws_nw_full_mirror && cfg.ws_offer_ultrawide && cfg.ws_adaptive_view);
  EXPECT_EQ(cfg.ws_nw_textured_edge_scale, 400);
  // The address is odd, so it could not be an instruction, yet it is stored as given.
  EXPECT_EQ(cfg.ws_backdrop_x_sites, (Words{0x80010001}));  // not validated
  EXPECT_EQ(cfg.ws_backdrop_unsquash_funcs, (Words{0x80020000}));
  ASSERT_EQ(cfg.ws_dome_call_sites.size(), 40u);  // the GTE keeps 32 of them; all are loaded
  EXPECT_EQ(cfg.ws_dome_call_sites[39], 0x8003009Cu);
  // The lower end of the scale rule: 0 is allowed as a value of its own and 100 starts the range,
  // whose upper end of 400 is loaded above.
  for (int scale : {0, 100}) {
    EXPECT_EQ(load(with(fmt::format("[widescreen]\nnw_textured_edge_scale = {}\n", scale))).ws_nw_textured_edge_scale,
              scale);
  }
}

TEST_F(Widescreen, Bg2dTable) {
  struct Case {
    const char *toml;
    const char *message;
  };
  // ring_cols = 0 is reported as not positive, so that test comes before the power-of-two one.
  // packet_cap = 4294967296 is 2^32; it is refused, not cut to its low 32 bits, which would be 0.
  // These messages carry no file path, hence no {}.
  const Case cases[] = {
      {"ring_cols = 48\n", "widescreen.bg2d.ring_cols must be a power of two"},
      {"ring_cols = 0\n", "widescreen.bg2d.ring_cols must be a positive 32-bit integer"},
      {"packet_cap = 4294967296\n", "widescreen.bg2d.packet_cap must be a positive 32-bit integer"},
      {"layer_count = -1\n", "widescreen.bg2d.layer_count must be a positive 32-bit integer"},
      {"count_site = \"0x\"\n", "config field 'widescreen.bg2d.count_site': expected hex string, got '0x' (stoul)"},
      {"init_func = \"z\"\n", "config field 'widescreen.bg2d.init_func': expected hex string, got 'z' (stoul)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(failure(with(std::string("[widescreen.bg2d]\n") + c.toml)), c.message) << c.toml;

  // The limits that still load: 1 is a power of two (2^0), and 4294967295 is the largest 32-bit
  // value.
  const GameConfig cfg = load(with(
      "[widescreen.bg2d]\nlayer_base = \"80100000\"\nring_cols = 1\npacket_cap = 4294967295\ninit_func = \"80040001\"\n"
      "cap_site = \"80050000\"\n"));
  EXPECT_EQ(cfg.ws_bg2d_layer_base, 0x80100000u);
  EXPECT_EQ(cfg.ws_bg2d_ring_base, 0x800A21B8u);  // the others keep their defaults
  EXPECT_EQ(cfg.ws_bg2d_ring_cols, 1u);
  EXPECT_EQ(cfg.ws_bg2d_packet_cap, 0xFFFFFFFFu);
  EXPECT_EQ(cfg.ws_bg2d_init_func, 0x80040001u);  // odd, stored unchanged
  EXPECT_EQ(cfg.ws_bg2d_cap_site, 0x80050000u);
  EXPECT_EQ(cfg.ws_bg2d_count_site, 0u);
  // A number where a table belongs is reported by the TOML library; only the first line of its
  // message is compared.
  EXPECT_THAT(failure(with("[widescreen]\nbg2d = 3\n")),
              testing::StartsWith("[error] toml::value::contains(key): bad_cast to table\n"));
}

// One site-table entry.
std::string entry(const char *table, uint32_t address, uint32_t expected, const std::string &more = "") {
  // more carries further key lines and must end with a line feed, because entries are joined
  // directly and the next header has to start on a new line.
  return fmt::format("[[{}]]\naddress = \"{:08X}\"\nexpected = \"{:08X}\"\n", table, address, expected) + more;
}
// The mask is written as hex text, unlike result and half_extent in the next two builders, which
// are plain integers.
std::string masked(uint32_t address, uint32_t expected, uint32_t mask) {
  return entry("widescreen.cull.masked_reject", address, expected, fmt::format("reject_mask = \"{:X}\"\n", mask));
}
// result is an int so that the refusal cases can write 2 and -1.
std::string keep(uint32_t address, uint32_t expected, int result) {
  return entry("widescreen.cull.keep", address, expected, fmt::format("result = {}\n", result));
}
std::string scale(uint32_t address, uint32_t expected, const char *operand, int half) {
  return entry("widescreen.cull.scale", address, expected,
               fmt::format("operand = \"{}\"\nhalf_extent = {}\n", operand, half));
}
std::string angle(uint32_t address, uint32_t expected) { return entry("widescreen.cull.angle", address, expected); }
std::string bound(uint32_t address, uint32_t expected) { return entry("widescreen.signed_x_bound", address, expected); }

// BNE $2, $zero: the form masked_reject accepts, with a register other than $zero in rs and $zero
// in rt.
const uint32_t kBneV0 = itype(kBne, 2, 0, 8);
// SLT $6, $4, $5. It compares two registers, so it suits the scale table, where the operand names
// rs or rt; SLTI has a single register operand and is refused there.
const uint32_t kSltWord = special(kSlt, 4, 5, 6);

TEST_F(Widescreen, CullTablesRefusals) {
  struct Case {
    std::string toml;
    const char *message;
  };
  // guard_pixels = 4294967553 is 2^32 + 257: its low 32 bits are 257, still above 256. In the
  // angle table ADDIU must have $zero as source, so that it loads a constant, and that constant
  // must be 1..1023. The last case has two different LUI words at one physical address and is
  // still a duplicate: this table goes by address alone, while mod_immediate sites at one address
  // may differ in their expected word.
  const Case cases[] = {
      {"[widescreen.cull]\nclip_edge_width = 0\n", "{}: [widescreen.cull] clip_edge_width must be 1..1024"},
      {"[widescreen.cull]\nclip_edge_width = -1\n", "{}: [widescreen.cull] clip_edge_width must be 1..1024"},
      {"[widescreen.cull]\nclip_edge_width = 1025\n", "{}: [widescreen.cull] clip_edge_width must be 1..1024"},
      {"[widescreen.cull]\nguard_pixels = 257\n", "{}: [widescreen.cull] guard_pixels must be in [0, 256]"},
      {"[widescreen.cull]\nguard_pixels = 4294967553\n", "{}: [widescreen.cull] guard_pixels must be in [0, 256]"},
      {"[widescreen.cull]\nactivation_guard_pixels = -1\n",
       "{}: [widescreen.cull] activation_guard_pixels must be in [0, 256]"},
      {"[widescreen.cull]\nbias_sites = [\"1\", \"\"]\n",
       "config field 'widescreen.cull.bias_sites': expected hex string, got '' (stoul)"},
      {"[widescreen.cull]\nclip_edge_x_load_sites = [\"k\"]\n",
       "config field 'widescreen.cull.clip_edge_x_load_sites': expected hex string, got 'k' (stoul)"},
      {masked(0x80010000, itype(kBne, 2, 1, 8), 1),
       "masked_reject needs aligned BNE reg,zero and nonzero reject_mask"},
      {masked(0x80010002, kBneV0, 1), "masked_reject needs aligned BNE reg,zero and nonzero reject_mask"},
      {masked(0x80010000, itype(kBne, 0, 0, 8), 1), "masked_reject needs aligned BNE reg,zero and nonzero reject_mask"},
      {masked(0x80010000, kBneV0, 0), "masked_reject needs aligned BNE reg,zero and nonzero reject_mask"},
      {masked(0x80010000, itype(kBeq, 2, 0, 8), 1), "masked_reject needs aligned BNE reg,zero and nonzero reject_mask"},
      {masked(0x80010000, kBneV0, 1) + masked(0x00010000, kBneV0, 1), "duplicate masked_reject address"},
      {keep(0x80010000, itype(kAddiu, 0, 2, 5), 1), "{}: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU"},
      {keep(0x80010000, itype(kSlti, 1, 2, 5), 2), "{}: [[widescreen.cull.keep]] result must be 0 or 1"},
      {keep(0x80010000, itype(kSlti, 1, 2, 5), -1), "{}: [[widescreen.cull.keep]] result must be 0 or 1"},
      {keep(0x80010000, kSltWord, 1) + keep(0x00010000, kSltWord, 0),
       "{}: duplicate [[widescreen.cull.keep]] address 0x00010000"},
      {scale(0x80010000, kSltWord, "RS", 0), "{}: [[widescreen.cull.scale]] operand must be rs or rt"},
      {scale(0x80010000, kSltWord, "rs", 0), "{}: [[widescreen.cull.scale]] half_extent must be 1..1024"},
      {scale(0x80010000, kSltWord, "rt", 1025), "{}: [[widescreen.cull.scale]] half_extent must be 1..1024"},
      {scale(0x80010000, itype(kSlti, 1, 2, 5), "rs", 4), "{}: [[widescreen.cull.scale]] expected must be SLT/SLTU"},
      {scale(0x80010000, kSltWord, "rs", 4) + scale(0xA0010000, kSltWord, "rt", 4),
       "{}: duplicate [[widescreen.cull.scale]] address 0xA0010000"},
      {angle(0x80010000, itype(kAddiu, 0, 2, 0)),
       "{}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"},
      {angle(0x80010000, itype(kAddi, 0, 2, 1024)),
       "{}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"},
      {angle(0x80010000, itype(kAddiu, 1, 2, 320)),
       "{}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"},
      {angle(0x80010002, itype(kAddiu, 0, 2, 320)), "{}: cull-angle address 0x80010002 is not instruction-aligned"},
      {angle(0x80010000, itype(kAddiu, 0, 2, 320)) + angle(0x00010000, itype(kAddiu, 0, 3, 1)),
       "{}: duplicate cull-angle address 0x00010000"},
      {bound(0x80010000, itype(kSlti, 0, 2, 5)), "{}: [[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI"},
      {bound(0x80010000, itype(kAddiu, 1, 2, 5)),
       "{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero"},
      {bound(0x80010000, itype(kAddiu, 0, 0, 5)),
       "{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero"},
      {bound(0x80010000, itype(kOri, 0, 2, 0)),
       "{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge"},
      {bound(0x80010000, itype(kLui, 0, 2, 0)) + bound(0xA0010000, itype(kLui, 3, 0, 0)),
       "{}: duplicate [[widescreen.signed_x_bound]] address 0xA0010000"},
  };
  for (const Case &c : cases) EXPECT_EQ(failure(with(c.toml)), c.message) << c.toml;
}

TEST_F(Widescreen, CullTablesStoreTheirSites) {
  // One physical address in keep, scale and angle at once: the sets are per table.
  std::string tables =
      "[widescreen.cull]\nbias_sites = [\"80010002\", \"80010002\"]\nclip_edge_width = 1024\nguard_pixels = 256\n"
      "activation_guard_pixels = 0\nscreen_w_imms = []\nscreen_h_imms = [\"F0\"]\nauto_screen_x = true\n"
      "auto_backdrop = true\nbgez_sites = [\"1\"]\n" +
      keep(0x80010000, itype(kSltiu, 1, 2, 5), 1) + scale(0x80010000, special(kSltu, 1, 2, 3), "rt", 1024) +
      angle(0x80010000, itype(kAddiu, 0, 2, 320)) + bound(0x80010000, itype(kAddiu, 0, 2, 0xFF60)) +
      bound(0x80010004, itype(kLui, 7, 7, 7));
  // Exactly the limit of 256 sites, at 0x80020000 to 0x800203FC. The check for one too many adds
  // its site at 0x80030000, outside that span, so it cannot fail as a duplicate instead.
  for (uint32_t i = 0; i < 256; ++i) tables += masked(0x80020000 + 4 * i, kBneV0, 1);
  const GameConfig cfg = load(with(tables));
  // Bias sites are taken as plain numbers: neither the misaligned address nor the repeat is
  // refused.
  EXPECT_EQ(cfg.ws_cull_bias_sites, (Words{0x80010002, 0x80010002}));
  EXPECT_EQ(cfg.ws_cull_bgez_sites, (Words{1}));
  EXPECT_EQ(cfg.ws_cull_clip_edge_width, 1024u);
  EXPECT_EQ(cfg.ws_cull_guard_pixels, 256u);
  // An empty list in the file means no widths at all; the default pair is not put back.
  EXPECT_TRUE(cfg.ws_cull_screen_w_imms.empty());
  EXPECT_EQ(cfg.ws_cull_screen_h_imms, (Words{0xF0}));
  EXPECT_TRUE(cfg.ws_cull_auto_screen_x && cfg.ws_cull_auto_backdrop);
  ASSERT_EQ(cfg.ws_cull_keep.size(), 1u);
  EXPECT_EQ(cfg.ws_cull_keep[0].result, 1u);
  ASSERT_EQ(cfg.ws_cull_scale.size(), 1u);
  // The operand is stored as a number, 1 for "rt".
  EXPECT_EQ(cfg.ws_cull_scale[0].operand, 1u);
  EXPECT_EQ(cfg.ws_cull_scale[0].half_extent, 1024u);
  EXPECT_EQ(cfg.ws_cull_angle.size(), 1u);
  EXPECT_EQ(cfg.ws_signed_x_bound.size(), 2u);
  EXPECT_EQ(cfg.ws_cull_masked_reject.size(), 256u);
  EXPECT_EQ(failure(with(tables + masked(0x80030000, kBneV0, 1))), "masked_reject supports at most 256 sites");

  // The guards keep their low 32 bits before the range check.
  const GameConfig wrapped =
      load(with("[widescreen.cull]\nguard_pixels = 4294967297\nactivation_guard_pixels = 4294967552\n"));
  EXPECT_EQ(wrapped.ws_cull_guard_pixels, 1u);
  EXPECT_EQ(wrapped.ws_cull_activation_guard_pixels, 256u);
}

// The tri entry of the design notes: ANDs at A, A+4, A+8 fold vertex
// registers 8, 9, 10 and the mask in register 4 into register 11, and a BEQ
// at A+12 tests it.
constexpr uint32_t A = 0x80040000;
// The member defaults describe an entry that loads, so a case needs to change only the part it is
// about.
struct Sxy {
  const char *kind = "tri";
  // Kept as TOML text, so a case can list too few registers or one that does not exist.
  std::string regs = "[8, 9, 10]";
  Words folds{A, A + 4, A + 8};
  // The first AND brings in the mask, and the next two each fold one more vertex register into
  // register 11. The second has the vertex in rs and the third has it in rt, so both operand
  // orders must be accepted.
  Words words{special(kAnd, 8, 4, 11), special(kAnd, 9, 11, 11), special(kAnd, 11, 10, 11)};
  uint32_t consumer = A + 12;
  uint32_t consumer_word = itype(kBeq, 11, 0, 5);

  // Addresses and words are joined separately, so the two lists need not have the same length; the
  // quad cases must extend both.
  std::string toml() const {
    std::string f, w;
    for (size_t i = 0; i < folds.size(); ++i) f += (i ? ", " : "") + hex(folds[i]);
    for (size_t i = 0; i < words.size(); ++i) w += (i ? ", " : "") + hex(words[i]);
    return fmt::format(
        "[[widescreen.cull.sxy]]\nkind = \"{}\"\nvertex_regs = {}\nfold_addresses = [{}]\nfold_expected = [{}]\n"
        "consumer_address = {}\nconsumer_expected = {}\n",
        kind, regs, f, w, hex(consumer), hex(consumer_word));
  }
};

TEST_F(Widescreen, SxySitesMustFormAnAndFold) {
  const Sxy base;
  const GameConfig cfg = load(with(base.toml()));
  ASSERT_EQ(cfg.ws_cull_sxy.size(), 1u);
  EXPECT_EQ(cfg.ws_cull_sxy[0].vertex_count, 3u);
  EXPECT_EQ(cfg.ws_cull_sxy[0].vertex_regs, (Words{8, 9, 10}));
  EXPECT_EQ(cfg.ws_cull_sxy[0].consumer_expected, base.consumer_word);

  struct Case {
    const char *what;
    Sxy entry;
    std::string message;  // empty: accepted
  };
  // Returns a default entry after applying one change, so a case starts from an entry known to
  // load.
  auto with_entry = [&](auto change) {
    Sxy s;
    change(s);
    return s;
  };
  // The path placeholder and table name that start each refusal here.
  const std::string p = "{}: [[widescreen.cull.sxy]] ";
  // Distances count instructions of 4 bytes. The last AND is at A + 8, so a branch at A + 24 is 4
  // instructions on and allowed, and one at A + 28 is 5 and refused. The KSEG1 branch is the same
  // physical word as the valid one, but an entry must stay within one segment. The vertex case
  // with register 12 leaves the words alone, so it is the third AND that no longer reads its
  // vertex.
  const Case cases[] = {
      {"BNE zero, fold", with_entry([](Sxy &s) { s.consumer_word = itype(kBne, 0, 11, 5); }), ""},
      {"BEQ against $1", with_entry([](Sxy &s) { s.consumer_word = itype(kBeq, 11, 1, 5); }),
       p + fmt::format("consumer_expected 0x{:08X} must be beq/bne of the fold register 11 against $zero",
                       itype(kBeq, 11, 1, 5))},
      {"branch 5 instructions on", with_entry([](Sxy &s) { s.consumer = A + 28; }),
       p + "consumer_address must be within 4 instructions of the last AND"},
      {"branch 4 instructions on", with_entry([](Sxy &s) { s.consumer = A + 24; }), ""},
      {"branch at the last AND", with_entry([](Sxy &s) { s.consumer = A + 8; }),
       p + fmt::format("0x{:08X} must follow 0x{:08X}", A + 8, A + 8)},
      {"unaligned fold", with_entry([](Sxy &s) { s.folds[1] = A + 2; }),
       p + fmt::format("0x{:08X} must be word-aligned and in the segment of the first AND", A + 2)},
      {"branch in KSEG1", with_entry([](Sxy &s) { s.consumer = (A + 12) | 0xA0000000u; }),
       p + fmt::format("0x{:08X} must be word-aligned and in the segment of the first AND", (A + 12) | 0xA0000000u)},
      {"mask is a vertex register", with_entry([](Sxy &s) { s.words[0] = special(kAnd, 8, 9, 11); }),
       p + fmt::format("first AND 0x{:08X} must combine vertex register 8 with a separate mask register",
                       special(kAnd, 8, 9, 11))},
      {"mask is $zero", with_entry([](Sxy &s) { s.words[0] = special(kAnd, 8, 0, 11); }),
       p + fmt::format("first AND 0x{:08X} must combine vertex register 8 with a separate mask register",
                       special(kAnd, 8, 0, 11))},
      {"another destination", with_entry([](Sxy &s) { s.words[1] = special(kAnd, 9, 11, 12); }),
       p + fmt::format("fold_expected 0x{:08X} must be `and r, ...` with the same destination as the first AND",
                       special(kAnd, 9, 11, 12))},
      {"second AND reads the mask", with_entry([](Sxy &s) { s.words[1] = special(kAnd, 9, 4, 11); }),
       p + fmt::format("fold_expected 0x{:08X} must combine vertex register 9 with the fold register 11",
                       special(kAnd, 9, 4, 11))},
      {"AND with a shift amount", with_entry([](Sxy &s) { s.words[1] = special(kAnd, 9, 11, 11, 1); }),
       p + fmt::format("fold_expected 0x{:08X} must be `and r, ...` with the same destination as the first AND",
                       special(kAnd, 9, 11, 11, 1))},
      {"AND not reading its vertex", with_entry([](Sxy &s) { s.regs = "[8, 9, 12]"; }),
       p + fmt::format("fold_expected 0x{:08X} does not read vertex register 12", special(kAnd, 11, 10, 11))},
      {"fold register as vertex", with_entry([](Sxy &s) { s.regs = "[8, 9, 11]"; }),
       p + "vertex register 11 is the fold register"},
      {"fold into $zero", with_entry([](Sxy &s) { s.words[0] = special(kAnd, 8, 4, 0); }),
       p + "the AND fold must not write $zero"},
      {"repeated vertex register", with_entry([](Sxy &s) { s.regs = "[8, 8, 10]"; }),
       p + "vertex_regs must be distinct"},
      {"two registers for a tri", with_entry([](Sxy &s) { s.regs = "[8, 9]"; }),
       p + "tri needs exactly 3 vertex_regs, fold_addresses and fold_expected"},
      {"register 0", with_entry([](Sxy &s) { s.regs = "[0, 9, 10]"; }), p + "vertex_regs: 0 is not a GPR 1..31"},
      {"register 32", with_entry([](Sxy &s) { s.regs = "[8, 32, 10]"; }), p + "vertex_regs: 32 is not a GPR 1..31"},
      {"kind Tri", with_entry([](Sxy &s) { s.kind = "Tri"; }), p + "kind must be \"tri\" or \"quad\""},
      {"quad spanning 17 instructions", with_entry([](Sxy &s) {
         // A + 64 is the 17th instruction counting the one at A as the first. The branch moves to
         // directly after the last AND, so the limit on its distance cannot be what fails.
         s.kind = "quad", s.regs = "[8, 9, 10, 12]", s.folds = {A, A + 4, A + 8, A + 64}, s.consumer = A + 68;
         s.words.push_back(special(kAnd, 11, 12, 11));
       }),
       p + "the AND fold spans more than 16 instructions"},
      {"quad spanning 16 instructions", with_entry([](Sxy &s) {
         // A + 60 is the 16th instruction, the longest span allowed.
         s.kind = "quad", s.regs = "[8, 9, 10, 12]", s.folds = {A, A + 4, A + 8, A + 60}, s.consumer = A + 64;
         s.words.push_back(special(kAnd, 11, 12, 11));
       }),
       ""},
  };
  for (const Case &c : cases) {
    const std::string got = failure(with(c.entry.toml()));
    // An empty message stands for an entry that must load, for which failure() returns "(loaded)".
    EXPECT_EQ(got, c.message.empty() ? "(loaded)" : c.message) << c.what;
  }

  // Fold and consumer addresses are one set for the whole table.
  Sxy kuseg;
  // Clears the segment bits of the addresses, 0x80040000 becoming 0x00040000. The branch moves
  // along with the folds, so the entry is valid by itself and clashes only with the first one,
  // over physical addresses.
  kuseg.folds = {A & 0x1FFFFFFF, (A + 4) & 0x1FFFFFFF, (A + 8) & 0x1FFFFFFF};
  kuseg.consumer = (A + 12) & 0x1FFFFFFF;
  EXPECT_EQ(failure(with(base.toml() + kuseg.toml())),
            p + fmt::format("address 0x{:08X} is already used by another sxy site", A & 0x1FFFFFFF));
  std::string many;
  // Sites are 0x100 bytes apart and span 16 bytes each, so no address is shared and the 65th
  // breaks nothing but the limit of 64.
  for (uint32_t i = 0; i < 65; ++i) {
    Sxy s;
    const uint32_t at = A + 0x100 * i;
    s.folds = {at, at + 4, at + 8};
    s.consumer = at + 12;
    many += s.toml();
  }
  EXPECT_EQ(failure(with(many)), "{}: [[widescreen.cull.sxy]] supports at most 64 sites");
}

// Valid except that it has no site, so a test that wants it to load must add one. The type masks
// 1, 6 and 8 share no bit, and the smallest capacity, 32, is what queue_reserve is measured
// against.
const std::string kCone =
    "[widescreen.cull.aspect_cone]\nforward_addr = \"800B0000\"\nobject_type_offset = 12\nobject_reg = 16\n"
    "x_reg = 8\nz_reg = 9\ny_reg = 10\nhysteresis_pixels = 8\nqueue_reserve = 4\n"
    "queue_count_addrs = [\"800B1000\", \"800B1002\", \"800B1004\"]\nqueue_capacities = [64, 64, 32]\n"
    "queue_type_masks = [\"1\", \"6\", \"8\"]\n";
// more can override values of the cone block for this site, such as x_reg.
std::string cone_site(uint32_t address, uint32_t expected, const std::string &more = "") {
  return entry("widescreen.cull.aspect_cone.sites", address, expected, more);
}
// SLTI $3, $2, 900: the immediate serves as the site's cosine threshold, so no separate key is
// needed.
const uint32_t kSlti900 = itype(kSlti, 2, 3, 900);

// The cone block with one key's line replaced.
std::string cone_with(const std::string &key, const std::string &line) {
  std::string text = kCone;
  // Searching from the preceding line feed matches the key only at the start of a line, and the +
  // 1 then steps over that line feed. The key must be present in kCone: a failed search gives
  // npos, and npos + 1 wraps to 0, which is the table header.
  const size_t at = text.find("\n" + key + " = ") + 1;
  // Cuts the old line together with its line feed and puts in the new one with its own, so "z_reg
  // = 9" becomes "z_reg = 32" and its neighbours stay as they were.
  return text.replace(at, text.find('\n', at) + 1 - at, line + "\n");
}

TEST_F(Widescreen, AspectConeRefusals) {
  const std::string p = "{}: [widescreen.cull.aspect_cone] ";
  const std::string s = "{}: [[widescreen.cull.aspect_cone.sites]] ";
  // A valid site, added after each altered block so that the error is about the block and not
  // about missing sites.
  const std::string site = cone_site(0x80050000, kSlti900);
  struct Case {
    std::string toml;
    std::string message;
  };
  // An empty sites array is refused like an absent one. A capacity of -1 and a capacity of 0 get
  // different messages, so negative numbers are caught in a step of their own. Masks 3, 4 and 1
  // overlap because 3 and 1 share bit 0. A reserve of 32 equals the smallest capacity and is
  // refused, since it must be below it. SLT has no immediate to take a threshold from, so without
  // the key it gets the same message as an SLTI whose immediate is 0 or 1024.
  const Case cases[] = {
      {kCone, p + "requires at least one [[...sites]] entry"},
      {kCone + "sites = []\n", p + "requires at least one [[...sites]] entry"},
      {cone_with("object_type_offset", "object_type_offset = 65536") + site,
       p + "object_type_offset must be in [0, 65535]"},
      {cone_with("object_type_offset", "object_type_offset = -1") + site, p + "object_type_offset must be in [0, 65535]"},
      {cone_with("z_reg", "z_reg = 32") + site, p + "register indices must be in [0, 31]"},
      {cone_with("hysteresis_pixels", "hysteresis_pixels = 257") + site,
       p + "hysteresis_pixels and queue_reserve must be in [0, 256]"},
      {cone_with("forward_addr", "forward_addr = \"800B0001\"") + site, p + "forward_addr must be halfword-aligned"},
      {cone_with("queue_count_addrs", "queue_count_addrs = [\"800B1000\", \"800B1002\"]") + site,
       p + "queue_count_addrs must contain exactly three values"},
      {cone_with("queue_capacities", "queue_capacities = [64, -1, 64]") + site,
       p + "queue_capacities values must be non-negative"},
      {cone_with("queue_capacities", "queue_capacities = [64, 64]") + site,
       p + "queue_capacities must contain exactly three values"},
      {cone_with("queue_capacities", "queue_capacities = [64, 64, 0]") + site,
       p + "queue_capacities values must be in [1, 32767]"},
      {cone_with("queue_capacities", "queue_capacities = [64, 64, 32768]") + site,
       p + "queue_capacities values must be in [1, 32767]"},
      {cone_with("queue_type_masks", "queue_type_masks = [\"1\", \"2\", \"4\", \"8\"]") + site,
       p + "queue_type_masks must contain exactly three values"},
      {cone_with("queue_type_masks", "queue_type_masks = [\"3\", \"4\", \"1\"]") + site,
       p + "queue_type_masks must not overlap"},
      {cone_with("queue_reserve", "queue_reserve = 32") + site,
       p + "queue_reserve must be smaller than every queue capacity"},
      {cone_with("queue_count_addrs", "queue_count_addrs = [\"800B1000\", \"800B1003\", \"800B1004\"]") + site,
       p + "queue_count_addrs values must be halfword-aligned"},
      {kCone + cone_site(0x80050000, itype(kSltiu, 2, 3, 900)), s + "expected must be signed SLTI or SLT"},
      {kCone + cone_site(0x80050000, special(kSltu, 2, 3, 4)), s + "expected must be signed SLTI or SLT"},
      {kCone + cone_site(0x80050000, itype(kSlti, 2, 3, 0)),
       s + "cosine_threshold must be in [1, 1023] (and is required for SLT)"},
      {kCone + cone_site(0x80050000, itype(kSlti, 2, 3, 1024)),
       s + "cosine_threshold must be in [1, 1023] (and is required for SLT)"},
      {kCone + cone_site(0x80050000, special(kSlt, 2, 3, 4)),
       s + "cosine_threshold must be in [1, 1023] (and is required for SLT)"},
      {kCone + cone_site(0x80050000, kSlti900, "x_reg = 32\n"), s + "x_reg must be in [0, 31]"},
      {kCone + cone_site(0x80050002, kSlti900), "{}: aspect-cone address 0x80050002 is not instruction-aligned"},
      {kCone + site + cone_site(0x00050000, kSlti900), "{}: duplicate aspect-cone address 0x00050000"},
  };
  for (const Case &c : cases) EXPECT_EQ(failure(with(c.toml)), c.message) << c.toml;
}

TEST_F(Widescreen, AspectConeBlockAndSites) {
  // The first site gives no keys of its own and takes its registers from the block; the second
  // overrides x_reg and queue_guard and supplies the threshold its SLT cannot hold.
  const GameConfig cfg = load(with(cone_with("queue_reserve", "queue_reserve = 31") + cone_site(0x80050000, kSlti900) +
                                   cone_site(0x80050004, special(kSlt, 2, 3, 4),
                                             "cosine_threshold = 1023\nx_reg = 5\nqueue_guard = false\n")));
  EXPECT_EQ(cfg.ws_aspect_cone_forward_addr, 0x800B0000u);
  EXPECT_EQ(cfg.ws_aspect_cone_object_type_offset, 12u);
  EXPECT_EQ(cfg.ws_aspect_cone_queue_reserve, 31u);  // one below the smallest capacity
  EXPECT_EQ(cfg.ws_aspect_cone_hysteresis_pixels, 8u);
  EXPECT_EQ(cfg.ws_aspect_cone_queue_capacities, (std::array<uint32_t, 3>{64, 64, 32}));
  EXPECT_EQ(cfg.ws_aspect_cone_queue_type_masks, (std::array<uint32_t, 3>{1, 6, 8}));
  ASSERT_EQ(cfg.ws_aspect_cone_sites.size(), 2u);
  const WidescreenAspectConeSite &slti = cfg.ws_aspect_cone_sites[0], &slt = cfg.ws_aspect_cone_sites[1];
  EXPECT_EQ(slti.cosine_threshold, 900u);  // the SLTI's own immediate
  // Packs the four inherited registers into one number: 16 * 1000000 + 8 * 10000 + 9 * 100 + 10 =
  // 16080910. Two decimal digits per register are enough because they go up to 31.
  EXPECT_EQ(slti.object_reg * 1000000 + slti.x_reg * 10000 + slti.z_reg * 100 + slti.y_reg, 16080910u);
  // The guard is on when a site does not mention it.
  EXPECT_TRUE(slti.queue_guard);
  EXPECT_EQ(slt.cosine_threshold, 1023u);
  EXPECT_EQ(slt.x_reg, 5u);
  // Overriding x_reg leaves the site's other registers at the block's values.
  EXPECT_EQ(slt.object_reg, 16u);
  EXPECT_FALSE(slt.queue_guard);
}

}  // namespace

}  // namespace game_widescreen_test
