#include "diag/server/debug_start.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_hooks.h"
#include "diag/server/debug_input.h"
#include "diag/server/debug_mem_trace.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_traces.h"
#include "diag/trace/fntrace.h"

using namespace qv::diag;

const uint32_t kDebugWtraceBuiltin[DEBUG_WTRACE_BUILTIN_RANGES][2] = {
    {0x79EB0, 0x79EC0},   {0x79DF0, 0x79E04},   {0xE044, 0xE054},     {0x66940, 0x66954},   {0x1B6810, 0x1B6830},
    {0x7514, 0x7518},     {0x7528, 0x7530},     {0x755A, 0x755C},     {0x7520, 0x7524},     {0x74A4, 0x74A8},
    {0x75C0, 0x75C8},     {0x74B8, 0x74C0},     {0x72F0, 0x72F4},     {0xB9D0, 0xB9F0},     {0x66BC0, 0x66BD0},
    {0x97420, 0x97430},   {0xB4E2C, 0xB4E40},   {0xB4E50, 0xB4E68},   {0xB4ECC, 0xB4ED4},   {0xE3880, 0xE3888},
    {0x13AF50, 0x13AF60}, {0x7260, 0x7270}};

namespace {

constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kProbeSampleLimit = 48;
constexpr uint32_t kCycWatchDefault = 16;

// The built-in PC-probe lists, selected by PSX_ND_INTRO_PROBE's value.
struct ProbeList {
  long value;
  uint32_t pcs[9];
  uint32_t count;
};
constexpr ProbeList kProbeLists[] = {
    {2, {0x80044580, 0x800440A0, 0x80044120, 0x80044154, 0x800441A8, 0x800441C0, 0x80044268, 0x80044DA4}, 8},
    {3, {0x8006A52C, 0x8006A564, 0x8006A57C, 0x8006A590, 0x8006A5B4, 0x8006A610, 0x8006A69C, 0x8006A6B8}, 8},
    {4,
     {0x8006A608, 0x80023094, 0x80053E10, 0x800440A0, 0x80044580, 0x800441A8, 0x80052F98, 0x800444EC, 0x80044DA4},
     9},
    {5, {0x8006AAF0, 0x8006AB58, 0x8006ACE0, 0x8006A52C, 0x8006A608, 0x8006AE90, 0x8006AD20, 0x80044580}, 8},
};
constexpr ProbeList kProbeDefault = {
    0, {0x80044580, 0x80044C80, 0x80044CB0, 0x80044CDC, 0x80044D10, 0x80044D18, 0x80044DA4, 0x80044E58, 0x80044EC8}, 9};

struct DebugStartOwn {
  DebugStartState st;
  void (*ring_hook)(void);
};
DebugStartOwn s;

const char *env(const char *name) {
  const char *v = std::getenv(name);
  return v && *v ? v : nullptr;
}

void probe_add(uint32_t pc) {
  DebugStartState &st = s.st;
  pc &= kPhysMask;
  if (pc == 0 || st.probe_count >= DEBUG_PC_PROBE_MAX) return;
  for (uint32_t i = 0; i < st.probe_count; ++i)
    if (st.probe_pcs[i] == pc) return;
  st.probe_pcs[st.probe_count++] = pc;
}

void probe_add_list(const char *text) {
  char list[512];
  std::snprintf(list, sizeof list, "%s", text);
  for (char *tok = std::strtok(list, ", \t\n"); tok; tok = std::strtok(nullptr, ", \t\n")) {
    char *end = nullptr;
    const unsigned long long v = std::strtoull(tok, &end, 0);
    if (end != tok) probe_add(static_cast<uint32_t>(v));
  }
}

const ProbeList &intro_list(long which) {
  for (const ProbeList &l : kProbeLists)
    if (l.value == which) return l;
  return kProbeDefault;
}

void arm_pc_probe() {
  const char *intro = env("PSX_ND_INTRO_PROBE");
  const char *list = env("PSX_PC_PROBE");
  const bool intro_on = intro && intro[0] != '0';
  if (!intro_on && !list) return;
  DebugStartState &st = s.st;
  std::memset(st.probe_pcs, 0, sizeof st.probe_pcs);
  st.probe_count = 0;
  st.probe_armed = 0;
  st.probe_sample_limit = kProbeSampleLimit;
  if (intro_on) debug_start_probe_add_intro(std::strtol(intro, nullptr, 0));
  if (list) probe_add_list(list);
  if (st.probe_count > 0) {
    st.probe_armed = 1;
    std::printf("quorvalen: pc_probe armed (%d pcs)\n", static_cast<int>(st.probe_count));
  }
}

void arm_cycle_watch() {
  DebugStartState &st = s.st;
  st.cyc_limit = kCycWatchDefault;
  if (const char *n = env("PSX_CYC_WATCH_N")) {
    const long v = std::strtol(n, nullptr, 0);
    st.cyc_limit = static_cast<uint32_t>(v < 1 ? 1 : (v > static_cast<long>(DEBUG_CYC_WATCH_RING) ? DEBUG_CYC_WATCH_RING : v));
  }
  const char *text = env("PSX_CYC_WATCH");
  if (!text) return;
  char *after = nullptr;
  const uint32_t anchor = static_cast<uint32_t>(std::strtoul(text, &after, 0));
  if (after == text) return;
  while (*after == ' ' || *after == '\t') ++after;
  const uint32_t end = *after == '-' ? static_cast<uint32_t>(std::strtoul(after + 1, nullptr, 0)) : 0;
  st.cyc_anchor = anchor;
  st.cyc_anchor_phys = anchor & kPhysMask;
  st.cyc_end = end;
  st.cyc_end_phys = end & kPhysMask;
  st.cyc_hits = 0;
  st.cyc_last_phys = 0;
  st.cyc_last_cycle = -1;
  st.cyc_armed = 1;
  std::printf("quorvalen: cyc_watch armed from boot pc=0x%08X end=0x%08X n=%u\n", anchor, end, st.cyc_limit);
}

}  // namespace

extern "C" {

const DebugStartState *debug_start_state(void) { return &s.st; }
DebugStartState *debug_start_state_edit(void) { return &s.st; }

void debug_start_probe_add_intro(long which) {
  const ProbeList &chosen = intro_list(which);
  for (uint32_t i = 0; i < chosen.count; ++i) probe_add(chosen.pcs[i]);
}

void debug_start_probe_add_list(const char *text) {
  if (text) probe_add_list(text);
}

void debug_start_read_switches(void) {
  if (const char *text = env("PSX_DEBUG_INITIAL_PAD_TYPE")) {
    long type = 0;
    if (debug_parse_pad_type(text, &type)) {
      debug_input_cold_boot_pad(static_cast<int>(type));
      std::printf("quorvalen: debug cold-boot pad type=%ld\n", type);
    } else {
      std::fprintf(stderr, "quorvalen: invalid PSX_DEBUG_INITIAL_PAD_TYPE='%s' (expected 0, 1, or 2)\n", text);
    }
  }
  if (const char *text = env("PSX_RECORD_FRAME")) psx_read_record_arm(std::strtoll(text, nullptr, 0));
  if (const char *text = env("PSX_READ_WATCH")) {
    char cut[64];
    std::snprintf(cut, sizeof cut, "%s", text);
    const char *comma = std::strchr(cut, ',');
    if (comma) psx_read_watch_bounds(static_cast<uint32_t>(std::strtoul(cut, nullptr, 0)),
                                     static_cast<uint32_t>(std::strtoul(comma + 1, nullptr, 0)));
  }
  arm_pc_probe();
  arm_cycle_watch();
}

void debug_start_arm_rings(void) {
  debug_traces_alloc();
  debug_mem_trace_alloc();
  debug_evcb_ring_alloc();
  if (s.ring_hook) s.ring_hook();
  fntrace_arm_from_env("PSX_FNTRACE_ARM");
  DebugStartState &st = s.st;
  st.fn_filter_active = 0;
  st.fn_filter_lo = 0;
  st.fn_filter_hi = 0xFFFFFFFFu;
  uint32_t lo = 0, hi = 0;
  if (debug_parse_range(env("PSX_FN_FILTER"), &lo, &hi) && lo < hi) {
    st.fn_filter_lo = lo;
    st.fn_filter_hi = hi;
    st.fn_filter_active = 1;
  }
  st.wtrace_ranges = DEBUG_WTRACE_BUILTIN_RANGES;
  st.wtrace_boot_ranges = 1;
  st.wtrace_trans_ranges = 1;
  st.wtrace_env_ranges = 0;
  st.wtrace_env_error[0] = '\0';
  if (const char *text = env("PSX_WTRACE_BOOT_RANGES")) {
    const int n = debug_parse_wtrace_ranges(text, st.wtrace_env_error, sizeof st.wtrace_env_error);
    if (n < 0) {
      std::printf("quorvalen: PSX_WTRACE_BOOT_RANGES refused (%s); no extra write-ring ranges armed\n",
                  st.wtrace_env_error);
    } else {
      st.wtrace_env_ranges = static_cast<uint32_t>(n);
      st.wtrace_boot_ranges += static_cast<uint32_t>(n);
      st.wtrace_trans_ranges += static_cast<uint32_t>(n);
    }
  }
}

void debug_start_set_ring_hook(void (*hook)(void)) { s.ring_hook = hook; }

void debug_start_reset_for_tests(void) { s.st = DebugStartState{}; }

}  // extern "C"
