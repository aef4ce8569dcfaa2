/*
 * Builds a disc image from the given files and a SYSTEM.CNF. The wanted file's place comes from
 * the layout the writer fills in, and its sectors are then read back raw, one at a time. Writer
 * and reader errors are recorded in the running test without ending it, so the caller still gets a
 * DiscFile.
 */
#include "tests/tools/encoders/disc_roundtrip.h"

#include <gtest/gtest.h>

#include "disc/iso_reader.h"
#include "tests/disc/cd_sector_check.h"
#include "tests/disc/disc_fixture.h"
#include "tools/discimage/disc_image_writer.h"

namespace encoder_test {

DiscFile disc_roundtrip(const std::filesystem::path &dir, const std::vector<std::pair<std::string, Bytes>> &files,
                        const std::string &read) {
  const std::filesystem::path folder = dir / "disc";
  std::filesystem::create_directories(folder);
  disc_test::write_text(folder / "SYSTEM.CNF", "BOOT = cdrom:\\DEMO.EXE;1\r\n");
  for (const auto &[name, bytes] : files) disc_test::write_file(folder / name, bytes);
  qv::discimage::DiscImageSpec spec;
  spec.folder = folder;
  spec.cue = dir / "image" / "ENC.cue";
  qv::discimage::DiscImageLayout layout;
  std::string error;
  DiscFile out;
  if (!qv::discimage::write_disc_image(spec, &layout, &error)) {
    ADD_FAILURE() << "the disc writer refused: " << error;
    return out;
  }
  for (const auto &f : layout.files)
    if (f.path == read) {
      out.lba = f.lba;
      out.sectors = f.sectors;
    }
  PS1::ISOReader r;
  // Zero sectors means no layout path equalled `read`, or the file takes none; the disc is then
  // not opened.
  if (!out.sectors || !r.Open(spec.cue.string())) {
    ADD_FAILURE() << read << " is not on the disc, or the disc does not open: " << r.GetLastError();
    return out;
  }
  out.raw.resize(size_t(out.sectors) * kRawSectorBytes);
  // EXPECT lets the loop run past a bad sector, so one run names each of them.
  for (uint32_t i = 0; i < out.sectors; ++i) {
    uint8_t *raw = &out.raw[size_t(i) * kRawSectorBytes];
    EXPECT_TRUE(r.ReadRawSector(out.lba + i, raw)) << read << " sector " << i;
    EXPECT_EQ(disc_test::mode2_sector_fault(raw, out.lba + i), "") << read << " sector " << i;
  }
  return out;
}

}  // namespace encoder_test
