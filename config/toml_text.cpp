#include "config/toml_text.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "platform/text.h"

namespace QuorvalenV4 {

toml::value parse_toml_text(std::string text, const std::string &name) {
  if (const size_t bad = qv::platform::utf8_error_offset(text); bad != std::string_view::npos)
    throw toml::syntax_error(fmt::format("byte {} is not valid UTF-8", bad), toml::source_location());
  std::istringstream in(std::move(text));
  return toml::parse(in, name);
}

toml::value parse_toml_file(const std::filesystem::path &path) {
  std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) throw std::runtime_error("toml::parse: file open error -> " + path.string());
  std::string bytes;
  char buf[16384];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f.get())) > 0) bytes.append(buf, n);
  if (std::ferror(f.get())) throw std::runtime_error("toml::parse: file read error -> " + path.string());
  return parse_toml_text(std::move(bytes), path.string());
}

}  // namespace QuorvalenV4
