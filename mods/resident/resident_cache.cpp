// mods/resident/resident_cache.cpp — preparing a resident pack: the request's
// checks, the cached pack accepted only where the files still lie on the
// mounted disc, the build from the effective disc with the deriver, and the
// publication into the cache through a temporary sibling and a rename,
// pruning older packs of the same format.
//
// Index of this file:
//   Request checks and records
//   Blobs and the deriver's sink
//   Build
//   Cache folder, publication and pruning
//   Preparation
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "disc/sha256.h"
#include "mods/mod_runtime.h"
#include "mods/mod_services.h"
#include "mods/resident/resident_pack.h"
#include "mods/runtime/disc_files.h"
#include "mods/runtime/psx_mod_api.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

constexpr uint32_t kSpecMinimumSize = 72;
constexpr uint32_t kDefaultFileLimit = 737'280'000;  // bytes: a full 80-minute data disc
// Counts the packs kept besides the current one, so by default up to four files of a format
// remain.
constexpr uint32_t kDefaultKeepPacks = 3;

// ---- Request checks and records -------------------------------------------------------------

bool given(const char *text) { return text && text[0]; }

// Runs before the spec is used for anything else. Title and format end up in cache paths, which is
// why their characters are limited: the title must stay a single folder name, so "..", "a/b" and
// "c:" are refused. The format starts the file name and may contain dots.
bool spec_sound(const PSXResidentSpec *spec) {
  // The order counts: the declared size is looked at before the fields behind it are read.
  if (!spec || spec->size < kSpecMinimumSize || !given(spec->title) || !given(spec->format) || !spec->files ||
      spec->file_count < 1 || spec->strict > 1)
    return false;
  for (const char *c = spec->format; *c; ++c) {
    const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' ||
                    *c == '-' || *c == '.';
    if (!ok) return false;
  }
  for (const char *c = spec->title; *c; ++c)
    if (*c == '.' || *c == '/' || *c == ':' || *c == '\\') return false;
  for (uint32_t i = 0; i < spec->file_count; ++i) {
    const PSXResidentFileSpec &f = spec->files[i];
    if (!given(f.path)) return false;
    // The hash is optional, and only its length is checked here.
    if (f.expected_sha256 && std::char_traits<char>::length(f.expected_sha256) != 64) return false;
  }
  return true;
}

// Finds the record for this title and format or adds one. Records are held by pointer, so the
// returned reference stays valid when the vector grows.
ResidentRecord &record_for(const std::string &title, const std::string &format) {
  auto &records = resident_records();
  for (auto &r : records)
    if (r->title == title && r->format == format) return *r;
  records.push_back(std::make_unique<ResidentRecord>());
  records.back()->title = title;
  records.back()->format = format;
  return *records.back();
}

// ---- Build ------------------------------------------------------------------------------------

std::string sha256_hex(const uint8_t *bytes, size_t count) {
  uint8_t digest[32];
  psx_sha256_compute(bytes, count, digest);
  return psx_sha256_hex(digest);
}

// Makes a pack from the mounted disc, file by file in the order of the spec; files_in_place
// depends on that order when it pairs the two lists by index. Failures are thrown, and the
// half-built pack is freed on the way out.
std::unique_ptr<PSXResidentPack> build(const PSXResidentSpec &spec) {
  const uint32_t limit = spec.max_file_bytes ? spec.max_file_bytes : kDefaultFileLimit;
  auto pack = std::make_unique<PSXResidentPack>();
  PSXResidentSink sink;
  sink.pack = pack.get();
  // Gives psx_resident_emit its upper bound for the file number a deriver passes.
  sink.file_limit = spec.file_count;
  for (uint32_t j = 0; j < spec.file_count; ++j) {
    const PSXResidentFileSpec &f = spec.files[j];
    std::vector<uint8_t> kept;
    uint32_t lba = 0, size = 0;
    std::string error;
    if (!mod_runtime_read_disc_file_sectors(f.path, limit, kept, lba, size, &error)) throw std::runtime_error(error);
    uint32_t stock = 0;
    if (f.expected_sha256) {
      // An expected size of 0 accepts every size; otherwise a wrong size settles the matter
      // without hashing. A file without an expected hash keeps stock at 0 and is not refused in
      // strict mode, because there is nothing to compare it with.
      stock = (f.expected_size == 0 || f.expected_size == size) && sha256_hex(kept.data(), kept.size()) == f.expected_sha256;
      if (!stock && spec.strict) throw std::runtime_error(std::string(f.path) + ": differs from the original disc");
    }
    const uint32_t count = static_cast<uint32_t>(kept.size());
    const uint32_t blob = resident_add_blob(sink, kept.data(), count);
    pack->files.push_back({lba, size, count, stock, blob});
    if (!spec.derive) continue;
    // Remembers where this file's derived records begin, so the check after the call looks only at
    // the new ones.
    const size_t derived_before = pack->derived.size();
    // The deriver reads kept rather than the copy inside the pack, because each blob it emits can
    // make the pack's data grow and move. Its zero result is what stops the build; a message left
    // by a failed emit is preferred to the general one.
    if (!spec.derive(&sink, j, kept.data(), count, static_cast<int>(stock), spec.user))
      throw std::runtime_error(!sink.error.empty() ? sink.error : std::string(f.path) + ": derive failed");
    // psx_resident_emit accepts every file number in the spec, so only this loop ties a record to
    // the file being derived. It also leaves the derived list grouped by file in ascending order.
    for (size_t d = derived_before; d < pack->derived.size(); ++d)
      if (pack->derived[d].file != j) throw std::runtime_error(std::string(f.path) + ": derived blob names another file");
  }
  resident_index_lba(*pack);
  return pack;
}

// ---- Cache folder, publication and pruning -----------------------------------------------------

// The pack's folder, or empty when this host offers none.
fs::path cache_folder(const std::string &title) {
  // The environment variable wins over the user's cache folder, and an empty value counts as
  // unset. Set to /tmp/c with the title Demo it gives /tmp/c/Demo, without the "seamless" level.
  if (const char *root = std::getenv("PSX_RESIDENT_CACHE"); root && root[0]) return fs::path(root) / title;
  const std::string cache = qv::platform::user_cache_dir();
  return cache.empty() ? fs::path() : fs::path(cache) / title / "seamless";
}

std::string hex(const uint8_t *bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    // High half first: the byte 0xA5 becomes "a5".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Writes the serialised head and then the blob data into the sibling file; commit puts it in place
// under the final name. Every failure is thrown, and prepare_into turns it into a pack that lives
// in memory only.
void publish(const fs::path &path, const PSXResidentPack &pack, const ResidentDigest &identity) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) throw std::runtime_error(ec.message());
  const std::vector<uint8_t> head = resident_serialize(pack, identity);
  qv::platform::SiblingFile file(path.string());
  file.write(head.data(), head.size());
  file.write(pack.data.data(), pack.data.size());
  switch (file.commit()) {
    case qv::platform::Publish::kOk: return;
    case qv::platform::Publish::kCannotWrite: throw std::runtime_error(std::string("cannot write ") + file.tried());
    default: throw std::runtime_error("cannot publish " + path.string());
  }
}

// Limits how many packs of a format pile up in the folder. The current pack is neither counted nor
// deleted.
void prune(const fs::path &path, const std::string &format, uint32_t keep) {
  const std::string prefix = format + "-";
  std::vector<std::pair<fs::file_time_type, fs::path>> candidates;
  std::error_code ec;
  for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path &p = it->path();
    if (p == path || p.extension() != ".pack" || p.filename().string().rfind(prefix, 0) != 0) continue;
    // A separate error code, because the loop condition tests ec and one unreadable time would
    // otherwise end the listing.
    std::error_code time_error;
    const fs::file_time_type when = fs::last_write_time(p, time_error);
    // A pack whose time cannot be read counts as the oldest and so is among the first to go.
    candidates.emplace_back(time_error ? fs::file_time_type::min() : when, p);
  }
  if (candidates.size() <= keep) return;
  std::sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  // The list is newest first: with keep at 3 and five candidates, those at index 3 and 4 are
  // deleted. A failed deletion is ignored and leaves the file for a later run.
  for (size_t i = keep; i < candidates.size(); ++i) fs::remove(candidates[i].second, ec);
}

// True when every requested file still lies where the pack says on the mounted disc.
bool files_in_place(const PSXResidentSpec &spec, const PSXResidentPack &pack) {
  // Compares position and size only and reads no file contents.
  for (uint32_t i = 0; i < spec.file_count; ++i) {
    uint32_t lba = 0, size = 0;
    if (!psx_mod_disc_file_extent(spec.files[i].path, &lba, &size) || lba != pack.files[i].lba ||
        size != pack.files[i].size)
      return false;
  }
  return true;
}

// ---- Preparation ------------------------------------------------------------------------------

// Fills the record; a failure throws and the caller applies the failure rule.
void prepare_into(ResidentRecord &record, const PSXResidentSpec &spec) {
  const std::string &fingerprint = mod_runtime_fingerprint();
  const ResidentDigest identity = resident_identity(spec, fingerprint);
  // Without a fingerprint the identity could not tell one mod plan from another, so the cache is
  // neither read nor written.
  if (fingerprint.empty()) {
    record.pack = build(spec);
    record.state = "prepared (uncached: no mod plan)";
    psx_mod_counter_add("resident.prepared", 1);
    return;
  }
  // Stays empty as long as the pack reaches the cache; otherwise it holds the reason and decides
  // the final state text.
  std::string memory_only;
  const fs::path folder = cache_folder(record.title);
  const uint32_t keep = spec.keep_packs ? spec.keep_packs : kDefaultKeepPacks;
  if (folder.empty()) {
    memory_only = "no cache directory";
    record.pack = build(spec);
  } else {
    // The name carries the first 16 bytes of the identity as 32 hex digits; the full identity goes
    // to resident_load with the path.
    const fs::path path = folder / (record.format + "-" + hex(identity.data(), 16) + ".pack");
    record.path = path.string();
    if (auto cached = resident_load(path, identity, spec.file_count, nullptr); cached && files_in_place(spec, *cached)) {
      record.pack = std::move(cached);
      record.state = "verified";
      std::error_code ec;
      // Marks the pack as recently used, so a later prune for a different identity does not treat
      // it as old. An error here is ignored, since the pack is already loaded.
      fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
      prune(path, record.format, keep);
      psx_mod_counter_add("resident.verified", 1);
      return;
    }
    std::error_code ec;
    // Reached when no cached pack was accepted. Something present under the name means a rejected
    // pack and is counted; a missing file is an ordinary first build and is not.
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec)
      psx_mod_counter_add("resident.cache_rejected", 1);
    // Outside the try on purpose: a failed build must fail the whole request, while a failed write
    // to the cache below still leaves a usable pack.
    record.pack = build(spec);
    try {
      publish(path, *record.pack, identity);
      prune(path, record.format, keep);
    } catch (const std::exception &e) {
      memory_only = e.what();
    }
  }
  if (memory_only.empty()) {
    record.state = "prepared";
  } else {
    record.state = "prepared (memory only: " + memory_only + ")";
    // Also counts the case where no cache folder was found, not just failed writes.
    psx_mod_counter_add("resident.cache_write_failed", 1);
  }
  psx_mod_counter_add("resident.prepared", 1);
}

}  // namespace

std::vector<std::unique_ptr<ResidentRecord>> &resident_records() {
  static std::vector<std::unique_ptr<ResidentRecord>> records;
  return records;
}

// Stores the bytes once per distinct content: files and derived blobs with the same digest share
// one index. The bytes must not lie inside the pack's own data, which may move while it grows.
uint32_t resident_add_blob(PSXResidentSink &sink, const uint8_t *bytes, uint32_t count) {
  ResidentDigest digest;
  psx_sha256_compute(bytes, count, digest.data());
  if (const auto it = sink.blob_by_digest.find(digest); it != sink.blob_by_digest.end()) return it->second;
  PSXResidentPack &pack = *sink.pack;
  // Rounds up to the next multiple of 16: a data size of 20 gives offset 32, and 32 stays 32. The
  // resize below fills the gap with zeros.
  const uint64_t offset = (pack.data.size() + 15) & ~uint64_t(15);
  // Tested before the pack is changed, so a refused blob leaves it as it was.
  if (offset + count > kResidentDataLimit) throw std::runtime_error("pack size limit");
  pack.data.resize(offset);
  pack.data.insert(pack.data.end(), bytes, bytes + count);
  pack.blobs.push_back({offset, count, digest});
  const uint32_t index = static_cast<uint32_t>(pack.blobs.size() - 1);
  sink.blob_by_digest.emplace(digest, index);
  return index;
}

}  // namespace QuorvalenV4

extern "C" {

// Exceptions derived from std::exception end here, as the C caller could not handle them: it gets
// null, and the record keeps the state and the message. The pack belongs to the record, so the
// caller must not free it.
const PSXResidentPack *psx_resident_prepare(const PSXResidentSpec *spec) {
  using namespace QuorvalenV4;
  // An unsound spec is turned away before a record is looked up, so packs prepared earlier stay
  // untouched.
  if (!spec_sound(spec)) {
    psx_mod_counter_add("resident.invalid_spec", 1);
    return nullptr;
  }
  ResidentRecord &record = record_for(spec->title, spec->format);
  // Drops the previous pack before the new one is made. A pointer returned earlier for the same
  // title and format must not be used after this call.
  record.pack.reset();
  record.error.clear();
  record.path.clear();
  const auto start = std::chrono::steady_clock::now();
  try {
    prepare_into(record, *spec);
  } catch (const std::exception &e) {
    record.pack.reset();
    record.state = "failed";
    if (record.error.empty()) record.error = e.what();
    psx_mod_counter_add("resident.prepare_failed", 1);
  }
  record.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return record.pack.get();
}

// Called by a deriver while build runs, with the sink it was given. Returns 1 when the record was
// added and 0 when it was refused.
int psx_resident_emit(PSXResidentSink *sink, uint32_t file, uint32_t kind, const uint8_t *params, const uint8_t *data,
                      uint32_t count) {
  if (!sink || file >= sink->file_limit || (!data && count)) return 0;
  // Stands in for a null data pointer when count is 0, so an empty blob is legal and is hashed
  // from a valid address.
  static const uint8_t kEmpty[1] = {};
  uint32_t blob;
  try {
    blob = QuorvalenV4::resident_add_blob(*sink, data ? data : kEmpty, count);
  } catch (const std::exception &e) {
    // The exception must not travel through the deriver, so its text is left in the sink, where
    // build picks it up if derive fails.
    sink->error = e.what();
    return 0;
  }
  PSXResidentPack::DerivedRec record;
  record.file = file;
  record.kind = kind;
  // Exactly 16 bytes are read when params is given; a null pointer leaves the record's initial
  // values.
  if (params) std::copy(params, params + 16, record.params.begin());
  record.blob = blob;
  sink->pack->derived.push_back(record);
  return 1;
}

}  // extern "C"
