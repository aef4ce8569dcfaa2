// tests/guest/openbios_backend_test.cpp — the translated built-in BIOS as
// the program links it, with the real runtime: its image descriptor matches
// the built ROM (size, CRC-32, word sum, SHA-256) and the layout description,
// the memory layer computes the same word sum for the loaded ROM, the
// registry holds it as the bundled backend, and its backend and dispatch
// layout record describe the same windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "disc/crc32.h"
#include "disc/sha256.h"
#include "guest/bios/include/bios_abi.h"
#include "psx_dispatch_layout.h"
#include "runtime/include/psx_bios_registry.h"
#include "runtime/include/psx_memory.h"
#include "tests/guest/bios_files.h"

extern "C" {
extern const PsxBiosImage OpenBIOS_psx_bios_image;
extern const PsxBiosBackend OpenBIOS_psx_bios_backend;
extern const PsxBiosDispatchLayout OpenBIOS_psx_bios_layout;
}

namespace {

class OpenBiosBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(files().error.empty()) << files().error;
    ASSERT_EQ(files().rom.size(), BIOS_ROM_BYTES);
  }
  static const qv_test::BiosFiles &files() { return qv_test::bios_files(); }
};

TEST_F(OpenBiosBackend, DescriptorMatchesTheBuiltRom) {
  const std::vector<uint8_t> &rom = files().rom;
  const PsxBiosImage &im = OpenBIOS_psx_bios_image;
  EXPECT_EQ(im.size, BIOS_ROM_BYTES);
  EXPECT_EQ(im.crc32, crc32_compute(rom.data(), rom.size()));
  uint32_t sum = 0;
  for (size_t i = 0; i < rom.size(); i += 4) sum += files().rom_word(uint32_t(i));
  EXPECT_EQ(im.image_wordsum, sum);
  uint8_t digest[32];
  psx_sha256_compute(rom.data(), rom.size(), digest);
  std::string hex;
  for (uint8_t b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  EXPECT_EQ(std::string(im.sha256), hex);
  EXPECT_EQ(std::string(im.sha256), files().layout.at("rom_sha256"));
  EXPECT_STREQ(im.image_id, "OPENBIOS");
  EXPECT_EQ(im.bundled, 1u);
}

// The runtime loads the ROM file and activates the backend the way the
// program does; what it computes and copies agrees with the descriptor.
TEST_F(OpenBiosBackend, RuntimeLoadsAndActivatesTheBuiltInBackend) {
  const std::string rom = std::string(QV_OPENBIOS_DIR) + "/openbios.bin";
  ASSERT_EQ(memory_init(rom.c_str()), 1) << memory_init_error();
  EXPECT_EQ(memory_get_bios_checksum(), OpenBIOS_psx_bios_image.image_wordsum);
  EXPECT_EQ(std::memcmp(memory_get_bios_ptr(), files().rom.data(), files().rom.size()), 0);

  EXPECT_EQ(psx_bios_bundled(), &OpenBIOS_psx_bios_backend);
  EXPECT_EQ(psx_bios_find("OPENBIOS"), &OpenBIOS_psx_bios_backend);
  EXPECT_EQ(psx_bios_find("openbios"), nullptr);
  EXPECT_EQ(psx_bios_has_selectable(), 0) << "no retail BIOS module in this program";
  ASSERT_EQ(psx_bios_activate(&OpenBIOS_psx_bios_backend), 1);
  EXPECT_EQ(psx_bios_active, &OpenBIOS_psx_bios_backend);
  EXPECT_EQ(psx_bios_image.crc32, OpenBIOS_psx_bios_image.crc32);
  EXPECT_EQ(psx_bios_kernel_bodies, OpenBIOS_psx_bios_backend.kernel_bodies);
  EXPECT_EQ(psx_bios_kernel_body_count, OpenBIOS_psx_bios_backend.kernel_body_count);
}

TEST_F(OpenBiosBackend, WindowsAndAnchorsFollowTheLayout) {
  const PsxBiosImage &im = OpenBIOS_psx_bios_image;
  EXPECT_EQ(im.kbless_ram_lo, files().key("kernel_ram_lo"));
  EXPECT_EQ(im.kbless_ram_hi, files().key("kernel_ram_hi"));
  EXPECT_EQ(im.kbless_rom_off, files().key("kernel_rom_off"));
  EXPECT_EQ(im.shell_entry_phys, files().key("shell_entry_phys"));
  EXPECT_EQ(im.deliver_event_ret, files().key("deliver_event_ret"));

  const PsxBiosDispatchLayout &l = OpenBIOS_psx_bios_layout;
  EXPECT_EQ(l.struct_size, sizeof(PsxBiosDispatchLayout));
  EXPECT_EQ(l.kernel_ram_lo, files().key("kernel_ram_lo"));
  EXPECT_EQ(l.kernel_ram_hi, files().key("kernel_ram_hi"));
  EXPECT_EQ(l.kernel_rom_phys, 0x1FC00000u + files().key("kernel_rom_off"));
  EXPECT_EQ(l.shell_ram_lo, BIOS_SHELL_ENTRY_PHYS);
  EXPECT_EQ(l.shell_size, files().key("shell_size"));
  EXPECT_EQ(l.shell_rom_phys, 0x1FC00000u + files().key("shell_rom_off"));
  EXPECT_EQ(l.shell_run_base, BIOS_SHELL_RAM);
  EXPECT_EQ(l.backend, &OpenBIOS_psx_bios_backend);
}

// Every entry point the runtime or a host reaches directly has a table row
// under the key the dispatcher computes for it.
TEST_F(OpenBiosBackend, EntryPointsHaveTableRows) {
  const PsxBiosDispatchLayout &l = OpenBIOS_psx_bios_layout;
  auto has_row = [&](uint32_t key) {
    for (uint32_t i = 0; i < l.row_count; i++)
      if (l.rows[i].addr == key && l.rows[i].fn) return true;
    return false;
  };
  for (const char *k : {"reset_entry", "bev_exception_entry", "flush_cache"})
    EXPECT_TRUE(has_row(files().key(k) & 0x1FFFFFFF)) << k;
  for (const char *k : {"exception_handler", "return_from_exception", "a0_dispatch", "b0_dispatch",
                        "c0_dispatch", "change_thread", "tty_putc", "exit", "kernel_init"})
    EXPECT_TRUE(has_row(files().key(k))) << k;
  EXPECT_TRUE(has_row(l.shell_rom_phys)) << "shell entry";

  const PsxBiosBackend &b = OpenBIOS_psx_bios_backend;
  EXPECT_EQ(b.image, &OpenBIOS_psx_bios_image);
  EXPECT_NE(b.dispatch, nullptr);
  EXPECT_NE(b.dispatch_call, nullptr);
  ASSERT_GT(b.kernel_body_count, 0u);
  for (uint32_t i = 0; i < b.kernel_body_count; i++) {
    const BiosKernelBody &body = b.kernel_bodies[i];
    EXPECT_TRUE(body.start <= body.entry && body.entry < body.end && body.start >= l.kernel_ram_lo &&
                body.end <= l.kernel_ram_hi)
        << "kernel body " << i;
  }
  EXPECT_EQ(b.patch_range_count, 0u) << "the kernel patches none of its own code";
}

}  // namespace
