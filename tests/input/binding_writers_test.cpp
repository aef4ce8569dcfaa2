// tests/input/binding_writers_test.cpp — every writer of a binding file,
// stopped part-way by a file size limit (a full disk), leaves the file as it
// was and no temporary file beside it; the same edit without the limit goes
// through, so each row does write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <functional>
#include <string>

#include "input/binds/console_binds.h"
#include "input/binds/controller_keybinds.h"
#include "input/binds/host_keymap.h"
#include "input/binds/psx_binds.h"
#include "input/binds/psx_keybinds.h"
#include "input/binds/psx_pad_binds.h"
#include "input/gamepad/button_map.h"
#include "tests/input/host_input_util.h"

namespace binding_writers_test {

using namespace host_input_test;

constexpr size_t kLimit = 8;  // bytes any file may grow to in the stopped writer
const char *const kGuid = "03000000aaaa00000000000011110000";

struct Writer {
  const char *what;
  const char *file;
  // Makes one edit that rewrites the file; code differs between calls.
  std::function<void(const ScratchDir &dir, const std::string &path, int code)> edit;
};

const Writer kWriters[] = {
    {"keybinds.ini, the game's side", "keybinds.ini",
     [](const ScratchDir &dir, const std::string &, int code) {
       psx_keybinds_init(dir.file("game.exe").c_str());
       psx_keybinds_set_button(1, 4, code);
       psx_keybinds_save();
     }},
    {"keybinds.ini, the launcher's side", "keybinds.ini",
     [](const ScratchDir &, const std::string &path, int code) { vui_psx_binds_set(path.c_str(), 0, 6, code); }},
    {"input.ini gamepad profiles", "input.ini",
     [](const ScratchDir &, const std::string &path, int code) {
       vui_psx_pad_binds_save_profile(path.c_str(), kGuid, ("Pad " + std::to_string(code)).c_str(), 0, code);
     }},
    {"config.ini entries", "config.ini",
     [](const ScratchDir &, const std::string &path, int code) {
       launcher_ini_kv_write(path.c_str(), "KeyMap", "Rewind", ("F" + std::to_string(code - 18)).c_str());
     }},
    {"the generic keybinds.ini", "keybinds.ini",
     [](const ScratchDir &, const std::string &path, int code) {
       velderui_keybinds_init(path.c_str());
       velderui_keybinds_set_button(1, 0, code);
       velderui_keybinds_save();
     }},
    {"N64 input.cfg", "input.cfg",
     [](const ScratchDir &, const std::string &path, int code) { vui_n64_binds_set(path.c_str(), 0, 0, 0, 1, code); }},
    {"N64 gamepad profiles", "input.ini",
     [](const ScratchDir &, const std::string &path, int code) {
       vui_n64_pad_binds_set(path.c_str(), kGuid, 0, 1, code % 15, 0);
     }},
    {"SNES gamepad profiles", "input.ini",
     [](const ScratchDir &, const std::string &path, int code) {
       vui_snes_pad_binds_set(path.c_str(), kGuid, 0, 1, code % 15, 0);
     }},
    {"NES keybinds.ini", "keybinds.ini",
     [](const ScratchDir &, const std::string &path, int code) { vui_nes_binds_set(path.c_str(), 0, 0, code); }},
    {"Genesis settings.ini", "settings.ini",
     [](const ScratchDir &, const std::string &path, int code) {
       vui_genesis_binds_set_key(path.c_str(), 0, 4, code);
     }},
    {"Game Boy runtime_prefs.ini", "runtime_prefs.ini",
     [](const ScratchDir &, const std::string &path, int code) { vui_gb_binds_set_slot(path.c_str(), 4, 0, code); }},
};

TEST(BindingWriters, AStoppedWriteLeavesTheFileWhole) {
  for (const Writer &w : kWriters) {
    ScratchDir dir;
    const std::string path = dir.file(w.file);
    w.edit(dir, path, 20);
    const std::string before = read_file(path);
    ASSERT_FALSE(before.empty()) << w.what;
    ASSERT_TRUE(run_with_file_size_limit(kLimit, [&] { w.edit(dir, path, 21); })) << w.what;
    EXPECT_EQ(read_file(path), before) << w.what;
    EXPECT_EQ(listing(dir.path()), w.file) << w.what << ": no temporary file left";
    w.edit(dir, path, 22);
    EXPECT_NE(read_file(path), before) << w.what << ": the edit writes";
  }
}

// A binding file that is a link to the player's own file elsewhere: every
// writer replaces the file the link names, keeps the link and the file's
// permissions, and leaves no temporary file in either folder.
TEST(BindingWriters, ALinkedFileIsWrittenThroughTheLink) {
  for (const Writer &w : kWriters) {
    ScratchDir dir, elsewhere;
    const std::string path = dir.file(w.file), real = elsewhere.file(w.file);
    w.edit(dir, path, 20);
    ASSERT_EQ(::rename(path.c_str(), real.c_str()), 0) << w.what;
    ASSERT_EQ(::symlink(real.c_str(), path.c_str()), 0) << w.what;
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0) << w.what;
    const std::string before = read_file(real);
    w.edit(dir, path, 22);
    EXPECT_TRUE(fs::is_symlink(path)) << w.what << ": the link stays";
    EXPECT_NE(read_file(real), before) << w.what << ": the file it names is written";
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << w.what;
    EXPECT_EQ(listing(dir.path()), w.file) << w.what;
    EXPECT_EQ(listing(elsewhere.path()), w.file) << w.what;
  }
}

TEST(BindingWriters, AStoppedFirstWriteLeavesNothing) {
  ScratchDir dir;
  const std::string path = dir.file("input.ini");
  ASSERT_TRUE(run_with_file_size_limit(kLimit, [&] { input_maps_load(path); }));
  EXPECT_EQ(listing(dir.path()), "") << "no torn default file: the next start writes it";
  input_maps_load(path);
  EXPECT_EQ(read_file(path), input_ini_default_text());
}

}  // namespace
