// guest/demo/assets/demo_assets_main.cpp — psx-demo-assets: writes the demo
// disc's raw content into a folder for the encoders and the guest build.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "guest/demo/assets/demo_assets.h"
#include "tools/encoders/encoder_files.h"

namespace fs = std::filesystem;
using namespace qv::demo_assets;

namespace {

// Runs each generator once and writes its result as a raw file into the folder given as the only
// argument; 16-bit samples pass through bytes_of on the way.
const char kUsage[] =
    "usage: psx-demo-assets OUTDIR\n"
    "  writes movie.rgb (320x240 24-bit frames), collect.raw, jump.raw, select.raw (mono 22,050 Hz),\n"
    "  music.raw (mono 37,800 Hz), title.pcm (stereo 44,100 Hz CD audio) and demo_tables.c\n";

std::vector<uint8_t> bytes_of(const std::vector<int16_t> &pcm) {
  std::vector<uint8_t> out(pcm.size() * 2);
  // The cast keeps the bit pattern of negative samples: -2 becomes 0xFFFE, stored in two bytes.
  for (size_t i = 0; i < pcm.size(); ++i) qv::encoders::put_le16(&out[2 * i], static_cast<uint16_t>(pcm[i]));
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  // The count is tested first, so argv[1] is read only when it exists.
  if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::fputs(kUsage, argc == 2 ? stdout : stderr);
    // A help request is a success on stdout; a wrong argument count prints the same text on stderr
    // and exits with 2.
    return argc == 2 ? 0 : 2;
  }
  const fs::path out = argv[1];
  try {
    using qv::encoders::write_output_file;
    write_output_file(out / "movie.rgb", render_movie());
    write_output_file(out / "collect.raw", bytes_of(sfx_collect()));
    write_output_file(out / "jump.raw", bytes_of(sfx_jump()));
    write_output_file(out / "select.raw", bytes_of(sfx_select()));
    write_output_file(out / "music.raw", bytes_of(music_loop()));
    write_output_file(out / "title.pcm", bytes_of(title_track()));
    const std::string tables = tables_source();
    write_output_file(out / "demo_tables.c", std::vector<uint8_t>(tables.begin(), tables.end()));
  } catch (const std::exception &e) {
    // Files written before the exception are not removed here, so status 1 can leave a partial
    // set.
    std::fprintf(stderr, "psx-demo-assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
