/*
 * Builds ZIP archives in memory, some sound and some with one deliberate defect, installs them
 * into a catalog in a temporary folder and compares the unpacked files or the refusal text. An
 * install unpacks into a folder under .staging named after the archive's CRC-32, and the package
 * ends up under installed, by id and version. The fixture's install helper compares the mods
 * folder before and after a refusal, so a refused archive is also checked for leftovers. Where a
 * limit is tested, one archive sits exactly on it and the next goes one past it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "disc/crc32.h"
#include "mods/package/mod_packages.h"
#include "mods/package/zip_reader.h"
#include "tests/mods/package/catalog_fixture.h"
#include "tests/mods/package/zip_writer.h"

namespace archive_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;
using namespace mod_test;

namespace {

std::string manifest(const std::string &version = "1.0.0", const std::string &body = feature("main"),
                     const std::string &top = "") {
  return expand(package_text("pkg", version, body, top));
}

ZipItem file(const std::string &name, const std::string &text, bool deflate = false) {
  return zip_item(name, text_bytes(text), deflate);
}

// An entry without data. Callers end the name with a slash, which is what marks a folder in a ZIP.
ZipItem folder(const std::string &name) { return file(name, ""); }

// Every path below root (names relative to it), .staging left out, with the
// contents of files.
std::map<std::string, std::string> tree(const fs::path &root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (relative == ".staging") {
      // Skipping the entry alone would not be enough: the iterator would still go into .staging
      // and list what lies below it.
      it.disable_recursion_pending();
      continue;
    }
    std::string content = "<dir>";
    if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), {});
    }
    out[relative] = content;
  }
  return out;
}

class Archive : public testing::Test {
 protected:
  fs::path mods() const { return dir / "mods"; }
  fs::path write(const ZipBytes &bytes, const std::string &name = "pkg.psxmod") {
    const fs::path path = dir / name;
    disc_test::write_file(path, bytes);
    return path;
  }
  // Installs and, on failure, checks that no staging folder is left and
  // nothing outside ".staging" changed.
  std::string install(const fs::path &archive, std::string *id = nullptr, std::string *version = nullptr) {
    const auto before = tree(mods());
    std::set<fs::path> staged_before;
    if (fs::is_directory(mods() / ".staging"))
      for (const auto &e : fs::directory_iterator(mods() / ".staging")) staged_before.insert(e.path());
    std::string error;
    if (catalog.install_archive(archive, id, version, &error)) return "(installed)";
    EXPECT_EQ(tree(mods()), before) << error;
    if (fs::is_directory(mods() / ".staging")) {
      for (const auto &e : fs::directory_iterator(mods() / ".staging")) {
        EXPECT_TRUE(staged_before.count(e.path())) << "left behind: " << e.path() << " after " << error;
      }
    }
    return error;
  }
  std::string install(const ZipBytes &bytes) { return install(write(bytes)); }

  disc_test::TempDir dir;
  // Declared after dir because its initialiser uses dir; members are built in the order of
  // declaration.
  ModPackageManager catalog{dir / "mods"};
};

TEST_F(Archive, InstallsAndEntersTheCatalog) {
  // The name has a backslash, yet the file is looked up below as assets/described.txt, so
  // separators are unified before unpacking.
  ZipItem described = file("assets\\described.txt", "descriptor data", true);
  described.descriptor = true;
  // A plain file and a folder as an archiver on Unix records them.
  ZipItem unix_file = file("assets/unix.txt", "unix mode");
  // The high byte 3 names Unix as the host system, and 30 stands for version 3.0 of the ZIP
  // format. The high half of the external attributes then holds the Unix mode, here a regular file
  // with permissions 644.
  unix_file.made_by = 3 << 8 | 30;
  unix_file.external = 0100644u << 16;
  ZipItem unix_folder = folder("unix/");
  unix_folder.made_by = 3 << 8 | 30;
  // Mode 040755 is a Unix directory, and 0x10 is the directory bit that DOS-style attributes use
  // in the low half.
  unix_folder.external = 040755u << 16 | 0x10;
  // Names are normalised before use: "./dot/./x.txt" lands at dot/x.txt, and "a/../undone.txt"
  // lands at undone.txt without creating a folder a, which is checked below.
  const ZipBytes archive = build_zip({
      folder("assets/"),
      file("manifest.toml", manifest(), true),
      file("assets/stored.txt", "stored"),
      described,
      file("assets/nested/deep.bin", std::string(5000, 'z'), true),
      file("./dot/./x.txt", "normalised"),
      file("a/../undone.txt", "undone"),
      file("empty.txt", ""),
      file("twice.txt", "first"),
      file(".\\twice.txt", "second"),  // the same place: the later entry unpacks over the earlier
      unix_file,
      unix_folder,
  });
  const fs::path path = write(archive);
  std::string id, version;
  ASSERT_EQ(install(path, &id, &version), "(installed)");
  EXPECT_EQ(id + " " + version, "pkg 1.0.0");
  const fs::path folder_path = mods() / "installed/pkg/1.0.0";
  const auto files = tree(folder_path);
  EXPECT_EQ(files.at("assets/stored.txt"), "stored");
  EXPECT_EQ(files.at("assets/described.txt"), "descriptor data");
  EXPECT_EQ(files.at("assets/nested/deep.bin"), std::string(5000, 'z'));
  EXPECT_EQ(files.at("dot/x.txt"), "normalised");
  EXPECT_EQ(files.at("undone.txt"), "undone");
  EXPECT_EQ(files.at("empty.txt"), "");
  EXPECT_EQ(files.at("twice.txt"), "second");
  EXPECT_EQ(files.at("assets/unix.txt"), "unix mode");
  EXPECT_EQ(files.at("unix"), "<dir>");
  EXPECT_FALSE(files.count("a"));
  // The package is in the catalog without a new scan, but it is not selected; installing does not
  // turn a mod on.
  const ModPackage &p = catalog.packages.at("pkg").at("1.0.0");
  EXPECT_EQ(p.origin, ModPackageOrigin::installed);
  EXPECT_EQ(p.path, folder_path);
  EXPECT_TRUE(catalog.selections.empty());
  EXPECT_TRUE(fs::is_empty(mods() / ".staging"));
  EXPECT_EQ(disc_test::read_file(path), archive);  // the archive is left as it was

  EXPECT_EQ(install(path), "package version is already installed");
  // A second manager knows nothing of the install and has to find the package from the folders
  // alone.
  ModPackageManager rescanned(mods());
  ASSERT_TRUE(rescanned.scan());
  EXPECT_EQ(rescanned.packages.at("pkg").at("1.0.0").path, folder_path);
}

TEST_F(Archive, PayloadPathsFollowThePackageOutOfStaging) {
  const std::string body = std::string("disc_sha256 = \"{A64}\"\n") + feature("main") +
                           "\n[[overlay]]\nfeature = \"main\"\ntarget = \"disc_raw\"\noffset = 0\nfile = \"data/payload.bin\"\n"
                           "sha256 = \"{PAYLOAD}\"\n";
  ASSERT_EQ(install(build_zip({file("manifest.toml", manifest("1.0.0", body)), file("data/payload.bin", "ABCD")})),
            "(installed)");
  const ModPackage &p = catalog.packages.at("pkg").at("1.0.0");
  // The manifest is read while the files are still in staging, so the stored payload path must be
  // moved to the installed folder. If it kept the staging path, the resolve below would look for a
  // file that is gone.
  EXPECT_EQ(p.overlay.at(0).file, mods() / "installed/pkg/1.0.0/data/payload.bin");
  catalog.selections["pkg"].feature["main"] = {true, true, {}, {}};
  // The disc digest passed here is the one the manifest requires, so the overlay applies and its
  // payload is read from the new place.
  const ModResolution plan = catalog.resolve("kesto", "", kA64, false);
  ASSERT_TRUE(plan.valid) << plan.errors.at(0);
  EXPECT_EQ(plan.overlays.at(0).payload, text_bytes("ABCD"));
}

TEST_F(Archive, EntryCountEndRecordSearchAndSizeBounds) {
  std::vector<ZipItem> items = {file("manifest.toml", manifest())};
  // The manifest plus 4095 folders makes 4096 entries, the most that are accepted. Adding d4096
  // gives 4097, which is refused for the entry count and not as an installed version, so the count
  // is checked earlier.
  for (int i = 1; i < 4096; ++i) items.push_back(folder("d" + std::to_string(i) + "/"));
  ASSERT_EQ(install(build_zip(items)), "(installed)");
  EXPECT_TRUE(fs::is_directory(mods() / "installed/pkg/1.0.0/d4095"));
  items.push_back(folder("d4096/"));
  EXPECT_EQ(install(build_zip(items)), "ZIP central directory is invalid");

  catalog.packages.clear();
  fs::remove_all(mods() / "installed");
  // A ZIP comment has a 16-bit length, so the end record can have at most 65535 bytes behind it.
  // One byte more puts it outside the range that is searched.
  const ZipBytes behind = build_zip({file("manifest.toml", manifest())}, ZipBytes(65535, 'c'));
  EXPECT_EQ(install(behind), "(installed)");
  // Just the folder is removed and the catalog entry stays, yet the next sound archive installs.
  // The entry in memory therefore does not block a new install.
  fs::remove_all(mods() / "installed");
  EXPECT_EQ(install(build_zip({file("manifest.toml", manifest())}, ZipBytes(65536, 'c'))), "ZIP end record is missing");

  // Declared sizes count, directories included.
  const uint32_t manifest_bytes = uint32_t(manifest().size());
  ZipItem big = folder("big/");
  // The limit is 268435456 bytes, which is 256 MiB. The manifest and this folder's claimed size
  // add up to exactly that, although the folder has no data; one more byte is refused.
  big.uncompressed = uint32_t(268435456u - manifest_bytes);
  EXPECT_EQ(install(build_zip({file("manifest.toml", manifest()), big})), "(installed)");
  fs::remove_all(mods() / "installed");
  big.uncompressed = *big.uncompressed + 1;
  EXPECT_EQ(install(build_zip({file("manifest.toml", manifest()), big})), "expanded archive exceeds the size limit");
}

// One archive per refusal, in the order the checks run.
TEST_F(Archive, EachRefusalInOrder) {
  const ZipItem good_manifest = file("manifest.toml", manifest());
  using Make = std::function<ZipBytes()>;
  // Builds a sound archive, then lets the callback patch bytes at the positions the layout
  // reports. The inner lambda captures by value because it runs later, when these parameters are
  // gone.
  auto damaged = [&](std::vector<ZipItem> items, std::function<void(ZipBytes &, const ZipLayout &)> damage) -> Make {
    return [items, damage] {
      ZipLayout layout;
      ZipBytes bytes = build_zip(items, {}, &layout);
      damage(bytes, layout);
      return bytes;
    };
  };
  auto with = [&](std::vector<ZipItem> items) -> Make { return [items] { return build_zip(items); }; };
  ZipItem encrypted = file("x.bin", "x");
  // Bit 0 of the ZIP flags marks an encrypted entry; the data itself is plain, so the flag alone
  // causes the refusal.
  encrypted.flags = 1;
  ZipItem imploded = file("x.bin", "x");
  imploded.method = 6;
  ZipItem bomb = file("bomb.bin", std::string(65536, '\0'), true);
  // The stream yields 65536 bytes but claims 1024, so inflating has to stop with an error at the
  // claimed size. The next item is the reverse: it claims 101 bytes and yields 100.
  bomb.uncompressed = 1024;
  ZipItem short_inflate = file("short.bin", std::string(100, 'q'), true);
  short_inflate.uncompressed = 101;
  ZipItem stored_sizes = file("s.bin", "abc");
  // A stored entry is not compressed, so both its sizes must agree. Here they are 3 and 4.
  stored_sizes.uncompressed = 4;
  ZipItem flipped = file("flip.bin", "payload");
  // The checksum of a text that differs in one letter, so the sizes agree and just the CRC is
  // wrong.
  flipped.crc = crc32_compute("paxload", 7);
  ZipItem unused_crc = file("crc.bin", "data", true);
  unused_crc.crc = 1;
  // Info-ZIP on Unix: host 3, mode 0120777 (a link) in the high half.
  ZipItem link = file("assets/link", "../../../etc/passwd");
  link.made_by = 3 << 8 | 30;
  // The mode alone makes the entry a link; its data is the link target. The refusal must come
  // before anything is written at that place.
  link.external = 0120777u << 16;

  struct Case {
    const char *what;
    Make archive;
    // {STAGING} stands for the staging folder, whose name depends on the archive's bytes and is
    // filled in by the loop.
    std::string message;
  };
  // An end record takes 22 bytes: 21 fail on size alone, while 22 zero bytes get as far as the
  // search for its signature. The patched offsets are ZIP fields. In the end record, 10 is the
  // entry count and 16 the directory offset. In a central record, 20 is the compressed size, 28
  // the name length and 42 the offset of the local header. "Not a directory" is the system's own
  // error text.
  const std::vector<Case> cases = {
      {"21 bytes", [] { return ZipBytes(21, 0); }, "not a ZIP archive"},
      {"no end record", [] { return ZipBytes(22, 0); }, "ZIP end record is missing"},
      {"4097 entries", damaged({good_manifest}, [](ZipBytes &b, const ZipLayout &l) { zip_set16(b, l.end + 10, 4097); }),
       "ZIP central directory is invalid"},
      {"directory past the end",
       damaged({good_manifest}, [](ZipBytes &b, const ZipLayout &l) { zip_set32(b, l.end + 16, uint32_t(b.size())); }),
       "ZIP central directory is invalid"},
      {"no entries", with({}), "archive root does not contain manifest.toml"},
      {"record signature", damaged({good_manifest}, [](ZipBytes &b, const ZipLayout &l) { b[l.central[0]] = 'X'; }),
       "ZIP entry record is invalid"},
      {"more entries than records",
       damaged({good_manifest}, [](ZipBytes &b, const ZipLayout &l) { zip_set16(b, l.end + 10, 2); }),
       "ZIP entry record is invalid"},
      {"encrypted", with({good_manifest, encrypted}), "encrypted ZIP entries are not supported"},
      {"method 6", with({good_manifest, imploded}), "ZIP compression method is not supported"},
      {"name past the end",
       damaged({good_manifest}, [](ZipBytes &b, const ZipLayout &l) { zip_set16(b, l.central[0] + 28, 0xFFFF); }),
       "ZIP entry name is truncated"},
      {"parent folder", with({good_manifest, file("../evil.txt", "x")}), "unsafe ZIP path: ../evil.txt"},
      {"climbs above the root", with({good_manifest, file("a/../../b", "x")}), "unsafe ZIP path: a/../../b"},
      {"backslash climb", with({good_manifest, file("a\\..\\..\\b", "x")}), "unsafe ZIP path: a/../../b"},
      {"absolute", with({good_manifest, file("/etc/x", "x")}), "unsafe ZIP path: /etc/x"},
      {"absolute with a backslash", with({good_manifest, file("\\x", "x")}), "unsafe ZIP path: /x"},
      {"drive letter", with({good_manifest, file("C:x", "x")}), "unsafe ZIP path: C:x"},
      {"513 bytes", with({good_manifest, file(std::string(513, 'n'), "x")}), "unsafe ZIP path: " + std::string(513, 'n')},
      {"NUL in a name", with({good_manifest, file(std::string("a\0b", 3), "x")}), "ZIP entry name is not printable UTF-8 text"},
      {"control character", with({good_manifest, file("a\nb", "x")}), "ZIP entry name is not printable UTF-8 text"},
      {"not UTF-8", with({good_manifest, file("caf\xe9", "x")}), "ZIP entry name is not printable UTF-8 text"},
      {"a symbolic link", with({good_manifest, link}), "ZIP entry is a symbolic link: assets/link"},
      {"a file and a folder of one name", with({good_manifest, file("a", "1"), folder("a/")}),
       "cannot create archive directory: Not a directory"},
      {"manifest only in a folder", with({file("top/manifest.toml", manifest())}),
       "archive root does not contain manifest.toml"},
      {"file where a folder goes", with({good_manifest, file("x", "1"), folder("x/y/")}),
       "cannot create archive directory: Not a directory"},
      {"local signature", damaged({good_manifest}, [](ZipBytes &b, const ZipLayout &l) { b[l.local[0]] = 'X'; }),
       "ZIP local entry is invalid"},
      {"local header past the end",
       damaged({good_manifest}, [](ZipBytes &b, const ZipLayout &l) { zip_set32(b, l.central[0] + 42, uint32_t(b.size() - 10)); }),
       "ZIP local entry is invalid"},
      {"payload past the end",
       damaged({good_manifest}, [](ZipBytes &b, const ZipLayout &l) { zip_set32(b, l.central[0] + 20, 0xFFFFFFF0u); }),
       "ZIP entry payload is invalid"},
      {"stored sizes differ", with({good_manifest, stored_sizes}), "stored ZIP entry has inconsistent size"},
      {"a bomb", with({good_manifest, bomb}), "cannot inflate ZIP entry: bomb.bin"},
      {"inflates short", with({good_manifest, short_inflate}), "cannot inflate ZIP entry: short.bin"},
      {"checksum of a stored entry", with({good_manifest, flipped}), "ZIP entry checksum failed: flip.bin"},
      {"checksum of a deflated entry", with({good_manifest, unused_crc}), "ZIP entry checksum failed: crc.bin"},
      {"file under a file", with({good_manifest, file("x", "1"), file("x/y", "2")}),
       "cannot create archive parent directory: Not a directory"},
      {"file over a folder", with({good_manifest, file("a/b", "1"), file("a", "2")}), "cannot extract archive entry: a"},
      {"manifest invalid", with({file("manifest.toml", "format_version = 10\n")}),
       "{STAGING}/manifest.toml: line 1: key \"id\" not found"},
      {"overlay payload missing",
       with({file("manifest.toml",
                  manifest("1.0.0", std::string("disc_sha256 = \"{A64}\"\n") + feature("main") +
                                        "\n[[overlay]]\nfeature = \"main\"\ntarget = \"disc_raw\"\noffset = 0\n"
                                        "file = \"data/payload.bin\"\nsha256 = \"{PAYLOAD}\"\n"))}),
       "{STAGING}/manifest.toml: cannot open {STAGING}/data/payload.bin"},
      {"developer channel only", with({file("manifest.toml", manifest("1.0.0", feature("main"), "channel = \"developer\""))}),
       "this package contains only developer-channel features, which are not available in this build"},
      {"version with a slash", with({file("manifest.toml", manifest("1.0.0-a/b"))}),
       "package version cannot be used as a folder name"},
      {"version with a backslash", with({file("manifest.toml", manifest("1.0.0-a\\\\b"))}),
       "package version cannot be used as a folder name"},
  };
  for (const Case &c : cases) {
    // Built once per case, because the name of the staging folder is the CRC-32 of these same
    // bytes.
    const ZipBytes bytes = c.archive();
    const std::string error = install(bytes);
    // One sentence. The manifest reader's is passed on as it is, naming the
    // staging copy it read (which the call then removed).
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": " << error;
    std::string message = c.message;
    const std::string staging =
        (mods() / ".staging" / ("install-" + std::to_string(crc32_compute(bytes.data(), bytes.size())))).string();
    // Repeats because one message holds the placeholder twice. The 9 is the length of "{STAGING}".
    for (size_t at = message.find("{STAGING}"); at != std::string::npos; at = message.find("{STAGING}"))
      message.replace(at, 9, staging);
    // A changed message came from the manifest reader. It is compared as a prefix, so further text
    // may follow. The other messages must match exactly and must not mention the staging folder.
    if (message != c.message) {
      EXPECT_EQ(error.rfind(message, 0), 0u) << c.what << ": " << error;
      continue;
    }
    EXPECT_EQ(error.find(".staging"), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error, message) << c.what;
  }
  EXPECT_TRUE(catalog.packages.empty());
}

TEST_F(Archive, RefusalsOfTheFileAndTheFolders) {
  std::string error;
  EXPECT_EQ(install(dir / "missing.psxmod"), "cannot open " + (dir / "missing.psxmod").string());
  {
    std::ofstream(dir / "huge.psxmod", std::ios::binary);
  }
  // One byte over 256 MiB. Resizing sets the length without the test having to write that much
  // data.
  fs::resize_file(dir / "huge.psxmod", 268435457);
  EXPECT_EQ(install(dir / "huge.psxmod"), "archive is too large");

  const ZipBytes bytes = build_zip({file("manifest.toml", manifest())});
  const fs::path archive = write(bytes);
  fs::create_directories(mods());
  // A plain file with the name of the staging folder makes creating the folder fail. Just the
  // start of the message is compared, because the system's error text follows it.
  disc_test::write_text(mods() / ".staging", "");
  EXPECT_EQ(install(archive).rfind("cannot create install staging root: ", 0), 0u);
  fs::remove(mods() / ".staging");

  // A folder of the name this archive would use, as an interrupted install could leave it. The
  // install refuses and keeps its contents, so clearing it away is left to the user.
  const fs::path staging = mods() / ".staging" / ("install-" + std::to_string(crc32_compute(bytes.data(), bytes.size())));
  fs::create_directories(staging);
  disc_test::write_text(staging / "left.txt", "kept");
  EXPECT_EQ(install(archive), "install staging path already exists; remove " + staging.string());
  EXPECT_TRUE(fs::exists(staging / "left.txt"));
  fs::remove_all(staging);

  fs::create_directories(mods() / "installed");
  // Here a plain file sits where the folder for the package's versions has to go.
  disc_test::write_text(mods() / "installed" / "pkg", "");
  EXPECT_EQ(install(archive), "cannot create package directory: Not a directory");
  fs::remove(mods() / "installed" / "pkg");

  // A version that ships with the game may be installed beside it.
  write_package(mods(), "bundled", "pkg", "1.0.0", manifest());
  // The scan records the bundled copy under the same id and version. The install is still
  // accepted, and the installed copy takes over that catalog entry.
  ASSERT_TRUE(catalog.scan());
  EXPECT_EQ(catalog.packages.at("pkg").at("1.0.0").origin, ModPackageOrigin::bundled);
  EXPECT_EQ(install(archive), "(installed)");
  EXPECT_EQ(catalog.packages.at("pkg").at("1.0.0").origin, ModPackageOrigin::installed);
}

}  // namespace

}  // namespace archive_test
