// Memory the frontend hands back or keeps track of, under LeakSanitizer:
// the text image the guard replaces at each boot of a session, and the
// overlay draw hook's record when the hook replaces itself from inside its
// own draw (left allocated, never lost). A check after each case names any
// block nothing points to any more.
#include <gtest/gtest.h>

#include <sanitizer/lsan_interface.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/code/text_image_guard.h"
#include "frontend/menu/host_overlay.h"

// The memory layer as the guard reaches it: 2 MiB of RAM and the image in
// use.
namespace {
const uint8_t *g_text_image = nullptr;
}  // namespace
extern "C" void dirty_ram_register_text_image(uint32_t base, const uint8_t *image, uint32_t size) {
  if (!image || !size || base >= (2u << 20)) return;
  g_text_image = image;
}
extern "C" const uint8_t *dirty_ram_text_image(void) { return g_text_image; }

namespace {

namespace fs = std::filesystem;

// A PS-X EXE of its header and text_length bytes of text.
std::string write_exe(size_t text_length) {
  const fs::path path = fs::temp_directory_path() / ("qv_leak_" + std::to_string(::getpid()) + ".exe");
  std::ofstream(path, std::ios::binary) << std::string(2048 + text_length, 'T');
  return path.string();
}

TEST(FrontendLeaks, EachArmingOfTheTextGuardFreesTheImageItReplaces) {
  const std::string exe = write_exe(4096);
  // Three boots of one session, and one whose load address lies beyond RAM
  // (refused: the image in use stays).
  for (uint32_t address : {0x80010000u, 0x80010000u, 0x80400000u, 0x80010000u}) {
    arm_text_image_guard(exe.c_str(), address, "");
    ASSERT_NE(g_text_image, nullptr);
  }
  fs::remove(exe);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "an image nothing points to";
}

int g_draws = 0;
void second_hook(int, int, void *) { ++g_draws; }
void replacing_hook(int, int, void *) {
  ++g_draws;
  psx_host_overlay_set_draw_cb(second_hook, nullptr);
}

TEST(FrontendLeaks, AHookThatReplacesItselfInItsDrawLosesNoRecord) {
  for (int round = 0; round < 3; ++round) {
    psx_host_overlay_set_draw_cb(replacing_hook, nullptr);
    psx_host_overlay_draw(640, 480);  // replaced from inside
    psx_host_overlay_draw(640, 480);  // the replacement draws
  }
  EXPECT_EQ(g_draws, 6);
  psx_host_overlay_set_draw_cb(nullptr, nullptr);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a hook record nothing points to";
}

}  // namespace
