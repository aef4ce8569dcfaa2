/*
 * Tests the steps that build a mod plan, first alone on values made in memory and then through a
 * catalog on disk. plan_patch_step() turns a package and a selection into writes or errors, and
 * the merge functions then drop duplicates and report collisions within a plan. The later fixtures
 * install packages in a temporary mods folder, scan it, and look up resource paths or run media
 * preparers. The preparer registry and the launch timing ring belong to the process, so the tests
 * clear the first and compare counts before and after for the second.
 */
#include <gtest/gtest.h>

#include "mods/mod_registries.h"
#include "mods/package/file_digest.h"
#include "mods/package/plan_internal.h"
#include "mods/timing/launch_timing.h"
#include "tests/mods/package/catalog_fixture.h"

namespace plan_steps_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;
using namespace QuorvalenV4::modpkg;
using namespace mod_test;
using Bytes = std::vector<uint8_t>;
using Write = ModResolution::Write;

namespace {

// ---- Encodings ----------------------------------------------------------------

ModPatch value_patch(ModValueEncoding encoding, int64_t addend, Bytes expected, int64_t offset = 0) {
  // The patch has no literal replacement: its bytes come from option v plus the addend, in the
  // given encoding. expected is the guard and must be as long as that encoding writes.
  ModPatch p;
  p.feature = "f";
  p.target = ModPatchTarget::main_exe;
  p.offset = 0x1000;
  p.expected = std::move(expected);
  p.replace_from_option = "v";
  p.replace_from_encoding = encoding;
  p.replace_from_addend = addend;
  p.replace_from_offset = offset;
  return p;
}

ModPackage value_package(ModPatch patch) {
  ModPackage p;
  p.id = "pkg";
  ModFeature f;
  f.id = "f";
  // With the feature on by default, an empty selection is enough to put the patch in force.
  f.default_enabled = true;
  p.feature = {f};
  ModOption v;
  v.feature = "f";
  v.id = "v";
  v.type = ModOptionType::integer;
  // The full 64-bit range keeps the option's own limits out of the way, so a refused value is
  // refused by the encoding.
  v.min = INT64_MIN;
  v.max = INT64_MAX;
  v.default_value = "0";
  p.option = {v};
  p.patch = {std::move(patch)};
  return p;
}

TEST(PlanSteps, ValueEncodings) {
  // Little-endian LUI r4, 0x8001 and ORI r4, r4, 0x1234. The immediate is the first two bytes of
  // each word; the other two hold the opcode and registers and must come through unchanged.
  const Bytes lui_ori = {0x01, 0x80, 0x04, 0x3C, 0x34, 0x12, 0x84, 0x34};
  struct Case {
    const char *what;
    ModValueEncoding encoding;
    std::string value;
    int64_t addend;
    Bytes expected;
    Bytes replace;  // empty: no write
    bool error;
  };
  // 131071 is 0x1FFFF, so LUI gets 0x0001 and ORI 0xFFFF; ORI does not sign-extend, so the high
  // half needs no correction. 305419896 is 0x12345678, stored low byte first. The sum 3 - 4 is
  // negative and 9223372036854775807 + 1 does not fit in 64 bits, and both must be errors rather
  // than wrapped values.
  const Case cases[] = {
      {"LUI/ORI 0x1FFFF", ModValueEncoding::mips_lui_ori_u32, "131071", 0, lui_ori,
       {0x01, 0x00, 0x04, 0x3C, 0xFF, 0xFF, 0x84, 0x34}, false},
      {"LUI/ORI 0xFFFFFFFF", ModValueEncoding::mips_lui_ori_u32, "4294967295", 0, lui_ori,
       {0xFF, 0xFF, 0x04, 0x3C, 0xFF, 0xFF, 0x84, 0x34}, false},
      {"LUI/ORI -1", ModValueEncoding::mips_lui_ori_u32, "-1", 0, lui_ori, {}, true},
      {"LUI/ORI 2^32", ModValueEncoding::mips_lui_ori_u32, "4294967296", 0, lui_ori, {}, true},
      {"u16le 65535", ModValueEncoding::u16le, "65535", 0, {0, 0}, {0xFF, 0xFF}, false},
      {"u16le 65536", ModValueEncoding::u16le, "65536", 0, {0, 0}, {}, true},
      {"u8 negative sum", ModValueEncoding::u8, "3", -4, {0}, {}, true},
      {"u8 with addend", ModValueEncoding::u8, "3", 4, {0}, {7}, false},
      {"u32le", ModValueEncoding::u32le, "305419896", 0, {0, 0, 0, 0}, {0x78, 0x56, 0x34, 0x12}, false},
      {"addend overflow", ModValueEncoding::u32le, "9223372036854775807", 1, {0, 0, 0, 0}, {}, true},
      {"not canonical", ModValueEncoding::u8, "07", 0, {0}, {}, true},
      {"equal to the guard", ModValueEncoding::u8, "9", 0, {9}, {}, false},
  };
  for (const Case &c : cases) {
    const ModPackage p = value_package(value_patch(c.encoding, c.addend, c.expected));
    ModSelection s;
    s.feature["f"].values["v"] = c.value;
    ModResolution plan;
    plan_patch_step(p, s, plan);
    if (c.error) {
      // Comparing the whole list requires exactly one error, and the same text serves for bad
      // numbers, overflow and values out of range.
      EXPECT_EQ(plan.errors, std::vector<std::string>{"pkg/f: could not encode replace_from option v"}) << c.what;
      EXPECT_TRUE(plan.writes.empty()) << c.what;
      continue;
    }
    EXPECT_TRUE(plan.errors.empty()) << c.what;
    // A value whose bytes equal the guard changes nothing, so the step leaves the write out
    // without an error.
    if (c.replace.empty()) {
      EXPECT_TRUE(plan.writes.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(plan.writes.size(), 1u) << c.what;
    EXPECT_EQ(plan.writes[0].replace, c.replace) << c.what;
    EXPECT_EQ(plan.writes[0].expected, c.expected) << c.what;
  }
}

TEST(PlanSteps, OmitWhenDefaultAndSparseFields) {
  ModPatch patch = value_patch(ModValueEncoding::u8, 0, {9});
  // The flag changes both ends: the default value gives no write at all, while any other value is
  // kept even when its bytes equal the guard. Without the flag such a write is dropped, as in the
  // last row of the table above.
  patch.replace_from_omit_when_default = true;
  ModPackage p = value_package(patch);
  p.option[0].default_value = "9";
  ModSelection s;
  ModResolution plan;
  plan_patch_step(p, s, plan);  // at the default: no write at all
  EXPECT_TRUE(plan.writes.empty());
  p.option[0].default_value = "0";
  s.feature["f"].values["v"] = "9";
  plan_patch_step(p, s, plan);  // equal to the guard, kept as a guard-only write
  ASSERT_EQ(plan.writes.size(), 1u);
  EXPECT_EQ(plan.writes[0].replace, Bytes{9});

  ModPatch sparse;
  sparse.feature = "f";
  sparse.target = ModPatchTarget::main_exe;
  sparse.offset = 0x2000;
  // Four zero bytes for the literal field, followed by the LUI/ORI pair at offset 4.
  sparse.expected = {0, 0, 0, 0, 0x01, 0x80, 0x04, 0x3C, 0x34, 0x12, 0x84, 0x34};
  ModPatchField literal;
  literal.offset = 0;
  literal.replace = {0, 7};  // the first byte matches the guard, the second does not
  ModPatchField mips;
  mips.offset = 4;
  mips.option = "v";
  mips.encoding = ModValueEncoding::mips_lui_ori_u32;
  // The field with the higher offset is listed first, so the order of the result shows whether the
  // step sorts.
  sparse.fields = {mips, literal};
  ModPackage q = value_package(sparse);
  // The option takes decimal text, hence the conversion. 0x80011234 splits into 0x8001 and 0x1234,
  // the immediates the guard already has, so both pieces fall away.
  s.feature["f"].values["v"] = std::to_string(0x80011234);  // high half equal to the guard, low half too
  ModResolution sparse_plan;
  plan_patch_step(q, s, sparse_plan);
  ASSERT_EQ(sparse_plan.writes.size(), 1u);
  const Write &w = sparse_plan.writes[0];
  EXPECT_TRUE(w.replace.empty());
  ASSERT_EQ(w.fields.size(), 1u);  // only the literal piece differs
  EXPECT_EQ(w.fields[0].offset, 0u);
  // Pieces are kept or dropped whole: byte 0 equals the guard but stays, because byte 1 of the
  // same piece differs.
  EXPECT_EQ(w.fields[0].replace, (Bytes{0, 7}));
  // The high half 0x8002 goes to offset 4 and the low half 0xFFFF to offset 8, the immediates of
  // the two instructions. The opcode bytes between them belong to no piece.
  s.feature["f"].values["v"] = std::to_string(0x8002FFFF);
  sparse_plan = {};
  plan_patch_step(q, s, sparse_plan);
  ASSERT_EQ(sparse_plan.writes.size(), 1u);
  ASSERT_EQ(sparse_plan.writes[0].fields.size(), 3u);  // sorted by offset
  EXPECT_EQ(sparse_plan.writes[0].fields[1].offset, 4u);
  EXPECT_EQ(sparse_plan.writes[0].fields[1].replace, (Bytes{0x02, 0x80}));
  EXPECT_EQ(sparse_plan.writes[0].fields[2].offset, 8u);
  EXPECT_EQ(sparse_plan.writes[0].fields[2].replace, (Bytes{0xFF, 0xFF}));
}

TEST(PlanSteps, PatchOrderAndConditions) {
  ModPackage p = value_package(value_patch(ModValueEncoding::u8, 0, {0}));
  p.patch.clear();
  auto plain = [](int64_t order, uint8_t value) {
    ModPatch x;
    x.feature = "f";
    // The value doubles as the offset, so the patches touch different bytes and each write can be
    // recognized by what it writes.
    x.offset = value;
    x.expected = {0};
    x.replace = {value};
    x.order = order;
    return x;
  };
  // Sorted by order, the patch with -1 comes first, and the two with 0 keep the order in which
  // they were declared, which gives "312". The fourth is left out because v is at its default 0,
  // and 0 is not greater than 5.
  p.patch = {plain(0, 1), plain(0, 2), plain(-1, 3), plain(1, 4)};
  p.patch[3].has_when_integer = true;
  p.patch[3].when_integer_option = "v";
  p.patch[3].when_integer_op = ModIntegerPredicateOp::gt;
  p.patch[3].when_integer_value = 5;
  ModSelection s;
  ModResolution plan;
  plan_patch_step(p, s, plan);
  std::string order;
  for (const Write &w : plan.writes) order += std::to_string(w.replace[0]);
  EXPECT_EQ(order, "312");
  // 6 is greater than 5, so the conditional patch joins the other three.
  s.feature["f"].values["v"] = "6";
  plan = {};
  plan_patch_step(p, s, plan);
  EXPECT_EQ(plan.writes.size(), 4u);
}

// ---- Final merges ------------------------------------------------------------

Write plain(const char *owner, uint64_t offset, Bytes expected, Bytes replace) {
  Write w;
  w.offset = offset;
  w.expected = std::move(expected);
  w.replace = std::move(replace);
  w.package = owner;
  // Error texts name a write by package and feature, so owner "a" appears as a/x.
  w.feature = "x";
  return w;
}

// A sparse write guards the whole of expected but changes only its fields, whose offsets count
// from the start of the write. replace stays empty.
Write sparse(const char *owner, uint64_t offset, Bytes expected, std::vector<Write::Field> fields) {
  Write w = plain(owner, offset, std::move(expected), {});
  w.fields = std::move(fields);
  return w;
}

TEST(PlanMerge, Writes) {
  struct Case {
    const char *what;
    std::vector<Write> writes;
    size_t accepted;
    std::vector<std::string> errors;
    std::string code;  // of the one diagnostic, when there is one
  };
  // The earlier write stays and the later one is dropped when they clash. Reported ranges exclude
  // their end: 3 against 7 at 0x1002 is 0x1002-0x1003. A plain write owns each byte of its span,
  // even one it leaves at the guard value, so a sparse 7 over its unchanged 3 collides. Two
  // identical plain writes become one, while a sparse write that agrees with a plain one is kept
  // beside it.
  const Case cases[] = {
      {"same bytes twice", {plain("a", 0x1000, {1, 2}, {3, 4}), plain("b", 0x1000, {1, 2}, {3, 4})}, 1, {}, ""},
      {"same guard, other value", {plain("a", 0x1000, {1, 2}, {3, 4}), plain("b", 0x1000, {1, 2}, {3, 5})}, 1,
       {"b/x collides at main_exe:0x1001-0x1002 with a/x"}, "main_exe:0x1001-0x1002"},
      {"guards differ without common owned bytes",
       {sparse("a", 0x1000, {1, 2, 3}, {{0, {9}}}), sparse("b", 0x1001, {2, 7}, {{1, {8}}})}, 1,
       {"b/x has an incompatible guard at main_exe:0x1002-0x1003 with a/x"}, "main_exe:0x1002-0x1003"},
      {"sparse field beside the plain write's span",
       {plain("a", 0x1000, {1, 2}, {1, 9}), sparse("b", 0x1000, {1, 2, 3, 4}, {{2, {7}}})}, 2, {}, ""},
      {"a plain write owns its whole span",
       {plain("a", 0x1000, {1, 2, 3, 4}, {1, 9, 3, 4}), sparse("b", 0x1000, {1, 2, 3, 4}, {{2, {7}}})}, 1,
       {"b/x collides at main_exe:0x1002-0x1003 with a/x"}, "main_exe:0x1002-0x1003"},
      {"sparse writes the same value", {plain("a", 0x1000, {1, 2}, {1, 9}), sparse("b", 0x1000, {1, 2}, {{1, {9}}})}, 2,
       {}, ""},
      {"sparse writes another value", {plain("a", 0x1000, {1, 2}, {1, 9}), sparse("b", 0x1000, {1, 2}, {{1, {8}}})}, 1,
       {"b/x collides at main_exe:0x1001-0x1002 with a/x"}, "main_exe:0x1001-0x1002"},
      {"other targets never meet", {plain("a", 0x1000, {1}, {2}), [] {
                                      // Same offset but another target: the guards 1 and 5 are not
                                      // compared, since they describe different data.
                                      Write w = plain("b", 0x1000, {5}, {6});
                                      w.target = ModPatchTarget::disc_raw;
                                      return w;
                                    }()},
       2, {}, ""},
      {"malformed: no guard", {plain("a", 0x1000, {}, {})}, 0, {"a/x: resolver emitted invalid write"}, ""},
      {"malformed: lengths", {plain("a", 0x1000, {1, 2}, {3})}, 0, {"a/x: resolver emitted invalid write"}, ""},
      {"malformed: fields overlap", {sparse("a", 0x1000, {1, 2, 3}, {{0, {5, 5}}, {1, {6}}})}, 0,
       {"a/x: resolver emitted invalid write"}, ""},
      {"malformed: field past the guard", {sparse("a", 0x1000, {1, 2}, {{1, {5, 5}}})}, 0,
       {"a/x: resolver emitted invalid write"}, ""},
      {"malformed: end beyond 64 bits", {plain("a", UINT64_MAX, {1, 2}, {3, 4})}, 0,
       {"a/x: resolver emitted invalid write"}, ""},
  };
  for (const Case &c : cases) {
    ModResolution plan;
    plan.writes = c.writes;
    // Works in place: the plan's writes are replaced by the accepted ones, and errors and
    // diagnostics are added to the same plan.
    merge_writes(plan);
    EXPECT_EQ(plan.writes.size(), c.accepted) << c.what;
    EXPECT_EQ(plan.errors, c.errors) << c.what;
    // A malformed write gives an error but no diagnostic; only a clash between two writes has a
    // range and a second owner to report.
    EXPECT_EQ(plan.diagnostics.size(), c.code.empty() ? 0u : 1u) << c.what;
    if (!c.code.empty() && !plan.diagnostics.empty()) {
      const ModResolution::Diagnostic &d = plan.diagnostics[0];
      EXPECT_EQ(d.message, c.errors[0]);
      EXPECT_EQ(d.code, c.code) << c.what;
      // The later write, b, is the one reported, and a is named as the other party.
      EXPECT_EQ(d.package + d.other_package, "ba") << c.what;
    }
  }
}

ModResolution::Overlay overlay(const char *owner, uint64_t offset, Bytes payload, std::string expected_sha = "") {
  // The feature "y" tells overlays from writes in the messages, as in o/y against w/x.
  return {ModPatchTarget::disc_raw, offset, std::move(payload), "", std::move(expected_sha), owner, "y"};
}

TEST(PlanMerge, Overlays) {
  // Guards 0x10 to 0x13 but owns only 0x11 and 0x12, with the values 5 and 6.
  Write w = sparse("w", 0x10, {0, 0, 0, 0}, {{1, {5, 6}}});
  w.target = ModPatchTarget::disc_raw;
  struct Case {
    const char *what;
    std::vector<ModResolution::Overlay> overlays;
    size_t accepted;
    std::vector<std::string> errors;
  };
  // The first overlay starts at 0x0F, so its third and fourth bytes, 5 and 6, lie on the bytes the
  // write owns and agree with them. In the third row 0x12 gets 7 instead of 6 and the overlay is
  // dropped. Overlapping overlays may both stay while the shared bytes agree: 2 and 3 at 0x41 and
  // 0x42 do, a 9 at 0x42 does not. Equal overlays become one only if their expected digests are
  // equal too.
  const Case cases[] = {
      {"same bytes as the write", {overlay("o", 0x0F, {1, 0, 5, 6, 0, 9})}, 1, {}},
      {"guard-only bytes are not compared", {overlay("o", 0x10, {7})}, 1, {}},
      {"one byte differs from the write", {overlay("o", 0x11, {5, 7})}, 0,
       {"o/y collides at disc_raw:0x12-0x13 with w/x"}},
      {"identical overlays", {overlay("o", 0x40, {1, 2}), overlay("p", 0x40, {1, 2})}, 1, {}},
      {"equal bytes, other stock digest", {overlay("o", 0x40, {1, 2}, "a"), overlay("p", 0x40, {1, 2}, "b")}, 2, {}},
      {"overlapping with equal bytes", {overlay("o", 0x40, {1, 2, 3}), overlay("p", 0x41, {2, 3, 4})}, 2, {}},
      {"overlapping with another byte", {overlay("o", 0x40, {1, 2, 3}), overlay("p", 0x41, {2, 9, 4})}, 1,
       {"p/y collides at disc_raw:0x42-0x43 with o/y"}},
  };
  for (const Case &c : cases) {
    ModResolution plan;
    plan.writes = {w};
    plan.overlays = c.overlays;
    merge_overlays(plan);
    EXPECT_EQ(plan.overlays.size(), c.accepted) << c.what;
    EXPECT_EQ(plan.errors, c.errors) << c.what;
    EXPECT_EQ(plan.diagnostics.size(), c.errors.size()) << c.what;
  }
}

// ---- Resource paths ----------------------------------------------------------

class ResourcePaths : public testing::Test {
 protected:
  void SetUp() override {
    // Each resource stands for one path rule: a folder default, the same default where a file is
    // wanted, links that leave or stay in the package, no default, and an input with a shared
    // source.
    const std::string body =
        feature("main") +
        "\n[[resource]]\nfeature = \"main\"\nid = \"tex\"\nlabel = \"T\"\nformat = \"folder\"\ndefault = \"assets\"\n"
        "\n[[resource]]\nfeature = \"main\"\nid = \"file\"\nlabel = \"F\"\ndefault = \"assets\"\n"
        "\n[[resource]]\nfeature = \"main\"\nid = \"link\"\nlabel = \"L\"\nformat = \"folder\"\ndefault = \"outside\"\n"
        "\n[[resource]]\nfeature = \"main\"\nid = \"self\"\nlabel = \"P\"\nformat = \"folder\"\ndefault = \"here\"\n"
        "\n[[resource]]\nfeature = \"main\"\nid = \"gen\"\nlabel = \"G\"\nformat = \"folder\"\n"
        "\n[[resource]]\nfeature = \"main\"\nid = \"src\"\nlabel = \"S\"\ninput_only = true\nshared_source = \"disc.src\"\n";
    package = install(dir.path(), "a", "1.0.0", body, "prepare = \"prep\"");
    // Package b names the same shared source as a's "src", so a choice made in one can serve the
    // other.
    install(dir.path(), "b", "1.0.0",
            feature("g") + "\n[[resource]]\nfeature = \"g\"\nid = \"in\"\nlabel = \"I\"\ninput_only = true\nshared_source = \"disc.src\"\n",
            "prepare = \"prep\"");
    install(dir.path(), "leg", "1.0.0", "");
    fs::create_directories(package / "assets");
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", package / "outside");
    fs::create_directory_symlink(package, package / "here");
    // The scan has to follow the installs and links, because the catalog member was constructed
    // while the folder was still empty.
    ASSERT_TRUE(catalog.scan());
  }
  disc_test::TempDir dir;
  fs::path package;
  // Initialized from dir, so it must be declared after it: members are constructed in order of
  // declaration.
  ModPackageManager catalog{dir.path()};
};

TEST_F(ResourcePaths, Precedence) {
  EXPECT_EQ(catalog.feature_resource_path("a", "main", "tex"), package / "assets");
  EXPECT_EQ(catalog.feature_resource_path("a", "main", "file"), fs::path());  // a folder, not a file
  EXPECT_EQ(catalog.feature_resource_path("a", "main", "link"), fs::path());  // leaves the package
  EXPECT_EQ(catalog.feature_resource_path("a", "main", "self"), package / "here");  // the package folder itself
  EXPECT_EQ(catalog.feature_resource_path("a", "main", "gen"), fs::path());
  EXPECT_EQ(catalog.feature_resource_path("leg", "legacy", "x"), fs::path());
  EXPECT_EQ(catalog.feature_resource_path("none", "main", "tex"), fs::path());

  std::string error;
  ASSERT_TRUE(catalog.set_generated_feature_resource_default("a", "main", "gen", "texture-packs/a", &error)) << error;
  // The relative path is resolved against the mods root and returned as absolute. The folder was
  // never created, so a generated default need not exist yet.
  EXPECT_EQ(catalog.feature_resource_path("a", "main", "gen"), fs::absolute(dir / "texture-packs/a"));
  ASSERT_TRUE(catalog.set_generated_feature_resource_default("a", "main", "file", "x", &error));
  EXPECT_EQ(catalog.feature_resource_path("a", "main", "file"), fs::path());  // the package default decides
  // A path in the selection goes before the package default, though assets exists and this path
  // does not.
  catalog.selections["a"].feature["main"].resources["tex"] = "/nowhere/at/all";
  EXPECT_EQ(catalog.feature_resource_path("a", "main", "tex"), fs::path("/nowhere/at/all"));

  struct Case {
    const char *resource;
    fs::path relative;
    const char *error;
  };
  // The first four rows fail on the request: an empty path, an absolute one, an unknown resource
  // and an input-only one. The last three would still land inside the mods root, but they are not
  // in their plain form and are refused for that.
  const Case refused[] = {
      {"gen", "", "invalid generated resource default"},
      {"gen", "/abs", "invalid generated resource default"},
      {"none", "x", "invalid generated resource default"},
      {"src", "x", "invalid generated resource default"},
      {"gen", "a/../b", "generated resource default must stay relative to mods root"},
      {"gen", "./a", "generated resource default must stay relative to mods root"},
      {"gen", "a/", "generated resource default must stay relative to mods root"},
  };
  for (const Case &c : refused) {
    EXPECT_FALSE(catalog.set_generated_feature_resource_default("a", "main", c.resource, c.relative, &error))
        << c.relative;
    EXPECT_EQ(error, c.error) << c.relative;
  }
}

TEST_F(ResourcePaths, SharedSources) {
  EXPECT_EQ(catalog.feature_resource_path("a", "main", "src"), fs::path());
  catalog.selections["a"] = {};
  // Only b has a choice, and a finds it through the shared source name.
  catalog.selections["b"].feature["g"].resources["in"] = "/media/disc.cue";
  EXPECT_EQ(catalog.feature_resource_path("a", "main", "src"), fs::path("/media/disc.cue"));
  // An entry in sources decides even when it is empty: a gets no path and does not fall back to
  // b's choice.
  catalog.sources["disc.src"] = "";
  EXPECT_EQ(catalog.feature_resource_path("a", "main", "src"), fs::path());
  catalog.sources["disc.src"] = "/chosen.cue";
  // The entry in sources also overrides b's own selection, which still says /media/disc.cue.
  EXPECT_EQ(catalog.feature_resource_path("b", "g", "in"), fs::path("/chosen.cue"));
}

TEST_F(ResourcePaths, MediaLoaderReadsOnceAndRetriesFailures) {
  ModResource r;
  r.feature = "main";
  r.id = "gen";
  r.size = 4;
  r.sha256 = fingerprint_text("ABCD");
  ModSelection s;
  // The file does not exist yet, so the first load must fail.
  s.feature["main"].resources["gen"] = (dir / "m.bin").string();
  const ModPackage &p = *catalog.selected_package("a");
  MediaLoader loader(p, s);
  ModMediaBytes media;
  std::string error;
  EXPECT_FALSE(loader(r, media, error));
  EXPECT_EQ(error, "cannot read complete donor file");
  disc_test::write_text(dir / "m.bin", "ABCD");
  // The same loader is used after the failure; had it remembered the error, this would fail too.
  ASSERT_TRUE(loader(r, media, error));
  fs::remove(dir / "m.bin");
  ModMediaBytes again;
  // The file is gone by now, so the bytes can only come from the loader's memory, and the equal
  // pointers show that they are shared and not copied.
  ASSERT_TRUE(loader(r, again, error));
  EXPECT_EQ(again.get(), media.get());
}

// ---- Media preparation -------------------------------------------------------

// The newest span of the process's launch timing ring.
HostLaunchTimingRecord newest_span(uint64_t *total) {
  // Zeroed first, so an empty ring gives a record of zeros. Only one record is requested, while
  // total receives the running count that the callers compare.
  HostLaunchTimingRecord last{};
  host_launch_timing_snapshot(&last, 1, total, nullptr);
  return last;
}

class Preparation : public testing::Test {
 protected:
  void SetUp() override {
    mod_clear_media_preparers_for_tests();
    // "in" is a required input and "extra" an optional one; "out" and "opt" carry a size and a
    // digest and so may be outputs. "plain" has neither, which makes it unfit as an output.
    const std::string body =
        "\n[[feature]]\nid = \"main\"\nname = \"Main feature\"\ndefault_enabled = true\n" + feature("off") +
        "\n[[resource]]\nfeature = \"main\"\nid = \"in\"\nlabel = \"Input\"\ninput_only = true\nrequired = true\n"
        "\n[[resource]]\nfeature = \"main\"\nid = \"extra\"\nlabel = \"Extra input\"\ninput_only = true\n"
        "\n[[resource]]\nfeature = \"main\"\nid = \"out\"\nlabel = \"Output\"\nrequired = true\nsize = 4\nsha256 = \"{A64}\"\n"
        "\n[[resource]]\nfeature = \"main\"\nid = \"opt\"\nlabel = \"Optional\"\nsize = 4\nsha256 = \"{A64}\"\n"
        "\n[[resource]]\nfeature = \"main\"\nid = \"plain\"\nlabel = \"Plain\"\n";
    install(dir.path(), "gen", "1.0.0", body, "prepare = \"maker\"");
    ASSERT_TRUE(catalog.scan());
    disc_test::write_text(dir / "input.bin", "x");
    // The required input is chosen here, since without it preparation would stop before reaching
    // the checks most cases are about.
    ASSERT_TRUE(catalog.set_feature_resource_path("gen", "main", "in", dir / "input.bin"));
  }
  void TearDown() override {
    mod_clear_media_preparers_for_tests();
  }
  bool prepare(std::string *error, bool alternate = false, const ModPrepareProgress &progress = {}) {
    return catalog.prepare_resources("kesto", "/disc.cue", "/imports", error, alternate, progress);
  }
  disc_test::TempDir dir;
  ModPackageManager catalog{dir.path()};
};

using Outputs = std::map<std::string, fs::path>;

ModMediaPreparer returning(Outputs outputs) {
  // The map is captured by value because the preparer is called after the function's argument is
  // gone. It reports success without creating any file.
  return [outputs](const ModPrepareContext &, Outputs &out, std::string &) {
    out = outputs;
    return true;
  };
}

TEST_F(Preparation, OutputsAreRecordedOnlyWhenEveryCheckPasses) {
  const ModSelection before = catalog.selections["gen"];
  struct Case {
    const char *what;
    ModMediaPreparer first;
    const char *error;
  };
  // The first three rows pair a good "out" with one bad output, so they fail if anything is
  // recorded before all outputs are checked. A preparer that returns false has its text prefixed
  // with the package id, while the text of an exception arrives without it. The omitted output is
  // named by its label, not its id.
  const Case cases[] = {
      {"undeclared output", returning({{"out", "/o"}, {"nothing", "/n"}}), "preparer returned an undeclared or unverified output"},
      {"an input as output", returning({{"out", "/o"}, {"in", "/i"}}), "preparer returned an undeclared or unverified output"},
      {"unverified output", returning({{"out", "/o"}, {"plain", "/p"}}), "preparer returned an undeclared or unverified output"},
      {"required output omitted", returning({{"opt", "/p"}}), "gen: preparer omitted Output"},
      {"preparer fails",
       [](const ModPrepareContext &, Outputs &, std::string &e) {
         e = "the disc is not the right one";
         return false;
       },
       "gen: the disc is not the right one"},
      {"preparer throws",
       [](const ModPrepareContext &, Outputs &, std::string &) -> bool { throw std::runtime_error("out of space"); },
       "out of space"},
  };
  for (const Case &c : cases) {
    // The first registration under an id stays, so the preparer of the preceding case has to be
    // cleared away.
    mod_clear_media_preparers_for_tests();
    ASSERT_TRUE(mod_register_media_preparer("maker", c.first, nullptr));
    std::string error;
    EXPECT_FALSE(prepare(&error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    // Comparing the entire selection also catches a partial change outside the outputs.
    EXPECT_EQ(catalog.selections["gen"], before) << c.what;
  }
  std::string error;
  EXPECT_FALSE(prepare(&error, true));
  EXPECT_EQ(error, "gen: ");  // no second operation registered

  mod_clear_media_preparers_for_tests();
  ModPrepareContext seen;
  ASSERT_TRUE(mod_register_media_preparer(
      "maker",
      [&](const ModPrepareContext &context, Outputs &out, std::string &) {
        // Copies the context out, so that it can be inspected after the call.
        seen = context;
        out = {{"out", dir / "made.bin"}};
        return true;
      },
      nullptr));
  uint64_t spans_before = 0;
  // Only the count is wanted here; the failed calls above may already have left spans in the ring.
  newest_span(&spans_before);
  ASSERT_TRUE(prepare(&error)) << error;
  EXPECT_EQ(catalog.selections["gen"].feature["main"].resources.at("out"), (dir / "made.bin").string());
  EXPECT_EQ(seen.feature_id, "main");
  EXPECT_EQ(seen.disc_image, "/disc.cue");
  // The program folder handed to the preparer is the parent of the mods root.
  EXPECT_EQ(seen.program_dir, dir.path().parent_path());
  // An optional input that was not chosen is still listed, with an empty path, so a preparer can
  // look it up without checking that it is there.
  EXPECT_EQ(seen.inputs, (std::map<std::string, fs::path>{{"extra", ""}, {"in", dir / "input.bin"}}));
  uint64_t spans = 0;
  const HostLaunchTimingRecord span = newest_span(&spans);
  EXPECT_EQ(spans, spans_before + 1) << "one span per preparer call";
  EXPECT_EQ(span.stage, uint32_t(kLaunchMediaProvider));
  EXPECT_STREQ(span.package, "gen");
  EXPECT_STREQ(span.feature, "main");
  EXPECT_EQ(span.ok, 1u);
}

TEST_F(Preparation, WhatIsNeverPreparedAndCancellation) {
  std::string error;
  // No preparer is registered yet, so success shows that a package for another game is skipped
  // before one is looked for.
  EXPECT_TRUE(catalog.prepare_resources("other", "/disc.cue", "/imports", &error, false, {}));  // not its game
  EXPECT_FALSE(prepare(&error));
  EXPECT_EQ(error, "gen: media preparer is not installed");
  ASSERT_TRUE(catalog.set_feature_enabled("gen", "main", false));
  EXPECT_TRUE(prepare(&error));  // nothing enabled: no preparer needed
  ASSERT_TRUE(catalog.set_feature_enabled("gen", "main", true));

  ASSERT_TRUE(mod_register_media_preparer("maker", returning({{"out", "/o"}}), returning({{"out", "/alt"}})));
  std::vector<std::string> texts;
  // Builds a progress callback that records each text and returns false at the n-th call, which
  // cancels. With n = 2 the first call returns 1 < 2, true, and the second 2 < 2, false.
  auto cancel_at = [&](size_t n) {
    return [&texts, n](float, const std::string &text) {
      texts.push_back(text);
      return texts.size() < n;
    };
  };
  EXPECT_FALSE(prepare(&error, false, cancel_at(1)));
  EXPECT_EQ(error, "Preparation canceled.");
  // The callback counts by the size of this list, so it has to be emptied before the next run.
  texts.clear();
  EXPECT_FALSE(prepare(&error, false, cancel_at(2)));
  EXPECT_EQ(texts, (std::vector<std::string>{"Preparing Main feature", "Verifying prepared content"}));
  // The preparer had already returned its output when the second call canceled, and it must not
  // have been recorded.
  EXPECT_FALSE(catalog.selections["gen"].feature["main"].resources.count("out"));
  ASSERT_TRUE(prepare(&error, true));
  // The flag selects the second registered operation, which returns /alt instead of /o.
  EXPECT_EQ(catalog.selections["gen"].feature["main"].resources.at("out"), "/alt");

  // The output from the run above is still in the selection, yet a missing required input stops
  // the preparation all the same.
  catalog.selections["gen"].feature["main"].resources.erase("in");
  EXPECT_FALSE(prepare(&error));
  EXPECT_EQ(error, "gen: select Input");
}

}  // namespace

}  // namespace plan_steps_test
