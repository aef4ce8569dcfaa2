/*
 * Pushes hand-built game configurations into the runtime and checks where their values arrive.
 * Some land in global settings, some in printed lines, and some in module functions that are
 * replaced here by doubles writing a short text into g_calls. ConfigPush::push runs the real
 * push_game_config on cfg_ with in-memory streams and hands back both texts. cfg_, kept_ and the
 * globals carry over between pushes within a test, so a table case must set whatever it depends
 * on. Further tests cover the defaults without configuration, finding and loading game.toml, and
 * button names.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dyncode/loader/overlay_loader.h"
#include "frontend/frontend_state.h"
#include "frontend/settings/config_bringup.h"
#include "gpu/gpu_widescreen.h"
#include "gte/gte.h"
#include "input/gamepad/button_map.h"
#include "input/input_session.h"
#include "plugins/text_xlate.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_selectors.h"
#include "frontend_test_util.h"

namespace fs = std::filesystem;
using QuorvalenV4::GameConfig;
using testing::ElementsAre;
using testing::HasSubstr;

// Recording doubles for a few of the modules the configuration is pushed
// into; the others keep their neutral stand-ins.
namespace {
// One list for all doubles, so the order of calls across modules can be checked. The fixture
// empties it before each test.
std::vector<std::string> g_calls;
void note(const std::string &s) { g_calls.push_back(s); }
// Upper case, without prefix or padding: 0x80012340 becomes "80012340".
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}
}  // namespace

extern "C" {
// These definitions take the place of the modules' own at link time, so their signatures have to
// follow the headers. Each notes a few telling arguments, not all of them.
void gpu_ws_set_auto_ui_squash(int f) { note("squash " + std::to_string(f)); }
void gpu_ws_bg2d_configure(uint32_t layer_base, uint32_t, uint32_t, uint32_t, uint32_t ring_cols, uint32_t,
                           uint32_t, uint32_t packet_cap) {
  note("bg2d " + hex(layer_base) + " " + std::to_string(ring_cols) + " " + std::to_string(packet_cap));
}
void gpu_ws_set_signed_x_bound_sites(const uint32_t *a, const uint32_t *e, int n) {
  // The first element is read only when n is not zero, since an empty list need not have one.
  note("signed_x " + std::to_string(n) + (n ? " " + hex(a[0]) + "=" + hex(e[0]) : ""));
}
void gpu_ws_set_cull_keep_sites(const uint32_t *a, const uint32_t *, const uint32_t *r, int n) {
  note("keep " + std::to_string(n) + (n ? " " + hex(a[0]) + " r" + std::to_string(r[0]) : ""));
}
// Notes the second fold address and the fourth register of the first site, so a mix-up of rows and
// columns in the flattened arrays would show.
void gpu_ws_set_sxy_cull_sites(const uint32_t *counts, const uint32_t (*fa)[4], const uint32_t (*)[4],
                               const uint32_t (*regs)[4], const uint32_t *, const uint32_t *, int n) {
  note("sxy " + std::to_string(n) +
       (n ? " v" + std::to_string(counts[0]) + " " + hex(fa[0][1]) + " r" + std::to_string(regs[0][3]) : ""));
}
void gpu_ws_set_clip_edge_x_load_sites(const uint32_t *, int n, int width) {
  note("clip_edge " + std::to_string(n) + " w" + std::to_string(width));
}
int psx_draw_distance_set_clamp_sites(const PsxDrawDistanceClampSite *s, int n) {
  note("draw_distance " + std::to_string(n) + (n ? " max" + std::to_string(s[0].max) : ""));
  return n;
}
// The elements at index 14 and 15 are noted to show where the copied values stop, next to the
// count that was passed.
int psx_mod_immediate_set_sites(const PsxModImmediateSite *s, int n) {
  note("immediates " + std::to_string(n) +
       (n ? " count" + std::to_string(s[0].value_count) + " last" + std::to_string(s[0].values[14]) + " pad" +
                std::to_string(s[0].values[15])
          : ""));
  return n;
}
void gte_ws_configure_dome_sites(const uint32_t *, int n) { note("dome " + std::to_string(n)); }
void gpu_ws_set_cull_imms(const uint32_t *, int w, const uint32_t *, int h) {
  note("imms " + std::to_string(w) + " " + std::to_string(h));
}
int psx_ws_set_backdrop_sites(const uint32_t *, int n) {
  note("backdrop " + std::to_string(n));
  return n;
}
void sio_set_legacy_cfg(int f) { note("legacy_cfg " + std::to_string(f)); }
}

namespace {

struct Output {
  std::string out, err;
};

class ConfigPush : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    qvtest::TempDirTest::SetUp();
    frontend_reset();
    settings_reset();
    g_calls.clear();
    // push() overwrites both globals, so every test starts from the same floor and text start.
    g_overlay_region_floor = 0x98000;
    g_text_image_lo = 0x10000;
    cfg_.name = "Kesto";
    cfg_.id = "ZKVQ_627.19";
    cfg_.project_root = dir_;
  }
  // Output is collected in memory, so a test can compare it without touching the process's own
  // stdout and stderr.
  Output push() {
    char *ob = nullptr, *eb = nullptr;
    size_t ol = 0, el = 0;
    FILE *out = open_memstream(&ob, &ol);
    FILE *err = open_memstream(&eb, &el);
    push_game_config(cfg_, dir_ / "game.toml", nullptr, kept_, out, err);
    // A memstream's buffer and length are reliable only after a flush or close, so both streams
    // are closed before the strings are built. The buffers come from malloc and belong to the
    // caller.
    std::fclose(out);
    std::fclose(err);
    Output o{std::string(ob, ol), std::string(eb, el)};
    std::free(ob);
    std::free(eb);
    return o;
  }
  GameConfig cfg_;
  StartupConfig kept_;
};

// The resets alone establish these values, so a changed default has to be changed here as well.
TEST(FrontendDefaults, WithoutAnyConfiguration) {
  frontend_reset();
  settings_reset();
  EXPECT_EQ(g_settings.video_renderer, 1);
  EXPECT_EQ(g_settings.video_aspect_num, 4);
  EXPECT_EQ(g_settings.video_aspect_den, 3);
  EXPECT_EQ(g_settings.video_vsync, 1);
  EXPECT_EQ(g_settings.audio_freq, 44100);
  StartupConfig kept;
  EXPECT_EQ(kept.window_title, "Kestovane");
  EXPECT_TRUE(g_settings.multitap);
  EXPECT_EQ(g_settings.audio_buffer_ms, 180);
  EXPECT_STREQ(s_bundled_bios_rel, "bios/openbios.bin");
}

// The pad map the program starts with, before input.ini gives it sources:
// each row's name, its active-low PSX bit and, for the left stick, the d-pad
// bit of its direction; the right stick maps to nothing.
TEST(FrontendDefaults, PadRowsInOrderWithTheRightStickUnmapped) {
  struct Row {
    const char *name;
    uint16_t psx_bit, second_bit;
  };
  // The order matters: the index in this table is the index in controller_map.
  const Row kRows[kPsxPadInputs] = {
      {"up", 0x0010, 0},     {"down", 0x0040, 0},      {"left", 0x0080, 0},     {"right", 0x0020, 0},
      {"cross", 0x4000, 0},  {"circle", 0x2000, 0},    {"square", 0x8000, 0},   {"triangle", 0x1000, 0},
      {"l1", 0x0400, 0},     {"r1", 0x0800, 0},        {"l2", 0x0100, 0},       {"r2", 0x0200, 0},
      {"l3", 0x0002, 0},     {"r3", 0x0004, 0},        {"start", 0x0008, 0},    {"select", 0x0001, 0},
      {"ls_up", 0, 0x0010},  {"ls_down", 0, 0x0040},   {"ls_left", 0, 0x0080},  {"ls_right", 0, 0x0020},
      {"rs_up", 0, 0},       {"rs_down", 0, 0},        {"rs_left", 0, 0},       {"rs_right", 0, 0},
  };
  for (int i = 0; i < kPsxPadInputs; ++i) {
    SCOPED_TRACE(kRows[i].name);
    EXPECT_STREQ(controller_map[i].name, kRows[i].name);
    EXPECT_EQ(controller_map[i].pad_bit, kRows[i].psx_bit);
    EXPECT_EQ(controller_map[i].digital_bit, kRows[i].second_bit);
    EXPECT_TRUE(controller_map[i].sources.empty()) << "no host sources";
  }
}

TEST_F(ConfigPush, SitesReachTheirModulesInOrder) {
  cfg_.runtime.language = "de";
  cfg_.ws_auto_ui_squash = true;
  // An address and the instruction word expected there; the double reports them as
  // "80012340=28410140".
  cfg_.ws_signed_x_bound = {{0x80012340, 0x28410140}};
  cfg_.ws_cull_keep = {{0x80020000, 0x0041102A, 7}};
  QuorvalenV4::WidescreenSxyCullSite sxy;
  sxy.vertex_count = 4;
  // The double reports element 1 of the addresses and element 3 of the registers, which gives
  // "80030004 r11".
  sxy.fold_addresses = {0x80030000, 0x80030004};
  sxy.vertex_regs = {8, 9, 10, 11};
  cfg_.ws_cull_sxy = {sxy};
  // One width immediate and no height immediate give "imms 1 0".
  cfg_.ws_cull_screen_w_imms = {0x180};
  cfg_.ws_cull_screen_h_imms = {};
  cfg_.draw_distance_clamps = {{0x80040000, 0, 2, 900}};
  QuorvalenV4::ModImmediateSite imm;
  // Twenty values, 1 to 20, are more than a site takes. The count goes through as 20, index 14
  // holds 15, and index 15 stays 0, hence "count20 last15 pad0".
  imm.values.assign(20, 0);
  for (int i = 0; i < 20; ++i) imm.values[i] = static_cast<uint16_t>(i + 1);
  cfg_.mod_immediate_sites = {imm};
  cfg_.ws_dome_call_sites = {1, 2, 3};
  push();
  // The translator was set up for the game's language.
  char stats[1024];
  ASSERT_GT(text_xlate_debug_json("stats", stats, sizeof stats), 0);
  EXPECT_NE(std::string(stats).find("\"lang\":\"de\""), std::string::npos) << stats;
  // ElementsAre wants exactly these calls in this order. Lists left empty can still cause a call,
  // as "clip_edge 0 w384" shows, and the absence of a backdrop entry means that setter was not
  // called.
  EXPECT_THAT(g_calls, ElementsAre("squash 1", "bg2d 800971F8 64 1000", "signed_x 1 80012340=28410140",
                                   "clip_edge 0 w384", "keep 1 80020000 r7", "sxy 1 v4 80030004 r11",
                                   "draw_distance 1 max900", "immediates 1 count20 last15 pad0", "dome 3",
                                   "imms 1 0", "legacy_cfg 0"));
}

TEST_F(ConfigPush, KeptValuesAndTheLoadedLine) {
  cfg_.runtime.has_window_title = true;
  cfg_.runtime.window_title = "Kesto HD";
  cfg_.discs = {dir_ / "disc1.cue", dir_ / "Disc2.bin"};
  // Serials pair with discs by position. The empty second one gets no entry, so the map holds one
  // item, keyed by the file name without extension in upper case: disc1.cue gives "DISC1".
  cfg_.disc_serials = {"ZKVQ-62719", ""};
  cfg_.runtime.buffer_ms = 120;
  Output o = push();
  EXPECT_EQ(kept_.window_title, "Kesto HD");
  // The first disc of the list becomes the default.
  EXPECT_EQ(kept_.default_disc, dir_ / "disc1.cue");
  EXPECT_EQ(g_settings.audio_buffer_ms, 120);
  EXPECT_EQ(g_frontend.offline_pad_count, 1);
  ASSERT_EQ(g_frontend.disc_serials.size(), 1u);
  EXPECT_EQ(g_frontend.disc_serials.at("DISC1"), "ZKVQ-62719");
  EXPECT_THAT(o.out, HasSubstr("quorvalen: loaded game config " + (dir_ / "game.toml").string() +
                               " (Kesto, ZKVQ_627.19)\n"));
}

TEST_F(ConfigPush, LocalViewportAspectCodes) {
  struct Case {
    const char *text;
    int code;
  };
  // The match is case-sensitive: "Adaptive" falls back to 0, the same code as "4:3".
  const Case kCases[] = {{"16:9", 1}, {"21:9", 2}, {"adaptive", 3}, {"fixed", 4}, {"4:3", 0}, {"Adaptive", 0}};
  for (const auto &c : kCases) {
    cfg_.local_viewport_aspect = c.text;
    push();
    EXPECT_EQ(g_frontend.netplay_local_viewport_aspect, c.code) << c.text;
  }
}

TEST_F(ConfigPush, IdleSkipLines) {
  struct Case {
    const char *env_idle, *env_ext;
    bool cfg_idle, cfg_ext;
    std::vector<uint32_t> sites;
    const char *line1, *line2;
  };
  // A set variable beats the configuration in both directions: "0" and even "yes" switch idle skip
  // off, and "1" switches it on. With the store-counter loops on but no sites listed, the line has
  // to say that nothing is skipped.
  const Case kCases[] = {
      {"0", nullptr, true, false, {}, "quorvalen: idle_skip disabled (environment override)\n", nullptr},
      {"yes", nullptr, true, false, {}, "quorvalen: idle_skip disabled (environment override)\n", nullptr},
      {nullptr, nullptr, true, true, {}, "quorvalen: idle_skip enabled\n",
       "quorvalen: idle_skip store-counter loops on, 0 audited site(s) -- none listed, so nothing is skipped\n"},
      {"1", "1", false, false, {0x80011000, 0x80011040}, "quorvalen: idle_skip enabled (environment override)\n",
       "quorvalen: idle_skip store-counter loops on (environment override), 2 audited site(s)\n"},
  };
  for (const auto &c : kCases) {
    qvtest::ScopedEnv a("PSX_IDLE_SKIP", c.env_idle), b("PSX_IDLE_SKIP_EXT", c.env_ext);
    cfg_.runtime.idle_skip = c.cfg_idle;
    cfg_.runtime.idle_skip_store_counters = c.cfg_ext;
    cfg_.runtime.idle_skip_store_counter_sites = c.sites;
    Output o = push();
    EXPECT_THAT(o.out, HasSubstr(c.line1));
    // A null line2 means that the store-counter loops must not be mentioned at all.
    if (c.line2)
      EXPECT_THAT(o.out, HasSubstr(c.line2));
    else
      EXPECT_THAT(o.out, testing::Not(HasSubstr("store-counter")));
  }
}

TEST_F(ConfigPush, GuestCycleScaleEnvironmentAndLine) {
  struct Case {
    const char *env;
    int cfg_scale;
    uint32_t want;
  };
  // Zero, negative and non-numeric values in the environment are ignored and the configured 3
  // stays; a valid 8 replaces it.
  const Case kCases[] = {{nullptr, 1, 1}, {"0", 3, 3}, {"-2", 3, 3}, {"abc", 3, 3}, {"8", 3, 8}, {nullptr, 4, 4}};
  for (const auto &c : kCases) {
    qvtest::ScopedEnv e("PSX_GUEST_CYCLE_SCALE", c.env);
    cfg_.runtime.guest_cycle_scale = c.cfg_scale;
    Output o = push();
    EXPECT_EQ(psx_guest_cycle_scale_config(), c.want) << (c.env ? c.env : "(unset)");
    // A scale of 1 is the normal case and must print nothing on the error stream.
    if (c.want == 1)
      EXPECT_EQ(o.err, "");
    else
      EXPECT_THAT(o.err, HasSubstr("[timing] guest_cycle_scale " + std::to_string(c.want) +
                                   " (instructions charge 1/" + std::to_string(c.want)));
  }
}

TEST_F(ConfigPush, OverlayRegionFloor) {
  struct Case {
    uint32_t load, size;
    bool has_cfg;
    uint32_t cfg_floor;
    const char *env;
    uint32_t floor, lo;
  };
  // By default the floor is the end of the text as a physical address: 0x80010000 + 0x1000 gives
  // 0x11000. A configured or environment floor replaces it when it is not below the text start:
  // 0x8000 is ignored, while 0x80010000 is accepted as 0x10000 and 0x80012000 as 0x12000.
  const Case kCases[] = {
      {0x80010000, 0x1000, false, 0, nullptr, 0x11000, 0x10000},
      {0x80018000, 0x80000, false, 0, nullptr, 0x98000, 0x18000},
      {0x80010000, 0x1000, true, 0x8000, nullptr, 0x11000, 0x10000},
      {0x80010000, 0x1000, true, 0x80010000, nullptr, 0x10000, 0x10000},
      {0x80010000, 0x1000, false, 0, "0x8000", 0x11000, 0x10000},
      {0x80010000, 0x1000, false, 0, "0x80012000", 0x12000, 0x10000},
  };
  for (const auto &c : kCases) {
    // Set back for each case, so a value left by the previous push cannot pass as this one's
    // result.
    g_overlay_region_floor = 0x98000;
    g_text_image_lo = 0x10000;
    qvtest::ScopedEnv e("PSX_OVERLAY_REGION_FLOOR", c.env);
    cfg_.load_address = c.load;
    cfg_.text_size = c.size;
    cfg_.runtime.has_overlay_region_floor = c.has_cfg;
    cfg_.runtime.overlay_region_floor = c.cfg_floor;
    Output o = push();
    EXPECT_EQ(g_overlay_region_floor, c.floor) << hex(c.load) << " " << (c.env ? c.env : "");
    EXPECT_EQ(g_text_image_lo, c.lo);
    char line[128];
    std::snprintf(line, sizeof line, "quorvalen: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n",
                  c.floor, c.lo);
    EXPECT_THAT(o.out, HasSubstr(line));
  }
}

TEST_F(ConfigPush, TitleDirectShortcut) {
  cfg_.runtime.direct_shortcut = "rewind";
  cfg_.runtime.direct_shortcut_button = "start";
  push();
  // "start" is button 6, so the binding is 1000 plus the mask 1 << 6, which makes 1064.
  EXPECT_EQ(g_settings.hotkey_pad_rewind, 1000 + (1 << 6));
  EXPECT_EQ(g_frontend.title_direct_shortcut, 0);
  EXPECT_EQ(g_frontend.title_direct_button, 6);

  // Without these resets the binding from the first push would still be there and hide whether the
  // second one was ignored.
  frontend_reset();

  settings_reset();
  // The capital letter is enough to make the name unknown; the default hotkey stays and the
  // message repeats the text as written.
  cfg_.runtime.direct_shortcut = "Rewind";
  Output o = push();
  EXPECT_EQ(g_settings.hotkey_pad_rewind, kHotkeyPadRewindDefault);
  EXPECT_EQ(o.err, "quorvalen: [controller] direct_shortcut 'Rewind' / button 'start' not recognised; ignored\n");
}

TEST_F(ConfigPush, DeprecatedKeysAndTheOpenBiosSwitch) {
  // The notice depends on the keys being present, not on their values, which are not set here.
  cfg_.runtime.has_turbo_loads = true;
  cfg_.runtime.has_offer_turbo_loads = true;
  cfg_.runtime.openbios = false;
  Output o = push();
  EXPECT_THAT(o.out, HasSubstr("quorvalen: game.toml [runtime] turbo_loads / offer_turbo_loads is DEPRECATED"));
  EXPECT_EQ(g_settings.openbios_allowed, 0);
}

class GameTomlFile : public qvtest::TempDirTest {};

TEST_F(GameTomlFile, LocatedWhereThePathPointsAndFailuresNameTheOption) {
  // Relative names resolve against the current folder, so the test moves into its own.
  qvtest::ScopedCwd cwd(dir_);
  qvtest::write_file(dir_ / "game.toml", "[game]\nname = \"Kesto\"\n");
  EXPECT_EQ(locate_game_toml(std::nullopt, nullptr), dir_ / "game.toml");
  EXPECT_EQ(locate_game_toml(std::string("game.toml"), nullptr), dir_ / "game.toml");
  // A name that matches no file comes back exactly as given, still relative, so a later error can
  // show what was asked for.
  EXPECT_EQ(locate_game_toml(std::string("absent.toml"), nullptr), fs::path("absent.toml"));
  EXPECT_EQ(locate_game_toml((dir_ / "x.toml").string(), nullptr), dir_ / "x.toml");

  // The table header is never closed, so parsing fails although the file itself is found.
  qvtest::write_file(dir_ / "broken.toml", "[game\nname=");
  StartupConfig kept;
  char *eb = nullptr;
  size_t el = 0;
  FILE *err = open_memstream(&eb, &el);
  EXPECT_FALSE(bring_up_configuration(std::string("broken.toml"), nullptr, kept, stdout, err));
  std::fclose(err);
  std::string text(eb, el);
  std::free(eb);
  EXPECT_THAT(text, testing::StartsWith("quorvalen: failed to load --game " + (dir_ / "broken.toml").string() + ": "));
  // The path is recorded even though loading failed.
  EXPECT_EQ(g_frontend.active_config_path, (dir_ / "broken.toml").string());
}

// "a" and "south" are two names for button 0. Names are matched case-sensitively, and an unknown
// or empty name gives -1.
TEST(GamepadButtons, Names) {
  EXPECT_EQ(gamepad_button_from_name("a"), 0);
  EXPECT_EQ(gamepad_button_from_name("south"), 0);
  EXPECT_EQ(gamepad_button_from_name("back"), 4);
  EXPECT_EQ(gamepad_button_from_name("start"), 6);
  EXPECT_EQ(gamepad_button_from_name("misc6"), 25);
  EXPECT_EQ(gamepad_button_from_name("Start"), -1);
  EXPECT_EQ(gamepad_button_from_name(""), -1);
}

}  // namespace
