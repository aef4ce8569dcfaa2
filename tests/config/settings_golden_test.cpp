// The bytes settings.toml is written with, pinned: a record holding every
// setting is written and compared with the text the writer produced when the
// layout was settled. Any change of a prefix, an order, a spelling or a
// number format shows here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/user_settings.h"
#include "game_toml_fixture.h"

namespace settings_golden_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;

namespace {

// Every setting present, each with a value unlike its default.
UserSettings every_setting(const fs::path &folder) {
  // A setting is marked present by its has_ flag, so each line here sets the flag and the value
  // together. A new setting needs both, and its line in kGolden at the place where the writer puts
  // it.
  UserSettings u;
  // Held as a code but written as a name: 2 comes out as "vulkan". The same goes for
  // texture_filtering 3 ("xbr"), fmv_filter 2 ("sharp"), crt_filter 2 ("composite") and vsync 2
  // ("vrr"), while supersampling, antialiasing and fullscreen are written as bare numbers.
  u.has_renderer = true, u.renderer = 2;
  u.has_supersampling = true, u.supersampling = 3;
  // The text for 2160 is the name "4k", not the number, so the spelling of this height is pinned
  // too.
  u.has_internal_resolution = true, u.internal_resolution = 2160;
  // Held in thousandths: 1333 is written as 1.333, which needs all three decimals to survive.
  u.has_supersample = true, u.supersample = 1333;
  u.has_dynamic_resolution = true, u.dynamic_resolution = true;
  u.has_dynamic_resolution_min = true, u.dynamic_resolution_min = 900;
  u.has_window_width = true, u.window_width = 1600;
  u.has_antialiasing = true, u.antialiasing = 4;
  u.has_texture_filtering = true, u.texture_filtering = 3;
  u.has_fmv_filter = true, u.fmv_filter = 2;
  u.has_geometry_correction = true, u.geometry_correction = true;
  u.has_perspective_texturing = true, u.perspective_texturing = true;
  u.has_crt_filter = true, u.crt_filter = 2;
  u.has_scanlines = true, u.scanlines = true;
  // 0.3 has no exact binary form, so the file shows 0.3 only while the writer uses a short decimal
  // format; full precision would add a tail of digits.
  u.has_scanline_strength = true, u.scanline_strength = 0.3;
  u.has_fov_scale = true, u.fov_scale = 1.25;
  u.has_auto_skip_fmv = true, u.auto_skip_fmv = true;
  // Set here, yet kGolden goes from auto_skip_fmv straight to fast_boot: the test also pins that
  // this setting gets no line in the file.
  u.has_turbo_loads = true, u.turbo_loads = true;
  u.has_fast_boot = true, u.fast_boot = true;
  u.has_bios_hle = true, u.bios_hle = true;
  u.has_fullscreen = true, u.fullscreen = 2;
  u.has_low_latency_input = true, u.low_latency_input = false;
  u.has_render_thread = true, u.render_thread = true;
  u.has_present_thread = true, u.present_thread = true;
  u.has_frame_generation = true, u.frame_generation = true;
  u.has_vsync = true, u.vsync = 2;
  u.has_frame_interpolation = true, u.frame_interpolation = true;
  u.has_frame_interpolation_fps = true, u.frame_interpolation_fps = 120;
  u.has_quality_preset = true, u.quality_preset = "custom";
  u.has_quality_base = true, u.quality_base = "high";
  u.has_quality_hardware = true, u.quality_hardware = "00ff00ff00ff00ff";
  u.has_quality_detected = true, u.quality_detected = "low";
  u.has_skip_launcher = true, u.skip_launcher = true;
  // The name holds quotes and a backslash to exercise the escaping: Rin "R" \o/ must reach the
  // file as Rin \"R\" \\o/. In kGolden each of those escapes is escaped once more for C++.
  u.has_player_name = true, u.player_name = "Rin \"R\" \\o/";
  u.has_lobby_url = true, u.lobby_url = "ws://127.0.0.1:8765";
  // One flag stands for both members, which are written as the single string "16:9".
  u.has_aspect_ratio = true, u.aspect_num = 16, u.aspect_den = 9;
  u.has_adaptive_view = true, u.adaptive_view = true;
  u.has_rewind = true, u.rewind = true;
  u.has_rewind_depth = true, u.rewind_depth = 200;
  u.has_rewind_interval = true, u.rewind_interval = 4;
  u.has_rewind_pad = true, u.rewind_pad = 1016;
  u.has_save_state_menu_pad = true, u.save_state_menu_pad = 7;
  u.has_fast_forward_pad = true, u.fast_forward_pad = 103;
  // Zero with its flag set is still written, so the flag and not the value decides whether a line
  // appears.
  u.has_fast_forward_toggle_pad = true, u.fast_forward_toggle_pad = 0;
  u.has_spu_hq = true, u.spu_hq = true;
  // Assigned after spu_hq but expected before it in [audio]: the order of the lines comes from the
  // writer, not from the order of these assignments.
  u.has_frequency = true, u.frequency = 48000;
  // A path below the folder of settings.toml is written relative to it and with forward slashes,
  // here "bios/scph1001.bin". That is why the caller must pass the folder the file is saved in;
  // memcard_dir relies on the same rule and becomes "cards".
  u.has_bios_path = true, u.bios_path = folder / "bios" / "scph1001.bin";
  // A path outside that folder keeps its full form, as card2 does below.
  u.has_disc_path = true, u.disc_path = "/discs/Kesto (USA).cue";
  u.has_disc_selected = true, u.disc_selected = 2;
  u.has_memcard_dir = true, u.memcard_dir = folder / "cards";
  // Already relative, and expected back unchanged.
  u.has_card1 = true, u.card1 = "cards/a.mcd";
  u.has_card2 = true, u.card2 = "/other/b.mcd";
  u.has_enable1 = true, u.enable1 = true;
  u.has_enable2 = true, u.enable2 = false;
  // Neighbouring players get different values, so a line written from the wrong index shows. For p
  // = 1 the lines are p2_device "Pad 2", p2_mode "digital" (code 2) and p2_deadzone 1001. kGolden
  // lists p1 to p5 and has to follow any change of kSettingsPlayers.
  for (int p = 0; p < kSettingsPlayers; ++p) {
    u.has_device[p] = true, u.device[p] = "Pad " + std::to_string(p + 1);
    u.has_pad_mode[p] = true, u.pad_mode[p] = p % 2 ? 2 : 1;
    u.has_player_deadzone[p] = true, u.player_deadzone[p] = 1000 + p;
  }
  // The deadzone without a player number, expected after the multitap and jogcon lines and not
  // beside the players' own.
  u.has_deadzone = true, u.deadzone = 2000;
  u.has_multitap = true, u.multitap = false;
  u.has_multitap_analog = true, u.multitap_analog = false;
  u.has_jogcon_force_feedback = true, u.jogcon_force_feedback = true;
  u.has_language = true, u.language = "de";
  u.has_tondrel_timing_mode = true, u.tondrel_timing_mode = "easy";
  u.has_tondrel_timing_extra_early = true, u.tondrel_timing_extra_early = 3;
  u.has_tondrel_timing_extra_late = true, u.tondrel_timing_extra_late = 7;
  return u;
}

// Compared byte for byte, so the uneven padding before the equals signs, the blank line between
// sections and the final newline are all part of the expectation.
const char kGolden[] =
    "# quorvalen user settings - written by the launcher. Safe to hand-edit.\n"
    "# Overrides the bundled game.toml; the command line overrides this file.\n"
    "\n"
    "[video]\n"
    "renderer          = \"vulkan\"\n"
    "supersampling     = 3\n"
    "internal_resolution = \"4k\"\n"
    "supersample       = 1.333\n"
    "dynamic_resolution = true\n"
    "dynamic_resolution_min = 900\n"
    "window_width      = 1600\n"
    "antialiasing      = 4\n"
    "texture_filtering = \"xbr\"\n"
    "fmv_filter        = \"sharp\"\n"
    "geometry_correction   = true\n"
    "perspective_texturing = true\n"
    "crt_filter        = \"composite\"\n"
    "scanlines         = true\n"
    "scanline_strength = 0.3\n"
    "fov_scale         = 1.25\n"
    "auto_skip_fmv     = true\n"
    "fast_boot         = true\n"
    "bios_hle          = true\n"
    "fullscreen        = 2\n"
    "low_latency_input = false\n"
    "render_thread = true\n"
    "present_thread = true\n"
    "frame_generation = true\n"
    "vsync             = \"vrr\"\n"
    "frame_interpolation = true\n"
    "frame_interpolation_fps = 120\n"
    "quality_preset    = \"custom\"\n"
    "quality_base      = \"high\"\n"
    "quality_hardware  = \"00ff00ff00ff00ff\"\n"
    "quality_detected  = \"low\"\n"
    "aspect_ratio      = \"16:9\"\n"
    "adaptive_view     = true\n"
    "rewind            = true\n"
    "rewind_depth      = 200\n"
    "rewind_interval   = 4\n"
    "\n"
    "[audio]\n"
    "frequency = 48000\n"
    "spu_hq = true\n"
    "\n"
    "[hotkeys]\n"
    "rewind_pad = 1016\n"
    "save_state_menu_pad = 7\n"
    "fast_forward_pad = 103\n"
    "fast_forward_toggle_pad = 0\n"
    "\n"
    "[launcher]\n"
    "skip_launcher = true\n"
    "\n"
    "[netplay]\n"
    "player_name = \"Rin \\\"R\\\" \\\\o/\"\n"
    "lobby_url = \"ws://127.0.0.1:8765\"\n"
    "\n"
    "[bios]\n"
    "path = \"bios/scph1001.bin\"\n"
    "\n"
    "[disc]\n"
    "path = \"/discs/Kesto (USA).cue\"\n"
    "selected = 2\n"
    "\n"
    "[memcard]\n"
    "dir     = \"cards\"\n"
    "card1   = \"cards/a.mcd\"\n"
    "card2   = \"/other/b.mcd\"\n"
    "enable1 = true\n"
    "enable2 = false\n"
    "\n"
    "[controller]\n"
    "p1_device = \"Pad 1\"\n"
    "p1_mode   = \"analog\"\n"
    "p1_deadzone = 1000\n"
    "p2_device = \"Pad 2\"\n"
    "p2_mode   = \"digital\"\n"
    "p2_deadzone = 1001\n"
    "p3_device = \"Pad 3\"\n"
    "p3_mode   = \"analog\"\n"
    "p3_deadzone = 1002\n"
    "p4_device = \"Pad 4\"\n"
    "p4_mode   = \"digital\"\n"
    "p4_deadzone = 1003\n"
    "p5_device = \"Pad 5\"\n"
    "p5_mode   = \"analog\"\n"
    "p5_deadzone = 1004\n"
    "multitap  = false\n"
    "multitap_analog = false\n"
    "jogcon_force_feedback = true\n"
    "deadzone  = 2000\n"
    "\n"
    "[localization]\n"
    "language = \"de\"\n"
    "\n"
    "[tondrel_timing]\n"
    "mode = \"easy\"\n"
    "extra_early = 3\n"
    "extra_late = 7\n";

using SettingsGolden = qv_test::TomlDirTest;

TEST_F(SettingsGolden, EverySettingIsWrittenAsBefore) {
  const fs::path path = dir_ / "settings.toml";
  // ASSERT ends the test when saving fails, since comparing the text of a file that was not
  // written would only hide the cause. dir_ is both the target folder and the base of the paths in
  // the record.
  ASSERT_TRUE(save_user_settings(path, every_setting(dir_)));
  // Binary mode keeps the line endings as they are on disk; in text mode Windows would turn \r\n
  // into \n and hide a change.
  std::ifstream f(path, std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_EQ(text.str(), kGolden);
}

}  // namespace

}  // namespace settings_golden_test
