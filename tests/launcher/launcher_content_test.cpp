// tests/launcher/launcher_content_test.cpp — taking content: the cartridge
// verdicts against expectations and known dumps, header skips, archives and
// unreadable files; the disc profile's identity from the host; and disc
// sets with the sibling autofill.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/files/launcher_hash.h"
#include "launcher/model/model_content.h"
#include "tests/launcher/launcher_test_util.h"

namespace launcher_content_test {

using namespace launcher_test;

// Fills the bytes with seed + 7i modulo 256: seed 1 gives 1, 8, 15 and so on. Another seed gives
// other content of the same size, and no signature appears at the start unless a test writes one.
std::vector<uint8_t> pattern(size_t size, uint8_t seed = 1) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// Gives the CRC32 of what follows the first skip bytes as eight upper-case hex digits, the form
// the model shows; the ninth char is the terminator. skip must not exceed the size, because the
// subtraction is unsigned.
std::string crc_text(const std::vector<uint8_t> &bytes, size_t skip = 0) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", velderui_crc32_compute(bytes.data() + skip, bytes.size() - skip));
  return text;
}

// The vector gets its 32 bytes first because the hash function writes through a bare pointer.
std::vector<uint8_t> sha256_of(const std::vector<uint8_t> &bytes) {
  std::vector<uint8_t> d(32);
  velderui_sha256_compute(bytes.data(), bytes.size(), d.data());
  return d;
}

// Zeroed apart from title and system, so a test starts with no expectations, no known dumps and no
// host callbacks. The title turns up in the verdict texts as "Kesto needs".
VelderLauncherCGameInfo cartridge_game() {
  VelderLauncherCGameInfo info;
  std::memset(&info, 0, sizeof info);
  info.title = "Kesto";
  info.system_name = "SUPER NINTENDO";
  return info;
}

TEST(LauncherContent, NothingChosen) {
  WorkFolder folder;
  VelderLauncherCGameInfo info = cartridge_game();
  auto m = make_model(nullptr, &info);
  // An empty path means that nothing is chosen, not that a file failed to open: the verdict is
  // None rather than Unusable.
  launcher_model_set_rom(m.get(), "");
  EXPECT_STREQ(m->content_name, "(none)");
  EXPECT_STREQ(m->content_size_text, "--");
  EXPECT_EQ(m->content_verdict, kLauncherVerdictNone);
  EXPECT_FALSE(m->content_selected);
}

TEST(LauncherContent, HeadersAreNotHashed) {
  WorkFolder folder;
  VelderLauncherCGameInfo info = cartridge_game();
  auto m = make_model(nullptr, &info);
  // 1 MiB plus 512 bytes, the size of a ROM with a copier header in front.
  std::vector<uint8_t> copier = pattern((1 << 20) + 512);
  std::vector<uint8_t> ines_copier = copier;
  // Only the four signature bytes are copied, without the literal's terminator. The size still
  // suggests a copier header, so this file fits both rules and shows which comes first.
  std::memcpy(ines_copier.data(), "NES\x1A", 4);
  std::vector<uint8_t> ines = pattern(40);
  std::memcpy(ines.data(), "NES\x1A", 4);
  // A 16-byte header would use up the whole file and leave nothing to hash, so all 16 bytes are
  // expected to count.
  std::vector<uint8_t> tiny = pattern(16);
  std::memcpy(tiny.data(), "NES\x1A", 4);
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    size_t skip;
  };
  const Case kCases[] = {{"a copier header", copier, 512},
                         {"an iNES header wins over the copier size", ines_copier, 16},
                         {"an iNES header", ines, 16},
                         {"16 bytes are not a header", tiny, 0},
                         {"no header", pattern(1000), 0}};
  // The cases share one model and one file name, so the CRC must be computed afresh even when the
  // path is the same as before.
  for (const Case &c : kCases) {
    const std::string path = folder.write("rom.bin", c.bytes);
    launcher_model_set_rom(m.get(), path.c_str());
    EXPECT_EQ(std::string(m->content_crc32_hex), crc_text(c.bytes, c.skip)) << c.what;
  }
  // This still describes the last case: 1000 bytes round down to 0.00 MB and 0 Mbit.
  EXPECT_STREQ(m->content_size_text, "0.00 MB (0 Mbit)");
  launcher_model_set_rom(m.get(), folder.write("big.bin", copier).c_str());
  // The file has 1,049,088 bytes, which rounds to 1.00 MB with or without the 512 header bytes; 1
  // MB is 8 Mbit.
  EXPECT_STREQ(m->content_size_text, "1.00 MB (8 Mbit)");
}

// Plays the host's description callback. It puts the size it was given into the text, so the test
// can tell that the model passed on the real file length of 4096.
int describe(void *, const uint8_t *, size_t size, char *text, size_t text_size) {
  std::snprintf(text, text_size, "It has %zu bytes.", size);
  return 1;
}

TEST(LauncherContent, Verdicts) {
  WorkFolder folder;
  // Same size, different bytes: only a hash can tell the two files apart.
  const std::vector<uint8_t> good = pattern(4096, 3), other = pattern(4096, 9);
  const std::string good_path = folder.write("good.sfc", good), other_path = folder.write("other.sfc", other);
  std::vector<uint8_t> zip = pattern(64);
  // P, K, 3, 4 is the signature that opens a ZIP file. The rest is filler, so the archive verdict
  // cannot depend on unpacking anything.
  zip[0] = 'P', zip[1] = 'K', zip[2] = 3, zip[3] = 4;
  const std::string zip_path = folder.write("game.zip", zip);
  const std::string empty_path = folder.write("empty.sfc", std::vector<uint8_t>{});
  const std::vector<uint8_t> good_sha = sha256_of(good);
  // Expected SHA-256 digests are passed as rows of 32 raw bytes with a row count, hence the
  // two-dimensional array.
  uint8_t sha[1][32];
  std::memcpy(sha[0], good_sha.data(), 32);
  // The dump rows below hold pointers into these strings, so both must outlive the models that use
  // the rows.
  const std::string good_crc = crc_text(good), other_crc = crc_text(other);
  // A row holds the name, SHA-256, SHA-1 and CRC32 as text, the flag for an accepted dump, and a
  // note.
  const VelderLauncherCKnownDump crc_only[] = {{"Good (USA)", nullptr, nullptr, good_crc.c_str(), 1, nullptr}};
  // Null and "" both stand for an absent hash here, and neither may match a file.
  const VelderLauncherCKnownDump no_hashes[] = {{"Nothing", nullptr, "", nullptr, 1, nullptr}};
  // Both rows carry the CRC of the good file, but only the second is accepted. A search that
  // stopped at the first match would report "Early" and the wrong verdict.
  const VelderLauncherCKnownDump both[] = {{"Early", nullptr, nullptr, good_crc.c_str(), 0, nullptr},
                                           {"Late", nullptr, nullptr, good_crc.c_str(), 1, nullptr}};
  const VelderLauncherCKnownDump bad[] = {{"Bad Dump", nullptr, nullptr, other_crc.c_str(), 0, "Find another."}};

  // crc and sha256 choose which expectations are switched on, and describe whether the host
  // callback is set. text_start is only the beginning of the expected text.
  struct Case {
    const char *what;
    const char *path;
    bool crc, sha256;
    const VelderLauncherCKnownDump *dumps;
    int dump_count;
    bool describe;
    LauncherContentVerdict verdict;
    const char *text_start, *matched;
  };
  const Case kCases[] = {
      {"both expectations met", good_path.c_str(), true, true, nullptr, 0, false, kLauncherVerdictVerified, "", ""},
      {"only the CRC: falls through to the dumps", other_path.c_str(), true, false, nullptr, 0, false,
       kLauncherVerdictUnrecognised, "This file matches no known dump: it may be another revision", ""},
      {"a CRC-only dump row matches", good_path.c_str(), false, false, crc_only, 1, false, kLauncherVerdictVerified, "",
       "Good (USA)"},
      {"a row without hashes never matches", good_path.c_str(), false, false, no_hashes, 1, false,
       kLauncherVerdictUnrecognised, "This file matches no known dump", ""},
      {"a later accepted row wins", good_path.c_str(), false, false, both, 2, false, kLauncherVerdictVerified, "",
       "Late"},
      {"another known dump", other_path.c_str(), true, false, bad, 1, false, kLauncherVerdictOtherDump,
       "This is Bad Dump. Kesto needs the ROM it was built from (CRC32 ", "Bad Dump"},
      {"a ZIP", zip_path.c_str(), true, false, nullptr, 0, false, kLauncherVerdictArchive,
       "This is a ZIP archive, not a ROM. Extract it first, then select the ROM file that was inside.", ""},
      {"no expectation at all", other_path.c_str(), false, false, nullptr, 0, false,
       kLauncherVerdictNothingToCompare, "", ""},
      {"the host describes the dump", other_path.c_str(), true, false, nullptr, 0, true, kLauncherVerdictUnrecognised,
       "This file matches no known dump. It has 4096 bytes. Kesto needs", ""},
      {"a missing file", "/nowhere/x.sfc", true, false, nullptr, 0, false, kLauncherVerdictUnusable,
       "This file could not be opened. It may have been moved or deleted.", ""},
      {"an empty file", empty_path.c_str(), true, false, nullptr, 0, false, kLauncherVerdictUnusable,
       "This file is empty.", ""},
  };
  // A fresh info and model for each case, so no expectation or verdict carries over from the row
  // before.
  for (const Case &c : kCases) {
    VelderLauncherCGameInfo info = cartridge_game();
    info.has_expected_crc32 = c.crc;
    // The value is filled in for all cases and describes the good file; has_expected_crc32 alone
    // decides whether it counts. That is why other_path fails the CRC when crc is true and has
    // nothing to compare when it is false.
    info.expected_crc32 = velderui_crc32_compute(good.data(), good.size());
    if (c.sha256) {
      info.expected_sha256 = sha;
      info.expected_sha256_count = 1;
    }
    info.known_dumps = c.dumps;
    info.known_dump_count = c.dump_count;
    if (c.describe) info.describe_dump = describe;
    info.verdict_footnote = c.verdict == kLauncherVerdictOtherDump ? "See the guide." : nullptr;
    auto m = make_model(nullptr, &info);
    launcher_model_set_rom(m.get(), c.path);
    EXPECT_EQ(m->content_verdict, c.verdict) << c.what;
    // rfind with position 0 can only match at the start, which makes this a prefix test. An empty
    // text_start matches any text, so those rows check the verdict and the dump name but not the
    // wording.
    EXPECT_EQ(std::string(m->content_verdict_text).rfind(c.text_start, 0), 0u) << c.what << ": " << m->content_verdict_text;
    EXPECT_STREQ(m->matched_dump_name, c.matched) << c.what;
  }
  // The note of the matched dump and the footnote follow verdict 3.
  VelderLauncherCGameInfo info = cartridge_game();
  info.has_expected_crc32 = 1;
  info.known_dumps = bad;
  info.known_dump_count = 1;
  info.verdict_footnote = "See the guide.";
  auto m = make_model(nullptr, &info);
  launcher_model_set_rom(m.get(), other_path.c_str());
  const std::string text = m->content_verdict_text;
  // The leading full stop closes the sentence with the requirement; the dump's note comes next and
  // the footnote last, joined by single spaces.
  EXPECT_NE(text.find(". Find another. See the guide."), std::string::npos) << text;
}

TEST(LauncherContent, RequirementPhrase) {
  // A names its strongest hash, the SHA-256. The second row has no name, so it becomes "the
  // supported ROM", and without a SHA-256 it falls back to SHA-1. C is not accepted and is left
  // out; D has only its CRC32.
  const VelderLauncherCKnownDump rows[] = {{"A", "aa", "bb", "cc", 1, nullptr},
                                           {"", nullptr, "bb", "cc", 1, nullptr},
                                           {"C", nullptr, nullptr, "cc", 0, nullptr},
                                           {"D", nullptr, nullptr, "dd", 1, nullptr}};
  uint8_t digest[1][32] = {};
  // One nonzero byte is enough to check order and case: the phrase must begin with lower-case "ab"
  // and go on with 62 zeros.
  digest[0][0] = 0xAB;
  const char *const sha1[] = {"0123"};
  struct Case {
    const char *what;
    int dumps;
    bool sha256, sha1, crc;
    const char *phrase;
  };
  // Read downwards, the cases give the precedence: accepted dump rows, then SHA-256, SHA-1 and
  // CRC32. Each drops the source that won before, until nothing is left and the phrase is empty.
  const Case kCases[] = {
      {"accepted rows", 4, true, true, true, "A (SHA-256 aa) or the supported ROM (SHA-1 bb) or D (CRC32 dd)"},
      {"a SHA-256", 0, true, true, true,
       "the ROM it was built from (SHA-256 ab00000000000000000000000000000000000000000000000000000000000000)"},
      {"a SHA-1", 0, false, true, true, "the ROM it was built from (SHA-1 0123)"},
      {"a CRC", 0, false, false, true, "the ROM it was built from (CRC32 0000BEEF)"},
      {"nothing", 0, false, false, false, ""},
  };
  for (const Case &c : kCases) {
    VelderLauncherCGameInfo info = cartridge_game();
    info.known_dumps = rows;
    // The rows are set in all cases; a count of 0 is what takes them out.
    info.known_dump_count = c.dumps;
    // The comma keeps both assignments under the one if, so pointer and count are set together or
    // not at all.
    if (c.sha256) info.expected_sha256 = digest, info.expected_sha256_count = 1;
    if (c.sha1) info.expected_sha1 = sha1, info.expected_sha1_count = 1;
    info.has_expected_crc32 = c.crc;
    // Shorter than eight digits on purpose: the phrase must pad it to 0000BEEF.
    info.expected_crc32 = 0xBEEF;
    auto m = make_model(nullptr, &info);
    char phrase[640];
    // No ROM has been chosen in this model, so the phrase comes from the game info alone.
    lm_rom_requirement(m.get(), phrase);
    EXPECT_STREQ(phrase, c.phrase) << c.what;
  }
}

// Counts how often the host is asked. It is shared by the tests in this namespace, so set it to 0
// right before the calls to be counted.
int g_verify_calls = 0;
// The path picks the answer: "refused" returns 0 and leaves out untouched, "bad" gives status 3,
// anything else status 2. Keep those words out of file names, and folder names too, unless that
// answer is wanted.
int fake_disc_verify(const char *path, VelderLauncherCDiscVerify *out) {
  ++g_verify_calls;
  if (std::strstr(path, "refused")) return 0;
  std::strcpy(out->serial, "ZKVQ-62719");
  std::strcpy(out->region, "NTSC-U");
  // Any nonzero value may mean yes; 7 lets the test see that the model turns it into 1.
  out->serial_ok = 7;
  out->status = std::strstr(path, "bad") ? 3 : 2;
  out->track_count = 3;
  out->netplay_match = 1;
  std::strcpy(out->fingerprint, "abcd");
  std::strcpy(out->note, "A note.");
  return 1;
}

TEST(LauncherContent, DiscIdentityFromTheHost) {
  WorkFolder folder;
  const std::string cue = folder.write("Kesto.cue", "FILE \"Kesto.bin\" BINARY\n");
  VelderLauncherCGameInfo info = psx_game();
  info.disc_verify = fake_disc_verify;
  info.region_label = "NTSC-J";
  // The path goes in with the creation of the model, so the checks below see an identity without a
  // call to launcher_model_set_rom.
  auto m = make_model(nullptr, &info, cue.c_str());
  EXPECT_STRNE(m->content_size_text, "--");
  EXPECT_EQ(m->content_verdict, kLauncherVerdictNone) << "discs are not hashed";
  EXPECT_STREQ(m->content_sha1_hex, "");
  EXPECT_STREQ(m->disc_identity.serial, "ZKVQ-62719");
  EXPECT_EQ(m->disc_identity.serial_ok, 1);
  EXPECT_EQ(m->disc_identity.status, 2);
  EXPECT_EQ(m->disc_identity.track_count, 3);
  EXPECT_STREQ(m->disc_identity.note, "A note.");
  // When the host cannot answer, the game's own identity stands in.
  const std::string refused = folder.write("refused.cue", "x");
  // Nothing of the first disc may linger: the serial, the region and the status must all change
  // from what the host gave for Kesto.cue.
  launcher_model_set_rom(m.get(), refused.c_str());
  EXPECT_STREQ(m->disc_identity.serial, "TWRX-51806");
  EXPECT_STREQ(m->disc_identity.region, "NTSC-J");
  EXPECT_EQ(m->disc_identity.status, 1);
  // Null clears the content, and the identity goes with it: status 0 and an empty serial, not the
  // game's own as after a refusal.
  launcher_model_set_rom(m.get(), nullptr);
  EXPECT_EQ(m->disc_identity.status, 0);
  EXPECT_STREQ(m->disc_identity.serial, "");
  EXPECT_STREQ(m->content_size_text, "--");
}

// Keeps the roster and the info as members because the info points into the roster. A second call
// of with replaces both, so a model from an earlier call should not be used after it.
class DiscSets : public ::testing::Test {
 protected:
  std::unique_ptr<LauncherModel> with(const std::vector<VelderLauncherCDisc> &rows) {
    roster = rows;
    // This overwrites the whole info, so it must come before the fields below. The roster is
    // copied before its data pointer is taken, since the assignment can move its storage.
    info = psx_game();
    info.disc_verify = fake_disc_verify;
    info.disc_roster = roster.data();
    info.disc_count = static_cast<int>(roster.size());
    return make_model(nullptr, &info);
  }
  WorkFolder folder;
  std::vector<VelderLauncherCDisc> roster;
  VelderLauncherCGameInfo info;
};

TEST_F(DiscSets, AutofillRenumbersTheSiblings) {
  struct Case {
    const char *what;
    std::vector<std::string> files;  // present files; the first is picked for slot 0
    int numbers[2];
    int filled;
    const char *second;  // the second slot's file name after the fill
  };
  // A roster number of 0 lets the slot's position count, so {0, 0} means discs 1 and 2. Disc 22
  // exists to catch a plain text replacement, which would turn "Disc 12" into "Disc 22". In
  // "disc1/Game disc1.cue" the folder and the name must both change, or the path leads nowhere.
  const Case kCases[] = {
      {"Disc 1 to Disc 2", {"Game (Disc 1).cue", "Game (Disc 2).cue"}, {0, 0}, 1, "Game (Disc 2).cue"},
      {"Disc 12 is not Disc 1", {"Game (Disc 12).cue", "Game (Disc 22).cue"}, {0, 0}, 0, ""},
      {"CD1 keeps its case", {"GAME_CD1.bin", "GAME_CD2.bin"}, {0, 0}, 1, "GAME_CD2.bin"},
      {"every occurrence", {"disc1/Game disc1.cue", "disc2/Game disc2.cue"}, {0, 0}, 1, "Game disc2.cue"},
      {"same numbers are never filled", {"Game (Disc 1).cue", "Game (Disc 2).cue"}, {1, 1}, 0, ""},
  };
  for (const Case &c : kCases) {
    // A folder per case, as several cases use the same names: a "Game (Disc 2).cue" left by the
    // first would otherwise be there for later ones.
    WorkFolder own;
    std::vector<std::string> paths;
    for (const std::string &f : c.files) paths.push_back(own.write(f, "x"));
    // Both roster paths lead to files that do not exist, so the second slot is open to the
    // autofill. If nothing is filled, it keeps its old path.
    auto m = with({{c.numbers[0], nullptr, "/nowhere/a.cue"}, {c.numbers[1], nullptr, "/nowhere/b.cue"}});
    launcher_model_set_disc_path(m.get(), 0, paths[0].c_str());
    EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), c.filled) << c.what;
    EXPECT_EQ(std::string(launcher_model_disc_path(m.get(), 1)),
              c.filled ? own.file(c.files[1]) : std::string("/nowhere/b.cue"))
        << c.what;
    // Filling the sibling must not change the chosen content, which stays the first file. For a
    // name without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is
    // compared.
    EXPECT_STREQ(m->content_name, c.files[0].substr(c.files[0].rfind('/') + 1).c_str()) << c.what;
  }
}

TEST_F(DiscSets, ContentPicksItsSlot) {
  const std::string one = folder.write("a/Kesto (Disc 1).cue", "x");
  // Differs from the roster's entry in folder, letter case and the case of the extension, so only
  // the bare name can link it to the second slot.
  const std::string two_elsewhere = folder.write("b/KESTO (DISC 2).CUE", "x");
  const std::string stray = folder.write("stray.cue", "x");
  auto m = with({{0, nullptr, one.c_str()}, {0, nullptr, "/nowhere/Kesto (Disc 2).cue"}});
  EXPECT_EQ(m->selected_disc, 0);
  launcher_model_set_rom(m.get(), two_elsewhere.c_str());
  EXPECT_EQ(m->selected_disc, 1) << "the same name without its extension, in any case, selects the slot";
  // The slot index starts at 0 and the disc number at 1; the roster row gives no number of its
  // own.
  EXPECT_EQ(m->settings.disc_number, 2);
  launcher_model_set_rom(m.get(), stray.c_str());
  EXPECT_EQ(m->selected_disc, 1);
  EXPECT_EQ(std::string(m->disc_paths[1]), stray) << "a file of no slot goes into the selected one";
  // The calls above have already asked the host, so the count starts again here.
  g_verify_calls = 0;
  launcher_model_select_disc(m.get(), 1);
  EXPECT_EQ(g_verify_calls, 0) << "the selected disc is not identified again";
  launcher_model_select_disc(m.get(), 0);
  EXPECT_EQ(g_verify_calls, 1);
  EXPECT_EQ(std::string(m->content_path), one);
  // Slot 0 has its own file and slot 1 now holds the stray one; both exist, so both count as
  // ready.
  EXPECT_EQ(launcher_model_discs_ready_count(m.get()), 2);
}

}  // namespace
