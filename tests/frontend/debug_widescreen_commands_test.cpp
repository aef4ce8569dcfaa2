// The widescreen debug commands: each request line run as the server's poll
// runs it against the widescreen engine and the GTE of the linked program,
// in a scratch folder made the current one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_server.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "frontend/frontend_state.h"
#include "frontend/services/host_services.h"
#include "gpu/gpu.h"
#include "gpu/gpu_diag.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/sw/sw_raster.h"
#include "gte/gte.h"
#include "runtime/include/psx_memory.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/wide/gl_wide.h"
#include "tests/frontend/debug_command_fixture.h"

namespace debug_widescreen_commands_test {

namespace fs = std::filesystem;
using qvtest::JsonValue;

// Request lines are sent through the debug fixture's runner, and both the JSON answers and the
// engine's global variables are checked. GPU words, guest packets and renderer fields are written
// directly to create the state that a command should report. Several reports show counts latched
// at a present, so those tests draw, take the snapshot and only then read. The engine's settings
// outlive a test, so most tests put back what they changed, and the order of requests inside a
// test matters.
JsonValue run(const std::string &line) { return qvtest::debug_run(line); }
std::string failure(const std::string &line) { return qvtest::debug_failure(line); }

class DebugWidescreenCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qvtest::debug_install_machine(); }
  // The GPU is initialised anew for each test, and folder_, built with the fixture object, gives
  // each test its own current folder.
  void SetUp() override { gpu_init(); }
  qvtest::ScratchFolder folder_{"qv_debug_ws_"};
};

TEST_F(DebugWidescreenCommands, RequiredKeysSayWhatIsMissing) {
  // The rows cover absent keys, a key without its partner (num without den, start without end) and
  // values out of range. 160:90 is the same shape as 16:9 but is refused because its terms exceed
  // 99. The well-formed cone address fails only because no site is registered, which the cone test
  // ensures by clearing its own.
  struct Case {
    const char *line, *error;
  } cases[] = {
      {"ws_margin", "missing value (>=0 to force, -1 to clear)"},
      {R"({"cmd":"ws_margin","value":-2})", "missing value (>=0 to force, -1 to clear)"},
      {"ws_hud_mode", "missing tag_rects (0|1)"},
      {R"({"cmd":"ws_aspect","num":16})", "need num>0 den>0 (4 3 = squash off)"},
      {R"({"cmd":"display_aspect","num":3,"den":4})", "invalid display aspect (4:3 or wider, terms 1..99)"},
      {R"({"cmd":"display_aspect","num":160,"den":90})", "invalid display aspect (4:3 or wider, terms 1..99)"},
      {"ws_aspect_cone_site", "missing address"},
      {R"({"cmd":"ws_aspect_cone_site","address":"80012340"})", "aspect-cone site not configured"},
      {R"({"cmd":"ws_census","start":3})", "missing start/end (or action on|off)"},
      {R"({"cmd":"ws_census","start":0,"end":5,"out":"../up.csv"})",
       "path is outside the current folder: it names a parent folder"},
      {R"({"cmd":"ws_census","start":0,"end":5,"out":"nowhere/x.csv"})", "census dump: cannot open file"},
  };
  for (const Case &c : cases) EXPECT_EQ(failure(c.line), c.error) << c.line;
  // failure() returns just the error text, so the request is sent once more to read the separate
  // reason key.
  EXPECT_EQ(run(R"({"cmd":"ws_census","start":0,"end":5,"out":"nowhere/x.csv"})").at("reason").text,
            "a folder on the path does not exist");
}

TEST_F(DebugWidescreenCommands, SwitchesReportWhatIsInForce) {
  const JsonValue cleared = run(R"({"cmd":"ws_margin","value":-1})");
  EXPECT_EQ(cleared.at("override").number, -1);
  EXPECT_EQ(run(R"({"cmd":"ws_hud_mode","tag_rects":1})").at("tag_rects").number, 1);
  run(R"({"cmd":"ws_hud_mode","tag_rects":0})");
  EXPECT_EQ(run(R"({"cmd":"ws_aspect","num":4,"den":3})").at("num").number, 4);
  // With "adaptive" the adaptive service answers: 0:0 is its aspect without
  // an upper limit, 21:9 a limit; 3:4 it refuses.
  const int was_view = g_frontend.ws_adaptive_view, was_num = g_frontend.ws_adaptive_max_num,
            was_den = g_frontend.ws_adaptive_max_den;
  struct Adaptive {
    const char *line;
    bool ok;
    int max_num, max_den;
  } adaptive[] = {{R"({"cmd":"display_aspect","num":0,"den":0,"adaptive":1})", true, 0, 0},
                  {R"({"cmd":"display_aspect","num":21,"den":9,"adaptive":1})", true, 21, 9},
                  {R"({"cmd":"display_aspect","num":3,"den":4,"adaptive":1})", false, 21, 9}};
  // The order matters: the refused 3:4 must leave the 21:9 of the row before it in force, which is
  // why its expected limits are 21 and 9 and not its own terms.
  for (const Adaptive &a : adaptive) {
    const JsonValue v = run(a.line);
    EXPECT_EQ(v.at("ok").flag, a.ok) << a.line;
    if (a.ok) {
      EXPECT_EQ(v.at("adaptive").number, 1) << a.line;
    }
    EXPECT_EQ(g_frontend.ws_adaptive_view, 1) << a.line;
    EXPECT_EQ(g_frontend.ws_adaptive_max_num, a.max_num) << a.line;
    EXPECT_EQ(g_frontend.ws_adaptive_max_den, a.max_den) << a.line;
  }
  // The saved values go back through frontend_set rather than by writing to g_frontend.
  frontend_set(&FrontendState::ws_adaptive_view, was_view);
  frontend_set(&FrontendState::ws_adaptive_max_num, was_num);
  frontend_set(&FrontendState::ws_adaptive_max_den, was_den);

  // The value alone selects the mode: -5 is whole-row, -2 adaptive, 0 off and 12 widen-cols. The
  // second row sends no m and must report the -5 set just before it, so the rows cannot be
  // reordered freely.
  const int margin = g_ws_bd_margin;
  struct Case {
    const char *line, *mode;
    int margin;
  } margins[] = {{R"({"cmd":"ws_backdrop_margin","m":-5})", "whole-row", -5},
                 {R"({"cmd":"ws_backdrop_margin"})", "whole-row", -5},
                 {R"({"cmd":"ws_backdrop_margin","m":-2})", "adaptive", -2},
                 {R"({"cmd":"ws_backdrop_margin","m":0})", "off", 0},
                 {R"({"cmd":"ws_backdrop_margin","m":12})", "widen-cols", 12}};
  for (const Case &c : margins) {
    const JsonValue v = run(c.line);
    EXPECT_EQ(v.at("mode").text, c.mode) << c.line;
    EXPECT_EQ(v.at("margin").number, c.margin) << c.line;
  }
  g_ws_bd_margin = margin;

  const int on = g_ws_bd_stretch_on, phase = g_ws_bd_phase_mode;
  // Both switches are cleared first so that the values read after the request can only come from
  // the request.
  g_ws_bd_stretch_on = 0;
  g_ws_bd_phase_mode = 0;
  // Addresses and CLUTs are hexadecimal strings, with or without 0x. The answer gives them back in
  // lower case and padded, the address without its segment bits: 0x80010000 becomes 00010000.
  const JsonValue dbg = run(R"({"cmd":"ws_dbg_stretch","mode":0,"lo":"0x80010000","clut":"7FC0"})");
  EXPECT_EQ(dbg.at("on").number, 1) << "mode 0 still turns the stretch on";
  EXPECT_EQ(g_ws_bd_phase_mode, 1);
  EXPECT_EQ(dbg.at("lo").text, "00010000") << "masked to the physical address";
  EXPECT_EQ(dbg.at("clut").text, "7fc0");
  const JsonValue stretch = run(R"({"cmd":"ws_backdrop_stretch","pct":25})");
  EXPECT_EQ(stretch.at("pct").number, 25);
  EXPECT_EQ(stretch.at("dbg").at("bd_lo").text.size(), 8u);
  g_ws_bd_stretch_on = on;
  g_ws_bd_phase_mode = phase;

  // The debug mode is global to the process, so it is put back to -1 here, as the packet-counting
  // test also does at its end.
  g_dbg_mode = -1;

  // A request without keys switches the dome on at 16:9, so it has to be switched off explicitly
  // afterwards.
  const JsonValue dome = run("ws_dome");
  EXPECT_EQ(dome.at("on").number, 1);
  EXPECT_EQ(dome.at("num").number, 16);
  EXPECT_EQ(dome.at("den").number, 9);
  run(R"({"cmd":"ws_dome","on":0})");
  const JsonValue fresh = run("dravik_freshfix");
  // A bad count of -1 means that nothing was validated, which a count of 0 could not tell apart
  // from a validation that found nothing bad.
  EXPECT_EQ(fresh.at("validate_bad").number, -1) << "no validation ran";
  EXPECT_EQ(fresh.at("validate_total").number, 0);
}

// Drawing commands sent from packets in guest RAM: those inside the debug
// range with the CLUT asked for are counted, the tagged ones again; each
// present latches the counts since the one before, and the command reports
// the latched counts.
TEST_F(DebugWidescreenCommands, TheDebugMatchCountsTheLastPresentedFrame) {
  // The header is the guest address of the packet's link word; the command words start 4 bytes
  // after it.
  struct Packet {
    uint32_t header;
    uint16_t clut;
    uint8_t op;
    bool tag;
  };
  // Two of the five packets match, the first and the last, and only the first of them is tagged.
  // The other three each fail a single condition: CLUT, address range or texture.
  const Packet kPackets[] = {
      {0x80010000u, 0x7FC0, 0x65, true},   // in range, the CLUT, tagged
      {0x80010100u, 0x0001, 0x65, false},  // another CLUT
      {0x80020000u, 0x7FC0, 0x65, false},  // outside the range
      {0x80010200u, 0x7FC0, 0x20, false},  // untextured
      {0x80010300u, 0x7FC0, 0x65, false},  // in range, the CLUT
  };
  // Both forms are four words long. Opcode 0x20 is a flat triangle with three vertices and no
  // CLUT; 0x65 is a textured rectangle whose third word carries the CLUT in its upper half and
  // whose last word is the size, 8 x 8.
  auto words = [](const Packet &p) -> std::vector<uint32_t> {
    if (p.op == 0x20) return {0x20808080u, 0x00100010u, 0x00100020u, 0x00200010u};
    return {0x65808080u, 0x00100010u, uint32_t(p.clut) << 16, 0x00080008u};
  };
  gpu_ws_configure(16, 9, 0, 0, 1);
  s_frame_count = 50;
  for (const Packet &p : kPackets) {
    const std::vector<uint32_t> w = words(p);
    // The packets are in guest RAM before they are tagged, the first one's words at 0x80010004 to
    // 0x80010010.
    for (size_t i = 0; i < w.size(); ++i) psx_write_word(p.header + 4 + 4 * uint32_t(i), w[i]);
    if (p.tag) {
      EXPECT_NE(gpu_ws_tag_screen_prim(p.header, 0), 0u);
    }
  }
  const JsonValue armed =
      run(R"({"cmd":"ws_dbg_stretch","mode":0,"lo":"0x80010000","hi":"0x80010FFF","clut":"7FC0"})");
  EXPECT_EQ(armed.at("hi").text, "00010fff");
  psx_ws_dbg_gate_frame_snapshot();  // a present: the frame starts with no count
  // The list is drawn twice within one frame, so the counts must add up: 2 matching packets x 2 =
  // 4, and 1 tagged packet x 2 = 2.
  for (int repeat = 0; repeat < 2; ++repeat)
    for (const Packet &p : kPackets) {
      // The source address must be set before each packet's words, because the range test goes by
      // where a command came from; the words themselves do not say.
      gpu_set_gp0_source(p.header + 4);
      for (uint32_t w : words(p)) gpu_write_gp0(w);
    }
  const JsonValue before_present = run("ws_dbg_stretch");
  EXPECT_EQ(before_present.at("matched").number, 0) << "the frame is still being drawn";
  // The present latches the frame's counts and starts the next frame's.
  EXPECT_EQ(psx_ws_dbg_gate_frame_snapshot(), 2);
  const JsonValue presented = run("ws_dbg_stretch");
  EXPECT_EQ(presented.at("matched").number, 4);
  EXPECT_EQ(presented.at("matched_tagged").number, 2);
  EXPECT_EQ(run("ws_dbg_stretch").at("matched").number, 4) << "the command only reads the latched counts";
  // A second snapshot with no drawing in between replaces the latched counts with zeros, so the
  // figures describe one frame and are not a running total.
  EXPECT_EQ(psx_ws_dbg_gate_frame_snapshot(), 0) << "nothing was drawn since the last snapshot";
  EXPECT_EQ(run("ws_dbg_stretch").at("matched").number, 0);
  g_dbg_mode = -1;
  gpu_ws_configure(4, 3, 0, 0, 0);
}

// The engine's backdrop detector as gpu_state reports it, and the backdrop
// stretch figures as ws_backdrop_stretch reports them: those the last
// present latched, whatever the frame being drawn has done since.
TEST_F(DebugWidescreenCommands, BackdropDetectorAndStretchReportWhatTheLastPresentLatched) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_full_2d(1);
  gpu_ws_set_nw_backdrop(1);
  // The frame number is fixed at 80 so that eval_frame and last_short can be checked exactly.
  s_frame_count = 80;
  // A 320 x 240 display at VRAM 0, 0 and a drawing area over it.
  for (uint32_t w : {0x08000001u, 0x06000000u | 0x260u | 0xC60u << 12, 0x07000000u | 16u | 256u << 10, 0x05000000u,
                     0x03000000u})
    gpu_write_gp1(w);
  // The drawing area runs from 0, 0 to 319, 239 inclusive, with a drawing offset of 0, so the
  // coordinates below are VRAM coordinates.
  for (uint32_t w : {0xE3000000u, 0xE4000000u | 319u | 239u << 10, 0xE5000000u}) gpu_write_gp0(w);
  // The frame's run of 16 x 16 sprites over x 0..320, closed by a shaded
  // full-screen quad.
  for (uint32_t y = 0; y < 240; y += 16)
    for (uint32_t x = 0; x < 320; x += 16)
      for (uint32_t w : {0x7C808080u, y << 16 | x, 0u}) gpu_write_gp0(w);
  gpu_set_gp0_source(0x80034560u);
  // Colours and vertices alternate in a shaded quad: four pairs, with corners at 0, 0, then 320,
  // 0, then 0, 240 and 320, 240.
  for (uint32_t w : {0x380000FFu, 0u, 0xFFu, 320u, 0xFFu, 240u << 16, 0xFFu, 320u | 240u << 16}) gpu_write_gp0(w);

  const JsonValue bd = run("gpu_state").at("ws").at("backdrop");
  EXPECT_EQ(bd.at("eval_frame").number, 80);
  EXPECT_EQ(bd.at("rects").number, 20 * 15);
  ASSERT_EQ(bd.at("x").items.size(), 2u);
  EXPECT_EQ(bd.at("x").items[0].number, 0);
  EXPECT_EQ(bd.at("x").items[1].number, 320);
  // A 16:9 picture is wider than 320 pixels, so a run that covers exactly 0 to 320 reaches into
  // neither side margin.
  EXPECT_EQ(bd.at("short").number, 3) << "short of both margins";
  EXPECT_EQ(bd.at("last_short").number, 80);
  // These two counters are checked only from below, as they may already hold evaluations from
  // earlier drawing.
  EXPECT_GE(bd.at("evaluations").number, 1);
  EXPECT_GE(bd.at("short_frames").number, 1);
  EXPECT_EQ(bd.at("veto").number, 0) << "full 2D decides before the detector";

  // The renderer's gate of a frame, latched by its present; then the next
  // frame is drawn on a narrower target with a debug match range set.
  gl_wide.bdg_applied = 3;
  gl_wide.bdg_prims = 7;
  gl_wide.cur = 5;
  gl_wide.cur_base = 64;
  gl_wide.w = 426;
  gl_wide.off = 53;
  // This call latches the values set above. Everything written to gl_wide after it belongs to the
  // next frame and must not show in the report.
  gl_perf_present_enter();
  gl_wide.bdg_applied = 100;
  gl_wide.cur = 0;
  gl_wide.cur_base = 0;
  gl_wide.w = 320;
  gl_wide.off = 0;
  // The backdrop range is set after the latch and is still expected in the answer, so bd_lo and
  // bd_hi are reported as they stand at the request. The debug range set below is not expected:
  // src_lo and src_hi keep the empty range, ffffffff to 00000000.
  g_ws_backdrop_lo = 0x80100000u;
  g_ws_backdrop_hi = 0x80100400u;
  g_dbg_lo = 0x11u;
  g_dbg_hi = 0x22u;
  const JsonValue dbg = run("ws_backdrop_stretch").at("dbg");
  // A row with text is compared as a string and one without as a number. The wide_cur row expects
  // 1 although cur was 5, so the report gives it as a flag, not as the value.
  struct Row {
    const char *key;
    double number;
    const char *text;
  };
  const Row kLatched[] = {
      {"applied", 3, nullptr},     {"prims", 7, nullptr},          {"wide_cur", 1, nullptr},
      {"base", 64, nullptr},       {"wide_w", 426, nullptr},       {"off", 53, nullptr},
      {"bd_lo", 0, "80100000"},    {"bd_hi", 0, "80100400"},       {"src_lo", 0, "ffffffff"},
      {"src_hi", 0, "00000000"},
  };
  for (const Row &r : kLatched) {
    if (r.text) {
      EXPECT_EQ(dbg.at(r.key).text, r.text) << r.key;
    } else {
      EXPECT_EQ(dbg.at(r.key).number, r.number) << r.key;
    }
  }
  EXPECT_EQ(run("ws_dbg_stretch").at("applied").number, 3) << "the stretches of the frame last presented";
  gl_wide.bdg_applied = 0;
  gl_wide.bdg_prims = 0;
  // Latching once more after clearing the counts replaces the 3 and 7, so that a later request
  // does not report them.
  gl_perf_present_enter();
  g_ws_backdrop_lo = g_ws_backdrop_hi = 0;
  g_dbg_lo = g_dbg_hi = 0;
  gpu_ws_set_nw_backdrop(0);
  gpu_ws_set_full_2d(0);
  gpu_ws_configure(4, 3, 0, 0, 0);
}

TEST_F(DebugWidescreenCommands, TheFarDepthStatisticsCoverTheIntervalSinceTheLastCall) {
  const JsonValue first = run(R"({"cmd":"ws_far_threshold","t":3000})");
  EXPECT_EQ(first.at("threshold").number, 3000);
  // No guest geometry runs between the two calls, so the second interval is empty; its minimum
  // reads 0 and not some large starting value.
  const JsonValue second = run("ws_far_threshold");
  EXPECT_EQ(second.at("threshold").number, 3000) << "without t only reports";
  EXPECT_EQ(second.at("sz_n").number, 0);
  EXPECT_EQ(second.at("sz_min").number, 0);
}

TEST_F(DebugWidescreenCommands, AspectConeSitesAreFoundInAnySegment) {
  const uint32_t site = 0x80060000u, word = 0x0085102Au, threshold = 724, obj = 4, x = 5, z = 6, y = 7, guard = 0;
  // One site is registered, so just the first entry of each of these arrays holds values.
  const uint32_t counts[3] = {0x80070010u, 0, 0}, caps[3] = {32, 0, 0}, masks[3] = {8, 0, 0};
  gpu_ws_set_aspect_cone(&site, &word, &threshold, &obj, &x, &z, &y, &guard, 1, 0x80070000u, 8, 20, 2, counts, caps,
                         masks);
  // The three spellings differ in segment bits and in the 0x prefix but name the same physical
  // address, 0x00060000. The answer uses the registered form each time, and the call count is 0
  // because no guest code ran through the site.
  for (const char *address : {"0x80060000", "A0060000", "00060000"}) {
    const JsonValue v = run(std::string(R"({"cmd":"ws_aspect_cone_site","address":")") + address + "\"}");
    EXPECT_EQ(v.at("address").text, "0x80060000") << address;
    EXPECT_EQ(v.at("calls").number, 0) << address;
  }
  // Registering zero sites removes the one above, so the "not configured" case of the first test
  // holds in whichever order the tests run.
  gpu_ws_set_aspect_cone(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0,
                         nullptr, nullptr, nullptr);
}

TEST_F(DebugWidescreenCommands, CensusProbeAndTheEngineLists) {
  // The start of -4 comes without an end, so this request would fail if the action were not
  // considered first.
  const JsonValue on = run(R"({"cmd":"ws_census","action":"on","start":-4})");
  EXPECT_EQ(on.at("on").number, 1) << "the action wins over start and end";
  const JsonValue off = run(R"({"cmd":"ws_census","action":"off"})");
  EXPECT_EQ(off.at("on").number, 0);
  // Frames no drawing has reached yet: the census holds no row of them.
  const uint64_t ahead = s_frame_count + 1000000;
  // The frame numbers lie a million ahead, so they are spliced into the request as text. An empty
  // range still succeeds and answers with its path and 0 rows.
  const JsonValue dump = run(R"({"cmd":"ws_census","start":)" + std::to_string(ahead) + R"(,"end":)" +
                             std::to_string(ahead + 10) + R"(,"out":"census.csv"})");
  EXPECT_EQ(dump.at("path").text, "census.csv");
  EXPECT_EQ(dump.at("rows").number, 0);
  gpu_ws_census_set(0);

  // Nothing is drawn or run between arming the probe and reading it, so its list of functions is
  // empty. It is switched off again below.
  const JsonValue probe = run(R"({"cmd":"ws_dome_probe","on":1,"thr":900})");
  EXPECT_EQ(probe.at("n").number, 0);
  EXPECT_TRUE(probe.at("funcs").items.empty());
  run(R"({"cmd":"ws_dome_probe","on":0})");

  const JsonValue ring = run("ws_backdrop_ring");
  // Only the kind of these values is checked, since what the ring, the groups and the tag counters
  // hold depends on the tests that ran before.
  EXPECT_EQ(ring.at("seq").kind, JsonValue::Number);
  EXPECT_EQ(ring.at("ents").kind, JsonValue::Array);
  const JsonValue groups = run("ws_ui_groups");
  EXPECT_EQ(groups.at("join_gap").number, 24);
  EXPECT_EQ(groups.at("items").kind, JsonValue::Array);
  EXPECT_EQ(run("ws_tag_stats").at("hud").at("tag_calls").kind, JsonValue::Number);
  const JsonValue nw = run(R"({"cmd":"ws_nw","projection_correction":1})");
  EXPECT_EQ(nw.at("projection_correction").number, 1);
  // The correction is switched off again so that the setting does not carry over into later tests.
  run(R"({"cmd":"ws_nw","projection_correction":0})");
}

}  // namespace
