/*
 * Runs raw DEFLATE streams through two decoders, inflate_deflate and inflate_deflate_reference,
 * and demands that they agree on acceptance and on every output byte. decode_both does that
 * comparison, and the tests feed it three kinds of stream: zlib's own output from seeded buffers,
 * blocks written bit by bit to hit one rule each, and zlib streams damaged at random. For the
 * first kind zlib's inflate decodes the stream as well, which shows that the stream itself is good
 * before a decoder is blamed.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mods/package/inflate.h"
#include "tests/mods/package/deflate_writer.h"

namespace inflate_test {

using namespace QuorvalenV4::modpkg;
using mod_test::BitWriter;
using Bytes = std::vector<uint8_t>;

namespace {

// zlib's own raw inflate, as the yardstick.
bool zlib_inflate(const Bytes &in, size_t expected, Bytes &out) {
  // One byte more than expected, so a stream that yields too much shows as a longer result instead
  // of being cut to the right length.
  out.assign(expected + 1, 0);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytes::value_type *>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// Random bytes, short repeats, and long runs: stored, fixed and dynamic
// blocks with literals and near and far matches.
Bytes seeded_buffer(uint32_t seed, size_t size) {
  std::mt19937 rng(seed);
  Bytes b;
  b.reserve(size);
  const char *words[] = {"mod ", "package ", "manifest ", "feature ", "overlay ", "\n", "0123456789"};
  while (b.size() < size) {
    switch (rng() % 4) {
      case 0:
        for (int i = rng() % 64; i > 0; --i) b.push_back(uint8_t(rng()));
        break;
      case 1:
        for (const char *w = words[rng() % 7]; *w; ++w) b.push_back(uint8_t(*w));
        break;
      case 2:
        b.insert(b.end(), rng() % 300, uint8_t(rng()));
        break;
      default:
        if (b.size() > 40000) {
          // The copy starts 1 to 32768 bytes back, which is as far as a DEFLATE match can reach,
          // and the size test above keeps the subtraction from wrapping. Each push extends the
          // buffer before the next read, so a copy longer than its distance repeats itself. With
          // 40000 bytes or fewer this case adds nothing and the loop draws again.
          const size_t from = b.size() - 1 - rng() % 32768;
          for (size_t i = 0, n = rng() % 258; i < n; ++i) b.push_back(b[from + i]);
        }
    }
  }
  // The last piece may overshoot the requested size, so the surplus is cut off.
  b.resize(size);
  return b;
}

// Outputs are compared after a refusal too, so both decoders have to leave the same bytes behind
// when they fail. Mismatches are reported with EXPECT, and the return value is the fast decoder's
// verdict.
bool decode_both(const Bytes &stream, uint64_t expected, Bytes *out = nullptr) {
  Bytes fast, plain;
  const bool a = inflate_deflate(stream.data(), stream.size(), expected, fast);
  const bool b = inflate_deflate_reference(stream.data(), stream.size(), expected, plain);
  EXPECT_EQ(a, b) << "the fast decoder and the reference disagree";
  EXPECT_EQ(fast, plain);
  if (out) *out = fast;
  return a;
}

TEST(Inflate, AgreesWithZlibOnSeededBuffersAtLevels0And1And9) {
  for (const int level : {0, 1, 9}) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      // Sizes run from 51000 to 206000 bytes, so each buffer passes the 40000 bytes at which
      // seeded_buffer starts its far copies.
      const Bytes original = seeded_buffer(seed * 7919u + uint32_t(level), 20000 + seed * 31000);
      const Bytes stream = mod_test::zlib_raw_deflate(original, level);
      Bytes ours, theirs;
      ASSERT_TRUE(zlib_inflate(stream, original.size(), theirs));
      ASSERT_EQ(theirs, original);
      ASSERT_TRUE(decode_both(stream, original.size(), &ours)) << "level " << level << " seed " << seed;
      EXPECT_EQ(ours, original) << "level " << level << " seed " << seed;
      // The declared length is exact: one byte either way fails.
      EXPECT_FALSE(decode_both(stream, original.size() + 1));
      EXPECT_FALSE(decode_both(stream, original.size() - 1));
      // So does the stream cut short anywhere.
      const Bytes cut(stream.begin(), stream.begin() + long(stream.size() / 2));
      EXPECT_FALSE(decode_both(cut, original.size()));
    }
  }
}

TEST(Inflate, TrailingBytesAfterTheFinalBlockAreIgnored) {
  const Bytes original = seeded_buffer(3, 5000);
  Bytes stream = mod_test::zlib_raw_deflate(original, 6);
  stream.insert(stream.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  Bytes out;
  EXPECT_TRUE(decode_both(stream, original.size(), &out));
  EXPECT_EQ(out, original);
}

// Hand-made streams for each rule of the decoder.
struct StreamCase {
  const char *what;
  Bytes stream;
  uint64_t expected;
  bool ok;
  Bytes output;
};

// Takes both length fields as given, so a case can break the rule that nlen is the bitwise
// complement of len: 3 goes with 0xFFFC. The data may also be shorter than len.
Bytes stored(uint16_t len, uint16_t nlen, const Bytes &data, bool final = true) {
  BitWriter w;
  w.put(final, 1);
  w.put(0, 2);
  w.align();
  w.put(len, 16);
  w.put(nlen, 16);
  for (uint8_t b : data) w.put(b, 8);
  return w.bytes();
}

// A fixed block of the given literal/length and distance symbols with their
// extra bits.
using Sym = mod_test::DeflateSym;
// Fixed distance codes are plain five-bit numbers, so symbols 30 and 31 can be written although no
// distance belongs to them. The end-of-block symbol 256 is not added; the caller lists it.
Bytes fixed(const std::vector<Sym> &syms, bool final = true) {
  BitWriter w;
  w.put(final, 1);
  w.put(1, 2);
  for (const Sym &s : syms) {
    if (s.distance)
      w.put_code(uint32_t(s.symbol), 5);
    else
      mod_test::put_fixed_literal(w, s.symbol);
    w.put(s.extra, s.extra_bits);
  }
  return w.bytes();
}

// Symbols not listed get length zero, which means that they have no code.
std::vector<uint8_t> lengths_with(size_t count, std::initializer_list<std::pair<int, int>> set) {
  std::vector<uint8_t> v(count, 0);
  for (auto [sym, len] : set) v[size_t(sym)] = uint8_t(len);
  return v;
}

TEST(Inflate, EachRuleOfTheDecoder) {
  // Three codes of length 2 come out as 00, 01 and 10, which leaves 11 unassigned.
  const auto lit_two = lengths_with(258, {{'A', 2}, {256, 2}, {257, 2}});
  const auto dist_one = lengths_with(1, {{0, 1}});
  // In the match cases symbol 258 is length 4 and distance symbol 1 is distance 2, so after x and
  // y four more bytes are copied from two back, six in all.
  const std::vector<StreamCase> cases = {
      {"stored, empty", stored(0, 0xFFFF, {}), 0, true, {}},
      {"stored, empty, one byte expected", stored(0, 0xFFFF, {}), 1, false, {}},
      {"stored, three bytes", stored(3, 0xFFFC, {1, 2, 3}), 3, true, {1, 2, 3}},
      {"stored, NLEN not the complement", stored(3, 0xFFFD, {1, 2, 3}), 3, false, {}},
      {"stored, longer than expected", stored(3, 0xFFFC, {1, 2, 3}), 2, false, {}},
      {"stored, data cut short", stored(3, 0xFFFC, {1, 2}), 3, false, {}},
      {"block type 3", Bytes{0x07}, 0, false, {}},
      {"empty input", Bytes{}, 0, false, {}},
      {"fixed, end of block only", fixed({{256}}), 0, true, {}},
      {"fixed, literal and match", fixed({{'x'}, {'y'}, {258, 0, 0}, {1, 0, 0, true}, {256}}), 6, true,
       {'x', 'y', 'x', 'y', 'x', 'y'}},
      {"fixed, overlapping match repeats", fixed({{'z'}, {258, 0, 0}, {0, 0, 0, true}, {256}}), 5, true,
       {'z', 'z', 'z', 'z', 'z'}},
      {"fixed, distance before the output", fixed({{'A'}, {257}, {1, 0, 0, true}, {256}}), 4, false, {}},
      {"fixed, literal past the expected length", fixed({{'A'}, {'B'}, {256}}), 1, false, {}},
      {"fixed, match past the expected length", fixed({{'A'}, {257}, {0, 0, 0, true}, {256}}), 3, false, {}},
      {"fixed, one byte short", fixed({{'A'}, {256}}), 2, false, {}},
      {"fixed, length symbol 286", fixed({{'A'}, {286}, {0, 0, 0, true}, {256}}), 4, false, {}},
      {"fixed, length symbol 287", fixed({{'A'}, {287}, {0, 0, 0, true}, {256}}), 4, false, {}},
      {"fixed, distance symbol 30", fixed({{'A'}, {257}, {30, 0, 0, true}, {256}}), 4, false, {}},
      {"fixed, distance symbol 31", fixed({{'A'}, {257}, {31, 0, 0, true}, {256}}), 4, false, {}},
      {"fixed, no end of block", fixed({{'A'}}), 1, false, {}},
      {"two blocks, the first not final", [] {
         // A stored block ends on a byte boundary, so the second block can simply be appended.
         Bytes a = stored(2, 0xFFFD, {7, 8}, false);
         const Bytes b = stored(1, 0xFFFE, {9});
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }(),
       3, true, {7, 8, 9}},
      {"dynamic, one distance code of length 1",
       mod_test::dynamic_block(lit_two, dist_one, {{'A'}, {257}, {0, 0, 0, true}, {256}}), 4, true,
       {'A', 'A', 'A', 'A'}},
      {"dynamic, no distance codes",
       mod_test::dynamic_block(lit_two, lengths_with(1, {}), {{'A'}, {256}}), 1, false, {}},
      {"dynamic, over-subscribed literal code",
       mod_test::dynamic_block(lengths_with(257, {{'A', 1}, {'B', 1}, {256, 1}}), dist_one, {{'A'}, {256}}), 1,
       false, {}},
      {"dynamic, incomplete code used only where defined",
       mod_test::dynamic_block(lengths_with(257, {{'A', 2}, {256, 2}}), dist_one, {{'A'}, {'A'}, {256}}), 2, true,
       {'A', 'A'}},
      {"dynamic, incomplete code used where undefined", [] {
         BitWriter w = mod_test::dynamic_header(lengths_with(257, {{'A', 2}, {256, 2}}), lengths_with(1, {{0, 1}}));
         w.put_code(3, 2);  // the codes are 00 and 01; 11 is no code
         return w.bytes();
       }(),
       1, false, {}},
      {"dynamic, first code length repeats nothing", [] {
         BitWriter w = mod_test::dynamic_header_raw(0, 0, {{16, 0, 2}});
         return w.bytes();
       }(),
       0, false, {}},
      {"dynamic, repeat past the announced lengths", [] {
         // 258 lengths announced; 138 + 138 zeros run past them.
         BitWriter w = mod_test::dynamic_header_raw(0, 0, {{18, 127, 7}, {18, 127, 7}});
         return w.bytes();
       }(),
       0, false, {}},
  };
  for (const StreamCase &c : cases) {
    Bytes out;
    EXPECT_EQ(decode_both(c.stream, c.expected, &out), c.ok) << c.what;
    // A refused stream has no fixed output to check here; decode_both has already compared what
    // the decoders left.
    if (c.ok) {
      EXPECT_EQ(out, c.output) << c.what;
    }
  }
}

// Damaged streams: the table-driven decoder accepts and refuses exactly what
// the bit-serial reference does, byte for byte.
TEST(Inflate, FastDecoderMatchesTheReferenceOnDamagedStreams) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    const Bytes original = seeded_buffer(rng(), 1000 + rng() % 60000);
    Bytes stream = mod_test::zlib_raw_deflate(original, int(rng() % 10));
    const int flips = 1 + int(rng() % 3);
    // Two flips may hit the same bit and cancel, and damage may leave a stream decodable, so no
    // verdict is asserted beyond the agreement inside decode_both.
    for (int i = 0; i < flips; ++i) stream[rng() % stream.size()] ^= uint8_t(1u << (rng() % 8));
    if (rng() % 4 == 0) stream.resize(rng() % stream.size());
    decode_both(stream, original.size());
  }
}

}  // namespace

}  // namespace inflate_test
