// dyncode/loader/overlay_services.cpp — the services shard code reaches through
// its own slots of the callback table: calls of other guest functions, the
// interrupt check points with their policy switches, cycle charging, the
// bad-entry report; the interrupt check after each native dispatch; the
// fix-ups the exception paths run when an escape leaves shard code; and the
// frame rule that lets escapes cross shards built without unwind tables.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "diag/guest/guest_view.h"
#include "diag/switches.h"
#include "dyncode/formats/shard_elf.h"
#include "dyncode/loader/overlay_interp_road.h"
#include "dyncode/loader/overlay_loader_internal.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"

extern "C" {
void __register_frame(void *begin);
void __deregister_frame(void *begin);
}

namespace qv::dyncode::loader {

namespace {

constexpr uint32_t kCdromIrq = 1u << 2;

bool unit_irq_defer() {
  if (g_ld.irq.unit_irq_defer < 0) {
    const char *v = psx_env_value("PSX_OVERLAY_UNIT_IRQ_DEFER");
    g_ld.irq.unit_irq_defer = v && (v[0] == '1' || v[0] == 'y' || v[0] == 'Y') ? 1 : 0;
  }
  return g_ld.irq.unit_irq_defer != 0;
}

void count_suppressed() {
  ++g_ld.irq.skip_suppress;
  ++g_ld.irq.suppressed;
}

// Steps 1 to 5 of a check point: true when the check goes on to delivery.
bool check_passes(CPUState *cpu) {
  IrqPolicy &p = g_ld.irq;
  if (unit_irq_defer() && g_call_unit_depth >= 1) {
    ++p.skip_unit;
    return false;
  }
  const uint32_t pending = i_stat & i_mask;
  if (shadow_running() || (p.suppress && (p.rate == 0 || (++p.calls % p.rate) != 0)) ||
      (p.no_cdrom && pending == kCdromIrq)) {
    count_suppressed();
    return false;
  }
  if (p.budget) {
    const uint64_t now = psx_get_cycle_count();
    if (p.last_check != ~0ull && now - p.last_check < p.budget) {
      count_suppressed();
      return false;
    }
    p.last_check = now;
  }
  if (!pending) {
    ++p.skip_nothing;
    return false;
  }
  if ((cpu->cop0[PSX_COP0_SR] & 0x401u) != 0x401u) {
    ++p.skip_sr;
    return false;
  }
  if (!psx_interrupt_delivery_needed(cpu)) {
    ++p.skip_nodelivery;
    return false;
  }
  ++p.entered;
  return true;
}

// The check with the CD-ROM interrupt hidden while deferring it.
template <typename F>
void with_cdrom_defer(F check) {
  if (g_ld.irq.defer_cdrom && (i_stat & kCdromIrq)) {
    i_stat &= ~kCdromIrq;
    check();
    i_stat |= kCdromIrq;
  } else {
    check();
  }
}

bool inside_running(uint32_t pc) {
  if (g_ld.active_depth <= 0) return false;
  const int top = (g_ld.active_depth < kActiveCap ? g_ld.active_depth : kActiveCap) - 1;
  const Candidate &c = g_ld.cand[g_ld.active_stack[top]];
  if ((pc & 0xE0000000u) != c.segment) return false;
  const uint32_t phys = pc & kPhys;
  for (int r = 0; r < c.nranges; ++r)
    if (phys >= c.start[r] && phys - c.start[r] < c.length[r]) return true;
  return false;
}

void flush_current() {
  if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
  g_overlay_flush_pending_cycles = nullptr;
}

// ---- Frame rule of code without unwind tables ---------------------------------
//
// Our tcc tier's code keeps the classic frame in every function: push rbp,
// mov rsp to rbp, and no other callee-saved register. At every call site in
// it the caller's frame is therefore "CFA = rbp + 16, return address at
// CFA - 8, rbp at CFA - 16", so one frame description entry over the whole
// text lets an escape unwind through its frames like any other.

struct FrameRule {
  void *handle;
  std::vector<uint8_t> data;
};
std::mutex s_rules_lock;
std::vector<std::unique_ptr<FrameRule>> s_rules;

void put32(std::vector<uint8_t> &d, uint32_t v) {
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(std::vector<uint8_t> &d, uint64_t v) {
  for (int i = 0; i < 8; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void pad8(std::vector<uint8_t> &d, size_t start) {
  while ((d.size() - start) % 8 != 4) d.push_back(0);  // DW_CFA_nop; the length word makes it 8-aligned
}

std::vector<uint8_t> frame_rule(uint64_t begin, uint64_t size) {
  std::vector<uint8_t> d;
  // CIE.
  const size_t cie = d.size();
  put32(d, 0);  // length, patched below
  put32(d, 0);  // CIE id
  d.push_back(1);
  for (char c : std::string("zR")) d.push_back(static_cast<uint8_t>(c));
  d.push_back(0);
  d.push_back(1);     // code alignment
  d.push_back(0x78);  // data alignment -8
  d.push_back(16);    // return address: rip
  d.push_back(1);     // augmentation data length
  d.push_back(0x00);  // FDE addresses: absolute, 8 bytes
  d.insert(d.end(), {0x0c, 6, 16});  // DW_CFA_def_cfa rbp, 16
  d.insert(d.end(), {0x90, 1});      // DW_CFA_offset rip, cfa - 8
  d.insert(d.end(), {0x86, 2});      // DW_CFA_offset rbp, cfa - 16
  pad8(d, cie);
  const uint32_t cie_len = static_cast<uint32_t>(d.size() - cie - 4);
  std::memcpy(&d[cie], &cie_len, 4);
  // FDE.
  const size_t fde = d.size();
  put32(d, 0);
  put32(d, static_cast<uint32_t>(d.size() - cie));  // back to the CIE
  put64(d, begin);
  put64(d, size);
  d.push_back(0);  // augmentation data length
  pad8(d, fde);
  const uint32_t fde_len = static_cast<uint32_t>(d.size() - fde - 4);
  std::memcpy(&d[fde], &fde_len, 4);
  put32(d, 0);  // terminator
  return d;
}

}  // namespace

bool register_frame_rule(void *handle, const ShardElfInfo &info) {
  const uint64_t addr = info.text_addr, size = info.text_size;
  if (size == 0) return false;
  if (info.has_unwind) return true;
  link_map *lm = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return false;
  auto rule = std::make_unique<FrameRule>();
  rule->handle = handle;
  rule->data = frame_rule(lm->l_addr + addr, size);
  __register_frame(rule->data.data());
  std::lock_guard<std::mutex> hold(s_rules_lock);
  s_rules.push_back(std::move(rule));
  return true;
}

void unregister_frame_rule(void *handle) {
  std::lock_guard<std::mutex> hold(s_rules_lock);
  for (size_t i = 0; i < s_rules.size(); ++i) {
    if (s_rules[i]->handle != handle) continue;
    __deregister_frame(s_rules[i]->data.data());
    s_rules.erase(s_rules.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void overlay_post_dispatch_irq_pump(CPUState *cpu) {
  if (!g_ld.irq.post_pump || shadow_running()) return;
  if (g_ld.irq.budget) {
    const uint64_t now = psx_get_cycle_count();
    if (g_ld.irq.last_check != ~0ull && now - g_ld.irq.last_check < g_ld.irq.budget) {
      ++g_ld.irq.suppressed;
      return;
    }
    g_ld.irq.last_check = now;
  }
  if (cpu->pc) psx_check_interrupts_at(cpu, cpu->pc);
  else psx_check_interrupts(cpu);
}

void services_reset() { g_native_bad_entry = 0; }

namespace {
int not_interpreted(CPUState *, uint32_t, uint32_t) { return 0; }
void no_note(CPUState *, uint32_t, uint32_t, int) {}
// The road the loader calls through (its defaults until one is registered).
InterpRoad s_interp_road{not_interpreted, no_note};
}  // namespace

void overlay_loader_register_interp_road(const InterpRoad &road) { s_interp_road = road; }

int road_interpret(CPUState *cpu, uint32_t addr, uint32_t stop) { return s_interp_road.interpret(cpu, addr, stop); }

}  // namespace qv::dyncode::loader

using namespace qv::dyncode::loader;

extern "C" {

void overlay_dispatch_call_probed(CPUState *cpu, uint32_t target, uint32_t return_address) {
  s_interp_road.call_note(cpu, target, return_address, 0);
  const int phase = g_exec_phase;
  g_exec_phase = 3;
  psx_dispatch_call(cpu, target, return_address);
  g_exec_phase = phase;
  s_interp_road.call_note(cpu, target, return_address, 1);
}

void overlay_ci_wrapper(CPUState *cpu) {
  if (!check_passes(cpu)) return;
  with_cdrom_defer([&] { psx_check_interrupts(cpu); });
}

void overlay_ci_at_wrapper(CPUState *cpu, uint32_t pc) {
  if (!check_passes(cpu)) return;
  if (pc != cpu->gpr[31] && !inside_running(pc)) {
    with_cdrom_defer([&] { psx_check_interrupts_at(cpu, pc); });
    return;
  }
  ++g_idle_note_suppress;
  with_cdrom_defer([&] { psx_check_interrupts_at(cpu, pc); });
  --g_idle_note_suppress;
}

void overlay_cpu_charge(uint32_t n) {
  if (g_psx_gcs_recip_q16 != 0x10000u) {
    const uint64_t scaled = uint64_t(n) * g_psx_gcs_recip_q16 + g_psx_gcs_frac;
    g_psx_gcs_frac = static_cast<uint32_t>(scaled & 0xFFFFu);
    n = static_cast<uint32_t>(scaled >> 16);
    if (!n) return;
  }
  psx_advance_cycles(n);
}

void psx_native_bad_entry(CPUState *, uint32_t pc, uint32_t owner) {
  ++g_ld.bad.count;
  g_ld.bad.pc = pc;
  g_ld.bad.owner = owner;
  g_native_bad_entry = 1;
}

int overlay_loader_set_irq_suppress(int on, uint32_t rate) {
  g_ld.irq.calls = 0;
  g_ld.irq.suppressed = 0;
  g_ld.irq.rate = rate;
  g_ld.irq.suppress = on ? 1 : 0;
  return g_ld.irq.suppress;
}

void overlay_loader_get_irq_suppress(int *on, uint32_t *rate, uint64_t *suppressed) {
  if (on) *on = g_ld.irq.suppress;
  if (rate) *rate = g_ld.irq.rate;
  if (suppressed) *suppressed = g_ld.irq.suppressed;
}

void overlay_loader_bad_entry_stats(uint32_t *owner, uint32_t *pc, uint64_t *count) {
  if (owner) *owner = g_ld.bad.owner;
  if (pc) *pc = g_ld.bad.pc;
  if (count) *count = g_ld.bad.count;
}

int overlay_unit_defer_enabled(void) {
  if (g_ld.irq.unit_defer < 0) {
    const char *v = psx_env_value("PSX_OVERLAY_UNIT_DEFER");
    g_ld.irq.unit_defer = v && (v[0] == '0' || v[0] == 'n' || v[0] == 'N') ? 0 : 1;
  }
  return g_ld.irq.unit_defer;
}

void overlay_loader_shadow_escape_fixup(uint32_t epoch, uint32_t) {
  flush_current();
  shadow_escape_from(epoch);
}

void overlay_loader_shadow_scheduler_escape_fixup(void) {
  flush_current();
  shadow_escape_from(0);
}

}  // extern "C"
