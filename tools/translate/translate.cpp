// tools/translate/translate.cpp — from inputs to a Program, then to files.
#include "tools/translate/translate.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tools/translate/elf32.h"
#include "tools/translate/file_io.h"
#include "tools/translate/psx_exe.h"
#include "tools/translate/settings.h"

namespace qv::translate {

namespace fs = std::filesystem;

namespace {

// Every widescreen site translated code calls its own hook at must lie in
// the text and hold an instruction of its kind. A site of the other kinds,
// which translated code hands to the engine's shared decision, must hold an
// instruction of its list's kind (or a record's word) when it lies in the
// text; outside it, it serves code loaded at run time, which the
// interpreter runs.
void check_widescreen_sites(const WsSites &ws, const Segment &text) {
  auto address = [&](uint32_t phys) { return (text.run_base & 0xE0000000u) | phys; };
  auto word_at = [&](uint32_t phys, const char *kind) {
    if (!text.contains(address(phys)))
      throw TranslateError(
          fmt::format("widescreen {} site 0x{:08X} lies outside the translated text", kind, address(phys)));
    return decode(text.word_at(address(phys)));
  };
  auto refuse = [&](const char *kind, uint32_t phys, const Insn &in, const char *want) {
    throw TranslateError(
        fmt::format("widescreen {} site 0x{:08X} holds 0x{:08X}, not {}", kind, address(phys), in.word, want));
  };
  for (uint32_t a : ws.slti)
    if (const Insn in = word_at(a, "slti"); in.op != Op::Slti) refuse("slti", a, in, "SLTI");
  for (uint32_t a : ws.negsub)
    if (const Insn in = word_at(a, "negsub"); (in.op != Op::Sub && in.op != Op::Subu) || in.rs != 0)
      refuse("negsub", a, in, "SUB or SUBU with rs $zero");
  for (uint32_t a : ws.backdrop_x)
    if (const Insn in = word_at(a, "backdrop x"); in.op != Op::Sh) refuse("backdrop x", a, in, "SH");
  for (const auto &[a, reg] : ws.sxy_fold)
    if (const Insn in = word_at(a, "sxy"); in.op != Op::And || (in.rs != reg && in.rt != reg))
      refuse("sxy", a, in, "an AND of its vertex register");
  for (uint32_t a : ws.screen_x) word_at(a, "screen-x");
  for (const WsEngineSite &s : ws.engine_sites) {
    if (!text.contains(address(s.phys))) continue;
    const Insn in = decode(text.word_at(address(s.phys)));
    if (s.ops.empty()) {
      if (in.word != s.expected)
        throw TranslateError(fmt::format("widescreen {} site 0x{:08X} holds 0x{:08X}, not the expected 0x{:08X}", s.list,
                                         address(s.phys), in.word, s.expected));
    } else if (std::find(s.ops.begin(), s.ops.end(), in.op) == s.ops.end()) {
      std::string want;
      for (size_t i = 0; i < s.ops.size(); ++i) {
        want += i == 0 ? "" : i + 1 == s.ops.size() ? " or " : ", ";
        for (const char *c = mnemonic(s.ops[i]); *c; ++c) want += char(std::toupper(static_cast<unsigned char>(*c)));
      }
      refuse(s.list, s.phys, in, want.c_str());
    }
  }
}

// The immediate sites inside the translated text must name the code there:
// at each such address one site's expected word is the instruction. Sites
// outside the text serve code loaded at run time, which the interpreter
// patches.
void check_immediate_sites(const std::multimap<uint32_t, ImmediateSite> &sites, const Segment &text) {
  for (auto it = sites.begin(); it != sites.end();) {
    const uint32_t phys = it->first;
    const auto end = sites.upper_bound(phys);
    const uint32_t a = (text.run_base & 0xE0000000u) | phys;
    if (text.contains(a)) {
      const uint32_t word = text.word_at(a);
      bool named = false;
      for (auto s = it; s != end; ++s) named = named || s->second.expected == word;
      if (!named)
        throw TranslateError(fmt::format("mod_immediate site 0x{:08X} holds 0x{:08X}, not the expected 0x{:08X}", a,
                                         word, it->second.expected));
    }
    it = end;
  }
}

constexpr uint32_t kRomPhys = 0x1FC00000u;
constexpr uint32_t kRomBytes = 524288u;
constexpr uint32_t kRamBytes = 0x800000u;  // the largest main RAM, from physical address 0

uint32_t rd32(const std::vector<uint8_t> &d, size_t off) {
  return uint32_t(d[off]) | (uint32_t(d[off + 1]) << 8) | (uint32_t(d[off + 2]) << 16) | (uint32_t(d[off + 3]) << 24);
}

void put32(std::vector<uint8_t> &d, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct ExecRange {
  uint32_t lo, hi;
};

std::vector<ExecRange> exec_ranges(const ElfFile &elf) {
  std::vector<ExecRange> out;
  for (const ElfSegment &s : elf.segments)
    if ((s.flags & 1u) && s.filesz) out.push_back({s.vaddr, s.vaddr + s.filesz});
  return out;
}

// Trims a segment to the part of it that the ELF marks executable.
void trim_to_exec(Segment &seg, const std::vector<ExecRange> &exec) {
  uint32_t lo = seg.end(), hi = seg.run_base;
  for (const ExecRange &r : exec) {
    const uint32_t a = std::max(r.lo, seg.run_base), b = std::min(r.hi, seg.end());
    if (a < b) {
      lo = std::min(lo, a);
      hi = std::max(hi, b);
    }
  }
  lo &= ~3u;
  hi = (hi + 3) & ~3u;
  if (lo >= hi) {
    seg.code.clear();
    return;
  }
  const uint32_t skip = lo - seg.run_base;
  seg.code = std::vector<uint8_t>(seg.code.begin() + skip, seg.code.begin() + (hi - seg.run_base));
  seg.run_base = lo;
  seg.key_base += skip;
  seg.rom_k1_base += seg.rom_k1_base ? skip : 0;
}

void add_elf_functions(Program &p, const ElfFile &elf) {
  for (const ElfSymbol &s : elf.symbols) {
    if (!s.is_function()) continue;
    p.seeds.push_back({s.value, s.size, s.name});
    p.names.emplace(s.value, s.name);
  }
}

void add_seed_file(Program &p, const std::string &path) {
  if (path.empty()) return;
  for (Seed &s : read_seeds(path)) {
    if (!s.name.empty()) p.names.emplace(s.addr, s.name);
    p.seeds.push_back(std::move(s));
  }
}

Discovery parse_discovery(const std::string &s) {
  return s == "reachable" ? Discovery::Reachable : Discovery::WholeImage;
}

struct Built {
  Program program;
  std::optional<BiosImageInfo> bios;
  std::optional<GameImageInfo> game;
  std::string out_dir;
};

// The header first: its text size says how much of the file is the
// program, and no more than the console's RAM holds is ever read. The text
// must be word-aligned KSEG0 RAM.
PsxExe read_game_exe(const std::string &path) {
  std::vector<uint8_t> file;
  std::string err;
  if (!read_file_head(path, kPsxExeHeaderSize, file, err)) throw TranslateError(err);
  if (file.size() == kPsxExeHeaderSize) {
    const uint32_t text_size = rd32(file, 0x1C);
    if (text_size > kRamBytes)
      throw TranslateError(fmt::format("{}: the text size of {} bytes is larger than the console's 8 MiB of RAM",
                                       path, text_size));
    if (!read_file_head(path, kPsxExeHeaderSize + size_t{text_size}, file, err)) throw TranslateError(err);
  }
  PsxExe exe;
  if (!parse_psx_exe(file, exe, err)) throw TranslateError(path + ": " + err);
  if ((exe.text_addr & 0xE0000000u) != 0x80000000u || (exe.text_addr & 3))
    throw TranslateError(fmt::format("{}: the text address 0x{:08X} is not a word-aligned KSEG0 address", path,
                                     exe.text_addr));
  const uint64_t text_end = uint64_t{exe.text_addr} + exe.payload.size();
  if ((exe.text_addr & 0x1FFFFFFFu) + exe.payload.size() > kRamBytes)
    throw TranslateError(fmt::format("{}: the text at 0x{:08X}-0x{:08X} lies outside the console's RAM", path,
                                     exe.text_addr, text_end));
  return exe;
}

// The recompiler's patches, each checked against the word it replaces.
void apply_recompiler_patches(const RecompilerSettings &rs, Segment &text) {
  for (const RecompilerPatchSetting &pt : rs.patches) {
    if (!text.contains(pt.address))
      throw TranslateError(fmt::format("recompiler patch '{}' at 0x{:08X} lies outside the translated text", pt.id,
                                       pt.address));
    const uint32_t off = pt.address - text.run_base, found = rd32(text.code, off);
    if (found != pt.expected)
      throw TranslateError(fmt::format("recompiler patch '{}' at 0x{:08X} expects 0x{:08X}, the image holds 0x{:08X}",
                                       pt.id, pt.address, pt.expected, found));
    put32(text.code, off, pt.replacement);
  }
}

Built build_game(const TranslateRequest &req) {
  Built b;
  Program &p = b.program;
  p.opt.mode = Mode::Game;

  const PsxExe exe = read_game_exe(req.exe);
  std::string err;
  p.entry_pc = exe.pc;

  RecompilerSettings rs;
  if (!req.game_toml.empty()) {
    rs = read_game_recompiler(req.game_toml);
    p.opt.ws = read_game_widescreen_sites(req.game_toml);
    p.opt.immediate_sites = read_game_immediate_sites(req.game_toml);
  }
  p.opt.stem = !req.stem.empty() ? req.stem
               : !rs.out_stem.empty() ? rs.out_stem
                                      : derive_out_stem(fs::path(req.exe).filename().string());
  p.opt.strict = req.strict.value_or(rs.strict);
  p.opt.discovery = req.discovery.value_or(parse_discovery(rs.discovery));
  for (uint32_t a : rs.mod_function_entry_funcs) p.opt.mod_function_entries.insert(a & 0x1FFFFFFFu);
  for (uint32_t a : rs.mod_instruction_sites) p.opt.mod_instruction_sites.insert(a & 0x1FFFFFFFu);
  b.out_dir = !req.out_dir.empty() ? req.out_dir : rs.out_dir;

  Segment text;
  text.name = "text";
  text.run_base = exe.text_addr;
  text.key_base = exe.text_addr;
  text.code = exe.payload;
  if (!req.elf.empty()) {
    ElfFile elf;
    if (!read_elf32(req.elf, elf, err)) throw TranslateError(err);
    trim_to_exec(text, exec_ranges(elf));
    add_elf_functions(p, elf);
  }
  if (text.code.empty()) throw TranslateError(req.exe + ": the executable holds no code");
  // The program starts by dispatching its entry: outside the translated
  // text it would stop there.
  if (!text.contains(exe.pc))
    throw TranslateError(fmt::format("{}: the entry point 0x{:08X} lies outside the text at 0x{:08X}-0x{:08X}",
                                     req.exe, exe.pc, text.run_base, text.end()));

  GameImageInfo gi;
  gi.text = text.code;  // the bytes as the game loads them, before patches
  gi.load_addr = text.run_base;
  gi.text_area_len = static_cast<uint32_t>(exe.payload.size()) - (text.run_base - exe.text_addr);

  apply_recompiler_patches(rs, text);
  check_widescreen_sites(p.opt.ws, text);
  check_immediate_sites(p.opt.immediate_sites, text);
  p.segments.push_back(std::move(text));
  add_seed_file(p, !req.seeds.empty() ? req.seeds : rs.seeds);
  p.scan_image = exe.payload;
  b.game = std::move(gi);
  return b;
}

// Guest code captured at run time, translated into a shard library's
// functions: the bytes at their load address, entries from the seeds. The
// game.toml's immediate-selector sites reach RAM code as they reach the
// game's text, so that the variant a mod chose holds in a shard as it does
// in the interpreter; a site whose word is other code here is none.
Built build_shard(const TranslateRequest &req) {
  Built b;
  Program &p = b.program;
  p.opt.mode = Mode::Game;
  p.opt.shard = true;
  const uint32_t seg = req.raw_load & 0xE0000000u;
  if ((seg != 0 && seg != 0x80000000u && seg != 0xA0000000u) || (req.raw_load & 3))
    throw TranslateError(fmt::format("the load address 0x{:08X} is not a word-aligned RAM address", req.raw_load));
  std::vector<uint8_t> bytes;
  std::string err;
  if (!read_file_head(req.raw, kRamBytes + 1, bytes, err)) throw TranslateError(err);
  bytes.resize(bytes.size() & ~size_t{3});
  if (bytes.empty() || (req.raw_load & 0x1FFFFFFFu) + uint64_t{bytes.size()} > kRamBytes)
    throw TranslateError(fmt::format("{}: {} bytes at 0x{:08X} are no code inside the console's RAM", req.raw,
                                     bytes.size(), req.raw_load));
  if (!req.game_toml.empty()) p.opt.immediate_sites = read_game_immediate_sites(req.game_toml);
  p.opt.stem = !req.stem.empty() ? req.stem : "shard";
  p.opt.strict = req.strict.value_or(false);
  p.opt.discovery = req.discovery.value_or(Discovery::WholeImage);
  b.out_dir = req.out_dir;
  Segment text;
  text.name = "text";
  text.run_base = req.raw_load;
  text.key_base = req.raw_load;
  text.code = bytes;
  p.segments.push_back(std::move(text));
  add_seed_file(p, req.seeds);
  p.entry_pc = p.seeds.empty() ? req.raw_load : p.seeds.front().addr;
  p.scan_image = bytes;
  GameImageInfo gi;
  gi.text = bytes;
  gi.load_addr = req.raw_load;
  gi.text_area_len = static_cast<uint32_t>(bytes.size());
  b.game = std::move(gi);
  return b;
}

// A BIOS address as an offset into the ROM image; anything else is an error
// in the profile named by source.
uint32_t bios_rom_offset(const std::string &source, uint32_t addr, const char *what) {
  const uint32_t phys = addr & 0x1FFFFFFFu;
  if (phys < kRomPhys || phys - kRomPhys > kRomBytes)
    throw TranslateError(fmt::format("{}: {} 0x{:08X} is not a ROM address", source, what, addr));
  return phys - kRomPhys;
}

// Copies: code the BIOS moves into RAM before running it, each a segment
// that runs at its RAM address. Records the kernel's and the shell's
// places in bi; returns the copies' ROM ranges [lo, hi).
std::vector<std::pair<uint32_t, uint32_t>> add_copy_segments(const BiosProfile &prof, const std::string &source,
                                                             const std::vector<uint8_t> &rom, BiosImageInfo &bi,
                                                             std::vector<Segment> &segs) {
  std::vector<std::pair<uint32_t, uint32_t>> copied;
  const BiosCopyRange *shell = nullptr;
  for (const BiosCopyRange &c : prof.copies) {
    const uint32_t lo = bios_rom_offset(source, c.rom_lo, "copy rom_lo");
    const uint32_t hi = bios_rom_offset(source, c.rom_hi, "copy rom_hi");
    if (hi <= lo || (lo & 3))
      throw TranslateError(fmt::format("{}: copy '{}' has an empty or misaligned ROM range", source, c.name));
    copied.emplace_back(lo, hi);
    Segment s;
    s.name = c.name;
    s.run_base = c.runtime_base;
    s.code.assign(rom.begin() + lo, rom.begin() + hi);
    s.key_base = c.dispatch_ram ? (c.ram_lo & 0x1FFFFFFFu) : kRomPhys + lo;
    s.rom_k1_base = 0xA0000000u | (kRomPhys + lo);
    s.kernel = c.kernel_bless;
    segs.push_back(std::move(s));
    if (c.kernel_bless) {
      bi.kernel_ram_lo = c.ram_lo & 0x1FFFFFFFu;
      bi.kernel_ram_hi = bi.kernel_ram_lo + (hi - lo);
      bi.kernel_rom_off = lo;
    } else if (!c.dispatch_ram) {
      const uint32_t ram = c.ram_lo & 0x1FFFFFFFu;
      if (!shell || (prof.shell_entry_phys - ram < hi - lo)) shell = &c;
    }
  }
  if (shell) {
    const uint32_t lo = bios_rom_offset(source, shell->rom_lo, "copy rom_lo");
    bi.shell_ram_lo = shell->ram_lo & 0x1FFFFFFFu;
    bi.shell_size = bios_rom_offset(source, shell->rom_hi, "copy rom_hi") - lo;
    bi.shell_rom_off = lo;
    bi.shell_run_base = shell->runtime_base;
  }
  return copied;
}

// ROM code: the text range without the images of the copies.
void add_rom_segments(const BiosProfile &prof, const std::string &source, const std::vector<uint8_t> &rom,
                      std::vector<std::pair<uint32_t, uint32_t>> copied, std::vector<Segment> &segs) {
  const uint32_t text_lo = bios_rom_offset(source, prof.load_address, "load_address");
  const uint32_t text_hi = std::min<uint64_t>(kRomBytes, uint64_t(text_lo) + prof.text_size);
  std::sort(copied.begin(), copied.end());
  uint32_t at = text_lo;
  auto add_rom = [&](uint32_t lo, uint32_t hi) {
    if (lo >= hi) return;
    Segment s;
    s.name = "rom";
    s.run_base = 0xA0000000u | (kRomPhys + lo);
    s.code.assign(rom.begin() + lo, rom.begin() + hi);
    s.key_base = kRomPhys + lo;
    s.rom_k1_base = s.run_base;
    segs.push_back(std::move(s));
  };
  for (auto [lo, hi] : copied) {
    if (hi <= at || lo >= text_hi) continue;
    add_rom(at, std::min(lo, text_hi));
    at = std::max(at, hi);
  }
  add_rom(at, text_hi);
}

// Trims the segments to the ELF's executable ranges when there is an ELF,
// drops empty ones, and refuses two that overlap where they run.
void settle_segments(Program &p, const std::string &source, const std::string &elf_path, std::vector<Segment> segs) {
  if (!elf_path.empty()) {
    ElfFile elf;
    std::string err;
    if (!read_elf32(elf_path, elf, err)) throw TranslateError(err);
    const std::vector<ExecRange> exec = exec_ranges(elf);
    for (Segment &s : segs) trim_to_exec(s, exec);
    add_elf_functions(p, elf);
  }
  segs.erase(std::remove_if(segs.begin(), segs.end(), [](const Segment &s) { return s.code.empty(); }), segs.end());
  std::sort(segs.begin(), segs.end(), [](const Segment &a, const Segment &c) { return a.run_base < c.run_base; });
  for (size_t i = 1; i < segs.size(); ++i)
    if (segs[i].run_base < segs[i - 1].end())
      throw TranslateError(fmt::format("{}: code ranges '{}' and '{}' overlap where they run", source,
                                       segs[i - 1].name, segs[i].name));
  p.segments = std::move(segs);
}

// Install slots, and the seeds: reset, the layout's names, the vector
// tables' entries and the seed file.
void add_slots_and_seeds(Program &p, const BiosProfile &prof, const std::string &source,
                         const std::vector<uint8_t> &rom, const std::string &seed_file, BiosImageInfo &bi) {
  for (const BiosInstallSlotSetting &s : prof.install_slots) {
    p.slots.push_back({s.ram_addr, s.ram_addr + s.len, s.resume == 1});
    bi.patch_ranges.emplace_back(s.ram_addr & 0x1FFFFFFFu, (s.ram_addr & 0x1FFFFFFFu) + s.len);
  }
  std::sort(bi.patch_ranges.begin(), bi.patch_ranges.end());

  p.seeds.push_back({prof.entry_pc, 0, "reset"});
  for (const Seed &s : prof.layout_seeds) {
    p.seeds.push_back(s);
    p.names.emplace(s.addr, s.name);
  }
  for (const BiosVectorTable &v : prof.vectors) {
    const uint32_t off = bios_rom_offset(source, v.table_rom_addr, "bios_vectors.table_rom_addr");
    for (uint32_t i = 0; i < v.table_count && off + 4 * i + 4 <= kRomBytes; ++i)
      if (const uint32_t f = rd32(rom, off + 4 * i)) p.seeds.push_back({f, 0, ""});
  }
  add_seed_file(p, seed_file);
}

Built build_bios(const TranslateRequest &req) {
  Built b;
  Program &p = b.program;
  p.opt.mode = Mode::Bios;
  std::string layout_elf;
  const std::string &source = req.bios_profile.empty() ? req.bios_layout : req.bios_profile;
  const BiosProfile prof =
      req.bios_profile.empty() ? read_bios_layout(req.bios_layout, layout_elf) : read_bios_profile(req.bios_profile);
  const std::string rom_path = !req.rom.empty() ? req.rom : prof.image_path;
  if (rom_path.empty()) throw TranslateError(source + ": no ROM image named (rom_file or --rom)");
  std::vector<uint8_t> rom;
  std::string err;
  if (!read_file(rom_path, rom, err)) throw TranslateError(err);
  if (rom.size() != kRomBytes)
    throw TranslateError(fmt::format("{}: a BIOS image must be exactly 524,288 bytes, this one has {}", rom_path,
                                     rom.size()));
  p.opt.stem = !req.stem.empty() ? req.stem : prof.out_stem;
  p.opt.strict = req.strict.value_or(prof.strict);
  p.opt.discovery = req.discovery.value_or(Discovery::Reachable);
  b.out_dir = !req.out_dir.empty() ? req.out_dir : prof.out_dir;
  p.entry_pc = prof.entry_pc;

  BiosImageInfo bi;
  bi.rom = rom;
  bi.image_id = prof.id.empty() ? prof.name : prof.id;
  bi.bundled = prof.redistributable;
  bi.shell_entry_phys = prof.shell_entry_phys;
  bi.deliver_event_ret = prof.deliver_event_ret;
  bi.aliases = prof.aliases;

  std::vector<Segment> segs;
  auto copied = add_copy_segments(prof, source, rom, bi, segs);
  add_rom_segments(prof, source, rom, std::move(copied), segs);
  settle_segments(p, source, !req.elf.empty() ? req.elf : layout_elf, std::move(segs));
  add_slots_and_seeds(p, prof, source, rom, !req.seeds.empty() ? req.seeds : prof.seeds, bi);
  p.scan_image = rom;
  b.bios = std::move(bi);
  return b;
}

}  // namespace

TranslateResult translate(const TranslateRequest &req) {
  const int inputs = !req.exe.empty() + !req.bios_profile.empty() + !req.bios_layout.empty() + !req.raw.empty();
  if (inputs != 1)
    throw TranslateError(
        "give one of a PS-X EXE (--exe), a BIOS profile (--bios-profile), a BIOS layout (--layout) or raw code (--raw)");
  Built b = !req.raw.empty() ? build_shard(req) : req.exe.empty() ? build_bios(req) : build_game(req);
  Program &p = b.program;
  p.opt.all_labels = req.all_labels;
  p.opt.scan_pointers = req.scan_pointers;
  if (p.opt.stem.empty()) throw TranslateError("the output stem is empty");
  // The stem names files inside the output folder, never a path out of it.
  if (p.opt.stem.find_first_of("/\\") != std::string::npos || p.opt.stem == "." || p.opt.stem == "..")
    throw TranslateError(fmt::format("the output stem '{}' is not a plain file name", p.opt.stem));

  const Analysis an = analyze(p);
  TranslateResult r;
  r.out_dir = b.out_dir;
  r.files = generate(p, an, req.gen, b.bios ? &*b.bios : nullptr, b.game ? &*b.game : nullptr);
  size_t alias = 0;
  for (const Region &reg : an.regions) alias += reg.alias() ? 1 : 0;
  r.summary = fmt::format("{}: {} functions, {} resume labels, {} alias bodies", p.opt.stem, an.entry_count(),
                          an.label_count(), alias);
  return r;
}

void write_outputs(const TranslateResult &result) {
  std::error_code ec;
  fs::create_directories(result.out_dir, ec);
  if (ec) throw TranslateError(fmt::format("{}: cannot create the output folder ({})", result.out_dir, ec.message()));
  for (const GeneratedFile &f : result.files) {
    std::string err;
    if (!write_file_if_changed((fs::path(result.out_dir) / f.name).string(), f.content, err))
      throw TranslateError(err);
  }
}

}  // namespace qv::translate
