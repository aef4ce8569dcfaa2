/*
 * Checks the SHA-256 functions in three ways: one-shot digests against known values, piecewise
 * updates against the one-shot result, and file digests against those of the same bytes in memory.
 * Only the table of known values is independent of the code under test; the other comparisons set
 * one of its paths against another, so an error common to both shows up in the table alone.
 * Digests are compared as hex text. The file tests work in a folder of their own, removed after
 * each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "disc/sha256.h"

namespace {

std::string hex(const uint8_t d[32]) {
  static const char *kDigits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 32; ++i) {
    // High nibble first and in lower case, as the expected literals are written: 0xAB gives "ab".
    s += kDigits[d[i] >> 4];
    s += kDigits[d[i] & 15];
  }
  return s;
}

std::string sha_of(const std::string &text) {
  uint8_t d[32];
  psx_sha256_compute(text.data(), text.size(), d);
  return hex(d);
}

TEST(Sha256, PublishedVectorsAcrossThePaddingBoundaries) {
  struct Case {
    std::string text;
    const char *digest;
  };
  // Padding adds one marker byte and an 8-byte length, so 55 bytes fill a block exactly (55 + 1 +
  // 8 = 64) and 56 need a second one. 63, 64 and 65 lie around the block size itself.
  const Case kCases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first padding block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto &c : kCases) EXPECT_EQ(sha_of(c.text), c.digest) << "length " << c.text.size();
}

TEST(Sha256, PiecewiseUpdatesGiveTheOneShotDigest) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
  uint8_t whole[32];
  psx_sha256_compute(data.data(), data.size(), whole);
  // With 63, fifteen updates cover 945 bytes and a last one brings 55; each of them leaves a
  // part-filled block that the context must carry over.
  for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(65)}) {
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    for (size_t off = 0; off < data.size(); off += piece)
      psx_sha256_update(&ctx, data.data() + off, std::min(piece, data.size() - off));
    uint8_t d[32];
    psx_sha256_final(&ctx, d);
    EXPECT_EQ(hex(d), hex(whole)) << "piece " << piece;
  }
}

class Sha256File : public ::testing::Test {
 protected:
  std::filesystem::path dir_;
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("qv_sha256_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(const std::filesystem::path &p, const std::string &bytes) {
    std::FILE *f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};

TEST_F(Sha256File, DigestsTheWholeFileAcrossReadChunks) {
  // Larger than one 1 MiB read, so the stream is fed in pieces.
  std::string bytes((1u << 20) + 12345, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13 + 5);
  write(dir_ / "image.bin", bytes);
  uint8_t d[32];
  ASSERT_EQ(psx_sha256_file(dir_ / "image.bin", d), PSX_FILE_HASH_OK);
  EXPECT_EQ(hex(d), sha_of(bytes));

  write(dir_ / "empty.bin", "");
  ASSERT_EQ(psx_sha256_file(dir_ / "empty.bin", d), PSX_FILE_HASH_OK);
  EXPECT_EQ(hex(d), sha_of(""));
}

TEST_F(Sha256File, MissingFileOrFolderIsReportedAndLeavesTheOutputAlone) {
  uint8_t d[32];
  std::fill(std::begin(d), std::end(d), uint8_t(0xAB));
  EXPECT_EQ(psx_sha256_file(dir_ / "missing.bin", d), PSX_FILE_HASH_OPEN_FAILED);
  EXPECT_EQ(psx_sha256_file(dir_, d), PSX_FILE_HASH_OPEN_FAILED);
  // Nothing opens this pipe for writing, so a plain blocking open for reading would hang the test
  // here.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.bin").c_str(), 0600), 0);
  EXPECT_EQ(psx_sha256_file(dir_ / "pipe.bin", d), PSX_FILE_HASH_OPEN_FAILED) << "refused without waiting";
  for (uint8_t b : d) ASSERT_EQ(b, 0xAB);
}

}  // namespace
