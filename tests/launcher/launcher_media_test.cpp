// tests/launcher/launcher_media_test.cpp — memory cards (the host's summary
// of a card file, formatting a new card, the previews), the multitap and the
// player columns, and the options of the other consoles' profiles.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "input/memcard/memcard.h"
#include "launcher/menu_services.h"
#include "launcher/model/model_media.h"
#include "tests/launcher/launcher_test_util.h"

namespace launcher_media_test {

using namespace launcher_test;
namespace fs = std::filesystem;

// Each test fills in the host's record, builds a model from it, calls the launcher's functions in
// sequence and reads the results back from the model's settings or from real files in a work
// folder. Card images go from card_with to disk and then through ae_memcard_inspect, either called
// directly or hooked into the record as a callback. A model carries its state from one call to the
// next, so the order of steps within a test matters. Where the host's offer changes, the test
// edits the record and builds another model.
constexpr size_t kCardBytes = 131072;

// A formatted card whose directory marks the given blocks in use.
std::vector<uint8_t> card_with(std::initializer_list<int> used) {
  // memcard_format gets a bare pointer without a length, so the buffer must have the full card
  // size first.
  std::vector<uint8_t> image(kCardBytes);
  memcard_format(image.data());
  // The directory entry of block n starts at byte n * 128, so block 3 is marked at byte 384.
  // Blocks count from 1; a 0 here would overwrite the start of the image. The rest of the entry
  // stays as formatted, so this byte alone has to mark the block as used.
  for (int block : used) image[block * 128] = 0x51;  // first block of a save
  return image;
}

TEST(LauncherMemcards, HostSummary) {
  WorkFolder folder;
  VelderLauncherCMemcard rec;
  // The call's result and the formatted flag are separate: a file that is no card still gives
  // result 1, with formatted 0.
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    int result, formatted;
    std::vector<int> used;
  };
  std::vector<uint8_t> not_mc = card_with({});
  // Only the first byte is spoiled and the size stays right, so this case does not depend on the
  // length as the short file does.
  not_mc[0] = 'X';
  const Case kCases[] = {
      {"a formatted card with saves", card_with({1, 3, 15}), 1, 1, {1, 3, 15}},
      {"an empty card", card_with({}), 1, 1, {}},
      {"not a card image", not_mc, 1, 0, {}},
      {"a short file", std::vector<uint8_t>(100, 'M'), 1, 0, {}},
  };
  for (const Case &c : kCases) {
    const std::string path = folder.write("card.mcd", c.bytes);
    // The filler makes any field the call leaves unwritten show up as garbage instead of passing
    // for a zero.
    std::memset(&rec, 0x55, sizeof rec);
    ASSERT_EQ(ae_memcard_inspect(path.c_str(), &rec), c.result) << c.what;
    EXPECT_EQ(rec.formatted, c.formatted) << c.what;
    EXPECT_EQ(rec.blocks_used, static_cast<int>(c.used.size())) << c.what;
    for (int block = 1; block <= 15; ++block) {
      const bool in_use = std::find(c.used.begin(), c.used.end(), block) != c.used.end();
      // Blocks count from 1 but the array from 0, so block 15 is read from block_used[14].
      EXPECT_EQ(rec.block_used[block - 1], in_use ? 1 : 0) << c.what << " block " << block;
    }
  }
  // A card not made yet: unformatted and empty.
  std::memset(&rec, 0x55, sizeof rec);
  // A missing file still counts as inspected (1); only the empty path and the null record below
  // give 0.
  ASSERT_EQ(ae_memcard_inspect(folder.file("missing.mcd").c_str(), &rec), 1);
  EXPECT_EQ(rec.formatted, 0);
  EXPECT_EQ(rec.blocks_used, 0);
  for (int block = 0; block < 15; ++block) EXPECT_EQ(rec.block_used[block], 0) << "block " << block + 1;
  EXPECT_EQ(ae_memcard_inspect("", &rec), 0);
  EXPECT_EQ(ae_memcard_inspect(folder.file("card.mcd").c_str(), nullptr), 0);
}

TEST(LauncherMemcards, ModelCards) {
  WorkFolder folder;
  VelderLauncherCGameInfo info = psx_game();
  info.memcard_inspect = ae_memcard_inspect;
  VelderLauncherCSettings s = plain_settings();
  const std::string first = folder.write("one.mcd", card_with({1, 2}));
  // The path must be in the settings before the model is built, because the first inspection
  // happens then.
  std::snprintf(s.memcard_path[0], sizeof s.memcard_path[0], "%s", first.c_str());
  auto m = make_model(&s, &info);
  EXPECT_TRUE(m->memcard_inspected[0]) << "cards are inspected when the model is built";
  // The value is a bit mask, not a count: block n sets bit n - 1, so blocks 1 and 2 give 1 + 2 =
  // 3.
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 0x3);
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 2), 0) << "no third slot";

  const std::string fresh = folder.file("new.mcd");
  launcher_model_new_memcard(m.get(), 1, fresh.c_str());
  EXPECT_EQ(fs::file_size(fresh), kCardBytes);
  EXPECT_TRUE(m->memcard_created[1]);
  EXPECT_TRUE(m->memcard_formatted[1]);
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 0);
  EXPECT_EQ(std::string(m->settings.memcard_path[1]), fresh);

  // A card that cannot be written leaves the model as it was.
  const std::string before = m->settings.memcard_path[1];
  // The path may change only after the file is written, or the slot would point at a card that
  // does not exist.
  launcher_model_new_memcard(m.get(), 1, "/nowhere/deep/new.mcd");
  EXPECT_EQ(std::string(m->settings.memcard_path[1]), before);
  launcher_model_new_memcard(m.get(), 2, fresh.c_str());
  launcher_model_toggle_memcard(m.get(), 1);
  EXPECT_EQ(m->settings.memcard_enabled[1], 0);

  // A card not made yet: inspected, unformatted, nothing used.
  launcher_model_set_memcard_path(m.get(), 0, folder.file("missing.mcd").c_str());
  // The flag says that the inspector was asked, not that a file was found.
  EXPECT_TRUE(m->memcard_inspected[0]);
  EXPECT_FALSE(m->memcard_formatted[0]);
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 0);
  // Nothing inspects cards at all: the fixed previews.
  info.memcard_inspect = nullptr;
  m = make_model(&s, &info);
  // As masks, 37 (32 + 4 + 1) shows blocks 1, 3 and 6, and 9 (8 + 1) shows blocks 1 and 4.
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 37);
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 9);
}

TEST(LauncherPlayers, MultitapColumns) {
  WorkFolder folder;
  VelderLauncherCGameInfo info = psx_game();
  info.player_slots = 4;
  auto m = make_model(nullptr, &info);
  EXPECT_TRUE(launcher_model_multitap_available(m.get()));
  EXPECT_EQ(launcher_model_visible_player_count(m.get()), 2);
  launcher_model_toggle_multitap(m.get());
  EXPECT_EQ(launcher_model_visible_player_count(m.get()), 4);
  // Players count from 0 here, so 3 is a column that disappears when the multitap goes off.
  m->config_player = 3;
  launcher_model_toggle_multitap(m.get());
  EXPECT_EQ(m->config_player, 1) << "player 4 selected: player 2 is the last column";
  EXPECT_EQ(launcher_model_pak_ports(m.get()), 0) << "no paks on this profile";

  struct Case {
    int slots, pad_modes, fixed;
    bool multitap, analog;
  };
  // Analog needs a multitap first, then either selectable pad modes or the fixed mode 1; with
  // fixed mode 2 the multitap stays but analog does not.
  const Case kCases[] = {{2, 1, 0, false, false}, {4, 1, 0, true, true}, {4, 0, 2, true, false}, {4, 0, 1, true, true}};
  for (const Case &c : kCases) {
    info.player_slots = c.slots;
    info.pad_modes_offered = c.pad_modes;
    info.fixed_pad_mode = c.fixed;
    auto n = make_model(nullptr, &info);
    EXPECT_EQ(launcher_model_multitap_available(n.get()), c.multitap) << c.slots << c.pad_modes << c.fixed;
    EXPECT_EQ(launcher_model_multitap_analog_available(n.get()), c.analog) << c.slots << c.pad_modes << c.fixed;
  }

  VelderLauncherCNetplayCallbacks net{};
  // Static, because a lambda that captures anything cannot become the plain function pointer the
  // slot needs.
  static int s_answer;
  net.slot[NetplayRoomSize::index] =
      reinterpret_cast<void *>(static_cast<NetplayRoomSize::Fn>([](void *, int, int) { return s_answer; }));
  info = psx_game();
  info.player_slots = 4;
  info.netplay_present = 1;
  info.netplay = &net;
  auto n = make_model(nullptr, &info);
  // Pairs of the host's answer and the limit used: 1 is too small for a room and gives 4, 12 is
  // cut to 8, and 3 passes unchanged.
  const int kAnswers[][2] = {{1, 4}, {12, 8}, {3, 3}};
  for (const auto &a : kAnswers) {
    s_answer = a[0];
    EXPECT_EQ(launcher_model_netplay_room_max_players(n.get(), 1), a[1]) << a[0];
  }
  EXPECT_EQ(launcher_model_netplay_room_max_players(nullptr, 1), 2);
}

TEST(LauncherOptions, OtherConsolesOptions) {
  WorkFolder folder;
  VelderLauncherCGameInfo info;
  std::memset(&info, 0, sizeof info);
  info.system_name = "NINTENDO 64";
  info.player_slots = 4;
  info.solar_offered = info.virtual_stylus_offered = info.zapper_offered = info.host_bindings = 1;
  auto m = make_model(nullptr, &info);
  EXPECT_EQ(launcher_model_pak_ports(m.get()), 4);
  launcher_model_set_tpak_rom(m.get(), 1, "/roms/pokemon.gb");
  EXPECT_TRUE(launcher_model_tpak_enabled(m.get(), 1));
  launcher_model_toggle_tpak(m.get(), 1);
  // Off is stored as -1, which leaves 0 to mean that nothing was chosen; the stylus and the zapper
  // below do the same, but 0 counts as on for the stylus and off for the zapper.
  EXPECT_EQ(m->settings.transfer_pak_enabled[1], -1);
  EXPECT_FALSE(launcher_model_tpak_enabled(m.get(), 1));
  launcher_model_clear_tpak(m.get(), 1);
  EXPECT_STREQ(m->settings.transfer_pak_rom[1], "");
  // A port out of range is ignored, not moved to a valid one.
  launcher_model_set_tpak_rom(m.get(), 5, "/roms/x.gb");
  EXPECT_STREQ(m->settings.transfer_pak_rom[0], "");

  launcher_model_set_solar_zip(m.get(), "  12345\t");
  EXPECT_STREQ(m->settings.solar_zip, "12345");
  // Trimming comes before the cut to seven characters; the other way round, the leading space
  // would use up one place and leave "verylo".
  launcher_model_set_solar_country(m.get(), " verylongcountry ");
  EXPECT_STREQ(m->settings.solar_country, "verylon");
  launcher_model_set_solar_full_sun(m.get(), 5000);
  EXPECT_EQ(m->settings.solar_full_sun, 1200);
  launcher_model_set_solar_manual_step(m.get(), -1);
  EXPECT_EQ(m->settings.solar_manual_step, 0);

  EXPECT_TRUE(launcher_model_virtual_stylus_enabled(m.get())) << "0 is on by default";
  launcher_model_toggle_virtual_stylus(m.get());
  EXPECT_EQ(m->settings.virtual_stylus, -1);
  launcher_model_toggle_zapper_mouse(m.get());
  EXPECT_EQ(m->settings.zapper_mouse, 1) << "off before: on";
  launcher_model_toggle_zapper_mouse(m.get());
  EXPECT_EQ(m->settings.zapper_mouse, -1);

  EXPECT_STREQ(launcher_model_audio_device_label(m.get()), "(system default)");
  launcher_model_set_audio_device(m.get(), "Speakers");
  EXPECT_STREQ(launcher_model_audio_device_label(m.get()), "Speakers");
  launcher_model_toggle_hdpack(m.get());
  EXPECT_EQ(m->settings.hd_pack, 0) << "not offered";

  // Save RAM: the current save is kept as .bak before it is replaced.
  const std::string save = folder.write("game.srm", "old");
  const std::string chosen = folder.write("other.srm", "new");
  info.sram_path = save.c_str();
  m = make_model(nullptr, &info);
  launcher_model_import_sram(m.get(), chosen.c_str());
  EXPECT_EQ(host_input_test::read_file(save), "new");
  EXPECT_EQ(host_input_test::read_file(save + ".bak"), "old");
  // Clearing also goes through the backup, so "new" replaces "old" there and only the latest save
  // can be recovered.
  launcher_model_clear_sram(m.get());
  EXPECT_FALSE(fs::exists(save));
  EXPECT_EQ(host_input_test::read_file(save + ".bak"), "new");
}

}  // namespace
