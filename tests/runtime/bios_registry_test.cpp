// The BIOS backend registry.
#include "runtime/bios/bios_registry_internal.h"
#include "tests/runtime/core2_fixture.h"

namespace {

// Stand-ins for a built-in image and retail module images.
const PsxBiosImage kRetail = {0x500, 0x4BA0, 0x1E4D4, 0x30000, 0x1234, 0x80000, 0x37157331u, 0, "", "SCPH1001", 0};
const PsxBiosImage kNoId = {0, 0, 0, 0, 0, 0x80000, 0, 0, "", nullptr, 0};
const BiosKernelBody kBodies[1] = {{0x540, 0x540, 0x600}};
PsxBiosBackend retail_backend(const PsxBiosImage *image) { return {image, nullptr, nullptr, kBodies, 1, nullptr, 0}; }

class Registry : public SampleMachine {
 protected:
  void SetUp() override {
    SampleMachine::SetUp();
    qv::bios::bios_registry_reset_for_tests();
  }
};

TEST_F(Registry, BuiltInListSeedsFirstAndLimitsHold) {
  // This program links no translated OpenBIOS: the built-in list is empty.
  EXPECT_EQ(psx_bios_registry_seeded_count(), 0u);
  EXPECT_EQ(psx_bios_bundled(), nullptr);
  EXPECT_EQ(psx_bios_has_selectable(), 0);

  PsxBiosImage builtin = sample_psx_bios_image;
  builtin.bundled = 1;
  builtin.image_id = "OPENBIOS";
  const PsxBiosBackend bundled = {&builtin, nullptr, nullptr, nullptr, 0, nullptr, 0};
  ASSERT_EQ(psx_bios_register(&bundled), 1);
  EXPECT_EQ(psx_bios_register(&bundled), 1) << "the same backend again";
  EXPECT_EQ(psx_bios_registry_count, 1u);
  EXPECT_EQ(psx_bios_has_selectable(), 0) << "only the built-in one";
  EXPECT_EQ(psx_bios_bundled(), &bundled);

  std::vector<PsxBiosBackend> modules(8, retail_backend(&kRetail));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(psx_bios_register(&modules[i]), 1);
  EXPECT_EQ(psx_bios_registry_count, PSX_BIOS_REGISTRY_CAP);
  EXPECT_EQ(psx_bios_register(&modules[7]), 0) << "full";
  EXPECT_EQ(psx_bios_registry_count, PSX_BIOS_REGISTRY_CAP);
  EXPECT_EQ(psx_bios_has_selectable(), 1);

  EXPECT_EQ(psx_bios_register(nullptr), 0);
  const PsxBiosBackend no_image = {nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0};
  EXPECT_EQ(psx_bios_register(&no_image), 0);
}

// A backend compiled into the program enters from its own start-up
// initialiser, before or after the registry first seeds; either way it is
// registered once.
TEST_F(Registry, BuiltInBackendsEnterBeforeOrAfterSeeding) {
  PsxBiosImage early_image = sample_psx_bios_image;
  early_image.bundled = 1;
  early_image.image_id = "OPENBIOS";
  PsxBiosImage late_image = early_image;
  late_image.image_id = "LATE";
  const PsxBiosBackend early = {&early_image, nullptr, nullptr, nullptr, 0, nullptr, 0};
  const PsxBiosBackend late = {&late_image, nullptr, nullptr, nullptr, 0, nullptr, 0};
  ASSERT_EQ(psx_bios_register_builtin(&early), 1);
  EXPECT_EQ(psx_bios_register_builtin(&early), 1) << "the same backend again";
  EXPECT_EQ(psx_bios_registry_seeded_count(), 1u);
  EXPECT_EQ(psx_bios_registry[0], &early);
  ASSERT_EQ(psx_bios_register_builtin(&late), 1);
  EXPECT_EQ(psx_bios_registry_count, 2u);
  EXPECT_EQ(psx_bios_find("LATE"), &late);
  EXPECT_EQ(psx_bios_register_builtin(nullptr), 0);
  qv::bios::bios_registry_reset_for_tests();
  EXPECT_EQ(psx_bios_registry_seeded_count(), 0u) << "the built-in list is emptied too";
}

TEST_F(Registry, FindMatchesTheIdExactly) {
  PsxBiosImage builtin = sample_psx_bios_image;
  builtin.bundled = 1;
  builtin.image_id = "OPENBIOS";
  const PsxBiosBackend bundled = {&builtin, nullptr, nullptr, nullptr, 0, nullptr, 0};
  const PsxBiosBackend unnamed = retail_backend(&kNoId);
  const PsxBiosBackend retail = retail_backend(&kRetail);
  psx_bios_register(&unnamed);
  psx_bios_register(&bundled);
  psx_bios_register(&retail);
  EXPECT_EQ(psx_bios_find("OPENBIOS"), &bundled);
  EXPECT_EQ(psx_bios_find("openbios"), nullptr);
  EXPECT_EQ(psx_bios_find("SCPH1001"), &retail);
  EXPECT_EQ(psx_bios_find(nullptr), nullptr);
}

TEST_F(Registry, ActivationCopiesTheImageAndKernelTables) {
  const PsxBiosBackend retail = retail_backend(&kRetail);
  EXPECT_EQ(psx_bios_activate(nullptr), 0);
  const PsxBiosBackend no_image = {nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0};
  EXPECT_EQ(psx_bios_activate(&no_image), 0);
  EXPECT_EQ(psx_bios_active, nullptr) << "refusals change nothing";
  ASSERT_EQ(psx_bios_activate(&retail), 1);
  EXPECT_EQ(psx_bios_active, &retail);
  EXPECT_EQ(psx_bios_image.kbless_ram_hi, 0x4BA0u);
  EXPECT_EQ(psx_bios_image.deliver_event_ret, 0x1234u);
  EXPECT_EQ(psx_bios_kernel_bodies, kBodies);
  EXPECT_EQ(psx_bios_kernel_body_count, 1u);
  // Dispatch goes through the active backend; this one has no operations.
  psx_dispatch(&cpu, SAMPLE_GAME_ENTRY);
  EXPECT_EQ(g_sample.runs_entry, 0u);
}

TEST(KnownBiosImages, FourRetailImagesByCrc) {
  const KnownBiosImage expected[] = {{"SCPH1001", "SCPH-1001", 0x37157331u, 0x80000u},
                                     {"SCPH5500", "SCPH-5500", 0xFF3EEB8Cu, 0x80000u},
                                     {"SCPH5501", "SCPH-5501", 0x8D8CB7E4u, 0x80000u},
                                     {"SCPH5552", "SCPH-5552", 0xD786F0B9u, 0x80000u}};
  for (uint32_t i = 0; i < PSX_KNOWN_BIOS_IMAGE_COUNT; ++i) {
    EXPECT_STREQ(psx_known_bios_images[i].model_id, expected[i].model_id);
    EXPECT_STREQ(psx_known_bios_images[i].display_name, expected[i].display_name);
    EXPECT_EQ(psx_known_bios_images[i].crc32, expected[i].crc32);
    EXPECT_EQ(psx_known_bios_images[i].size, expected[i].size);
  }
  EXPECT_EQ(sizeof(PsxBiosImage), 56u);
}

}  // namespace
