// launcher/model/model_password.cpp — the game password of a cartridge
// profile: the first line of a text file, or a 22-byte record inside a save
// file ("QJXPASS", NUL, version 1, twelve digits 1..8, a check byte).
//
// The record is written by rewriting the whole file through a temporary
// sibling and a rename, so a failed write never leaves a torn save behind.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_internal.h"
#include "platform/fs.h"

namespace {

using namespace qv::launcher::model;

// Eight magic bytes, one version byte, twelve digits and one check byte: 8 + 1 + 12 + 1 = 22. The
// digits therefore start at byte 9 and the check byte sits at byte 21.
constexpr int kRecordBytes = 22;
constexpr int kDigits = 12;
constexpr char kMagic[8] = {'Q', 'J', 'X', 'P', 'A', 'S', 'S', '\0'};
constexpr int kDefaultSaveBytes = 2048;

// Appends to bytes, so callers pass an empty vector. False means the file did not open or a read
// failed midway.
bool read_file(const char *path, std::vector<uint8_t> &bytes) {
  FILE *f = qv::platform::open_regular_file(path);
  if (!f) return false;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool write_whole(const char *path, const uint8_t *data, size_t size) {
  return qv::platform::publish_file(path, data, size) == qv::platform::Publish::kOk;
}

// The caller has already emptied password_text, so any early return here shows as no password. A
// record is accepted only when magic, version, digit range and check byte all agree.
void reload_record(LauncherModel *m) {
  std::vector<uint8_t> bytes;
  if (!read_file(m->host.password_record_path, bytes)) return;
  const long offset = m->host.password_record_offset;
  // The whole record must lie inside the file: at offset 100 the file needs at least 122 bytes.
  if (offset < 0 || bytes.size() < static_cast<size_t>(offset) + kRecordBytes) return;
  const uint8_t *r = bytes.data() + offset;
  if (std::memcmp(r, kMagic, sizeof kMagic) != 0 || r[8] != 1) return;
  const uint8_t *digits = r + 9;
  for (int i = 0; i < kDigits; ++i)
    if (digits[i] < 1 || digits[i] > 8) return;
  if (launcher_password_check(digits) != r[9 + kDigits]) return;
  std::snprintf(m->password_text, sizeof m->password_text, "%u%u%u%u-%u%u%u%u-%u%u%u%u", digits[0], digits[1],
                digits[2], digits[3], digits[4], digits[5], digits[6], digits[7], digits[8], digits[9], digits[10],
                digits[11]);
}

// Takes at most what password_text can hold and strips the line end, CR LF included.
void reload_text(LauncherModel *m) {
  FILE *f = qv::platform::open_regular_file(m->host.password_text_path);
  if (!f) return;
  char line[sizeof m->password_text];
  if (std::fgets(line, sizeof line, f)) {
    size_t n = std::strlen(line);
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    copy_text(m->password_text, line);
  }
  std::fclose(f);
}

// Twelve digits 1..8 separated only by blanks, tabs, line ends or hyphens.
bool parse_digits(const char *text, uint8_t digits[kDigits]) {
  int count = 0;
  for (const char *p = text; *p; ++p) {
    if (*p >= '1' && *p <= '8') {
      // Tested before the store, so a thirteenth digit is refused and never written past the
      // array.
      if (count == kDigits) return false;
      digits[count++] = static_cast<uint8_t>(*p - '0');
    } else if (!std::strchr(" \t\r\n-", *p)) {
      return false;
    }
  }
  return count == kDigits;
}

}  // namespace

extern "C" {

// Reading and writing a record both use this, so changing it makes records already saved fail to
// load. The result depends on digit order. With leading digits 1, 1: 0x9A ^ 1 = 155, then 155 * 33
// = 5115, whose low byte 251 ^ 1 gives 250.
uint8_t launcher_password_check(const uint8_t digits[12]) {
  unsigned h = 0x9Au ^ digits[0];
  for (int i = 1; i < kDigits; ++i) h = ((h * 33u) ^ digits[i]) & 0xFFu;
  return static_cast<uint8_t>(h);
}

void launcher_model_password_reload(LauncherModel *m) {
  if (!m) return;
  // Cleared first, so a file that is absent or invalid leaves an empty password, not the previous
  // one. A record path takes precedence over a text path.
  m->password_text[0] = '\0';
  if (!empty(m->host.password_record_path))
    reload_record(m);
  else if (!empty(m->host.password_text_path))
    reload_text(m);
}

// The model's text is not set from the argument but by reading the file back after a successful
// write; a failed write keeps the old text. Text files take the line unparsed, while records need
// twelve valid digits.
void launcher_model_password_commit(LauncherModel *m, const char *text) {
  if (!m || !text) return;
  if (empty(m->host.password_record_path)) {
    if (empty(m->host.password_text_path)) return;
    const std::string line = std::string(text) + "\n";
    if (write_whole(m->host.password_text_path, reinterpret_cast<const uint8_t *>(line.data()), line.size()))
      launcher_model_password_reload(m);
    return;
  }
  uint8_t digits[kDigits];
  const long offset = m->host.password_record_offset;
  if (!parse_digits(text, digits) || offset < 0) return;
  std::vector<uint8_t> bytes;
  read_file(m->host.password_record_path, bytes);  // a missing file is created
  const long minimum = m->host.password_record_size > 0 ? m->host.password_record_size : kDefaultSaveBytes;
  // The file grows when it is too short but is never cut. With no size given and offset 2040, it
  // becomes max(2048, 2062) = 2062 bytes, the added ones zero.
  const size_t size = static_cast<size_t>(std::max(minimum, offset + kRecordBytes));
  if (bytes.size() < size) bytes.resize(size, 0);
  // Taken after the resize, which may move the vector's storage.
  uint8_t *r = bytes.data() + offset;
  std::memcpy(r, kMagic, sizeof kMagic);
  r[8] = 1;
  std::memcpy(r + 9, digits, kDigits);
  r[9 + kDigits] = launcher_password_check(digits);
  if (write_whole(m->host.password_record_path, bytes.data(), bytes.size())) launcher_model_password_reload(m);
}

}  // extern "C"
