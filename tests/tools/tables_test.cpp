// tests/tools/tables_test.cpp — invariants of the generated tables, alias
// bodies, and a BIOS-shaped ROM run through its BIOS table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "psx_bios_registry.h"
#include "psx_code_tracking.h"
#include "psx_memory.h"
#include "tests/tools/guest_runner.h"
#include "tools/translate/file_io.h"
#include "disc/crc32.h"
#include "tools/translate/image_hash.h"
#include "tools/translate/psx_exe.h"
#include QV_GUEST_HEADER

// Checks the tables that translation emits against the guest program they came from, then runs a
// small BIOS ROM through its own table. The fixture builds a fresh guest machine per test; the
// game tests read rows, index, code ranges and text image from the layout and compare them with
// the ELF symbols and the EXE. The BIOS tests use a second layout: bios_key turns a guest address
// into a table key and bios_row finds the row for it. The run test then feeds the pc left by one
// row's function into the next lookup until the return sentinel appears.
extern "C" const PsxGameDispatchLayout QV_GUEST_LAYOUT;

namespace {

using qv::testing::GuestMachine;

class Tables : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs on a machine that failed
  // to load.
  void SetUp() override { ASSERT_EQ(m.error(), ""); }
  GuestMachine m{&QV_GUEST_LAYOUT, QV_GUEST_EXE, QV_GUEST_ELF};
  const PsxGameDispatchLayout &g = QV_GUEST_LAYOUT;
};

TEST_F(Tables, GameRowsAreSortedAndTheIndexNamesRowsOfEqualPc) {
  // Size and version come first and are fatal, because the remaining fields can only be read
  // meaningfully if both sides agree on the struct.
  ASSERT_EQ(g.struct_size, sizeof(PsxGameDispatchLayout));
  ASSERT_EQ(g.version, PSX_DISPATCH_LAYOUT_VERSION);
  ASSERT_GT(g.row_count, 0u);
  for (uint32_t i = 1; i < g.row_count; ++i) EXPECT_LT(g.rows[i - 1].pc, g.rows[i].pc) << i;
  // The array holds row_count + 1 elements; the last is an all-zero terminator that row_count
  // leaves out.
  const GameDispatchEntry &end = g.rows[g.row_count];
  EXPECT_TRUE(end.pc == 0 && end.resume_pc == 0 && end.range_first == 0 && end.range_count == 0 && !end.fn);

  uint32_t functions = 0;
  std::set<uint32_t> named;
  // The index has one element per instruction word, and the span is inclusive, so it holds
  // index_span / 4 + 1 elements. Zero means no row; otherwise the value is the row number plus
  // one. At off 8, element 2 holding 3 names rows[2], whose physical pc must be index_base_phys +
  // 8.
  for (uint32_t off = 0; off <= g.index_span; off += 4) {
    const uint32_t n = g.index16 ? g.index16[off / 4] : g.index32[off / 4];
    if (!n) continue;
    ASSERT_LE(n, g.row_count);
    EXPECT_EQ(g.rows[n - 1].pc & 0x1FFFFFFFu, g.index_base_phys + off);
    named.insert(n - 1);
  }
  EXPECT_EQ(named.size(), g.row_count) << "every row is reachable through the index";
  for (uint32_t i = 0; i < g.row_count; ++i) {
    const GameDispatchEntry &r = g.rows[i];
    EXPECT_EQ(r.pc & 0xE0000000u, 0x80000000u) << "rows hold KSEG0 addresses";
    EXPECT_TRUE(r.resume_pc == 0 || r.resume_pc == r.pc);
    ASSERT_EQ(r.range_count, 1u);
    ASSERT_LT(r.range_first, g.range_count);
    const GameCodeRange &cr = g.ranges[r.range_first];
    // The lower bound is tested first because the subtraction is unsigned; comparing the
    // difference with the length also avoids overflow in start + length.
    EXPECT_TRUE(r.pc >= cr.start && r.pc - cr.start < cr.length) << std::hex << r.pc;
    EXPECT_NE(r.fn, nullptr);
    // A zero resume_pc marks a function's start; label rows repeat their own pc there.
    functions += r.resume_pc == 0;
  }
  EXPECT_EQ(functions, g.function_count);
}

TEST_F(Tables, EveryFunctionSymbolIsAFunctionRowAndEveryCallReturnIsALabel) {
  for (const qv::translate::ElfSymbol &s : m.elf().symbols) {
    if (!s.is_function()) continue;
    const GameDispatchEntry *r = m.row(s.value);
    ASSERT_NE(r, nullptr) << s.name;
    EXPECT_EQ(r->resume_pc, 0u) << s.name;
  }
  for (const char *site : {"t_jal_site", "t_jalr_site", "t_bltzal_site", "t_bgezal_site"}) {
    // A MIPS call returns past its delay slot: for a call at X the slot is X + 4 and the return
    // label X + 8. The caller resumes there, so it needs a row of its own.
    const GameDispatchEntry *r = m.row(m.sym(site) + 8);
    ASSERT_NE(r, nullptr) << site;
    EXPECT_EQ(r->resume_pc, r->pc) << site;
  }
  // The targets of the jump table in read-only data are labels too.
  EXPECT_NE(m.row(m.sym("t_jump_case0")), nullptr);
  EXPECT_NE(m.row(m.sym("t_jump_case1")), nullptr);
}

TEST_F(Tables, TextImageIsTheProgramAsLoaded) {
  std::vector<uint8_t> file;
  std::string err;
  qv::translate::PsxExe exe;
  ASSERT_TRUE(qv::translate::read_file(QV_GUEST_EXE, file, err) && qv::translate::parse_psx_exe(file, exe, err));
  EXPECT_EQ(g.text_image_phys, exe.text_addr & 0x1FFFFFFFu);
  EXPECT_EQ(g.text_phys, exe.text_addr & 0x1FFFFFFFu);
  EXPECT_EQ(g.text_len, exe.payload.size());
  // The image may be shorter than the payload, so only its own length is compared; this bound
  // keeps memcmp inside the payload.
  ASSERT_LE(g.text_image_size, exe.payload.size());
  EXPECT_EQ(std::memcmp(g.text_image, exe.payload.data(), g.text_image_size), 0);
  EXPECT_EQ(g.entry_pc, exe.pc);
}

TEST_F(Tables, AliasBodyWithAnUnknownEntryReturnsWithPcZero) {
  int bodies = 0;
  std::vector<uint8_t> before = m.ram();
  const CPUState saved = m.cpu;
// Tries two entries that no label can match: first + 2 is not word-aligned, and 0x80FFFFF0 is a
// far-off address. The body must return with pc still zero and the registers untouched.
#define QV_TRY_ALIAS(body, first)                                  \
  ++bodies;                                                        \
  m.cpu.pc = 0;                                                    \
  body(&m.cpu, (first) + 2);                                       \
  EXPECT_EQ(m.cpu.pc, 0u);                                         \
  body(&m.cpu, 0x80FFFFF0u);                                       \
  EXPECT_EQ(m.cpu.pc, 0u);                                         \
  EXPECT_EQ(std::memcmp(m.cpu.gpr, saved.gpr, sizeof saved.gpr), 0);
  QV_GUEST_ALIAS_BODIES(QV_TRY_ALIAS)
#undef QV_TRY_ALIAS
  EXPECT_GE(bodies, 1);
  EXPECT_EQ(m.ram(), before);
  // The early return must also leave the cycle deferral counter balanced.
  EXPECT_EQ(g_psx_cyc_bb_defer, 0);
  // Both entries of the shared body are function rows with their own stubs.
  const GameDispatchEntry *outer = m.row(m.sym("t_outer")), *inner = m.row(m.sym("t_inner"));
  ASSERT_TRUE(outer && inner);
  EXPECT_NE(outer->fn, inner->fn);
  EXPECT_EQ(inner->resume_pc, 0u);
}

#ifdef QV_MINIBIOS_LAYOUT
extern "C" const PsxBiosDispatchLayout QV_MINIBIOS_LAYOUT;

// The key under which the BIOS table knows a guest address.
uint32_t bios_key(const PsxBiosDispatchLayout &l, uint32_t a) {
  // Dropping the top three bits makes the cached and uncached views of an address share one key.
  const uint32_t p = a & 0x1FFFFFFFu;
  if ((a & 0x1F800000u) == 0) {
    const uint32_t k = p & g_psx_ram_mask;
    // RAM mirrors fold first, then shell code running in RAM is keyed by its ROM address. The
    // unsigned subtraction wraps for k below shell_ram_lo, so one comparison tests both ends.
    return k - l.shell_ram_lo < l.shell_size ? k - l.shell_ram_lo + l.shell_rom_phys : k;
  }
  const uint32_t span = l.kernel_ram_hi - l.kernel_ram_lo;
  // The kernel goes the other way: its ROM copy is keyed by its RAM address. With kernel_ram_lo at
  // 0x500, kernel_rom_phys + 0x20 gives 0x520. Other ROM addresses, such as the reset vector's
  // 0x1FC00000, stay physical.
  return p - l.kernel_rom_phys < span ? p - l.kernel_rom_phys + l.kernel_ram_lo : p;
}

const BiosDispatchEntry *bios_row(const PsxBiosDispatchLayout &l, uint32_t key) {
  // Signed bounds let hi drop to -1, which ends the search for an empty table or a key below the
  // first row. Rows must be in ascending order.
  int lo = 0, hi = int(l.row_count) - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (l.rows[mid].addr == key) return &l.rows[mid];
    if (l.rows[mid].addr < key) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

TEST_F(Tables, BiosTableIsSortedAndEveryKernelRowHasItsBody) {
  const PsxBiosDispatchLayout &l = QV_MINIBIOS_LAYOUT;
  const PsxBiosBackend &b = *l.backend;
  for (uint32_t i = 1; i < l.row_count; ++i) EXPECT_LT(l.rows[i - 1].addr, l.rows[i].addr);
  std::vector<uint32_t> kernel_rows;
  for (uint32_t i = 0; i < l.row_count; ++i) {
    EXPECT_EQ(l.rows[i].reserved, 0u);
    if (l.rows[i].addr >= l.kernel_ram_lo && l.rows[i].addr < l.kernel_ram_hi) kernel_rows.push_back(l.rows[i].addr);
  }
  // Kernel bodies pair with kernel rows by position, so both lists need the same length and order.
  ASSERT_EQ(b.kernel_body_count, kernel_rows.size());
  for (size_t i = 0; i < kernel_rows.size(); ++i) {
    const BiosKernelBody &k = b.kernel_bodies[i];
    EXPECT_EQ(k.entry, kernel_rows[i]);
    // The entry may lie inside the body rather than at its start; end is exclusive.
    EXPECT_TRUE(k.start <= k.entry && k.entry < k.end && k.end <= l.kernel_ram_hi) << std::hex << k.entry;
  }
  ASSERT_EQ(b.patch_range_count, 1u);
  EXPECT_EQ(b.patch_ranges[0].start, 0x5F0u);
  EXPECT_EQ(b.patch_ranges[0].end, 0x600u);
  ASSERT_NE(bios_row(l, 0x80), nullptr);
  EXPECT_EQ(bios_row(l, 0x80)->fn, bios_row(l, 0x500)->fn) << "the alias row runs its target";

  // The image descriptor names the ROM the build made.
  std::vector<uint8_t> rom;
  std::string err;
  ASSERT_TRUE(qv::translate::read_file(QV_MINIBIOS_ROM, rom, err)) << err;
  const PsxBiosImage &im = *b.image;
  EXPECT_EQ(im.size, rom.size());
  EXPECT_EQ(im.crc32, crc32_compute(rom.data(), rom.size()));
  EXPECT_EQ(im.image_wordsum, qv::translate::word_sum_of(rom.data(), rom.size()));
  EXPECT_STREQ(im.sha256, qv::translate::sha256_hex_of(rom.data(), rom.size()).c_str());
  EXPECT_STREQ(im.image_id, "MINIBIOS");
  EXPECT_EQ(im.bundled, 1u);
  EXPECT_EQ(im.kbless_ram_lo, 0x500u);
  EXPECT_EQ(im.kbless_ram_hi, 0x600u);
  EXPECT_EQ(im.kbless_rom_off, 0x1000u);
  EXPECT_EQ(im.shell_entry_phys, 0x30000u);
  EXPECT_EQ(l.shell_run_base, 0x80030000u);
}

TEST_F(Tables, BiosRunsFromResetThroughKernelAndShell) {
  const PsxBiosDispatchLayout &l = QV_MINIBIOS_LAYOUT;
  // The backend is active and the bus serves the ROM its table was made from.
  psx_bios_image = *l.backend->image;
  psx_bios_kernel_bodies = l.backend->kernel_bodies;
  psx_bios_kernel_body_count = l.backend->kernel_body_count;
  psx_bios_kernel_patch_ranges = l.backend->patch_ranges;
  psx_bios_kernel_patch_range_count = l.backend->patch_range_count;
  ASSERT_EQ(memory_init(QV_MINIBIOS_ROM), 1) << memory_init_error();

  uint32_t pc = 0xBFC00000u;
  // Register 31 is the return address, so the program's final return yields the sentinel that ends
  // the loop.
  m.cpu.gpr[31] = qv::testing::kReturnSentinel;
  int kernel_runs = 0;
  // The cap of 1000 steps turns a guest program that never returns into a failure instead of a
  // hang.
  for (int i = 0; i < 1000 && pc != qv::testing::kReturnSentinel; ++i) {
    const uint32_t key = bios_key(l, pc);
    const BiosDispatchEntry *r = bios_row(l, key);
    ASSERT_NE(r, nullptr) << std::hex << "no BIOS row for 0x" << pc;
    if (key >= l.kernel_ram_lo && key < l.kernel_ram_hi) {
      // A kernel row's function runs only after the runtime accepts its RAM key as dispatchable.
      ASSERT_NE(psx_kernel_bless_dispatchable(key), 0) << std::hex << key;
      ++kernel_runs;
    }
    // Cleared so that a function which sets no successor is caught below, rather than the previous
    // pc being taken for its result.
    m.cpu.pc = 0;
    r->fn(&m.cpu);
    pc = m.cpu.pc;
    ASSERT_NE(pc, 0u);
  }
  EXPECT_EQ(pc, qv::testing::kReturnSentinel);
  EXPECT_EQ(m.read32(0x80000100u), 5u);
  EXPECT_EQ(m.read32(0x80000104u), 55u);
  EXPECT_GE(kernel_runs, 2);

  // The same through the runtime's dispatcher, as a guest call of the
  // registered and activated backend.
  ASSERT_EQ(memory_init(QV_MINIBIOS_ROM), 1) << memory_init_error();
  ASSERT_EQ(psx_bios_register(l.backend), 1);
  ASSERT_EQ(psx_bios_activate(l.backend), 1);
  m.cpu.gpr[29] = qv::testing::kStackTop;
  m.cpu.gpr[31] = qv::testing::kReturnSentinel;
  l.backend->dispatch_call(&m.cpu, 0xBFC00000u, qv::testing::kReturnSentinel);
  EXPECT_EQ(g_psx_bios_layout, &l);
  // The stack pointer must come back as it was set before the call.
  EXPECT_EQ(m.cpu.gpr[29], qv::testing::kStackTop);
  EXPECT_EQ(m.read32(0x80000100u), 5u);
  EXPECT_EQ(m.read32(0x80000104u), 55u);
  EXPECT_EQ(g_psx_cyc_bb_defer, 0);

  // These globals outlive the test, so they are emptied for whatever runs next in the process.
  psx_bios_image = PsxBiosImage{};
  psx_bios_kernel_bodies = nullptr;
  psx_bios_kernel_body_count = 0;
  psx_bios_kernel_patch_ranges = nullptr;
  psx_bios_kernel_patch_range_count = 0;
}
#endif

}  // namespace
