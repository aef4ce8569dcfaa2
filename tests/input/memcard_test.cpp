// Card image files: the formatted layout, creation at boot, trailing bytes,
// refusals that leave files alone, publishing through temporary siblings,
// the summary and the extension codec.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "tests/input/sio_fixture.h"

namespace memcard_test {

using namespace sio_test;
using Bytes = std::vector<uint8_t>;

// Runs the card module on real files in a temporary folder and compares them byte by byte with an
// image from memcard_format. An image is 131072 bytes, 1024 frames of 128. Binding the slots loads
// or creates the files; a sector write then changes the card in memory, and a flush carries it to
// the file. The binding and the codec are shared by the whole process, so the fixture removes the
// codec before a test and unbinds both ports after it, before the folder member is destroyed. File
// names count ports from 1, the functions count slots from 0.
constexpr size_t kImage = 131072;

Bytes formatted() {
  Bytes b(kImage);
  memcard_format(b.data());
  return b;
}

Bytes frame(const Bytes &image, size_t n) { return Bytes(image.begin() + n * 128, image.begin() + n * 128 + 128); }

class MemcardTest : public ::testing::Test {
 protected:
  void SetUp() override { memcard_set_extension_codec(nullptr, nullptr); }
  void TearDown() override { memcard_init_slots(nullptr, nullptr); }
  fs::path card(int port) const { return dir_.path() / ("card" + std::to_string(port) + ".mcd"); }
  void boot() { memcard_init_slots(dir_.path().c_str(), nullptr); }
  TempFolder dir_;
};

TEST(MemcardFormat, LayoutFrameByFrame) {
  const Bytes img = formatted();
  Bytes header(128, 0);
  header[0] = 0x4D;
  header[1] = 0x43;
  // The last byte of a frame is the XOR of the 127 before it: 0x4D ^ 0x43 = 0x0E.
  header[127] = 0x0E;
  Bytes free_entry(128, 0);
  free_entry[0] = 0xA0;
  free_entry[8] = free_entry[9] = 0xFF;
  // 0xA0 ^ 0xFF ^ 0xFF = 0xA0: the two equal bytes cancel out.
  free_entry[127] = 0xA0;
  Bytes broken_list(128, 0);
  // Six bytes of 0xFF cancel in pairs, so the checksum at byte 127 stays 0.
  for (int i : {0, 1, 2, 3, 8, 9}) broken_list[i] = 0xFF;
  struct Case {
    const char *what;
    size_t first, last;
    Bytes bytes;
  };
  // The ranges follow on without a gap from frame 0 to 1023, so every byte of the image is
  // compared.
  const Case kCases[] = {
      {"header", 0, 0, header},
      {"free directory entries", 1, 15, free_entry},
      {"empty broken-sector list", 16, 35, broken_list},
      {"unused frames", 36, 62, Bytes(128, 0)},
      {"copy of the header", 63, 63, header},
      {"blocks 1 to 15", 64, 1023, Bytes(128, 0xFF)},
  };
  for (const Case &c : kCases)
    for (size_t n = c.first; n <= c.last; ++n) EXPECT_EQ(frame(img, n), c.bytes) << c.what << ", frame " << n;
}

TEST_F(MemcardTest, MissingFilesAreCreatedAndLoadedUnchanged) {
  const fs::path nested = dir_.path() / "a" / "b";
  memcard_init_slots(nested.c_str(), nullptr);
  for (int port : {1, 2}) {
    EXPECT_EQ(memcard_is_present(port - 1), 1);
    EXPECT_EQ(read_file(nested / ("card" + std::to_string(port) + ".mcd")), formatted()) << port;
  }
  size_t entries = 0;
  // Anything but a regular file adds 100, so a stray folder cannot make up for a missing card: one
  // card and one folder give 101, not 2.
  for (const auto &e : fs::directory_iterator(nested)) entries += e.is_regular_file() ? 1 : 100;
  EXPECT_EQ(entries, 2u) << "the two cards and no temporary sibling left behind";
  EXPECT_EQ(fs::status(nested / "card1.mcd").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write)
      << "a card is the player's own file";
  // A second boot loads them as they are.
  Bytes changed = formatted();
  // 5000 is byte 8 of frame 39 (39 * 128 = 4992), one of the unused frames, so the directory stays
  // valid.
  changed[5000] = 0x77;
  write_file(nested / "card1.mcd", changed);
  memcard_init_slots(nested.c_str(), nullptr);
  uint8_t out[128];
  ASSERT_EQ(memcard_read_sector(0, 5000 / 128, out), 0);
  EXPECT_EQ(out[5000 % 128], 0x77);
  EXPECT_EQ(read_file(nested / "card1.mcd"), changed);
}

TEST_F(MemcardTest, SlotSettings) {
  const fs::path own = dir_.path() / "own.mcd";
  const std::string own_path = own.string();
  // Port 1 has its own path and is enabled; port 2 is switched off. The own path takes the place
  // of card1.mcd in the folder, which must not appear.
  const PsxMemcardSlots slots{own_path.c_str(), 1, nullptr, 0};
  memcard_init_slots(dir_.path().c_str(), &slots);
  EXPECT_EQ(memcard_is_present(0), 1);
  EXPECT_EQ(memcard_is_present(1), 0) << "disabled";
  EXPECT_TRUE(fs::exists(own));
  EXPECT_FALSE(fs::exists(card(1)));
  EXPECT_FALSE(fs::exists(card(2)));
  // No folder and no path: unbound.
  memcard_init_slots(nullptr, nullptr);
  EXPECT_EQ(memcard_is_present(0), 0);
  memcard_init_slots("", nullptr);
  EXPECT_EQ(memcard_is_present(0), 0) << "an empty folder names no folder";
}

TEST_F(MemcardTest, FilesThatAreNotCardsAreLeftAlone) {
  struct Case {
    const char *what;
    std::function<void(const fs::path &)> make;
  };
  const Case kCases[] = {
      {"a file shorter than an image",
       [](const fs::path &p) { write_file(p, Bytes(100000, 0x5A)); }},
      {"a folder in the card's place", [](const fs::path &p) { fs::create_directory(p); }},
      {"a link to a file that does not exist",
       [](const fs::path &p) { fs::create_symlink(p.parent_path() / "elsewhere" / "target.mcd", p); }},
      {"a link that loops", [](const fs::path &p) { fs::create_symlink(p.filename(), p); }},
  };
  for (const Case &c : kCases) {
    // Each case gets its own folder, so port 2 starts without a file and has to come up as a new
    // card.
    TempFolder dir;
    const fs::path p = dir.path() / "card1.mcd";
    c.make(p);
    const auto status_before = fs::symlink_status(p).type();
    // symlink_status does not follow links, so the dangling and the looping link count as links
    // and are not read. Empty bytes then mean that there is no content to compare.
    const Bytes bytes_before = fs::is_regular_file(fs::symlink_status(p)) ? read_file(p) : Bytes{};
    memcard_init_slots(dir.path().c_str(), nullptr);
    EXPECT_EQ(memcard_is_present(0), 0) << c.what;
    EXPECT_EQ(memcard_is_present(1), 1) << c.what << ": the other card is unaffected";
    EXPECT_EQ(fs::symlink_status(p).type(), status_before) << c.what;
    if (!bytes_before.empty()) {
      EXPECT_EQ(read_file(p), bytes_before) << c.what;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere")) << c.what << ": nothing created through the link";
    // A card that was wrongly bound could still write its image now, so the file is compared again
    // afterwards.
    memcard_flush_all();
    if (!bytes_before.empty()) {
      EXPECT_EQ(read_file(p), bytes_before) << c.what;
    }
  }
}

// A card file the program leaves out, keeps but will not write, or cannot
// create is named once when the cards are bound, in the card's bind note for
// the host to say; the card module itself prints nothing, then or at the
// flushes that follow. "@" in a note stands for the card's path.
TEST_F(MemcardTest, CardFilesLeftOutOrNotWrittenAreNamedOnce) {
  struct Case {
    const char *what;
    std::function<fs::path(const fs::path &dir)> make;  // the card path of port 1
    int present;
    std::string note;
  };
  const auto card1 = [](const fs::path &dir) { return dir / "card1.mcd"; };
  const Case kCases[] = {
      {"a one-byte file",
       [&](const fs::path &d) {
         write_file(card1(d), Bytes(1, 0x5A));
         return card1(d);
       },
       0,
       "memory card 1 (@) is 1 byte, shorter than a 131072-byte card image, so port 1 has no card and the file stays "
       "as it is"},
      {"a file of two bytes",
       [&](const fs::path &d) {
         write_file(card1(d), Bytes(2, 0x5A));
         return card1(d);
       },
       0,
       "memory card 1 (@) is 2 bytes, shorter than a 131072-byte card image, so port 1 has no card and the file stays "
       "as it is"},
      {"a 10 MB file",
       [&](const fs::path &d) {
         Bytes b = formatted();
         // 10,485,760 bytes leave 10,354,688 after the image, over the limit of 131072, so the
         // card can be used in memory but is not written.
         b.resize(10 * 1024 * 1024, 0xEE);
         write_file(card1(d), b);
         return card1(d);
       },
       1,
       "memory card 1 (@) holds more than 131072 bytes after its 131072-byte image, so saves to it are not written "
       "and the file stays as it is"},
      {"a folder in the card's place",
       [&](const fs::path &d) {
         fs::create_directory(card1(d));
         return card1(d);
       },
       0, "memory card 1 (@) is not a file, so port 1 has no card and it stays as it is"},
      {"a card path in a folder that does not exist",
       [](const fs::path &d) { return d / "missing" / "card.mcd"; }, 0,
       "memory card 1 (@) cannot be created (No such file or directory), so port 1 has no card"},
      {"a path too long for the card's field",
       [](const fs::path &d) {
         std::string p = (d / "").string();
         // Fills the path to exactly 512 bytes, one more than the field takes without cutting.
         p.append(512 - p.size(), 'z');
         return fs::path(p);
       },
       0, "the memory card path of port 1 is longer than 511 bytes, so port 1 has no card: @"},
      {"a card image with its trailing bytes", [&](const fs::path &d) {
         Bytes b = formatted();
         b.resize(kImage + 10, 0xEE);
         write_file(card1(d), b);
         return card1(d);
       },
       1, ""},
      {"no file yet", card1, 1, ""},
  };
  for (const Case &c : kCases) {
    TempFolder dir;
    const std::string path = c.make(dir.path()).string();
    // Holds bare pointers, so path has to live as long as slots is in use. Port 2 gives no path
    // and falls back to the folder.
    const PsxMemcardSlots slots{path.c_str(), 1, nullptr, 1};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    memcard_init_slots(dir.path().c_str(), &slots);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what << ": the card module prints nothing";
    EXPECT_EQ(memcard_is_present(0), c.present) << c.what;
    std::string note = c.note;
    if (const size_t at = note.find('@'); at != std::string::npos) note.replace(at, 1, path);
    EXPECT_EQ(memcard_bind_note(0), note) << c.what;
    EXPECT_STREQ(memcard_bind_note(1), "") << c.what << ": port 2 is a new card";
    EXPECT_STREQ(memcard_bind_note(2), "");
    if (c.present) {
      // Makes the card dirty so that the flushes below have something to write or to refuse.
      const Bytes sector(128, 0x01);
      ASSERT_EQ(memcard_write_sector(0, 3, sector.data()), 0) << c.what;
    }
    testing::internal::CaptureStderr();
    memcard_flush_all();
    memcard_flush_all();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what << ": said once";
    EXPECT_EQ(memcard_bind_note(0), note) << c.what << ": a flush does not change it";
  }
  memcard_init_slots(nullptr, nullptr);
  EXPECT_STREQ(memcard_bind_note(0), "") << "a new binding forgets the old note";
}

TEST_F(MemcardTest, TooLongPathsAreRefusedNotCut) {
  // A folder that makes "<folder>/card1.mcd" one byte too long for the
  // 511-byte field: cutting it would name "<folder>/card1.mc", which the
  // two ports could share.
  std::string folder = dir_.path().string() + "/";
  while (folder.size() + std::strlen("/card1.mcd") < 512) folder += 'x';
  // "/card1.mcd" has 10 characters, so the folder is brought to 502; the resize also covers a
  // temporary folder that was already longer.
  folder.resize(512 - std::strlen("/card1.mcd"));
  ASSERT_EQ(folder.size() + std::strlen("/card1.mcd"), 512u);
  memcard_init_slots(folder.c_str(), nullptr);
  EXPECT_EQ(memcard_is_present(0), 0);
  EXPECT_EQ(memcard_is_present(1), 0);
  const char *path = nullptr;
  // Outputs that are not wanted may be null, and an unbound slot still returns 0, with an empty
  // path.
  ASSERT_EQ(memcard_debug_info(0, &path, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(path, "") << "left unbound";
  std::error_code ec;
  for (const auto &e : fs::recursive_directory_iterator(dir_.path(), ec))
    EXPECT_FALSE(e.is_regular_file()) << "no card file anywhere: " << e.path();

  const std::string fits = dir_.path().string() + "/fits.mcd";
  std::string too_long = dir_.path().string() + "/";
  too_long.append(512 - too_long.size(), 'y');
  EXPECT_EQ(memcard_rebind_path(0, fits.c_str()), 0);
  EXPECT_EQ(memcard_rebind_path(0, too_long.c_str()), -1);
  ASSERT_EQ(memcard_debug_info(0, &path, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(std::string(path), fits) << "a refused path changes nothing";
}

TEST_F(MemcardTest, TrailingBytesRideAlongEveryFlush) {
  Bytes file = formatted();
  const Bytes tail{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  file.insert(file.end(), tail.begin(), tail.end());
  write_file(card(1), file);
  boot();
  const Bytes sector(128, 0x3C);
  // Two flushes in a row: the second would show a tail that the first had dropped, doubled or
  // moved.
  for (uint32_t s : {100u, 200u}) {
    ASSERT_EQ(memcard_write_sector(0, s, sector.data()), 0);
    memcard_flush(0);
    EXPECT_EQ(memcard_last_flush_result(0), 0);
    const Bytes now = read_file(card(1));
    ASSERT_EQ(now.size(), kImage + tail.size());
    EXPECT_EQ(Bytes(now.end() - 10, now.end()), tail);
    EXPECT_EQ(frame(now, s), sector);
  }
  // A clean card is not written again.
  const auto stamp = fs::last_write_time(card(1));
  // Sets the time back an hour, so a rewrite would show even where file times are coarse.
  fs::last_write_time(card(1), stamp - std::chrono::hours(1));
  memcard_flush_all();
  EXPECT_EQ(fs::last_write_time(card(1)), stamp - std::chrono::hours(1));
}

TEST_F(MemcardTest, TooManyTrailingBytesKeepTheFileUnwritten) {
  Bytes file = formatted();
  // 131073 bytes follow the image, one more than may be kept, so the flush answers -2 and leaves
  // the file whole.
  file.resize(kImage + kImage + 1, 0xEE);
  write_file(card(1), file);
  boot();
  EXPECT_EQ(memcard_is_present(0), 1);
  const Bytes sector(128, 0x01);
  ASSERT_EQ(memcard_write_sector(0, 3, sector.data()), 0);
  memcard_flush(0);
  EXPECT_EQ(memcard_last_flush_result(0), -2);
  memcard_flush_all();
  EXPECT_EQ(read_file(card(1)), file);
}

TEST_F(MemcardTest, StaleTemporaryNamesAreSkipped) {
  boot();
  // Leftovers of crashed writers beside the card, under this process's id.
  std::vector<fs::path> stale;
  // Both names carry this process's id, so a writer that builds its temporary name from the id can
  // run into them; it must take another name and leave these as they are.
  for (const std::string &suffix : {".tmp." + std::to_string(getpid()) + ".1", "." + std::to_string(getpid()) + ".tmp"}) {
    stale.push_back(dir_.path() / ("card1.mcd" + suffix));
    write_file(stale.back(), Bytes{0xDE, 0xAD});
  }
  const Bytes sector(128, 0x42);
  ASSERT_EQ(memcard_write_sector(0, 7, sector.data()), 0);
  memcard_flush(0);
  EXPECT_EQ(memcard_last_flush_result(0), 0);
  EXPECT_EQ(frame(read_file(card(1)), 7), sector);
  for (const fs::path &p : stale) EXPECT_EQ(read_file(p), (Bytes{0xDE, 0xAD})) << p;
  size_t files = 0;
  for (const auto &e : fs::directory_iterator(dir_.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 4u) << "two cards and the two stale files: no temporary left behind";
}

TEST_F(MemcardTest, SectorAccessBounds) {
  boot();
  uint8_t out[128];
  std::memset(out, 0x99, sizeof out);
  EXPECT_EQ(memcard_read_sector(0, 1024, out), -1);
  EXPECT_EQ(out[0], 0x99) << "untouched";
  EXPECT_EQ(memcard_read_sector(2, 0, out), -1);
  EXPECT_EQ(memcard_write_sector(-1, 0, out), -1);
  EXPECT_EQ(memcard_read_sector(0, 1023, out), 0);
  EXPECT_EQ(memcard_last_flush_result(2), -1);
  uint8_t dst[8];
  // Starts 4 bytes before the end, so only 4 of the 8 bytes asked for come back.
  EXPECT_EQ(memcard_debug_read_buffer(0, kImage - 4, 8, dst), 4u);
  EXPECT_EQ(memcard_debug_read_buffer(0, kImage, 8, dst), 0u);
}

TEST_F(MemcardTest, Summary) {
  MemcardSummary s;
  EXPECT_EQ(memcard_summary_path(card(1).c_str(), nullptr), -1);
  // A missing file is no error: the call returns 0 and says so in file_exists, with the block
  // count still filled in.
  EXPECT_EQ(memcard_summary_path(card(1).c_str(), &s), 0);
  EXPECT_EQ(s.file_exists, 0u);
  EXPECT_EQ(s.block_count, 15u);
  Bytes img = formatted();
  write_file(card(1), img);
  EXPECT_EQ(memcard_summary_path(card(1).c_str(), &s), 0);
  EXPECT_EQ(s.file_exists, 1u);
  EXPECT_EQ(s.formatted, 1u);
  EXPECT_EQ(s.used_blocks, 0u);
  EXPECT_EQ(s.file_size, int64_t(kImage));
  // 3 * 128 = 384 is the first byte of directory frame 3. The frame's checksum is not brought up
  // to date, and the block counts as used all the same. The used array starts at 0, so block 3 is
  // used[2].
  img[3 * 128] = 0x51;  // directory entry of block 3: first block of a save
  write_file(card(1), img);
  memcard_summary_path(card(1).c_str(), &s);
  EXPECT_EQ(s.used_blocks, 1u);
  EXPECT_EQ(s.used[2], 1);
  write_file(card(1), Bytes(500, 0));
  memcard_summary_path(card(1).c_str(), &s);
  EXPECT_EQ(s.formatted, 0u);
  EXPECT_EQ(s.file_size, 500);
}

int g_codec_loads = 0;
int codec_load(int, const uint8_t *, const uint8_t *, uint32_t) {
  ++g_codec_loads;
  return 0;
}
// Returns how many bytes it put in out; these become the file's trailing bytes, so the file is 2
// bytes longer than the image.
int codec_save(int, const uint8_t *, uint8_t *out, uint32_t) {
  std::memcpy(out, "XT", 2);
  return 2;
}

TEST_F(MemcardTest, CodecInstalledAfterBootRefusesUntilReload) {
  // The order matters: the cards are loaded before a codec exists, so the codec has not seen their
  // trailing bytes and flushes are refused with -2 until memcard_reload_bound.
  boot();
  memcard_set_extension_codec(codec_load, codec_save);
  EXPECT_EQ(memcard_extension_codec_active(), 1);
  const Bytes sector(128, 0x10);
  for (int slot : {0, 1}) {
    ASSERT_EQ(memcard_write_sector(slot, 1, sector.data()), 0);
    memcard_flush(slot);
    EXPECT_EQ(memcard_last_flush_result(slot), -2) << slot;
  }
  EXPECT_EQ(read_file(card(1)), formatted());
  // Counted from here, the reload must call the codec once for each of the two ports.
  g_codec_loads = 0;
  EXPECT_EQ(memcard_reload_bound(), 0);
  EXPECT_EQ(g_codec_loads, 2);
  ASSERT_EQ(memcard_write_sector(0, 1, sector.data()), 0);
  memcard_flush(0);
  EXPECT_EQ(memcard_last_flush_result(0), 0);
  const Bytes now = read_file(card(1));
  ASSERT_EQ(now.size(), kImage + 2);
  EXPECT_EQ(now[kImage], 'X');
  memcard_set_extension_codec(nullptr, nullptr);
  EXPECT_EQ(memcard_extension_codec_active(), 0);
}

TEST_F(MemcardTest, ImportExportAndRebind) {
  boot();
  Bytes img = formatted();
  img[kImage - 1] = 0x42;
  // Goes to the file at once; no flush is called before the file is compared.
  EXPECT_EQ(memcard_import_raw(0, img.data()), 0);
  EXPECT_EQ(read_file(card(1)), img);
  Bytes out(kImage);
  EXPECT_EQ(memcard_export_raw(0, out.data()), 0);
  EXPECT_EQ(out, img);
  const fs::path moved = dir_.path() / "moved";
  // The new folder does not exist and holds no cards, so the bound cards' contents go along: port
  // 1 arrives with the 0x42 still in it.
  EXPECT_EQ(memcard_rebind_dir(moved.c_str()), 0);
  EXPECT_EQ(read_file(moved / "card1.mcd"), img);
  EXPECT_EQ(read_file(moved / "card2.mcd"), formatted());
  // An empty path is accepted and takes the card out, while the too long path earlier was refused
  // with -1.
  EXPECT_EQ(memcard_rebind_path(0, ""), 0);
  EXPECT_EQ(memcard_is_present(0), 0);
  EXPECT_EQ(memcard_import_raw(0, img.data()), -1) << "no file bound";
  // card1.mcd still holds the imported image here and is no longer bound; the call works on a path
  // alone.
  EXPECT_EQ(memcard_format_file(card(1).c_str()), 0);
  EXPECT_EQ(read_file(card(1)), formatted());
  const fs::path made = dir_.path() / "new.mcd";
  EXPECT_EQ(velderui_memcard_format_file(made.c_str()), 0) << "the launcher's New card";
  EXPECT_EQ(read_file(made), formatted());
  EXPECT_EQ(velderui_memcard_format_file(""), -1);
  // The parent folder is not created here, unlike the card folder at boot.
  EXPECT_EQ(velderui_memcard_format_file((dir_.path() / "missing" / "new.mcd").c_str()), -1);
}

}  // namespace
