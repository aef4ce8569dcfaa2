#include "diag/server/debug_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <utility>

#include "diag/server/debug_request.h"

namespace qv::diag {

namespace {

// Longest path any command takes; its reading buffer holds one more
// character so that a longer path is seen whole and refused, never cut to
// another name.
constexpr size_t kLongestPath = 4096;

}  // namespace

const char *debug_output_refusal(qv::platform::BeneathStatus status) {
  using qv::platform::BeneathStatus;
  switch (status) {
    case BeneathStatus::Ok: return "";
    case BeneathStatus::Absolute: return "path is outside the current folder: it is absolute";
    case BeneathStatus::Parent: return "path is outside the current folder: it names a parent folder";
    case BeneathStatus::Link: return "path is outside the current folder: it passes through a link";
    case BeneathStatus::OtherLinks: return "path names a file that has other links to it";
    case BeneathStatus::NotFolder: return "a part of the path is not a folder";
    case BeneathStatus::NotFile: return "path names something other than a plain file";
    case BeneathStatus::Missing: return "a folder on the path does not exist";
    case BeneathStatus::Failed: break;
  }
  return "path cannot be opened for writing";
}

const char *debug_output_system_reason(int error, char *out, size_t size) {
  if (!size) return out;
  out[0] = '\0';
  if (!error) return out;
  std::snprintf(out, size, "%s", std::strerror(error));
  // "File name too long" reads "file name too long"; a leading acronym stays.
  if (out[0] >= 'A' && out[0] <= 'Z' && out[1] >= 'a' && out[1] <= 'z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

bool debug_output_is_refusal(qv::platform::BeneathStatus status) {
  using qv::platform::BeneathStatus;
  return status == BeneathStatus::Absolute || status == BeneathStatus::Parent || status == BeneathStatus::Link ||
         status == BeneathStatus::OtherLinks;
}

DebugOutput::Result DebugOutput::open_arg(const char *line, const char *key, const char *fallback, size_t max_chars,
                                          Kind kind) {
  close();
  error_ = "";
  if (max_chars > kLongestPath) max_chars = kLongestPath;
  char given[kLongestPath + 2];
  if (!json_get_str(line, key, given, max_chars + 2)) {
    if (!fallback) return kAbsent;
    std::snprintf(given, sizeof given, "%s", fallback);
  }
  if (std::strlen(given) > max_chars) {
    std::snprintf(too_long_, sizeof too_long_, "path is longer than %zu characters", max_chars);
    error_ = too_long_;
    return kRefused;
  }
  return open_text(given, kind);
}

DebugOutput::Result DebugOutput::open_name(const char *path, Kind kind) {
  close();
  error_ = "";
  return open_text(path ? path : "", kind);
}

DebugOutput::Result DebugOutput::open_text(const char *path, Kind kind) {
  if (!*path) {
    error_ = "path is empty";
    return kRefused;
  }
  for (const char *p = path; *p; ++p) {
    // Backslashes and colons are the separators and drive letters of
    // another system's paths; a control character is no part of a name.
    if (static_cast<unsigned char>(*p) < 0x20 || *p == '\\' || *p == ':') {
      error_ = "path holds a control character, a backslash or a colon";
      return kRefused;
    }
  }
  const qv::platform::BeneathStatus status =
      qv::platform::open_beneath(AT_FDCWD, path, kind != kFile, kind == kMadeFolder, &target_);
  if (status != qv::platform::BeneathStatus::Ok) {
    error_ = debug_output_refusal(status);
    // Refused for another reason: the system's own says which.
    if (status == qv::platform::BeneathStatus::Failed && target_.error)
      error_ = debug_output_system_reason(target_.error, reason_, sizeof reason_);
    return debug_output_is_refusal(status) ? kRefused : kCannotOpen;
  }
  shown_ = std::filesystem::path(path).lexically_normal().string();
  if (shown_.size() > 1 && shown_.back() == '/') shown_.pop_back();
  path_ = qv::platform::descriptor_path(kind == kFile ? target_.fd : target_.folder_fd);
  error_ = "";
  return kOpen;
}

const char *DebugOutput::reason(int error) {
  return *error_ ? error_ : debug_output_system_reason(error, write_reason_, sizeof write_reason_);
}

std::FILE *DebugOutput::take_stream() {
  if (target_.fd < 0) return nullptr;
  if (::ftruncate(target_.fd, 0) != 0) return nullptr;
  std::FILE *f = ::fdopen(target_.fd, "wb");
  if (f) target_.fd = -1;
  return f;
}

void DebugOutput::adopt(DebugOutput *other) {
  close();
  target_ = other->target_;
  shown_ = std::move(other->shown_);
  path_ = std::move(other->path_);
  other->target_ = qv::platform::BeneathTarget{};
  other->path_.clear();
}

void DebugOutput::close(bool keep_empty) {
  qv::platform::close_beneath(&target_, !keep_empty);
  target_ = qv::platform::BeneathTarget{};
  path_.clear();
}

}  // namespace qv::diag
