// tests/guest/bios_files.cpp — see bios_files.h.
#include "tests/guest/bios_files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qv_test {

uint32_t BiosFiles::key(const std::string &k) const {
  auto it = layout.find(k);
  if (it == layout.end()) {
    ADD_FAILURE() << "layout key missing: " << k;
    // The recorded failure does not stop the test, so the caller carries on with 0.
    return 0;
  }
  return uint32_t(std::stoul(it->second, nullptr, 16));
}

uint32_t BiosFiles::sym(const std::string &name) const {
  const auto *s = elf.symbol(name);
  if (!s) {
    ADD_FAILURE() << "symbol missing: " << name;
    return 0;
  }
  return s->value;
}

uint32_t BiosFiles::rom_word(uint32_t off) const {
  if (off + 4 > rom.size()) return 0;
  return uint32_t(rom[off]) | uint32_t(rom[off + 1]) << 8 | uint32_t(rom[off + 2]) << 16 |
         uint32_t(rom[off + 3]) << 24;
}

const BiosFiles &bios_files() {
  // The first call loads everything and later calls return the same object; load errors are
  // collected in its error text instead of failing here.
  static const BiosFiles files = [] {
    const std::string dir = QV_OPENBIOS_DIR;
    BiosFiles f;
    f.rom = read_file(dir + "/openbios.bin");
    std::ifstream in(dir + "/openbios.layout");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      // The split is at the first '=', so a value may contain more of them. Nothing is trimmed,
      // and a repeated key keeps its last value.
      auto eq = line.find('=');
      if (eq != std::string::npos) f.layout[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // This check has to precede the lookup of "elf" below, because operator[] inserts a missing
    // key and the map would no longer be empty.
    if (f.layout.empty()) f.error = dir + "/openbios.layout is missing or empty. ";
    std::string err;
    auto e = read_elf32(dir + "/" + f.layout["elf"], err);
    if (e) f.elf = std::move(*e);
    else f.error += err;
    return f;
  }();
  return files;
}

}  // namespace qv_test
