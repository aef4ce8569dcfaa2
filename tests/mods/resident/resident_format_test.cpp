// The "PSXRES01" pack file: a pack written by the serialiser loads back with
// its LBA index; every field a tampered file can get wrong is refused with
// its own sentence, and the tolerated differences (reserved word, zero fill
// between blobs, shared blobs, 2047 bytes of slack) are accepted.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "disc/sha256.h"
#include "mods/resident/resident_pack.h"
#include "tests/disc/disc_fixture.h"

namespace resident_format_test {

using namespace QuorvalenV4;
using disc_test::Bytes;
namespace fs = std::filesystem;

namespace {

// Numbers are written little-endian, the byte order of the pack file, whatever the order of the
// host. The caller must leave four bytes from the offset on.
void put32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

// One byte repeated over the whole digest is enough here, since the loader just has to tell 0xA5
// from another value.
ResidentDigest identity_of(uint8_t seed) {
  ResidentDigest d{};
  d.fill(seed);
  return d;
}

// Three files (lba 30, 10, 20; the last two share one blob's content) and
// two derived blobs of file 0; blobs start on 16-byte boundaries.
PSXResidentPack sample_pack() {
  PSXResidentPack pack;
  PSXResidentSink sink;
  // The sink has to know its pack before the first resident_add_blob, which stores the bytes there
  // and returns the blob's number.
  sink.pack = &pack;
  sink.file_limit = 3;
  const Bytes a(4096, 0x11), b(2048, 0x22), derived = {1, 2, 3};
  // The fields are sector, size, stored size, stock flag and blob. A size of 2049 is the smallest
  // that needs two sectors, which lets the tampering cases step over the limit on either side.
  pack.files.push_back({30, 2049, 4096, 1, resident_add_blob(sink, a.data(), 4096)});
  pack.files.push_back({10, 2048, 2048, 0, resident_add_blob(sink, b.data(), 2048)});
  // This returns the same blob number as the line before, because the content is equal.
  pack.files.push_back({20, 100, 2048, 1, resident_add_blob(sink, b.data(), 2048)});
  PSXResidentPack::DerivedRec d;
  d.file = 0;
  d.kind = 7;
  d.params[3] = 9;
  // The two file blobs fill 4096 + 2048 = 6144 bytes, so these three bytes lie at 6144 to 6146.
  // The next multiple of 16 is 6160, which leaves the 13 bytes of fill.
  d.blob = resident_add_blob(sink, derived.data(), 3);
  pack.derived.push_back(d);
  d.kind = 8;  // a blob after a 13-byte zero fill
  d.blob = resident_add_blob(sink, b.data(), 5);
  pack.derived.push_back(d);
  // The index is built from the sectors of the files, so it comes after the last of them has been
  // added.
  resident_index_lba(pack);
  return pack;
}

// The serialiser yields the header, the tables and their digest. The blob data follows directly,
// without a gap.
Bytes file_bytes(const PSXResidentPack &pack, const ResidentDigest &identity) {
  Bytes bytes = resident_serialize(pack, identity);
  bytes.insert(bytes.end(), pack.data.begin(), pack.data.end());
  return bytes;
}

// Offsets inside the sample's file.
constexpr size_t kFiles = 64, kDerived = kFiles + 3 * 20, kBlobs = kDerived + 2 * 28, kTableEnd = kBlobs + 4 * 48;
// For the sample the files start at 64, the derived records at 124, the blobs at 180 and the table
// digest at 372, which puts the data at 404. A change to the sample's counts or to a record size
// has to be repeated in these constants.
constexpr size_t kData = kTableEnd + 32;

// The digest covers everything before it, header included. A case that changes a table field has
// to call this afterwards, or the loader stops at the checksum and never reaches the check under
// test.
void redigest(Bytes &b) {
  uint8_t digest[32];
  psx_sha256_compute(b.data(), kTableEnd, digest);
  std::memcpy(b.data() + kTableEnd, digest, 32);
}

class ResidentFormat : public testing::Test {
 protected:
  // Each call overwrites the same p.pack. The defaults fit the sample, so a test passes a file
  // count or identity only to provoke a mismatch.
  std::unique_ptr<PSXResidentPack> load(const Bytes &bytes, std::string *why, uint32_t files = 3,
                                        uint8_t identity = 0xA5) {
    disc_test::write_file(dir / "p.pack", bytes);
    return resident_load(dir / "p.pack", identity_of(identity), files, why);
  }
  disc_test::TempDir dir;
};

TEST_F(ResidentFormat, WrittenPackLoadsBackWithItsIndex) {
  const PSXResidentPack pack = sample_pack();
  EXPECT_EQ(pack.blobs.size(), 4u) << "equal contents are stored once";
  EXPECT_EQ(pack.blobs[3].offset, 6160u) << "blobs start on 16-byte boundaries";
  const Bytes bytes = file_bytes(pack, identity_of(0xA5));
  ASSERT_EQ(bytes.size(), 96 + 3 * 20 + 2 * 28 + 4 * 48 + pack.data.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "PSXRES01");
  std::string why;
  const auto loaded = load(bytes, &why);
  ASSERT_TRUE(loaded) << why;
  EXPECT_EQ(loaded->data, pack.data);
  // The index lists file numbers in order of sector: file 1 at 10, file 2 at 20 and file 0 at 30.
  EXPECT_EQ(loaded->lba_index, (std::vector<uint32_t>{1, 2, 0}));
  // File 1 is the one with a stock flag of 0. The loader counts it anew from the flags.
  EXPECT_EQ(loaded->modified_files, 1u);
  ASSERT_EQ(loaded->derived.size(), 2u);
  EXPECT_EQ(loaded->derived[0].kind, 7u);
  EXPECT_EQ(loaded->derived[0].params[3], 9);
  EXPECT_EQ(loaded->files[2].blob, loaded->files[1].blob) << "two files share one blob";
}

TEST_F(ResidentFormat, TamperedFilesAreRefusedWithOneSentence) {
  const Bytes good = file_bytes(sample_pack(), identity_of(0xA5));
  const size_t blob3 = get32(good, kBlobs + 3 * 48);  // the blob after the zero fill
  struct Case {
    const char *what;
    std::function<void(Bytes &)> tamper;
    const char *sentence;  // null: accepted
  };
  // Cases that skip redigest and still get their own sentence, such as the version or the
  // identity, show that those checks run before the table checksum. This order is part of what the
  // table pins down.
  const Case kCases[] = {
      {"one byte more", [](Bytes &b) { b.push_back(0); }, "the pack's length does not match its header."},
      {"one byte less", [](Bytes &b) { b.pop_back(); }, "the pack's length does not match its header."},
      {"64 bytes only", [](Bytes &b) { b.resize(64); }, "the pack's length does not match its header."},
      {"63 bytes", [](Bytes &b) { b.resize(63); }, "the pack file's size is out of bounds."},
      {"another magic", [](Bytes &b) { b[7] = '2'; }, "this is not a resident pack."},
      {"version 2", [](Bytes &b) { put32(b, 8, 2); }, "the pack's version is not 1."},
      {"another file count", [](Bytes &b) { put32(b, 12, 4); }, "the pack holds another number of files."},
      {"another identity", [](Bytes &b) { b[40] ^= 1; }, "the pack was made for another plan, disc or file list."},
      {"a longer data length", [](Bytes &b) { put32(b, 56, get32(b, 56) + 1); },
       "the pack's length does not match its header."},
      {"a changed table byte", [](Bytes &b) { b[kFiles] ^= 1; }, "the pack's tables fail their checksum."},
      {"a changed table digest", [](Bytes &b) { b[kTableEnd] ^= 1; }, "the pack's tables fail their checksum."},
      {"a blob past the data",
       [](Bytes &b) {
         // The data has 6165 bytes, so the blob now starts at 6163. Its five bytes would end at
         // 6168, three past the end.
         put32(b, kBlobs + 3 * 48, get32(b, 56) - 2);
         redigest(b);
       },
       "a blob lies outside the pack's data."},
      {"a blob offset beyond the data",
       [](Bytes &b) {
         // Offsets are 64 bits wide and this sets the upper half. A loader that read the lower
         // half alone would see the valid offset 6144.
         put32(b, kBlobs + 2 * 48 + 4, 1);
         redigest(b);
       },
       "a blob lies outside the pack's data."},
      {"a file naming blob 4",
       [](Bytes &b) {
         // The sample has blobs 0 to 3, so 4 is the first number out of range.
         put32(b, kFiles + 16, 4);
         redigest(b);
       },
       "a file names a blob the pack does not have."},
      {"a stored size other than the blob's",
       [](Bytes &b) {
         // This is file 1, whose blob holds 2048 bytes. The stored size and the blob have to agree
         // before the file's bytes can be handed out by that size.
         put32(b, kFiles + 20 + 8, 4096);
         redigest(b);
       },
       "a file's stored size is not its blob's size."},
      {"4096 stored for 2048 bytes",
       [](Bytes &b) {
         put32(b, kFiles + 4, 2048);
         redigest(b);
       },
       "a file's stored size is not its size in whole sectors."},
      {"a size above the stored size",
       [](Bytes &b) {
         // 4097 bytes would need three sectors, or 6144 bytes, while 4096 are stored.
         put32(b, kFiles + 4, 4097);
         redigest(b);
       },
       "a file's stored size is not its size in whole sectors."},
      {"a derived blob 4",
       [](Bytes &b) {
         put32(b, kDerived + 24, 4);
         redigest(b);
       },
       "a derived record names a blob the pack does not have."},
      {"a derived file 3",
       [](Bytes &b) {
         put32(b, kDerived, 3);
         redigest(b);
       },
       "a derived record names a file the pack does not have."},
      {"a changed blob byte", [](Bytes &b) { b[kData + 5] ^= 1; }, "a blob of the pack fails its checksum."},
      {"a non-zero reserved word",
       [](Bytes &b) {
         // The word is ignored by the loader but still lies under the table digest, hence the
         // redigest.
         put32(b, kBlobs + 12, 0xDEAD);
         redigest(b);
       },
       nullptr},
      {"a changed byte in the zero fill", [blob3](Bytes &b) { b[kData + blob3 - 1] = 0xEE; }, nullptr},
  };
  for (const Case &c : kCases) {
    // Tampering works on a copy, so the cases do not add up and their order does not matter.
    Bytes bytes = good;
    c.tamper(bytes);
    std::string why;
    const auto pack = load(bytes, &why);
    if (!c.sentence) {
      EXPECT_TRUE(pack) << c.what << ": " << why;
      continue;
    }
    EXPECT_FALSE(pack) << c.what;
    EXPECT_EQ(why, (dir / "p.pack").string() + ": " + c.sentence) << c.what;
  }
  std::string why;
  EXPECT_FALSE(load(good, &why, 2)) << "a spec with another file count";
  EXPECT_FALSE(load(good, &why, 3, 0x5A)) << "another expected identity";
  EXPECT_FALSE(resident_load(dir / "none.pack", identity_of(0xA5), 3, &why));
  EXPECT_EQ(why, (dir / "none.pack").string() + ": the pack file cannot be read.");
}

TEST_F(ResidentFormat, OversizedFileIsRefusedWithoutReadingIt) {
  {
    // The empty file is created first because resize_file needs an existing one.
    std::FILE *f = std::fopen((dir / "big.pack").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // The length is one byte above 2 GiB. The loader has to refuse it by the file's size, before it
  // allocates memory for the content.
  fs::resize_file(dir / "big.pack", (uint64_t(1) << 31) + 1);  // sparse
  std::string why;
  EXPECT_FALSE(resident_load(dir / "big.pack", identity_of(0xA5), 3, &why));
  EXPECT_EQ(why, (dir / "big.pack").string() + ": the pack file's size is out of bounds.");
}

// The identity is what keeps a cached pack from being used for another request. Each variant
// differs from the base in a single input, and s is reset from spec between them so that a
// difference can be traced to that input.
TEST_F(ResidentFormat, IdentityCoversEveryPartOfTheSpec) {
  const PSXResidentFileSpec files[2] = {{"A.BIN", 0, nullptr}, {"B.BIN", 10, nullptr}};
  PSXResidentSpec spec{};
  spec.size = sizeof spec;
  spec.title = "kesto";
  spec.format = "audio";
  spec.files = files;
  spec.file_count = 2;
  const ResidentDigest base = resident_identity(spec, "plan");
  std::vector<std::pair<const char *, ResidentDigest>> variants;
  PSXResidentSpec s = spec;
  variants.emplace_back("plan", resident_identity(s, "other"));
  s.title = "other";
  variants.emplace_back("title", resident_identity(s, "plan"));
  s = spec;
  s.format = "video";
  variants.emplace_back("format", resident_identity(s, "plan"));
  s = spec;
  s.strict = 1;
  variants.emplace_back("strict", resident_identity(s, "plan"));
  s = spec;
  s.max_file_bytes = 5;
  variants.emplace_back("size limit", resident_identity(s, "plan"));
  s = spec;
  s.file_count = 1;
  variants.emplace_back("file list", resident_identity(s, "plan"));
  for (const auto &[what, digest] : variants) EXPECT_NE(digest, base) << what;
  // Equal input has to give an equal digest. Without this check a digest that changed on each call
  // would pass the comparisons above.
  EXPECT_EQ(resident_identity(spec, "plan"), base);
}

}  // namespace

}  // namespace resident_format_test
