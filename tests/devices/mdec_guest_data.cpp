// tests/devices/mdec_guest_data.cpp — writes the data of the guest programs
// guest/tests/mdec_test.c and mdec_slices_test.c as C source. For
// mdec_test: the tables, the encoded test picture (320x240, 300 colour
// macroblocks) and what the tests' reference model says its decodes give
// (checksums and output sizes). For mdec_slices_test (--slices): the tables
// and a 640x480 picture coded column by column, padded to whole 32-word DMA
// blocks; the host test decodes the same picture with the model. Run at
// build time:
//   mdec_guest_data OUTPUT.c
//   mdec_guest_data --slices OUTPUT.c
#include <cstdio>
#include <string>
#include <vector>

#include "tests/devices/mdec_reference_model.h"

namespace {

constexpr int kDmaBlockWords = 32;

struct Expected {
  uint32_t checksum;
  uint32_t out_words;
  uint32_t end_reason;
};

Expected expect(const std::vector<uint16_t> &stream, size_t halfwords, const mdec_model::Tables &t,
                mdec_model::Format f) {
  const mdec_model::Result r =
      mdec_model::decode(std::vector<uint16_t>(stream.begin(), stream.begin() + long(halfwords)), t, f);
  return {mdec_model::checksum_words(r.bytes), uint32_t(r.bytes.size() / 4), r.end_reason};
}

void words(FILE *f, const char *name, const std::vector<uint16_t> &h) {
  std::fprintf(f, "const uint32_t %s[%zu] = {", name, h.size() / 2);
  for (size_t i = 0; i < h.size(); i += 2)
    std::fprintf(f, "%s0x%08X,", i % 16 ? "" : "\n ", unsigned(h[i] | uint32_t(h[i + 1]) << 16));
  std::fprintf(f, "\n};\n");
}

void expected(FILE *f, const char *name, const Expected &e) {
  std::fprintf(f, "const uint32_t %s_checksum = 0x%08X;\nconst uint32_t %s_out_words = %u;\n", name,
               unsigned(e.checksum), name, unsigned(e.out_words));
}

std::vector<uint16_t> quant_halfwords(const mdec_model::Tables &t) {
  std::vector<uint16_t> quant(64);
  for (int i = 0; i < 128; i += 2) {
    const uint8_t *q = i < 64 ? t.luma + i : t.chroma + (i - 64);
    quant[i / 2] = uint16_t(q[0] | q[1] << 8);
  }
  return quant;
}

int write_slices(const char *path) {
  const mdec_model::Frame frame = mdec_model::make_frame(640, 480, mdec_model::Order::kColumns);
  std::vector<uint16_t> stream = frame.stream;
  while (stream.size() % (2 * kDmaBlockWords)) stream.push_back(0xFE00);
  if (stream.size() / 2 > 0xFFFF) {
    std::fprintf(stderr, "mdec_guest_data: the 640x480 picture needs %zu words, more than one decode takes\n",
                 stream.size() / 2);
    return 1;
  }
  const std::vector<uint16_t> scale(frame.tables.scale, frame.tables.scale + 64);
  FILE *f = std::fopen(path, "w");
  if (!f) {
    std::fprintf(stderr, "mdec_guest_data: cannot write %s\n", path);
    return 1;
  }
  std::fprintf(f, "/* Made by mdec_guest_data --slices from the MDEC tests' reference model. */\n#include <stdint.h>\n\n");
  words(f, "slices_quant_words", quant_halfwords(frame.tables));
  words(f, "slices_scale_words", scale);
  words(f, "slices_stream_words", stream);
  std::fprintf(f, "const uint32_t slices_stream_word_count = %zu;\n", stream.size() / 2);
  if (std::fclose(f) != 0) {
    std::fprintf(stderr, "mdec_guest_data: cannot write %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::string(argv[1]) == "--slices") return write_slices(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: mdec_guest_data OUTPUT.c | mdec_guest_data --slices OUTPUT.c\n");
    return 2;
  }
  const mdec_model::Frame frame = mdec_model::make_frame(320, 240);
  // Padded with end markers to whole DMA blocks; the padding reads as the
  // start of one more macroblock, which produces nothing.
  std::vector<uint16_t> stream = frame.stream;
  while (stream.size() % (2 * kDmaBlockWords)) stream.push_back(0xFE00);
  // Prefixes in whole words: the first macroblock row and the first two
  // macroblocks (a cut through the next macroblock's first word included).
  const size_t row = (frame.macroblock_starts[20] + 1) / 2 * 2;
  const size_t two = (frame.macroblock_starts[2] + 1) / 2 * 2;

  const Expected frame24 = expect(stream, stream.size(), frame.tables, {2, false, false});
  const Expected row15 = expect(stream, row, frame.tables, {3, true, true});
  const Expected mono = expect(stream, two, frame.tables, {1, false, false});

  const std::vector<uint16_t> quant = quant_halfwords(frame.tables), scale(frame.tables.scale, frame.tables.scale + 64);

  FILE *f = std::fopen(argv[1], "w");
  if (!f) {
    std::fprintf(stderr, "mdec_guest_data: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(f, "/* Made by mdec_guest_data from the MDEC tests' reference model. */\n#include <stdint.h>\n\n");
  words(f, "mdec_quant_words", quant);
  words(f, "mdec_scale_words", scale);
  words(f, "mdec_frame_words", stream);
  std::fprintf(f, "const uint32_t mdec_frame_word_count = %zu;\n", stream.size() / 2);
  expected(f, "mdec_frame24", frame24);
  std::fprintf(f, "const uint32_t mdec_row_word_count = %zu;\n", row / 2);
  expected(f, "mdec_row15", row15);
  std::fprintf(f, "const uint32_t mdec_mono_word_count = %zu;\n", two / 2);
  expected(f, "mdec_mono", mono);
  if (std::fclose(f) != 0) {
    std::fprintf(stderr, "mdec_guest_data: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
