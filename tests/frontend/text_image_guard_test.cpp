// The text image guard's sources: the local executable, else the disc's file
// of that name, else the boot file SYSTEM.CNF names; disc images made by our
// own writer from a folder the test fills.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/code/text_image_guard.h"
#include "frontend_test_util.h"
#include "runtime/include/psx_code_tracking.h"
#include "tools/discimage/disc_image_writer.h"

namespace {

namespace fs = std::filesystem;
using qv::frontend::code::read_text_image;
using qv::frontend::code::TextImage;

// A PS-X EXE of header plus text: the header is 'H', the text counts bytes
// from seed.
std::string exe_bytes(size_t text_length, uint8_t seed) {
  std::string b(2048, 'H');
  // The sum wraps at 256. Seed 1 gives 1, 8, 15 and so on, and two different small seeds give
  // different bytes at every offset, so text taken from the wrong file cannot pass for the right
  // one.
  for (size_t i = 0; i < text_length; ++i) b += static_cast<char>(seed + i * 7);
  return b;
}

class TextImageGuard : public qvtest::TempDirTest {
 protected:
  // A disc with SYSTEM.CNF (our writer wants one) and the files given
  // (name, bytes).
  std::string disc(const std::string &system_cnf, const std::vector<std::pair<std::string, std::string>> &files) {
    // The counter gives each disc its own folder and cue name. That matters because the table in
    // Sources makes all its discs before the first one is read.
    const fs::path folder = dir_ / ("disc" + std::to_string(++discs_));
    fs::create_directories(folder);
    qvtest::write_file(folder / "SYSTEM.CNF", system_cnf);
    for (const auto &[name, bytes] : files) qvtest::write_file(folder / name, bytes);
    qv::discimage::DiscImageSpec spec;
    spec.folder = folder;
    // discs_ was already raised above, so folder and cue carry the same number. The cue lies
    // beside the folder, not in it, and so does not become part of the disc's content.
    spec.cue = dir_ / ("disc" + std::to_string(discs_) + ".cue");
    std::string error;
    EXPECT_TRUE(qv::discimage::write_disc_image(spec, nullptr, &error)) << error;
    return spec.cue.string();
  }
  // Nothing ever opens the writing end, so a reader that opened this path like a plain file would
  // block and the test would hang.
  std::string fifo(const std::string &name) {
    EXPECT_EQ(::mkfifo((dir_ / name).c_str(), 0600), 0);
    return (dir_ / name).string();
  }
  std::string local(const std::string &name, const std::string &bytes) {
    return qvtest::write_file(dir_ / name, bytes).string();
  }
  int discs_ = 0;
};

TEST_F(TextImageGuard, Sources) {
  // The disc files do not end on a 2048-byte sector: boot is 2048 + 5000 = 7048 bytes. Getting
  // exactly 5000 bytes of text back shows that the length follows the file's size and not its last
  // sector.
  const std::string boot = exe_bytes(5000, 1), other = exe_bytes(3000, 2), main_exe = exe_bytes(2100, 3),
                    local_exe = exe_bytes(100, 4);
  // The backslash, the ";1" version suffix and the line end all have to go before the name matches
  // the disc's file ZKVQ_627.19.
  const std::string cnf = "BOOT = cdrom:\\ZKVQ_627.19;1\r\nTCB = 4\r\n";
  struct Row {
    const char *what;
    std::string exe_path;
    std::string disc_path;
    std::string text;       // expected text; empty: none
    std::string disc_name;  // empty: the local executable
  };
  // The MISSING.EXE and TINY.EXE rows differ in one point. The disc has no MISSING.EXE, so the
  // search goes on to the boot file; it does have a TINY.EXE, but of 2048 bytes, the header alone,
  // and the search ends there with no text. An empty disc_name therefore stands for no image as
  // well as for a local one.
  const Row rows[] = {
      {"the local executable wins over the disc", local("GAME.EXE", local_exe),
       disc(cnf, {{"ZKVQ_627.19", boot}, {"GAME.EXE", other}}), local_exe.substr(2048), ""},
      {"a local executable of the header alone is not used: the disc's file of its name",
       local("HEAD.EXE", exe_bytes(0, 0)), disc(cnf, {{"ZKVQ_627.19", boot}, {"HEAD.EXE", other}}),
       other.substr(2048), "HEAD.EXE"},
      {"no executable path: the boot file of SYSTEM.CNF", "", disc(cnf, {{"ZKVQ_627.19", boot}}), boot.substr(2048),
       "ZKVQ_627.19"},
      {"an executable found neither locally nor on the disc: the boot file", (dir_ / "nowhere" / "MISSING.EXE").string(),
       disc(cnf, {{"ZKVQ_627.19", boot}}), boot.substr(2048), "ZKVQ_627.19"},
      {"the boot path's folder part is dropped", "",
       disc("BOOT=cdrom:\\EXE\\MAIN.EXE;1\n", {{"MAIN.EXE", main_exe}}), main_exe.substr(2048), "MAIN.EXE"},
      {"CDROM: in capitals is found and the name keeps its case", "",
       disc("BOOT = CDROM:zkvq_627.19\n", {{"ZKVQ_627.19", boot}}), boot.substr(2048), "zkvq_627.19"},
      {"the first cdrom: decides, without a BOOT key", "",
       disc("REM cdrom:/MAIN.EXE\nBOOT = cdrom:\\ZKVQ_627.19;1\n", {{"ZKVQ_627.19", boot}, {"MAIN.EXE", main_exe}}),
       main_exe.substr(2048), "MAIN.EXE"},
      {"a disc file of the executable's name too small stops the search", local("TINY.EXE", ""),
       disc(cnf, {{"ZKVQ_627.19", boot}, {"TINY.EXE", std::string(2048, 'h')}}), "", ""},
      {"a SYSTEM.CNF without cdrom: and no file of the name", "", disc("TCB = 4\n", {{"ZKVQ_627.19", boot}}), "",
       ""},
      {"nothing at all", "", "", "", ""},
      {"a FIFO in the executable's place: the disc's boot file, at once", fifo("FIFO.EXE"),
       disc(cnf, {{"ZKVQ_627.19", boot}}), boot.substr(2048), "ZKVQ_627.19"},
      {"a disc image that cannot be opened", "", (dir_ / "missing.cue").string(), "", ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    const TextImage image = read_text_image(r.exe_path.c_str(), r.disc_path.c_str());
    // Without a text, bytes is null and length has to be 0, which makes this an empty string.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(image.bytes), image.length), r.text);
    EXPECT_EQ(image.bytes == nullptr, r.text.empty());
    EXPECT_EQ(image.disc_name, r.disc_name);
    // The caller owns the bytes. free accepts the null of the rows without a text.
    std::free(image.bytes);
  }
}

// The calls build on one another, since the registered image outlives each call: the refused third
// call is checked against what the second one left.
TEST_F(TextImageGuard, ArmedOrWarned) {
  const std::string boot = exe_bytes(0x1800, 5);
  const std::string image = disc("BOOT = cdrom:\\ZKVQ_627.19;1\n", {{"ZKVQ_627.19", boot}});
  testing::internal::CaptureStdout();
  // The range covers the text without its header: 0x80010000 + 0x1800 = 0x80011800.
  arm_text_image_guard("", 0x80010000u, image.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "quorvalen: text image guard armed (0x80010000..0x80011800, disc ZKVQ_627.19)\n");
  EXPECT_TRUE(dirty_ram_text_image_registered());

  testing::internal::CaptureStdout();
  // The load address is reported as given, without the 0x80000000 base being added.
  arm_text_image_guard(local("GAME.EXE", exe_bytes(0x100, 6)).c_str(), 0x00010000u, "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "quorvalen: text image guard armed (0x00010000..0x00010100, local EXE)\n");

  const void *in_use = dirty_ram_text_image();
  testing::internal::CaptureStdout();
  // The address must be refused before it is masked to the size of RAM: 0x80400000 & 0x1FFFFF is
  // 0, which would look like a valid place.
  arm_text_image_guard(local("FAR.EXE", exe_bytes(0x100, 7)).c_str(), 0x80400000u, "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "quorvalen: WARNING: text image guard NOT armed (0x80400000 lies beyond RAM)\n");
  EXPECT_EQ(dirty_ram_text_image(), in_use) << "the image before stays in use";

  testing::internal::CaptureStdout();
  arm_text_image_guard("", 0x80010000u, "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "quorvalen: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) \u2014 native text "
            "dispatch will be conservative\n");
}

}  // namespace
