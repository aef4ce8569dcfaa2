// tests/mods/package/catalog_fixture.h — mods roots the catalog tests build:
// small manifests written into "bundled" or "installed" and scanned.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mods/package/mod_packages.h"
#include "tests/disc/disc_fixture.h"
#include "tests/mods/package/manifest_fixture.h"

namespace mod_test {

// A format_version 10 manifest of one target ("kesto"); top goes among the
// top-level keys, body after the target.
inline std::string package_text(const std::string &id, const std::string &version, const std::string &body,
                                const std::string &top = "") {
  // Keys in top must come before the [[target]] header, because TOML gives each plain key to the
  // table header above it. body may therefore open with more keys of the target itself, or with a
  // header of its own.
  return "format_version = 10\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" + id + "\"\n" + top +
         "\n[[target]]\ngame_id = \"kesto\"\n" + body;
}

inline std::string feature(const std::string &id, const std::string &extra = "") {
  return "\n[[feature]]\nid = \"" + id + "\"\nname = \"" + id + " name\"\n" + extra;
}

// An integer option; an empty feature writes none (a legacy manifest's option).
inline std::string int_option(const std::string &feature, const std::string &id, int min, int max, int def,
                              const std::string &label = "") {
  // min, max and def are written as given, so a test can also build a range that contradicts
  // itself. An empty label still writes label = "".
  return "\n[[option]]\n" + (feature.empty() ? std::string() : "feature = \"" + feature + "\"\n") + "id = \"" + id +
         "\"\nlabel = \"" + label + "\"\ntype = \"integer\"\nmin = " + std::to_string(min) +
         "\nmax = " + std::to_string(max) + "\ndefault = " + std::to_string(def) + "\n";
}

inline std::string requires_constraint(const std::string &feature, const std::string &required,
                                       const std::string &option = "", const std::string &value = "") {
  std::string text = "\n[[constraint]]\nfeature = \"" + feature + "\"\nkind = \"requires_feature\"\nrequires_feature = \"" +
                     required + "\"\n";
  // The pair is written together or not at all: a value passed without an option is dropped.
  if (!option.empty()) text += "requires_option = \"" + option + "\"\nrequires_value = \"" + value + "\"\n";
  return text;
}

inline std::string requirement(const std::string &feature, const std::string &package, const std::string &required,
                               const std::string &extra = "") {
  return "\n[[requirement]]\nfeature = \"" + feature + "\"\npackage = \"" + package + "\"\nrequires_feature = \"" +
         required + "\"\n" + extra;
}

// Writes root/<where>/<id>/<version>/manifest.toml and returns its folder.
inline std::filesystem::path write_package(const std::filesystem::path &root, const std::string &where,
                                           const std::string &id, const std::string &version,
                                           const std::string &text) {
  // The folder comes from the id and version arguments and not from text, so a caller can place a
  // manifest where its path disagrees with what it declares.
  const std::filesystem::path folder = root / where / id / version;
  std::filesystem::create_directories(folder);
  disc_test::write_text(folder / "manifest.toml", expand(text));
  return folder;
}

// Passes the same id and version to the folder and to the manifest, so the two agree and the scan
// does not reject the package for its path.
inline std::filesystem::path install(const std::filesystem::path &root, const std::string &id,
                                     const std::string &version, const std::string &body, const std::string &top = "") {
  return write_package(root, "installed", id, version, package_text(id, version, body, top));
}

// A mods root of its own per test, with a catalog over it.
class CatalogTest : public testing::Test {
 protected:
  std::filesystem::path add(const std::string &id, const std::string &version, const std::string &body,
                            const std::string &top = "") {
    return install(dir.path(), id, version, body, top);
  }
  // A failed ASSERT returns from this helper only, not from the test that called it. The test is
  // marked failed but runs on with whatever the catalog holds.
  void scan() {
    std::string error;
    ASSERT_TRUE(catalog.scan(&error)) << error;
    // The index is evaluated only when the check fails, which is when the list has an entry to
    // show.
    ASSERT_TRUE(catalog.ignored_manifests.empty()) << catalog.ignored_manifests[0];
  }

  // Must stay declared before catalog: members are initialised in declaration order, and the
  // initialiser of catalog reads dir.path().
  disc_test::TempDir dir;
  QuorvalenV4::ModPackageManager catalog{dir.path()};
};

}  // namespace mod_test
