/*
 * Builds a machine on which the sample BIOS and game code can be dispatched, and offers helpers
 * for raising interrupts and collecting crash notes. Setup starts from the base machine, then
 * installs the backend, the kernel copy in RAM, the game tables and the exception vector. Teardown
 * removes the game and BIOS registrations before the base machine goes.
 */
#include "tests/runtime/core2_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/bios/bios_registry_internal.h"

void SampleMachine::SetUp() {
  Machine::SetUp();
  sample_code_reset();
  qv::bios::bios_registry_reset_for_tests();
  psx_bios_register(&sample_psx_bios_backend);
  psx_bios_activate(&sample_psx_bios_backend);
  // The BIOS copied its kernel: RAM 0x500.. holds ROM 0x1000.. (kernel rows
  // run only while it does).
  std::memcpy(memory_get_ram_ptr() + 0x500, memory_get_bios_ptr() + 0x1000, 0x100);
  psx_game_register(&sample_psx_game_layout);
  dirty_ram_register_text_image(0x10000, sample_text_image, SAMPLE_TEXT_BYTES);
  func_override_clear_all();
  psx_traps_reset_diagnostics();
  psx_dispatch_reset_for_tests();
  cpu.gpr[29] = kStackTop;
  // RAM exception vector: LUI k0, 0; ADDIU k0, k0, 0x500 (the kernel handler).
  write_ram_vector(26, 0x0000, 0x0500);
}

void SampleMachine::TearDown() {
  psx_game_register(nullptr);
  qv::bios::bios_registry_reset_for_tests();
  Machine::TearDown();
}

void SampleMachine::raise_enabled(uint32_t line) {
  cpu.cop0[PSX_COP0_SR] |= kSrIec | kSrIm2;
  psx_write_word(kIMask, psx_read_word(kIMask) | (1u << line));
  psx_irq_raise(line, 0);
}

void SampleMachine::write_ram_vector(uint32_t reg, uint16_t hi, uint16_t lo) {
  // For k0 (26), hi 0 and lo 0x500 the words are 0x3C1A0000 and 0x275A0500. ADDIU sign-extends lo,
  // so a lo of 0x8000 or more needs hi one larger.
  psx_write_word(0x80000080u, 0x3C000000u | (reg << 16) | hi);                 // LUI reg, hi
  psx_write_word(0x80000084u, 0x24000000u | (reg << 21) | (reg << 16) | lo);  // ADDIU reg, reg, lo
}

std::string SampleMachine::scratch_dir() {
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id keeps runs in parallel processes apart.
  std::string dir = std::string("core2_") + info->name() + "_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  return dir;
}

std::string read_text_file(const std::string &path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string take_crash_note(const std::string &dir) {
  // The note is read before its folder is deleted; a missing note gives an empty string.
  std::string note = read_text_file(dir + "/psx_crash.txt");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return note;
}
