// tools/harness/harness_options.cpp — see harness_options.h.
#include "tools/harness/harness_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qv::harness {

namespace {

// Turns the argument vector into a HarnessOptions, or into one sentence saying what is wrong with
// it. parse_harness_options walks the arguments once: plain switches set a flag, an option found
// in text_option's table goes to take_text, and the names valued_option knows go to take_value.
// Both takers look at what was stored earlier in the same walk to notice an option given twice.
// Rules that span several options are left to check_combination after the walk, because the
// options may come in any order.
constexpr uint64_t kMaxFrames = 1'000'000'000;
constexpr double kMaxTimeoutS = 86'400;  // one day

bool parse_frames(const std::string &text, uint64_t &out) {
  // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge number, so the
  // text must start with a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char *end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // errno catches numbers beyond 64 bits and *end a trailing character, as in "10x". Zero is
  // refused because a frame field of 0 means "not set". out is left untouched on failure, which
  // take_value needs to choose its message.
  if (errno || !end || *end || v == 0 || v > kMaxFrames) return false;
  out = v;
  return true;
}

bool parse_seconds(const std::string &text, double &out) {
  // Starting with a digit or a point keeps out signs, blanks and the words strtod accepts, such as
  // "inf" and "nan"; ".5" passes.
  if (text.empty() || ((text[0] < '0' || text[0] > '9') && text[0] != '.')) return false;
  errno = 0;
  char *end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Zero is refused here because a timeout_s of 0 stands for no limit. A value such as "1e999"
  // sets errno and fails too.
  if (errno || !end || *end || !std::isfinite(v) || v <= 0 || v > kMaxTimeoutS) return false;
  out = v;
  return true;
}

// "N:D" with N and D whole numbers from 1 to 64.
bool parse_aspect(const std::string &text, int &num, int &den) {
  // "16:9" splits into "16" and "9". A second colon ends up in the right-hand part and fails its
  // digit test.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  auto part = [](const std::string &t, int &out) {
    // With one or two characters, all digits, stoi can neither throw nor overflow. "00" gets
    // through here and fails the range test below.
    if (t.empty() || t.size() > 2 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(t);
    return out >= 1 && out <= 64;
  };
  // num may already be written when den turns out bad, so the caller passes temporaries.
  return part(text.substr(0, colon), num) && part(text.substr(colon + 1), den);
}

}  // namespace

const char *harness_usage() {
  // The list is typed by hand: an option added to text_option or valued_option, or a changed
  // limit, shows up here only when this text is edited too.
  return "usage: psx-harness [--bios FILE] (--exe FILE [--disc FILE] | --disc FILE) [--game-lib FILE]\n"
         "                   [--frames N] [--display-png FILE] [--vram-raw FILE] [--ram-raw FILE]\n"
         "                   [--timeout-s S] [--memcard-dir DIR] [--pad-input DIR] [--pad-script FILE]\n"
         "                   [--shot FRAME:FILE]... [--audio-raw FILE] [--frame-hashes FILE]\n"
         "                   [--state-dir DIR [--save-state-at N] [--load-state-at N]]\n"
         "                   [--game FILE] [--widescreen N:D]\n"
         "                   [--bios-lib FILE] [--lockstep-trace FILE] [--precision-hooks]\n"
         "                   [--overlay-dir DIR [--overlay-wait]]\n"
         "Boots the built-in BIOS headless. With --exe the PS-X EXE is started at the BIOS shell; its\n"
         "translated code comes from --game-lib (tools/run-exe builds it). --disc inserts a disc image\n"
         "into the CD-ROM drive: beside --exe for the program to read; alone, the BIOS boots it (SYSTEM.CNF\n"
         "and the program its BOOT line names), with that program's translated code from --game-lib\n"
         "(without it the run stops where the program starts). Guest character output is printed as\n"
         "\"tty: \" lines. --memcard-dir inserts the memory cards card1.mcd and card2.mcd of that folder\n"
         "(created, formatted, when missing); without it the card slots are empty.\n"
         "--pad-input opens a window and samples player 1's keyboard and gamepads into the pad of port 1\n"
         "once per frame, with keybinds.ini and input.ini of that folder (created when missing).\n"
         "--pad-script drives that pad from a file instead: lines \"FRAME BUTTONS\" (BUTTONS: - or names\n"
         "joined by +: select start up down left right cross circle square triangle l1 r1 l2 r2 l3 r3),\n"
         "each held from that frame to the next line's. --shot writes the displayed picture at frame\n"
         "FRAME (1 is the first) as PNG and may be given more than once; --audio-raw writes the sound\n"
         "output of the run (16-bit little-endian stereo at 44,100 Hz); --frame-hashes writes the\n"
         "CRC-32 of every frame's displayed picture, one \"FRAME CRC\" line each.\n"
         "--state-dir keeps the program's savestate slots in that folder (created when missing);\n"
         "--save-state-at and --load-state-at save or load slot 1 after that many frames.\n"
         "--game applies the widescreen configuration of a game.toml; --widescreen N:D draws the picture\n"
         "native-wide at that aspect (for example 16:9), and --display-png writes the wide picture.\n"
         "--bios-lib runs the built-in BIOS from another translation of its ROM (a shared library);\n"
         "--lockstep-trace writes the machine's observable state at every block end, dispatch, device\n"
         "access, exception and SYSCALL of such translations (the translator's lockstep test);\n"
         "--precision-hooks has translated code call the precision-geometry hooks.\n"
         "--overlay-dir turns run-time loaded code on as the game does: the capture file, its history and\n"
         "the shard cache in that folder, the shard compiler of overlay_toolchain beside the program;\n"
         "--overlay-wait holds each frame while a compile run is going, so its shards apply at once.\n"
         "Exit status: 0 the guest ended or the frame limit was reached, 1 fatal stop or time limit,\n"
         "2 bad arguments or unreadable files.\n";
}

namespace {

// The option's text member, or null for an option that takes a number or
// an aspect (and for one that does not exist).
std::string *text_option(HarnessOptions &out, const std::string &a) {
  // One row per option whose value is kept as text. The pointers lead into out, so a result may be
  // used only while that object lives.
  const std::pair<const char *, std::string *> rows[] = {
      {"--bios", &out.bios},           {"--exe", &out.exe},
      {"--disc", &out.disc},           {"--game-lib", &out.game_lib},
      {"--display-png", &out.display_png}, {"--vram-raw", &out.vram_raw},
      {"--ram-raw", &out.ram_raw},     {"--memcard-dir", &out.memcard_dir},
      {"--pad-input", &out.pad_input}, {"--pad-script", &out.pad_script},
      {"--audio-raw", &out.audio_raw}, {"--frame-hashes", &out.frame_hashes},
      {"--state-dir", &out.state_dir}, {"--game", &out.game_toml},
      {"--bios-lib", &out.bios_lib},   {"--lockstep-trace", &out.lockstep_trace},
      {"--overlay-dir", &out.overlay_dir}};
  for (const auto &[name, member] : rows)
    if (a == name) return member;
  // Null makes parse_harness_options ask valued_option before it calls the argument unknown.
  return nullptr;
}

bool valued_option(const std::string &a) {
  // Keep this list in step with take_value, whose last branch treats whatever is left as
  // --timeout-s: a name added only here would be parsed as seconds.
  return a == "--frames" || a == "--timeout-s" || a == "--shot" || a == "--save-state-at" || a == "--load-state-at" ||
         a == "--widescreen";
}

// A file or folder name, given once and not empty.
bool take_text(HarnessOptions &out, const std::string &a, std::string *text, const std::string &value,
               std::string &error) {
  // The member itself marks a repeated option. That works because an empty value is refused below,
  // so a member that was given is not empty.
  if (!text->empty()) {
    error = a + " is given twice";
    return false;
  }
  if (value.empty()) {
    const bool folder = text == &out.memcard_dir || text == &out.pad_input || text == &out.state_dir;
    error = a + (folder ? " needs a folder name" : " needs a file name");
    return false;
  }
  *text = value;
  return true;
}

// The options that take a number, a shot or an aspect.
bool take_value(HarnessOptions &out, const std::string &a, const std::string &value, bool &have_frames,
                bool &have_timeout, std::string &error) {
  if (a == "--save-state-at" || a == "--load-state-at") {
    // A reference to the chosen field, which doubles as its "already given" mark, since
    // parse_frames never stores 0.
    uint64_t &at = a == "--save-state-at" ? out.save_state_at : out.load_state_at;
    if (at || !parse_frames(value, at)) {
      // A failed parse leaves at at 0, so a nonzero at here means an earlier occurrence set it.
      error = at ? a + " is given twice" : a + " must be a whole number from 1 to 1000000000, not '" + value + "'";
      return false;
    }
  } else if (a == "--widescreen") {
    int num = 0, den = 0;
    // Both parts of a valid aspect are at least 1, so a nonzero ws_num marks a repeat. The locals
    // keep a half-parsed "16:x" out of the options.
    if (out.ws_num != 0 || !parse_aspect(value, num, den)) {
      error = out.ws_num != 0 ? "--widescreen is given twice"
                              : "--widescreen must be an aspect N:D with N and D from 1 to 64, not '" + value + "'";
      return false;
    }
    out.ws_num = num;
    out.ws_den = den;
  } else if (a == "--frames") {
    if (have_frames || !parse_frames(value, out.frames)) {
      error = have_frames ? "--frames is given twice"
                          : "--frames must be a whole number from 1 to 1000000000, not '" + value + "'";
      return false;
    }
    have_frames = true;
  } else if (a == "--shot") {
    // The first colon splits the value, so the file name may contain more: "60:a:b.png" gives
    // frame 60 and "a:b.png". Shots are kept in the order given, and two for the same frame are
    // both kept.
    const size_t colon = value.find(':');
    HarnessShot shot;
    if (colon == std::string::npos || colon + 1 == value.size() || !parse_frames(value.substr(0, colon), shot.frame)) {
      error = "--shot must be FRAME:FILE with a frame from 1 to 1000000000, not '" + value + "'";
      return false;
    }
    shot.path = value.substr(colon + 1);
    out.shots.push_back(shot);
  } else {
    if (have_timeout || !parse_seconds(value, out.timeout_s)) {
      error = have_timeout
                  ? "--timeout-s is given twice"
                  : "--timeout-s must be a number of seconds above 0 and at most 86400, not '" + value + "'";
      return false;
    }
    have_timeout = true;
  }
  return true;
}

// Options that only make sense together, or not at all together.
bool check_combination(const HarnessOptions &out, std::string &error) {
  if (out.exe.empty() && out.disc.empty()) {
    error = "give the program to run with --exe FILE or --disc FILE";
    return false;
  }
  if (!out.pad_input.empty() && !out.pad_script.empty()) {
    error = "--pad-input and --pad-script both drive port 1's pad; give one of them";
    return false;
  }
  // A frame of 0 means no save or load was asked for, so --state-dir alone is accepted.
  if ((out.save_state_at || out.load_state_at) && out.state_dir.empty()) {
    error = "--save-state-at and --load-state-at need --state-dir";
    return false;
  }
  return true;
}

}  // namespace

bool parse_harness_options(int argc, const char *const *argv, HarnessOptions &out, std::string &error) {
  // Starting from defaults matters for more than tidiness: values left in out by an earlier call
  // would be reported as given twice.
  out = HarnessOptions{};
  bool have_frames = false, have_timeout = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      // The walk goes on after --help, so a bad argument behind it still fails.
      out.help = true;
      continue;
    }
    if (a == "--precision-hooks") {
      out.precision_hooks = true;
      continue;
    }
    if (a == "--overlay-wait") {
      out.overlay_wait = true;
      continue;
    }
    std::string *text = text_option(out, a);
    if (!text && !valued_option(a)) {
      error = "unknown argument '" + a + "'";
      return false;
    }
    if (i + 1 >= argc) {
      error = a + " needs a value";
      return false;
    }
    // The next argument is taken as the value whatever it looks like: "--exe --disc" makes
    // "--disc" the file name. The increment also moves the loop past it.
    const std::string value = argv[++i];
    if (text ? !take_text(out, a, text, value, error) : !take_value(out, a, value, have_frames, have_timeout, error))
      return false;
  }
  // --help needs no program to run, so it skips the combination check.
  return out.help || check_combination(out, error);
}

}  // namespace qv::harness
