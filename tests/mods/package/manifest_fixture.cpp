/*
 * Produces TOML manifest texts for tests, along with the ModPackage that one of them describes.
 * Most texts are glued together from a header, a fixed set of options and a caller's body, in the
 * order TOML demands: bare top-level keys first, tables after them. Digests are mostly written as
 * marks such as {A64}, so a text has to pass through expand before those keys hold hex. Small
 * helpers each write one table around the keys they are given, and refusal_cases and gate_cases
 * combine them into lists of manifests with the outcome expected of each.
 */
#include "tests/mods/package/manifest_fixture.h"

#include "mods/package/file_digest.h"

namespace mod_test {

using namespace QuorvalenV4;

// One lowercase hex digit repeated, which has the form that the digest checks ask for without
// being the digest of payload.bin; the overlay checksum case counts on that mismatch.
// golden_package uses this array directly where golden_manifest writes {A64}, so the two stay
// equal when it changes.
const char kA64[] = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

// Returns the text with its marks replaced, all of one kind before the next. A mark missing from
// the table stays as it is, for example {FOLDER} in the expected message of one refusal case, and
// a text without marks comes back unchanged.
std::string expand(std::string text) {
  // The payload digest is computed over the four bytes ABCD, so payload.bin has to hold exactly
  // those, without a newline, for an overlay that names {PAYLOAD} to pass its checksum.
  const std::pair<std::string, std::string> marks[] = {
      {"{A64}", kA64},
      {"{PAYLOAD}", modpkg::fingerprint_text("ABCD")},
  };
  // After a replacement the search resumes behind the inserted value, so inserted text is not
  // scanned again and the loop would end even for a value that contained its own mark. For {A64}
  // at position 10, five characters are replaced and the next search starts at 10 plus the length
  // of the digest.
  for (const auto &[mark, value] : marks)
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  return text;
}

namespace {

// Writes the start that fs_manifest and legacy_manifest share. The extra keys in top go before
// [[target]], because in TOML a key after a table header belongs to that table: a prepare key
// placed later would become a key of the target. Strings are inserted without escaping, so a quote
// in id or version would break the text. The target carries a disc digest because feature overlays
// are refused unless every target has one.
std::string head(int format_version, const std::string &id, const std::string &version, const std::string &top) {
  return "format_version = " + std::to_string(format_version) + "\nid = \"" + id + "\"\nversion = \"" + version +
         "\"\nname = \"Pkg\"\n" + top + "\n[[target]]\ngame_id = \"kesto\"\ndisc_sha256 = \"{A64}\"\n";
}

// The refusal cases depend on these numbers. level and limit default to 0 and 10, so a
// nondecreasing constraint over them holds and a nonincreasing one fails. level stops at 10, so an
// addend of 250 gives 260 and misses u8; wide reaches 4294967295, which fits 32 bits but not 8.
// All the options belong to main, which leaves extra free for the cases that reuse the id level
// there or require an option it does not have.
const char kFeatureOptions[] = R"(
[[feature]]
id = "main"
name = "Main"

[[feature]]
id = "extra"
name = "Extra"

[[option]]
feature = "main"
id = "level"
label = "Level"
type = "integer"
min = 0
max = 10
default = 0

[[option]]
feature = "main"
id = "limit"
label = "Limit"
type = "integer"
min = 0
max = 10
default = 10

[[option]]
feature = "main"
id = "wide"
label = "Wide"
type = "integer"
min = 0
max = 4294967295
default = 0

[[option]]
feature = "main"
id = "on"
label = "On"
type = "boolean"

[[option]]
feature = "main"
id = "mode"
label = "Mode"
type = "choice"
default = "slow"
choice = [{value = "slow", label = "Slow"}, {value = "fast", label = "Fast"}]
)";

// The same level, limit and on as above, but with no feature key and no [[feature]] table beside
// them. Cases built on this expect overlays, plugins and requirements to be refused for lack of
// explicit ownership, while a constraint may name the feature legacy, which no table declares.
const char kLegacyOptions[] = R"(
[[option]]
id = "level"
label = "Level"
type = "integer"
min = 0
max = 10
default = 0

[[option]]
id = "limit"
label = "Limit"
type = "integer"
min = 0
max = 10
default = 10

[[option]]
id = "on"
label = "On"
type = "boolean"
)";

}  // namespace

// Puts body last, after the [[option]] tables, so body has to open with a table header; a bare key
// there would land in the mode option. An empty body still gives two features and five options. A
// [[target]] in body adds a second target next to the one from head, which the case about a target
// without a disc digest relies on.
std::string fs_manifest(const std::string &body, const std::string &top, int format_version, const std::string &id,
                        const std::string &version) {
  return head(format_version, id, version, top) + kFeatureOptions + body;
}

// Same layout as fs_manifest, around options that name no feature. A bare array such as plugin =
// [] has to go in top, since in body it would become a key of the on option. A [[feature]] table
// in body would defeat the purpose, as the text would then declare a feature explicitly.
std::string legacy_manifest(const std::string &body, const std::string &top, int format_version, const std::string &id,
                            const std::string &version) {
  return head(format_version, id, version, top) + kLegacyOptions + body;
}

// Mixes several spellings of the same kind of value: hex with spaces and with an underscore,
// conditions as a when_option pair and as a when table, default_enabled as a boolean and as a
// string. golden_package holds the corresponding values, so a change to one needs the matching
// change to the other. The text still contains marks and names payload.bin, so it needs expand,
// and that payload file in the package folder, before its overlay can pass.
std::string golden_manifest() {
  // The raw string opens directly at format_version, so there is no blank first line, and the many
  // quotes need no escapes. Everything down to unknown_key is top-level and has to stay above the
  // first [[target]].
  return R"(format_version = 10
id = "golden"
version = "2.1.0-rc.1"
name = "Golden"
author = "Author"
description = "Every section"
license = "MIT"
source_url = "https://example.org/golden"
resolver = "declarative"
save_compatibility = "isolated"
channel = "experimental"
prepare = "golden.prep"
conflicts = ["rival"]
author_link = [{name = "Site", url = "https://example.org"}, {name = "Mirror", url = "http://mirror.example.org"}]
dependency = [{id = "base"}, {id = "lib", version = ">=1.2.0"}]
unknown_key = "ignored"

[[target]]
game_id = "kesto"
exe_sha256 = "EXE as written"
disc_sha256 = "{A64}"

[[feature]]
id = "speed"
name = "Speed"
author = "Feature author"
description = "Faster"
group = "Gameplay"
default_enabled = true
channel = "stable"

[[feature]]
id = "audio"
name = "Audio"
hidden = true
default_enabled = "true"

[[option]]
feature = "speed"
id = "level"
label = "Level"
description = "How fast"
group = "Tuning"
type = "integer"
min = -5
max = 95
step = 5
default = 10

[[option]]
feature = "speed"
id = "limit"
label = "Limit"
type = "integer"
min = 0
max = 100
default = 100

[[option]]
feature = "speed"
id = "target"
label = "Target"
type = "integer"
min = 0
max = 65535
default = 0

[[option]]
feature = "speed"
id = "turbo"
label = "Turbo"
type = "boolean"
default = "true"

[[option]]
feature = "speed"
id = "mode"
label = "Mode"
type = "choice"
default = "fast"
disabled_by = "turbo"
choice = [{value = "slow", label = "Slow"}, {value = "fast", label = "Fast"}]

[[option]]
feature = "audio"
id = "wide"
label = ""
type = "integer"
min = 0
max = 4294967295
default = 0

[[resource]]
feature = "speed"
id = "rom"
label = "ROM"
file_patterns = "*.z64"
file_description = "N64 ROM"
format = "n64-rom"
required = true
size = 1024
sha256 = "{A64}"

[[resource]]
feature = "speed"
id = "pack"
label = "Pack"
format = "folder"
default = "assets"

[[resource]]
feature = "speed"
id = "src"
label = "Source"
input_only = true
shared_source = "shared.src"
hidden = true

[[resource]]
feature = "audio"
id = "music"
label = "Music"
size = 100
sha256 = "{A64}"

[[constraint]]
feature = "speed"
kind = "ordered_integer"
direction = "nondecreasing"
options = ["level", "limit"]

[[constraint]]
feature = "speed"
kind = "requires_feature"
requires_feature = "audio"
requires_option = "wide"
requires_value = "0"

[[requirement]]
feature = "speed"
package = "base"
requires_feature = "core"
version = "^1.0.0"
when = {turbo = "true"}

[[patch]]
feature = "speed"
target = "disc"
offset = 7066
expected = "AA BB"
replace = "CC DD"
when_option = "mode"
when_value = "fast"
order = 5

[[patch]]
feature = "speed"
target = "main_exe"
address = 0x80010000
expected = "01 80 04 3C 34 12 84 34"
replace_from = {option = "target", encoding = "mips_lui_ori_u32", omit_when_default = true}

[[patch]]
feature = "speed"
target = "disc_user"
offset = 4096
expected = "00000000_00000000"
fields = [{offset = 0, replace = "FF"}, {offset = 2, option = "level", encoding = "u16le", addend = 5}]
when_integer = {option = "level", op = "ge", value = 10}

[[overlay]]
feature = "speed"
target = "disc_raw"
offset = 4704
file = "payload.bin"
sha256 = "{PAYLOAD}"
expected_sha256 = "{A64}"
when = {mode = "fast"}
when_feature = {package = "base", feature = "core", enabled = false}

[[overlay]]
feature = "audio"
target = "disc_user"
offset = 0
resource = "music"
resource_offset = 10
size = 50
sha256 = "{A64}"
expected_sha256 = "{A64}"
order = -1

[[plugin]]
feature = "speed"
id = "psx.pgxp"
netplay = "local_view"

[[plugin]]
feature = "audio"
id = "kesto.music"
order = 7
when_option = "wide"
when_value = "0"
)";
}

// Builds by hand what golden_manifest describes. Where the text omits a key, this either spells
// out the value expected in its place or leaves the field at its struct's default. Each list keeps
// the order of the tables in the text, and folder serves both as the package path and as the base
// of the payload's path.
ModPackage golden_package(const std::filesystem::path &folder) {
  ModPackage p;
  p.format_version = 10;
  p.id = "golden";
  p.version = "2.1.0-rc.1";
  p.name = "Golden";
  p.author = "Author";
  p.author_link = {{"Site", "https://example.org"}, {"Mirror", "http://mirror.example.org"}};
  p.description = "Every section";
  p.license = "MIT";
  // The text gives a source URL but no name for it, so this is the fallback expected in that case.
  p.source_name = "Project page";
  p.source_url = "https://example.org/golden";
  p.prepare = "golden.prep";
  p.save_compatibility = "isolated";
  p.channel = ModChannel::experimental;
  p.path = folder;
  // The braces follow the order of the members: game id, executable digest, disc digest. The
  // executable digest is not hex at all, which shows that this key is expected to arrive just as
  // written, while the disc digest is the expanded mark.
  p.target = {{"kesto", "EXE as written", kA64}};
  // base has no version in the text and is expected as the wildcard, while lib keeps its range
  // word for word.
  p.dependency = {{"base", "*"}, {"lib", ">=1.2.0"}};
  p.conflicts = {"rival"};

  // The text states the stable channel for speed although the package is experimental. The field
  // is not set here, so the expected channel is ModFeature's own default.
  ModFeature speed;
  speed.id = "speed";
  speed.name = "Speed";
  speed.author = "Feature author";
  speed.description = "Faster";
  speed.group = "Gameplay";
  speed.default_enabled = true;
  // audio states no channel and is expected to take over the package's experimental one. Its
  // default_enabled is the string "true" rather than a boolean, and the field is left at the
  // struct's default here instead of being set as it is for speed.
  ModFeature audio;
  audio.id = "audio";
  audio.name = "Audio";
  audio.hidden = true;
  audio.channel = ModChannel::experimental;
  p.feature = {speed, audio};

  // Fills in what the integer options share. The group is General because most of them state none,
  // callers pass step 1 where the text has no step, and the default is kept as text, so 10 becomes
  // "10". Where the text does state a group or a description, the caller overwrites the field
  // afterwards.
  auto integer = [](const char *feature, const char *id, const char *label, int64_t min, int64_t max, int64_t step,
                    const char *def) {
    ModOption o;
    o.feature = feature;
    o.id = id;
    o.label = label;
    o.group = "General";
    o.type = ModOptionType::integer;
    o.min = min;
    o.max = max;
    o.step = step;
    o.default_value = def;
    return o;
  };
  // The selectable values start at min and advance by step: -5, 0, 5, 10 and so on. The default of
  // 10 is three steps up, and 95 is reached after exactly twenty, so both bounds lie on the grid.
  ModOption level = integer("speed", "level", "Level", -5, 95, 5, "10");
  level.description = "How fast";
  level.group = "Tuning";
  // The text declares turbo as boolean; its type is not set here, so that too comes from
  // ModOption's default. The option's default is the string "true", the form in which it is stored
  // for the other types as well.
  ModOption turbo;
  turbo.feature = "speed";
  turbo.id = "turbo";
  turbo.label = "Turbo";
  turbo.group = "General";
  turbo.default_value = "true";
  // The default has to be one of the declared choices, or the option would be refused. disabled_by
  // names turbo because the rule asks for a boolean option of the same feature, and an option may
  // not name itself.
  ModOption mode;
  mode.feature = "speed";
  mode.id = "mode";
  mode.label = "Mode";
  mode.group = "General";
  mode.type = ModOptionType::choice;
  mode.default_value = "fast";
  mode.disabled_by = "turbo";
  mode.choice = {{"slow", "Slow"}, {"fast", "Fast"}};
  // wide keeps its empty label, which an option may have although a resource with an empty label
  // is refused. Its maximum is above the range of a 32-bit signed integer, which is why the helper
  // takes its bounds as int64_t.
  p.option = {level,
              integer("speed", "limit", "Limit", 0, 100, 1, "100"),
              integer("speed", "target", "Target", 0, 65535, 1, "0"),
              turbo,
              mode,
              integer("audio", "wide", "", 0, 4294967295, 1, "0")};

  // The size and the digest together are what the refusal cases call verified media. There 0 and
  // 536870913 bytes are refused, so 1024 is well inside the range. The digest is only a
  // well-formed one, as the text brings no ROM file along.
  ModResource rom;
  rom.feature = "speed";
  rom.id = "rom";
  rom.label = "ROM";
  rom.file_patterns = "*.z64";
  rom.file_description = "N64 ROM";
  rom.format = "n64-rom";
  rom.required = true;
  rom.size = 1024;
  rom.sha256 = kA64;
  // The default path is relative to the package and sits on a resource without size and digest,
  // because a default on verified media is refused, as is a path that climbs out with "../".
  ModResource pack;
  pack.feature = "speed";
  pack.id = "pack";
  pack.label = "Pack";
  pack.format = "folder";
  pack.default_path = "assets";
  // An input resource is accepted only when the package names a preparer, and shared_source only
  // on an input resource. The prepare value set on the package above meets the first rule and
  // input_only the second, so removing either one breaks this entry.
  ModResource src;
  src.feature = "speed";
  src.id = "src";
  src.label = "Source";
  src.input_only = true;
  src.shared_source = "shared.src";
  src.hidden = true;
  // music is verified too, which the overlay further down needs: an overlay from a resource is
  // accepted only for a verified file resource of the same feature. Both are owned by audio.
  ModResource music;
  music.feature = "audio";
  music.id = "music";
  music.label = "Music";
  music.size = 100;
  music.sha256 = kA64;
  p.resource = {rom, pack, src, music};

  // The kind and the direction are not set, so ordered_integer and nondecreasing are expected from
  // ModConstraint's defaults. The options' own defaults have to satisfy the constraint as well,
  // and 10 for level and 100 for limit do.
  ModConstraint ordered;
  ordered.feature = "speed";
  ordered.options = {"level", "limit"};
  // The required option and value are only valid as a pair, and the value has to be one that the
  // option accepts. wide belongs to audio and ranges from 0, so "0" qualifies.
  ModConstraint requires_audio;
  requires_audio.feature = "speed";
  requires_audio.kind = ModConstraintKind::requires_feature;
  requires_audio.requires_feature = "audio";
  requires_audio.requires_option = "wide";
  requires_audio.requires_value = "0";
  p.constraint = {ordered, requires_audio};

  // The requirement points at another package, since one that names its own package is refused in
  // favour of a constraint. base is also a dependency above, where any version will do; the range
  // here applies to its feature core and only under the condition on turbo.
  ModFeatureRequirement req;
  req.feature = "speed";
  req.package = "base";
  req.version = "^1.0.0";
  req.requires_feature = "core";
  req.when = {{"turbo", "true"}};
  p.requirement = {req};

  // The text says disc, which is expected to arrive as disc_raw, and its separate when_option and
  // when_value keys become a single entry in when. The offset is 3 * 2352 + 10, so both bytes lie
  // within one raw sector, as the rule on sector boundaries requires.
  ModPatch plain;
  plain.feature = "speed";
  plain.target = ModPatchTarget::disc_raw;
  plain.offset = 7066;
  plain.expected = {0xAA, 0xBB};
  plain.replace = {0xCC, 0xDD};
  plain.when = {{"mode", "fast"}};
  plain.order = 5;
  // The address key of the text is stored in offset, and there are no replacement bytes because
  // they are derived from the option target. The typed encoding wants one complete, aligned
  // instruction pair: the address is divisible by four and the eight expected bytes fill the guard
  // from offset zero.
  ModPatch mips;
  mips.feature = "speed";
  mips.target = ModPatchTarget::main_exe;
  mips.offset = 0x80010000;
  mips.expected = {0x01, 0x80, 0x04, 0x3C, 0x34, 0x12, 0x84, 0x34};
  mips.replace_from_option = "target";
  mips.replace_from_encoding = ModValueEncoding::mips_lui_ori_u32;
  mips.replace_from_omit_when_default = true;
  // The text gives this patch and the next no order. The expected value is then the position in
  // the list counted from zero, 1 here and 2 below, while the explicit 5 of the first patch
  // stands.
  mips.order = 1;
  // The offset is 2 * 2048, the start of a user-data sector, so the eight bytes cannot cross into
  // the next one.
  ModPatch sparse;
  sparse.feature = "speed";
  sparse.target = ModPatchTarget::disc_user;
  sparse.offset = 4096;
  // The underscore in the text only separates digits, so sixteen zeros become eight bytes. This
  // guard also sets the space into which the fields have to fit.
  sparse.expected = std::vector<uint8_t>(8, 0);
  // The first field covers byte 0 and the second, a u16le, bytes 2 and 3, so they neither overlap
  // nor leave the eight-byte guard.
  ModPatchField literal;
  literal.replace = {0xFF};
  ModPatchField dynamic;
  dynamic.offset = 2;
  dynamic.option = "level";
  dynamic.encoding = ModValueEncoding::u16le;
  // The addend moves the range of level from -5..95 to 0..100. Without it the lowest setting would
  // be negative and could not be written as an unsigned 16-bit value.
  dynamic.addend = 5;
  sparse.fields = {literal, dynamic};
  // The condition is spread over a flag and three fields, so all four have to be set together. The
  // value 10 lies within the bounds of level; one outside them would be refused.
  sparse.has_when_integer = true;
  sparse.when_integer_option = "level";
  sparse.when_integer_op = ModIntegerPredicateOp::ge;
  sparse.when_integer_value = 10;
  sparse.order = 2;
  p.patch = {plain, mips, sparse};

  // The file name in the text is expected to come back joined to the package folder. The offset is
  // 2 * 2352, the start of a raw sector.
  ModOverlay file;
  file.feature = "speed";
  file.target = ModPatchTarget::disc_raw;
  file.offset = 4704;
  file.file = folder / "payload.bin";
  file.sha256 = modpkg::fingerprint_text("ABCD");
  file.expected_sha256 = kA64;
  // The text states no size for this overlay. It is 4 because the payload consists of ABCD, so a
  // different payload means changing the digest and this number together.
  file.size = 4;
  file.when = {{"mode", "fast"}};
  file.has_when_feature = true;
  file.when_feature_package = "base";
  file.when_feature_feature = "core";
  file.when_feature_enabled = false;
  // Takes bytes 10 to 59 of music: 10 + 50 is 60, inside the 100 bytes that the resource declares.
  // The size comes from the text here, in contrast to the overlay backed by a file. Offset 0 is
  // left to the struct's default.
  ModOverlay slice;
  slice.feature = "audio";
  slice.target = ModPatchTarget::disc_user;
  slice.resource = "music";
  slice.resource_offset = 10;
  slice.size = 50;
  slice.sha256 = kA64;
  slice.expected_sha256 = kA64;
  // A negative order is kept as written.
  slice.order = -1;
  p.overlay = {file, slice};

  // The netplay text local_view turns into a flag. This plugin is first in the list and states no
  // order, so the field keeps its default.
  ModPlugin pgxp;
  pgxp.feature = "speed";
  pgxp.id = "psx.pgxp";
  pgxp.netplay_local_view = true;
  // The when_option pair of the text is expected as an entry in when, as with the first patch, and
  // the explicit order 7 is kept although the plugin is second in the list.
  ModPlugin music_plugin;
  music_plugin.feature = "audio";
  music_plugin.id = "kesto.music";
  music_plugin.order = 7;
  music_plugin.when = {{"wide", "0"}};
  p.plugin = {pgxp, music_plugin};
  return p;
}

namespace {

// Completes a manifest for cases about top-level keys. The tables come after lines, so keys in it
// stay top-level. There is one feature and no option, and the target has no disc digest, so
// overlay cases start from fs_manifest instead.
std::string header(const std::string &lines) {
  return lines + "\n[[target]]\ngame_id = \"kesto\"\n[[feature]]\nid = \"main\"\nname = \"Main\"\n";
}
// The four basic keys, ending in a newline so that a case can append one more directly. Cases that
// need a bad value for one of the four write all of them out, because TOML does not allow a key to
// be given twice. Users wrap this in std::string first, since two character arrays cannot be
// joined with +.
const char kOk[] = "format_version = 10\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"Pkg\"\n";

// The leading newline lets the table follow any text, even one that does not end its line. The
// target and the address or offset are left to keys, so cases can get them wrong.
std::string patch(const std::string &keys) { return "\n[[patch]]\nfeature = \"main\"\n" + keys + "\n"; }
// The address is divisible by four, so a MIPS case turns on the property it changes: a field at
// offset 4 lands on the aligned 0x1004, one at offset 2 on 0x1002. A case that needs another
// address uses patch, as a second address key would be a duplicate.
std::string main_exe(const std::string &keys) {
  return patch("target = \"main_exe\"\naddress = 0x1000\n" + keys);
}
// Leaves even the target to keys, for cases that stop at the target, the offset or the choice
// between file and resource.
std::string overlay(const std::string &keys) { return "\n[[overlay]]\nfeature = \"main\"\n" + keys + "\n"; }
// Names the payload with its matching digest, so the checks on the file can pass and the outcome
// depends on what keys adds. That holds only after expand and with payload.bin in the package
// folder.
std::string file_overlay(const std::string &keys) {
  return overlay("target = \"disc_raw\"\noffset = 0\nfile = \"payload.bin\"\nsha256 = \"{PAYLOAD}\"\n" + keys);
}
// Verified media of 1000 bytes, the size against which slices are measured: offset 900 with size
// 100 ends exactly at 1000 and is accepted, while size 101 reaches 1001 and is refused.
const char kMusic[] = "\n[[resource]]\nfeature = \"main\"\nid = \"music\"\nlabel = \"Music\"\nsize = 1000\nsha256 = \"{A64}\"\n";
// Declares the resource along with the overlay that reads it, both under main, because the overlay
// must find it in its own feature. The slice and expected_sha256 are left to the caller, so a case
// can omit the latter and be refused for it.
std::string resource_overlay(const std::string &keys) {
  return kMusic + overlay("target = \"disc_user\"\noffset = 0\nresource = \"music\"\nsha256 = \"{A64}\"\n" + keys);
}
std::string resource(const std::string &keys) { return "\n[[resource]]\nfeature = \"main\"\n" + keys + "\n"; }
// The feature is fixed to main, whose level and limit options the ordering cases use. Cases about
// a constraint of an unknown feature or a legacy one write the table themselves.
std::string constraint(const std::string &keys) { return "\n[[constraint]]\nfeature = \"main\"\n" + keys + "\n"; }
std::string requirement(const std::string &keys) {
  return "\n[[requirement]]\nfeature = \"main\"\n" + keys + "\n";
}
// Cases use this to add an option with a coarser grid. With min 0, max 10 and step 5 the
// selectable values are 0, 5 and 10, so when_integer refuses an equality test with 3 but accepts
// "less than 3". With step 3 the values are 0, 3, 6 and 9, so a default of 10 is refused.
std::string option(const std::string &keys) { return "\n[[option]]\nfeature = \"main\"\n" + keys + "\n"; }
// Has no feature line, as derived discs are accepted only in legacy manifests.
std::string derived(const std::string &keys) { return "\n[[derived_disc]]\n" + keys + "\n"; }
// Both digests in valid form, for cases that fail on something else. The case about digests leaves
// this out and writes its own, since the keys would otherwise appear twice.
const char kDerived[] = "patch_sha256 = \"{A64}\"\noutput_sha256 = \"{A64}\"\n";

}  // namespace

// Pairs a name and a manifest with the error expected from loading it. Manifests still contain
// their marks here. {FOLDER}, in the message for a missing overlay file, is not one that expand
// knows, so it needs a replacement of its own before it can equal a real path.
std::vector<ManifestCase> refusal_cases() {
  // Stands where a message would be and means that the manifest has to load. The parentheses keep
  // it apart from the error texts in the list.
  const std::string ok = "(accepted)";
  // Many entries sit on either side of a limit. Two disc_user bytes at 2046 end at 2048 and fit,
  // three reach 2049 and cross the sector. A raw offset divided by 2352 gives the sector number:
  // 10101763077840 yields 2^32 - 1, the last one accepted, and 10101763080192 yields 2^32. Where a
  // manifest breaks two rules, the message fixes which check comes first: the constraint of
  // feature none also has a nonsense kind, yet the feature is reported. Reordering checks in the
  // loader can therefore change results here.
  return {
      // Header.
      {"format_version 11", header("format_version = 11\nid = \"p\"\nversion = \"1.0.0\"\nname = \"P\""),
       "unsupported format_version"},
      {"format_version 0", header("format_version = 0\nid = \"p\"\nversion = \"1.0.0\"\nname = \"P\""),
       "unsupported format_version"},
      {"format_version -1", header("format_version = -1\nid = \"p\"\nversion = \"1.0.0\"\nname = \"P\""),
       "unsupported format_version"},
      {"format_version 2^32 + 1", header("format_version = 4294967297\nid = \"p\"\nversion = \"1.0.0\"\nname = \"P\""),
       "unsupported format_version"},
      {"author link without name",
       header(std::string(kOk) + "author_link = [{name = \"\", url = \"https://a\"}]"),
       "empty or duplicate author link name"},
      {"duplicate author link",
       header(std::string(kOk) + "author_link = [{name = \"a\", url = \"https://a\"}, {name = \"a\", url = \"https://b\"}]"),
       "empty or duplicate author link name"},
      {"author link URL empty", header(std::string(kOk) + "author_link = [{name = \"a\", url = \"\"}]"),
       "author link URL must use http or https"},
      {"source URL ftp", header(std::string(kOk) + "source_url = \"ftp://a\""), "source URL must use http or https"},
      {"source URL in capitals", header(std::string(kOk) + "source_url = \"HTTPS://a\""),
       "source URL must use http or https"},
      {"channel in capitals", header(std::string(kOk) + "channel = \"Stable\""),
       "channel must be stable, experimental or developer"},
      {"package id", header("format_version = 10\nid = \"P\"\nversion = \"1.0.0\"\nname = \"P\""), "invalid package id"},
      {"version", header("format_version = 10\nid = \"p\"\nversion = \"1.0\"\nname = \"P\""), "invalid semantic version"},
      {"name", header("format_version = 10\nid = \"p\"\nversion = \"1.0.0\"\nname = \"\""), "package name is empty"},
      {"resolver without colon", header(std::string(kOk) + "resolver = \"builtin\""),
       "resolver must be declarative or builtin:<id>"},
      {"resolver in capitals", header(std::string(kOk) + "resolver = \"Declarative\""),
       "resolver must be declarative or builtin:<id>"},
      {"resolver builtin: with nothing after", header(std::string(kOk) + "resolver = \"builtin:\""), ok},
      {"save compatibility", header(std::string(kOk) + "save_compatibility = \"mine\""),
       "save_compatibility must be shared or isolated"},
      {"prepare id", header(std::string(kOk) + "prepare = \"Bad\""),
       "media preparation requires format_version 9 and a valid provider id"},
      {"prepare as an integer is ignored", header(std::string(kOk) + "prepare = 5"), ok},
      {"no target", std::string(kOk) + "[[feature]]\nid = \"main\"\nname = \"Main\"\n",
       "package has no [[target]] entries"},
      {"empty target list", std::string(kOk) + "target = []\n[[feature]]\nid = \"main\"\nname = \"Main\"\n",
       "package has no [[target]] entries"},
      {"empty game id", std::string(kOk) + "[[target]]\ngame_id = \"\"\n", "target game_id is empty"},
      {"dependency id", fs_manifest("", "dependency = [{id = \"A b\"}]"), "invalid dependency id"},
      {"conflict id", fs_manifest("", "conflicts = [\"Rival\"]"), "invalid conflict id"},
      {"empty feature list", std::string(kOk) + "feature = []\n[[target]]\ngame_id = \"kesto\"\n",
       "package has no [[feature]] entries"},
      {"bad feature channel", fs_manifest("\n[[feature]]\nid = \"x\"\nname = \"X\"\nchannel = \"beta\"\n"),
       "channel must be stable, experimental or developer"},
      {"duplicate feature", fs_manifest("\n[[feature]]\nid = \"main\"\nname = \"Again\"\n"),
       "invalid or duplicate feature id"},
      {"feature name", fs_manifest("\n[[feature]]\nid = \"x\"\nname = \"\"\n"), "feature name is empty"},
      // Options.
      {"option of no feature", fs_manifest("\n[[option]]\nfeature = \"none\"\nid = \"x\"\nlabel = \"X\"\ntype = \"boolean\"\n"),
       "option references unknown feature"},
      {"duplicate option", fs_manifest(option("id = \"level\"\nlabel = \"L\"\ntype = \"boolean\"")),
       "invalid or duplicate option id"},
      {"same option id in another feature",
       fs_manifest("\n[[option]]\nfeature = \"extra\"\nid = \"level\"\nlabel = \"L\"\ntype = \"boolean\"\n"), ok},
      {"option type", fs_manifest(option("id = \"x\"\nlabel = \"X\"\ntype = \"float\"")), "unknown option type"},
      {"boolean default", fs_manifest(option("id = \"x\"\nlabel = \"X\"\ntype = \"boolean\"\ndefault = \"yes\"")),
       "boolean default must be true or false"},
      {"choice default", fs_manifest(option("id = \"x\"\nlabel = \"X\"\ntype = \"choice\"\ndefault = \"a\"\nchoice = []")),
       "choice default is not declared"},
      {"integer default off the step grid",
       fs_manifest(option("id = \"x\"\nlabel = \"X\"\ntype = \"integer\"\nmin = 0\nmax = 10\nstep = 3\ndefault = 10")),
       "invalid integer bounds/default"},
      {"integer step 0",
       fs_manifest(option("id = \"x\"\nlabel = \"X\"\ntype = \"integer\"\nmin = 0\nmax = 10\nstep = 0\ndefault = 0")),
       "invalid integer bounds/default"},
      {"disabled_by itself", fs_manifest(option("id = \"x\"\nlabel = \"X\"\ntype = \"boolean\"\ndisabled_by = \"x\"")),
       "option disabled_by references itself"},
      {"disabled_by an integer", fs_manifest(option("id = \"x\"\nlabel = \"X\"\ntype = \"boolean\"\ndisabled_by = \"level\"")),
       "option disabled_by must name a boolean option in the same feature"},
      // Resources.
      {"verified media size 0", fs_manifest(resource("id = \"r\"\nlabel = \"R\"\nsize = 0\nsha256 = \"{A64}\"")),
       "invalid verified media identity or format"},
      {"verified media 512 MiB + 1", fs_manifest(resource("id = \"r\"\nlabel = \"R\"\nsize = 536870913\nsha256 = \"{A64}\"")),
       "invalid verified media identity or format"},
      {"verified folder", fs_manifest(resource("id = \"r\"\nlabel = \"R\"\nformat = \"directory\"\nsize = 5\nsha256 = \"{A64}\"")),
       "invalid verified media identity or format"},
      {"unsafe default", fs_manifest(resource("id = \"r\"\nlabel = \"R\"\ndefault = \"../x\"")),
       "resource default must be a safe package-relative file or folder"},
      {"default on verified media",
       fs_manifest(resource("id = \"r\"\nlabel = \"R\"\nsize = 5\nsha256 = \"{A64}\"\ndefault = \"x\"")),
       "resource default must be a safe package-relative file or folder"},
      {"hidden in version 8", fs_manifest(resource("id = \"r\"\nlabel = \"R\"\nhidden = true"), "", 8),
       "source bindings require format_version 9"},
      {"shared source on a non-input", fs_manifest(resource("id = \"r\"\nlabel = \"R\"\nshared_source = \"s\"")),
       "shared_source requires an input resource and valid id"},
      {"shared source id", fs_manifest(resource("id = \"r\"\nlabel = \"R\"\ninput_only = true\nshared_source = \"S\""),
                                       "prepare = \"prep\""),
       "shared_source requires an input resource and valid id"},
      {"input without preparer", fs_manifest(resource("id = \"r\"\nlabel = \"R\"\ninput_only = true")),
       "source inputs require a trusted preparer"},
      {"resource of no feature", fs_manifest("\n[[resource]]\nfeature = \"none\"\nid = \"r\"\nlabel = \"R\"\n"),
       "resource references unknown feature"},
      {"duplicate resource", fs_manifest(resource("id = \"r\"\nlabel = \"R\"") + resource("id = \"r\"\nlabel = \"R\"")),
       "invalid or duplicate resource id"},
      {"resource label", fs_manifest(resource("id = \"r\"\nlabel = \"\"")), "resource label is empty"},
      {"resource format", fs_manifest(resource("id = \"r\"\nlabel = \"R\"\nformat = \"zip\"")),
       "unsupported resource format"},
      // Conditions (through patches and requirements).
      {"condition half given", fs_manifest(requirement("package = \"o\"\nrequires_feature = \"y\"\nwhen_option = \"on\"")),
       "requirement condition requires both when_option and when_value"},
      {"conflicting conditions",
       fs_manifest(main_exe("expected = \"00\"\nreplace = \"01\"\nwhen_option = \"level\"\nwhen_value = \"2\"\nwhen = {level = \"3\"}")),
       "patch has conflicting conditions for level"},
      {"agreeing conditions",
       fs_manifest(main_exe("expected = \"00\"\nreplace = \"01\"\nwhen_option = \"level\"\nwhen_value = \"2\"\nwhen = {level = \"2\"}")),
       ok},
      {"condition on another feature's option",
       fs_manifest("\n[[plugin]]\nfeature = \"extra\"\nid = \"p\"\nwhen = {level = \"1\"}\n"),
       "plugin references unknown option"},
      {"condition value", fs_manifest(main_exe("expected = \"00\"\nreplace = \"01\"\nwhen = {on = \"2\"}")),
       "patch condition has invalid option value"},
      // Constraints.
      {"constraint of no feature", fs_manifest("\n[[constraint]]\nfeature = \"none\"\nkind = \"nonsense\"\n"),
       "constraint references unknown feature"},
      {"direction", fs_manifest(constraint("kind = \"ordered_integer\"\ndirection = \"increasing\"\noptions = [\"level\", \"limit\"]")),
       "ordered_integer direction must be nondecreasing or nonincreasing"},
      {"one option", fs_manifest(constraint("kind = \"ordered_integer\"\ndirection = \"nondecreasing\"\noptions = [\"level\"]")),
       "ordered_integer requires at least two options"},
      {"boolean option", fs_manifest(constraint("kind = \"ordered_integer\"\ndirection = \"nondecreasing\"\noptions = [\"level\", \"on\"]")),
       "ordered_integer must reference same-feature integer options"},
      {"duplicate option in constraint",
       fs_manifest(constraint("kind = \"ordered_integer\"\ndirection = \"nondecreasing\"\noptions = [\"level\", \"limit\", \"level\"]")),
       "ordered_integer contains a duplicate option"},
      {"defaults out of order",
       fs_manifest(constraint("kind = \"ordered_integer\"\ndirection = \"nonincreasing\"\noptions = [\"level\", \"limit\"]")),
       "constraint defaults are invalid: Level must be greater than or equal to Limit"},
      {"requires unknown feature", fs_manifest(constraint("kind = \"requires_feature\"\nrequires_feature = \"none\"")),
       "requires_feature references unknown feature"},
      {"requires option half given",
       fs_manifest(constraint("kind = \"requires_feature\"\nrequires_feature = \"main\"\nrequires_option = \"on\"")),
       "requires_feature option constraint requires both requires_option and requires_value"},
      {"requires unknown option",
       fs_manifest(constraint("kind = \"requires_feature\"\nrequires_feature = \"extra\"\nrequires_option = \"on\"\nrequires_value = \"true\"")),
       "requires_feature references unknown option"},
      {"requires invalid value",
       fs_manifest(constraint("kind = \"requires_feature\"\nrequires_feature = \"main\"\nrequires_option = \"on\"\nrequires_value = \"maybe\"")),
       "requires_feature references invalid option value"},
      {"constraint kind", fs_manifest(constraint("kind = \"exclusive\"")), "unknown constraint kind"},
      {"legacy constraint on legacy",
       legacy_manifest("\n[[constraint]]\nfeature = \"legacy\"\nkind = \"ordered_integer\"\ndirection = \"nondecreasing\"\noptions = [\"level\", \"limit\"]\n"),
       ok},
      // Requirements.
      {"requirement in a legacy manifest", legacy_manifest("\n[[requirement]]\nfeature = \"legacy\"\n"),
       "requirements require explicit [[feature]] ownership"},
      {"requirement unknown key", fs_manifest(requirement("package = \"o\"\nrequires_feature = \"y\"\nversions = \"1\"")),
       "requirement has unknown field: versions"},
      {"requirement of no feature",
       fs_manifest("\n[[requirement]]\nfeature = \"none\"\npackage = \"o\"\nrequires_feature = \"y\"\n"),
       "requirement references unknown feature"},
      {"requirement id", fs_manifest(requirement("package = \"Other\"\nrequires_feature = \"y\"")),
       "requirement references an invalid id"},
      {"requirement on itself", fs_manifest(requirement("package = \"pkg\"\nrequires_feature = \"extra\"")),
       "requirement names its own package; use a requires_feature [[constraint]] instead"},
      {"requirement version", fs_manifest(requirement("package = \"o\"\nrequires_feature = \"y\"\nversion = \"\"")),
       "requirement version is empty"},
      // Patches.
      {"patch of no feature", fs_manifest("\n[[patch]]\nfeature = \"none\"\n"), "patch references unknown feature"},
      {"patch target", fs_manifest(patch("target = \"DISC_RAW\"")),
       "patch target must be main_exe, disc_raw, or disc_user"},
      {"patch address", fs_manifest(patch("target = \"main_exe\"\naddress = -4")), "patch address is negative"},
      {"patch offset", fs_manifest(patch("target = \"disc_user\"\noffset = -1")), "patch offset is negative"},
      {"expected empty", fs_manifest(main_exe("expected = \"\"\nreplace = \"\"")), "patch expected must be non-empty hex"},
      {"expected odd", fs_manifest(main_exe("expected = \"abc\"\nreplace = \"00\"")),
       "patch expected must be non-empty hex"},
      {"expected zz", fs_manifest(main_exe("expected = \"zz\"\nreplace = \"00\"")), "patch expected must be non-empty hex"},
      {"two replacements", fs_manifest(main_exe("expected = \"00\"\nreplace = \"01\"\nfields = [{replace = \"01\"}]")),
       "patch requires exactly one of replace, replace_from, or fields"},
      {"no replacement", fs_manifest(main_exe("expected = \"00\"")),
       "patch requires exactly one of replace, replace_from, or fields"},
      {"disc_user at 2046 with 2 bytes", fs_manifest(patch("target = \"disc_user\"\noffset = 2046\nexpected = \"0000\"\nreplace = \"0101\"")),
       ok},
      {"crosses a sector", fs_manifest(patch("target = \"disc_user\"\noffset = 2046\nexpected = \"000000\"\nreplace = \"010101\"")),
       "disc patch may not cross a sector boundary"},
      {"LBA 2^32", fs_manifest(patch("target = \"disc_raw\"\noffset = 10101763080192\nexpected = \"00\"\nreplace = \"01\"")),
       "disc patch LBA exceeds runtime index range"},
      {"LBA 2^32 - 1", fs_manifest(patch("target = \"disc_raw\"\noffset = 10101763077840\nexpected = \"00\"\nreplace = \"01\"")),
       ok},
      {"main_exe at 0xFFFFFFFC", fs_manifest(patch("target = \"main_exe\"\naddress = 0xFFFFFFFC\nexpected = \"00000000\"\nreplace = \"01010101\"")),
       ok},
      {"main_exe past 2^32", fs_manifest(patch("target = \"main_exe\"\naddress = 0xFFFFFFFC\nexpected = \"0000000000\"\nreplace = \"0101010101\"")),
       "main_exe patch exceeds 32-bit guest address space"},
      {"replace length", fs_manifest(main_exe("expected = \"0000\"\nreplace = \"01\"")),
       "patch expected/replace must be equal-length non-empty hex"},
      {"replace_from unknown key", fs_manifest(main_exe("expected = \"00\"\nreplace_from = {option = \"level\", encoding = \"u8\", addnd = 1}")),
       "replace_from has unknown field: addnd"},
      {"replace_from offset", fs_manifest(main_exe("expected = \"00\"\nreplace_from = {option = \"level\", encoding = \"u8\", offset = -1}")),
       "replace_from offset must not be negative"},
      {"replace_from encoding", fs_manifest(main_exe("expected = \"00\"\nreplace_from = {option = \"level\", encoding = \"u24le\"}")),
       "replace_from encoding is unsupported"},
      {"replace_from of a boolean", fs_manifest(main_exe("expected = \"00\"\nreplace_from = {option = \"on\", encoding = \"u8\"}")),
       "replace_from must reference a same-feature integer option"},
      {"replace_from u16 at 3 of 4", fs_manifest(main_exe("expected = \"00000000\"\nreplace_from = {option = \"level\", encoding = \"u16le\", offset = 3}")),
       "replace_from value exceeds expected byte range"},
      {"replace_from u16 at 2 of 4", fs_manifest(main_exe("expected = \"00000000\"\nreplace_from = {option = \"level\", encoding = \"u16le\", offset = 2}")),
       ok},
      {"replace_from range", fs_manifest(main_exe("expected = \"00\"\nreplace_from = {option = \"wide\", encoding = \"u8\"}")),
       "replace_from option range/addend does not fit encoding"},
      {"mips with 12 bytes",
       fs_manifest(main_exe("expected = \"01 80 04 3C 34 12 84 34 00 00 00 00\"\nreplace_from = {option = \"wide\", encoding = \"mips_lui_ori_u32\"}")),
       "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
      {"mips misaligned",
       fs_manifest(patch("target = \"main_exe\"\naddress = 0x1002\nexpected = \"01 80 04 3C 34 12 84 34\"\nreplace_from = {option = \"level\", encoding = \"mips_lui_ori_u32\"}")),
       "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
      {"mips with addend",
       fs_manifest(main_exe("expected = \"01 80 04 3C 34 12 84 34\"\nreplace_from = {option = \"level\", encoding = \"mips_lui_ori_u32\", addend = 1}")),
       "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
      {"mips on the disc",
       fs_manifest(patch("target = \"disc_raw\"\noffset = 0\nexpected = \"01 80 04 3C 34 12 84 34\"\nreplace_from = {option = \"level\", encoding = \"mips_lui_ori_u32\"}")),
       "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
      {"mips at offset 4 of 8",
       fs_manifest(main_exe("expected = \"01 80 04 3C 34 12 84 34\"\nreplace_from = {option = \"level\", encoding = \"mips_lui_ori_u32\", offset = 4}")),
       "replace_from value exceeds expected byte range"},
      {"fields empty", fs_manifest(main_exe("expected = \"00\"\nfields = []")), "sparse patch fields must not be empty"},
      {"field unknown key", fs_manifest(main_exe("expected = \"00\"\nfields = [{replace = \"01\", size = 1}]")),
       "sparse patch field has unknown field: size"},
      {"field offset", fs_manifest(main_exe("expected = \"00\"\nfields = [{offset = -1, replace = \"01\"}]")),
       "sparse patch field offset must not be negative"},
      {"field both kinds", fs_manifest(main_exe("expected = \"00\"\nfields = [{replace = \"01\", option = \"level\"}]")),
       "sparse patch field requires exactly one of literal replace or option encoding"},
      {"field neither kind", fs_manifest(main_exe("expected = \"00\"\nfields = [{offset = 0}]")),
       "sparse patch field requires exactly one of literal replace or option encoding"},
      {"field literal empty", fs_manifest(main_exe("expected = \"00\"\nfields = [{replace = \"\"}]")),
       "sparse patch literal field must be non-empty hex"},
      {"field addend only", fs_manifest(main_exe("expected = \"00\"\nfields = [{addend = 1}]")),
       "sparse dynamic field requires option and encoding"},
      {"field encoding", fs_manifest(main_exe("expected = \"00\"\nfields = [{option = \"level\", encoding = \"u9\"}]")),
       "sparse dynamic field encoding is unsupported"},
      {"field of a boolean", fs_manifest(main_exe("expected = \"00\"\nfields = [{option = \"on\", encoding = \"u8\"}]")),
       "sparse dynamic field must reference a same-feature integer option"},
      {"field range", fs_manifest(main_exe("expected = \"00\"\nfields = [{option = \"level\", encoding = \"u8\", addend = 250}]")),
       "sparse dynamic field option range/addend does not fit encoding"},
      {"mips field at 4 of 12",
       fs_manifest(main_exe("expected = \"00000000 01 80 04 3C 34 12 84 34\"\nfields = [{offset = 4, option = \"wide\", encoding = \"mips_lui_ori_u32\"}]")),
       ok},
      {"mips field at 2",
       fs_manifest(main_exe("expected = \"0000 01 80 04 3C 34 12 84 34 0000\"\nfields = [{offset = 2, option = \"wide\", encoding = \"mips_lui_ori_u32\"}]")),
       "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
      {"field past the guard", fs_manifest(main_exe("expected = \"0000000000000000\"\nfields = [{offset = 6, option = \"level\", encoding = \"u32le\"}]")),
       "sparse patch field exceeds expected guard"},
      {"fields touching", fs_manifest(main_exe("expected = \"00000000\"\nfields = [{offset = 0, replace = \"0101\"}, {offset = 2, replace = \"0101\"}]")),
       ok},
      {"fields overlapping", fs_manifest(main_exe("expected = \"00000000\"\nfields = [{offset = 0, replace = \"0101\"}, {offset = 1, replace = \"0101\"}]")),
       "sparse patch fields overlap"},
      {"when_integer unknown key", fs_manifest(main_exe("expected = \"00\"\nreplace = \"01\"\nwhen_integer = {option = \"level\", op = \"eq\", value = 1, x = 1}")),
       "when_integer has unknown field: x"},
      {"when_integer op", fs_manifest(main_exe("expected = \"00\"\nreplace = \"01\"\nwhen_integer = {option = \"level\", op = \"EQ\", value = 1}")),
       "when_integer op must be eq, ne, lt, le, gt, or ge"},
      {"when_integer of a choice", fs_manifest(main_exe("expected = \"00\"\nreplace = \"01\"\nwhen_integer = {option = \"mode\", op = \"eq\", value = 1}")),
       "when_integer must reference a same-feature integer option"},
      {"when_integer bounds", fs_manifest(main_exe("expected = \"00\"\nreplace = \"01\"\nwhen_integer = {option = \"level\", op = \"lt\", value = 11}")),
       "when_integer value is outside option bounds"},
      {"when_integer equality", fs_manifest(option("id = \"five\"\nlabel = \"F\"\ntype = \"integer\"\nmin = 0\nmax = 10\nstep = 5\ndefault = 0") +
                                            main_exe("expected = \"00\"\nreplace = \"01\"\nwhen_integer = {option = \"five\", op = \"eq\", value = 3}")),
       "when_integer equality value is not selectable"},
      {"when_integer lt off the grid", fs_manifest(option("id = \"five\"\nlabel = \"F\"\ntype = \"integer\"\nmin = 0\nmax = 10\nstep = 5\ndefault = 0") +
                                                   main_exe("expected = \"00\"\nreplace = \"01\"\nwhen_integer = {option = \"five\", op = \"lt\", value = 3}")),
       ok},
      // Overlays.
      {"overlay in a legacy manifest", legacy_manifest("", "overlay = []"),
       "disc overlays require explicit [[feature]] ownership"},
      {"overlay of no feature", fs_manifest("\n[[overlay]]\nfeature = \"none\"\n"), "overlay references unknown feature"},
      {"overlay target", fs_manifest(overlay("target = \"main_exe\"")), "overlay target must be disc_raw or disc_user"},
      {"overlay offset", fs_manifest(overlay("target = \"disc_raw\"\noffset = -1")), "overlay offset is negative"},
      {"overlay file and resource", fs_manifest(overlay("target = \"disc_raw\"\noffset = 0\nfile = \"a\"\nresource = \"b\"")),
       "overlay requires exactly one file or resource"},
      {"overlay of a folder resource",
       fs_manifest(resource("id = \"dir\"\nlabel = \"D\"\nformat = \"folder\"") +
                   overlay("target = \"disc_user\"\noffset = 0\nresource = \"dir\"\nsize = 1\nsha256 = \"{A64}\"\nexpected_sha256 = \"{A64}\"")),
       "overlay requires a verified same-feature file resource"},
      {"overlay slice", fs_manifest(resource_overlay("resource_offset = 900\nsize = 101\nexpected_sha256 = \"{A64}\"")),
       "overlay resource slice is out of bounds"},
      {"overlay slice to the end", fs_manifest(resource_overlay("resource_offset = 900\nsize = 100\nexpected_sha256 = \"{A64}\"")),
       ok},
      {"overlay unsafe file", fs_manifest(overlay("target = \"disc_raw\"\noffset = 0\nfile = \"../payload.bin\"")),
       "overlay file path is unsafe"},
      {"overlay hash in capitals",
       fs_manifest(overlay("target = \"disc_raw\"\noffset = 0\nfile = \"payload.bin\"\nsha256 = \"E12E115ACF4552B2568B55E93CBD39394C4EF81C82447FAFC997882A02D23677\"")),
       "overlay hashes must be lowercase SHA-256"},
      {"overlay expected hash of 63", fs_manifest(file_overlay("expected_sha256 = \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"")),
       "overlay hashes must be lowercase SHA-256"},
      {"resource overlay without expected", fs_manifest(resource_overlay("size = 10")),
       "resource overlay requires expected_sha256"},
      {"overlay file missing",
       fs_manifest(overlay("target = \"disc_raw\"\noffset = 0\nfile = \"none.bin\"\nsha256 = \"{A64}\"")),
       "cannot open {FOLDER}/none.bin"},
      {"overlay file empty", fs_manifest(overlay("target = \"disc_raw\"\noffset = 0\nfile = \"empty.bin\"\nsha256 = \"{A64}\"")),
       "overlay payload is empty"},
      {"overlay checksum", fs_manifest(overlay("target = \"disc_raw\"\noffset = 0\nfile = \"payload.bin\"\nsha256 = \"{A64}\"")),
       "overlay payload checksum failed"},
      {"when_feature unknown key",
       fs_manifest(file_overlay("when_feature = {package = \"a\", feature = \"b\", enabled = true, state = 1}")),
       "overlay when_feature has unknown field: state"},
      {"when_feature id", fs_manifest(file_overlay("when_feature = {package = \"A\", feature = \"b\", enabled = true}")),
       "overlay when_feature references an invalid id"},
      {"overlay target without disc digest", fs_manifest("\n[[target]]\ngame_id = \"other\"\n" + file_overlay("")),
       "feature disc overlays require an exact disc_sha256 on every [[target]]"},
      {"no overlay, target without disc digest", fs_manifest("\n[[target]]\ngame_id = \"other\"\n", "overlay = []"), ok},
      // Plugins.
      {"plugin in a legacy manifest", legacy_manifest("", "plugin = []"), "plugins require explicit [[feature]] ownership"},
      {"plugin of no feature", fs_manifest("\n[[plugin]]\nfeature = \"none\"\nid = \"p\"\n"),
       "plugin references unknown feature"},
      {"plugin id", fs_manifest("\n[[plugin]]\nfeature = \"main\"\nid = \".p\"\n"), "invalid plugin id"},
      {"plugin netplay", fs_manifest("\n[[plugin]]\nfeature = \"main\"\nid = \"p\"\nnetplay = \"INPUT\"\n"),
       "plugin netplay must be \"local_view\", \"input\" or \"host_output\""},
      // Derived discs.
      {"derived disc in a feature-style manifest", fs_manifest("", "derived_disc = []"),
       "derived_disc is a legacy conversion artifact and may not be used by feature-style packages"},
      {"derived disc kind", legacy_manifest(derived(std::string("kind = \"xdelta\"\npatch = \"delta.vcdiff\"\noutput_size = 1\n") + kDerived)),
       "derived_disc kind must be vcdiff"},
      {"derived disc path", legacy_manifest(derived(std::string("patch = \"/delta.vcdiff\"\noutput_size = 1\n") + kDerived)),
       "derived_disc patch path is unsafe"},
      {"derived disc hash before size",
       legacy_manifest(derived("patch = \"delta.vcdiff\"\noutput_size = 0\npatch_sha256 = \"A\"\noutput_sha256 = \"{A64}\"")),
       "derived_disc hashes must be lowercase SHA-256"},
      {"derived disc size", legacy_manifest(derived(std::string("patch = \"delta.vcdiff\"\noutput_size = 0\n") + kDerived)),
       "derived_disc output_size must be positive"},
      {"derived disc missing", legacy_manifest(derived(std::string("patch = \"none.vcdiff\"\noutput_size = 1\n") + kDerived)),
       "derived_disc patch asset is missing: none.vcdiff"},
  };
}

// Gives for each manifest feature the lowest format_version that admits it, the message due below
// that version, and a function that renders the same manifest for whatever version it is given.
// For resources the number is 5, so rendering with 4 should draw the message and rendering with 5
// should not.
std::vector<GateCase> gate_cases() {
  // Fixes body and top now and leaves the version open. The inner lambda copies both strings,
  // because it is called after fs_body has returned and references to the parameters would dangle
  // by then.
  auto fs_body = [](const std::string &body, const std::string &top = "") {
    return [body, top](int version) { return fs_manifest(body, top, version); };
  };
  // Stops after expected, so each user adds exactly one kind of replacement, as the patch rules
  // demand. The guard is a single byte, which suits both the u8 encoding and the literal 01.
  const std::string patch_head = "\n[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = 0x1000\nexpected = \"00\"\n";
  // Some manifests meet more than one gate, and the number listed is then the highest. The
  // resource overlay also declares verified media, which needs 8, so at version 9 the overlay's
  // own gate of 10 is the one left to fail. In the same way omit_when_default sits inside a
  // replace_from, which version 2 already allows, and is refused there for its own sake.
  return {
      {"resources", 5, "resources require format_version 5", fs_body(resource("id = \"r\"\nlabel = \"R\""))},
      {"per-feature channel", 6, "per-feature channel requires format_version 6",
       fs_body("\n[[feature]]\nid = \"x\"\nname = \"X\"\nchannel = \"experimental\"\n")},
      {"verified media", 8, "verified media requires format_version 8",
       fs_body(resource("id = \"r\"\nlabel = \"R\"\nsize = 5\nsha256 = \"{A64}\""))},
      {"source bindings", 9, "source bindings require format_version 9",
       fs_body(resource("id = \"r\"\nlabel = \"R\"\nhidden = true"))},
      {"media preparation", 9, "media preparation requires format_version 9 and a valid provider id",
       fs_body("", "prepare = \"prep\"")},
      {"constraints", 3, "constraints require format_version 3",
       fs_body(constraint("kind = \"ordered_integer\"\ndirection = \"nondecreasing\"\noptions = [\"level\", \"limit\"]"))},
      {"requires_feature constraints", 4, "requires_feature constraints require format_version 4",
       fs_body(constraint("kind = \"requires_feature\"\nrequires_feature = \"extra\""))},
      {"requirements", 7, "requirements require format_version 7",
       fs_body(requirement("package = \"other\"\nrequires_feature = \"y\""))},
      {"replace_from", 2, "replace_from requires format_version 2",
       fs_body(patch_head + "replace_from = {option = \"level\", encoding = \"u8\"}\n")},
      {"omit_when_default", 3, "typed MIPS encodings and omit_when_default require format_version 3",
       fs_body(patch_head + "replace_from = {option = \"level\", encoding = \"u8\", omit_when_default = true}\n")},
      {"sparse fields", 4, "sparse patch fields require format_version 4",
       fs_body(patch_head + "fields = [{replace = \"01\"}]\n")},
      {"when_integer", 4, "when_integer requires format_version 4",
       fs_body(patch_head + "replace = \"01\"\nwhen_integer = {option = \"level\", op = \"eq\", value = 1}\n")},
      {"overlay when_feature", 4, "overlay when_feature requires format_version 4",
       fs_body(file_overlay("when_feature = {package = \"a\", feature = \"b\", enabled = true}"))},
      {"plugins", 5, "plugins require format_version 5", fs_body("\n[[plugin]]\nfeature = \"main\"\nid = \"p\"\n")},
      {"resource overlays", 10, "resource overlays require format_version 10",
       fs_body(resource_overlay("size = 10\nexpected_sha256 = \"{A64}\""))},
  };
}

}  // namespace mod_test
