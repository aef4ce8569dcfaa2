// runtime/bios/bios_modules.cpp — BIOS module libraries: the toolchain probe, the
// cache, the one-time build and the loader.
//
// The builder is started with an argument vector (never through a shell),
// below normal priority, with its standard output and standard error on one
// pipe that is echoed to ours and read line by line for progress.
#include <cstdint>
#include <dlfcn.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "diag/log.h"
#include "diag/server/debug_server.h"
#include "diag/trace/fntrace.h"
#include "disc/crc32.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "runtime/include/psx_bios_modules.h"
#include "runtime/include/psx_bios_registry.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_guest_tty.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_overlay_loader.h"
#include "runtime/include/psx_runtime.h"

namespace fs = std::filesystem;

// Finds, builds and loads native libraries that stand in for a BIOS image. psx_bios_module_acquire
// drives it: it identifies the image by size and CRC, then tries the registered backends, the
// cached library and, if allowed, a build with the toolchain beside the executable. A built or
// cached library passes through psx_bios_module_load, which checks its tags, hands it the host's
// callback tables and registers its backend. Registration is the last step that can fail, so a
// registered library is not unloaded here. The latest message and the progress callback are kept
// in one static object.
static_assert(sizeof(PsxBiosModuleHostTable) == PSX_BIOS_MODULE_HOST_TABLE_BYTES, "host table is 192 bytes");
// Modules are compiled separately and reach these fields by fixed offset, so moving one would make
// existing modules call the wrong entry.
static_assert(offsetof(PsxBiosModuleHostTable, arith_overflow) == 8, "arith_overflow");
static_assert(offsetof(PsxBiosModuleHostTable, fntrace_record) == 88, "fntrace_record");
static_assert(offsetof(PsxBiosModuleHostTable, bios_hle_hook) == 120, "bios_hle_hook");
static_assert(offsetof(PsxBiosModuleHostTable, frame_count) == 168, "frame_count");
static_assert(offsetof(PsxBiosModuleHostTable, mod_dispatch_guest_function) == 184, "mod_dispatch_guest_function");

namespace {

constexpr uint32_t kKnownImageBytes = 0x80000;
constexpr uintmax_t kMaxBiosFileBytes = 8u << 20;
// Longest accepted cache path without its terminator; cache_path's buffer has one byte more.
constexpr size_t kMaxCachePath = 1399;
constexpr size_t kMaxToolPath = 1100;
constexpr size_t kMaxCommand = 6143;
constexpr size_t kReadPiece = 511;
constexpr size_t kMaxLine = 1024;
constexpr size_t kMaxProgressText = 199;

struct ModuleState {
  // Overwritten by each log_msg, and the text psx_bios_module_last_message returns.
  char last_msg[512] = "";
  PsxBiosModuleProgressFn progress_fn = nullptr;
  void *progress_ctx = nullptr;
};
ModuleState s;

void log_msg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into the stored message first, so the log shows the same text, cut to 511 characters if
// longer, that a caller can fetch later.
void log_msg(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(s.last_msg, sizeof s.last_msg, fmt, ap);
  va_end(ap);
  psx_log_out("psx_bios_module: %s\n", s.last_msg);
}

void set_error(char *error, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void set_error(char *error, size_t size, const char *fmt, ...) {
  // Callers may pass no buffer when they do not want the reason.
  if (!error || !size) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(error, size, fmt, ap);
  va_end(ap);
}

void progress(float fraction, const char *text) {
  if (s.progress_fn) s.progress_fn(s.progress_ctx, fraction, text);
}

// The error_code form does not throw for a missing or unreadable path; such a path simply counts
// as not a regular file.
bool regular_file(const std::string &path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

uint32_t image_crc32(const std::vector<uint8_t> &data) { return crc32_compute(data.data(), data.size()); }

// Rejects an empty file as well as one over 8 MiB, so a wrong path cannot pull a huge file into
// memory.
bool read_bios_file(const char *path, std::vector<uint8_t> *out) {
  if (!path || !*path) return false;
  std::string bytes;
  if (!qv::platform::read_regular_file(path, kMaxBiosFileBytes, &bytes) || bytes.empty()) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

const KnownBiosImage *known_image(uint32_t crc, uint64_t size) {
  // Images of exactly 524288 bytes qualify; other sizes are turned away before the table is
  // searched.
  if (size != kKnownImageBytes) return nullptr;
  for (const KnownBiosImage &k : psx_known_bios_images)
    if (k.crc32 == crc && k.size == size) return &k;
  return nullptr;
}

// An empty string stands for a path that could not be formed, and regular_file treats it as
// missing.
std::string cache_path(const char *folder, const char *token, uint32_t crc) {
  char buf[kMaxCachePath + 1];
  return psx_bios_module_cache_path(folder, token, crc, buf, sizeof buf) ? std::string(buf) : std::string();
}

// ---- Toolchain ---------------------------------------------------------------------

struct Toolchain {
  // Here gcc is the path named in compiler.txt. It can be empty while gcc_present is true, when
  // the overlay loader reports a usable toolchain of its own.
  std::string folder, python, script, builder, tcc, gcc;
  bool tcc_present = false, gcc_present = false;
};

// Succeeds when the interpreter, the build script and the builder exist and at least one compiler
// is available. It fills tc as it goes, so the contents mean nothing after a false return.
bool probe_toolchain(const char *exe_folder, Toolchain *tc) {
  if (!exe_folder || !*exe_folder) return false;
  tc->folder = std::string(exe_folder) + "/overlay_toolchain";
  if (tc->folder.size() > kMaxToolPath) return false;
  tc->python = tc->folder + "/python/python";
  tc->script = tc->folder + "/bios_module_build.py";
  tc->builder = tc->folder + "/quorvalen-bios";
  tc->tcc = tc->folder + "/tcc/tcc";
  for (const std::string *p : {&tc->python, &tc->script, &tc->builder, &tc->tcc})
    if (p->size() > kMaxToolPath) return false;
  if (!regular_file(tc->python) || !regular_file(tc->script) || !regular_file(tc->builder)) return false;
  tc->tcc_present = regular_file(tc->tcc);
  std::string line;
  // The first line of this optional file names a compiler. Trailing blanks and a carriage return
  // are removed, since they would otherwise become part of the path; a path that is too long or
  // does not exist is ignored.
  if (qv::platform::read_regular_file((tc->folder + "/compiler.txt").c_str(), size_t{64} << 10, &line)) {
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    if (line.size() <= kMaxToolPath && regular_file(line)) tc->gcc = line;
  }
  tc->gcc_present = !tc->gcc.empty() || g_psx_dyncode.autocompile_toolchain_available();
  return tc->gcc_present || tc->tcc_present;
}

// ---- Builder output ------------------------------------------------------------------

void report_line(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  line.erase(0, start);
  // Filtered lines are missing from the progress display only; run_builder has already echoed them
  // to the log.
  if (line.empty() || line.find("opcode 0x2F") != std::string::npos || !s.progress_fn) return;
  if (line.size() > kMaxProgressText) line.resize(kMaxProgressText);
  // Maps the start of a builder line to a position on the progress bar. The first matching prefix
  // wins, and "dump:" lines are shown as they are.
  struct Stage {
    const char *prefix;
    float fraction;
    const char *text;  // null: the line itself
  };
  static const Stage kStages[] = {
      {"dump:", 0.05f, nullptr},
      {"emit:", 0.15f, "Recompiling your BIOS image\u2026"},
      {"compile:", 0.3f, "Compiling the BIOS backend (this is the long step)\u2026"},
      {"self-check:", 0.9f, "Checking the built backend\u2026"},
      {"PSX_BIOS_MODULE_PUBLISHED", 1.0f, "BIOS backend ready."},
  };
  for (const Stage &st : kStages) {
    // A line shorter than the prefix compares as different, so no length check is needed.
    if (line.compare(0, std::strlen(st.prefix), st.prefix) == 0) {
      progress(st.fraction, st.text ? st.text : line.c_str());
      return;
    }
  }
  // A line without a known prefix passes on its text with a negative fraction, as it says nothing
  // about how far the build has come.
  progress(-1.0f, line.c_str());
}

// Runs the builder; its exit code, -1 when it could not be started.
int run_builder(const std::vector<std::string> &argv) {
  qv::platform::SpawnOptions opt;
  opt.capture_output = true;
  opt.below_normal = true;
  qv::platform::Process proc;
  std::string why;
  if (!qv::platform::spawn(argv, opt, &proc, &why)) {
    log_msg("cannot start the builder: %s", why.c_str());
    return -1;
  }
  std::string line;
  char piece[kReadPiece];
  for (;;) {
    const long n = qv::platform::read_output(proc, piece, sizeof piece);
    // Ends on end of output and on a read error alike; the exit code decides success afterwards.
    if (n <= 0) break;
    // The piece has no terminating zero, so the precision bounds what is printed.
    psx_log_out("%.*s", static_cast<int>(n), piece);
    for (long i = 0; i < n; ++i) {
      line.push_back(piece[i]);
      // A line may span several reads, so it is collected here. One that reaches 1024 characters
      // is reported in parts, which bounds the memory used by output without newlines.
      if (piece[i] == '\n' || line.size() >= kMaxLine) {
        report_line(line);
        line.clear();
      }
    }
  }
  // The last line may lack a newline.
  if (!line.empty()) report_line(line);
  // Waiting comes after the pipe is drained; the other way round, a builder blocked on a full pipe
  // would never exit.
  return qv::platform::wait(proc);
}

// Text for the log and for the length check. The process is started from the argument vector
// itself, so this quoting has no effect on what runs.
std::string display_command(const std::vector<std::string> &argv) {
  std::string cmd;
  for (const std::string &a : argv) {
    if (!cmd.empty()) cmd += ' ';
    // An empty argument is shown as a pair of quotes, since it would otherwise vanish from the
    // line.
    bool plain = !a.empty() && a.find_first_of(" \t\"'\\") == std::string::npos;
    cmd += plain ? a : "\"" + a + "\"";
  }
  return cmd;
}

// A module keeps the host table's pointers for as long as it is loaded, so
// they go through the registered tables at each call rather than copying an
// entry that a later registration would replace.
int dispatch_dirty_ram(CPUState *cpu, uint32_t addr, uint32_t stop) {
  return g_psx_dyncode.dirty_ram_dispatch(cpu, addr, stop);
}
int dispatch_mod_guest_function(CPUState *cpu, uint32_t addr) {
  return g_psx_mod_hooks.psx_mod_dispatch_guest_function(cpu, addr);
}

}  // namespace

extern "C" {

// The zero fill leaves null in any slot that is not assigned below, and the size field tells the
// module how large a table it was given.
void psx_bios_module_fill_callbacks(PsxBiosModuleHostTable *t) {
  if (!t) return;
  std::memset(t, 0, sizeof *t);
  t->size = PSX_BIOS_MODULE_HOST_TABLE_BYTES;
  t->arith_overflow = psx_arith_overflow;
  t->break_trap = psx_break;
  t->unaligned_access = psx_unaligned_access;
  t->rfe_escape_check = psx_rfe_escape_check;
  t->dirty_ram_dispatch = dispatch_dirty_ram;
  t->dirty_ram_is_dirty = dirty_ram_is_dirty;
  t->dirty_ram_text_native_ok = dirty_ram_text_native_ok;
  t->kernel_bless_dispatchable = psx_kernel_bless_dispatchable;
  t->game_address_in_text = psx_game_address_in_text;
  t->fntrace_is_game_started = fntrace_is_game_started;
  t->fntrace_record = fntrace_record;
  t->debug_server_trace_dispatch = debug_server_trace_dispatch;
  t->debug_server_log_probe = debug_server_log_probe;
  t->segment_miss_record_kind = psx_segment_miss_record_kind;
  // From here on most entries are addresses of host variables, not their values, so a loaded
  // module sees later changes, such as the hook being installed or removed.
  t->bios_hle_hook = &g_psx_bios_hle_hook;
  t->dispatch_depth = &g_psx_dispatch_depth;
  t->dispatch_static_hits = &g_dispatch_static_hits;
  t->debug_current_func_addr = &g_debug_current_func_addr;
  t->bail_flattened = &g_psx_bail_flattened;
  t->ram_mask = &g_psx_ram_mask;
  t->frame_count = psx_host_frame_counter();
  t->mod_guest_functions = &g_psx_mod_guest_functions;
  t->mod_dispatch_guest_function = dispatch_mod_guest_function;
}

// Tells whether a build could be started here. It looks for the tools on disk at each call and
// does not run them.
int psx_bios_module_supported(const char *folder) {
  Toolchain tc;
  return psx_bios_bundled() && folder && *folder && probe_toolchain(folder, &tc) ? 1 : 0;
}

const char *psx_bios_module_known_id(uint32_t crc, int size) {
  // The sign is checked before the cast, which would turn a negative size into a huge one.
  const KnownBiosImage *k = size > 0 ? known_image(crc, static_cast<uint64_t>(size)) : nullptr;
  return k ? k->display_name : nullptr;
}

// Module format, code generator hash and flavour are part of the directory name, so a changed
// generator looks in a new place and does not pick up old libraries. The CRC is padded to eight
// digits: 0x1234 ends the name in _00001234.so.
int psx_bios_module_cache_path(const char *folder, const char *token, uint32_t crc, char *buffer, size_t size) {
  if (!folder || !token || !buffer || !size) return 0;
  const int n = std::snprintf(buffer, size, "%s/cache/bios/%s/bm%d_%08x_f%d/%s_%08X.so", folder,
                              g_psx_dyncode.overlay_loader_arch_abi(), PSX_BIOS_MODULE_FORMAT, PSX_CODEGEN_HASH,
                              PSX_BIOS_MODULE_FLAVOR, token, crc);
  // snprintf returns the length it wanted to write, so a value of size or more means the path was
  // cut and must not be used.
  return n >= 0 && static_cast<size_t>(n) < size && static_cast<size_t>(n) <= kMaxCachePath ? 1 : 0;
}

// Reads and checksums the whole BIOS file, then looks for the library on disk. A 1 does not
// promise that it will load, because its tags are checked in psx_bios_module_load.
int psx_bios_module_is_cached(const char *bios_file, const char *folder) {
  std::vector<uint8_t> data;
  if (!read_bios_file(bios_file, &data)) return 0;
  const KnownBiosImage *k = known_image(image_crc32(data), data.size());
  if (!k) return 0;
  return regular_file(cache_path(folder, k->model_id, k->crc32)) ? 1 : 0;
}

const PsxBiosBackend *psx_bios_module_load(const char *library_path, char *error, size_t error_size) {
  if (!library_path || !regular_file(library_path)) {
    set_error(error, error_size, "module file missing");
    return nullptr;
  }
  // RTLD_NOW makes an unresolved symbol fail here and not in the middle of emulation. RTLD_LOCAL
  // keeps the modules' identically named exports out of the global symbol scope.
  void *lib = dlopen(library_path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char *why = dlerror();
    set_error(error, error_size, "dlopen failed (%s)", why ? why : "unknown error");
    return nullptr;
  }
  auto abi = reinterpret_cast<PsxBiosModuleAbiFn>(dlsym(lib, "psx_bios_module_abi"));
  auto hash = reinterpret_cast<PsxBiosModuleCodegenHashFn>(dlsym(lib, "psx_bios_module_codegen_hash"));
  auto init = reinterpret_cast<PsxBiosModuleInitFn>(dlsym(lib, "psx_bios_module_init"));
  auto backend_fn = reinterpret_cast<PsxBiosModuleBackendFn>(dlsym(lib, "psx_bios_module_backend"));
  const PsxBiosBackend *backend = nullptr;
  // The checks run from cheapest to most binding. Init is not called until both tags match,
  // because a module built against another table layout would misread the pointers.
  if (!abi || !hash || !init || !backend_fn) {
    set_error(error, error_size, "not a BIOS module (exports missing)");
  } else if (abi() != PSX_BIOS_MODULE_ABI) {
    set_error(error, error_size, "ABI tag %08x != host %08x", abi(), PSX_BIOS_MODULE_ABI);
  } else if (hash() != PSX_CODEGEN_HASH) {
    set_error(error, error_size, "codegen hash %08x != host %08x", hash(), PSX_CODEGEN_HASH);
  } else {
    // This table lives on the stack, so a module has to copy what it needs during init.
    PsxBiosModuleHostTable host;
    psx_bios_module_fill_callbacks(&host);
    const PsxBiosBackend *b = nullptr;
    if (!init(g_psx_dyncode.overlay_loader_callbacks(), &host)) {
      set_error(error, error_size, "module init refused the callback tables");
    } else if (!(b = backend_fn()) || !b->image || !b->dispatch || !b->dispatch_call) {
      set_error(error, error_size, "module descriptor incomplete");
    } else if (!psx_bios_register(b)) {
      set_error(error, error_size, "backend registry full");
    } else {
      backend = b;
    }
  }
  // Reached with no backend after any failed check, when nothing in the registry points into the
  // library and it can be unloaded.
  if (!backend) {
    dlclose(lib);
    return nullptr;
  }
  log_msg("loaded %s (%s, CRC %08X)", library_path, backend->image->image_id ? backend->image->image_id : "?",
          backend->image->crc32);
  return backend;  // a registered module stays loaded for the process
}

// Returns a ready backend or null with a reason in error. With may_build 0 it does not start the
// builder; with it set, the call can block for the length of a compilation.
const PsxBiosBackend *psx_bios_module_acquire(const char *bios_file, const char *folder, int may_build,
                                              char *error, size_t error_size) {
  if (!psx_bios_bundled()) {
    set_error(error, error_size, "no bundled backend (setup host)");
    return nullptr;
  }
  std::vector<uint8_t> data;
  if (!read_bios_file(bios_file, &data)) {
    set_error(error, error_size, "cannot read the BIOS file");
    return nullptr;
  }
  const uint32_t crc = image_crc32(data);
  const KnownBiosImage *k = known_image(crc, data.size());
  if (!k) {
    set_error(error, error_size, "no shipped profile matches this image (size/CRC)");
    return nullptr;
  }
  // Registered backends come first, so asking again for an image already loaded returns the same
  // backend without opening its library a second time.
  const uint32_t registered = psx_bios_registry_seeded_count();
  for (uint32_t i = 0; i < registered && i < PSX_BIOS_REGISTRY_CAP; ++i) {
    const PsxBiosBackend *b = psx_bios_registry[i];
    if (b && b->image && b->image->crc32 == crc && b->image->size == kKnownImageBytes) return b;
  }
  const std::string lib = folder ? cache_path(folder, k->model_id, crc) : std::string();
  // A null folder ends up here too, because it yields an empty path.
  if (lib.empty()) {
    set_error(error, error_size, "cache path too long");
    return nullptr;
  }
  if (regular_file(lib)) {
    char why[512];
    if (const PsxBiosBackend *b = psx_bios_module_load(lib.c_str(), why, sizeof why)) return b;
    log_msg("cached module %s rejected: %s (rebuilding)", lib.c_str(), why);
    std::error_code ec;
    // The rejected file is removed even when building is not allowed, and a failed removal is
    // ignored. Later calls then report the module as not built instead of rejecting it again.
    fs::remove(lib, ec);
  }
  if (!may_build) {
    set_error(error, error_size, "not built yet");
    return nullptr;
  }
  Toolchain tc;
  if (!folder || !*folder || !probe_toolchain(folder, &tc)) {
    set_error(error, error_size, "no overlay toolchain beside the executable (or no compiler)");
    return nullptr;
  }
  {
    std::error_code ec;
    // A failure here is not reported on its own; it shows up as a failed build or a missing
    // library further down.
    fs::create_directories(fs::path(lib).parent_path(), ec);
  }
  // gcc is preferred whenever it is available, and tcc is the fallback.
  const char *compiler = tc.gcc_present ? "gcc" : "tcc";
  std::vector<std::string> argv = {tc.python, tc.script, "--dump", bios_file, "--toolchain", tc.folder,
                                   "--stem", k->model_id, "--out", lib, "--flavor", "2",
                                   "--arch-abi", g_psx_dyncode.overlay_loader_arch_abi(), "--compiler", compiler};
  if (!tc.gcc_present) {
    argv.push_back("--tcc");
    argv.push_back(tc.tcc);
  } else if (!tc.gcc.empty()) {
    argv.push_back("--gcc");
    argv.push_back(tc.gcc);
  }
  const std::string command = display_command(argv);
  if (command.size() > kMaxCommand) {
    set_error(error, error_size, "build command too long");
    return nullptr;
  }
  log_msg("building %s backend from %s with %s (one-time; this can take a while)", k->model_id, bios_file, compiler);
  progress(0.02f, "Starting the BIOS build\u2026");
  psx_log_out("psx_bios_module: %s\n", command.c_str());
  const int code = run_builder(argv);
  if (code != 0) {
    set_error(error, error_size, "bios_module_build.py exited %d (see log above)", code);
    return nullptr;
  }
  // A zero exit code is not taken as proof; the library must exist at the expected path.
  if (!regular_file(lib)) {
    set_error(error, error_size, "builder reported success but wrote no module");
    return nullptr;
  }
  char why[512];
  // A fresh build goes through the same tag checks as a cached one. If it is rejected the file
  // stays on disk, and the next call tries it again before rebuilding.
  if (const PsxBiosBackend *b = psx_bios_module_load(lib.c_str(), why, sizeof why)) return b;
  set_error(error, error_size, "freshly built module rejected: %s", why);
  return nullptr;
}

// The context is handed back unchanged on each call and must stay valid while the function is set.
// A null function turns reporting off.
void psx_bios_module_set_progress(PsxBiosModuleProgressFn fn, void *context) {
  s.progress_fn = fn;
  s.progress_ctx = context;
}

// Points into static storage, so copy the text if it must outlast the next logged message.
const char *psx_bios_module_last_message(void) { return s.last_msg; }

}  // extern "C"
