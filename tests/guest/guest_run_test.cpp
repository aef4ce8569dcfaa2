// tests/guest/guest_run_test.cpp — the built-in BIOS and the guest test
// programs run on the small reference machine: the boot reaches the shell
// with the kernel in place, the shell shows that there is no disc paced by
// the vertical blank and can be returned from, and every guest program
// passes and exits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "guest/bios/include/bios_abi.h"
#include "tests/guest/bios_files.h"
#include "tests/guest/mini_machine.h"

namespace {

using qv_test::MiniMachine;

constexpr uint64_t kBootBudget = 20'000'000;
constexpr uint64_t kProgramBudget = 50'000'000;  // the programs need about 2 million

class GuestRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(files().error.empty()) << files().error;
    ASSERT_EQ(files().rom.size(), BIOS_ROM_BYTES);
  }
  static const qv_test::BiosFiles &files() { return qv_test::bios_files(); }

  // Boots from reset up to the shell entry.
  static void boot_to_shell(MiniMachine &m) {
    m.set_breakpoint(BIOS_SHELL_RAM);
    ASSERT_EQ(m.run(kBootBudget), MiniMachine::Stop::Breakpoint) << m.fatal() << "\ntty:\n" << m.tty();
  }

  static uint32_t vector_target(MiniMachine &m, uint32_t at) {
    uint32_t w0 = m.read32(at), w1 = m.read32(at + 4);
    return (w0 << 16) + uint32_t(int32_t(int16_t(w1 & 0xFFFF)));
  }
};

TEST_F(GuestRun, BootReachesTheShellWithTheKernelInPlace) {
  MiniMachine m(files().rom);
  boot_to_shell(m);

  EXPECT_EQ(vector_target(m, BIOS_EXC_VECTOR), files().key("exception_handler"));
  EXPECT_EQ(vector_target(m, BIOS_A0_VECTOR), files().key("a0_dispatch"));
  EXPECT_EQ(vector_target(m, BIOS_B0_VECTOR), files().key("b0_dispatch"));
  EXPECT_EQ(vector_target(m, BIOS_C0_VECTOR), files().key("c0_dispatch"));
  EXPECT_EQ(m.read32(BIOS_SENTINEL), 0u) << "the sentinel word must stay unused";

  uint32_t tcbs = files().sym("k_tcb");
  EXPECT_EQ(m.read32(BIOS_VAR_PCB), files().sym("k_pcb"));
  EXPECT_EQ(m.read32(m.read32(BIOS_VAR_PCB)), tcbs) << "TCB 0 is the running thread";
  EXPECT_EQ(m.read32(tcbs), BIOS_TCB_USED);
  EXPECT_EQ(m.read32(BIOS_VAR_TCB), tcbs);
  EXPECT_EQ(m.read32(BIOS_VAR_TCB_SIZE), BIOS_TCB_DEFAULT_COUNT * BIOS_TCB_BYTES);
  EXPECT_EQ(m.read32(BIOS_VAR_EVCB), files().sym("k_evcb"));
  EXPECT_EQ(m.read32(BIOS_VAR_EVCB_SIZE), BIOS_EVCB_DEFAULT_COUNT * BIOS_EVCB_BYTES);
  EXPECT_EQ(m.read32(BIOS_A0_TABLE + 4 * 0x3F), files().sym("k_printf"));
  EXPECT_EQ(m.read32(BIOS_A0_TABLE + 4 * BIOS_A0_UNRESOLVED_EXCEPTION),
            files().sym("k_SystemErrorUnresolvedException"));
  EXPECT_EQ(m.read32(BIOS_A0_TABLE + 4 * 0x44), files().key("flush_cache"));

  // The kernel in RAM is the ROM's window, word for word.
  uint32_t lo = files().key("kernel_ram_lo"), hi = files().key("kernel_ram_hi");
  uint32_t differing = 0;
  for (uint32_t a = lo; a < hi; a += 4)
    differing += m.read32(a) != files().rom_word(files().key("kernel_rom_off") + (a - lo));
  EXPECT_EQ(differing, 0u);

  EXPECT_EQ(m.cop0(12) & 0x00400000, 0u) << "BEV still set when the shell starts";
  uint32_t ra = m.reg(31);
  EXPECT_TRUE(ra >= BIOS_ROM_BASE && ra < BIOS_ROM_BASE + BIOS_KERNEL_ROM_OFF)
      << "the shell is not called as a subroutine of the boot code";

  // The reset path only resets the GPU: a program started in the shell's
  // place finds the display off and VRAM as the reset left it.
  EXPECT_FALSE(m.display_enabled());
  EXPECT_EQ(m.gp1_display_mode(), 0x00u) << "the GPU reset's display mode";
  uint32_t commands = 0;
  for (uint32_t op = 0; op < 256; op++) commands += m.gp0_count(uint8_t(op));
  EXPECT_EQ(commands, 0u) << "the reset path sends GP0 commands";
  EXPECT_EQ(std::count(m.vram().begin(), m.vram().end(), uint16_t(0)), ptrdiff_t(m.vram().size()))
      << "the reset path draws into VRAM";
  EXPECT_TRUE(m.fatal().empty()) << m.fatal();
}

TEST_F(GuestRun, ShellShowsTheBootPicture) {
  MiniMachine m(files().rom);
  boot_to_shell(m);
  m.set_breakpoint(0xFFFFFFFF);
  EXPECT_EQ(m.run(2'000'000), MiniMachine::Stop::Limit) << m.fatal();
  EXPECT_TRUE(m.display_enabled());
  EXPECT_EQ(m.gp1_display_mode(), 0x01u) << "320x240, NTSC, 15-bit";
  EXPECT_GE(m.gp0_count(0x02), 1u) << "the shell clears the screen";
  EXPECT_GE(m.gp0_count(0x38), 18u) << "the boot picture draws its shaded quads";
}

// This machine has no CD-ROM controller: the boot finds no disc, and the
// shell says so and waits.
TEST_F(GuestRun, ShellShowsThatThereIsNoDiscPacedByTheVerticalBlank) {
  MiniMachine m(files().rom);
  boot_to_shell(m);
  EXPECT_EQ(m.reg(4), uint32_t(BIOS_BOOT_START)) << "the first call of a boot";
  m.set_breakpoint(0xFFFFFFFF);
  EXPECT_EQ(m.run(4'000'000), MiniMachine::Stop::Limit) << m.fatal();
  EXPECT_NE(m.tty().find("bios: NO DISC\n"), std::string::npos) << m.tty();
  uint64_t frames = m.frames();
  uint32_t rects = m.gp0_count(0x60);
  EXPECT_GT(rects, 0u) << "the shell draws its text";
  EXPECT_EQ(m.run(3'000'000), MiniMachine::Stop::Limit) << m.fatal();
  uint64_t more_frames = m.frames() - frames;
  EXPECT_GE(more_frames, 4u);
  // Three dots redrawn once per vertical blank.
  EXPECT_GE(m.gp0_count(0x60) - rects, 3 * (more_frames - 1));
  EXPECT_LE(m.gp0_count(0x60) - rects, 3 * (more_frames + 1));
}

// A host that boots a program directly returns from the shell at once; the
// boot code then finds no disc and calls the shell again with the reason.
TEST_F(GuestRun, ShellReturnsToTheBootCode) {
  MiniMachine m(files().rom);
  boot_to_shell(m);
  m.set_reg(2, 0);
  m.set_pc(m.reg(31));
  m.set_breakpoint(BIOS_SHELL_RAM);
  ASSERT_EQ(m.run(kBootBudget), MiniMachine::Stop::Breakpoint) << m.fatal();
  EXPECT_EQ(m.reg(4), uint32_t(BIOS_BOOT_NO_DISC));
  EXPECT_TRUE(m.tty().empty()) << m.tty();
}

// Without a program's own A0:40, an exception the kernel does not resolve
// ends the program with a report; a program that put its own function there
// gets control instead (unresolved_test below).
TEST_F(GuestRun, UnresolvedExceptionEndsTheProgramByDefault) {
  MiniMachine m(files().rom);
  boot_to_shell(m);
  m.write32(0x80010000, 0x8C080001);  // lw t0, 1(zero): a misaligned load
  m.write32(0x80010004, 0);
  m.set_pc(0x80010000);
  m.set_breakpoint(0xFFFFFFFF);
  ASSERT_EQ(m.run(kBootBudget), MiniMachine::Stop::Exited) << m.fatal() << "\ntty:\n" << m.tty();
  EXPECT_EQ(m.exit_status(), -1);
  EXPECT_NE(m.tty().find("bios: exception 4 at 80010000 (cause 00000010)\n"), std::string::npos) << m.tty();
}

class GuestProgram : public GuestRun, public ::testing::WithParamInterface<const char *> {};

TEST_P(GuestProgram, PassesAndExits) {
  const std::string path = std::string(QV_GUEST_TESTS_DIR) + "/" + GetParam() + ".exe";
  std::vector<uint8_t> exe = qv_test::read_file(path);
  ASSERT_FALSE(exe.empty()) << path;

  MiniMachine m(files().rom);
  boot_to_shell(m);
  std::string error;
  ASSERT_TRUE(m.load_exe(exe, error)) << error;
  m.set_breakpoint(0xFFFFFFFF);
  MiniMachine::Stop stop = m.run(kProgramBudget);
  const std::string &tty = m.tty();
  EXPECT_EQ(stop, MiniMachine::Stop::Exited) << m.fatal() << "\ntty:\n" << tty;
  EXPECT_EQ(m.exit_status(), 0) << tty;
  EXPECT_NE(tty.find("\nPASS "), std::string::npos) << tty;
  EXPECT_EQ(tty.find("\nFAIL "), std::string::npos) << tty;
  EXPECT_NE(tty.find("\nDONE "), std::string::npos) << tty;
}

INSTANTIATE_TEST_SUITE_P(All, GuestProgram,
                         ::testing::Values("cpu_test", "exc_test", "rcnt_test", "dma_test",
                                           "event_thread_test", "bioslib_test", "unresolved_test"));

}  // namespace
