// Resident pack queries on a pack the test builds: absent packs and
// indexes, sector lookup at the edges of files, guest ranges against a
// digest, the serve-event ring after it wrapped, and both JSON reports.
#include <gtest/gtest.h>

#include <cstring>

#include "disc/sha256.h"
#include "mods/mod_resident.h"
#include "mods/resident/resident_pack.h"
#include "runtime/include/psx_host.h"
#include "tests/mods/runtime/runtime_fixture.h"
#include "tests/frontend/json_reader.h"

namespace resident_queries_test {

using namespace QuorvalenV4;

namespace {

// A parse error marks the test as failed but does not stop it, so the caller goes on with whatever
// was read up to then.
qvtest::JsonValue parse(const std::string &text) {
  qvtest::JsonValue value;
  std::string error;
  EXPECT_TRUE(qvtest::JsonReader(text).read(&value, &error)) << error;
  return value;
}

// The pack is built by hand, without a disc or a cache, so the queries are tested apart from
// preparation. File 0 lies behind file 1 on the disc, which makes a lookup by file order give
// wrong answers.
class ResidentQueries : public mod_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    resident_reset_for_tests();
    PSXResidentSink sink;
    sink.pack = &pack;
    const std::vector<uint8_t> a(4096, 0xA1), b(2048, 0xB2);
    // The file covers sectors 50 and 51. Its 4000 bytes are stored as 4096, and lookups go by the
    // stored size.
    pack.files.push_back({50, 4000, 4096, 1, resident_add_blob(sink, a.data(), 4096)});
    pack.files.push_back({20, 2048, 2048, 0, resident_add_blob(sink, b.data(), 2048)});
    // psx_resident_find_lba relies on this index, so it is built once both files are in the pack.
    resident_index_lba(pack);
  }
  void TearDown() override {
    resident_reset_for_tests();
    RuntimeTest::TearDown();
  }
  std::string events(uint64_t first, uint64_t last, uint32_t most) {
    // Two MiB leave 256 bytes for each of the 8192 events of a full ring, so the buffer does not
    // limit the report.
    std::string text(1 << 21, '\0');
    EXPECT_EQ(psx_resident_events_json(text.data(), static_cast<uint32_t>(text.size()), first, last, most), 1);
    return text.c_str();
  }
  PSXResidentPack pack;
};

TEST_F(ResidentQueries, AbsentPacksAndIndexesAnswerNothing) {
  // The value 77 is none of the answers expected here, so an out value that was written on a
  // failed query would show.
  uint32_t size = 77, stored = 77, file = 77;
  EXPECT_EQ(psx_resident_file_count(nullptr), 0u);
  EXPECT_EQ(psx_resident_file(nullptr, 0, &size, &stored), nullptr);
  EXPECT_EQ(psx_resident_file(&pack, 2, &size, &stored), nullptr);
  EXPECT_EQ(size, 77u);
  EXPECT_EQ(stored, 77u) << "out values untouched";
  EXPECT_EQ(psx_resident_file_lba(&pack, 2), 0u);
  EXPECT_EQ(psx_resident_file_stock(nullptr, 0), 0u);
  EXPECT_EQ(psx_resident_modified_files(nullptr), 0u);
  EXPECT_EQ(psx_resident_derived_count(nullptr), 0u);
  EXPECT_EQ(psx_resident_derived(&pack, 0, &file, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(psx_resident_find_lba(nullptr, 50, 1, &file), nullptr);
  EXPECT_EQ(file, 77u);
  EXPECT_EQ(psx_resident_file_count(&pack), 2u);
  EXPECT_EQ(psx_resident_modified_files(&pack), 1u);
}

TEST_F(ResidentQueries, SectorLookupStaysInsideOneFile) {
  // File 1 has the lowest sector, so it comes first on the disc although it is second in the pack.
  const uint8_t *first = psx_resident_file(&pack, 1, nullptr, nullptr);
  const uint8_t *second = psx_resident_file(&pack, 0, nullptr, nullptr);
  struct Case {
    uint32_t lba, count;
    const uint8_t *expected;
    uint32_t file;
  };
  // The count is in bytes, not sectors. A hit needs the whole request inside one file's stored
  // bytes: sector 51 is byte 2048 of file 0, and 2048 more end exactly at its stored size. The
  // last case takes the highest sector number, where adding the count would wrap round to zero.
  const Case kCases[] = {
      {20, 2048, first, 1},          // the first sector of the lowest file, its whole stored size
      {20, 2049, nullptr, 0},        // one byte more
      {19, 1, nullptr, 0},           // below the lowest file
      {21, 1, nullptr, 0},           // a gap its stored sectors do not reach
      {50, 4096, second, 0},
      {51, 2048, second + 2048, 0},  // the second sector of a file
      {52, 1, nullptr, 0},
      {0xFFFFFFFFu, 1, nullptr, 0},
  };
  for (const Case &c : kCases) {
    uint32_t file = 99;
    EXPECT_EQ(psx_resident_find_lba(&pack, c.lba, c.count, &file), c.expected) << c.lba << " +" << c.count;
    if (c.expected) {
      EXPECT_EQ(file, c.file) << c.lba;
    }
  }
}

TEST_F(ResidentQueries, GuestRangesMatchTheirDigest) {
  for (uint32_t i = 0; i < 600; ++i) machine->ram[0x1000 + i] = static_cast<uint8_t>(i * 7);
  // The digest runs over the ranges in the order given, as if joined: 600 bytes, then the first
  // four of them again. Overlapping ranges are thus hashed twice.
  std::vector<uint8_t> expected(machine->ram.begin() + 0x1000, machine->ram.begin() + 0x1000 + 600);
  expected.insert(expected.end(), machine->ram.begin() + 0x1000, machine->ram.begin() + 0x1004);
  uint8_t digest[32];
  psx_sha256_compute(expected.data(), expected.size(), digest);
  const std::string hex = psx_sha256_hex(digest);
  std::string upper = hex;
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The end is exclusive, so 0x1258 - 0x1000 = 0x258 gives 600 bytes. The third range is empty,
  // adds nothing and is accepted.
  const PSXResidentRange ranges[] = {{0x80001000u, 0x80001258u}, {0x80001000u, 0x80001004u}, {0x80002000u, 0x80002000u}};
  const PSXResidentRange backwards[] = {{0x80001004u, 0x80001000u}};
  EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 3, hex.c_str()), 1);
  EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 3, upper.c_str()), 0) << "upper case never matches";
  // The first two ranges alone have the same content as all three, so the refusal comes from the
  // 65th character of the digest.
  EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 2, (hex + "0").c_str()), 0);
  EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 0, hex.c_str()), 0);
  EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 3, nullptr), 0);
  EXPECT_EQ(psx_resident_guest_ranges_match(backwards, 1, hex.c_str()), 0);
}

// The events are stamped with the host frame counter, the one frame counter
// of every diagnostic record, which the frame loop advances at every frame.
TEST_F(ResidentQueries, EventRingReportsTheNewestInOrder) {
  // The frame counter is shared by the whole process, so its value is saved here and put back
  // after the events are recorded.
  const uint64_t host_frames = *psx_host_frame_counter();
  *psx_host_frame_counter() = 77;
  // One event more than the ring holds overwrites exactly one, the oldest. Recording hands back
  // the served flag it was given, and here odd events count as served.
  for (uint32_t i = 0; i < 8193; ++i) EXPECT_EQ(psx_resident_record(i == 8192 ? "" : "read", 3, i, 2048, i & 1), i & 1);
  *psx_host_frame_counter() = host_frames;
  EXPECT_TRUE(parse(events(0, 76, 10000)).at("entries").items.empty()) << "every event is of frame 77";
  const qvtest::JsonValue all = parse(events(77, 77, 10000));
  // The total counts every event recorded since the reset, including the overwritten one, while
  // the entries stop at the capacity.
  EXPECT_EQ(all.at("total").number, 8193);
  EXPECT_EQ(all.at("capacity").number, 8192);
  ASSERT_EQ(all.at("entries").items.size(), 8192u);
  EXPECT_EQ(all.at("entries").items.front().at("seq").number, 1) << "seq 0 was overwritten";
  EXPECT_EQ(all.at("entries").items.back().at("op").text, "?") << "an empty op";
  EXPECT_EQ(all.at("entries").items.back().at("cycle").number, 1000) << "the guest clock";
  EXPECT_EQ(all.at("entries").items.back().at("frame").number, 77);

  const qvtest::JsonValue three = parse(events(77, 77, 3));
  ASSERT_EQ(three.at("entries").items.size(), 3u);
  // A limit keeps the newest events but still lists them oldest first: 8190, 8191, 8192.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(three.at("entries").items[i].at("seq").number, 8190 + i);
  EXPECT_EQ(three.at("entries").items[0].at("op").text, "read");
  EXPECT_EQ(three.at("entries").items[0].at("served").number, 0);
  EXPECT_EQ(three.at("entries").items[1].at("served").number, 1);

  // A first frame after the last one selects nothing and is no error, and the total is still
  // reported.
  const qvtest::JsonValue none = parse(events(5, 4, 10));
  EXPECT_EQ(none.at("total").number, 8193);
  EXPECT_TRUE(none.at("entries").items.empty());
  EXPECT_TRUE(parse(events(0, 0, 0)).at("entries").items.empty());
}

TEST_F(ResidentQueries, ReportsEscapeTextsAndRefuseSmallBuffers) {
  auto record = std::make_unique<ResidentRecord>();
  record->title = "k\testo \xC3\xA9";
  record->format = "a\"b\\";
  record->state = "prepared";
  // The pack moves into the record, so the fixture's own pack must not be used after this line.
  record->pack = std::make_unique<PSXResidentPack>(std::move(pack));
  resident_records().push_back(std::move(record));
  std::string text(4096, '\0');
  ASSERT_EQ(psx_resident_status_json(text.data(), 4096), 1);
  const std::string json = text.c_str();
  EXPECT_EQ(json,
            "[{\"title\":\"k\\u0009esto \xC3\xA9\",\"format\":\"a\\\"b\\\\\",\"state\":\"prepared\",\"error\":\"\","
            "\"path\":\"\",\"files\":2,\"modified\":1,\"derived\":0,\"blobs\":2,\"bytes\":6144,\"ms\":0.0}]");
  // This buffer holds the text but not its closing zero byte, so it is one byte too small.
  std::string small(json.size(), 'Z');
  EXPECT_EQ(psx_resident_status_json(small.data(), static_cast<uint32_t>(json.size())), 0);
  EXPECT_EQ(small, std::string(json.size(), 'Z')) << "left untouched";
  EXPECT_EQ(psx_resident_status_json(nullptr, 100), 0);
  EXPECT_EQ(psx_resident_status_json(small.data() - 0, 0), 0);
  EXPECT_EQ(psx_resident_events_json(nullptr, 100, 0, 0, 1), 0);
}

}  // namespace

}  // namespace resident_queries_test
