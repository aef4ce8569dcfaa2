// platform/process.h — starting external programs with an argument vector
// (never through a shell), reading their combined output, waiting, killing.
#pragma once
#include <string>
#include <vector>
#include <sys/types.h>

namespace qv::platform {

struct SpawnOptions {
  // Explicit environment ("NAME=value"); when empty the child inherits ours.
  std::vector<std::string> env;
  bool inherit_env = true;
  // Working folder of the child; empty keeps ours.
  std::string cwd;
  // Capture stdout and stderr together through one pipe.
  bool capture_output = true;
  // Run the child below normal priority.
  bool below_normal = false;
};

struct Process {
  pid_t pid = -1;
  int output_fd = -1;  // read end of the combined stdout+stderr pipe, or -1
};

// The first executable file named name in the folders of path_list (a PATH
// value, folders separated by ':'; empty folders are skipped, never taken as
// the working folder); "" when none holds one or path_list is null.
std::string find_on_path(const char *name, const char *path_list);

// Starts argv[0] (looked up on PATH when it has no slash) with argv. The child
// runs in its own process group and dies with us. Returns false with a
// sentence in *error when it cannot be started.
bool spawn(const std::vector<std::string> &argv, const SpawnOptions &opt, Process *out,
           std::string *error);

// Reads one chunk of output; returns bytes read, 0 at end of output, -1 on error.
long read_output(Process &p, char *buf, size_t cap);

// Waits for the child and returns its exit status (128+signal when killed),
// or -1 when it cannot be waited for. Closes the output pipe.
int wait(Process &p);

// Without blocking: false while the child runs; otherwise true with its
// exit status as wait gives it (the child is reaped, the pipe closed).
bool try_wait(Process &p, int *status);

// Sends sig to the child p; false, sending nothing, when p holds no child's
// pid: one never started or already reaped (pid -1; a reaped pid may be
// another process's by now) or any other pid below 2 (kill(2) reads 0 as our
// own process group, -1 as every process we may signal, and 1 is init).
bool send_signal(const Process &p, int sig);

// Sends sig to the process group led by group (spawn gives each child its
// own); false, sending nothing, when group is below 2: group 1 would be
// kill(-1), every process we may signal. Async-signal-safe, for the stop
// handlers that keep the group ids of the children they end.
bool signal_group(pid_t group, int sig);

// Kills the child's whole process group (SIGKILL) and reaps it; a child
// already reaped is left alone (see send_signal).
void kill_group(Process &p);

// Starts argv, collects all output into *output and returns the exit status
// (-1 when the program could not start; *output then holds the reason).
int run_capture(const std::vector<std::string> &argv, const SpawnOptions &opt, std::string *output);

// The arguments this process was started with, as the system keeps them;
// false when they cannot be read or there are none.
bool own_arguments(std::vector<std::string> *out);

// Starts a new run of this process's own executable with args (args[0]
// first), in the same folder and environment, as another process; the
// caller then ends this one. The new run gets only the standard three
// descriptors, no file, socket or device of this one, and the C streams are
// flushed first. False with errno set when it could not be started.
bool start_self(const std::vector<std::string> &args);

}  // namespace qv::platform
