/*
 * Holds the rules for single values: ids, versions and ranges, option values, encodings, hex text
 * and archive names, plus lookups inside a package. The functions keep no shared state and report
 * bad input through their result instead of throwing their own errors. Version checks build on
 * each other: version_satisfies calls compare_semver, which calls parse_semver, which reads its
 * numbers through parse_digits. Option values pass through parse_canonical_int64, so a number has
 * one accepted spelling.
 */
#include "mods/package/value_rules.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>

namespace QuorvalenV4 {

const char *mod_channel_name(ModChannel channel) {
  switch (channel) {
    case ModChannel::experimental: return "experimental";
    case ModChannel::developer: return "developer";
    // Also covers a value outside the enumerators, so the result is never null.
    default: return "stable";
  }
}

// The match is exact and case-sensitive; out keeps its old value when the name is unknown.
bool mod_channel_from_name(const std::string &name, ModChannel &out) {
  if (name == "stable") {
    out = ModChannel::stable;
  } else if (name == "experimental") {
    out = ModChannel::experimental;
  } else if (name == "developer") {
    out = ModChannel::developer;
  } else {
    return false;
  }
  return true;
}

}  // namespace QuorvalenV4

namespace QuorvalenV4::modpkg {
namespace {

constexpr size_t kMaxIdBytes = 96;
constexpr size_t kMaxArchiveNameBytes = 512;

// Byte-wise order: only the sign counts.
int compare_bytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // char_traits<char>::compare works on unsigned char
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A run of decimal digits within int64; false for empty, other bytes or overflow.
bool parse_digits(std::string_view run, int64_t &out) {
  if (run.empty()) return false;
  // from_chars would accept a leading minus sign, so the bytes are checked first.
  for (char c : run)
    if (c < '0' || c > '9') return false;
  const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), out);
  return ec == std::errc() && end == run.data() + run.size();
}

}  // namespace

// Upper-case letters and slashes are refused, and dots may stand only inside: "a.b" passes, ".a"
// and "a." do not. The limit counts bytes.
bool valid_id(std::string_view text) {
  if (text.empty() || text.size() > kMaxIdBytes) return false;
  if (text.front() == '.' || text.back() == '.') return false;
  for (unsigned char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Splits at the first dash, then reads exactly three numbers from the core. "1.2.3-beta.1" gives
// 1, 2, 3 and the prerelease "beta.1". An early return may leave some numbers already filled in,
// so callers must look at valid before using them.
ModSemver parse_semver(std::string_view text) {
  ModSemver v;
  std::string_view core = text;
  if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    v.prerelease = std::string(text.substr(dash + 1));
  }
  int64_t *parts[3] = {&v.major, &v.minor, &v.patch};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at >= core.size() || core[at] != '.') return v;
      ++at;
    }
    size_t end = core.find('.', at);
    if (end == std::string_view::npos) end = core.size();
    if (!parse_digits(core.substr(at, end - at), *parts[i])) return v;
    at = end;
  }
  v.valid = at == core.size();
  return v;
}

int compare_semver(std::string_view a, std::string_view b) {
  const ModSemver x = parse_semver(a);
  const ModSemver y = parse_semver(b);
  // If either side is not a full version, both are compared as plain text, so the function still
  // gives an answer for odd version texts.
  if (!x.valid || !y.valid) return compare_bytes(a, b);
  if (x.major != y.major) return x.major < y.major ? -1 : 1;
  if (x.minor != y.minor) return x.minor < y.minor ? -1 : 1;
  if (x.patch != y.patch) return x.patch < y.patch ? -1 : 1;
  // With equal numbers, a release ranks above its prereleases: 1.0.0 is higher than 1.0.0-rc.
  if (x.prerelease.empty() != y.prerelease.empty()) return x.prerelease.empty() ? 1 : -1;
  return compare_bytes(x.prerelease, y.prerelease);
}

bool version_satisfies(std::string_view version, std::string_view range) {
  if (range.empty() || range == "*") return true;
  // The two-character operators must be tested before the single ones, or ">=1.0.0" would be read
  // as ">" followed by "=1.0.0".
  if (range.rfind(">=", 0) == 0) return compare_semver(version, range.substr(2)) >= 0;
  if (range.rfind("<=", 0) == 0) return compare_semver(version, range.substr(2)) <= 0;
  if (range.front() == '>') return compare_semver(version, range.substr(1)) > 0;
  if (range.front() == '<') return compare_semver(version, range.substr(1)) < 0;
  if (range.front() == '^') {
    const std::string_view rest = range.substr(1);
    const ModSemver v = parse_semver(version);
    const ModSemver r = parse_semver(rest);
    // Same major number and not lower: ^1.2.0 accepts 1.9.0 but refuses 1.1.9 and 2.0.0. Both
    // sides must parse, so the plain-text fallback of compare_semver is not reached here.
    return v.valid && r.valid && v.major == r.major && compare_semver(version, rest) >= 0;
  }
  // A range without an operator demands the identical text, not merely an equal version.
  return version == range;
}

bool parse_canonical_int64(std::string_view text, int64_t &out) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  // Writing the number back must reproduce the input, which refuses "007" and "-0". out is
  // assigned only after this test.
  if (std::to_string(value) != text) return false;
  out = value;
  return true;
}

bool valid_option_value(const ModOption &option, std::string_view value) {
  switch (option.type) {
    case ModOptionType::boolean: return value == "true" || value == "false";
    case ModOptionType::choice:
      for (const ModChoice &c : option.choice)
        if (c.value == value) return true;
      return false;
    default: break;
  }
  int64_t v = 0;
  // The step test must come before the remainder below, which would otherwise divide by zero.
  // Knowing that v is at least min also keeps the difference from wrapping.
  if (!parse_canonical_int64(value, v) || v < option.min || v > option.max || option.step <= 0) return false;
  // Unsigned difference: exact for ranges wider than half of int64.
  const uint64_t diff = uint64_t(v) - uint64_t(option.min);
  // Steps count from min, not from zero: with min 1 and step 5, the value 6 gives 5 % 5 = 0 and
  // passes, while 5 gives 4 and fails.
  return diff % uint64_t(option.step) == 0;
}

uint64_t encoding_width(ModValueEncoding encoding) {
  switch (encoding) {
    case ModValueEncoding::u8: return 1;
    case ModValueEncoding::u16le: return 2;
    case ModValueEncoding::u32le: return 4;
    // Two MIPS instructions of four bytes, lui for the upper half of the value and ori for the
    // lower.
    case ModValueEncoding::mips_lui_ori_u32: return 8;
  }
  return 0;
}

uint64_t encoding_max(ModValueEncoding encoding) {
  switch (encoding) {
    case ModValueEncoding::u8: return 0xFF;
    case ModValueEncoding::u16le: return 0xFFFF;
    case ModValueEncoding::u32le:
    case ModValueEncoding::mips_lui_ori_u32: return 0xFFFFFFFFull;
  }
  return 0;
}

// Adding a constant keeps the order, so checking both ends covers the whole range. For u8, a range
// of -5 to 250 with addend 5 becomes 0 to 255 and fits; with addend 6 the top is 256 and does not.
bool option_range_fits_encoding(const ModOption &option, ModValueEncoding encoding, int64_t addend) {
  int64_t low = 0;
  int64_t high = 0;
  if (__builtin_add_overflow(option.min, addend, &low) || __builtin_add_overflow(option.max, addend, &high))
    return false;
  if (low < 0) return false;
  // A negative high would become a huge unsigned number and fail here as well.
  return uint64_t(high) <= encoding_max(encoding);
}

// Separators are dropped before the digits are paired, so "D_E" is the single byte 0xDE. Empty
// text succeeds with no bytes. An odd digit count leaves out untouched, but a bad digit leaves it
// holding the bytes decoded so far, so use out only on success.
bool parse_hex_bytes(std::string_view text, std::vector<uint8_t> &out) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text) {
    if (c == '_' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') continue;
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int hi = nibble(digits[i]);
    const int lo = nibble(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(uint8_t(hi << 4 | lo));
  }
  return true;
}

// Upper-case digits are refused, so a digest has one accepted spelling and can be compared as
// text.
bool valid_sha256_text(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool parse_value_encoding(std::string_view text, ModValueEncoding &out) {
  static constexpr std::pair<std::string_view, ModValueEncoding> kNames[] = {
      {"u8", ModValueEncoding::u8},
      {"u16le", ModValueEncoding::u16le},
      {"u32le", ModValueEncoding::u32le},
      {"mips_lui_ori_u32", ModValueEncoding::mips_lui_ori_u32},
  };
  for (const auto &[name, value] : kNames)
    if (name == text) {
      out = value;
      return true;
    }
  return false;
}

bool parse_integer_predicate_op(std::string_view text, ModIntegerPredicateOp &out) {
  static constexpr std::pair<std::string_view, ModIntegerPredicateOp> kNames[] = {
      {"eq", ModIntegerPredicateOp::eq}, {"ne", ModIntegerPredicateOp::ne}, {"lt", ModIntegerPredicateOp::lt},
      {"le", ModIntegerPredicateOp::le}, {"gt", ModIntegerPredicateOp::gt}, {"ge", ModIntegerPredicateOp::ge},
  };
  for (const auto &[name, value] : kNames)
    if (name == text) {
      out = value;
      return true;
    }
  return false;
}

bool safe_archive_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxArchiveNameBytes) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  const unsigned char first = static_cast<unsigned char>(name[0]);
  const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
  // Refuses a Windows drive prefix such as "C:", with or without a slash after it.
  if (name.size() >= 2 && letter && name[1] == ':') return false;
  // Windows separates with both slashes; so do package names on every host.
  // The name is normalised lexically: separators in a row count as one, "."
  // components go, and ".." takes the folder named before it. A name that
  // ends in a separator keeps an empty last component, and one that climbs
  // above its start, or normalises to nothing, keeps a ".." or is "."; each
  // of those is unsafe.
  const std::string slashed = forward_slashes(name);
  if (slashed.back() == '/') return false;
  size_t kept = 0;
  // at moves one past the separator, so after the last component it is size + 1 and the loop ends.
  for (size_t at = 0; at <= slashed.size();) {
    size_t end = slashed.find('/', at);
    if (end == std::string::npos) end = slashed.size();
    const std::string_view part = std::string_view(slashed).substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    // kept is the current folder depth. "a/../b" counts 1, 0, 1 and passes; "a/../../b" meets the
    // second ".." at depth 0 and is refused; "a/.." ends at 0 and fails the final test.
    if (part != "..") ++kept;
    else if (kept-- == 0) return false;
  }
  return kept > 0;
}

// Replaces byte for byte, so the length is unchanged. UTF-8 text stays intact, since a backslash
// byte does not occur inside a longer character.
std::string forward_slashes(std::string_view name) {
  std::string slashed(name);
  for (char &c : slashed)
    if (c == '\\') c = '/';
  return slashed;
}

// The pointer refers into package and must not outlive it; the first match wins.
const ModFeature *find_feature(const ModPackage &package, std::string_view feature_id) {
  for (const ModFeature &f : package.feature)
    if (f.id == feature_id) return &f;
  return nullptr;
}

// The feature is part of the key, so two features may use the same option id.
const ModOption *find_option(const ModPackage &package, std::string_view feature_id, std::string_view option_id) {
  for (const ModOption &o : package.option)
    if (o.feature == feature_id && o.id == option_id) return &o;
  return nullptr;
}

const ModResource *find_resource(const ModPackage &package, std::string_view feature_id,
                                 std::string_view resource_id) {
  for (const ModResource &r : package.resource)
    if (r.feature == feature_id && r.id == resource_id) return &r;
  return nullptr;
}

}  // namespace QuorvalenV4::modpkg
