// tools/translate/codegen_fast.cpp — the fast form of a block.
//
// The per-instruction form steps the cycle model before every instruction:
// issue cycle or overlap credit, credit clearing, load retirement. Inside a
// block nothing but translated code sees that state, and in the common state
// (no load pending, no credit in slot 0, every instruction-cache line of the
// block present, fast batching, load timing on) every charge and every write
// of the model follows from the instructions alone, but for the credit the
// entry index may still hold: that one is settled at the write-back from a
// table of the instructions that touch each register. The fast form is
// therefore the block's operations only, preceded by one test of that state
// and followed by one write-back of the state the steps would have left; the
// translator runs the steps here.
//
// Stores go straight into RAM where the runtime says a page takes plain
// stores; the store count and the last store pc are written back with the
// rest, and so are the guest registers, which the form keeps in locals.
//
// The modes the form needs (no precise slicing, cycle scale 1, precision
// hooks off, load timing on, no load-store acceleration or data-shard
// recording, no poll-proof charge) are one word of the runtime, which
// whoever changes one of them recomputes; the precise-slice hook at the
// block start is thus needed only where the form does not run.
//
// The fast form is also each block's copy for the precision-geometry shadow
// switched off: its test includes the switch, so the hooks and their tests
// stay in the per-instruction form, the copy for the shadow on. The switch
// can change inside any call out of translated code (a GTE command, a
// callback), and the form tests it again after every call, so a change takes
// effect exactly where the per-instruction form would see it. (A copy of
// every function per setting, chosen at dispatch, would double the generated
// code for no measurable gain: with the shadow off, the tests left in the
// per-instruction parts cost nothing measurable in pgxp_hooks_bench.)
//
// The fast form covers the block up to its first instruction that calls out
// of translated code (coprocessor moves, SYSCALL, unaligned stores, mod and
// widescreen hooks), and takes over again after it. Multiplies, divides and
// reads of HI and LO stay inside it (see "multiply and divide" below). Where
// it ends, and wherever an operation finds a case it does not cover (a load
// or store outside RAM or misaligned, a store into a tracked page, an
// overflow), it writes the state back and jumps into the per-instruction
// form, which runs on from there.
//
// Without a block hook, a loop of whole forms (a block that branches back to
// its own start, or to an earlier block from which whole forms lead back to
// it) runs its passes after the first as a C loop that keeps the registers,
// the clock, the quiet checks and the store count in locals; see "loops"
// below for what makes that exact.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_runtime.h"
#include "tools/translate/codegen_internal.h"

namespace qv::translate {

namespace {

std::string hex(uint32_t v) { return fmt::format("0x{:08X}u", v); }
// Inside the form, guest registers live in locals (g2 for r2), read from
// the CPUState where the form starts and written back with the rest of the
// state: a store into RAM cannot then make the compiler read them again.
std::string reg(unsigned r) { return r == 0 ? std::string("0u") : fmt::format("g{}", r); }

// The cycle model's state as the steps leave it, relative to the block's
// entry state.
struct Timing {
  static constexpr int kUnchanged = -1;  // a slot the block has not written
  static constexpr int kEntryLatency = -2;  // the low byte of the entry pending_load_latency
  uint32_t charge = 0;
  int index = -1;         // latency_index; -1 the entry index, whose slot holds no credit
  int pending = PSX_NO_REG;
  int latency = -1;       // pending_load_latency; -1 the entry value
  int last = -1;          // last_load_reg; -1 unchanged
  std::array<int, 33> slot;
  bool known = true;      // false once a value the block depends on is not known here

  Timing() { slot.fill(kUnchanged); }

  int read(int s) {
    if (slot[s] >= 0) return slot[s];
    if (slot[s] == kUnchanged && s == 0) return 0;  // slot 0 holds no credit on entry
    known = false;
    return 0;
  }
  // The issue cycle: one cycle of credit at the current index, else 1.
  uint32_t issue() {
    if (index < 0) return 1;
    const int v = read(index);
    if (v > 0) {
      slot[index] = v - 1;
      return 0;
    }
    return 1;
  }
  void clear(uint32_t mask) {
    for (int b = 1; b < 32; ++b)
      if (mask & (1u << b)) slot[b] = 0;
  }
  int latency_byte() const { return latency < 0 ? kEntryLatency : (latency & 0xFF); }
  // The same state of the model (charges aside).
  bool same_state(const Timing &o) const {
    return index == o.index && pending == o.pending && latency == o.latency && last == o.last && slot == o.slot;
  }
  void step(uint32_t mask) {
    charge += issue();
    clear(mask);
    const int p = pending;
    slot[p] = latency_byte();
    last = p;
    if (p != PSX_NO_REG) {
      index |= p & 31;
      pending = PSX_NO_REG;
    }
  }
  void load(unsigned rt, uint32_t mask) {
    const uint32_t is = issue();
    clear(mask);
    const int p = pending;
    uint32_t cost;
    if (p == static_cast<int>(rt)) {
      slot[0] = latency_byte();
      last = 0;
      slot[index] = 0;
      cost = 5;
    } else {
      slot[p] = latency_byte();
      last = p;
      // With nothing pending this is the slot of the entry index, which
      // holds no credit already.
      if (index >= 0) slot[index | (p & 31)] = 0;
      cost = p == PSX_NO_REG ? 7 : 5;
    }
    index = 0;
    latency = 5;
    charge += is + cost;
    pending = static_cast<int>(rt);
  }
};

}  // namespace

bool fast_insn(const Insn &in) {
  switch (in.op) {
    case Op::Sll: case Op::Srl: case Op::Sra: case Op::Sllv: case Op::Srlv: case Op::Srav:
    case Op::Add: case Op::Addu: case Op::Sub: case Op::Subu: case Op::And: case Op::Or: case Op::Xor:
    case Op::Nor: case Op::Slt: case Op::Sltu: case Op::Addi: case Op::Addiu: case Op::Slti: case Op::Sltiu:
    case Op::Andi: case Op::Ori: case Op::Xori: case Op::Lui: case Op::Mthi: case Op::Mtlo:
    case Op::Mult: case Op::Multu: case Op::Div: case Op::Divu: case Op::Mfhi: case Op::Mflo:
    case Op::Lw: case Op::Lh: case Op::Lhu: case Op::Lb: case Op::Lbu: case Op::Lwl: case Op::Lwr:
    case Op::Sw: case Op::Sh: case Op::Sb:
    case Op::Jr: case Op::Jalr: case Op::J: case Op::Jal: case Op::Beq: case Op::Bne: case Op::Blez: case Op::Bgtz:
    case Op::Bltz: case Op::Bgez: case Op::Bltzal: case Op::Bgezal:
      return true;
    default: return false;
  }
}

namespace {

class FastEmitter {
 public:
  FastEmitter(const BlockInsns &b, const FastTargets &t, FastUses &uses) : b_(b), t_(t), uses_(uses) {}

  std::string emit() {
    size_t n = 0;
    while (n < b_.insns.size() && n < kMaxInsns && fast_insn(b_.insns[n]) && !t_.hooked_site(b_.addrs[n]) &&
           !(is_store(b_.insns[n].op) && b_.addrs[n] == kGuardedStorePc))
      ++n;
    n = stall_stop(n);
    // A branch goes with its delay slot.
    if (n > 0 && has_delay_slot(b_.insns[n - 1].op)) --n;
    if (n < 2) return {};
    const bool whole = n == b_.insns.size() && b_.ends_with_block_end;

    // The credit window: the instructions whose issue the entry credit can
    // pay, up to the first load (which zeroes what is left).
    window_ = n;
    for (size_t i = 0; i < n; ++i)
      if (is_load(b_.insns[i].op)) {
        window_ = i + 1;
        break;
      }
    // The first instruction of the window that touches each register
    // (1-based; 0 none).
    std::array<int, 32> touch{};
    for (size_t i = window_; i-- > 0;)
      for (int r = 1; r < 32; ++r)
        if (step_mask(b_.insns[i]) & (1u << r)) touch[r] = static_cast<int>(i + 1);
    std::string init;
    for (int r = 1; r < 32; ++r)
      if (touch[r]) init += fmt::format("{}[{}] = {}", init.empty() ? "" : ", ", r, touch[r]);

    std::string body;
    o_ = &body;
    if (b_.block_start && t_.entry_mark) body += t_.entry_mark();
    const size_t touch_at = body.size();
    line("const uint32_t li0 = cpu->latency_index, c0 = cpu->load_latency[li0];");
    const size_t locals_at = body.size();
    bool words = false, halves = false, bytes = false;
    for (size_t i = 0; i < n; ++i) {
      const Insn &in = b_.insns[i];
      emit_insn(i, in);
      words |= in.op == Op::Sw;
      halves |= in.op == Op::Sh;
      bytes |= in.op == Op::Sb;
      if (!timing_.known) return {};
    }
    line("{}", writeback(n));
    uses_.whole = whole;
    if (whole) chain(n, later_passes(n));
    line("goto {};", whole ? t_.block_end() : t_.before(n));
    // Every local the form names, read where it starts.
    const uint32_t used = locals_named(body, locals_at);
    std::string regs;
    for (int r = 1; r < 32; ++r)
      if (used & (1u << r)) regs += fmt::format("{}g{} = cpu->gpr[{}]", regs.empty() ? "" : ", ", r, r);
    if (!regs.empty()) body.insert(locals_at, fmt::format("    uint32_t {};\n", regs));
    // (A form that folds the clock before its first way out does not need
    // the table of the instructions the entry credit can pay.)
    if (body.find("touch[li0]", locals_at) != std::string::npos)
      body.insert(touch_at, fmt::format("    static const uint8_t touch[32] = {{{}}};\n", init.empty() ? "0" : init));

    // Zero when the state allows the form. A form that chains here has
    // left the rest of psx_fast_block_miss as it found it.
    std::vector<std::string> &terms = uses_.entry_terms;
    // Replaced store callbacks see every store.
    if (words || halves || bytes) terms.emplace_back("psx_fast_stores_miss(cpu)");
    if (words) terms.emplace_back("(uint32_t)(cpu->write_word != psx_write_word)");
    if (halves) terms.emplace_back("(uint32_t)(cpu->write_half != psx_write_half)");
    if (bytes) terms.emplace_back("(uint32_t)(cpu->write_byte != psx_write_byte)");
    for (size_t i = 0; i < n; ++i) {
      const uint32_t a = b_.addrs[i];
      if ((i == 0 && b_.block_start) || (a & 15u) == 0)
        terms.push_back(fmt::format("(g_psx_icache_tv[0x{:03X}u] ^ {})", (a >> 2) & 0x3FFu, hex(a)));
    }
    std::string rest;
    for (const std::string &term : terms) rest += " | " + term;
    return fmt::format("  if (__builtin_expect((psx_fast_block_miss(cpu){}) == 0u, 1)) {{\n{}  }}\n", rest, body);
  }

 private:
  const BlockInsns &b_;
  const FastTargets &t_;
  FastUses &uses_;
  // The form stays short enough for the touch positions to fit a byte.
  static constexpr size_t kMaxInsns = 200;
  // A title guard drops some stores of the kernel routine at this pc: they
  // always go through the bus.
  static constexpr uint32_t kGuardedStorePc = 0x1CE4u;
  Timing timing_;
  uint32_t written_ = 0;  // guest registers the form has written so far
  size_t window_ = 0;
  uint32_t stores_ = 0, store_pc_ = 0;  // stores so far, and the pc of the last
  bool again_ = false;  // emitting the later passes of a loop
  // Where the pass last folded the batch into the clock (a multiply, a
  // divide or a read of HI or LO): the charge then, and whether it did.
  uint32_t base_ = 0;
  bool folded_ = false;
  std::string *o_ = nullptr;

  template <typename... Args>
  void line(fmt::format_string<Args...> f, Args &&...args) {
    *o_ += "    ";
    fmt::format_to(std::back_inserter(*o_), f, std::forward<Args>(args)...);
    *o_ += '\n';
  }

  // The cycles charged since the pass started or last folded the batch.
  uint32_t pass_charge() const { return timing_.charge - base_; }

  // The state the per-instruction form would have before instruction i.
  // (After a fold the entry credit is known to be none: the fold tested it.)
  std::string writeback(size_t i) const {
    const Timing &t = timing_;
    std::string s = again_ ? loop_flush() : std::string();
    const size_t w = again_ || folded_ ? 0 : std::min(i, window_);
    const std::string paid =
        w ? fmt::format("psx_fast_credit(cpu, li0, c0, touch[li0], {}u, {})", w, w == window_ && window_load() ? 1 : 0)
          : std::string();
    if (pass_charge()) s += fmt::format("g_psx_cyc_batch += {}u{}; ", pass_charge(), paid.empty() ? "" : " - " + paid);
    if (stores_) s += fmt::format("g_guest_store_count += {}u; g_debug_last_store_pc = {}; ", stores_, hex(store_pc_));
    // Slots first: one of them may take the entry pending_load_latency.
    // Every slot the block touched is written back, zeros included: a slot
    // the per-instruction form filled before the block may still hold
    // credit that the interpreter would clear.
    for (int i = 0; i <= 32; ++i) {
      if (t.slot[i] == Timing::kEntryLatency)
        s += fmt::format("cpu->load_latency[{}] = (uint8_t)cpu->pending_load_latency; ", i);
      else if (t.slot[i] >= 0 && !(i == 0 && t.slot[i] == 0))
        s += fmt::format("cpu->load_latency[{}] = {}; ", i, t.slot[i]);
    }
    if (t.index >= 0) s += fmt::format("cpu->latency_index = {}; ", t.index);
    if (t.last >= 0) s += fmt::format("cpu->last_load_reg = {}; ", t.last);
    if (t.pending != PSX_NO_REG) s += fmt::format("cpu->pending_load_reg = {}; ", t.pending);
    if (t.latency >= 0) s += fmt::format("cpu->pending_load_latency = {}u; ", t.latency);
    for (int r = 1; r < 32; ++r)
      if (written_ & (1u << r)) s += fmt::format("cpu->gpr[{}] = g{}; ", r, r);
    if (!s.empty()) s.pop_back();
    return s;
  }

  // After the write-back of a whole form: when the block end has nothing
  // to do, straight on to where the block goes, provided the state it leaves
  // passes the tests of psx_fast_block_miss that a chained entry skips (no
  // load pending, no credit in slot 0; the modes and the batching do not
  // change in a quiet block end).
  void chain(size_t n, const std::string &loop) {
    if (!t_.chain || timing_.pending != PSX_NO_REG) return;
    if (timing_.slot[0] != Timing::kUnchanged && timing_.slot[0] != 0) return;
    std::string go;
    const size_t last = n - 1;
    if (last > 0 && has_delay_slot(b_.insns[last - 1].op)) {
      const Insn &br = b_.insns[last - 1];
      const uint32_t a = b_.addrs[last - 1];
      const Flow f = flow_of(br.op);
      if (f != Flow::Branch && f != Flow::BranchLink && f != Flow::Jump) return;
      std::string taken = t_.chain(static_target(br, a), false);
      if (taken.empty()) return;
      if (!loop.empty()) taken = loop_entry(taken, loop);
      if (f == Flow::Jump || is_unconditional_branch(br)) {
        go = taken;
      } else {
        const std::string fall = t_.chain(a + 8, true);
        if (fall.empty()) return;
        go = fmt::format("if (bc != 0u) {} {}", taken, fall);
      }
    } else {
      go = t_.chain(b_.addrs[last] + 4, true);
      if (go.empty()) return;
    }
    line("if (__builtin_expect(psx_block_end_quiet(), 1)) {{ {} }}", go);
  }

  // The guest registers whose locals the text names from position `from`.
  static uint32_t locals_named(const std::string &text, size_t from) {
    uint32_t used = 0;
    for (size_t p = text.find('g', from); p != std::string::npos; p = text.find('g', p + 1)) {
      if (p > 0 && (std::isalnum(static_cast<unsigned char>(text[p - 1])) || text[p - 1] == '_')) continue;
      size_t e = p + 1;
      while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) ++e;
      if (e == p + 1 || std::isalnum(static_cast<unsigned char>(text[e])) || text[e] == '_') continue;
      used |= 1u << std::stoi(text.substr(p + 1, e - p - 1));
    }
    return used;
  }

  // ---- loops --------------------------------------------------------------
  // A block whose branch goes back to its own start runs its later passes
  // as a loop that keeps what a pass changes in locals: the guest registers,
  // the clock and the quiet checks of its block ends, and the stores it
  // counts. After the first pass the cycle model's state is the loop's own:
  // where a pass leaves the same state it found (checked here), every later
  // pass charges the same cycles and rewrites the same bookkeeping, so the
  // bookkeeping stays as the first pass wrote it and a pass costs a known
  // number of cycles. Nothing inside the loop calls out of translated code,
  // so the device deadline, the attention word and the tests of the form's
  // entry stay as the first pass found them; the block end of each pass is
  // the quiet one exactly when the maintenance poll is not due and the clock
  // stays short of the deadline. Every way out (the branch falling through,
  // a block end with work, a case the form does not cover) first writes
  // back what the passes kept in locals, then what the plain form would
  // have written in the pass it leaves.
  bool loop_stores_ = false;  // some block of the loop stores
  std::string loop_skip_;     // what keeps the first pass out of the loop, as one word (zero: into it)
  bool loop_spent_ = false;   // the loop takes the slot of the latency index it finds to hold no credit

  // The passes' quiet checks are those the local count made past the
  // global one, which nothing inside the loop moves; the last store's pc is
  // the local's (the global's where the loop starts).
  std::string loop_flush() const {
    std::string s =
        "psx_cycle_count = loop_clock; g_psx_irq_quiet_counters.checks += loop_checks - g_psx_irq_fast_checks; "
        "g_psx_irq_fast_checks = loop_checks; ";
    if (loop_stores_) s += "g_guest_store_count += loop_stores; g_debug_last_store_pc = loop_store_pc; ";
    return s;
  }

  // The loop's locals, read where it starts. Nothing inside a loop changes
  // the RAM buffer or its mask either: its accesses take them from here.
  // The maintenance poll is due at the first check count from here whose
  // next is a multiple of 16,384: the count with the low 14 bits set.
  std::string loop_locals() const {
    return fmt::format(
        "uint64_t loop_clock = psx_cycle_count; const uint64_t loop_limit = psx_next_service_cycle;\n"
        "    uint32_t loop_checks = g_psx_irq_fast_checks{};\n"
        "    const uint32_t loop_poll = g_psx_irq_fast_checks | 16383u;\n"
        "    uint8_t *const loop_ram = g_psx_ram; const uint32_t loop_mask = g_psx_ram_mask & 0x1FFFFFFFu;\n"
        "    (void)loop_ram; (void)loop_mask;\n",
        loop_stores_ ? ", loop_stores = 0u, loop_store_pc = g_debug_last_store_pc" : "");
  }

  // A pass's RAM accesses as a loop makes them.
  static void loop_ram_accesses(std::string &text) {
    static const char *const kAccess[] = {"psx_ram_word(",       "psx_ram_half(",       "psx_ram_byte(",
                                          "psx_ram_store_word(", "psx_ram_store_half(", "psx_ram_store_byte(",
                                          "psx_plain_store_at("};
    for (const char *a : kAccess) {
      const std::string from = a, to = "psx_loop_" + from.substr(4) + "loop_ram, loop_mask, ";
      for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        if (p == 0 || !(std::isalnum(static_cast<unsigned char>(text[p - 1])) || text[p - 1] == '_'))
          text.replace(p, from.size(), to);
    }
  }

  // One later pass of the whole block from the model's state `from`, as
  // text; false where the form does not know the charge or the state it
  // leaves would keep the next block's form from running. (A pass the
  // credit pays whole charges nothing; its block end still counts a check.)
  bool later_pass(const Timing &from, std::string &text) {
    timing_ = from;
    timing_.charge = 0;
    base_ = 0;
    folded_ = false;
    again_ = true;
    stores_ = 0;
    std::string *const out = o_;
    o_ = &text;
    for (size_t i = 0; i < b_.insns.size() && timing_.known; ++i) emit_insn(i, b_.insns[i]);
    o_ = out;
    loop_ram_accesses(text);
    return timing_.known && timing_.pending == PSX_NO_REG &&
           (timing_.slot[0] == Timing::kUnchanged || timing_.slot[0] == 0);
  }

  // Where a pass of the block goes on to the block at next: always (an
  // empty condition), on a condition in C, or never (nullopt).
  static std::optional<std::string> goes_to(const BlockInsns &b, uint32_t next) {
    const size_t n = b.insns.size();
    if (n < 2 || !has_delay_slot(b.insns[n - 2].op)) {
      if (b.addrs[n - 1] + 4 == next) return std::string();
      return std::nullopt;
    }
    const Insn &br = b.insns[n - 2];
    const uint32_t a = b.addrs[n - 2];
    const Flow f = flow_of(br.op);
    if (f != Flow::Branch && f != Flow::Jump) return std::nullopt;
    const bool taken = static_target(br, a) == next;
    if (f == Flow::Jump || is_unconditional_branch(br) || (taken && a + 8 == next))
      return taken ? std::optional<std::string>(std::string()) : std::nullopt;
    if (taken) return std::string("bc != 0u");
    if (a + 8 == next) return std::string("bc == 0u");
    return std::nullopt;
  }

  // The blocks a block may go on to.
  static std::array<uint32_t, 2> successors(const BlockInsns &b) {
    const size_t n = b.insns.size();
    if (n < 2 || !has_delay_slot(b.insns[n - 2].op)) return {b.addrs[n - 1] + 4, b.addrs[n - 1] + 4};
    return {static_target(b.insns[n - 2], b.addrs[n - 2]), b.addrs[n - 2] + 8};
  }

  // The loop blocks before this one, from the block at x: whole forms of
  // earlier blocks, each going on to the next and the last to this one.
  static constexpr size_t kMaxLoopBlocks = 6;
  bool find_path(uint32_t x, std::vector<const FastPeer *> &path) const {
    const FastPeer *p = x < b_.addrs[0] ? t_.peer(x) : nullptr;
    if (!p || path.size() == kMaxLoopBlocks || std::find(path.begin(), path.end(), p) != path.end()) return false;
    path.push_back(p);
    for (const uint32_t next : successors(p->b))
      if (goes_to(p->b, next) && (next == b_.addrs[0] || find_path(next, path))) return true;
    path.pop_back();
    return false;
  }

  struct Pass {
    std::string text, leave;  // the pass, and its way out at its block end
    uint32_t charge = 0, stores = 0, store_pc = 0;
    bool folds = false;  // the pass folds the clock: its charge is what it charges after the last fold
  };

  // What the quiet test at a pass's block end stands for: that many block
  // ends from this one on, which charge at most that many cycles in all.
  struct Cover {
    uint32_t ends = 1, cycles = 0;
  };

  // The block end of a later pass: the quiet test on the loop's locals,
  // and the pass's cycles, check and stores counted.
  static std::string count_pass(const Pass &p, const std::string &end, bool store_pc) {
    return count_pass(p, end, store_pc, Cover{1, p.charge});
  }
  // The same where one test stands for the block ends of the next passes
  // too (none: an earlier pass's test stood for this one). The maintenance
  // poll is not due at any of the next `ends` checks while the poll count is
  // that far ahead, and the clock stays short of the deadline through them
  // when it does so after the most cycles they charge.
  static std::string count_pass(const Pass &p, const std::string &end, bool store_pc, std::optional<Cover> cover) {
    std::string s;
    if (cover) {
      const std::string poll = cover->ends == 1 ? std::string("loop_checks != loop_poll")
                                                : fmt::format("loop_poll - loop_checks >= {}u", cover->ends);
      s = fmt::format("    if (__builtin_expect((({}) & (loop_clock + {}u < loop_limit)) == 0, 0)) {{ {} goto {}; }}\n",
                      poll, cover->cycles, p.leave, end);
    }
    s += fmt::format("    loop_clock += {}u; ++loop_checks;", p.charge);
    if (p.stores) s += fmt::format(" loop_stores += {}u;", p.stores);
    if (p.stores && store_pc) s += fmt::format(" loop_store_pc = {};", hex(p.store_pc));
    return s + "\n";
  }

  // The credit slots the loop touches and the first pass did not are
  // taken to hold none where the loop starts, which its entry checks: a
  // slot holds credit only in the shadow of a load into its register. So
  // are the latency index, the last load and its latency that a loop of
  // several blocks sets and its last block leaves alone: the loop starts
  // where they hold what the loop leaves in them. Returns the checks, as
  // words ORed (zero: the loop may start).
  static std::string widen(const Timing &first, const Timing &end, Timing &start) {
    std::string skip;
    auto check = [&skip](const std::string &word) { skip += (skip.empty() ? "" : " | ") + word; };
    for (int r = 0; r <= 32; ++r) {
      if (first.slot[r] != Timing::kUnchanged || end.slot[r] == Timing::kUnchanged) continue;
      start.slot[r] = 0;
      if (r != 0) check(fmt::format("cpu->load_latency[{}]", r));
    }
    if (first.index < 0 && end.index >= 0) {
      start.index = end.index;
      check(fmt::format("(uint32_t)(cpu->latency_index ^ {}u)", end.index));
    }
    if (first.last < 0 && end.last >= 0) {
      start.last = end.last;
      check(fmt::format("(uint32_t)(cpu->last_load_reg ^ {}u)", end.last));
    }
    if (first.latency < 0 && end.latency >= 0) {
      start.latency = end.latency;
      for (int &v : start.slot)
        if (v == Timing::kEntryLatency) v = end.latency & 0xFF;
      check(fmt::format("(uint32_t)(cpu->pending_load_latency ^ {}u)", end.latency));
    }
    return skip;
  }

  // The loop's text: its locals, then a pass of each block with its block
  // end (and its way out in the middle of the loop), back to the top.
  std::string loop_text(const std::vector<const FastPeer *> &path, const std::vector<Pass> &passes, uint32_t head,
                        bool back_always) const {
    const std::string top = fmt::format("P_{:08X}_{:08X}", head, b_.addrs[0]);
    std::string s = loop_locals() + top + ":;\n";
    for (size_t i = 0; i < path.size(); ++i) {
      const uint32_t next = i + 1 < path.size() ? path[i + 1]->b.addrs[0] : b_.addrs[0];
      const std::string onward = *goes_to(path[i]->b, next);
      s += passes[i].text;
      if (!onward.empty()) {
        // The way out to the block's other successor: its block end and
        // chain, as its first pass would take them.
        const std::array<uint32_t, 2> to = successors(path[i]->b);
        const uint32_t out = to[0] == next ? to[1] : to[0];
        const std::string go = path[i]->t.chain ? path[i]->t.chain(out, out == to[1]) : std::string();
        const std::string quiet =
            go.empty() ? std::string() : fmt::format("if (__builtin_expect(psx_block_end_quiet(), 1)) {} ", go);
        s += fmt::format("    if (!({})) {{ {} {}goto {}; }}\n", onward, passes[i].leave, quiet,
                         path[i]->t.block_end());
      }
      s += count_pass(passes[i], path[i]->t.block_end(), true);
    }
    s += passes.back().text + count_pass(passes.back(), t_.block_end(), !path.empty());
    s += back_always ? fmt::format("    goto {};\n", top) : fmt::format("    if (bc != 0u) goto {};\n", top);
    s += "    " + loop_flush();
    for (int r = 1; r < 32; ++r)
      if (written_ & (1u << r)) s += fmt::format("cpu->gpr[{}] = g{}; ", r, r);
    s.back() = '\n';
    return s;
  }

  // The later passes of a loop that this block closes, or empty where they
  // cannot run as one: the block branches back to its own start, or to the
  // start of an earlier block whose whole form goes on to this one. The
  // loop's first block runs from the state this block's first pass leaves,
  // and the loop is one when its last block leaves that state again.
  std::string later_passes(size_t n) {
    if (!t_.loops || !b_.block_start || n != b_.insns.size() || n < 2 || !has_delay_slot(b_.insns[n - 2].op))
      return {};
    const uint32_t head = static_target(b_.insns[n - 2], b_.addrs[n - 2]);
    const std::optional<std::string> back = goes_to(b_, head);
    if (!back || (!back->empty() && *back != "bc != 0u")) return {};
    if (std::string nest = nest_passes(head); !nest.empty()) return nest;
    std::vector<const FastPeer *> path;
    if (head != b_.addrs[0] && (!t_.peer || !find_path(head, path))) return {};
    FastUses scratch;
    std::vector<std::unique_ptr<FastEmitter>> leads;
    for (const FastPeer *p : path) leads.push_back(std::make_unique<FastEmitter>(p->b, p->t, scratch));
    loop_stores_ = stores_in(b_);
    for (const FastPeer *p : path) loop_stores_ |= stores_in(p->b);
    for (auto &e : leads) e->loop_stores_ = loop_stores_;
    const Timing first = timing_;
    const uint32_t stores = stores_, store_pc = store_pc_, base = base_;
    const bool folded = folded_;
    std::vector<Pass> passes(path.size() + 1);
    uint32_t regs = written_;
    // One pass of the loop from the state `from`, to `end`.
    auto cycle = [&](const Timing &from, Timing &end) {
      Timing t = from;
      for (size_t i = 0; i < leads.size(); ++i) {
        FastEmitter &e = *leads[i];
        e.written_ = regs;
        std::string text;
        if (!e.later_pass(t, text)) return false;
        passes[i] = Pass{text, e.writeback(path[i]->b.insns.size()), e.pass_charge(), e.stores_, e.store_pc_,
                         e.folded_};
        t = e.timing_;
        regs |= e.written_;
      }
      written_ = regs;
      std::string text;
      const bool known = later_pass(t, text);
      passes.back() = Pass{text, writeback(n), pass_charge(), stores_, store_pc_, folded_};
      regs |= written_;
      end = timing_;
      return known;
    };
    // Once from the first pass's state, to find where the loop starts.
    Timing start = first, end;
    bool fixed = cycle(first, end);
    std::string skip = fixed ? widen(first, end, start) : std::string();
    // Twice more from there: every way out writes back the registers the
    // whole loop writes.
    for (int round = 0; round < 2 && fixed; ++round) fixed = cycle(start, end) && end.same_state(start);
    again_ = false;
    timing_ = first;
    stores_ = stores;
    store_pc_ = store_pc;
    base_ = base;
    folded_ = folded;
    written_ = regs;
    if (!fixed) return {};
    loop_spent_ = start.index < 0;
    for (const FastPeer *p : path)
      for (const std::string &term : p->terms)
        if (skip.find(term) == std::string::npos) skip += (skip.empty() ? "" : " | ") + term;
    loop_skip_ = skip;
    return loop_text(path, passes, head, back->empty());
  }

  static bool stores_in(const BlockInsns &b) {
    return std::any_of(b.insns.begin(), b.insns.end(), [](const Insn &in) { return is_store(in.op); });
  }

  // ---- loop nests ---------------------------------------------------------
  // A loop whose blocks branch among themselves on more than one path (an
  // inner loop inside it, a second way back) runs as a graph of passes: a
  // node is a block of the nest together with the cycle model's state it
  // starts from, so every node charges a known number of cycles, and a
  // block reached in two states is two nodes. The nest's blocks are this
  // one and the whole forms of the earlier blocks from the loop's first
  // block on; an edge to any other block leaves the nest as a loop's way out
  // does, before the pass's block end.
  struct NestNode {
    const FastPeer *peer = nullptr;  // the block (null: this one)
    Timing from;
    Pass pass;
    std::array<int, 2> to{{-1, -1}};  // the node each successor goes on to; -1: out of the nest
  };
  static constexpr size_t kMaxNestNodes = 16;
  using NestEmitters = std::map<const FastPeer *, std::unique_ptr<FastEmitter>>;

  // Whether the block at x belongs to the nest from head to this block, and
  // its whole form (null: this block).
  bool nest_block(uint32_t x, uint32_t head, const FastPeer *&p) const {
    p = nullptr;
    if (x == b_.addrs[0]) return true;
    if (x < head || x > b_.addrs[0] || !t_.peer || (p = t_.peer(x)) == nullptr) return false;
    const size_t n = p->b.insns.size();
    if (n < 2 || !has_delay_slot(p->b.insns[n - 2].op)) return true;
    const Flow f = flow_of(p->b.insns[n - 2].op);
    return f == Flow::Branch || f == Flow::Jump;
  }

  FastEmitter &nest_emitter(const FastPeer *p, NestEmitters &em, FastUses &scratch) {
    if (!p) return *this;
    std::unique_ptr<FastEmitter> &e = em[p];
    if (!e) {
      e = std::make_unique<FastEmitter>(p->b, p->t, scratch);
      e->loop_stores_ = loop_stores_;
    }
    return *e;
  }

  // The nodes reached from the head block in state `start`, each pass
  // written back with the registers `regs` (widened to all the nest writes);
  // false where a pass is not known or the nodes are too many.
  bool explore_nest(uint32_t head, const Timing &start, uint32_t &regs, std::vector<NestNode> &nodes,
                    NestEmitters &em, FastUses &scratch) {
    nodes.assign(1, NestNode{});
    if (!nest_block(head, head, nodes[0].peer)) return false;
    nodes[0].from = start;
    uint32_t all = regs;
    for (size_t k = 0; k < nodes.size(); ++k) {
      FastEmitter &e = nest_emitter(nodes[k].peer, em, scratch);
      e.written_ = regs;
      std::string text;
      if (!e.later_pass(nodes[k].from, text)) return false;
      nodes[k].pass = Pass{text, e.writeback(e.b_.insns.size()), e.pass_charge(), e.stores_, e.store_pc_, e.folded_};
      all |= e.written_;
      const Timing end = e.timing_;
      const std::array<uint32_t, 2> to = successors(e.b_);
      for (size_t s = 0; s < 2; ++s) {
        const FastPeer *q = nullptr;
        if (!goes_to(e.b_, to[s]) || !nest_block(to[s], head, q)) continue;
        const auto same = std::find_if(nodes.begin(), nodes.end(),
                                       [&](const NestNode &m) { return m.peer == q && m.from.same_state(end); });
        if (same == nodes.end() && nodes.size() == kMaxNestNodes) return false;
        nodes[k].to[s] = static_cast<int>(same - nodes.begin());
        if (same == nodes.end()) nodes.push_back(NestNode{q, end, Pass{}, {{-1, -1}}});
      }
    }
    regs = all;
    return true;
  }

  // The later passes of a loop nest this block closes, or empty where the
  // loop has one path only (the plain loop form runs it) or cannot run as
  // a nest. The credit slots a node touches and the first pass did not are
  // taken to hold none where the nest starts, as for a loop, and so is a
  // pending load latency a node sets; the entry checks them.
  std::string nest_passes(uint32_t head) {
    if (head == b_.addrs[0] || !t_.peer) return {};
    const Timing first = timing_;
    const uint32_t stores = stores_, store_pc = store_pc_, base = base_;
    const bool folded = folded_;
    NestEmitters em;
    FastUses scratch;
    std::vector<NestNode> nodes;
    uint32_t regs = written_;
    loop_stores_ = stores_in(b_);
    Timing start = first;
    bool known = explore_nest(head, start, regs, nodes, em, scratch);
    for (const NestNode &m : nodes) loop_stores_ |= m.peer && stores_in(m.peer->b);
    std::string skip;
    auto check = [&skip](const std::string &word) {
      if (skip.find(word) == std::string::npos) skip += (skip.empty() ? "" : " | ") + word;
    };
    for (const NestNode &m : nodes)
      for (int r = 0; r <= 32 && known; ++r)
        if (start.slot[r] == Timing::kUnchanged && m.from.slot[r] != Timing::kUnchanged) {
          start.slot[r] = 0;
          if (r != 0) check(fmt::format("cpu->load_latency[{}]", r));
        }
    for (const NestNode &m : nodes)
      if (known && start.latency < 0 && m.from.latency >= 0) {
        start.latency = m.from.latency;
        for (int &v : start.slot)
          if (v == Timing::kEntryLatency) v = start.latency & 0xFF;
        check(fmt::format("(uint32_t)(cpu->pending_load_latency ^ {}u)", start.latency));
      }
    for (auto &e : em) e.second->loop_stores_ = loop_stores_;
    // Again from the widened state until every way out writes back every
    // register the nest writes.
    for (int round = 0; round < 3 && known; ++round) {
      const uint32_t before = regs;
      known = explore_nest(head, start, regs, nodes, em, scratch);
      if (regs == before) break;
    }
    const bool branches = std::any_of(nodes.begin(), nodes.end(), [](const NestNode &m) {
      return m.to[0] >= 0 && m.to[1] >= 0 && m.to[0] != m.to[1];
    });
    again_ = false;
    timing_ = first;
    stores_ = stores;
    store_pc_ = store_pc;
    base_ = base;
    folded_ = folded;
    written_ = regs;
    if (!known || !branches) return {};
    loop_spent_ = start.index < 0;
    for (const NestNode &m : nodes)
      if (m.peer)
        for (const std::string &term : m.peer->terms) check(term);
    loop_skip_ = skip;
    return nest_text(nodes);
  }

  // Which nodes test their block end, and what each test stands for.
  // Every cycle of the graph holds a tested node (the targets of a
  // depth-first search's back edges), and so do the first node and the nodes
  // that fold the clock, whose charge is not known before their pass. A
  // tested node's test stands for its own block end and for those of the
  // untested nodes that any way from it passes before the next tested node:
  // the most of them on any way, and the most cycles any way charges. A way
  // out of the nest leaves before its node's block end, through the block
  // end of its own.
  static std::vector<std::optional<Cover>> covers(const std::vector<NestNode> &nodes) {
    const size_t n = nodes.size();
    std::vector<bool> tested(n, false);
    tested[0] = true;
    for (size_t k = 0; k < n; ++k) tested[k] = tested[k] || nodes[k].pass.folds;
    std::vector<int> seen(n, 0);  // 1 on the search's path, 2 done
    std::function<void(size_t)> visit = [&](size_t k) {
      seen[k] = 1;
      for (const int m : nodes[k].to) {
        if (m < 0) continue;
        if (seen[m] == 1) tested[m] = true;
        if (seen[m] == 0) visit(static_cast<size_t>(m));
      }
      seen[k] = 2;
    };
    visit(0);
    // From a node's block end to the next tested node's, that one's not
    // counted (the untested nodes form no cycle).
    std::vector<std::optional<Cover>> from(n);
    std::function<Cover(size_t)> ahead = [&](size_t k) {
      if (from[k]) return *from[k];
      Cover next{0, 0};
      for (const int m : nodes[k].to)
        if (m >= 0 && !tested[m]) {
          const Cover c = ahead(static_cast<size_t>(m));
          next.ends = std::max(next.ends, c.ends);
          next.cycles = std::max(next.cycles, c.cycles);
        }
      from[k] = Cover{1 + next.ends, nodes[k].pass.charge + next.cycles};
      return *from[k];
    };
    std::vector<std::optional<Cover>> out(n);
    for (size_t k = 0; k < n; ++k)
      if (tested[k]) out[k] = ahead(k);
    return out;
  }

  // The nest's text: its locals, then each node's pass, its ways out of
  // the nest, its block end and the node it goes on to.
  std::string nest_text(const std::vector<NestNode> &nodes) const {
    const std::vector<std::optional<Cover>> cover = covers(nodes);
    std::string s = loop_locals();
    auto label = [this](size_t k) { return fmt::format("Q_{:08X}_{}", b_.addrs[0], k); };
    for (size_t k = 0; k < nodes.size(); ++k) {
      const NestNode &m = nodes[k];
      const BlockInsns &b = m.peer ? m.peer->b : b_;
      const FastTargets &t = m.peer ? m.peer->t : t_;
      const std::array<uint32_t, 2> to = successors(b);
      const bool target = std::any_of(nodes.begin(), nodes.end(), [k](const NestNode &o) {
        return o.to[0] == static_cast<int>(k) || o.to[1] == static_cast<int>(k);
      });
      s += (target ? label(k) + ":;\n" : std::string()) + m.pass.text;
      std::vector<std::string> stay;
      for (size_t e = 0; e < (to[0] == to[1] ? 1u : 2u); ++e) {
        const std::optional<std::string> when = goes_to(b, to[e]);
        if (!when) continue;
        if (m.to[e] >= 0) {
          stay.push_back(fmt::format("{}goto {};", when->empty() ? "" : "if (" + *when + ") ", label(m.to[e])));
          continue;
        }
        const std::string go = t.chain ? t.chain(to[e], e == 1 || to[0] == to[1]) : std::string();
        const std::string quiet =
            go.empty() ? std::string() : fmt::format("if (__builtin_expect(psx_block_end_quiet(), 1)) {} ", go);
        s += fmt::format("    if ({}) {{ {} {}goto {}; }}\n", when->empty() ? "1" : *when, m.pass.leave, quiet,
                         t.block_end());
      }
      if (stay.empty()) continue;
      s += count_pass(m.pass, t.block_end(), true, cover[k]);
      // The ways out went first: the last way on is the one left.
      stay.back() = stay.back().substr(stay.back().find("goto"));
      for (const std::string &g : stay) s += "    " + g + "\n";
    }
    return s;
  }

  // Where the first pass goes back to the loop's first block (taken, the
  // plain chain): into the loop, once the first block's own test holds
  // (this block's test covered the rest). A loop that loads nothing leaves
  // the latency index where it found it, and its later passes take that
  // slot to hold no credit: until the first pass has spent it, the plain
  // chain.
  std::string loop_entry(const std::string &taken, const std::string &loop) const {
    std::string skip = loop_skip_;
    if (loop_spent_) skip += (skip.empty() ? "" : " | ") + std::string("cpu->load_latency[cpu->latency_index]");
    const std::string spent = skip.empty() ? std::string() : fmt::format("if (({}) != 0u) {} ", skip, taken);
    return fmt::format("{{ {}{}    }}", spent, loop);
  }

  bool window_load() const { return window_ > 0 && is_load(b_.insns[window_ - 1].op); }

  // Leaves the fast form before instruction i: the state as it stands, then
  // the per-instruction form from there.
  std::string bail(size_t i) {
    const std::string w = writeback(i);
    return fmt::format("{{ {}{}goto {}; }}", w, w.empty() ? "" : " ", t_.before(i));
  }

  std::string address(const Insn &in) const {
    if (in.simm == 0) return reg(in.rs);
    return fmt::format("{} + 0x{:08X}u", reg(in.rs), static_cast<uint32_t>(in.simm));
  }

  void emit_insn(size_t i, const Insn &in) {
    const uint32_t a = b_.addrs[i];
    line("/* {:08X} {} */", a, disassemble(in, a));
    if (is_load(in.op)) {
      load(i, in);
      return;
    }
    if (is_store(in.op)) {
      store(i, in);
      return;
    }
    const Flow f = flow_of(in.op);
    if (f != Flow::None) {
      timing_.step(step_mask(in));
      branch(a, in, f);
      return;
    }
    if (in.op == Op::Mult || in.op == Op::Multu || in.op == Op::Div || in.op == Op::Divu) {
      muldiv(i, in);
      return;
    }
    if (in.op == Op::Mfhi || in.op == Op::Mflo) {
      hilo_read(i, in);
      return;
    }
    // An overflow leaves before the step: the per-instruction form steps and traps.
    if (in.op == Op::Add || in.op == Op::Addi || in.op == Op::Sub) {
      overflow(i, in);
      timing_.step(step_mask(in));
      return;
    }
    timing_.step(step_mask(in));
    if (in.op == Op::Mthi || in.op == Op::Mtlo) {
      line("cpu->{} = {};", in.op == Op::Mthi ? "hi" : "lo", reg(in.rs));
      return;
    }
    const unsigned d = alu_dest(in);
    if (d != 0) set(d, alu_expr(in));
  }

  // Writes guest register d (not r0).
  void set(unsigned d, const std::string &v, const char *indent = "") {
    line("{}g{} = {};", indent, d, v);
    written_ |= 1u << d;
  }

  static unsigned alu_dest(const Insn &in) {
    switch (in.op) {
      case Op::Addi: case Op::Addiu: case Op::Slti: case Op::Sltiu: case Op::Andi: case Op::Ori: case Op::Xori:
      case Op::Lui:
        return in.rt;
      default: return in.rd;
    }
  }

  static std::string alu_expr(const Insn &in) {
    const std::string s = reg(in.rs), t = reg(in.rt), imm = hex(static_cast<uint32_t>(in.simm));
    switch (in.op) {
      case Op::Sll: return fmt::format("{} << {}", t, in.sa);
      case Op::Srl: return fmt::format("{} >> {}", t, in.sa);
      case Op::Sra: return fmt::format("(uint32_t)((int32_t){} >> {})", t, in.sa);
      case Op::Sllv: return fmt::format("{} << ({} & 31u)", t, s);
      case Op::Srlv: return fmt::format("{} >> ({} & 31u)", t, s);
      case Op::Srav: return fmt::format("(uint32_t)((int32_t){} >> ({} & 31u))", t, s);
      case Op::Addu: return fmt::format("{} + {}", s, t);
      case Op::Subu: return fmt::format("{} - {}", s, t);
      case Op::And: return fmt::format("{} & {}", s, t);
      case Op::Or: return fmt::format("{} | {}", s, t);
      case Op::Xor: return fmt::format("{} ^ {}", s, t);
      case Op::Nor: return fmt::format("~({} | {})", s, t);
      // (A register compared with itself is a constant; C compilers warn
      // about the comparison.)
      case Op::Slt: return in.rs == in.rt ? "0u" : fmt::format("((int32_t){} < (int32_t){}) ? 1u : 0u", s, t);
      case Op::Sltu: return in.rs == in.rt ? "0u" : fmt::format("({} < {}) ? 1u : 0u", s, t);
      case Op::Addiu: return fmt::format("{} + {}", s, imm);
      case Op::Slti: return fmt::format("((int32_t){} < (int32_t){}) ? 1u : 0u", s, imm);
      case Op::Sltiu: return fmt::format("({} < {}) ? 1u : 0u", s, imm);
      case Op::Andi: return fmt::format("{} & 0x{:04X}u", s, in.uimm);
      case Op::Ori: return fmt::format("{} | 0x{:04X}u", s, in.uimm);
      case Op::Xori: return fmt::format("{} ^ 0x{:04X}u", s, in.uimm);
      case Op::Lui: return hex(in.uimm << 16);
      default: return "0u";
    }
  }

  void overflow(size_t i, const Insn &in) {
    const bool imm = in.op == Op::Addi;
    const std::string y = imm ? hex(static_cast<uint32_t>(in.simm)) : reg(in.rt);
    const unsigned d = imm ? in.rt : in.rd;
    line("{{ const int64_t s = (int64_t)(int32_t){} {} (int64_t)(int32_t){};", reg(in.rs),
         in.op == Op::Sub ? '-' : '+', y);
    line("  if (__builtin_expect(s != (int64_t)(int32_t)s, 0)) {}", bail(i));
    if (d != 0) set(d, "(uint32_t)s", "  ");
    line("}}");
  }

  // ---- multiply and divide ------------------------------------------------
  // The per-instruction form folds the batch into the clock at a multiply,
  // a divide and a read of HI or LO, and charges a read's stall straight to
  // the clock; either charge services the devices once the clock reaches
  // the deadline. The form does the same where that cannot happen: the
  // clock stays short of the deadline, and nothing the attention word
  // stands for (conservative stepping, load-store replay, a local
  // accumulator, frozen time) changes how a charge is made. Otherwise it
  // leaves before the instruction. A read's stall also takes overlap credit
  // at the latency index: the form runs only reads that find none there
  // (the entry credit, the fold tests, is none).

  // The first MFHI or MFLO of the first n instructions whose stall could
  // find credit, or n.
  size_t stall_stop(size_t n) const {
    Timing t;
    for (size_t i = 0; i < n; ++i) {
      const Insn &in = b_.insns[i];
      if (is_load(in.op))
        t.load(in.rt, step_mask(in));
      else
        t.step(step_mask(in));
      if ((in.op == Op::Mfhi || in.op == Op::Mflo) && !credit_free(t)) return i;
    }
    return n;
  }
  static bool credit_free(const Timing &t) { return t.index < 0 || t.slot[t.index] == 0; }

  // The clock with the batch folded in, as the per-instruction form has it
  // after the instructions so far.
  std::string clock_now() const {
    if (again_) return fmt::format("loop_clock + {}u", pass_charge());
    return fmt::format("psx_cycle_count + g_psx_cyc_batch + {}u", pass_charge());
  }
  // Zero where a fold that takes the clock to `to` is a plain sum.
  std::string fold_miss(const std::string &to) const {
    if (again_) return fmt::format("{} >= loop_limit", to);
    const char *const handler = QV_RUNTIME_NAME(PSX_ATTENTION_HANDLER);
    return fmt::format("({} >= psx_next_service_cycle) | ((g_psx_attention | {}) != {}){}", to, handler, handler,
                       folded_ ? "" : " | (c0 != 0u)");
  }
  void fold(const std::string &to) {
    if (again_)
      line("  loop_clock = {};", to);
    else
      line("  psx_cycle_count = {}; g_psx_cyc_batch = 0u; g_psx_cyc_batch_limit = 0u;", to);
    base_ = timing_.charge;
    folded_ = true;
  }

  // MULT, MULTU, DIV and DIVU: HI and LO, and the cycle they are ready at.
  void muldiv(size_t i, const Insn &in) {
    const std::string out = bail(i);
    timing_.step(step_mask(in));
    const std::string s = reg(in.rs), t = reg(in.rt);
    line("{{ const uint64_t now = {};", clock_now());
    line("  if (__builtin_expect({}, 0)) {}", fold_miss("now"), out);
    std::string latency = QV_RUNTIME_NAME(PSX_DIV_LATENCY);
    if (in.op == Op::Mult || in.op == Op::Multu) {
      const bool sign = in.op == Op::Mult;
      if (sign)
        line("  const uint64_t p = (uint64_t)((int64_t)(int32_t){} * (int64_t)(int32_t){});", s, t);
      else
        line("  const uint64_t p = (uint64_t){} * (uint64_t){};", s, t);
      line("  cpu->lo = (uint32_t)p; cpu->hi = (uint32_t)(p >> 32);");
      latency = fmt::format("{}({})", sign ? QV_RUNTIME_NAME(psx_mult_cycles_s) : QV_RUNTIME_NAME(psx_mult_cycles_u), s);
    } else {
      line("  {}(cpu, {}, {});", in.op == Op::Div ? QV_RUNTIME_NAME(psx_div) : QV_RUNTIME_NAME(psx_divu), s, t);
    }
    line("  cpu->hilo_ready_cycle = now + {};", latency);
    fold("now");
    line("}}");
  }

  // MFHI and MFLO: the stall until HI and LO are ready (none when they are,
  // or would be with the instruction's own cycle).
  void hilo_read(size_t i, const Insn &in) {
    const std::string out = bail(i);
    timing_.step(step_mask(in));
    if (!credit_free(timing_)) {
      timing_.known = false;  // (a first pass stops before: stall_stop)
      return;
    }
    line("{{ const uint64_t now = {}, ready = cpu->hilo_ready_cycle;", clock_now());
    line("  const uint64_t to = ready > now + 1u ? ready : now;");
    line("  if (__builtin_expect({}, 0)) {}", fold_miss("to"), out);
    line("  if (ready == now + 1u) cpu->hilo_ready_cycle = now;");
    fold("to");
    if (in.rd != 0) set(in.rd, in.op == Op::Mfhi ? "cpu->hi" : "cpu->lo", "  ");
    line("}}");
  }

  void load(size_t i, const Insn &in) {
    // Outside RAM or misaligned: the per-instruction form's slow path or trap.
    // (Word and half-word loads take KSEG2 as RAM, as the per-instruction
    // form's inline path does; byte loads read it through the bus.)
    uint32_t reject = 0x1F800000u;
    if (in.op == Op::Lw) reject |= 3u;
    if (in.op == Op::Lh || in.op == Op::Lhu) reject |= 1u;
    const bool byte = in.op == Op::Lb || in.op == Op::Lbu;
    line("{{ const uint32_t addr = {};", address(in));
    line("  if (__builtin_expect({}, 0)) {}",
         byte ? fmt::format("((addr & 0x{:08X}u) | (addr >= 0xC0000000u)) != 0u", reject)
              : fmt::format("(addr & 0x{:08X}u) != 0u", reject),
         bail(i));
    std::string v;
    switch (in.op) {
      case Op::Lw: v = "psx_ram_word(addr)"; break;
      case Op::Lh: v = "(uint32_t)(int32_t)(int16_t)psx_ram_half(addr)"; break;
      case Op::Lhu: v = "psx_ram_half(addr)"; break;
      case Op::Lb: v = "(uint32_t)(int32_t)(int8_t)psx_ram_byte(addr)"; break;
      case Op::Lbu: v = "psx_ram_byte(addr)"; break;
      case Op::Lwl: v = fmt::format("psx_lwl_merge(addr, {}, psx_ram_word(addr & ~3u))", reg(in.rt)); break;
      default: v = fmt::format("psx_lwr_merge(addr, {}, psx_ram_word(addr & ~3u))", reg(in.rt)); break;
    }
    if (in.rt != 0) set(in.rt, v, "  ");
    line("}}");
    timing_.load(in.rt, step_mask(in));
  }

  // Into RAM where the page takes plain stores; anything else (another
  // region, a tracked page, a misaligned address) through the bus.
  void store(size_t i, const Insn &in) {
    const bool w = in.op == Op::Sw, h = in.op == Op::Sh;
    line("{{ const uint32_t addr = {};", address(in));
    line("  if (__builtin_expect(!psx_plain_store_at(addr, {}u), 0)) {}", w ? 3 : (h ? 1 : 0), bail(i));
    line("  psx_ram_store_{}(addr, {});", w ? "word" : (h ? "half" : "byte"), reg(in.rt));
    line("}}");
    timing_.step(step_mask(in));
    ++stores_;
    store_pc_ = b_.addrs[i];
  }

  void branch(uint32_t a, const Insn &in, Flow f) {
    if (f == Flow::Branch || f == Flow::BranchLink) {
      if (!is_unconditional_branch(in)) {
        uses_.bc = true;
        line("bc = {};", branch_condition(in));
      }
      if (f == Flow::BranchLink) set(31, hex(a + 8));
    } else if (f == Flow::JumpLink) {
      set(31, hex(a + 8));
    } else if (f == Flow::JumpReg || f == Flow::JumpRegLink) {
      uses_.bt = true;
      line("bt = {};", reg(in.rs));
      if (f == Flow::JumpRegLink && in.rd != 0) set(in.rd, hex(a + 8));
    }
  }
};

}  // namespace

std::string branch_condition(const Insn &in) {
  const std::string s = reg(in.rs);
  switch (in.op) {
    case Op::Beq: return in.rs == in.rt ? "1u" : fmt::format("({} == {}) ? 1u : 0u", s, reg(in.rt));
    case Op::Bne: return in.rs == in.rt ? "0u" : fmt::format("({} != {}) ? 1u : 0u", s, reg(in.rt));
    case Op::Blez: return fmt::format("((int32_t){} <= 0) ? 1u : 0u", s);
    case Op::Bgtz: return fmt::format("((int32_t){} > 0) ? 1u : 0u", s);
    case Op::Bltz: case Op::Bltzal: return fmt::format("((int32_t){} < 0) ? 1u : 0u", s);
    case Op::Bgez: case Op::Bgezal: return fmt::format("((int32_t){} >= 0) ? 1u : 0u", s);
    default: return "0u";
  }
}

std::string fast_block(const BlockInsns &b, const FastTargets &t, FastUses &uses) {
  if (!b.cached) return {};
  return FastEmitter(b, t, uses).emit();
}

}  // namespace qv::translate
