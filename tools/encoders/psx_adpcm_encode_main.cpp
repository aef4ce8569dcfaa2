// tools/encoders/psx_adpcm_encode_main.cpp — psx-adpcm-encode: 16-bit PCM
// into SPU ADPCM blocks (see spu_adpcm_encoder.h).
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/encoders/encoder_cli.h"
#include "tools/encoders/pcm_input.h"
#include "tools/encoders/spu_adpcm_encoder.h"

namespace fs = std::filesystem;
using namespace qv::encoders;

namespace {

const char kUsage[] =
    "usage: psx-adpcm-encode --out SOUND [--loop-start N] INPUT\n"
    "  INPUT         a mono 16-bit PCM WAV file (.wav), or raw mono 16-bit little-endian samples\n"
    "  --out         the ADPCM blocks, 16 bytes per 28 samples, for SPU RAM\n"
    "  --loop-start  repeat from sample N (a multiple of 28) to the end, without end\n";

}  // namespace

int main(int argc, char **argv) {
  if (asked_for_help(argc, argv, kUsage)) return 0;
  return run_encoder_tool("psx-adpcm-encode", [&] {
    fs::path out, input;
    SpuAdpcmOptions options;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--out") {
        out = option_value(argc, argv, i);
      } else if (a == "--loop-start") {
        // A flag of its own is needed because 0 is a valid loop start (the whole sound repeats).
        // Whether the start is a block boundary inside the sound is checked in spu_adpcm_encode,
        // where the sample count is known.
        options.loop = true;
        options.loop_start = static_cast<uint32_t>(parse_number_option(a, option_value(argc, argv, i), 0, 999999999));
      } else if (a.size() > 1 && a[0] == '-') {
        fail("The option " + a + " is not known (see --help).");
      } else if (!input.empty()) {
        fail("Give exactly one input file.");
      } else {
        input = a;
      }
    }
    if (out.empty()) fail("Name the output with --out (see --help).");
    if (input.empty()) fail("Give the input file (see --help).");
    // The 1 applies to raw input only. A WAV file brings its own channel count, so only a WAV can
    // trip the check below.
    const PcmAudio audio = read_pcm_input(input, 1);
    if (audio.channels != 1) fail("The input " + quoted(input) + " is stereo; SPU voices play mono sounds.");
    // The encoder runs before the write is called, so a sound it refuses never reaches the output
    // file.
    write_output_file(out, spu_adpcm_encode(audio.samples, options));
  });
}
