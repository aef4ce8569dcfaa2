// plugins/text_xlate.cpp — guest text replacement at every function dispatch.
//
// Index: character mapping · RAM view · record reading · in-place passes
// (glyph labels, in-place messages, separators) · register step · hook.
//
// When a function is about to run and one of a0..a3 points at a Shift-JIS
// or ASCII record whose bytes the table knows, the translated copy is
// written into scratch memory 0x900 bytes below the guest stack pointer and
// the register is pointed at it. Text that never passes through a register
// (labels, messages, separators) is rewritten in RAM once its expected bytes
// appear. With capture on, every Japanese-looking record is also kept in an
// inventory that translators turn into new table entries.
#include <cstdlib>
#include <cstring>

#include "plugins/text_xlate.h"
#include "plugins/text_xlate_internal.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/qv_assert.h"

namespace QuorvalenV4::xlate {

std::atomic<uint64_t> g_calls{0}, g_hits{0};

namespace {

constexpr uint16_t kFullWidthSpace = 0x8140;
constexpr uint32_t kBadCodePoint = 0xFFFFFFFFu;
constexpr size_t kRecordMax = 512;
constexpr uint32_t kScratchBelowSp = 0x900;
constexpr uint32_t kLowestStack = 0x80001000u;
constexpr uint32_t kScratchSpan = 516;  // a copy plus its terminator, as the ring guards it
constexpr uint32_t kPassEvery = 512;    // dispatches between in-place passes

uint32_t g_scratch_ring[32];
std::atomic<uint32_t> g_scratch_pos{0};

// ---- Character mapping -----------------------------------------------------

struct Punct {
  uint8_t ascii;
  uint16_t code;
};
constexpr Punct kPunctuation[] = {
    {0x21, 0x8149}, {0x22, 0x8168}, {0x23, 0x8140}, {0x24, 0x8190}, {0x25, 0x8193}, {0x26, 0x8195}, {0x27, 0x8166},
    {0x28, 0x8169}, {0x29, 0x816A}, {0x2A, 0x8196}, {0x2B, 0x817B}, {0x2C, 0x8143}, {0x2D, 0x817C}, {0x2E, 0x8144},
    {0x2F, 0x815E}, {0x3A, 0x8146}, {0x3B, 0x8147}, {0x3C, 0x8183}, {0x3D, 0x8181}, {0x3E, 0x8184}, {0x3F, 0x8148},
    {0x40, 0x8197}, {0x5B, 0x816D}, {0x5C, 0x8140}, {0x5D, 0x816E}, {0x5E, 0x8140}, {0x5F, 0x8151},
};

bool env_starts_with_1(const char *name) {
  const char *v = std::getenv(name);
  return v && v[0] == '1';
}
bool little_endian_copies() {
  static const bool le = env_starts_with_1("PSX_XLATE_LE");
  return le;
}
bool allow_nul_controls() {
  static const bool allow = env_starts_with_1("PSX_XLATE_ALLOW_NUL");
  return allow;
}

void push_low_first(std::vector<uint8_t> &out, uint16_t code) {
  out.push_back(static_cast<uint8_t>(code));
  out.push_back(static_cast<uint8_t>(code >> 8));
}

// The text as the redirected copies carry it: control characters 0x0A, 0x0C
// and 0x0D stay single bytes, every other character two bytes in the chosen
// order. Bytes go to emit one at a time, so the hook needs no heap.
template <class Emit>
void sj_transcode(std::string_view text, Emit &&emit) {
  const bool le = little_endian_copies();
  for (size_t i = 0; i < text.size();) {
    const uint32_t cp = next_code_point(text, i);
    if (cp == 0x0A || cp == 0x0C || cp == 0x0D) {
      emit(static_cast<uint8_t>(cp));
      continue;
    }
    const uint16_t code = sjis_code_for(cp);
    emit(static_cast<uint8_t>(le ? code : code >> 8));
    emit(static_cast<uint8_t>(le ? code >> 8 : code));
  }
}

// ---- RAM view ----------------------------------------------------------------

bool in_ram(uint32_t a) { return (a & 0x1F800000u) == 0; }
uint32_t ram_offset(uint32_t a) { return (a & g_psx_ram_mask) & 0x1FFFFFFFu; }
uint8_t ram_byte(uint32_t a) { return g_psx_ram[ram_offset(a)]; }

// Writes bytes one by one and has the code tracking take them as the game
// image's own, so a rewritten label is not mistaken for changed code.
void bless(uint32_t a, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t off = ram_offset(a + static_cast<uint32_t>(i));
    dirty_ram_text_bless(off, &g_psx_ram[off], 1);
  }
}

void write_blessed(uint32_t a, const uint8_t *bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) g_psx_ram[ram_offset(a + static_cast<uint32_t>(i))] = bytes[i];
  bless(a, n);
}

void write_unblessed(uint32_t a, const uint8_t *bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) g_psx_ram[ram_offset(a + static_cast<uint32_t>(i))] = bytes[i];
}

bool ram_equals(uint32_t a, const std::vector<uint8_t> &bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!in_ram(a + static_cast<uint32_t>(i)) || ram_byte(a + static_cast<uint32_t>(i)) != bytes[i]) return false;
  return true;
}

bool is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// ---- Record reading ----------------------------------------------------------

bool sj_first_byte_textish(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0x81 && b <= 0x9F) || (b >= 0xA1 && b <= 0xFC); }

bool sj_read_record(uint32_t a, uint8_t *buf, size_t &len, int &term) {
  if (!in_ram(a) || !sj_first_byte_textish(ram_byte(a))) return false;
  size_t n = 0;
  unsigned dbl = 0, visible = 0;
  for (uint32_t i = 0;; ++i) {
    if (i > kRecordMax - 1) return false;
    const uint32_t at = a + i;
    if (!in_ram(at) || ram_byte(at) == 0x00) {
      term = kTermNul;
      break;
    }
    const uint8_t b = ram_byte(at);
    const bool next_in = in_ram(at + 1);
    if (b == 0xFF && next_in && ram_byte(at + 1) == 0xFF) {
      term = kTermFFFF;
      break;
    }
    if (is_lead(b) && next_in && is_trail(ram_byte(at + 1))) {
      if (n + 2 > kRecordMax) return false;
      buf[n++] = b;
      buf[n++] = ram_byte(at + 1);
      ++i, ++dbl, ++visible;
      continue;
    }
    if (n == kRecordMax) return false;
    buf[n++] = b;
    if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) ++visible;
  }
  len = n;
  return dbl >= 2 || visible >= 3;
}

bool sj_capture_worthy(const uint8_t *b, size_t len) {
  if (len <= 3) return false;
  unsigned dbl = 0, jp = 0, kana = 0;
  size_t jp_bytes = 0;
  for (size_t i = 0; i + 1 < len;) {
    if (is_lead(b[i]) && is_trail(b[i + 1])) {
      const uint8_t lead = b[i], trail = b[i + 1];
      ++dbl;
      if ((lead >= 0x88 && lead <= 0x9F) || (lead >= 0x81 && lead <= 0x83) || (lead >= 0xE0 && lead <= 0xEA))
        ++jp, jp_bytes += 2;
      if (lead == 0x83 || (lead == 0x82 && trail > 0x4E)) ++kana;
      i += 2;
    } else {
      ++i;
    }
  }
  return kana >= 2 && dbl >= 1 && jp * 5 >= dbl * 4 && jp_bytes * 2 >= len;
}

// ---- In-place passes (g_mtx held) ------------------------------------------------

// A label's text mapped character by character, low byte first, then padded
// with full-width spaces to the even part of the width.
std::vector<uint8_t> build_label(const std::string &text, uint32_t width) {
  const size_t limit = width & ~1u;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size() && out.size() + 2 <= limit;) push_low_first(out, sjis_code_for(next_code_point(text, i)));
  while (out.size() + 2 <= limit) push_low_first(out, kFullWidthSpace);
  return out;
}

void glyph_label_pass() {
  int pending = 0;
  for (GlyphLabel &l : g_glyph_labels) {
    if (l.patched || l.text.empty() || l.width == 0) continue;
    ++pending;
    if (!in_ram(l.addr) || !in_ram(l.addr + l.width - 1)) continue;
    if (l.width < l.source.size() || !ram_equals(l.addr, l.source)) continue;
    const std::vector<uint8_t> out = build_label(l.text, l.width);
    if (out.empty() || out.size() > l.width) continue;
    write_blessed(l.addr, out.data(), out.size());
    l.patched = 1;
    --pending;
  }
  g_glyph_pending = pending;
}

std::vector<uint8_t> encode_message(const std::string &text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size();) {
    const uint32_t cp = next_code_point(text, i);
    if (cp == 0x0A) push_low_first(out, 0xFFFE);
    else if (cp == 0x0C) push_low_first(out, 0xFC30);
    else if (cp == 0x0D) push_low_first(out, 0xFC10);
    else push_low_first(out, sjis_code_for(cp));
  }
  return out;
}

void msg_inplace_pass() {
  int pending = 0;
  for (MsgInplace &m : g_msg_inplace) {
    if (m.done || m.text.empty() || m.source.empty()) continue;
    ++pending;
    const uint32_t len = static_cast<uint32_t>(m.source.size());
    if (!in_ram(m.addr) || !in_ram(m.addr + len - 1) || !ram_equals(m.addr, m.source)) continue;
    std::vector<uint8_t> out = encode_message(m.text);
    while (out.size() > len) out.resize(out.size() - 2);
    --pending;
    m.done = 1;
    if (out.empty()) continue;
    if (m.term != kTermNone)
      while (out.size() + 2 <= len) push_low_first(out, kFullWidthSpace);
    QV_ASSERT(out.size() <= len);  // the text stays inside the source it replaces, checked in RAM above
    write_unblessed(m.addr, out.data(), out.size());
    const uint32_t end = m.addr + static_cast<uint32_t>(out.size());
    const uint8_t ffff[2] = {0xFF, 0xFF}, nul = 0x00;
    if (m.term == kTermFFFF) write_unblessed(end, ffff, 2);
    else if (m.term == kTermNul) write_unblessed(end, &nul, 1);
    // The text and the two bytes a terminator may take, for every kind, so
    // the code tracking's baseline covers the same extent whichever
    // terminator the table names.
    bless(m.addr, out.size() + 2);
  }
  g_msg_inplace_pending = pending;
}

void separator_pass() {
  int pending = 0;
  for (MsgSep &s : g_msg_seps) {
    if (s.done) continue;
    if (in_ram(s.addr) && in_ram(s.addr + 1) && ram_byte(s.addr) == 0x40 && ram_byte(s.addr + 1) == 0x81) {
      const uint8_t ffff[2] = {0xFF, 0xFF};
      write_blessed(s.addr, ffff, 2);
      s.done = 1;
    } else {
      ++pending;
    }
  }
  g_msg_sep_pending = pending;
}

// ---- Register step -----------------------------------------------------------------

bool inside_recent_copy(uint32_t a) {
  for (uint32_t s : g_scratch_ring)
    if (s && a >= s && a - s < kScratchSpan) return true;
  return false;
}

// A record starts at a when the byte before it is outside RAM, a 0x00, or
// the second 0xFF of a terminator.
bool starts_record(uint32_t a) {
  const uint32_t before = a - 1;
  if (!in_ram(before)) return true;
  if (ram_byte(before) == 0x00) return true;
  return in_ram(a - 2) && ram_byte(before) == 0xFF && ram_byte(a - 2) == 0xFF;
}

void capture(const uint8_t *rec, size_t len, int term, uint64_t h, uint32_t a, uint32_t pc, uint32_t ra) {
  std::lock_guard<std::mutex> lock(g_mtx);
  if (auto it = g_inv.find(h); it != g_inv.end()) {
    ++it->second.count;
    it->second.addr = a, it->second.pc = pc, it->second.ra = ra;
    return;
  }
  if (g_inv.size() >= kCaptureLimit) return;
  CapturedText c;
  c.stored = static_cast<uint8_t>(len < kCaptureBytes ? len : kCaptureBytes);
  std::memcpy(c.bytes, rec, c.stored);
  c.length = static_cast<uint16_t>(len);
  c.addr = a, c.pc = pc, c.ra = ra, c.count = 1, c.term = term;
  c.translated = g_table.count(h) ? 1 : 0;
  g_inv.emplace(h, c);
}

// Control bytes in a NUL-ended record usually mean it is not text at all,
// so such a record is left alone unless the player allows it.
bool has_control_bytes(const uint8_t *rec, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    if (i + 1 < len && is_lead(rec[i]) && is_trail(rec[i + 1])) {
      ++i;
      continue;
    }
    if (rec[i] <= 0x1F && rec[i] != 0x0A && rec[i] != 0x10) return true;
  }
  return false;
}

// The copy for a register: the transcoded text with form feed and carriage
// return widened to the game's two-byte codes and line feed kept only where
// the record ends in 0xFF 0xFF. Returns its length, or 0 when it is empty or
// would not fit.
size_t register_copy(std::string_view text, int k, uint8_t (&out)[kRecordMax + 2]) {
  size_t n = 0;
  bool overflow = false;
  auto put = [&](uint8_t b) {
    if (n < sizeof out) out[n++] = b;
    else overflow = true;
  };
  sj_transcode(text, [&](uint8_t b) {
    if (b == 0x0C) put(0x30), put(0xFC);
    else if (b == 0x0D) put(0x10), put(0xFC);
    else if (b == 0x0A) {
      if (k == kTermFFFF) put(0xFE), put(0xFF);
    } else put(b);
  });
  return overflow || n > kRecordMax ? 0 : n;
}

void replace(CPUState *cpu, int reg, const uint8_t *rec, size_t len, int record_term, uint64_t h) {
  uint8_t u[kRecordMax + 2];
  size_t n = 0;
  int k = kTermNul;
  {
    std::lock_guard<std::mutex> lock(g_mtx);
    const auto it = g_table.find(h);
    if (it == g_table.end()) return;
    if (record_term != kTermFFFF && !allow_nul_controls() && has_control_bytes(rec, len)) return;
    k = it->second.term == kTermNul ? record_term : it->second.term;
    n = register_copy(it->second.text, k, u);
  }
  const uint32_t sp = cpu->gpr[29];
  const uint32_t z = (sp - kScratchBelowSp) & ~7u;
  if (n == 0 || sp < kLowestStack || !in_ram(sp - kScratchBelowSp) || !in_ram(z + static_cast<uint32_t>(n) + 2)) return;
  for (size_t i = 0; i < n; ++i) g_psx_ram[ram_offset(z + static_cast<uint32_t>(i))] = u[i];
  const uint32_t y = z + static_cast<uint32_t>(n);
  if (k == kTermFFFF) g_psx_ram[ram_offset(y)] = 0xFF, g_psx_ram[ram_offset(y + 1)] = 0xFF;
  else g_psx_ram[ram_offset(y)] = 0x00;
  g_scratch_ring[g_scratch_pos.fetch_add(1) % 32] = z;
  cpu->gpr[reg] = z;
  g_hits.fetch_add(1);
}

void register_step(CPUState *cpu, int reg, uint32_t pc) {
  const uint32_t a = cpu->gpr[reg];
  if (!in_ram(a) || !sj_first_byte_textish(ram_byte(a)) || inside_recent_copy(a)) return;
  uint8_t rec[kRecordMax];
  size_t len = 0;
  int term = kTermNul;
  if (!sj_read_record(a, rec, len, term)) return;
  const uint64_t h = translation_hash(rec, len);
  if (g_capture_on.load(std::memory_order_relaxed) && starts_record(a) && sj_capture_worthy(rec, len))
    capture(rec, len, term, h, a, pc, cpu->gpr[31]);
  if (g_apply_armed.load(std::memory_order_relaxed)) replace(cpu, reg, rec, len, term, h);
}

}  // namespace

uint32_t next_code_point(std::string_view text, size_t &i) {
  const uint8_t b = static_cast<uint8_t>(text[i]);
  const size_t left = text.size() - i;
  auto cont = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(text[i + k]) & 0x3F); };
  uint32_t cp = kBadCodePoint;
  size_t used = 1;
  if (b < 0x80) cp = b;
  else if ((b & 0xE0) == 0xC0 && left >= 2) cp = (b & 0x1Fu) << 6 | cont(1), used = 2;
  else if ((b & 0xF0) == 0xE0 && left >= 3) cp = (b & 0x0Fu) << 12 | cont(1) << 6 | cont(2), used = 3;
  i += used;
  return cp;
}

uint16_t sjis_code_for(uint32_t cp) {
  if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;
  if (cp >= 'A' && cp <= 'Z') return static_cast<uint16_t>(0x8260 + (cp - 'A'));
  if (cp >= 'a' && cp <= 'z') return static_cast<uint16_t>(0x8281 + (cp - 'a'));
  if (cp >= '0' && cp <= '9') return static_cast<uint16_t>(0x824F + (cp - '0'));
  for (const Punct &p : kPunctuation)
    if (p.ascii == cp) return p.code;
  return kFullWidthSpace;
}

}  // namespace QuorvalenV4::xlate

using namespace QuorvalenV4::xlate;

extern "C" void text_xlate_on_dispatch(CPUState *cpu, uint32_t pc) {
  const bool capture_on = g_capture_on.load(std::memory_order_relaxed);
  const bool apply_on = g_apply_armed.load(std::memory_order_relaxed);
  if ((!capture_on && !apply_on) || !g_psx_ram) return;
  const uint64_t n = g_calls.fetch_add(1);
  if (apply_on && n % kPassEvery == 0) {
    // Pending counts are only read under the lock, like everything they count.
    std::lock_guard<std::mutex> lock(g_mtx);
    if (g_glyph_pending > 0) glyph_label_pass();
    if (g_msg_inplace_pending > 0) msg_inplace_pass();
    if (g_msg_sep_pending > 0) separator_pass();
  }
  for (int reg = 4; reg <= 7; ++reg) register_step(cpu, reg, pc);
}
