// tests/launcher/launcher_patch_test.cpp — the IPS, IPS32 and BPS decoders
// on patches the test writes (with refusals of every broken field), and the
// model's patch flow: preparing and publishing the patched ROM, and the
// MSU-1 variant.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher/files/launcher_hash.h"
#include "launcher/files/rom_patch.h"
#include "launcher/model/model_content.h"
#include "launcher/model/model_patch.h"
#include "tests/launcher/launcher_test_util.h"

namespace launcher_patch_test {

using namespace launcher_test;
using Bytes = std::vector<uint8_t>;

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }
// Takes the left operand by value, so a chain such as header + record + terminator builds up a
// copy and leaves the named operands unchanged.
Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Writes the low `bytes` bytes of v, highest first, so be(0x100, 2) gives 01 00. Higher bits are
// dropped without notice, and v has 32 bits, so `bytes` must stay within 4.
Bytes be(uint32_t v, int bytes) {
  Bytes out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}
// Lowest byte first, the order of the BPS footer: 0x12345678 becomes 78 56 34 12.
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// An IPS record: offset, size and data.
Bytes ips_record(uint32_t offset, const Bytes &data, int offset_bytes = 3) {
  // The size field has two bytes, so data must stay below 65536 bytes. Empty data would write size
  // 0, which marks a run instead of a record. IPS32 differs only in its four-byte offset.
  return be(offset, offset_bytes) + be(static_cast<uint32_t>(data.size()), 2) + data;
}
Bytes ips_run(uint32_t offset, uint32_t count, uint8_t value, int offset_bytes = 3) {
  // Size 0 announces a run: a two-byte count and the single value to repeat follow in place of
  // data.
  return be(offset, offset_bytes) + be(0, 2) + be(count, 2) + Bytes{value};
}

// The BPS number form: the inverse of the decoder's shift-and-add.
Bytes bps_number(uint64_t n) {
  // Seven bits go out per byte, lowest group first, and the top bit marks the last byte. 127
  // becomes FF, while 128 becomes 00 80.
  Bytes out;
  for (;;) {
    const uint8_t x = n & 0x7F;
    n >>= 7;
    if (n == 0) {
      out.push_back(0x80 | x);
      return out;
    }
    out.push_back(x);
    // Taking one off the rest gives each value exactly one encoding: for 128 the rest is 1, which
    // is stored as 0. Without this step the decoder, which adds that one back, would read a larger
    // number.
    --n;
  }
}
// The low two bits hold the kind: 0 reads the source, 1 takes bytes from the patch, 2 copies from
// the source, 3 copies from the target. The length is stored less one, so it must be at least 1.
// Kind 0 with length 4 gives 12, the byte 8C.
Bytes bps_action(int kind, uint64_t length) { return bps_number(((length - 1) << 2) | static_cast<uint64_t>(kind)); }
Bytes bps_move(int64_t distance) {
  // The sign sits in the lowest bit and the distance above it: 5 becomes 10, and -8 becomes 17.
  return bps_number(distance < 0 ? (static_cast<uint64_t>(-distance) << 1) | 1 : static_cast<uint64_t>(distance) << 1);
}

// A whole BPS patch of the actions, with the footer's three CRCs.
Bytes bps_patch(const Bytes &source, const Bytes &target, const Bytes &actions, size_t stated_source = SIZE_MAX) {
  // SIZE_MAX stands for the real source size; any other value is written as given, to build a
  // patch whose header disagrees with its source. The zero after the two sizes is the metadata
  // length, so the actions follow at once.
  Bytes p = text("BPS1") + bps_number(stated_source == SIZE_MAX ? source.size() : stated_source) +
            bps_number(target.size()) + bps_number(0) + actions;
  // Source and target CRCs are taken from the arguments, not from what the actions produce. A case
  // can therefore pair actions with a target they don't make.
  p = p + le32(velderui_crc32_compute(source.data(), source.size())) +
      le32(velderui_crc32_compute(target.data(), target.size()));
  // The last CRC covers all bytes before it, the other two CRCs included, so it must be computed
  // last. Since it is right even for malformed actions, those cases aren't refused merely for a
  // damaged patch.
  return p + le32(velderui_crc32_compute(p.data(), p.size()));
}

// Runs a decoder; the output, or nothing on a refusal.
bool apply(const Bytes &source, const Bytes &patch, Bytes *out) {
  uint8_t *data = nullptr;
  size_t size = 0;
  if (!rom_patch_apply(source.data(), source.size(), patch.data(), patch.size(), &data, &size)) {
    // A refusal must leave the pointer null, so there is nothing to free on this path.
    EXPECT_EQ(data, nullptr);
    return false;
  }
  out->assign(data, data + size);
  // The decoder hands over a buffer that the caller releases with free, so the bytes are copied
  // into `out` first.
  std::free(data);
  return true;
}

TEST(RomPatch, DetectFormat) {
  struct Case {
    std::string bytes;
    int format;
  };
  const Case kCases[] = {{"PATCH", kPatchFormatIps}, {"IPS32", kPatchFormatIps32}, {"BPS1", kPatchFormatBps},
                         {"PATC", kPatchFormatNone}, {"BPS", kPatchFormatNone},     {"UPS1xx", kPatchFormatNone}};
  for (const Case &c : kCases)
    EXPECT_EQ(ips_detect_format(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size()), c.format)
        << c.bytes;
}

TEST(RomPatch, IpsVectors) {
  const Bytes source = text("ABCDEFGH");
  struct Case {
    const char *what;
    Bytes patch;
    bool accepted;
    Bytes result;
  };
  // The accepted cases fix the resizing rules: offset 10 on eight source bytes leaves two zeros in
  // between, and a run of 256 extends the output to 256 bytes. In "size cut short" the E of the
  // terminator falls into the size field, giving 0x45, or 69 bytes, with only two left. The last
  // case asks for an output of nearly 4 GiB from a tiny patch.
  const Case kCases[] = {
      {"a record", text("PATCH") + ips_record(2, text("xy")) + text("EOF"), true, text("ABxyEFGH")},
      {"past the end grows with zeros", text("PATCH") + ips_record(10, text("Z")) + text("EOF"), true,
       text("ABCDEFGH") + Bytes{0, 0} + text("Z")},
      {"a run of 256", text("PATCH") + ips_run(0, 0x100, 0xFF) + text("EOF"), true, Bytes(256, 0xFF)},
      {"no terminator after a whole record", text("PATCH") + ips_record(0, text("q")), true, text("qBCDEFGH")},
      {"bytes after the terminator", text("PATCH") + ips_record(0, text("q")) + text("EOFjunk"), true,
       text("qBCDEFGH")},
      {"IPS32", text("IPS32") + ips_record(0x10, text("w"), 4) + text("EEOF"), true,
       text("ABCDEFGH") + Bytes(8, 0) + text("w")},
      {"data cut short", text("PATCH") + be(0, 3) + be(4, 2) + text("ab"), false, {}},
      {"size cut short", text("PATCH") + be(0, 3) + Bytes{0} + text("EOF"), false, {}},
      {"run cut short", text("PATCH") + be(0, 3) + be(0, 2) + be(4, 2), false, {}},
      {"too short for a terminator", text("PATCHEO"), false, {}},
      {"four bytes", text("PATC"), false, {}},
      {"not a patch", text("HELLO") + text("EOF"), false, {}},
      {"an output past the limit", text("IPS32") + ips_record(0xFFFFFF00u, text("w"), 4) + text("EEOF"), false, {}},
  };
  for (const Case &c : kCases) {
    Bytes out;
    EXPECT_EQ(apply(source, c.patch, &out), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(out, c.result) << c.what;
    }
  }
  Bytes out;
  // The data pointer of an empty vector may be null, so the decoder has to manage with size 0
  // alone. The record at offset 1 leaves one zero in front of it.
  ASSERT_TRUE(apply({}, text("PATCH") + ips_record(1, text("k")) + text("EOF"), &out)) << "an empty source";
  EXPECT_EQ(out, (Bytes{0, 'k'}));
}

TEST(RomPatch, BpsVectors) {
  const Bytes source = text("ABCDEFGH");
  const Bytes replaced = text("ABCDxyzH");
  // A source read takes bytes at the current output position, not after the last one read. After
  // ABCD and xyz the output stands at 7, so the final read of one byte yields H.
  const Bytes replace = bps_action(0, 4) + bps_action(1, 3) + text("xyz") + bps_action(0, 1);
  const Bytes repeated = text("abbbbbb");
  // With "ab" written, the copy starts at offset 1 and needs five bytes, though only one exists
  // there yet. It must run byte by byte, reading what it has just written, to give six b's.
  const Bytes repeat = bps_action(1, 2) + text("ab") + bps_action(3, 5) + bps_move(1);
  const Bytes copied = text("FGHABC");
  // Moves are relative to where the previous source copy ended. The first goes to 5 and reads FGH,
  // ending at 8; the move of -8 returns to 0 for ABC.
  const Bytes copy = bps_action(2, 3) + bps_move(5) + bps_action(2, 3) + bps_move(-8);
  Bytes bad_patch_crc = bps_patch(source, replaced, replace);
  // Only the footer's last byte changes, so header, actions and the other two CRCs still agree
  // with the source and target.
  bad_patch_crc.back() ^= 1;
  Bytes wrong_target = bps_patch(source, replaced, replace);
  struct Case {
    const char *what;
    Bytes source, patch;
    bool accepted;
    Bytes result;
  };
  // Each refusal breaks one rule. A target copy moved to 2 after two bytes would read a byte not
  // yet written. "A wrong target" has sound actions that end in H where the target CRC expects Q.
  // Eighteen bytes is one short of the smallest patch: four of magic, three one-byte numbers and
  // twelve of CRCs. Eleven zero bytes never set the top bit that ends a number.
  const Case kCases[] = {
      {"source and target reads", source, bps_patch(source, replaced, replace), true, replaced},
      {"a target copy one behind repeats a byte", source, bps_patch(source, repeated, repeat), true, repeated},
      {"source copies move both ways", source, bps_patch(source, copied, copy), true, copied},
      {"an empty target", source, bps_patch(source, {}, {}), true, {}},
      {"another source is refused first", text("ABCDEFGX"), bps_patch(source, replaced, replace), false, {}},
      {"the patch's own CRC", source, bad_patch_crc, false, {}},
      {"the stated source size", source, bps_patch(source, replaced, replace, 7), false, {}},
      {"a target copy at the write position", source,
       bps_patch(source, repeated, bps_action(1, 2) + text("ab") + bps_action(3, 5) + bps_move(2)), false, {}},
      {"a source read past the source", source, bps_patch(source, text("ABCDEFGHI"), bps_action(0, 9)), false, {}},
      {"a source copy before the start", source,
       bps_patch(source, text("AB"), bps_action(2, 2) + bps_move(-1)), false, {}},
      {"actions past the target", source, bps_patch(source, text("AB"), bps_action(0, 3)), false, {}},
      {"bytes left before the footer", source, bps_patch(source, text("AB"), bps_action(0, 2) + Bytes{0x80}), false,
       {}},
      {"an empty target with action bytes", source, bps_patch(source, {}, Bytes{0x80}), false, {}},
      {"a wrong target", source, bps_patch(source, text("ABCDxyzQ"), replace), false, {}},
      {"eighteen bytes", source, Bytes(text("BPS1")) + Bytes(14, 0), false, {}},
      {"a number of eleven bytes", source, bps_patch(source, text("A"), Bytes(11, 0x00)), false, {}},
  };
  for (const Case &c : kCases) {
    Bytes out;
    EXPECT_EQ(apply(c.source, c.patch, &out), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(out, c.result) << c.what;
    }
  }
}

// The cartridge model with a verified ROM, patching offered and a cache.
class PatchFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    rom = text("ROMDATA-ROMDATA-");
    rom_path = folder.write("game.sfc", rom);
    cache = folder.file("cache");
    std::filesystem::create_directories(cache);
    // Zeroing leaves every host option not set below off or null, so a test turns on just what it
    // needs.
    std::memset(&info, 0, sizeof info);
    info.title = "Kesto";
    info.system_name = "SUPER NINTENDO";
    info.has_expected_crc32 = 1;
    // The expected CRC is that of the ROM itself, which makes it verify. A test that changes the
    // content must compute this again.
    info.expected_crc32 = velderui_crc32_compute(rom.data(), rom.size());
    info.rom_patch_offered = 1;
    // This points into the `cache` string, so that member must not be reassigned while `info` is
    // in use.
    info.patch_cache_dir = cache.c_str();
  }
  std::unique_ptr<LauncherModel> model_with_patch(const Bytes &patch) {
    auto m = make_model(nullptr, &info, rom_path.c_str());
    launcher_model_set_rom_patch(m.get(), folder.write("fix.ips", patch).c_str());
    return m;
  }
  WorkFolder folder;
  Bytes rom;
  std::string rom_path, cache;
  VelderLauncherCGameInfo info;
};

TEST_F(PatchFlow, PublishesTheCheckedRom) {
  const Bytes patch = text("PATCH") + ips_record(0, text("rom")) + text("EOF");
  auto m = model_with_patch(patch);
  ASSERT_EQ(m->content_verdict, kLauncherVerdictVerified);
  // With patching off, preparing also returns 1 without producing a ROM, so the result below means
  // something only once this holds.
  ASSERT_TRUE(m->settings.rom_patch_enabled);
  ASSERT_EQ(launcher_model_prepare_rom_patch(m.get()), 1) << m->rom_patch_status_text;
  EXPECT_STREQ(m->rom_patch_status_text, "Patch prepared and checksum-verified.");
  const Bytes patched = text("romDATA-ROMDATA-");
  uint8_t digest[20];
  char sha1[41], patch_sha1[41];
  velderui_sha1_compute(patched.data(), patched.size(), digest);
  // The digest buffer is used again for the patch, so the first hash must be turned into hex
  // before the second is computed.
  velderui_sha1_hex(digest, sha1);
  velderui_sha1_compute(patch.data(), patch.size(), digest);
  velderui_sha1_hex(digest, patch_sha1);
  // The cached name joins the hashes of source and patch, so another ROM or another patch gets a
  // file of its own. The extension is that of the source ROM.
  const std::string expected = cache + "/" + m->content_sha1_hex + "-" + patch_sha1 + ".sfc";
  EXPECT_EQ(std::string(m->patched_rom_path), expected);
  EXPECT_EQ(host_input_test::read_file(expected), "romDATA-ROMDATA-");
  for (const auto &e : std::filesystem::directory_iterator(cache))
    EXPECT_NE(e.path().extension(), ".tmp") << "a temporary was left behind: " << e.path();
  EXPECT_STREQ(m->settings.rom_patch_result_sha1, sha1);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", velderui_crc32_compute(patched.data(), patched.size()));
  EXPECT_STREQ(m->settings.rom_patch_result_crc32, crc);
  EXPECT_STREQ(launcher_model_effective_rom_path(m.get()), expected.c_str());
  // Off and on again forgets the prepared copy.
  launcher_model_toggle_rom_patch(m.get());
  launcher_model_toggle_rom_patch(m.get());
  EXPECT_STREQ(m->patched_rom_path, "");
  // Without a prepared copy the effective path falls back to the ROM the user chose, even with
  // patching on.
  EXPECT_STREQ(launcher_model_effective_rom_path(m.get()), rom_path.c_str());
}

TEST_F(PatchFlow, Refusals) {
  const Bytes good = text("PATCH") + ips_record(0, text("rom")) + text("EOF");
  struct Case {
    const char *what;
    Bytes patch;
    std::function<void(VelderLauncherCGameInfo &)> host;
    const char *sentence;
  };
  // The last three cases use a sound patch, so only the changed host setting can cause the
  // refusal. The broken one announces nine data bytes and then ends.
  const Case kCases[] = {
      {"a broken patch", text("PATCH") + be(0, 3) + be(9, 2), [](auto &) {},
       "Patch rejected: wrong source, invalid data, or checksum failure."},
      {"another release", good, [](auto &i) { i.expected_patched_sha1 = "0000"; },
       "This executable was built for a different patch release."},
      {"no cache folder", good, [](auto &i) { i.patch_cache_dir = nullptr; },
       "Patch file or cache directory is unavailable."},
      {"an unverified ROM", good, [](auto &i) { i.expected_crc32 ^= 1; },
       "The source ROM must verify before applying a patch."},
  };
  for (const Case &c : kCases) {
    // The cases alter the fixture's shared `info`, so it is put back after each one; otherwise a
    // missing cache folder would carry over into the next case.
    VelderLauncherCGameInfo saved = info;
    c.host(info);
    auto m = model_with_patch(c.patch);
    EXPECT_EQ(launcher_model_prepare_rom_patch(m.get()), 0) << c.what;
    EXPECT_STREQ(m->rom_patch_status_text, c.sentence) << c.what;
    EXPECT_STREQ(m->patched_rom_path, "") << c.what;
    info = saved;
  }
  EXPECT_TRUE(std::filesystem::is_empty(cache)) << "nothing half-written stays in the cache";
  auto m = make_model(nullptr, &info, rom_path.c_str());
  launcher_model_toggle_rom_patch(m.get());
  EXPECT_STREQ(m->rom_patch_status_text, "Select a patch file first.");
  // With no patch chosen, the toggle leaves patching off. Preparing then counts as success,
  // because the ROM can be used as it is.
  EXPECT_EQ(launcher_model_prepare_rom_patch(m.get()), 1) << "patching off";
  EXPECT_STREQ(m->settings.rom_patch_source_path, rom_path.c_str());
}

TEST_F(PatchFlow, RomWithoutExtensionIsCachedAsRom) {
  // The bytes are the same as in the fixture's ROM, so the expected CRC still fits and only the
  // name differs.
  rom_path = folder.write("game", rom);
  auto m = model_with_patch(text("PATCH") + ips_record(0, text("r")) + text("EOF"));
  ASSERT_EQ(launcher_model_prepare_rom_patch(m.get()), 1);
  EXPECT_EQ(std::filesystem::path(m->patched_rom_path).extension(), ".rom");
}

// The MSU-1 ROM is written beside the content as <stem>.msu1<extension>
// through a temporary sibling. Written whole, it becomes the content. A
// sibling that cannot be created (its name too long for the folder) or a
// name a folder holds is "cannot write"; a write cut short (here by the
// process's file-size limit, under a ROM of 64 KiB) is "short write to";
// either leaves the content and the offer as they were.
TEST_F(PatchFlow, Msu1Variant) {
  const std::string msu = folder.write("msu1.ips", text("PATCH") + ips_record(0, text("msu")) + text("EOF"));
  info.msu1_offered = 1;
  // The host info keeps a bare pointer, so `msu` must live as long as the models made below.
  info.msu1_patch_path = msu.c_str();
  struct Case {
    const char *what;
    std::string stem;  // the content's file name without ".sfc"
    size_t rom_size;
    bool folder_in_the_way, size_limited;
    const char *line;  // the log line, before the output's path
    bool whole;
  };
  const Case kCases[] = {
      {"written whole", "game", 16, false, false, "launcher: wrote MSU-1 patched ROM: ", true},
      {"a folder in the way", "blocked", 16, true, false, "launcher: cannot write ", false},
      // 244 characters with ".sfc", 249 with ".msu1": the sibling's suffix takes its name past 255.
      {"no sibling", std::string(240, 'g'), 16, false, false, "launcher: cannot write ", false},
      {"cut short", "big", 64 * 1024, false, true, "launcher: short write to ", false},
  };
  for (const Case &c : kCases) {
    Bytes content = rom;
    // Padding to 16 changes nothing, as the ROM already has 16 bytes; 64 KiB gives a file well
    // over the 4096-byte limit set below.
    content.resize(c.rom_size, 'x');
    rom_path = folder.write(c.stem + ".sfc", content);
    info.expected_crc32 = velderui_crc32_compute(content.data(), content.size());
    const std::string out = folder.file(c.stem + ".msu1.sfc");
    if (c.folder_in_the_way) std::filesystem::create_directories(out);
    auto m = make_model(nullptr, &info, rom_path.c_str());
    // Checked before the process limit is lowered, so an early return here can't leave later tests
    // with the small limit.
    ASSERT_TRUE(m->msu1_patch_pending) << c.what;
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    void (*was)(int) = SIG_DFL;
    if (c.size_limited) {
      // Crossing the file-size limit raises SIGXFSZ, which ends the process by default. Ignored,
      // it lets the write fail with an error that the model can report.
      was = std::signal(SIGXFSZ, SIG_IGN);
      rlimit cut = before;
      // Only the soft limit drops. The hard limit stays as it was, so the process may raise the
      // soft one again afterwards.
      cut.rlim_cur = 4096;
      setrlimit(RLIMIT_FSIZE, &cut);
    }
    testing::internal::CaptureStderr();
    launcher_model_apply_msu1_patch(m.get());
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.size_limited) {
      // The limit holds for the whole process, so it is lifted before anything else is written,
      // and the former signal handler comes back after it.
      setrlimit(RLIMIT_FSIZE, &before);
      std::signal(SIGXFSZ, was);
    }
    // Comparing the entire captured text also shows that nothing else was logged.
    EXPECT_EQ(log, c.line + out + "\n") << c.what;
    EXPECT_EQ(m->msu1_patch_applied, c.whole ? 1 : 0) << c.what;
    EXPECT_EQ(std::string(m->content_path), c.whole ? out : rom_path) << c.what;
    if (c.whole) {
      EXPECT_EQ(host_input_test::read_file(m->content_path), "msuDATA-ROMDATA-");
      EXPECT_FALSE(m->msu1_patch_pending) << "the patched ROM no longer matches the CRC";
    }
    // The folder is shared by all cases, so this looks at what the earlier ones left as well.
    for (const auto &entry : std::filesystem::directory_iterator(folder.file("")))
      EXPECT_NE(entry.path().extension(), ".tmp") << c.what << ": no sibling stays";
  }
}

}  // namespace
