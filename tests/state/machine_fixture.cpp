// tests/state/machine_fixture.cpp — see machine_fixture.h.
#include "tests/state/machine_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "gpu/gpu.h"
#include "runtime/include/psx_bios_registry.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_scheduler_run.h"
#include "runtime/include/psx_session.h"
#include "state/snapshot/boot_state.h"
#include "tests/support/headless_boot.h"

extern "C" {
extern const PsxBiosBackend OpenBIOS_psx_bios_backend;
}

namespace qv_state_test {
namespace {

constexpr uint32_t kBootStatusRegister = 0x00400000u;  // BEV set

// What run_until shares with the two callbacks: on_vblank counts frames, and safe_point compares
// that count with marks and calls step.
struct Run {
  CPUState cpu{};
  uint64_t frames = 0;
  std::vector<uint64_t> marks;
  size_t next = 0;
  SafePointStep step;
  bool ran = false;
  std::vector<uint8_t> earlier;
};
// Built on first use and not deleted, so no destructor takes the machine away from code that still
// runs at process exit.
Run &run() {
  static Run *r = new Run();
  return *r;
}

void on_vblank() { ++run().frames; }

void safe_point(CPUState *cpu, uint32_t pc) {
  Run &r = run();
  // A call handles one mark at most. With marks 10 and 40, step 0 runs at the first safe point
  // where frames is 10 or more; if 40 had passed by then too, step 1 would wait for the next safe
  // point.
  if (r.next >= r.marks.size() || r.frames < r.marks[r.next]) return;
  // Advanced before the step runs, because a step may restart execution elsewhere and not return;
  // the same mark would otherwise fire again.
  const size_t index = r.next++;
  r.step(*cpu, pc, index);
  if (r.next >= r.marks.size()) psx_sched_escape_raise(PSX_SCHED_ESCAPE_ENDED, 0, 0);
}

}  // namespace

uint32_t bios_checksum() { return memory_get_bios_checksum(); }
CPUState &cpu() { return run().cpu; }

void boot_machine() {
  const std::string rom = std::string(QV_OPENBIOS_DIR) + "/openbios.bin";
  psx_bios_activate(&OpenBIOS_psx_bios_backend);
  CPUState &c = run().cpu;
  qv_test::boot_headless_machine(rom.c_str(), c);
  c.cop0[PSX_COP0_SR] = kBootStatusRegister;
  c.cop2_data[31] = 32;  // the leading-sign count of register 30's power-on 0
  gpu_set_vblank_callback(on_vblank);
  PsxSessionHooks hooks{};
  hooks.savestate_poll = safe_point;
  psx_session_register(&hooks);
  // Makes the next ensure_machine_ran boot again and take a new earlier snapshot, since this boot
  // has replaced the machine it left.
  run().ran = false;
}

uint64_t run_until(const std::vector<uint64_t> &frames, const SafePointStep &step) {
  Run &r = run();
  const uint64_t start = r.frames;
  r.marks.clear();
  // The frame counter keeps running across calls and boots, so marks are stored as absolute
  // counts: from frame 40, a request for 10 becomes 50.
  for (uint64_t f : frames) r.marks.push_back(start + f);
  r.next = 0;
  r.step = step;
  psx_scheduler_run(&r.cpu);
  return r.frames - start;
}

void ensure_machine_ran() {
  if (run().ran) return;
  boot_machine();
  run_until({10, 40}, [](CPUState &c, uint32_t pc, size_t index) {
    // Stores the resume address in the CPU before the snapshot is taken, so that the saved
    // registers and the machine left at frame 40 both name the safe point they stopped at.
    c.pc = pc;
    if (index == 0) run().earlier = file_snapshot();
  });
  // Set last, as boot_machine clears it; if the boot or a snapshot throws, the next call starts
  // over.
  run().ran = true;
}

const std::vector<uint8_t> &earlier_snapshot() {
  ensure_machine_ran();
  return run().earlier;
}

std::vector<uint8_t> raw_snapshot() {
  uint8_t *data = nullptr;
  size_t size = 0;
  if (!boot_state_save_buffer_raw(&cpu(), bios_checksum(), kEntryPc, &data, &size))
    throw std::runtime_error("raw snapshot failed");
  std::vector<uint8_t> out(data, data + size);
  std::free(data);
  return out;
}

std::vector<uint8_t> file_snapshot() {
  uint8_t *data = nullptr;
  size_t size = 0;
  if (!boot_state_save_buffer(&cpu(), bios_checksum(), kEntryPc, &data, &size))
    throw std::runtime_error("compressed snapshot failed");
  std::vector<uint8_t> out(data, data + size);
  std::free(data);
  return out;
}

std::string temp_dir() {
  static std::string dir;
  if (dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_state_XXXXXX").string();
    // mkdtemp writes the final name over the six X characters, so the string's own buffer is
    // passed and then kept.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    // Registered after dir was constructed, so it runs before dir is destroyed. The error_code
    // overload reports failure without throwing, which matters in an exit handler.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
  }
  return dir;
}

}  // namespace qv_state_test
