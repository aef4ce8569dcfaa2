// tests/state/snapshot_test.cpp — the machine snapshot on the real machine:
// the round trip of a running BIOS, the loadable versions, the header
// reasons, every refusal leaving the machine as it was, compression, the
// CPU record's derived GTE register, the raw writer's VRAM mirror, and the
// file forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "gpu/gpu_backend.h"
#include "gpu/gpu_vram_dirty.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_scheduler_run.h"
#include "state/snapshot/boot_state.h"
#include "tests/state/machine_fixture.h"
#include "tests/state/snapshot_edit.h"

namespace qv_state_test {
namespace {

namespace fs = std::filesystem;

// The loader tells a state taken with 8 MiB of main RAM by this value XORed into header word 8,
// the layout cookie.
constexpr uint32_t kLargeRamCookie = 0x8D3B1E57u;  // as the container mixes it in

// Loads with the BIOS checksum and entry the fixture's snapshots carry, so a refusal comes from
// the edited bytes and not from the identity.
int load(const std::vector<uint8_t> &bytes) {
  return boot_state_load_buffer(bytes.data(), bytes.size(), bios_checksum(), kEntryPc, &cpu());
}

// Returns just the text; the check's result is tested on its own, with a null reason buffer.
std::string reasons(const std::vector<uint8_t> &bytes) {
  char why[256];
  boot_state_check_buffer(bytes.data(), bytes.size(), bios_checksum(), kEntryPc, why, sizeof why);
  return why;
}

// A file that cannot be opened gives an empty vector, which no real snapshot equals.
std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs the BIOS 30 frames, saves (raw in memory, compressed to a file),
// runs 30 more, loads the file: a raw snapshot of the restored machine is
// the first one, byte for byte. The restored machine then runs on.
TEST(SnapshotRoundTrip, TheRestoredMachineIsTheSavedOneByteForByte) {
  boot_machine();
  const std::string path = temp_dir() + "/round_trip.pst";
  std::vector<uint8_t> saved;
  bool ran_on = false;
  // The callback runs at frames 30, 60 and 75 as steps 0, 1 and 2. A failed ASSERT inside it
  // leaves the lambda, not the test, which is why ran_on is checked at the end.
  const uint64_t frames = run_until({30, 60, 75}, [&](CPUState &c, uint32_t pc, size_t step) {
    if (step == 0) {
      c.pc = pc;  // a snapshot resumes where the safe point would continue
      saved = raw_snapshot();
      ASSERT_EQ(boot_state_save(&c, bios_checksum(), kEntryPc, path.c_str()), 1);
    } else if (step == 1) {
      // Without this guard, a load that did nothing would pass the comparison below.
      ASSERT_NE(raw_snapshot(), saved) << "the machine moved on";
      ASSERT_EQ(boot_state_load(path.c_str(), bios_checksum(), kEntryPc, &c), 1);
      // The cycle state is brought in line with the loaded machine before it is snapped again or
      // run on; the second load below is treated the same way.
      psx_cycles_resync_after_restore(&c);
      const std::vector<uint8_t> restored = raw_snapshot();
      EXPECT_EQ(restored, saved) << "sections that differ: " << differing_sections(saved, restored);
      // The raw form loads back to itself as well.
      ASSERT_EQ(load(saved), 1);
      psx_cycles_resync_after_restore(&c);
      EXPECT_EQ(raw_snapshot(), saved);
      // Execution must go on from the program counter of the loaded state, not from the point at
      // frame 60 where this callback was entered.
      psx_scheduler_resume_at(c.pc);
    } else {
      ran_on = true;
    }
  });
  EXPECT_TRUE(ran_on);
  EXPECT_GE(frames, 75u);
}

// Sections of an earlier moment with the version and section 18 chosen.
std::vector<uint8_t> with_version(uint32_t version, int game_started_sections) {
  EditSnapshot s = parse_snapshot(earlier_snapshot());
  s.header[1] = version;
  // The position is kept so that the copies go back where the section stood. With 0 the section is
  // left out, with 2 it appears twice in a row, and build_snapshot adjusts the count in either
  // case.
  const int at = find_section(s, BOOT_STATE_SECTION_GAME_STARTED);
  // A copy, not a reference: the next statement erases the original.
  const EditSection started = s.sections[size_t(at)];
  remove_section(s, BOOT_STATE_SECTION_GAME_STARTED);
  for (int i = 0; i < game_started_sections; ++i) s.sections.insert(s.sections.begin() + at, started);
  return build_snapshot(s);
}

TEST(SnapshotVersions, SevenToNineLoadAndSection18IsRequiredFromNine) {
  ensure_machine_ran();
  struct Case {
    const char *what;
    uint32_t version;
    int game_started_sections;
    int loads;
  };
  const Case kCases[] = {
      {"version 6 is too old", 6, 1, 0},
      {"version 7 without the game-started section", 7, 0, 1},
      {"version 8 without the game-started section", 8, 0, 1},
      {"version 9 without the game-started section", 9, 0, 0},
      {"version 9 with it", 9, 1, 1},
      {"version 9 with it twice", 9, 2, 0},
      {"version 10 is too new", 10, 1, 0},
  };
  // The state that a refusal must leave untouched, and to which the machine returns after each
  // successful load.
  const std::vector<uint8_t> before = raw_snapshot();
  // The expected result is found by loading the unedited snapshot and snapping the machine, since
  // the raw writer stores the same data in another form than a compressed file. Loading the first
  // state again then undoes it. Both are version 9 images of the machine, so they also serve for
  // the cases that load version 7 or 8.
  const std::vector<uint8_t> earlier_raw = [&] {
    EXPECT_EQ(load(earlier_snapshot()), 1);
    std::vector<uint8_t> r = raw_snapshot();
    EXPECT_EQ(load(before), 1);
    return r;
  }();
  for (const Case &c : kCases) {
    // Checks the starting point, so that a failure is blamed on its own case and not on the one
    // before.
    ASSERT_EQ(raw_snapshot(), before) << c.what;
    EXPECT_EQ(load(with_version(c.version, c.game_started_sections)), c.loads) << c.what;
    if (c.loads) {
      EXPECT_EQ(raw_snapshot(), earlier_raw) << c.what;
      ASSERT_EQ(load(before), 1);
    } else {
      EXPECT_EQ(raw_snapshot(), before) << c.what << ": a refusal changed the machine";
    }
  }
}

TEST(SnapshotHeader, ReasonsNameEveryMismatchInHeaderOrder) {
  ensure_machine_ran();
  const std::vector<uint8_t> good = earlier_snapshot();
  auto edited = [&](const std::function<void(EditSnapshot &)> &edit) {
    EditSnapshot s = parse_snapshot(good);
    edit(s);
    return build_snapshot(s, false);
  };
  // The checksum depends on the BIOS the fixture runs, so the expected text is formatted at run
  // time.
  char want_bios[64];
  std::snprintf(want_bios, sizeof want_bios, "bios=00000000(want %08X)", bios_checksum());
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    std::string reasons;
  };
  // A wrong size is reported alone. Other reasons follow the order of the header words and are
  // joined by commas: with words 0 and 2 changed, magic comes before bios. 35 bytes is one less
  // than the header, and 67108865 is 64 x 1048576 + 1.
  const Case kCases[] = {
      {"35 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 35), "missing_or_truncated"},
      {"one byte over 64 MiB", std::vector<uint8_t>(67108865), "too_large"},
      {"wrong magic and BIOS", edited([](EditSnapshot &s) { s.header[0] = 0x12345678, s.header[2] = 0; }),
       std::string("magic=12345678(want 50535842),") + want_bios},
      {"taken with 8 MiB of main RAM", edited([](EditSnapshot &s) { s.header[8] ^= kLargeRamCookie; }),
       "main_ram=8MiB(want 2MiB)"},
      {"another memory layout", edited([](EditSnapshot &s) { s.header[8] ^= 1; }),
       "enhancement_memory_layout_or_execution_profile"},
      {"another entry and code generation",
       edited([](EditSnapshot &s) { s.header[3] = 0x80020000, s.header[4] = 1, s.header[5] = 2, s.header[6] = 17; }),
       "entry=80020000(want 80010000),codegen_hash=00000001(want D99B4244),abi_tag=2(want 131106),"
       "codegen_ver=17(want 18)"},
      {"version 5", edited([](EditSnapshot &s) { s.header[1] = 5; }), "version=5(want 7..9)"},
      {"as written", good, ""},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(reasons(c.bytes), c.reasons) << c.what;
    // Asked again without a reason buffer, the check must give 1 exactly when the expected text is
    // empty.
    const int ok = boot_state_check_buffer(c.bytes.data(), c.bytes.size(), bios_checksum(), kEntryPc, nullptr, 0);
    EXPECT_EQ(ok, c.reasons.empty() ? 1 : 0) << c.what << ": the result does not depend on the reason buffer";
  }
  // A reason buffer too small for the text gets what fits, terminated.
  char small[8];
  // The index picks the wrong magic and BIOS case, so it depends on the order of the table. Of
  // "magic=12345678..." seven characters and the terminator fit into 8 bytes.
  const std::vector<uint8_t> bad = kCases[2].bytes;
  boot_state_check_buffer(bad.data(), bad.size(), bios_checksum(), kEntryPc, small, sizeof small);
  EXPECT_STREQ(small, "magic=1");
}

// Every refused snapshot leaves the machine exactly as it was.
TEST(SnapshotLoad, EveryDamagedSnapshotIsRefusedBeforeAnythingChanges) {
  ensure_machine_ran();
  const EditSnapshot base = parse_snapshot(earlier_snapshot());
  // A case holds a function instead of bytes, so a damaged snapshot exists only while it is being
  // tried.
  struct Case {
    std::string what;
    std::function<std::vector<uint8_t>()> make;
  };
  auto edit = [&](const std::function<void(EditSnapshot &)> &fn, bool fix_count = true) {
    // The returned lambda copies fn, because the function passed in is a temporary that is gone by
    // the time make() is called.
    return [=] {
      EditSnapshot s = base;
      fn(s);
      return build_snapshot(s, fix_count);
    };
  };
  // The id must be present in the snapshot, because the index is used without a check.
  auto at = [](EditSnapshot &s, uint32_t id) -> EditSection & { return s.sections[size_t(find_section(s, id))]; };
  std::vector<Case> cases = {
      {"no sections", edit([](EditSnapshot &s) { s.sections.clear(); })},
      {"257 sections announced", edit([](EditSnapshot &s) { s.header[7] = 257; }, false)},
      {"more sections announced than present", edit([](EditSnapshot &s) { s.header[7] += 1; }, false)},
      {"cut inside the last section",
       [&] {
         // Taking off three bytes leaves the last section's header promising more data than
         // follows.
         std::vector<uint8_t> b = build_snapshot(base);
         b.resize(b.size() - 3);
         return b;
       }},
      {"encoding 2", edit([&](EditSnapshot &s) { at(s, BOOT_STATE_SECTION_TIMERS).encoding = 2; })},
      {"compressed RAM announcing one byte more", edit([&](EditSnapshot &s) {
         EditSection &ram = at(s, BOOT_STATE_SECTION_RAM);
         // The stream itself is sound but yields one byte less than the length word says. The
         // payload is taken out before the section is overwritten.
         ram = zlib_section(ram.id, section_payload(ram), uint32_t(section_payload(ram).size() + 1));
       })},
      {"compressed RAM whose stream is damaged", edit([&](EditSnapshot &s) {
         // The first change hits the middle of the compressed data. The second lies in the last
         // four bytes, where a zlib stream keeps its Adler-32 checksum, so the damage shows even
         // if the data still decodes.
         EditSection &ram = at(s, BOOT_STATE_SECTION_RAM);
         ram.stored[ram.stored.size() / 2] ^= 0x5A;
         ram.stored[ram.stored.size() - 2] ^= 0xFF;
       })},
      {"compressed section shorter than its length word", edit([&](EditSnapshot &s) {
         // Encoding 1 begins with a four-byte length, and three bytes cannot hold it.
         at(s, BOOT_STATE_SECTION_VRAM) = {BOOT_STATE_SECTION_VRAM, 1, {1, 2, 3}};
       })},
      {"RAM one byte short", edit([&](EditSnapshot &s) {
         std::vector<uint8_t> p = section_payload(at(s, BOOT_STATE_SECTION_RAM));
         p.pop_back();
         at(s, BOOT_STATE_SECTION_RAM) = raw_section(BOOT_STATE_SECTION_RAM, p);
       })},
      {"GPU registers out of range", edit([&](EditSnapshot &s) {
         // The section keeps its proper length, so the refusal has to come from the register
         // values.
         const size_t n = section_payload(at(s, BOOT_STATE_SECTION_GPU)).size();
         at(s, BOOT_STATE_SECTION_GPU) = raw_section(BOOT_STATE_SECTION_GPU, std::vector<uint8_t>(n, 0xFF));
       })},
      {"SPU section of an unknown length",
       edit([&](EditSnapshot &s) { at(s, BOOT_STATE_SECTION_SPU) = raw_section(9, std::vector<uint8_t>(3317)); })},
      {"serial port section of an unknown length",
       edit([&](EditSnapshot &s) { at(s, BOOT_STATE_SECTION_SIO) = raw_section(13, std::vector<uint8_t>(548)); })},
      {"interrupt controller of 10 bytes",
       edit([&](EditSnapshot &s) { at(s, BOOT_STATE_SECTION_INTERRUPTS).stored.resize(10); })},
      {"game-started flag 2", edit([&](EditSnapshot &s) {
         // A little-endian 2 in a four-byte section: the form is right and the value is not.
         at(s, BOOT_STATE_SECTION_GAME_STARTED).stored = {2, 0, 0, 0};
       })},
      {"CD audio count beyond its ring", edit([&](EditSnapshot &s) {
         // These bytes are a little-endian count of 0x00FFFFFF, or 16777215.
         at(s, BOOT_STATE_SECTION_SPU_CD) = raw_section(BOOT_STATE_SECTION_SPU_CD, {0xFF, 0xFF, 0xFF, 0x00});
       })},
      {"mod memory the machine does not have", edit([&](EditSnapshot &s) {
         s.sections.insert(s.sections.begin() + 3,
                           raw_section(BOOT_STATE_SECTION_MOD_MEMORY, std::vector<uint8_t>(16)));
       })},
      {"unknown sections inflating past 64 MiB together", edit([&](EditSnapshot &s) {
         // Each section inflates to 40 MiB, which is under the limit; together they make 80 MiB.
         // Zeros compress to very little, so the file itself stays small and the inflated total is
         // what counts. Both ids are unknown ones, so skipped sections count towards it too.
         const std::vector<uint8_t> zeros(40u << 20);
         s.sections.insert(s.sections.begin() + 1, zlib_section(30, zeros, uint32_t(zeros.size())));
         s.sections.insert(s.sections.begin() + 1, zlib_section(31, zeros, uint32_t(zeros.size())));
       })},
  };
  // Sections 1 to 15 are required: leaving out any one of them must stop the load. The id is
  // captured by value, as the loop has ended when the function runs.
  for (uint32_t id = 1; id <= 15; ++id)
    cases.push_back({"without section " + std::to_string(id), edit([id](EditSnapshot &s) { remove_section(s, id); })});

  // Taken once and not loaded again between cases. If one case did change the machine, the cases
  // after it would fail as well, so the first failure is the one to look at.
  const std::vector<uint8_t> before = raw_snapshot();
  for (const Case &c : cases) {
    const std::vector<uint8_t> bytes = c.make();
    EXPECT_EQ(load(bytes), 0) << c.what;
    const std::vector<uint8_t> after = raw_snapshot();
    EXPECT_EQ(after, before) << c.what << " changed sections " << differing_sections(before, after);
  }
}

TEST(SnapshotLoad, UnknownAndOptionalSectionsDoNotStopALoad) {
  ensure_machine_ran();
  const std::vector<uint8_t> before = raw_snapshot();
  const EditSnapshot base = parse_snapshot(earlier_snapshot());
  ASSERT_EQ(load(earlier_snapshot()), 1);
  // Snapping the machine after an unedited load gives the reference for the sections, and the load
  // after it brings the first state back.
  const std::vector<uint8_t> earlier_raw = raw_snapshot();
  ASSERT_EQ(load(before), 1);
  struct Case {
    const char *what;
    std::function<void(EditSnapshot &)> edit;
  };
  const Case kCases[] = {
      {"an unknown section 30 between known ones",
       [](EditSnapshot &s) {
         s.sections.insert(s.sections.begin() + 4, raw_section(30, {1, 2, 3}));
       }},
      {"an id above 31", [](EditSnapshot &s) { s.sections.push_back(raw_section(200, {9})); }},
      {"without the instruction-cache tags", [](EditSnapshot &s) { remove_section(s, BOOT_STATE_SECTION_ICACHE); }},
      {"without the pipeline timing", [](EditSnapshot &s) { remove_section(s, BOOT_STATE_SECTION_PIPELINE_TIMING); }},
      {"without CD audio", [](EditSnapshot &s) { remove_section(s, BOOT_STATE_SECTION_SPU_CD); }},
      {"with bytes after the last section",
       [](EditSnapshot &s) {
         s.tail = {0xDE, 0xAD};
       }},
  };
  for (const Case &c : kCases) {
    // Every case starts from its own copy of the base, so the edits do not add up.
    EditSnapshot s = base;
    c.edit(s);
    ASSERT_EQ(load(build_snapshot(s)), 1) << c.what;
    psx_cycles_resync_after_restore(&cpu());
    const std::vector<uint8_t> now = raw_snapshot();
    // The sections that were left out keep whatever the machine held.
    const EditSnapshot got = parse_snapshot(now), want = parse_snapshot(earlier_raw);
    for (const EditSection &w : want.sections) {
      // A section that the edited snapshot lacks keeps the machine's earlier content, so it cannot
      // be held against the reference.
      if (find_section(s, w.id) < 0) continue;
      EXPECT_EQ(section_payload(got.sections[size_t(find_section(got, w.id))]), section_payload(w))
          << c.what << ": section " << w.id;
    }
    // Puts the first state back, so that sections left out of the next snapshot do not already
    // hold this one's values.
    ASSERT_EQ(load(before), 1);
  }
}

TEST(SnapshotWrite, FilesCompressSectionsOf256BytesOrMoreAndRawSnapshotsNothing) {
  ensure_machine_ran();
  const EditSnapshot file = parse_snapshot(file_snapshot());
  const EditSnapshot raw = parse_snapshot(raw_snapshot());
  auto encoding = [](const EditSnapshot &s, uint32_t id) { return s.sections[size_t(find_section(s, id))].encoding; };
  // The DMA section, at 253 bytes, lies just under the limit of 256, and the GPU section, at 288,
  // just over it.
  EXPECT_EQ(section_payload(file.sections[size_t(find_section(file, BOOT_STATE_SECTION_DMA))]).size(), 253u);
  EXPECT_EQ(encoding(file, BOOT_STATE_SECTION_DMA), 0u) << "253 bytes stay raw";
  EXPECT_EQ(encoding(file, BOOT_STATE_SECTION_INTERRUPTS), 0u);
  EXPECT_EQ(encoding(file, BOOT_STATE_SECTION_GPU), 1u) << "288 bytes are compressed";
  EXPECT_EQ(encoding(file, BOOT_STATE_SECTION_RAM), 1u);
  for (const EditSection &s : raw.sections) EXPECT_EQ(s.encoding, 0u) << "section " << s.id;

  // The fixed order, and the header the writer fills.
  std::vector<uint32_t> ids;
  for (const EditSection &s : raw.sections) ids.push_back(s.id);
  // Not in numeric order: 14 comes after 16, and 21 before 20. The list has 19 entries, the count
  // that header word 7 must hold.
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 14, 18, 21, 20}));
  EXPECT_EQ(raw.header[0], BOOT_STATE_MAGIC);
  EXPECT_EQ(raw.header[1], 9u);
  EXPECT_EQ(raw.header[2], bios_checksum());
  EXPECT_EQ(raw.header[3], kEntryPc);
  EXPECT_EQ(raw.header[7], 19u);
  EXPECT_EQ(raw.header[8], boot_state_layout_cookie());
}

TEST(SnapshotWrite, TheCpuRecordDerivesGteRegister31FromRegister30) {
  ensure_machine_ran();
  struct Case {
    uint32_t lzcs, lzcr;
  };
  // The expected value is the number of leading bits equal to the top bit. 0x1234 takes 13 bits,
  // so 32 - 13 = 19 zeros lead; 0xFFFF0000 begins with 16 ones; in 0x80000000 the first zero
  // follows after one bit. All zeros and all ones both give 32.
  const Case kCases[] = {{0x00001234u, 19}, {0xFFFFFFFFu, 32}, {0, 32}, {0x80000000u, 1}, {0xFFFF0000u, 16}};
  for (const Case &c : kCases) {
    // Working on a copy leaves the machine itself unchanged for the tests that follow.
    CPUState copy = cpu();
    copy.cop2_data[30] = c.lzcs;
    copy.cop2_data[31] = 0xDEADBEEF;  // never copied
    uint8_t *data = nullptr;
    size_t size = 0;
    ASSERT_EQ(boot_state_save_buffer_raw(&copy, bios_checksum(), kEntryPc, &data, &size), 1);
    const std::vector<uint8_t> bytes(data, data + size);
    // The raw buffer belongs to the caller; it is released once its bytes are in the vector.
    std::free(data);
    const EditSnapshot s = parse_snapshot(bytes);
    const std::vector<uint8_t> p = section_payload(s.sections[size_t(find_section(s, BOOT_STATE_SECTION_CPU))]);
    ASSERT_EQ(p.size(), 524u);
    // The record is 131 words, or 524 bytes. The 32 GTE data registers begin at word 67, so
    // register 31 is word 98, at byte 392.
    const size_t at = 4 * (67 + 31);
    EXPECT_EQ(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | uint32_t(p[at + 3]) << 24, c.lzcr) << std::hex << c.lzcs;
  }
}

TEST(SnapshotWrite, RawSnapshotsCopyOnlyTheVramRowsThatChanged) {
  ensure_machine_ran();
  // The mirror is emptied after tracking is switched on, so the first snapshot has to read all of
  // VRAM and the later ones need just the rows marked as changed.
  gpu_vram_dirty_set_tracking(1);
  boot_state_vram_mirror_reset();
  const std::vector<uint8_t> first = raw_snapshot();
  EXPECT_EQ(boot_state_last_vram_incremental(), 0) << "the mirror starts empty";
  const std::vector<uint8_t> second = raw_snapshot();
  EXPECT_EQ(boot_state_last_vram_incremental(), 1);
  // Nothing was drawn between the two snapshots, so the second takes all its rows from the mirror.
  EXPECT_EQ(boot_state_last_vram_dirty_rows(), 0u);
  auto vram = [](const std::vector<uint8_t> &b) {
    const EditSnapshot s = parse_snapshot(b);
    return section_payload(s.sections[size_t(find_section(s, BOOT_STATE_SECTION_VRAM))]);
  };
  EXPECT_EQ(vram(second), vram(first));

  // One pixel at x 7, y 300 marks one row.
  gr_vram_write(7, 300, 0x7C1F);
  const std::vector<uint8_t> third = raw_snapshot();
  EXPECT_EQ(boot_state_last_vram_incremental(), 1);
  EXPECT_EQ(boot_state_last_vram_dirty_rows(), 1u);
  const std::vector<uint8_t> v = vram(third);
  // VRAM rows are 1024 pixels of two bytes, so the pixel lies at (300 x 1024 + 7) x 2 = 614414,
  // low byte first.
  EXPECT_EQ(v[(300 * 1024 + 7) * 2] | v[(300 * 1024 + 7) * 2 + 1] << 8, 0x7C1F);
  // The same bytes as a full read of VRAM.
  std::vector<uint16_t> full(1024 * 512);
  // A wrong row kept in the mirror would not show in the single pixel above, so the whole picture
  // is compared.
  gr_vram_transfer_out(0, 0, 1024, 512, full.data());
  EXPECT_EQ(std::memcmp(full.data(), v.data(), v.size()), 0);
  // Tracking is switched off again because it would outlast this test.
  gpu_vram_dirty_set_tracking(0);
}

TEST(SnapshotFiles, ASavedFileReplacesTheOldOneWholeOrNotAtAll) {
  ensure_machine_ran();
  const std::string dir = temp_dir() + "/files";
  fs::create_directories(dir);
  const std::string path = dir + "/state.pst";
  { std::ofstream(path) << "previous"; }
  ASSERT_EQ(boot_state_save(&cpu(), bios_checksum(), kEntryPc, path.c_str()), 1);
  // The machine has not run since the save, so a second snapshot in file form must match the file
  // to the byte; nothing of "previous" may remain.
  EXPECT_EQ(read_file(path), file_snapshot());
  for (const auto &e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename(), "state.pst") << "a temporary file was left behind";

  // The save does not create folders: it fails, and the missing one is still missing afterwards.
  const std::string nowhere = dir + "/missing-folder/state.pst";
  EXPECT_EQ(boot_state_save(&cpu(), bios_checksum(), kEntryPc, nowhere.c_str()), 0);
  EXPECT_FALSE(fs::exists(dir + "/missing-folder"));

  const std::vector<uint8_t> before = raw_snapshot();
  EXPECT_EQ(boot_state_load((dir + "/absent.pst").c_str(), bios_checksum(), kEntryPc, &cpu()), 0);
  { std::ofstream(dir + "/short.pst") << "0123456789"; }
  // Ten bytes are fewer than the 36 of the header.
  EXPECT_EQ(boot_state_load((dir + "/short.pst").c_str(), bios_checksum(), kEntryPc, &cpu()), 0);
  EXPECT_EQ(boot_state_load(nullptr, bios_checksum(), kEntryPc, &cpu()), 0);
  // A FIFO in a snapshot's place is refused at once, not waited on.
  ASSERT_EQ(::mkfifo((dir + "/fifo.pst").c_str(), 0600), 0);
  EXPECT_EQ(boot_state_load((dir + "/fifo.pst").c_str(), bios_checksum(), kEntryPc, &cpu()), 0);
  // One comparison covers all four refused loads above.
  EXPECT_EQ(raw_snapshot(), before);
}

TEST(SnapshotFiles, BufferFormsRefuseMissingOutputs) {
  ensure_machine_ran();
  // Neither output starts out empty, so null and 0 at the end show that a refused call resets
  // them. The address 1 is a mere marker and is not read through.
  uint8_t *data = reinterpret_cast<uint8_t *>(1);
  size_t size = 5;
  EXPECT_EQ(boot_state_save_buffer(&cpu(), bios_checksum(), kEntryPc, nullptr, &size), 0);
  EXPECT_EQ(boot_state_save_buffer_raw(&cpu(), bios_checksum(), kEntryPc, &data, nullptr), 0);
  EXPECT_EQ(boot_state_save_buffer(nullptr, bios_checksum(), kEntryPc, &data, &size), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(boot_state_load_buffer(nullptr, 0, bios_checksum(), kEntryPc, &cpu()), 0);
  const std::vector<uint8_t> good = earlier_snapshot();
  EXPECT_EQ(boot_state_load_buffer(good.data(), good.size(), bios_checksum(), kEntryPc, nullptr), 0);
}

TEST(SnapshotFiles, TheBootCaptureWritesOnceWhenArmed) {
  ensure_machine_ran();
  const std::string path = temp_dir() + "/boot_capture.pst";
  // A trigger before anything is armed must not write a file.
  boot_state_trigger_capture(&cpu());
  EXPECT_FALSE(fs::exists(path)) << "nothing armed";
  boot_state_set_capture(path.c_str(), bios_checksum(), kEntryPc);
  boot_state_trigger_capture(&cpu());
  EXPECT_EQ(read_file(path), file_snapshot());
  // With the file gone, a second write by the next trigger could not go unnoticed.
  fs::remove(path);
  boot_state_trigger_capture(&cpu());
  EXPECT_FALSE(fs::exists(path)) << "one shot";
}

}  // namespace
}  // namespace qv_state_test
