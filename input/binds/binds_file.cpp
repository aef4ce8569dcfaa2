// input/binds/binds_file.cpp — see binds_file.h.
#include "input/binds/binds_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"

namespace qv::input::binds {

// A binding file larger than this is no binding file: unreadable, and left as it is.
constexpr size_t kBindsFileMaxBytes = size_t{4} << 20;

// Since stat follows links, a link whose target is gone counts as kMissing. Only ENOENT means
// missing: a path that runs through a plain file (ENOTDIR) or a closed folder (EACCES) gives
// kUnknown, so no default file is created there.
FileState file_state(const std::string &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return FileState::kPresent;
  return errno == ENOENT ? FileState::kMissing : FileState::kUnknown;
}

bool write_text_atomic(const std::string &path, std::string_view text) {
  if (path.empty()) return false;
  // A link is the player's own arrangement: the file it names is replaced,
  // not the link. The file keeps its permissions.
  std::string target = path;
  struct stat st {};
  // lstat looks at the link itself, where stat would already describe its target. realpath then
  // follows the whole chain of links to the final file.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real)) target = real;
  }
  unsigned mode = 0644;
  // st is filled again here, now for the target. Only the permission bits are taken from it, and a
  // new file gets 0644.
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  const qv::platform::Publish r = qv::platform::publish_file(target, text, mode);
  if (r == qv::platform::Publish::kOk && mode != 0644) ::chmod(target.c_str(), mode);  // past the umask
  return r == qv::platform::Publish::kOk;
}

bool rewrite_file(const std::string &path, std::string_view text) {
  if (file_state(path) == FileState::kUnknown) return false;
  if (file_state(path) == FileState::kPresent && ::access(path.c_str(), R_OK) != 0) return false;
  return write_text_atomic(path, text);
}

// Each control byte becomes one space, so the length stays the same: "a\r\nb" turns into "a", two
// spaces, "b". The unsigned cast keeps UTF-8 bytes from 0x80 up, which a signed char would make
// negative and so less than 0x20.
std::string line_safe(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

std::string entry_line(std::string_view key, std::string_view value) {
  return line_safe(key) + " = " + line_safe(value);
}

// The state is asked for first because the read itself reports only success or failure, which
// cannot tell a missing file from an unreadable one.
ReadResult read_whole(const std::string &path, std::string &text) {
  text.clear();
  switch (file_state(path)) {
    case FileState::kMissing:
      return ReadResult::kMissing;
    case FileState::kUnknown:
      return ReadResult::kUnreadable;
    case FileState::kPresent:
      break;
  }
  // Something other than a regular file (a FIFO, a folder) is unreadable:
  // the open never waits, and a writer keeps away from it.
  return qv::platform::read_regular_file(path.c_str(), kBindsFileMaxBytes, &text) ? ReadResult::kRead : ReadResult::kUnreadable;
}

// "a\r\n\nb" gives "a", "" and "b", while "a\n" gives "a" alone. A last piece without an LF keeps
// its CR.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::string line(text.substr(start, lf - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = lf + 1;
  }
  return lines;
}

bool read_line_pieces(const std::string &path, size_t max, std::vector<std::string> &lines) {
  lines.clear();
  FILE *f = qv::platform::open_regular_file(path.c_str());
  if (!f) return false;
  std::vector<char> buf(max + 2);
  // fgets stores one character less than the size it is given, hence max + 1. With max 4, "abcdef"
  // comes as "abcd" and "ef", and "abcd" followed by an LF comes as "abcd" and an empty piece. A
  // CR is kept.
  while (std::fgets(buf.data(), static_cast<int>(max + 1), f)) {
    std::string piece(buf.data());
    if (!piece.empty() && piece.back() == '\n') piece.pop_back();
    lines.push_back(std::move(piece));
  }
  std::fclose(f);
  return true;
}

IniLine ini_line(std::string_view raw) {
  IniLine out;
  const std::string line = trim(raw);
  if (line.empty() || line[0] == '#' || line[0] == ';') return out;
  if (line[0] == '[') {
    out.kind = IniLine::Kind::kSection;
    // For "[pad]" the bracket is at 4, so 3 characters are taken from position 1. Without a ']'
    // the count is npos - 1, which substr cuts to the line's end.
    out.name = line.substr(1, line.find(']') - 1);
    return out;
  }
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return out;
  out.kind = IniLine::Kind::kEntry;
  out.key = trim(line.substr(0, eq));
  out.value = trim(line.substr(eq + 1));
  return out;
}

std::string trim(std::string_view text, const char *ws) {
  const size_t b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  // The second search cannot fail, since b has already found a character to keep. For "  ab " b is
  // 2 and the last is 3, so the count is 2.
  return std::string(text.substr(b, text.find_last_not_of(ws) - b + 1));
}

// tolower is defined only for unsigned char values and EOF, so each char is cast before the call.
std::string lower(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool same_text_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

void copy_text(char *out, long size, std::string_view text) {
  if (!out || size <= 0) return;
  // The check above keeps size - 1 from going negative before the cast. A size of 4 turns "abcdef"
  // into "abc", and a size of 1 leaves just the terminator.
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

long leading_decimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long n = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Once n reaches LONG_MAX / 10 - 10, further digits are skipped and n keeps the value it had.
    // Below that limit n * 10 + 9 still fits, and so does its negation.
    if (n < LONG_MAX / 10 - 10) n = n * 10 + (text[i] - '0');  // saturates instead of overflowing
    ++i;
  }
  return negative ? -n : n;
}

}  // namespace qv::input::binds
