// tests/launcher/launcher_services_test.cpp — the launcher's small services
// on files and sockets the tests make: the moderation list (its file read,
// written and kept whole when it holds lines the list cannot), the UDP port
// probe against ports the test holds on 127.0.0.1, endpoint texts, the emoji
// scanner, the flag sheet and its box filter, and restoring emoji in
// display text.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/kit/shell_theme.h"
#include "launcher/services/emoji.h"
#include "launcher/services/moderation.h"
#include "launcher/services/udp_probe.h"
#include "launcher/window/stb_image_write_static.h"
#include "tests/input/host_input_util.h"

namespace {

using host_input_test::read_file;
using host_input_test::ScratchDir;
using host_input_test::write_file;

// ---- Moderation list ----------------------------------------------------------------------------

const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

// The table as "id|label|level" lines, in order.
std::string entries() {
  std::string out;
  for (int i = 0; i < velder_moderation_count(); ++i) {
    // The 40-byte id buffer holds the longest id the list keeps, 39 characters and the terminator,
    // so nothing is cut here. A missing label shows as an empty middle field, as in "xyz||2".
    char id[40], label[64];
    int level = -1;
    velder_moderation_get(i, id, sizeof id, label, sizeof label, &level);
    out += std::string(id) + "|" + label + "|" + std::to_string(level) + "\n";
  }
  return out;
}

// Cases share one process-wide list. Comparing the whole of entries() after each load therefore
// also proves that a load replaces what the case before it left.
TEST(Moderation, LoadReadsTheTwoSections) {
  struct Case {
    const char *what, *file;
    // The expected result of entries() after the load; clean says whether the load error text must
    // be empty.
    std::string entries;
    bool clean;
  };
  // The two ids sit on either side of the length limit: 39 characters are kept, 40 make the loader
  // skip the line and report it.
  const std::string forty(40, 'a'), thirty_nine(39, 'a');
  // This string must outlive kCases, which stores only its c_str() pointer. The second line has no
  // blanks around "=", which must read the same as " = ".
  const std::string long_id = "[blocked]\n" + forty + " = Long\n" + thirty_nine + "=Fits\n";
  const Case kCases[] = {
      {"no file", nullptr, "", true},
      {"an entry before any section", "abc = Somebody\n", "", false},
      {"[Blocked] is another section", "[Blocked]\nabc = Somebody\n", "", false},
      {"blanks are trimmed", "[ignored]\n  xyz = Name  \n", "xyz|Name|1\n", true},
      {"an id alone", "[blocked]\r\nxyz\r\n", "xyz||2\n", true},
      {"comments, blank lines, duplicates kept",
       "# c\n; c\n\n[ignored]\na = A\n[blocked]\na = B\n\tb=\n", "a|A|1\na|B|2\nb||2\n", true},
      {"an id of 40 characters is skipped", long_id.c_str(), thirty_nine + "|Fits|2\n", false},
      {"an empty id is skipped", "[ignored]\n= nobody\n", "", false},
  };
  for (const Case &c : kCases) {
    ScratchDir dir;
    // A null file writes nothing, so the folder stays empty. That must give an empty list and no
    // error, as on a first run.
    if (c.file) write_file(dir.file("moderation.ini"), c.file);
    velder_moderation_load(dir.path().c_str());
    EXPECT_EQ(entries(), c.entries) << c.what;
    EXPECT_EQ(velder_moderation_load_error()[0] == '\0', c.clean) << c.what << ": " << velder_moderation_load_error();
  }
  ScratchDir dir;
  write_file(dir.file("moderation.ini"), "[ignored]\nok = 1\n[friends]\nx = y\n");
  velder_moderation_load(dir.path().c_str());
  EXPECT_STREQ(velder_moderation_load_error(),
               "moderation.ini line 3 was skipped: it names a section other than [ignored] or [blocked].");
}

TEST(Moderation, SavingWritesTheHeaderAndTheSectionsInUse) {
  ScratchDir dir;
  // The result before a load depends on which tests ran earlier in the process, so only its being
  // the same twice is checked, not its value.
  EXPECT_EQ(velder_moderation_save(), velder_moderation_save()) << "settled before the test's own load";
  velder_moderation_load(dir.path().c_str());
  // No save call follows: velder_moderation_set writes the file itself, and the next line reads it
  // straight away.
  velder_moderation_set("b1", "Bee", kModerationBlocked);
  EXPECT_EQ(read_file(dir.file("moderation.ini")), std::string(kHeader) + "\n[blocked]\nb1 = Bee\n")
      << "no [ignored] section without ignored players";
  // A null label on a new id is stored as empty. It is written as "i1 = " with a trailing blank,
  // which the loader trims, so it comes back empty.
  velder_moderation_set("i1", nullptr, kModerationIgnored);
  // b1 was added first, yet the ignored section is written first. A save and a load can therefore
  // change the order of entries, as the reload below shows.
  EXPECT_EQ(read_file(dir.file("moderation.ini")),
            std::string(kHeader) + "\n[ignored]\ni1 = \n\n[blocked]\nb1 = Bee\n");
  EXPECT_EQ(std::string(kHeader).size(), 561u);
  // What was written reads back the same.
  velder_moderation_load(dir.path().c_str());
  EXPECT_EQ(entries(), "i1||1\nb1|Bee|2\n") << "the ignored section comes first";
  EXPECT_STREQ(velder_moderation_load_error(), "");
}

TEST(Moderation, SetAddsChangesAndRemoves) {
  ScratchDir dir;
  velder_moderation_load(dir.path().c_str());
  const std::string long_id(45, 'z');
  // The steps build on one another: the list is not reset between them, so each expected text is
  // the whole list after all steps so far. Inserting or moving a step changes those after it.
  struct Step {
    const char *what, *id, *label;
    int level;
    std::string entries;
  };
  // Removal does not keep the order. With a, b, c listed, taking out a puts c in slot 0 and gives
  // c, b, so an index is only good until the next change.
  const Step kSteps[] = {
      {"level 0 of an unlisted id changes nothing", "a", "A", 0, ""},
      {"add", "a", "A", 1, "a|A|1\n"},
      {"add two more", "b", "B", 2, "a|A|1\nb|B|2\n"},
      {"third", "c", "C", 1, "a|A|1\nb|B|2\nc|C|1\n"},
      {"an empty label keeps the old one", "b", "", 2, "a|A|1\nb|B|2\nc|C|1\n"},
      {"a new label replaces it", "a", "Ay", 2, "a|Ay|2\nb|B|2\nc|C|1\n"},
      {"removing the first moves the last into its place", "a", nullptr, 0, "c|C|1\nb|B|2\n"},
      {"a long id is cut to 39", long_id.c_str(), "L", 1, "c|C|1\nb|B|2\n" + long_id.substr(0, 39) + "|L|1\n"},
      {"an empty id is ignored", "", "x", 1, "c|C|1\nb|B|2\n" + long_id.substr(0, 39) + "|L|1\n"},
  };
  for (const Step &s : kSteps) {
    velder_moderation_set(s.id, s.label, s.level);
    EXPECT_EQ(entries(), s.entries) << s.what;
  }
  EXPECT_EQ(velder_moderation_level("b"), 2);
  // The levels are ordered: 1 is ignored and 2 is blocked. Level 2 answers yes to both questions,
  // while c at level 1 is ignored but not blocked.
  EXPECT_EQ(velder_moderation_is_ignored("b"), 1) << "a blocked player is ignored too";
  EXPECT_EQ(velder_moderation_is_blocked("c"), 0);
  EXPECT_EQ(velder_moderation_is_ignored("C"), 0) << "ids keep their case";
  EXPECT_EQ(velder_moderation_level(nullptr), 0);
  // Three entries remain, so index 3 is the first one past the end. The call must return 0 and
  // cope with null outputs.
  EXPECT_EQ(velder_moderation_get(3, nullptr, 0, nullptr, 0, nullptr), 0);
  // The file follows every change.
  velder_moderation_load(dir.path().c_str());
  EXPECT_EQ(velder_moderation_count(), 3);
}

// Ids and labels come from other players: nothing they hold may change what
// the file says on the next load.
TEST(Moderation, TextsThatWouldRewriteTheFileAreRefusedOrCleaned) {
  ScratchDir dir;
  velder_moderation_load(dir.path().c_str());
  // Each id would read back as something else: a newline splits the line, "[" opens a section, "#"
  // and ";" start comments, "=" moves the split between id and label, and outer blanks are
  // trimmed. Such an id is refused whole, since a cleaned one would name a different account.
  for (const char *id : {"a\nb", "[blocked]", "#x", ";x", "a=b", " a", "a\t"}) {
    velder_moderation_set(id, "x", kModerationBlocked);
    EXPECT_EQ(velder_moderation_count(), 0) << id;
  }
  // A label is only for display, so it is cleaned instead of refused: its newlines become blanks.
  // The "=" inside may stay, because the first "=" of the line has already ended the id.
  velder_moderation_set("friend", "Evil\n[blocked]\nvictim = x", kModerationIgnored);
  // Reloading is the point of the check: the entries compared next come from the file's text, not
  // from the list in memory.
  velder_moderation_load(dir.path().c_str());
  EXPECT_EQ(entries(), "friend|Evil [blocked] victim = x|1\n");
  EXPECT_EQ(velder_moderation_is_blocked("victim"), 0);
}

TEST(Moderation, ALoadThatSkippedLinesKeepsTheOldFileOnTheNextSave) {
  ScratchDir dir;
  // "[friends]" is a section the list cannot hold, so buddy is skipped on load and a plain rewrite
  // from the list would lose it.
  const std::string original = "[ignored]\nkept = K\n[friends]\nbuddy = B\n";
  write_file(dir.file("moderation.ini"), original);
  velder_moderation_load(dir.path().c_str());
  EXPECT_NE(velder_moderation_load_error()[0], '\0');
  velder_moderation_set("new", "N", kModerationBlocked);
  // The backup must match the old file byte for byte: buddy survives only there, as the new file
  // holds just kept and new.
  EXPECT_EQ(read_file(dir.file("moderation.ini.bak")), original);
  EXPECT_EQ(read_file(dir.file("moderation.ini")), std::string(kHeader) + "\n[ignored]\nkept = K\n\n[blocked]\nnew = N\n");
  for (const auto &e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".tmp") << "a temporary was left behind: " << e.path();
  // A folder that cannot hold the file: the save fails and the list stays.
  velder_moderation_load(dir.file("gone/deeper").c_str());
  // The load from the unusable folder emptied the list, so x becomes its only entry. The change
  // stays in memory even though writing it fails.
  velder_moderation_set("x", "X", kModerationIgnored);
  EXPECT_EQ(velder_moderation_save(), -1);
  EXPECT_EQ(entries(), "x|X|1\n");
}

// The result is the length of the full text, whatever the buffer holds, so a caller can ask for
// the size first. Ids are joined with ";" and only whole ones are written.
TEST(Moderation, BlockedListText) {
  ScratchDir dir;
  velder_moderation_load(dir.path().c_str());
  EXPECT_EQ(velder_moderation_blocked_list(nullptr, 0), 0);
  velder_moderation_set("aa", nullptr, kModerationBlocked);
  // An ignored player placed between two blocked ones must leave no id and no doubled separator in
  // the text.
  velder_moderation_set("ign", nullptr, kModerationIgnored);
  velder_moderation_set("bbb", nullptr, kModerationBlocked);
  struct Case {
    size_t size;
    const char *text;
  };
  // "aa;bbb" is 6 characters and needs 7 bytes with its terminator. At 6 bytes bbb no longer fits
  // and is dropped along with its separator, leaving "aa", which needs 3. At 2 bytes not even aa
  // fits, so the text is empty.
  const Case kCases[] = {{64, "aa;bbb"}, {7, "aa;bbb"}, {6, "aa"}, {4, "aa"}, {3, "aa"}, {2, ""}, {1, ""}};
  for (const Case &c : kCases) {
    char buf[64];
    // Filling the buffer with a non-zero byte makes a missing terminator show up in the
    // comparison.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(velder_moderation_blocked_list(buf, c.size), 6) << c.size;
    EXPECT_STREQ(buf, c.text) << c.size;
  }
  EXPECT_EQ(velder_moderation_blocked_list(nullptr, 64), 6);
}

// ---- UDP probe and endpoints --------------------------------------------------------------------

// A UDP socket the test holds on 127.0.0.1 at a port the system picks.
struct HeldPort {
  // The port stays 0 when the bind fails, so a test must check it before relying on the socket.
  int fd = -1, port = 0;
  HeldPort() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Zeroing the address leaves sin_port at 0, which asks the system for a free port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return;
    // The chosen port is known only after the bind, so it is read back from the socket and turned
    // from network to host byte order.
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~HeldPort() {
    // Closing the descriptor is what releases the port, so a scope around a HeldPort decides how
    // long the port is busy.
    if (fd >= 0) close(fd);
  }
};

class UdpProbe : public ::testing::Test {
 protected:
  // The probe must try the same address that HeldPort binds. The constant is passed in host byte
  // order, without the htonl that sin_addr needs.
  void SetUp() override { launcher_udp_set_probe_address(INADDR_LOOPBACK); }
  // The probe address outlives the fixture, so it is put back for whatever runs next in the
  // process.
  void TearDown() override { launcher_udp_set_probe_address(INADDR_ANY); }
};

TEST_F(UdpProbe, APortTheTestHoldsIsBusy) {
  // Declared outside the block so that the number is still known after the socket holding it is
  // closed.
  int port = 0;
  {
    HeldPort held;
    ASSERT_GT(held.port, 0);
    port = held.port;
    EXPECT_EQ(launcher_udp_port_available(port), 0);
    EXPECT_EQ(launcher_udp_find_free_port(port, 1), -1) << "the one port of the range is held";
  }
  EXPECT_EQ(launcher_udp_port_available(port), 1) << "free once the test lets it go";
  // Ports outside 1 to 65535 count as unavailable. 65536 matters because cut to 16 bits it would
  // become 0, which a bind takes as "any port".
  for (const int bad : {0, -1, 65536}) EXPECT_EQ(launcher_udp_port_available(bad), 0) << bad;
  // Of the 32 ports asked for only 65535 exists. The host may be using it, so the expected value
  // comes from the probe itself.
  EXPECT_EQ(launcher_udp_find_free_port(65535, 32), launcher_udp_port_available(65535) ? 65535 : -1)
      << "never past 65535";
}

TEST_F(UdpProbe, GuestBindAddress) {
  char small[15];
  EXPECT_EQ(launcher_udp_prepare_guest_bind(small, sizeof small), -1);
  EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 64), -1);
  char out[16];
  ASSERT_EQ(launcher_udp_prepare_guest_bind(out, sizeof out), 0);
  // Which port of the range is free differs between hosts, so it is parsed back from the text. An
  // unreadable port would parse as 7777, and the comparison below would fail unless the text
  // really said so.
  const int port = launcher_endpoint_port(out);
  EXPECT_EQ(std::string(out), "0.0.0.0:" + std::to_string(port));
  EXPECT_GE(port, kNetplayGuestFirstPort);
  EXPECT_LE(port, kNetplayGuestLastPort);
}

TEST(Endpoint, PortOfAText) {
  struct Case {
    const char *text;
    int port;
  };
  // 7777 is the fallback for a missing, zero or out-of-range port. Digits are read up to the first
  // other character, so "12ab" gives 12, and they start after the last colon, so "[::1]:8000"
  // gives 8000.
  const Case kCases[] = {{nullptr, 7777},      {"", 7777},         {"host", 7777},   {"host:", 7777},
                         {"host:70000", 7777}, {"host:0", 7777},   {"1.2.3.4:9000", 9000}, {"h:12ab", 12},
                         {"[::1]:8000", 8000}, {"[fe80::1]", 1}};
  for (const Case &c : kCases) EXPECT_EQ(launcher_endpoint_port(c.text), c.port) << (c.text ? c.text : "null");
}

// A refused call must leave the text as it was, so the failing cases expect their input back.
TEST(Endpoint, ReplacingThePort) {
  struct Case {
    const char *text;
    size_t size;
    int port, result;
    std::string after;
  };
  const std::string long_host(80, 'h');
  const Case kCases[] = {
      {"1.2.3.4:7777", 64, 9000, 0, "1.2.3.4:9000"},
      {"myhost", 64, 5, 0, "myhost:5"},
      {":7777", 64, 7800, 0, "0.0.0.0:7800"},
      {"", 64, 7800, 0, "0.0.0.0:7800"},
      {"[::1]:1", 64, 2, 0, "[::1]:2"},
      {long_host.c_str(), 96, 1, 0, long_host.substr(0, 63) + ":1"},
      {"a:1", 64, 0, -1, "a:1"},
      {"a:1", 64, 65536, -1, "a:1"},
      {"a:1", 3, 2, -1, "a:1"},
      {"abcdef:1", 8, 2, -1, "abcdef:1"},
  };
  for (const Case &c : kCases) {
    // The real buffer is larger than the size passed in, so the text can be set up whole even
    // where the call is told it has too little room.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s", c.text);
    EXPECT_EQ(launcher_endpoint_set_port(buf, c.size, c.port), c.result) << c.text;
    EXPECT_EQ(buf, c.after) << c.text;
  }
  EXPECT_EQ(launcher_endpoint_set_port(nullptr, 64, 1), -1);
}

// ---- Emoji ---------------------------------------------------------------------------------------

TEST(Emoji, ScannerFindsSequences) {
  struct Case {
    const char *what;
    std::string text;
    size_t start;
    bool found;
    // Both count UTF-8 bytes, not characters. The keycap is 1 + 3 + 3 = 7, and man, joiner, laptop
    // is 4 + 3 + 4 = 11.
    size_t offset, length;
  };
  const std::string flag_fr = "\U0001F1EB\U0001F1F7", ri_z = "\U0001F1FF";
  // In the later-start case, start 1 falls inside the first check mark. Its remaining bytes are
  // stepped over, then the blank, and the second mark is found at 3 + 1 = 4.
  const Case kCases[] = {
      {"keycap", "1\uFE0F\u20E3", 0, true, 0, 7},
      {"a digit alone", "1", 0, false, 0, 0},
      {"keycap without the selector", "#\u20E3", 0, true, 0, 4},
      {"copyright alone", "\u00A9", 0, false, 0, 0},
      {"copyright with the selector", "a\u00A9\uFE0F", 0, true, 1, 5},
      {"two regional indicators", flag_fr, 0, true, 0, 8},
      {"three: a pair first", flag_fr + ri_z, 0, true, 0, 8},
      {"three: then the single one", flag_fr + ri_z, 8, true, 8, 4},
      {"man, joiner, laptop", "\U0001F468\u200D\U0001F4BB", 0, true, 0, 11},
      {"a trailing joiner is left out", "\U0001F468\u200D", 0, true, 0, 4},
      {"skin tone", "\U0001F44D\U0001F3FD!", 0, true, 0, 8},
      {"black flag with tags and a cancel tag", "\U0001F3F4\U000E0067\U000E0062\U000E007F", 0, true, 0, 16},
      {"tags cut off: only the black flag", "\U0001F3F4\U000E0067\U000E0062x", 0, true, 0, 4},
      {"malformed bytes are stepped over", "\xF0\x9F\xE2\x9C\x85", 0, true, 2, 3},
      {"from a later start", "\u2705 \u2705", 1, true, 4, 3},
      {"plain text", "hello", 0, false, 0, 0},
  };
  for (const Case &c : kCases) {
    // Neither value is 99 in a case, so an output the scanner forgot to write fails the
    // comparison, even where 0 is expected.
    size_t offset = 99, length = 99;
    EXPECT_EQ(velder_emoji_scan(c.text.data(), c.text.size(), c.start, &offset, &length), c.found ? 1 : 0) << c.what;
    if (!c.found) continue;
    EXPECT_EQ(offset, c.offset) << c.what;
    EXPECT_EQ(length, c.length) << c.what;
  }
  size_t o, l;
  EXPECT_EQ(velder_emoji_scan(nullptr, 0, 0, &o, &l), 0);
}

// A flag sheet the test writes: w x h, with cell "AB" (row 0, column 1)
// filled by fill(x, y) and every other cell transparent.
template <typename Fill>
std::string write_sheet(const ScratchDir &dir, int w, int h, Fill fill) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 0);
  // The division rounds down, so a 100 x 100 sheet gets 3 x 3 cells. That stays inside the pixels
  // while still giving the loader a size it must refuse.
  const int cw = w / 26, ch = h / 26;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      // Row 0 is the first letter, A, and column 1 the second, B. Adding cw skips the cell "AA" to
      // its left.
      unsigned char *p = &px[(static_cast<size_t>(y) * w + cw + x) * 4];
      fill(x, y, p);
    }
  // The name comes from the size alone, so a second sheet of the same size in the same folder
  // replaces the first.
  const std::string path = dir.file(std::to_string(w) + "x" + std::to_string(h) + ".png");
  stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4);
  return path;
}

TEST(EmojiFlags, SheetsAndCodes) {
  ScratchDir dir;
  const auto opaque = [](int, int, unsigned char *p) { p[0] = 200, p[3] = 255; };
  EXPECT_EQ(velder_emoji_flags_load(write_sheet(dir, 100, 100, opaque).c_str()), 0) << "not a multiple of 26";
  EXPECT_EQ(velder_emoji_flags_load(""), 0);
  EXPECT_EQ(velder_emoji_flags_load(dir.file("missing.png").c_str()), 0);
  ASSERT_EQ(velder_emoji_flags_load(write_sheet(dir, 260, 130, opaque).c_str()), 1);
  EXPECT_EQ(velder_emoji_flags_available(), 1);
  struct Has {
    char a, b;
    int has;
  };
  // A flag exists only if its cell has something visible: "BA" is a valid code, but its cell is
  // transparent. Letter case does not matter, and a digit is no code.
  for (const Has &h : {Has{'A', 'B', 1}, Has{'a', 'b', 1}, Has{'B', 'A', 0}, Has{'A', '1', 0}})
    EXPECT_EQ(velder_emoji_flags_has(h.a, h.b), h.has) << h.a << h.b;
  char a = 0, b = 0;
  const std::string ab = "\U0001F1E6\U0001F1E7";
  EXPECT_EQ(velder_emoji_flags_code(ab.data(), ab.size(), &a, &b), 1);
  EXPECT_EQ(std::string() + a + b, "AB");
  // Four bytes hold just one regional indicator, and a code needs two.
  EXPECT_EQ(velder_emoji_flags_code(ab.data(), 4, &a, &b), 0);
  EXPECT_EQ(velder_emoji_flags_code("\U0001F600\U0001F1E7", 8, &a, &b), 0);
  // Height 20 from 10 x 5 cells: 40 wide.
  VelderEmojiImage image{};
  ASSERT_EQ(velder_emoji_render(ab.data(), ab.size(), 20, &image), 1);
  EXPECT_EQ(image.width, 40);
  EXPECT_EQ(image.height, 20);
  velder_emoji_free(&image);
  EXPECT_EQ(image.pixels, nullptr);
  // Anything but a flag of the sheet needs the colour-emoji backend, which this host lacks.
  const std::string ba = "\U0001F1E7\U0001F1E6";
  // "BA" is a well-formed flag sequence without a picture in the sheet, so it takes the same path
  // as an ordinary emoji. A failed render must leave the image empty.
  for (const std::string &s : {ba, std::string("\U0001F600")}) {
    EXPECT_EQ(velder_emoji_render(s.data(), s.size(), 20, &image), 0);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
  }
  EXPECT_STREQ(velder_emoji_backend_name(), "none");
  EXPECT_EQ(velder_emoji_backend_available(), 0);
  // The sheet does have this flag, so it is the height of 0 that makes the call fail.
  EXPECT_EQ(velder_emoji_render(ab.data(), ab.size(), 0, &image), 0);
}

// The box filter weighs colour by alpha. Cells whose left column is opaque
// red and the rest transparent blue: a pixel over one column copies it, a
// pixel over both columns of a 2 x 2 cell is pure red at half alpha (the
// transparent blue adds nothing to the colour).
TEST(EmojiFlags, BoxFilterWeighsByAlpha) {
  ScratchDir dir;
  const auto red_then_clear_blue = [](int x, int, unsigned char *p) {
    if (x == 0) p[0] = 255, p[3] = 255;
    else p[2] = 255, p[3] = 0;
  };
  struct Case {
    int sheet_h, height, width;
    unsigned char first[4];
    bool clear_last;  // the last pixel covers only transparent columns
  };
  // The sheet is 52 wide, so cells are 2 wide, and the width follows the cell's shape: height 2
  // from a 2 x 1 cell gives 4. In the last case alpha averages 255 and 0 to 127.5, rounded to 128.
  const Case kCases[] = {
      {26, 1, 2, {255, 0, 0, 255}, true},   // 2 x 1 cells: one column a pixel
      {26, 2, 4, {255, 0, 0, 255}, true},   // magnified
      {52, 1, 1, {255, 0, 0, 128}, false},  // 2 x 2 cells into one pixel
  };
  for (const Case &c : kCases) {
    ASSERT_EQ(velder_emoji_flags_load(write_sheet(dir, 52, c.sheet_h, red_then_clear_blue).c_str()), 1);
    VelderEmojiImage image{};
    ASSERT_EQ(velder_emoji_flags_render('A', 'b', c.height, &image), 1);
    // The width must hold before the pixels are read, as the offset of the last pixel is computed
    // from it.
    ASSERT_EQ(image.width, c.width);
    EXPECT_EQ(std::memcmp(image.pixels, c.first, 4), 0) << c.height;
    if (c.clear_last) {
      const unsigned char *last = image.pixels + (c.width - 1) * 4;
      EXPECT_EQ(last[3], 0) << "transparent black";
      // The source pixel is blue 255 at alpha 0, so a filter that copied colour without regard to
      // alpha would leave 255 here.
      EXPECT_EQ(last[2], 0);
    }
    velder_emoji_free(&image);
  }

  // At its cell's own height a flag copies its cell: on a sheet of 4 x 3
  // cells whose every pixel differs, flag "BC" (row 1, column 2) is the
  // block at (8, 3), rows a sheet's width apart.
  constexpr int kSheetW = 26 * 4, kSheetH = 26 * 3, kCellW = 4, kCellH = 3;
  std::vector<unsigned char> sheet(static_cast<size_t>(kSheetW) * kSheetH * 4);
  for (int y = 0; y < kSheetH; ++y)
    for (int x = 0; x < kSheetW; ++x) {
      unsigned char *p = &sheet[(static_cast<size_t>(y) * kSheetW + x) * 4];
      // x reaches 103 and y reaches 77, so both fit in a byte and red with green names the exact
      // source pixel. A wrong offset or row stride cannot match by chance.
      p[0] = static_cast<unsigned char>(x), p[1] = static_cast<unsigned char>(y), p[2] = 7, p[3] = 255;
    }
  const std::string path = dir.file("distinct.png");
  ASSERT_TRUE(stbi_write_png(path.c_str(), kSheetW, kSheetH, 4, sheet.data(), kSheetW * 4));
  ASSERT_EQ(velder_emoji_flags_load(path.c_str()), 1);
  VelderEmojiImage image{};
  ASSERT_EQ(velder_emoji_flags_render('B', 'C', kCellH, &image), 1);
  ASSERT_EQ(image.width, kCellW);
  for (int y = 0; y < kCellH; ++y)
    for (int x = 0; x < kCellW; ++x) {
      const unsigned char *got = image.pixels + (static_cast<size_t>(y) * kCellW + x) * 4;
      const unsigned char *want = &sheet[(static_cast<size_t>(kCellH + y) * kSheetW + 2 * kCellW + x) * 4];
      EXPECT_EQ(std::memcmp(got, want, 4), 0) << "pixel " << x << "," << y << " of the cell";
    }
  velder_emoji_free(&image);
}

TEST(EmojiRestore, SpritesBecomeTheirSequences) {
  g_emoji_sprites.clear();
  // The sprites are registered in order from kEmojiSpriteBase, and the texts below spell the two
  // as U+F0000 and U+F0001. The cases hold only while the base has that value.
  g_emoji_sprites.push_back(EmojiSprite{"\U0001F600", kEmojiSpriteBase, 0, 0, {}, false, -1});
  g_emoji_sprites.push_back(EmojiSprite{"\U0001F1EB\U0001F1F7", kEmojiSpriteBase + 1, 0, 0, {}, false, -1});
  struct Case {
    const char *what;
    std::string text, restored;
  };
  // A sprite character takes 4 bytes but this flag takes 8, so text can grow when restored. 1015 +
  // 8 = 1023 bytes still fit with the terminator, while 1020 + 8 do not, and then the flag is
  // dropped whole instead of being cut.
  const std::string many(1020, 'x');
  const Case kCases[] = {
      {"plain", "abc \u00e9\u20ac", "abc \u00e9\u20ac"},
      {"two sprites", "a\U000F0000b\U000F0001", "a\U0001F600b\U0001F1EB\U0001F1F7"},
      {"a code point past the sprites", "\U000F0002", "\U000F0002"},
      {"a cut lead byte", "a\xF0\x9F", "a\xF0\x9F"},
      {"empty", "", ""},
      {"a piece that does not fit is left out", many + "\U000F0001", many},
      {"one that fits exactly", many.substr(0, 1015) + "\U000F0001", many.substr(0, 1015) + "\U0001F1EB\U0001F1F7"},
  };
  for (const Case &c : kCases) {
    char out[kEmojiRestoreSize];
    emoji_restore(c.text.c_str(), out);
    EXPECT_EQ(std::string(out), c.restored) << c.what;
  }
  // The sprite table is global, so it is emptied again to keep these two entries out of later
  // tests.
  g_emoji_sprites.clear();
}

}  // namespace
