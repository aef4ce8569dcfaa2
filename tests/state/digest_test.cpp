// tests/state/digest_test.cpp — the state digests on the machine: what
// each part covers and what it leaves out, the chains as the design fixes
// them, the registers-only SPU switch, and the serial port's sections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "devices/spu/spu.h"
#include "diag/switches.h"
#include "disc/crc32.h"
#include "gpu/gpu.h"
#include "input/sio/sio.h"
#include "runtime/include/psx_memory.h"
#include "state/netplay/netplay_state_digest.h"
#include "tests/state/machine_fixture.h"

namespace qv_state_test {
namespace digest_test {

// Folds the words into one running CRC-32, four little-endian bytes per word, and inverts once at
// the end. The tests rebuild the expected combined digests with it, so the order of the values is
// part of what they check: chain({a, b}) and chain({b, a}) hash different byte sequences.
uint32_t chain(std::initializer_list<uint32_t> values) {
  uint32_t v = 0xFFFFFFFFu;
  for (uint32_t w : values) {
    // The shifts fix the byte order whatever the host's: 0x11223344 goes in as 44 33 22 11.
    const uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    v = crc32_update(v, b, 4);
  }
  return ~v;
}

// Registers come from the CPU passed in, while RAM belongs to the machine itself. Two calls with
// the same c can therefore differ once machine memory has changed in between.
NetplayCoreDigestParts parts(const CPUState &c) {
  NetplayCoreDigestParts p;
  netplay_core_digest_parts(&c, &p);
  return p;
}

TEST(StateDigests, CorePartsCoverTheirOwnStateOnly) {
  ensure_machine_ran();
  // A copy, because cpu() returns a reference to the one machine that the tests of this process
  // share.
  CPUState c = cpu();
  const NetplayCoreDigestParts base = parts(c);
  EXPECT_EQ(base.mod, 0u) << "no title profile has a digest";
  EXPECT_EQ(base.core, chain({base.cpu, base.clock, base.timers, base.ram, base.dirty}))
      << "the core chains the five parts alone";
  EXPECT_EQ(netplay_core_digest(&c), base.core);
  EXPECT_EQ(netplay_core_digest(nullptr), 0u);
  NetplayCoreDigestParts zero;
  // Filled with a non-zero pattern first, so a zero found afterwards must have been written by the
  // call.
  std::memset(&zero, 0xAB, sizeof zero);
  netplay_core_digest_parts(nullptr, &zero);
  EXPECT_EQ(zero.core + zero.cpu + zero.ram, 0u) << "zeroed for a null cpu";

  // Memory callbacks and load-delay state are not machine state here.
  CPUState other = c;
  // All five edits go into one copy and the whole struct is compared, so a single one of them
  // reaching any part fails the test.
  other.read_word = nullptr;
  other.load_latency[3] = 7;
  other.pending_load_reg = 5;
  other.hilo_ready_cycle += 99;
  other.cop0[3] ^= 1;  // a COP0 register outside SR, Cause and EPC
  const NetplayCoreDigestParts same = parts(other);
  EXPECT_EQ(std::memcmp(&same, &base, sizeof base), 0);

  // Starting again from c leaves the next edit as the only difference from base.
  other = c;
  other.cop0[12] ^= 1;
  EXPECT_NE(parts(other).cpu, base.cpu) << "SR counts";
  other = c;
  other.cop2_ctrl[31] ^= 1;
  EXPECT_NE(parts(other).cpu, base.cpu) << "GTE control registers count";

  // One byte of RAM: ram and core change, nothing else.
  uint8_t *ram = memory_get_ram_ptr();
  // The same XOR a few lines down restores the byte. It runs before the expectations, so a failing
  // one still leaves the shared RAM as it was.
  ram[0x1F0000] ^= 0x5A;
  const NetplayCoreDigestParts poked = parts(c);
  ram[0x1F0000] ^= 0x5A;
  EXPECT_NE(poked.ram, base.ram);
  EXPECT_NE(poked.core, base.core);
  EXPECT_EQ(poked.cpu, base.cpu);
  EXPECT_EQ(poked.clock, base.clock);
  EXPECT_EQ(poked.timers, base.timers);
  EXPECT_EQ(poked.dirty, base.dirty);
  EXPECT_EQ(parts(c).ram, base.ram) << "and back";
  EXPECT_EQ(base.ram, crc32_compute(ram, memory_get_ram_bytes()));
}

TEST(StateDigests, AvLeavesTheRegisterSectionsTailOut) {
  ensure_machine_ran();
  std::vector<uint8_t> regs(gpu_snapshot_bytes());
  gpu_snapshot_write(regs.data());
  // The last 12 bytes are zeroed, not cut off: the CRC still runs over regs.size() bytes, so the
  // tail's length counts while its contents do not.
  std::memset(regs.data() + regs.size() - 12, 0, 12);
  uint32_t v = crc32_update(0xFFFFFFFFu, regs.data(), regs.size());
  // The CRC carries on from the registers into the 1,048,576 bytes of VRAM, and the inversion
  // comes after the second buffer.
  v = ~crc32_update(v, gpu_get_vram(), 1024 * 512 * 2);
  EXPECT_EQ(netplay_av_digest(), v);
  const uint32_t before = netplay_av_digest();
  gpu_get_vram()[1000] ^= 1;
  EXPECT_NE(netplay_av_digest(), before) << "VRAM counts";
  gpu_get_vram()[1000] ^= 1;
  EXPECT_EQ(netplay_av_digest(), before);
}

// Holds an environment variable at a value for one scope. The switch cache is reset after the
// change at both ends, so a reading cached under the old value does not outlive it. The destructor
// unsets the variable, so an earlier value does not come back.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    // A null value stands for "not set at all", which is a case of its own in the test below.
    if (value) setenv(name, value, 1);
    else unsetenv(name);
    psx_switch_cache_reset();
  }
  ~ScopedEnv() {
    unsetenv(name_);
    psx_switch_cache_reset();
  }

 private:
  // The pointer is kept and the text is not copied, so the name has to outlive the object, as a
  // string literal does.
  const char *name_;
};

TEST(StateDigests, TheRegistersOnlySwitchLeavesSpuRamOut) {
  ensure_machine_ran();
  struct Case {
    const char *value;
    bool ram_counts;
  };
  // Of these values, "1" alone drops SPU RAM from the digest. "11" would expose a match on the
  // first character, and "true" a test for any non-empty text.
  const Case kCases[] = {{nullptr, true}, {"11", true}, {"true", true}, {"1", false}};
  uint8_t *spu_ram = spu_get_ram_ptr();
  for (const Case &c : kCases) {
    ScopedEnv env("PSX_RB_SPU_DIG_REGS_ONLY", c.value);
    // Googletest allows one stderr capture at a time, so it has to be closed within each pass
    // before the next pass opens its own.
    testing::internal::CaptureStderr();
    const uint32_t spu = netplay_spu_digest(), aux = netplay_aux_digest();
    spu_ram[0x40000] ^= 0x11;
    const uint32_t spu2 = netplay_spu_digest(), aux2 = netplay_aux_digest();
    spu_ram[0x40000] ^= 0x11;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(spu != spu2, c.ram_counts) << (c.value ? c.value : "unset");
    EXPECT_EQ(aux != aux2, c.ram_counts) << (c.value ? c.value : "unset");
    // The aux digest chains the SPU digest with the MDEC digest, which is why the switch shows
    // through in aux as well.
    EXPECT_EQ(aux, chain({spu, netplay_mdec_digest()}));
  }
}

TEST(StateDigests, TheSerialPortIsDigestedBySection) {
  ensure_machine_ran();
  std::vector<uint8_t> snap(sio_snapshot_bytes());
  ASSERT_EQ(sio_snapshot_write(snap.data(), snap.size()), snap.size());
  // Running end offsets: section k covers e[k-1] up to e[k], the first starts at 0, and the last
  // end equals the snapshot's size.
  uint32_t e[5];
  sio_snapshot_section_ends(e);
  ASSERT_EQ(e[4], snap.size());
  NetplaySioDigestParts p;
  netplay_sio_digest_parts(&p);
  EXPECT_EQ(p.r, crc32_compute(snap.data(), e[0]));
  EXPECT_EQ(p.p, crc32_compute(snap.data() + e[0], e[1] - e[0]));
  EXPECT_EQ(p.m, crc32_compute(snap.data() + e[1], e[2] - e[1]));
  EXPECT_EQ(p.t, crc32_compute(snap.data() + e[2], e[3] - e[2]));
  EXPECT_EQ(p.tail, crc32_compute(snap.data() + e[3], snap.size() - e[3]));
  // One CRC straight over the first e[3] bytes, not a chain of the four section digests.
  EXPECT_EQ(netplay_sio_digest(), crc32_compute(snap.data(), e[3])) << "the tail is left out";
  EXPECT_EQ(netplay_spad_digest(), crc32_compute(memory_get_scratchpad_ptr(), 1024));
  EXPECT_EQ(netplay_baseline_ext_digest(),
            chain({netplay_aux_digest(), netplay_cdrom_digest(), netplay_spad_digest(), netplay_dma_digest(),
                   netplay_sio_digest()}));
  const CPUState c = cpu();
  EXPECT_EQ(netplay_master_digest(&c), chain({netplay_core_digest(&c), netplay_cdrom_digest()}));
  // A null CPU yields 0 outright, not a chain of a zero core digest with the CD-ROM digest.
  EXPECT_EQ(netplay_master_digest(nullptr), 0u);
}

}  // namespace
}  // namespace qv_state_test
