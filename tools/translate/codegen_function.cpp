// tools/translate/codegen_function.cpp — one guest function as C.
//
// Shape of a translated function (see the runtime's translated-code
// contract): the prologue counts the function into the deferred block-end
// count and honours a resume pc; every block starts with the precise-slice
// check (game code) and the instruction-cache fetch; every instruction but
// a load is preceded by its cycle step; every block ends with a batch
// flush and an interrupt check at the address where execution continues;
// control that leaves the function stores the next guest address in pc and
// returns through the deferred block-end exit.
#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_runtime.h"
#include "tools/translate/codegen_internal.h"

namespace qv::translate {

namespace {

std::string hex(uint32_t v) { return fmt::format("0x{:08X}u", v); }
std::string reg(unsigned r) { return r == 0 ? std::string("0u") : fmt::format("cpu->gpr[{}]", r); }
std::string imm(int32_t v) { return fmt::format("0x{:08X}u", static_cast<uint32_t>(v)); }

// GTE registers that go through the GTE services (the others are plain
// words in the CPUState). Every register whose write has a rule of its own
// is written through the service: the 16-bit VZ0-VZ2, OTZ, IR0 and SZ0-SZ3,
// IR1-IR3 (which rebuild IRGB and ORGB), SXY0-SXYP (the screen FIFO and its
// precision shadow), IRGB (which sets IR1-IR3), the read-only ORGB and LZCR,
// LZCS, and on the control side the sign-extended RT33, L33, LB3, H, DQA,
// ZSF3, ZSF4 and the masked FLAG. A plain store to one of them would break
// the canonical form that the direct reads rely on.
bool gte_data_write_service(unsigned r) {
  return r == 1 || r == 3 || r == 5 || (r >= 7 && r <= 19) || r >= 28;
}
bool gte_ctrl_write_service(unsigned r) {
  return r == 4 || r == 12 || r == 20 || r == 26 || r == 27 || r == 29 || r == 30 || r == 31;
}
bool gte_data_read_service(unsigned r) { return r == 7 || (r >= 9 && r <= 11) || (r >= 17 && r <= 19); }

class FunctionEmitter {
 public:
  FunctionEmitter(const Program &p, const Analysis &an, const Region &r, const GenerateOptions &go)
      : p_(p), an_(an), r_(r), go_(go), game_(p.opt.mode == Mode::Game), shard_(p.opt.shard),
        fast_(go.codegen != Codegen::Reference && !p.opt.shard) {
    if (go.codegen == Codegen::Loops) find_loops();
  }

  std::string emit() {
    if (single_untranslatable()) return emit_untranslatable();
    std::string body;
    emit_body(body);
    if (!r_.inner.empty()) body += inner_entry();
    std::string out;
    if (r_.alias()) {
      emit_alias_head(out);
    } else {
      emit_plain_head(out);
    }
    out += resolve_label_marks(resolve_chains(body));
    if (uses_exit_) out += "fn_exit:\n";
    out += "  psx_cyc_bb_defer_end();\n}\n";
    if (r_.alias()) emit_stubs(out);
    emit_conts(out);
    return out;
  }

 private:
  const Program &p_;
  const Analysis &an_;
  const Region &r_;
  const GenerateOptions &go_;
  const bool game_;
  const bool shard_;
  const bool fast_;
  bool uses_exit_ = false;
  bool any_fast_ = false;  // some block has a fast form

  // With the fast form in loops only, a function without one runs seldom
  // enough that a compact build compiles it with the compiler's cheapest
  // flags (PSX_COLD_CODE).
  std::string cold_prefix() const {
    return loops_only_ && !any_fast_ ? std::string("PSX_COLD_CODE ") : std::string();
  }
  bool in_delay_slot_ = false;  // emitting the delay slot of the branch before it
  bool in_selector_ = false;    // emitting one variant of an immediate-selector site
  bool uses_bc_ = false, uses_bt_ = false;
  std::set<uint32_t> referenced_;  // C labels some goto names
  // What the next instruction's step may take for granted about load
  // retirement (a PSX_RETIRE_ value of the runtime header): known only
  // inside a straight-line block, from the instructions before it.
  int retire_ = PSX_RETIRE_ANY;
  std::string *o_ = nullptr;

  // Labels are written as marks and kept only when referenced, so that the
  // generated code has no unused labels: block labels by address, and the
  // labels the fast form jumps to by name.
  static constexpr char kMark = '\x01';
  static constexpr char kNamedMark = '\x02';
  std::set<std::string> referenced_names_;
  std::string resolve_label_marks(const std::string &body) const {
    std::string out;
    out.reserve(body.size());
    size_t i = 0;
    while (i < body.size()) {
      const size_t m = body.find_first_of("\x01\x02", i);
      if (m == std::string::npos) {
        out.append(body, i, std::string::npos);
        break;
      }
      out.append(body, i, m - i);
      const size_t end = body.find('\n', m);
      if (body[m] == kMark) {
        const uint32_t a = static_cast<uint32_t>(std::stoul(body.substr(m + 1, 8), nullptr, 16));
        if (referenced_.count(a)) out += label(a) + ":\n";
      } else {
        const std::string name = body.substr(m + 1, end - m - 1);
        if (referenced_names_.count(name)) out += name + ":;\n";
      }
      i = end + 1;
    }
    return out;
  }

  // ---- the fast form's entry points into the per-instruction form ----------
  uint32_t block_id_ = 0;  // the block being emitted; names its fast labels
  std::string before_name(uint32_t block, uint32_t a) const { return fmt::format("R{}_{:08X}", block, a); }
  std::string end_name(uint32_t block) const { return fmt::format("E{}", block); }
  void mark(const std::string &name) { *o_ += fmt::format("{}{}\n", kNamedMark, name); }
  // Before instruction a of the current block (ahead of its fetch).
  void mark_before(uint32_t a) {
    if (fast_) mark(before_name(block_id_, a));
  }
  // At the current block's end (ahead of its flush).
  void mark_end() {
    if (fast_) mark(end_name(block_id_));
  }

  // The current block: where it starts and how many instructions it holds.
  uint32_t block_first_ = 0, block_count_ = 0;

  // After an instruction that calls out of translated code, the fast form
  // may take over again for the rest of the block.
  void resume_fast_form(uint32_t a) {
    if (!fast_ || a == block_first_ || a - block_first_ >= 4 * block_count_) return;
    if (fast_insn(decode(r_.seg->word_at(a - 4))) && !hooked_site(a - 4)) return;
    emit_fast_form(a, block_count_ - (a - block_first_) / 4, false);
  }

  // ---- loops (Codegen::Loops) --------------------------------------------
  // The stretches [target, branch + 8) of the backward branches and jumps
  // whose target lies in the function, less those that hold a call; empty
  // unless only loops get the fast form.
  std::vector<std::pair<uint32_t, uint32_t>> loops_;
  bool loops_only_ = false;

  void find_loops() {
    loops_only_ = true;
    for (uint32_t x = r_.start; x < r_.end; x += 4) {
      const Insn in = decode(r_.seg->word_at(x));
      if (!has_static_target(in.op) || in.op == Op::Jal) continue;
      const uint32_t t = static_target(in, x);
      if (t <= x && r_.contains(t) && !calls_in(t, x + 8)) loops_.emplace_back(t, x + 8);
    }
  }

  // Whether [from, to) holds a call. A loop that calls other functions (a
  // program's main loop above all) spends its time in them: the fast form
  // would cost its code and the compiler's time for little.
  bool calls_in(uint32_t from, uint32_t to) const {
    for (uint32_t x = from; x < to; x += 4) {
      const Flow f = flow_of(decode(r_.seg->word_at(x)).op);
      if (f == Flow::JumpLink || f == Flow::JumpRegLink || f == Flow::BranchLink) return true;
    }
    return false;
  }

  bool in_loop(uint32_t a) const {
    return std::any_of(loops_.begin(), loops_.end(), [a](const auto &l) { return a >= l.first && a < l.second; });
  }

  void emit_fast_form(uint32_t a, uint32_t count, bool starts_block) {
    if (loops_only_ && !in_loop(a)) return;
    BlockInsns b;
    b.block_start = starts_block;
    b.cached = r_.seg->cached();
    b.ends_with_block_end = true;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t x = a + 4 * i;
      const Insn in = decode(r_.seg->word_at(x));
      // The per-instruction form calls the block hook at a resume label
      // inside the block; and it translates no branch whose delay slot is a
      // branch or lies outside the function: the fast form stops before.
      const bool hook_stop = i > 0 && !go_.block_hook.empty() && r_.inner.count(x) != 0;
      const bool bad_branch =
          has_delay_slot(in.op) && (x + 4 >= r_.end || has_delay_slot(decode(r_.seg->word_at(x + 4)).op));
      if (hook_stop || bad_branch) {
        b.ends_with_block_end = false;
        break;
      }
      b.addrs.push_back(x);
      b.insns.push_back(in);
    }
    const uint32_t block = block_id_;
    FastTargets t;
    t.before = [this, a, block](size_t i) {
      const std::string n = before_name(block, a + 4 * static_cast<uint32_t>(i));
      referenced_names_.insert(n);
      return n;
    };
    t.block_end = [this, block] {
      const std::string n = end_name(block);
      referenced_names_.insert(n);
      return n;
    };
    t.hooked_site = [this](uint32_t x) { return hooked_site(x); };
    // (Not in the loops form, run-exe's: there the copies of the passes
    // would cost more compile time than the loops give back.)
    t.loops = go_.block_hook.empty() && go_.codegen == Codegen::Fast;
    t.peer = [this](uint32_t x) {
      const auto it = peers_.find(x);
      return it == peers_.end() ? nullptr : &it->second;
    };
    const size_t form_id = form_terms_.size();
    form_terms_.emplace_back();
    t.chain = [this, form_id](uint32_t next, bool sequential) {
      if (!direct_label(next, sequential)) return std::string();
      const std::string go = fmt::format("{}{:08X}{}{}", kChain, next, form_id, kChain);
      if (go_.block_hook.empty()) return go;
      return fmt::format("{{ {}(cpu, {}); {} }}", go_.block_hook, hex(next), go);
    };
    if (starts_block) t.entry_mark = [&] { return fmt::format("{}{}\n", kNamedMark, chained_name(a)); };
    FastUses uses;
    const std::string form = fast_block(b, t, uses);
    any_fast_ |= !form.empty();
    form_terms_[form_id] = uses.entry_terms;
    if (starts_block && !form.empty()) chained_terms_[a] = uses.entry_terms;
    if (starts_block && uses.whole) {
      t.entry_mark = nullptr;
      t.peer = nullptr;
      peers_[a] = FastPeer{b, t, uses.entry_terms};
    }
    *o_ += form;
    uses_bc_ |= uses.bc;
    uses_bt_ |= uses.bt;
  }

  // ---- chained fast forms ----------------------------------------------------
  // A whole fast form names where it goes on as a chain mark; once every
  // block is emitted, each mark becomes the entry of the target's fast body
  // behind the rest of its test, or the target's label where it has none.
  static constexpr char kChain = '\x03';
  // The words each form's test ORs beside psx_fast_block_miss (by form, and
  // by block start for the forms that start a block). Nothing in a fast form
  // or a quiet block end changes them, so what the chaining form tested
  // holds still.
  std::vector<std::vector<std::string>> form_terms_;
  std::map<uint32_t, std::vector<std::string>> chained_terms_;
  // The whole forms that start a block, for the loops that end in a later
  // block and go back to them.
  std::map<uint32_t, FastPeer> peers_;
  static std::string chained_name(uint32_t a) { return fmt::format("F_{:08X}", a); }

  std::string chained_entry(uint32_t a, size_t from) {
    referenced_.insert(a);
    const auto it = chained_terms_.find(a);
    if (it == chained_terms_.end()) return fmt::format("goto {};", label(a));
    referenced_names_.insert(chained_name(a));
    // A block hook is a call out of translated code: after it, the whole
    // test again.
    std::string test = go_.block_hook.empty() ? std::string() : std::string("psx_fast_block_miss(cpu)");
    const std::vector<std::string> &known = form_terms_[from];
    for (const std::string &term : it->second)
      if (!go_.block_hook.empty() || std::find(known.begin(), known.end(), term) == known.end())
        test += (test.empty() ? "" : " | ") + term;
    if (test.empty()) return fmt::format("goto {};", chained_name(a));
    return fmt::format("{{ if (__builtin_expect(({}) == 0u, 1)) goto {}; goto {}; }}", test, chained_name(a),
                       label(a));
  }

  std::string resolve_chains(const std::string &body) {
    std::string out;
    out.reserve(body.size());
    size_t i = 0;
    for (size_t m; (m = body.find(kChain, i)) != std::string::npos;) {
      out.append(body, i, m - i);
      const size_t e = body.find(kChain, m + 1);
      const uint32_t a = static_cast<uint32_t>(std::stoul(body.substr(m + 1, 8), nullptr, 16));
      out += chained_entry(a, std::stoul(body.substr(m + 9, e - m - 9)));
      i = e + 1;
    }
    out.append(body, i, std::string::npos);
    return out;
  }

  template <typename... Args>
  void line(fmt::format_string<Args...> f, Args &&...args) {
    *o_ += "  ";
    fmt::format_to(std::back_inserter(*o_), f, std::forward<Args>(args)...);
    *o_ += '\n';
  }

  uint32_t key(uint32_t a) const { return r_.seg->key(a); }
  // The physical address an unknown dispatch is recorded under: the game's
  // keys are KSEG0 addresses, the BIOS's are physical already.
  uint32_t unknown_phys(uint32_t a) const { return game_ ? a & 0x1FFFFFFFu : key(a); }
  std::string label(uint32_t a) const { return fmt::format("L_{:08X}", a); }
  std::string exit_stmt() {
    uses_exit_ = true;
    return "goto fn_exit;";
  }
  // A shard leaves an instruction the translated code would trap on to the
  // interpreter (psx_shard_runtime.h): from the branch when it sits in a
  // delay slot, so that the branch runs again with it.
  std::string shard_trap(uint32_t a) {
    return fmt::format("psx_shard_trap(cpu, shard_entry, {}); {}", hex(in_delay_slot_ ? a - 4 : a), exit_stmt());
  }

  bool is_entry(uint32_t a) const { return std::binary_search(r_.entries.begin(), r_.entries.end(), a); }
  bool is_block_target(uint32_t a) const { return r_.is_block_target(a); }
  bool mod_site(uint32_t a) const {
    return game_ && p_.opt.mod_instruction_sites.count(a & 0x1FFFFFFFu) != 0;
  }
  // A widescreen site of the given kind (game code only).
  bool ws_site(const std::set<uint32_t> &kind, uint32_t a) const { return game_ && kind.count(a & 0x1FFFFFFFu) != 0; }
  const WsSites &ws() const { return p_.opt.ws; }
  // The immediate-selector site at a for the instruction word (game code
  // only), or null.
  const ImmediateSite *immediate_site(uint32_t a, uint32_t word) const {
    if (!game_) return nullptr;
    const auto [lo, hi] = p_.opt.immediate_sites.equal_range(a & 0x1FFFFFFFu);
    for (auto it = lo; it != hi; ++it)
      if (it->second.expected == word) return &it->second;
    return nullptr;
  }
  // An instruction whose translation calls a hook: a mod site, an
  // immediate-selector site or a widescreen site.
  bool hooked_site(uint32_t a) const {
    if (mod_site(a)) return true;
    if (game_ && p_.opt.immediate_sites.count(a & 0x1FFFFFFFu) != 0) return true;
    if (!game_ || p_.opt.ws.empty()) return false;
    const uint32_t p = a & 0x1FFFFFFFu;
    const WsSites &w = ws();
    return w.slti.count(p) || w.screen_x.count(p) || w.negsub.count(p) || w.backdrop_x.count(p) ||
           w.sxy_fold.count(p) || w.engine.count(p);
  }
  // A widescreen site whose instruction the engine's shared decision
  // settles: any kind without a hook of its own (a screen-x SLTIU, SLTU or
  // LUI among them), and every site also listed for one of those, which the
  // decision tries in the interpreter's order.
  bool engine_site(uint32_t a, const Insn &in) const {
    if (!game_) return false;
    const uint32_t p = a & 0x1FFFFFFFu;
    if (ws().engine.count(p) != 0) return true;
    return ws().screen_x.count(p) != 0 && (in.op == Op::Sltiu || in.op == Op::Sltu || in.op == Op::Lui);
  }
  static bool engine_result(Op op) {
    switch (op) {
      case Op::Addi: case Op::Addiu: case Op::Slti: case Op::Sltiu: case Op::Slt: case Op::Sltu: case Op::Ori:
      case Op::Lui: case Op::Sub: case Op::Subu: case Op::And:
        return true;
      default: return false;
    }
  }
  static bool engine_branch(Op op) {
    return op == Op::Beq || op == Op::Bne || op == Op::Blez || op == Op::Bgtz || op == Op::Bltz || op == Op::Bgez;
  }

  bool single_untranslatable() const {
    return r_.end - r_.start == 4 && !r_.alias() && decode(r_.seg->word_at(r_.start)).op == Op::Invalid;
  }

  std::string emit_untranslatable() {
    const uint32_t a = r_.start;
    if (shard_)
      return fmt::format(
          "/* 0x{:08X}: no translation (0x{:08X} is not an R3000A instruction) */\n"
          "void {}(CPUState *cpu)\n{{\n  psx_shard_trap(cpu, cpu->pc != 0u ? cpu->pc : {}, {});\n}}\n",
          a, r_.seg->word_at(a), function_name(p_, a), hex(a), hex(a));
    return fmt::format(
        "/* 0x{:08X}: no translation (0x{:08X} is not an R3000A instruction) */\n"
        "void {}(CPUState *cpu)\n{{\n  cpu->pc = 0u;\n  psx_unknown_dispatch(cpu, {}, {});\n}}\n",
        a, r_.seg->word_at(a), function_name(p_, a), hex(a), hex(unknown_phys(a)));
  }

  // ---- resume labels inside a block ---------------------------------------
  // The dispatcher enters there as at a block start: the precise-interrupt
  // slicer may take the rest of the block, and the instruction is fetched
  // (the body fetches only at line boundaries of cached code); then the
  // per-instruction form runs on from the label. The resume switch sends
  // the labels of each block, with the block's end in resume_end, to one
  // entry after the body, which does that and goes to the label. Control
  // running through a label from the instruction before goes on as in any
  // block.
  std::string inner_name(uint32_t a) const { return fmt::format("M_{:08X}", a); }

  // The resume switch's cases of the inner labels, one line per block.
  std::string inner_cases(const char *indent) {
    std::string out, cases;
    uint32_t block_end = 0;
    auto close = [&] {
      // Only the slicer (game code) needs the block's end.
      if (!cases.empty())
        out += fmt::format("{}  {}{}goto resume_inside;\n", indent, cases,
                           game_ ? fmt::format("resume_end = {}; ", hex(block_end)) : std::string());
      cases.clear();
    };
    for (uint32_t l : r_.inner) {
      uint32_t first = l;
      while (!block_start(first)) first -= 4;
      const uint32_t e = first + 4 * block_length(first);
      if (e != block_end) close();
      block_end = e;
      cases += fmt::format("case {}: ", hex(l));
    }
    close();
    return out;
  }

  // The entry of the inner labels, after the body (control never falls in).
  std::string inner_entry() {
    std::string out = "resume_inside:\n";
    if (game_) {
      uses_exit_ = true;
      out +=
          "  if (g_psx_precise_slice != 0 && psx_slice_block_impl(cpu, resume, (resume_end - resume) >> 2, 0u) != 0)"
          " goto fn_exit;\n";
    }
    if (r_.seg->cached()) out += "  if ((resume & 15u) != 0u) psx_icache_fetch(cpu, resume);\n";
    out += "  switch (resume) {\n";
    for (uint32_t l : r_.inner) {
      out += fmt::format("  case {}: goto {};\n", hex(l), inner_name(l));
      referenced_names_.insert(inner_name(l));
    }
    uses_exit_ = true;
    out += "  default: goto fn_exit;\n  }\n";
    return out;
  }

  // Control running into a resume label inside the block: nothing is known
  // of the load state there (the dispatcher may enter too); the block hook
  // sees the label, and the fast form, which then stopped before it, takes
  // over again after the hook.
  void run_into_inner(uint32_t a) {
    retire_ = PSX_RETIRE_ANY;
    if (!go_.block_hook.empty()) {
      line("{}(cpu, {});", go_.block_hook, hex(a));
      if (fast_) emit_fast_form(a, block_count_ - (a - block_first_) / 4, false);
    } else {
      resume_fast_form(a);
    }
    mark(inner_name(a));
  }

  void emit_resume_switch(std::string &out, const char *indent) {
    if (r_.labels.empty()) {
      if (shard_) {
        uses_exit_ = true;
        out += fmt::format("{}if (cpu->pc != 0u) {{ psx_shard_bad_entry(cpu, cpu->pc); goto fn_exit; }}\n", indent);
      }
      out += fmt::format("{}cpu->pc = 0u;\n", indent);
      return;
    }
    out += fmt::format("{}if (cpu->pc != 0u) {{\n", indent);
    // With inner labels, resume is a local of the function (the inner entry
    // after the body reads it).
    out += fmt::format("{}  {}resume = cpu->pc;\n{}  cpu->pc = 0u;\n", indent,
                       r_.inner.empty() ? "const uint32_t " : "", indent);
    out += fmt::format("{}  switch (resume) {{\n", indent);
    for (uint32_t l : r_.labels) {
      if (r_.inner.count(l)) continue;
      referenced_.insert(l);
      out += fmt::format("{}  case {}: goto {};\n", indent, hex(l), label(l));
    }
    out += inner_cases(indent);
    if (shard_) {
      uses_exit_ = true;
      out += fmt::format("{}  default: psx_shard_bad_entry(cpu, resume); goto fn_exit;\n{}  }}\n{}}}\n", indent,
                         indent, indent);
      return;
    }
    out += fmt::format("{}  default: break;\n{}  }}\n{}}}\n", indent, indent, indent);
  }

  std::string locals() const {
    std::string s;
    if (!r_.inner.empty()) s += game_ ? "  uint32_t resume = 0u, resume_end = 0u;\n" : "  uint32_t resume = 0u;\n";
    if (uses_bc_) s += "  uint32_t bc;\n";
    if (uses_bt_) s += "  uint32_t bt;\n";
    return s;
  }

  void emit_plain_head(std::string &out) {
    const uint32_t e = r_.start;
    out += fmt::format("/* 0x{:08X}..0x{:08X}{}{} */\n", r_.start, r_.end, names_comment().empty() ? "" : " ",
                       names_comment());
    out += fmt::format("{}void {}(CPUState *cpu)\n{{\n", cold_prefix(), function_name(p_, e));
    out += locals();
    out += "  g_psx_cyc_bb_defer++;\n";
    if (shard_)
      out += fmt::format("  const uint32_t shard_entry = cpu->pc != 0u ? cpu->pc : {0};\n  (void)shard_entry;\n"
                         "  if (cpu->pc == {0}) cpu->pc = 0u;\n",
                         hex(e));
    emit_resume_switch(out, "  ");
    out += fmt::format("  g_psx_last_fn_entry = {};\n", hex(key(e)));
    if (game_ && p_.opt.mod_function_entries.count(e & 0x1FFFFFFFu)) {
      uses_exit_ = true;
      out += fmt::format("  if (psx_mod_function_entry(cpu, {}) != 0) goto fn_exit;\n", hex(e));
    }
  }

  void emit_alias_head(std::string &out) {
    out += fmt::format("/* 0x{:08X}..0x{:08X}: code shared by {} entries{}{} */\n", r_.start, r_.end,
                       r_.entries.size(), names_comment().empty() ? "" : ": ", names_comment());
    out += fmt::format("{}void {}(CPUState *cpu, uint32_t entry_pc)\n{{\n", cold_prefix(), alias_body_name(p_, r_));
    out += locals();
    if (shard_)
      out += "  const uint32_t shard_entry = cpu->pc != 0u ? cpu->pc : entry_pc;\n  (void)shard_entry;\n"
             "  if (cpu->pc == entry_pc) cpu->pc = 0u;\n";
    emit_resume_switch(out, "  ");
    referenced_.insert(r_.entries.begin(), r_.entries.end());
    out += "  switch (entry_pc) {\n";
    for (uint32_t e : r_.entries) out += fmt::format("  case {}: goto {};\n", hex(e), label(e));
    out += "  default: return;\n  }\n";
  }

  std::string names_comment() const {
    std::string s;
    for (uint32_t e : r_.entries) {
      auto it = p_.names.find(e);
      if (it == p_.names.end()) continue;
      if (!s.empty()) s += ", ";
      // Symbol names go into a C comment: keep them printable and closed.
      for (char c : it->second)
        if (c >= 0x20 && c < 0x7F && c != '*' && c != '/') s += c;
    }
    return s;
  }

  void emit_stubs(std::string &out) {
    for (uint32_t e : r_.entries) {
      out += fmt::format("void {}(CPUState *cpu)\n{{\n  if (cpu->pc == 0u) {{\n", function_name(p_, e));
      out += fmt::format("    g_psx_last_fn_entry = {};\n", hex(key(e)));
      if (game_ && p_.opt.mod_function_entries.count(e & 0x1FFFFFFFu))
        out += fmt::format("    if (psx_mod_function_entry(cpu, {}) != 0) return;\n", hex(e));
      out += fmt::format("  }}\n  {}(cpu, {});\n}}\n", alias_body_name(p_, r_), hex(e));
    }
  }

  void emit_conts(std::string &out) {
    if (game_) return;
    const std::string target = function_name(p_, r_.entries.front());
    for (uint32_t l : r_.labels)
      out += fmt::format("void {}(CPUState *cpu)\n{{\n  cpu->pc = {};\n  {}(cpu);\n}}\n", cont_name(p_, r_, l),
                         hex(l), target);
  }

  // ---- blocks ------------------------------------------------------------

  bool block_start(uint32_t a) const {
    if (a == r_.start || is_block_target(a)) return true;
    const uint32_t prev = a - 4;
    if (prev < r_.start) return false;
    const Insn in = decode(r_.seg->word_at(prev));
    if (in.op == Op::Syscall || in.op == Op::Break || in.op == Op::Invalid || in.op == Op::CopAbsent)
      return true;
    if (prev - 4 >= r_.start && prev >= r_.start + 4 && has_delay_slot(decode(r_.seg->word_at(prev - 4)).op))
      return true;
    return false;
  }

  // Instructions from a block start to the end of its block.
  uint32_t block_length(uint32_t a) const {
    uint32_t n = 0;
    for (uint32_t x = a; x < r_.end; x += 4) {
      if (x != a && block_start(x)) break;
      ++n;
      const Insn in = decode(r_.seg->word_at(x));
      if (has_delay_slot(in.op)) return x + 4 < r_.end ? n + 1 : n;
    }
    return n;
  }

  // The step of a non-load instruction. A step always leaves no load
  // pending; one that already knew that also leaves the retirement settled.
  void step(const Insn &in) {
    if (retire_ == PSX_RETIRE_ANY)
      line("psx_cyc_step(cpu, {});", hex(step_mask(in)));
    else
      line("psx_cyc_step_known(cpu, {}, {});", hex(step_mask(in)), retire_name());
    retire_ = retire_ == PSX_RETIRE_ANY ? PSX_RETIRE_EMPTY : PSX_RETIRE_SETTLED;
  }

  // The step of an instruction as the arguments the runtime's operations
  // that take it along (psx_alu_step, psx_store_step) expect; the retirement
  // state moves on as in step().
  std::string step_args(const Insn &in) {
    const std::string s =
        fmt::format("{}, {}", hex(step_mask(in)), retire_ == PSX_RETIRE_ANY ? "PSX_RETIRE_ANY" : retire_name());
    retire_ = retire_ == PSX_RETIRE_ANY ? PSX_RETIRE_EMPTY : PSX_RETIRE_SETTLED;
    return s;
  }
  // The step of the instruction being emitted, when its ALU result takes it
  // along: one call instead of two (a step changes no guest register, so the
  // operands may be read before it).
  std::string pending_step_;
  // The call that replaces the result of the ALU instruction being emitted
  // at a widescreen site, open for its own result (alu and overflow_alu
  // close it).
  std::string ws_result_;
  std::string widened(const std::string &value) {
    if (ws_result_.empty()) return value;
    return std::exchange(ws_result_, std::string()) + value + ")";
  }
  static bool plain_alu(Op op) {
    switch (op) {
      case Op::Sll: case Op::Srl: case Op::Sra: case Op::Sllv: case Op::Srlv: case Op::Srav: case Op::Addu:
      case Op::Subu: case Op::And: case Op::Or: case Op::Xor: case Op::Nor: case Op::Slt: case Op::Sltu:
      case Op::Addiu: case Op::Slti: case Op::Sltiu: case Op::Andi: case Op::Ori: case Op::Xori: case Op::Lui:
        return true;
      default: return false;
    }
  }

  // The runtime header's name of a known retirement state.
  const char *retire_name() const {
    return retire_ == PSX_RETIRE_EMPTY ? QV_RUNTIME_NAME(PSX_RETIRE_EMPTY) : QV_RUNTIME_NAME(PSX_RETIRE_SETTLED);
  }

  // The mod hook of an instruction at a hooked site: it may change anything,
  // so nothing is known of the load state after it. Returns whether there
  // was one.
  bool mod_hook(uint32_t a, const Insn &in) {
    if (!mod_site(a)) return false;
    line("psx_mod_instruction(cpu, {}, {});", hex(a), hex(in.word));
    retire_ = PSX_RETIRE_ANY;
    return true;
  }

  // Instructions whose bodies leave the load state as their step left it:
  // they neither start a load nor call anything that touches the load
  // latency beyond the credit of the current index.
  static bool keeps_retire_state(Op op) {
    if (is_load(op)) return false;
    switch (op) {
      case Op::Mfc0: case Op::Mfc2: case Op::Cfc2: case Op::Lwc2:
      case Op::Syscall: case Op::Break: case Op::Invalid:
        return false;
      default: return true;
    }
  }

  void fetch(uint32_t a) { line("psx_icache_fetch(cpu, {});", hex(a)); }

  void block_begin(uint32_t a, uint32_t count) {
    retire_ = PSX_RETIRE_ANY;  // control can arrive here from anywhere
    ++block_id_;
    if (is_block_target(a)) *o_ += fmt::format("{}{:08X}\n", kMark, a);
    block_first_ = a;
    block_count_ = count;
    // The fast form runs only while precise slicing is off: the slicer's
    // hook follows it.
    if (fast_) emit_fast_form(a, count, true);
    if (game_ && shard_) {
      uses_exit_ = true;
      line("if (g_psx_precise_slice != 0 && psx_slice_block_impl(cpu, {}, {}u, 0u) != 0) goto fn_exit;", hex(a),
           count);
    }
    mark_before(a);
    if (game_ && !shard_) {
      // (The fast form, which leaves to the mark, runs only while precise
      // slicing is off.)
      uses_exit_ = true;
      line("if (psx_block_begin(cpu, {}, {}u) != 0) goto fn_exit;", hex(a), count);
      return;
    }
    fetch(a);
  }

  // The block end: the batch flush and the interrupt check at next (a C
  // expression), then the block hook. The fast form's block end does the two
  // only when the runtime's attention word says they have work.
  void block_end(const std::string &next) {
    if (fast_) {
      line("{}(cpu, {});", QV_RUNTIME_NAME(psx_block_end_at), next);
    } else {
      line("psx_cyc_batch_flush();");
      line("psx_check_interrupts_quiet_at(cpu, {});", next);
    }
    if (!go_.block_hook.empty()) line("{}(cpu, {});", go_.block_hook, next);
  }
  void block_end(uint32_t next) { block_end(hex(next)); }

  // Control continues at next after the block-end flush and check;
  // sequential when the code simply runs on into next. A jump reaches a
  // label of this function directly; a function entry (this function's
  // own included) is entered afresh through the dispatcher, except in a
  // shard, which reaches its own entries directly: a loop whose head the
  // dispatcher once entered stays inside the library.
  bool direct_label(uint32_t next, bool sequential) const {
    return r_.contains(next) && (sequential ? is_block_target(next)
                                            : (r_.labels.count(next) != 0 && r_.inner.count(next) == 0) ||
                                                  (shard_ && is_entry(next)));
  }

  void continue_to(uint32_t next, bool sequential, const char *indent = "") {
    if (direct_label(next, sequential)) {
      referenced_.insert(next);
      line("{}goto {};", indent, label(next));
      return;
    }
    if (game_ && !shard_ && sequential && next == r_.end) {
      if (const Region *n = an_.region_starting_at(next); n && n->seg == r_.seg) {
        line("{}if (psx_game_text_native_ok({}) != 0) {{", indent, hex(next));
        line("{}  cpu->pc = 0u;", indent);
        line("{}  {}(cpu);", indent, function_name(p_, next));
        line("{}  {}", indent, exit_stmt());
        line("{}}}", indent);
      }
    }
    line("{}cpu->pc = {};", indent, hex(next));
    line("{}{}", indent, exit_stmt());
  }

  void block_end_into(uint32_t next) {
    mark_end();
    block_end(next);
    if (!(r_.contains(next) && is_block_target(next))) continue_to(next, true);
  }

  void emit_body(std::string &out) {
    o_ = &out;
    bool live = false;  // control can fall into the next instruction
    uint32_t a = r_.start;
    while (a < r_.end) {
      if (block_start(a)) {
        if (live) block_end_into(a);
        block_begin(a, block_length(a));
        live = true;
      } else {
        if (r_.inner.count(a))
          run_into_inner(a);
        else
          resume_fast_form(a);
        mark_before(a);
        if (!r_.seg->cached() || (a & 15u) == 0) fetch(a);
      }
      const Insn in = decode(r_.seg->word_at(a));
      if (!has_delay_slot(in.op)) {
        live = emit_insn(a, in);
        a += 4;
        continue;
      }
      if (a + 4 >= r_.end) {
        // The branch is the last word the function holds: its delay slot is
        // not ours, so the dispatcher runs the branch again from here.
        line("cpu->pc = {};", hex(a));
        line("{}", exit_stmt());
        live = false;
        a += 4;
        continue;
      }
      live = emit_branch(a, in);
      if (is_block_target(a + 4)) emit_delay_slot_block(a + 4);
      a += 8;
    }
    if (live) {
      mark_end();
      block_end(r_.end);
      continue_to(r_.end, true);
    }
  }

  // A resume label on a delay slot: entering there runs the slot instruction
  // alone and goes on with the instruction after it.
  void emit_delay_slot_block(uint32_t ds) {
    block_begin(ds, 1);
    const Insn in = decode(r_.seg->word_at(ds));
    if (emit_insn(ds, in)) {
      block_end(ds + 4);
      continue_to(ds + 4, true);
    }
  }

  void untranslatable(uint32_t a, uint32_t word, const std::string &why) {
    if (p_.opt.strict)
      throw TranslateError(fmt::format("unsupported instruction 0x{:08X} at 0x{:08X}: {}", word, a, why));
    line("/* 0x{:08X}: {} */", word, why);
    if (shard_) {
      line("{}", shard_trap(a));
      return;
    }
    line("cpu->pc = 0u;");
    line("psx_unknown_dispatch(cpu, {}, {});", hex(a), hex(unknown_phys(a)));
    line("{}", exit_stmt());
  }

  // ---- branches and jumps ------------------------------------------------

  bool emit_branch(uint32_t a, const Insn &in) {
    const uint32_t ds = a + 4;
    const Insn slot = decode(r_.seg->word_at(ds));
    if (has_delay_slot(slot.op)) {
      untranslatable(a, in.word, fmt::format("a branch with a branch in its delay slot (0x{:08X})", ds));
      return false;
    }
    line("/* {:08X} {:08X} {} */", a, in.word, disassemble(in, a));
    step(in);
    mod_hook(a, in);
    const Flow f = flow_of(in.op);
    // A branch-keep site may hold a branch that is always taken.
    const bool uncond = (f == Flow::Branch || f == Flow::BranchLink) && is_unconditional_branch(in) &&
                        !(engine_branch(in.op) && engine_site(a, in));
    if (f == Flow::Branch || f == Flow::BranchLink) {
      if (!uncond) {
        uses_bc_ = true;
        line("bc = {};", condition(a, in));
      }
      if (f == Flow::BranchLink) line("cpu->gpr[31] = {};", hex(a + 8));
    } else if (f == Flow::JumpLink) {
      line("cpu->gpr[31] = {};", hex(a + 8));
    } else if (f == Flow::JumpReg || f == Flow::JumpRegLink) {
      uses_bt_ = true;
      line("bt = {};", reg(in.rs));
      if (f == Flow::JumpRegLink && in.rd != 0) line("cpu->gpr[{}] = {};", in.rd, hex(a + 8));
    }
    // The delay slot.
    resume_fast_form(ds);
    mark_before(ds);
    if (!r_.seg->cached() || (ds & 15u) == 0) fetch(ds);
    in_delay_slot_ = true;
    const bool slot_goes_on = emit_insn(ds, slot);
    in_delay_slot_ = false;
    if (!slot_goes_on) return false;
    mark_end();
    if (f == Flow::JumpReg || f == Flow::JumpRegLink) {
      block_end("bt");
      line("cpu->pc = bt;");
      line("{}", exit_stmt());
      return false;
    }
    const uint32_t target = static_target(in, a);
    if (f == Flow::Jump || f == Flow::JumpLink || uncond) {
      block_end(target);
      continue_to(target, false);
      return false;
    }
    if (fast_) {
      // One block end for both ways: only its slow path needs the address.
      block_end(fmt::format("bc != 0u ? {} : {}", hex(target), hex(a + 8)));
      line("if (bc != 0u) {{");
      continue_to(target, false, "  ");
      line("}}");
      continue_to(a + 8, true);
      return false;
    }
    line("psx_cyc_batch_flush();");
    line("if (bc != 0u) {{");
    line("  psx_check_interrupts_quiet_at(cpu, {});", hex(target));
    if (!go_.block_hook.empty()) line("  {}(cpu, {});", go_.block_hook, hex(target));
    continue_to(target, false, "  ");
    line("}}");
    line("psx_check_interrupts_quiet_at(cpu, {});", hex(a + 8));
    if (!go_.block_hook.empty()) line("{}(cpu, {});", go_.block_hook, hex(a + 8));
    continue_to(a + 8, true);
    return false;
  }

  std::string condition(uint32_t a, const Insn &in) const {
    const std::string s = reg(in.rs);
    if (engine_branch(in.op) && engine_site(a, in))
      return fmt::format("{}(cpu, {}, {}, {})", QV_RUNTIME_NAME(psx_ws_site_branch), hex(a), hex(in.word),
                         vanilla_condition(in));
    if (in.op == Op::Bltz && ws_site(ws().screen_x, a))  // an x in the upper halfword, left of the screen
      return fmt::format("{}({})", QV_RUNTIME_NAME(psx_ws_cull_bltz_hi), s);
    return vanilla_condition(in);
  }

  static std::string vanilla_condition(const Insn &in) {
    const std::string s = reg(in.rs);
    switch (in.op) {
      case Op::Beq: return fmt::format("({} == {}) ? 1u : 0u", s, reg(in.rt));
      case Op::Bne: return fmt::format("({} != {}) ? 1u : 0u", s, reg(in.rt));
      case Op::Blez: return fmt::format("((int32_t){} <= 0) ? 1u : 0u", s);
      case Op::Bgtz: return fmt::format("((int32_t){} > 0) ? 1u : 0u", s);
      case Op::Bltz: case Op::Bltzal: return fmt::format("((int32_t){} < 0) ? 1u : 0u", s);
      case Op::Bgez: case Op::Bgezal: return fmt::format("((int32_t){} >= 0) ? 1u : 0u", s);
      default: return "0u";
    }
  }

  // ---- single instructions -------------------------------------------------
  // Returns whether control can continue with the next instruction.

  void alu(const Insn &in, unsigned dest, const std::string &x, const std::string &y, const std::string &value) {
    const std::string st = std::exchange(pending_step_, std::string());
    const std::string expr = widened(value);
    if (dest == 0) {  // writes to r0 are no-ops
      if (!st.empty()) line("psx_cyc_step_known(cpu, {});", st);
      return;
    }
    if (shard_) {  // (the shard toolchain's runtime has the pieces only)
      line("{{ const uint32_t x = {}, y = {}; const uint32_t v = {};", x, y, expr);
      line("  cpu->gpr[{}] = v; if (g_pgxp_active != 0) psx_pgxp_alu(cpu, {}, v, x, y); }}", dest, hex(in.word));
      return;
    }
    line("{{ const uint32_t x = {}, y = {};", x, y);
    if (st.empty())
      line("  psx_alu_set(cpu, {}u, {}, {}, x, y); }}", dest, hex(in.word), expr);
    else
      line("  psx_alu_step(cpu, {}, {}u, {}, {}, x, y); }}", st, dest, hex(in.word), expr);
  }

  void overflow_alu(uint32_t a, const Insn &in, unsigned dest, const std::string &x, const std::string &y,
                    char sign) {
    line("{{ const uint32_t x = {}, y = {};", x, y);
    line("  const int64_t s = (int64_t)(int32_t)x {} (int64_t)(int32_t)y;", sign);
    if (shard_)
      line("  if (s != (int64_t)(int32_t)s) {{ {} }}", shard_trap(a));
    else
      line("  if (s != (int64_t)(int32_t)s) {{ cpu->pc = {}; psx_arith_overflow(cpu); {} }}", hex(a), exit_stmt());
    if (dest != 0 && !ws_result_.empty())
      line("  {{ const uint32_t v = {}; cpu->gpr[{}] = v; if (g_pgxp_active != 0) psx_pgxp_alu(cpu, {}, v, x, y); }} }}",
           widened("(uint32_t)s"), dest, hex(in.word));
    else if (dest != 0)
      line("  cpu->gpr[{}] = (uint32_t)s; if (g_pgxp_active != 0) psx_pgxp_alu(cpu, {}, (uint32_t)s, x, y); }}", dest,
           hex(in.word));
    else
      line("}}");
    ws_result_.clear();
  }

  std::string address(const Insn &in) const {
    if (in.simm == 0) return reg(in.rs);
    return fmt::format("{} + {}", reg(in.rs), imm(in.simm));
  }

  void misaligned_check(uint32_t a, uint32_t mask) {
    if (shard_) {
      line("  if ((addr & {}u) != 0u) {{ {} }}", mask, shard_trap(a));
      return;
    }
    line("  if ((addr & {}u) != 0u) {{ psx_unaligned_access(cpu, addr, {}); {} }}", mask, hex(a), exit_stmt());
  }

  void load(uint32_t a, const Insn &in) {
    const uint32_t mask = step_mask(in);
    mod_hook(a, in);
    // The inline word and half loads can take what is known; the load leaves
    // its own target pending (or, with load timing off, whatever was).
    const std::string known = retire_ == PSX_RETIRE_ANY ? "" : std::string(", ") + retire_name();
    const char *const k = retire_ == PSX_RETIRE_ANY ? "" : "_known";
    retire_ = PSX_RETIRE_ANY;
    line("{{ const uint32_t addr = {};", address(in));
    const int kind = load_kind(in.op);
    // A widescreen load site's value goes through the engine first.
    const bool ws_load = (in.op == Op::Lw || in.op == Op::Lhu) && engine_site(a, in);
    if (kind >= 0 && !shard_ && !ws_load) {
      line("  if (psx_load_op(cpu, addr, {}u, {}, {}, {}, {}, {}) != 0) {} }}", in.rt, hex(mask),
           known.empty() ? "PSX_RETIRE_ANY" : known.substr(2), hex(in.word), hex(a), kLoadKinds[kind], exit_stmt());
      return;
    }
    std::string value;
    switch (in.op) {
      case Op::Lw:
        misaligned_check(a, 3);
        value = fmt::format("psx_cyc_load_word{}(cpu, addr, {}u, {}{})", k, in.rt, hex(mask), known);
        break;
      case Op::Lh:
        misaligned_check(a, 1);
        value = fmt::format("(uint32_t)(int32_t)(int16_t)psx_cyc_load_half{}(cpu, addr, {}u, {}{})", k, in.rt,
                            hex(mask), known);
        break;
      case Op::Lhu:
        misaligned_check(a, 1);
        value = fmt::format("psx_cyc_load_half{}(cpu, addr, {}u, {}{})", k, in.rt, hex(mask), known);
        break;
      case Op::Lb:
        value = fmt::format("(uint32_t)(int32_t)(int8_t)psx_cyc_load_byte(cpu, addr, {}u, {})", in.rt, hex(mask));
        break;
      case Op::Lbu:
        value = fmt::format("psx_cyc_load_byte(cpu, addr, {}u, {})", in.rt, hex(mask));
        break;
      case Op::Lwl:
        value = fmt::format("psx_lwl(cpu, addr, {}, {}u, {})", reg(in.rt), in.rt, hex(mask));
        break;
      case Op::Lwr:
        value = fmt::format("psx_lwr(cpu, addr, {}, {}u, {})", reg(in.rt), in.rt, hex(mask));
        break;
      default: break;
    }
    if (ws_load) value = fmt::format("{}({}, {}, {})", QV_RUNTIME_NAME(psx_ws_site_load), hex(a), hex(in.word), value);
    line("  const uint32_t v = {};", value);
    if (in.rt != 0) line("  cpu->gpr[{}] = v;", in.rt);
    line("  if (g_pgxp_active != 0) psx_pgxp_load(cpu, {}, addr, v); }}", hex(in.word));
  }

  // The kinds of psx_load_op, by the index load_kind gives.
  static constexpr const char *kLoadKinds[] = {"PSX_LOAD_WORD", "PSX_LOAD_HALF", "PSX_LOAD_HALF_U", "PSX_LOAD_BYTE",
                                               "PSX_LOAD_BYTE_U"};
  static int load_kind(Op op) {
    switch (op) {
      case Op::Lw: return 0;
      case Op::Lh: return 1;
      case Op::Lhu: return 2;
      case Op::Lb: return 3;
      case Op::Lbu: return 4;
      default: return -1;
    }
  }

  void store(uint32_t a, const Insn &in) {
    const int width = in.op == Op::Sw ? 4 : in.op == Op::Sh ? 2 : in.op == Op::Sb ? 1 : 0;
    // A plain store takes its step along (a step changes no guest register).
    const std::string st = width != 0 && !shard_ && !hooked_site(a) ? step_args(in) : std::string();
    if (st.empty()) step(in);
    const bool hooked = mod_hook(a, in);
    line("{{ {}uint32_t addr = {};", hooked ? "" : "const ", address(in));
    if (hooked) line("  addr = psx_mod_memory_address(cpu, {}, {}, addr);", hex(a), hex(in.word));
    std::string value = reg(in.rt);
    switch (in.op) {
      case Op::Sw: misaligned_check(a, 3); break;
      case Op::Sh:
        misaligned_check(a, 1);
        if (ws_site(ws().backdrop_x, a))  // a backdrop's x, moved out with the widening
          value = fmt::format("{}({})", QV_RUNTIME_NAME(psx_ws_backdrop_x), value);
        value = fmt::format("{} & 0xFFFFu", value);
        break;
      case Op::Sb: value = fmt::format("{} & 0xFFu", value); break;
      default: break;
    }
    if (!st.empty()) {
      line("  if (psx_store_step(cpu, {}, addr, {}, {}, {}, {}) != 0) {} }}", st, value, hex(in.word), hex(a), width,
           exit_stmt());
      return;
    }
    if (width != 0 && !shard_) {
      line("  if (psx_store_op(cpu, addr, {}, {}, {}, {}) != 0) {} }}", value, hex(in.word), hex(a), width,
           exit_stmt());
      return;
    }
    line("  const uint32_t v = {};", value);
    line("  g_debug_last_store_pc = {};", hex(a));
    switch (in.op) {
      case Op::Sw: line("  cpu->write_word(addr, v);"); break;
      case Op::Sh: line("  cpu->write_half(addr, v);"); break;
      case Op::Sb: line("  cpu->write_byte(addr, v);"); break;
      case Op::Swl: line("  psx_swl(cpu, addr, v);"); break;
      case Op::Swr: line("  psx_swr(cpu, addr, v);"); break;
      default: break;
    }
    line("  if (g_pgxp_active != 0) psx_pgxp_store(cpu, {}, addr, v); }}", hex(in.word));
  }

  std::string gte_data_read(unsigned r) const {
    if (gte_data_read_service(r)) return fmt::format("gte_read_data(cpu, {}u)", r);
    return fmt::format("cpu->cop2_data[{}]", r);
  }

  void gte_data_write(unsigned r, const std::string &v) {
    if (gte_data_write_service(r))
      line("  gte_write_data(cpu, {}u, {});", r, v);
    else
      line("  cpu->cop2_data[{}] = {};", r, v);
  }

  // One instruction that is not a branch: its comment, then its class's
  // emitter (loads and stores step inside their emitters).
  bool emit_insn(uint32_t a, const Insn &in) {
    if (in.op == Op::Invalid) {
      untranslatable(a, in.word, invalid_reason(in.word));
      return false;
    }
    if (!in_selector_)
      if (const ImmediateSite *site = immediate_site(a, in.word)) return immediate_selector(a, in, *site);
    line("/* {:08X} {:08X} {} */", a, in.word, disassemble(in, a));
    if (is_load(in.op)) {
      load(a, in);
      return true;
    }
    if (is_store(in.op)) {
      store(a, in);
      return true;
    }
    if (plain_alu(in.op) && !shard_ && !hooked_site(a))
      pending_step_ = step_args(in);
    else
      step(in);
    mod_hook(a, in);
    if (!keeps_retire_state(in.op)) retire_ = PSX_RETIRE_ANY;
    switch (in.op) {
      case Op::Mult: case Op::Multu: case Op::Div: case Op::Divu:
        muldiv(in);
        return true;
      case Op::Mfhi: case Op::Mflo: case Op::Mthi: case Op::Mtlo:
        hilo(in);
        return true;
      case Op::Syscall: case Op::Break:
        return system(a, in);
      case Op::Mfc0: case Op::Mtc0: case Op::Rfe:
        cop0(in);
        return true;
      case Op::Mtc2: case Op::Ctc2: case Op::Mfc2: case Op::Cfc2: case Op::Cop2: case Op::Lwc2: case Op::Swc2:
        cop2(a, in);
        return true;
      case Op::Cop0Undefined:
        return true;  // the console's CPU does nothing for it
      case Op::CopAbsent:
        // Usable or not, nothing answers: with its SR bit set the
        // instruction does nothing.
        unusable_check(a, (in.word >> 26) & 3u);
        return true;
      default:
        return integer(a, in);
    }
  }

  // An immediate-selector site: a switch on the mod's choice for the site's
  // group, each case the instruction with another immediate (case v takes
  // values[v - 1]); any other choice, 0 included, runs the instruction as
  // the game has it. Every variant is the same instruction, so each leaves
  // the load state and the control flow as the others do.
  bool immediate_selector(uint32_t a, const Insn &in, const ImmediateSite &site) {
    line("switch ({}({}u)) {{", QV_RUNTIME_NAME(psx_mod_immediate_select), site.group);
    const int retire = retire_;
    bool goes_on = true;
    in_selector_ = true;
    for (size_t v = 0; v <= site.values.size(); ++v) {
      const bool original = v == site.values.size();
      if (original)
        line("default: {{");
      else
        line("case {}u: {{", v + 1);
      retire_ = retire;
      const Insn variant = original ? in : decode((in.word & 0xFFFF0000u) | site.values[v]);
      goes_on = emit_insn(a, variant);
      line("}} break;");
    }
    in_selector_ = false;
    line("}}");
    return goes_on;
  }

  // An instruction at a widescreen site: the engine's hook gives its result.
  // Returns whether it was one.
  bool widescreen_site(uint32_t a, const Insn &in) {
    const std::string rs = reg(in.rs), rt = reg(in.rt);
    if (in.op == Op::Slti && in.simm == 0 && ws_site(ws().screen_x, a)) {
      alu(in, in.rt, rs, imm(in.simm), fmt::format("{}(x)", QV_RUNTIME_NAME(psx_ws_cull_bltz_hi)));
      return true;
    }
    if (in.op == Op::Slti && ws_site(ws().slti, a)) {
      alu(in, in.rt, rs, imm(in.simm), fmt::format("{}(x, y)", QV_RUNTIME_NAME(psx_ws_cull_slti)));
      return true;
    }
    if ((in.op == Op::Sub || in.op == Op::Subu) && in.rs == 0 && ws_site(ws().negsub, a)) {
      alu(in, in.rd, rs, rt, fmt::format("0u - (uint32_t){}() - y", QV_RUNTIME_NAME(psx_ws_x_margin)));
      return true;
    }
    if (in.op == Op::And && game_) {
      const auto it = ws().sxy_fold.find(a & 0x1FFFFFFFu);
      if (it == ws().sxy_fold.end()) return false;
      // The hook takes the other operand first, then the vertex word.
      const char *args = it->second == in.rs ? "(y, x)" : "(x, y)";
      alu(in, in.rd, rs, rt, fmt::format("{}{}", QV_RUNTIME_NAME(psx_ws_cull_sxy_and), args));
      return true;
    }
    return false;
  }

  // Shifts, arithmetic, logic, comparisons and LUI.
  bool integer(uint32_t a, const Insn &in) {
    const std::string rs = reg(in.rs), rt = reg(in.rt);
    const std::string sa = fmt::format("{}u", in.sa);
    if (!p_.opt.ws.empty() && engine_result(in.op) && engine_site(a, in))
      ws_result_ = fmt::format("{}(cpu, {}, {}, ", QV_RUNTIME_NAME(psx_ws_site_result), hex(a), hex(in.word));
    else if (!p_.opt.ws.empty() && widescreen_site(a, in))
      return true;
    switch (in.op) {
      case Op::Sll: alu(in, in.rd, rt, sa, fmt::format("x << {}", in.sa)); break;
      case Op::Srl: alu(in, in.rd, rt, sa, fmt::format("x >> {}", in.sa)); break;
      case Op::Sra: alu(in, in.rd, rt, sa, fmt::format("(uint32_t)((int32_t)x >> {})", in.sa)); break;
      case Op::Sllv: alu(in, in.rd, rt, rs, "x << (y & 31u)"); break;
      case Op::Srlv: alu(in, in.rd, rt, rs, "x >> (y & 31u)"); break;
      case Op::Srav: alu(in, in.rd, rt, rs, "(uint32_t)((int32_t)x >> (y & 31u))"); break;
      case Op::Add: overflow_alu(a, in, in.rd, rs, rt, '+'); break;
      case Op::Sub: overflow_alu(a, in, in.rd, rs, rt, '-'); break;
      case Op::Addi: overflow_alu(a, in, in.rt, rs, imm(in.simm), '+'); break;
      case Op::Addu: alu(in, in.rd, rs, rt, "x + y"); break;
      case Op::Subu: alu(in, in.rd, rs, rt, "x - y"); break;
      case Op::And: alu(in, in.rd, rs, rt, "x & y"); break;
      case Op::Or: alu(in, in.rd, rs, rt, "x | y"); break;
      case Op::Xor: alu(in, in.rd, rs, rt, "x ^ y"); break;
      case Op::Nor: alu(in, in.rd, rs, rt, "~(x | y)"); break;
      case Op::Slt: alu(in, in.rd, rs, rt, "((int32_t)x < (int32_t)y) ? 1u : 0u"); break;
      case Op::Sltu: alu(in, in.rd, rs, rt, "(x < y) ? 1u : 0u"); break;
      case Op::Addiu: alu(in, in.rt, rs, imm(in.simm), "x + y"); break;
      case Op::Slti: alu(in, in.rt, rs, imm(in.simm), "((int32_t)x < (int32_t)y) ? 1u : 0u"); break;
      case Op::Sltiu: alu(in, in.rt, rs, imm(in.simm), "(x < y) ? 1u : 0u"); break;
      case Op::Andi: alu(in, in.rt, rs, imm(in.simm), fmt::format("x & 0x{:04X}u", in.uimm)); break;
      case Op::Ori: alu(in, in.rt, rs, imm(in.simm), fmt::format("x | 0x{:04X}u", in.uimm)); break;
      case Op::Xori: alu(in, in.rt, rs, imm(in.simm), fmt::format("x ^ 0x{:04X}u", in.uimm)); break;
      case Op::Lui: alu(in, in.rt, "0u", imm(in.simm), hex(in.uimm << 16)); break;
      default:
        ws_result_.clear();
        untranslatable(a, in.word, "an instruction the translator does not handle");
        return false;
    }
    return true;
  }

  // MULT, MULTU, DIV and DIVU: HI and LO, and when they are ready.
  void muldiv(const Insn &in) {
    line("{{ const uint32_t x = {}, y = {};", reg(in.rs), reg(in.rt));
    if (in.op == Op::Mult || in.op == Op::Multu) {
      const bool s = in.op == Op::Mult;
      if (s)
        line("  const uint64_t p = (uint64_t)((int64_t)(int32_t)x * (int64_t)(int32_t)y);");
      else
        line("  const uint64_t p = (uint64_t)x * (uint64_t)y;");
      line("  cpu->lo = (uint32_t)p; cpu->hi = (uint32_t)(p >> 32);");
      line("  psx_muldiv_set(cpu, psx_mult_latency_{}(x));", s ? "s" : "u");
    } else {
      line("  {}(cpu, x, y);", in.op == Op::Div ? QV_RUNTIME_NAME(psx_div) : QV_RUNTIME_NAME(psx_divu));
      line("  psx_muldiv_set(cpu, {});", QV_RUNTIME_NAME(PSX_DIV_LATENCY));
    }
    line("  if (g_pgxp_active != 0) psx_pgxp_muldiv(cpu, {}, cpu->hi, cpu->lo, x, y); }}", hex(in.word));
  }

  // MFHI and MFLO wait for the result; MTHI and MTLO do not.
  void hilo(const Insn &in) {
    switch (in.op) {
      case Op::Mfhi:
      case Op::Mflo:
        if (in.rd == 0) {
          line("psx_muldiv_stall(cpu);");
          break;
        }
        line("{{ const uint32_t v = cpu->{};", in.op == Op::Mfhi ? "hi" : "lo");
        line("  cpu->gpr[{}] = v; psx_muldiv_stall(cpu);", in.rd);
        line("  if (g_pgxp_active != 0) psx_pgxp_alu(cpu, {}, v, v, 0u); }}", hex(in.word));
        break;
      default:  // MTHI, MTLO: the precision shadow of HI or LO follows rs
        line("{{ const uint32_t v = {};", reg(in.rs));
        line("  cpu->{} = v;", in.op == Op::Mthi ? "hi" : "lo");
        line("  if (g_pgxp_active != 0) psx_pgxp_alu(cpu, {}, v, v, 0u); }}", hex(in.word));
        break;
    }
  }

  // SYSCALL may leave the function; BREAK always does.
  bool system(uint32_t a, const Insn &in) {
    if (in.op == Op::Syscall) {
      line("cpu->pc = {};", hex(a));
      line("if (psx_syscall(cpu) != 0) {}", exit_stmt());
      return true;
    }
    if (shard_) {
      line("{}", shard_trap(a));
      return false;
    }
    line("psx_break(cpu, 0x{:05X}u, {});", (in.word >> 6) & 0xFFFFF, hex(a));
    line("{}", exit_stmt());
    return false;
  }

  void cop0(const Insn &in) {
    switch (in.op) {
      case Op::Mfc0:
        if (in.rt != 0) {
          line("cpu->gpr[{}] = cpu->cop0[{}];", in.rt, in.rd);
          // The register no longer holds what its precision shadow describes.
          line("if (g_pgxp_active != 0) psx_pgxp_alu(cpu, {}, cpu->gpr[{}], cpu->gpr[{}], 0u);", hex(in.word), in.rt,
               in.rt);
        }
        // A pending load of latency 0; the index stays for the next step to OR rt into.
        line("cpu->pending_load_reg = {}u; cpu->pending_load_latency = 0u;", in.rt);
        break;
      case Op::Mtc0:
        line("cpu->cop0[{}] = {};", in.rd, reg(in.rt));
        // SR and Cause decide whether a software interrupt is taken: the
        // block ends look at the interrupt check again.
        if (in.rd == PSX_COP0_SR || in.rd == PSX_COP0_CAUSE) line("{} = 1u;", QV_RUNTIME_NAME(g_psx_attention));
        break;
      default:
        line("cpu->cop0[{0}] = {1}(cpu->cop0[{0}]);", QV_RUNTIME_NAME(PSX_COP0_SR), QV_RUNTIME_NAME(psx_sr_rfe));
        line("(void)psx_rfe_mark_escape();");
        break;
    }
  }

  // The coprocessor-unusable exception of coprocessor n while its usable
  // bit in SR is clear; the handler decides where execution goes on. Kept on
  // purpose, as the console does it: running the instruction anyway would
  // let a program that switched the GTE off change its registers, and would
  // skip the handler a program installed for the exception.
  void unusable_check(uint32_t a, uint32_t n) {
    line("if ((cpu->cop0[{}] & 0x{:08X}u) == 0u) {{", QV_RUNTIME_NAME(PSX_COP0_SR), 0x10000000u << n);
    if (shard_) {
      line("  {}", shard_trap(a));
      line("}}");
      return;
    }
    line("  psx_instruction_exception(cpu, {}, {}, {}u, {}u);", hex(a), QV_RUNTIME_NAME(PSX_EXC_COP_UNUSABLE), n,
         in_delay_slot_ ? 1 : 0);
    line("  {}", exit_stmt());
    line("}}");
  }

  // GTE moves, loads, stores and commands, each after the previous command,
  // each refused while the GTE is disabled in SR.
  void cop2(uint32_t a, const Insn &in) {
    const std::string rt = reg(in.rt);
    unusable_check(a, 2);
    switch (in.op) {
      case Op::Mtc2:
        line("psx_gte_stall(cpu);");
        line("{{ const uint32_t v = {};", rt);
        gte_data_write(in.rd, "v");
        line("  if (g_pgxp_active != 0) psx_pgxp_cop2(cpu, {}, v, 0u); }}", hex(in.word));
        break;
      case Op::Ctc2:
        line("psx_gte_stall(cpu);");
        line("{{ const uint32_t v = {};", rt);
        if (gte_ctrl_write_service(in.rd))
          line("  gte_write_ctrl(cpu, {}u, v);", in.rd);
        else
          line("  cpu->cop2_ctrl[{}] = v;", in.rd);
        line("  if (g_pgxp_active != 0) psx_pgxp_cop2(cpu, {}, v, 0u); }}", hex(in.word));
        break;
      case Op::Mfc2:
        line("psx_gte_read(cpu, {}u);", in.rt);
        line("{{ const uint32_t v = {};", gte_data_read(in.rd));
        if (in.rt != 0) line("  cpu->gpr[{}] = v;", in.rt);
        line("  if (g_pgxp_active != 0) psx_pgxp_cop2(cpu, {}, v, 0u); }}", hex(in.word));
        break;
      case Op::Cfc2:
        line("psx_gte_read(cpu, {}u);", in.rt);
        if (in.rt != 0) {
          line("{{ const uint32_t v = cpu->cop2_ctrl[{}];", in.rd);
          line("  cpu->gpr[{}] = v;", in.rt);
          line("  if (g_pgxp_active != 0) psx_pgxp_cop2(cpu, {}, v, 0u); }}", hex(in.word));
        }
        break;
      case Op::Cop2: line("gte_execute(cpu, 0x{:07X}u);", in.word & 0x1FFFFFF); break;
      case Op::Lwc2:
        line("psx_gte_stall(cpu);");
        line("{{ const uint32_t addr = {};", address(in));
        misaligned_check(a, 3);
        line("  const uint32_t v = psx_cyc_lwc2_read(cpu, addr);");
        gte_data_write(in.rt, "v");
        line("  if (g_pgxp_active != 0) psx_pgxp_cop2(cpu, {}, v, addr); }}", hex(in.word));
        break;
      default:  // SWC2
        line("psx_gte_stall(cpu);");
        line("{{ const uint32_t addr = {};", address(in));
        misaligned_check(a, 3);
        line("  const uint32_t v = {};", gte_data_read(in.rt));
        line("  g_debug_last_store_pc = {};", hex(a));
        line("  cpu->write_word(addr, v);");
        line("  gte_precision_store_word(addr, {}u);", in.rt);
        line("  if (g_pgxp_active != 0) psx_pgxp_cop2(cpu, {}, v, addr); }}", hex(in.word));
        break;
    }
  }
};

}  // namespace

std::string emit_function(const Program &p, const Analysis &an, const Region &r, const GenerateOptions &go) {
  return FunctionEmitter(p, an, r, go).emit();
}

}  // namespace qv::translate
