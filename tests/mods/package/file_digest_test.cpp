/*
 * Checks the limits of read_file and the hex digests of fingerprint_text. The first test makes its
 * files in a temporary directory and shares one byte vector and one error string across its calls,
 * so the order of its steps matters. The second compares digests of short texts with fixed values.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "mods/package/file_digest.h"
#include "tests/disc/disc_fixture.h"

namespace file_digest_test {

using namespace QuorvalenV4::modpkg;

namespace {

TEST(FileDigest, ReadFileBounds) {
  disc_test::TempDir dir;
  const auto sized = [&](const char *name, uint64_t size) {
    const auto path = dir / name;
    { std::ofstream(path, std::ios::binary); }
    std::filesystem::resize_file(path, size);  // sparse: no disc space used
    return path;
  };
  // Starts non-empty, so the check after the empty file proves that read_file drops old contents.
  std::vector<uint8_t> bytes = {9};
  std::string error;
  ASSERT_TRUE(read_file(sized("empty", 0), bytes, &error)) << error;
  EXPECT_TRUE(bytes.empty());

  ASSERT_TRUE(read_file(sized("limit", kMaxReadFileBytes), bytes, &error)) << error;
  EXPECT_EQ(bytes.size(), kMaxReadFileBytes);
  bytes = {};
  // Assigning an empty list keeps the capacity, so this asks for the limit-sized buffer to be
  // given back.
  bytes.shrink_to_fit();

  EXPECT_FALSE(read_file(sized("over", kMaxReadFileBytes + 1), bytes, &error));
  EXPECT_EQ(error, "archive is too large");

  const auto missing = dir / "missing";
  EXPECT_FALSE(read_file(missing, bytes, &error));
  EXPECT_EQ(error, "cannot open " + missing.string());

  // Only regular files are read; anything else is refused at once (a FIFO
  // without a writer would otherwise hold the reader for good).
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  for (const char *name : {"fifo", "folder"}) {
    EXPECT_FALSE(read_file(dir / name, bytes, &error)) << name;
    EXPECT_EQ(error, "cannot open " + (dir / name).string());
  }

  disc_test::write_text(dir / "text", "hello");
  EXPECT_TRUE(read_file(dir / "text", bytes, nullptr));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
}

TEST(FileDigest, FingerprintText) {
  EXPECT_EQ(fingerprint_text(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(fingerprint_text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The explicit length keeps the NUL byte, which a plain C string would lose.
  EXPECT_EQ(fingerprint_text(std::string("\0", 1)), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
}

}  // namespace

}  // namespace file_digest_test
