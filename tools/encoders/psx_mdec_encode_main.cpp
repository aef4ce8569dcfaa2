// tools/encoders/psx_mdec_encode_main.cpp — psx-mdec-encode: movie frames
// into our MDEC movie file (see mdec_movie.h).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/encoders/encoder_cli.h"
#include "tools/encoders/image_input.h"
#include "tools/encoders/mdec_encoder.h"
#include "tools/encoders/mdec_movie.h"

namespace fs = std::filesystem;
using namespace qv::encoders;

namespace {

const char kUsage[] =
    "usage: psx-mdec-encode [--out MOVIE] [--sectors BODIES.XA [--file N] [--channel N]] [--qscale N]\n"
    "                       (FRAME.png... | --raw FRAMES.rgb --size WIDTHxHEIGHT)\n"
    "  --out      the movie file: header, tables and one MDEC stream per frame, each frame\n"
    "             starting on a 2,048-byte boundary\n"
    "  --sectors  the same file as 2,336-byte Form 1 sector bodies, for an XA file of the disc\n"
    "  --file, --channel  the subheader's file and channel numbers there (default 1 and 0)\n"
    "  --qscale   quantiser scale from 1 (finest) to 63 (default 4)\n"
    "  --raw      24-bit RGB frames one after another, WIDTHxHEIGHT pixels each\n"
    "  frames are 16 to 1024 pixels wide and 16 to 512 high, multiples of 16\n";

// Splits at the first lower-case x: "320x240" gives 320 and 240, while "320X240" is refused. Only
// the range of each side is checked here, not that it is a multiple of 16.
void parse_size(const std::string &text, int *w, int *h) {
  const size_t x = text.find('x');
  if (x == std::string::npos) fail("The value of --size must be WIDTHxHEIGHT, not \"" + text + "\".");
  *w = static_cast<int>(parse_number_option("--size (width)", text.substr(0, x), 16, kMaxFrameWidth));
  *h = static_cast<int>(parse_number_option("--size (height)", text.substr(x + 1), 16, kMaxFrameHeight));
}

}  // namespace

int main(int argc, char **argv) {
  if (asked_for_help(argc, argv, kUsage)) return 0;
  return run_encoder_tool("psx-mdec-encode", [&] {
    fs::path out, sectors, raw;
    std::string size;
    std::vector<fs::path> pngs;
    int qscale = kMdecDefaultQscale;
    // These go into the subheaders of --sectors; with --out alone they are accepted and have no
    // effect.
    uint8_t file_number = 1, channel = 0;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--out") {
        out = option_value(argc, argv, i);
      } else if (a == "--sectors") {
        sectors = option_value(argc, argv, i);
      } else if (a == "--file") {
        // The limits of 255 here and 31 for the channel keep the narrowing casts from losing bits.
        file_number = static_cast<uint8_t>(parse_number_option(a, option_value(argc, argv, i), 0, 255));
      } else if (a == "--channel") {
        channel = static_cast<uint8_t>(parse_number_option(a, option_value(argc, argv, i), 0, 31));
      } else if (a == "--qscale") {
        qscale = static_cast<int>(parse_number_option(a, option_value(argc, argv, i), kMdecMinQscale, kMdecMaxQscale));
      } else if (a == "--raw") {
        raw = option_value(argc, argv, i);
      } else if (a == "--size") {
        size = option_value(argc, argv, i);
      } else if (a.size() > 1 && a[0] == '-') {
        fail("The option " + a + " is not known (see --help).");
      } else {
        // The order on the command line is the order of the frames in the movie.
        pngs.emplace_back(a);
      }
    }
    // Both outputs may be asked for in one run; only having neither is an error.
    if (out.empty() && sectors.empty()) fail("Name an output with --out or --sectors (see --help).");
    // The two sides are equal in exactly the two wrong cases: both empty (no frames at all) and
    // both filled (PNG files next to --raw).
    if (raw.empty() == pngs.empty()) fail("Give either PNG frames or --raw with --size, not both or neither.");
    if (!raw.empty() && size.empty()) fail("Raw frames need their size in --size WIDTHxHEIGHT.");
    if (raw.empty() && !size.empty()) fail("The option --size applies only to --raw frames.");

    std::vector<RgbImage> frames;
    if (!raw.empty()) {
      int w = 0, h = 0;
      // The size is parsed only after the whole command line has been read, so --size may stand
      // before or after --raw.
      parse_size(size, &w, &h);
      frames = read_raw_frames(raw, w, h);
    } else {
      for (const fs::path &p : pngs) frames.push_back(read_png_frame(p));
    }
    // The movie is built once and both outputs are made from the same bytes. Each sector body
    // carries 2,048 of them, so a frame at offset 4,096 begins in body 2 of the --sectors file. A
    // frame the encoder refuses stops the run before either file is written.
    const std::vector<uint8_t> movie = mdec_build_movie(frames, qscale);
    if (!out.empty()) write_output_file(out, movie);
    if (!sectors.empty()) write_output_file(sectors, form1_sector_bodies(movie, file_number, channel));
  });
}
