// tools/harness/run_exe.cpp — see run_exe.h.
#include "tools/harness/run_exe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "config/ps1_exe_parser.h"
#include "disc/sha256.h"
#include "platform/runtime_paths.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "tools/harness/disc_program.h"

namespace qv::harness {

namespace {

namespace fs = std::filesystem;

// Raised when the layout of a cache folder or of the generated code changes.
constexpr char kCacheFormat[] = "run-exe cache 1";
constexpr char kStem[] = "game";

bool read_bytes(const std::string &path, std::string &out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

void absorb_text(PsxSha256Ctx &ctx, const std::string &text) {
  const uint64_t n = text.size();
  psx_sha256_update(&ctx, &n, sizeof n);
  psx_sha256_update(&ctx, text.data(), text.size());
}

// What the library depends on besides the EXE: the translator, the compiler
// command and the headers the generated code includes.
bool fingerprint(const RunExeConfig &c, std::string &out, std::string &error) {
  PsxSha256Ctx ctx;
  psx_sha256_init(&ctx);
  absorb_text(ctx, kCacheFormat);
  absorb_text(ctx, c.compiler);
  for (const std::string &f : c.cflags) absorb_text(ctx, f);
  std::string bytes;
  if (!read_bytes(c.translator, bytes)) {
    error = "cannot read the translator " + c.translator;
    return false;
  }
  absorb_text(ctx, bytes);
  std::vector<fs::path> headers;
  std::error_code ec;
  for (fs::directory_iterator it(c.include_dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".h") headers.push_back(it->path());
  if (ec || headers.empty()) {
    error = "cannot read the runtime headers in " + c.include_dir;
    return false;
  }
  std::sort(headers.begin(), headers.end());
  for (const fs::path &h : headers) {
    if (!read_bytes(h.string(), bytes)) {
      error = "cannot read " + h.string();
      return false;
    }
    absorb_text(ctx, h.filename().string());
    absorb_text(ctx, bytes);
  }
  uint8_t digest[32];
  psx_sha256_final(&ctx, digest);
  out = psx_sha256_hex(digest);
  return true;
}

// ---- Ending on a signal -------------------------------------------------------
//
// A tool runs in a process group of its own (qv::platform::spawn); the group is
// what a stop kills, since the compiler driver's own children (cc1, as) do
// not die with run-exe as the driver does.

volatile sig_atomic_t g_stop_signal = 0;
// The process groups of the tools running now, one slot per compile job.
constexpr unsigned kMaxJobs = 64;
std::atomic<pid_t> g_tool_groups[kMaxJobs];
static_assert(std::atomic<pid_t>::is_always_lock_free, "read in a signal handler");

extern "C" void on_stop_signal(int sig) {
  g_stop_signal = sig;
  for (std::atomic<pid_t> &slot : g_tool_groups) qv::platform::signal_group(slot.load(), SIGKILL);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Catches the stop signals for its lifetime (no SA_RESTART: a wait for the
// lock returns at once), then puts the earlier handlers back.
class StopSignals {
 public:
  StopSignals() {
    g_stop_signal = 0;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &sa, &saved_[i]);
  }
  ~StopSignals() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &saved_[i], nullptr);
  }
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

 private:
  struct sigaction saved_[std::size(kStopSignals)] {};
};

bool stopped() { return g_stop_signal != 0; }

// Runs a tool; on failure error holds the sentence and the tool's output.
// A stop signal kills the tool's whole process group (recorded in the job's
// slot of g_tool_groups).
bool run_tool(const std::vector<std::string> &argv, const std::string &what, std::string &error,
              unsigned slot = 0) {
  qv::platform::Process p;
  std::string output;
  if (stopped()) return false;
  if (!qv::platform::spawn(argv, qv::platform::SpawnOptions{}, &p, &output)) {
    error = what + " failed: " + output;
    return false;
  }
  g_tool_groups[slot].store(p.pid);
  if (stopped()) qv::platform::signal_group(p.pid, SIGKILL);  // the signal came before the group was known
  char buf[4096];
  long n;
  while ((n = qv::platform::read_output(p, buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
  const int status = qv::platform::wait(p);
  g_tool_groups[slot].store(0);
  if (stopped()) return false;
  if (status == 0) return true;
  error = what + " failed" + (status < 0 ? "" : " (exit status " + std::to_string(status) + ")");
  if (!output.empty()) error += ":\n" + output;
  while (!error.empty() && error.back() == '\n') error.pop_back();
  return false;
}

// Removes a scratch folder on every way out.
struct ScratchFolder {
  fs::path path;
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// The cache folder's lock, held while this run builds there.
class BuildLock {
 public:
  ~BuildLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  // Waits for the lock; false when it cannot be had (error says why) or a
  // stop signal came while waiting.
  bool acquire(const fs::path &file, void (*on_wait)(), std::string &error) {
    fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error = "cannot open the lock " + file.string() + ": " + std::strerror(errno);
      return false;
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) {
      error = "cannot lock " + file.string() + ": " + std::strerror(errno);
      return false;
    }
    if (on_wait) on_wait();
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR || stopped()) {
        if (errno != EINTR) error = "cannot lock " + file.string() + ": " + std::strerror(errno);
        return false;
      }
    }
    return true;
  }

 private:
  int fd_ = -1;
};

}  // namespace

bool read_run_exe_config(const std::string &path, RunExeConfig &out, std::string &error) {
  std::ifstream f(path);
  if (!f) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  out = RunExeConfig{};
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "compiler") out.compiler = value;
    else if (key == "cflag") out.cflags.push_back(value);
    else if (key == "include") out.include_dir = value;
    else if (key == "translator") out.translator = value;
    else if (key == "harness") out.harness = value;
    else if (key == "cache") out.cache_dir = value;
  }
  if (out.compiler.empty() || out.include_dir.empty() || out.translator.empty() || out.harness.empty() ||
      out.cache_dir.empty()) {
    error = path + " lacks one of compiler, include, translator, harness and cache";
    return false;
  }
  return true;
}

std::string file_sha256_hex(const std::string &path) {
  uint8_t digest[32];
  if (psx_sha256_file(path, digest) != PSX_FILE_HASH_OK) return {};
  return psx_sha256_hex(digest);
}

bool file_is_psx_exe(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  char magic[8] = {};
  return f.read(magic, sizeof magic) && std::memcmp(magic, "PS-X EXE", sizeof magic) == 0;
}

PrepareStatus extract_disc_program(const RunExeConfig &config, const std::string &image, std::string &exe_path,
                                   std::string &boot, std::string &error) {
  DiscProgram program;
  if (!read_disc_program(image, program, error)) return PrepareStatus::BadInput;
  boot = program.boot;
  uint8_t digest[32];
  psx_sha256_compute(program.exe.data(), program.exe.size(), digest);
  const fs::path dir = fs::path(config.cache_dir) / "disc-programs";
  const fs::path path = dir / (psx_sha256_hex(digest) + ".exe");
  exe_path = path.string();
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) return PrepareStatus::Ready;  // named by its content: already right
  fs::create_directories(dir, ec);
  std::string write_error;
  if (!psx::atomic_write_file(path, std::string(program.exe.begin(), program.exe.end()), &write_error)) {
    error = "cannot write " + path.string() + ": " + write_error;
    return PrepareStatus::Failed;
  }
  return PrepareStatus::Ready;
}

unsigned compile_jobs() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, kMaxJobs);
}

unsigned translation_units(unsigned jobs) { return std::min(2 * jobs, 32u); }

bool compile_translation(const RunExeConfig &config, const std::string &gen, const std::string &library,
                         unsigned jobs, std::string &error) {
  std::error_code ec;
  std::vector<std::string> sources;
  for (fs::directory_iterator it(gen, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".c") sources.push_back(it->path().string());
  if (ec || sources.empty()) {
    error = "the translation in " + gen + " holds no C sources";
    return false;
  }
  // Largest first, so that the longest compile does not start last.
  std::vector<std::pair<uintmax_t, std::string>> order;
  for (const std::string &s : sources) order.emplace_back(fs::file_size(s, ec), s);
  std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<std::string> base = {config.compiler};
  base.insert(base.end(), config.cflags.begin(), config.cflags.end());
  base.insert(base.end(), {"-I", config.include_dir, "-I", gen});

  // Each source into its own object, up to jobs compilers at once; the first
  // failure stops handing out sources.
  jobs = std::clamp(jobs, 1u, std::min<unsigned>(kMaxJobs, static_cast<unsigned>(order.size())));
  std::vector<std::string> objects(order.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex first_error_lock;
  std::string first_error;
  auto worker = [&](unsigned slot) {
    for (size_t i; !failed.load() && !stopped() && (i = next.fetch_add(1)) < order.size();) {
      objects[i] = (fs::path(library).parent_path() / (fs::path(order[i].second).stem().string() + ".o")).string();
      std::vector<std::string> cc = base;
      cc.insert(cc.end(), {"-c", order[i].second, "-o", objects[i]});
      std::string why;
      if (!run_tool(cc, "compiling " + fs::path(order[i].second).filename().string(), why, slot)) {
        std::lock_guard<std::mutex> hold(first_error_lock);
        if (!failed.exchange(true)) first_error = why;
      }
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned slot = 1; slot < jobs; ++slot) helpers.emplace_back(worker, slot);
  worker(0);
  for (std::thread &t : helpers) t.join();
  if (stopped()) return false;
  if (failed.load()) {
    error = first_error;
    return false;
  }
  std::vector<std::string> link = base;
  link.insert(link.end(), objects.begin(), objects.end());
  link.insert(link.end(), {"-o", library});
  return run_tool(link, "linking", error);
}

namespace {

// The program must be a readable PS-X EXE; its SHA-256 names its cache folder.
bool check_program(const std::string &exe, std::string &sha, std::string &error) {
  std::error_code ec;
  if (!fs::is_regular_file(exe, ec)) {
    error = "cannot read " + exe + ": " + (fs::exists(exe, ec) ? "not a regular file" : "no such file");
    return false;
  }
  std::string why;
  if (!Quorvalen::PS1ExeParser::parse_file(exe, why)) {
    error = exe + ": " + why;
    return false;
  }
  sha = file_sha256_hex(exe);
  if (sha.empty()) {
    error = "cannot read " + exe;
    return false;
  }
  return true;
}

// Translates and compiles the program in a scratch folder beside the
// library (only the lock holder builds, so one found there was left by a
// run that was killed outright) and moves the library into place.
bool build_library(const RunExeConfig &config, const std::string &exe, const fs::path &dir,
                   const fs::path &library, std::string &error) {
  std::error_code ec;
  ScratchFolder scratch{dir / "build"};
  fs::remove_all(scratch.path, ec);
  fs::create_directories(scratch.path, ec);
  if (ec) {
    error = "cannot create the build folder " + scratch.path.string() + ": " + ec.message();
    return false;
  }
  const fs::path gen = scratch.path / "gen";
  const unsigned jobs = compile_jobs();
  if (!run_tool({config.translator, "--exe", exe, "--all-labels", "--no-strict", "--codegen", "loops", "--stem", kStem,
                 "--out-dir", gen.string(), "--shards", std::to_string(translation_units(jobs))},
                "translating " + exe, error))
    return false;
  const fs::path built = scratch.path / library.filename();
  if (!compile_translation(config, gen.string(), built.string(), jobs, error)) {
    if (!stopped()) error = "compiling the translation of " + exe + ": " + error;
    return false;
  }
  if (!qv::platform::replace_file(built.string(), library.string())) {
    error = "cannot move the library into " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

PrepareStatus prepare_game_library(const RunExeConfig &config, const std::string &exe, PreparedGame &out,
                                   std::string &error, void (*on_wait)()) {
  std::error_code ec;
  std::string sha;
  if (!check_program(exe, sha, error)) return PrepareStatus::BadInput;
  std::string print;
  if (!fingerprint(config, print, error)) return PrepareStatus::Failed;

  const fs::path dir = fs::path(config.cache_dir) / sha;
  const fs::path library = dir / (std::string(kStem) + ".so");
  const fs::path stamp = dir / "fingerprint";
  out.library = library.string();
  auto cached = [&] {
    std::string held;
    return fs::is_regular_file(library, ec) && read_bytes(stamp.string(), held) && held == print + "\n";
  };
  if (cached()) {
    out.rebuilt = false;
    return PrepareStatus::Ready;
  }

  StopSignals signals;
  auto stop = [&] {
    out.stop_signal = g_stop_signal;
    error = "stopped by signal " + std::to_string(out.stop_signal) + "; no unfinished build is left behind";
    return PrepareStatus::Stopped;
  };
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot create the cache folder " + dir.string() + ": " + ec.message();
    return PrepareStatus::Failed;
  }
  BuildLock lock;
  if (!lock.acquire(dir / "lock", on_wait, error)) return stopped() ? stop() : PrepareStatus::Failed;
  if (cached()) {  // built by the run this one waited for
    out.rebuilt = false;
    return PrepareStatus::Ready;
  }
  if (!build_library(config, exe, dir, library, error)) return stopped() ? stop() : PrepareStatus::Failed;
  std::string stamp_error;
  if (!psx::atomic_write_file(stamp, print + "\n", &stamp_error)) {
    error = "cannot write " + stamp.string() + ": " + stamp_error;
    return PrepareStatus::Failed;
  }
  if (stopped()) return stop();
  out.rebuilt = true;
  return PrepareStatus::Ready;
}

}  // namespace qv::harness
