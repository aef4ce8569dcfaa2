// tests/dyncode/interp_fixture.cpp
#include "tests/dyncode/interp_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diag/switches.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/dispatch/interp_calls.h"
#include "dyncode/dispatch/precise_slice.h"
#include "dyncode/interp/interp.h"
#include "dyncode/interp/interp_internal.h"
#include "dyncode/shadow/ls_shadow.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "tests/support/temp_files.h"

namespace qv::dyncode_test {

namespace {
// The 512 KiB zero image (524288 bytes) is written on the first call only; the static path hands
// the same file to each later test in the process.
std::string empty_bios() {
  static const std::string path =
      qv::test::write_process_file("dyncode_test_bios", ".bin", std::vector<uint8_t>(524288, 0));
  return path;
}
}  // namespace

void InterpTest::SetUp() {
  psx_runtime_switches_reset();
  psx_switch_cache_reset();
  psx_ram_reset_size_request();
  memory_init(empty_bios().c_str());
  psx_cycles_reset_for_boot();
  interrupts_init();
  dma_init();
  psx_icache_reset();
  dirty_ram_reset_for_boot();
  dirty_ram_dispatch_forget_switches();
  interp_calls_forget_switches();
  precise_slice_forget_switches();
  ls_shadow_reset();
  dirty_ram_ld_delay_discard();
  std::memset(&cpu, 0, sizeof cpu);
  // These two go after the memset, which would otherwise overwrite the no-register marker with 0.
  cpu.pending_load_reg = PSX_NO_REG;
  cpu.last_load_reg = PSX_NO_REG;
  memory_install_callbacks(&cpu);
  // The runtime now holds pointers into this fixture's own cpu, which dies with the test object,
  // so TearDown takes both back.
  memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
  psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
  psx_devices_mmio_sync();
  cpu.gpr[29] = 0x801FFF00u;
  g_unsupported_seen = 0;
  g_psx_call_bail = 0;
  g_psx_precise_slice = 0;
  g_psx_func_override_hook = nullptr;
  *psx_host_frame_counter() = 0;
}

void InterpTest::TearDown() {
  psx_bios_active = nullptr;
  memory_set_sr_ptr(nullptr);
  psx_irq_set_cause_ptr(nullptr);
  g_psx_func_override_hook = nullptr;
  g_psx_call_bail = 0;
  g_psx_precise_slice = 0;
  psx_game_register(nullptr);
}

void InterpTest::put(uint32_t addr, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) {
    psx_host_write_word(addr, w);
    addr += 4;
  }
}

uint32_t InterpTest::word(uint32_t addr) const { return psx_peek_word_untraced(addr); }

int InterpTest::step(uint32_t pc, uint32_t *next) { return exec_one_fetched(&cpu, pc, fetch_word(pc), next); }

// Stop is compared before each step, so the instruction there does not run: from base to base + 12
// is three instructions in straight code. A branch runs together with its slot in one step, so a
// stop on the slot's address is passed over. Reaching n ends the loop without a failure.
void InterpTest::run_until(uint32_t pc, uint32_t stop, int n) {
  for (int i = 0; i < n && pc != stop; ++i) {
    uint32_t next;
    const int r = step(pc, &next);
    // A nonzero result means execution goes on at cpu.pc; otherwise next holds the address.
    pc = r ? cpu.pc : next;
  }
  // A kernel load in the last instruction may still be waiting in its delay; committing it lets
  // the test read the register.
  dirty_ram_ld_delay_commit(&cpu);
}

void InterpTest::use_dispatcher() {
  // Static because psx_bios_active keeps the pointer after this function returns.
  static const PsxBiosBackend kDispatcher = {
      nullptr, [](CPUState *c, uint32_t pc) { psx_dispatch_impl(c, pc, 0); },
      [](CPUState *c, uint32_t pc, uint32_t ra) { psx_dispatch_impl(c, pc, ra); }, nullptr, 0, nullptr, 0};
  psx_bios_active = &kDispatcher;
}

void InterpTest::install_interrupt_handler() {
  use_dispatcher();
  constexpr uint32_t kHandler = 0x80002400u;
  // ADDIU sign-extends its immediate, so the handler's low half must stay below 0x8000: 0x80000000
  // + 0x2400 gives 0x80002400.
  put(0x80000080u, {0x3C1A8000u, 0x275A0000u | (kHandler & 0xFFFFu), 0x03400008u, 0});  // k0 = handler; jr k0
  // Only k0 and k1 are changed, so the interrupted code keeps its other registers. The store
  // relative to zero reaches kHandlerEpc through the low mirror of RAM, at 0x210.
  put(kHandler, {
                    0x3C1B1F80u,  // lui k1, 0x1F80
                    0xAF601070u,  // sw zero, 0x1070(k1): acknowledge I_STAT
                    0x401A7000u,  // mfc0 k0, EPC
                    0xAC1A0000u | (kHandlerEpc & 0xFFFFu),  // sw k0, EPC note
                    0x03400008u,  // jr k0
                    0x42000010u,  // rfe
                });
  // While this marker remains, the handler has not run.
  put(kHandlerEpc, {0xDEADDEADu});
}

void InterpTest::set_env(const char *name, const char *value) {
  if (value) setenv(name, value, 1);
  else unsetenv(name);
  // Values read before the change are cached in several places, so each cache is dropped after the
  // environment is updated.
  psx_switch_cache_reset();
  dirty_ram_dispatch_forget_switches();
  interp_calls_forget_switches();
  precise_slice_forget_switches();
}

}  // namespace qv::dyncode_test
