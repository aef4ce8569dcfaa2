// mods/package/manifest_patches.cpp — the [[patch]] section of the manifest:
// guarded byte replacements of the main executable or the disc, with
// literal, option-encoded or sparse new bytes and integer conditions.
//
// Everything the plan writes rely on about a patch is settled here, once:
// equal-length guard and replacement, encoded values inside the guarded
// block, fields that do not overlap, a disc patch inside one sector, a
// main-executable patch below 2^32, well-formed LUI/ORI pairs.
#include <cstring>
#include <vector>

#include "mods/package/manifest_internal.h"
#include "mods/package/toml_input.h"
#include "mods/package/value_rules.h"

namespace QuorvalenV4::modpkg {

// Reads exactly 8 bytes, so the caller must make sure they exist. For example 01 80 02 3C 34 12 42
// 34 gives the words 0x3C028001 and 0x34421234: opcode 0x0F with rs 0 and rt 2, then opcode 0x0D
// with rs 2 and rt 2, which is a linked pair on register 2.
bool linked_lui_ori(const uint8_t *bytes) {
  uint32_t w0 = 0;
  uint32_t w1 = 0;
  std::memcpy(&w0, bytes, 4);  // little-endian host, little-endian words
  std::memcpy(&w1, bytes + 4, 4);
  constexpr uint32_t kLui = 0x0F;
  constexpr uint32_t kOri = 0x0D;
  // The target register of the LUI. Zero is refused because MIPS discards writes to register 0, so
  // no upper half could reach the ORI.
  const uint32_t r = (w0 >> 16) & 31;
  return (w0 >> 26) == kLui && ((w0 >> 21) & 31) == 0 && r != 0 && (w1 >> 26) == kOri && ((w1 >> 21) & 31) == r &&
         ((w1 >> 16) & 31) == r;
}

namespace {

constexpr uint64_t kGuestSpace = uint64_t(1) << 32;
constexpr int64_t kRawSectorBytes = 2352;
constexpr int64_t kUserSectorBytes = 2048;

// Whether [offset, offset + width) lies inside a block of length bytes.
bool inside(int64_t offset, uint64_t width, size_t length) {
  // The offset is compared first, so the subtraction cannot wrap. In a block of 8 bytes, offset 4
  // with width 4 passes and offset 5 with width 4 fails, since only 3 bytes remain.
  return offset >= 0 && uint64_t(offset) <= length && width <= length - uint64_t(offset);
}

// Gives null both for a missing option and for one of another type, so callers report both with
// one message.
const ModOption *integer_option(const ModPackage &p, const std::string &feature, const std::string &id) {
  const ModOption *o = find_option(p, feature, id);
  return o && o->type == ModOptionType::integer ? o : nullptr;
}

// Reads a replacement whose bytes are computed from an integer option. patch.feature, target,
// offset and expected must be filled before the call: the option is searched in that feature, and
// the encoded value is measured against the guard bytes.
void read_replace_from(const toml::value &t, const ModPackage &p, ModPatch &patch) {
  if (p.format_version < 2) manifest_fail("replace_from requires format_version 2");
  const toml::value &rf = t.at("replace_from");
  if (!rf.is_table()) (void)toml::find<toml::table>(t, "replace_from");  // the library's type error
  const std::string unknown = first_unknown_key(rf, {"option", "encoding", "offset", "addend", "omit_when_default"});
  if (!unknown.empty()) manifest_fail("replace_from has unknown field: " + unknown);
  patch.replace_from_option = required_string(rf, "option");
  const std::string encoding = required_string(rf, "encoding");
  patch.replace_from_offset = lenient_int(rf, "offset", 0);
  if (patch.replace_from_offset < 0) manifest_fail("replace_from offset must not be negative");
  patch.replace_from_addend = lenient_int(rf, "addend", 0);
  patch.replace_from_omit_when_default = lenient_bool(rf, "omit_when_default", false);
  if (!parse_value_encoding(encoding, patch.replace_from_encoding)) manifest_fail("replace_from encoding is unsupported");
  const bool mips = patch.replace_from_encoding == ModValueEncoding::mips_lui_ori_u32;
  if ((mips || patch.replace_from_omit_when_default) && p.format_version < 3)
    manifest_fail("typed MIPS encodings and omit_when_default require format_version 3");
  const ModOption *o = integer_option(p, patch.feature, patch.replace_from_option);
  if (!o) manifest_fail("replace_from must reference a same-feature integer option");
  if (!inside(patch.replace_from_offset, encoding_width(patch.replace_from_encoding), patch.expected.size()))
    manifest_fail("replace_from value exceeds expected byte range");
  // Tests the option's range together with the addend now, so that a value which does not fit the
  // encoding is refused at read time and not when a user selects it.
  if (!option_range_fits_encoding(*o, patch.replace_from_encoding, patch.replace_from_addend))
    manifest_fail("replace_from option range/addend does not fit encoding");
  if (!mips) return;
  // The encoding rewrites a whole LUI/ORI pair, so the guard must be those 8 bytes and nothing
  // else, starting on a 4-byte instruction boundary. The size test also has to come before
  // linked_lui_ori, which reads 8 bytes without a check of its own.
  if (patch.target != ModPatchTarget::main_exe || patch.expected.size() != 8 || patch.offset % 4 != 0 ||
      patch.replace_from_addend != 0 || patch.replace_from_offset != 0)
    manifest_fail(
        "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an "
        "addend");
  if (!linked_lui_ori(patch.expected.data()))
    manifest_fail("typed MIPS encoding guard is not a linked LUI/ORI register pair");
}

// Reads one sparse field, either literal bytes or an encoded option, and reports its width through
// length. Whether the field lies in the guard and is clear of the others is tested by read_fields,
// which needs that width.
void read_field(const toml::value &f, const ModPackage &p, const ModPatch &patch, ModPatchField &field,
                uint64_t &length) {
  const std::string unknown = first_unknown_key(f, {"offset", "replace", "option", "encoding", "addend"});
  if (!unknown.empty()) manifest_fail("sparse patch field has unknown field: " + unknown);
  field.offset = lenient_int(f, "offset", 0);
  if (field.offset < 0) manifest_fail("sparse patch field offset must not be negative");
  const bool literal = f.contains("replace");
  // Any one of the three keys marks the field as dynamic. A field with replace and a stray addend
  // is therefore refused, and so is a field with none of the four keys.
  const bool dynamic = f.contains("option") || f.contains("encoding") || f.contains("addend");
  if (literal == dynamic) manifest_fail("sparse patch field requires exactly one of literal replace or option encoding");
  if (literal) {
    if (!parse_hex_bytes(required_string(f, "replace"), field.replace) || field.replace.empty())
      manifest_fail("sparse patch literal field must be non-empty hex");
    length = field.replace.size();
    return;
  }
  if (!f.contains("option") || !f.contains("encoding")) manifest_fail("sparse dynamic field requires option and encoding");
  field.option = required_string(f, "option");
  if (!parse_value_encoding(required_string(f, "encoding"), field.encoding))
    manifest_fail("sparse dynamic field encoding is unsupported");
  field.addend = lenient_int(f, "addend", 0);
  const ModOption *o = integer_option(p, patch.feature, field.option);
  if (!o) manifest_fail("sparse dynamic field must reference a same-feature integer option");
  if (!option_range_fits_encoding(*o, field.encoding, field.addend))
    manifest_fail("sparse dynamic field option range/addend does not fit encoding");
  if (field.encoding == ModValueEncoding::mips_lui_ori_u32) {
    const bool ok = patch.target == ModPatchTarget::main_exe && field.addend == 0 &&
                    (uint64_t(patch.offset) + uint64_t(field.offset)) % 4 == 0 &&
                    inside(field.offset, 8, patch.expected.size()) &&
                    linked_lui_ori(patch.expected.data() + field.offset);
    if (!ok) manifest_fail("sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend");
  }
  length = encoding_width(field.encoding);
}

// Each field is checked against the guard and then against every field accepted before it. Bytes
// of the guard that no field covers are allowed.
void read_fields(const toml::value &t, const ModPackage &p, ModPatch &patch) {
  if (p.format_version < 4) manifest_fail("sparse patch fields require format_version 4");
  const toml::array &fields = toml::find<toml::array>(t, "fields");
  if (fields.empty()) manifest_fail("sparse patch fields must not be empty");
  struct RelativeRange {
    uint64_t offset;
    uint64_t length;
  };
  std::vector<RelativeRange> taken;
  for (const toml::value &f : fields) {
    ModPatchField field;
    uint64_t length = 0;
    read_field(f, p, patch, field, length);
    if (!inside(field.offset, length, patch.expected.size())) manifest_fail("sparse patch field exceeds expected guard");
    // The offset is known to be non-negative by now, so the conversion keeps its value.
    const uint64_t start = uint64_t(field.offset);
    // Half-open ranges, so touching fields are fine. With 0 to 4 taken, a 2-byte field at 4 passes
    // because 4 < 4 is false; one at 3 fails because 3 < 4 and 0 < 5 both hold.
    for (const RelativeRange &r : taken)
      if (start < r.offset + r.length && r.offset < start + length) manifest_fail("sparse patch fields overlap");
    taken.push_back({start, length});
    patch.fields.push_back(std::move(field));
  }
}

// Makes a patch depend on comparing an integer option with a constant. The option must belong to
// the patch's own feature, so patch.feature has to be set first.
void read_when_integer(const toml::value &t, const ModPackage &p, ModPatch &patch) {
  if (p.format_version < 4) manifest_fail("when_integer requires format_version 4");
  const toml::value &w = t.at("when_integer");
  // The lookup throws for a value that is not a table, so the code below can rely on having one.
  if (!w.is_table()) (void)toml::find<toml::table>(t, "when_integer");
  const std::string unknown = first_unknown_key(w, {"option", "op", "value"});
  if (!unknown.empty()) manifest_fail("when_integer has unknown field: " + unknown);
  patch.has_when_integer = true;
  patch.when_integer_option = required_string(w, "option");
  if (!parse_integer_predicate_op(required_string(w, "op"), patch.when_integer_op))
    manifest_fail("when_integer op must be eq, ne, lt, le, gt, or ge");
  patch.when_integer_value = required_int(w, "value");
  const ModOption *o = integer_option(p, patch.feature, patch.when_integer_option);
  if (!o) manifest_fail("when_integer must reference a same-feature integer option");
  const int64_t v = patch.when_integer_value;
  // Must precede the step test: once v is at least min, the unsigned difference below is the exact
  // distance between them.
  if (v < o->min || v > o->max) manifest_fail("when_integer value is outside option bounds");
  const bool equality = patch.when_integer_op == ModIntegerPredicateOp::eq || patch.when_integer_op == ModIntegerPredicateOp::ne;
  // Equality is meaningful only for values the option can take. With min -10 and step 4, the value
  // 2 is 12 away and passes, while 1 is 11 away, leaves 3 and fails. Ordered comparisons such as
  // lt may use a value between steps. The step is tested first so the remainder never divides by
  // zero.
  if (equality && (o->step <= 0 || (uint64_t(v) - uint64_t(o->min)) % uint64_t(o->step) != 0))
    manifest_fail("when_integer equality value is not selectable");
}

// Needs target, offset and expected in place, and an offset that is not negative, because it works
// on unsigned values.
void check_patch_bounds(const ModPatch &patch) {
  const uint64_t length = patch.expected.size();
  const uint64_t position = uint64_t(patch.offset);
  if (patch.target == ModPatchTarget::main_exe) {
    // The first test keeps the subtraction from wrapping. At 0xFFFFFFFC four bytes remain, so a
    // 4-byte patch passes and a 5-byte one fails.
    if (position >= kGuestSpace || length > kGuestSpace - position)
      manifest_fail("main_exe patch exceeds 32-bit guest address space");
    return;
  }
  const uint64_t sector = patch.target == ModPatchTarget::disc_user ? kUserSectorBytes : kRawSectorBytes;
  // The position inside the sector plus the length may reach the sector's end but not pass it. For
  // disc_user, offset 2040 with 8 bytes gives 2048 and passes; 9 bytes give 2049 and fail.
  if (position % sector + length > sector) manifest_fail("disc patch may not cross a sector boundary");
  if (position / sector >= kGuestSpace) manifest_fail("disc patch LBA exceeds runtime index range");
}

}  // namespace

// Builds each patch in a fixed order: owner, target and position, guard, new bytes, bounds, then
// conditions. The helpers read the parts already filled in, so moving one up would make it check
// against empty or default values.
void read_manifest_patches(ManifestRead &read) {
  ModPackage &p = read.package;
  if (!read.root.contains("patch")) return;
  int64_t counter = 0;
  for (const toml::value &t : toml::find<toml::array>(read.root, "patch")) {
    ModPatch patch;
    // Without feature style the owner is the single feature that read_features made from the
    // package header.
    patch.feature = read.feature_style ? required_string(t, "feature") : std::string("legacy");
    if (!find_feature(p, patch.feature)) manifest_fail("patch references unknown feature");
    const std::string target = required_string(t, "target");
    if (target == "main_exe")
      patch.target = ModPatchTarget::main_exe;
    else if (target == "disc_raw" || target == "disc")
      patch.target = ModPatchTarget::disc_raw;
    else if (target == "disc_user")
      patch.target = ModPatchTarget::disc_user;
    else
      manifest_fail("patch target must be main_exe, disc_raw, or disc_user");
    if (patch.target == ModPatchTarget::main_exe) {
      // The executable's position is given as "address" and the disc's as "offset", but both end
      // up in patch.offset, whose meaning therefore depends on patch.target.
      patch.offset = required_int(t, "address");
      if (patch.offset < 0) manifest_fail("patch address is negative");
    } else {
      patch.offset = required_int(t, "offset");
      if (patch.offset < 0) manifest_fail("patch offset is negative");
    }
    // The guard comes before the replacement because its length bounds all three forms of new
    // bytes.
    if (!parse_hex_bytes(required_string(t, "expected"), patch.expected) || patch.expected.empty())
      manifest_fail("patch expected must be non-empty hex");
    const int kinds = int(t.contains("replace")) + int(t.contains("replace_from")) + int(t.contains("fields"));
    if (kinds != 1) manifest_fail("patch requires exactly one of replace, replace_from, or fields");
    if (t.contains("replace")) {
      // The guard is known to be non-empty, so equal length also rules out an empty replacement.
      if (!parse_hex_bytes(required_string(t, "replace"), patch.replace) || patch.replace.size() != patch.expected.size())
        manifest_fail("patch expected/replace must be equal-length non-empty hex");
    } else if (t.contains("replace_from")) {
      read_replace_from(t, p, patch);
    } else {
      read_fields(t, p, patch);
    }
    check_patch_bounds(patch);
    // The default is the entry's position in the array, counting entries that set their own order
    // as well.
    patch.order = lenient_int(t, "order", counter);
    read_conditions(t, p, patch.feature, patch.when, "patch");
    if (t.contains("when_integer")) read_when_integer(t, p, patch);
    p.patch.push_back(std::move(patch));
    ++counter;
  }
}

}  // namespace QuorvalenV4::modpkg
