// textures/duck/duck_pack_create.cpp — opening a pack folder: the layout,
// the recursive scan of "replacements", the entry table with its stem map
// and indexes, config.yaml, and the notes that record everything ignored.
//
// Creation reads directory entries and config.yaml only; no image is opened
// and the worker does not start until something needs it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/fs.h"
#include "platform/printable.h"
#include "textures/duck/duck_pack_internal.h"

namespace fs = std::filesystem;

namespace qv::textures::duck {
namespace {

// Counts every entry the iterator visits, folders and unrelated files included, whereas
// kCandidateLimit counts only the files kept. The texts in scan and read_config spell out 16
// levels, 262144 and 1 MiB by hand, so they must change with these constants.
constexpr uint64_t kScanEntryLimit = 1048576;
constexpr size_t kCandidateLimit = 262144;
constexpr int kNestingLimit = 16;
constexpr uintmax_t kConfigBytesMax = 1048576;

// Thrown anywhere below build; its text reaches the caller's err buffer through the std::exception
// handler of duck_texture_pack_create.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Files that fail this test are skipped without a note; a name that passes but does not parse is
// noted later, in build.
bool is_candidate_name(const std::string &name) {
  for (std::string_view prefix : {"texupload-", "texpage-", "vram-write-"})
    if (name.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

std::vector<fs::path> scan(DuckTexturePack &pack, const fs::path &dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
  uint64_t seen = 0;
  // A failed construction or increment leaves its error in ec, which ends the loop and is thrown
  // after it, so a partial list is never returned.
  for (; !ec && it != end; it.increment(ec)) {
    if (++seen > kScanEntryLimit) throw Refusal("texture replacement directory scan limit exceeded");
    // Kept apart from ec so that one entry whose type cannot be read is skipped instead of ending
    // the scan.
    std::error_code type_ec;
    // Entries directly in dir have depth 0. At depth 16 a file can still be taken, but a folder is
    // not entered.
    if (it.depth() >= kNestingLimit) {
      note(pack, "replacement nesting exceeds 16 levels");
      if (it->is_directory(type_ec)) {
        it.disable_recursion_pending();
        continue;
      }
    }
    if (!it->is_regular_file(type_ec) || !is_candidate_name(it->path().filename().string())) continue;
    if (!image_extension(it->path())) {
      note(pack, "unsupported replacement image format");
      continue;
    }
    if (found.size() == kCandidateLimit) throw Refusal("texture replacement file limit (262144) exceeded");
    found.push_back(it->path());
  }
  if (ec) throw Refusal("cannot scan replacement directory: " + ec.message());
  return found;
}

// Opened only as a regular file and without waiting: a FIFO or a folder in
// its place cannot be opened, which leaves the pack's defaults, silently.
void read_config(DuckTexturePack &pack, const fs::path &file) {
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(qv::platform::open_regular_file(file.c_str()), &std::fclose);
  if (!in) return;
  std::string text;
  char chunk[16384];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) {
    // Leaves n above zero, which is how the test after the loop tells an oversized file from its
    // end. A file of exactly 1048576 bytes is still accepted.
    if (text.size() + n > kConfigBytesMax) break;
    text.append(chunk, n);
  }
  if (n > 0 || std::ferror(in.get())) {
    note(pack, "config.yaml exceeds 1 MiB");
    return;
  }
  read_config_text(pack, text);
}

std::unique_ptr<DuckTexturePack> build(const char *root_text) {
  std::error_code ec;
  fs::path given = fs::absolute(fs::path(root_text), ec);
  if (ec) throw Refusal("texture pack root is not a directory");
  given = given.lexically_normal();
  // "/packs/a/" has an empty filename and becomes "/packs/a"; without this step "replacements/"
  // would miss the comparison below.
  if (given.filename().empty()) given = given.parent_path();  // a trailing separator
  auto pack = std::make_unique<DuckTexturePack>();
  fs::path root = given;
  fs::path replacements = given / "replacements";
  // The caller may name either folder: "/packs/a/replacements" gives the root "/packs/a".
  if (given.filename() == "replacements") {
    root = given.parent_path();
    replacements = given;
  }
  const fs::file_status root_status = fs::status(root, ec);
  // A root that does not exist is let through and yields a pack without entries.
  if (fs::exists(root_status) && !fs::is_directory(root_status)) throw Refusal("texture pack root is not a directory");
  pack->root = root.string();
  pack->replacement_dir = replacements;
  pack->dumps_dir = root / "dumps";
  pack->settings = default_settings();

  ec.clear();
  const fs::file_status status = fs::status(replacements, ec);
  // A missing folder can set ec as well, so the type decides: absence is allowed, any other
  // failure is refused.
  if (ec && status.type() != fs::file_type::not_found)
    throw Refusal("cannot inspect replacement directory: " + ec.message());
  if (fs::is_directory(status)) {
    std::vector<fs::path> files = scan(*pack, replacements);
    // Directory order is unspecified. Sorting fixes the entry indexes, and which of several files
    // with one stem becomes its owner.
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
      DuckTextureKey key{};
      if (duck_texture_parse_name(file.filename().string().c_str(), &key)) add_entry(*pack, key, file.string());
      else note(*pack, "invalid or unsupported replacement filename");
    }
  }
  // Runs after the scan, so aliases meet the entries made from files, and before the decode budget
  // is copied to the worker.
  read_config(*pack, root / "config.yaml");
  std::lock_guard<std::mutex> lock(pack->worker.mutex);
  pack->worker.budget = pack->settings.decode_budget;
  return pack;
}

}  // namespace

// A note may carry bytes of the pack's own (a config.yaml key): they are
// escaped here, so the information text is safe wherever it is printed.
void note(DuckTexturePack &pack, std::string_view message) {
  ++pack.note_count;
  // The count above goes on past the cap. The size is tested before appending, so the last message
  // goes in whole and may carry the text beyond kNotesTextMax.
  if (pack.notes.size() >= kNotesTextMax) return;
  if (!pack.notes.empty()) pack.notes += "; ";
  pack.notes += qv::platform::printable_text(message, qv::platform::PrintableForm::kOneLine);
}

void add_entry(DuckTexturePack &pack, const DuckTextureKey &key, const std::string &path) {
  const std::string name = stem(key);
  if (const auto owner = pack.stems.find(name); owner != pack.stems.end()) {
    ReplacementEntry &e = pack.entries[owner->second];
    // Counts stems, not files: three files with one stem leave one entry, holding the first path,
    // and raise the count once.
    if (!e.ambiguous) ++pack.ambiguous_count;
    e.ambiguous = true;
    return;
  }
  if (pack.entries.size() >= kMaxEntries) throw Refusal("texture replacement entry limit (262144) exceeded");
  // The position the push_back at the end will fill; stems and both indexes store it, so entries
  // must not be reordered or removed.
  const uint32_t index = uint32_t(pack.entries.size());
  pack.stems.emplace(name, index);
  if (key.kind == DUCK_KIND_TEXUPLOAD) {
    pack.texupload[key.format][key.texture_hash].push_back(index);
  } else {
    // Widened before shifting, as a shift by 32 or 48 would overflow int. Offset 64,0 and size
    // 32x16 give 0x0010002000000040.
    const uint64_t region = uint64_t(key.offset_x) | uint64_t(key.offset_y) << 16 | uint64_t(key.width) << 32 |
                            uint64_t(key.height) << 48;
    pack.texpage[key.format][region][key.texture_hash].push_back(index);
  }
  pack.entries.push_back(ReplacementEntry{key, path, false});
}

}  // namespace qv::textures::duck

extern "C" int duck_texture_pack_create(const char *root, DuckTexturePack **out, char *err, size_t err_size) {
  if (err && err_size) err[0] = 0;
  auto fail = [&](const char *text) {
    if (err && err_size) std::snprintf(err, err_size, "%s", text);
    return 0;
  };
  if (out) *out = nullptr;
  if (!out || !root || !root[0]) return fail("texture pack root is unset");
  try {
    *out = qv::textures::duck::build(root).release();
    return 1;
  } catch (const std::bad_alloc &) {
    // bad_alloc derives from std::exception, so this handler has to come first.
    return fail("texture pack allocation failed");
  } catch (const std::exception &e) {
    return fail(e.what());
  } catch (...) {
    return fail("texture pack allocation failed");
  }
}
