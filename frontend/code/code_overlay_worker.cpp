/*
 * Sets up overlay capture, the native code cache and the background compile command on a start-up
 * thread. overlay_worker_start copies the inputs into one static worker, the thread does the
 * preparation, and overlay_worker_join waits and hands back a failure as text. The preparation
 * opens the capture store, then the loader, then chooses a compiler tier and, if a command
 * results, switches automatic capture on. Start and join share the worker without a lock, so both
 * belong on the same controlling thread.
 */
#include "frontend/code/code_overlay_worker.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "diag/log.h"
#include "diag/switches.h"
#include "dyncode/overlay_setup.h"
#include "frontend/code/overlay_capture_path.h"
#include "mods/timing/launch_timing.h"
#include "platform/fs.h"
#include "platform/runtime_paths.h"
#include "runtime/include/psx_dispatch_layout.h"

namespace fs = std::filesystem;

namespace {

constexpr char kCaptureFile[] = "overlay_captures.json";
constexpr size_t kCompilerFileMaxBytes = 64 * 1024;

// The bundled toolchain beside the executable (build/bin/overlay_toolchain
// as the build stages it). Its compile driver is our own program (no
// interpreter and script), and the translator is psx-translate, not the
// game's executable. Executables carry no extension on this host.
struct ToolchainLayout {
  // folder must stay the first member: members are initialised in declaration order and the others
  // are built from it.
  fs::path folder, driver, translator, include, compiler_txt, tcc;
  explicit ToolchainLayout(const fs::path &exe_dir)
      : folder(exe_dir / "overlay_toolchain"),
        driver(folder / "compile_overlays"),
        translator(folder / "psx-translate"),
        include(folder / "include"),
        compiler_txt(folder / "compiler.txt"),
        tcc(folder / "tcc" / "tcc") {}
};

// An unset variable and an empty one look the same to callers, which test only for empty text.
std::string env_text(const char *name) {
  const char *v = psx_env_value(name);
  return v ? v : "";
}

// The toolchain is usable when its compile driver is there and its headers
// were made for this runtime's code generation (or the check is waived).
bool toolchain_usable(const ToolchainLayout &t) {
  std::error_code ec;
  const bool driver = fs::exists(t.driver, ec);
  // A driver that is merely missing sets no error. An error here means the lookup itself failed,
  // for instance on a folder without access; it is thrown and reaches overlay_worker_join as the
  // failure text.
  if (ec) throw fs::filesystem_error("cannot look for the overlay toolchain's compile driver", t.driver, ec);
  const bool allow_stale = psx_switch("PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN") != 0;
  if (!driver) return false;
  return allow_stale ||
         autocompile_check_toolchain_hash(t.include.string().c_str(), overlay_loader_codegen_hash()) != 0;
}

// compiler.txt's first line, when it names something that exists.
std::string compiler_from_file(const fs::path &file) {
  std::string text;
  if (!qv::platform::read_regular_file(file.c_str(), kCompilerFileMaxBytes, &text) || text.empty()) return {};
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  std::error_code ec;
  // The line is tested as a path, not searched on PATH: a bare "gcc" counts only if the current
  // folder holds such a file. An empty result leaves --gcc out of the command.
  if (line.empty() || !fs::exists(line, ec) || ec) return {};
  return line;
}

}  // namespace

// Nothing is expanded inside single quotes in a POSIX shell, so only the quote itself needs care:
// it closes the text, adds an escaped quote and reopens. it's becomes 'it'\''s', and an empty
// argument becomes '' and is not lost.
std::string quote_command_arg(const std::string &arg) {
  std::string out = "'";
  for (const char c : arg) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

// Paths are quoted but the tier name is not, so it must be a plain word; the calls below pass
// "gcc" or "tcc".
std::string toolchain_compile_command(const char *tier, const ToolchainCommandValues &v) {
  const std::string n = tier ? tier : "";
  std::string c = quote_command_arg(v.driver.string());
  c += " --captures " + quote_command_arg(v.capture.string());
  // The fallback is a relative name, so it depends on the working folder configured for the
  // command.
  c += " --game-toml " + quote_command_arg(v.game_toml.empty() ? "game.toml" : v.game_toml);
  c += " --recompiler " + quote_command_arg(v.translator.string());
  c += " --runtime-include " + quote_command_arg(v.include.string());
  c += " --project-root " + quote_command_arg(v.folder.string());
  c += " --out-dir " + quote_command_arg(v.cache.string());
  if (v.cps) c += " --cps";
  c += " --compiler " + n;
  if (n == "gcc" && !v.gcc.empty())
    c += " --gcc " + quote_command_arg(v.gcc);
  else if (n == "tcc")
    c += " --tcc " + quote_command_arg(v.tcc.string());
  return c;
}

namespace {

// The capture file (beside the executable when the store refuses the
// configured one as too long) and its history folder.
std::string set_up_capture(const OverlayWorkerInputs &in, const fs::path &exe_dir) {
  std::string capture = resolve_overlay_capture_path(in.game_root, exe_dir, in.game_id).string();
  // The store is tried with the configured path, then once with the fallback. capture ends up
  // holding the accepted path, and the compile command must use that returned value or it would
  // read a different file.
  if (!overlay_capture_set_path(capture.c_str())) {
    capture = (exe_dir / kCaptureFile).string();
    if (!overlay_capture_set_path(capture.c_str())) throw std::runtime_error("overlay capture path exceeds runtime limit");
  }
  overlay_capture_set_enabled(1);
  psx_log_out("quorvalen: additive overlay capture store = %s (+ .d history)\n", capture.c_str());

  std::string history;
  if (in.capture_history && !in.history_dir.empty()) {
    // A relative history_dir lands under game_root; an absolute one replaces it, as the path
    // operator defines.
    const fs::path folder = in.game_root / in.history_dir;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
      psx_log("quorvalen: cannot create overlay capture history %s: %s\n", folder.string().c_str(),
              ec.message().c_str());
    else
      history = folder.string();
  }
  // The flag follows the setting and not the folder: if creating the folder failed, history stays
  // on with a null folder.
  overlay_capture_configure_history(in.capture_history ? 1 : 0, history.empty() ? nullptr : history.c_str(),
                                    in.game_id.c_str());
  return capture;
}

// The compile command of the chosen tier: the player's own, or the bundled
// toolchain's; none leaves overlay gaps to the interpreter.
std::optional<std::string> compile_command(const OverlayWorkerInputs &in, const ToolchainLayout &t, bool usable,
                                           bool tcc_tier, const ToolchainCommandValues &values,
                                           const std::string &compiler) {
  std::optional<std::string> command;
  const std::string folder = t.folder.string();
  // The player's commands are kept apart by tier: a gcc command is not used for the tcc tier,
  // which then falls to the bundled toolchain or to none.
  if (tcc_tier) {
    if (in.has_tcc_command) {
      command = in.tcc_command;
    } else if (usable) {
      command = toolchain_compile_command("tcc", values);
      psx_log_out("quorvalen: tcc tier using bundled toolchain (%s)\n", folder.c_str());
    } else {
      psx_log_out("quorvalen: tcc tier active but no bundled toolchain at %s (overlay gaps -> interpreter)\n",
                  folder.c_str());
    }
  } else if (in.has_gcc_command) {
    command = in.gcc_command;
  } else if (usable) {
    command = toolchain_compile_command("gcc", values);
    psx_log_out("quorvalen: gcc tier using bundled toolchain (%s) with %s\n", folder.c_str(),
                compiler.empty() ? "gcc from PATH" : compiler.c_str());
  }
  // Read last, so it replaces either tier's command and also supplies one where none was found.
  if (const std::string env = env_text("PSX_OVERLAY_AUTOCOMPILE_CMD"); !env.empty()) {
    command = env;
    psx_log_out("quorvalen: overlay autocompile command overridden by environment\n");
  }
  return command;
}

}  // namespace

void prepare_code_overlays_in(const OverlayWorkerInputs &in, const fs::path &exe_dir) {
  QuorvalenV4::HostLaunchTimingScope span(kLaunchOverlayWorker);
  const fs::path cache = exe_dir / "cache";
  const std::string capture = set_up_capture(in, exe_dir);

  // Must precede the loop below, which reports what this start-up sweep refused.
  overlay_loader_init(cache.string().c_str(), in.game_id.c_str(), in.config_hash);
  // Libraries of the cache the start-up sweep refused: each file and why.
  for (int i = 0; i < overlay_loader_sweep_refusal_count(); ++i)
    psx_log_out("quorvalen: overlay cache: %s\n", overlay_loader_sweep_refusal(i));
  for (const uint32_t addr : in.native_block) overlay_loader_native_block_add(addr);
  if (!in.native_block.empty())
    psx_log_out("quorvalen: overlay native blocklist seeded with %zu entr%s\n", in.native_block.size(),
                in.native_block.size() == 1 ? "y" : "ies");
  // Automatic capture stays off until a compile command is configured below; without one, or with
  // the off switch set, it is never turned on here.
  overlay_autocapture_set_enabled(0);

  const char *backend = in.backend.empty() ? nullptr : in.backend.c_str();
  const ToolchainLayout t(exe_dir);
  const bool usable = toolchain_usable(t);
  const std::string compiler = compiler_from_file(t.compiler_txt);
  // Needs both something to run and a compiler: a player's gcc command alone gives false when no
  // compiler is found, while a usable toolchain with a valid compiler.txt gives true.
  const bool gcc_available =
      (in.has_gcc_command || usable) && (autocompile_toolchain_available() != 0 || !compiler.empty());
  const int tier = overlay_backend_resolve(backend, gcc_available ? 1 : 0);
  // Filled by position, so the order must follow the struct's fields; two swapped paths would
  // still compile.
  const ToolchainCommandValues values{t.driver,  capture, in.game_toml.value_or(""), t.translator,
                                      t.include, t.folder, cache,   t.tcc,
                                      g_psx_cps_mode != 0, compiler};
  const std::optional<std::string> command =
      compile_command(in, t, usable, tier == OVERLAY_TIER_TCC, values, compiler);
  // Tested before the command, so the off switch also beats a command from the environment.
  if (psx_switch("PSX_OVERLAY_AUTOCOMPILE_OFF")) {
    psx_log_out("quorvalen: overlay autocompile disabled by environment\n");
  } else if (command) {
    autocompile_set_cache_paths(cache.string().c_str(), capture.c_str());
    std::string cwd = env_text("PSX_OVERLAY_AUTOCOMPILE_CWD");
    if (cwd.empty()) cwd = in.game_root.string();
    autocompile_configure(command->c_str(), cwd.c_str());
    overlay_autocapture_set_enabled(1);
    psx_log_out("quorvalen: overlay autocompile enabled (%s); cache=%s; captures=%s\n", overlay_backend_name(tier),
                cache.string().c_str(), capture.c_str());
  }
  // Receives the same backend and gcc answer as overlay_backend_resolve above, so both choose from
  // the same facts.
  code_provider_init(backend, gcc_available ? 1 : 0);
  // Reached only without an exception; a throw leaves the timing span unmarked.
  span.set_ok(true);
}

void prepare_code_overlays(const OverlayWorkerInputs &in) {
  prepare_code_overlays_in(in, exe_dir_from_argv(in.argv0.empty() ? nullptr : in.argv0.c_str()));
}

// ---- The thread ---------------------------------------------------------------------

namespace {

struct Worker {
  OverlayWorkerInputs inputs;
  std::exception_ptr failure;
  std::thread thread;
  // A road out of main that skipped the join still waits for the worker.
  ~Worker() {
    // Destroying a joinable std::thread ends the process. This body runs before the members are
    // destroyed, so the thread can still use inputs and failure while it finishes.
    if (thread.joinable()) thread.join();
  }
};
Worker s_worker;

}  // namespace

void overlay_worker_start(const OverlayWorkerInputs &in) {
  // A worker that has finished but was not joined also counts as running, so a second start before
  // the join is ignored along with its inputs.
  if (s_worker.thread.joinable()) return;
  // Both fields are set before the thread exists; its creation makes them visible to it without a
  // lock.
  s_worker.inputs = in;
  s_worker.failure = nullptr;
  s_worker.thread = std::thread([] {
    try {
      prepare_code_overlays(s_worker.inputs);
    } catch (...) {
      // An exception leaving a thread's function would end the process, so it is stored for the
      // join.
      s_worker.failure = std::current_exception();
    }
  });
}

// An empty result means either that the preparation succeeded or that no worker was started. After
// a join a new start is possible.
std::optional<std::string> overlay_worker_join() {
  if (!s_worker.thread.joinable()) return std::nullopt;
  // failure may be read only after this, because the worker can write it until it ends.
  s_worker.thread.join();
  if (!s_worker.failure) return std::nullopt;
  // The local copy keeps the exception alive while the static one is cleared; its text is copied
  // into the returned string before it goes.
  std::exception_ptr failure = s_worker.failure;
  s_worker.failure = nullptr;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception &e) {
    return std::string(e.what());
  } catch (...) {
    return std::string("unknown failure");
  }
}
