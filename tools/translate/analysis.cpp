// tools/translate/analysis.cpp — function discovery, extents, alias bodies
// and resume labels.
//
// Entries come from symbols, seeds and the entry point, then from the code
// itself: call targets and branch targets that lie outside every known
// function. An entry's extent is its symbol size when known; otherwise, in
// reachable mode, what a forward scan of its control flow reaches, and in
// whole-image mode the code reachable from it without passing the next
// entry. Whole-image mode leaves no word out: what follows the reachable
// code of a function (data, or code whose address the program builds in
// registers) starts a function of its own. So a function's code range, which
// the run-time text guard compares, never takes in the data behind it.
// Outside strict mode, stretches that cannot be code (their flow meets a word
// that is no instruction, or a jump out of RAM) are left out altogether.
// Extents that overlap become one region; a region with several entries is
// emitted once as an alias body.
#include <algorithm>

#include <fmt/format.h>

#include "tools/translate/program.h"

namespace qv::translate {

uint32_t Segment::word_at(uint32_t a) const {
  const uint32_t o = a - run_base;
  return uint32_t(code[o]) | (uint32_t(code[o + 1]) << 8) | (uint32_t(code[o + 2]) << 16) |
         (uint32_t(code[o + 3]) << 24);
}

const Segment *Program::segment_of(uint32_t a) const {
  for (const Segment &s : segments)
    if (s.contains(a)) return &s;
  return nullptr;
}

const InstallSlot *Program::slot_of(uint32_t a) const {
  for (const InstallSlot &s : slots)
    if (a >= s.start && a < s.end) return &s;
  return nullptr;
}

const Region *Analysis::region_of(uint32_t a) const {
  for (const Region &r : regions)
    if (r.contains(a)) return &r;
  return nullptr;
}

const Region *Analysis::region_starting_at(uint32_t a) const {
  for (const Region &r : regions)
    if (r.start == a) return &r;
  return nullptr;
}

size_t Analysis::label_count() const {
  size_t n = 0;
  for (const Region &r : regions) n += r.labels.size();
  return n;
}

size_t Analysis::entry_count() const {
  size_t n = 0;
  for (const Region &r : regions) n += r.entries.size();
  return n;
}

namespace {

struct Extent {
  uint32_t start = 0, end = 0;
};

class Analyzer {
 public:
  explicit Analyzer(const Program &p) : p_(p) {}

  Analysis run() {
    collect_initial_entries();
    for (int round = 0;; ++round) {
      if (round > 10000) throw TranslateError("function discovery does not settle");
      build_regions();
      if (!discover_more()) break;
    }
    Analysis out;
    out.regions = std::move(regions_);
    assign_labels(out);
    return out;
  }

 private:
  const Program &p_;
  std::map<uint32_t, uint32_t> entries_;  // run address -> size hint (0 unknown)
  std::vector<Region> regions_;

  // The end of the stretch of translatable code that holds a: the segment
  // end or the start of the next install slot.
  uint32_t stretch_end(const Segment &seg, uint32_t a) const {
    uint32_t end = seg.end();
    for (const InstallSlot &s : p_.slots)
      if (s.start > a && s.start < end) end = s.start;
    return end;
  }

  bool translatable(uint32_t a) const { return p_.segment_of(a) && !p_.slot_of(a); }

  void add_entry(uint32_t a, uint32_t size) {
    auto it = entries_.find(a);
    if (it == entries_.end()) entries_.emplace(a, size);
    else if (size > it->second) it->second = size;
  }

  [[noreturn]] void invalid(uint32_t a, uint32_t word) const {
    throw TranslateError(fmt::format("unsupported instruction 0x{:08X} at 0x{:08X}: {}", word, a,
                                     invalid_reason(word)));
  }

  void collect_initial_entries() {
    for (const Seed &s : p_.seeds) {
      if (!translatable(s.addr)) continue;
      add_entry(s.addr, s.size);
    }
    if (p_.opt.mode == Mode::Game && translatable(p_.entry_pc)) add_entry(p_.entry_pc, 0);
    if (p_.opt.discovery == Discovery::WholeImage) {
      for (const Segment &seg : p_.segments) {
        // Every stretch starts a function, so that no word is left out.
        uint32_t a = seg.run_base;
        while (a < seg.end()) {
          if (p_.slot_of(a)) {
            a = p_.slot_of(a)->end;
            continue;
          }
          add_entry(a, 0);
          a = stretch_end(seg, a);
        }
        for (uint32_t x = seg.run_base; x < seg.end(); x += 4) {
          const Insn in = decode(seg.word_at(x));
          if (in.op == Op::Jal && translatable(static_target(in, x))) add_entry(static_target(in, x), 0);
        }
      }
    }
    if (entries_.empty()) throw TranslateError("no function entry lies inside the translated image");
  }

  // Forward scan of the control flow from an entry.
  uint32_t flow_end(const Segment &seg, uint32_t entry) const {
    const uint32_t limit = stretch_end(seg, entry);
    uint32_t a = entry, furthest = entry;
    while (a < limit) {
      const Insn in = decode(seg.word_at(a));
      if (in.op == Op::Invalid) {
        if (p_.opt.strict) invalid(a, in.word);
        return a + 4;
      }
      if (!has_delay_slot(in.op)) {
        a += 4;
        continue;
      }
      if (has_static_target(in.op) && in.op != Op::Jal) {
        const uint32_t t = static_target(in, a);
        if (t > a && t < limit) furthest = std::max(furthest, t);
      }
      const bool ends = in.op == Op::J || in.op == Op::Jr || is_unconditional_branch(in);
      a = std::min(a + 8, limit);
      if (ends && a > furthest) break;
    }
    return a;
  }

  // The end of the code reachable from entry inside [entry, cap): straight
  // on, into branch and jump targets that lie in the range, and past calls
  // to their return address. Paths end at jumps that do not come back (J,
  // JR, an always-taken branch) and, outside strict mode, at an untranslatable
  // word. A branch's delay slot belongs to it even when it lies at cap.
  uint32_t reach_end(const Segment &seg, uint32_t entry, uint32_t cap) const {
    const uint32_t limit = stretch_end(seg, entry);
    std::vector<bool> seen((cap - entry) / 4, false);
    std::vector<uint32_t> work{entry};
    uint32_t end = entry + 4;
    while (!work.empty()) {
      uint32_t a = work.back();
      work.pop_back();
      while (a < cap && !seen[(a - entry) / 4]) {
        seen[(a - entry) / 4] = true;
        end = std::max(end, a + 4);
        const Insn in = decode(seg.word_at(a));
        if (in.op == Op::Invalid) {
          if (p_.opt.strict) invalid(a, in.word);
          break;
        }
        if (!has_delay_slot(in.op)) {
          a += 4;
          continue;
        }
        if (a + 4 < limit) end = std::max(end, a + 8);
        if (has_static_target(in.op) && in.op != Op::Jal) {
          const uint32_t t = static_target(in, a);
          if (t >= entry && t < cap) work.push_back(t);
        }
        if (in.op == Op::J || in.op == Op::Jr || is_unconditional_branch(in)) break;
        a += 8;
      }
    }
    return end;
  }

  // Whether the code reachable from a inside [a, cap) runs into a word
  // that is no instruction or a jump out of RAM; where it does, at that word.
  bool runs_into_invalid(const Segment &seg, uint32_t a, uint32_t cap, uint32_t &bad) const {
    std::vector<uint32_t> work{a};
    std::vector<bool> seen((cap - a) / 4, false);
    const uint32_t from = a;
    while (!work.empty()) {
      uint32_t x = work.back();
      work.pop_back();
      while (x < cap && !seen[(x - from) / 4]) {
        seen[(x - from) / 4] = true;
        const Insn in = decode(seg.word_at(x));
        // A jump that leaves RAM (2 MiB and its mirrors) is as telling.
        const bool leaves_ram = (in.op == Op::J || in.op == Op::Jal) && (static_target(in, x) & 0x1FFFFFFFu) >= 0x800000u;
        if (in.op == Op::Invalid || leaves_ram) {
          bad = x;
          return true;
        }
        if (!has_delay_slot(in.op)) {
          x += 4;
          continue;
        }
        if (has_static_target(in.op) && in.op != Op::Jal) {
          const uint32_t t = static_target(in, x);
          if (t >= from && t < cap) work.push_back(t);
        }
        if (in.op == Op::J || in.op == Op::Jr || is_unconditional_branch(in)) break;
        x += 8;
      }
    }
    return false;
  }

  // Where code may start again after the reachable code of a function, at a
  // or further on. Outside strict mode a stretch whose own control flow runs
  // into a word that is no instruction, or jumps where no RAM is, is data
  // (pictures, sound, tables):
  // no compiler would emit it, so it is passed over rather than translated.
  // Should a program still jump there, the run-time dispatch interprets it.
  uint32_t past_data(const Segment &seg, uint32_t a, uint32_t cap) const {
    uint32_t bad = 0;
    while (a < cap && !entries_.count(a) && translatable(a) && runs_into_invalid(seg, a, cap, bad)) a = bad + 4;
    return a;
  }

  Extent extent_of(uint32_t entry, uint32_t size_hint, uint32_t next_entry) const {
    const Segment &seg = *p_.segment_of(entry);
    const uint32_t limit = stretch_end(seg, entry);
    uint32_t end;
    if (p_.opt.discovery == Discovery::WholeImage) {
      end = reach_end(seg, entry, std::min(next_entry, limit));
    } else {
      end = size_hint ? std::min(entry + size_hint, limit) : flow_end(seg, entry);
    }
    if (size_hint) end = std::max(end, std::min(entry + ((size_hint + 3) & ~3u), limit));
    // A delay slot belongs to its branch.
    if (end - 4 >= entry && end < limit && has_delay_slot(decode(seg.word_at(end - 4)).op)) end += 4;
    return {entry, std::max(end, entry + 4)};
  }

  void build_regions() {
    std::vector<Extent> ext;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      auto nx = std::next(it);
      const uint32_t next = nx == entries_.end() ? 0xFFFFFFFFu : nx->first;
      ext.push_back(extent_of(it->first, it->second, next));
      if (p_.opt.discovery == Discovery::WholeImage) {
        // The words after the reachable code start the next function (the
        // map keeps them in order, so the loop visits it next).
        const Segment &seg = *p_.segment_of(it->first);
        const uint32_t bound = std::min(next, stretch_end(seg, it->first));
        const uint32_t gap = p_.opt.strict ? ext.back().end : past_data(seg, ext.back().end, bound);
        if (gap < bound && translatable(gap)) entries_.emplace(gap, 0);
      }
    }
    std::sort(ext.begin(), ext.end(), [](const Extent &a, const Extent &b) { return a.start < b.start; });
    regions_.clear();
    for (const Extent &e : ext) {
      const Segment *seg = p_.segment_of(e.start);
      if (!regions_.empty() && regions_.back().seg == seg && e.start < regions_.back().end) {
        Region &r = regions_.back();
        r.end = std::max(r.end, e.end);
        r.entries.push_back(e.start);
        continue;
      }
      Region r;
      r.seg = seg;
      r.start = e.start;
      r.end = e.end;
      r.entries.push_back(e.start);
      regions_.push_back(std::move(r));
    }
  }

  const Region *region_of(uint32_t a) const {
    auto it = std::upper_bound(regions_.begin(), regions_.end(), a,
                               [](uint32_t x, const Region &r) { return x < r.start; });
    if (it == regions_.begin()) return nullptr;
    --it;
    return it->contains(a) ? &*it : nullptr;
  }

  // Adds entries for targets that no function holds yet and for calls into
  // the middle of a function. Returns whether anything was added.
  bool discover_more() {
    std::vector<std::pair<uint32_t, bool>> found;  // address, is a call target
    for (const Region &r : regions_) {
      for (uint32_t a = r.start; a < r.end; a += 4) {
        const Insn in = decode(r.seg->word_at(a));
        if (in.op == Op::Invalid) {
          if (p_.opt.strict) invalid(a, in.word);
          continue;
        }
        if (in.op == Op::Syscall || in.op == Op::CopAbsent) found.emplace_back(a + 4, false);
        if (!has_delay_slot(in.op)) continue;
        if (has_static_target(in.op)) found.emplace_back(static_target(in, a), in.op == Op::Jal);
        if (in.op != Op::J && in.op != Op::Jr && !is_unconditional_branch(in)) found.emplace_back(a + 8, false);
      }
    }
    bool added = false;
    for (auto [t, call] : found) {
      if (!translatable(t) || entries_.count(t)) continue;
      const Region *r = region_of(t);
      if (r && !call) continue;
      if (r && r->seg != p_.segment_of(t)) continue;
      add_entry(t, 0);
      added = true;
    }
    return added;
  }

  void add_label(Region &r, uint32_t a) {
    if (!r.contains(a) || (a & 3)) return;
    if (std::binary_search(r.entries.begin(), r.entries.end(), a)) return;
    r.labels.insert(a);
  }

  void assign_labels(Analysis &out) {
    auto holder = [&](uint32_t a) -> Region * {
      auto it = std::upper_bound(out.regions.begin(), out.regions.end(), a,
                                 [](uint32_t x, const Region &r) { return x < r.start; });
      if (it == out.regions.begin()) return nullptr;
      --it;
      return it->contains(a) ? &*it : nullptr;
    };
    for (Region &r : out.regions) {
      for (uint32_t a = r.start; a < r.end; a += 4) {
        const Insn in = decode(r.seg->word_at(a));
        // Where a handler that passes over a trapping instruction returns.
        if (in.op == Op::Syscall || in.op == Op::CopAbsent) add_label(r, a + 4);
        if (!has_delay_slot(in.op)) continue;
        add_label(r, a + 8);
        if (has_static_target(in.op) && in.op != Op::Jal) {
          const uint32_t t = static_target(in, a);
          if (Region *h = holder(t); h && h->seg == r.seg) add_label(*h, t);
        }
      }
    }
    for (const InstallSlot &s : p_.slots)
      if (s.fallthrough)
        if (Region *h = holder(s.end)) add_label(*h, s.end);
    if (p_.opt.scan_pointers) {
      const std::vector<uint8_t> &img = p_.scan_image;
      for (size_t i = 0; i + 4 <= img.size(); i += 4) {
        const uint32_t w = uint32_t(img[i]) | (uint32_t(img[i + 1]) << 8) | (uint32_t(img[i + 2]) << 16) |
                           (uint32_t(img[i + 3]) << 24);
        if (Region *h = holder(w)) add_label(*h, w);
      }
    }
    if (p_.opt.all_labels)
      for (Region &r : out.regions) add_inner_labels(r);
  }

  // Every-instruction mode: each word the code above left unlabelled becomes
  // a resume label. Where the instruction before it simply runs on into it,
  // the label lies inside a block (control running through it does not end
  // the block); one after a jump or a trap, or on a delay slot, starts a
  // block of its own as any other label does.
  void add_inner_labels(Region &r) {
    auto word = [&](uint32_t a) { return decode(r.seg->word_at(a)); };
    for (uint32_t a = r.start + 4; a < r.end; a += 4) {
      if (r.labels.count(a) || std::binary_search(r.entries.begin(), r.entries.end(), a)) continue;
      r.labels.insert(a);
      const Op prev = word(a - 4).op;
      const bool after_slot = a >= r.start + 8 && has_delay_slot(word(a - 8).op);
      if (has_delay_slot(prev) || after_slot || prev == Op::Syscall || prev == Op::Break || prev == Op::Invalid ||
          prev == Op::CopAbsent)
        continue;
      r.inner.insert(a);
    }
  }
};

}  // namespace

Analysis analyze(const Program &program) {
  if (program.segments.empty()) throw TranslateError("nothing to translate: the image holds no code");
  std::vector<const Segment *> order;
  for (size_t i = 1; i < program.segments.size(); ++i)
    if (program.segments[i].run_base < program.segments[i - 1].run_base)
      throw TranslateError("code segments must be given in ascending run-address order");
  return Analyzer(program).run();
}

}  // namespace qv::translate
