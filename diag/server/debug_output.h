// diag/server/debug_output.h — the file or folder a debug command writes.
//
// Every command that writes names its target through this one helper: the
// path comes from a request key (or the command's fixed name), must be
// relative, stay inside the current folder (where every diagnostic file
// goes) and fit the command's limit. It is resolved without following any
// link (platform/fs_beneath.h) and opened before the command writes, so the
// writer gets a name that reaches exactly the opened file or folder
// (path()) whatever happens to the names in between. A refusal is one
// sentence (error()) that says why; nothing is written for it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/fs_beneath.h"

namespace qv::diag {

class DebugOutput {
 public:
  enum Kind {
    kFile,        // a file, in a folder that must exist
    kFolder,      // a folder that must exist
    kMadeFolder,  // a folder, made with the folders on its way when missing
  };

  DebugOutput() = default;
  ~DebugOutput() { close(); }
  DebugOutput(const DebugOutput &) = delete;
  DebugOutput &operator=(const DebugOutput &) = delete;

  enum Result {
    kOpen = 1,
    kRefused = 0,      // outside the folder, too long or malformed: error() says why
    kAbsent = -1,      // the key is absent and there is no fallback
    kCannotOpen = -2,  // allowed but not openable (a missing folder, no plain file):
                       // each command answers its own failure, with reason()
  };
  // The path under key of the request line (fallback when the key is
  // absent), at most max_chars characters.
  Result open_arg(const char *line, const char *key, const char *fallback, size_t max_chars, Kind kind);
  // A path the command names itself.
  Result open_name(const char *path, Kind kind);

  // The path as the client wrote it, for the reply (escape it).
  const char *shown() const { return shown_.c_str(); }
  // A name that reaches the open file or folder, for writers that take a
  // path; empty while nothing is open.
  const char *path() const { return path_.c_str(); }
  int fd() const { return target_.fd; }
  int folder_fd() const { return target_.folder_fd; }
  bool is_open() const { return target_.fd >= 0 || target_.folder_fd >= 0; }
  const char *error() const { return error_; }
  // Why a command's file could not be had or written, for the "reason" of
  // its failure reply beside the command's own sentence: why the open
  // failed (error()), or else the system's text for error (the errno a
  // writer left); "" when neither says anything.
  const char *reason(int error = 0);
  // The open file as a stream the caller closes (truncated first); null when
  // no file is open. The helper no longer owns the descriptor.
  std::FILE *take_stream();

  // Takes over what other holds open; other is left with nothing open.
  void adopt(DebugOutput *other);

  // Closes the target. A file this helper made that is still empty is
  // removed (the writer had nothing to write), unless keep_empty.
  void close(bool keep_empty = false);

 private:
  Result open_text(const char *path, Kind kind);

  qv::platform::BeneathTarget target_;
  std::string shown_, path_;
  const char *error_ = "";
  char too_long_[64] = "";
  char reason_[96] = "";
  char write_reason_[96] = "";
};

// The sentence for what the path helper found; refusals (the path leaves
// the folder) say "outside the current folder".
const char *debug_output_refusal(qv::platform::BeneathStatus status);
// The system's text for an errno value, lower-case first as the helper's own
// sentences are ("file name too long"); "" for 0.
const char *debug_output_system_reason(int error, char *out, size_t size);
bool debug_output_is_refusal(qv::platform::BeneathStatus status);

}  // namespace qv::diag
