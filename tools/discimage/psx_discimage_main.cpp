// tools/discimage/psx_discimage_main.cpp — psx-discimage: writes a CUE/BIN
// disc image from a folder (see disc_image_writer.h).
#include <cstdio>
#include <string>

#include "tools/discimage/disc_image_writer.h"

namespace {

const char kUsage[] =
    "usage: psx-discimage --folder DIR --out DISC.cue [--volume ID] [--audio TRACK.raw]...\n"
    "                     [--pregap index00|pregap] [--xa-ext .EXT]...\n"
    "  --folder   the disc's files, SYSTEM.CNF at the root, at most one level of subfolders\n"
    "  --out      the cue sheet to write; the track files are written beside it\n"
    "  --volume   the volume identifier (default: the cue sheet's name in upper case)\n"
    "  --audio    raw 16-bit little-endian 44.1 kHz stereo PCM, one CD-DA track per file, in order\n"
    "  --pregap   index00 (default): each audio track's 2-second pregap stored as silence;\n"
    "             pregap: declared with PREGAP and not stored\n"
    "  --xa-ext   files with this extension hold 2336-byte XA sector bodies (.XA always does)\n";

// Returns 2 for a mistake on the command line, so that a script can tell it from status 1, an
// image that could not be written.
int bad_args(const std::string &why) {
  std::fprintf(stderr, "psx-discimage: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  qv::discimage::DiscImageSpec spec;
  std::string pregap = "index00";
  bool have_folder = false, have_out = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Tested before the value check because help takes no value. A mistake earlier on the line is
    // still reported first.
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // This comes before the name is looked at, so an unknown last option is reported as lacking a
    // value. The next argument is taken as it stands: "--folder --out x.cue" makes "--out" the
    // folder, then complains that x.cue needs a value.
    if (i + 1 >= argc) return bad_args(a + " needs a value");
    const std::string v = argv[++i];
    if (a == "--folder") {
      spec.folder = v;
      have_folder = true;
    } else if (a == "--out") {
      spec.cue = v;
      have_out = true;
    } else if (a == "--volume") {
      spec.volume_id = v;
    } else if (a == "--audio") {
      // Repeats add a track in command line order; for the single-valued options the last one
      // given wins.
      spec.audio_tracks.emplace_back(v);
    } else if (a == "--pregap") {
      pregap = v;
    } else if (a == "--xa-ext") {
      spec.xa_extensions.push_back(v);
    } else {
      return bad_args("unknown argument '" + a + "'");
    }
  }
  // The flags record that an option was given, so an empty path counts as given here and is left
  // to write_disc_image.
  if (!have_folder || !have_out) return bad_args("--folder and --out are required");
  // The word is kept as text until the loop ends, so only the last --pregap is judged.
  if (pregap == "index00")
    spec.pregap = qv::discimage::PregapStyle::kIndex00;
  else if (pregap == "pregap")
    spec.pregap = qv::discimage::PregapStyle::kPregap;
  else
    return bad_args("--pregap is index00 or pregap, not '" + pregap + "'");

  std::string error;
  if (!qv::discimage::write_disc_image(spec, nullptr, &error)) {
    std::fprintf(stderr, "psx-discimage: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
