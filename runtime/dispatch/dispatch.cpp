// runtime/dispatch/dispatch.cpp — the dispatch loop and the game tables.
//
// The loop receives the next guest address from translated code, decides
// who runs it, runs it, and repeats. The BIOS table is read through the
// layout record of the BIOS whose dispatch operation is running
// (g_psx_bios_layout): its kernel and shell windows, ROM images and run
// addresses are data, so any translated BIOS (the built-in one, a retail
// module, a test ROM) runs through this one loop. The game's rows are
// reached through the registered game layout.
//
// psx_dispatch_call runs a guest call made by host code; it ends when the
// guest comes back to the given return address with the stack pointer it had
// at the call. A call whose callee returns elsewhere is abandoned and
// unwound level by level to the outermost loop (g_psx_call_bail).
//
// Escapes (C++ exceptions, runtime/include/psx_escape.h) leave through the
// frames of this loop at any time: the loop keeps no state in them that the
// catcher's reset list does not cover, and catches none of them.
#include <cstddef>
#include <cstdint>

#include "diag/server/debug_server.h"
#include "diag/trace/fntrace.h"
#include "runtime/bus/bus_internal.h"
#include "runtime/dispatch/overrides_state.h"
#include "runtime/include/psx_bios_registry.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_guest_tty.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_overlay_loader.h"
#include "runtime/include/psx_overrides.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_traps.h"

extern "C" {
int g_psx_dispatch_depth = 0;
int g_psx_call_bail = 0;
uint64_t g_psx_bail_first = 0, g_psx_bail_flattened = 0, g_psx_bail_resolved = 0;
uint64_t g_dispatch_static_hits = 0;
PsxDispatchHook g_psx_bios_hle_hook = nullptr;
PsxDispatchHook g_psx_func_override_hook = nullptr;
int g_psx_cps_mode = 0;
const PsxBiosDispatchLayout *g_psx_bios_layout = nullptr;
}

static_assert(sizeof(GameCodeRange) == sizeof(PsxCodeRange) && offsetof(GameCodeRange, length) ==
                                                                       offsetof(PsxCodeRange, len),
              "game code ranges are read as code-tracking ranges");

using qv::bus::s_bus;
using qv::bus::s_bus_counters;
using qv::overrides::s_overrides;

namespace {

constexpr uint32_t kRegT0 = 8;
constexpr uint32_t kMaskT0 = 1u << kRegT0;
constexpr uint32_t kScratchLo = 0x1F800000u, kScratchHi = 0x1F8003FFu;

const PsxGameDispatchLayout *s_game = nullptr;

inline bool in_scratchpad(uint32_t sp) { return sp >= kScratchLo && sp <= kScratchHi; }

inline bool in_shell_window(const PsxBiosDispatchLayout *l, uint32_t p) {
  return l && l->shell_size && p - l->shell_ram_lo < l->shell_size;
}

const GameDispatchEntry *game_row(uint32_t a) {
  const PsxGameDispatchLayout *g = s_game;
  if (!g || (a & 3)) return nullptr;
  const uint32_t off = (a & 0x1FFFFFFFu) - g->index_base_phys;
  if (off > g->index_span) return nullptr;
  const uint32_t n = g->index16 ? g->index16[off / 4] : (g->index32 ? g->index32[off / 4] : 0u);
  if (!n || n > g->row_count) return nullptr;
  const GameDispatchEntry *r = &g->rows[n - 1];
  return r->pc == a ? r : nullptr;
}

// The row's code ranges, or null when it has none (or they lie outside the
// table).
const PsxCodeRange *row_ranges(const GameDispatchEntry *r, int *count) {
  const PsxGameDispatchLayout *g = s_game;
  if (!r->range_count || r->range_first >= g->range_count || r->range_count > g->range_count - r->range_first)
    return nullptr;
  *count = static_cast<int>(r->range_count);
  return reinterpret_cast<const PsxCodeRange *>(&g->ranges[r->range_first]);
}

// The A0/B0/C0 call vectors as the BIOS writes them:
// ADDIU t0, zero, imm / JR t0 / NOP / NOP, or
// LUI t0, hi / ADDIU t0, t0, lo / JR t0 / NOP.
bool call_vector_stub(CPUState *cpu, uint32_t a, uint32_t p) {
  const uint32_t w0 = cpu->read_word(p), w1 = cpu->read_word(p + 4);
  const uint32_t w2 = cpu->read_word(p + 8), w3 = cpu->read_word(p + 12);
  constexpr uint32_t kJrT0 = 0x01000008u;
  uint32_t target;
  if ((w0 >> 16) == 0x2408u && w1 == kJrT0 && w2 == 0 && w3 == 0) {
    target = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w0)));
    psx_icache_fetch(cpu, a);
    psx_cyc_step(cpu, kMaskT0);
    psx_icache_fetch(cpu, a + 4);
    psx_cyc_step(cpu, kMaskT0);
    psx_icache_fetch(cpu, a + 8);
    psx_cyc_step(cpu, 0);
  } else if ((w0 >> 16) == 0x3C08u && (w1 >> 16) == 0x2508u && w2 == kJrT0 && w3 == 0) {
    target = (w0 << 16) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w1)));
    psx_icache_fetch(cpu, a);
    psx_cyc_step(cpu, kMaskT0);
    psx_icache_fetch(cpu, a + 4);
    psx_cyc_step(cpu, kMaskT0);
    psx_icache_fetch(cpu, a + 8);
    psx_cyc_step(cpu, kMaskT0);
    psx_icache_fetch(cpu, a + 12);
    psx_cyc_step(cpu, 0);
  } else {
    return false;
  }
  cpu->gpr[kRegT0] = target;
  cpu->pc = target;
  return true;
}

bool s_plain_form = false;

// Whether the override hook is asked. The overrides' own hook is not called
// for an address its filter does not name: it would answer 0 touching
// nothing.
inline bool override_asked(uint32_t p) {
  const PsxDispatchHook h = g_psx_func_override_hook;
  if (!h) return false;
  return h != func_override_hook || ((s_overrides.present >> ((p >> 2) & 63)) & 1) || s_plain_form;
}

inline bool override_claims(CPUState *cpu, uint32_t p) { return override_asked(p) && g_psx_func_override_hook(cpu, p); }

// The claims, in order; true when one handled the address (pc is set).
bool claimed(CPUState *cpu, uint32_t a, uint32_t p) {
  if (g_psx_mod_guest_functions && g_psx_mod_hooks.psx_mod_dispatch_guest_function(cpu, a)) return true;
  if (g_psx_bios_hle_hook && g_psx_bios_hle_hook(cpu, p)) {
    cpu->pc = cpu->gpr[31];
    return true;
  }
  if ((p == 0xA0 || p == 0xB0 || p == 0xC0) && call_vector_stub(cpu, a, p)) return true;
  if (override_claims(cpu, p)) {
    cpu->pc = cpu->gpr[31];
    return true;
  }
  return false;
}

// The BIOS table key of a guest address.
uint32_t table_key(const PsxBiosDispatchLayout *l, uint32_t a, uint32_t p) {
  if ((a & 0x1F800000u) == 0) {
    uint32_t k = p & g_psx_ram_mask;
    if (in_shell_window(l, k)) k = k - l->shell_ram_lo + l->shell_rom_phys;
    return k;
  }
  const uint32_t kernel_len = l->kernel_ram_hi - l->kernel_ram_lo;
  if (kernel_len && p - l->kernel_rom_phys < kernel_len) return p - l->kernel_rom_phys + l->kernel_ram_lo;
  return p;
}

const BiosDispatchEntry *bios_row_search(const PsxBiosDispatchLayout *l, uint32_t k) {
  int lo = 0, hi = static_cast<int>(l->row_count) - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const uint32_t key = l->rows[mid].addr;
    if (key == k) return &l->rows[mid];
    if (key < k) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

// The bisection's answer for the keys dispatched lately, found or not (a
// game address is looked up here before the run-time code layer runs it).
// The rows are generated constant tables, so an answer holds for as long as
// the layout, its rows and their count are the same.
struct RowMemo {
  const PsxBiosDispatchLayout *layout;
  const BiosDispatchEntry *rows;
  uint32_t count;
  uint32_t key;
  const BiosDispatchEntry *row;
};
constexpr uint32_t kRowMemoSlots = 512;
RowMemo s_row_memo[kRowMemoSlots];

const BiosDispatchEntry *bios_row(const PsxBiosDispatchLayout *l, uint32_t k) {
  RowMemo &m = s_row_memo[((k >> 2) ^ (k >> 11)) & (kRowMemoSlots - 1)];
  if (m.layout == l && m.key == k && m.rows == l->rows && m.count == l->row_count) return m.row;
  const BiosDispatchEntry *row = bios_row_search(l, k);
  m = RowMemo{l, l->rows, l->row_count, k, row};
  return row;
}

// The address the row's code was compiled for (segment-miss records).
uint32_t canonical_address(const PsxBiosDispatchLayout *l, uint32_t k) {
  if (l->shell_size && k - l->shell_rom_phys < l->shell_size) return k - l->shell_rom_phys + l->shell_run_base;
  if (k >= 0x1FC00000u) return k | 0xA0000000u;
  return k;  // kernel and other RAM rows run where they are
}

// What the text verdicts depend on besides their generation. A page found
// clean (not dirty, no comparison needed) stays so while this is the same.
struct TextKey {
  uint64_t gen;
  uint32_t ram_size, floor, text_lo;
  bool operator==(const TextKey &) const = default;
};

inline TextKey text_key() {
  return TextKey{s_bus.text_verdict_gen, g_psx_ram_size, g_overlay_region_floor, g_text_image_lo};
}

// The resolved table answer for addresses the table runs without asking
// the run-time code layer first: outside the shell window and the game's
// text, not a call vector (whose words are read at each call). It holds for
// as long as the BIOS layout, its rows and count, the RAM mask and the game
// layout are the ones it was found under; the kernel verdict, the claims and
// everything the dispatch records are still asked and done at each dispatch.
// For game text outside the shell window it remembers that the table has no
// row (row null): the run-time code layer runs the address, asked once when
// the address is not dirty and twice when it is and declines the first time.
struct DispatchMemo {
  const PsxBiosDispatchLayout *layout;
  const BiosDispatchEntry *rows;
  const PsxGameDispatchLayout *game;
  const BiosDispatchEntry *row;
  uint32_t count, ram_mask, addr, key;
  uint8_t kernel;    // the key lies in the kernel window: its verdict is asked
  uint8_t seg_miss;  // the address is not the one the row was compiled for
  // The kernel verdict seen verified under this generation and body table
  // (generation 0: not seen).
  uint64_t bless_gen;
  uint32_t body_count;
  const BiosKernelBody *bodies;
  // Game text: the address was seen not dirty under this key (gen 0: not seen).
  TextKey clean;
};
constexpr uint32_t kDispatchMemoSlots = 256;
DispatchMemo s_memo[kDispatchMemoSlots];

inline DispatchMemo &memo_slot(uint32_t a) { return s_memo[((a >> 2) ^ (a >> 10)) & (kDispatchMemoSlots - 1)]; }

inline uintptr_t differs(const void *x, const void *y) {
  return reinterpret_cast<uintptr_t>(x) ^ reinterpret_cast<uintptr_t>(y);
}

// The slot holds the address under the present layouts and RAM mask (the
// fields compared at once, without a branch each).
inline bool memo_holds(const DispatchMemo &m, uint32_t a) {
  const PsxBiosDispatchLayout *l = g_psx_bios_layout;
  if (!l) return false;
  return (differs(m.layout, l) | differs(m.rows, l->rows) | differs(m.game, s_game) | (m.addr ^ a) |
          (m.count ^ l->row_count) | (m.ram_mask ^ g_psx_ram_mask)) == 0;
}

inline bool is_call_vector(uint32_t p) { return p == 0xA0 || p == 0xB0 || p == 0xC0; }

// Runs the row found for the key (the steps every table hit takes).
inline void run_row(CPUState *cpu, uint32_t a, uint32_t k, bool seg_miss, const BiosDispatchEntry *row) {
  g_debug_current_func_addr = k;
  debug_server_trace_dispatch(k);
  if (seg_miss) psx_segment_miss_record_kind(a, canonical_address(g_psx_bios_layout, k), cpu->gpr[31],
                                             cpu->gpr[29], psx_host_frame32(), 1);
  row->fn(cpu);
  ++g_dispatch_static_hits;
}

// Table lookup and run, else the run-time code layer, else unknown dispatch.
// An answer the memo may give next time is remembered when `rememberable`:
// a row outside the game text, or no row for game text (`game_text`).
void run_from_table(CPUState *cpu, uint32_t a, uint32_t p, uint32_t r, bool rememberable, bool game_text) {
  const PsxBiosDispatchLayout *l = g_psx_bios_layout;
  uint32_t k = p;
  if (l && l->rows) {
    k = table_key(l, a, p);
    const BiosDispatchEntry *row = bios_row(l, k);
    const bool kernel = k >= l->kernel_ram_lo && k < l->kernel_ram_hi;
    if (row && kernel && !psx_kernel_bless_dispatchable(k)) row = nullptr;
    if (row) {
      const bool seg_miss = (a ^ canonical_address(l, k)) > 0x1FFFFFFFu;
      if (rememberable && !game_text && !is_call_vector(p))
        memo_slot(a) = DispatchMemo{l, l->rows, s_game, row, l->row_count, g_psx_ram_mask, a, k, kernel, seg_miss,
                                    0, 0, nullptr, {}};
      run_row(cpu, a, k, seg_miss, row);
      return;
    }
    if (rememberable && game_text)
      memo_slot(a) = DispatchMemo{l, l->rows, s_game, nullptr, l->row_count, g_psx_ram_mask, a, k, 0, 0,
                                  0, 0, nullptr, {}};
  }
  if (g_psx_dyncode.dirty_ram_dispatch(cpu, a, r)) return;
  psx_unknown_dispatch(cpu, a, k);
}

// Who runs an address that no claim took.
void run(CPUState *cpu, uint32_t a, uint32_t p, uint32_t r) {
  const bool shell = in_shell_window(g_psx_bios_layout, p);
  const bool text = psx_game_address_in_text(a) != 0;
  if (shell && fntrace_is_game_started()) {
    if (text) (void)dirty_ram_text_native_ok(p);
    if (g_psx_dyncode.dirty_ram_dispatch(cpu, a, r)) return;
  } else if (shell && text && !fntrace_is_game_started() && dirty_ram_text_native_ok(p)) {
    if (g_psx_dyncode.dirty_ram_dispatch(cpu, a, r)) return;
  } else if (text && dirty_ram_is_dirty(p)) {
    if (g_psx_dyncode.dirty_ram_dispatch(cpu, a, r)) return;
  }
  run_from_table(cpu, a, p, r, !shell && !s_plain_form, text);
}

// Every step in order: the claims, then who runs the address.
void dispatch_plain(CPUState *cpu, uint32_t a, uint32_t r) {
  const uint32_t p = a & 0x1FFFFFFFu;
  if (claimed(cpu, a, p)) {
    if (in_shell_window(g_psx_bios_layout, p) && psx_game_address_in_text(a)) (void)dirty_ram_text_native_ok(p);
  } else {
    run(cpu, a, p, r);
  }
}

// The game rows whose ranges were last found clean: the range test answered
// yes touching nothing, and answers the same while the text key and the
// game layout are the same.
struct GameRowMemo {
  const PsxGameDispatchLayout *game;
  const GameDispatchEntry *row;
  uint32_t addr;
  TextKey text;
};
constexpr uint32_t kGameRowMemoSlots = 512;
GameRowMemo s_game_rows[kGameRowMemoSlots];

inline GameRowMemo &game_row_slot(uint32_t a) {
  return s_game_rows[((a >> 2) ^ (a >> 11)) & (kGameRowMemoSlots - 1)];
}

// The kernel verdict of a remembered row: counted as a native hit without
// asking while no verdict and no body table changed since it was verified.
inline bool kernel_verified(DispatchMemo &m) {
  if (((m.bless_gen ^ s_bus.kernel_bless_gen) | differs(m.bodies, psx_bios_kernel_bodies) |
       (m.body_count ^ psx_bios_kernel_body_count)) == 0) {
    ++s_bus_counters.kernel_bless_native_hits;
    return true;
  }
  if (!psx_kernel_bless_dispatchable(m.key)) return false;
  m.bless_gen = s_bus.kernel_bless_gen;
  m.bodies = psx_bios_kernel_bodies;
  m.body_count = psx_bios_kernel_body_count;
  return true;
}

// Game text the table has no row for: dirty, the run-time code layer is
// asked, and again when it declines; not dirty, once. Either way an address
// it declines is an unknown dispatch.
// (The guest code run may reuse the memo's slot: nothing is read from it after.)
void run_game_text(CPUState *cpu, uint32_t a, uint32_t r, DispatchMemo &m) {
  const uint32_t key = m.key;
  const TextKey now = text_key();
  bool dirty = false;
  if (!(m.clean == now)) {
    const uint32_t p = a & 0x1FFFFFFFu;
    dirty = dirty_ram_is_dirty(p) != 0;
    m.clean = dirty || (p & g_psx_ram_mask) <= 0xFFFFu ? TextKey{} : now;  // kernel pages: asked each time
  }
  if (g_psx_dyncode.dirty_ram_dispatch(cpu, a, r)) return;
  if (dirty && g_psx_dyncode.dirty_ram_dispatch(cpu, a, r)) return;
  psx_unknown_dispatch(cpu, a, key);
}

// The same as dispatch_plain when the memo holds the address and neither a
// mod nor the kernel-call hook may claim it: an override is still asked
// (no call vector, no shell window: the claim is all it does), then the row
// runs after its kernel verdict. False: nothing ran.
inline bool dispatch_remembered(CPUState *cpu, uint32_t a, uint32_t r) {
  if (g_psx_mod_guest_functions | s_plain_form) return false;
  if (g_psx_bios_hle_hook) return false;
  DispatchMemo &m = memo_slot(a);
  if (!memo_holds(m, a)) return false;
  const uint32_t p = a & 0x1FFFFFFFu;
  if (override_asked(p)) {
    if (g_psx_func_override_hook(cpu, p)) {
      cpu->pc = cpu->gpr[31];
      return true;
    }
    // The override may have run guest code, which may have reused the slot
    // or changed what it holds for: the plain steps after the claims then.
    if (!memo_holds(m, a)) {
      run(cpu, a, p, r);
      return true;
    }
  }
  if (!m.row) {
    run_game_text(cpu, a, r, m);
    return true;
  }
  if (m.kernel && !kernel_verified(m)) {
    const uint32_t key = m.key;  // the code run may reuse the slot
    if (!g_psx_dyncode.dirty_ram_dispatch(cpu, a, r)) psx_unknown_dispatch(cpu, a, key);
    return true;
  }
  run_row(cpu, a, m.key, m.seg_miss, m.row);
  return true;
}

}  // namespace

extern "C" {

void psx_dispatch_impl(CPUState *cpu, uint32_t a, uint32_t r) {
  const int depth0 = g_psx_dispatch_depth++;
  const uint32_t sp0 = cpu->gpr[29];
  for (;;) {
    if (g_psx_observe) g_psx_observe(PSX_OBSERVE_DISPATCH, a);
    if (s_plain_form) fntrace_record(cpu, a);
    else fntrace_record_inline(cpu, a);
    cpu->pc = 0;
    if (!dispatch_remembered(cpu, a, r)) dispatch_plain(cpu, a, r);

    if (g_rfe_escape_pending) psx_rfe_escape_check(cpu);
    if (g_psx_call_bail) {
      if (r != 0) {
        cpu->pc = r;
        cpu->gpr[29] = sp0;
        g_psx_call_bail = 0;
        ++g_psx_bail_resolved;
        break;
      }
      if (depth0 != 0) {
        --g_psx_dispatch_depth;
        return;
      }
      g_psx_call_bail = 0;
      ++g_psx_bail_flattened;
      a = cpu->pc;
      continue;
    }
    if (cpu->pc != 0) {
      if (r == 0 || cpu->pc != r) {
        a = cpu->pc;
        continue;
      }
      const uint32_t sp = cpu->gpr[29];
      // The guest may have switched between the scratchpad and a RAM stack.
      if (sp == sp0 || (in_scratchpad(sp0) != in_scratchpad(sp) && cpu->gpr[31] == r)) break;
      a = cpu->pc;  // a deeper activation reached the same return address
      continue;
    }
    if (r == 0) {
      --g_psx_dispatch_depth;
      if (depth0 == 0) psx_check_interrupts(cpu);
      return;
    }
    if (cpu->gpr[29] == sp0 && cpu->gpr[31] == r) break;
    // The callee returned elsewhere: the call is abandoned.
    cpu->pc = cpu->gpr[31];
    g_psx_call_bail = 1;
    ++g_psx_bail_first;
    if (depth0 != 0) {
      --g_psx_dispatch_depth;
      return;
    }
    g_psx_call_bail = 0;
    ++g_psx_bail_flattened;
    a = cpu->gpr[31];
  }
  // The call is complete.
  --g_psx_dispatch_depth;
  cpu->pc = 0;
  if (depth0 != 0) return;
  psx_check_interrupts_at(cpu, r);
  if (cpu->pc == r) cpu->pc = 0;
}

void psx_dispatch_use_plain_form(int on) { s_plain_form = on != 0; }

void psx_dispatch_reset_for_tests(void) {
  g_psx_call_bail = 0;
  s_plain_form = false;
  g_psx_bios_hle_hook = nullptr;
}

void psx_dispatch(CPUState *cpu, uint32_t pc) {
  if (psx_bios_active && psx_bios_active->dispatch) psx_bios_active->dispatch(cpu, pc);
}

void psx_dispatch_call(CPUState *cpu, uint32_t pc, uint32_t ra) {
  if (psx_bios_active && psx_bios_active->dispatch_call) psx_bios_active->dispatch_call(cpu, pc, ra);
}

void psx_game_register(const PsxGameDispatchLayout *layout) {
  if (layout && (layout->struct_size < sizeof(PsxGameDispatchLayout) || !layout->rows)) return;
  s_game = layout;
}

const PsxGameDispatchLayout *psx_game_layout(void) { return s_game; }

int psx_game_address_in_text(uint32_t addr) {
  const PsxGameDispatchLayout *g = s_game;
  return g && (addr & 0x1FFFFFFFu) - g->text_phys < g->text_len ? 1 : 0;
}

const GameDispatchEntry *psx_game_text_native_row(uint32_t addr) {
  GameRowMemo &m = game_row_slot(addr);
  if (!s_plain_form && m.addr == addr && m.game == s_game && m.text == text_key()) return m.row;
  const GameDispatchEntry *r = game_row(addr);
  int n = 0;
  const PsxCodeRange *ranges = r ? row_ranges(r, &n) : nullptr;
  if (!ranges) return nullptr;
  if (!s_plain_form && dirty_ram_text_ranges_clean(ranges, n)) {
    m = GameRowMemo{s_game, r, addr, text_key()};
    return r;
  }
  return dirty_ram_text_native_ok_ranges_from(ranges, n, addr) ? r : nullptr;
}

int psx_game_text_native_ok(uint32_t addr) { return psx_game_text_native_row(addr) ? 1 : 0; }

int psx_game_text_native_ok_full(uint32_t addr) {
  const GameDispatchEntry *r = game_row(addr);
  int n = 0;
  const PsxCodeRange *ranges = r ? row_ranges(r, &n) : nullptr;
  return ranges ? dirty_ram_text_native_ok_ranges(ranges, n) : 0;
}

int psx_dispatch_game_compiled(CPUState *cpu, uint32_t addr) {
  const GameDispatchEntry *r = psx_game_text_native_row(addr);
  return r ? psx_dispatch_game_row(cpu, addr, r) : 0;
}

int psx_dispatch_game_row(CPUState *cpu, uint32_t addr, const GameDispatchEntry *row) {
  psx_check_interrupts_dispatch_entry(cpu, addr);
  cpu->pc = row->resume_pc;
  if (!g_psx_dyncode.psx_vsync_query_hle_try(cpu, addr)) row->fn(cpu);
  return 1;
}

int psx_game_is_function_entry(uint32_t addr) { return game_row(addr) ? 1 : 0; }

}  // extern "C"
