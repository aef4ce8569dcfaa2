// tests/mods/package/manifest_fixture.h — manifest texts for the tests: a
// feature-style and a legacy base to extend, the golden manifest with the
// package it must read into, one small manifest per refusal message and one
// per format-version gate.
//
// Texts may hold "{A64}" (64 'a' digits, a valid SHA-256 text) and
// "{PAYLOAD}" (the SHA-256 of the four bytes "ABCD", the payload.bin the
// manifest tests write beside the manifest); expand() replaces them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mods/package/mod_packages.h"

namespace mod_test {

extern const char kA64[];

std::string expand(std::string text);

// Feature-style: features "main" and "extra"; integer options level (0..10,
// default 0), limit (0..10, default 10) and wide (0..4294967295) and the
// boolean on and choice mode (slow, fast) of "main"; one target "kesto" with
// a disc digest. top goes among the top-level keys, body after the options.
std::string fs_manifest(const std::string &body, const std::string &top = "", int format_version = 10,
                        const std::string &id = "pkg", const std::string &version = "1.0.0");
// Legacy: no features; options level, limit and on.
std::string legacy_manifest(const std::string &body, const std::string &top = "", int format_version = 10,
                            const std::string &id = "pkg", const std::string &version = "1.0.0");

std::string golden_manifest();
QuorvalenV4::ModPackage golden_package(const std::filesystem::path &folder);

struct ManifestCase {
  const char *what;
  std::string text;
  std::string message;  // without the path; "(accepted)" for a manifest that reads
};
std::vector<ManifestCase> refusal_cases();

struct GateCase {
  const char *what;
  int version;
  std::string message;
  std::function<std::string(int)> text;
};
std::vector<GateCase> gate_cases();

}  // namespace mod_test
