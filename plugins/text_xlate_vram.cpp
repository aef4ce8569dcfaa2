// plugins/text_xlate_vram.cpp — VRAM glyph patches and the translator's
// diagnostics.
//
// Some lettering is glyph art the game uploads into VRAM. Right after an
// upload, each patch that lies wholly inside the uploaded rectangle and
// still shows its recorded source pixels is overwritten with its
// replacement. The diagnostics answer the debug server's translation
// command as JSON: statistics, reload, forced patches, glyph labels and the
// captured text translators turn into new entries.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "diag/text/diag_text.h"
#include "gpu/gpu_backend.h"
#include "plugins/text_xlate.h"
#include "plugins/text_xlate_internal.h"

namespace QuorvalenV4::xlate {

namespace {

bool source_matches(const VramPatch &p) {
  for (int row = 0; row < p.h; ++row)
    for (int col = 0; col < p.w; ++col)
      if (gr_vram_read(p.x + col, p.y + row) != p.source[static_cast<size_t>(row * p.w + col)]) return false;
  return true;
}

// The command's text, piece by piece: a piece that would not fit (with its
// terminating NUL) is left out whole, so the text stays well formed as far
// as it goes.
class JsonOut {
 public:
  JsonOut(char *buf, int cap) : buf_(buf), cap_(static_cast<size_t>(cap)) { buf_[0] = '\0'; }
  [[gnu::format(printf, 2, 3)]] void put(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf_ + len_, cap_ - len_, fmt, ap);
    va_end(ap);
    if (n >= 0 && static_cast<size_t>(n) < cap_ - len_) len_ += static_cast<size_t>(n);
    else buf_[len_] = '\0';
  }
  // A new list element may start only while the text is shorter than the
  // capacity less the element's room.
  bool room_for(size_t element) const { return len_ + element < cap_; }
  size_t size() const { return len_; }

 private:
  char *buf_;
  size_t cap_;
  size_t len_ = 0;
};

const char *flag(bool b) { return b ? "true" : "false"; }

void stats(JsonOut &o) {
  size_t glyph_patched = 0, msg_patched = 0;
  uint64_t vram_applied = 0;
  for (const GlyphLabel &l : g_glyph_labels) glyph_patched += l.patched;
  for (const MsgInplace &m : g_msg_inplace) msg_patched += m.done;
  for (const VramPatch &p : g_vram_patches) vram_applied += p.applied;
  // The language is the player's text (settings or environment): escaped,
  // so a quote cannot break the reply, and cut to a fixed room, so the
  // object always fits the reply whatever was set.
  char lang[96];
  qv::diag::escape_json(lang, sizeof lang, g_lang.c_str(), sizeof lang - 1, qv::diag::Controls::Drop);
  o.put("{\"lang\":\"%s\",\"apply\":%s,\"capture\":%s,\"table_entries\":%zu,\"distinct_captured\":%zu,"
        "\"calls\":%" PRIu64 ",\"hits\":%" PRIu64 ",\"glyph_labels\":%zu,\"glyph_patched\":%zu,\"glyph_pending\":%d,"
        "\"vram_patches\":%zu,\"vram_applied\":%" PRIu64 ",\"msg_inplace\":%zu,\"msg_inplace_patched\":%zu,"
        "\"msg_inplace_pending\":%d}",
        lang, flag(g_apply_armed.load()), flag(g_capture_on.load()), g_table.size(), g_inv.size(), g_calls.load(),
        g_hits.load(), g_glyph_labels.size(), glyph_patched, g_glyph_pending, g_vram_patches.size(), vram_applied,
        g_msg_inplace.size(), msg_patched, g_msg_inplace_pending);
}

void vpatch(JsonOut &o) {
  const int now = g_apply_armed.load() ? vram_patches_apply_locked(0, 0, 0, 0, true) : 0;
  o.put("{\"applied_now\":%d,\"patches\":[", now);
  bool first = true;
  for (const VramPatch &p : g_vram_patches) {
    if (!o.room_for(159)) break;
    o.put("%s{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"applied\":%" PRIu64 "}", first ? "" : ",", p.x, p.y, p.w, p.h,
          p.applied);
    first = false;
  }
  o.put("]}");
}

// The label's text is escaped, so a quote or backslash in a translation
// cannot break the reply, and cut to 159 bytes, so the element with its
// other fields stays inside the 255 bytes of room each element is given.
void glyph(JsonOut &o) {
  o.put("[");
  bool first = true;
  for (const GlyphLabel &l : g_glyph_labels) {
    if (!o.room_for(255)) break;
    char text[160];
    qv::diag::escape_json(text, sizeof text, l.text.c_str(), sizeof text - 1, qv::diag::Controls::Blank);
    o.put("%s{\"addr\":\"%08x\",\"width\":%u,\"patched\":%s,\"en\":\"%s\"}", first ? "" : ",", l.addr, l.width,
          flag(l.patched), text);
    first = false;
  }
  o.put("]");
}

void captured(JsonOut &o, bool todo_only) {
  o.put("[");
  bool first = true;
  for (const auto &[hash, c] : g_inv) {
    if (todo_only && c.translated) continue;
    if (!o.room_for(511)) break;
    o.put("%s{\"hash\":\"%016" PRIx64 "\",\"addr\":\"%08x\",\"pc\":\"%08x\",\"ra\":\"%08x\",\"len\":%u,\"count\":%" PRIu64
          ",\"term\":\"%s\",\"xl\":%s,\"hex\":\"",
          first ? "" : ",", hash, c.addr, c.pc, c.ra, static_cast<unsigned>(c.length), c.count,
          c.term == kTermFFFF ? "ffff" : "nul", flag(c.translated));
    for (unsigned i = 0; i < c.stored && o.room_for(4); ++i) o.put("%02x", c.bytes[i]);
    o.put("\"}");
    first = false;
  }
  o.put("]");
}

}  // namespace

int vram_patches_apply_locked(int x, int y, int w, int h, bool all) {
  int count = 0;
  for (VramPatch &p : g_vram_patches) {
    if (!all && !(p.x >= x && p.y >= y && p.x + p.w <= x + w && p.y + p.h <= y + h)) continue;
    if (!source_matches(p)) continue;  // already patched, or the upload held other art
    for (int row = 0; row < p.h; ++row)
      for (int col = 0; col < p.w; ++col)
        gr_vram_write(p.x + col, p.y + row, p.replacement[static_cast<size_t>(row * p.w + col)]);
    ++p.applied;
    ++count;
  }
  return count;
}

}  // namespace QuorvalenV4::xlate

using namespace QuorvalenV4::xlate;

extern "C" void text_xlate_vram_upload(int x, int y, int width, int height) {
  if (g_vram_patch_n <= 0 || !g_apply_armed.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(g_mtx);
  vram_patches_apply_locked(x, y, width, height, false);
}

extern "C" int text_xlate_debug_json(const char *sub, char *out, int capacity) {
  if (!out || capacity <= 0) return 0;
  const std::string_view command = sub ? sub : "stats";
  std::lock_guard<std::mutex> lock(g_mtx);
  JsonOut o(out, capacity);
  if (command == "reload") {
    load_tables_locked();
    o.put("{\"reloaded\":true,\"entries\":%zu}", g_table.size());
  } else if (command == "stats") {
    stats(o);
  } else if (command == "vpatch") {
    vpatch(o);
  } else if (command == "glyph") {
    glyph(o);
  } else {
    captured(o, command == "todo");
  }
  return static_cast<int>(o.size());
}
