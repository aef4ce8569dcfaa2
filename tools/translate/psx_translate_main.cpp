// tools/translate/psx_translate_main.cpp — psx-translate: MIPS R3000A
// programs into C that runs against the runtime's translated-code contract.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "diag/log.h"
#include "tools/translate/translate.h"

namespace {

// Fills a TranslateRequest from the command line, runs translate on it and writes the generated
// files with write_outputs. Options are handled from left to right, so the last of --strict and
// --no-strict wins, and --help ends the run as soon as it is reached. Options not given keep the
// request's defaults. The exit status is 0 on success, 2 for bad arguments and 1 when the
// translation or the writing throws.
const char kUsage[] =
    "usage: psx-translate (--exe FILE.exe [--game-toml game.toml] | --bios-profile PROFILE.toml [--rom FILE]\n"
    "                      | --layout BIOS.layout [--rom FILE] | --raw FILE --load-addr ADDR [--game-toml game.toml])\n"
    "                     [--elf FILE.elf] [--seeds FILE] [--stem NAME] [--out-dir DIR] [--shards N]\n"
    "                     [--discovery whole-image|reachable] [--all-labels] [--strict|--no-strict]\n"
    "                     [--no-pointer-scan] [--block-hook NAME] [--codegen fast|reference|loops]\n";

int bad_args(const std::string &why) {
  psx_log("psx-translate: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  using namespace qv::translate;
  TranslateRequest req;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value and advances the loop's own i, so the loop
    // does not read that value as an option. It returns false only at the end of the line; a value
    // that looks like an option is still taken as the value.
    auto value = [&](std::string &out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--exe") { if (!value(req.exe)) return bad_args("--exe needs a file"); }
    else if (a == "--bios-profile") { if (!value(req.bios_profile)) return bad_args("--bios-profile needs a file"); }
    else if (a == "--layout") { if (!value(req.bios_layout)) return bad_args("--layout needs a file"); }
    else if (a == "--rom") { if (!value(req.rom)) return bad_args("--rom needs a file"); }
    else if (a == "--raw") { if (!value(req.raw)) return bad_args("--raw needs a file"); }
    else if (a == "--load-addr") {
      if (!value(v)) return bad_args("--load-addr needs an address");
      char *end = nullptr;
      // Base 16 is fixed, so 80010000 and 0x80010000 mean the same address. The wider type keeps a
      // value above 32 bits visible to the range check instead of cutting it off.
      const unsigned long long n = std::strtoull(v.c_str(), &end, 16);
      // An empty value needs its own test: strtoull returns 0 for it with end at the terminator,
      // which would pass as address 0.
      if (!end || *end || v.empty() || n > 0xFFFFFFFFull) return bad_args("--load-addr must be a hexadecimal address");
      req.raw_load = static_cast<uint32_t>(n);
    }
    else if (a == "--elf") { if (!value(req.elf)) return bad_args("--elf needs a file"); }
    else if (a == "--game-toml") { if (!value(req.game_toml)) return bad_args("--game-toml needs a file"); }
    else if (a == "--seeds") { if (!value(req.seeds)) return bad_args("--seeds needs a file"); }
    else if (a == "--stem") { if (!value(req.stem)) return bad_args("--stem needs a name"); }
    else if (a == "--out-dir") { if (!value(req.out_dir)) return bad_args("--out-dir needs a folder"); }
    else if (a == "--block-hook") { if (!value(req.gen.block_hook)) return bad_args("--block-hook needs a name"); }
    else if (a == "--shards") {
      if (!value(v)) return bad_args("--shards needs a number");
      char *end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      // Trailing text such as 12x is caught by *end, and an empty value by n < 1, because strtol
      // then returns 0.
      if (!end || *end || n < 1 || n > 999) return bad_args("--shards must be a number from 1 to 999");
      req.gen.shards = static_cast<int>(n);
    } else if (a == "--discovery") {
      if (!value(v)) return bad_args("--discovery needs a mode");
      if (v == "whole-image") req.discovery = Discovery::WholeImage;
      else if (v == "reachable") req.discovery = Discovery::Reachable;
      else return bad_args("--discovery must be 'whole-image' or 'reachable'");
    } else if (a == "--codegen") {
      if (!value(v)) return bad_args("--codegen needs a form");
      if (v == "fast") req.gen.codegen = Codegen::Fast;
      else if (v == "reference") req.gen.codegen = Codegen::Reference;
      else if (v == "loops") req.gen.codegen = Codegen::Loops;
      else return bad_args("--codegen must be 'fast', 'reference' or 'loops'");
    } else if (a == "--all-labels") req.all_labels = true;
    else if (a == "--strict") req.strict = true;
    else if (a == "--no-strict") req.strict = false;
    else if (a == "--no-pointer-scan") req.scan_pointers = false;
    else if (a == "-h" || a == "--help") { psx_log_out("%s", kUsage); return 0; }
    else return bad_args("unknown argument '" + a + "'");
  }
  // At least one input is required; --elf, --rom and --seeds do not count as inputs here.
  if (req.exe.empty() && req.bios_profile.empty() && req.bios_layout.empty() && req.raw.empty())
    return bad_args("nothing to translate");
  // TranslateError derives from std::exception through std::runtime_error, so its handler must
  // stay first or the general one would catch it and print the other message.
  try {
    TranslateResult r = translate(req);
    // The folder is read from the result, not the request, so this check can only follow
    // translate; it still comes before write_outputs.
    if (r.out_dir.empty()) return bad_args("no output folder (--out-dir)");
    write_outputs(r);
    psx_log_out("psx-translate: %s\n", r.summary.c_str());
  } catch (const TranslateError &e) {
    psx_log("psx-translate: error: %s\n", e.what());
    return 1;
  } catch (const std::exception &e) {
    // Whatever else went wrong is still one line, never an abort.
    psx_log("psx-translate: error: the translation stopped: %s\n", e.what());
    return 1;
  }
  return 0;
}
