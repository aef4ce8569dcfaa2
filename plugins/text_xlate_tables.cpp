// plugins/text_xlate_tables.cpp — the translation tables and the language
// they are read for.
//
// Translation files are the TOML files directly inside the game's
// "translations" folder. Each may hold four arrays of tables: "entry" (text
// replaced where the game passes it to a function), "glyph_label" (glyph
// codes rewritten in RAM), "vram_patch" (glyph art rewritten after an
// upload) and "msg_sep" (separators). A table that fails its conditions is
// skipped without a word; a file that does not parse is skipped and not
// counted. Files are read in name order, so of two entries for the same
// source text the one in the later file wins.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "config/toml_text.h"
#include "plugins/text_xlate.h"
#include "plugins/text_xlate_internal.h"

namespace fs = std::filesystem;

namespace QuorvalenV4::xlate {

std::string g_lang = "en";
std::string g_dir;
std::atomic<uint8_t> g_capture_on{0};
std::atomic<uint8_t> g_apply_armed{0};
std::unordered_map<uint64_t, TranslationEntry> g_table;
std::vector<GlyphLabel> g_glyph_labels;
std::vector<VramPatch> g_vram_patches;
std::vector<MsgInplace> g_msg_inplace;
std::vector<MsgSep> g_msg_seps;
int g_glyph_pending = 0, g_msg_inplace_pending = 0, g_msg_sep_pending = 0;
std::atomic<int> g_vram_patch_n{0};
std::unordered_map<uint64_t, CapturedText> g_inv;
std::mutex g_mtx;

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const toml::value *find_key(const toml::value &table, const std::string &key) {
  if (!table.is_table()) return nullptr;
  const auto &t = table.as_table();
  const auto it = t.find(key);
  return it == t.end() ? nullptr : &it->second;
}

std::string string_or_empty(const toml::value *v) { return v && v->is_string() ? v->as_string().str : std::string(); }

std::optional<int64_t> integer_of(const toml::value &table, const char *key) {
  const toml::value *v = find_key(table, key);
  if (!v || !v->is_integer()) return std::nullopt;
  return v->as_integer();
}

// A guest address field: absent, or of another type than integer, gives 0;
// an integer that is no 32-bit address marks the table malformed.
std::optional<uint32_t> address_of(const toml::value &table, const char *key) {
  const toml::value *v = find_key(table, key);
  if (!v || !v->is_integer()) return 0u;
  if (v->as_integer() < 0 || v->as_integer() > 0xFFFFFFFFll) return std::nullopt;
  return static_cast<uint32_t>(v->as_integer());
}

// The text for the current language: its own key when present (even empty,
// which then skips the table), else "en".
std::string text_for(const toml::value &table, const std::string &suffix = "") {
  if (const toml::value *own = find_key(table, g_lang + suffix)) return string_or_empty(own);
  return string_or_empty(find_key(table, "en" + suffix));
}

int term_of(const toml::value &table) {
  const toml::value *v = find_key(table, "term");
  if (!v || !v->is_string()) return kTermNul;
  const std::string &t = v->as_string().str;
  if (t == "ffff" || t == "FFFF") return kTermFFFF;
  if (t == "none") return kTermNone;
  return kTermNul;
}

const toml::array *array_of(const toml::value &doc, const char *key) {
  const toml::value *v = find_key(doc, key);
  return v && v->is_array() ? &v->as_array() : nullptr;
}

// Returns the number of entries accepted (overwrites included).
size_t read_entries(const toml::value &doc) {
  size_t accepted = 0;
  const toml::array *entries = array_of(doc, "entry");
  if (!entries) return 0;
  for (const toml::value &e : *entries) {
    if (!e.is_table()) continue;
    const std::vector<uint8_t> source = hex_to_bytes(string_or_empty(find_key(e, "src_hex")));
    std::string text = text_for(e);
    const std::optional<uint32_t> ram_addr = address_of(e, "ram_addr");
    if (source.empty() || text.empty() || !ram_addr) continue;
    const int term = term_of(e);
    if (*ram_addr != 0) g_msg_inplace.push_back({*ram_addr, source, text, term, 0});
    g_table[translation_hash(source.data(), source.size())] = {std::move(text), term};
    ++accepted;
  }
  return accepted;
}

void read_glyph_labels(const toml::value &doc) {
  const toml::array *labels = array_of(doc, "glyph_label");
  if (!labels) return;
  for (const toml::value &e : *labels) {
    if (!e.is_table()) continue;
    const std::optional<uint32_t> addr = address_of(e, "addr");
    const std::vector<uint8_t> source = hex_to_bytes(string_or_empty(find_key(e, "src_hex")));
    std::string text = text_for(e);
    const std::optional<int64_t> width = integer_of(e, "width");
    if (!addr || *addr == 0 || source.empty() || text.empty() || !width || *width <= 0 || *width > 0xFFFFFFFFll ||
        static_cast<uint64_t>(*width) < source.size())
      continue;
    g_glyph_labels.push_back({*addr, static_cast<uint32_t>(*width), source, std::move(text), 0});
  }
}

void read_vram_patches(const toml::value &doc) {
  const toml::array *patches = array_of(doc, "vram_patch");
  if (!patches) return;
  for (const toml::value &e : *patches) {
    if (!e.is_table()) continue;
    const int64_t x = integer_of(e, "x").value_or(-1), y = integer_of(e, "y").value_or(-1);
    const int64_t w = integer_of(e, "w").value_or(0), h = integer_of(e, "h").value_or(0);
    // Each bound alone first: the sums of two TOML integers may overflow.
    if (x < 0 || y < 0 || w < 1 || h < 1 || w > 1024 || h > 512 || x > 1024 - w || y > 512 - h) continue;
    VramPatch p;
    p.x = static_cast<int32_t>(x), p.y = static_cast<int32_t>(y);
    p.w = static_cast<int32_t>(w), p.h = static_cast<int32_t>(h);
    p.source = hex_to_halfwords(string_or_empty(find_key(e, "src_hex")));
    p.replacement = hex_to_halfwords(text_for(e, "_hex"));
    const size_t n = static_cast<size_t>(w * h);
    if (p.source.size() != n || p.replacement.size() != n) continue;
    g_vram_patches.push_back(std::move(p));
  }
}

void read_separators(const toml::value &doc) {
  const toml::array *seps = array_of(doc, "msg_sep");
  if (!seps) return;
  for (const toml::value &e : *seps) {
    if (!e.is_table()) continue;
    const std::optional<uint32_t> addr = address_of(e, "addr");
    if (addr && *addr != 0) g_msg_seps.push_back({*addr, 0});
  }
}

std::vector<fs::path> translation_files(const fs::path &dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->path().extension() == ".toml" && it->is_regular_file(type_ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<uint8_t> hex_to_bytes(std::string_view hex) {
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::vector<uint16_t> hex_to_halfwords(std::string_view hex) {
  const std::vector<uint8_t> bytes = hex_to_bytes(hex);
  if (bytes.empty() || bytes.size() % 2) return {};
  std::vector<uint16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return out;
}

void load_tables_locked() {
  g_table.clear();
  g_glyph_labels.clear();
  g_vram_patches.clear();
  g_msg_inplace.clear();
  g_msg_seps.clear();
  g_glyph_pending = g_msg_inplace_pending = g_msg_sep_pending = 0;
  g_vram_patch_n.store(0);
  for (auto &[hash, record] : g_inv) record.translated = 0;

  std::error_code ec;
  if (g_dir.empty() || !fs::exists(g_dir, ec)) {
    g_apply_armed.exchange(0);
    return;
  }
  // Without a foreign language the entries still load (the capture list and
  // the statistics use them), but nothing is written into the game.
  const bool restricted = g_lang.empty() || g_lang == "jp" || g_lang == "off";
  size_t entries = 0, files = 0;
  for (const fs::path &file : translation_files(g_dir)) {
    toml::value doc;
    try {
      doc = parse_toml_file(file);
    } catch (const std::exception &) {
      continue;
    }
    entries += read_entries(doc);
    if (!restricted) {
      read_glyph_labels(doc);
      read_vram_patches(doc);
      read_separators(doc);
    }
    ++files;
  }
  g_glyph_pending = static_cast<int>(g_glyph_labels.size());
  g_vram_patch_n.store(static_cast<int>(g_vram_patches.size()));
  g_msg_inplace_pending = static_cast<int>(g_msg_inplace.size());
  g_msg_sep_pending = static_cast<int>(g_msg_seps.size());
  const bool apply = !restricted && (!g_table.empty() || !g_glyph_labels.empty() || !g_vram_patches.empty() ||
                                     !g_msg_inplace.empty() || !g_msg_seps.empty());
  g_apply_armed.exchange(apply ? 1 : 0);
  for (auto &[hash, record] : g_inv) record.translated = g_table.count(hash) ? 1 : 0;
  std::fprintf(stderr, "[xlate] loaded %zu entries + %zu glyph-labels + %zu vram-patches + %zu msg-inplace from %zu file(s) in %s (lang=%s apply=%s)\n",
               entries, g_glyph_labels.size(), g_vram_patches.size(), g_msg_inplace.size(), files, g_dir.c_str(),
               g_lang.c_str(), apply ? "on" : "off");
}

}  // namespace QuorvalenV4::xlate

using namespace QuorvalenV4::xlate;

namespace {
const char *env_text(const char *name) {
  const char *v = std::getenv(name);
  return v && *v ? v : nullptr;
}
}  // namespace

extern "C" void text_xlate_init(const char *root, const char *language) {
  if (const char *env = env_text("PSX_LANG")) g_lang = env;
  else if (language && *language) g_lang = language;
  if (root && *root) g_dir = (fs::path(root) / "translations").string();
  if (const char *capture = std::getenv("PSX_XLATE_CAPTURE")) {
    if (capture[0] == '0') g_capture_on.store(0);
    else if (capture[0] == '1') g_capture_on.store(1);
  }
  std::lock_guard<std::mutex> lock(g_mtx);
  load_tables_locked();
}

extern "C" void text_xlate_set_language(const char *language) {
  const char *env = env_text("PSX_LANG");
  const std::string wanted = env ? env : (language ? language : "");
  std::lock_guard<std::mutex> lock(g_mtx);
  if (wanted == g_lang) return;
  g_lang = wanted;
  load_tables_locked();
}
