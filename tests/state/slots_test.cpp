// tests/state/slots_test.cpp — savestate slots: file names by scope, the
// content scope's rule, slot queries and files, the one-time migration of
// older unscoped files, and thumbnails of the displayed picture.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/savestate/savestate.h"
#include "state/snapshot/boot_state.h"
#include "tests/state/machine_fixture.h"

namespace qv_state_test {
namespace {

namespace fs = std::filesystem;

// A content scope in the accepted form: 64 characters, each a lowercase hex digit. It is the mod
// plan in the file-name cases and the valid value in the test of the scope rule.
const std::string kFp(64, 'a');

std::string slot_path(int slot) {
  char buf[700];
  return savestate_slot_path(slot, buf, sizeof buf) ? buf : "<none>";
}

// The parent folders are made first, because an ofstream does not create them. The stream is a
// temporary, closed at the end of its statement, so the file is complete when the caller goes on.
// An empty vector leaves a file of zero bytes.
void write(const std::string &path, const std::vector<uint8_t> &bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
}

std::string read_text(const std::string &path) {
  std::ifstream f(path);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A fresh folder for one case.
std::string fresh(const std::string &name) {
  // The folder is removed but not made again; the code under test or write() makes it. Two cases
  // must not share a name, or the second would delete the first one's files.
  const std::string dir = temp_dir() + "/" + name;
  fs::remove_all(dir);
  return dir;
}

// The scope outlasts a single test, so all its parts are set together and nothing carries over
// from the case before. An empty root goes in as a null pointer. The content setter's result is
// ignored on purpose: a refused scope is then tested through the paths it gives.
void scope(const std::string &root, const char *token, int disc, const char *content) {
  savestate_set_disc_scope(disc);
  savestate_set_content_scope(content);
  savestate_configure(root.empty() ? nullptr : root.c_str(), 0x1234, 0x80010000u, token, 0x5678);
}

TEST(SavestateSlots, FileNamesFollowTheScope) {
  const std::string root = fresh("names");
  struct Case {
    const char *what;
    std::string root;
    const char *token;
    int disc;
    const char *content;
    int slot;
    std::string name;
  };
  // The expected names show how a path is built: root, token folder, entry in eight hex digits, a
  // disc part unless the disc is 0, a mods part when there is a content scope, and the slot in two
  // digits. Disc 2 and slot 0 give state_80010000_disc2_slot00.pst. Slot 11 still has a name; 12
  // and -1 have none.
  const Case kCases[] = {
      {"disc 2 without mods", root, "openbios", 2, nullptr, 0, root + "/openbios/state_80010000_disc2_slot00.pst"},
      {"no root: the current folder", "", "openbios", 0, nullptr, 3, "state_80010000_slot03.pst"},
      {"a root without a token", root, nullptr, 0, nullptr, 11, root + "/state_80010000_slot11.pst"},
      {"trailing separators go", root + "//", "scph1001", 0, nullptr, 1, root + "/scph1001/state_80010000_slot01.pst"},
      {"a mod plan", root, "openbios", 1, kFp.c_str(), 4,
       root + "/openbios/state_80010000_disc1_mods_" + kFp + "_slot04.pst"},
      {"slot 12", root, "openbios", 0, nullptr, 12, "<none>"},
      {"slot -1", root, "openbios", 0, nullptr, -1, "<none>"},
      {"an invalid content scope", root, "openbios", 0, "INVALID", 0, "<none>"},
  };
  for (const Case &c : kCases) {
    scope(c.root, c.token, c.disc, c.content);
    EXPECT_EQ(slot_path(c.slot), c.name) << c.what;
  }
  // The last case of the table left a refused content scope behind, under which a slot has no
  // path, so a plain scope is set before the remaining checks.
  scope(root, "openbios", 0, nullptr);
  EXPECT_TRUE(fs::is_directory(root + "/openbios")) << "the folder is made";
  // The buffer starts as "x", so the empty string found afterwards proves that the failed call
  // cleared it.
  char tiny[10] = "x";
  EXPECT_EQ(savestate_slot_path(0, tiny, sizeof tiny), 0) << "a buffer too small gets nothing";
  EXPECT_STREQ(tiny, "");
  uint32_t bios = 0, entry = 0;
  savestate_get_integrity(&bios, &entry);
  EXPECT_EQ(bios, 0x1234u);
  EXPECT_EQ(entry, 0x80010000u);
  EXPECT_STREQ(savestate_bios_token(), "openbios");
  EXPECT_EQ(std::string(savestate_dir()), root + "/openbios");
  EXPECT_EQ(std::string(savestate_root_dir()), root);
  EXPECT_EQ(savestate_openbios_wordsum(), 0x5678u);
}

TEST(SavestateSlots, ContentScopeMustBe64LowercaseHexDigits) {
  struct Case {
    const char *what;
    std::string fp;
    int valid;
  };
  // The refused values each miss the rule by a little: one digit under and one over 64, the right
  // length in upper case, and 63 good digits followed by g, the first letter past the hex range.
  const Case kCases[] = {
      {"64 lowercase digits", kFp, 1},
      {"empty", "", 1},
      {"64 upper-case digits", std::string(64, 'A'), 0},
      {"63 digits", std::string(63, 'a'), 0},
      {"65 digits", std::string(65, 'a'), 0},
      {"not hexadecimal", std::string(63, 'a') + "g", 0},
      {"the frontend's refusal", "invalid", 0},
  };
  for (const Case &c : kCases) EXPECT_EQ(savestate_set_content_scope(c.fp.c_str()), c.valid) << c.what;
  // A null pointer is accepted as well; the other tests pass it to run without a mod plan.
  EXPECT_EQ(savestate_set_content_scope(nullptr), 1);
  savestate_set_title_blocked(1);
  EXPECT_EQ(savestate_title_blocked(), 1);
  // The flag outlives this test, so it is cleared again, which also checks that it can be.
  savestate_set_title_blocked(0);
  EXPECT_EQ(savestate_title_blocked(), 0);
}

TEST(SavestateSlots, SlotFilesAreWrittenWholeAndReadBack) {
  const std::string root = fresh("files");
  scope(root, "openbios", 0, nullptr);
  EXPECT_EQ(savestate_slot_exists(2), 0);
  // Starting from 7 shows that the failed query writes 0 to its output instead of leaving it
  // alone.
  int64_t when = 7;
  EXPECT_EQ(savestate_slot_mtime(2, &when), 0);
  EXPECT_EQ(when, 0);

  write(slot_path(2), {});
  EXPECT_EQ(savestate_slot_exists(2), 0) << "an empty file is a new slot";

  const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
  ASSERT_EQ(savestate_write_slot(2, data.data(), data.size()), 1);
  EXPECT_EQ(savestate_slot_exists(2), 1);
  EXPECT_EQ(savestate_slot_mtime(2, &when), 1);
  EXPECT_GT(when, 0);
  // The read hands over a buffer that the caller owns and releases with free().
  uint8_t *back = nullptr;
  size_t size = 0;
  ASSERT_EQ(savestate_read_slot(2, &back, &size), 1);
  EXPECT_EQ(std::vector<uint8_t>(back, back + size), data);
  std::free(back);
  for (const auto &e : fs::directory_iterator(root + "/openbios"))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "a temporary file was left behind";

  // A null pointer with a size and a real pointer with size 0 are both refused.
  EXPECT_EQ(savestate_write_slot(2, nullptr, 4), 0);
  EXPECT_EQ(savestate_write_slot(2, data.data(), 0), 0);
  // Slot 12 is one past the last slot. The message goes to stderr, so the capture has to surround
  // the call.
  testing::internal::CaptureStderr();
  EXPECT_EQ(savestate_write_slot(12, data.data(), data.size()), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("savestate: write_slot=12 failed (not configured / bad slot)"),
            std::string::npos);

  // Longer than 16 MiB: not read.
  write(slot_path(5), std::vector<uint8_t>(SAVESTATE_MAX_FILE_BYTES + 1));
  // The pointer still holds the address of the buffer freed above; finding it null proves that the
  // failed read reset it.
  EXPECT_EQ(savestate_read_slot(5, &back, &size), 0);
  EXPECT_EQ(back, nullptr);
  EXPECT_EQ(savestate_read_slot(5, nullptr, &size), 0);

  // A FIFO in a slot's place is no slot, answered at once.
  ASSERT_EQ(::mkfifo(slot_path(6).c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here. A
  // query that opened it that way would hang the test rather than fail it.
  EXPECT_EQ(savestate_slot_exists(6), 0);
  EXPECT_EQ(savestate_slot_mtime(6, &when), 0);
  EXPECT_EQ(savestate_read_slot(6, &back, &size), 0);
}

TEST(SavestateSlots, CompatibilityGivesTheHeaderReasons) {
  ensure_machine_ran();
  const std::string root = fresh("compatible");
  // The scope is set by hand because scope() passes a made-up BIOS checksum. The real one is
  // needed here for the snapshot's header to match.
  savestate_set_disc_scope(0);
  savestate_set_content_scope(nullptr);
  savestate_configure(root.c_str(), bios_checksum(), kEntryPc, "openbios", 0);
  char why[256];
  EXPECT_EQ(savestate_slot_compatible(0, why, sizeof why), 0);
  EXPECT_STREQ(why, "missing");
  const std::vector<uint8_t> snap = file_snapshot();
  ASSERT_EQ(savestate_write_slot(0, snap.data(), snap.size()), 1);
  EXPECT_EQ(savestate_slot_compatible(0, why, sizeof why), 1);
  EXPECT_STREQ(why, "");
  // The entry is part of the file name, so slot 0 now means state_80020000_slot00.pst, which does
  // not exist yet.
  savestate_configure(root.c_str(), bios_checksum(), 0x80020000u, "openbios", 0);
  // Another game's entry names another file.
  EXPECT_EQ(savestate_slot_compatible(0, why, sizeof why), 0);
  EXPECT_STREQ(why, "missing");
  // With the old state copied under the new name the file is found, and the entry in its header,
  // still 80010000, becomes the reason.
  fs::copy_file(root + "/openbios/state_80010000_slot00.pst", root + "/openbios/state_80020000_slot00.pst");
  EXPECT_EQ(savestate_slot_compatible(0, why, sizeof why), 0);
  EXPECT_STREQ(why, "entry=80010000(want 80020000)");
}

// A snapshot header: magic, version, BIOS checksum.
std::vector<uint8_t> legacy_state(uint32_t version, uint32_t bios) {
  // The length is that of a full header, nine 32-bit words or 36 bytes. The six words after the
  // BIOS checksum stay zero.
  std::vector<uint8_t> b(36, 0);
  const uint32_t words[3] = {BOOT_STATE_MAGIC, version, bios};
  std::memcpy(b.data(), words, sizeof words);
  return b;
}

TEST(SavestateSlots, LegacyFilesMoveOnceIntoTheirBiosFolder) {
  const std::string root = fresh("migrate");
  // This equals the last argument that scope() gives to savestate_configure, so a state with this
  // checksum is recognised as an OpenBIOS one and goes to the openbios folder.
  const uint32_t openbios = 0x5678;
  write(root + "/state_80010000_slot03.pst", legacy_state(9, openbios));
  write(root + "/state_80010000_slot04.pst", legacy_state(9, 0x9999));  // a retail BIOS
  write(root + "/state_80010000_slot05.pst", legacy_state(6, openbios));  // too old to tell
  write(root + "/state_80010000_slot06.pst", legacy_state(9, openbios));
  write(root + "/openbios/state_80010000_slot06.pst", {1});  // already there: skipped
  write(root + "/state_80010000_disc1_slot03.pst", legacy_state(9, openbios));  // not unscoped
  // A folder whose name ends like a slot file. It must not enter the counts below.
  fs::create_directories(root + "/state_dir_slot01.pst");
  // Not a file to read: goes to the retail folder, and is not waited on.
  ASSERT_EQ(::mkfifo((root + "/state_80010000_slot08.pst").c_str(), 0600), 0);

  testing::internal::CaptureStdout();
  scope(root, "openbios", 0, nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  // Four files move: slots 3, 4, 5 and 8. Slot 6 is the one skipped, since its target exists. The
  // disc 1 file and the folder are in neither count.
  EXPECT_EQ(out, "quorvalen: savestate BIOS isolate — migrated 4 legacy .pst (skipped 1) under " + root + "\n");
  EXPECT_TRUE(fs::is_fifo(root + "/scph1001/state_80010000_slot08.pst"));
  EXPECT_TRUE(fs::exists(root + "/openbios/state_80010000_slot03.pst"));
  EXPECT_TRUE(fs::exists(root + "/scph1001/state_80010000_slot04.pst"));
  EXPECT_TRUE(fs::exists(root + "/scph1001/state_80010000_slot05.pst"));
  EXPECT_TRUE(fs::exists(root + "/state_80010000_slot06.pst")) << "skipped, left in place";
  // One byte tells the existing file from the 36-byte legacy one that could have replaced it.
  EXPECT_EQ(fs::file_size(root + "/openbios/state_80010000_slot06.pst"), 1u) << "the existing file is kept";
  EXPECT_TRUE(fs::exists(root + "/state_80010000_disc1_slot03.pst"));
  EXPECT_EQ(read_text(root + "/.pst_bios_isolated"), "quorvalen-pst-bios-isolated-v1\nmoved=4\nskipped=1\n");

  // Once per root: later files stay where they are.
  write(root + "/state_80010000_slot07.pst", legacy_state(9, openbios));
  // The marker from the first run is now in the root, so configuring again prints nothing and slot
  // 7 stays unscoped.
  testing::internal::CaptureStdout();
  scope(root, "openbios", 0, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(fs::exists(root + "/state_80010000_slot07.pst"));
}

// A root that cannot be listed gets no marker, so its old states move once
// it can be. The folder loses its read permission, which binds only a user
// without root's privileges: the check runs in a child that drops to
// "nobody" when the tests run as root.
TEST(SavestateSlots, AnUnlistableRootGetsNoMarkerAndIsTriedAgain) {
  // The dropped privileges cannot be regained, so they are given up in a child process. It reports
  // through its exit code, because test assertions made there would not reach the parent.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group is changed first: once the user is no longer root, setgid would fail.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    // The child makes its own folder after the drop, so the unprivileged user owns it and may
    // change its mode.
    char dir[] = "/tmp/qv_migrate_XXXXXX";
    if (!mkdtemp(dir)) _exit(11);
    const std::string root = dir;
    write(root + "/state_80010000_slot03.pst", legacy_state(9, 0x5678));
    // Search permission still lets a known name be looked up, so the marker check below works
    // while listing fails.
    chmod(dir, 0300);  // write and search, no listing
    scope(root, "openbios", 0, nullptr);
    const bool marked_unlisted = fs::exists(root + "/.pst_bios_isolated");
    chmod(dir, 0700);
    const bool moved_unlisted = fs::exists(root + "/openbios/state_80010000_slot03.pst");
    scope(root, "openbios", 0, nullptr);
    const bool marked = fs::exists(root + "/.pst_bios_isolated");
    const bool moved = fs::exists(root + "/openbios/state_80010000_slot03.pst");
    // The error code keeps a failed clean-up from throwing and hiding the result.
    std::error_code ec;
    fs::remove_all(root, ec);
    // The first failed check decides the code, 1 to 4. _exit skips the exit handlers and buffered
    // output that the child inherited from the test process.
    _exit(marked_unlisted ? 1 : moved_unlisted ? 2 : !marked ? 3 : !moved ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Indexed by the exit code; 10 and 11 lie outside the table and mean that the set-up failed.
  const char *kWhy[] = {"", "the unlisted root got the marker", "a file moved from an unlisted root",
                        "the listed root got no marker", "the listed root's state did not move"};
  const int code = WEXITSTATUS(status);
  EXPECT_EQ(code, 0) << (code >= 1 && code <= 4 ? kWhy[code] : "the child could not set up");
}

TEST(SavestateSlots, AnEmptyRootGetsTheMarkerAndStatesBeforeDiscNamesAreNoted) {
  const std::string root = fresh("marker");
  testing::internal::CaptureStdout();
  scope(root, "openbios", 0, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(read_text(root + "/.pst_bios_isolated"), "quorvalen-pst-bios-isolated-v1\nmoved=0\nskipped=0\n");

  write(root + "/openbios/state_80010000_slot01.pst", {1});
  write(root + "/openbios/state_80010000_disc1_slot01.pst", {1});
  testing::internal::CaptureStdout();
  // With disc 1 selected, the slot 1 file without a disc part is the single state noted. The one
  // named disc1 already fits and is not counted.
  scope(root, "openbios", 1, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "quorvalen: 1 savestate(s) in " + root +
                "/openbios predate per-disc naming and are not listed; nothing in them says which disc they were "
                "taken on, so rename with the disc token to use one.\n");
  // Disc 1 would otherwise stay selected for whatever runs next in this process.
  savestate_set_disc_scope(0);
}

TEST(SavestateThumbs, TheDisplayedPictureSampledTo128By96) {
  ensure_machine_ran();
  const std::string root = fresh("thumbs");
  scope(root, "openbios", 0, nullptr);
  ASSERT_EQ(savestate_capture_thumb(1), 1);
  const std::string path = root + "/openbios/state_80010000_slot01.thumb";
  // 128 x 96 pixels of 4 bytes are 49152 bytes; the other 12 are the header, which begins with
  // PSTH.
  EXPECT_EQ(fs::file_size(path), 49164u);
  const std::string bytes = read_text(path);
  EXPECT_EQ(bytes.substr(0, 4), "PSTH");
  // The pixels start at zero, so an alpha of FF in each one shows that the whole picture was
  // filled in.
  std::vector<uint32_t> px(128 * 96, 0);
  ASSERT_EQ(savestate_read_thumb(1, px.data(), 128, 96), 1);
  for (uint32_t p : px) ASSERT_EQ(p >> 24, 0xFFu) << "alpha is always opaque";
  // The thumbnail exists, but a size other than the stored 128 x 96 is refused.
  EXPECT_EQ(savestate_read_thumb(1, px.data(), 64, 96), 0);
  EXPECT_EQ(savestate_read_thumb(2, px.data(), 128, 96), 0) << "no thumbnail";
  {
    // Opening for writing empties the file, so just the four magic bytes remain.
    std::ofstream(path, std::ios::binary) << "PSTH";
  }
  EXPECT_EQ(savestate_read_thumb(1, px.data(), 128, 96), 0) << "cut short";
  // mkfifo fails on a name that is taken, so the short file has to go first.
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(savestate_read_thumb(1, px.data(), 128, 96), 0) << "a FIFO is no thumbnail, and is not waited on";
  EXPECT_EQ(savestate_capture_thumb(12), 0);
}

}  // namespace
}  // namespace qv_state_test
