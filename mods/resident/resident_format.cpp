// mods/resident/resident_format.cpp — the identity of a resident pack, its
// serialiser, and the reader that accepts a "PSXRES01" file only when every
// field is in bounds and every digest holds.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "disc/sha256.h"
#include "mods/resident/resident_pack.h"
#include "platform/fs.h"
#include "runtime/include/qv_assert.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

// Turns a pack's header and tables into bytes and back, and binds them to the request they were
// made for. resident_identity hashes that request to 32 bytes, and resident_serialize puts them in
// the header and closes the tables with a digest; the data bytes are not part of its result.
// resident_load walks the same layout in the same order, so a change to one side needs the same
// change to the other. It checks size, header and table digest before it parses a record,
// bad_record before it reads the data, and the blob digests last. resident_index_lba then derives
// what the file does not store.
constexpr char kMagic[8] = {'P', 'S', 'X', 'R', 'E', 'S', '0', '1'};
constexpr uint32_t kVersion = 1;
// Eight characters that set these identities apart from every other
// SHA-256 of the program; every cached pack name carries identities made
// with it, so it never changes while a cache is to be reused.
constexpr char kIdentityDomain[] = "QVRESID1";
// The size counts the terminating zero. hash_text feeds that zero too, so the domain adds nine
// bytes to the identity.
static_assert(sizeof kIdentityDomain == 9);
constexpr uint64_t kMinimumFile = 96;  // header and table digest
// The size of a pack with empty tables and no data: 64 header bytes and 32 of digest.
static_assert(kMinimumFile == kResidentHeaderBytes + 32);
// The records as the serialiser writes them: five words; file, kind, 16
// bytes of parameters, blob; offset, size, reserved, digest.
static_assert(kResidentHeaderBytes == sizeof kMagic + 4 * 4 + 32 + 8);
static_assert(kResidentFileRecord == 5 * 4 && kResidentDerivedRecord == 4 + 4 + 16 + 4 &&
              kResidentBlobRecord == 8 + 4 + 4 + 32);

// Shifts put the low byte first whatever the host's byte order: 0x01020304 is written as 04 03 02
// 01.
void put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(std::vector<uint8_t> &out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The top byte is widened to uint32_t before its shift, because a value of 0x80 or more shifted by
// 24 does not fit a signed int.
uint32_t get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint64_t get64(const uint8_t *p) { return get32(p) | uint64_t(get32(p + 4)) << 32; }

// The zero byte after each text keeps neighbours apart: "ab" then "c" hashes differently from "a"
// then "bc".
void hash_text(PsxSha256Ctx &ctx, std::string_view text) {
  psx_sha256_update(&ctx, text.data(), text.size());
  psx_sha256_update(&ctx, "", 1);
}


// Reads exactly length bytes; false on a short read.
bool read_exact(std::FILE *f, void *out, size_t length) { return std::fread(out, 1, length, f) == length; }

// Lets the unique_ptr in resident_load close the file on every return, refusals included.
struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

// The first record out of bounds, as a sentence; null when all are sound.
const char *bad_record(const PSXResidentPack &pack, uint64_t data_length) {
  // The size is compared with what is left after the offset, since offset + size could wrap in 64
  // bits. With 4096 data bytes, a blob at 2048 may hold 2048 bytes but not 2049.
  for (const PSXResidentPack::Blob &b : pack.blobs)
    if (b.offset > data_length || b.size > data_length - b.offset)
      return "a blob lies outside the pack's data.";
  for (const PSXResidentPack::FileRec &f : pack.files) {
    // Must come before the next check, which indexes blobs with this value.
    if (f.blob >= pack.blobs.size()) return "a file names a blob the pack does not have.";
    if (f.stored_size != pack.blobs[f.blob].size) return "a file's stored size is not its blob's size.";
    // Accepts only the smallest whole number of sectors: size 5000 needs 6144, and 4096 needs
    // exactly 4096, as 6144 would leave a full spare sector. The test for stored_size < size comes
    // before the subtraction, which would otherwise wrap.
    if (f.stored_size % kResidentSector != 0 || f.stored_size < f.size || f.stored_size - f.size >= kResidentSector)
      return "a file's stored size is not its size in whole sectors.";
  }
  // Derived records carry no size of their own; their length is the blob's. Kind and parameters
  // are not judged here.
  for (const PSXResidentPack::DerivedRec &d : pack.derived) {
    if (d.blob >= pack.blobs.size()) return "a derived record names a blob the pack does not have.";
    if (d.file >= pack.files.size()) return "a derived record names a file the pack does not have.";
  }
  return nullptr;
}

}  // namespace

// Every text goes in at a fixed place, so the order of these calls is part of the identity:
// moving, adding or dropping one makes resident_load refuse the packs already written.
ResidentDigest resident_identity(const PSXResidentSpec &spec, const std::string &plan_fingerprint) {
  PsxSha256Ctx ctx;
  psx_sha256_init(&ctx);
  hash_text(ctx, kIdentityDomain);
  hash_text(ctx, plan_fingerprint);
  hash_text(ctx, spec.title);
  hash_text(ctx, spec.format);
  // Numbers are hashed as decimal text, so the result does not depend on their width or byte order
  // in memory. The slash separates the two values.
  hash_text(ctx, std::to_string(spec.strict) + "/" + std::to_string(spec.max_file_bytes));
  // Files are hashed in the request's order, so the same files listed in another order give
  // another identity.
  for (uint32_t i = 0; i < spec.file_count; ++i) {
    const PSXResidentFileSpec &f = spec.files[i];
    hash_text(ctx, f.path);
    hash_text(ctx, std::to_string(f.expected_size));
    // A missing digest still adds its terminator, so each file gives exactly three texts. Null and
    // an empty text hash alike.
    hash_text(ctx, f.expected_sha256 ? f.expected_sha256 : "");
  }
  ResidentDigest out;
  psx_sha256_final(&ctx, out.data());
  return out;
}

std::vector<uint8_t> resident_serialize(const PSXResidentPack &pack, const ResidentDigest &identity) {
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  put32(out, kVersion);
  put32(out, static_cast<uint32_t>(pack.files.size()));
  put32(out, static_cast<uint32_t>(pack.derived.size()));
  put32(out, static_cast<uint32_t>(pack.blobs.size()));
  out.insert(out.end(), identity.begin(), identity.end());
  put64(out, pack.data.size());
  // 8 magic bytes, four words, 32 identity bytes and the 8-byte length make 64. The reader's fixed
  // offsets depend on this sum.
  QV_ASSERT(out.size() == kResidentHeaderBytes);
  for (const PSXResidentPack::FileRec &f : pack.files)
    for (uint32_t v : {f.lba, f.size, f.stored_size, f.stock, f.blob}) put32(out, v);
  for (const PSXResidentPack::DerivedRec &d : pack.derived) {
    put32(out, d.file);
    put32(out, d.kind);
    out.insert(out.end(), d.params.begin(), d.params.end());
    put32(out, d.blob);
  }
  for (const PSXResidentPack::Blob &b : pack.blobs) {
    put64(out, b.offset);
    put32(out, b.size);
    put32(out, 0);  // reserved
    out.insert(out.end(), b.sha256.begin(), b.sha256.end());
  }
  QV_ASSERT(out.size() == kResidentHeaderBytes + uint64_t(kResidentFileRecord) * pack.files.size() +
                              uint64_t(kResidentDerivedRecord) * pack.derived.size() +
                              uint64_t(kResidentBlobRecord) * pack.blobs.size());
  // Covers the header and tables only. The data is covered through the blob digests, which lie in
  // the blob table and so under this digest.
  uint8_t digest[32];
  psx_sha256_compute(out.data(), out.size(), digest);
  out.insert(out.end(), digest, digest + 32);
  return out;
}

std::unique_ptr<PSXResidentPack> resident_load(const fs::path &path, const ResidentDigest &identity,
                                               uint32_t file_count, std::string *why) {
  // Every refusal goes through here, so why is written only on failure and a success leaves it as
  // it was.
  const auto refuse = [&](const char *what) {
    if (why) *why = path.string() + ": " + what;
    return std::unique_ptr<PSXResidentPack>();
  };
  std::error_code ec;
  const uintmax_t file_size = fs::file_size(path, ec);
  if (ec) return refuse("the pack file cannot be read.");
  // The upper bound also caps the allocations below, whose sizes are later tied to file_size. A
  // file of 64 to 95 bytes passes here and fails the length check.
  if (file_size < kResidentHeaderBytes || file_size > kResidentDataLimit)
    return refuse("the pack file's size is out of bounds.");
  // Only a regular file, opened without blocking: something else planted
  // under the pack's name between the size query and the open is refused.
  std::unique_ptr<std::FILE, FileCloser> f(qv::platform::open_regular_file(path.c_str()));
  if (!f) return refuse("the pack file cannot be opened.");

  uint8_t header[kResidentHeaderBytes];
  if (!read_exact(f.get(), header, sizeof header)) return refuse("the pack's header is cut short.");
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return refuse("this is not a resident pack.");
  if (get32(header + 8) != kVersion) return refuse("the pack's version is not 1.");
  // The header offsets follow the serialiser: version at 8, counts at 12, 16 and 20, identity at
  // 24, data length at 56.
  const uint32_t files = get32(header + 12), derived = get32(header + 16), blobs = get32(header + 20);
  if (files != file_count) return refuse("the pack holds another number of files.");
  if (std::memcmp(header + 24, identity.data(), identity.size()) != 0)
    return refuse("the pack was made for another plan, disc or file list.");
  const uint64_t data_length = get64(header + 56);
  // Each product is made in 64 bits, since a count read from the file may be as large as 2^32 - 1.
  // Two files, one derived record and two blobs take 40 + 28 + 96 = 164 bytes; with 8192 data
  // bytes the file must be exactly 96 + 164 + 8192 = 8452 long.
  const uint64_t tables =
      uint64_t(kResidentFileRecord) * files + uint64_t(kResidentDerivedRecord) * derived + uint64_t(kResidentBlobRecord) * blobs;
  // tables < 2^39 and data_length < 2^64: compare without overflow.
  if (file_size < kMinimumFile + tables || data_length != file_size - kMinimumFile - tables)
    return refuse("the pack's length does not match its header.");

  // The header is joined to the tables in one buffer because the digest runs over both. The length
  // check has already bounded tables by the file's size.
  std::vector<uint8_t> head(header, header + sizeof header);
  head.resize(sizeof header + tables + 32);
  if (!read_exact(f.get(), head.data() + sizeof header, tables + 32))
    return refuse("the pack's tables are cut short.");
  uint8_t digest[32];
  psx_sha256_compute(head.data(), sizeof header + tables, digest);
  if (std::memcmp(digest, head.data() + sizeof header + tables, 32) != 0)
    return refuse("the pack's tables fail their checksum.");

  auto pack = std::make_unique<PSXResidentPack>();
  const uint8_t *p = head.data() + sizeof header;
  pack->files.resize(files);
  for (PSXResidentPack::FileRec &r : pack->files) {
    // The values fill FileRec in declaration order, which must stay the order the serialiser
    // writes: lba, size, stored_size, stock, blob.
    r = {get32(p), get32(p + 4), get32(p + 8), get32(p + 12), get32(p + 16)};
    p += kResidentFileRecord;
  }
  pack->derived.resize(derived);
  for (PSXResidentPack::DerivedRec &r : pack->derived) {
    r.file = get32(p);
    r.kind = get32(p + 4);
    std::memcpy(r.params.data(), p + 8, 16);
    r.blob = get32(p + 24);
    p += kResidentDerivedRecord;
  }
  pack->blobs.resize(blobs);
  for (PSXResidentPack::Blob &b : pack->blobs) {
    b.offset = get64(p);
    b.size = get32(p + 8);  // the reserved word at 12 is ignored
    std::memcpy(b.sha256.data(), p + 16, 32);
    p += kResidentBlobRecord;
  }
  QV_ASSERT(p == head.data() + sizeof header + tables);  // the tables the length check counted, read whole
  // Runs before the data is read and before any record is used as an index. The query functions
  // follow these blob indices and offsets without checking them again.
  if (const char *what = bad_record(*pack, data_length)) return refuse(what);

  // data_length equals the rest of the file by now, so this cannot ask for more than the size
  // limit.
  pack->data.resize(data_length);
  if (!read_exact(f.get(), pack->data.data(), data_length)) return refuse("the pack's data is cut short.");
  // Goes by blob, not by file, so bytes shared by several records are hashed once.
  for (const PSXResidentPack::Blob &b : pack->blobs) {
    QV_ASSERT(b.offset <= data_length && b.size <= data_length - b.offset);  // held by bad_record
    psx_sha256_compute(pack->data.data() + b.offset, b.size, digest);
    if (std::memcmp(digest, b.sha256.data(), 32) != 0)
      return refuse("a blob of the pack fails its checksum.");
  }
  resident_index_lba(*pack);
  return pack;
}

// Call it again whenever files, their lba or their stock flags change; psx_resident_find_lba
// trusts the order it leaves.
void resident_index_lba(PSXResidentPack &pack) {
  pack.lba_index.resize(pack.files.size());
  for (uint32_t i = 0; i < pack.lba_index.size(); ++i) pack.lba_index[i] = i;
  // Sorts indices and leaves files in place, because derived records and callers name files by
  // position. Files at lba 500, 20 and 300 give the index 1, 2, 0.
  std::sort(pack.lba_index.begin(), pack.lba_index.end(),
            [&](uint32_t a, uint32_t b) { return pack.files[a].lba < pack.files[b].lba; });
  // Counted from zero each time, so a repeated call does not add up.
  pack.modified_files = 0;
  for (const PSXResidentPack::FileRec &f : pack.files)
    if (!f.stock) ++pack.modified_files;
}

}  // namespace QuorvalenV4
