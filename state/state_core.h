// state/state_core.h — what savestates, rewind and the rollback self-check
// ask of the console core beneath them, as one table: the host clock, the
// candidates for a resume pc and the safe-point rule, the snapshot writer
// and loader, the resynchronisation after a restore and the escape that
// restarts dispatch.
//
// Three tables can answer: a test's own (so the request, deferral and
// restore logic can be driven without running a guest), else the machine's
// (kMachine in state/state_core_machine.cpp, registered by a static
// initialiser there, which the safe-point polls of savestate_poll.cpp,
// psx_rewind_poll.cpp and psx_selfcheck.cpp link in), else a neutral one for programs without a
// machine (no snapshot can be written or loaded, nothing is safe to resume
// at). Not for use outside state/ and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/qv_assert.h"

namespace qv::state {

struct CoreServices {
  double (*now_ms)();  // monotonic host milliseconds
  // The interrupt layer's view of where execution may resume.
  int32_t (*irq_site)();            // an interrupt-resume snapshot site is active
  uint32_t (*irq_pc)();             // that site's resume pc
  int32_t (*safe_at)(uint32_t pc);  // a snapshot resuming at pc is safe
  uint32_t (*compiled_resume_pc)();
  uint32_t (*last_check_pc)();
  uint32_t (*sticky_pc)();  // netplay's sticky basic-block pc
  int (*dispatchable)(uint32_t pc);
  int32_t (*mod_entry_active)();  // a mod function-entry hook runs: no snapshot
  int (*hle_scheduler)();         // loads need the HLE thread scheduler
  int32_t (*netplay_active)();
  int (*netplay_is_host)();
  int (*mods_allow_states)();  // the title netplay profile allows savestates
  int (*save_file)(CPUState *cpu, uint32_t bios, uint32_t entry, const char *path);
  int (*save_raw)(CPUState *cpu, uint32_t bios, uint32_t entry, uint8_t **out, size_t *len);
  int (*load_buffer)(const uint8_t *data, size_t len, uint32_t bios, uint32_t entry, CPUState *cpu);
  int (*load_file)(const char *path, uint32_t bios, uint32_t entry, CPUState *cpu);
  // After a load: the cycle batch and pipeline timing, the interrupt
  // check's bookkeeping, and the CD-ROM's catch-up window, in that order.
  void (*resync_after_restore)(CPUState *cpu);
  void (*resume_at)(uint32_t pc);  // restarts dispatch at pc; never returns
  int (*capture_thumb)(int slot);
  // Rewind: whether a movie plays (24-bit display, the MDEC decoding lately
  // or an XA stream), and the displayed picture sampled down to 128 x 96
  // opaque pixels (every pixel 0 while the display is off).
  int (*video_playing)();
  void (*rewind_thumb)(uint32_t *pixels);
  // HD texture residency beside a slot: a new blob (1) or none (0); and
  // whether a blob was taken back (1) or refused (0).
  int (*hd_residency_save)(uint8_t **out, size_t *len);
  int (*hd_residency_load)(const uint8_t *data, size_t len);
};

const CoreServices &core();
// A test's table (copied), or null to go back to the machine's.
void set_core_services(const CoreServices *services);
// The machine's table (state_core_machine.cpp); the safe-point polls name
// it so that every program with a poll has it registered.
const CoreServices &machine_core();
void register_machine_core(const CoreServices *services);

[[noreturn]] inline void resume_at(uint32_t pc) {
  core().resume_at(pc);
  QV_ASSERT(!"resume_at's escape came back");
  std::abort();
}

// The exception vectors, 0 and KSEG0's 0x80000000 never make a resume pc.
inline bool plausible_resume_pc(uint32_t pc) {
  return (pc & 0x7FFFFFFFu) != 0 && (pc & 3u) == 0 && pc != 0x80000080u && pc != 0xBFC00180u;
}

// The running machine as it was before a load: put back when the load, or
// the check of the pc it restored, fails, so a snapshot refused in its
// checks changes nothing and one that was applied is undone. The game goes
// on where it was.
class MachineBackup {
 public:
  MachineBackup(CPUState *cpu, uint32_t bios, uint32_t entry);
  ~MachineBackup() { std::free(data_); }
  MachineBackup(const MachineBackup &) = delete;
  MachineBackup &operator=(const MachineBackup &) = delete;
  bool held() const { return data_ != nullptr; }
  void put_back();

 private:
  CPUState *cpu_;
  uint32_t bios_, entry_;
  uint8_t *data_ = nullptr;
  size_t len_ = 0;
};

// The first candidate for a snapshot's resume pc, in the order savestates
// and rewind share: the interrupt-resume site's pc (while one is active),
// the poll's hint, the CPU's pc, the compiled resume pc, the last check pc,
// netplay's sticky pc, the return address. 0 when none is plausible and
// dispatchable.
uint32_t choose_resume_pc(const CPUState *cpu, uint32_t hint);

}  // namespace qv::state
