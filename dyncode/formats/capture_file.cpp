// dyncode/formats/capture_file.cpp — writing and reading "overlay_captures.json".
#include "dyncode/formats/capture_file.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace qv::dyncode {

namespace {

// Turns a RAM snapshot and its execution bitmaps into capture text, and parses such text back into
// windows. For writing, capture_executed_pages must first fill the page bitmap; capture_json then
// cuts it into runs, and write_window emits each run with its bytes and address lists. For
// reading, Reader builds a tree of Value nodes, and read_capture_json checks each window's fields
// before storing it. The two directions share constants but no mutable state.
constexpr uint32_t kPage = 4096;
constexpr char kSchema[] = "quorvalen overlay capture v3";
constexpr size_t kMaxText = 64u << 20;
constexpr int kMaxDepth = 16;
constexpr size_t kMaxItems = 1u << 22;

// Tests one word's bit, with plane_base counted in bitmap words. Unit 70 is bit 6 of word
// plane_base + 2. A position past the end reads as clear, so a short or empty bitmap means no
// evidence rather than a bad access.
bool bit(const std::vector<uint32_t> &v, size_t plane_base, uint32_t unit) {
  const size_t w = plane_base + (unit >> 5);
  return w < v.size() && ((v[w] >> (unit & 31)) & 1u);
}

void hex_list(std::string &o, const std::vector<uint32_t> &list) {
  char b[16];
  for (size_t i = 0; i < list.size(); ++i) {
    std::snprintf(b, sizeof b, "%s\"0x%08X\"", i ? ", " : "", list[i]);
    o += b;
  }
}

// Here start and size are byte offsets into RAM, on page boundaries as capture_json passes them.
// The flag first is shared by all windows of the file and decides whether a separating comma is
// due.
void write_window(std::string &o, const CaptureImage &img, uint32_t start, uint32_t size, bool &first) {
  const uint32_t ram_size = static_cast<uint32_t>(img.ram.size());
  // The segment bitmap holds three planes back to back, each as long as the dispatch bitmap: kuseg
  // at 0, kseg0 at plane, kseg1 at 2 * plane. Its layout therefore depends on the size of
  // img.dispatch.
  const size_t plane = img.dispatch.size();
  std::vector<uint32_t> executed, dispatch, kuseg, kseg0, kseg1;
  for (uint32_t a = start; a < start + size; a += 4) {
    const uint32_t unit = a >> 2;
    if (bit(img.executed, 0, unit)) executed.push_back(a | 0x80000000u);
    // Segment bits count only for words that were dispatched. Offset 0x10000 is unit 0x4000 and is
    // listed as 0x80010000 in dispatch, then as 0x00010000, 0x80010000 or 0xA0010000 for each
    // segment whose bit is set.
    if (!bit(img.dispatch, 0, unit)) continue;
    dispatch.push_back(a | 0x80000000u);
    if (bit(img.segments, 0, unit)) kuseg.push_back(a);
    if (bit(img.segments, plane, unit)) kseg0.push_back(a | 0x80000000u);
    if (bit(img.segments, 2 * plane, unit)) kseg1.push_back(a | 0xA0000000u);
  }
  // Returning before first is touched keeps a skipped window from leaving a stray comma.
  if (executed.empty() && dispatch.empty()) return;
  // The guard word is added only if it lies inside RAM: with 2 MiB, a window ending at 0x200000
  // gets none. The written size includes it, so a reader must subtract guard_bytes to get the
  // window's own length.
  const uint32_t guard = uint64_t(start) + size + 4 <= ram_size ? 4u : 0u;
  char b[96];
  o += first ? "" : ",\n";
  first = false;
  o += "  {\n";
  o += "    \"schema\": \"quorvalen overlay capture v3\",\n";
  std::snprintf(b, sizeof b, "    \"load_addr\": \"0x%08X\",\n", (start & 0x7FFFFFu) | 0x80000000u);
  o += b;
  std::snprintf(b, sizeof b, "    \"size\": %u,\n", size + guard);
  o += b;
  std::snprintf(b, sizeof b, "    \"guard_bytes\": %u,\n", guard);
  o += b;
  o += "    \"bytes_b64\": \"" + base64_encode(img.ram.data() + start, size + guard) + "\",\n";
  o += "    \"executed_pcs\": [";
  hex_list(o, executed);
  o += "],\n    \"dispatch_entry_pcs\": [";
  hex_list(o, dispatch);
  o += "],\n    \"dispatch_entry_segments\": {";
  const std::vector<uint32_t> *planes[3] = {&kuseg, &kseg0, &kseg1};
  const char *names[3] = {"kuseg", "kseg0", "kseg1"};
  for (int i = 0; i < 3; ++i) {
    std::snprintf(b, sizeof b, "%s\"%s\": [", i ? ", " : "", names[i]);
    o += b;
    hex_list(o, *planes[i]);
    o += "]";
  }
  o += "},\n    \"function_entry_pcs\": [],\n    \"seeds\": [";
  hex_list(o, dispatch);
  o += "]\n  }";
}

// ---- A small JSON reader ---------------------------------------------------------

struct Value {
  // A node of the parsed tree; kind tells which of the other fields holds data. For Bool and Null
  // the kind is all that is kept, not whether the word was true or false.
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  // An object's members: names[i] names values[i] (a pair with the
  // incomplete Value is not allowed).
  std::vector<std::string> names;
  std::vector<Value> values;
  // A linear search in which the first of two equal names wins. A node that is not an object has
  // no names and yields null, which the checking helpers below accept as a failed field.
  const Value *get(const char *name) const {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return &values[i];
    return nullptr;
  }
};

// A recursive-descent parser for one text. It keeps a reference to the text, which must outlive
// it, and i_ only moves forward, so an instance serves a single parse.
class Reader {
 public:
  explicit Reader(const std::string &t) : t_(t) {}
  bool parse(Value &v, std::string &why) {
    if (!value(v, 0)) {
      why = why_.empty() ? "it is not JSON" : why_;
      return false;
    }
    blanks();
    if (i_ != t_.size()) {
      why = "text follows the JSON value";
      return false;
    }
    return true;
  }

 private:
  const std::string &t_;
  size_t i_ = 0, items_ = 0;
  std::string why_;

  void blanks() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
  }
  // Keeps the first reason given, which is the one nearest the problem, and returns false so that
  // callers can fail in one statement.
  bool fail(const char *why) {
    if (why_.empty()) why_ = why;
    return false;
  }
  bool literal(const char *word) {
    const size_t n = std::strlen(word);
    if (t_.compare(i_, n, word) != 0) return fail("it is not JSON");
    i_ += n;
    return true;
  }
  // Expects i_ on the opening quote and leaves it just past the closing one. Bytes from 0x80 up
  // are copied unchanged.
  bool string(std::string &out) {
    ++i_;  // the opening quote
    while (i_ < t_.size()) {
      const char c = t_[i_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return fail("a string holds a control character");
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last character leaves the loop and is reported as an unclosed string.
      if (i_ >= t_.size()) break;
      const char e = t_[i_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (i_ + 4 > t_.size()) return fail("a string escape is cut off");
          unsigned v = 0;
          for (int k = 0; k < 4; ++k) {
            const char h = t_[i_++];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f') v |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= unsigned(h - 'A' + 10);
            else return fail("a string escape is not hexadecimal");
          }
          if (v < 0x80) out += static_cast<char>(v);
          else out += '?';  // nothing of this schema needs more
          break;
        }
        default: return fail("a string has an unknown escape");
      }
    }
    return fail("a string is not closed");
  }
  bool value(Value &v, int depth) {
    // Bounds the recursion and so the stack. A capture file needs depth 4 at most: list, window,
    // segments object, address list, address.
    if (depth > kMaxDepth) return fail("the JSON nests too deeply");
    // The count runs over the whole text, not per list, and limits the memory the tree can take.
    // Member names are not counted.
    if (++items_ > kMaxItems) return fail("the JSON holds too many values");
    blanks();
    if (i_ >= t_.size()) return fail("the JSON ends early");
    const char c = t_[i_];
    if (c == '"') {
      v.kind = Value::String;
      return string(v.text);
    }
    if (c == '[' || c == '{') {
      const bool object = c == '{';
      v.kind = object ? Value::Object : Value::Array;
      ++i_;
      blanks();
      // An empty list or object is accepted only here. After a comma the loop requires another
      // element, so "[1,]" fails.
      if (i_ < t_.size() && t_[i_] == (object ? '}' : ']')) {
        ++i_;
        return true;
      }
      for (;;) {
        if (object) {
          blanks();
          if (i_ >= t_.size() || t_[i_] != '"') return fail("an object member has no name");
          std::string name;
          if (!string(name)) return false;
          blanks();
          if (i_ >= t_.size() || t_[i_] != ':') return fail("an object member has no value");
          ++i_;
          v.names.push_back(std::move(name));
          // The element is created first and parsed in place. The reference stays valid because
          // deeper calls grow only the child's own vectors.
          v.values.emplace_back();
          if (!value(v.values.back(), depth + 1)) return false;
        } else {
          v.items.emplace_back();
          if (!value(v.items.back(), depth + 1)) return false;
        }
        blanks();
        if (i_ >= t_.size()) return fail("the JSON ends early");
        if (t_[i_] == ',') {
          ++i_;
          continue;
        }
        if (t_[i_] == (object ? '}' : ']')) {
          ++i_;
          return true;
        }
        return fail("a list is not separated by commas");
      }
    }
    if (c == 't') { v.kind = Value::Bool; return literal("true"); }
    if (c == 'f') { v.kind = Value::Bool; return literal("false"); }
    if (c == 'n') return literal("null");
    if (c == '-' || (c >= '0' && c <= '9')) {
      const size_t s = i_;
      while (i_ < t_.size() && std::strchr("+-.eE0123456789", t_[i_])) ++i_;
      v.kind = Value::Number;
      char buf[64];
      const size_t n = i_ - s < sizeof buf - 1 ? i_ - s : sizeof buf - 1;
      std::memcpy(buf, t_.data() + s, n);
      buf[n] = '\0';
      char *end = nullptr;
      v.number = std::strtod(buf, &end);
      // The scan above takes any mix of number characters, so strtod must consume them all; "1-2"
      // stops after the 1 and is refused.
      if (end != buf + n) return fail("a number is malformed");
      return true;
    }
    return fail("it is not JSON");
  }
};

// Accepts exactly "0x" and eight digits in either case, and sets out only on success. A null v,
// meaning a missing member, fails.
bool hex_address(const Value *v, uint32_t &out) {
  if (!v || v->kind != Value::String || v->text.size() != 10 || v->text.compare(0, 2, "0x") != 0) return false;
  uint32_t a = 0;
  for (size_t i = 2; i < 10; ++i) {
    const char h = v->text[i];
    a <<= 4;
    if (h >= '0' && h <= '9') a |= uint32_t(h - '0');
    else if (h >= 'A' && h <= 'F') a |= uint32_t(h - 'A' + 10);
    else if (h >= 'a' && h <= 'f') a |= uint32_t(h - 'a' + 10);
    else return false;
  }
  out = a;
  return true;
}

// An empty list is valid. On failure out may hold the addresses read so far, so the caller must
// drop it.
bool address_list(const Value *v, std::vector<uint32_t> &out) {
  if (!v || v->kind != Value::Array) return false;
  for (const Value &item : v->items) {
    uint32_t a = 0;
    if (!hex_address(&item, a)) return false;
    out.push_back(a);
  }
  return true;
}

bool small_number(const Value *v, uint32_t max, uint32_t &out) {
  // The range tests come before the cast, since converting a double that does not fit in uint32_t
  // is undefined. The last comparison refuses fractions: 1.5 becomes 1 and differs.
  if (!v || v->kind != Value::Number || v->number < 0 || v->number > max || v->number != uint32_t(v->number))
    return false;
  out = static_cast<uint32_t>(v->number);
  return true;
}

}  // namespace

// Rebuilds img.pages from img.executed, which must be filled first. The neighbours option widens
// the range that is examined; an added page is still marked only if it holds an executed word.
void capture_executed_pages(CaptureImage &img, uint32_t a, uint32_t b, bool neighbours) {
  const uint32_t ram_size = static_cast<uint32_t>(img.ram.size());
  const size_t words = ((ram_size / kPage) + 31) / 32;
  img.pages.assign(words, 0);
  if (b > ram_size) b = ram_size;
  if (a >= b) return;
  // Using b - 1 keeps an end on a page boundary from pulling in the next page: 0x10000 to 0x12000
  // gives pages 16 and 17, or 15 to 18 with neighbours. The tests below stop the widening at page
  // 0 and at the end of RAM.
  uint32_t first = a / kPage, last = (b - 1) / kPage;
  if (neighbours) {
    if (a >= kPage) --first;
    if ((last + 1) * kPage < ram_size) ++last;
  }
  for (uint32_t p = first; p <= last; ++p) {
    for (uint32_t w = 0; w < 32; ++w) {  // 1,024 word bits: 32 bitmap words per page
      const size_t at = size_t(p) * 32 + w;
      if (at < img.executed.size() && img.executed[at]) {
        img.pages[p >> 5] |= 1u << (p & 31);
        break;
      }
    }
  }
}

std::string capture_json(const CaptureImage &img, uint32_t floor) {
  const uint32_t ram_pages = static_cast<uint32_t>(img.ram.size() / kPage);
  const uint32_t page_bits = static_cast<uint32_t>(img.pages.size() * 32);
  // The page bitmap is rounded up to whole 32-bit words, so it can name pages past the end of RAM;
  // the smaller count keeps both lookups in range. With no pages the result is an empty list.
  const uint32_t limit = page_bits < ram_pages ? page_bits : ram_pages;
  // The span borders are page numbers, and a run never crosses one. With floor 0x80000 they are 0,
  // 16, 128 and limit, so marked pages 14 to 17 become two windows, 14 to 15 and 16 to 17. A floor
  // beyond RAM leaves the last span empty.
  const uint32_t spans[4] = {0, 16, floor / kPage, limit};
  std::string o = "[\n";
  bool first = true;
  for (int s = 0; s < 3; ++s) {
    const uint32_t lo = spans[s] < limit ? spans[s] : limit;
    const uint32_t hi = spans[s + 1] < limit ? spans[s + 1] : limit;
    for (uint32_t p = lo; p < hi;) {
      if (!((img.pages[p >> 5] >> (p & 31)) & 1u)) {
        ++p;
        continue;
      }
      uint32_t e = p;
      while (e < hi && ((img.pages[e >> 5] >> (e & 31)) & 1u)) ++e;
      write_window(o, img, p * kPage, (e - p) * kPage, first);
      p = e;
    }
  }
  o += "\n]\n";
  return o;
}

std::string base64_encode(const uint8_t *d, size_t n) {
  static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string o;
  o.reserve((n + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < n because n - 2 would wrap for inputs shorter than two bytes.
  for (; i + 2 < n; i += 3) {
    const uint32_t v = (uint32_t(d[i]) << 16) | (uint32_t(d[i + 1]) << 8) | d[i + 2];
    o += k[v >> 18];
    o += k[(v >> 12) & 63];
    o += k[(v >> 6) & 63];
    o += k[v & 63];
  }
  // One or two bytes remain, and the missing ones count as zero. The single byte 0x41 gives v =
  // 0x410000 and the text "QQ==".
  if (i < n) {
    const uint32_t v = (uint32_t(d[i]) << 16) | (i + 1 < n ? uint32_t(d[i + 1]) << 8 : 0u);
    o += k[v >> 18];
    o += k[(v >> 12) & 63];
    o += i + 1 < n ? k[(v >> 6) & 63] : '=';
    o += '=';
  }
  return o;
}

// Strict decoding: blanks and line breaks are refused, and empty text gives empty output and true.
// On failure out may hold part of the bytes.
bool base64_decode(const std::string &t, std::vector<uint8_t> &out) {
  out.clear();
  if (t.size() % 4) return false;
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  out.reserve(t.size() / 4 * 3);
  for (size_t i = 0; i < t.size(); i += 4) {
    const bool last = i + 4 == t.size();
    // Padding is recognised only in the last group; an equals sign anywhere else has no value in
    // val and fails.
    const int pad = last ? (t[i + 3] == '=') + (t[i + 2] == '=') : 0;
    // One equals sign must be the final character, so "QQ=A" is refused.
    if (pad == 1 && t[i + 2] == '=') return false;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      // Padded places add zero bits, so v keeps its 24-bit layout and the pushes below drop one
      // byte per pad character.
      const int x = k >= 4 - pad ? 0 : val(t[i + k]);
      if (x < 0) return false;
      v = (v << 6) | uint32_t(x);
    }
    out.push_back(uint8_t(v >> 16));
    if (pad < 2) out.push_back(uint8_t(v >> 8));
    if (pad < 1) out.push_back(uint8_t(v));
  }
  return true;
}

// Stops at the first bad window. The windows before it are then still in out, so callers must go
// by the return value.
bool read_capture_json(const std::string &text, std::vector<CaptureWindow> &out, std::string &why) {
  out.clear();
  if (text.size() > kMaxText) {
    why = "the capture file is larger than 64 MiB";
    return false;
  }
  Value root;
  if (!Reader(text).parse(root, why)) return false;
  if (root.kind != Value::Array) {
    why = "the capture file is not a list of windows";
    return false;
  }
  for (size_t i = 0; i < root.items.size(); ++i) {
    const Value &w = root.items[i];
    CaptureWindow cw;
    const Value *schema = w.get("schema");
    const Value *segs = w.get("dispatch_entry_segments");
    uint32_t size = 0;
    // Numbers windows from 1 in the message and returns false, so each check can fail in one
    // statement.
    auto bad = [&](const char *what) {
      char b[96];
      std::snprintf(b, sizeof b, "window %zu: %s", i + 1, what);
      why = b;
      return false;
    };
    if (w.kind != Value::Object) return bad("is not an object");
    if (!schema || schema->kind != Value::String || schema->text != kSchema) return bad("has another schema");
    // The mask requires a word-aligned address in the first 8 MiB of KSEG0: 0x80010000 passes,
    // while 0xA0010000 and 0x80010002 do not.
    if (!hex_address(w.get("load_addr"), cw.load_addr) || (cw.load_addr & 0xFF800003u) != 0x80000000u)
      return bad("has no KSEG0 load address");
    // The largest size is 8 MiB plus the four guard bytes.
    if (!small_number(w.get("size"), 0x800004u, size) || !small_number(w.get("guard_bytes"), 4, cw.guard_bytes) ||
        (cw.guard_bytes != 0 && cw.guard_bytes != 4))
      return bad("has no size or guard bytes");
    const Value *b64 = w.get("bytes_b64");
    // The order matters: size is compared with guard_bytes before the subtraction, which would
    // otherwise wrap. The window without its guard must be whole words and end within 8 MiB, so
    // 0x1000 bytes at 0x807FF000 just fit.
    if (!b64 || b64->kind != Value::String || !base64_decode(b64->text, cw.bytes) || cw.bytes.size() != size ||
        size < cw.guard_bytes || ((size - cw.guard_bytes) & 3) != 0 ||
        (cw.load_addr & 0x7FFFFFu) + uint64_t(size - cw.guard_bytes) > 0x800000u)
      return bad("has bytes that do not match its size");
    if (!address_list(w.get("executed_pcs"), cw.executed) || !address_list(w.get("dispatch_entry_pcs"), cw.dispatch) ||
        !address_list(w.get("seeds"), cw.seeds))
      return bad("has a malformed address list");
    if (!segs || segs->kind != Value::Object || !address_list(segs->get("kuseg"), cw.kuseg) ||
        !address_list(segs->get("kseg0"), cw.kseg0) || !address_list(segs->get("kseg1"), cw.kseg1))
      return bad("has malformed dispatch segments");
    out.push_back(std::move(cw));
  }
  return true;
}

}  // namespace qv::dyncode
