// tools/encoders/psx_xa_encode_main.cpp — psx-xa-encode: 16-bit PCM into an
// interleaved file of XA-ADPCM sector bodies (see xa_encoder.h).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/encoders/encoder_cli.h"
#include "tools/encoders/pcm_input.h"
#include "tools/encoders/xa_encoder.h"

namespace fs = std::filesystem;
using namespace qv::encoders;

namespace {

const char kUsage[] =
    "usage: psx-xa-encode --out FILE.XA [--rate 37800|18900] [--stereo] [--file N] [--stride N] INPUT...\n"
    "  INPUT     one per channel, channel 0 first: 16-bit PCM WAV files (.wav) at the rate, with two\n"
    "            channels for --stereo and one otherwise, or raw 16-bit little-endian samples\n"
    "  --out     the 2,336-byte Form 2 sector bodies, channels interleaved\n"
    "  --rate    sample rate in Hz (default 37800)\n"
    "  --stereo  stereo sectors (default mono)\n"
    "  --file    the subheader's file number (default 1)\n"
    "  --stride  sectors from one sector of a channel to its next, 1 to 32 (default: real time at\n"
    "            double speed: 8 for 37800 Hz stereo, 16 for 37800 Hz mono or 18900 Hz stereo,\n"
    "            32 for 18900 Hz mono)\n";

}  // namespace

int main(int argc, char **argv) {
  if (asked_for_help(argc, argv, kUsage)) return 0;
  return run_encoder_tool("psx-xa-encode", [&] {
    fs::path out;
    std::vector<fs::path> inputs;
    XaOptions options;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--out") {
        out = option_value(argc, argv, i);
      } else if (a == "--rate") {
        // The range only keeps the number sensible; xa_encode refuses every rate but 37800 and
        // 18900.
        options.rate = static_cast<uint32_t>(parse_number_option(a, option_value(argc, argv, i), 1, 999999));
      } else if (a == "--stereo") {
        options.stereo = true;
      } else if (a == "--file") {
        options.file_number = static_cast<uint8_t>(parse_number_option(a, option_value(argc, argv, i), 0, 255));
      } else if (a == "--stride") {
        // The lower limit of 1 matters: a stride of 0 in the options means "use the default", so
        // it cannot be given by hand.
        options.stride = static_cast<uint32_t>(parse_number_option(a, option_value(argc, argv, i), 1, kXaMaxStride));
      } else if (a.size() > 1 && a[0] == '-') {
        fail("The option " + a + " is not known (see --help).");
      } else {
        // The position among the inputs becomes the channel number: the first file is channel 0,
        // the second channel 1.
        inputs.emplace_back(a);
      }
    }
    if (out.empty()) fail("Name the output with --out (see --help).");
    if (inputs.empty()) fail("Give at least one input file (see --help).");
    // Taken after the loop, so that --stereo counts wherever it stands, even behind the input
    // files.
    const int want_channels = options.stereo ? 2 : 1;
    std::vector<std::vector<int16_t>> channels;
    for (const fs::path &in : inputs) {
      // Raw input is read with want_channels and so matches by definition; the check below can
      // fail only for a WAV file with its own count.
      PcmAudio audio = read_pcm_input(in, want_channels);
      if (audio.channels != want_channels)
        fail("The input " + quoted(in) + (options.stereo ? " is mono; --stereo needs two channels."
                                                       : " is stereo; give --stereo or a mono file."));
      // A rate of 0 marks raw input, whose samples are taken to be at --rate already. Nothing here
      // resamples, so a WAV at another rate would play at the wrong speed and is refused.
      if (audio.rate && audio.rate != options.rate)
        fail("The input " + quoted(in) + " is sampled at " + std::to_string(audio.rate) + " Hz, not " +
             std::to_string(options.rate) + " Hz.");
      // The samples are moved, not copied; audio ends with this pass of the loop and is not read
      // again.
      channels.push_back(std::move(audio.samples));
    }
    // xa_encode makes its own checks on stride, channel count and length before the write is
    // called.
    write_output_file(out, xa_encode(channels, options));
  });
}
