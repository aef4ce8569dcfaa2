// diag/server/debug_text.h — the growing reply text of a debug command that
// lists ring entries.
//
// A reply of many entries is built in one heap buffer of a fixed size chosen
// by the command. An entry goes in whole or not at all, so a list that runs
// out of room stays valid JSON; a reserve kept beyond the size holds the
// closing text, which always fits. A buffer that could not be allocated
// reports !ok() and the command answers "oom".
#ifndef QV_DIAG_DEBUG_TEXT_H
#define QV_DIAG_DEBUG_TEXT_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv::diag {

class DebugText {
 public:
  static constexpr size_t kReserve = 512;  // for the closing text

  explicit DebugText(size_t size);
  bool ok() const { return buf_ != nullptr; }
  size_t size() const { return len_; }
  size_t limit() const { return cap_; }
  // Appends the formatted text when it fits below the limit; false (text
  // unchanged) when it does not.
  bool add(const char *format, ...) __attribute__((format(printf, 2, 3)));
  // Appends into the reserve as well (closing text of the reply).
  void close(const char *format, ...) __attribute__((format(printf, 2, 3)));
  // Back to an earlier size (drops an entry that did not fit whole).
  void truncate(size_t size) {
    if (buf_ && size < len_) buf_[len_ = size] = '\0';
  }
  const char *c_str() const { return buf_ ? buf_.get() : ""; }
  // Sends the text as the reply (one line, or as many as its newlines make).
  void send() const;

 private:
  std::unique_ptr<char[]> buf_;
  size_t cap_ = 0, len_ = 0;
};


// One reported value of a ring entry: its key and whether it is written as
// an address or word ("0x%08X") or as a decimal number.
struct DebugField {
  const char *key;
  bool hex;
};

// Appends ",\"key\":value" for each of count values.
bool debug_text_fields(DebugText &text, const DebugField *fields, const uint32_t *values, size_t count);

}  // namespace qv::diag

#endif
