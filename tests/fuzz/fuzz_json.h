// tests/fuzz/fuzz_json.h — a strict JSON check for the fuzz targets' oracles:
// whether a text is exactly one JSON value (RFC 8259: objects, arrays,
// strings with every escape, numbers in the standard grammar, true, false,
// null), nested at most 64 deep, with blanks only around tokens.
#pragma once

#include <cstddef>
#include <string_view>

namespace fuzz_json {

// Makes one recursive-descent pass over the text with a single cursor, i_, that no method moves
// back. value skips blanks and picks a reader from the next character, and list calls value one
// level deeper for each element. A failed reader may leave the cursor inside a token, so each
// Check serves one call of whole.
class Check {
 public:
  explicit Check(std::string_view text) : s_(text) {}
  bool whole() {
    if (!value(0)) return false;
    blanks();
    return i_ == s_.size();
  }

 private:
  static constexpr int kMaxDepth = 64;
  bool more() const { return i_ < s_.size(); }
  char at() const { return s_[i_]; }
  void blanks() {
    while (more() && (at() == ' ' || at() == '\t' || at() == '\n' || at() == '\r')) ++i_;
  }
  bool word(std::string_view w) {
    // substr stops at the end of the text, so a cut-off "tru" compares unequal instead of reading
    // past it.
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  static bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  bool string() {
    if (!more() || at() != '"') return false;
    for (++i_; more(); ++i_) {
      // Unsigned, so that bytes from 0x80 up do not count as control characters below where char
      // is signed.
      const unsigned char c = static_cast<unsigned char>(at());
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (++i_ >= s_.size()) return false;
      const char e = at();
      if (e == 'u') {
        for (int k = 0; k < 4; ++k)
          if (++i_ >= s_.size() || !hex(at())) return false;
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  bool number() {
    if (more() && at() == '-') ++i_;
    if (!more() || !digit(at())) return false;
    // A leading zero stands alone: "01" stops before the 1, which the caller then refuses as
    // trailing text.
    if (at() == '0') ++i_;
    else
      while (more() && digit(at())) ++i_;
    if (more() && at() == '.') {
      ++i_;
      if (!more() || !digit(at())) return false;
      while (more() && digit(at())) ++i_;
    }
    if (more() && (at() == 'e' || at() == 'E')) {
      ++i_;
      if (more() && (at() == '+' || at() == '-')) ++i_;
      if (!more() || !digit(at())) return false;
      while (more() && digit(at())) ++i_;
    }
    return true;
  }
  bool list(int depth, char close, bool members) {
    ++i_;
    blanks();
    // The one place an empty list is accepted. After a comma the loop demands another element, so
    // "[1,]" fails when value meets the bracket.
    if (more() && at() == close) return ++i_, true;
    for (;;) {
      blanks();
      if (members) {
        if (!string()) return false;
        blanks();
        if (!more() || at() != ':') return false;
        ++i_;
      }
      if (!value(depth + 1)) return false;
      blanks();
      if (!more()) return false;
      if (at() == ',') {
        ++i_;
        continue;
      }
      return at() == close ? (++i_, true) : false;
    }
  }
  bool value(int depth) {
    // Bounds the recursion, so a long run of '[' cannot exhaust the stack. The outermost value has
    // depth 0; one at depth 65 is refused.
    if (depth > kMaxDepth) return false;
    blanks();
    if (!more()) return false;
    switch (at()) {
      case '{': return list(depth, '}', true);
      case '[': return list(depth, ']', false);
      case '"': return string();
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      // Any other character lands here too, and number refuses it for want of a digit.
      default: return number();
    }
  }
  // Only a view: the caller's text must outlive the Check.
  std::string_view s_;
  size_t i_ = 0;
};

inline bool valid(std::string_view text) { return Check(text).whole(); }

}  // namespace fuzz_json
