// launcher/files/launcher_files.cpp — see launcher_files.h.
#include "launcher/files/launcher_files.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

// Asks the player for a file or folder through a desktop dialog program, zenity or kdialog, run as
// a child process. The public functions are thin fronts for pick, which has run_dialog build the
// command line, start the program and extract a path from its output, then checks the file type if
// asked. The launcher_try_* forms return 1 for a choice, 0 for none and -1 for a failure; the bool
// forms fold the last two together. Nothing is cached: each call searches PATH again.
constexpr char kRefusedType[] =
    "That file type is not allowed for this picker.\nPlease choose a file matching the filter (for PlayStation "
    "discs, select the .cue sheet).";

enum class Program { kNone, kZenity, kKdialog };
// Passed down from the public functions to dialog_argv, where it selects the options of either
// program.
enum class Dialog { kOpen, kFolder, kSave };

// zenity wins when both are installed. *program receives the path found and is left empty when
// there is neither.
Program picker(std::string *program) {
  if (!(*program = qv::platform::find_on_path("zenity", std::getenv("PATH"))).empty()) return Program::kZenity;
  if (!(*program = qv::platform::find_on_path("kdialog", std::getenv("PATH"))).empty()) return Program::kKdialog;
  return Program::kNone;
}

// Null and empty entries are skipped without leaving a double space: "*.cue", "", "*.bin" gives
// "*.cue *.bin". A null list gives an empty text, which means no filter.
std::string joined_patterns(const char *const *patterns, int count) {
  std::string out;
  for (int i = 0; patterns && i < count; ++i) {
    if (!patterns[i] || !patterns[i][0]) continue;
    if (!out.empty()) out += ' ';
    out += patterns[i];
  }
  return out;
}

// Each option and its value is a separate element, so a title with spaces needs no quoting here.
std::vector<std::string> dialog_argv(Program kind, const std::string &program, Dialog dialog, const char *title,
                                     const char *const *patterns, int count, const char *description) {
  const std::string globs = joined_patterns(patterns, count);
  const std::string label = description && description[0] ? description : "Files";
  std::vector<std::string> argv{program};
  if (kind == Program::kZenity) {
    argv.push_back("--file-selection");
    argv.push_back(std::string("--title=") + title);
    if (dialog == Dialog::kFolder) argv.push_back("--directory");
    if (dialog == Dialog::kSave) argv.insert(argv.end(), {"--save", "--confirm-overwrite"});
    // The two programs want different filter forms: zenity takes "Files | *.cue *.bin", kdialog
    // "Files (*.cue *.bin)". Folder dialogs get none.
    if (dialog != Dialog::kFolder && !globs.empty()) argv.push_back("--file-filter=" + label + " | " + globs);
    return argv;
  }
  argv.insert(argv.end(), {"--title", title});
  argv.push_back(dialog == Dialog::kOpen ? "--getopenfilename" : dialog == Dialog::kSave ? "--getsavefilename"
                                                                                          : "--getexistingdirectory");
  // kdialog takes the start directory by position, so it has to be present before the filter can
  // follow.
  argv.push_back(".");
  if (dialog != Dialog::kFolder && !globs.empty()) argv.push_back(label + " (" + globs + ")");
  return argv;
}

// Both programs end with 0 when a file was chosen and 1 when the player
// cancelled; anything else (no display, a crash, a program that could not
// start) is a failure.
constexpr int kDialogChosen = 0, kDialogCancelled = 1;

// The dialog's answer: its last output line that is a path (the toolkits
// may print warnings before it), empty when cancelled or unavailable; false
// when the dialog failed (said once on standard error).
bool run_dialog(Dialog dialog, const char *title, const char *const *patterns, int count, const char *description,
                std::string *picked) {
  picked->clear();
  std::string program;
  const Program kind = picker(&program);
  // With no program installed this reports an empty answer and not a failure;
  // launcher_native_file_picker_available tells that case from a cancelled dialog.
  if (kind == Program::kNone) return true;
  std::string output;
  qv::platform::SpawnOptions options;
  const int status = qv::platform::run_capture(dialog_argv(kind, program, dialog, title, patterns, count, description),
                                           options, &output);
  if (status == kDialogCancelled) return true;
  if (status != kDialogChosen) {
    std::fprintf(stderr, "[launcher] the desktop file dialog %s failed (%s %d); offering the built-in browser\n",
                 program.c_str(), status < 0 ? "it could not start, status" : "exit status", status);
    return false;
  }
  std::string last;
  size_t start = 0;
  // From "some warning\n/games/a.cue\n" the first line is passed over and the second kept. Output
  // without a final newline works too, since end then falls back to the size.
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    // Only an absolute path counts. If no line starts with a slash the answer stays empty, and
    // pick treats it as no choice.
    if (!line.empty() && line[0] == '/') last = line;
    start = end + 1;
  }
  *picked = last;
  return true;
}

// Uses the same program as the dialogs, and standard error when there is none. The exit status is
// not looked at, as nothing depends on the answer.
void message_box(const char *title, const char *message) {
  std::string program;
  const Program kind = picker(&program);
  std::string output;
  if (kind == Program::kZenity)
    qv::platform::run_capture({program, "--warning", std::string("--title=") + title, std::string("--text=") + message},
                          qv::platform::SpawnOptions{}, &output);
  else if (kind == Program::kKdialog)
    qv::platform::run_capture({program, "--title", title, "--sorry", message}, qv::platform::SpawnOptions{}, &output);
  else
    std::fprintf(stderr, "[launcher] %s: %s\n", title, message);
}

int finish(const std::string &picked, char *buffer, size_t size) {
  if (picked.empty()) return 0;
  std::snprintf(buffer, size, "%s", picked.c_str());
  return 1;
}

// check asks for the chosen name to be tested against patterns, and has an effect only when there
// are some. A missing buffer or a zero size gives -1 before any dialog opens.
int pick(Dialog dialog, const char *title, const char *fallback_title, const char *const *patterns, int count,
         const char *description, bool check, char *buffer, size_t size) {
  if (!buffer || !size) return -1;
  // Cleared first, so after a cancel, a refusal or a failure the caller finds an empty string and
  // not an old path.
  buffer[0] = '\0';
  if (count < 0) count = 0;
  const char *shown = title && title[0] ? title : fallback_title;
  std::string picked;
  if (!run_dialog(dialog, shown, count > 0 ? patterns : nullptr, count, description, &picked)) return -1;
  if (picked.empty()) return 0;
  // The dialog's filter alone does not decide; the returned name is tested again. A refusal counts
  // as no choice, 0, not as a failure.
  if (check && count > 0 && patterns && !launcher_extension_allowed(picked.c_str(), patterns, count)) {
    message_box(title && title[0] ? title : "Select file", kRefusedType);
    return 0;
  }
  return finish(picked, buffer, size);
}

// Unset, empty, "0" and "false" mean no. The comparison is case-sensitive, so "False" means yes.
bool selftest_requested() {
  const char *v = std::getenv("VELDER_UI_PICKER_SELFTEST");
  return v && v[0] && std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0;
}

}  // namespace

extern "C" {

// Says only that a program was found; the dialog itself may still fail to open, which the
// launcher_try_* functions report as -1.
int launcher_native_file_picker_available(void) {
  std::string program;
  return picker(&program) != Program::kNone;
}

int launcher_extension_allowed(const char *path, const char *const *patterns, int pattern_count) {
  if (!path || !patterns) return 0;
  const char *name = path;
  // Cuts off the directories first, so that a dot in a folder name, as in "/games.d/track", is not
  // taken for an extension.
  for (const char *p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  const char *dot = std::strrchr(name, '.');
  for (int i = 0; i < pattern_count; ++i) {
    const char *pattern = patterns[i];
    if (!pattern || !pattern[0]) continue;
    // Either form admits names without any dot as well.
    if (std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, "*.*") == 0) return 1;
    // pattern + 1 drops the star, so "*.cue" compares ".cue" with the name's last dot onward, in
    // any letter case. A double extension such as "*.tar.gz" cannot match, because dot then points
    // at ".gz" only.
    if (pattern[0] == '*' && pattern[1] == '.' && pattern[2] && dot && strcasecmp(dot, pattern + 1) == 0) return 1;
  }
  return 0;
}

// Passes no patterns, so any file the player chooses is accepted.
bool launcher_pick_rom(char *buffer, size_t size) {
  return pick(Dialog::kOpen, "Select game file", "Select game file", nullptr, 0, nullptr, false, buffer, size) == 1;
}

int launcher_try_pick_folder(const char *title, char *buffer, size_t size) {
  return pick(Dialog::kFolder, title, "Select folder", nullptr, 0, nullptr, false, buffer, size);
}

bool launcher_pick_folder(const char *title, char *buffer, size_t size) {
  return launcher_try_pick_folder(title, buffer, size) == 1;
}

int launcher_try_pick_file(const char *title, const char *const *patterns, int pattern_count,
                           const char *description, char *buffer, size_t size) {
  return pick(Dialog::kOpen, title, "Select file", patterns, pattern_count, description, true, buffer, size);
}

bool launcher_pick_file(const char *title, const char *const *patterns, int pattern_count, const char *description,
                        char *buffer, size_t size) {
  return launcher_try_pick_file(title, patterns, pattern_count, description, buffer, size) == 1;
}

// The type check is off here: a name typed without one of the listed extensions is returned as it
// is.
int launcher_try_pick_save_file(const char *title, const char *const *patterns, int pattern_count,
                                const char *description, char *buffer, size_t size) {
  return pick(Dialog::kSave, title, "Save file", patterns, pattern_count, description, false, buffer, size);
}

bool launcher_pick_save_file(const char *title, const char *const *patterns, int pattern_count,
                             const char *description, char *buffer, size_t size) {
  return launcher_try_pick_save_file(title, patterns, pattern_count, description, buffer, size) == 1;
}

// Returns 0 when the environment does not ask for the test and 1 once it has run, whatever was
// picked. It opens a real dialog, so it waits for someone to answer it.
int launcher_file_picker_selftest(void) {
  if (!selftest_requested()) return 0;
  const int available = launcher_native_file_picker_available();
  std::printf("[picker-selftest] native_available=%d\n", available);
  char path[4096];
  const bool picked = launcher_pick_rom(path, sizeof path);
  std::printf("[picker-selftest] result=%d path=[%s]\n", picked ? 1 : 0, picked ? path : "");
  // Reflects only whether a program was found, not whether its dialog worked.
  std::printf("[picker-selftest] builtin_fallback=%s\n", available ? "no" : "yes");
  std::fflush(stdout);
  return 1;
}

}  // extern "C"
