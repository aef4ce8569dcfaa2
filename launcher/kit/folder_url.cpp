// launcher/kit/folder_url.cpp — see folder_url.h.
#include "launcher/kit/folder_url.h"

#include <cstdio>
#include <exception>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The ranges are written out because isalnum depends on the C locale. Bytes from 0x80 up, such as
// those of UTF-8 names, fall outside them and get escaped.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

bool separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string launcher_directory_path_url(const fs::path &path) {
  const std::string raw = path.string();
  std::string s = raw;
  for (char &c : s)
    if (c == '\\') c = '/';
  if (s.empty()) return "file:///";
  if (raw.size() >= 2 && separator(raw[0]) && separator(raw[1])) {
    if (s.compare(0, 2, "//") != 0) s = (s[0] == '/' ? "/" : "//") + s;
  }
  std::string url = s.compare(0, 2, "//") == 0 ? "file:" : s[0] == '/' ? "file://" : "file:///";
  for (size_t i = 0; i < s.size(); ++i) {
    // Without the unsigned cast a byte such as 0xE9 could sign-extend and print more than two hex
    // digits.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (unreserved(c) || (c == ':' && i == 1 && s.size() > 2 && s[2] == '/')) {
      url += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      url += hex;
    }
  }
  return url;
}

bool launcher_directory_url(const char *folder, std::string *url, std::string *error) {
  std::string u, e;
  bool ok = false;
  if (!folder || !folder[0]) {
    e = "No folder selected.";
  } else {
    // The error_code overloads report file system errors without throwing, but path conversion and
    // string allocation can still throw.
    try {
      std::error_code ec;
      const fs::path absolute = fs::absolute(fs::u8path(folder), ec);
      if (ec) {
        e = ec.message();
      } else {
        const bool dir = fs::is_directory(absolute, ec);
        if (dir) {
          u = launcher_directory_path_url(absolute);
          ok = true;
        } else {
          e = ec ? ec.message() : "The selected folder does not exist.";
        }
      }
    } catch (const std::exception &x) {
      u.clear();
      e = std::string("Invalid folder path: ") + x.what();
    }
  }
  // Both outputs are written on success and on failure, so no text from an earlier call survives;
  // either pointer may be null.
  if (url) *url = ok ? u : std::string();
  if (error) *error = ok ? std::string() : e;
  return ok;
}
