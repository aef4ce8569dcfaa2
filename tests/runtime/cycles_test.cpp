// Cycle accounting: the processor record, the inline charge/step/load
// routines, the device scheduler, the cycle scale and its windows.
#include <cstddef>
#include <cstring>

#include "devices/cdrom/cdrom.h"
#include "devices/device_session.h"
#include "input/sio/sio.h"
#include "input/sio/sio_diag.h"
#include "tests/support/temp_files.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

TEST(CpuStateLayout, FieldOffsetsArePinned) {
  struct Case {
    const char *field;
    size_t offset, expected;
  };
  const Case kOffsets[] = {
      {"gpr", offsetof(CPUState, gpr), 0},
      {"pc", offsetof(CPUState, pc), 128},
      {"hi", offsetof(CPUState, hi), 132},
      {"lo", offsetof(CPUState, lo), 136},
      {"cop0", offsetof(CPUState, cop0), 140},
      {"cop2_data", offsetof(CPUState, cop2_data), 268},
      {"cop2_ctrl", offsetof(CPUState, cop2_ctrl), 396},
      {"read_word", offsetof(CPUState, read_word), 528},
      {"write_word", offsetof(CPUState, write_word), 536},
      {"read_half", offsetof(CPUState, read_half), 544},
      {"write_half", offsetof(CPUState, write_half), 552},
      {"read_byte", offsetof(CPUState, read_byte), 560},
      {"write_byte", offsetof(CPUState, write_byte), 568},
      {"hilo_ready_cycle", offsetof(CPUState, hilo_ready_cycle), 576},
      {"gte_ready_cycle", offsetof(CPUState, gte_ready_cycle), 584},
      {"load_latency", offsetof(CPUState, load_latency), 592},
      {"latency_index", offsetof(CPUState, latency_index), 625},
      {"last_load_reg", offsetof(CPUState, last_load_reg), 626},
      {"pending_load_reg", offsetof(CPUState, pending_load_reg), 627},
      {"pending_load_latency", offsetof(CPUState, pending_load_latency), 628},
      {"sizeof", sizeof(CPUState), 632},
  };
  for (const Case &c : kOffsets) EXPECT_EQ(c.offset, c.expected) << c.field;
}

using Charge = Machine;

// Charges outside translated code (no deferred block ends) open a batch that
// never reaches past the deadline.
TEST_F(Charge, BatchOutsideTranslatedCodeRespectsLimitAndDeadline) {
  struct Case {
    uint64_t to_deadline;  // 0: the clock sits on the deadline
    std::vector<uint32_t> charges;
    uint32_t batch, limit;
    uint64_t clock;
  };
  const Case kCases[] = {
      {100, {40}, 40, 64, 0},
      {100, {40, 40}, 0, 0, 80},
      {10, {10}, 0, 0, 10},
      {10, {4}, 4, 10, 0},
      {0, {3}, 0, 0, 3},
  };
  for (const Case &c : kCases) {
    SetUp();
    psx_next_service_cycle = psx_cycle_count + c.to_deadline;
    for (uint32_t n : c.charges) psx_cyc_charge(n);
    EXPECT_EQ(g_psx_cyc_batch, c.batch) << c.to_deadline;
    EXPECT_EQ(g_psx_cyc_batch_limit, c.limit) << c.to_deadline;
    EXPECT_EQ(psx_cycle_count, c.clock) << c.to_deadline;
    if (c.clock >= c.to_deadline) {
      EXPECT_GT(psx_next_service_cycle, psx_cycle_count) << "serviced";
    }
  }
}

TEST_F(Charge, InsideTranslatedCodeTheBatchGrowsUntilTheBlockEnd) {
  psx_next_service_cycle = 50;
  g_psx_cyc_bb_defer = 1;
  for (int i = 0; i < 200; ++i) psx_cyc_charge(1);
  EXPECT_EQ(g_psx_cyc_batch, 200u);
  EXPECT_EQ(psx_cycle_count, 0u);
  EXPECT_EQ(psx_get_cycle_count(), 200u);
  psx_cyc_bb_defer_end();  // outermost exit flushes and services the passed deadline
  EXPECT_EQ(g_psx_cyc_bb_defer, 0);
  EXPECT_EQ(g_psx_cyc_batch, 0u);
  EXPECT_EQ(psx_cycle_count, 200u);
  EXPECT_EQ(psx_devices_synced_cycle(), 200u);
  EXPECT_GT(psx_next_service_cycle, 200u);
}

TEST_F(Charge, NestedExitDoesNotFlush) {
  g_psx_cyc_bb_defer = 2;
  psx_cyc_charge(9);
  psx_cyc_bb_defer_end();
  EXPECT_EQ(g_psx_cyc_batch, 9u);
  psx_cyc_bb_defer_end();
  EXPECT_EQ(g_psx_cyc_batch, 0u);
  EXPECT_EQ(psx_cycle_count, 9u);
}

TEST_F(Charge, LocalAccumulatorOverflowsIntoTheClock) {
  uint32_t acc = 0x0FFFFFFF;
  g_psx_cyc_local_acc = &acc;
  psx_next_service_cycle = ~0ull;
  psx_cyc_charge(1);
  EXPECT_EQ(acc, 1u);
  EXPECT_EQ(psx_cycle_count, 0x0FFFFFFFu);
  EXPECT_EQ(g_psx_cyc_local_acc, &acc);
  psx_cyc_batch_flush();
  EXPECT_EQ(acc, 0u);
  EXPECT_EQ(psx_cycle_count, 0x10000000u);
  g_psx_cyc_local_acc = nullptr;
}

TEST_F(Charge, ReplayWithoutCycleReplayChargesNothing) {
  g_ls_replay_active = 1;
  psx_cyc_charge(30);
  psx_advance_cycles(30);
  EXPECT_EQ(psx_get_cycle_count(), 0u);
  EXPECT_EQ(psx_cycle_replay_begin(1000), 1);
  psx_cyc_charge(30);
  EXPECT_EQ(psx_cycle_replay_end(), 1030u);
  EXPECT_EQ(psx_cycle_count, 0u);
  g_ls_replay_active = 0;
  EXPECT_EQ(psx_cycle_replay_begin(5), 0);
}

using LoadLatency = Machine;

TEST_F(LoadLatency, LoadShadowCreditsFollowingInstructions) {
  g_psx_cyc_bb_defer = 1;
  psx_cyc_load_word(&cpu, 0x80000100, 5, 1u << 29);
  EXPECT_EQ(g_psx_cyc_batch, 1u + 7u);
  EXPECT_EQ(cpu.pending_load_reg, 5);
  psx_cyc_step(&cpu, 0);  // the delay slot pays its own issue cycle
  EXPECT_EQ(cpu.latency_index, 5);
  EXPECT_EQ(cpu.load_latency[5], 5);
  EXPECT_EQ(g_psx_cyc_batch, 9u);
  for (int i = 0; i < 4; ++i) psx_cyc_step(&cpu, 1u << 2);
  EXPECT_EQ(g_psx_cyc_batch, 9u) << "four instructions in the shadow";
  psx_cyc_step(&cpu, 1u << 5);  // touches r5: uses the last credit and clears it
  EXPECT_EQ(g_psx_cyc_batch, 9u);
  EXPECT_EQ(cpu.load_latency[5], 0);
  psx_cyc_step(&cpu, 0);
  EXPECT_EQ(g_psx_cyc_batch, 10u);
}

TEST_F(LoadLatency, TouchingTheLoadedRegisterEndsTheCredit) {
  g_psx_cyc_bb_defer = 1;
  psx_cyc_load_word(&cpu, 0x80000100, 5, 0);
  psx_cyc_step(&cpu, 0);
  psx_cyc_step(&cpu, 1u << 5);
  EXPECT_EQ(cpu.load_latency[5], 0);
  uint32_t before = g_psx_cyc_batch;
  psx_cyc_step(&cpu, 0);
  EXPECT_EQ(g_psx_cyc_batch, before + 1);
}

TEST_F(LoadLatency, BackToBackLoadsChargeFiveAfterTheFirst) {
  g_psx_cyc_bb_defer = 1;
  psx_cyc_load_word(&cpu, 0x80000100, 5, 0);
  EXPECT_EQ(g_psx_cyc_batch, 8u);
  psx_cyc_load_half(&cpu, 0x80000104, 6, 0);
  EXPECT_EQ(g_psx_cyc_batch, 8u + 1u + 5u);
  EXPECT_EQ(cpu.load_latency[5], 0) << "the first load's credit is dropped";
  psx_cyc_load_word(&cpu, 0x80000108, 6, 0);  // same target as the pending load
  EXPECT_EQ(g_psx_cyc_batch, 14u + 1u + 5u);
  EXPECT_EQ(cpu.pending_load_reg, 6);
}

TEST_F(LoadLatency, LoadDelayOffChangesNothing) {
  set_env("PSX_LOAD_DELAY", "0");
  psx_write_word(0x80000100, 0xCAFEBABE);
  CPUState before = cpu;
  EXPECT_EQ(psx_cyc_load_word(&cpu, 0x80000100, 5, 1u << 29), 0xCAFEBABEu);
  EXPECT_EQ(psx_cyc_load_half(&cpu, 0xA0000102, 5, 1u << 29), 0xCAFEu);
  EXPECT_EQ(std::memcmp(&before, &cpu, sizeof cpu), 0);
  EXPECT_EQ(psx_get_cycle_count(), 0u);
}

TEST_F(LoadLatency, UnalignedWordLoadsAndStoresMerge) {
  struct Case {
    uint32_t addr;
    uint32_t lwl, lwr;     // old register 0xAABBCCDD, memory word 0x11223344
    uint32_t swl, swr;     // register 0x55667788 into memory word 0x11223344
  };
  const Case kCases[] = {
      {0x80000200, 0x44BBCCDD, 0x11223344, 0x11223355, 0x55667788},
      {0x80000201, 0x3344CCDD, 0xAA112233, 0x11225566, 0x66778844},
      {0x80000202, 0x223344DD, 0xAABB1122, 0x11556677, 0x77883344},
      {0x80000203, 0x11223344, 0xAABBCC11, 0x55667788, 0x88223344},
  };
  for (const Case &c : kCases) {
    psx_write_word(0x80000200, 0x11223344);
    EXPECT_EQ(psx_lwl(&cpu, c.addr, 0xAABBCCDD, 4, 0), c.lwl) << std::hex << c.addr;
    EXPECT_EQ(psx_lwr(&cpu, c.addr, 0xAABBCCDD, 4, 0), c.lwr) << std::hex << c.addr;
    psx_swl(&cpu, c.addr, 0x55667788);
    EXPECT_EQ(psx_read_word(0x80000200), c.swl) << std::hex << c.addr;
    psx_write_word(0x80000200, 0x11223344);
    psx_swr(&cpu, c.addr, 0x55667788);
    EXPECT_EQ(psx_read_word(0x80000200), c.swr) << std::hex << c.addr;
  }
}

using Scheduler = Machine;

TEST_F(Scheduler, StepsEndExactlyOnTheVerticalBlank) {
  interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - 10000);
  psx_devices_recompute_deadline();
  EXPECT_EQ(psx_next_service_cycle, 10000u > PSX_DEVICE_STEP_CAP ? PSX_DEVICE_STEP_CAP : 10000u);
  psx_advance_cycles(25000);
  ASSERT_EQ(g_gpu_calls.vblank_cycles.size(), 1u);
  EXPECT_EQ(g_gpu_calls.vblank_cycles[0], 10000u) << "delivered on its own cycle";
  EXPECT_EQ(i_stat & 1, 1u);
  EXPECT_EQ(interrupts_get_cycles_since_vblank(), 15000u);
  EXPECT_EQ(psx_devices_synced_cycle(), 25000u);
  EXPECT_LE(psx_next_service_cycle - psx_cycle_count, PSX_DEVICE_STEP_CAP);
}

TEST_F(Scheduler, TwoFrameLengthsDeliverTwoVerticalBlanks) {
  psx_advance_cycles(g_psx_vblank_cycles * 2);
  ASSERT_EQ(g_gpu_calls.vblank_cycles.size(), 2u);
  EXPECT_EQ(g_gpu_calls.vblank_cycles[1], 2ull * g_psx_vblank_cycles);
}

TEST_F(Scheduler, ChargeDuringServiceOnlyAddsToTheClock) {
  psx_in_device_service = 1;
  psx_next_service_cycle = 1;
  psx_advance_cycles(5000);
  psx_cyc_charge(7);
  EXPECT_EQ(psx_cycle_count, 5007u);
  EXPECT_EQ(psx_devices_synced_cycle(), 0u);
  psx_in_device_service = 0;
  psx_devices_service_to_now();
  EXPECT_EQ(psx_devices_synced_cycle(), 5007u);
}

TEST_F(Scheduler, AdvanceDiagnosticsCountServicesOnlyWhileOn) {
  g_psx_cycle_advance_diag = PsxCycleAdvanceDiag{};
  psx_advance_cycles(20000);  // off: nothing counted
  EXPECT_EQ(g_psx_cycle_advance_diag.services, 0u);
  g_plp_cycle_diag = 1;
  psx_next_service_cycle = psx_cycle_count + 100;
  psx_advance_cycles(300);
  psx_next_service_cycle = psx_cycle_count + 100;
  psx_advance_cycles(100);
  psx_devices_service_to_now();  // nothing left to move: a service, no advance
  g_plp_cycle_diag = 0;
  EXPECT_EQ(g_psx_cycle_advance_diag.calls, 2u);
  EXPECT_EQ(g_psx_cycle_advance_diag.sum, 400u);
  EXPECT_EQ(g_psx_cycle_advance_diag.max_chunk, 300u);
  EXPECT_EQ(g_psx_cycle_advance_diag.services, 3u);
}

TEST_F(Scheduler, MmioSyncWhenSyncedOnlyRecomputesTheDeadline) {
  psx_next_service_cycle = 0;
  psx_devices_mmio_sync();
  EXPECT_EQ(psx_cycle_count, 0u);
  EXPECT_EQ(psx_next_service_cycle, PSX_DEVICE_STEP_CAP);
  g_psx_cyc_batch = 30;  // pending cycles are folded first
  psx_devices_mmio_sync();
  EXPECT_EQ(psx_cycle_count, 30u);
  EXPECT_EQ(psx_devices_synced_cycle(), 30u);
}

TEST_F(Scheduler, ResyncAfterRestoreServicesOnTheFirstCharge) {
  psx_cycle_count = 123456;
  cpu.load_latency[3] = 4;
  cpu.pending_load_reg = 7;
  psx_cycles_resync_after_restore(&cpu);
  EXPECT_EQ(psx_next_service_cycle, 0u);
  EXPECT_EQ(cpu.pending_load_reg, PSX_NO_REG);
  EXPECT_EQ(cpu.load_latency[3], 0);
  EXPECT_EQ(cpu.hilo_ready_cycle, 123456u);
  psx_cyc_charge(1);
  EXPECT_GT(psx_next_service_cycle, psx_cycle_count);
}

TEST_F(Scheduler, ConservativeSteppingDeliversEventsOnTheirCycle) {
  g_event_step_conservative = 1;
  interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - 3);
  psx_advance_cycles(10);
  g_event_step_conservative = 0;
  ASSERT_EQ(g_gpu_calls.vblank_cycles.size(), 1u);
  EXPECT_EQ(g_gpu_calls.vblank_cycles[0], 3u);
  EXPECT_EQ(psx_next_service_cycle, 0u);
  EXPECT_EQ(psx_devices_synced_cycle(), 10u);
}

TEST_F(Scheduler, SampleHookSeesEveryPeriod) {
  static std::vector<uint32_t> periods;
  periods.clear();
  psx_cycle_sample_period = 1000;
  psx_cycle_sample_hook = [](uint64_t, uint32_t k, uint64_t) { periods.push_back(k); };
  psx_next_service_cycle = 0;
  psx_advance_cycles(1);       // a service arms the first sample at 1 + 1000
  psx_advance_cycles(3500);    // passes 1001, 2001, 3001
  psx_cycle_sample_period = 0;
  psx_cycle_sample_hook = nullptr;
  uint32_t total = 0;
  for (uint32_t k : periods) total += k;
  EXPECT_EQ(total, 3u);
}

// What a run of the scheduler leaves observable, step by step.
struct SchedulerTrace {
  std::vector<uint64_t> rows;  // per operation: the kRowFields below
  std::vector<uint64_t> vblanks, pumps;
  uint64_t serial_advances = 0;  // the serial port's advance count over the run
  std::vector<uint8_t> drive;    // the CD-ROM's snapshot section at the end
};

// Per operation: clock, deadline, synced cycle, I_STAT, counter 0, the
// interrupt module's vertical-blank count and serial progress note (its
// hash), which of the sample event's counters moved, and the CD-ROM's pace,
// countdown, second response and answer.
constexpr size_t kRowFields = 11;

std::vector<uint64_t> *g_pump_cycles = nullptr;

extern "C" uint64_t g_spu_sample_mode_rejects, g_spu_sample_pump_null_rejects, g_spu_sample_ctrl_rejects,
    g_spu_sample_enabled_queries, g_spu_sample_enabled_services;

// The sample event's counters, which run on across machine resets.
uint64_t sample_counts(int which) {
  const uint64_t *const kCounters[] = {&g_spu_sample_deadline_queries, &g_spu_sample_service_checks,
                                       &g_spu_sample_mode_rejects,     &g_spu_sample_pump_null_rejects,
                                       &g_spu_sample_ctrl_rejects,     &g_spu_sample_enabled_queries,
                                       &g_spu_sample_enabled_services};
  return *kCounters[which];
}
constexpr int kSampleCounters = 7;

// A data disc of 64 sectors for the drive's mix (Mode 2 headers, zero data).
const std::string &drive_image() {
  static const std::string path = [] {
    constexpr size_t kSector = 2352;
    std::vector<uint8_t> img(64 * kSector, 0);
    const auto bcd = [](uint32_t v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); };
    for (uint32_t lba = 0; lba < 64; ++lba) {
      uint8_t *s = &img[lba * kSector];
      std::memset(s + 1, 0xFF, 10);
      const uint32_t a = lba + 150;
      s[12] = bcd(a / 4500), s[13] = bcd(a / 75 % 60), s[14] = bcd(a % 75), s[15] = 2;
    }
    return qv::test::write_process_file("scheduler_drive", ".bin", img);
  }();
  return path;
}

enum class Mix {
  kEvents,    // the counters and the sample event always timed
  kQuieting,  // + the counters going quiet and armed again, the serial port timing bytes and /ACKs
  kDrive,     // + a drive with a disc reading, seeking and answering, the sample event's pump and switch coming and going
};

// One CD-ROM command with its parameters (index 0 selected).
void drive_command(uint8_t cmd, std::initializer_list<uint8_t> params = {}) {
  psx_write_byte(0x1F801800u, 0);
  for (uint8_t p : params) psx_write_byte(0x1F801802u, p);
  psx_write_byte(0x1F801801u, cmd);
}

void drive_op(uint32_t r) {
  switch (r % 8) {
    case 0: drive_command(0x0A); break;  // Init: a second response later
    case 1:                               // Setloc to one of LBAs 10 to 17, ReadN
      drive_command(0x02, {0x00, 0x02, static_cast<uint8_t>(0x10 + r / 8 % 8)});
      drive_command(0x06);
      break;
    case 2: drive_command(0x09); break;  // Pause
    case 3: drive_command(0x01); break;  // GetStat
    default:  // the guest takes the flagged interrupt: its response, then the acknowledge
      psx_write_byte(0x1F801800u, 0);
      while (psx_read_byte(0x1F801800u) & 0x20) psx_read_byte(0x1F801801u);
      psx_write_byte(0x1F801800u, 1);
      psx_write_byte(0x1F801803u, 0x1F);
      psx_write_byte(0x1F801800u, 0);
      break;
  }
}

void pump_records() { g_pump_cycles->push_back(psx_get_cycle_count()); }

// A seeded mix of what the guest and the run loop do to the scheduler: large
// and small charges, register accesses (which sync first), root-counter
// writes and interrupt acknowledges, with the SPU sample event on (in the
// drive's mix only while a pump is registered). The other mixes change the
// devices' busy, pace and quiet words under way.
SchedulerTrace run_scheduler_mix(uint32_t seed, Mix mix) {
  SchedulerTrace t;
  const uint64_t serial_advances = sio_get_advance_called();
  uint64_t samples_from[kSampleCounters];
  for (int i = 0; i < kSampleCounters; ++i) samples_from[i] = sample_counts(i);
  g_pump_cycles = &t.pumps;
  const bool drive = mix == Mix::kDrive;
  sio_init();  // the port outlives the machine's reset, a transfer under way too
  cdrom_init(drive ? drive_image().c_str() : nullptr);
  psx_set_midframe_audio_pump(drive ? nullptr : pump_records);
  psx_write_half(0x1F801DAAu, 0);     // the SPU outlives the machine's reset
  psx_write_half(0x1F801DAAu, 0x40);  // SPU interrupt enable: sample events on while a pump is there
  psx_write_word(0x1F801108u, 700);   // counter 0: target 700, interrupt on it, repeated
  psx_write_word(0x1F801104u, drive ? 0 : (1u << 3) | (1u << 4) | (1u << 6));
  interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - 5000);
  psx_write_word(0x1F801070u, 0);
  uint32_t x = seed;
  const auto next = [&x] { return x = x * 1664525u + 1013904223u; };
  // Counter 0's modes: interrupt on target repeated, none, on the wrap once.
  const uint32_t kModes[] = {(1u << 3) | (1u << 4) | (1u << 6), 0, 1u << 5};
  const uint32_t kinds = mix == Mix::kEvents ? 5 : mix == Mix::kQuieting ? 7 : 12;
  for (int op = 0; op < 3000; ++op) {
    const uint32_t r = next();
    switch (r % kinds) {
      case 0: psx_advance_cycles(1 + (next() >> 8) % 40000); break;
      case 1: psx_advance_cycles(1 + (next() >> 8) % 50); break;
      case 2: g_psx_cyc_batch += (next() >> 8) % 64; psx_devices_mmio_sync(); break;
      case 3: psx_write_word(0x1F801108u, 1 + (next() >> 8) % 3000); break;
      case 5: psx_write_word(0x1F801104u, kModes[(next() >> 8) % (drive ? 2 : 3) + (drive ? 1 : 0)]); break;
      case 6:  // select with TX and the /ACK interrupt on, then a byte on the wire
        psx_write_half(0x1F80104Au, 0x1003u);
        psx_write_byte(0x1F801040u, (next() >> 8) & 1 ? 0x01 : 0x81);
        break;
      case 7:
        if ((next() >> 8) % 4) {
          psx_set_midframe_audio_pump((next() >> 8) % 3 == 0 ? pump_records : nullptr);
        } else {  // the sample event switched off or on, read again at its next query
          setenv("PSX_SPU_SAMPLE_EVENTS", (next() >> 8) & 1 ? "0" : "1", 1);
          psx_runtime_switches_reset();
        }
        break;
      case 8:
      case 9:
      case 10:
      case 11: drive_op(next() >> 8); break;
      default: psx_write_word(0x1F801070u, ~(next() >> 8)); break;
    }
    t.rows.insert(t.rows.end(), {psx_cycle_count, psx_next_service_cycle, psx_devices_synced_cycle(), i_stat,
                                 psx_read_word(0x1F801100u), interrupts_cosim_hash(0)});
    // The forms ask the sample event a different number of times (a fold
    // that services finds the devices synced), but for the same reasons.
    uint64_t moved = 0;
    for (int i = 0; i < kSampleCounters; ++i) {
      moved |= uint64_t{sample_counts(i) != samples_from[i]} << i;
      samples_from[i] = sample_counts(i);
    }
    t.rows.push_back(moved);
    t.rows.insert(t.rows.end(), {g_cdrom_paced->pace, static_cast<uint64_t>(g_cdrom_paced->read_delay),
                                 g_cdrom_paced->pending.due, cdrom_cycles_to_irq(0xFFFFFFFFu)});
  }
  t.vblanks = g_gpu_calls.vblank_cycles;
  t.serial_advances = sio_get_advance_called() - serial_advances;
  t.drive.resize(cdrom_snapshot_bytes());
  cdrom_snapshot_write(t.drive.data());
  psx_set_midframe_audio_pump(nullptr);
  psx_write_half(0x1F801DAAu, 0);
  psx_write_word(0x1F801104u, 0);
  cdrom_init(nullptr);
  unsetenv("PSX_SPU_SAMPLE_EVENTS");
  psx_runtime_switches_reset();
  return t;
}

// The fast form of the queries and steps against the plain one: the same
// clock, deadline, synced cycle, interrupts, counter, interrupt module and
// drive after every operation, and the same vertical blanks and sample
// pumps.
TEST_F(Scheduler, FastFormStepsAsTheReference) {
  for (const Mix mix : {Mix::kEvents, Mix::kQuieting, Mix::kDrive}) {
    for (uint32_t seed : {1u, 77u, 20240601u}) {
      SchedulerTrace trace[2];
      for (int reference = 0; reference < 2; ++reference) {
        SetUp();
        psx_devices_use_reference_form(reference);
        trace[reference] = run_scheduler_mix(seed, mix);
        psx_devices_use_reference_form(0);
        TearDown();
      }
      const std::string what = "mix " + std::to_string(static_cast<int>(mix)) + ", seed " + std::to_string(seed);
      if (mix != Mix::kDrive) {
        EXPECT_FALSE(trace[0].pumps.empty()) << what;
      }
      EXPECT_FALSE(trace[0].vblanks.empty()) << what;
      ASSERT_EQ(trace[0].rows.size(), trace[1].rows.size());
      for (size_t i = 0; i < trace[0].rows.size(); ++i)
        ASSERT_EQ(trace[0].rows[i], trace[1].rows[i])
            << what << ", operation " << i / kRowFields << ", field " << i % kRowFields;
      EXPECT_EQ(trace[0].vblanks, trace[1].vblanks) << what;
      EXPECT_EQ(trace[0].pumps, trace[1].pumps) << what;
      EXPECT_EQ(trace[0].serial_advances, trace[1].serial_advances) << what;
      EXPECT_EQ(trace[0].drive, trace[1].drive) << what;
    }
  }
}

// A clock near 2^64 once wrapped: the devices were never serviced again and
// the next multiply stall never returned.
TEST_F(Scheduler, CycleSectionRefusesAClockThatCouldWrap) {
  struct Case {
    uint64_t clock;
    bool accepted;
  };
  const Case kCases[] = {{uint64_t{1} << 62, true}, {(uint64_t{1} << 62) + 1, false}, {~uint64_t{0} - 100, false}};
  for (const Case &c : kCases) {
    psx_cycles_reset_for_boot();
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(c.clock >> (8 * i));
    EXPECT_EQ(psx_cycles_snapshot_validate(b, 8), c.accepted ? 1 : 0) << c.clock;
    EXPECT_EQ(psx_cycles_snapshot_read(b, 8), c.accepted ? 1 : 0) << c.clock;
    EXPECT_EQ(psx_cycle_count, c.accepted ? c.clock : 0u) << c.clock;
    if (!c.accepted) continue;
    // The machine goes on from there: devices serviced, a multiply stall ends.
    psx_cycles_resync_after_restore(&cpu);
    const uint64_t vblanks = g_vblank_raise_count;
    psx_muldiv_set(&cpu, 37);
    psx_muldiv_stall(&cpu);
    EXPECT_EQ(psx_cycle_count, c.clock + 37);
    psx_advance_cycles(g_psx_vblank_cycles);
    psx_devices_service_to_now();
    EXPECT_EQ(g_vblank_raise_count, vblanks + 1);
  }
}

TEST_F(Scheduler, CycleSectionRoundTripsAndRefusesOtherLengths) {
  psx_advance_cycles(1000);
  g_psx_cyc_batch = 2;  // pending cycles are folded before writing
  uint8_t buf[16];
  ASSERT_EQ(psx_cycles_snapshot_write(buf, sizeof buf), 8u);
  EXPECT_EQ(buf[0], 0xEA);
  EXPECT_EQ(buf[1], 0x03);
  const uint8_t big[8] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  g_psx_gcs_frac = 77;
  EXPECT_EQ(psx_cycles_snapshot_read(big, 7), 0);
  EXPECT_EQ(psx_cycles_snapshot_read(big, 9), 0);
  EXPECT_EQ(psx_cycle_count, 1002u) << "refused: the clock is untouched";
  EXPECT_EQ(g_psx_gcs_frac, 77u);
  EXPECT_EQ(psx_cycles_snapshot_read(big, 8), 1);
  EXPECT_EQ(psx_cycle_count, 0x0102030405060708ull);
  EXPECT_EQ(g_psx_gcs_frac, 0u);
  psx_cycles_resync_after_restore(nullptr);
  EXPECT_EQ(psx_devices_synced_cycle(), 0x0102030405060708ull);
}

using CycleScale = Machine;

TEST_F(CycleScale, ReciprocalIsRoundedToNearest) {
  struct Case {
    uint32_t set, live, recip;
  };
  const Case kCases[] = {{0, 1, 0x10000}, {1, 1, 0x10000}, {2, 2, 32768}, {3, 3, 21845},
                         {7, 7, 9362},    {64, 64, 1024},  {100, 64, 1024}};
  for (const Case &c : kCases) {
    psx_guest_cycle_scale_set(c.set);
    EXPECT_EQ(psx_guest_cycle_scale(), c.live) << c.set;
    EXPECT_EQ(g_psx_gcs_recip_q16, c.recip) << c.set;
  }
}

TEST_F(CycleScale, ScaledChargesCarryTheFraction) {
  psx_guest_cycle_scale_set(3);
  psx_next_service_cycle = ~0ull;
  for (int i = 0; i < 3; ++i) {
    psx_cyc_charge(1);
    EXPECT_EQ(psx_get_cycle_count(), 0u) << i;
  }
  EXPECT_EQ(g_psx_gcs_frac, 65535u);
  psx_cyc_charge(1);
  EXPECT_EQ(psx_get_cycle_count(), 1u);
}

TEST_F(CycleScale, RamGatesHoldTheScaleAtOneUntilTheyMatch) {
  static uint32_t ram_value;
  ram_value = 0;
  psx_guest_cycle_scale_set_ram_reader([](uint32_t, uint32_t) { return ram_value; });
  psx_guest_cycle_scale_set(4);
  EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80010000, 2, 0xFFFFFFFF, 0x1234), 1);
  EXPECT_EQ(psx_guest_cycle_scale(), 1u);
  psx_guest_cycle_scale_vblank();
  EXPECT_EQ(psx_guest_cycle_scale(), 1u);
  ram_value = 0xFFFF1234;  // the gate's mask was cut to 0xFFFF
  psx_guest_cycle_scale_vblank();
  EXPECT_EQ(psx_guest_cycle_scale(), 4u);
  psx_guest_cycle_scale_set_gated(1);
  EXPECT_EQ(psx_guest_cycle_scale(), 1u) << "mod gate closed";
  EXPECT_EQ(psx_guest_cycle_scale_gate_open(1), 16384u) << "changed to a scale above 1: the reciprocal";
  EXPECT_EQ(psx_guest_cycle_scale_gate_open(1), 4u) << "unchanged: the live scale";
  EXPECT_EQ(psx_guest_cycle_scale_gate_open(0), 65536u);
  psx_guest_cycle_scale_set_ram_reader(nullptr);
}

TEST_F(CycleScale, RamGateAdditionsAreValidated) {
  struct Case {
    uint32_t addr, size;
    int32_t ok;
  };
  const Case kCases[] = {{0x80010000, 4, 1}, {0x80010001, 2, 0}, {0x80010002, 4, 0},
                         {0x80010000, 3, 0}, {0x1F800000, 4, 0}, {0x9FC00000, 4, 0},
                         {0xA0010003, 1, 1}};
  for (const Case &c : kCases) {
    psx_guest_cycle_scale_ram_gate_clear();
    EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(c.addr, c.size, 0xFF, 1), c.ok) << std::hex << c.addr;
  }
  psx_guest_cycle_scale_ram_gate_clear();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80010000 + 4 * i, 4, 1, 1), 1);
  EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80010100, 4, 1, 1), 0) << "ninth gate";
}

TEST_F(CycleScale, ScaleSectionFieldsAreAQ16FractionAndTwoFlags) {
  psx_guest_cycle_scale_set(4);
  struct Case {
    const char *what;
    uint32_t frac, mod_gate, ram_gate;
    bool accepted;
  };
  const Case kCases[] = {
      {"the largest Q16 fraction, both gates open", 0xFFFF, 1, 1, true},
      {"a fraction of 1.0", 0x10000, 0, 0, false},
      {"a mod gate of 2", 0, 2, 0, false},
      {"a RAM gate of 2^32 - 1", 0, 0, 0xFFFFFFFF, false},
  };
  for (const Case &c : kCases) {
    uint8_t b[12];
    const uint32_t words[3] = {c.frac, c.mod_gate, c.ram_gate};
    for (int i = 0; i < 12; ++i) b[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
    g_psx_gcs_frac = 77;
    EXPECT_EQ(psx_guest_cycle_scale_snapshot_validate(b, sizeof b), c.accepted ? 1 : 0) << c.what;
    EXPECT_EQ(psx_guest_cycle_scale_restore(b, sizeof b), c.accepted ? 1 : 0) << c.what;
    EXPECT_EQ(g_psx_gcs_frac, c.accepted ? c.frac : 77u) << c.what;
  }
  psx_guest_cycle_scale_set(1);
}

TEST_F(CycleScale, ScaleSectionRestoresGatesAndFraction) {
  psx_guest_cycle_scale_set(4);
  EXPECT_EQ(psx_guest_cycle_scale_snapshot_bytes(), 12u);
  const uint8_t payload[12] = {0x34, 0x12, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  psx_guest_cycle_scale_set_gated(1);
  EXPECT_EQ(psx_guest_cycle_scale_restore(payload, 11), 0);
  EXPECT_EQ(psx_guest_cycle_scale(), 1u) << "refused: nothing changed";
  EXPECT_EQ(psx_guest_cycle_scale_restore(payload, 12), 1);
  EXPECT_EQ(psx_guest_cycle_scale(), 4u);
  EXPECT_EQ(g_psx_gcs_frac, 0x1234u);
  psx_guest_cycle_scale_set(1);
  EXPECT_EQ(psx_guest_cycle_scale_snapshot_bytes(), 0u);
}

using Windows = Machine;

TEST_F(Windows, UnchargedWindowWithinItsLimitTakesItsCyclesBack) {
  psx_advance_cycles(100);
  const uint64_t synced = psx_devices_synced_cycle();
  PsxCycleWindowSave save;
  ASSERT_EQ(psx_cycle_uncharged_begin(&save, 1000), 1);
  EXPECT_EQ(psx_cycle_uncharged_begin(&save, 1000), 0) << "windows do not nest";
  EXPECT_EQ(g_psx_render_pass_active, 1) << "as a frozen window";
  psx_advance_cycles(400);
  EXPECT_EQ(psx_cycle_uncharged_counted(), 400u);
  EXPECT_EQ(psx_devices_synced_cycle(), synced) << "devices do not advance";
  EXPECT_EQ(psx_cycle_uncharged_end(&save), 1);
  EXPECT_EQ(psx_cycle_count, 100u);
  EXPECT_EQ(g_psx_render_pass_active, 0) << "the window has ended";
}

TEST_F(Windows, UnchargedWindowThatOverranKeepsItsCycles) {
  PsxCycleWindowSave save;
  ASSERT_EQ(psx_cycle_uncharged_begin(&save, 1000), 1);
  psx_advance_cycles(20000);  // reaches the frozen deadline and passes the limit: time thaws
  EXPECT_EQ(g_psx_guest_time_frozen, 0);
  EXPECT_EQ(psx_cycle_uncharged_end(&save), 0);
  EXPECT_EQ(psx_cycle_count, 20000u);
  psx_cyc_charge(1);
  EXPECT_EQ(psx_devices_synced_cycle(), psx_cycle_count) << "devices catch up";
}

TEST_F(Windows, FrozenWindowCallsItsOverrunOnce) {
  static int overruns = 0;
  overruns = 0;
  PsxCycleWindowSave save;
  ASSERT_EQ(psx_cycle_freeze_begin(&save, 500, [] { ++overruns; }), 1);
  EXPECT_EQ(g_psx_render_pass_active, 1);
  psx_advance_cycles(20000);
  psx_advance_cycles(20000);
  EXPECT_EQ(overruns, 1);
  EXPECT_EQ(psx_devices_synced_cycle(), 0u);
  psx_cycle_freeze_end(&save);
  EXPECT_EQ(psx_cycle_count, 0u);
  EXPECT_EQ(g_psx_guest_time_frozen, 0);
}

}  // namespace
