// tests/launcher/launcher_controls_test.cpp — the setting controls: each
// cycler's order and the values it takes in, labels, the gates, the
// renderer and internal resolution choices and quality presets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/model_controls.h"
#include "tests/launcher/launcher_test_util.h"

namespace launcher_controls_test {

using namespace launcher_test;

using Controls = PsxModelTest;

// A cycler applied to a start value gives the next value.
TEST_F(Controls, CyclersStepAndTakeIn) {
  using Field = int32_t VelderLauncherCSettings::*;
  struct Case {
    const char *what;
    // A plain function pointer. A lambda without captures converts to it, so a row can also wrap a
    // function of another signature and drop its result.
    void (*step)(LauncherModel *);
    Field field;
    int from, to;
  };
  // Controls differ in how they treat a value that is not one of their steps. Width 1000 and depth
  // 60 move up to the next step, 1280 and 100. Supersampling 0 counts as 1 and gives 2, fullscreen
  // 5 counts as 2 and wraps to 0, and texture filter 2 goes to the first entry. A change to one
  // cycler's steps needs a look at its rows here.
  const Case kCases[] = {
      {"scale 6 wraps", [](LauncherModel *m) { launcher_model_cycle_scale(m); }, &VelderLauncherCSettings::window_scale, 6, 1},
      {"scale -3", [](LauncherModel *m) { launcher_model_cycle_scale(m); }, &VelderLauncherCSettings::window_scale, -3, 1},
      {"scale 0", [](LauncherModel *m) { launcher_model_cycle_scale(m); }, &VelderLauncherCSettings::window_scale, 0, 1},
      {"scale 3", [](LauncherModel *m) { launcher_model_cycle_scale(m); }, &VelderLauncherCSettings::window_scale, 3, 4},
      {"supersampling 4", launcher_model_cycle_supersampling, &VelderLauncherCSettings::supersampling, 4, 1},
      {"supersampling 9", launcher_model_cycle_supersampling, &VelderLauncherCSettings::supersampling, 9, 1},
      {"supersampling 0", launcher_model_cycle_supersampling, &VelderLauncherCSettings::supersampling, 0, 2},
      {"aa 1 is not a step", launcher_model_cycle_aa, &VelderLauncherCSettings::antialiasing, 1, 0},
      {"aa 4", launcher_model_cycle_aa, &VelderLauncherCSettings::antialiasing, 4, 8},
      {"rewind interval 12", launcher_model_cycle_rewind_interval, &VelderLauncherCSettings::rewind_interval, 12, 15},
      {"rewind interval 15 wraps", launcher_model_cycle_rewind_interval, &VelderLauncherCSettings::rewind_interval, 15,
       1},
      {"rewind interval 7", launcher_model_cycle_rewind_interval, &VelderLauncherCSettings::rewind_interval, 7, 15},
      {"rewind interval 30 is none the service keeps", launcher_model_cycle_rewind_interval,
       &VelderLauncherCSettings::rewind_interval, 30, 15},
      {"rewind depth 200", launcher_model_cycle_rewind_depth, &VelderLauncherCSettings::rewind_depth, 200, 50},
      {"rewind depth 60", launcher_model_cycle_rewind_depth, &VelderLauncherCSettings::rewind_depth, 60, 100},
      {"frequency 32040", launcher_model_cycle_freq, &VelderLauncherCSettings::audio_rate, 32040, 32000},
      {"frequency 22050", launcher_model_cycle_freq, &VelderLauncherCSettings::audio_rate, 22050, 32000},
      {"window 1920", launcher_model_cycle_window_size, &VelderLauncherCSettings::window_width, 1920, 960},
      {"window 1000", launcher_model_cycle_window_size, &VelderLauncherCSettings::window_width, 1000, 1280},
      {"fmv filter 4", launcher_model_cycle_fmv_filter, &VelderLauncherCSettings::fmv_filter, 4, 1},
      {"fmv filter 0", launcher_model_cycle_fmv_filter, &VelderLauncherCSettings::fmv_filter, 0, 1},
      {"interpolation 240", launcher_model_cycle_interp_fps, &VelderLauncherCSettings::interpolation_fps, 240, 0},
      {"interpolation 60", launcher_model_cycle_interp_fps, &VelderLauncherCSettings::interpolation_fps, 60, 90},
      {"vsync 3", launcher_model_cycle_vsync, &VelderLauncherCSettings::vsync, 3, 1},
      {"vsync 0", launcher_model_cycle_vsync, &VelderLauncherCSettings::vsync, 0, 2},
      {"vsync toggle 2", launcher_model_toggle_vsync, &VelderLauncherCSettings::vsync, 2, 1},
      {"vsync toggle 3", launcher_model_toggle_vsync, &VelderLauncherCSettings::vsync, 3, 2},
      {"fullscreen exclusive toggles off", [](LauncherModel *m) { launcher_model_toggle_fullscreen(m); },
       &VelderLauncherCSettings::fullscreen, 2, 0},
      {"fullscreen off toggles borderless", [](LauncherModel *m) { launcher_model_toggle_fullscreen(m); },
       &VelderLauncherCSettings::fullscreen, 0, 1},
      {"fullscreen 5 cycles from 2", [](LauncherModel *m) { launcher_model_cycle_fullscreen(m); },
       &VelderLauncherCSettings::fullscreen, 5, 0},
      {"texture filter 1 to xBR", launcher_model_toggle_texture_filter, &VelderLauncherCSettings::texture_filter, 1, 3},
      {"texture filter 3 wraps", launcher_model_toggle_texture_filter, &VelderLauncherCSettings::texture_filter, 3, 0},
      {"texture filter 2 is the first", launcher_model_toggle_texture_filter, &VelderLauncherCSettings::texture_filter,
       2, 0},
      {"screen kind 3 wraps", [](LauncherModel *m) { launcher_model_cycle_screen_kind(m); },
       &VelderLauncherCSettings::screen_kind, 3, 0},
      {"screen kind -2 counts as 0", [](LauncherModel *m) { launcher_model_cycle_screen_kind(m); },
       &VelderLauncherCSettings::screen_kind, -2, 1},
  };
  for (const Case &c : kCases) {
    // The rows share one model, so a row writes its own start value first. The member access binds
    // tighter than .*, so c.field is read before it is applied to the settings.
    model->settings.*c.field = c.from;
    c.step(model.get());
    EXPECT_EQ(model->settings.*c.field, c.to) << c.what;
  }
  // The dead zone of players 1 and 2 is one value in steps of 5.
  const int kDeadzones[][2] = {{48, 50}, {50, 0}, {73, 0}, {-5, 5}};
  // 48 goes up to the next step, 50. 73 counts as the maximum of 50 and wraps to 0, while -5
  // counts as 0 and moves on to 5.
  for (const auto &c : kDeadzones) {
    model->settings.deadzone_pct[0] = c[0];
    EXPECT_EQ(launcher_model_cycle_deadzone_pct(model.get()), c[1]) << c[0];
    // Only element 0 was set above, so the cycler itself has to copy the result to the second
    // player.
    EXPECT_EQ(model->settings.deadzone_pct[1], c[1]);
  }
}

TEST_F(Controls, Labels) {
  // A reference into the model: the label functions must follow direct edits to the settings,
  // without a setter being called in between.
  VelderLauncherCSettings &s = model->settings;
  // The cycler does not stop at 1, yet a stored 1 still has a label.
  s.antialiasing = 1;
  EXPECT_STREQ(launcher_model_aa_label(model.get()), "On");
  // 7 and 30 both read as 15, which is also where the cycler goes from either of them; 12 is a
  // real step and shows as itself.
  s.rewind_interval = 7;
  EXPECT_STREQ(launcher_model_rewind_interval_label(model.get()), "15");
  s.rewind_interval = 30;
  EXPECT_STREQ(launcher_model_rewind_interval_label(model.get()), "15");
  s.rewind_interval = 12;
  EXPECT_STREQ(launcher_model_rewind_interval_label(model.get()), "12");
  struct Size {
    int width, aspect;
    const char *label;
  };
  // The height follows from width and aspect: 1280 gives 720 at 16:9, 960 at 4:3, and 548 at 21:9,
  // where 548.57 is cut off rather than rounded. A width of 0 counts as 960. The two escaped bytes
  // are the UTF-8 multiplication sign.
  const Size kSizes[] = {{1280, 1, "1280 \xC3\x97 720"}, {1280, 2, "1280 \xC3\x97 548"}, {1280, 0, "1280 \xC3\x97 960"},
                         {0, 0, "960 \xC3\x97 720"}};
  for (const Size &c : kSizes) {
    s.window_width = c.width;
    s.display_aspect = c.aspect;
    EXPECT_STREQ(launcher_model_window_size_label(model.get()), c.label);
  }
  s.interpolation_fps = 0;
  EXPECT_STREQ(launcher_model_interp_fps_label(model.get()), "Display refresh");
  s.interpolation_fps = 144;
  EXPECT_STREQ(launcher_model_interp_fps_label(model.get()), "144 fps");
  s.texture_filter = 3;
  EXPECT_STREQ(launcher_model_texture_filter_label(model.get()), "xBR");
  s.texture_filter = 2;
  EXPECT_STREQ(launcher_model_texture_filter_label(model.get()), "Nearest") << "not in the table: the first label";
  // Too large a value takes the last label here, whereas the texture filter above falls back to
  // its first.
  s.fullscreen = 9;
  EXPECT_STREQ(launcher_model_fullscreen_label(model.get()), "Exclusive");
  s.deadzone_pct[0] = 90;
  EXPECT_STREQ(launcher_model_deadzone_pct_label(model.get()), "50%");
  s.vsync = 3;
  EXPECT_STREQ(launcher_model_vsync_label(model.get()), "Adaptive");
  // A null model is allowed and reads as "On".
  EXPECT_STREQ(launcher_model_vsync_label(nullptr), "On");
  // A strength of 0 counts as unset and reads as 50 percent.
  s.scanline_strength = 0;
  EXPECT_EQ(launcher_model_scanline_strength_pct(model.get()), 50);
  // 5 is the last preset number; the one after it gives an empty string, not null.
  EXPECT_STREQ(launcher_model_quality_label(5), "Custom");
  EXPECT_STREQ(launcher_model_quality_label(6), "");
  EXPECT_STREQ(launcher_model_view_mode_label(model.get()), "Native");
  // Geometry correction has nothing to work on at internal resolution 1, so it is reported inert
  // there though it is switched on.
  s.geometry_correction = 1;
  s.internal_resolution = 1;
  EXPECT_TRUE(launcher_model_geometry_correction_inert(model.get()));
  s.internal_resolution = 1080;
  EXPECT_FALSE(launcher_model_geometry_correction_inert(model.get()));
}

TEST_F(Controls, AspectAndViewMode) {
  struct Case {
    int choices;
    std::vector<int> visits;
  };
  // aspect_choices is a bit mask in which bit n offers aspect n: 4 offers aspect 2, 2 offers
  // aspect 1, and 6 both. Aspect 0 is part of the cycle whatever the mask, so a mask of 0 stays on
  // 0.
  const Case kCases[] = {{4, {2, 0, 2}}, {2, {1, 0, 1}}, {6, {1, 2, 0}}, {0, {0, 0}}};
  for (const Case &c : kCases) {
    info.aspect_choices = c.choices;
    // Built again for each mask, starting from the fixture's settings, so the visits begin at
    // aspect 0.
    auto m = make_model(&settings, &info);
    for (int expected : c.visits) {
      launcher_model_cycle_aspect(m.get());
      EXPECT_EQ(m->settings.display_aspect, expected) << "choices " << c.choices;
    }
  }
  // Without aspect rows: Native, 16:9 fixed, Adaptive, Native.
  info.aspect_choices = 0;
  // With no aspect rows the view mode has its own cycle, and these two flags supply the modes
  // other than Native.
  info.widescreen_offered = info.adaptive_view_offered = 1;
  auto m = make_model(&settings, &info);
  const char *const kLabels[] = {"16:9 fixed", "Adaptive", "Native"};
  for (const char *label : kLabels) {
    launcher_model_cycle_view_mode(m.get());
    EXPECT_STREQ(launcher_model_view_mode_label(m.get()), label);
  }
}

TEST_F(Controls, GatedControlsLeaveTheSettingsAlone) {
  info.rewind_offered = info.vsync_offered = info.scanlines_offered = info.fmv_filter_offered = 0;
  auto m = make_model(&settings, &info);
  // Copied after the model is made, since making it can already adjust the settings, as the
  // renderer id does in RendererChoice.
  const VelderLauncherCSettings before = m->settings;
  launcher_model_toggle_rewind_enabled(m.get());
  launcher_model_cycle_rewind_depth(m.get());
  launcher_model_cycle_vsync(m.get());
  launcher_model_set_vsync(m.get(), 3);
  launcher_model_toggle_scanlines(m.get());
  launcher_model_cycle_fmv_filter(m.get());
  // The shader, widescreen and run-ahead flags are not cleared above; these calls rely on the
  // fixture's info not offering them.
  launcher_model_set_shader_path(m.get(), "x.glsl");
  launcher_model_toggle_widescreen(m.get());
  launcher_model_set_run_ahead(m.get(), 2);
  // Comparing the whole struct also catches a gated control that changes some other field.
  EXPECT_EQ(std::memcmp(&before, &m->settings, sizeof before), 0);
}

TEST_F(Controls, RendererChoice) {
  // An index past the end is clamped to the last of the three renderers, 2; the toggle then wraps
  // from there to 0.
  launcher_model_set_renderer(model.get(), 9);
  EXPECT_EQ(model->settings.renderer, 2);
  EXPECT_STREQ(launcher_model_renderer_label(model.get()), "Vulkan");
  launcher_model_toggle_renderer(model.get());
  EXPECT_EQ(model->settings.renderer, 0);
  EXPECT_EQ(launcher_model_renderer_count(model.get()), 3);
  // Reading a label does not clamp as the setter does: an index outside the list gives an empty
  // string.
  EXPECT_STREQ(launcher_model_renderer_label_at(model.get(), 5), "");
  model->settings.renderer = 1;
  model->settings.render_thread = 1;
  EXPECT_TRUE(launcher_model_render_pipeline_children_enabled(model.get()));
  // A host that names its renderers by id stores the id with the index.
  const char *const ids[] = {"soft", "gl", "vk"};
  info.renderer_ids = ids;
  // The id decides when the model is made: "vk" is the third id, so the index becomes 2.
  std::strcpy(settings.renderer_id, "vk");
  auto m = make_model(&settings, &info);
  EXPECT_EQ(m->settings.renderer, 2);
  // An unknown id is ignored and the index keeps its value.
  launcher_model_set_renderer_id(m.get(), "nope");
  EXPECT_EQ(m->settings.renderer, 2);
  launcher_model_set_renderer_id(m.get(), "soft");
  EXPECT_EQ(m->settings.renderer, 0);
  EXPECT_STREQ(m->settings.renderer_id, "soft");
  // The toggle must move index and id together. If the id stayed at "soft", the next model made
  // from these settings would go back to the old renderer.
  launcher_model_toggle_renderer(m.get());
  EXPECT_STREQ(m->settings.renderer_id, "gl");
}

TEST_F(Controls, InternalResolution) {
  EXPECT_EQ(launcher_model_internal_resolution_count(model.get()), 8);
  // The argument is a position in the table, not a resolution: position 2 stores 1080.
  launcher_model_set_internal_resolution(model.get(), 2);
  EXPECT_EQ(model->settings.internal_resolution, 1080);
  EXPECT_STREQ(launcher_model_internal_resolution_label(model.get()), "1080p");
  // With 8 entries, 8 is the first position past the end. It is ignored, not clamped as for the
  // renderer.
  launcher_model_set_internal_resolution(model.get(), 8);
  EXPECT_EQ(model->settings.internal_resolution, 1080) << "outside the table";
  // A stored value missing from the table is left as it is: its index is -1 and its label empty.
  model->settings.internal_resolution = 555;
  EXPECT_EQ(launcher_model_internal_resolution_index(model.get()), -1);
  EXPECT_STREQ(launcher_model_internal_resolution_label(model.get()), "");
}

// Plays the host's preset callback with values that tell the presets apart: preset 1 gives
// antialiasing 2 and supersampling 1, preset 2 gives 4 and 2.
void apply_preset(int preset, VelderLauncherCSettings *s) {
  s->antialiasing = preset * 2;
  s->supersampling = preset;
}

TEST_F(Controls, QualityPresetTurnsCustomOnAnEdit) {
  // Presets count from 1 and bits from 0, so 0x3 offers presets 1 and 2, and preset 3 is refused
  // below.
  info.quality_presets_offered = 0x3;  // low and medium
  info.quality_apply = apply_preset;
  info.quality_redetect = [] { return 2; };
  auto m = make_model(&settings, &info);
  ASSERT_TRUE(launcher_model_quality_offered(m.get()));
  launcher_model_quality_select(m.get(), 3);
  EXPECT_EQ(m->settings.quality_preset, 0) << "high is not offered";
  launcher_model_quality_select(m.get(), 1);
  EXPECT_EQ(m->settings.quality_preset, 1);
  EXPECT_EQ(m->settings.antialiasing, 2);
  // Tracking right after a selection must not take the preset's own changes for an edit by the
  // user.
  launcher_model_quality_track(m.get());
  EXPECT_EQ(m->settings.quality_preset, 1) << "nothing changed";
  launcher_model_cycle_aa(m.get());
  // Now antialiasing differs from what preset 1 set, so the preset becomes 5, Custom, and the base
  // remembers that it began as 1.
  launcher_model_quality_track(m.get());
  EXPECT_EQ(m->settings.quality_preset, 5);
  EXPECT_EQ(m->settings.quality_preset_base, 1);
  // Detecting again replaces Custom: it stores the host's answer of 2, selects that preset and
  // applies it, which the supersampling of 2 shows.
  launcher_model_quality_redetect(m.get());
  EXPECT_EQ(m->quality_detected, 2);
  EXPECT_EQ(m->settings.quality_preset, 2);
  EXPECT_EQ(m->settings.supersampling, 2);
}

}  // namespace
