// tools/shardc/shardc_main.cpp — compile_overlays, the shard compiler the
// toolchain folder "overlay_toolchain" beside the executable holds: it turns
// the windows of a capture file into shard libraries in the shard cache.
//
//   compile_overlays --captures FILE --game-toml GAME_TOML --recompiler PSX_TRANSLATE
//                    --runtime-include DIR --project-root TOOLCHAIN_DIR --out-dir CACHE_ROOT
//                    [--cps] --compiler gcc|tcc [--gcc PATH|--tcc PATH]
//                    [--game-id ID] [--config-hash HEX]
//
// (--captures and --out-dir default to PSX_OVERLAY_CAPTURES and
// PSX_OVERLAY_CACHE_DIR.) The shard cache's folders are named by the game's
// [game] id and the digest of its game.toml settings that reach generated
// code, read from --game-toml with the runtime's own loader and digest (a
// relative path names a file in the working folder); --game-id and
// --config-hash, when given, name them instead. --project-root is the
// toolchain folder: the translator (psx-translate), the headers (include)
// and tcc/tcc are found there when not given, and relative paths of them
// are taken from it. --cps: the translated code dispatches by
// continuation, which enters a shard at any instruction of its ranges, so
// every instruction becomes a resume label. For every window and every
// address segment its
// calls entered through: the window is translated into C (psx-translate
// --raw ... in shard mode, with the game.toml for its immediate-selector
// sites), compiled with one translation unit into
// "<region>_<crc>.so" in the tag folder (seg-kuseg/seg-kseg1 beside it), and
// its ".ranges" manifest written from the translator's list of functions.
// The manifest records the SHA-256 of the library's final bytes ("H" line),
// which the loader compares before it maps anything; a tcc library is given
// the non-executable stack tcc does not mark. Both go through temporary
// siblings and a rename, the manifest first; each library is announced as
// "PSX_SHARD_PUBLISHED <path>" and the run ends with
// "PSX_SHARD_RESULT ok=%u failed=%u skipped=%u". When the C compiler cannot
// be started at all, the run says so once ("PSX_SHARD_NO_COMPILER cannot
// start gcc: <reason>") and counts the windows left as failed. A library
// already in the cache under its name is skipped. Every tool runs with an
// argument vector.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "config/overlay_codegen_hash.h"
#include "disc/crc32.h"
#include "disc/sha256.h"
#include "dyncode/formats/capture_file.h"
#include "dyncode/formats/shard_elf.h"
#include "dyncode/formats/shard_manifest.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using qv::dyncode::CaptureWindow;

struct Options {
  std::string captures, game_toml, translator, include, project_root, out_dir, game_id, compiler = "gcc", gcc = "gcc",
      tcc;
  uint32_t config_hash = 0;
  bool has_config_hash = false;
  bool cps = false;
};

int usage(const char *why) {
  std::fprintf(stderr, "compile_overlays: %s\n", why);
  return 2;
}

bool read_text(const std::string &path, std::string &out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

bool write_file(const fs::path &path, const void *data, size_t size) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  return std::fclose(f) == 0 && ok;
}

// Writes through a temporary sibling and a rename.
bool publish_file(const fs::path &path, const std::string &bytes) {
  return qv::platform::publish_file(path.string(), bytes) == qv::platform::Publish::kOk;
}

bool run(const std::vector<std::string> &argv, std::string &output) {
  return qv::platform::run_capture(argv, qv::platform::SpawnOptions{}, &output) == 0;
}

// The program's exit status; -1 when it could not be started (output then
// holds "cannot start <program>: <reason>").
int run_status(const std::vector<std::string> &argv, std::string &output) {
  return qv::platform::run_capture(argv, qv::platform::SpawnOptions{}, &output);
}

struct Function {
  uint32_t entry, start, end;
};

bool read_functions(const fs::path &path, std::vector<Function> &out) {
  std::ifstream f(path);
  std::string tag;
  std::string e, s, x;
  while (f >> tag >> e >> s >> x) {
    if (tag != "F") return false;
    out.push_back({static_cast<uint32_t>(std::stoul(e, nullptr, 16)), static_cast<uint32_t>(std::stoul(s, nullptr, 16)),
                   static_cast<uint32_t>(std::stoul(x, nullptr, 16))});
  }
  return !out.empty();
}

uint64_t fnv(const std::string &text) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (const unsigned char ch : text) h = (h ^ ch) * 0x100000001B3ull;
  return h ? h : 1;
}

struct WindowWords {
  const CaptureWindow *w;
  static uint32_t read(void *self, uint32_t phys) {
    const CaptureWindow &win = *static_cast<WindowWords *>(self)->w;
    const uint32_t off = phys - (win.load_addr & 0x1FFFFFFFu);
    uint32_t v = 0;
    if (off + 4 <= win.bytes.size()) std::memcpy(&v, win.bytes.data() + off, 4);
    return v;
  }
};

enum class Outcome { Ok, Failed, Skipped, NoCompiler };

// Where one window's library of one segment goes: "<region>_<crc>" with the
// library and its manifest in the tag folder, and a scratch folder of its own.
struct ShardPaths {
  char name[32];
  fs::path lib, ranges, work;
};

ShardPaths shard_paths(const CaptureWindow &w, const fs::path &folder, const fs::path &scratch) {
  ShardPaths p;
  const uint32_t region = w.load_addr & 0x1FFFFFFFu;
  std::snprintf(p.name, sizeof p.name, "%08X_%08X", region, crc32_compute(w.bytes.data(), w.bytes.size()));
  p.lib = folder / (std::string(p.name) + SHARD_LIBRARY_SUFFIX);
  p.ranges = folder / (std::string(p.name) + ".ranges");
  p.work = scratch / p.name;
  return p;
}

// The window's bytes and its entries into the scratch folder, then the
// translator's C of it into "gen".
bool translate_window(const Options &o, const CaptureWindow &w, uint32_t seg, const std::vector<uint32_t> &seeds,
                      const fs::path &work) {
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work / "gen", ec);
  if (!write_file(work / "window.bin", w.bytes.data(), w.bytes.size())) return false;
  std::string seed_text;
  char line[16];
  for (uint32_t s : seeds) {
    std::snprintf(line, sizeof line, "%08X\n", s);
    seed_text += line;
  }
  if (!write_file(work / "seeds.txt", seed_text.data(), seed_text.size())) return false;
  char load[16];
  std::snprintf(load, sizeof load, "%08X", seg | (w.load_addr & 0x1FFFFFFFu));
  std::vector<std::string> translate = {o.translator, "--raw", (work / "window.bin").string(), "--load-addr", load,
                                        "--seeds", (work / "seeds.txt").string(), "--discovery", "reachable",
                                        "--no-strict", "--codegen", "reference", "--stem", "shard",
                                        "--out-dir", (work / "gen").string()};
  if (o.cps) translate.push_back("--all-labels");
  // The game's immediate-selector sites are translated in RAM code too.
  if (!o.game_toml.empty()) translate.insert(translate.end(), {"--game-toml", fs::absolute(o.game_toml).string()});
  std::string out;
  if (!run(translate, out)) {
    std::fprintf(stderr, "compile_overlays: translating the window at 0x%08X failed:\n%s", w.load_addr, out.c_str());
    return false;
  }
  return true;
}

// The manifest's lines but its hash: the segment, the pair id, and every
// function whose code the CRC covers completely. Empty when none is.
struct ManifestBody {
  std::string header, body;  // header: the provenance and pair id lines
  uint64_t pair = 0;
};

bool manifest_body(const CaptureWindow &w, uint32_t seg, const fs::path &work, ManifestBody &m) {
  std::vector<Function> functions;
  if (!read_functions(work / "gen" / "shard_functions.txt", functions)) return false;
  const uint32_t region = w.load_addr & 0x1FFFFFFFu;
  WindowWords words{&w};
  char line[96];
  for (const Function &f : functions) {
    const uint32_t start = (f.start & 0x1FFFFFFFu) | 0x80000000u, length = f.end - f.start;
    const uint32_t off = (f.start & 0x1FFFFFFFu) - region;
    if (!ranges_delay_slots_hashed(&start, &length, 1, 0x800000u, WindowWords::read, &words)) continue;
    std::snprintf(line, sizeof line, "F %08X %08X\nR %08X %X\n", f.entry,
                  crc32_compute(w.bytes.data() + off, length), start, length);
    m.body += line;
  }
  if (m.body.empty()) return true;
  std::snprintf(line, sizeof line, "S %08X\n", seg);
  m.body = std::string(line) + m.body;
  m.pair = fnv(m.body);
  std::snprintf(line, sizeof line, "P %016llX\n", static_cast<unsigned long long>(m.pair));
  m.header = "# quorvalen overlay provenance hosted-v1\n" + std::string(line);
  return true;
}

// One translation unit (the exports, then the translated functions)
// compiled into the library "built".
Outcome compile_unit(const Options &o, const CaptureWindow &w, uint64_t pair, const fs::path &work,
                     const fs::path &built) {
  char line[96];
  std::snprintf(line, sizeof line, "#define PSX_SHARD_PAIR_ID 0x%016llXull\n", static_cast<unsigned long long>(pair));
  const std::string unit = std::string(line) + "#include \"psx_shard_main.h\"\n#include \"shard_full_00.c\"\n";
  if (!write_file(work / "unit.c", unit.data(), unit.size())) return Outcome::Failed;
  std::vector<std::string> cc;
  if (o.compiler == "tcc")
    cc = {o.tcc, "-shared", "-fPIC", "-nostdlib", "-w"};
  else
    cc = {o.gcc, "-shared", "-fPIC", "-nostdlib", "-nostartfiles", "-O1", "-fwrapv", "-fno-strict-aliasing",
          "-fexceptions", "-w"};
  cc.insert(cc.end(), {"-I", o.include, "-I", (work / "gen").string(), "-o", built.string(), (work / "unit.c").string()});
  std::string out;
  const int status = run_status(cc, out);
  if (status < 0) {
    std::printf("PSX_SHARD_NO_COMPILER %s\n", out.c_str());
    std::fflush(stdout);
    return Outcome::NoCompiler;
  }
  if (status != 0) {
    std::fprintf(stderr, "compile_overlays: compiling the window at 0x%08X failed:\n%s", w.load_addr, out.c_str());
    return Outcome::Failed;
  }
  return Outcome::Ok;
}

// The built library with a non-executable stack, its manifest with the
// library's hash, both published into the cache (the manifest first).
bool publish_shard(const fs::path &built, const ManifestBody &m, const ShardPaths &p) {
  std::string text;
  if (!read_text(built.string(), text)) {
    std::fprintf(stderr, "compile_overlays: cannot read %s\n", built.c_str());
    return false;
  }
  std::vector<uint8_t> library(text.begin(), text.end());
  std::string why;
  if (!qv::dyncode::shard_elf_mark_stack_private(library, why)) {
    std::fprintf(stderr, "compile_overlays: %s: %s\n", built.c_str(), why.c_str());
    return false;
  }
  uint8_t digest[32];
  psx_sha256_compute(library.data(), library.size(), digest);
  const std::string manifest = m.header + "H " + psx_sha256_hex(digest) + "\n" + m.body;
  if (!publish_file(p.ranges, manifest) ||
      !publish_file(p.lib, std::string(reinterpret_cast<const char *>(library.data()), library.size()))) {
    std::fprintf(stderr, "compile_overlays: cannot publish %s\n", p.lib.c_str());
    return false;
  }
  return true;
}

// One window in one segment into one library.
Outcome build(const Options &o, const CaptureWindow &w, uint32_t seg, const std::vector<uint32_t> &seeds,
              const fs::path &folder, const fs::path &scratch) {
  const ShardPaths p = shard_paths(w, folder, scratch);
  std::error_code ec;
  if (fs::exists(p.lib, ec) && fs::exists(p.ranges, ec)) return Outcome::Skipped;
  if (!translate_window(o, w, seg, seeds, p.work)) return Outcome::Failed;
  ManifestBody m;
  if (!manifest_body(w, seg, p.work, m)) return Outcome::Failed;
  if (m.body.empty()) return Outcome::Skipped;
  const fs::path built = p.work / (std::string(p.name) + SHARD_LIBRARY_SUFFIX);
  if (const Outcome c = compile_unit(o, w, m.pair, p.work, built); c != Outcome::Ok) return c;
  if (!publish_shard(built, m, p)) return Outcome::Failed;
  fs::remove_all(p.work, ec);
  std::printf("PSX_SHARD_PUBLISHED %s\n", fs::absolute(p.lib).c_str());
  std::fflush(stdout);
  return Outcome::Ok;
}

// A toolchain file: as given when absolute (or without a toolchain folder),
// else inside the toolchain folder; the folder's own when not given.
std::string in_toolchain(const std::string &given, const std::string &root, const char *own) {
  if (given.empty()) return root.empty() ? std::string() : (fs::path(root) / own).string();
  if (root.empty() || fs::path(given).is_absolute()) return given;
  return (fs::path(root) / given).string();
}

// The cache folders' names from game.toml, unless given. False with the
// reason in why.
bool read_game_identity(Options &o, std::string &why) {
  if (o.game_toml.empty()) return true;
  try {
    const QuorvalenV4::GameConfig cfg = QuorvalenV4::load_game_config(o.game_toml);
    if (o.game_id.empty()) o.game_id = cfg.id;
    if (!o.has_config_hash) o.config_hash = QuorvalenV4::overlay_codegen_config_hash(cfg);
  } catch (const std::exception &e) {
    why = e.what();
    return false;
  }
  return true;
}

// The options from the environment and the command line: 0, or the usage
// status when an argument is refused.
int parse_arguments(int argc, char **argv, Options &o) {
  if (const char *c = std::getenv("PSX_OVERLAY_CAPTURES")) o.captures = c;
  if (const char *c = std::getenv("PSX_OVERLAY_CACHE_DIR")) o.out_dir = c;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cps") {
      o.cps = true;
      continue;
    }
    if (i + 1 >= argc) return usage(("missing the value of " + a).c_str());
    const std::string v = argv[++i];
    if (a == "--captures") o.captures = v;
    else if (a == "--game-toml") o.game_toml = v;
    else if (a == "--recompiler") o.translator = v;
    else if (a == "--runtime-include") o.include = v;
    else if (a == "--project-root") o.project_root = v;
    else if (a == "--out-dir") o.out_dir = v;
    else if (a == "--game-id") o.game_id = v;
    else if (a == "--config-hash") {
      o.config_hash = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 16));
      o.has_config_hash = true;
    }
    else if (a == "--compiler") o.compiler = v;
    else if (a == "--gcc") o.gcc = v;
    else if (a == "--tcc") o.tcc = v;
    else return usage(("unknown argument " + a).c_str());
  }
  return 0;
}

// The toolchain's files and the game's identity filled in, then checked:
// 0, or the usage status.
int complete_options(Options &o) {
  o.translator = in_toolchain(o.translator, o.project_root, "psx-translate");
  o.include = in_toolchain(o.include, o.project_root, "include");
  o.tcc = in_toolchain(o.tcc, o.project_root, "tcc/tcc");
  if (o.tcc.empty()) o.tcc = "tcc";
  if (std::string why; !read_game_identity(o, why)) return usage((o.game_toml + ": " + why).c_str());
  if (o.captures.empty() || o.translator.empty() || o.include.empty() || o.out_dir.empty() || o.game_id.empty())
    return usage("--captures, --recompiler, --runtime-include, --out-dir and a game id (--game-toml or --game-id) "
                 "are needed");
  if (o.compiler != "gcc" && o.compiler != "tcc") return usage("--compiler is gcc or tcc");
  if (o.game_id.find('/') != std::string::npos || o.game_id == "." || o.game_id == "..")
    return usage("the game id is no plain folder name");
  return 0;
}

// The cache's tag folder of this game, compiler, ABI and code generation.
fs::path tag_folder(const Options &o) {
  char tag[128];
  std::snprintf(tag, sizeof tag, "cg%d_%08x_gc%08x_f%u", SHARD_CODEGEN_VERSION, SHARD_CODEGEN_HASH, o.config_hash,
                SHARD_FLAVOR);
  return fs::path(o.out_dir) / o.game_id / o.compiler / SHARD_ARCH_ABI / tag;
}

// The entries of the window by the segment calls entered it through;
// without segment records its entries are KSEG0 ones.
std::map<uint32_t, std::set<uint32_t>> entries_by_segment(const CaptureWindow &w) {
  std::map<uint32_t, std::set<uint32_t>> seeds;
  for (uint32_t a : w.kuseg) seeds[0x00000000u].insert(a & 0x1FFFFFFFu);
  for (uint32_t a : w.kseg0) seeds[0x80000000u].insert(a | 0x80000000u);
  for (uint32_t a : w.kseg1) seeds[0xA0000000u].insert((a & 0x1FFFFFFFu) | 0xA0000000u);
  if (seeds.empty())
    for (uint32_t a : w.seeds) seeds[0x80000000u].insert((a & 0x1FFFFFFFu) | 0x80000000u);
  return seeds;
}

// The run's outcomes; once the C compiler cannot be started, every library
// left counts as failed without an attempt.
struct Tally {
  unsigned ok = 0, failed = 0, skipped = 0;
  bool no_compiler = false;
  void count(Outcome r) {
    switch (r) {
      case Outcome::Ok: ++ok; break;
      case Outcome::Failed: ++failed; break;
      case Outcome::Skipped: ++skipped; break;
      case Outcome::NoCompiler:
        ++failed;
        no_compiler = true;
        break;
    }
  }
};

// Every window of the capture file, in every segment it was entered through.
Tally build_windows(const Options &o, const std::vector<CaptureWindow> &windows) {
  const fs::path base = tag_folder(o);
  const char *tmpdir = std::getenv("TMPDIR");
  const fs::path scratch = fs::path(tmpdir && *tmpdir ? tmpdir : "/tmp") / ("compile_overlays." + std::to_string(getpid()));
  std::error_code ec;
  Tally t;
  for (const CaptureWindow &w : windows) {
    for (const auto &[seg, entries] : entries_by_segment(w)) {
      if (t.no_compiler) {
        ++t.failed;
        continue;
      }
      const fs::path folder = seg == 0 ? base / "seg-kuseg" : seg == 0xA0000000u ? base / "seg-kseg1" : base;
      fs::create_directories(folder, ec);
      fs::create_directories(scratch, ec);
      t.count(build(o, w, seg, std::vector<uint32_t>(entries.begin(), entries.end()), folder, scratch));
    }
  }
  fs::remove_all(scratch, ec);
  return t;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (const int refused = parse_arguments(argc, argv, o)) return refused;
  if (const int refused = complete_options(o)) return refused;
  std::string text, why;
  std::vector<CaptureWindow> windows;
  if (!read_text(o.captures, text)) return usage(("cannot read " + o.captures).c_str());
  if (!qv::dyncode::read_capture_json(text, windows, why)) return usage((o.captures + ": " + why).c_str());
  const Tally t = build_windows(o, windows);
  std::printf("PSX_SHARD_RESULT ok=%u failed=%u skipped=%u\n", t.ok, t.failed, t.skipped);
  return 0;
}
