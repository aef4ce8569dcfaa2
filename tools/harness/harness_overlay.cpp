// tools/harness/harness_overlay.cpp — see harness_overlay.h.
#include "tools/harness/harness_overlay.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "diag/log.h"
#include "dyncode/capture/overlay_capture.h"
#include "dyncode/compiler/autocompile.h"
#include "dyncode/compiler/code_provider.h"
#include "dyncode/dyncode_diag.h"
#include "dyncode/loader/overlay_loader.h"
#include "platform/runtime_paths.h"
#include "runtime/include/psx_dispatch_layout.h"

namespace qv::harness {

namespace {

namespace fs = std::filesystem;

// Drives capture, compiling and loading of run-time code for a harness run, with s as the state
// its three entry points share. harness_overlay_start sets everything up and switches s.on on at
// its end, harness_overlay_frame ticks the capture and polls the code provider, and
// harness_overlay_finish shuts the work down, writes the captures and logs the counters. While
// s.on is false the last two return at once, so callers need not check whether the feature is in
// use.
constexpr char kGameId[] = "HARNESS";

struct OverlayRun {
  bool on = false, wait = false;
};
OverlayRun s;

std::string quote(const std::string &arg) {
  // Single quotes for a POSIX shell. A quote inside closes the string, adds an escaped quote and
  // opens it again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (const char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void wait_a_moment() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

}  // namespace

bool harness_overlay_start(const HarnessOptions &options, const char *argv0, std::string &error) {
  if (options.overlay_dir.empty()) return true;
  const fs::path dir = fs::absolute(options.overlay_dir), cache = dir / "cache";
  std::error_code ec;
  // Creates the outer folder as well as the cache in it; folders that already exist are no error.
  fs::create_directories(cache, ec);
  if (ec) {
    error = "cannot create the run-time code folder " + cache.string() + ": " + ec.message();
    return false;
  }
  const fs::path capture = dir / "overlay_captures.json";
  if (!overlay_capture_set_path(capture.c_str())) {
    error = "the capture path " + capture.string() + " is too long";
    return false;
  }
  overlay_capture_set_enabled(1);
  overlay_capture_configure_history(0, nullptr, kGameId);
  overlay_loader_init(cache.c_str(), kGameId, 0);
  for (int i = 0; i < overlay_loader_sweep_refusal_count(); ++i)
    psx_log_out("psx-harness: overlay cache: %s\n", overlay_loader_sweep_refusal(i));
  const fs::path tool = exe_dir_from_argv(argv0) / "overlay_toolchain";
  const int tier = overlay_backend_resolve(nullptr, autocompile_toolchain_available());
  // Paths are quoted because they may hold blanks. The cache folder and game id are the ones
  // overlay_loader_init received above, so change them together.
  std::string command = quote((tool / "compile_overlays").string()) + " --captures " + quote(capture.string()) +
                        " --recompiler " + quote((tool / "psx-translate").string()) + " --runtime-include " +
                        quote((tool / "include").string()) + " --out-dir " + quote(cache.string()) +
                        " --game-id " + kGameId + " --config-hash 00000000" +
                        // Continuation dispatch enters a shard at any instruction.
                        (g_psx_cps_mode ? " --cps" : "") + " --compiler " + overlay_backend_name(tier);
  if (tier == OVERLAY_TIER_TCC) command += " --tcc " + quote((tool / "tcc" / "tcc").string());
  autocompile_set_cache_paths(cache.c_str(), capture.c_str());
  autocompile_configure(command.c_str(), dir.c_str());
  overlay_autocapture_set_enabled(1);
  code_provider_init(nullptr, autocompile_toolchain_available());
  // Set only after the setup is through, so the error returns above leave the frame and finish
  // calls inactive.
  s.on = true;
  s.wait = options.overlay_wait;
  return true;
}

void harness_overlay_frame() {
  if (!s.on) return;
  overlay_autocapture_tick();
  // Waiting: the capture writer finishes and its compile request goes out
  // within this frame.
  for (int writer = 0; s.wait;) {
    // Asked anew each round: 0 ends the wait, 2 is answered with another tick, and any other value
    // sleeps 10 ms first.
    overlay_autocapture_get_gates(nullptr, &writer, nullptr, nullptr, nullptr, nullptr);
    if (writer == 0) break;
    if (writer == 2) overlay_autocapture_tick();
    else wait_a_moment();
  }
  const CodeProvider *p = code_provider_active();
  p->poll_main();
  // Polling after each sleep picks up work that finished meanwhile within this same call. Without
  // the wait option, the single poll above is all a frame does.
  while (s.wait && p->busy()) {
    wait_a_moment();
    p->poll_main();
  }
}

void harness_overlay_finish() {
  if (!s.on) return;
  // Compiling and automatic capture are stopped first, then pending captures are waited for, so
  // the JSON is written after them.
  autocompile_shutdown();
  overlay_autocapture_shutdown();
  overlay_capture_wait_pending();
  overlay_capture_write_json();
  // A second call returns at the top and logs nothing twice.
  s.on = false;
  OverlayLoaderCounters c{};
  overlay_loader_get_counters(&c);
  int valid = 0;
  overlay_loader_get_reload_debug(&valid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  uint64_t shadow = 0, divergences = 0;
  overlay_loader_get_shadow_summary(&shadow, &divergences, nullptr);
  psx_log_out(
      "psx-harness: overlay: %u shard librar%s, %d valid entr%s, %llu native call(s), %llu interpreted call(s), "
      "%llu shadow comparison(s), %llu divergence(s)\n",
      c.loads, c.loads == 1 ? "y" : "ies", valid, valid == 1 ? "y" : "ies",
      static_cast<unsigned long long>(c.native_dispatches), static_cast<unsigned long long>(c.interpreted_dispatches),
      static_cast<unsigned long long>(shadow), static_cast<unsigned long long>(divergences));
  // The loader's last word: why a library was refused, or what it loaded.
  if (const char *msg = overlay_loader_last_msg(); msg && *msg) psx_log_out("psx-harness: overlay loader: %s\n", msg);
  if (divergences) {
    // Static, to keep 64 KiB off the stack. Both dumps share the buffer, so the first must be
    // logged before the second overwrites it.
    static char dump[65536];
    overlay_loader_dump_shadow(dump, sizeof dump);
    psx_log_out("psx-harness: overlay divergences: %s\n", dump);
    overlay_loader_dump_shadow_detail(dump, sizeof dump);
    psx_log_out("psx-harness: overlay first divergence: %s\n", dump);
  }
}

}  // namespace qv::harness
