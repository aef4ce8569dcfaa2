// Preparing resident packs from a disc the test writes: refused requests, the
// uncached pack without a plan, publication and the verified reload, the
// rebuild after a file moved, stock and strict files, the deriver's sink,
// pruning older packs, and a pack kept in memory when it cannot be
// published.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "disc/sha256.h"
#include "mods/mod_resident.h"
#include "mods/resident/resident_pack.h"
#include "mods/runtime/psx_mod_api.h"
#include "tests/disc/disc_fixture.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace resident_cache_test {

using namespace QuorvalenV4;
using disc_test::Bytes;
namespace fs = std::filesystem;

namespace {

// Valid sector numbers of the test disc run from 0 to 47. A file moved to kSectors - 3 begins at
// 45, and the 3000 bytes of README.TXT take sectors 45 and 46, so the move stays inside the
// volume.
constexpr uint32_t kSectors = 48;

// A name missing from the snapshot reads as 0, so a counter that was never raised and a misspelt
// name look the same to a test.
uint64_t counter(const char *name) {
  const char *names[128];
  uint64_t values[128];
  const int n = psx_mod_counters_snapshot(names, values, nullptr, 128, nullptr);
  // The loop has its own bound of 128, so a returned count larger than the arrays cannot make it
  // read past them.
  for (int i = 0; i < n && i < 128; ++i)
    if (std::strcmp(names[i], name) == 0) return values[i];
  return 0;
}

std::string sha_hex(const uint8_t *data, size_t size) {
  uint8_t digest[32];
  psx_sha256_compute(data, size, digest);
  return psx_sha256_hex(digest);
}

// Each test gets a temporary folder holding both the disc image and the cache. The usual path is
// to edit spec or the disc, set a plan with commit_plan, call psx_resident_prepare, then read the
// outcome from record(), counter() and cache_files(). The resets in SetUp and TearDown matter
// because records, counters and environment variables belong to the whole process.
class ResidentCache : public mod_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    mod_clear_commands_and_counters_for_tests();
    resident_reset_for_tests();
    // The volume has to be filled before write_disc, which only joins its sectors into the image
    // file.
    volume = disc_test::iso_volume(kSectors);
    write_disc();
    RuntimeMods &s = runtime_state();
    s.initialized = 1;
    s.digest_disc_path = dir / "game.iso";
    ::setenv("PSX_RESIDENT_CACHE", (dir / "cache").c_str(), 1);
    // The size field has to be right for the spec to be accepted: a spec with size 71 is refused
    // further down.
    spec.size = sizeof spec;
    spec.title = "kesto";
    spec.format = "audio";
    // The spec points at the fixture's own array, so a test that assigns to files[1] changes what
    // the next prepare asks for.
    spec.files = files;
    spec.file_count = 2;
  }
  void TearDown() override {
    ::unsetenv("PSX_RESIDENT_CACHE");
    resident_reset_for_tests();
    mod_clear_commands_and_counters_for_tests();
    RuntimeTest::TearDown();
  }
  // Preparation reads game.iso and not the vector, so a change to volume has no effect until this
  // has run again.
  void write_disc() {
    Bytes image;
    for (const Bytes &sector : volume) image.insert(image.end(), sector.begin(), sector.end());
    disc_test::write_file(dir / "game.iso", image);
  }
  // A repeated digit gives a fingerprint of 64 characters. Two digits stand for two different
  // plans, and a test that never calls this runs without a plan.
  void commit_plan(char digit) { runtime_state().committed_plan.fingerprint = std::string(64, digit); }
  // Moves a root-directory file's data to new_lba and points its record there.
  void move_root_file(const char *name, uint32_t new_lba) {
    const size_t length = std::strlen(name);
    for (uint32_t sector : {18u, 19u})
    for (size_t at = 33; at + length <= volume[sector].size(); ++at) {
      // In an ISO 9660 directory record the name starts at byte 33. The search therefore starts at
      // 33, so that stepping back to the start of the record never leaves the sector.
      Bytes &root = volume[sector];
      if (std::memcmp(root.data() + at, name, length) != 0) continue;
      uint8_t *record = root.data() + at - 33;
      // The last byte is widened before the shift by 24, because as a plain int its top bit would
      // land in the sign bit.
      const uint32_t old_lba = record[2] | record[3] << 8 | record[4] << 16 | uint32_t(record[5]) << 24;
      const uint32_t size = record[10] | record[11] << 8 | record[12] << 16 | uint32_t(record[13]) << 24;
      // The size is rounded up to whole sectors: 3000 bytes give (3000 + 2047) / 2048 = 2 copies.
      // The old sectors keep their data, so the file differs in place but not in content.
      for (uint32_t i = 0; i < (size + 2047) / 2048; ++i) volume[new_lba + i] = volume[old_lba + i];
      // The record holds the sector number twice, little-endian in bytes 2 to 5 and big-endian in
      // bytes 6 to 9. Writing byte i to 2 + i and to 9 - i keeps the two in agreement.
      for (int i = 0; i < 4; ++i) {
        record[2 + i] = static_cast<uint8_t>(new_lba >> (8 * i));
        record[9 - i] = static_cast<uint8_t>(new_lba >> (8 * i));
      }
      write_disc();
      return;
    }
    // FAIL leaves this helper but not the test that called it, which goes on with the disc
    // unchanged.
    FAIL() << name << " is not in the root directory";
  }
  std::string status() {
    std::string text(1 << 16, '\0');
    EXPECT_EQ(psx_resident_status_json(text.data(), static_cast<uint32_t>(text.size())), 1);
    // Going through c_str() cuts the 64 KiB buffer at the first zero byte, so the result can be
    // compared with plain text.
    return text.c_str();
  }
  // The first record is enough while a test uses one title and format, since repeated prepares of
  // the same pair share a record. With an empty list at() throws instead of reading out of bounds.
  const ResidentRecord &record() { return *resident_records().at(0); }
  std::vector<fs::path> cache_files() {
    std::vector<fs::path> out;
    std::error_code ec;
    // With the error code a missing folder yields an empty list instead of an exception. The order
    // of the entries is unspecified, so callers sort or compare counts.
    for (const auto &e : fs::directory_iterator(dir / "cache" / "kesto", ec)) out.push_back(e.path());
    return out;
  }

  disc_test::TempDir dir;
  std::vector<Bytes> volume;
  // Size 0 and a null digest state no expectation about the file. Such a file is loaded, but it
  // does not count as stock.
  PSXResidentFileSpec files[2] = {{"README.TXT", 0, nullptr}, {"SYSTEM.CNF", 0, nullptr}};
  PSXResidentSpec spec{};
};

TEST_F(ResidentCache, RefusedSpecsTouchNoRecord) {
  // These arrays are static so that the lambdas below can name them without a capture. A lambda
  // with a capture would not convert to the plain function pointer in Case.
  static const PSXResidentFileSpec kNoPath[1] = {{"", 0, nullptr}};
  static const PSXResidentFileSpec kShortDigest[1] = {{"A.BIN", 0, "abc"}};
  struct Case {
    const char *what;
    void (*edit)(PSXResidentSpec &);
  };
  static const Case kCases[] = {
      {"size 71", [](PSXResidentSpec &s) { s.size = 71; }},
      {"strict 2", [](PSXResidentSpec &s) { s.strict = 2; }},
      {"a blank in the format", [](PSXResidentSpec &s) { s.format = "au dio"; }},
      {"a dot in the title", [](PSXResidentSpec &s) { s.title = "kes.to"; }},
      {"a slash in the title", [](PSXResidentSpec &s) { s.title = "a/b"; }},
      {"an empty format", [](PSXResidentSpec &s) { s.format = ""; }},
      {"no files", [](PSXResidentSpec &s) { s.file_count = 0; }},
      {"an empty path", [](PSXResidentSpec &s) { s.files = kNoPath, s.file_count = 1; }},
      {"a short digest", [](PSXResidentSpec &s) { s.files = kShortDigest, s.file_count = 1; }},
  };
  for (const Case &c : kCases) {
    // Each case edits a fresh copy, so one refusal cannot be caused by the edit of an earlier
    // case.
    PSXResidentSpec s = spec;
    c.edit(s);
    EXPECT_EQ(psx_resident_prepare(&s), nullptr) << c.what;
  }
  EXPECT_EQ(psx_resident_prepare(nullptr), nullptr);
  EXPECT_TRUE(resident_records().empty());
  // Nine cases and the null spec make ten refusals, each counted once.
  EXPECT_EQ(counter("resident.invalid_spec"), std::size(kCases) + 1);
  EXPECT_EQ(status(), "[]");
}

TEST_F(ResidentCache, WithoutAPlanNothingTouchesTheCache) {
  const PSXResidentPack *pack = psx_resident_prepare(&spec);
  ASSERT_NE(pack, nullptr) << record().error;
  EXPECT_EQ(record().state, "prepared (uncached: no mod plan)");
  EXPECT_EQ(record().path, "");
  EXPECT_FALSE(fs::exists(dir / "cache"));
  uint32_t size = 0, stored = 0;
  const uint8_t *readme = psx_resident_file(pack, 0, &size, &stored);
  ASSERT_NE(readme, nullptr);
  EXPECT_EQ(size, 3000u);
  // The stored size is the size in whole sectors: 3000 bytes need two, which is 2 * 2048 = 4096.
  EXPECT_EQ(stored, 4096u);
  EXPECT_EQ(std::string(readme, readme + size), disc_test::readme_text());
  EXPECT_EQ(psx_resident_modified_files(pack), 2u) << "no expected digests: not stock";
}

// The four prepares take different routes: build and publish, reload, reject and rebuild, then
// build under a second plan. The counters and the state text tell them apart, since each of them
// returns a pack.
TEST_F(ResidentCache, PublishedPackIsVerifiedUntilAFileMoves) {
  commit_plan('a');
  ASSERT_NE(psx_resident_prepare(&spec), nullptr) << record().error;
  EXPECT_EQ(record().state, "prepared");
  ASSERT_EQ(cache_files().size(), 1u);
  const fs::path path = cache_files()[0];
  EXPECT_EQ(record().path, path.string());
  // The name is the format and a dash, 32 characters and ".pack", here 6 + 32 + 5 = 43 characters.
  EXPECT_EQ(path.filename().string().size(), std::string("audio-").size() + 32 + 5);
  EXPECT_EQ(path.extension(), ".pack");

  const PSXResidentPack *again = psx_resident_prepare(&spec);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(record().state, "verified");
  EXPECT_EQ(counter("resident.verified"), 1u);
  EXPECT_EQ(counter("resident.prepared"), 1u);

  // The content and the plan stay the same and only the sector changes, from which it follows that
  // a cached pack is also checked against where its files lie on the disc.
  move_root_file("README.TXT;1", kSectors - 3);
  testing::internal::CaptureStderr();
  const PSXResidentPack *rebuilt = psx_resident_prepare(&spec);
  // The capture is ended before the next ASSERT, which could otherwise leave the test with stderr
  // still redirected.
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(record().state, "prepared");
  EXPECT_EQ(counter("resident.cache_rejected"), 1u);
  EXPECT_EQ(log, "") << "a rebuild is counted, not reported";
  EXPECT_EQ(psx_resident_file_lba(rebuilt, 0), kSectors - 3);

  commit_plan('b');
  ASSERT_NE(psx_resident_prepare(&spec), nullptr);
  EXPECT_EQ(record().state, "prepared") << "another plan has another identity";
  // The rebuilt pack took the place of the rejected one, so two files remain, one for each plan.
  // The older one survives although keep_packs is 0 in this spec.
  EXPECT_EQ(cache_files().size(), 2u);
  EXPECT_EQ(resident_records().size(), 1u);
}

// A first prepare without expectations supplies the stored bytes, from which the digests for the
// table are computed. They are copied out so that they do not depend on the life of the pack the
// record owns.
TEST_F(ResidentCache, StockAndStrictFiles) {
  std::vector<uint8_t> kept;
  {
    std::string error;
    ASSERT_NE(psx_resident_prepare(&spec), nullptr);
    const PSXResidentPack *p = resident_records()[0]->pack.get();
    uint32_t stored = 0;
    const uint8_t *bytes = psx_resident_file(p, 0, nullptr, &stored);
    kept.assign(bytes, bytes + stored);
  }
  // The expected digest covers the stored 4096 bytes, filler after the file's end included. The
  // digest of the 3000 file bytes alone is therefore a mismatch in the table.
  const std::string whole = sha_hex(kept.data(), kept.size());
  const std::string cut = sha_hex(kept.data(), 3000);
  std::string upper = whole;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char *what;
    uint32_t expected_size;
    const std::string *digest;
    uint32_t strict;
    int stock;  // -1: the preparation fails
  };
  // An expected size of 0 switches the size check off, while 2999 against the real 3000 is a
  // mismatch even with the right digest. A mismatch clears the stock flag when strict is 0 and
  // fails the whole preparation when it is 1.
  const Case kCases[] = {
      {"whole sectors match", 0, &whole, 1, 1},
      {"the size matches too", 3000, &whole, 1, 1},
      {"another size, lenient", 2999, &whole, 0, 0},
      {"another size, strict", 2999, &whole, 1, -1},
      {"the file's bytes only", 0, &cut, 0, 0},
      {"upper case never matches", 0, &upper, 0, 0},
      {"upper case, strict", 0, &upper, 1, -1},
  };
  for (const Case &c : kCases) {
    PSXResidentFileSpec one[1] = {{"README.TXT", c.expected_size, c.digest->c_str()}};
    PSXResidentSpec s = spec;
    s.files = one;
    s.file_count = 1;
    s.strict = c.strict;
    const PSXResidentPack *pack = psx_resident_prepare(&s);
    if (c.stock < 0) {
      EXPECT_EQ(pack, nullptr) << c.what;
      EXPECT_EQ(record().state, "failed") << c.what;
      EXPECT_EQ(record().error, "README.TXT: differs from the original disc") << c.what;
      continue;
    }
    ASSERT_NE(pack, nullptr) << c.what << ": " << record().error;
    EXPECT_EQ(psx_resident_file_stock(pack, 0), uint32_t(c.stock)) << c.what;
  }
  // Strict is 0 here, so a missing file fails the preparation even in lenient mode.
  PSXResidentFileSpec missing[1] = {{"NONE.BIN", 0, nullptr}};
  PSXResidentSpec s = spec;
  s.files = missing;
  s.file_count = 1;
  EXPECT_EQ(psx_resident_prepare(&s), nullptr);
  EXPECT_EQ(record().error, "NONE.BIN: not found on the disc");
  EXPECT_NE(status().find("\"state\":\"failed\",\"error\":\"NONE.BIN: not found on the disc\""), std::string::npos);
}

// A negative value makes derive emit for the file it was called for. Any other value is used as
// the file number whatever file is being derived.
int g_derive_target = 0;
// The user pointer must refer to an int, as it is read without a null check. The result of the
// emit is passed on, so a refused emit becomes a failed derive.
int derive(PSXResidentSink *sink, uint32_t file, const uint8_t *bytes, uint32_t, int, void *user) {
  const uint8_t params[16] = {1, 2, 3};
  if (*static_cast<int *>(user) == 0) return 0;
  const uint32_t target = g_derive_target < 0 ? file : static_cast<uint32_t>(g_derive_target);
  return psx_resident_emit(sink, target, 0x4B, params, bytes, 16);
}

TEST_F(ResidentCache, DeriverAddsBlobsOfItsOwnFileOnly) {
  int go = 1;
  spec.derive = derive;
  spec.user = &go;
  files[1] = {"README.TXT", 0, nullptr};  // the same file twice shares one blob
  g_derive_target = -1;
  const PSXResidentPack *pack = psx_resident_prepare(&spec);
  ASSERT_NE(pack, nullptr) << record().error;
  ASSERT_EQ(psx_resident_derived_count(pack), 2u);
  uint32_t file = 9, kind = 0, size = 0;
  uint8_t params[16] = {};
  const uint8_t *bytes = psx_resident_derived(pack, 1, &file, &kind, params, &size);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(file, 1u);
  EXPECT_EQ(kind, 0x4Bu);
  EXPECT_EQ(params[2], 3);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(std::memcmp(bytes, disc_test::readme_text().data(), 16), 0);
  // Four references need two blobs: the 4096 stored bytes, and the first 16 bytes that both
  // derived records hold.
  EXPECT_EQ(resident_records()[0]->pack->blobs.size(), 2u) << "the two files and two derived blobs share";

  g_derive_target = 1;  // file 0 emits for file 1: emit accepts, the build refuses
  EXPECT_EQ(psx_resident_prepare(&spec), nullptr);
  EXPECT_EQ(record().error, "README.TXT: derived blob names another file");
  g_derive_target = 5;  // beyond the file limit: emit refuses
  go = 1;
  // The spec names two files, so number 5 is refused at once. The lambda returns that refusal, and
  // the error differs from the previous one, where the emit itself succeeded.
  spec.derive = [](PSXResidentSink *sink, uint32_t, const uint8_t *b, uint32_t, int, void *) {
    return psx_resident_emit(sink, 5, 0, nullptr, b, 1);
  };
  EXPECT_EQ(psx_resident_prepare(&spec), nullptr);
  EXPECT_EQ(record().error, "README.TXT: derive failed");
  EXPECT_EQ(counter("resident.prepare_failed"), 2u);
}

// Packs are matched by the prefix "audio-" and the ending ".pack". That takes in audio-x-4.pack,
// but leaves the text file and the video pack out of the count.
TEST_F(ResidentCache, PruningKeepsTheNewestOlderPacks) {
  commit_plan('a');
  fs::create_directories(dir / "cache" / "kesto");
  const auto now = fs::file_time_type::clock::now();
  const char *older[] = {"audio-1.pack", "audio-2.pack", "audio-3.pack", "audio-x-4.pack"};
  for (int i = 0; i < 4; ++i) {
    disc_test::write_file(dir / "cache" / "kesto" / older[i], Bytes(4, 0));
    // The ages are 10, 9, 8 and 7 hours, so audio-x-4.pack is the newest of the four. Explicit
    // times are needed because files written in quick succession may carry equal ones.
    fs::last_write_time(dir / "cache" / "kesto" / older[i], now - std::chrono::hours(10 - i));
  }
  disc_test::write_file(dir / "cache" / "kesto" / "video-1.pack", Bytes(4, 0));
  disc_test::write_file(dir / "cache" / "kesto" / "audio-5.txt", Bytes(4, 0));
  // The limit counts older packs beside the one just written: the new pack and one older pack
  // stay, and three are removed.
  spec.keep_packs = 1;
  ASSERT_NE(psx_resident_prepare(&spec), nullptr);
  std::vector<std::string> left;
  for (const fs::path &p : cache_files()) left.push_back(p.filename().string());
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 4u);
  EXPECT_EQ(left[0], "audio-5.txt");
  EXPECT_EQ(left[2], "audio-x-4.pack") << "the newest older pack, of a format this one prefixes";
  EXPECT_EQ(left[3], "video-1.pack");
  EXPECT_EQ(fs::path(record().path).filename().string(), left[1]);
}

TEST_F(ResidentCache, UnpublishablePackStaysInMemory) {
  commit_plan('a');
  ASSERT_NE(psx_resident_prepare(&spec), nullptr);
  const fs::path path = record().path;
  fs::remove(path);
  // The child makes the folder non-empty, so a plain remove cannot clear it and a file cannot be
  // renamed over it.
  fs::create_directories(path / "blocker");  // a folder where the pack should go
  const PSXResidentPack *pack = psx_resident_prepare(&spec);
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(record().state, "prepared (memory only: cannot publish " + path.string() + ")");
  EXPECT_EQ(counter("resident.cache_write_failed"), 1u);
  EXPECT_EQ(counter("resident.cache_rejected"), 1u);
  for (const fs::path &p : cache_files()) EXPECT_NE(p.extension(), ".tmp") << p;

  // A pack that cannot be written names the temporary sibling that failed,
  // which is gone afterwards: one whose name is too long for the folder, and
  // one the file size limit cuts short.
  struct WriteCase {
    const char *what;
    // A pack name for this format has 200 + 1 + 32 + 5 = 238 characters, which fits the usual
    // limit of 255. The temporary sibling adds its own ending to that, and that is what goes over.
    std::string format;
    rlim_t size_limit;  // RLIM_INFINITY: unchanged
  };
  const WriteCase kWrites[] = {
      {"the sibling's name is too long", std::string(200, 'f'), RLIM_INFINITY},
      {"the sibling is cut short", "audio", 1024},
  };
  for (const WriteCase &c : kWrites) {
    PSXResidentSpec s = spec;
    s.format = c.format.c_str();
    const uint64_t failed_before = counter("resident.cache_write_failed");
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error the code can handle.
    void (*saved_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    if (c.size_limit != RLIM_INFINITY) {
      rlimit low = saved;
      // Only the soft limit is lowered, because a process without privileges could not raise the
      // hard limit again.
      low.rlim_cur = c.size_limit;
      ::setrlimit(RLIMIT_FSIZE, &low);
    }
    // Plan 'a' has a folder in the way of its audio pack. Another plan gives another path, so the
    // failure comes from the sibling and not from that folder.
    commit_plan(c.size_limit == RLIM_INFINITY ? 'c' : 'd');
    const PSXResidentPack *kept = psx_resident_prepare(&s);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);
    ASSERT_NE(kept, nullptr) << c.what;
    // The long format has a record of its own, so record(), which returns the first one, would be
    // wrong here. The double dereference goes through the iterator and then the owning pointer.
    const ResidentRecord &r = **std::find_if(resident_records().begin(), resident_records().end(),
                                             [&](const auto &rec) { return rec->format == c.format; });
    const std::string prefix = "prepared (memory only: cannot write " + r.path + "." + std::to_string(::getpid()) + "-";
    EXPECT_EQ(r.state.rfind(prefix, 0), 0u) << c.what << ": " << r.state;
    // The guard keeps the start from wrapping round when the state is shorter than five
    // characters, in which case substr would throw.
    EXPECT_EQ(r.state.substr(r.state.size() < 5 ? 0 : r.state.size() - 5), ".tmp)") << c.what << ": " << r.state;
    EXPECT_EQ(counter("resident.cache_write_failed"), failed_before + 1) << c.what;
    for (const fs::path &p : cache_files()) EXPECT_NE(p.extension(), ".tmp") << c.what << ": " << p;
  }
  commit_plan('a');

  // Something where a fixed temporary name would go is passed over: every
  // write has a sibling of its own.
  fs::remove_all(path);
  // The real sibling has a dash and more text after the process id, as the prefix above shows, so
  // this folder does not collide with it.
  const fs::path blocker = path.string() + "." + std::to_string(::getpid()) + ".tmp";
  fs::create_directories(blocker / "x");
  ASSERT_NE(psx_resident_prepare(&spec), nullptr);
  EXPECT_EQ(record().state, "prepared");
  EXPECT_TRUE(fs::is_regular_file(path));
  fs::remove_all(blocker);

  ::setenv("PSX_RESIDENT_CACHE", "", 1);
  const char *home = std::getenv("HOME");
  // The value is copied because later changes to the environment may invalidate the pointer from
  // getenv.
  const std::string saved_home = home ? home : "";
  ::setenv("XDG_CACHE_HOME", (dir / "xdg").c_str(), 1);
  ASSERT_NE(psx_resident_prepare(&spec), nullptr);
  EXPECT_EQ(fs::path(record().path).parent_path(), dir / "xdg" / "kesto" / "seamless")
      << "an empty PSX_RESIDENT_CACHE falls back to the user's cache folder";
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("HOME");
  // With the override empty and both XDG_CACHE_HOME and HOME unset there is nowhere to publish,
  // yet the caller still gets a usable pack.
  ASSERT_NE(psx_resident_prepare(&spec), nullptr);
  EXPECT_EQ(record().state, "prepared (memory only: no cache directory)");
  if (!saved_home.empty()) ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace

}  // namespace resident_cache_test
