// The scheduler's fast advance and query against their plain forms: from
// each drive state of a table, one schedule of steps and guest actions is run
// through the fast forms and again, from the same state, through the plain
// ones. Both runs must give the same answers, interrupt raises and trace
// entries and leave the same controller; and after every step of the fast run
// the pace word must be what the state implies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "devices/cdrom/cdrom_internal.h"
#include "tests/devices/cdrom_fixture.h"

extern "C" uint64_t psx_cycle_count;

namespace cdrom_test {
namespace {

// Step caps the schedule cycles through: single cycles, steps just short of
// and just past the presentation delay and a sector time, and long ones.
constexpr uint32_t kCaps[] = {16384, 1, 4999, 1, 5001, 77, 225791, 2, 451585, 100000, 3, 16384};
constexpr int kSteps = 600;
constexpr uint8_t kModeReport = 0x04;

class PaceTable;

struct Row {
  const char *what;
  std::function<void(PaceTable &)> setup;
  int ack_every;  // the guest takes a flagged interrupt (response, some data, acknowledge) every n steps; 0 never
};

struct Outcome {
  std::vector<uint32_t> answers;  // per step: the full mask, line 2 alone, no line 2
  std::vector<std::string> raises;
  std::vector<std::string> trace;  // the entries written during the run, without their sequence numbers
  std::unique_ptr<qv::cdrom::CdromState> state = std::make_unique<qv::cdrom::CdromState>();
  qv::cdrom::CdromCounters counters{};
  uint64_t cycle = 0;
};

std::string trace_text(const CdromTraceEntry &e) {
  CdromTraceEntry c = e;
  c.seq = 0;
  return std::string(reinterpret_cast<const char *>(&c), sizeof c);
}

class PaceTable : public CdromDrive {
 public:
  // What the table's setups drive.
  using CdromDrive::command;
  using CdromDrive::expect_irq;
  using CdromDrive::mount_data_disc;
  using CdromDrive::run;
  using CdromDrive::run_until_flag;
  using CdromDrive::select_index;
  using CdromDrive::set_mode;
  using CdromDrive::setloc;

  // A read from LBA 3 in `mode`, its first response taken.
  void start_read(uint8_t mode) {
    if (mode) set_mode(mode);
    setloc(3);
    command(0x06);
    expect_irq(3);
  }

 protected:
  // Reads the response and the start of any data, then acknowledges.
  void guest_takes_interrupt() {
    const uint8_t level = flag();
    if (!level) return;
    response();
    if (level == 1) {
      cdrom_write(kReg3, 0x80);
      read_data(16);
    }
    ack();
  }

  template <bool kFast>
  Outcome run_schedule(const Row &row, std::set<qv::cdrom::Pace> *seen) {
    Outcome o;
    const uint64_t trace_from = cdrom_debug_get_trace(nullptr);
    const size_t raises_from = g_raises.size();
    for (int i = 0; i < kSteps; ++i) {
      for (uint32_t mask : {0xFFFFFFFFu, 1u << 2, ~(1u << 2)})
        o.answers.push_back(kFast ? cdrom_cycles_to_irq(mask) : qv::cdrom::cycles_to_irq_reference(mask));
      const uint32_t m = o.answers[o.answers.size() - 3];
      const uint32_t step = std::min(m ? m : 1u, kCaps[i % std::size(kCaps)]);
      psx_cycle_count += step;
      if (kFast) {
        seen->insert(qv::cdrom::s_cdrom.pace_now());
        cdrom_advance(step);
      } else {
        qv::cdrom::advance_reference(step);
      }
      if (row.ack_every && i % row.ack_every == row.ack_every - 1) guest_takes_interrupt();
      if (kFast) {
        EXPECT_EQ(qv::cdrom::s_cdrom.pace_now(), qv::cdrom::pace_of_state()) << row.what << ", step " << i;
      }
    }
    const CdromTraceEntry *ring = nullptr;
    const uint64_t trace_to = cdrom_debug_get_trace(&ring);
    for (uint64_t s = std::max(trace_from, trace_to - std::min<uint64_t>(trace_to, CDROM_TRACE_ENTRIES)); s < trace_to; ++s)
      o.trace.push_back(trace_text(ring[s % CDROM_TRACE_ENTRIES]));
    for (size_t i = raises_from; i < g_raises.size(); ++i)
      o.raises.push_back(std::to_string(g_raises[i].line) + "/" + std::to_string(g_raises[i].source) + "@" +
                         std::to_string(g_raises[i].cycle));
    *o.state = qv::cdrom::s_cdrom;
    o.counters = qv::cdrom::s_cdrom_counters;
    o.cycle = psx_cycle_count;
    return o;
  }
};

const Row kRows[] = {
    {"no disc, nothing pending", [](PaceTable &) {}, 0},
    {"a disc, the last interrupt acknowledged",
     [](PaceTable &d) {
       d.mount_data_disc(32);
       d.command(0x01);
       d.expect_irq(3);
     },
     0},
    {"a level flagged and raised, never acknowledged",
     [](PaceTable &d) {
       d.mount_data_disc(32);
       d.command(0x01);
       d.run(kPresent + 10);
     },
     0},
    {"a level flagged while the enable register masks it",
     [](PaceTable &d) {
       d.mount_data_disc(32);
       d.select_index(1);
       cdrom_write(kReg2, 0x00);
       d.select_index(0);
       d.command(0x01);
     },
     0},
    {"a level raised, then masked",
     [](PaceTable &d) {
       d.mount_data_disc(32);
       d.command(0x01);
       d.run(kPresent + 10);
       d.select_index(1);
       cdrom_write(kReg2, 0x00);
       d.select_index(0);
     },
     0},
    {"a second response waiting",
     [](PaceTable &d) {
       d.mount_data_disc(32);
       d.command(0x1A);
       d.expect_irq(3);
     },
     5},
    {"a second response due while the first level is flagged",
     [](PaceTable &d) {
       d.mount_data_disc(32);
       d.command(0x1A);
       d.run_until_flag();
     },
     150},
    {"a command queued behind a flagged level",
     [](PaceTable &d) {
       d.mount_data_disc(32);
       d.command(0x01);
       d.run_until_flag();
       d.command(0x0A);
     },
     40},
    {"a double-speed read, the guest quick",
     [](PaceTable &d) {
       d.mount_data_disc(64);
       d.start_read(0x80);
     },
     3},
    {"a single-speed read, the guest slow: held data-ready",
     [](PaceTable &d) {
       d.mount_data_disc(64);
       d.start_read(0x00);
     },
     97},
    {"a read into a running DMA",
     [](PaceTable &d) {
       d.mount_data_disc(64);
       d.start_read(0x80);
       d.run_until_flag();
       cdrom_write(kReg3, 0x80);
       g_dma_active = 1;
     },
     0},
    {"an accelerated read waiting for a slow guest",
     [](PaceTable &d) {
       d.mount_data_disc(64);
       cdrom_set_speed(4);
       d.start_read(0x80);
     },
     61},
    {"a read on a warm route",
     [](PaceTable &d) {
       d.mount_data_disc(64);
       const int32_t lbas[] = {4, 5, 6, 7, 8, 9, 10, 11};
       cdrom_register_warm_route(2, lbas, 8, 16);
       d.set_mode(0x80);
       d.setloc(2);
       d.setloc(4);
       d.command(0x06);
       d.expect_irq(3);
     },
     29},
    {"a read stopped by Pause",
     [](PaceTable &d) {
       d.mount_data_disc(64);
       d.start_read(0x80);
       d.expect_irq(1);
       d.command(0x09);
     },
     4},
    {"the lid open for a disc swap", [](PaceTable &d) {
       d.mount_data_disc(32);
       debug_force_cd_reinsert();
     },
     13},
    {"CD-DA reporting, its end owed behind an unacknowledged report (data sectors played as sound)",
     [](PaceTable &d) {
       d.mount_data_disc(24);
       d.set_mode(kModeReport);
       qv::cdrom::s_cdrom.cdda_playing = qv::cdrom::s_cdrom.cdda_track = 1;
       qv::cdrom::s_cdrom.cdda_lba = 20;
       qv::cdrom::s_cdrom.cdda_delay = static_cast<int32_t>(kSector1x);
       qv::cdrom::refresh_pace();
     },
     60},
    // States only a snapshot brings.
    {"a command queued with nothing flagged",
     [](PaceTable &d) {
       d.mount_data_disc(32);
       qv::cdrom::s_cdrom.queued = {0x01, {}, 0, 1};
       qv::cdrom::refresh_pace();
     },
     9},
    {"an accelerated read with a data-ready held and no delivery time",
     [](PaceTable &d) {
       d.mount_data_disc(64);
       cdrom_set_speed(4);
       d.start_read(0x80);
       qv::cdrom::s_cdrom.pending_dataready = 1;
       qv::cdrom::refresh_pace();
     },
     0},
    {"an XA file end owed to the guest",
     [](PaceTable &d) {
       d.mount_data_disc(32);
       qv::cdrom::s_cdrom.xa_data_end_pending = 1;
       qv::cdrom::refresh_pace();
     },
     7},
};

TEST_F(PaceTable, FastAdvanceAndQueryEqualThePlainFormsFromEveryDriveState) {
  std::set<qv::cdrom::Pace> seen;
  for (const Row &row : kRows) {
    SetUp();
    row.setup(*this);
    auto start = std::make_unique<qv::cdrom::CdromState>(qv::cdrom::s_cdrom);
    const qv::cdrom::CdromCounters counters = qv::cdrom::s_cdrom_counters;
    const uint64_t cycle = psx_cycle_count;
    const std::vector<Raise> raises = g_raises;
    const int dma = g_dma_active;

    const Outcome fast = run_schedule<true>(row, &seen);
    qv::cdrom::s_cdrom = *start;
    qv::cdrom::s_cdrom_counters = counters;
    psx_cycle_count = cycle;
    g_raises = raises;
    g_dma_active = dma;
    const Outcome plain = run_schedule<false>(row, nullptr);

    EXPECT_EQ(fast.answers, plain.answers) << row.what;
    EXPECT_EQ(fast.raises, plain.raises) << row.what;
    EXPECT_EQ(fast.trace, plain.trace) << row.what;
    EXPECT_EQ(std::memcmp(fast.state.get(), plain.state.get(), sizeof(qv::cdrom::CdromState)), 0) << row.what;
    EXPECT_EQ(std::memcmp(&fast.counters, &plain.counters, sizeof fast.counters), 0) << row.what;
    EXPECT_EQ(fast.cycle, plain.cycle) << row.what;
    g_dma_active = 0;
    cdrom_set_speed(1);
    TearDown();
  }
  // Every fast answer was taken somewhere in the table.
  for (qv::cdrom::Pace p : {qv::cdrom::Pace::kPlain, qv::cdrom::Pace::kIdle, qv::cdrom::Pace::kReadCountdown, qv::cdrom::Pace::kSecondWait})
    EXPECT_TRUE(seen.count(p)) << "pace " << int(p) << " never taken";
}

}  // namespace
}  // namespace cdrom_test
