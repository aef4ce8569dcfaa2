// Register accesses by the route table and the timed loads' short form
// against the plain decode and the plain timed load: the same table of
// reads and writes, run once each way from the same boot, must give the
// same values, cycles, load-delay state, counters and device state.
#include <vector>

#include "devices/mdec/mdec.h"
#include "devices/spu/spu.h"
#include "input/sio/sio.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

enum Op { kLoadWord, kLoadHalf, kLoadByte, kStoreWord, kStoreHalf, kStoreByte };

struct Access {
  uint32_t addr;
  Op op;
  uint32_t value;  // stores only
};

// Every region of the window with its edges, lanes and open neighbours, in
// the three segments that reach it; then the expansion region and KSEG2,
// which stay on the plain path.
const Access kAccesses[] = {
    {0x1F801800, kStoreByte, 0x00},  // CD-ROM index 0: the run starts alike
    {0x1F801000, kStoreWord, 0x1F000000}, {0x1F801009, kStoreByte, 0xAA}, {0x1F80100A, kStoreHalf, 0xBBCC},
    {0x1F801008, kLoadWord, 0}, {0x9F80100B, kLoadByte, 0}, {0xBF80100A, kLoadHalf, 0}, {0x1F801020, kLoadWord, 0},
    {0x1F801024, kLoadWord, 0}, {0x1F80103C, kLoadByte, 0},
    {0x1F80104A, kStoreHalf, 0x0003}, {0x1F801048, kStoreHalf, 0x000D}, {0x1F80104E, kStoreHalf, 0x0088},
    {0x1F801040, kStoreByte, 0x01}, {0x1F801044, kLoadWord, 0}, {0x1F801044, kLoadHalf, 0}, {0x1F801040, kLoadByte, 0},
    {0x1F801041, kLoadByte, 0}, {0x1F801048, kLoadHalf, 0}, {0x1F80104A, kLoadWord, 0}, {0x1F80104E, kLoadHalf, 0},
    {0x1F801050, kLoadByte, 0}, {0x1F801054, kLoadWord, 0}, {0x1F801052, kStoreByte, 0x11},
    {0x1F801040, kStoreByte, 0x42}, {0x1F801044, kLoadHalf, 0}, {0x1F80104A, kStoreHalf, 0x0010},
    {0x1F801060, kStoreWord, 0x0B88}, {0x1F801062, kStoreHalf, 0x1234}, {0x1F801061, kStoreByte, 0x56},
    {0x1F801060, kLoadWord, 0}, {0x1F801061, kLoadWord, 0}, {0x1F801063, kLoadByte, 0}, {0x1F801064, kLoadByte, 0},
    {0x1F801068, kStoreWord, 5},
    {0x1F801074, kStoreWord, 0x7FF}, {0x1F801075, kStoreByte, 0x00}, {0x1F801074, kStoreHalf, 0x0081},
    {0x1F801070, kLoadWord, 0}, {0x1F801070, kLoadHalf, 0}, {0x1F801071, kLoadByte, 0}, {0x1F801072, kLoadHalf, 0},
    {0x1F801073, kLoadHalf, 0}, {0x1F801074, kLoadWord, 0}, {0x1F801076, kLoadHalf, 0}, {0x1F801077, kLoadByte, 0},
    {0x1F801078, kLoadWord, 0}, {0x1F80107C, kLoadByte, 0}, {0x1F801070, kStoreWord, 0xFFFFFFFE},
    {0x1F801071, kStoreByte, 0x00}, {0x1F801072, kStoreHalf, 0}, {0x1F801073, kStoreHalf, 0},
    {0x1F801071, kStoreWord, 0}, {0x1F801078, kStoreWord, 1},
    {0x1F8010F0, kStoreWord, 0x07654321}, {0x1F8010F1, kStoreByte, 0x88}, {0x1F8010F4, kStoreHalf, 0x8000},
    {0x1F8010A0, kStoreWord, 0x00100000}, {0x1F8010A4, kStoreHalf, 0x0010}, {0x1F8010F0, kLoadWord, 0},
    {0x1F8010F2, kLoadHalf, 0}, {0x1F8010F3, kLoadByte, 0}, {0x1F8010F4, kLoadWord, 0}, {0x1F8010A0, kLoadWord, 0},
    {0x1F801104, kStoreHalf, 0x0158}, {0x1F801108, kStoreWord, 0x1000}, {0x1F801105, kStoreByte, 0x01},
    {0x1F801100, kLoadWord, 0}, {0x1F801104, kLoadHalf, 0}, {0x1F801100, kLoadByte, 0}, {0x1F801124, kLoadWord, 0},
    {0x1F80112C, kLoadHalf, 0}, {0x1F801130, kLoadWord, 0}, {0x1F801130, kStoreWord, 9}, {0x1F801140, kLoadWord, 0},
    {0x1F801500, kStoreHalf, 3}, {0x1F8017FC, kLoadByte, 0},
    {0x1F801800, kLoadByte, 0}, {0x1F801800, kLoadWord, 0}, {0x1F801800, kLoadHalf, 0}, {0x1F801802, kStoreHalf, 1},
    {0x1F801804, kLoadByte, 0}, {0x1F80180C, kStoreByte, 1}, {0x9F801800, kLoadByte, 0},
    {0x1F801814, kStoreWord, 0x08000001}, {0x1F801810, kStoreWord, 0xE1000000}, {0x1F801814, kStoreHalf, 1},
    {0x1F801811, kStoreByte, 1}, {0x1F801818, kStoreWord, 1}, {0x1F801814, kLoadWord, 0}, {0x1F801810, kLoadWord, 0},
    {0x1F801814, kLoadHalf, 0}, {0x1F801812, kLoadByte, 0}, {0x1F80181C, kLoadWord, 0}, {0xBF801814, kLoadWord, 0},
    {0x1F801824, kStoreWord, 0x80000000}, {0x1F801820, kLoadByte, 0}, {0x1F801824, kLoadWord, 0},
    {0x1F801826, kLoadHalf, 0}, {0x1F801822, kLoadWord, 0}, {0x1F801828, kLoadWord, 0}, {0x1F801828, kStoreHalf, 2},
    {0x1F801826, kStoreByte, 0x40}, {0x1F801830, kLoadWord, 0},
    {0x1F801DAA, kStoreHalf, 0xC000}, {0x1F801D80, kStoreWord, 0x3FFF3FFF}, {0x1F801D81, kStoreByte, 1},
    {0x1F801DAA, kLoadHalf, 0}, {0x1F801DAE, kLoadHalf, 0}, {0x1F801D80, kLoadWord, 0}, {0x1F801D80, kLoadByte, 0},
    {0x1F801FFC, kLoadWord, 0}, {0x1F801BFC, kLoadWord, 0},
    {0x1F802041, kLoadWord, 0}, {0x1F802040, kLoadHalf, 0}, {0x1F802041, kStoreByte, 1}, {0x1F803000, kLoadWord, 0},
    {0xFF801070, kLoadWord, 0}, {0xFF801070, kStoreWord, 1},
    {0xBF801070, kLoadWord, 0}, {0x9F801074, kStoreHalf, 0x0001}, {0x1F801044, kLoadByte, 0},
};

// What one access leaves for the test to compare.
struct Seen {
  uint32_t value;
  uint64_t cycles, synced, openbus_reads, openbus_writes, mmio, stores;
  uint32_t i_stat, i_mask, load_state;
  uint16_t sio_stat, sio_ctrl;
  size_t gp0, gp1;
  bool operator==(const Seen &) const = default;
};

struct RouteRun {
  std::vector<Seen> seen;
  std::vector<uint8_t> load_latency;
};

uint32_t perform(CPUState &cpu, const Access &a, uint32_t rt) {
  const uint32_t mask = (1u << rt) | 0x10u;
  switch (a.op) {
    case kLoadWord: return psx_cyc_load_word_slow(&cpu, a.addr, rt, mask);
    case kLoadHalf: return psx_cyc_load_half_slow(&cpu, a.addr, rt, mask);
    case kLoadByte: return psx_cyc_load_byte(&cpu, a.addr, rt, mask);
    case kStoreWord: psx_write_word(a.addr, a.value); return 0;
    case kStoreHalf: psx_write_half(a.addr, a.value); return 0;
    case kStoreByte: psx_write_byte(a.addr, a.value); return 0;
  }
  return 0;
}

class RegisterRoute : public Machine {
 protected:
  // The table from a fresh boot with every device reset, plain or short.
  RouteRun run(bool plain) {
    SetUp();
    sio_init();
    spu_init();
    mdec_init();
    timers_init();
    psx_devices_mmio_sync();
    psx_bus_use_plain_form(plain ? 1 : 0);
    RouteRun r;
    uint32_t step = 0;
    for (const Access &a : kAccesses) {
      // Clock moves between accesses, and loads alternate between
      // following a load of the same register, of another, or none.
      psx_cyc_charge(13 + 29 * (step % 5));
      const uint32_t rt = 2 + step % 3;
      if (step % 4 == 3) cpu.pending_load_reg = PSX_NO_REG;
      cpu.load_latency[cpu.latency_index] = static_cast<uint8_t>(step / 2 % 2);
      // Every other access runs as inside a translated function, where
      // charges only grow the batch.
      g_psx_cyc_bb_defer = static_cast<int>(step % 2);
      Seen s{};
      s.value = perform(cpu, a, rt);
      g_psx_cyc_bb_defer = 0;
      s.cycles = psx_get_cycle_count();
      s.synced = psx_devices_synced_cycle();
      s.openbus_reads = g_io_openbus_reads;
      s.openbus_writes = g_io_openbus_writes;
      s.mmio = g_mmio_access_count;
      s.stores = g_guest_store_count;
      s.i_stat = i_stat;
      s.i_mask = i_mask;
      s.load_state = cpu.pending_load_reg | cpu.pending_load_latency << 8 | cpu.last_load_reg << 16 |
                     static_cast<uint32_t>(cpu.latency_index) << 24;
      s.sio_stat = sio_peek_stat();
      s.sio_ctrl = sio_peek_ctrl();
      s.gp0 = g_gpu_calls.gp0.size();
      s.gp1 = g_gpu_calls.gp1.size();
      r.seen.push_back(s);
      ++step;
    }
    psx_bus_use_plain_form(0);
    r.load_latency.assign(cpu.load_latency, cpu.load_latency + sizeof cpu.load_latency);
    return r;
  }
};

TEST_F(RegisterRoute, ShortFormsMatchThePlainDecodeAndTimedLoad) {
  const RouteRun plain = run(true);
  const RouteRun route = run(false);
  ASSERT_EQ(plain.seen.size(), route.seen.size());
  for (size_t i = 0; i < plain.seen.size(); ++i) {
    const Seen &p = plain.seen[i], &q = route.seen[i];
    const Access &a = kAccesses[i];
    EXPECT_TRUE(p == q) << "access " << i << " at " << std::hex << a.addr << " op " << a.op << ": value " << p.value
                        << "/" << q.value << " cycles " << std::dec << p.cycles << "/" << q.cycles << " open "
                        << p.openbus_reads << "/" << q.openbus_reads << " mmio " << p.mmio << "/" << q.mmio;
  }
  EXPECT_TRUE(plain.load_latency == route.load_latency);
  // The table reaches every kind of answer.
  EXPECT_GT(plain.seen.back().openbus_reads, 10u);
  EXPECT_GT(plain.seen.back().openbus_writes, 5u);
  EXPECT_GT(plain.seen.back().gp0, 0u);
}

}  // namespace
