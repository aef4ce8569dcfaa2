#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "config/runtime_config.h"

namespace runtime_config_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;
using testing::HasSubstr;

namespace {

const fs::path kRoot = "/proj";

toml::value table(const std::string &text) {
  std::istringstream in(text);
  return toml::parse(in, "block.toml");
}

RuntimeConfig parse(const std::string &text) { return parse_runtime_block(table(text), kRoot); }

std::string failure(const std::string &text) {
  try {
    parse(text);
  } catch (const std::exception &e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(RuntimeBlock, DefaultConstructedEqualsAnEmptyOrUnknownTable) {
  EXPECT_EQ(parse(""), RuntimeConfig{});
  EXPECT_EQ(parse("x = 1\n[other]\ny = 2\n[video]\nunknown = 3\n[controller]\np3_mode = \"digital\"\n"),
            RuntimeConfig{});
  const RuntimeConfig d;
  EXPECT_EQ(d.language, "en");
  EXPECT_TRUE(d.openbios && d.bios_hle && d.hle_scheduler && d.antialiasing && d.accurate_blending);
  EXPECT_TRUE(d.low_latency_input && d.offer_frame_interpolation && d.offer_skip_fmv && d.multitap &&
              d.multitap_analog && d.pgxp_position_fallback);
  EXPECT_EQ(d.tondrel_timing_mode, "stock");
  EXPECT_EQ(d.renderer, 1);
  EXPECT_EQ(d.vsync, 1);
  EXPECT_EQ(d.supersample, 1000);
  EXPECT_EQ(d.depth24_trailing_margin, 8);
  EXPECT_EQ(d.dynamic_resolution_min, 720);
  EXPECT_EQ(d.resolution_reference_lines, 240);
  EXPECT_EQ(d.pgxp_tolerance, 0.5);
  EXPECT_EQ(d.pgxp_depth_threshold, 4096.0);
  EXPECT_EQ(d.scanline_strength, 0.5);
  EXPECT_EQ(d.fmv_skip_no_xa_hold, 4);
  EXPECT_EQ(d.aspect_ratio_width * 10 + d.aspect_ratio_height, 43);
  EXPECT_EQ(d.buffer_ms, 180);
  EXPECT_EQ(d.p1_pad_mode, 1);
  EXPECT_EQ(d.multitap_port, 1);
  EXPECT_EQ(d.guest_cycle_scale, 1);
  EXPECT_EQ(d.anisotropic_filtering, 1);
  EXPECT_EQ(d.dithering, 1);
}

TEST(RuntimeBlock, EachRefusalHasItsMessage) {
  struct Case {
    const char *toml;
    const char *message;
  };
  const Case cases[] = {
      {"[video]\nsupersampling = 33", "[video] supersampling out of range (1..32): 33"},
      {"[video]\ndepth24_trailing_margin = -1", "[video] depth24_trailing_margin out of range (0..64): -1"},
      {"[video]\ninternal_resolution = 1",
       "[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number of lines"},
      {"[video]\ninternal_resolution = \"8641\"",
       "[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number of lines"},
      {"[video]\ninternal_resolution = \" 720\"",
       "[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number of lines"},
      {"[video]\ninternal_resolution = 720.0",
       "[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number of lines"},
      {"[video]\ndynamic_resolution_min = \"1\"",
       "[video] dynamic_resolution_min must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number of lines"},
      {"[video]\nresolution_reference_lines = 119", "[video] resolution_reference_lines out of range (120..1024): 119"},
      {"[video]\nmatch_display_max_lines = 239", "[video] match_display_max_lines must be 0 (no cap) or 240..8640: 239"},
      {"[video]\nsupersample_disable_at_lines = 8641",
       "[video] supersample_disable_at_lines must be 0 or 240..8640: 8641"},
      {"[video]\nwindow_width = 639", "[video] window_width out of range (640..7680): 639"},
      {"[video]\nantialiasing_mode = \"FXAA\"",
       "[video] antialiasing_mode must be \"off\", \"fxaa\" or \"fxaa_hq\": FXAA"},
      {"[video]\nbloom = 2.5", "[video] bloom out of range (0.0..2.0): 2.5"},
      {"[video]\nbloom = nan", "[video] bloom out of range (0.0..2.0): nan"},
      {"[video]\nsupersample = 4.0001", "[video] supersample out of range (1.0..4.0): 4.0001"},
      {"[video]\ntexture_filtering = \"linear\"",
       "[video] texture_filtering must be \"nearest\", \"bilinear\" or \"xbr\": linear"},
      {"[video]\nfmv_filter = \"x\"", "[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": x"},
      {"[video]\nrenderer = \"Vulkan\"", "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": Vulkan"},
      {"[video]\ntexture_lod = \"on\"", "[video] texture_lod must be \"off\" or \"mipmap\": on"},
      {"[video]\nanisotropic_filtering = 17", "[video] anisotropic_filtering must be 1..16: 17"},
      {"[video]\ndithering = \"Scaled\"", "[video] dithering must be \"on\", \"fine\" or \"off\": Scaled"},
      {"[video]\npgxp_seam = \"x\"", "[video] pgxp_seam must be \"off\", \"fine\" or \"wide\""},
      {"[video]\ncrt_filter = \"tv\"", "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": tv"},
      {"[video]\nfmv_skip_no_xa_hold = 3", "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks"},
      {"[video]\nframe_generation_method = \"x\"",
       "[video] frame_generation_method must be \"redraw\"|\"reprojection\": x"},
      {"[video]\nvsync = \"ON\"", "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": ON"},
      {"[video]\nframe_interpolation_fps = 60", "[video] frame_interpolation_fps must be 0 (display) or >= 90"},
      {"[video]\nframe_interpolation_fps = -1", "[video] frame_interpolation_fps must be 0 (display) or >= 90"},
      {"[video]\naspect_ratio = \"1:1\"",
       "[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. \"4:3\", \"16:9\"): "
       "1:1"},
      {"[runtime]\ndebug_port = -1", "[runtime] debug_port out of range (0..65535): -1"},
      {"[runtime]\ncontroller = \"Digital-Pad\"", "[runtime] controller must be 'digital' or 'dualshock', got 'digital-pad'"},
      {"[runtime]\ninstant_max_per_frame = 0", "[runtime] instant_max_per_frame out of range (1..4096): 0"},
      {"[runtime]\nwarm_cd_routes = []", "[[runtime.warm_cd_routes]] must contain 1..16 routes"},
      {"[runtime]\nwarm_cd_routes = 5", "[[runtime.warm_cd_routes]] must contain 1..16 routes"},
      {"[runtime]\nwarm_cd_routes = [1]", "[[runtime.warm_cd_routes]] entries must be tables"},
      {"[runtime]\nwarm_cd_routes = [{arm_lba = 1}]", "[[runtime.warm_cd_routes]] entry 0 arm_lba and lbas are required"},
      {"[runtime.warm_cd_route]\nlbas = [1]", "[runtime.warm_cd_route] arm_lba and lbas are required"},
      {"[runtime]\nwarm_cd_routes = [{arm_lba = -1, lbas = [1]}]",
       "[[runtime.warm_cd_routes]] entry 0 arm_lba out of range: -1"},
      {"[runtime]\nwarm_cd_routes = [{arm_lba = 1, lbas = []}]",
       "[[runtime.warm_cd_routes]] entry 0 lbas must contain 1..64 entries"},
      {"[runtime]\nwarm_cd_routes = [{arm_lba = 1, lbas = [2147483648]}]",
       "[[runtime.warm_cd_routes]] entry 0 LBA out of range: 2147483648"},
      {"[runtime]\nwarm_cd_routes = [{arm_lba = 1, lbas = [1], instant_max_per_frame = 4097}]",
       "[[runtime.warm_cd_routes]] entry 0 instant_max_per_frame out of range (1..4096): 4097"},
      {"[runtime]\nwarm_cd_routes = [{arm_lba = 100, lbas = [200]}, {arm_lba = 100, lbas = [200, 300]}]",
       "[[runtime.warm_cd_routes]] entry 1 duplicates route arm 100 / first LBA 200"},
      {"[runtime]\noverlay_capture_persist_dir = \"../x\"", "runtime.overlay_capture_persist_dir must stay inside the project"},
      {"[runtime]\noverlay_capture_persist_dir = \"a/../b\"",
       "runtime.overlay_capture_persist_dir must stay inside the project"},
      {"[runtime]\noverlay_capture_persist_dir = 'a\\..\\b'",
       "runtime.overlay_capture_persist_dir must stay inside the project"},
      {"[runtime]\noverlay_capture_persist_dir = \"/x\"", "runtime.overlay_capture_persist_dir must be project-relative"},
      {"[runtime]\noverlay_capture_persist_dir = '\\x'", "runtime.overlay_capture_persist_dir must be project-relative"},
      {"[runtime]\noverlay_capture_persist_dir = \"C:x\"", "runtime.overlay_capture_persist_dir must be project-relative"},
      {"[runtime]\noverlay_capture_persist_dir = \"a\\u0000b\"",
       "runtime.overlay_capture_persist_dir must not contain a NUL byte"},
      {"[runtime]\noverlay_region_floor = \"8000FFFF\"",
       "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): "
       "0x8000FFFF"},
      {"[runtime]\noverlay_region_floor = -1",
       "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): -1"},
      {"[runtime]\noverlay_region_floor = 0x800000",
       "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): "
       "0x00800000"},
      {"[runtime]\noverlay_region_floor = \"1000q\"",
       "config field 'runtime.overlay_region_floor': expected hex string, got '1000q' (stoul)"},
      {"[runtime]\nidle_skip_store_counter_sites = [\"x\"]",
       "config field 'runtime.idle_skip_store_counter_sites': expected hex string, got 'x' (stoul)"},
      {"[runtime]\noverlay_native_block = [\"80010000\", \"\"]",
       "config field 'runtime.overlay_native_block': expected hex string, got '' (stoul)"},
      {"[tondrel_timing]\nextra_early = 61", "[tondrel_timing] extra_early out of range (0..60): 61"},
      {"[tondrel_timing]\nextra_late = -1", "[tondrel_timing] extra_late out of range (0..60): -1"},
      {"[timing]\nguest_cycle_scale = 65", "[timing] guest_cycle_scale must be 1..64"},
      {"[timing]\nguest_cycle_scale_gate = [{},{},{},{},{},{},{},{},{}]",
       "[timing] guest_cycle_scale_gate: at most 8 predicates"},
      {"[timing.guest_cycle_scale_gate]\naddr = 0x80010000\nvalue = 1\nsize = 3",
       "[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4"},
      {"[timing.guest_cycle_scale_gate]\naddr = 0x80010001\nvalue = 1\nsize = 2",
       "[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4"},
      {"[timing.guest_cycle_scale_gate]\naddr = 0x1F800000\nvalue = 1",
       "[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4"},
      {"[timing.guest_cycle_scale_gate]\naddr = -4\nvalue = 1", "[timing] guest_cycle_scale_gate: addr must be 0..0xFFFFFFFF"},
      {"[timing.guest_cycle_scale_gate]\naddr = 4\nvalue = 1\nmask = 0x100000000",
       "[timing] guest_cycle_scale_gate: mask must be 0..0xFFFFFFFF"},
      // nan passes the clamp untouched and has no percentage to show.
      {"[video]\nscanline_strength = nan", "[video] scanline_strength must be a number: nan"},
      {"[audio]\nbuffer_ms = 501", "[audio] buffer_ms out of range (30..500): 501"},
      {"[controller]\ndeadzone = 32768", "[controller] deadzone out of range (0..32767): 32768"},
      {"[controller]\nanti_deadzone = -1", "[controller] anti_deadzone out of range (0..32767): -1"},
      {"[controller]\nmultitap_port = 0", "[controller] multitap_port must be 1 or 2, got 0"},
      {"[controller]\ndirect_shortcut = \"Rewind\"\ndirect_shortcut_button = \"l3\"",
       "[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or fast_forward_toggle, got "
       "'Rewind'"},
      {"[controller]\ndirect_shortcut = \"rewind\"", "[controller] direct_shortcut needs direct_shortcut_button"},
      {"[controller]\np1_mode = \"HYBRID\"",
       "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a game.toml value. "
       "Use \"analog\" or \"digital\" here."},
  };
  for (const Case &c : cases) EXPECT_EQ(failure(c.toml), c.message) << c.toml;

  // The upper bounds of the warm routes: 16 routes, 64 LBAs a route.
  auto routes = [](int count, int lbas) {
    std::string text = "[runtime]\nwarm_cd_routes = [";
    for (int r = 0; r < count; ++r) {
      text += (r ? ", " : "") + std::string("{arm_lba = ") + std::to_string(r) + ", lbas = [";
      for (int l = 0; l < lbas; ++l) text += (l ? ", " : "") + std::to_string(1000 + l);
      text += "]}";
    }
    return text + "]";
  };
  EXPECT_EQ(parse(routes(16, 64)).warm_cd_routes.size(), 16u);
  EXPECT_EQ(failure(routes(17, 1)), "[[runtime.warm_cd_routes]] must contain 1..16 routes");
  EXPECT_EQ(failure(routes(1, 65)), "[[runtime.warm_cd_routes]] entry 0 lbas must contain 1..64 entries");
}

TEST(RuntimeBlock, WrongTomlTypesAreTheLibrarysErrors) {
  const std::pair<const char *, const char *> cases[] = {
      {"[video]\nbloom = \"1\"", "bad_cast to floating"},
      {"[video]\nsupersampling = 2.0", "bad_cast to integer"},
      {"[video]\nscanlines = 1", "bad_cast to boolean"},
      {"[video]\nantialiasing = 4", "bad_cast to boolean"},
      {"[runtime]\noverlay_region_floor = 1.0", "bad_cast to integer"},
      {"[localization]\nlanguages = [1]", "bad_cast to table"},
      {"video = 3", "toml::value::contains(key): "},
      {"[timing.guest_cycle_scale_gate]\naddr = 4", "\"value\" not found"},
      {"[runtime]\nwarm_cd_routes = [{arm_lba = 1, lbas = [\"2\"]}]", "bad_cast to integer"},
  };
  for (const auto &[text, phrase] : cases) EXPECT_THAT(failure(text), HasSubstr(phrase)) << text;
}

TEST(RuntimeBlock, AcceptedValuesAreStoredNormalised) {
  struct Case {
    const char *toml;
    std::function<bool(const RuntimeConfig &)> check;
  };
  const Case cases[] = {
      {"[video]\ninternal_resolution = \"4K\"", [](auto &r) { return r.internal_resolution == 2160; }},
      {"[video]\ninternal_resolution = \"Display\"", [](auto &r) { return r.internal_resolution == -1; }},
      {"[video]\ninternal_resolution = \"0720\"", [](auto &r) { return r.internal_resolution == 720; }},
      {"[video]\ninternal_resolution = 720", [](auto &r) { return r.internal_resolution == 720; }},
      {"[video]\ndynamic_resolution_min = \"native\"", [](auto &r) { return r.dynamic_resolution_min == 1; }},
      {"[video]\nsupersample = 1.2345", [](auto &r) { return r.supersample == 1235; }},
      {"[video]\nsupersample = 4", [](auto &r) { return r.supersample == 4000; }},
      {"[video]\nbloom = 2", [](auto &r) { return r.bloom == 2.0f; }},
      {"[video]\ndithering = \"scaled\"", [](auto &r) { return r.dithering == 1; }},
      {"[video]\ndithering = \"fine\"", [](auto &r) { return r.dithering == 2; }},
      {"[video]\nvsync = \"adaptive\"", [](auto &r) { return r.vsync == -1; }},
      {"[video]\nvsync = \"vrr\"", [](auto &r) { return r.vsync == 2; }},
      {"[video]\nvsync = \"immediate\"", [](auto &r) { return r.vsync == 0; }},
      {"[video]\ntexture_filtering = \"xbr\"", [](auto &r) { return r.texture_filtering == 3; }},
      {"[video]\nantialiasing = false", [](auto &r) { return r.antialiasing == 0; }},
      {"[video]\nantialiasing = true", [](auto &r) { return r.antialiasing == 2; }},
      {"[video]\nframe_interpolation_fps = 144", [](auto &r) { return r.frame_interpolation_fps == 144; }},
      {"[video]\nmatch_display_max_lines = 240", [](auto &r) { return r.match_display_max_lines == 240; }},
      {"[video]\nscanline_strength = 1.5", [](auto &r) { return r.scanline_strength == 1.0; }},
      {"[video]\nscanline_strength = -3", [](auto &r) { return r.scanline_strength == 0.0; }},
      {"[video]\nscanline_strength = -inf", [](auto &r) { return r.scanline_strength == 0.0; }},
      {"[video]\nscanline_strength = inf", [](auto &r) { return r.scanline_strength == 1.0; }},
      // Any number: nan and the infinities too (their readers take nan as
      // no threshold).
      {"[video]\npgxp_tolerance = +nan", [](auto &r) { return std::isnan(r.pgxp_tolerance) && r.has_pgxp_tolerance; }},
      {"[video]\npgxp_tolerance = inf", [](auto &r) { return std::isinf(r.pgxp_tolerance); }},
      {"[video]\npgxp_depth_threshold = inf", [](auto &r) { return std::isinf(r.pgxp_depth_threshold); }},
      {"[video]\npgxp_depth_threshold = nan", [](auto &r) { return std::isnan(r.pgxp_depth_threshold); }},
      {"[video]\npgxp_tolerance = 2", [](auto &r) { return r.pgxp_tolerance == 2.0 && r.has_pgxp_tolerance; }},
      {"[video]\npgxp_position_fallback = false",
       [](auto &r) { return !r.pgxp_position_fallback && r.has_pgxp_position_fallback; }},
      {"[video]\npost_shader = \"shaders/crt.toml\"",
       [](auto &r) { return r.post_shader == fs::path("/proj/shaders/crt.toml"); }},
      {"[video]\npost_shader = \"/abs/crt.toml\"", [](auto &r) { return r.post_shader == fs::path("/abs/crt.toml"); }},
      {"[video]\npost_shader = \"\"", [](auto &r) { return r.post_shader.empty(); }},
      {"[video]\nfmv_skip_total_table = 0x80012345", [](auto &r) { return r.fmv_skip_total_table == 0x80012345u; }},
      {"[video]\naspect_ratio = \"16:9\"",
       [](auto &r) { return r.aspect_ratio_width == 16 && r.aspect_ratio_height == 9; }},
      {"[runtime]\nmemcard_dir = \"cards\"",
       [](auto &r) { return r.has_memcard_dir && r.memcard_dir == fs::path("/proj/cards"); }},
      {"[runtime]\ncontroller = \"DualShock\"", [](auto &r) { return r.controller == "dualshock" && r.has_controller; }},
      {"[runtime]\ndebug_port = 65535", [](auto &r) { return r.debug_port == 65535 && r.has_debug_port; }},
      {"[runtime]\noverlay_capture_persist_dir = \"a/./b\"",
       [](auto &r) { return r.overlay_capture_persist_dir == "a/./b"; }},
      {"[runtime]\noverlay_capture_persist_dir = \"a..b\"", [](auto &r) { return r.overlay_capture_persist_dir == "a..b"; }},
      {"[runtime]\noverlay_region_floor = \"0x80010000\"",
       [](auto &r) { return r.overlay_region_floor == 0x80010000u && r.has_overlay_region_floor; }},
      {"[runtime]\noverlay_region_floor = 65536", [](auto &r) { return r.overlay_region_floor == 0x10000u; }},
      {"[runtime]\noverlay_autocompile_cmd = \"\"", [](auto &r) { return !r.has_overlay_autocompile_cmd; }},
      {"[runtime]\nturbo_loads = false", [](auto &r) { return r.has_turbo_loads && !r.turbo_loads; }},
      {"[runtime]\nwarm_cd_routes = [{arm_lba = 100, lbas = [200]}, {arm_lba = 100, lbas = [201, 5]}]",
       [](auto &r) {
         return r.warm_cd_routes.size() == 2 && r.warm_cd_routes[0].instant_max_per_frame == 32 &&
                r.warm_cd_routes[1].lbas == std::vector<int32_t>{201, 5};
       }},
      {"[runtime.warm_cd_route]\narm_lba = 7\nlbas = [8]\n[runtime]\nwarm_cd_routes = [{arm_lba = 9, lbas = [10]}]",
       [](auto &r) { return r.warm_cd_routes.size() == 2 && r.warm_cd_routes[0].arm_lba == 7; }},
      {"[tondrel_timing]", [](auto &r) { return r.tondrel_timing_present && r.tondrel_timing_mode == "stock"; }},
      {"[tondrel_timing]\nmode = \"Easy\"\nextra_late = 60",
       [](auto &r) { return r.tondrel_timing_mode == "easy" && r.tondrel_timing_extra_late == 60; }},
      {"[timing.guest_cycle_scale_gate]\naddr = 0x80010000\nvalue = 3",
       [](auto &r) {
         return r.guest_cycle_scale_gate ==
                std::vector<GuestCycleScalePredicate>{{.addr = 0x80010000, .size = 4, .mask = 0xFFFFFFFF, .value = 3}};
       }},
      {"[timing]\nguest_cycle_scale = 64\nguest_cycle_scale_gate = [{addr = 1, value = 2, size = 1, mask = 0xFF}, "
       "{addr = 0xA0000002, value = 0, size = 2}]",
       [](auto &r) {
         return r.guest_cycle_scale == 64 && r.guest_cycle_scale_gate.size() == 2 &&
                r.guest_cycle_scale_gate[0].mask == 0xFFu && r.guest_cycle_scale_gate[1].size == 2;
       }},
      {"[localization]\nlanguage = \"ja\"\ndefault = \"fr\"", [](auto &r) { return r.language == "fr"; }},
      {"[localization]\nlanguage = \"ja\"\ndefault = \"fr\"\n[runtime]\nlanguage = \"de\"",
       [](auto &r) { return r.language == "de"; }},
      {"[localization]\nlanguages = [{code = \"en\"}, {label = \"No code\"}, {code = \"\", label = \"Empty\"}]",
       [](auto &r) {
         return r.languages == std::vector<RuntimeConfig::LanguageOption>{{"en", "en"}};
       }},
      {"[localization]\nlanguages = \"en\"", [](auto &r) { return r.languages.empty(); }},
      {"[controller]\np1_mode = \"Digital\"", [](auto &r) { return r.p1_pad_mode == 2 && r.has_pad_modes; }},
      {"[controller]\np1_mode = \"dualshock\"", [](auto &r) { return r.p1_pad_mode == 1 && r.has_pad_modes; }},
      {"[controller]\ndefault_analog = false\np2_mode = \"analog\"",
       [](auto &r) { return r.p1_pad_mode == 2 && r.p2_pad_mode == 1; }},
      {"[controller]\np1_analog = false\ndefault_mode = \"analog\"", [](auto &r) { return r.p1_pad_mode == 1; }},
      {"[controller]\ndeadzone = 0", [](auto &r) { return r.has_deadzone && r.deadzone == 0; }},
      {"[controller]\np1_device = \"\"\np2_device = \"pad\"", [](auto &r) { return !r.has_p1_device && r.has_p2_device; }},
      {"[controller]\ndirect_shortcut_button = \"l3\"", [](auto &r) { return r.direct_shortcut_button.empty(); }},
      {"[controller]\ndirect_shortcut = \"fast_forward_toggle\"\ndirect_shortcut_button = \"l3\"",
       [](auto &r) { return r.direct_shortcut == "fast_forward_toggle" && r.direct_shortcut_button == "l3"; }},
      {"[controller]\nmultitap = false\nmultitap_analog = false",
       [](auto &r) { return r.has_multitap && !r.multitap && r.has_multitap_analog && !r.multitap_analog; }},
  };
  for (const Case &c : cases) {
    RuntimeConfig r;
    try {
      r = parse(c.toml);
    } catch (const std::exception &e) {
      ADD_FAILURE() << c.toml << ": " << e.what();
      continue;
    }
    EXPECT_TRUE(c.check(r)) << c.toml;
  }
  // The single route of earlier files is read with a line naming its successor.
  testing::internal::CaptureStderr();
  parse("[runtime.warm_cd_route]\narm_lba = 7\nlbas = [8]\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quorvalen: warning: [runtime.warm_cd_route] is deprecated; use [[runtime.warm_cd_routes]]\n");
}

TEST(RuntimeBlock, CallsAreIndependent) {
  EXPECT_EQ(parse("[audio]\nbuffer_ms = 60").buffer_ms, 60);
  EXPECT_EQ(parse("[audio]\nspu_hq = true").buffer_ms, 180);
}

TEST(PsxIrParse, NamesAndLineCounts) {
  const std::pair<const char *, int> ok[] = {
      {"native", 1}, {"NATIVE", 1}, {"720p", 720}, {"1080P", 1080}, {"1440p", 1440}, {"4k", 2160},
      {"5K", 2880},  {"8k", 4320},  {"Display", -1}, {"2", 2},     {"0720", 720},   {"8640", 8640},
  };
  for (const auto &[text, lines] : ok) {
    int out = 0;
    EXPECT_TRUE(psx_ir_parse(text, &out)) << text;
    EXPECT_EQ(out, lines) << text;
  }
  for (const char *text : {"", "1", "0", "8641", "99999999999", " 720", "720 ", "+720", "-1", "720p ", "4kk", "x"}) {
    int out = 77;
    EXPECT_FALSE(psx_ir_parse(text, &out)) << text;
    EXPECT_EQ(out, 77) << text;
  }
  int out = 77;
  EXPECT_FALSE(psx_ir_parse(nullptr, &out));
}

TEST(ParseAspectRatio, WidthAndHeightWithinTheBounds) {
  struct Case {
    const char *text;
    bool ok;
    int w, h;
  };
  const Case cases[] = {
      {"16:9", true, 16, 9}, {"4:3", true, 4, 3},    {"32:9", true, 32, 9},  {" 16:9", true, 16, 9},
      {"+16:9", true, 16, 9}, {"1:1", false, 0, 0}, {"33:9", false, 0, 0}, {"16:0", false, 0, 0},
      {"100:9", false, 0, 0}, {":9", false, 0, 0},  {"16:", false, 0, 0},  {"16:9:1", false, 0, 0},
      {"16", false, 0, 0},    {"16 :9", false, 0, 0}, {"a:b", false, 0, 0}, {"99999999999999999999:9", false, 0, 0},
  };
  for (const Case &c : cases) {
    int32_t w = -5, h = -5;
    EXPECT_EQ(parse_aspect_ratio(c.text, w, h), c.ok) << c.text;
    EXPECT_EQ(w, c.ok ? c.w : -5) << c.text;
    EXPECT_EQ(h, c.ok ? c.h : -5) << c.text;
  }
}

TEST(TomlNumber, IntegersWidenOtherTypesFail) {
  toml::value t = table("i = 2\nf = 2.5\ns = \"2\"\n");
  EXPECT_EQ(toml_number(t, "i"), 2.0);
  EXPECT_EQ(toml_number(t, "f"), 2.5);
  EXPECT_THROW(toml_number(t, "s"), toml::type_error);
  EXPECT_THROW(toml_number(t, "absent"), std::out_of_range);
}

TEST(PadModeFromString, NamesFallbackAndHybrid) {
  EXPECT_EQ(pad_mode_from_string("ANALOG", 2), 1);
  EXPECT_EQ(pad_mode_from_string("Digital", 1), 2);
  EXPECT_EQ(pad_mode_from_string("neGcon", 2), 2);
  EXPECT_THROW(pad_mode_from_string("Hybrid", 1), std::runtime_error);
}

}  // namespace

}  // namespace runtime_config_test
