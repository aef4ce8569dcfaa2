// The presentation-ring, frame-performance, screenshot and display-ring
// debug commands over the software renderer (the GPU itself holds a
// display to 640 pixels, so the cut at 640 is not reachable from here): each request line is run as
// the server's poll runs it, in a scratch folder made the current one, and
// the PNG files they write are read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_server.h"
#include "diag/telemetry/present_image_ring.h"
#include "diag/trace/gpu_timeline.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "frontend/services/host_services.h"
#include "frontend/video/frame/frame_stages.h"
#include "frontend/video/osd/host_osd.h"
#include "frontend/video/pacing/host_time.h"
#include "frontend/video/present/present_rules.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_diag.h"
#include "gpu/gpu_services.h"
#include "gpu/gpu_widescreen.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "tests/frontend/debug_command_fixture.h"
#include "tests/render/opengl/gl_shot_fixture.h"

namespace debug_capture_commands_test {

namespace fs = std::filesystem;
using qvtest::JsonValue;

using qvtest::debug_failure;
using qvtest::debug_run;
JsonValue run(const std::string &line) { return debug_run(line); }
std::string failure(const std::string &line) { return debug_failure(line); }

using Png = gl_shots::Shot;
Png load(const fs::path &path) { return gl_shots::load_png(path); }

class DebugCaptureCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qvtest::debug_install_machine(); }
  void SetUp() override {
    folder_ = std::make_unique<qvtest::ScratchFolder>("qv_debug_cap_");
    dir_ = folder_->path();
    gpu_init();
    s_frame_count = 0;
  }
  void TearDown() override { folder_.reset(); }
  // A 15-bit display at (0, 0): mode bits, horizontal range in GPU clocks.
  static void display(uint32_t mode, int x1, int x2) {
    gpu_write_gp1(0x08000000u | mode);
    gpu_write_gp1(0x06000000u | uint32_t(x1) | uint32_t(x2) << 12);
    gpu_write_gp1(0x07000000u | 16u | 256u << 10);
    gpu_write_gp1(0x05000000u);
    gpu_write_gp1(0x03000000u);
  }
  std::unique_ptr<qvtest::ScratchFolder> folder_;
  fs::path dir_;
};

// A renderer whose wide surface reads back all red: the software table
// with a wide read-back, offered as the OpenGL one.
GpuRenderBackend g_wide_backend;
const GpuRenderBackend *wide_backend() { return &g_wide_backend; }
int red_wide_display(uint32_t *out, int pitch_bytes, int, int, int h) {
  for (size_t i = 0, n = size_t(pitch_bytes / 4) * size_t(h); i < n; ++i) out[i] = 0x00FF0000u;
  return 1;
}

// The wide capture writes the widescreen surface of the displayed picture,
// and a file it cannot open is refused with the command's sentence and
// the system's reason beside it.
TEST_F(DebugCaptureCommands, TheWideCaptureWritesTheSurfaceOrSaysWhyItsFileCannotBeOpened) {
  g_wide_backend = SW_BACKEND;
  g_wide_backend.render_wide_display = red_wide_display;
  const GpuServices saved = g_gpu_services;
  g_gpu_services.gl_backend = wide_backend;
  gr_set_backend(GPU_BACKEND_OPENGL);
  gr_set_scale(1);
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_full_2d(1);  // every frame counts as the game's own picture
  display(0x01, 0x260, 0xC60);  // 320 x 240
  const int extra = ws_nw_extra();
  ASSERT_GT(extra, 0) << "native-wide engaged";
  struct Row {
    const char *path;
    const char *error;  // null: written
    int os_error;
  };
  const Row kRows[] = {{"wide.png", nullptr, 0}, {"missing/wide.png", "cannot open file", ENOENT}};
  for (const Row &r : kRows) {
    int w = 0, h = 0, error = -1;
    const char *got = write_wide_png(r.path, &w, &h, &error);
    EXPECT_STREQ(got, r.error) << r.path;
    EXPECT_EQ(error, r.os_error) << r.path;
    if (r.error) continue;
    EXPECT_EQ(w, 320 + extra) << r.path;
    EXPECT_EQ(h, 240) << r.path;
    const Png png = load(r.path);
    ASSERT_EQ(png.w, 320 + extra);
    EXPECT_EQ(png.at(0, 0), 0xFF0000u) << "the surface's red";
  }
  gpu_ws_set_full_2d(0);
  gpu_ws_configure(4, 3, 0, 0, 0);
  g_gpu_services = saved;
  gr_set_backend(GPU_BACKEND_SOFTWARE);
}

// A renderer for the pictures at its scale: the software table at a scale
// it reports, with the stand-ins below.
GpuRenderBackend g_hires_backend;
const GpuRenderBackend *hires_backend() { return &g_hires_backend; }
int g_fake_scale = 1;
int fake_scale() { return g_fake_scale; }
// An internal-resolution render all green.
int green_hires(uint32_t *out, int pitch_bytes, int, int, int w, int h) {
  const int s = g_fake_scale, pitch = pitch_bytes / 4;
  for (int y = 0; y < h * s; ++y)
    for (int x = 0; x < w * s; ++x) out[size_t(y) * size_t(pitch) + size_t(x)] = 0x0000FF00u;
  return w * s * h * s;
}
// A widescreen surface of g_surface_w x g_surface_h that refuses a buffer
// with less room and, to keep the file small, composes only its first row,
// all blue.
int g_surface_w = 0, g_surface_h = 0;
int thin_wide_dump(uint32_t *out, int capacity, int *width, int *height, int) {
  if (int64_t(capacity) < int64_t(g_surface_w) * g_surface_h) return 0;
  for (int x = 0; x < g_surface_w; ++x) out[x] = 0x000000FFu;
  *width = g_surface_w;
  *height = 1;
  return 1;
}

TEST_F(DebugCaptureCommands, ScreenshotsTakeTheDisplayedPictureCutTo640) {
  gr_set_scale(1);  // the software renderer at 1x, without a wide surface
  uint16_t *vram = gpu_get_vram_ptr();
  vram[0] = 0x001F;         // red at the top-left
  vram[479 * 1024 + 639] = 0x7C00;  // blue at the bottom-right of 640 x 480
  display(0x27, 0x260, 0x260 + 2560);  // 640 x 480, interlaced
  const JsonValue shot = run(R"({"cmd":"screenshot_file","path":"shot.png"})");
  EXPECT_EQ(shot.at("width").number, 640);
  EXPECT_EQ(shot.at("height").number, 480);
  const Png png = load("shot.png");
  ASSERT_EQ(png.w, 640);
  ASSERT_EQ(png.h, 480);
  EXPECT_GT(png.rgb[0], 200) << "red";
  EXPECT_EQ(png.rgb[2], 0);
  EXPECT_GT(png.rgb[(479 * 640 + 639) * 3 + 2], 200) << "blue";

  EXPECT_EQ(run(R"({"cmd":"screenshot","path":"plain.png"})").at("width").number, 640)
      << "without a wide surface the plain screenshot";
  EXPECT_EQ(load("plain.png").w, 640);

  // The pictures at the renderer's scale. An OpenGL table without a context
  // cannot read its own surface, so the dispatcher's renders stand in.
  struct HiresRow {
    const char *why;
    const char *cmd;
    int scale;  // 0: the software renderer; else the OpenGL table at this scale
    int (*hires)(uint32_t *, int, int, int, int, int);  // its internal-resolution render; null: software's
    bool wide;  // native-wide engaged, its surface from thin_wide_dump
    int width;  // 0: the native-wide picture at the scale
    int height, scale_out;
    uint32_t top_left;
  };
  const HiresRow kHires[] = {
      {"the software renderer at native size", "screenshot_hires", 0, nullptr, false, 640, 480, 1, 0xFF0000u},
      {"a failed OpenGL read: the dispatcher at internal resolution", "screenshot_hires", 2, green_hires, false, 1280,
       960, 2, 0x00FF00u},
      {"a failed OpenGL read and a short render: native size", "screenshot_hires", 2, nullptr, false, 640, 480, 1,
       0xFF0000u},
      {"room for the native-wide surface, wider than the 4:3 picture", "screenshot_wide_hires", 14, nullptr, true, 0,
       1, 14, 0x0000FFu},
  };
  const GpuServices saved = g_gpu_services;
  for (const HiresRow &r : kHires) {
    SCOPED_TRACE(r.why);
    g_hires_backend = SW_BACKEND;
    g_fake_scale = r.scale;
    g_hires_backend.scale = fake_scale;
    if (r.hires) g_hires_backend.render_display_hires = r.hires;
    g_hires_backend.wide_dump_full = thin_wide_dump;
    g_gpu_services.gl_backend = hires_backend;
    gr_set_backend(r.scale ? GPU_BACKEND_OPENGL : GPU_BACKEND_SOFTWARE);
    if (r.wide) {
      gpu_ws_configure(16, 9, 0, 0, 2);
      gpu_ws_set_full_2d(1);
      ASSERT_GT(ws_nw_extra(), 0) << "native-wide engaged";
    }
    const int width = r.width ? r.width : (640 + ws_nw_extra()) * r.scale;
    g_surface_w = width;
    g_surface_h = 480 * r.scale;
    const JsonValue got = run(std::string(R"({"cmd":")") + r.cmd + R"(","path":"hires.png"})");
    gpu_ws_set_full_2d(0);
    gpu_ws_configure(4, 3, 0, 0, 0);
    g_gpu_services = saved;
    gr_set_backend(GPU_BACKEND_SOFTWARE);
    if (!got.at("ok").flag) {
      ADD_FAILURE() << got.at("error").text;
      continue;
    }
    EXPECT_EQ(got.at("width").number, width);
    EXPECT_EQ(got.at("height").number, r.height);
    EXPECT_EQ(got.at("scale").number, r.scale_out);
    const Png png = load("hires.png");
    ASSERT_EQ(png.w, width);
    ASSERT_EQ(png.h, r.height);
    EXPECT_EQ(png.at(0, 0), r.top_left) << "the picture of the render that answered";
  }
  run("screenshot_file");
  EXPECT_TRUE(fs::exists("psx_screenshot.png")) << "the fixed name";
  EXPECT_EQ(failure(R"({"cmd":"screenshot_file","path":"../out.png"})"),
            "path is outside the current folder: it names a parent folder");
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "out.png"));
  // A link in the folder to a folder outside it, and one to a file there.
  const fs::path outside = dir_.string() + "_outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, "out_link");
  fs::create_symlink(outside / "kept.png", "file_link");
  EXPECT_EQ(failure(R"({"cmd":"screenshot_file","path":"out_link/out.png"})"),
            "path is outside the current folder: it passes through a link");
  EXPECT_EQ(failure(R"({"cmd":"screenshot_file","path":"file_link"})"),
            "path is outside the current folder: it passes through a link");
  EXPECT_EQ(failure(R"({"cmd":"present_shot","path":"out_link/shot.png"})"),
            "path is outside the current folder: it passes through a link");
  const JsonValue missing = run(R"({"cmd":"screenshot_file","path":"missing/out.png"})");
  EXPECT_EQ(missing.at("error").text, "cannot open file");
  EXPECT_EQ(missing.at("reason").text, "a folder on the path does not exist");
  EXPECT_TRUE(fs::is_empty(outside));
  fs::remove_all(outside);

  gpu_write_gp1(0x03000001u);
  EXPECT_EQ(failure("screenshot_file"), "display disabled");
  EXPECT_EQ(failure("wide_full"), "no wide surface (SW backend? native-wide engaged?)");
}

TEST_F(DebugCaptureCommands, TheVramBandWrapsAtRow512) {
  uint16_t *vram = gpu_get_vram_ptr();
  vram[300 * 1024] = 0x03E0;  // green at (0, 300): the band's first row
  vram[20 * 1024] = 0x001F;   // red at (0, 20): row 232 of a band from 300
  const JsonValue band = run(R"({"cmd":"dump_buffer","y":300,"path":"band.png"})");
  EXPECT_EQ(band.at("y").number, 300);
  const Png png = load("band.png");
  ASSERT_EQ(png.w, 512);
  ASSERT_EQ(png.h, 240);
  EXPECT_GT(png.rgb[1], 200);
  EXPECT_GT(png.rgb[232 * 512 * 3], 200);
}

TEST_F(DebugCaptureCommands, DisplayRingAndOsdRefusals) {
  frame_stages_clear();
  struct Case {
    const char *line, *error;
  } cases[] = {
      {R"({"cmd":"display_ring_get","frame":5})", "missing path"},
      {R"({"cmd":"display_ring_get","path":"f.png"})", "missing frame"},
      {"host_osd_shot", "need path"},
      {R"({"cmd":"host_osd_shot","path":"osd.png"})", "no host OSD text image"},
      {R"({"cmd":"present_image_ring_get","frame":3})", "need frame or sequence and path"},
      {R"({"cmd":"present_image_ring_get","path":"x.png"})", "need frame or sequence and path"},
      {"frame_perf", "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)"},
      {R"({"cmd":"capture_mark","op":"freeze"})", "op must be status|mark|release"},
  };
  for (const Case &c : cases) EXPECT_EQ(failure(c.line), c.error) << c.line;
  EXPECT_EQ(run("display_ring_stats").at("capacity").number, 64);

  // With a status line shown the OSD image is written; a folder that is not
  // there is named as the reason.
  host_osd_reset();
  host_osd_set_status("SAVED");
  const JsonValue osd = run(R"({"cmd":"host_osd_shot","path":"osd.png"})");
  EXPECT_GT(osd.at("width").number, 0);
  EXPECT_EQ(load("osd.png").w, int(osd.at("width").number));
  const JsonValue unopened = run(R"({"cmd":"host_osd_shot","path":"missing/osd.png"})");
  EXPECT_EQ(unopened.at("error").text, "png write failed");
  EXPECT_EQ(unopened.at("reason").text, "a folder on the path does not exist");
  host_osd_reset();
}

// The frame timings over the frame loop's stage ring: frames that
// presented count, split into widescreen and 4:3 by their present path.
// frame_perf answers from the OpenGL renderer's timed frames alone: the
// frame loop's own stage ring, full of presented frames, gives it none, so
// it fails with its sentence; with the renderer's aggregates it reports
// them under the keys it names, and computes only three figures.
TEST_F(DebugCaptureCommands, FramePerfReportsTheRenderersTimedFrames) {
  frame_stages_clear();
  for (uint64_t frame = 1; frame <= 3; ++frame) {
    frame_stages_begin(host_perf_counter());
    frame_stages_presented(2);
    frame_stages_end(host_perf_counter(), frame, 100 * frame);
  }
  EXPECT_EQ(failure("frame_perf"), "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
  frame_stages_clear();

  GlPerfAggregate agg[3] = {};
  agg[0].frames = 6;
  agg[0].total_ms = 16.5;
  agg[0].total_ms_max = 20.25;
  agg[0].emu_cpu_ms = 9;
  agg[0].present_wall_ms = 2;
  agg[0].scene_gpu_ms = 4;
  agg[0].prims = 800;
  agg[1].frames = 4;
  agg[1].scene_gpu_ms = 5;
  agg[1].mirror_gpu_ms = 2;
  agg[1].mirror_passes = 4;
  agg[1].prims = 1000;
  agg[2].frames = 2;
  agg[2].scene_gpu_ms = 1;
  agg[2].prims = 0;
  debug_reply_begin();
  debug_frame_perf_reply(5, agg);
  debug_reply_end();
  JsonValue v;
  std::string error;
  ASSERT_TRUE(qvtest::parse_json(std::string(debug_reply_data(), debug_reply_length()), &v, &error)) << error;
  EXPECT_EQ(v.at("samples").number, 6);
  EXPECT_EQ(v.at("wide_frames").number, 4);
  EXPECT_EQ(v.at("frames_4_3").number, 2);
  const JsonValue &all = v.at("all");
  std::vector<std::string> keys;
  for (const auto &m : all.members) keys.push_back(m.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"total_ms_avg", "total_ms_max", "emu_cpu_ms_avg", "present_wall_ms_avg",
                                            "scene_gpu_ms_avg", "scene_gpu_ms_max", "present_gpu_ms_avg",
                                            "present_gpu_ms_max", "prims_avg"}))
      << "the renderer's figures, nothing else";
  EXPECT_EQ(all.at("total_ms_max").number, 20.25);
  EXPECT_EQ(all.at("prims_avg").number, 800);
  const JsonValue &wide = v.at("wide_16_9");
  EXPECT_EQ(wide.members.size(), 18u);
  EXPECT_EQ(wide.at("per_prim_us").number, 5.0) << "1000 x 5 ms / 1000 primitives";
  EXPECT_EQ(wide.at("canon_gpu_ms_avg").number, 3.0) << "the scene less its mirror";
  EXPECT_EQ(wide.at("mirror_pass_us").number, 500.0) << "1000 x 2 ms / 4 passes";
  const JsonValue &narrow = v.at("a4_3");
  EXPECT_EQ(narrow.members.size(), 10u);
  EXPECT_EQ(narrow.at("per_prim_us").number, 0.0) << "no primitives";
}

TEST_F(DebugCaptureCommands, PresentedImagesAreWrittenBySequenceBeforeFrame) {
  std::vector<uint32_t> red(320 * 240, 0xFFFF0000u), blue(320 * 240, 0xFF0000FFu);
  present_image_ring_reset_for_tests();
  present_image_ring_push_argb(7, red.data(), 320, 240, 320);
  present_image_ring_push_argb(8, blue.data(), 320, 240, 320);
  const JsonValue stats = run("present_image_ring_stats");
  ASSERT_EQ(stats.at("count").number, 2);
  EXPECT_EQ(stats.at("capacity").number, 600);
  const double first_seq = stats.at("oldest_sequence").number;
  const JsonValue by_seq = run(R"({"cmd":"present_image_ring_get","frame":8,"sequence":)" +
                               std::to_string(int(first_seq)) + R"(,"path":"img.png"})");
  EXPECT_EQ(by_seq.at("frame").number, 7) << "the sequence wins";
  EXPECT_EQ(by_seq.at("height").number, 120);
  const Png png = load("img.png");
  ASSERT_EQ(png.h, 120);
  EXPECT_GT(png.rgb[0], 200);
  EXPECT_EQ(failure(R"({"cmd":"present_image_ring_get","frame":99,"path":"none.png"})"),
            "image not in presented-image ring");
  present_image_ring_reset_for_tests();
}

TEST_F(DebugCaptureCommands, TimelineWindowsTruncationAndTheCaptureMark) {
  gpu_timeline_reset_for_tests();
  for (int i = 0; i < 5000; ++i) {
    s_frame_count = uint64_t(i / 1000);
    gpu_timeline_note(GPU_TL_FILL, i, 0);
  }
  const JsonValue all = run(R"({"cmd":"gpu_timeline","from":0})");
  EXPECT_EQ(all.at("events").items.size(), 4096u);
  EXPECT_TRUE(all.at("truncated").flag);
  const JsonValue last = run(R"({"cmd":"gpu_timeline","from":3})");
  EXPECT_EQ(last.at("frames").items[1].number, 4) << "to defaults to the newest event's frame";
  EXPECT_FALSE(last.at("truncated").flag);
  ASSERT_EQ(last.at("events").items.size(), 2000u) << "frames 3 and 4";
  EXPECT_EQ(last.at("events").items[0].items[4].number, 3000);
  EXPECT_EQ(failure(R"({"cmd":"gpu_timeline","from":100})"), "to < from");

  s_frame_count = 40;
  const JsonValue first = run(R"({"cmd":"capture_mark","op":"mark"})");
  s_frame_count = 50;
  const JsonValue second = run(R"({"cmd":"capture_mark","op":"mark"})");
  EXPECT_EQ(first.at("mark_frame").number, second.at("mark_frame").number) << "one mark";
  EXPECT_EQ(second.at("frozen").number, 1);
  EXPECT_EQ(second.at("frame").number, 50);
  EXPECT_EQ(run(R"({"cmd":"capture_mark","op":"release"})").at("frozen").number, 0);
  gpu_timeline_reset_for_tests();
}

TEST_F(DebugCaptureCommands, PresentRingAndFingerprintWindows) {
  present_ring_clear();
  debug_frames_alloc_rings();  // the fingerprint ring as the server's start leaves it
  debug_server_capture_release();  // no capture mark holds the rings
  PresentRingWs ws;
  ws.frame = 12;
  ws.native_wide_extra = 96;
  present_ring_commit_with(2, 320, 240, 426, ws);
  const JsonValue ring = run("present_ring");
  ASSERT_EQ(ring.at("events").items.size(), 1u);
  const JsonValue &e = ring.at("events").items[0];
  ASSERT_EQ(e.items.size(), 14u);
  EXPECT_EQ(e.items[2].text, "wide");
  EXPECT_EQ(e.items[3].number, 320);
  EXPECT_EQ(e.items[10].number, 96);

  const JsonValue empty = run("frame_fingerprint");
  EXPECT_EQ(empty.at("total").number, 0);
  EXPECT_EQ(empty.at("available").number, 0);
  EXPECT_TRUE(empty.at("entries").items.empty());
  EXPECT_EQ(run(R"({"cmd":"frame_fingerprint","reset_on_load":1})").at("armed").number, 1);
  EXPECT_EQ(debug_server_note_savestate_loaded(), 1);

  debug_frames_alloc_rings();
  display(0x01, 0x260, 0xC60);  // 320 x 240
  gpu_get_vram_ptr()[5] = 0x7FFF;
  CPUState cpu{};
  debug_server_set_cpu(&cpu);
  for (int i = 0; i < 20; ++i) debug_server_record_frame();
  debug_server_set_cpu(nullptr);
  const JsonValue upto10 = run(R"({"cmd":"frame_fingerprint","frame_hi":10})");
  EXPECT_EQ(upto10.at("total").number, 20);
  ASSERT_EQ(upto10.at("entries").items.size(), 10u) << "frames 1 to 10: the number after each record";
  EXPECT_EQ(upto10.at("entries").items[0].at("frame").number, 1);
  EXPECT_EQ(upto10.at("entries").items[9].at("frame").number, 10);
  EXPECT_EQ(upto10.at("entries").items[0].at("pc").text, "0xcbf29ce484222325") << "the hashes start from the seed";
  EXPECT_EQ(run(R"({"cmd":"frame_fingerprint","frame_lo":15,"count":2})").at("entries").items.size(), 2u);

  // The frames recorded went into the display ring as well.
  const JsonValue held = run("display_ring_stats");
  EXPECT_EQ(held.at("valid").number, 20);
  EXPECT_EQ(held.at("newest_frame").number, 19);
  const JsonValue got = run(R"({"cmd":"display_ring_get","frame":19,"path":"f19.png"})");
  EXPECT_EQ(got.at("width").number, 320);
  EXPECT_EQ(got.at("depth24").number, 0);
  const Png png = load("f19.png");
  ASSERT_EQ(png.w, 320);
  EXPECT_GT(png.rgb[5 * 3], 200) << "the white pixel of the frame's VRAM copy";
  EXPECT_EQ(run(R"({"cmd":"display_ring_aux","frame":19,"path":"f19.raw"})").at("vram_words").number, 524288);
  EXPECT_EQ(fs::file_size("f19.raw"), 1048576u);
  EXPECT_EQ(failure(R"({"cmd":"display_ring_get","frame":1000,"path":"x.png"})"), "frame not in display ring");
}

}  // namespace
