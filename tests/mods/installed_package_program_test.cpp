// A mod package installed as the launcher installs one (the provider's
// install and commit operations over the mods folder beside the program),
// then the demo booted by the real program in its window: the player saves
// a state (F7, then S), and the guest's RAM in that savestate holds the
// package's main-executable patch and, where the BIOS loaded the
// executable from the disc, the bytes of the package's disc overlay.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disc/sha256.h"
#include "mods/mod_launcher_provider.h"
#include "mods/mod_services.h"
#include "platform/process.h"
#include "tests/disc/disc_fixture.h"
#include "tests/frontend/program_fixture.h"
#include "tests/frontend/program_window.h"
#include "tests/mods/package/zip_writer.h"

namespace installed_package_program_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kExeHeaderBytes = 2048;
constexpr uint32_t kRawSectorBytes = 2352;
constexpr uint32_t kUserSectorBytes = 2048;

Bytes read_bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The guest RAM of a savestate file: its sections after the 36-byte header,
// each a 16-byte header (id, encoding, length) and the payload, raw or a
// 32-bit length and zlib data. Empty when the file holds none.
Bytes savestate_ram(const Bytes &file) {
  constexpr uint32_t kRamSection = 2, kHeaderBytes = 36, kSectionHeaderBytes = 16;
  for (size_t at = kHeaderBytes; at + kSectionHeaderBytes <= file.size();) {
    const uint32_t id = le32(&file[at]), encoding = le32(&file[at + 4]);
    const uint64_t length = le32(&file[at + 8]) | uint64_t(le32(&file[at + 12])) << 32;
    at += kSectionHeaderBytes;
    if (length > file.size() - at) return {};
    if (id == kRamSection) {
      if (encoding == 0) return Bytes(file.begin() + long(at), file.begin() + long(at + length));
      if (length < 4) return {};
      Bytes ram(le32(&file[at]));
      uLongf size = uLongf(ram.size());
      if (uncompress(ram.data(), &size, &file[at + 4], uLong(length - 4)) != Z_OK || size != ram.size()) return {};
      return ram;
    }
    at += size_t(length);
  }
  return {};
}

size_t find(const Bytes &bytes, const std::string &text) {
  const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
  return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
}

std::string hex(const std::string &text) {
  std::string out;
  char digits[3];
  for (unsigned char c : text) {
    std::snprintf(digits, sizeof digits, "%02X", c);
    out += digits;
  }
  return out;
}

std::string sha256_of(const Bytes &bytes) {
  uint8_t digest[32];
  psx_sha256_compute(bytes.data(), bytes.size(), digest);
  return psx_sha256_hex(digest);
}

// The value of `key = "..."` in the demo's game.toml.
std::string game_toml_value(const fs::path &game_toml, const std::string &key) {
  std::ifstream in(game_toml);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + " = \"", 0) == 0) return line.substr(key.size() + 4, line.size() - key.size() - 5);
  return {};
}

// The data track's user data as the guest reads it: 2,048 bytes of each raw
// sector, after the header (Mode 1) or the header and subheader (Mode 2).
Bytes user_data(const Bytes &raw) {
  Bytes out;
  for (size_t at = 0; at + kRawSectorBytes <= raw.size(); at += kRawSectorBytes) {
    const size_t from = at + (raw[at + 15] == 2 ? 24 : 16);
    out.insert(out.end(), raw.begin() + long(from), raw.begin() + long(from + kUserSectorBytes));
  }
  return out;
}

class InstalledPackageProgram : public qvtest::program::ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ProgramTest::SetUp();
    install(QV_GAME_EXE, QV_OPENBIOS_ROM);
  }
  void TearDown() override {
    // The mods runtime of this process back to none, for the next test.
    std::string error;
    if (!dir_.empty()) QuorvalenV4::mod_runtime_initialize(dir_ / "no-mods", "", 0, {}, &error);
    ProgramTest::TearDown();
  }
};

TEST_F(InstalledPackageProgram, TheDemoRunsWithTheInstalledPackagesPatchAndOverlay) {
  const fs::path demo = QV_DEMO_DIR;
  const fs::path game_toml = demo / "game.toml", cue = demo / "DEMO.cue";
  const Bytes exe = read_bytes(game_toml_value(game_toml, "exe"));
  const Bytes track = read_bytes(demo / "DEMO (Track 01).bin");
  ASSERT_GT(exe.size(), kExeHeaderBytes);
  ASSERT_GT(track.size(), 0u);

  // The patch: "demo: start" becomes "demo: MODS!" in RAM once the game is
  // entered, at the address the executable loads that text to.
  const size_t start_line = find(exe, "demo: start\n");
  ASSERT_NE(start_line, std::string::npos);
  const uint32_t load_address = le32(exe.data() + 0x18);
  const uint32_t patch_address = load_address + uint32_t(start_line - kExeHeaderBytes) + 6;
  // The overlay: "no save" becomes "overlay" where the executable lies on the
  // disc, so the BIOS loads the changed text.
  const Bytes disc_user = user_data(track);
  const size_t card_line = find(disc_user, "demo: no save on the memory card\n");
  ASSERT_NE(card_line, std::string::npos);
  const std::string overlay = "overlay";
  const Bytes overlay_bytes(overlay.begin(), overlay.end());

  char address[16];
  std::snprintf(address, sizeof address, "0x%08X", patch_address);
  const std::string manifest =
      "format_version = 10\nid = \"demo-lines\"\nversion = \"1.0.0\"\nname = \"Demo lines\"\n"
      "\n[[target]]\ngame_id = \"QVDEMO\"\ndisc_sha256 = \"" + sha256_of(track) + "\"\n"
      "\n[[feature]]\nid = \"lines\"\nname = \"Lines\"\n"
      "\n[[patch]]\nfeature = \"lines\"\ntarget = \"main_exe\"\naddress = " + address +
      "\nexpected = \"" + hex("start") + "\"\nreplace = \"" + hex("MODS!") + "\"\n"
      "\n[[overlay]]\nfeature = \"lines\"\ntarget = \"disc_user\"\noffset = " + std::to_string(card_line + 6) +
      "\nfile = \"data/card.bin\"\nsha256 = \"" + sha256_of(overlay_bytes) + "\"\n";
  const fs::path archive = dir_ / "demo-lines.psxmod";
  disc_test::write_file(archive, mod_test::build_zip({mod_test::zip_item("manifest.toml", mod_test::text_bytes(manifest), true),
                                                      mod_test::zip_item("data/card.bin", overlay_bytes, false)}));

  // What the launcher does: install from the picked file, switch the
  // feature on, and commit at Play, which saves the selection.
  std::string error;
  ASSERT_TRUE(QuorvalenV4::mod_runtime_initialize(dir_ / "mods", "QVDEMO", le32(exe.data() + 0x10), cue, &error))
      << error;
  const VelderLauncherCModProvider *provider = QuorvalenV4::mod_runtime_launcher_provider();
  ASSERT_EQ(provider->install(provider->user, archive.c_str()), 1) << provider->error(provider->user);
  ASSERT_EQ(provider->feature_enable(provider->user, "demo-lines", "lines", 1), 1) << provider->error(provider->user);
  ASSERT_EQ(provider->commit(provider->user, cue.c_str()), 1) << provider->error(provider->user);
  ASSERT_TRUE(fs::exists(dir_ / "mods" / "installed" / "demo-lines" / "1.0.0" / "manifest.toml"));
  ASSERT_TRUE(fs::exists(dir_ / "mods" / "state.toml"));

  const std::string title = "quorvalen installed package test " + std::to_string(::getpid());
  ASSERT_NO_FATAL_FAILURE(
      start({"--no-launcher", "--game", game_toml.string(), "--disc", cue.string(), "--window-title", title}, {}));
  // The plan's main-executable writes are applied when the game is entered,
  // after the BIOS loaded the executable from the disc.
  ASSERT_TRUE(read_until("quorvalen: applied mod plan ", 120.0)) << out_;
  bool saved = false;
  {
    qvtest::program::WindowView window;
    ASSERT_TRUE(window.find(title)) << out_;
    // F7 opens the savestate slots at the first slot (index 0); S saves it.
    window.press(XK_F7);
    ::usleep(500000);
    window.press(XK_s);
    saved = read_until("savestate: SAVED slot 0 ", 60.0);
  }
  qv::platform::send_signal(proc_, SIGINT);
  EXPECT_EQ(finish_reading(), 0) << out_;
  ASSERT_TRUE(saved) << out_;
  const size_t named = out_.find(" -> ", out_.find("savestate: SAVED slot 0 "));
  const std::string slot_file = out_.substr(named + 4, out_.find('\n', named) - named - 4);
  const Bytes ram = savestate_ram(read_bytes(slot_file));
  ASSERT_GE(ram.size(), 2u * 1024 * 1024) << slot_file;

  auto guest_text = [&](uint32_t address, size_t size) {
    const size_t at = address & 0x1FFFFFu;
    return std::string(ram.begin() + long(at), ram.begin() + long(at + size));
  };
  EXPECT_EQ(guest_text(patch_address - 6, 12), "demo: MODS!\n") << "the main-executable patch";
  const size_t card_in_exe = find(exe, "demo: no save on the memory card\n");
  ASSERT_NE(card_in_exe, std::string::npos);
  EXPECT_EQ(guest_text(load_address + uint32_t(card_in_exe - kExeHeaderBytes), 33),
            "demo: overlay on the memory card\n")
      << "the disc overlay, as the BIOS read the executable";
}

}  // namespace installed_package_program_test
