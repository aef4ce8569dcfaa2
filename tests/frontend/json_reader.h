// A small strict JSON reader for the tests' checks of diagnostic files:
// objects, arrays, strings (with the simple escapes), numbers, true, false
// and null. Anything else, or text after the value, is an error.
#pragma once

#include <cctype>
#include <cstring>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace qvtest {

// kind tells which field holds the value; the others keep their defaults. A default-made value is
// a JSON null.
struct JsonValue {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool flag = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;  // in file order

  // The member named key; a null value when there is none.
  const JsonValue &at(const std::string &key) const {
    // Static, so the returned reference stays valid and lookups of missing keys can be chained.
    static const JsonValue kNone;
    // With duplicate keys the first in file order is found.
    for (const auto &m : members)
      if (m.first == key) return m.second;
    return kNone;
  }
};

// Recursive descent over one text. i_ is the next unread byte; a parse method moves it past what
// it accepted, and on failure it stays near the fault for read() to report.
class JsonReader {
 public:
  explicit JsonReader(const std::string &text) : s_(text) {}
  bool read(JsonValue *out, std::string *error) {
    // Trailing white space is skipped only after a good value, so a failure keeps its position.
    const bool ok = value(*out) && (skip(), i_ == s_.size());
    if (!ok && error) *error = "JSON error near byte " + std::to_string(i_);
    return ok;
  }

 private:
  void skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  }
  // A mismatch leaves i_ alone, so value() can try the next word.
  bool literal(const char *word) {
    const std::string w(word);
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }
  // The caller must have checked that i_ is inside the text. Characters are appended to out.
  bool string(std::string &out) {
    if (s_[i_] != '"') return false;
    for (++i_; i_ < s_.size(); ++i_) {
      char c = s_[i_];
      if (c == '"') {
        ++i_;
        return true;
      }
      // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
      // characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        if (++i_ >= s_.size()) return false;
        const char e = s_[i_];
        // The two strings run in parallel: n is at index 5 of from, and index 5 of to is a
        // newline.
        const char *from = "\"\\/bfnrt", *to = "\"\\/\b\f\n\r\t";
        const char *hit = std::strchr(from, e);
        // strchr also finds the terminator, so a NUL byte after the backslash needs its own test.
        if (!hit || !e) return false;
        c = to[hit - from];
      }
      out += c;
    }
    return false;
  }
  bool value(JsonValue &v) {
    skip();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') {
      v.kind = JsonValue::Object;
      ++i_;
      skip();
      // The empty object is handled before the loop, which demands a key each round and so rejects
      // a comma before the brace.
      if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
      for (;;) {
        skip();
        std::string key;
        if (i_ >= s_.size() || !string(key)) return false;
        skip();
        if (i_ >= s_.size() || s_[i_++] != ':') return false;
        JsonValue member;
        if (!value(member)) return false;
        v.members.emplace_back(key, member);
        skip();
        if (i_ >= s_.size()) return false;
        if (s_[i_] == ',') {
          ++i_;
          continue;
        }
        return s_[i_++] == '}';
      }
    }
    if (c == '[') {
      v.kind = JsonValue::Array;
      ++i_;
      skip();
      if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
      for (;;) {
        JsonValue item;
        if (!value(item)) return false;
        v.items.push_back(item);
        skip();
        if (i_ >= s_.size()) return false;
        if (s_[i_] == ',') {
          ++i_;
          continue;
        }
        return s_[i_++] == ']';
      }
    }
    if (c == '"') {
      v.kind = JsonValue::String;
      return string(v.text);
    }
    // Only true sets flag; false relies on the default.
    if (literal("true")) return v.kind = JsonValue::Bool, v.flag = true, true;
    if (literal("false")) return v.kind = JsonValue::Bool, true;
    if (literal("null")) return true;
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      // strtod's end pointer gives the bytes used. A lone minus sign converts nothing, leaves end
      // at begin and fails.
      const char *begin = s_.c_str() + i_;
      char *end = nullptr;
      v.kind = JsonValue::Number;
      v.number = std::strtod(begin, &end);
      i_ += static_cast<size_t>(end - begin);
      return end != begin;
    }
    return false;
  }
  // A reference, so the text must outlive the reader.
  const std::string &s_;
  size_t i_ = 0;
};

// After a failure out may be partly filled.
inline bool parse_json(const std::string &text, JsonValue *out, std::string *error) {
  return JsonReader(text).read(out, error);
}

}  // namespace qvtest
