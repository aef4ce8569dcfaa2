// textures/duck/duck_config.cpp — config.yaml: one row per option (its key,
// kind, default and cap), walked for the defaults and by the reader, and
// the "Aliases" block that maps further replacement names to image files
// below the replacement folder.
//
// The reader takes the small YAML subset packs use: "Key: value" lines at
// the top level, "#" comments, quoted values, and the indented alias lines
// of one block. Anything else is a note, never a failure.
#include <cstddef>
#include <system_error>

#include "textures/duck/duck_pack_internal.h"

namespace qv::textures::duck {
namespace {

// The kind decides both how the text is parsed and which integer type store writes.
enum class Kind { U16, Bool, Count, MiB };

struct Row {
  const char *key;
  Kind kind;
  // store writes through this offset with the type its kind implies, so kind and field type must
  // agree or neighbouring fields get overwritten.
  size_t offset;  // into Settings
  uint64_t default_value;
  uint64_t cap;  // values above it become it (Count, MiB)
};

#define CONFIG_FIELD(name) offsetof(Settings, config) + offsetof(DuckTexturePackConfig, name)
const Row kSettings[] = {
    {"MaxVRAMWriteSplits", Kind::U16, CONFIG_FIELD(MaxVRAMWriteSplits), 0, 0},
    {"MaxVRAMWriteCoalesceWidth", Kind::U16, CONFIG_FIELD(MaxVRAMWriteCoalesceWidth), 0, 0},
    {"MaxVRAMWriteCoalesceHeight", Kind::U16, CONFIG_FIELD(MaxVRAMWriteCoalesceHeight), 0, 0},
    {"DumpTextureWidthThreshold", Kind::U16, CONFIG_FIELD(DumpTextureWidthThreshold), 16, 0},
    {"DumpTextureHeightThreshold", Kind::U16, CONFIG_FIELD(DumpTextureHeightThreshold), 16, 0},
    {"DumpVRAMWriteWidthThreshold", Kind::U16, CONFIG_FIELD(DumpVRAMWriteWidthThreshold), 128, 0},
    {"DumpVRAMWriteHeightThreshold", Kind::U16, CONFIG_FIELD(DumpVRAMWriteHeightThreshold), 128, 0},
    {"DumpTexturePages", Kind::Bool, CONFIG_FIELD(DumpTexturePages), 0, 0},
    {"DumpFullTexturePages", Kind::Bool, CONFIG_FIELD(DumpFullTexturePages), 0, 0},
    {"DumpTextureForceAlphaChannel", Kind::Bool, CONFIG_FIELD(DumpTextureForceAlphaChannel), 0, 0},
    {"DumpVRAMWriteForceAlphaChannel", Kind::Bool, CONFIG_FIELD(DumpVRAMWriteForceAlphaChannel), 1, 0},
    {"DumpC16Textures", Kind::Bool, CONFIG_FIELD(DumpC16Textures), 0, 0},
    {"ReducePaletteRange", Kind::Bool, CONFIG_FIELD(ReducePaletteRange), 1, 0},
    {"ConvertCopiesToWrites", Kind::Bool, CONFIG_FIELD(ConvertCopiesToWrites), 0, 0},
    {"ReplacementScaleLinearFilter", Kind::Bool, CONFIG_FIELD(ReplacementScaleLinearFilter), 0, 0},
    {"MaxHashCacheEntries", Kind::Count, offsetof(Settings, max_hash_cache_entries), 256, 4096},
    {"MaxHashCacheVRAMUsageMB", Kind::MiB, offsetof(Settings, snapshot_limit), 64, 64},
    {"MaxReplacementCacheVRAMUsage", Kind::MiB, offsetof(Settings, decode_budget), 64, 64},
};
#undef CONFIG_FIELD

constexpr size_t kConfigLineMax = 4096;

// The one place that turns a row's value into a field, shared by defaults and parsed options, so
// both get the same caps and units.
void store(Settings &s, const Row &row, uint64_t value) {
  auto *base = reinterpret_cast<unsigned char *>(&s) + row.offset;
  switch (row.kind) {
    case Kind::U16: *reinterpret_cast<uint16_t *>(base) = uint16_t(value); break;
    case Kind::Bool: *reinterpret_cast<uint8_t *>(base) = uint8_t(value); break;
    case Kind::Count: *reinterpret_cast<uint32_t *>(base) = uint32_t(std::min(value, row.cap)); break;
    // The cap applies in MiB before the multiplication, so the field holds bytes: a value of 100
    // with cap 64 is stored as 64 * kMiB.
    case Kind::MiB: *reinterpret_cast<uint64_t *>(base) = std::min(value, row.cap) * kMiB; break;
  }
}

// Compares without regard to ASCII case, so "Yes" and "ON" count as true. Any other word, the
// empty one included, returns false and leaves *out untouched.
bool parse_bool(std::string_view v, uint64_t *out) {
  std::string lower(v);
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (lower == "true" || lower == "1" || lower == "yes" || lower == "on") *out = 1;
  else if (lower == "false" || lower == "0" || lower == "no" || lower == "off") *out = 0;
  else return false;
  return true;
}

// A value that does not parse is noted and returns before store, so the option keeps what it had,
// be it the default or an earlier line's value.
void set_option(DuckTexturePack &pack, const Row &row, const std::string &key, const std::string &value) {
  uint64_t v = 0;
  switch (row.kind) {
    case Kind::U16: {
      unsigned short n = 0;
      if (!number(value, &n, 10)) return note(pack, "invalid config.yaml integer: " + key);
      v = n;
      break;
    }
    case Kind::Bool:
      if (!parse_bool(value, &v)) return note(pack, "invalid config.yaml boolean: " + key);
      break;
    case Kind::Count:
    case Kind::MiB: {
      // Read at full width and not checked against the cap here; store lowers it, so a large
      // number is accepted without a note.
      unsigned int n = 0;
      if (!number(value, &n, 10)) return note(pack, "invalid config.yaml cache limit: " + key);
      v = n;
      break;
    }
  }
  store(pack.settings, row, v);
}

// A path below the replacement folder that names an image: relative, with
// no root and no step up.
bool alias_path_allowed(const std::string &text) {
  if (text.empty()) return false;
  const std::filesystem::path p(text);
  // The three tests differ on Windows, where "C:a.png" has a root name and "\a.png" a root
  // directory though neither is absolute. Joining such a path to replacement_dir could discard the
  // folder.
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  // Compares whole path components: "a/../b.png" is refused while "a..b.png" passes.
  for (const auto &part : p)
    if (part == "..") return false;
  return image_extension(p);
}

// The checks run from the text to the disk, and each failure drops this alias alone with a note.
void add_alias(DuckTexturePack &pack, const std::string &key_text, const std::string &path) {
  DuckTextureKey key{};
  if (!duck_texture_parse_name(key_text.c_str(), &key)) return note(pack, "invalid alias key");
  if (!alias_path_allowed(path)) return note(pack, "unsupported alias path");
  const std::filesystem::path target = pack.replacement_dir / path;
  std::error_code ec;
  // The error_code overload reports a file system error as false instead of throwing, so an
  // unreadable target counts as missing.
  if (!std::filesystem::is_regular_file(target, ec)) return note(pack, "alias target missing");
  if (pack.stems.count(stem(key))) return;  // a file or an earlier alias has the name
  add_entry(pack, key, target.string());
}

}  // namespace

// Defaults pass through store like parsed values, so the MiB rows in the table are written in MiB:
// 64 becomes 64 * kMiB bytes.
Settings default_settings() {
  Settings s{};
  for (const Row &row : kSettings) store(s, row, row.default_value);
  return s;
}

// Splits the text into views first, because an alias block has to look one line ahead. The views
// point into text, so nothing is copied until a key or value is unquoted.
void read_config_text(DuckTexturePack &pack, std::string_view text) {
  std::vector<std::string_view> lines;
  // The bound includes text.size(), so text ending in a newline yields one last empty line, which
  // is skipped below; empty text gives a single empty line.
  for (size_t start = 0; start <= text.size();) {
    const size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  // Stays set across blank lines, comments and alias entries until a top-level line with another
  // key clears it.
  bool in_aliases = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view raw = lines[i];
    // Measured before trimming, so indentation and trailing blanks count towards the limit.
    if (raw.size() > kConfigLineMax) {
      note(pack, "oversized config.yaml line");
      continue;
    }
    const std::string_view line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first colon only, so a value may contain more: "k: a:b" gives the value "a:b".
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      note(pack, "unsupported config.yaml syntax");
      continue;
    }
    const std::string key = unquote(line.substr(0, colon));
    std::string value = unquote(line.substr(colon + 1));
    // Has to look at raw, since trimming has already removed the indentation that marks a nested
    // line.
    const bool nested = raw[0] == ' ' || raw[0] == '\t';
    if (nested) {
      if (!in_aliases) {
        note(pack, "unsupported nested config.yaml option: " + key);
        continue;
      }
      if (value == "|" || value == "|-" || value == ">" || value == ">-") {
        // The value is the next line, indented past the key's columns.
        if (i + 1 >= lines.size()) {
          note(pack, "unsupported alias block");
          continue;
        }
        // Advancing i consumes the line, so the outer loop does not read the path as an entry of
        // its own, even when it is refused below.
        const std::string_view next = lines[++i];
        const size_t first = next.find_first_not_of(" \t");
        // A blank line gives npos, which is a huge number and would pass the test for at least
        // four columns, so it is checked by itself.
        if (first == std::string_view::npos || first < 4) {
          note(pack, "unsupported alias block");
          continue;
        }
        // This path is trimmed but not unquoted, unlike a value on the key's own line, so quotes
        // here stay part of it.
        value = std::string(trim(next));
      }
      add_alias(pack, key, value);
      continue;
    }
    // Each top-level key sets this afresh, so any other option closes the block and a second
    // "Aliases" line opens it again. Text after the colon on that line is ignored.
    in_aliases = key == "Aliases";
    if (in_aliases) continue;
    const Row *row = nullptr;
    // Keys must match exactly, case included.
    for (const Row &r : kSettings)
      if (key == r.key) row = &r;
    if (!row) {
      note(pack, "unsupported config.yaml option: " + key);
      continue;
    }
    // A key given twice is stored twice, so the last valid value wins.
    set_option(pack, *row, key, value);
  }
}

}  // namespace qv::textures::duck
