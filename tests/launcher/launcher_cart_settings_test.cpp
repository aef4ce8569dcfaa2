// tests/launcher/launcher_cart_settings_test.cpp — the cartridge profile's
// config.ini: which lines the loader takes and which values it refuses, and
// the saver writing only what changed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/files/cart_settings.h"
#include "tests/launcher/launcher_test_util.h"

namespace launcher_cart_settings_test {

using namespace launcher_test;
using host_input_test::read_file;

// Runs each load from the same starting settings, so a line the loader refuses shows up as the
// starting value.
class CartSettings : public ::testing::Test {
 protected:
  // Zeroing info turns the offer flags off; a test switches on the rows it needs. config_ini_path
  // borrows the buffer of config, which is const and lives as long as the fixture.
  void SetUp() override {
    std::memset(&info, 0, sizeof info);
    info.system_name = "super nintendo";
    info.config_ini_path = config.c_str();
    base = plain_settings();
  }
  VelderLauncherCSettings load(const std::string &text) {
    host_input_test::write_file(config, text);
    VelderLauncherCSettings s = base;
    launcher_settings_load(&s, &info);
    return s;
  }
  WorkFolder folder;
  // Members are initialised in the order they are declared, so folder has to stay above this line.
  const std::string config = folder.file("config.ini");
  VelderLauncherCGameInfo info;
  VelderLauncherCSettings base;
};

TEST_F(CartSettings, LoadsWhatItAccepts) {
  // The first Volume line is 3008 characters long. Ending on 7 shows that the loader carries on
  // after it and still knows it is in [Sound].
  const std::string long_line = "[Sound]\nVolume=5" + std::string(3000, ' ') + "\nVolume=7\n";
  struct Case {
    const char *what, *text;
    // A pointer to member lets a row name the field it checks.
    int VelderLauncherCSettings::*field;
    int value;
  };
  // Where the line has no effect, the expected value is the one load starts from, such as 100 for
  // the volume or 2 for the window scale.
  const Case kCases[] = {
      {"case and comments", "[sound]\n  volume = 50 ; loud\n", &VelderLauncherCSettings::volume, 50},
      {"out of range", "[Sound]\nAudioFreq=7000\n", &VelderLauncherCSettings::audio_rate, 44100},
      {"not all digits", "[Graphics]\nWindowScale=3x\n", &VelderLauncherCSettings::window_scale, 2},
      {"a boolean word", "[Graphics]\nLinearFiltering = TRUE\n", &VelderLauncherCSettings::linear_filtering, 1},
      {"an output method", "[Graphics]\nOutputMethod=sdl-software\n", &VelderLauncherCSettings::output_method, 1},
      {"an unknown output method", "[Graphics]\nOutputMethod=Vulkan\n", &VelderLauncherCSettings::output_method, 0},
      {"another section", "[Sound]\nWindowScale=5\n", &VelderLauncherCSettings::window_scale, 2},
      {"a line without equals", "[Sound]\nVolume 5\n", &VelderLauncherCSettings::volume, 100},
      {"a section without a bracket", "[Sound\nVolume=5\n", &VelderLauncherCSettings::volume, 100},
      {"a comment line", "[Sound]\n# Volume=5\n", &VelderLauncherCSettings::volume, 100},
      {"a row whose flag is off", "[Rewind]\nDepth=300\n", &VelderLauncherCSettings::rewind_depth, 100},
      {"a line too long is skipped", long_line.c_str(), &VelderLauncherCSettings::volume, 7},
  };
  for (const Case &c : kCases) EXPECT_EQ(load(c.text).*c.field, c.value) << c.what;
  // Keys count players from one and the arrays from zero, so P2 lands in element 1. A pointer to
  // member cannot name an array element, so these two stay out of the table.
  EXPECT_EQ(load("[GamepadMap]\nDeadzoneP2=30\n").deadzone_pct[1], 30);
  EXPECT_EQ(load("[Controller]\nSourceP2=2\n").player_source[1], 2);

  // These rows depend on their flags, which must be set before load hands info over.
  info.shader_offered = info.vsync_offered = info.display_aspect_offered = 1;
  VelderLauncherCSettings s = load("[Graphics]\nShader=C:/x.glsl # mine\nVSync=adaptive\nDisplayAspect=SquarePixels\n");
  // Unlike the volume above, where "; loud" was cut off, a text value is kept up to the end of the
  // line.
  EXPECT_STREQ(s.shader_path, "C:/x.glsl # mine") << "text keeps its comment";
  EXPECT_EQ(s.vsync, 3);
  EXPECT_EQ(s.display_aspect, 1);
  info.shader_offered = 0;
  EXPECT_STREQ(load("[Graphics]\nShader=a.glsl\n").shader_path, "") << "the row is not offered";
}

TEST_F(CartSettings, SavesOnlyChanges) {
  // With the renderer offered, a missing Renderer line can only come from its value, not from the
  // flag.
  info.renderer_offered = info.vsync_offered = 1;
  VelderLauncherCSettings now = base;
  now.volume = 40;
  now.vsync = 2;
  now.player_source[0] = 2;
  now.window_scale = 12;  // out of range: not written
  std::strcpy(now.renderer_id, "gl\nsecret");
  // The saver compares the first settings with the second. Nothing has written config before this
  // call, so the text read back is all its own work.
  launcher_settings_save(&now, &base, &info);
  const std::string text = read_file(config);
  EXPECT_NE(text.find("Volume = 40"), std::string::npos) << text;
  // The file numbers VSync differently from the struct: 2 in memory is written as 0.
  EXPECT_NE(text.find("VSync = 0"), std::string::npos) << text;
  // One field feeds two keys: player_source[0] = 2 gives both SourceP1 and EnableGamepad1.
  EXPECT_NE(text.find("SourceP1 = 2"), std::string::npos) << text;
  EXPECT_NE(text.find("EnableGamepad1 = true"), std::string::npos) << text;
  // 12 differs from base, so it counts as a change and is held back by its range alone.
  EXPECT_EQ(text.find("WindowScale"), std::string::npos) << text;
  EXPECT_EQ(text.find("Renderer"), std::string::npos) << "a line feed in the value writes nothing";
  EXPECT_EQ(text.find("AudioFreq"), std::string::npos) << "unchanged";
}

TEST_F(CartSettings, OtherProfilesLeaveEverythingAlone) {
  info.system_name = "PLAYSTATION";
  host_input_test::write_file(config, "[Sound]\nVolume=5\n");
  VelderLauncherCSettings s = base;
  launcher_settings_load(&s, &info);
  EXPECT_EQ(std::memcmp(&s, &base, sizeof s), 0);
  VelderLauncherCSettings now = base;
  // The cartridge profile would write this change, so the untouched file shows that the system
  // name stops the saver.
  now.volume = 1;
  launcher_settings_save(&now, &base, &info);
  EXPECT_EQ(read_file(config), "[Sound]\nVolume=5\n");
  EXPECT_FALSE(launcher_settings_supported(nullptr));
}

}  // namespace
