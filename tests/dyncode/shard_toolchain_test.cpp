// The shard toolchain as the build stages it (overlay_toolchain): captured
// guest code compiled by compile_overlays with gcc and with tcc, loaded and
// run natively with the same end state and cycles as the interpreter; a
// mod's immediate variant at a selector site in both; an instruction the
// shard leaves to the interpreter; and an escape (a C++
// exception) crossing the frames of tcc code, which has no unwind tables of
// its own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "config/overlay_codegen_hash.h"
#include "dyncode/compiler/autocompile.h"
#include "dyncode/dyncode_diag.h"
#include "dyncode/formats/capture_file.h"
#include "dyncode/formats/shard_elf.h"
#include "dyncode/formats/shard_manifest.h"
#include "dyncode/interp/interp.h"
#include "dyncode/loader/overlay_loader.h"
#include "dyncode/loader/overlay_loader_internal.h"
#include "dyncode/overlay_setup.h"
#include "dyncode/toolchain/overlay_codegen_hash.h"
#include "platform/process.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch_layout.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_selectors.h"
#include "tests/dyncode/interp_fixture.h"

namespace shard_toolchain_test {

namespace fs = std::filesystem;
using namespace qv::dyncode;
using namespace qv::dyncode_test;

constexpr uint32_t kCode = 0x80100000u;
constexpr uint32_t kRa = 0x80012340u;
constexpr uint32_t kJrRa = 0x03E00008u;

uint32_t bne(uint32_t rs, uint32_t rt, int off) { return itype(5, rs, rt, static_cast<uint32_t>(off)); }
uint32_t mult(uint32_t rs, uint32_t rt) { return rtype(rs, rt, 0, 0x18); }
uint32_t mflo(uint32_t rd) { return rtype(0, 0, rd, 0x12); }
uint32_t sll(uint32_t rd, uint32_t rt, uint32_t sa) { return rtype(0, rt, rd, 0, sa); }
uint32_t brk() { return 0x0000000Du; }

// v0 = sum over i < a0 of (i * a1 + table[i & 3]), table at a2.
const std::vector<uint32_t> kLoop = {
    addiu(2, 0, 0),   addiu(8, 0, 0),               // v0 = 0, t0 = 0
    mult(8, 5),       itype(0x0C, 8, 9, 3),          // mult t0, a1; andi t1, t0, 3
    sll(9, 9, 2),     addu(9, 9, 6),                 // t1 = t1 * 4 + a2
    lw(10, 9, 0),     mflo(11),                      // t2 = *t1; t3 = lo
    addu(2, 2, 11),   addu(2, 2, 10),                // v0 += t3 + t2
    addiu(8, 8, 1),   bne(8, 4, -10),                // ++t0; loop while t0 != a0
    kNop,             kJrRa,
    kNop,
};

class ShardToolchain : public InterpTest, public ::testing::WithParamInterface<const char *> {
 protected:
  fs::path dir_;
  int status_ = -1;  // compile_overlays' exit status
  void SetUp() override {
    InterpTest::SetUp();
    overlay_loader_reset_for_tests();
    dir_ = fs::temp_directory_path() / ("qv_shard_toolchain_" + std::to_string(getpid()) + "_" + GetParam());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    overlay_loader_reset_for_tests();
    fs::remove_all(dir_);
    InterpTest::TearDown();
  }

  void put_words(uint32_t at, const std::vector<uint32_t> &words) {
    for (size_t i = 0; i < words.size(); ++i) psx_host_write_word(at + 4 * static_cast<uint32_t>(i), words[i]);
  }

  // The capture of the code at kCode (executed, entered at kCode), compiled
  // by the toolchain with the arguments given (the cache folders' names, the
  // dispatch mode): its output.
  std::string compile(std::vector<std::string> naming = {"--game-id", "GAME", "--config-hash", "0"},
                      bool cps = false) {
    CaptureImage img;
    const uint8_t *ram = memory_get_ram_ptr();
    img.ram.assign(ram, ram + g_psx_ram_size);
    img.executed.assign(PSX_DIRTY_RAM_PC_WORDS, 0);
    img.dispatch.assign(PSX_DIRTY_RAM_PC_WORDS, 0);
    img.segments.assign(3 * PSX_DIRTY_RAM_PC_WORDS, 0);
    const uint32_t phys = kCode & 0x1FFFFFFFu;
    img.executed[phys >> 7] |= 1u;
    img.dispatch[phys >> 7] |= 1u;
    img.segments[PSX_DIRTY_RAM_PC_WORDS + (phys >> 7)] |= 1u;
    capture_executed_pages(img, 0, g_psx_ram_size, false);
    std::ofstream(dir_ / "caps.json") << capture_json(img, 0x98000);
    // The toolchain folder names the translator, the headers and tcc.
    const fs::path tool = QV_TOOLCHAIN_DIR;
    std::vector<std::string> argv = {(tool / "compile_overlays").string(), "--captures", (dir_ / "caps.json").string(),
                                     "--project-root", tool.string(), "--out-dir", (dir_ / "cache").string(),
                                     "--compiler", GetParam()};
    argv.insert(argv.end(), naming.begin(), naming.end());
    if (cps) argv.push_back("--cps");
    qv::platform::SpawnOptions opt;
    opt.cwd = dir_.string();
    opt.env = {"TMPDIR=" + dir_.string()};
    std::string out;
    status_ = qv::platform::run_capture(argv, opt, &out);
    return out;
  }

  static bool stack_executable() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
      if (line.find("[stack]") != std::string::npos) return line.find(" rwx") != std::string::npos;
    return false;
  }

  CPUState start_state() const {
    CPUState s = cpu;
    s.gpr[4] = 13;
    s.gpr[5] = 0x1234567u;
    s.gpr[6] = 0x80110000u;
    s.gpr[31] = kRa;
    s.pc = 0;
    return s;
  }
};

TEST_P(ShardToolchain, CapturedCodeRunsNativelyLikeTheInterpreter) {
  put_words(kCode, kLoop);
  put_words(0x80110000u, {11, 22, 33, 44});
  const std::string out = compile();
  ASSERT_NE(out.find("PSX_SHARD_PUBLISHED "), std::string::npos) << out;
  ASSERT_NE(out.find("PSX_SHARD_RESULT ok=1 failed=0 skipped=0"), std::string::npos) << out;

  // The interpreter's run, then the shard's, from the same state and a cold
  // instruction cache.
  const CPUState s0 = start_state();
  cpu = s0;
  psx_icache_reset();
  psx_cycles_fold_pending();
  uint64_t c0 = psx_get_cycle_count();
  run_until(kCode, kRa, 10000);
  psx_cycles_fold_pending();
  const CPUState interp = cpu;
  const uint64_t interp_cycles = psx_get_cycle_count() - c0;
  uint32_t want = 0;
  const uint32_t table[4] = {11, 22, 33, 44};
  for (uint32_t i = 0; i < 13; ++i) want += i * 0x1234567u + table[i & 3];
  EXPECT_EQ(interp.gpr[2], want);

  overlay_loader_init((dir_ / "cache").c_str(), "GAME", 0);
  cpu = s0;
  psx_icache_reset();
  psx_cycles_fold_pending();
  c0 = psx_get_cycle_count();
  ASSERT_EQ(overlay_loader_dispatch(&cpu, kCode), 1) << overlay_loader_last_msg();
  psx_cycles_fold_pending();
  EXPECT_EQ(cpu.pc, kRa);
  for (int r = 1; r < 32; ++r) EXPECT_EQ(cpu.gpr[r], interp.gpr[r]) << "register " << r;
  EXPECT_EQ(cpu.hi, interp.hi);
  EXPECT_EQ(cpu.lo, interp.lo);
  EXPECT_EQ(psx_get_cycle_count() - c0, interp_cycles) << "the same cycles";
  EXPECT_EQ(0, std::memcmp(cpu.load_latency, interp.load_latency, sizeof cpu.load_latency));
  EXPECT_EQ(cpu.pending_load_reg, interp.pending_load_reg);
  OverlayLoaderCounters c{};
  overlay_loader_get_counters(&c);
  EXPECT_EQ(c.native_dispatches, 1u);
  EXPECT_FALSE(stack_executable()) << "tcc marks no stack; the compiler marks it non-executable";
}

// The unaligned accesses a shard compiles from the staged headers: each of
// LWL, LWR, SWL and SWR at each byte offset, from the shard and interpreted,
// against hand-checked values (register and memory 0x11223344 against
// 0xAABBCCDD, little-endian).
TEST_P(ShardToolchain, UnalignedAccessesFromTheShardMatchTheInterpreterAtEveryOffset) {
  constexpr uint32_t kData = 0x80110000u, kOld = 0x11223344u, kWord = 0xAABBCCDDu;
  struct Row {
    uint32_t lwl, lwr, swl, swr;  // at byte offset k, the row's index
  };
  const Row kRows[4] = {{0xDD223344u, 0xAABBCCDDu, 0xAABBCC11u, 0x11223344u},
                        {0xCCDD3344u, 0x11AABBCCu, 0xAABB1122u, 0x223344DDu},
                        {0xBBCCDD44u, 0x1122AABBu, 0xAA112233u, 0x3344CCDDu},
                        {0xAABBCCDDu, 0x112233AAu, 0x11223344u, 0x44BBCCDDu}};
  // lwl t(k), k(a2); lwr t(4 + k), k(a2); swl a1, 0x10 + 5k(a2);
  // swr a1, 0x20 + 5k(a2), for k = 0..3: the loads from the word at a2, the
  // stores each into a word of its own.
  std::vector<uint32_t> code;
  for (uint32_t k = 0; k < 4; ++k) {
    code.push_back(itype(0x22, 6, 8 + k, k));
    code.push_back(itype(0x26, 6, 12 + k, k));
    code.push_back(itype(0x2A, 6, 5, 0x10 + 5 * k));
    code.push_back(itype(0x2E, 6, 5, 0x20 + 5 * k));
  }
  code.insert(code.end(), {kJrRa, kNop});
  put_words(kCode, code);
  const std::vector<uint32_t> data(12, kWord);
  put_words(kData, data);
  const std::string out = compile();
  ASSERT_NE(out.find("PSX_SHARD_RESULT ok=1 failed=0 skipped=0"), std::string::npos) << out;
  overlay_loader_init((dir_ / "cache").c_str(), "GAME", 0);

  for (const bool native : {false, true}) {
    SCOPED_TRACE(native ? "from the shard" : "interpreted");
    put_words(kData, data);
    cpu = start_state();
    for (int r = 8; r < 16; ++r) cpu.gpr[r] = kOld;
    cpu.gpr[5] = kOld;
    if (native) {
      ASSERT_EQ(overlay_loader_dispatch(&cpu, kCode), 1) << overlay_loader_last_msg();
    } else {
      run_until(kCode, kRa, 100);
    }
    EXPECT_EQ(cpu.pc, kRa);
    for (uint32_t k = 0; k < 4; ++k) {
      SCOPED_TRACE("byte offset " + std::to_string(k));
      EXPECT_EQ(cpu.gpr[8 + k], kRows[k].lwl) << "LWL";
      EXPECT_EQ(cpu.gpr[12 + k], kRows[k].lwr) << "LWR";
      EXPECT_EQ(psx_read_word(kData + 0x10 + 4 * k), kRows[k].swl) << "SWL";
      EXPECT_EQ(psx_read_word(kData + 0x20 + 4 * k), kRows[k].swr) << "SWR";
    }
    EXPECT_EQ(psx_read_word(kData), kWord) << "the loaded word is left as it was";
  }
}

TEST_P(ShardToolchain, ACompilerThatCannotStartIsNamedOnceAndNothingIsPublished) {
  put_words(kCode, kLoop);
  const std::string missing = (dir_ / "no-such-compiler").string();
  const std::string out = compile({"--game-id", "GAME", "--config-hash", "0", std::string("--") + GetParam(), missing});
  EXPECT_NE(out.find("PSX_SHARD_NO_COMPILER cannot start " + missing + ": No such file or directory\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("PSX_SHARD_RESULT ok=0 failed=1 skipped=0"), std::string::npos) << out;
  EXPECT_EQ(out.find("PSX_SHARD_PUBLISHED"), std::string::npos) << out;
}

// The cache folders the shards go to are named by the game.toml the
// command names (relative to the working folder): its [game] id and the
// digest of its settings that reach generated code, which the loader
// looks under.
TEST_P(ShardToolchain, TheGameTomlNamesTheCacheFoldersTheLoaderReads) {
  put_words(kCode, kLoop);
  put_words(0x80110000u, {11, 22, 33, 44});
  std::ofstream(dir_ / "game.toml")
      << "[game]\nname = \"Kesto\"\nid = \"ZKVQ_627.19\"\nexe = \"GAME.EXE\"\nload_address = \"80010000\"\n"
         "entry_pc = \"80010000\"\ntext_size = \"1000\"\nstack_base = \"801FFF00\"\n"
         "[recompiler]\nseeds = \"seeds.txt\"\nmod_instruction_sites = [\"80012000\"]\n";
  const uint32_t hash = QuorvalenV4::overlay_codegen_config_hash(QuorvalenV4::load_game_config(dir_ / "game.toml"));
  ASSERT_NE(hash, 0u);
  const std::string out = compile({"--game-toml", "game.toml"});
  EXPECT_EQ(status_, 0);
  ASSERT_NE(out.find("PSX_SHARD_RESULT ok=1 failed=0"), std::string::npos) << out;
  ASSERT_NE(out.find("/ZKVQ_627.19/" + std::string(GetParam()) + "/"), std::string::npos) << out;
  overlay_loader_init((dir_ / "cache").c_str(), "ZKVQ_627.19", hash);
  cpu = start_state();
  ASSERT_EQ(overlay_loader_dispatch(&cpu, kCode), 1) << overlay_loader_last_msg();
  EXPECT_EQ(cpu.pc, kRa);

  // A game.toml that cannot be read publishes nothing and says why.
  const std::string bad = compile({"--game-toml", "missing.toml"});
  EXPECT_EQ(status_, 2);
  EXPECT_NE(bad.find("compile_overlays: missing.toml: "), std::string::npos) << bad;
  EXPECT_EQ(bad.find("PSX_SHARD_RESULT"), std::string::npos) << bad;
}

// A mod's immediate variant, chosen for a selector site that game.toml
// lists, holds in RAM code run by the interpreter and run from its shard:
// each choice of the site's group gives its immediate in both, and no
// choice the instruction as the game has it.
TEST_P(ShardToolchain, AModsImmediateVariantHoldsInterpretedAndFromTheShard) {
  const uint32_t site = addiu(2, 4, 5);  // addiu v0, a0, 5
  put_words(kCode, {site, kJrRa, kNop});
  char sites[160];
  std::snprintf(sites, sizeof sites,
                "[[mod_immediate.sites]]\naddress = \"%08X\"\nexpected = \"%08X\"\ngroup = 3\nvalues = [7, 9]\n", kCode,
                site);
  std::ofstream(dir_ / "game.toml")
      << "[game]\nname = \"Kesto\"\nid = \"ZKVQ_627.19\"\nexe = \"GAME.EXE\"\nload_address = \"80010000\"\n"
         "entry_pc = \"80010000\"\ntext_size = \"1000\"\nstack_base = \"801FFF00\"\n"
         "[recompiler]\nseeds = \"seeds.txt\"\n"
      << sites;
  const QuorvalenV4::GameConfig cfg = QuorvalenV4::load_game_config(dir_ / "game.toml");
  ASSERT_EQ(cfg.mod_immediate_sites.size(), 1u);
  // The sites as the frontend installs them for the interpreter.
  PsxModImmediateSite installed{};
  installed.address = cfg.mod_immediate_sites[0].address;
  installed.expected = cfg.mod_immediate_sites[0].expected;
  installed.group = cfg.mod_immediate_sites[0].group;
  installed.value_count = 2;
  installed.values[0] = 7;
  installed.values[1] = 9;
  ASSERT_EQ(psx_mod_immediate_set_sites(&installed, 1), 1);
  const std::string out = compile({"--game-toml", "game.toml"});
  ASSERT_NE(out.find("PSX_SHARD_RESULT ok=1 failed=0"), std::string::npos) << out;
  overlay_loader_init((dir_ / "cache").c_str(), "ZKVQ_627.19", QuorvalenV4::overlay_codegen_config_hash(cfg));

  struct Row {
    uint32_t variant, want;
  };
  for (const Row &r : {Row{2, 109}, Row{1, 107}, Row{0, 105}}) {
    SCOPED_TRACE("variant " + std::to_string(r.variant));
    // Chosen as a title plugin does: inside the activation window of an
    // offline session.
    psx_mod_immediate_begin_session(0);
    psx_mod_immediate_begin_activation();
    EXPECT_EQ(psx_mod_set_immediate_selector(3, r.variant), 1);
    psx_mod_immediate_end_activation();
    CPUState s0 = start_state();
    s0.gpr[4] = 100;
    cpu = s0;
    run_until(kCode, kRa, 100);
    EXPECT_EQ(cpu.gpr[2], r.want) << "interpreted";
    cpu = s0;
    ASSERT_EQ(overlay_loader_dispatch(&cpu, kCode), 1) << overlay_loader_last_msg();
    EXPECT_EQ(cpu.pc, kRa);
    EXPECT_EQ(cpu.gpr[2], r.want) << "from the shard";
  }
  psx_mod_immediate_reset();
  psx_mod_immediate_set_sites(nullptr, 0);
}

// Translated code that dispatches by continuation enters a shard at any
// instruction of its ranges (a resume inside a function): compiled with
// --cps every instruction is a resume label, without it only the entries
// and the block starts are, and a resume elsewhere is left to the
// interpreter.
TEST_P(ShardToolchain, ContinuationDispatchEntersTheShardAtAnyInstruction) {
  const int cps_mode = g_psx_cps_mode;
  g_psx_cps_mode = 1;
  const fs::path base = dir_;
  for (const bool cps : {false, true}) {
    SCOPED_TRACE(cps ? "--cps" : "without --cps");
    // A cache folder of its own: a library loaded once stays loaded by path.
    dir_ = base / (cps ? "cps" : "plain");
    fs::create_directories(dir_);
    put_words(kCode, {addiu(2, 0, 7), addiu(3, 0, 8), addiu(4, 0, 9), kJrRa, kNop});
    const std::string out = compile({"--game-id", "GAME", "--config-hash", "0"}, cps);
    ASSERT_NE(out.find("PSX_SHARD_RESULT ok=1"), std::string::npos) << out;
    overlay_loader_reset_for_tests();
    overlay_loader_init((dir_ / "cache").c_str(), "GAME", 0);
    cpu = start_state();
    ASSERT_EQ(overlay_loader_dispatch(&cpu, kCode), 1) << "the entry loads the shard";
    cpu = start_state();
    cpu.gpr[2] = cpu.gpr[3] = cpu.gpr[4] = 0;
    const int handled = overlay_loader_dispatch(&cpu, kCode + 8);
    EXPECT_EQ(handled, cps ? 1 : 0);
    if (cps) {
      EXPECT_EQ(cpu.pc, kRa);
      EXPECT_EQ(cpu.gpr[2], 0u) << "entered after the first two instructions";
      EXPECT_EQ(cpu.gpr[3], 0u);
      EXPECT_EQ(cpu.gpr[4], 9u);
    } else {
      EXPECT_EQ(cpu.pc, kCode + 8) << "the interpreter resumes there";
    }
  }
  dir_ = base;
  g_psx_cps_mode = cps_mode;
}

TEST_P(ShardToolchain, AnInstructionLeftToTheInterpreterIsEnteredThereAsABadEntry) {
  put_words(kCode, {addiu(2, 0, 7), addiu(3, 0, 8), brk(), kJrRa, kNop});
  const std::string out = compile({"--game-id", "GAME", "--config-hash", "0"}, true);
  ASSERT_NE(out.find("PSX_SHARD_RESULT ok=1"), std::string::npos) << out;
  overlay_loader_init((dir_ / "cache").c_str(), "GAME", 0);
  cpu = start_state();
  ASSERT_EQ(overlay_loader_dispatch(&cpu, kCode), 1) << overlay_loader_last_msg();
  EXPECT_EQ(cpu.pc, kCode + 8) << "the shard stops before the BREAK";
  EXPECT_EQ(cpu.gpr[2], 7u);
  EXPECT_EQ(cpu.gpr[3], 8u);
  // Translated code runs in continuation-passing mode, where a call into
  // the middle of a shard's ranges enters it there.
  const int cps = g_psx_cps_mode;
  g_psx_cps_mode = 1;
  cpu.pc = 0;
  EXPECT_EQ(overlay_loader_dispatch(&cpu, kCode + 8), 0) << "entered at the BREAK, the shard hands it over";
  g_psx_cps_mode = cps;
  uint32_t pc = 0;
  uint64_t count = 0;
  overlay_loader_bad_entry_stats(nullptr, &pc, &count);
  EXPECT_EQ(pc, kCode + 8);
  EXPECT_EQ(count, 1u);
}

INSTANTIATE_TEST_SUITE_P(Tiers, ShardToolchain, ::testing::Values("gcc", "tcc"));

extern "C" void shard_test_thrower() { throw 42; }

TEST(ShardFrameRule, AnEscapeCrossesTccCodeWithoutUnwindTables) {
  const fs::path dir = fs::temp_directory_path() / ("qv_frame_rule_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "through.c") << "void through(void (*f)(void)) { volatile int keep = 1; f(); (void)keep; }\n";
  std::string out;
  ASSERT_EQ(qv::platform::run_capture({(fs::path(QV_TOOLCHAIN_DIR) / "tcc" / "tcc").string(), "-shared", "-fPIC",
                                   "-nostdlib", "-o", (dir / "through.so").string(), (dir / "through.c").string()},
                                  qv::platform::SpawnOptions{}, &out),
            0)
      << out;
  {  // as the shard compiler publishes tcc's output: with a non-executable stack
    std::ifstream in(dir / "through.so", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    ASSERT_TRUE(qv::dyncode::shard_elf_mark_stack_private(bytes, why)) << why;
    std::ofstream(dir / "through.so", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void *h = dlopen((dir / "through.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr);
  qv::dyncode::ShardElfInfo info;
  std::string why;
  ASSERT_TRUE(qv::dyncode::shard_elf_read_file((dir / "through.so").c_str(), info, why)) << why;
  ASSERT_TRUE(qv::dyncode::loader::register_frame_rule(h, info));
  auto through = reinterpret_cast<void (*)(void (*)(void))>(dlsym(h, "through"));
  ASSERT_NE(through, nullptr);
  int caught = 0;
  try {
    through(shard_test_thrower);
  } catch (int v) {
    caught = v;
  }
  EXPECT_EQ(caught, 42);
  qv::dyncode::loader::unregister_frame_rule(h);
  dlclose(h);
  fs::remove_all(dir);
}

// The toolchain stands alone, so its header keeps its own copy of the code
// generation's hash: the copy must be the loader's, and the staged header
// must be the file the start-up check reads (a missing one passes unseen).
TEST(ShardToolchainHeader, TheStagedHeaderNamesTheLoadersCodeGeneration) {
  static_assert(PSX_OVERLAY_CODEGEN_HASH == SHARD_CODEGEN_HASH, "the toolchain's copy of the code-generation hash");
  EXPECT_EQ(overlay_loader_codegen_hash(), uint32_t{PSX_OVERLAY_CODEGEN_HASH});
  const fs::path include = fs::path(QV_TOOLCHAIN_DIR) / "include";
  ASSERT_TRUE(fs::exists(include / "overlay_codegen_hash.h")) << include;
  overlay_setup_reset_for_tests();
  EXPECT_EQ(autocompile_check_toolchain_hash(include.c_str(), overlay_loader_codegen_hash()), 1);
  EXPECT_EQ(autocompile_check_toolchain_hash(include.c_str(), overlay_loader_codegen_hash() ^ 1u), 0)
      << "another runtime's hash is refused: the header was read";
  overlay_setup_reset_for_tests();
}

}  // namespace
