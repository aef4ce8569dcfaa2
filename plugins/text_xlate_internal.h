// plugins/text_xlate_internal.h — the translator's tables, shared by its
// three files: the loader (text_xlate_tables.cpp), the dispatch hook that
// rewrites guest text (text_xlate.cpp) and the VRAM patches with the
// diagnostics (text_xlate_vram.cpp).
//
// Ownership: every container and pending counter below is guarded by g_mtx,
// taken on the emulation thread, on the main thread before guest execution
// and on the debug-server thread. g_capture_on and g_apply_armed are single
// bytes the dispatch hook reads without the lock; only the loader writes
// g_apply_armed. The call counters are atomic. Everything lives for the
// process; each load empties the tables and starts again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace QuorvalenV4::xlate {

// How a text record ends in guest RAM. In table entries kTermNul means "the
// same kind as the record found in RAM".
enum Term : int { kTermNone = 0, kTermNul = 1, kTermFFFF = 2 };

struct TranslationEntry {
  std::string text;  // UTF-8
  int term = kTermNul;
};

struct GlyphLabel {
  uint32_t addr = 0;
  uint32_t width = 0;           // bytes available at addr
  std::vector<uint8_t> source;  // bytes expected before the rewrite
  std::string text;
  uint8_t patched = 0;
};

struct VramPatch {
  int32_t x = 0, y = 0, w = 0, h = 0;  // VRAM pixels
  std::vector<uint16_t> source;         // w*h, row-major
  std::vector<uint16_t> replacement;    // w*h
  uint64_t applied = 0;
};

struct MsgInplace {
  uint32_t addr = 0;
  std::vector<uint8_t> source;
  std::string text;
  int32_t term = kTermNul;
  uint8_t done = 0;
};

struct MsgSep {
  uint32_t addr = 0;  // a two-byte full-width space that becomes 0xFF 0xFF
  uint8_t done = 0;
};

constexpr size_t kCaptureBytes = 96;
constexpr size_t kCaptureLimit = 60000;

struct CapturedText {
  uint8_t bytes[kCaptureBytes] = {};
  uint8_t stored = 0;   // bytes held (the record length capped at 96)
  uint16_t length = 0;  // the whole record
  uint32_t addr = 0, pc = 0, ra = 0;  // where it was last seen
  uint64_t count = 0;                 // sightings
  int32_t term = kTermNul;
  uint8_t translated = 0;  // g_table holds its hash
};

extern std::string g_lang;
extern std::string g_dir;
extern std::atomic<uint8_t> g_capture_on;
extern std::atomic<uint8_t> g_apply_armed;
extern std::unordered_map<uint64_t, TranslationEntry> g_table;
extern std::vector<GlyphLabel> g_glyph_labels;
extern std::vector<VramPatch> g_vram_patches;
extern std::vector<MsgInplace> g_msg_inplace;
extern std::vector<MsgSep> g_msg_seps;
extern int g_glyph_pending, g_msg_inplace_pending, g_msg_sep_pending;
// Read without the lock after every upload, so it is atomic; written by the
// loader only.
extern std::atomic<int> g_vram_patch_n;
extern std::unordered_map<uint64_t, CapturedText> g_inv;
extern std::mutex g_mtx;

extern std::atomic<uint64_t> g_calls, g_hits;

// FNV-1a over the bytes from a fixed start value; diagnostics print it as
// 16 lowercase hex digits, so the start value may never change.
constexpr uint64_t kTranslationHashStart = 0x14650FB0739D0383ull;
inline uint64_t translation_hash(const uint8_t *bytes, size_t n) {
  uint64_t h = kTranslationHashStart;
  for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

// Digit pairs to bytes, high digit first; a trailing odd digit is ignored
// unchecked and any other character empties the whole value.
std::vector<uint8_t> hex_to_bytes(std::string_view hex);
// The same bytes joined in pairs, first byte low; an odd count gives none.
std::vector<uint16_t> hex_to_halfwords(std::string_view hex);

// Reloads every table from g_dir for g_lang; the caller holds g_mtx.
void load_tables_locked();

// Writes the patches lying wholly inside the rectangle (every patch when all
// is set) whose source pixels are still in VRAM; returns how many. The
// caller holds g_mtx.
int vram_patches_apply_locked(int x, int y, int w, int h, bool all);

// The 16-bit Shift-JIS code for one Unicode code point (full-width forms
// folded to ASCII; anything without a mapping is the full-width space).
uint16_t sjis_code_for(uint32_t code_point);
// Decodes one UTF-8 character at text[i], advancing i; a byte that starts
// no character decodes as 0xFFFFFFFF and consumes itself.
uint32_t next_code_point(std::string_view text, size_t &i);

}  // namespace QuorvalenV4::xlate
