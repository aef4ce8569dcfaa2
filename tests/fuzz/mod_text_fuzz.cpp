// Fuzz target: the Mods view's text rules over what a mod package declares.
// The input is split at NUL bytes into an author text, up to eight link
// labels and addresses, a search query and a resource's file patterns. The
// pieces of an author line must join back into the author text, a piece
// shown as a link must carry one of the links' labels and an address that
// may be opened, a package's name finds it, and no pattern may be empty or
// hold a comma.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/screens/mods_page.h"

namespace {

// The parts hold no NUL, so the copy is the text cut to the field.
template <size_t N>
void put(char (&field)[N], const std::string &text) {
  std::snprintf(field, N, "%s", text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      parts.emplace_back();
    else
      parts.back() += static_cast<char>(data[i]);
  }
  parts.resize(std::max<size_t>(parts.size(), 19));
  VelderLauncherCModPackage row{};
  put(row.author, parts[0]);
  for (int i = 0; i < VELDER_MOD_AUTHOR_LINKS; ++i) {
    put(row.author_links[i].label, parts[1 + 2 * i]);
    put(row.author_links[i].url, parts[2 + 2 * i]);
  }
  row.author_link_count = static_cast<int32_t>(parts[17].size() % 10);
  std::string joined;
  for (const ModAuthorPiece &piece : mod_author_pieces(row.author, row.author_links, row.author_link_count)) {
    joined += piece.text;
    if (piece.address.empty()) continue;
    if (!mod_link_openable(piece.address.c_str()) || piece.text.empty()) __builtin_trap();
    bool known = false;
    for (int i = 0; i < VELDER_MOD_AUTHOR_LINKS; ++i)
      known |= piece.text == row.author_links[i].label && piece.address == row.author_links[i].url;
    if (!known) __builtin_trap();
  }
  if (joined != row.author) __builtin_trap();
  put(row.name, parts[18]);
  if (row.name[0] && !mod_text_matches(row.name, &row)) __builtin_trap();  // a package finds itself by name
  for (const std::string &pattern : mod_resource_patterns(parts[17].c_str()))
    if (pattern.empty() || pattern.find(',') != std::string::npos) __builtin_trap();
  return 0;
}
