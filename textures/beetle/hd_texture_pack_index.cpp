// textures/beetle/hd_texture_pack_index.cpp — finding the replacement
// folder, reading Hashes.ini and building the index of keys to files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/fs.h"
#include "textures/beetle/hd_texture_pack_internal.h"

namespace fs = std::filesystem;

namespace qv::textures::hd_pack {
namespace {

// Compared against a lowercased folder name, so it has to stay in lower case itself.
constexpr std::string_view kFolderSuffix = "-texture-replacements";
constexpr std::string_view kWhite = " \t\n\v\f\r";

std::string_view trim(std::string_view s) {
  const size_t a = s.find_first_not_of(kWhite);
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(kWhite);
  return s.substr(a, b - a + 1);
}

// Folds ASCII letters only and ignores the locale; other bytes pass through unchanged, so UTF-8
// names survive.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Accepts 1 to 8 digits. Leading zeros are optional, so "1F" and "0000001F" give the same value
// and two differently named files can end up with one key. On failure *out is left alone.
bool parse_hex8(std::string_view s, uint32_t *out) {
  if (s.empty() || s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    uint32_t d;
    if (c >= '0' && c <= '9') d = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
    else return false;
    // Each digit shifts in 4 bits: "1F" goes 0x1, then 0x1F. The 8-digit cap above keeps the top
    // digits from being shifted out.
    v = v << 4 | d;
  }
  *out = v;
  return true;
}

bool is_replacement_name(const fs::path &p) {
  uint64_t key;
  return parse_png_filename(p.filename().string(), &key);
}

// The name list is the pack's file: read only when it is a regular file,
// opened without waiting (a FIFO in the parent folder must not hold the
// pack's creation), and no larger than a list of names needs to be. Any of
// that failing is a list without names.
std::map<uint64_t, std::string> read_hashes_ini(const fs::path &path) {
  constexpr size_t kHashesIniBytesMax = 16u << 20;
  std::string text;
  if (!qv::platform::read_regular_file(path.c_str(), kHashesIniBytesMax, &text)) return {};
  return parse_hashes_ini(text);
}

// 32-bit FNV-1a over the sorted keys, 8 bytes each, least significant first:
// the identity depends only on the set of keys, never on paths or contents.
uint32_t pack_identity(const std::unordered_map<uint64_t, Entry> &entries) {
  std::vector<uint64_t> keys;
  keys.reserve(entries.size());
  for (const auto &kv : entries) keys.push_back(kv.first);
  // An unordered_map has no fixed iteration order; without the sort, the same set of files could
  // hash to different identities.
  std::sort(keys.begin(), keys.end());
  uint32_t h = 0x811C9DC5u;
  for (uint64_t k : keys)
    for (int b = 0; b < 8; ++b) {
      h ^= uint32_t(k >> (8 * b)) & 0xFF;
      h *= 0x01000193u;
    }
  // 0 is what hd_texture_pack_identity answers for a null pack, so a real hash of 0 becomes 1.
  return h == 0 ? 1 : h;
}

// Its text is what the caller of hd_texture_pack_create receives in err.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Settles the root, then the layout (flat, or one suffixed folder beside Hashes.ini), then reads
// names, then indexes files. Each refusal is thrown; the unique_ptr frees a half-built pack on the
// way out.
std::unique_ptr<HdTexturePack> build(const char *root_arg) {
  std::string root_text;
  if (root_arg && root_arg[0]) root_text = root_arg;
  else if (const char *env = std::getenv("QUORVALEN_HD_TEXTURE_ROOT"); env && env[0]) root_text = env;
  else throw Refusal("HD asset root is unset (QUORVALEN_HD_TEXTURE_ROOT)");

  std::error_code ec;
  fs::path root = fs::absolute(fs::path(root_text), ec);
  if (ec || !fs::is_directory(root, ec)) throw Refusal("HD asset root is not a directory");
  root = root.lexically_normal();

  // Flat layout: the root itself holds a replacement file. A listing error
  // ends the look and the folder layout is tried.
  bool flat = false;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec: an entry whose type cannot be read is skipped, whereas an error in ec
    // would end the whole listing.
    std::error_code type_ec;
    if (it->is_regular_file(type_ec) && is_replacement_name(it->path())) {
      flat = true;
      break;
    }
  }
  fs::path replacement_dir = root;
  fs::path names = root / "Hashes.ini";
  if (!flat) {
    if (!fs::is_regular_file(names, ec)) throw Refusal("no numeric PNGs or Hashes.ini + replacement directory found");
    std::vector<fs::path> found;
    ec.clear();
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      const std::string name = lower(it->path().filename().string());
      // The size test comes first because the subtraction below would wrap for a name shorter than
      // the suffix.
      if (it->is_directory(type_ec) && name.size() >= kFolderSuffix.size() &&
          name.compare(name.size() - kFolderSuffix.size(), kFolderSuffix.size(), kFolderSuffix) == 0)
        found.push_back(it->path());
    }
    // With two candidates there is no rule for preferring one, so both none and several are
    // refused.
    if (found.size() != 1) throw Refusal("pack root must contain exactly one *-texture-replacements directory");
    replacement_dir = found[0];
  } else if (!fs::is_regular_file(names, ec)) {
    // The list is optional in the flat layout: if this path cannot be read either, the map is
    // empty and every entry simply has no name.
    names = root.parent_path() / "Hashes.ini";
  }

  auto pack = std::make_unique<HdTexturePack>();
  pack->root_dir = root.string();
  pack->replacement_dir = replacement_dir.lexically_normal().string();
  const std::map<uint64_t, std::string> named = read_hashes_ini(names);
  pack->hashes_ini_count = named.size();

  std::vector<fs::path> files;
  ec.clear();
  fs::directory_iterator it(replacement_dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_regular_file(type_ec) && is_replacement_name(it->path())) files.push_back(it->path());
  }
  // Unlike the layout look above, a listing cut short is fatal here, since it would yield an index
  // silently lacking some files.
  if (ec) throw Refusal("failed to scan replacement directory");
  if (files.empty()) throw Refusal("replacement directory has no numeric PNGs");
  // Directory order is unspecified. Sorting makes the file that supplies a duplicated key's path
  // the same on every run.
  std::sort(files.begin(), files.end());

  for (const fs::path &p : files) {
    ++pack->png_count;
    uint64_t key = 0;
    // The result needs no check: only names that already passed is_replacement_name are in the
    // list.
    parse_png_filename(p.filename().string(), &key);
    auto found = pack->entries.find(key);
    if (found != pack->entries.end()) {
      // Counts keys, not files. With 1F-2.png, 001F-2.png and 01F-2.png, png_count rises by 3 but
      // ambiguous_count by 1, and a single entry remains.
      if (!found->second.ambiguous) ++pack->ambiguous_count;
      found->second.ambiguous = true;
      continue;
    }
    Entry e;
    e.texture_hash = uint32_t(key >> 32);
    e.palette_hash = uint32_t(key);
    e.path = p.lexically_normal().string();
    if (auto n = named.find(key); n != named.end()) e.name = n->second;
    pack->entries.emplace(key, std::move(e));
    pack->textures.insert(uint32_t(key >> 32));
  }
  pack->identity = pack_identity(pack->entries);
  return pack;
}

// Text too long for the buffer is cut, and still ends in a null byte.
void put_error(char *err, size_t err_size, const char *text) {
  if (err && err_size) std::snprintf(err, err_size, "%s", text);
}

}  // namespace

// Exactly one dash is allowed. "1F-2" becomes key 0x0000001F00000002; "1F-index" gets 0xFFFFFFFF
// as its low half, the same key as "1F-FFFFFFFF". *key is written only on success.
bool parse_key_text(std::string_view text, uint64_t *key) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos || text.find('-', dash + 1) != std::string_view::npos) return false;
  uint32_t texture = 0, palette = 0;
  if (!parse_hex8(text.substr(0, dash), &texture)) return false;
  const std::string_view rest = text.substr(dash + 1);
  if (lower(rest) == "index") palette = HD_TEXTURE_INDEX_PALETTE;
  else if (!parse_hex8(rest, &palette)) return false;
  *key = make_key(texture, palette);
  return true;
}

bool parse_png_filename(std::string_view name, uint64_t *key) {
  // The last dot splits off the extension, so "1F-2.old.png" leaves the stem "1F-2.old", which
  // fails as hex. A name starting with its only dot has no stem and is refused.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  if (lower(name.substr(dot)) != ".png") return false;
  return parse_key_text(name.substr(0, dot), key);
}

// Lines that do not parse are skipped rather than failing the list, so one bad line costs only its
// own name.
std::map<uint64_t, std::string> parse_hashes_ini(std::string_view text) {
  std::map<uint64_t, std::string> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line[0] == '#' || line[0] == '[') continue;
    // Split at the first '=', so a name may itself contain one: "1F-2=a=b" names the key "a=b".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    uint64_t key = 0;
    if (!parse_key_text(trim(line.substr(0, eq)), &key)) continue;
    const std::string_view name = trim(line.substr(eq + 1));
    // An empty value does not erase a name given by an earlier line for the same key.
    if (name.empty()) continue;
    out[key] = std::string(name);
  }
  return out;
}

}  // namespace qv::textures::hd_pack

using namespace qv::textures::hd_pack;

// The C boundary: exceptions from build become a 0 result and text in err. *out is nulled before
// building, so a failed call never leaves a stale pointer, and release() hands ownership to the
// caller, who ends it with hd_texture_pack_destroy.
extern "C" int hd_texture_pack_create(const char *root, HdTexturePack **out, char *err, size_t err_size) {
  if (err && err_size) err[0] = 0;
  if (!out) {
    put_error(err, err_size, "out_pack is null");
    return 0;
  }
  *out = nullptr;
  try {
    *out = build(root).release();
    return 1;
  } catch (const std::exception &e) {
    put_error(err, err_size, e.what());
  } catch (...) {
    put_error(err, err_size, "texture pack allocation failed");
  }
  return 0;
}

// The strings are borrowed and stay valid until the pack is destroyed.
extern "C" void hd_texture_pack_get_info(const HdTexturePack *pack, HdTexturePackInfo *out) {
  if (!out) return;
  *out = HdTexturePackInfo{};
  if (!pack) return;
  out->root_dir = pack->root_dir.c_str();
  out->replacement_dir = pack->replacement_dir.c_str();
  out->png_count = pack->png_count;
  // entries holds one record per distinct key, ambiguous ones included. Three files of which two
  // share a key give 2 entries, 1 ambiguous, and so 1 replacement.
  out->replacement_count = pack->entries.size() - pack->ambiguous_count;
  out->ambiguous_count = pack->ambiguous_count;
  out->hashes_ini_count = pack->hashes_ini_count;
}

// Looks up the exact key only; the fallback to an index file's palette is made in
// hd_texture_pack_match. For results other than 1, *out stays zeroed.
extern "C" int hd_texture_pack_lookup(const HdTexturePack *pack, uint32_t texture_hash, uint32_t palette_hash,
                                      HdTextureLookup *out) {
  if (out) *out = HdTextureLookup{};
  if (!pack) return -1;
  const auto it = pack->entries.find(make_key(texture_hash, palette_hash));
  if (it == pack->entries.end()) return 0;
  if (it->second.ambiguous) return 2;
  if (out) *out = HdTextureLookup{texture_hash, palette_hash, it->second.path.c_str(), it->second.name.c_str()};
  return 1;
}

extern "C" uint32_t hd_texture_pack_identity(const HdTexturePack *pack) { return pack ? pack->identity : 0; }

// 1 says that some key has this texture hash. A lookup may still answer 0 for a given palette, or
// 2, because ambiguous keys count here too.
extern "C" int hd_texture_pack_has_texture(const HdTexturePack *pack, uint32_t texture_hash) {
  return pack && pack->textures.count(texture_hash) ? 1 : 0;
}
