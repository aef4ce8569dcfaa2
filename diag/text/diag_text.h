// diag/text/diag_text.h — text building for the crash report, the heartbeat
// and the freeze dumps, usable inside a signal handler.
//
// Nothing here allocates or takes a lock: a DiagText fills a buffer its
// owner keeps static, and a DiagFile streams through a static buffer with
// open(2), write(2) and close(2) only. Formatting uses vsnprintf with
// integer, pointer and string conversions only (no floating point, no
// locale-dependent forms), which does not allocate on this host.
#ifndef QV_DIAG_DIAG_TEXT_H
#define QV_DIAG_DIAG_TEXT_H

#include <cstddef>
#include <cstdint>

namespace qv::platform {
class SiblingFile;
}

namespace qv::diag {

// A bounded text. A formatted piece whose length reaches the room left is
// dropped whole, so the text always ends with a complete piece; the text is
// always NUL-terminated.
struct DiagText {
  char *buf;
  size_t cap;
  size_t len;

  void reset() {
    len = 0;
    if (cap) buf[0] = '\0';
  }
  bool put(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  bool put_raw(const char *text, size_t n);
  bool put_str(const char *text);
  // Bytes as two lowercase hexadecimal digits each, as many as fit.
  void put_hex(const uint8_t *bytes, size_t n);
};

// A file written through a caller-supplied buffer; any failed write or a
// failed close makes close() report failure.
class DiagFile {
 public:
  DiagFile(char *buffer, size_t capacity) : buf_(buffer), cap_(capacity) {}
  bool open(const char *path);  // created or truncated, mode 0644
  // Writes into a temporary sibling the caller made (platform/fs.h), and
  // close() publishes it under its target's name: a reader never sees the
  // file half written. False when the sibling is not open.
  bool open_sibling(platform::SiblingFile *sibling);
  void put(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  void put_raw(const char *text, size_t n);
  void put_str(const char *text);
  void put_hex(const uint8_t *bytes, size_t n);
  bool close();  // flushes; false when anything failed
  bool ok() const { return (fd_ >= 0 || sibling_) && !failed_; }

 private:
  void flush();
  char *buf_;
  size_t cap_;
  size_t len_ = 0;
  int fd_ = -1;
  platform::SiblingFile *sibling_ = nullptr;
  bool failed_ = false;
};

// How an escape treats bytes below 0x20.
enum class Controls { Drop, Blank, Underscore };

// Copies text into out for a JSON string: '"' and '\\' get a backslash
// before them (with Controls::Underscore they become '_' instead), control
// bytes are handled as asked; at most max_bytes bytes of output (and never
// past cap - 1). Returns out.
const char *escape_json(char *out, size_t cap, const char *text, size_t max_bytes, Controls controls);

// Writes the whole buffer to path (created or truncated) with write(2).
bool write_whole_file(const char *path, const char *data, size_t n);

// "%Y-%m-%dT%H:%M:%SZ" of a Unix time, without the C library's locale.
void format_utc(char out[32], long long unix_seconds);

}  // namespace qv::diag

#endif
