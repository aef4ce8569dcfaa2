/*
 * Opens files for writing and refuses unsuitable targets with a reason. open_beneath walks a
 * relative path holding one folder descriptor at a time, opens each component relative to it, and
 * ends in open_leaf, which create_file_nofollow also uses, with truncation. Refusals travel as
 * errno values, which leaf_status and folder_status turn into a BeneathStatus. On success the
 * caller owns the descriptors in BeneathTarget until close_beneath.
 */
#include "platform/fs_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace qv::platform {

namespace {

// errno values this file gives for its own refusals of a leaf.
constexpr int kNotPlainFile = EISDIR;  // a folder, pipe, socket or device
constexpr int kHasOtherNames = EMLINK;

// The components of a relative path, "." and empty ones left out.
std::vector<std::string_view> components(std::string_view path) {
  // The views point into path, so its text must outlive them. "a//./b/" gives a and b; ".." is
  // kept for the caller to refuse.
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") out.push_back(part);
    at = slash + 1;
  }
  return out;
}

// Opens name in dir_fd for writing: a new file is made, an existing one is
// taken only when it is a plain file with no other names. -1 with errno.
int open_leaf(int dir_fd, const char *name, bool truncate, bool *created) {
  *created = false;
  // The name can vanish between the two opens, so the pair is tried up to three times; after that
  // -1 goes out with the last ENOENT.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // O_EXCL makes created certain. A link fails here with EEXIST, and the second open then
    // reports it as ELOOP.
    int fd = ::openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      *created = true;
      return fd;
    }
    if (errno != EEXIST) return -1;
    // O_NONBLOCK: a pipe with no reader refuses at once instead of waiting.
    fd = ::openat(dir_fd, name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ENOENT) continue;  // removed between the two opens
      if (errno == ENXIO) errno = kNotPlainFile;
      return -1;
    }
    struct stat st {};
    // Checked on the descriptor, so the file judged is the one written. Truncation comes later, so
    // a refused file keeps its contents.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
      const int why = !S_ISREG(st.st_mode) ? kNotPlainFile : kHasOtherNames;
      ::close(fd);
      errno = why;
      return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (truncate && ::ftruncate(fd, 0) != 0) {
      const int why = errno;
      ::close(fd);
      errno = why;
      return -1;
    }
    return fd;
  }
  return -1;
}

BeneathStatus leaf_status(int error) {
  switch (error) {
    case ELOOP: return BeneathStatus::Link;
    case kNotPlainFile: return BeneathStatus::NotFile;
    case kHasOtherNames: return BeneathStatus::OtherLinks;
    case ENOENT: return BeneathStatus::Missing;
    case ENOTDIR: return BeneathStatus::NotFolder;
    default: return BeneathStatus::Failed;
  }
}

// Why name in dir_fd could not be opened as a folder.
BeneathStatus folder_status(int dir_fd, const char *name, int error) {
  // The errno of the open may not tell a link from a plain file, so the name itself is looked at
  // without following it.
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return BeneathStatus::Link;
    if (!S_ISDIR(st.st_mode)) return BeneathStatus::NotFolder;
  } else if (errno == ENOENT) {
    return BeneathStatus::Missing;
  }
  return error == ELOOP ? BeneathStatus::Link : BeneathStatus::Failed;
}

int open_folder(int dir_fd, const char *name) {
  return ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

// out is overwritten without closing what it held, so close a target before using it again.
// Absolute and Parent leave error at 0.
BeneathStatus open_beneath(int base_fd, const char *path, bool want_folder, bool make_folders, BeneathTarget *out) {
  *out = BeneathTarget{};
  if (!path || !*path) {
    out->error = ENOENT;
    return BeneathStatus::Missing;
  }
  const std::string_view text(path);
  if (text.front() == '/') return BeneathStatus::Absolute;
  const std::vector<std::string_view> parts = components(text);
  // Refused before anything is made on the way.
  for (const std::string_view part : parts)
    if (part == "..") return BeneathStatus::Parent;
  // A path like "./" has no components: it can mean the base folder but no file. This also keeps
  // parts.size() - 1 from wrapping.
  if (parts.empty() && !want_folder) {
    out->error = kNotPlainFile;
    return BeneathStatus::NotFile;
  }
  // A descriptor of its own, so the loop can close cur at each step while base_fd stays open for
  // the caller.
  int cur = ::openat(base_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (cur < 0) {
    out->error = errno;
    return BeneathStatus::Failed;
  }
  // For "a/b/c.txt" the loop opens a and b and leaves c.txt as the leaf; with want_folder it opens
  // all three.
  const size_t folders = want_folder ? parts.size() : parts.size() - 1;
  std::string name;
  for (size_t i = 0; i < folders; ++i) {
    name.assign(parts[i]);
    int next = open_folder(cur, name.c_str());
    if (next < 0 && errno == ENOENT && make_folders) {
      // EEXIST means someone else made the name meanwhile; open_folder still refuses it if it is a
      // link.
      if (::mkdirat(cur, name.c_str(), 0755) == 0 || errno == EEXIST) next = open_folder(cur, name.c_str());
    }
    if (next < 0) {
      const int error = errno;
      const BeneathStatus why = folder_status(cur, name.c_str(), error);
      ::close(cur);
      out->error = error;
      return why;
    }
    ::close(cur);
    cur = next;
  }
  out->folder_fd = cur;
  if (want_folder) return BeneathStatus::Ok;
  out->leaf.assign(parts.back());
  out->fd = open_leaf(cur, out->leaf.c_str(), false, &out->created);
  if (out->fd < 0) {
    out->error = errno;
    ::close(cur);
    out->folder_fd = -1;
    return leaf_status(out->error);
  }
  return BeneathStatus::Ok;
}

void close_beneath(BeneathTarget *target, bool remove_if_empty_new) {
  if (!target) return;
  if (target->fd >= 0) {
    struct stat st {};
    // The size must be read before the close. A failed fstat counts as not empty, so the file
    // stays.
    const bool empty = ::fstat(target->fd, &st) == 0 && st.st_size == 0;
    ::close(target->fd);
    if (remove_if_empty_new && target->created && empty && target->folder_fd >= 0)
      ::unlinkat(target->folder_fd, target->leaf.c_str(), 0);
  }
  if (target->folder_fd >= 0) ::close(target->folder_fd);
  target->fd = target->folder_fd = -1;
}

std::FILE *create_file_nofollow(int dir_fd, const char *name) {
  if (!name || !*name) {
    errno = ENOENT;
    return nullptr;
  }
  bool created = false;
  const int fd = open_leaf(dir_fd, name, true, &created);
  if (fd < 0) return nullptr;
  std::FILE *f = ::fdopen(fd, "wb");
  if (!f) ::close(fd);
  return f;
}

std::FILE *create_file_nofollow(const char *path) { return create_file_nofollow(AT_FDCWD, path); }

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace qv::platform
