/*
 * Builds diagnostic text in memory its caller owns, either kept in a bounded buffer or streamed
 * through one to a descriptor or a temporary sibling. DiagText stops at its capacity, while
 * DiagFile empties its buffer and goes on, remembering a failed write until close() reports it. A
 * DiagFile takes open or open_sibling first, then the put calls, then close, which writes the
 * bytes still buffered. The remaining functions keep no state between calls.
 */
#include "diag/text/diag_text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/fs.h"
#include "runtime/include/qv_assert.h"

namespace qv::diag {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool write_all(int fd, const char *data, size_t n) {
  while (n) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

bool DiagText::put(const char *fmt, ...) {
  if (len >= cap) return false;
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf + len, cap - len, fmt, ap);
  va_end(ap);
  // vsnprintf's count leaves out the NUL, so a piece equal to the room left is refused too: with
  // cap 8 and len 3, four characters fit and five do not.
  if (n < 0 || static_cast<size_t>(n) >= cap - len) {
    buf[len] = '\0';  // the piece did not fit: drop it whole
    return false;
  }
  len += static_cast<size_t>(n);
  return true;
}

bool DiagText::put_raw(const char *text, size_t n) {
  if (len + n + 1 > cap) return false;
  std::memcpy(buf + len, text, n);
  len += n;
  buf[len] = '\0';
  return true;
}

bool DiagText::put_str(const char *text) { return put_raw(text, std::strlen(text)); }

void DiagText::put_hex(const uint8_t *bytes, size_t n) {
  for (size_t i = 0; i < n && len + 3 <= cap; ++i) {
    buf[len++] = kHex[bytes[i] >> 4];
    buf[len++] = kHex[bytes[i] & 15];
  }
  if (len < cap) buf[len] = '\0';
}

bool DiagFile::open(const char *path) {
  fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  len_ = 0;
  failed_ = false;
  return fd_ >= 0;
}

bool DiagFile::open_sibling(platform::SiblingFile *sibling) {
  sibling_ = sibling && sibling->is_open() ? sibling : nullptr;
  fd_ = -1;
  len_ = 0;
  failed_ = false;
  return sibling_ != nullptr;
}

void DiagFile::flush() {
  if (len_ && sibling_ && !sibling_->write(buf_, len_)) failed_ = true;
  if (len_ && fd_ >= 0 && !write_all(fd_, buf_, len_)) failed_ = true;
  // Emptied even after a failed write, so put_raw's loop still finds room and goes on; failed_
  // carries the loss to close().
  len_ = 0;
}

void DiagFile::put_raw(const char *text, size_t n) {
  while (n) {
    if (len_ == cap_) flush();
    const size_t take = n < cap_ - len_ ? n : cap_ - len_;
    std::memcpy(buf_ + len_, text, take);
    len_ += take;
    text += take;
    n -= take;
  }
}

void DiagFile::put_str(const char *text) { put_raw(text, std::strlen(text)); }

void DiagFile::put(const char *fmt, ...) {
  // A piece longer than the room left is formatted again after a flush; one
  // longer than the whole buffer is cut (no piece here comes near it).
  for (int attempt = 0; attempt < 2; ++attempt) {
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf_ + len_, cap_ - len_, fmt, ap);
    va_end(ap);
    if (n < 0) {
      failed_ = true;
      return;
    }
    if (static_cast<size_t>(n) < cap_ - len_) {
      len_ += static_cast<size_t>(n);
      return;
    }
    if (attempt == 0 && len_) {
      flush();
      continue;
    }
    // vsnprintf put its NUL in the last byte, so counting cap_ - 1 keeps that NUL out of the file.
    len_ = cap_ - 1;  // cut to the buffer
    return;
  }
}

void DiagFile::put_hex(const uint8_t *bytes, size_t n) {
  QV_ASSERT(len_ <= cap_ && cap_ >= 2);  // an emptied buffer takes a hex pair
  for (size_t i = 0; i < n; ++i) {
    if (cap_ - len_ < 2) flush();
    buf_[len_++] = kHex[bytes[i] >> 4];
    buf_[len_++] = kHex[bytes[i] & 15];
  }
}

bool DiagFile::close() {
  if (sibling_) {
    // Flushing comes before sibling_ is cleared, since flush writes through it. A write that
    // failed at any point discards the sibling instead of publishing a partial text.
    flush();
    platform::SiblingFile *sibling = sibling_;
    sibling_ = nullptr;
    if (failed_) {
      sibling->discard();
      return false;
    }
    return sibling->commit() == platform::Publish::kOk;
  }
  if (fd_ < 0) return false;
  flush();
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}

const char *escape_json(char *out, size_t cap, const char *text, size_t max_bytes, Controls controls) {
  // cap must be at least 1, or cap - 1 wraps round. Each branch checks the limit for its whole
  // output, so an escape is never split: with limit 4, abc followed by a quote ends as abc.
  const size_t limit = max_bytes < cap - 1 ? max_bytes : cap - 1;
  size_t n = 0;
  for (const char *p = text ? text : ""; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20) {
      if (controls == Controls::Drop) continue;
      if (n + 1 > limit) break;
      out[n++] = controls == Controls::Blank ? ' ' : '_';
    } else if (c == '"' || c == '\\') {
      if (controls == Controls::Underscore) {
        if (n + 1 > limit) break;
        out[n++] = '_';
      } else {
        if (n + 2 > limit) break;
        out[n++] = '\\';
        out[n++] = static_cast<char>(c);
      }
    } else {
      if (n + 1 > limit) break;
      out[n++] = static_cast<char>(c);
    }
  }
  out[n] = '\0';
  return out;
}

bool write_whole_file(const char *path, const char *data, size_t n) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = write_all(fd, data, n);
  // close comes first in the test so that the descriptor is released even when the write failed.
  return ::close(fd) == 0 && ok;
}

void format_utc(char out[32], long long t) {
  long long days = t / 86400, rem = t % 86400;
  // Division rounds toward zero, so times before 1970 borrow a day: t = -1 gives rem 86399 and day
  // -1, which prints as 1969-12-31T23:59:59Z.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years here start in March, which puts the leap day last. For t = 0, doy is 306 and mp is 10,
  // giving day 1, month 1 and, with the carry for January and February, year 1970.
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  const int y = year < 0 ? 0 : (year > 9999 ? 9999 : static_cast<int>(year));
  std::snprintf(out, 32, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, static_cast<int>(month), static_cast<int>(day),
                static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60));
}

}  // namespace qv::diag
