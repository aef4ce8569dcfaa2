// launcher/screens/mod_text.cpp — the text rules of the Mods view that read
// what mod packages declare: the package search, author lines with their
// links, the addresses a link may open, and resource file patterns. No
// drawing, so the fuzz target reads them alone.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "launcher/screens/mods_page.h"

// The cast matters: tolower is undefined for negative arguments, and a UTF-8 byte is negative
// where char is signed.
std::string mod_lowered(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The query is one substring, not a set of words, and can span two fields: "pack tex" finds the
// name "HD Pack" followed by the id "tex.hd". An empty query passes even a null row.
bool mod_text_matches(const char *query, const VelderLauncherCModPackage *row) {
  if (!query || !query[0]) return true;
  if (!row) return false;
  const std::string text = std::string(row->name) + " " + row->id + " " + row->author + " " + row->description;
  return mod_lowered(text).find(mod_lowered(query)) != std::string::npos;
}

bool mod_link_openable(const char *address) {
  if (!address) return false;
  size_t scheme = 0;
  if (strncasecmp(address, "https://", 8) == 0)
    scheme = 8;
  else if (strncasecmp(address, "http://", 7) == 0)
    scheme = 7;
  else
    return false;
  if (!address[scheme]) return false;
  for (const char *c = address; *c; ++c)
    if (static_cast<unsigned char>(*c) <= 0x20 || *c == 0x7F) return false;
  return true;
}

// The pieces joined together give back the author text: "Ann and Bo" with a link for "Bo" becomes
// "Ann and " and "Bo".
std::vector<ModAuthorPiece> mod_author_pieces(const char *author, const VelderLauncherCModAuthorLink *links,
                                              int count) {
  std::vector<ModAuthorPiece> out;
  const std::string text = author ? author : "";
  count = links ? std::clamp(count, 0, VELDER_MOD_AUTHOR_LINKS) : 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t best = std::string::npos;
    int which = -1;
    for (int i = 0; i < count; ++i) {
      // An empty label would match at the current position with length 0, and the loop would never
      // advance.
      if (!links[i].label[0] || !links[i].url[0]) continue;
      const size_t found = text.find(links[i].label, at);
      // Strictly less: on a tie the earlier link wins, and npos never replaces best.
      if (found < best) best = found, which = i;
    }
    if (which < 0) {
      out.push_back({text.substr(at), ""});
      break;
    }
    if (best > at) out.push_back({text.substr(at, best - at), ""});
    const std::string label = links[which].label;
    out.push_back({label, mod_link_openable(links[which].url) ? links[which].url : ""});
    at = best + label.size();
  }
  return out;
}

std::vector<std::string> mod_resource_patterns(const char *patterns) {
  std::vector<std::string> out;
  const std::string text = patterns ? patterns : "";
  size_t start = 0;
  // Each pass moves start beyond a comma or the end, so "*.bin,,*.cue" gives two patterns and the
  // empty one is dropped.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) out.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

bool mod_resource_is_folder(const char *kind) {
  return kind && (std::strcmp(kind, "directory") == 0 || std::strcmp(kind, "folder") == 0);
}
