/*
 * Starts child processes, reads their output and collects their exit status. spawn forks, and
 * child_exec prepares the child and sends errno back through a close-on-exec pipe, so a program
 * that cannot be executed makes spawn itself fail. A started Process is read with read_output and
 * reaped by wait or try_wait, which then set pid to -1; run_capture does the whole sequence. A
 * spawned child leads its own process group, so kill_group can end its descendants in that group
 * too. start_self launches this executable again without waiting for it.
 */
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <iterator>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace qv::platform {

namespace {
// Child side between fork and exec: only async-signal-safe calls.
[[noreturn]] void child_exec(char *const *argv, char *const *envp, const char *cwd, int out_fd,
                             int err_pipe, bool below_normal, pid_t parent) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, the death signal would not come; a changed parent
  // id reveals that.
  if (getppid() != parent) _exit(127);
  if (below_normal) setpriority(PRIO_PROCESS, 0, 5);
  // Output and errors share one pipe. The copies made by dup2 lose close-on-exec, so they outlive
  // the exec while out_fd does not.
  if (out_fd >= 0) {
    dup2(out_fd, 1);
    dup2(out_fd, 2);
  }
  int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devnull >= 0) dup2(devnull, 0);
  // The folder changes before the exec, so a relative program path containing a slash is resolved
  // from cwd.
  if (cwd && cwd[0] && chdir(cwd) != 0) {
    int e = errno;
    (void)!write(err_pipe, &e, sizeof e);
    _exit(127);
  }
  if (envp) execvpe(argv[0], argv, envp);
  else execvp(argv[0], argv);
  int e = errno;
  (void)!write(err_pipe, &e, sizeof e);
  _exit(127);
}
}  // namespace

std::string find_on_path(const char *name, const char *path_list) {
  if (!name || !*name || !path_list) return {};
  const std::string dirs = path_list;
  // Empty entries are skipped: "/usr/bin::/bin" tries only those two folders, in that order.
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

bool spawn(const std::vector<std::string> &argv, const SpawnOptions &opt, Process *out,
           std::string *error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program was given to start";
    return false;
  }
  // The arrays are built before the fork because the child must not allocate. They point into argv
  // and opt, whose strings must stay unchanged until the exec.
  std::vector<char *> cargv;
  for (const auto &a : argv) cargv.push_back(const_cast<char *>(a.c_str()));
  cargv.push_back(nullptr);
  std::vector<char *> cenv;
  // An empty cenv makes the child keep this process's environment. With inherit_env off and no env
  // it still holds the closing null, so the child gets an empty environment.
  if (!opt.inherit_env || !opt.env.empty()) {
    if (opt.inherit_env)
      for (char **e = environ; *e; ++e) cenv.push_back(*e);
    for (const auto &e : opt.env) cenv.push_back(const_cast<char *>(e.c_str()));
    cenv.push_back(nullptr);
  }

  int out_pipe[2] = {-1, -1};
  if (opt.capture_output && pipe2(out_pipe, O_CLOEXEC) != 0) {
    if (error) *error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    if (out_pipe[0] >= 0) { close(out_pipe[0]); close(out_pipe[1]); }
    if (error) *error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    child_exec(cargv.data(), cenv.empty() ? nullptr : cenv.data(),
               opt.cwd.empty() ? nullptr : opt.cwd.c_str(), out_pipe[1], err_pipe[1],
               opt.below_normal, parent);
  }
  // This side's write ends must go, or the read below and later read_output calls would not see
  // the end of the pipe.
  close(err_pipe[1]);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  if (pid < 0) {
    int e = errno;
    close(err_pipe[0]);
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    if (error) *error = std::string("cannot start ") + argv[0] + ": " + std::strerror(e);
    return false;
  }
  setpgid(pid, pid);  // also from this side, so kill_group works at once
  int child_errno = 0;
  ssize_t n;
  // Blocks until the exec closes the pipe, which gives 0 bytes, or the child writes its errno.
  do n = read(err_pipe[0], &child_errno, sizeof child_errno);
  while (n < 0 && errno == EINTR);
  close(err_pipe[0]);
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    int status;
    // The failed child is reaped here, as the caller gets no Process to wait for.
    waitpid(pid, &status, 0);
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    if (error) *error = std::string("cannot start ") + argv[0] + ": " + std::strerror(child_errno);
    return false;
  }
  out->pid = pid;
  out->output_fd = out_pipe[0];
  return true;
}

long read_output(Process &p, char *buf, size_t cap) {
  if (p.output_fd < 0) return 0;
  for (;;) {
    // The end, 0, comes only once all holders of the write end have closed it, including processes
    // the child started.
    ssize_t n = read(p.output_fd, buf, cap);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

namespace {

int exit_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL, signal 9, gives 137, as shells report it.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void close_output(Process &p) {
  if (p.output_fd >= 0) {
    close(p.output_fd);
    p.output_fd = -1;
  }
}

}  // namespace

int wait(Process &p) {
  // Closed first, since a child blocked on a full pipe would not exit. Read any wanted output
  // before calling this.
  close_output(p);
  if (p.pid <= 0) return -1;
  int status = 0;
  pid_t r;
  do r = waitpid(p.pid, &status, 0);
  while (r < 0 && errno == EINTR);
  // Forgotten even on failure: the system may reuse the number, and a later signal could hit
  // another process.
  p.pid = -1;
  if (r < 0) return -1;
  return exit_status(status);
}

bool try_wait(Process &p, int *status) {
  if (p.pid <= 0) {
    *status = -1;
    return true;
  }
  int raw = 0;
  pid_t r;
  do r = waitpid(p.pid, &raw, WNOHANG);
  while (r < 0 && errno == EINTR);
  // Still running: the output stays open and p can be polled again.
  if (r == 0) return false;
  close_output(p);
  p.pid = -1;
  *status = r < 0 ? -1 : exit_status(raw);
  return true;
}

bool send_signal(const Process &p, int sig) { return p.pid > 1 && ::kill(p.pid, sig) == 0; }

// The guard matters because kill takes 0 as the caller's own group and -1 as every process it may
// signal.
bool signal_group(pid_t group, int sig) { return group > 1 && ::kill(-group, sig) == 0; }

void kill_group(Process &p) {
  signal_group(p.pid, SIGKILL);
  wait(p);
}

int run_capture(const std::vector<std::string> &argv, const SpawnOptions &opt, std::string *output) {
  Process p;
  std::string err;
  SpawnOptions o = opt;
  o.capture_output = true;
  if (!spawn(argv, o, &p, &err)) {
    if (output) *output = err;
    return -1;
  }
  char buf[4096];
  long n;
  // Read to the end before waiting, because wait closes the pipe. Text is appended to output,
  // whereas a failed start replaces it.
  while ((n = read_output(p, buf, sizeof buf)) > 0)
    if (output) output->append(buf, static_cast<size_t>(n));
  return wait(p);
}

bool own_arguments(std::vector<std::string> *out) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return false;
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  out->clear();
  // NUL-terminated arguments, one after another.
  for (size_t at = 0; at < raw.size();) {
    // An empty argument is kept: a, NUL, NUL, b, NUL gives "a", "" and "b".
    const size_t end = raw.find('\0', at);
    const size_t stop = end == std::string::npos ? raw.size() : end;
    out->emplace_back(raw, at, stop - at);
    at = stop + 1;
  }
  return !out->empty();
}

bool start_self(const std::vector<std::string> &args) {
  if (args.empty()) {
    errno = EINVAL;
    return false;
  }
  std::vector<char *> argv;
  argv.reserve(args.size() + 1);
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attr;
  if (int e = posix_spawn_file_actions_init(&files)) {
    errno = e;
    return false;
  }
  if (int e = posix_spawnattr_init(&attr)) {
    posix_spawn_file_actions_destroy(&files);
    errno = e;
    return false;
  }
  // The new run keeps only the standard three descriptors, and starts with
  // no signal blocked (this thread blocks the ones the signal thread takes).
  sigset_t none;
  sigemptyset(&none);
  // These calls return their error instead of setting errno. The first failure skips the later
  // steps but still reaches both destroy calls.
  int e = posix_spawn_file_actions_addclosefrom_np(&files, 3);
  if (!e) e = posix_spawnattr_setsigmask(&attr, &none);
  if (!e) e = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  std::fflush(nullptr);
  pid_t pid = -1;
  // The program comes from /proc/self/exe; args[0] is only the name the new run sees.
  if (!e) e = posix_spawn(&pid, "/proc/self/exe", &files, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (e) {
    errno = e;
    return false;
  }
  return true;
}

}  // namespace qv::platform
