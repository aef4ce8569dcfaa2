// tests/frontend/menu/host_overlay_test.cpp — the host overlay services: the
// pause stack and its refusal probe, the draw hooks replaced while a
// presenting thread draws (also from inside their own draw), the input sink
// and UI capture, the video change masks, and the quoting of a Windows
// command line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "frontend/menu/host_overlay.h"
#include "frontend/menu/relaunch.h"
#include "frontend/quality/video_changes.h"

namespace host_overlay_test {

using namespace std::chrono_literals;

std::string g_refused_reason;
// Refuses exactly the reason named in g_refused_reason. A null reason is let through, which the
// second step of the table relies on.
int refuse_netplay(const char *reason) { return reason && std::strcmp(reason, g_refused_reason.c_str()) == 0; }

TEST(HostPause, TheStackHoldsEightNamedRequests) {
  while (psx_host_pause_depth() > 0) psx_host_pause_pop();
  g_refused_reason = "netplay";
  psx_host_pause_set_refuse_probe(refuse_netplay);
  struct Step {
    const char *what;
    bool push;  // else pop
    const char *reason;
    int result;  // of a push
    int depth;
    const char *top;  // null: none held
  };
  // The steps build on each other: every row starts from the depth the row before it left. For a
  // pop, result is not looked at.
  const Step kSteps[] = {
      {"an empty stack has no reason", false, nullptr, 0, 0, nullptr},
      {"a null reason is stored as host", true, nullptr, 1, 1, "host"},
      {"the probe refuses what it is asked about", true, "netplay", 0, 1, "host"},
      {"other reasons pass the probe", true, "overlay", 1, 2, "overlay"},
      {"3", true, "r3", 1, 3, "r3"},
      {"4", true, "r4", 1, 4, "r4"},
      {"5", true, "r5", 1, 5, "r5"},
      {"6", true, "r6", 1, 6, "r6"},
      {"7", true, "r7", 1, 7, "r7"},
      {"the eighth", true, "r8", 1, 8, "r8"},
      {"a ninth is refused and nothing is stored", true, "r9", 0, 8, "r8"},
      {"pop removes the top", false, nullptr, 0, 7, "r7"},
  };
  for (const Step &s : kSteps) {
    SCOPED_TRACE(s.what);
    if (s.push)
      EXPECT_EQ(psx_host_pause_push(s.reason), s.result);
    else
      psx_host_pause_pop();
    EXPECT_EQ(psx_host_pause_depth(), s.depth);
    if (s.top)
      EXPECT_STREQ(psx_host_pause_reason(), s.top);
    else
      EXPECT_EQ(psx_host_pause_reason(), nullptr);
  }
  // Seven requests are still held here, so there is room for one more and only the probe could
  // have refused "netplay".
  psx_host_pause_set_refuse_probe(nullptr);
  EXPECT_EQ(psx_host_pause_push("netplay"), 1) << "without a probe nothing is refused";
  while (psx_host_pause_depth() > 0) psx_host_pause_pop();
  psx_host_pause_pop();
  EXPECT_EQ(psx_host_pause_depth(), 0) << "popping an empty stack does nothing";
}

// Each hook records which one drew; the self-replacing one swaps in the
// next from inside its own draw.
struct HookLog {
  // Atomic, because the hooks run on a presenting thread while the test thread reads the counts.
  std::atomic<int> a{0}, b{0};
  std::atomic<bool> replace_inside{false};
};
HookLog g_log;

void hook_b(int, int, void *ctx) { static_cast<HookLog *>(ctx)->b.fetch_add(1); }
// Checks its size against 640 x 480, so it can only be installed where the test draws at that
// size.
void hook_a(int w, int h, void *ctx) {
  auto *log = static_cast<HookLog *>(ctx);
  log->a.fetch_add(1);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // exchange clears the flag as it reads it, so the swap happens in one draw only.
  if (log->replace_inside.exchange(false)) psx_host_overlay_set_draw_cb(hook_b, ctx);
}

// Runs f on a thread and fails (instead of hanging) when it does not finish.
template <typename F>
bool finishes(F f, std::chrono::seconds limit = 10s) {
  // std::launch::async makes the call run on its own thread. A deferred call would not start by
  // itself, and wait_for would not report it as ready.
  auto done = std::async(std::launch::async, f);
  return done.wait_for(limit) == std::future_status::ready;
}

TEST(HostOverlayHook, AHookThatReplacesItselfDuringItsDrawDoesNotDeadlock) {
  // g_log is shared by several tests, so the counts start from 0 here.
  g_log.a = g_log.b = 0;
  psx_host_overlay_set_draw_cb(hook_a, &g_log);
  EXPECT_EQ(psx_host_overlay_has_draw(), 1);
  g_log.replace_inside = true;
  // The presenting thread draws; the first draw replaces the hook.
  ASSERT_TRUE(finishes([] {
    // Draw 1 runs hook_a, which installs hook_b; the other 49 draws run hook_b. The counts 1 and
    // 49 show that the new hook takes over from the very next draw.
    for (int i = 0; i < 50; ++i) psx_host_overlay_draw(640, 480);
  })) << "the draw that replaced its own hook waited for itself";
  EXPECT_EQ(g_log.a.load(), 1);
  EXPECT_EQ(g_log.b.load(), 49);
  // A width of 0 or a negative height must not reach the hook, so the count stays at 49.
  psx_host_overlay_draw(0, 480);
  psx_host_overlay_draw(640, -1);
  EXPECT_EQ(g_log.b.load(), 49) << "nothing below 1 x 1";
  psx_host_overlay_set_draw_cb(nullptr, nullptr);
  EXPECT_EQ(psx_host_overlay_has_draw(), 0);
  psx_host_overlay_draw(640, 480);
  EXPECT_EQ(g_log.b.load(), 49);
}

// A slow draw on the presenting thread holds a replacement on the main
// thread until it ends; afterwards the old hook never runs again.
struct Gate {
  // entered tells the test that the draw is under way, and release lets it end.
  std::atomic<bool> entered{false}, release{false};
  std::atomic<int> calls{0};
};
// Counts the call before it sets entered, so a thread that has seen entered also sees the call
// counted. It then stays inside the draw until the test sets release.
void slow_hook(int, int, void *ctx) {
  auto *g = static_cast<Gate *>(ctx);
  g->calls.fetch_add(1);
  g->entered = true;
  while (!g->release) std::this_thread::sleep_for(1ms);
}

TEST(HostOverlayHook, AReplacementWaitsForTheDrawInFlight) {
  // A local that the hook reaches through a pointer. Both threads must be joined and the hook
  // replaced before the test returns.
  Gate gate;
  psx_host_overlay_set_draw_cb(slow_hook, &gate);
  std::thread presenter([] { psx_host_overlay_draw(320, 240); });
  while (!gate.entered) std::this_thread::sleep_for(1ms);
  // Set after the replacing call has returned, so it stays false for as long as that call waits.
  std::atomic<bool> replaced{false};
  std::thread replacer([&] {
    psx_host_overlay_set_draw_cb(hook_b, &g_log);
    replaced = true;
  });
  // Gives the replacer time to enter its call. If the thread starts late the flag is still false,
  // so a slow machine cannot make this check fail.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(replaced.load()) << "returned while the old hook still drew";
  // Must come before the joins: the presenter sits in slow_hook until release is set, and the
  // replacer waits for the presenter.
  gate.release = true;
  presenter.join();
  replacer.join();
  EXPECT_TRUE(replaced.load());
  psx_host_overlay_draw(320, 240);
  // The draw just made went to hook_b. A count of 1 means slow_hook ran for the presenter alone.
  EXPECT_EQ(gate.calls.load(), 1) << "the old hook is gone";
  psx_host_overlay_set_draw_cb(nullptr, nullptr);
}

// One hook drawn on two threads: on one it holds its draw until released;
// on the other it replaces itself. The replacing draw returns without
// waiting for the other thread's draw, which goes on with the record it
// loaded and ends normally once released.
struct TwoDraws {
  Gate gate;
  // The default id stands for no thread, so until the replacing thread stores its own id any draw
  // takes the holding branch.
  std::atomic<std::thread::id> replacer{};
};
// One hook with two roles, chosen by the thread it runs on, so that both draws go through the same
// installed record.
void hold_or_replace(int w, int h, void *ctx) {
  auto *t = static_cast<TwoDraws *>(ctx);
  if (std::this_thread::get_id() == t->replacer.load()) psx_host_overlay_set_draw_cb(hook_b, &g_log);
  else slow_hook(w, h, &t->gate);
}

TEST(HostOverlayHook, AHookReplacedFromItsDrawDoesNotWaitForAnotherThreadsDraw) {
  g_log.a = g_log.b = 0;
  TwoDraws two;
  psx_host_overlay_set_draw_cb(hold_or_replace, &two);
  std::thread holder([] { psx_host_overlay_draw(320, 240); });
  while (!two.gate.entered) std::this_thread::sleep_for(1ms);
  std::atomic<bool> returned{false};
  std::thread replacer([&] {
    // Stored before the draw, because the hook compares the running thread with it.
    two.replacer = std::this_thread::get_id();
    psx_host_overlay_draw(320, 240);
    returned = true;
  });
  // Polls for up to 200 * 10 ms, about two seconds, so a draw that waits is reported while the
  // other thread is still being held.
  for (int i = 0; i < 200 && !returned; ++i) std::this_thread::sleep_for(10ms);
  // EXPECT and not ASSERT: leaving the test here would destroy two unjoined std::thread objects,
  // which ends the program. Going on to release the gate lets both threads finish even after a
  // failure.
  EXPECT_TRUE(returned.load()) << "the draw that replaced its hook waited for the other thread's draw";
  two.gate.release = true;
  holder.join();
  replacer.join();
  psx_host_overlay_draw(320, 240);
  // The draw that installed hook_b did not run it as well, so the one draw made after the joins
  // brings the count to 1.
  EXPECT_EQ(g_log.b.load(), 1) << "the replacement draws";
  EXPECT_EQ(two.gate.calls.load(), 1);
  psx_host_overlay_set_draw_cb(nullptr, nullptr);
}

// The HUD counterpart of hook_a. It does not check the size, as the test draws it at 640 x 480 and
// at 64 x 64.
void hud_self(int, int, void *ctx) {
  auto *log = static_cast<HookLog *>(ctx);
  log->a.fetch_add(1);
  if (log->replace_inside.exchange(false)) psx_host_set_hud_draw_cb(hook_b, ctx);
}

TEST(HostHudHook, ReplacedFromItsOwnDrawAndWhilePresenting) {
  g_log.a = g_log.b = 0;
  g_log.replace_inside = true;
  psx_host_set_hud_draw_cb(hud_self, &g_log);
  ASSERT_TRUE(finishes([] { psx_host_hud_draw(640, 480); })) << "the HUD draw waited for itself";
  // The first draw ran hud_self, which installed hook_b. This second draw runs hook_b, so each has
  // counted one.
  psx_host_hud_draw(640, 480);
  EXPECT_EQ(g_log.a.load(), 1);
  EXPECT_EQ(g_log.b.load(), 1);

  // Replacements on one thread while another presents: every draw runs one
  // installed hook, and the last installed one is what draws afterwards.
  std::atomic<bool> stop{false};
  std::thread presenter([&] {
    while (!stop) {
      psx_host_hud_draw(64, 64);
      std::this_thread::sleep_for(20us);
    }
  });
  ASSERT_TRUE(finishes([] {
    // Odd rounds install hud_self and even ones hook_b; the last round is 199, so hud_self stays.
    // Its replace_inside flag was cleared by the first draw, so it no longer swaps itself out.
    for (int i = 0; i < 200; ++i) psx_host_set_hud_draw_cb((i & 1) ? hud_self : hook_b, &g_log);
  }));
  stop = true;
  presenter.join();
  // Read after the presenter has been joined. How many draws it made varies between runs, but from
  // here on one draw adds exactly one.
  const int before = g_log.a.load();
  psx_host_hud_draw(64, 64);
  EXPECT_EQ(g_log.a.load(), before + 1) << "hud_self was installed last";
  psx_host_set_hud_draw_cb(nullptr, nullptr);
}

int g_sink_seen = 0;
// Answers 7 for a key press, neither 0 nor 1, to show that dispatch turns the sink's answer into a
// plain 1.
int sink_keys(const SDL_Event *ev, void *ctx) {
  ++g_sink_seen;
  EXPECT_EQ(ctx, &g_sink_seen);
  return ev->type == SDL_KEYDOWN ? 7 : 0;
}

TEST(HostInputSink, TheSinkDecidesWhichEventsTheGameLoses) {
  SDL_Event key{}, motion{};
  key.type = SDL_KEYDOWN;
  motion.type = SDL_MOUSEMOTION;
  EXPECT_EQ(psx_host_input_sink_dispatch(&key), 0) << "no sink";
  psx_host_set_input_sink(sink_keys, &g_sink_seen);
  EXPECT_EQ(psx_host_input_sink_dispatch(&key), 1) << "any non-zero answer is 1";
  EXPECT_EQ(psx_host_input_sink_dispatch(&motion), 0);
  EXPECT_EQ(psx_host_input_sink_dispatch(nullptr), 0);
  // The sink saw the key and the motion event. The null event did not reach it, which matters
  // because sink_keys reads ev->type without a check.
  EXPECT_EQ(g_sink_seen, 2);
  psx_host_set_input_sink(nullptr, nullptr);
  EXPECT_EQ(psx_host_input_sink_dispatch(&key), 0);

  // As with the sink, any non-zero value is reported back as 1.
  psx_host_set_ui_capture(5);
  EXPECT_EQ(psx_host_ui_capture_active(), 1);
  psx_host_set_ui_capture(0);
  EXPECT_EQ(psx_host_ui_capture_active(), 0);
}

TEST(HostVideoChanges, MasksSayWhatAChangeNeeds) {
  // The fields that the rows change from a non-zero value get one here, so each row is a real
  // difference: scanline strength goes from 40 to 60, supersampling from 1000 to 2000.
  PsxHostVideoSettings base{};
  base.renderer = 1;
  base.internal_resolution = 720;
  base.internal_scale = 2;
  base.supersampling = 1000;
  base.scanline_strength = 40;
  struct Case {
    const char *what;
    void (*change)(PsxHostVideoSettings &);
    // The expected masks. backend_fixed_scale belongs to the backend call with a last argument of
    // 0; with 1 that call must agree with the plain restart mask.
    int live, restart, backend_fixed_scale;
  };
  // Internal resolution and supersampling are the rows where the backend matters: they count as
  // live changes, yet need kVideoRestartScale when the backend argument is 0. Window scale and the
  // renderer need a restart with either argument.
  const Case kCases[] = {
      {"nothing", [](PsxHostVideoSettings &) {}, 0, 0, 0},
      {"fullscreen", [](PsxHostVideoSettings &v) { v.fullscreen = 2; }, kVideoLiveFullscreen, 0, 0},
      {"texture filter", [](PsxHostVideoSettings &v) { v.texture_filter = 3; }, kVideoLiveTextureFilter, 0, 0},
      {"FMV filter", [](PsxHostVideoSettings &v) { v.fmv_filter = 2; }, kVideoLiveFmvFilter, 0, 0},
      {"scanline strength", [](PsxHostVideoSettings &v) { v.scanline_strength = 60; }, kVideoLiveScanlines, 0, 0},
      {"scanlines on", [](PsxHostVideoSettings &v) { v.scanlines = 1; }, kVideoLiveScanlines, 0, 0},
      {"present-linear", [](PsxHostVideoSettings &v) { v.antialiasing = 1; }, kVideoLiveAntialiasing, 0, 0},
      {"dynamic resolution", [](PsxHostVideoSettings &v) { v.dynamic_resolution = 1; },
       kVideoLiveDynamicResolution, 0, 0},
      {"frame generation", [](PsxHostVideoSettings &v) { v.frame_generation = 1; }, kVideoLiveFrameGeneration, 0,
       0},
      {"internal resolution", [](PsxHostVideoSettings &v) { v.internal_resolution = 1080; }, kVideoLiveResolution, 0,
       kVideoRestartScale},
      {"supersampling", [](PsxHostVideoSettings &v) { v.supersampling = 2000; }, kVideoLiveResolution, 0,
       kVideoRestartScale},
      {"renderer", [](PsxHostVideoSettings &v) { v.renderer = 2; }, 0, kVideoRestartRenderer, kVideoRestartRenderer},
      {"window scale", [](PsxHostVideoSettings &v) { v.internal_scale = 3; }, 0, kVideoRestartScale,
       kVideoRestartScale},
      {"render thread", [](PsxHostVideoSettings &v) { v.render_thread = 1; }, 0, kVideoRestartThreads,
       kVideoRestartThreads},
      {"present thread", [](PsxHostVideoSettings &v) { v.present_thread = 1; }, 0, kVideoRestartThreads,
       kVideoRestartThreads},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    PsxHostVideoSettings next = base;
    c.change(next);
    // Whole masks are compared, so an extra bit fails the row just as a missing one does.
    EXPECT_EQ(psx_host_video_live_changes(&base, &next), c.live);
    EXPECT_EQ(psx_host_video_restart_bits(&base, &next), c.restart);
    EXPECT_EQ(psx_host_video_restart_bits_backend(&base, &next, 0), c.backend_fixed_scale);
    EXPECT_EQ(psx_host_video_restart_bits_backend(&base, &next, 1), c.restart);
  }
  // With either record null there is nothing to compare, and the answer is 0.
  EXPECT_EQ(psx_host_video_live_changes(nullptr, &base), 0);
  EXPECT_EQ(psx_host_video_restart_bits(&base, nullptr), 0);
  EXPECT_EQ(psx_host_video_restart_bits_backend(nullptr, &base, 0), 0);
}

TEST(WinCommandLine, QuotingRoundTripsThroughTheWindowsRules) {
  struct Case {
    const char *arg;
    const char *quoted;
  };
  // Quotes are added for an empty or null argument and for one holding a space, tab, vertical tab
  // or quote; backslashes alone need none. Backslashes in front of a quote are doubled, including
  // those before the closing quote, or the last one would escape it. Two backslashes before an
  // inner quote become 2 * 2 + 1 = 5, the fifth escaping the quote.
  const Case kCases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {nullptr, "\"\""},
      {"two words", "\"two words\""},
      {"a\"b", "\"a\\\"b\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"C:\\dir\\file", "C:\\dir\\file"},
      {"a\\\\\"b c", "\"a\\\\\\\\\\\"b c\""},  // two backslashes before a quote: five and the quote
      {"tab\there", "\"tab\there\""},
      {"v\vt", "\"v\vt\""},
      {"back\\slash in", "\"back\\slash in\""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.quoted);
    // With no buffer the call only measures, and the length leaves out the terminator; hence n + 1
    // bytes below.
    const size_t n = psx_win_cmdline_quote(c.arg, nullptr, 0);
    EXPECT_EQ(n, std::strlen(c.quoted));
    // Filled with x, so the text comparison passes only if the function writes the terminator
    // itself.
    std::vector<char> buf(n + 1, 'x');
    EXPECT_EQ(psx_win_cmdline_quote(c.arg, buf.data(), buf.size()), n);
    EXPECT_STREQ(buf.data(), c.quoted);
  }
  char small[4] = {'x', 'x', 'x', 'x'};
  // The return value is the full length even when the text is cut, so a result not smaller than
  // the buffer size means truncation.
  EXPECT_EQ(psx_win_cmdline_quote("0123456789", small, sizeof small), 10u);
  EXPECT_STREQ(small, "012") << "three characters and the terminator";

  const char *const args[] = {"quorvalen-game", "C:\\My Games\\", "", "-x"};
  char *joined = psx_win_cmdline_join(4, args);
  ASSERT_NE(joined, nullptr);
  // The empty argument stays as a quoted pair, so the receiving program still counts four
  // arguments.
  EXPECT_STREQ(joined, "quorvalen-game \"C:\\My Games\\\\\" \"\" -x");
  // The joined text is allocated for the caller, who releases it with free.
  std::free(joined);
  joined = psx_win_cmdline_join(0, nullptr);
  // No arguments still give an allocated empty string, so null is not the answer for an empty
  // list.
  ASSERT_NE(joined, nullptr);
  EXPECT_STREQ(joined, "");
  std::free(joined);
}

}  // namespace
