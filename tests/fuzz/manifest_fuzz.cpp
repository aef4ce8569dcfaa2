// Fuzz target: the mod package manifest reader over arbitrary text (written
// to a scratch file, since the reader reads a path), and the accepted
// package's promises: a format version 1..10, at least one target and one
// feature, every entry owned by a feature of the package.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "mods/package/mod_packages.h"
#include "mods/package/value_rules.h"
#include "tests/fuzz/fuzz_scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = fuzz_scratch_file("manifest", ".toml");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
  }
  QuorvalenV4::ModPackage p;
  std::string error;
  if (!QuorvalenV4::ModPackageManager::read_manifest(path, p, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  using QuorvalenV4::modpkg::find_feature;
  if (p.format_version < 1 || p.format_version > 10 || p.target.empty() || p.feature.empty()) __builtin_trap();
  for (const auto &o : p.option)
    if (!find_feature(p, o.feature) || !QuorvalenV4::modpkg::valid_option_value(o, o.default_value)) __builtin_trap();
  for (const auto &x : p.patch)
    if (!find_feature(p, x.feature) || x.expected.empty()) __builtin_trap();
  for (const auto &x : p.overlay)
    if (!find_feature(p, x.feature)) __builtin_trap();
  for (const auto &x : p.resource)
    if (!find_feature(p, x.feature)) __builtin_trap();
  return 0;
}
