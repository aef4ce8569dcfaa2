// mods/package/value_rules.h — the value rules every stage of the mod package
// code checks with (ids, versions and ranges, canonical integers, option
// values, hexadecimal bytes, SHA-256 texts, safe relative names, encodings),
// and the three lookups of an entry by id.
//
// All are pure: no state, failure only through the result, no exception
// escapes. The mod runtime's registries check their ids with valid_id too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mods/package/mod_packages.h"

namespace QuorvalenV4::modpkg {

// 1 to 96 bytes of a-z, 0-9, "-", "." and "_"; neither end is ".".
bool valid_id(std::string_view text);

struct ModSemver {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t patch = 0;
  std::string prerelease;
  bool valid = false;  // the other fields mean nothing when false
};

// CORE or CORE "-" PRERELEASE; CORE is three runs of decimal digits joined by
// "." (leading zeros allowed, each within int64). A "." after the third run
// (1.2.3.) is refused, like any other text left after it.
ModSemver parse_semver(std::string_view text);
// Sign only: negative when a orders before b. Invalid versions compare as
// byte strings; a pre-release orders before its release; pre-releases
// compare as byte strings (rc.10 before rc.9).
int compare_semver(std::string_view a, std::string_view b);
// "", "*", ">=V", "<=V", ">V", "<V", "^V", or the exact version text.
bool version_satisfies(std::string_view version, std::string_view range);

// True only for the text standard formatting of the value gives ("0", "-12";
// no "+", blanks, leading zeros or "-0").
bool parse_canonical_int64(std::string_view text, int64_t &out);

bool valid_option_value(const ModOption &option, std::string_view value);
// Whether every value from min to max, plus addend, fits the encoding.
bool option_range_fits_encoding(const ModOption &option, ModValueEncoding encoding, int64_t addend);
// Bytes the encoded value occupies and the largest value it encodes.
uint64_t encoding_width(ModValueEncoding encoding);
uint64_t encoding_max(ModValueEncoding encoding);

// Pairs of hex digits, "_" and white space ignored. An odd digit count leaves
// out unchanged; a bad pair leaves the bytes decoded before it.
bool parse_hex_bytes(std::string_view text, std::vector<uint8_t> &out);
// Exactly 64 characters of 0-9 and a-f.
bool valid_sha256_text(std::string_view text);

bool parse_value_encoding(std::string_view text, ModValueEncoding &out);
bool parse_integer_predicate_op(std::string_view text, ModIntegerPredicateOp &out);

// The rule for package-relative paths and archive entry names: 1 to 512
// bytes, no leading "/" or "\", no drive letter, and after lexical
// normalisation (both slashes separate) no ".", ".." or empty component.
bool safe_archive_name(std::string_view name);
// The name with every backslash turned into a slash.
std::string forward_slashes(std::string_view name);

// First entry with the id (and owning feature), or null. Exact comparison.
const ModFeature *find_feature(const ModPackage &package, std::string_view feature_id);
const ModOption *find_option(const ModPackage &package, std::string_view feature_id, std::string_view option_id);
const ModResource *find_resource(const ModPackage &package, std::string_view feature_id,
                                 std::string_view resource_id);

}  // namespace QuorvalenV4::modpkg
