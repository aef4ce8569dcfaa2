// The video settings interface on the program's own libraries: the change
// masks, the live record and its changes with settings.toml, the mod setters'
// checks and messages, the debug operations and the present-shot requests.
#include <gmock/gmock.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <SDL2/SDL.h>

#include "config/user_settings.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/video/present/sw_present.h"
#include "frontend/video/settings/video_settings.h"
#include "frontend/menu/menu_host.h"
#include "frontend/menu/menu_host_internal.h"
#include "frontend/settings/quality_startup.h"
#include "gpu/gpu_backend.h"
#include "launcher/launcher_records.h"
#include "frontend/video/settings/menu_host_glue.h"
#include "input/gamepad/button_map.h"
#include "mods/mod_launcher_provider.h"
#include "mods/mod_services.h"
#include "tests/frontend/frontend_test_util.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// Baseline that each mask case changes in one field. Strength, anti-aliasing, renderer and the
// resolution fields start away from zero, so a case that sets one of them to 0 is a real
// difference; the fields not named here start at 0.
PsxHostVideoSettings record() {
  PsxHostVideoSettings v{};
  v.scanline_strength = 50;
  v.antialiasing = 1;
  v.renderer = 1;
  v.internal_resolution = 1;
  v.internal_scale = 1;
  v.supersampling = 1000;
  return v;
}

// Checks how a difference between two records is sorted into bits. The live mask has a bit for
// each kind of change that can take effect at once (0x01 to 0x80); the restart mask has 0x1 for
// the renderer, 0x2 for resolution or scale and 0x4 for either thread switch. The last argument of
// the restart function says whether the backend can change resolution live. With 1, a change to
// 1080 gives no restart bit; with 0 the same change gives 0x2, while the live mask reports 0x80
// either way.
TEST(VideoChanges, LiveAndRestartMasks) {
  struct Case {
    const char *what;
    void (*change)(PsxHostVideoSettings &);
    int live, restart, restart_no_live_res;
  };
  // A requested internal resolution of 0 means no change: the field differs from the baseline's 1,
  // yet all three masks stay 0. The internal scale, unlike the resolution, needs a restart on both
  // kinds of backend and has no live bit.
  const Case kCases[] = {
      {"nothing", [](PsxHostVideoSettings &) {}, 0, 0, 0},
      {"fullscreen", [](PsxHostVideoSettings &v) { v.fullscreen = 2; }, 0x01, 0, 0},
      {"texture filter", [](PsxHostVideoSettings &v) { v.texture_filter = 1; }, 0x02, 0, 0},
      {"FMV filter", [](PsxHostVideoSettings &v) { v.fmv_filter = 3; }, 0x04, 0, 0},
      {"scanline strength", [](PsxHostVideoSettings &v) { v.scanline_strength = 70; }, 0x08, 0, 0},
      {"anti-aliasing", [](PsxHostVideoSettings &v) { v.antialiasing = 0; }, 0x10, 0, 0},
      {"dynamic resolution", [](PsxHostVideoSettings &v) { v.dynamic_resolution = 1; }, 0x20, 0, 0},
      {"frame generation", [](PsxHostVideoSettings &v) { v.frame_generation = 1; }, 0x40, 0, 0},
      {"internal resolution", [](PsxHostVideoSettings &v) { v.internal_resolution = 1080; }, 0x80, 0, 0x2},
      {"resolution 0 is unchanged", [](PsxHostVideoSettings &v) { v.internal_resolution = 0; }, 0, 0, 0},
      {"supersampling", [](PsxHostVideoSettings &v) { v.supersampling = 2000; }, 0x80, 0, 0x2},
      {"renderer", [](PsxHostVideoSettings &v) { v.renderer = 0; }, 0, 0x1, 0x1},
      {"scale", [](PsxHostVideoSettings &v) { v.internal_scale = 3; }, 0, 0x2, 0x2},
      {"render thread", [](PsxHostVideoSettings &v) { v.render_thread = 1; }, 0, 0x4, 0x4},
      {"present thread", [](PsxHostVideoSettings &v) { v.present_thread = 1; }, 0, 0x4, 0x4},
  };
  for (const Case &c : kCases) {
    // Both records are built anew for each case, so a mask can only come from that case's one
    // change.
    const PsxHostVideoSettings a = record();
    PsxHostVideoSettings b = a;
    c.change(b);
    EXPECT_EQ(psx_host_video_live_changes(&a, &b), c.live) << c.what;
    EXPECT_EQ(psx_host_video_restart_bits_backend(&a, &b, 1), c.restart) << c.what;
    EXPECT_EQ(psx_host_video_restart_bits_backend(&a, &b, 0), c.restart_no_live_res) << c.what;
  }
  // With no record to compare against, the answer is an empty mask. A null old record is tried on
  // the live mask and a null new one on the restart mask.
  const PsxHostVideoSettings a = record();
  EXPECT_EQ(psx_host_video_live_changes(nullptr, &a), 0);
  EXPECT_EQ(psx_host_video_restart_bits_backend(&a, nullptr, 0), 0);
}

// The functions under test work on process-wide state (g_settings, g_session, g_frontend), so each
// test begins by putting all of it back and gets a folder of its own for settings.toml. Some table
// tests call SetUp again for every case, so it has to stay repeatable within a test.
class VideoSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    frontend_reset();
    settings_reset();
    // Drops the scale latched by an earlier test as well, so the first psx_video_current of a test
    // picks up the scale set below.
    g_session = SessionState{};
    g_session.mod = SessionModValues{};
    // Tests count on these two values: a request for renderer 0 is a change because 1 is in force,
    // and the scale of 2 is what the record latches at its first read.
    settings_set(&SettingsInForce::video_renderer, 1);
    settings_set(&SettingsInForce::video_scale, 2);
    // The process id and the test's name keep tests that run side by side in several processes
    // from sharing a settings.toml.
    dir_ = fs::temp_directory_path() /
           ("qv_video_settings_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Succeeds when the folder is already there, which the repeated SetUp calls need.
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs f with both output streams captured into out_ and err_.
  template <typename F>
  auto captured(F f) {
    // f's result is handed back, so a call's return value and its messages can be checked
    // together. f must return something, as r cannot be void, and it must not start a capture of
    // its own: GoogleTest allows one per stream at a time.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto r = f();
    // Replaces the text of the call before, so out_ and err_ describe the latest captured call
    // alone.
    out_ = testing::internal::GetCapturedStdout();
    err_ = testing::internal::GetCapturedStderr();
    return r;
  }

  fs::path dir_;
  std::string out_, err_;
};

// The first read latches scale 2 into the session. The second read still gives 2 although the
// setting is now 4, and clearing video_boot_valid makes the third read latch afresh and give 4.
TEST_F(VideoSettings, TheRecordKeepsTheBootScaleAfterItIsLatched) {
  PsxHostVideoSettings a{}, b{};
  psx_video_current(&a);
  EXPECT_EQ(a.internal_scale, 2);
  settings_set(&SettingsInForce::video_scale, 4);  // a live scale change
  psx_video_current(&b);
  EXPECT_EQ(b.internal_scale, 2);
  g_session.video_boot_valid = false;  // a new session
  psx_video_current(&b);
  EXPECT_EQ(b.internal_scale, 4);
  // Nothing to compare: returning without a crash is the check.
  psx_video_current(nullptr);
}

// The usual path of a menu change: read the current record, alter one field, hand it back. A
// renderer change comes back as restart bit 0x1 and leaves the running state alone, but the choice
// has to reach the file or the relaunch would start with the old renderer.
TEST_F(VideoSettings, ARendererChangeNeedsARelaunchAndIsStillSaved) {
  const fs::path settings = dir_ / "settings.toml";
  // psx_video_apply_live takes no path; it saves to the one held in the frontend state.
  frontend_set(&FrontendState::overlay_settings_path, settings.string());
  PsxHostVideoSettings req{};
  psx_video_current(&req);
  const PsxHostVideoSettings before = req;
  req.renderer = 0;
  EXPECT_EQ(psx_video_apply_live(&req), 0x1);
  PsxHostVideoSettings after{};
  psx_video_current(&after);
  // Comparing the bytes covers the whole record, so no field has to be named and a new one is
  // included by itself.
  EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "nothing changed live";
  // Reading back through the program's own loader shows that the saved file parses and that the
  // keys are found again, not just that some text was written.
  const QuorvalenV4::UserSettings saved = QuorvalenV4::load_user_settings(settings);
  EXPECT_TRUE(saved.has_renderer);
  EXPECT_EQ(saved.renderer, 0);
  // The save is not limited to the field that changed: supersampling is written too, with the
  // value 2, though the request left it as it was read.
  EXPECT_TRUE(saved.has_supersampling);
  EXPECT_EQ(saved.supersampling, 2);
  EXPECT_EQ(psx_video_apply_live(nullptr), 0);
}

// Saving has to read the existing file first. If that fails, rewriting it would lose whatever the
// user had typed, so the file stays and a message names it.
TEST_F(VideoSettings, AFileThatCannotBeParsedIsNotOverwritten) {
  const fs::path settings = dir_ / "settings.toml";
  // Neither line is valid TOML: the table header lacks its closing bracket and the key has two
  // equals signs.
  const std::string broken = "[video\nrenderer = = 2\n";
  qvtest::write_file(settings, broken);
  frontend_set(&FrontendState::overlay_settings_path, settings.string());
  PsxHostVideoSettings req{};
  psx_video_current(&req);
  // A live change is used here, not a renderer change, so that its effect can be seen in
  // g_settings although nothing could be saved.
  req.antialiasing = 0;
  captured([&] { return psx_video_apply_live(&req); });
  // The whole text is compared, so even a tidied or shortened rewrite would show.
  EXPECT_EQ(qvtest::read_file(settings), broken);
  EXPECT_THAT(err_, HasSubstr("quorvalen: settings.toml at " + settings.string() +
                              " cannot be parsed; it was left as it is and nothing was saved\n"));
  EXPECT_EQ(g_settings.video_aa, 0) << "the change itself still applies";
}

// The second argument of video_apply_live says whether netplay is on. One request carries both
// kinds of change: scanlines affect only the picture and go through, the texture filter is held
// back.
TEST_F(VideoSettings, NetplayLetsOnlyPresentationChange) {
  PsxHostVideoSettings req{};
  psx_video_current(&req);
  req.texture_filter = 1;
  req.scanlines = 1;
  const int mask = video_apply_live(req, true);
  // This 0x8 is not the live mask's scanline bit. The result carries what could not be done at
  // once, beside restart bits such as 0x1 and 0x2, and here it goes with the refused filter. Only
  // this bit is tested, so others may be set.
  EXPECT_EQ(mask & 0x8, 0x8);
  EXPECT_EQ(g_settings.video_scanlines, 1);
  EXPECT_EQ(g_settings.video_texfilter, 0) << "refused during netplay";
  // The same request without netplay. The filter is applied now and the result is 0, as nothing is
  // refused and nothing needs a relaunch.
  EXPECT_EQ(video_apply_live(req, false), 0);
  EXPECT_EQ(g_settings.video_texfilter, 1);
}

// The record holds the strength in percent, the setting as a fraction from 0 to 1. A request of
// 150 would be 1.5, so the old 0.25 stays, but the on/off switch in the same request still counts.
TEST_F(VideoSettings, AStrengthOutsideZeroToOneKeepsTheOldOne) {
  settings_set(&SettingsInForce::video_scanline_strength, 0.25f);
  PsxHostVideoSettings req{};
  psx_video_current(&req);
  req.scanlines = 1;
  req.scanline_strength = 150;
  video_apply_live(req, false);
  EXPECT_EQ(g_settings.video_scanlines, 1);
  EXPECT_FLOAT_EQ(g_settings.video_scanline_strength, 0.25f);
  // The direct setter takes the fraction itself and follows the same rule: 1.5 is dropped while
  // the 0 beside it switches scanlines off. The 0.75 further down is in range and is taken.
  psx_video_set_scanlines(0, 1.5f);
  float strength = 0;
  EXPECT_EQ(psx_video_get_scanlines(&strength), 0);
  EXPECT_FLOAT_EQ(strength, 0.25f);
  psx_video_set_scanlines(1, 0.75f);
  EXPECT_EQ(psx_video_get_scanlines(&strength), 1);
  EXPECT_FLOAT_EQ(strength, 0.75f);
}

// No renderer is running in this fixture, so a new internal resolution cannot be applied on the
// spot. The change then falls back to restart bit 0x2, says so on standard output and leaves the
// applied values as they were.
TEST_F(VideoSettings, AResolutionChangeWithoutALiveRendererNeedsARelaunch) {
  PsxHostVideoSettings req{};
  psx_video_current(&req);
  req.internal_resolution = 1080;
  const int mask = captured([&] { return video_apply_live(req, false); });
  EXPECT_EQ(mask, 0x2);
  EXPECT_THAT(out_, HasSubstr("quorvalen: internal resolution change needs a relaunch (live change unavailable)\n"));
  // All but the first start at a value other than the one expected, so an output that is not
  // written fails its check.
  int ir = 0, ss = 0, capable = -1, failed = 0;
  psx_video_resolution_applied(&ir, &ss, &capable, &failed);
  EXPECT_EQ(ir, 0) << "the boot's value stays applied";
  EXPECT_EQ(ss, 1000);
  // Two separate answers: capable tells whether a live change is possible at all, failed that one
  // was asked for and did not happen.
  EXPECT_EQ(capable, 0);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(g_settings.video_scale, 2) << "the previous scale is kept";
}

// Checks return value and messages together. A setter returns 1 when it takes a value and 0 when
// it refuses it; messages of acceptance go to standard output and refusals to standard error. Load
// acceleration and disc speed say nothing when they accept, and the HUD size says nothing either
// way.
TEST_F(VideoSettings, ModSettersCheckTheirValues) {
  struct Case {
    const char *what;
    // A plain function pointer is enough, as the lambdas capture nothing.
    int (*call)();
    int result;
    const char *out, *err;  // the line expected on each stream (null: none)
  };
  // Aspects narrower than 4:3 are refused, by cross-multiplying: 5:4 gives 5*3 = 15 against 4*4 =
  // 16. Zero depends on the setter: for the VBlank rate it means uncapped, for interpolation the
  // display's rate, for the adaptive aspect 0:0 no upper limit, whereas a fixed 0:1 or a disc
  // speed of 0, 0 is refused. Several refused values, such as 59, 61, 257, 1001 and 1025, lie just
  // outside a round limit.
  const Case kCases[] = {
      {"4:3", [] { return psx_mod_set_fixed_display_aspect(4, 3); }, 1,
       "quorvalen: mod selected fixed display aspect 4:3\n", nullptr},
      {"5:4 is narrower than 4:3", [] { return psx_mod_set_fixed_display_aspect(5, 4); }, 0, nullptr,
       "quorvalen: mod rejected invalid display aspect 5:4\n"},
      {"0:1", [] { return psx_mod_set_fixed_display_aspect(0, 1); }, 0, nullptr,
       "quorvalen: mod rejected invalid display aspect 0:1\n"},
      {"100:1", [] { return psx_mod_set_fixed_display_aspect(100, 1); }, 0, nullptr,
       "quorvalen: mod rejected invalid display aspect 100:1\n"},
      {"adaptive without a limit", [] { return psx_mod_set_adaptive_display_aspect(0, 0); }, 1,
       "quorvalen: mod selected adaptive display aspect (initial 4:3, fit to window, no upper aspect limit)\n",
       nullptr},
      {"adaptive up to 21:9", [] { return psx_mod_set_adaptive_display_aspect(21, 9); }, 1,
       "quorvalen: mod selected adaptive display aspect (initial 4:3, range 4:3 through 21:9)\n", nullptr},
      {"adaptive 3:4", [] { return psx_mod_set_adaptive_display_aspect(3, 4); }, 0, nullptr,
       "quorvalen: mod rejected invalid adaptive display aspect 3:4\n"},
      {"59 FPS", [] { return psx_mod_set_native_vblank_rate(59); }, 0, nullptr,
       "quorvalen: mod rejected invalid native VBlank rate 59 FPS\n"},
      {"60 FPS", [] { return psx_mod_set_native_vblank_rate(60); }, 1,
       "quorvalen: mod selected native guest VBlank pacing at 60 FPS (16.6667 ms/frame)\n", nullptr},
      {"uncapped", [] { return psx_mod_set_native_vblank_rate(0); }, 1,
       "quorvalen: mod selected uncapped native guest VBlank pacing\n", nullptr},
      {"1001 presents", [] { return psx_mod_set_frame_interpolation(1001); }, 0, nullptr,
       "quorvalen: mod rejected invalid interpolated frame rate 1001 FPS\n"},
      {"120 presents", [] { return psx_mod_set_frame_interpolation(120); }, 1,
       "quorvalen: mod selected presentation-only temporal blending at 120 presents/s; guest timing remains stock "
       "(no motion vectors)\n",
       nullptr},
      {"display-rate presents", [] { return psx_mod_set_frame_interpolation(0); }, 1,
       "quorvalen: mod selected display-refresh presentation-only temporal blending; guest timing remains stock (no "
       "motion vectors)\n",
       nullptr},
      {"blend 2", [] { return psx_mod_set_frame_interpolation_blend(2); }, 1,
       "quorvalen: frame-interpolation blend = hold (render passes supply in-between frames)\n", nullptr},
      {"blend 3", [] { return psx_mod_set_frame_interpolation_blend(3); }, 0, nullptr,
       "quorvalen: mod rejected invalid frame-interpolation blend 3\n"},
      {"source 1", [] { return psx_mod_set_frame_interpolation_source(1); }, 1,
       "quorvalen: frame-interpolation source = guest frame flips\n", nullptr},
      {"source 2", [] { return psx_mod_set_frame_interpolation_source(2); }, 0, nullptr,
       "quorvalen: mod rejected invalid frame-interpolation source 2\n"},
      {"skip on", [] { return psx_mod_set_auto_skip_fmv(1); }, 1, "quorvalen: mod enabled automatic FMV skipping\n",
       nullptr},
      {"skip 2", [] { return psx_mod_set_auto_skip_fmv(2); }, 0, nullptr,
       "quorvalen: mod rejected invalid auto-skip-FMV value 2\n"},
      {"bezel", [] { return psx_mod_set_bezel_artwork("art/frame.png"); }, 1,
       "quorvalen: mod selected bezel artwork art/frame.png\n", nullptr},
      {"empty bezel", [] { return psx_mod_set_bezel_artwork(""); }, 0, nullptr,
       "quorvalen: mod rejected empty bezel artwork path\n"},
      {"missing bezel", [] { return psx_mod_set_bezel_artwork(nullptr); }, 0, nullptr,
       "quorvalen: mod rejected empty bezel artwork path\n"},
      {"4x loads", [] { return psx_mod_set_load_acceleration(4, 6); }, 1, nullptr, nullptr},
      {"1025x loads", [] { return psx_mod_set_load_acceleration(1025, 6); }, 0, nullptr,
       "quorvalen: mod rejected load acceleration (multiplier 1025, release frames 6)\n"},
      {"61 release frames", [] { return psx_mod_set_load_acceleration(0, 61); }, 0, nullptr,
       "quorvalen: mod rejected load acceleration (multiplier 0, release frames 61)\n"},
      {"disc divisor 4", [] { return psx_mod_set_disc_speed(4, 0); }, 1, nullptr, nullptr},
      {"disc 0, 0", [] { return psx_mod_set_disc_speed(0, 0); }, 0, nullptr,
       "quorvalen: mod rejected disc speed (divisor 0, instant budget 0)\n"},
      {"disc 0, 257", [] { return psx_mod_set_disc_speed(0, 257); }, 0, nullptr,
       "quorvalen: mod rejected disc speed (divisor 0, instant budget 257)\n"},
      {"HUD size 2", [] { return psx_mod_set_widescreen_hud_size(2); }, 0, nullptr, nullptr},
      {"HUD size 1", [] { return psx_mod_set_widescreen_hud_size(1); }, 1, nullptr, nullptr},
  };
  for (const Case &c : kCases) {
    // Starts each case from the reset state, so an override taken by one case cannot change the
    // next one's result or message.
    SetUp();
    EXPECT_EQ(captured(c.call), c.result) << c.what;
    // A null in the table becomes an empty expected text, so a message on the wrong stream or an
    // extra line fails the case too.
    EXPECT_EQ(out_, c.out ? c.out : "") << c.what;
    EXPECT_EQ(err_, c.err ? c.err : "") << c.what;
  }
}

// Looks at the state the setters leave behind. The groups run in one session without a reset, so
// each call builds on those above it; moving one may change what a later check sees.
TEST_F(VideoSettings, ModSettersRecordTheirOverrides) {
  // Vsync starts on so that both outcomes can be seen: a rate of 60 leaves it on, the uncapped
  // rate turns it off.
  settings_set(&SettingsInForce::video_vsync, 1);
  captured([] { return psx_mod_set_native_vblank_rate(60); });
  EXPECT_EQ(g_settings.video_vsync, 1) << "60 keeps vsync";
  EXPECT_DOUBLE_EQ(g_frame_period_ms, 1000.0 / 60);
  EXPECT_EQ(g_session.mod.mod_native_vblank_rate, 1);
  captured([] { return psx_mod_set_native_vblank_rate(0); });
  EXPECT_EQ(g_settings.video_vsync, 0);
  // A period of 0 stands for no pacing. The host's period and the guest's are both cleared.
  EXPECT_DOUBLE_EQ(g_frame_period_ms, 0.0);
  EXPECT_DOUBLE_EQ(g_guest_frame_period_ms, 0.0);

  // A non-zero divisor takes precedence, so the 9 is not stored. The value -1 marks an override
  // that is not set; 0 could not do that, because the next call stores 0 as a real divisor.
  captured([] { return psx_mod_set_disc_speed(4, 9); });
  EXPECT_EQ(g_session.mod.mod_disc_speed_divisor, 4);
  EXPECT_EQ(g_session.mod.mod_disc_instant_rate, -1) << "the instant budget is ignored with a divisor";
  // With divisor 0 the instant budget is what counts, and 8 is kept.
  captured([] { return psx_mod_set_disc_speed(0, 8); });
  EXPECT_EQ(g_session.mod.mod_disc_speed_divisor, 0);
  EXPECT_EQ(g_session.mod.mod_disc_instant_rate, 8);

  captured([] { return psx_mod_set_load_acceleration(4, 6); });
  EXPECT_EQ(g_session.mod.mod_turbo_wall_multiplier, 4);
  EXPECT_EQ(g_session.mod.mod_turbo_release_frames, 6);

  // Renderer 0 is put in force first to show that asking for interpolation also switches to
  // renderer 1.
  settings_set(&SettingsInForce::video_renderer, 0);
  captured([] { return psx_mod_set_frame_interpolation(120); });
  EXPECT_EQ(g_settings.video_renderer, 1);
  EXPECT_EQ(g_settings.frame_interpolation, 1);
  EXPECT_EQ(g_settings.frame_interpolation_fps, 120);

  captured([] { return psx_mod_set_adaptive_display_aspect(21, 9); });
  EXPECT_EQ(g_frontend.ws_adaptive_view, 1);
  // The latest aspect call wins as a whole: the fixed aspect replaces the numbers and also clears
  // the adaptive flag set just before.
  captured([] { return psx_mod_set_fixed_display_aspect(16, 9); });
  EXPECT_EQ(g_frontend.ws_adaptive_view, 0);
  EXPECT_EQ(g_settings.video_aspect_num, 16);

  // This setter's effect is read from the session: 3 is out of range and leaves the -1 of an unset
  // override, while 2 is stored.
  psx_mod_set_texture_filter(3);
  EXPECT_EQ(g_session.mod.texfilter, -1) << "ignored";
  psx_mod_set_texture_filter(2);
  EXPECT_EQ(g_session.mod.texfilter, 2);
  // The mod's filter lives in g_session.mod and the user's in g_settings. A menu change during the
  // override therefore writes 1 to the user's setting without touching the mod's 2.
  PsxHostVideoSettings req{};
  psx_video_current(&req);
  req.texture_filter = 1;
  video_apply_live(req, false);
  EXPECT_EQ(g_settings.video_texfilter, 1) << "stored, while the mod's filter stays in the renderer";
}

// Runs the debug entry points with no window, where they must still give a defined answer.
TEST_F(VideoSettings, DebugOperations) {
  EXPECT_EQ(psx_debug_window_size(63, 480), 0);
  EXPECT_EQ(psx_debug_window_size(640, 480), 0) << "no window";
  // The buffer starts with other text, so the message below must have been written by the call.
  char text[64] = "x";
  EXPECT_EQ(psx_debug_toggle_key("F9", text, int(sizeof text)), 0);
  EXPECT_STREQ(text, "unavailable (debug tools not built)");
  // A caller that wants no text passes null and size 0; the result is the same.
  EXPECT_EQ(psx_debug_toggle_key("F9", nullptr, 0), 0);

  // The outputs that are checked start at values they must not end with, so each one has to be
  // written by the call.
  int skip = -1, hold = -1;
  uint32_t table = 1, movie = 1;
  const char *path = nullptr;
  settings_set(&SettingsInForce::fmv_skip_no_xa_hold, 7);
  debug_get_fmv_config(&skip, &table, &movie, &hold, &path);
  EXPECT_EQ(skip, 0);
  EXPECT_EQ(table, 0u);
  EXPECT_EQ(hold, 7);
  // A missing path is given as the literal text "(null)", not as a null pointer, so a caller can
  // print it as it is.
  EXPECT_STREQ(path, "(null)");

  int t[5] = {};
  settings_set(&SettingsInForce::video_internal_res, 720);
  settings_set(&SettingsInForce::video_aspect_num, 16);
  settings_set(&SettingsInForce::video_aspect_den, 9);
  // The last element compares the aspect with 4:3: 16*3 = 48 is more than 9*4 = 36, so 16:9 counts
  // as wider.
  psx_video_config_telemetry(t);
  EXPECT_EQ(t[0], 1) << "software";
  EXPECT_EQ(t[1], 720);
  EXPECT_EQ(t[4], 1) << "engaged and wider than 4:3";
  // The environment's value is -1 here and still beats the 720 stored above, so the override is
  // not picked by its sign.
  g_session.video_internal_res_env = -1;
  int request = 0, w = -1;
  // Null is passed for each output not wanted. Without a window the width is reported as 0, not
  // left at -1.
  psx_video_resolution_info(&request, nullptr, nullptr, nullptr, &w, nullptr, nullptr, nullptr);
  EXPECT_EQ(request, -1) << "the environment wins";
  EXPECT_EQ(w, 0);

  // The debug operation goes through the mod setter's check, hence the word "mod" in its message
  // and the same 4:3 lower limit.
  captured([] { return psx_debug_display_aspect(5, 4, 0); });
  EXPECT_THAT(err_, HasSubstr("quorvalen: mod rejected invalid display aspect 5:4\n"));
  EXPECT_EQ(captured([] { return psx_debug_display_aspect(21, 9, 0); }), 1);
  EXPECT_EQ(g_settings.video_aspect_num, 21);
}

// Needs a real window, so it is skipped where no display is set.
TEST_F(VideoSettings, TheDebugWindowSizeResizesTheGameWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // The debug operations find the window through this global. It starts at 320x240, so reaching
  // 640x480 takes an actual resize.
  sdl_window = SDL_CreateWindow("video settings", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
  ASSERT_NE(sdl_window, nullptr) << SDL_GetError();
  // With a window present a refusal can only come from the size: 63 is too narrow and 16385 too
  // tall.
  EXPECT_EQ(psx_debug_window_size(63, 480), 0);
  EXPECT_EQ(psx_debug_window_size(640, 16385), 0);
  EXPECT_EQ(psx_debug_window_size(640, 480), 1);
  int w = 0, h = 0;
  psx_video_resolution_info(nullptr, nullptr, nullptr, nullptr, &w, &h, nullptr, nullptr);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  SDL_DestroyWindow(sdl_window);
  // Other tests in this process expect no window, so the global must not keep pointing at the
  // destroyed one.
  sdl_window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// There is one slot for a pending shot. A request puts a path into it, replacing one not yet
// taken, and a take copies the path out and empties the slot.
TEST_F(VideoSettings, PresentShotRequests) {
  const std::string a = (dir_ / "a.png").string(), b = (dir_ / "b.png").string();
  EXPECT_EQ(present_shot_request(a.c_str()), 1);
  EXPECT_EQ(present_shot_request(b.c_str()), 1);
  char taken[512];
  ASSERT_EQ(present_shot_take(taken, int(sizeof taken)), 1);
  EXPECT_EQ(std::string(taken), b) << "the second request replaced the first";
  // The first take emptied the slot, so path a is gone and does not come up afterwards.
  EXPECT_EQ(present_shot_take(taken, int(sizeof taken)), 0);

  EXPECT_EQ(present_shot_request(""), 0);
  EXPECT_EQ(present_shot_request(nullptr), 0);
  g_session.vk_active = 1;
  EXPECT_EQ(present_shot_request(a.c_str()), 0) << "Vulkan takes no present shots";
  // Put back before the headless check, so that the next refusal has only one possible cause.
  g_session.vk_active = 0;
  frontend_set(&FrontendState::headless, 1);
  EXPECT_EQ(present_shot_request(a.c_str()), 0);
  frontend_set(&FrontendState::headless, 0);

  // The limit leaves room for the terminating null: 511 characters and the null fill taken's 512
  // bytes exactly, while 512 characters would need 513.
  const std::string long511(511, 'p'), long512(512, 'p');
  EXPECT_EQ(psx_video_telemetry_capture(long512.c_str()), 0);
  EXPECT_EQ(psx_video_telemetry_capture(long511.c_str()), 1);
  // The telemetry capture uses the same slot, so its path comes out through the ordinary take.
  ASSERT_EQ(present_shot_take(taken, int(sizeof taken)), 1);
  EXPECT_EQ(std::string(taken).size(), 511u);
  EXPECT_EQ(present_shot_take(nullptr, 10), 0);
}

// The setters reduce their argument to 0 or 1: 5 and 3 both read back as 1, so code that compares
// with 1 works whatever was passed in.
TEST_F(VideoSettings, NativeWideIsAFlag) {
  psx_ws_set_native_wide(5);
  EXPECT_EQ(psx_ws_get_native_wide(), 1);
  psx_ws_set_native_wide(0);
  EXPECT_EQ(psx_ws_get_native_wide(), 0);
  psx_smooth_60fps_set(3);
  EXPECT_EQ(g_frontend.smooth_60fps, 1);
}

// The in-game menu's bindings reload is the start-up's load of the binding
// files, which takes them from the real executable's folder however the
// program was started (KeybindsPath holds that rule), and nothing more: a
// load by the command word first would write a default keybinds.ini beside
// a symlink.
TEST_F(VideoSettings, TheBindingsReloadIsTheStartUpsLoad) {
  menu_host_glue_install();
  EXPECT_EQ(menu_host_services().reload_bindings, &load_input_config);
  // The services are shared by the whole process; taking them out again keeps them from reaching
  // later tests.
  menu_host_set_services(nullptr);
}

// The in-game menu host reaches the mod runtime through the frontend's
// services: the game description an in-game provider reads carries the
// runtime's launcher table once the runtime is up, and none before.
TEST_F(VideoSettings, TheInGameLauncherRecordsCarryTheModRuntimesTable) {
  menu_host_glue_install();
  VelderLauncherCGameInfo before{};
  // The mod runtime belongs to the process, and an earlier test may have started it already. The
  // "none before" half can only be checked while it is still down.
  if (!QuorvalenV4::mod_runtime_initialized()) {
    mh_launcher_game_info(&before);
    EXPECT_EQ(before.mod_provider, nullptr) << "no runtime, no table";
  }
  const fs::path mods = dir_ / "mods";
  fs::create_directories(mods);
  std::string error;
  ASSERT_TRUE(QuorvalenV4::mod_runtime_initialize(mods, "QVDEMO", 0, fs::path(), &error)) << error;
  VelderLauncherCGameInfo info{};
  mh_launcher_game_info(&info);
  EXPECT_EQ(info.mod_provider, QuorvalenV4::mod_runtime_launcher_provider());
  // The equality above would also hold if both pointers were null, so this has to be checked
  // separately.
  EXPECT_NE(info.mod_provider, nullptr);
  menu_host_set_services(nullptr);
}

// A graphics preset picked in the in-game menu's launcher page: the live
// apply sees the preset's values as a change and gives them to the
// renderer, and settings.toml records the preset.
TEST_F(VideoSettings, AGraphicsPresetPickedInTheGameIsAppliedLive) {
  // The quality override and the video driver are fixed for this test, so its result does not hang
  // on the environment it is run from.
  qvtest::ScopedEnv quality("PSX_QUALITY", nullptr);
  qvtest::ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  g_quality = QualityState{};
  frontend_set(&FrontendState::headless, 1);  // no detection
  QuorvalenV4::GameConfig cfg;
  // The game's own value is 0 and the preset's is 3, so a filter other than 0 at the end can only
  // have come from the preset.
  cfg.runtime.texture_filtering = 0;
  QuorvalenV4::QualityPreset high;
  high.name = "high";
  high.config.texture_filtering = 3;
  high.keys = {"texture_filtering"};
  cfg.quality_presets = {high};
  QuorvalenV4::UserSettings none;
  testing::internal::CaptureStdout();
  quality_startup(cfg, dir_ / "settings.toml", none);
  testing::internal::GetCapturedStdout();
  // Without this the launcher would have no presets to choose from and the steps below would prove
  // nothing.
  ASSERT_TRUE(g_quality.offered);
  g_quality.decision.tier = g_quality.decision.base = 0;  // low, as a detection would have chosen
  // The setting and the renderer hold the filter separately, so both are cleared; each of the two
  // checks at the end then needs its own copy updated.
  settings_set(&SettingsInForce::video_texfilter, 0);
  gr_set_texture_filter(0);
  // A valid file without a preset in it: the name read back at the end must have been saved by the
  // apply.
  qvtest::write_file(dir_ / "settings.toml", "[video]\n");
  frontend_set(&FrontendState::overlay_settings_path, (dir_ / "settings.toml").string());
  menu_host_glue_install();
  // The snapshot is taken while the filter is still 0, before the preset goes into the record.
  mh_refresh_snapshot();

  VelderLauncherCSettings rec;
  std::memset(&rec, 0, sizeof rec);
  // Order matters: the record is filled from the current quality state first, then the preset's
  // values are laid over it. Launcher value 3 is tier 2, with low as tier 0.
  quality_fill_launcher(rec);
  quality_launcher_apply(3, &rec);  // high: the launcher counts from 1
  rec.quality_preset = 3;
  testing::internal::CaptureStdout();
  mh_apply_launcher_settings(rec);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(g_settings.video_texfilter, 0) << "the preset's filter is in force";
  EXPECT_NE(gr_texture_filter(), 0) << "and the renderer has it";
  EXPECT_EQ(QuorvalenV4::load_user_settings(dir_ / "settings.toml").quality_preset, "high")
      << "settings.toml records the preset picked";
  menu_host_set_services(nullptr);
  g_quality = QualityState{};
}

}  // namespace
