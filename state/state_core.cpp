// state/state_core.cpp — the table of the console core's services in force
// (state_core.h), and the neutral one of a program without a machine.
#include "state/state_core.h"

#include <cstring>

#include "mods/mod_netplay.h"
#include "platform/clock.h"
#include "state/netplay/psx_netplay.h"

namespace qv::state {
namespace {

// Chooses the service table that core() returns and supplies the fallback functions, which report
// failure or inactivity. The choice is made on each call, so a table set or dropped takes effect
// at the next core(). choose_resume_pc works through whichever table is in force.
constexpr uint32_t kReturnSentinel = 0x80000048u;

double host_now_ms() { return double(qv::platform::monotonic_ns()) / 1e6; }
int32_t none() { return 0; }
uint32_t no_pc() { return 0; }
int32_t never_safe(uint32_t) { return 0; }
int dispatchable(uint32_t pc) { return pc != 0 && pc != kReturnSentinel ? 1 : 0; }
int hle_default() { return 1; }
int no_save_file(CPUState *, uint32_t, uint32_t, const char *) { return 0; }
// Clears the outputs so that a caller such as MachineBackup, which frees its pointer after a
// failure, gets null.
int no_save_raw(CPUState *, uint32_t, uint32_t, uint8_t **out, size_t *len) {
  if (out) *out = nullptr;
  if (len) *len = 0;
  return 0;
}
int no_load_buffer(const uint8_t *, size_t, uint32_t, uint32_t, CPUState *) { return 0; }
int no_load_file(const char *, uint32_t, uint32_t, CPUState *) { return 0; }
void no_resync(CPUState *) {}
void no_resume(uint32_t) {
  QV_ASSERT(!"a resume was asked for before the machine's core services were registered");
  std::abort();
}
int no_thumb(int) { return 0; }
int no_video() { return 0; }
void blank_thumb(uint32_t *pixels) { std::memset(pixels, 0, 128 * 96 * 4); }
int no_residency(uint8_t **out, size_t *len) { return no_save_raw(nullptr, 0, 0, out, len); }
int residency_refused(const uint8_t *, size_t) { return 0; }

// Entries are matched to CoreServices by position. Swapping two of the same signature would still
// compile, so a change to the struct must be mirrored here.
const CoreServices kNeutral = {
    host_now_ms,     none,           no_pc,        never_safe,        no_pc,
    no_pc,           no_pc,          dispatchable, none,              hle_default,
    psx_netplay_active, psx_netplay_is_host, psx_mod_netplay_savestates_supported,
    no_save_file,    no_save_raw,    no_load_buffer, no_load_file,    no_resync,
    no_resume,       no_thumb,       no_video,     blank_thumb,
    no_residency,    residency_refused,
};

// Holds a copy, so the caller's table need not outlive the call.
CoreServices s_test;
const CoreServices *s_override = nullptr;
// Constant-initialised to null before any dynamic initialiser runs, so a registration made from
// another file's static initialiser is not overwritten. Only the pointer is kept: the table must
// stay alive.
const CoreServices *s_machine = nullptr;

}  // namespace

const CoreServices &core() { return s_override ? *s_override : s_machine ? *s_machine : kNeutral; }

void set_core_services(const CoreServices *services) {
  if (services) s_test = *services;
  s_override = services ? &s_test : nullptr;
}

void register_machine_core(const CoreServices *services) { s_machine = services; }

uint32_t choose_resume_pc(const CPUState *cpu, uint32_t hint) {
  const CoreServices &c = core();
  // An inactive site contributes 0, which plausible_resume_pc rejects. A misaligned hint such as
  // 0x80010002 is passed over in the same way.
  const uint32_t candidates[] = {c.irq_site() ? c.irq_pc() : 0u, hint, cpu->pc, c.compiled_resume_pc(),
                                 c.last_check_pc(), c.sticky_pc(), cpu->gpr[31]};
  for (uint32_t pc : candidates)
    if (plausible_resume_pc(pc) && c.dispatchable(pc)) return pc;
  return 0;
}

}  // namespace qv::state
