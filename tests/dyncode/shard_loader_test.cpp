// The shard loader against libraries gcc builds here: the cache scan and its
// ABI stamp, the refusals with their texts, a duplicate pair, the candidate
// table's shortfall, revalidation after stores, the self-modification
// blacklist and how deep it sees, tier preference, the bad-entry path, the
// cycle charge of shard code under a guest cycle scale, the interrupt check
// point's policy, and the shadow comparison with its reports, its
// comparison address and a thread switch during a replay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "disc/crc32.h"
#include "disc/sha256.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/dyncode_diag.h"
#include "dyncode/loader/overlay_loader.h"
#include "dyncode/loader/overlay_loader_internal.h"
#include "gpu/gpu.h"
#include "gpu/gpu_widescreen.h"
#include "platform/process.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch_layout.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "tests/dyncode/interp_fixture.h"

namespace shard_loader_test {

namespace fs = std::filesystem;
using namespace qv::dyncode_test;

constexpr uint32_t kCode = 0x80100000u;  // above the overlay floor
constexpr uint32_t kRa = 0x80012340u;
constexpr uint32_t kJrRa = 0x03E00008u;
constexpr uint32_t kInterpretedCycles = 3;  // the interpreter's charge for the code at kCode, cached

// What a test library offers; bodies define its func_ exports (cb is the
// callback table, bad_entry slot 16).
struct Lib {
  uint32_t abi = 0x20022u;
  bool pair = true;
  uint64_t pair_id = 0x1111u;
  bool init = true, flush = true, constructor = false;
  std::string bodies;
};

const char kTemplate[] = R"(#include <stdint.h>
#include "psx_cpu_state.h"
#define X __attribute__((visibility("default")))
X const uint32_t overlay_abi_tag = ABI;
X uint32_t overlay_abi(void) { return ABI; }
#if HAS_PAIR
X const uint64_t overlay_pair_tag = PAIR;
X uint64_t overlay_pair_id(void) { return PAIR; }
#endif
static void **cb;
#if HAS_INIT
X int overlay_init(void **t) { cb = t; return 1; }
#endif
#if HAS_FLUSH
X void overlay_flush_cycles(void) {}
#endif
#if HAS_CTOR
volatile int overlay_touched;
__attribute__((constructor)) static void ctor(void) { overlay_touched = 1; }
#endif
typedef void (*bad_entry_fn)(CPUState *, uint32_t, uint32_t);
)";

std::string ret_body(uint32_t entry, int v2) {
  char b[160];
  std::snprintf(b, sizeof b, "X void func_%08X(CPUState *cpu) { cpu->gpr[2] = %d; cpu->pc = cpu->gpr[31]; }\n", entry,
                v2);
  return b;
}

// The same, charging the guest cycles the interpreter takes for the code
// (slot 3), so that a comparison with the interpreter finds nothing.
std::string charged_ret_body(uint32_t entry, int v2, uint32_t cycles, const char *before = "") {
  char b[320];
  std::snprintf(b, sizeof b,
                "X void func_%08X(CPUState *cpu) { %s((void (*)(uint32_t))cb[3])(%uu); cpu->gpr[2] = %d; "
                "cpu->pc = cpu->gpr[31]; }\n",
                entry, before, cycles, v2);
  return b;
}

// The entry at kCode storing into its own code (over the nop at kCode + 8,
// with the same word: the bytes stay as they were).
std::string self_storing_body() {
  char b[192];
  std::snprintf(b, sizeof b,
                "X void func_%08X(CPUState *cpu) { cpu->write_word(0x%08Xu, 0u); cpu->gpr[2] = 42; "
                "cpu->pc = cpu->gpr[31]; }\n",
                kCode, kCode + 8);
  return b;
}

class ShardLoaderTest : public InterpTest {
 protected:
  fs::path root_;
  void SetUp() override {
    InterpTest::SetUp();
    overlay_loader_reset_for_tests();
    root_ = fs::temp_directory_path() / ("qv_shard_loader_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    // The code the libraries were "compiled" from.
    put(kCode, {addiu(2, 0, 42), kJrRa, kNop, addiu(3, 0, 1)});
    cpu.gpr[31] = kRa;
  }
  void TearDown() override {
    overlay_loader_reset_for_tests();
    fs::remove_all(root_);
    InterpTest::TearDown();
  }

  fs::path tag(const char *tier = "gcc") const {
    return root_ / "GAME" / tier / "linux-x64" / "cg18_d99b4244_gc0000abcd_f2";
  }

  uint32_t crc(uint32_t addr, uint32_t len) const {
    return crc32_compute(memory_get_ram_ptr() + (addr & 0x1FFFFFu), len);
  }

  // Builds dir/name with gcc; the test fails on a compiler error.
  void build(const fs::path &dir, const std::string &name, const Lib &lib) {
    fs::create_directories(dir);
    const fs::path src = dir / (name + ".c");
    std::ofstream(src) << kTemplate << lib.bodies;
    char abi[32], pair[32];
    std::snprintf(abi, sizeof abi, "-DABI=0x%Xu", lib.abi);
    std::snprintf(pair, sizeof pair, "-DPAIR=0x%llXull", static_cast<unsigned long long>(lib.pair_id));
    const std::vector<std::string> argv = {
        "cc", "-shared", "-fPIC", "-nostdlib", "-nostartfiles", "-O1", "-I", QV_RUNTIME_INCLUDE, abi, pair,
        std::string("-DHAS_PAIR=") + (lib.pair ? "1" : "0"), std::string("-DHAS_INIT=") + (lib.init ? "1" : "0"),
        std::string("-DHAS_FLUSH=") + (lib.flush ? "1" : "0"),
        std::string("-DHAS_CTOR=") + (lib.constructor ? "1" : "0"), "-o", (dir / name).string(), src.string()};
    std::string out;
    ASSERT_EQ(qv::platform::run_capture(argv, qv::platform::SpawnOptions{}, &out), 0) << out;
    fs::remove(src);
  }

  // The manifest beside lib, with the library's SHA-256 as our compiler
  // records it.
  static void manifest(const fs::path &lib, const std::string &text) {
    fs::path m = lib;
    m.replace_extension(".ranges");
    uint8_t digest[32];
    ASSERT_EQ(psx_sha256_file(lib, digest), PSX_FILE_HASH_OK);
    std::ofstream(m) << text << "H " << psx_sha256_hex(digest) << "\n";
  }

  // The usual library: one entry at kCode over the three words of its code.
  std::string usual_manifest() const {
    char t[128];
    std::snprintf(t, sizeof t, "P 1111\nF %08X %08X\nR %08X C\n", kCode, crc(kCode, 12), kCode);
    return t;
  }
  void usual(const fs::path &dir, const std::string &name, int v2 = 42) {
    Lib lib;
    lib.bodies = ret_body(kCode, v2);
    build(dir, name, lib);
    manifest(dir / name, usual_manifest());
  }

  void stamp(const fs::path &dir) { std::ofstream(dir / ".abi_00020022.ok"); }
  void init() { overlay_loader_init(root_.c_str(), "GAME", 0xabcdu); }

  int dispatch() {
    cpu.pc = 0;
    return overlay_loader_dispatch(&cpu, kCode);
  }
};

TEST_F(ShardLoaderTest, TheCacheScanIndexesStampsAndLoadsOnTheFirstCall) {
  usual(tag(), "00100000_00000001.so");
  init();
  EXPECT_EQ(overlay_loader_cache_count(), 1);
  EXPECT_EQ(overlay_loader_lazy_manifest_count(), 1);
  EXPECT_TRUE(fs::exists(tag() / ".abi_00020022.ok"));
  EXPECT_EQ(overlay_loader_is_candidate(kCode & 0x1FFFFFFFu), 1);
  EXPECT_EQ(overlay_loader_is_candidate((kCode & 0x1FFFFFFFu) + 4), 0);
  EXPECT_EQ(overlay_loader_registered_count(), 0) << "nothing is loaded before the first call";

  ASSERT_EQ(dispatch(), 1) << overlay_loader_last_msg();
  EXPECT_EQ(cpu.gpr[2], 42u);
  EXPECT_EQ(cpu.pc, kRa);
  EXPECT_EQ(overlay_loader_registered_count(), 1);
  EXPECT_EQ(std::string(overlay_loader_last_msg()),
            "loaded " + (tag() / "00100000_00000001.so").string() + " -> 1 candidates (0 no-manifest)");

  // A second start reads the stamp instead of sweeping.
  overlay_loader_reset_for_tests();
  fs::remove(tag() / "00100000_00000001.so");
  init();
  EXPECT_EQ(overlay_loader_cache_count(), 0);
  EXPECT_TRUE(fs::exists(tag() / ".abi_00020022.ok"));
}

// Each library the start-up sweep refuses leaves the index with the
// sentence a load of it would end with, naming the file and why; the folder
// gets no stamp, and once the files are replaced the next scan writes it.
TEST_F(ShardLoaderTest, EachLibraryTheSweepRefusesLeavesTheIndexNamedWithItsReason) {
  usual(tag(), "00100000_00000001.so");
  struct Row {
    const char *name;
    std::function<void(const fs::path &)> plant;
    std::string text;  // "@" stands for the library's path
  };
  auto built = [&](auto change) {
    return [this, change](const fs::path &at) {
      Lib l;
      l.bodies = ret_body(kCode, 1);
      change(l);
      build(at.parent_path(), at.filename().string(), l);
      manifest(at, usual_manifest());
    };
  };
  const Row rows[] = {
      {"00200000_00000002.so", built([](Lib &l) { l.abi = 0x20021u; }),
       "ABI/flavor mismatch in @: dll=0x20021 runtime=0x20022 \xE2\x80\x94 rejecting without pathname deletion"},
      {"00300000_00000003.so", built([](Lib &l) { l.constructor = true; }),
       "untrusted DLL @: it runs code of its own when loaded (DT_INIT_ARRAY) -- left to interpreter"},
      {"00400000_00000004.so", [](const fs::path &at) { std::ofstream(at) << "not a library"; },
       "untrusted DLL @: not an ELF file -- left to interpreter"},
      {"00500000_00000005.so", [](const fs::path &at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
       "cannot read @: not a regular file -- DLL left to interpreter"},
  };
  std::set<std::string> want;
  for (const Row &r : rows) {
    r.plant(tag() / r.name);
    ASSERT_FALSE(HasFatalFailure()) << r.name;
    std::string text = r.text;
    text.replace(text.find('@'), 1, (tag() / r.name).string());
    want.insert(text);
  }
  init();
  EXPECT_EQ(overlay_loader_cache_count(), 1) << "the refused libraries left the index";
  EXPECT_FALSE(fs::exists(tag() / ".abi_00020022.ok"));
  std::set<std::string> said;
  for (int i = 0; i < overlay_loader_sweep_refusal_count(); ++i) said.insert(overlay_loader_sweep_refusal(i));
  EXPECT_EQ(said, want);
  EXPECT_EQ(overlay_loader_sweep_refusal(overlay_loader_sweep_refusal_count()), nullptr);
  EXPECT_EQ(std::string(overlay_loader_last_msg()),
            "abi preflight: rejected 4 stale DLL(s), kept 1 in " + tag().string());
  for (const Row &r : rows) EXPECT_TRUE(fs::exists(tag() / r.name)) << "its file is kept: " << r.name;

  // Replaced by good ones, the next scan indexes them and stamps the folder.
  for (const Row &r : rows) {
    fs::remove(tag() / r.name);
    usual(tag(), r.name);
  }
  overlay_loader_rescan();
  EXPECT_EQ(overlay_loader_cache_count(), 5);
  EXPECT_EQ(overlay_loader_sweep_refusal_count(), 0);
  EXPECT_TRUE(fs::exists(tag() / ".abi_00020022.ok"));
}

// A library whose ".resident" marker holds the marker text is loaded when
// the loader starts, before any call; a marker with other text, none, or a
// FIFO in the marker's place (passed over without waiting) leaves it to the
// first call.
TEST_F(ShardLoaderTest, ABiosResidentShardIsLoadedAtTheStart) {
  struct Row {
    const char *what;
    const char *marker;  // null: none; "|": a FIFO
    bool loaded;
  };
  const Row rows[] = {
      {"the marker text", "header\nquorvalen bios resident shard v1\n", true},
      {"other text", "quorvalen bios resident shard v2\n", false},
      {"no marker", nullptr, false},
      {"a FIFO", "|", false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    overlay_loader_reset_for_tests();
    fs::remove_all(root_);
    usual(tag(), "00100000_00000001.so");
    const fs::path marker = tag() / "00100000_00000001.resident";
    if (r.marker && std::string(r.marker) == "|") {
      ASSERT_EQ(mkfifo(marker.c_str(), 0600), 0);
    } else if (r.marker) {
      std::ofstream(marker) << r.marker;
    }
    init();
    EXPECT_EQ(overlay_loader_registered_count(), r.loaded ? 1 : 0);
    if (r.loaded)
      EXPECT_EQ(std::string(overlay_loader_last_msg()), "preloaded 1 exact-guarded BIOS resident shard(s), 1 candidates");
    ASSERT_EQ(dispatch(), 1) << overlay_loader_last_msg();
    EXPECT_EQ(cpu.gpr[2], 42u);
  }
}

// A small library of the boot text is queued for the image-warm thread at
// the start (which maps it five seconds later); the counts say so.
TEST_F(ShardLoaderTest, ABootTextLibraryIsQueuedForTheImageWarmThread) {
  usual(tag(), "00010000_00000001.so");
  EXPECT_EQ(overlay_loader_image_warm_pending(), 0);
  init();
  EXPECT_EQ(overlay_loader_image_warm_pending(), 1);
  EXPECT_EQ(overlay_loader_image_warm_loaded(), 0) << "not before five seconds have passed";
}

TEST_F(ShardLoaderTest, EveryRefusalLeavesTheCodeToTheInterpreterWithItsText) {
  const std::string name = "00100000_00000001.so";
  struct Row {
    const char *what;
    Lib lib;
    std::string manifest;  // empty: the usual one; "-": none
    std::string text;      // "@" stands for the library's path, "#" for its manifest's
  };
  auto lib = [](auto change) {
    Lib l;
    l.bodies = ret_body(kCode, 42);
    change(l);
    return l;
  };
  char three[256];
  std::snprintf(three, sizeof three, "P 1111\nF %08X %08X\nR %08X C\nF %08X %08X\nR %08X 4\n", kCode, crc(kCode, 12),
                kCode, kCode + 12, crc(kCode + 12, 4), kCode + 12);
  const Row rows[] = {
      {"another ABI", lib([](Lib &l) { l.abi = 0x20021u; }), "",
       "ABI/flavor mismatch in @: dll=0x20021 runtime=0x20022 \xE2\x80\x94 rejecting without pathname deletion"},
      {"a pair export without a P line", lib([](Lib &) {}), "-P",
       "DLL/manifest pair mismatch in @ -- rejecting without deleting (publication may be in progress)"},
      {"another pair", lib([](Lib &l) { l.pair_id = 0x2222u; }), "",
       "DLL/manifest pair mismatch in @ -- rejecting without deleting (publication may be in progress)"},
      {"no overlay_init", lib([](Lib &l) { l.init = false; }), "", "no overlay_init in @"},
      {"no cycle flush", lib([](Lib &l) { l.flush = false; }), "", "no ABI-v11 cycle flush export in @"},
      {"an initialiser", lib([](Lib &l) { l.constructor = true; }), "",
       "untrusted DLL @: it runs code of its own when loaded (DT_INIT_ARRAY) -- left to interpreter"},
      {"a listed entry without its export", lib([](Lib &) {}), three,
       "manifest/export mismatch in @: missing func_8010000C -- rejecting whole DLL"},
      {"no manifest", lib([](Lib &) {}), "-", "no/empty manifest # \xE2\x80\x94 DLL left to interpreter"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    overlay_loader_reset_for_tests();
    fs::remove_all(root_);
    build(tag(), name, r.lib);
    const fs::path path = tag() / name;
    if (r.manifest == "-P") {
      char t[128];
      std::snprintf(t, sizeof t, "F %08X %08X\nR %08X C\n", kCode, crc(kCode, 12), kCode);
      manifest(path, t);
    } else if (r.manifest != "-") {
      manifest(path, r.manifest.empty() ? usual_manifest() : r.manifest);
    }
    stamp(tag());
    init();
    if (r.manifest == "-") {
      // Without a manifest the lazy index cannot name the library; a
      // publication of it is refused before it is mapped.
      EXPECT_EQ(overlay_loader_prepare_published(path.c_str()), nullptr);
    } else {
      EXPECT_EQ(dispatch(), 0);
    }
    std::string want = r.text;
    fs::path m = path;
    m.replace_extension(".ranges");
    if (const size_t at = want.find('@'); at != std::string::npos) want.replace(at, 1, path.string());
    if (const size_t at = want.find('#'); at != std::string::npos) want.replace(at, 1, m.string());
    EXPECT_EQ(std::string(overlay_loader_last_msg()), want);
    EXPECT_EQ(overlay_loader_registered_count(), 0);
    EXPECT_TRUE(fs::exists(path)) << "no file is deleted";
  }
}

TEST_F(ShardLoaderTest, ASegmentOtherThanItsFolderKeepsTheManifestOutOfTheIndex) {
  Lib l;
  l.bodies = ret_body(0xA0100000u, 42);
  build(tag(), "00100000_00000001.so", l);
  char t[128];
  std::snprintf(t, sizeof t, "S A0000000\nP 1111\nF A0100000 %08X\nR %08X C\n", crc(kCode, 12), kCode);
  manifest(tag() / "00100000_00000001.so", t);
  init();
  EXPECT_EQ(overlay_loader_lazy_manifest_count(), 0);
  fs::path m = tag() / "00100000_00000001.ranges";
  EXPECT_EQ(std::string(overlay_loader_last_msg()),
            "manifest " + m.string() + " names segment 0xA0000000, its directory 0x80000000 -- left to the interpreter");
}

TEST_F(ShardLoaderTest, AnExportTheManifestDoesNotListIsCountedAndTheRestRegisters) {
  Lib l;
  l.bodies = ret_body(kCode, 42) + ret_body(kCode + 0x100, 7);
  build(tag(), "00100000_00000001.so", l);
  manifest(tag() / "00100000_00000001.so", usual_manifest());
  init();
  ASSERT_EQ(dispatch(), 1);
  EXPECT_EQ(std::string(overlay_loader_last_msg()),
            "loaded " + (tag() / "00100000_00000001.so").string() + " -> 1 candidates (1 no-manifest)");
}

// A second library of a pair already loaded (same pair id, tier, provenance
// and entries) registers nothing: the first one's code keeps serving, and
// the second's path counts as loaded, so it is not taken again.
TEST_F(ShardLoaderTest, ASecondLibraryOfALoadedPairRegistersNothingAndIsRecordedAsLoaded) {
  usual(tag(), "00100000_00000001.so");
  init();
  ASSERT_EQ(dispatch(), 1) << overlay_loader_last_msg();
  const fs::path second = tag() / "00100000_00000002.so";
  usual(tag(), second.filename().string(), 7);
  PreparedShard *p = overlay_loader_prepare_published(second.c_str());
  ASSERT_NE(p, nullptr) << overlay_loader_last_msg();
  EXPECT_EQ(overlay_loader_commit_published(p), -1);
  EXPECT_EQ(std::string(overlay_loader_last_msg()),
            "validated duplicate overlay pair in " + second.string() + " -- reusing canonical candidate bundle");
  EXPECT_EQ(overlay_loader_pair_aliases(), 1u);
  EXPECT_EQ(overlay_loader_registered_count(), 1);
  ASSERT_EQ(dispatch(), 1);
  EXPECT_EQ(cpu.gpr[2], 42u) << "the first library's code";
  p = overlay_loader_prepare_published(second.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(overlay_loader_commit_published(p), 0) << "already loaded";
  EXPECT_EQ(overlay_loader_pair_aliases(), 1u);
}

// With 32,760 candidates registered a library of 10 entries does not fit:
// the cache's entry is suppressed, a published pair is refused whole, and
// the code stays the interpreter's.
TEST_F(ShardLoaderTest, ALibraryTheCandidateTableCannotHoldIsLeftToTheInterpreter) {
  Lib lib;
  std::string text = "P 1111\n";
  for (uint32_t i = 0; i < 10; ++i) {
    const uint32_t entry = kCode + 16 * i;
    lib.bodies += ret_body(entry, 7);
    char line[64];
    std::snprintf(line, sizeof line, "F %08X %08X\nR %08X 4\n", entry, crc(entry, 4), entry);
    text += line;
  }
  struct Row {
    const char *what;
    bool published;  // after the start, so the cache's index does not know it
    const char *text;
  } rows[] = {
      {"a library of the cache's index", false,
       "*** CANDIDATE TABLE SHORTFALL (32768): suppressing @ (10 manifest candidates, 8 slots remain); native "
       "coverage is falling back to the interpreter"},
      {"a published library", true,
       "*** CANDIDATE TABLE SHORTFALL (32768): rejecting complete @ pair (10 manifest candidates); native coverage "
       "is falling back to the interpreter"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    overlay_loader_reset_for_tests();
    fs::remove_all(root_);
    const fs::path path = tag() / "00100000_00000001.so";
    if (!r.published) {
      build(tag(), path.filename().string(), lib);
      manifest(path, text);
    }
    stamp(tag());
    init();
    qv::dyncode::loader::g_ld.cand_count = qv::dyncode::loader::kCandCap - 8;  // the table as 32,760 registrations left it
    if (r.published) {
      build(tag(), path.filename().string(), lib);
      manifest(path, text);
      PreparedShard *p = overlay_loader_prepare_published(path.c_str());
      ASSERT_NE(p, nullptr) << overlay_loader_last_msg();
      EXPECT_EQ(overlay_loader_commit_published(p), 0);
    } else {
      EXPECT_EQ(dispatch(), 0);
    }
    std::string want = r.text;
    want.replace(want.find('@'), 1, path.string());
    want.resize(std::min(want.size(), sizeof qv::dyncode::loader::g_ld.last_msg - 1));  // as much as the loader keeps
    EXPECT_EQ(std::string(overlay_loader_last_msg()), want);
    EXPECT_EQ(qv::dyncode::loader::g_ld.cand_count, qv::dyncode::loader::kCandCap - 8) << "nothing registered";
    EXPECT_EQ(dispatch(), 0);
    run_until(kCode, kRa);
    EXPECT_EQ(cpu.gpr[2], 42u) << "the interpreter's result";
  }
}

TEST_F(ShardLoaderTest, AStoreIntoTheRangesRehashesAndTheSameBytesRevalidate) {
  usual(tag(), "00100000_00000001.so");
  init();
  ASSERT_EQ(dispatch(), 1);
  int valid = 0;
  uint64_t rehash = 0, rehash_miss = 0;
  cpu.write_word(kCode, addiu(2, 0, 7));
  EXPECT_EQ(dispatch(), 0) << "the bytes changed";
  overlay_loader_get_reload_debug(&valid, nullptr, nullptr, nullptr, nullptr, &rehash, &rehash_miss, nullptr);
  EXPECT_EQ(valid, 0);
  EXPECT_GE(rehash_miss, 1u);
  EXPECT_EQ(dispatch(), 0) << "still stale, without a new CRC";
  uint64_t rehash_after = 0;
  overlay_loader_get_reload_debug(nullptr, nullptr, nullptr, nullptr, nullptr, &rehash_after, nullptr, nullptr);
  EXPECT_EQ(rehash_after, rehash) << "no page changed, no CRC taken";

  cpu.write_word(kCode, addiu(2, 0, 42));
  ASSERT_EQ(dispatch(), 1) << "the same bytes again";
  overlay_loader_get_reload_debug(&valid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(valid, 1);
  OverlayLoaderCounters c{};
  overlay_loader_get_counters(&c);
  EXPECT_EQ(c.revalidations, 1u);
  EXPECT_EQ(c.invalidations, 1u);
}

TEST_F(ShardLoaderTest, AStoreByARunningEntryIntoItsOwnCodeBlacklistsIt) {
  Lib l;
  l.bodies = self_storing_body();
  build(tag(), "00100000_00000001.so", l);
  manifest(tag() / "00100000_00000001.so", usual_manifest());
  init();
  ASSERT_EQ(dispatch(), 1);
  EXPECT_EQ(std::string(overlay_loader_last_msg()), "blacklist self-mod entry 0x00100000 (write 0x00100008)");
  EXPECT_EQ(dispatch(), 0) << "blacklisted for good, though the bytes still match";
  uint64_t selfmod = 0;
  overlay_loader_get_reload_debug(nullptr, &selfmod, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(selfmod, 1u);
}

// The self-modification check knows the 64 innermost running shards: a
// shard called natively 64 deep still runs, but a store into its own code
// goes unnoticed there. The outer shard runs a0 + 1 deep, calling itself
// through the guest call slot, and its innermost run calls the inner shard,
// which stores into its own code.
TEST_F(ShardLoaderTest, OnlyTheSixtyFourInnermostRunningShardsAreCheckedForStoresIntoTheirCode) {
  constexpr uint32_t kOuter = 0x80100100u;
  use_dispatcher();
  put(kOuter, {addiu(2, 0, 7), kJrRa, kNop});
  Lib inner;
  inner.bodies = self_storing_body();
  build(tag(), "00100000_00000001.so", inner);
  manifest(tag() / "00100000_00000001.so", usual_manifest());
  Lib outer;
  outer.pair_id = 0x2222u;
  char body[512];
  std::snprintf(body, sizeof body,
                "typedef void (*call_fn)(CPUState *, uint32_t, uint32_t);\n"
                "X void func_%08X(CPUState *cpu) { const uint32_t ra = cpu->gpr[31];\n"
                "  const uint32_t callee = cpu->gpr[4] ? 0x%08Xu : 0x%08Xu;\n"
                "  if (cpu->gpr[4]) --cpu->gpr[4];\n"
                "  cpu->gpr[31] = 0x%08Xu; ((call_fn)cb[0])(cpu, callee, 0x%08Xu);\n"
                "  cpu->gpr[31] = ra; cpu->gpr[2] = 7; cpu->pc = ra; }\n",
                kOuter, kOuter, kCode, kOuter + 8, kOuter + 8);
  outer.bodies = body;
  build(tag(), "00100100_00000002.so", outer);
  char t[128];
  std::snprintf(t, sizeof t, "P 2222\nF %08X %08X\nR %08X C\n", kOuter, crc(kOuter, 12), kOuter);
  manifest(tag() / "00100100_00000002.so", t);
  struct Row {
    uint32_t outer_calls;  // the inner shard runs below them
    bool caught;
  } rows[] = {{63, true}, {64, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.outer_calls);
    overlay_loader_reset_for_tests();
    init();
    cpu.gpr[4] = r.outer_calls - 1;
    cpu.pc = 0;
    ASSERT_EQ(overlay_loader_dispatch(&cpu, kOuter), 1) << overlay_loader_last_msg();
    EXPECT_EQ(cpu.gpr[4], 0u) << "every outer call ran";
    OverlayLoaderCounters c{};
    overlay_loader_get_counters(&c);
    EXPECT_EQ(c.native_dispatches, r.outer_calls + 1) << "the inner shard ran natively";
    uint64_t selfmod = 0;
    overlay_loader_get_reload_debug(nullptr, &selfmod, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(selfmod, r.caught ? 1u : 0u);
    EXPECT_EQ(dispatch(), r.caught ? 0 : 1) << "the inner shard blacklisted or not";
  }
}

TEST_F(ShardLoaderTest, TheGccTierRunsFirstAndTheTccEntryWhenTheGccBytesAreStale) {
  // gcc's entry covers one more word than tcc's.
  Lib g;
  g.bodies = ret_body(kCode, 2);
  build(tag("gcc"), "00100000_00000001.so", g);
  char t[160];
  std::snprintf(t, sizeof t, "P 1111\nF %08X %08X\nR %08X C\nR %08X 4\n", kCode,
                crc32_update(crc32_update(0xFFFFFFFFu, memory_get_ram_ptr() + 0x100000, 12),
                             memory_get_ram_ptr() + 0x10000C, 4) ^ 0xFFFFFFFFu,
                kCode, kCode + 12);
  manifest(tag("gcc") / "00100000_00000001.so", t);
  usual(tag("tcc"), "00100000_00000001.so", 1);
  init();
  ASSERT_EQ(dispatch(), 1);
  EXPECT_EQ(cpu.gpr[2], 2u) << "gcc";
  // Both libraries are registered now; make gcc's extra word differ.
  ASSERT_EQ(dispatch(), 1);
  cpu.write_word(kCode + 12, addiu(3, 0, 9));
  ASSERT_EQ(dispatch(), 1) << overlay_loader_last_msg();
  EXPECT_EQ(cpu.gpr[2], 1u) << "tcc";
}

TEST_F(ShardLoaderTest, AReportedBadEntryHandsTheCallToTheInterpreter) {
  Lib l;
  char body[256];
  std::snprintf(body, sizeof body,
                "X void func_%08X(CPUState *cpu) { ((bad_entry_fn)cb[16])(cpu, 0x%08Xu, 7u); }\n", kCode, kCode + 4);
  l.bodies = body;
  build(tag(), "00100000_00000001.so", l);
  manifest(tag() / "00100000_00000001.so", usual_manifest());
  init();
  EXPECT_EQ(dispatch(), 0);
  OverlayLoaderCounters c{};
  overlay_loader_get_counters(&c);
  EXPECT_EQ(c.native_dispatches, 0u);
  EXPECT_EQ(c.interpreted_dispatches, 1u);
  uint32_t owner = 0, pc = 0;
  uint64_t count = 0;
  overlay_loader_bad_entry_stats(&owner, &pc, &count);
  EXPECT_EQ(owner, 7u);
  EXPECT_EQ(pc, kCode + 4);
  EXPECT_EQ(count, 1u);
}

// The loader fills its table before the GPU starts; shard code that calls
// a widescreen hook once the game runs reaches the engine (slot 13, the x
// margin of culling), not an empty slot.
TEST_F(ShardLoaderTest, WidescreenSlotsReachTheEngineOnceTheGpuHasStarted) {
  Lib l;
  char body[256];
  std::snprintf(body, sizeof body,
                "X void func_%08X(CPUState *cpu) { cpu->gpr[2] = cb[13] ? (uint32_t)((int (*)(void))cb[13])() : "
                "0xDEADu; cpu->pc = cpu->gpr[31]; }\n",
                kCode);
  l.bodies = body;
  build(tag(), "00100000_00000001.so", l);
  manifest(tag() / "00100000_00000001.so", usual_manifest());
  init();
  EXPECT_EQ(overlay_loader_callbacks()[13], nullptr) << "no GPU yet";
  gpu_init();
  gpu_ws_set_margin_override(53);
  ASSERT_EQ(dispatch(), 1) << overlay_loader_last_msg();
  EXPECT_EQ(cpu.gpr[2], 53u);
  void **t = overlay_loader_callbacks();
  for (int slot : {12, 13, 14, 15, 34, 36, 37, 38, 39, 40, 41, 44, 47, 48, 49})
    EXPECT_NE(t[slot], nullptr) << "slot " << slot;
  EXPECT_EQ(t[13], reinterpret_cast<void *>(&psx_ws_x_margin));
  gpu_ws_set_margin_override(-1);
}

TEST_F(ShardLoaderTest, ShardCyclesAreChargedThroughTheGuestCycleScale) {
  struct Row {
    uint32_t recip, frac, n;
    uint64_t added;
    uint32_t frac_after;
  } rows[] = {
      {0x10000u, 0, 100, 100, 0}, {0x8000u, 0, 100, 50, 0}, {0x8000u, 0, 1, 0, 0x8000u}, {0x8000u, 0x8000u, 1, 1, 0},
      {0x20000u, 0, 3, 6, 0},
  };
  const uint32_t recip0 = g_psx_gcs_recip_q16;
  for (const Row &r : rows) {
    g_psx_gcs_recip_q16 = r.recip;
    g_psx_gcs_frac = r.frac;
    psx_cycles_fold_pending();
    const uint64_t before = psx_get_cycle_count();
    overlay_cpu_charge(r.n);
    EXPECT_EQ(psx_get_cycle_count() - before, r.added) << r.recip << " x " << r.n;
    EXPECT_EQ(g_psx_gcs_frac, r.frac_after) << r.recip << " x " << r.n;
  }
  g_psx_gcs_recip_q16 = recip0;
  g_psx_gcs_frac = 0;
}

// The interrupt check point of shard code under its policy switches: which
// calls reach the interrupt controller, which count as suppressed, and what
// a deferred CD-ROM interrupt leaves pending.
TEST_F(ShardLoaderTest, TheInterruptCheckPointLetsInWhatItsPolicyAllows) {
  constexpr uint32_t kVblank = 1u, kCdrom = 4u;
  struct Row {
    const char *what;
    const char *env, *value;
    uint32_t pending;
    int calls;
    uint64_t suppressed, entered;
    uint32_t stat_after;  // the handler acknowledges every line it is entered for
  } rows[] = {
      {"a rate of 4: three calls are suppressed", "PSX_OVERLAY_IRQ_RATELIMIT", "4", kVblank, 3, 3, 0, kVblank},
      {"a rate of 4: the fourth call is checked", "PSX_OVERLAY_IRQ_RATELIMIT", "4", kVblank, 4, 3, 1, 0},
      {"CD-ROM-only suppression, only the CD-ROM pending", "PSX_OVERLAY_IRQ_NO_CDROM", "1", kCdrom, 1, 1, 0, kCdrom},
      {"CD-ROM-only suppression, VBLANK beside the CD-ROM", "PSX_OVERLAY_IRQ_NO_CDROM", "1", kCdrom | kVblank, 1, 0, 1,
       0},
      {"CD-ROM defer, only the CD-ROM pending", "PSX_OVERLAY_IRQ_DEFER_CDROM", "1", kCdrom, 1, 0, 1, kCdrom},
      {"no policy", nullptr, nullptr, kCdrom, 1, 0, 1, 0},
  };
  install_interrupt_handler();
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    for (const char *name : {"PSX_OVERLAY_IRQ_RATELIMIT", "PSX_OVERLAY_IRQ_NO_CDROM", "PSX_OVERLAY_IRQ_DEFER_CDROM"})
      set_env(name, r.env && !std::strcmp(name, r.env) ? r.value : nullptr);
    overlay_loader_reset_for_tests();
    init();
    psx_advance_cycles(PSX_EXC_COOLDOWN_UNACKED);  // past the quiet time after the previous row's delivery
    i_mask = 0x7FFu;
    i_stat = r.pending;
    cpu.cop0[PSX_COP0_SR] = 0x401u;
    put(kHandlerEpc, {0xDEADDEADu});
    cpu.pc = kCode;
    for (int i = 0; i < r.calls; ++i) overlay_ci_wrapper(&cpu);
    uint64_t skips[6] = {}, suppressed = 0;
    overlay_loader_get_ci_skip_diag(skips);
    overlay_loader_get_irq_suppress(nullptr, nullptr, &suppressed);
    EXPECT_EQ(suppressed, r.suppressed);
    EXPECT_EQ(skips[1], r.suppressed);
    EXPECT_EQ(skips[5], r.entered);
    EXPECT_EQ(i_stat, r.stat_after);
    EXPECT_EQ(word(kHandlerEpc) != 0xDEADDEADu, r.stat_after != r.pending) << "the handler ran";
  }
  for (const char *name : {"PSX_OVERLAY_IRQ_RATELIMIT", "PSX_OVERLAY_IRQ_NO_CDROM", "PSX_OVERLAY_IRQ_DEFER_CDROM"})
    set_env(name, nullptr);
  i_stat = 0;
  i_mask = 0;
  cpu.cop0[PSX_COP0_SR] = 0;
  overlay_loader_reset_for_tests();
}

TEST_F(ShardLoaderTest, AShardDifferingInOneRegisterIsReportedByNameAndNeverRunsNativelyAgain) {
  Lib l;
  char body[192];
  std::snprintf(body, sizeof body,
                "X void func_%08X(CPUState *cpu) { cpu->gpr[2] = 42; cpu->gpr[5] = 0x55; cpu->pc = cpu->gpr[31]; }\n",
                kCode);
  l.bodies = body;
  build(tag(), "00100000_00000001.so", l);
  manifest(tag() / "00100000_00000001.so", usual_manifest());
  init();
  overlay_loader_set_diff_mode(1);
  cpu.gpr[5] = 0x1234u;
  ASSERT_EQ(dispatch(), 1) << overlay_loader_last_msg();
  EXPECT_EQ(cpu.gpr[2], 42u);
  EXPECT_EQ(cpu.gpr[5], 0x1234u) << "the interpreter's result stands";
  EXPECT_EQ(cpu.pc, kRa);

  char text[4096];
  ASSERT_GT(overlay_loader_dump_shadow(text, sizeof text), 0);
  EXPECT_NE(std::string(text).find("\"divergences\":1,"), std::string::npos) << text;
  EXPECT_NE(std::string(text).find("\"addr\":\"0x00100000\",\"kind\":2,\"index\":5,\"reg\":5,\"reg_native\":"
                                   "\"0x00000055\",\"reg_interp\":\"0x00001234\""),
            std::string::npos)
      << text;
  ASSERT_GT(overlay_loader_dump_shadow_detail(text, sizeof text), 0);
  EXPECT_EQ(std::string(text),
            "{\"captured\":1,\"addr\":\"0x00100000\",\"regs\":[{\"r\":5,\"name\":\"a1\",\"native\":\"0x00000055\","
            "\"interp\":\"0x00001234\"}],\"hi\":{\"native\":\"0x00000000\",\"interp\":\"0x00000000\"},"
            "\"lo\":{\"native\":\"0x00000000\",\"interp\":\"0x00000000\"}}");
  uint64_t calls = 0, divergences = 0;
  uint32_t first = 0;
  overlay_loader_get_shadow_summary(&calls, &divergences, &first);
  EXPECT_EQ(calls, 1u);
  EXPECT_EQ(divergences, 1u);
  EXPECT_EQ(first, 0x00100000u);

  // Barred from native execution: the next calls are the interpreter's.
  overlay_loader_set_diff_mode(0);
  cpu.gpr[5] = 0x1234u;
  dispatch();
  EXPECT_EQ(cpu.gpr[5], 0x1234u);
  OverlayLoaderCounters c{};
  overlay_loader_get_counters(&c);
  EXPECT_EQ(c.native_dispatches, 0u);
}

// A native replay that would switch guest threads (the runtime's switch
// asks the loader first) blacklists the candidate, whatever else the
// comparison found: when every compared value matched, the divergence is of
// kind 18; a replay that also changed a register is recorded as that
// difference.
TEST_F(ShardLoaderTest, AThreadSwitchDuringTheNativeReplayBlacklistsTheShard) {
  struct Row {
    const char *what;
    const char *also;  // more of the shard's body
    int kind;
  } rows[] = {
      {"every value matched", "", 18},
      {"a register differed too", "cpu->gpr[7] = 0x77; ", 2},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    overlay_loader_reset_for_tests();
    fs::remove_all(root_);
    Lib l;
    l.bodies = charged_ret_body(kCode, 42, kInterpretedCycles,
                                (std::string("((int (*)(void))(((uintptr_t)cpu->gpr[6] << 32) | cpu->gpr[5]))(); ") +
                                 row.also)
                                    .c_str());
    build(tag(), "00100000_00000001.so", l);
    manifest(tag() / "00100000_00000001.so", usual_manifest());
    init();
    EXPECT_EQ(overlay_loader_shadow_native_thread_switch_bail(), 0) << "outside a replay the switch goes ahead";
    const auto switch_asks = reinterpret_cast<uintptr_t>(&overlay_loader_shadow_native_thread_switch_bail);
    cpu.gpr[31] = kRa;
    run_until(kCode, kRa);  // the code's instructions cached
    overlay_loader_set_diff_mode(1);
    cpu.gpr[5] = static_cast<uint32_t>(switch_asks);
    cpu.gpr[6] = static_cast<uint32_t>(switch_asks >> 32);
    cpu.gpr[7] = 0;
    cpu.gpr[31] = kRa;
    ASSERT_EQ(dispatch(), 1) << overlay_loader_last_msg();
    EXPECT_EQ(cpu.gpr[2], 42u);
    EXPECT_EQ(cpu.gpr[7], 0u) << "the interpreter's result stands";
    EXPECT_EQ(std::string(overlay_loader_last_msg()), "blacklist shadow scheduler divergence 0x00100000");
    char text[4096];
    ASSERT_GT(overlay_loader_dump_shadow(text, sizeof text), 0);
    EXPECT_NE(std::string(text).find("\"addr\":\"0x00100000\",\"kind\":" + std::to_string(row.kind) + ","),
              std::string::npos)
        << text;
    overlay_loader_set_diff_mode(0);
    EXPECT_EQ(dispatch(), 0) << "blacklisted";
    EXPECT_EQ(overlay_loader_registered_count(), 0);
  }
}

// The debugger's candidate probe counts every range lookup of its address,
// also those the range cache answers, each with the candidates whose ranges
// hold it.
TEST_F(ShardLoaderTest, TheCandidateProbeCountsEveryRangeLookupOfItsAddress) {
  const int cps_mode = g_psx_cps_mode;
  g_psx_cps_mode = 1;
  usual(tag(), "00100000_00000001.so");
  init();
  ASSERT_EQ(dispatch(), 1) << overlay_loader_last_msg();  // loaded by a call of its entry
  const uint32_t inside = kCode + 4;  // inside the shard's range, not its entry
  overlay_loader_cps_probe_set(inside);
  uint32_t count = 0, in_range = 0;
  int32_t outcome = -1;
  for (int call = 1; call <= 3; ++call) {
    SCOPED_TRACE(call);
    cpu.pc = 0;
    cpu.gpr[31] = kRa;
    ASSERT_EQ(overlay_loader_dispatch(&cpu, inside), 1) << overlay_loader_last_msg();
    const uint32_t was = count;
    overlay_loader_cps_probe_get(nullptr, &count, nullptr, nullptr, nullptr, nullptr, &outcome, &in_range);
    if (call > 1) EXPECT_EQ(count, was + 1) << "one lookup, answered by the cache";
    EXPECT_EQ(in_range, 1u);
    EXPECT_EQ(outcome, 2) << "ran natively";
  }
  overlay_loader_cps_probe_set(0);
  g_psx_cps_mode = cps_mode;
}

// A path names its file canonically, through the name or through the file
// it opened; what names nothing, or a buffer too small, gives 0.
TEST_F(ShardLoaderTest, APathIsCanonicalByItsNameOrByTheFileItOpened) {
  fs::create_directories(root_ / "real");
  std::ofstream(root_ / "real" / "lib.so") << "x";
  fs::create_directory_symlink(root_ / "real", root_ / "link");
  const std::string by_link = (root_ / "link" / "." / "lib.so").string();
  const std::string canonical = fs::canonical(root_ / "real" / "lib.so").string();
  char buffer[4096];
  ASSERT_EQ(overlay_path_canonicalize(by_link.c_str(), buffer, sizeof buffer), 1);
  EXPECT_EQ(std::string(buffer), canonical);
  const int fd = open(by_link.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Row {
    const char *what;
    int handle;
    char *buffer;
    size_t size;
    int result;
  } rows[] = {
      {"an open file", fd, buffer, sizeof buffer, 1},
      {"a buffer of one byte", fd, buffer, 1, 0},
      {"a buffer too small for the path", fd, buffer, canonical.size(), 0},
      {"no buffer", fd, nullptr, sizeof buffer, 0},
      {"no handle", -1, buffer, sizeof buffer, 0},
  };
  for (const Row &r : rows) {
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(overlay_path_canonicalize_handle(r.handle, r.buffer, r.size), r.result) << r.what;
    if (r.result) EXPECT_EQ(std::string(buffer), canonical) << r.what;
  }
  close(fd);
  EXPECT_EQ(overlay_path_canonicalize_handle(fd, buffer, sizeof buffer), 0) << "a closed handle";
  EXPECT_EQ(overlay_path_canonicalize((root_ / "none").c_str(), buffer, sizeof buffer), 0);

  // The entry points of a loader that would open libraries by name are there
  // for callers written against them, and answer nothing.
  EXPECT_EQ(psx_overlay_posix_scan_cache_dir(root_.c_str()), 0);
  EXPECT_EQ(psx_overlay_posix_find_other_cache_tag(root_.c_str(), buffer, sizeof buffer), 0);
  void *library = psx_overlay_posix_library_open(canonical.c_str());
  EXPECT_EQ(library, nullptr);
  EXPECT_EQ(psx_overlay_posix_library_symbol(library, "overlay_abi"), nullptr);
  EXPECT_EQ(psx_overlay_posix_library_entry(library, kCode), nullptr);
  psx_overlay_posix_library_close(library);
}

// A shard that always agrees is compared at most 32 calls in a row, unless
// a comparison address selects it: then every call is compared.
TEST_F(ShardLoaderTest, AComparisonAddressComparesEveryCallOfItsShard) {
  struct Row {
    const char *what;
    const char *address;
    uint64_t compared;  // of 40 calls
  } rows[] = {
      {"no comparison address", nullptr, 32},
      {"the shard's entry", "0x80100000", 40},
      {"an address inside its code", "0x80100004", 40},
      {"an address of no shard", "0x80100100", 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    overlay_loader_reset_for_tests();
    fs::remove_all(root_);
    set_env("PSX_OVERLAY_DIFF_ADDR", r.address);
    Lib l;
    l.bodies = charged_ret_body(kCode, 42, kInterpretedCycles);
    build(tag(), "00100000_00000001.so", l);
    manifest(tag() / "00100000_00000001.so", usual_manifest());
    init();
    run_until(kCode, kRa);  // the code's instructions cached
    overlay_loader_set_diff_mode(1);
    for (int i = 0; i < 40; ++i) {
      cpu.gpr[31] = kRa;
      ASSERT_EQ(dispatch(), 1) << overlay_loader_last_msg();
      EXPECT_EQ(cpu.gpr[2], 42u);
    }
    uint64_t compared = 0, divergences = 0;
    overlay_loader_get_shadow_summary(&compared, &divergences, nullptr);
    EXPECT_EQ(compared, r.compared);
    EXPECT_EQ(divergences, 0u);
    overlay_loader_set_diff_mode(0);
  }
  set_env("PSX_OVERLAY_DIFF_ADDR", nullptr);
}

TEST_F(ShardLoaderTest, TheFingerprintFileHoldsTheLast65536CallsOldestFirst) {
  uint32_t before[34] = {};
  for (uint32_t i = 1; i <= 70000; ++i) {
    cpu.gpr[2] = i;
    overlay_fp_log(0x80100000u, before, &cpu, static_cast<int>(i & 1));
  }
  const fs::path file = root_ / "fp.json";
  fs::create_directories(root_);
  ASSERT_EQ(overlay_loader_write_fp_file(file.c_str()), 65536);
  std::ifstream in(file);
  std::string first, line, last;
  std::getline(in, first);
  while (std::getline(in, line)) last = line;
  EXPECT_EQ(first.rfind("[{\"seq\":4465,", 0), 0u) << first.substr(0, 80);
  EXPECT_NE(first.find("\"addr\":\"0x00100000\""), std::string::npos);
  EXPECT_EQ(last.rfind("{\"seq\":70000,", 0), 0u) << last.substr(0, 80);
  EXPECT_EQ(last.substr(last.size() - 2), "}]");
  EXPECT_EQ(overlay_loader_write_fp_file((root_ / "no" / "such" / "fp.json").c_str()), -1);
}

// With fingerprint logging on, a call of a shard candidate on the dirty-RAM
// road is logged: as native when the shard ran it, and, when the shard was
// stale, as interpreted once the interpreted run ends. The debugger's
// instruction freeze counts the logged calls of its address only.
TEST_F(ShardLoaderTest, WithFingerprintsACandidateCallIsLoggedNativeOrInterpreted) {
  g_insn_freeze_addr = kCode & 0x1FFFFFFFu;
  g_insn_freeze_nth = 1000;
  dirty_ram_insn_freeze_restart();
  usual(tag(), "00100000_00000001.so");
  init();
  cpu.pc = 0;
  ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
  EXPECT_EQ(dirty_ram_insn_freeze_count(), 0u) << "without fingerprint logging the freeze counts nothing";
  set_env("PSX_OVERLAY_FP_LOG", "1");
  overlay_loader_reset_for_tests();
  init();
  cpu.gpr[2] = 0;
  cpu.gpr[31] = kRa;
  cpu.pc = 0;
  ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
  EXPECT_EQ(cpu.gpr[2], 42u);
  cpu.write_word(kCode, addiu(2, 0, 7));  // the shard's bytes changed: it is stale
  cpu.pc = 0;
  cpu.gpr[2] = 0;
  cpu.gpr[31] = kRa;
  ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
  EXPECT_EQ(cpu.gpr[2], 7u) << "interpreted";
  unsetenv("PSX_OVERLAY_FP_LOG");
  const fs::path file = root_ / "fp.json";
  ASSERT_EQ(overlay_loader_write_fp_file(file.c_str()), 2);
  std::ifstream in(file);
  std::vector<std::string> records;
  for (std::string line; std::getline(in, line);) records.push_back(line);
  ASSERT_EQ(records.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NE(records[i].find("\"addr\":\"0x00100000\""), std::string::npos) << records[i].substr(0, 120);
    EXPECT_NE(records[i].find(i == 0 ? "\"native\":1" : "\"native\":0"), std::string::npos)
        << records[i].substr(0, 120);
  }
  EXPECT_EQ(dirty_ram_insn_freeze_count(), 2u) << "both logged calls of the freeze address";
  g_insn_freeze_addr = g_insn_freeze_nth = 0;
  dirty_ram_insn_freeze_restart();
  overlay_loader_reset_for_tests();  // the switch is read again
}

}  // namespace
