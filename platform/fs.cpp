/*
 * Opens and reads regular files without blocking, and replaces files by way of a synced temporary
 * sibling. A SiblingFile creates the sibling in its constructor, takes bytes through write, stream
 * or another program after hand_over, and ends in finish, which syncs, closes and renames it. An
 * error while writing sets failed_, which is not cleared, so a caller may check only the result of
 * the commit. Each path that does not publish goes through discard, which removes the sibling.
 */
#include "platform/fs.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

bool fsync_path(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

std::FILE *open_regular_file(const char *path) {
  if (!path || !*path) {
    errno = ENOENT;
    return nullptr;
  }
  // O_NONBLOCK lets the open of a FIFO return without a writer, and O_NOCTTY keeps a terminal from
  // becoming the controlling one. The type is then checked on the descriptor, so the name cannot
  // change its meaning between check and use.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Chosen before close, which may change errno.
    const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = why;
    return nullptr;
  }
  // Reads of a regular file never wait; the flag goes only for tidiness.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE *f = fdopen(fd, "rb");
  // A failed fdopen leaves the descriptor with us; after success, fclose closes it.
  if (!f) close(fd);
  return f;
}

bool read_regular_file(const char *path, size_t max_bytes, std::string *out) {
  if (!out) return false;
  out->clear();
  std::FILE *f = open_regular_file(path);
  if (!f) return false;
  char chunk[16384];
  bool ok = true;
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, f);
    // The size of out never exceeds max_bytes, so the subtraction cannot wrap. With a limit of
    // 20000, a first chunk of 16384 leaves 3616: a second chunk of 3616 passes and 3617 fails.
    if (n > max_bytes - out->size()) {
      ok = false;
      break;
    }
    out->append(chunk, n);
    // A short read means the end or an error, and ferror tells which. A file of exactly 16384
    // bytes takes a second read, which returns 0.
    if (n < sizeof chunk) {
      ok = !std::ferror(f);
      break;
    }
  }
  // Worked out before fclose, while the stream's error flag can still be read.
  const int why = ok ? 0 : std::ferror(f) ? (errno ? errno : EIO) : EFBIG;
  std::fclose(f);
  if (!ok) {
    out->clear();
    errno = why;
  }
  return ok;
}

namespace {

// Syncs the folder holding path (a path without a slash is in ".").
// Allocates nothing.
void sync_parent(const char *path) {
  char dir[PATH_MAX];
  const char *slash = std::strrchr(path, '/');
  if (!slash) {
    std::strcpy(dir, ".");
  } else if (slash == path) {
    std::strcpy(dir, "/");
  } else {
    const size_t n = static_cast<size_t>(slash - path);
    if (n >= sizeof dir) return;
    std::memcpy(dir, path, n);
    dir[n] = '\0';
  }
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// How many serials a writer tries when names are taken by leftovers.
constexpr int kSiblingAttempts = 64;

std::atomic<uint64_t> g_sibling_serial{0};
std::atomic<uint32_t> g_sibling_nonce{0};

// The process's nonce, drawn on first use; never 0 once drawn.
uint32_t sibling_nonce() {
  uint32_t n = g_sibling_nonce.load(std::memory_order_relaxed);
  if (n) return n;
  uint32_t drawn = 0;
  // GRND_NONBLOCK fails instead of waiting when the system's random pool is not ready yet; the
  // clock and a stack address then stand in.
  if (getrandom(&drawn, sizeof drawn, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof drawn)) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    drawn = static_cast<uint32_t>(ts.tv_nsec) ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&ts));
  }
  if (!drawn) drawn = 1;
  uint32_t expected = 0;
  // Two threads may draw at once. The first exchange wins, and the loser finds the winner's value
  // in expected, so both return the same nonce.
  return g_sibling_nonce.compare_exchange_strong(expected, drawn) ? drawn : expected;
}

}  // namespace

bool replace_file(const std::string &from, const std::string &to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  sync_parent(to.c_str());
  return true;
}

bool rename_noreplace(const std::string &from, const std::string &to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return false;
  sync_parent(to.c_str());
  return true;
}

SiblingFile::SiblingFile(const char *target, unsigned mode) {
  if (!target || !*target) return;
  const size_t n = std::strlen(target);
  // A trailing slash names a folder, not a file. The object then stays closed, as it does for a
  // target that is too long.
  if (n >= sizeof target_ || target[n - 1] == '/') return;
  std::memcpy(target_, target, n + 1);
  const long pid = static_cast<long>(getpid());
  const uint32_t nonce = sibling_nonce();
  for (int attempt = 0; attempt < kSiblingAttempts; ++attempt) {
    // Relaxed order is enough, because the serial only has to be unique.
    const unsigned long long serial = g_sibling_serial.fetch_add(1, std::memory_order_relaxed) + 1;
    // Target "a.sav", process 1234, serial 1 and nonce 0xbeef give "a.sav.1234-1-0000beef.tmp".
    const int len = std::snprintf(temp_, sizeof temp_, "%s.%ld-%llu-%08x.tmp", target_, pid, serial, nonce);
    if (len < 0 || static_cast<size_t>(len) >= sizeof temp_) {
      // Cleared so that tried() does not report a name that was cut short.
      temp_[0] = '\0';
      return;
    }
    fd_ = open(temp_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      created_ = true;
      return;
    }
    // Only a taken name is worth another serial; any other error ends the attempts.
    if (errno != EEXIST) return;
  }
}

SiblingFile::~SiblingFile() { discard(); }

bool SiblingFile::write(const void *data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  // Once a stream exists, all bytes go through it, so they keep their order with what it still
  // buffers. An error may then show only when finish flushes.
  if (stream_) {
    if (size && std::fwrite(data, 1, size, stream_) != size) failed_ = true;
    return !failed_;
  }
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress counts as a failure, as repeating it could loop forever.
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::FILE *SiblingFile::stream() {
  if (fd_ < 0) return nullptr;
  if (!stream_) {
    // The stream now owns the descriptor, so only fclose may close it; fd_ is kept for fsync.
    stream_ = fdopen(fd_, "wb");
    if (!stream_) failed_ = true;
  }
  return stream_;
}

// Afterwards is_open() is false and write refuses, but created_ stays set, so the sibling is still
// removed if it is never committed.
void SiblingFile::hand_over() {
  if (fd_ < 0) return;
  if (stream_) {
    if (std::fclose(stream_) != 0) failed_ = true;
    stream_ = nullptr;
  } else if (close(fd_) != 0) {
    failed_ = true;
  }
  fd_ = -1;
  handed_over_ = true;
}

Publish SiblingFile::commit() { return finish(true); }
Publish SiblingFile::commit_new() { return finish(false); }

Publish SiblingFile::finish(bool replace) {
  if (handed_over_ && created_ && !failed_) {
    handed_over_ = false;
    // Read-only access is enough for fsync. After a failed hand-over this step is skipped, so fd_
    // stays -1 and the commit is refused below.
    fd_ = open(temp_, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) failed_ = true;
  }
  if (fd_ < 0) {
    discard();
    return Publish::kCannotWrite;
  }
  bool ok = !failed_;
  if (stream_) {
    // The flush must come before fsync, which sees only bytes that have reached the kernel. In the
    // close below, ok is tested last so that fclose runs even after an error.
    ok = std::fflush(stream_) == 0 && !std::ferror(stream_) && ok;
    ok = ok && fsync(fd_) == 0;
    ok = std::fclose(stream_) == 0 && ok;
    stream_ = nullptr;
  } else {
    ok = ok && fsync(fd_) == 0;
    ok = close(fd_) == 0 && ok;
  }
  fd_ = -1;
  if (!ok) {
    discard();
    return Publish::kCannotWrite;
  }
  if (!replace) {
    if (renameat2(AT_FDCWD, temp_, AT_FDCWD, target_, RENAME_NOREPLACE) != 0) {
      const bool exists = errno == EEXIST;
      discard();
      return exists ? Publish::kExists : Publish::kCannotPublish;
    }
  } else if (std::rename(temp_, target_) != 0) {
    discard();
    return Publish::kCannotPublish;
  }
  // The temporary name is gone after the rename; clearing this keeps the destructor from unlinking
  // it.
  created_ = false;
  sync_parent(target_);
  return Publish::kOk;
}

// Keeps errno: a caller reports why the write or the rename failed.
void SiblingFile::discard() {
  const int saved = errno;
  if (stream_) {
    // fclose also closes the descriptor, so fd_ is only reset here.
    std::fclose(stream_);
    stream_ = nullptr;
    fd_ = -1;
  } else if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (created_) unlink(temp_);
  created_ = false;
  handed_over_ = false;
  errno = saved;
}

Publish publish_file(const char *target, const void *data, size_t size, unsigned mode) {
  SiblingFile file(target, mode);
  if (!file.is_open()) return Publish::kCannotWrite;
  // The result can be ignored, because a failed write makes the commit return kCannotWrite.
  file.write(data, size);
  return file.commit();
}

}  // namespace qv::platform
