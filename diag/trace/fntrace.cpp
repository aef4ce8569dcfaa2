// diag/trace/fntrace.cpp — the dispatch hook, its three rings and the arming of
// the function trace.
#include "diag/trace/fntrace.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "diag/diag_sources.h"
#include "diag/switches.h"
#include "diag/trace/parity_trace.h"

extern "C" {
uint32_t g_debug_current_func_addr = 0;
PsxDispTailEntry g_disp_tail[PSX_DISP_TAIL_ENTRIES];
uint64_t g_disp_tail_seq = 0;
PsxSpdomEntry g_spdom_ring[PSX_SPDOM_ENTRIES];
uint64_t g_spdom_seq = 0;
PsxFnTraceEntry g_fntrace_ring[PSX_FNTRACE_RING_ENTRIES];
uint64_t g_fntrace_seq = 0;
// full: non-zero while anything makes the hook take its full path (a
// dispatch hook, the parity trace, the game-start watch or the gate): one
// test on the dispatch path instead of five.
FntraceHot g_fntrace_hot = {1, 0, 0};
}

namespace {

constexpr uint32_t kRegA0 = 4, kRegS3 = 19, kRegSp = 29, kRegRa = 31;
constexpr uint32_t kProcessBlockWord = 0x108; // the kernel's pointer to the current thread's block
constexpr uint32_t kLowVectorMask = 0x1FFFFFC0u; // a dispatch into physical 0..63 freezes the log

struct FntraceState {
  uint32_t arm_targets[PSX_FNTRACE_ARM_TARGETS] = {};
  uint32_t arm_count = 0;
  int32_t arm_record_all = 0;
  int32_t boot_all = -1;       // PSX_FNTRACE_ALL: -1 not read yet, then 0 or 1
  // Non-zero while the function trace may record (or the switch is unread).
  int32_t gate = 1;
  FntraceGameStartFn game_start = nullptr;
};
FntraceState s;
FntraceHot &h = g_fntrace_hot;

void update_gate() {
  s.gate = s.boot_all != 0 || s.arm_record_all || s.arm_count;
  fntrace_refresh_full_path();
}

uint32_t current_thread(CPUState *cpu) {
  if (!cpu->read_word) return 0;
  const uint32_t block = cpu->read_word(kProcessBlockWord);
  return block ? cpu->read_word(block) : 0;
}

[[gnu::noinline, gnu::cold]] void note_stack_domain(CPUState *cpu, uint32_t pc, uint32_t sp, uint32_t ra) {
  if (h.spdom_prev_sp != 0) {
    const uint64_t n = g_spdom_seq;
    PsxSpdomEntry &e = g_spdom_ring[n % PSX_SPDOM_ENTRIES];
    e.seq = n;
    e.cycle = psx_diag_cycle_count();
    e.prev_sp = h.spdom_prev_sp;
    e.sp = sp;
    e.pc = pc;
    e.ra = ra;
    g_spdom_seq = n + 1;
    e.thread = current_thread(cpu);
    e.frame = static_cast<uint32_t>(g_psx_diag.host_frame());
  }
  h.spdom_prev_sp = sp;
}

bool armed_for(uint32_t pc) {
  if (s.boot_all == -1) {
    s.boot_all = psx_switch("PSX_FNTRACE_ALL");
    update_gate();
  }
  if (s.boot_all || s.arm_record_all) return true;
  for (uint32_t i = 0; i < s.arm_count; ++i)
    if (s.arm_targets[i] == pc) return true;
  return false;
}

void record_function(const CPUState *cpu, uint32_t pc) {
  PsxFnTraceEntry &e = g_fntrace_ring[g_fntrace_seq % PSX_FNTRACE_RING_ENTRIES];
  ++g_fntrace_seq;
  e.frame = static_cast<uint32_t>(g_psx_diag.host_frame());
  e.pc = pc;
  e.ra = cpu->gpr[kRegRa];
  e.a0 = cpu->gpr[kRegA0];
  e.a1 = cpu->gpr[kRegA0 + 1];
  e.a2 = cpu->gpr[kRegA0 + 2];
  e.a3 = cpu->gpr[kRegA0 + 3];
  e.s3 = cpu->gpr[kRegS3];
  e.sp = cpu->gpr[kRegSp];
}

[[gnu::noinline, gnu::cold]] void note_bail(uint32_t pc, uint32_t ra, uint32_t sp) {
  h.last_flat = *g_psx_diag.bail_flattened;
  g_psx_diag.bail_record(g_debug_current_func_addr, sp, pc, ra);
}

// Every step in order: the form the dispatch hook takes whenever a hook,
// a trace or the game-start check is active.
[[gnu::noinline]] void record_in_full(CPUState *cpu, uint32_t pc) {
  const PsxDiagSources &d = g_psx_diag;
  if (d.mod_on_dispatch) d.mod_on_dispatch(pc);
  const uint32_t ra = cpu->gpr[kRegRa], sp = cpu->gpr[kRegSp];
  fntrace_note_tail(pc, ra, sp);
  if ((h.spdom_prev_sp ^ sp) > 0xFFFFu) note_stack_domain(cpu, pc, sp, ra);
  if (d.text_on_dispatch) d.text_on_dispatch(cpu, pc);
  if (parity_trace_is_armed()) parity_trace_record(PARITY_DISPATCH, pc, ra, sp, pc, parity_rw_cb, cpu);
  if (*d.bail_flattened != h.last_flat) note_bail(pc, ra, sp);
  if (s.game_start) s.game_start(cpu, pc);
  uint32_t *frozen = d.insn_log_frozen;
  const uint32_t was_frozen = *frozen;
  if ((pc & kLowVectorMask) == 0) *frozen = 1;
  if (!s.gate || !armed_for(pc) || was_frozen) return;
  record_function(cpu, pc);
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';'; }

// "all" in any letter case, as a whole token.
bool is_all_token(const char *p) {
  static const char kAll[] = "all";
  for (const char *k = kAll; *k; ++k)
    if (std::tolower(static_cast<unsigned char>(*p++)) != *k) return false;
  return *p == '\0' || is_separator(*p);
}

}  // namespace

extern "C" {

// The steps after the tail when nothing is hooked, armed or watched.
void fntrace_record_after_tail(CPUState *cpu, uint32_t pc) {
  const uint32_t ra = cpu->gpr[kRegRa], sp = cpu->gpr[kRegSp];
  if ((h.spdom_prev_sp ^ sp) > 0xFFFFu) note_stack_domain(cpu, pc, sp, ra);
  if (*g_psx_diag.bail_flattened != h.last_flat) note_bail(pc, ra, sp);
  if ((pc & kLowVectorMask) == 0) *g_psx_diag.insn_log_frozen = 1;
}

void fntrace_record(CPUState *cpu, uint32_t pc) {
  if (h.full) [[unlikely]]
    return record_in_full(cpu, pc);
  fntrace_record_common(cpu, pc);
}

void fntrace_arm(int32_t value) {
  const uint32_t pc = static_cast<uint32_t>(value);
  if (pc == 0) {
    fntrace_arm_clear();
  } else if (pc == 0xFFFFFFFFu) {
    s.arm_record_all = 1;
  } else if (s.arm_count < PSX_FNTRACE_ARM_TARGETS) {
    for (uint32_t i = 0; i < s.arm_count; ++i)
      if (s.arm_targets[i] == pc) return;
    s.arm_targets[s.arm_count++] = pc;
  }
  update_gate();
}

void fntrace_arm_clear(void) {
  s.arm_count = 0;
  s.arm_record_all = 0;
  std::memset(s.arm_targets, 0, sizeof s.arm_targets);
  update_gate();
}

uint32_t fntrace_arm_count(void) { return s.arm_count; }
uint32_t fntrace_arm_get(uint32_t index) { return index < s.arm_count ? s.arm_targets[index] : 0; }

void fntrace_arm_from_env(const char *name) {
  const char *p = name ? psx_env_value(name) : nullptr;
  if (!p) return;
  while (*p) {
    if (is_separator(*p)) {
      ++p;
      continue;
    }
    if (is_all_token(p)) {
      fntrace_arm(-1);
      p += 3;
      continue;
    }
    char *end = nullptr;
    const unsigned long long v = std::isdigit(static_cast<unsigned char>(*p)) ? std::strtoull(p, &end, 0) : 0;
    if (end && end != p && (*end == '\0' || is_separator(*end))) {
      fntrace_arm(static_cast<int32_t>(static_cast<uint32_t>(v)));
      p = end;
      continue;
    }
    while (*p && !is_separator(*p)) ++p;  // not a number: skip the token
  }
}

void fntrace_clear(void) { g_fntrace_seq = 0; }

void fntrace_watch_game_start(FntraceGameStartFn check) {
  s.game_start = check;
  fntrace_refresh_full_path();
}

void fntrace_refresh_full_path(void) {
  const PsxDiagSources &d = g_psx_diag;
  h.full = d.mod_on_dispatch || d.text_on_dispatch || parity_trace_is_armed() || s.game_start || s.gate;
}

void fntrace_reset_for_tests(void) {
  const FntraceGameStartFn watched = s.game_start;  // the core's, not a trace's
  s = FntraceState{};
  h = FntraceHot{1, 0, 0};
  s.game_start = watched;
  fntrace_refresh_full_path();
  g_disp_tail_seq = 0;
  g_spdom_seq = 0;
  g_fntrace_seq = 0;
  std::memset(g_disp_tail, 0, sizeof g_disp_tail);
  std::memset(g_spdom_ring, 0, sizeof g_spdom_ring);
}

uint32_t parity_rw_cb(void *cpu, uint32_t addr) {
  const CPUState *c = static_cast<const CPUState *>(cpu);
  return c && c->read_word ? c->read_word(addr) : 0;
}

uint32_t parity_host_frame(void) { return static_cast<uint32_t>(g_psx_diag.host_frame()); }
uint64_t parity_host_cycle(void) { return psx_diag_cycle_count(); }

}  // extern "C"
