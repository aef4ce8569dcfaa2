// tests/tools/guest_runner.cpp
#include "tests/tools/guest_runner.h"

#include <cstdio>
#include <cstring>

#include "psx_cycles.h"
#include "psx_dma.h"
#include "psx_interrupts.h"
#include "psx_memory.h"
#include "tools/translate/file_io.h"
#include "tools/translate/psx_exe.h"
#include "tests/support/temp_files.h"

namespace qv::testing {

namespace {

// The function-local static writes the file on the first call only, so machines built later in the
// process share one path. The image is 512 KiB of zeros.
std::string empty_bios() {
  static const std::string path =
      qv::test::write_process_file("translator_test_bios", ".bin", std::vector<uint8_t>(524288, 0));
  return path;
}

}  // namespace

GuestMachine::GuestMachine(const PsxGameDispatchLayout *layout, const std::string &exe, const std::string &elf) {
  psx_runtime_switches_reset();
  psx_ram_reset_size_request();
  memory_init(empty_bios().c_str());
  psx_cycles_reset_for_boot();
  interrupts_init();
  dma_init();
  psx_icache_reset();
  memory_attach_cpu(&cpu);
  psx_devices_mmio_sync();
  cpu.gpr[29] = kStackTop;
  cpu.cop0[PSX_COP0_SR] = PSX_SR_CU2;  // the GTE on, as programs that use it have it
  load(layout, exe, elf);
}

// Stops at the first failure with the reason in error_. The tables are switched before anything is
// read, and a failure in the ELF step leaves the program already copied into RAM. Success does not
// clear an earlier error.
bool GuestMachine::load(const PsxGameDispatchLayout *layout, const std::string &exe, const std::string &elf) {
  layout_ = layout;
  std::string err;
  std::vector<uint8_t> file;
  qv::translate::PsxExe px;
  if (!qv::translate::read_file(exe, file, err) || !qv::translate::parse_psx_exe(file, px, err)) {
    error_ = exe + ": " + err;
    return false;
  }
  // The mask drops the segment bits and leaves the offset in the 2 MiB of RAM: 0x80010000 gives
  // 0x10000. A payload ending exactly at 0x200000 still fits.
  if ((px.text_addr & 0x1FFFFFu) + px.payload.size() > 0x200000u) {
    error_ = exe + ": the program does not fit in RAM";
    return false;
  }
  std::memcpy(memory_get_ram_ptr() + (px.text_addr & 0x1FFFFFu), px.payload.data(), px.payload.size());
  if (!qv::translate::read_elf32(elf, elf_, err)) {
    error_ = err;
    return false;
  }
  return true;
}

uint32_t GuestMachine::sym(const std::string &name) {
  const qv::translate::ElfSymbol *s = elf_.find(name);
  if (!s) {
    error_ = "no symbol " + name;
    return 0;
  }
  return s->value;
}

const GameDispatchEntry *GuestMachine::row(uint32_t a) const {
  if (a & 3) return nullptr;
  // An address below the base wraps to a huge unsigned offset, so the span test rejects it too.
  const uint32_t off = (a & 0x1FFFFFFFu) - layout_->index_base_phys;
  if (off > layout_->index_span) return nullptr;
  const uint32_t n = layout_->index16 ? layout_->index16[off / 4] : layout_->index32[off / 4];
  if (!n) return nullptr;
  // Index entries count from 1, with 0 meaning no row: with base 0x10000, 0x80010008 gives offset
  // 8 and slot 2, and an entry of 3 there picks rows[2].
  const GameDispatchEntry *r = &layout_->rows[n - 1];
  // The index ignores the segment bits, so an alias such as 0xA0010008 reaches the same row and
  // only this comparison tells them apart.
  return r->pc == a ? r : nullptr;
}

bool GuestMachine::run(uint32_t pc, uint32_t stop, uint64_t max_dispatches) {
  for (uint64_t i = 0; i < max_dispatches; ++i) {
    if (pc == stop) return true;
    const GameDispatchEntry *r = row(pc);
    if (!r) {
      char b[64];
      std::snprintf(b, sizeof b, "no translated code at 0x%08X", pc);
      error_ = b;
      return false;
    }
    // cpu.pc carries the resume point in and the next guest address out.
    cpu.pc = r->resume_pc;
    r->fn(&cpu);
    pc = cpu.pc;
    cpu.pc = 0;
    if (pc == 0) {
      error_ = "the guest returned pc 0";
      return false;
    }
  }
  error_ = "the guest did not stop";
  return false;
}

bool GuestMachine::call(uint32_t fn, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
  cpu.gpr[4] = a0;
  cpu.gpr[5] = a1;
  cpu.gpr[6] = a2;
  cpu.gpr[7] = a3;
  // With the sentinel in ra, a plain return ends the run, since run() compares pc with stop before
  // looking up a row. Registers not set here, sp included, carry over from the previous call.
  cpu.gpr[31] = kReturnSentinel;
  return run(fn, kReturnSentinel);
}

uint32_t GuestMachine::read32(uint32_t addr) const { return psx_peek_word_untraced(addr); }
void GuestMachine::write32(uint32_t addr, uint32_t value) { psx_host_write_word(addr, value); }

// Copies main RAM only, without the scratchpad or CPU state.
std::vector<uint8_t> GuestMachine::ram() const {
  const uint8_t *p = memory_get_ram_ptr();
  return std::vector<uint8_t>(p, p + 0x200000);
}

void GuestMachine::set_ram(const std::vector<uint8_t> &bytes) {
  std::memcpy(memory_get_ram_ptr(), bytes.data(), bytes.size());
}

}  // namespace qv::testing
