// mods/runtime/cue_first_file.cpp — the first FILE line of a cue sheet, the
// one file raw_image_path reads a stock image's bytes from.
#include "mods/runtime/cue_first_file.h"

#include <algorithm>
#include <cctype>

namespace QuorvalenV4 {
namespace {

// Walks cue text line by line and returns the name from the first FILE line that has a usable one.
// A FILE line with no name or an unclosed quote is passed over, and the search goes on below it.
bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::string> cue_first_file_name(std::string_view text) {
  size_t line_start = 0;
  while (line_start < text.size()) {
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view line = text.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    // Text with CRLF line ends leaves a carriage return here, which would otherwise become part of
    // an unquoted name.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    if (line.size() - i < 4) continue;
    std::string keyword(line.substr(i, 4));
    std::transform(keyword.begin(), keyword.end(), keyword.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (keyword != "FILE") continue;
    i += 4;
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size()) continue;
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) continue;
      // For FILE "My Game.bin" BINARY, i is 5 and close is 17, giving the 11 characters between
      // them; an empty pair of quotes gives an empty string, not nullopt.
      return std::string(line.substr(i + 1, close - i - 1));
    }
    size_t stop = i;
    while (stop < line.size() && !blank(line[stop])) ++stop;
    return std::string(line.substr(i, stop - i));
  }
  return std::nullopt;
}

}  // namespace QuorvalenV4
