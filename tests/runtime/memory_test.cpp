// The memory map and the bus: mirrors, regions, I/O widths and lanes, the
// interrupt registers, isolated-cache stores, the GP0 source rule, the title
// write guards and the BIOS file checks.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "diag/guest/guest_view.h"
#include "input/sio/sio.h"
#include "input/sio/sio_diag.h"
#include "runtime/include/psx_overlay_loader.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

using Bus = Machine;

TEST_F(Bus, RamMirrorsWithTwoMegabytes) {
  psx_write_word(0x80000100, 0xDEADBEEF);
  const uint32_t kMirrors[] = {0x00000100, 0x00200100, 0xA0400100, 0x80600100};
  for (uint32_t a : kMirrors) EXPECT_EQ(psx_read_word(a), 0xDEADBEEFu) << std::hex << a;
  EXPECT_EQ(psx_read_half(0x80200102), 0xDEADu);
  EXPECT_EQ(psx_read_byte(0xA0600103), 0xDEu);
}

TEST_F(Bus, EightMegabytesAreOneCopy) {
  psx_mod_set_main_ram_8mb(1);
  ASSERT_EQ(memory_init(write_bios_file("bios", PSX_BIOS_ROM_BYTES).c_str()), 1);
  EXPECT_TRUE(psx_ram_8mb_active());
  EXPECT_EQ(memory_get_ram_bytes(), 0x800000u);
  psx_write_word(0x80000100, 0x11111111);
  psx_write_word(0x80200100, 0x22222222);
  EXPECT_EQ(psx_read_word(0x80000100), 0x11111111u);
  EXPECT_EQ(psx_read_word(0x80200100), 0x22222222u);
  psx_ram_reset_size_request();
  ASSERT_EQ(memory_init(write_bios_file("bios", PSX_BIOS_ROM_BYTES).c_str()), 1);
  EXPECT_FALSE(psx_ram_8mb_active()) << "the size changes only at a boot";
  EXPECT_EQ(psx_read_word(0x80000100), 0u) << "a boot clears the RAM it reaches";
  // Back to eight: what the first run left above two megabytes is gone too.
  psx_mod_set_main_ram_8mb(1);
  ASSERT_EQ(memory_init(write_bios_file("bios", PSX_BIOS_ROM_BYTES).c_str()), 1);
  EXPECT_EQ(psx_read_word(0x80200100), 0u);
  psx_ram_reset_size_request();
  ASSERT_EQ(memory_init(write_bios_file("bios", PSX_BIOS_ROM_BYTES).c_str()), 1);
}

TEST_F(Bus, UnmappedAndReadOnlyRegions) {
  struct Case {
    uint32_t addr;
    int width;
    uint32_t expected;
  };
  const Case kReads[] = {
      {0x1F0FFFF0, 1, 0xFF},        // mod memory window beyond its fill level: all ones
      {0x1F7FFFF0, 4, 0xFFFFFFFF},
      {0x1F800400, 4, 0},           // past the scratchpad
      {0x01000000, 4, 0},           // nothing
      {0x00800000 + ((mod_gpu_dma_memory_used + 3) & ~3u), 4, 0},  // GPU-DMA arena past its fill level
      {0x1FC00000, 4, 0x1000},      // BIOS ROM (word i holds i * 4 + 0x1000)
      {0xBFC00010, 2, 0x1010},
      {0x1FC80000, 4, 0},
  };
  for (const Case &c : kReads) {
    uint32_t v = c.width == 4 ? psx_read_word(c.addr) : c.width == 2 ? psx_read_half(c.addr) : psx_read_byte(c.addr);
    EXPECT_EQ(v, c.expected) << std::hex << c.addr;
  }
  psx_write_word(0xBFC00000, 0);
  EXPECT_EQ(psx_read_word(0x1FC00000), 0x1000u);
  EXPECT_EQ(g_io_openbus_writes + g_kseg2_ignored_writes, 0u) << "ROM writes are dropped silently";
  psx_write_word(0x1F800010, 0xABCD1234);
  EXPECT_EQ(psx_read_word(0x9F800010), 0xABCD1234u);
}

TEST_F(Bus, CacheControlAndKseg2) {
  psx_write_word(0xFFFE0130, 0x1E988);
  EXPECT_EQ(psx_read_word(0xFFFE0130), 0x1E988u);
  EXPECT_EQ(psx_read_half(0xFFFE0130), 0u);
  EXPECT_EQ(g_kseg2_ignored_reads, 1u);
  psx_write_half(0xFFFE0130, 5);
  psx_write_word(0xFFFE0000, 5);
  EXPECT_EQ(g_kseg2_ignored_writes, 2u);
  EXPECT_EQ(psx_read_word(0xFFFE0130), 0x1E988u);
}

TEST_F(Bus, OpenBusAccessesAreCounted) {
  struct Case {
    uint32_t addr;
    int width;
    uint64_t counted;
  };
  const Case kCases[] = {
      {0x1F801100, 1, 1},  // root counter byte read
      {0x1F801C00, 1, 1},  // SPU byte read
      {0x1F801800, 2, 1},  // CD-ROM half read
      {0x1F801810, 2, 1},  // GPU half read
      {0x1F801061, 4, 1},  // beside RAM size
      {0x1F802041, 4, 0},  // expansion region 2: read 0, not counted
      {0x1F802041, 1, 0},
      {0x1F802040, 2, 1},
      {0x1F803000, 4, 1},
  };
  for (const Case &c : kCases) {
    g_io_openbus_reads = 0;
    uint32_t v = c.width == 4 ? psx_read_word(c.addr) : c.width == 2 ? psx_read_half(c.addr) : psx_read_byte(c.addr);
    EXPECT_EQ(v, 0u) << std::hex << c.addr;
    EXPECT_EQ(g_io_openbus_reads, c.counted) << std::hex << c.addr << " width " << c.width;
  }
}

TEST_F(Bus, RegisterLanesOfMemoryControlAndRamSize) {
  psx_write_word(0x1F801008, 0x11223344);
  psx_write_byte(0x1F801009, 0xAA);
  psx_write_half(0x1F80100A, 0xBBCC);
  EXPECT_EQ(psx_read_word(0x1F801008), 0xBBCCAA44u);
  EXPECT_EQ(psx_read_byte(0x1F80100B), 0xBBu);
  EXPECT_EQ(psx_read_half(0x1F80100A), 0xBBCCu);
  psx_write_half(0x1F801062, 0x0B88);
  EXPECT_EQ(psx_read_word(0x1F801060), 0x0B880000u);
}

// The serial port's words and halves reach the register at their address; a
// byte reaches the register at its aligned word and takes its low byte.
TEST_F(Bus, SerialPortWordsNameTheirRegisterAndBytesTheirAlignedWord) {
  constexpr uint32_t kData = 0x1F801040, kMode = 0x1F801048, kCtrl = 0x1F80104A, kBaud = 0x1F80104E;
  sio_init();  // the port outlives the machine's reset
  auto base = [] {
    psx_write_half(kMode, 0xA10D);
    psx_write_half(kCtrl, 0x3D28);  // interrupt enables and the port bit: no selection, no transfer
    psx_write_half(kBaud, 0x5588);
  };
  struct Read {
    uint32_t addr;
    int width;
    uint32_t want;
  };
  const Read kReads[] = {
      {kMode, 1, 0x0D},     {kMode + 1, 1, 0x0D}, {kCtrl, 1, 0x0D}, {kCtrl + 1, 1, 0x0D},
      {kBaud, 1, 0x00},     {kBaud + 1, 1, 0x00}, {kCtrl, 2, 0x3D28}, {kBaud, 2, 0x5588},
      {kMode, 4, 0xA10D},   {0x1F80104C, 4, 0},   {kData + 1, 1, 0xFF},  // the received byte, as at +0
  };
  base();
  for (const Read &r : kReads) {
    const uint32_t got = r.width == 4 ? psx_read_word(r.addr) : r.width == 2 ? psx_read_half(r.addr) : psx_read_byte(r.addr);
    EXPECT_EQ(got, r.want) << std::hex << r.addr << " width " << r.width;
  }
  struct Store {
    uint32_t addr;
    int width;
    uint32_t value, mode, ctrl, baud;
  };
  const Store kStores[] = {
      {kCtrl, 1, 0xA8, 0x00A8, 0x3D28, 0x5588},          {kCtrl + 1, 1, 0x0C, 0x000C, 0x3D28, 0x5588},
      {kBaud + 1, 1, 0x44, 0xA10D, 0x3D28, 0x5588},      // no register at 0x1F80104C
      {kMode, 4, 0x0C080001, 0x0001, 0x3D28, 0x5588},    // MODE alone
      {kBaud, 2, 0x1234, 0xA10D, 0x3D28, 0x1234},
  };
  for (const Store &c : kStores) {
    base();
    if (c.width == 4) psx_write_word(c.addr, c.value);
    else if (c.width == 2) psx_write_half(c.addr, c.value);
    else psx_write_byte(c.addr, c.value);
    EXPECT_EQ(sio_read(kMode), c.mode) << std::hex << c.addr << " width " << c.width;
    EXPECT_EQ(sio_read(kCtrl), c.ctrl) << std::hex << c.addr << " width " << c.width;
    EXPECT_EQ(sio_read(kBaud), c.baud) << std::hex << c.addr << " width " << c.width;
  }
  const uint64_t sent = sio_get_tx_writes();
  psx_write_byte(kData + 3, 0x01);
  EXPECT_EQ(sio_get_tx_writes(), sent + 1) << "a byte anywhere in DATA's word is sent";
  sio_init();
}

TEST_F(Bus, InterruptStatusAcknowledgeNeverRaises) {
  struct Case {
    uint32_t stat, addr;
    int width;
    uint32_t value, after;
  };
  const Case kCases[] = {
      {0x0009, 0x1F801070, 4, 0x00000005, 0x0001},
      {0x0009, 0x1F801070, 4, 0xFFFFFFFF, 0x0009},
      {0x0409, 0x1F801071, 1, 0x00, 0x0009},   // byte lane 1 clears bit 10 only
      {0x0409, 0x1F801070, 1, 0x00, 0x0400},
      {0x0409, 0x1F801072, 2, 0x0000, 0x0409}, // upper half holds no bits
  };
  for (const Case &c : kCases) {
    i_stat = c.stat;
    if (c.width == 4) psx_write_word(c.addr, c.value);
    else if (c.width == 2) psx_write_half(c.addr, c.value);
    else psx_write_byte(c.addr, c.value);
    EXPECT_EQ(i_stat, c.after) << std::hex << c.stat << " " << c.addr;
  }
  i_stat = 1;
  g_vblank_ack_count = 0;
  psx_write_word(0x1F801070, 0);
  EXPECT_EQ(g_vblank_ack_count, 1u);
}

TEST_F(Bus, InterruptMaskWritesAreTracedAndDriveCause) {
  psx_irq_raise(PSX_IRQ_SIO, 0);
  EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x400, 0u) << "masked line: no IP2";
  int idx = 0, total = 0;
  memory_get_imask_trace(&idx, &total);
  const uint32_t clears = memory_get_imask_bit7_clear_count();
  psx_write_half(0x1F801074, 0x0080);
  EXPECT_EQ(i_mask, 0x80u);
  EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x400, 0x400u);
  const PsxImaskTraceEntry *trace = memory_get_imask_trace(nullptr, nullptr);
  const PsxImaskTraceEntry &e = trace[idx];
  EXPECT_EQ(e.width, 16);
  EXPECT_EQ(e.bit7_set, 1);
  EXPECT_EQ(e.new_mask, 0x80u);
  psx_write_byte(0x1F801075, 0xFF);  // lane 1: bits 8-10 only
  EXPECT_EQ(i_mask, 0x780u);
  EXPECT_EQ(psx_read_byte(0x1F801075), 0x07u);
  psx_write_word(0x1F801074, 0);
  EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x400, 0u);
  EXPECT_EQ(memory_get_imask_bit7_clear_count(), clears + 1);
}

TEST_F(Bus, IsolatedCacheStoresGoToTheCache) {
  psx_write_word(0xFFFE0130, 0x80);
  cpu.cop0[PSX_COP0_SR] = 0x10000;
  psx_write_word(0x80000404, 0x12345678);
  EXPECT_EQ(psx_read_word(0x1F800004), 0x12345678u) << "scratchpad at addr & 0x3FF";
  cpu.cop0[PSX_COP0_SR] = 0;
  EXPECT_EQ(psx_read_word(0x80000404), 0u) << "RAM untouched";
  cpu.cop0[PSX_COP0_SR] = 0x10000;
  g_dma_exec_depth = 1;
  psx_write_word(0x80000404, 0x9ABCDEF0);
  g_dma_exec_depth = 0;
  cpu.cop0[PSX_COP0_SR] = 0;
  EXPECT_EQ(psx_read_word(0x80000404), 0x9ABCDEF0u) << "DMA stores are not isolated";
}

TEST_F(Bus, DeviceAccessCatchesTheDevicesUpFirst) {
  g_psx_cyc_batch = 40;
  psx_cycle_count = 100;
  psx_read_word(0x1F801814);
  EXPECT_EQ(psx_cycle_count, 140u);
  EXPECT_EQ(psx_devices_synced_cycle(), 140u);
  EXPECT_EQ(g_psx_cyc_batch, 0u);
}

TEST_F(Bus, GpuPortsCarryTheirSourceAddress) {
  psx_write_word(0x1F801810, 0xE1000000);
  psx_write_word(0x1F801814, 0x08000001);
  psx_write_half(0x1F801814, 1);  // wrong width: open
  ASSERT_EQ(g_gpu_calls.gp0.size(), 1u);
  EXPECT_EQ(g_gpu_calls.gp0[0].source, 0x1F801810u);
  EXPECT_EQ(g_gpu_calls.gp1.size(), 1u);
  EXPECT_EQ(psx_read_word(0x1F801814), 0x1C000000u);
}

TEST_F(Bus, RetailShellSendLoopReportsThePacketAddress) {
  debug_cpu_ptr = &cpu;
  psx_bios_image.crc32 = PSX_BIOS_CRC_SCPH1001;
  psx_write_word(0x80050B1C, memory_get_bios_ptr()[0x38B1C] | (memory_get_bios_ptr()[0x38B1D] << 8) |
                                 (memory_get_bios_ptr()[0x38B1E] << 16) |
                                 (static_cast<uint32_t>(memory_get_bios_ptr()[0x38B1F]) << 24));
  cpu.gpr[4] = 0x80012344;
  g_debug_last_store_pc = 0x80050B1C;
  psx_write_word(0x1F801810, 0x01000000);
  psx_bios_image.crc32 = 0;  // another BIOS: the port address
  psx_write_word(0x1F801810, 0x01000000);
  debug_cpu_ptr = nullptr;
  ASSERT_EQ(g_gpu_calls.gp0.size(), 2u);
  EXPECT_EQ(g_gpu_calls.gp0[0].source, 0x00012340u);
  EXPECT_EQ(g_gpu_calls.gp0[1].source, 0x1F801810u);
}

// Stores to RAM word 0 from code known to clobber it are dropped after the
// game has started, but only while the image or game they belong to runs.
TEST_F(Bus, TitleWriteGuardsApplyOnlyToTheirOwnImageOrGame) {
  struct Case {
    uint32_t pc;
    uint32_t bios_crc;
    const char *serial;
    bool started;
    bool dropped;
  };
  const Case kCases[] = {
      {0xBFC04E90, PSX_BIOS_CRC_SCPH1001, nullptr, true, true},
      {0xBFC04E90, PSX_BIOS_CRC_SCPH1001, nullptr, false, false},
      {0xBFC04E90, 0, nullptr, true, false},            // our built-in BIOS
      {0xBFC0D634, 0xFF3EEB8C, nullptr, true, false},   // another retail image
      {0x80012434, 0, "ZKVQ_627.19", true, true},
      {0x800125AC, 0, "ZKVQ_627.19", true, true},
      {0x80012434, 0, "SLUS_000.01", true, false},      // another game
      {0x80012434, 0, nullptr, true, false},
      {0x80012438, 0, "ZKVQ_627.19", true, false},
  };
  for (const Case &c : kCases) {
    psx_write_word(0x80000000, 0x11111111);
    psx_bios_image.crc32 = c.bios_crc;
    memory_set_game_serial(c.serial);
    fntrace_restore_game_started(c.started);
    g_debug_last_store_pc = c.pc;
    psx_write_word(0x80000000, 0x22222222);
    EXPECT_EQ(psx_read_word(0x80000000), c.dropped ? 0x11111111u : 0x22222222u)
        << std::hex << c.pc << " crc " << c.bios_crc << " serial " << (c.serial ? c.serial : "-");
    fntrace_restore_game_started(0);
    psx_write_word(0x80000000, 0);
  }
}

TEST_F(Bus, ResidentRetailCodeGuardNeedsItsCodeInRam) {
  psx_bios_image.crc32 = PSX_BIOS_CRC_SCPH1001;
  fntrace_restore_game_started(1);
  g_debug_last_store_pc = 0x80056EB4;
  psx_write_word(0x80000000, 0x33333333);
  EXPECT_EQ(psx_read_word(0x80000000), 0x33333333u) << "the ROM code is not resident";
  fntrace_restore_game_started(0);
  uint32_t rom_word = 0x3EEB4 + 0x1000;  // word i of the test image holds i * 4 + 0x1000
  g_debug_last_store_pc = 0;
  psx_write_word(0x80056EB4, rom_word);
  fntrace_restore_game_started(1);
  g_debug_last_store_pc = 0x80056EB4;
  psx_write_word(0x80000000, 0x44444444);
  EXPECT_EQ(psx_read_word(0x80000000), 0x33333333u);
}

TEST_F(Bus, PeekIsSideEffectFree) {
  psx_write_word(0x801FFFFC, 0x5555AAAA);
  struct Case {
    uint32_t addr;
    int ok;
    uint32_t value;
  };
  const Case kCases[] = {{0x801FFFFC, 1, 0x5555AAAA}, {0x801FFFFD, 0, 0}, {0x1F801070, 0, 0},
                         {0x1F8003FC, 1, 0},          {0xBFC00004, 1, 0x1004}, {0xFFFE0130, 0, 0},
                         {0x1F000000, 0, 0}};
  for (const Case &c : kCases) {
    uint32_t v = 0;
    EXPECT_EQ(psx_peek_word(c.addr, &v), c.ok) << std::hex << c.addr;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << std::hex << c.addr;
    }
  }
  EXPECT_EQ(g_io_openbus_reads, 0u);
}

TEST_F(Bus, HostWritesInvalidateLikeDmaAndCountAsStores) {
  uint64_t before = g_guest_store_count;
  psx_host_write_half(0x80001000, 0xBEEF);
  EXPECT_EQ(g_host_store_depth, 0);
  EXPECT_EQ(psx_read_half(0x80001000), 0xBEEFu);
  EXPECT_EQ(g_guest_store_count, before + 1);
  EXPECT_EQ(dirty_ram_get_bitmap_word(0) & 2u, 2u) << "kernel page 1 marked dirty";
}

using BiosFile = Machine;

// A refused file says why in one sentence and leaves the loaded BIOS and
// RAM as they were.
TEST_F(BiosFile, RefusedFilesSayWhyAndChangeNothing) {
  struct Case {
    const char *what;
    const char *name;  // nullptr: no file at all
    size_t bytes;
    const char *message;
  };
  const Case kCases[] = {
      {"missing", nullptr, 0, "cannot open BIOS file: runtime_test_no_such_bios\\.bin"},
      {"short", "short", 1000, "BIOS file .*runtime_test_short_[0-9]+\\.bin is 1000 bytes \\(expected 524288\\)"},
      {"long", "long", 524289, "BIOS file .*runtime_test_long_[0-9]+\\.bin is 524289 bytes \\(expected 524288\\)"},
      {"empty", "empty", 0, "BIOS file .*runtime_test_empty_[0-9]+\\.bin is 0 bytes \\(expected 524288\\)"},
  };
  psx_write_word(0x80000100, 0x12345678);
  const uint32_t checksum = memory_get_bios_checksum();
  for (const Case &c : kCases) {
    const std::string path = c.name ? write_bios_file(c.name, c.bytes) : "runtime_test_no_such_bios.bin";
    EXPECT_EQ(memory_init(path.c_str()), 0) << c.what;
    EXPECT_THAT(memory_init_error(), ::testing::MatchesRegex(c.message)) << c.what;
    EXPECT_EQ(psx_read_word(0x80000100), 0x12345678u) << c.what;
    EXPECT_EQ(memory_get_bios_checksum(), checksum) << c.what;
  }
}

TEST_F(BiosFile, ChecksumIsTheWordSum) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < PSX_BIOS_ROM_BYTES; i += 4) sum += i + 0x1000;
  EXPECT_EQ(memory_get_bios_checksum(), sum);
}

TEST_F(Bus, GateReaderReadsLittleEndianWithTheAddressWrappedToRam) {
  for (uint32_t i = 0; i < 4; ++i) {
    psx_write_byte(0x80000000u + i, 0x10 + i);
    psx_write_byte(0x801FFFFCu + i, 0x1C + i);
  }
  struct Case {
    uint32_t address, size, value;
  };
  const Case kCases[] = {
      {0, 1, 0x10},          {2, 2, 0x1312},       {0, 4, 0x13121110},
      {0x80000000, 4, 0x13121110},  // wrapped by RAM size
      {0x1FFFFE, 4, 0x11101F1E},    // runs over the end into the start
      {0, 0, 0},
  };
  for (const auto &c : kCases)
    EXPECT_EQ(gcs_gate_read_ram(c.address, c.size), c.value) << c.address << "/" << c.size;
}

// The plain RAM store (the callbacks' fast path) against the hooked store it
// stands in for, on the same seeded random stores: a no-op pending-cycle
// flush sends every store down the hooked path without changing what it
// does. RAM, the store counters, the last-store record, the code-tracking
// bitmaps and the watched-word ring must come out the same.
struct StoreRun {
  std::vector<uint32_t> words;  // the RAM word each store touched, just after it
  std::vector<uint8_t> ram;
  std::vector<uint8_t> dirty;
  uint64_t stores;
  uint32_t last_addr, last_val;
  uint64_t watched;
  uint32_t watched_last;
};

void no_pending_cycles() {}

StoreRun run_random_stores(const std::string &bios, bool hooked, uint32_t seed) {
  EXPECT_EQ(memory_init(bios.c_str()), 1);
  memory_reset_counters_for_tests();
  fntrace_restore_game_started(1);
  memory_set_game_serial(seed & 1 ? "ZKVQ_627.19" : nullptr);
  g_psx_track_last_store = 1;
  g_guest_last_store_addr = 0xFFFFFFFFu;
  g_guest_last_store_val = 0;
  g_d44_seq = 0;
  // The retail BIOS's low-RAM guard applies: its image is active and the
  // store pc 0xF00 still holds its code (ROM word 0x10A00 of the test image).
  psx_bios_image.crc32 = PSX_BIOS_CRC_SCPH1001;
  psx_host_write_word(0x80000F00u, 0x10A00u + 0x1000u);
  dirty_ram_mark_executable_range(0x10000, 0x4000);
  dirty_ram_mark_executable_range(0x79000, 0x2000);
  g_overlay_flush_pending_cycles = hooked ? no_pending_cycles : nullptr;

  StoreRun run;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> word;
  const uint32_t kSegments[3] = {0x00000000u, 0x80000000u, 0xA0000000u};
  // Guarded low words, the watched word, executed pages, the top of 2 MiB.
  const uint32_t kOffsets[6] = {0x0, 0x8, 0x79D44, 0x10100, 0x79F00, 0x1FFFFC};
  // An ordinary pc, the memory-card guard's, the game's guard, the BIOS's.
  const uint32_t kPcs[4] = {0x80010000u, 0x1CE4u, 0x80012434u, 0xF00u};
  for (int i = 0; i < 20000; ++i) {
    const uint32_t r = word(rng);
    const int width = 1 << (r % 3);
    // One store in eight at a chosen offset, the others anywhere in 8 MiB
    // (the mirrors of 2 MiB of RAM).
    uint32_t off = (r >> 2) % 8 == 0 ? kOffsets[(r >> 5) % 6] : word(rng) % 0x800000u;
    off &= ~static_cast<uint32_t>(width - 1);
    const uint32_t addr = kSegments[(r >> 8) % 3] | off;
    g_debug_last_store_pc = kPcs[(r >> 10) % 4];
    const uint32_t value = word(rng);
    if (width == 4) psx_write_word(addr, value);
    else if (width == 2) psx_write_half(addr, value);
    else psx_write_byte(addr, value);
    uint32_t now;
    std::memcpy(&now, memory_get_ram_ptr() + (off & (memory_get_ram_bytes() - 1) & ~3u), 4);
    run.words.push_back(now);
  }
  g_overlay_flush_pending_cycles = nullptr;
  g_psx_track_last_store = 0;
  psx_bios_image.crc32 = 0;

  run.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + memory_get_ram_bytes());
  run.dirty.resize(dirty_ram_snapshot_bytes());
  dirty_ram_snapshot_write(run.dirty.data(), run.dirty.size());
  run.stores = g_guest_store_count;
  run.last_addr = g_guest_last_store_addr;
  run.last_val = g_guest_last_store_val;
  run.watched = g_d44_seq;
  run.watched_last = g_d44_seq ? g_d44_ring[(g_d44_seq - 1) & 31].new_value : 0;
  return run;
}

TEST_F(Bus, PlainRamStoresMatchTheHookedStoreOnSeededRandomStores) {
  const std::string bios = write_bios_file("bios", PSX_BIOS_ROM_BYTES);
  for (uint32_t seed : {0x5EEDu, 0x5EEEu}) {
    const StoreRun plain = run_random_stores(bios, false, seed);
    const StoreRun hooked = run_random_stores(bios, true, seed);
    const auto split = std::mismatch(plain.words.begin(), plain.words.end(), hooked.words.begin());
    EXPECT_TRUE(split.first == plain.words.end())
        << "store " << (split.first - plain.words.begin()) << ", seed " << seed;
    EXPECT_TRUE(plain.ram == hooked.ram) << "RAM, seed " << seed;
    EXPECT_TRUE(plain.dirty == hooked.dirty) << "code-tracking bitmaps, seed " << seed;
    EXPECT_EQ(plain.stores, hooked.stores) << seed;
    EXPECT_EQ(plain.last_addr, hooked.last_addr) << seed;
    EXPECT_EQ(plain.last_val, hooked.last_val) << seed;
    EXPECT_EQ(plain.watched, hooked.watched) << seed;
    EXPECT_EQ(plain.watched_last, hooked.watched_last) << seed;
    EXPECT_GT(plain.watched, 0u) << "the watched word was stored to";
  }
}

}  // namespace
