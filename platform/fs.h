// platform/fs.h — durable file replacement, and files published whole.
#pragma once
#include <climits>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace qv::platform {

// Flushes the file's data to disk. False when it cannot be opened or synced.
bool fsync_path(const std::string &path);

// Moves from over to (replacing it), then syncs the folder so the rename
// survives a crash. False on failure (from is left where it was).
bool replace_file(const std::string &from, const std::string &to);

// Moves from to to only when to does not exist yet (renameat2 NOREPLACE).
bool rename_noreplace(const std::string &from, const std::string &to);

// A regular file opened for reading ("rb"), or null (errno set). The open
// never waits: a path naming a FIFO, a device or a folder, which a file from
// outside may name, is refused at once instead of blocking for a writer.
std::FILE *open_regular_file(const char *path);
// The whole of such a file, when it holds at most max_bytes: false (out
// emptied, errno set) when it cannot be opened that way (open_regular_file's
// errno), is larger (EFBIG), or a read fails.
bool read_regular_file(const char *path, size_t max_bytes, std::string *out);

// ---- Files published whole ---------------------------------------------------
//
// A file a reader must never see half written goes to a temporary sibling in
// its own folder, which is synced and then renamed over the file's name; the
// folder is synced after the rename. A reader sees the old file or the new
// one, whole.
//
// The sibling is "<target>.<pid>-<serial>-<nonce>.tmp", created exclusively:
// the process id and a serial counted per process keep apart writers of one
// machine (two instances started at once, two threads), a random nonce drawn
// once per process keeps apart processes of separate pid namespaces sharing
// the folder, and a leftover of a crashed writer that happens to carry the
// name moves the writer on to the next serial. No two writers ever write the
// same sibling; the last rename wins and each rename publishes a whole file.
//
// Neither the object nor commit() allocates, so a watchdog thread may publish
// while the thread it watches holds the allocator's lock.

enum class Publish {
  kOk,            // the target holds the new bytes
  kCannotWrite,   // the sibling could not be created, written or synced; the target is untouched
  kCannotPublish,  // the sibling was written but could not be renamed over the target
  kExists          // commit_new(): a file was at the target already and stays
};

class SiblingFile {
 public:
  // Creates the sibling of target (mode as open's, before the umask). A
  // target too long for a path leaves the object closed.
  explicit SiblingFile(const char *target, unsigned mode = 0666);
  explicit SiblingFile(const std::string &target, unsigned mode = 0666) : SiblingFile(target.c_str(), mode) {}
  ~SiblingFile();  // an uncommitted sibling is removed
  SiblingFile(const SiblingFile &) = delete;
  SiblingFile &operator=(const SiblingFile &) = delete;

  bool is_open() const { return fd_ >= 0; }
  const char *path() const { return created_ ? temp_ : ""; }  // the sibling's name; empty when none was created
  // The sibling's name as created or, when none could be, as last tried; it
  // outlives commit() and discard(), so a caller can name it in a refusal.
  const char *tried() const { return temp_; }
  const char *target() const { return target_; }

  // Appends the whole buffer (interrupted writes are resumed). False on a
  // failure, after which commit() refuses.
  bool write(const void *data, size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  // A stdio stream over the sibling for writers that format as they go;
  // null when closed. commit() flushes it and checks its error flag.
  std::FILE *stream();

  // Closes the descriptor but keeps the sibling, for another program that
  // writes it by its name (path()); commit() then syncs it by name.
  void hand_over();

  // Syncs and closes the sibling and renames it over the target. The sibling
  // is gone afterwards whatever the result.
  Publish commit();
  // As commit(), but only when nothing is at the target yet (a file that
  // appeared meanwhile stays: kExists).
  Publish commit_new();
  // Closes and removes the sibling; the target is untouched.
  void discard();

 private:
  Publish finish(bool replace);

  int fd_ = -1;
  std::FILE *stream_ = nullptr;
  bool failed_ = false;
  bool handed_over_ = false;
  bool created_ = false;  // temp_ names a file this object made and still owns
  char target_[PATH_MAX] = {};
  char temp_[PATH_MAX] = {};
};

// Publishes size bytes from data as target, through a SiblingFile.
Publish publish_file(const char *target, const void *data, size_t size, unsigned mode = 0666);
inline Publish publish_file(const std::string &target, std::string_view bytes, unsigned mode = 0666) {
  return publish_file(target.c_str(), bytes.data(), bytes.size(), mode);
}

}  // namespace qv::platform
