// Every row of the settings table, walked: each settings.toml key is read
// back from the file and written and read again unchanged, each game.toml key
// reaches its member (and its flag), each refusal gives the row's message, and
// the settings in force start at the rows' defaults. A row the walk cannot
// exercise fails the test, so a new row is tested the day it is added.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "config/runtime_config.h"
#include "config/settings_in_force.h"
#include "config/settings_table.h"
#include "config/user_settings.h"
#include "game_toml_fixture.h"

namespace settings_rows_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;

namespace {

// A value a row accepts, unlike its default: the TOML text of the key and
// what the record holds after reading it.
struct Sample {
  // Numbers travel as double whatever the row's type, because setting_number results are compared
  // with this member. Textual samples pass 0 and fill text instead.
  Sample(std::string toml_, double number_, std::string text_ = {})
      : toml(std::move(toml_)), number(number_), text(std::move(text_)) {}
  std::string toml;
  double number;
  std::string text;
};

// Tells the tests which side of a Sample to compare: text through setting_text, the others through
// setting_number. It is about the stored value, not the TOML form: a Choice or PadMode key is a
// quoted string in the file but is held as a number.
bool textual(SettingType t) {
  return t == SettingType::Text || t == SettingType::Name || t == SettingType::Command ||
         t == SettingType::TimingMode || t == SettingType::Path;
}

Sample sample_of(const SettingRow &row) {
  // Used to pick a value that differs from the default; otherwise a key that was never stored
  // would look as if it had been read.
  const double def = row.def.number;
  switch (row.type) {
    case SettingType::Boolean: return def != 0 ? Sample{"false", 0} : Sample{"true", 1};
    case SettingType::Integer:
    case SettingType::SharedDeadzone: {
      // Takes the upper bound, or the lower one when the default already sits at the top: a range
      // of 0 to 10 with default 10 gives 0. Testing at a bound also shows that the bound itself is
      // accepted.
      const int64_t v = row.hi != def ? row.hi : row.lo;
      // The cast is needed: a braced return does not allow the narrowing from int64_t to double.
      return {std::to_string(v), static_cast<double>(v)};
    }
    case SettingType::ZeroOr: return {std::to_string(row.lo), static_cast<double>(row.lo)};
    case SettingType::OneOf:
    case SettingType::Snapped:
      // The first choice whose code is not the default. A row with no such choice leaves the
      // switch and is reported as having no sample.
      for (const SettingChoice &c : row.choices)
        if (c.code != def) return {std::to_string(c.code), static_cast<double>(c.code)};
      break;
    // From here on several types use a fixed sample instead of one derived from the row, so a row
    // whose default equals it needs another sample for the value check to mean anything.
    case SettingType::AtLeastOne: return {"3", 3};
    case SettingType::LowBits: return {"77", 77};
    case SettingType::Choice:
      // Only choices marked as written are taken. The name goes into the file in quotes and the
      // code is what the record must hold.
      for (const SettingChoice &c : row.choices)
        if (c.written && c.code != def) return {"\"" + std::string(c.name) + "\"", static_cast<double>(c.code)};
      break;
    case SettingType::Text:
    case SettingType::Name:
    case SettingType::Command: return {"\"a sample\"", 0, "a sample"};
    // Upper case in the file and lower case in the record, so the reader's folding of case is
    // tested along with the value.
    case SettingType::TimingMode: return {"\"EASY\"", 0, "easy"};
    case SettingType::Path: return {"\"dir/file.bin\"", 0, "dir/file.bin"};
    case SettingType::Lines: return {"\"1080p\"", 1080};
    // The file holds a factor and the record thousandths: 1.25 becomes 1250.
    case SettingType::Thousandths: return {"1.25", 1250};
    case SettingType::Fraction: return {"0.25", 0.25};
    case SettingType::Number: return {"1.5", 1.5};
    case SettingType::Fullscreen: return {"2", 2};
    // The switch both files read; settings.toml's factors have their own rows.
    case SettingType::Factor: return {"false", static_cast<double>(row.choices.front().code)};
    // Only the first number of the ratio is compared, so 16 stands for "16:9"; for a row that
    // settings.toml writes, the comparison of whole records covers the rest.
    case SettingType::AspectRatio: return {"\"16:9\"", 16};
    case SettingType::AnalogFlag: return {"false", kPadModeDigital};
    case SettingType::PadMode: return {"\"digital\"", kPadModeDigital};
    // A Custom row has no general sample. In game.toml it is covered through kCustom when it has
    // its own reader.
    case SettingType::Custom: break;
  }
  // ADD_FAILURE and not FAIL, because FAIL returns without a value and cannot be used in a
  // function that returns one. The caller carries on with the empty sample.
  ADD_FAILURE() << row.name << ": no sample for its type";
  return {"", 0};
}

// A value the strict reader refuses with the row's message, formatted as the
// message shows it; empty when the row's type has no such value.
std::pair<std::string, std::string> refused_of(const SettingRow &row) {
  // The message is a format string known only at run time, hence fmt::runtime. The lambda is
  // generic so that integers, doubles and strings each reach the placeholder with their own type.
  auto msg = [&](auto v) { return fmt::format(fmt::runtime(row.message), v); };
  switch (row.type) {
    case SettingType::Integer:
    // One above the upper bound: with hi = 10 the key is 11 and the message must show 11. The
    // lower bound is not tried.
    case SettingType::SharedDeadzone: return {std::to_string(row.hi + 1), msg(row.hi + 1)};
    case SettingType::ZeroOr: return {std::to_string(row.lo - 1), msg(row.lo - 1)};
    case SettingType::Choice: return {"\"nope\"", msg("nope")};
    // The empty argument means that the expected message contains nothing of the refused text.
    case SettingType::Lines: return {"\"nope\"", msg("")};
    // The key holds an integer, but the message gets it as a double, so the placeholder is
    // formatted as a floating-point number.
    case SettingType::Thousandths: return {"9", msg(9.0)};
    case SettingType::Number:
    // NaN makes every ordered comparison false, so a check that only asks whether a value is below
    // the minimum or above the maximum would let it through. This sample requires the reader to
    // refuse it.
    case SettingType::Fraction: return {"nan", msg(std::nan(""))};
    case SettingType::AspectRatio: return {"\"1:1\"", msg("1:1")};
    // No refusal is known for the other types. The caller treats the empty pair as a failure when
    // the row has a message.
    default: return {};
  }
}

// The rows game.toml reads with their own reader, each with a key's text and
// what the record shows of it.
struct CustomCase {
  // Holds complete lines, key included, unlike Sample::toml, which is only the value. That lets
  // one case set two keys, as direct_shortcut does.
  std::string toml;
  std::function<bool(const RuntimeConfig &)> check;
};
// Looked up by row name. The checks also pin conversions made by the readers: "cards" becomes
// /proj/cards while overlay_capture_persist_dir stays "a/b", "DualShock" is lowered to
// "dualshock", and "1F00" is read as hexadecimal without a prefix.
const std::map<std::string, CustomCase> kCustom = {
    {"languages",
     {"languages = [{code = \"fr\", label = \"Fran\"}]",
      [](auto &rc) { return rc.languages.size() == 1 && rc.languages[0].label == "Fran"; }}},
    {"controller",
     {"controller = \"DualShock\"", [](auto &rc) { return rc.has_controller && rc.controller == "dualshock"; }}},
    {"memcard_dir",
     {"memcard_dir = \"cards\"",
      [](auto &rc) { return rc.has_memcard_dir && rc.memcard_dir == fs::path("/proj/cards"); }}},
    {"warm_cd_route",
     {"warm_cd_route = {arm_lba = 5, lbas = [6]}",
      [](auto &rc) { return rc.warm_cd_routes.size() == 1 && rc.warm_cd_routes[0].arm_lba == 5; }}},
    {"warm_cd_routes",
     {"warm_cd_routes = [{arm_lba = 7, lbas = [8, 9]}]",
      [](auto &rc) { return rc.warm_cd_routes.size() == 1 && rc.warm_cd_routes[0].lbas.size() == 2; }}},
    {"overlay_capture_persist_dir",
     {"overlay_capture_persist_dir = \"a/b\"", [](auto &rc) { return rc.overlay_capture_persist_dir == "a/b"; }}},
    {"idle_skip_store_counter_sites",
     {"idle_skip_store_counter_sites = [\"80010000\"]",
      [](auto &rc) { return rc.idle_skip_store_counter_sites == std::vector<uint32_t>{0x80010000}; }}},
    {"overlay_region_floor",
     {"overlay_region_floor = \"80020000\"",
      [](auto &rc) { return rc.has_overlay_region_floor && rc.overlay_region_floor == 0x80020000; }}},
    {"overlay_native_block",
     {"overlay_native_block = [\"1F00\"]",
      [](auto &rc) { return rc.overlay_native_block == std::vector<uint32_t>{0x1F00}; }}},
    {"guest_cycle_scale_gate",
     {"guest_cycle_scale_gate = {addr = 4, value = 1}",
      [](auto &rc) { return rc.guest_cycle_scale_gate.size() == 1; }}},
    {"bloom", {"bloom = 1.5", [](auto &rc) { return rc.bloom == 1.5f; }}},
    {"post_shader",
     {"post_shader = \"fx/crt.pfx\"", [](auto &rc) { return rc.post_shader == fs::path("/proj/fx/crt.pfx"); }}},
    {"default_analog",
     {"default_analog = false",
      [](auto &rc) { return rc.has_pad_modes && rc.p1_pad_mode == 2 && rc.p2_pad_mode == 2; }}},
    {"default_mode",
     {"default_mode = \"digital\"",
      [](auto &rc) { return rc.has_pad_modes && rc.p1_pad_mode == 2 && rc.p2_pad_mode == 2; }}},
    {"direct_shortcut",
     {"direct_shortcut = \"rewind\"\ndirect_shortcut_button = \"back\"",
      [](auto &rc) { return rc.direct_shortcut == "rewind" && rc.direct_shortcut_button == "back"; }}},
};

// Parses game.toml text from memory, with /proj as the project folder that relative paths are
// joined to. Exceptions pass through to the caller, which the refusal checks depend on.
RuntimeConfig game_block(const std::string &text) {
  std::istringstream in(text);
  return parse_runtime_block(toml::parse(in, "game.toml"), "/proj");
}

class SettingsRows : public qv_test::TomlDirTest {
 protected:
  fs::path path() const { return dir_ / "settings.toml"; }
};

TEST_F(SettingsRows, EverySettingsKeyIsReadWrittenAndReadAgain) {
  // Rows are remembered by address, so the loops must take them by reference and settings_rows()
  // must return the same objects on each call.
  std::set<const SettingRow *> exercised;
  for (const SettingRow &row : settings_rows()) {
    // A null section means the row has no key in settings.toml.
    if (!row.user.section) continue;
    const Sample s = sample_of(row);
    // The file holds this one key alone, so whatever else the record contains comes from its
    // defaults.
    UserSettings u = load_user_settings(write("settings.toml", "[" + std::string(row.user.section) + "]\n" +
                                                                 row.user.key + " = " + s.toml + "\n"));
    // ASSERT ends the whole walk, because the values of a record that failed to parse say nothing;
    // the EXPECT checks let the following rows run.
    ASSERT_FALSE(u.parse_failed) << row.name;
    EXPECT_TRUE(*row.user.has(u)) << row.name;
    if (textual(row.type)) {
      EXPECT_EQ(setting_text(row.user.value(u)), s.text) << row.name;
    } else {
      EXPECT_EQ(setting_number(row.user.value(u)), s.number) << row.name;
    }
    // Rows without a line are read but not written, so they have no round trip to check.
    if (row.user.line) {
      ASSERT_TRUE(save_user_settings(path(), u)) << row.name;
      UserSettings back = load_user_settings(path());
      EXPECT_TRUE(*row.user.has(back)) << row.name;
      // Text and number are both compared whatever the type, as here the two records are held
      // against each other and not against the sample.
      EXPECT_EQ(setting_text(row.user.value(back)), setting_text(row.user.value(u))) << row.name;
      EXPECT_EQ(setting_number(row.user.value(back)), setting_number(row.user.value(u))) << row.name;
      // Compares the entire record, flags included as far as its equality covers them, so a save
      // that adds or alters a different setting is caught even when this row's value survives.
      EXPECT_EQ(back, u) << row.name << ": another setting changed on the way";
    }
    exercised.insert(&row);
  }
  for (const SettingRow &row : settings_rows()) {
    if (!row.user.section) continue;
    EXPECT_TRUE(exercised.count(&row)) << row.name << " was not exercised";
  }
}

TEST(SettingsRowsGame, EveryGameKeyReachesItsMemberAndRefusesWithItsMessage) {
  std::set<const SettingRow *> exercised;
  for (const SettingRow &row : settings_rows()) {
    if (!row.game.section) continue;
    const std::string head = "[" + std::string(row.game.section) + "]\n";
    // A row with its own reader cannot use sample_of, so its text and check come from kCustom.
    if (row.game.read) {
      auto c = kCustom.find(row.name);
      // Leaving the row out of exercised is what makes the second loop report it.
      if (c == kCustom.end()) continue;  // reported below
      EXPECT_TRUE(c->second.check(game_block(head + c->second.toml))) << row.name;
      exercised.insert(&row);
      continue;
    }
    const Sample s = sample_of(row);
    RuntimeConfig rc = game_block(head + row.game.key + " = " + s.toml);
    // Some rows have no flag in the game record; for those only the value is checked.
    EXPECT_TRUE(!row.game.has || *row.game.has(rc)) << row.name;
    if (textual(row.type)) {
      EXPECT_EQ(setting_text(row.game.value(rc)), s.text) << row.name;
    } else {
      EXPECT_EQ(setting_number(row.game.value(rc)), s.number) << row.name;
    }
    if (row.message) {
      const auto [bad, message] = refused_of(row);
      // Without this stop an empty text would be parsed as the key's value, and the resulting
      // syntax error would blur the real cause.
      ASSERT_FALSE(bad.empty()) << row.name << ": a message no value of its type reaches";
      try {
        game_block(head + row.game.key + " = " + bad);
        ADD_FAILURE() << row.name << " accepted " << bad;
      } catch (const std::exception &e) {
        // The whole text has to match, with no prefix or position added. This also separates the
        // row's refusal from a TOML syntax error, which would be caught here as well but carry
        // another message.
        EXPECT_EQ(std::string(e.what()), message) << row.name;
      }
    }
    exercised.insert(&row);
  }
  for (const SettingRow &row : settings_rows()) {
    if (!row.game.section) continue;
    EXPECT_TRUE(exercised.count(&row)) << row.name << " was not exercised";
  }
}

TEST(SettingsRowsDefaults, TheRecordsStartAtTheRowsDefaults) {
  // g_settings is shared by everything in the process, so it is reset before the copy is taken;
  // otherwise values left by an earlier test could be compared.
  settings_reset();
  SettingsInForce in_force = g_settings;
  UserSettings user;
  RuntimeConfig game;
  for (const SettingRow &row : settings_rows()) {
    // Custom rows have no general way to compare a default, and the aspect ratio is two numbers,
    // checked once after the loop.
    if (row.type == SettingType::Custom || row.type == SettingType::AspectRatio) continue;
    const bool text = row.def.text != nullptr;
    // A row with default text is compared as text, the others as numbers.
    auto same = [&](const SettingRef &ref) {
      return text ? setting_text(ref) == row.def.text : setting_number(ref) == row.def.number;
    };
    EXPECT_TRUE(!row.owner.value || same(row.owner.value(in_force))) << row.name;
    // settings.toml's record starts its window width at 1280, where game.toml
    // and the settings in force start at 0 (the window's own width).
    if (std::string_view(row.name) == "window_width")
      EXPECT_EQ(user.window_width, 1280);
    else
      EXPECT_TRUE(!row.user.section || same(row.user.value(user))) << row.name << " in settings.toml's record";
    // Rows with a has flag or kZeroUnchosen are left out, so their starting value in the game
    // record is not held to the row's default. Rows with their own reader are left out too.
    const bool guarded = row.game.has || (row.flags & kZeroUnchosen);
    if (row.game.value && !guarded && !row.game.read) {
      // With kGameOmittedOn the game record must start at 1 even if the row's default is 0;
      // without it the two must agree.
      const bool on = row.flags & kGameOmittedOn;
      EXPECT_TRUE(on ? setting_number(row.game.value(game)) == 1 : same(row.game.value(game)))
          << row.name << " in game.toml's record";
    }
  }
  // Both halves of the ratio in one number: 4 * 10 + 3 = 43, that is 4:3.
  EXPECT_EQ(in_force.video_aspect_num * 10 + in_force.video_aspect_den, 43);
}

TEST(SettingsRowsOrder, GameKeysAreReadInTheirOwnOrder) {
  // Later keys win and the first bad key is the one reported, so the order
  // game.toml is read in is part of its meaning.
  auto keys_of = [](const char *section) {
    std::vector<std::string> keys;
    // Keeps the order game_toml_rows returns, which is the thing under test, so the keys must not
    // be sorted here.
    for (const SettingRow *row : game_toml_rows(section)) keys.push_back(row->game.key);
    return keys;
  };
  // Full lists, not samples: a key that is added, removed or moved fails until its place is
  // entered here, which makes a change of reading order a deliberate step.
  const std::pair<const char *, std::vector<std::string>> kSections[] = {
      {"localization", {"language", "default", "languages"}},
      {"runtime",
       {"language", "debug_port", "window_title", "controller", "memcard_dir", "disc_speed", "instant_max_per_frame",
        "warm_cd_route", "warm_cd_routes", "fast_boot", "openbios", "bios_hle", "bios_hle_keep_intro",
        "hide_hidden_mod_features", "hle_scheduler", "overlay_cache", "overlay_capture_history",
        "overlay_capture_persist_dir", "turbo_loads", "offer_turbo_loads", "turbo_audio_sink",
        "idle_skip_store_counters", "idle_skip_store_counter_sites", "idle_skip", "overlay_autocompile_cmd",
        "overlay_autocompile_cmd_tcc", "overlay_backend", "overlay_region_floor", "overlay_native_block"}},
      {"tondrel_timing", {"mode", "extra_early", "extra_late"}},
      {"timing", {"guest_cycle_scale", "guest_cycle_scale_gated", "guest_cycle_scale_batch", "guest_cycle_scale_gate"}},
      {"video",
       {"supersampling", "depth24_trailing_margin", "internal_resolution", "dynamic_resolution",
        "dynamic_resolution_min", "resolution_reference_lines", "match_display_max_lines",
        "supersample_disable_at_lines", "window_width", "antialiasing", "antialiasing_mode", "bloom", "post_shader",
        "supersample", "texture_filtering", "fmv_filter", "renderer", "offer_vulkan", "geometry_correction",
        "perspective_texturing", "pgxp_cpu_mode", "pgxp_tolerance", "pgxp_position_fallback",
        "pgxp_preserve_projection", "fmv_chroma_smoothing", "texture_lod", "anisotropic_filtering",
        "accurate_blending", "dithering", "pgxp_depth_buffer", "pgxp_color_correction", "pgxp_depth_threshold",
        "pgxp_seam", "pgxp_mod_only", "crt_filter", "scanlines", "scanline_strength", "auto_skip_fmv",
        "offer_skip_fmv", "fmv_skip_total_table", "fmv_skip_movie_id", "fmv_skip_end_total", "fmv_skip_no_xa",
        "fmv_skip_no_xa_hold", "low_latency_input", "texture_window_batching", "render_thread", "present_thread",
        "frame_generation", "frame_generation_method", "vsync", "frame_interpolation", "frame_interpolation_fps",
        "offer_frame_interpolation", "aspect_ratio"}},
      {"audio", {"buffer_ms", "spu_hq"}},
  };
  // EXPECT with the section name lets the remaining sections be compared after one differs.
  for (const auto &[section, keys] : kSections) EXPECT_EQ(keys_of(section), keys) << section;
  const std::vector<std::string> controller = keys_of("controller");
  // The defaults for both pads stand before the keys of a single pad so that the latter win. With
  // default_analog = false and p1_mode = "analog", both pads turn digital first and then pad 1
  // alone goes back to analog; in the reverse order the default would overwrite it.
  const std::vector<std::string> kController = {
      "default_analog", "p1_analog",   "p2_analog",     "default_mode", "p1_mode",
      "p2_mode",        "p1_device",   "p2_device",     "lock_mode",    "lock_device",
      "deadzone",       "multitap_port", "multitap",    "multitap_analog", "legacy_pad_config",
      "direct_shortcut", "experimental_jogcon_force_feedback", "experimental_jogcon_force_feedback_invert",
      "anti_deadzone"};
  EXPECT_EQ(controller, kController);
}

}  // namespace

}  // namespace settings_rows_test
