#include "disc/disc_identity.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "disc/crc32.h"
#include "disc/sha256.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

constexpr uint32_t kRawSectorBytes = 2352;
constexpr uint32_t kCookedSectorBytes = 2048;
constexpr uint64_t kSerialScanBytes = 16u * 1024 * 1024;
constexpr uint64_t kChecksumPieceBytes = 1024 * 1024;
// Sector 16 (the primary volume descriptor) of a raw and of a 2048-byte image.
constexpr uint64_t kRawPvdOffset = 16 * 2352 + 24;
constexpr uint64_t kCookedPvdOffset = 16 * 2048;
// Names this fingerprint format; required fingerprints in game configurations
// are computed with the same line.
constexpr const char *kTocDomainLine = "quorvalen disc toc fingerprint v1\n";
const char *const kImageExtensions[] = {".bin", ".img", ".iso", ".car"};

bool is_sep(char c) { return c == '/' || c == '\\'; }

fs::path absolute_or_self(const fs::path &p) {
  if (p.empty()) return p;
  const std::string s = p.string();
  if (p.is_absolute() || (s.size() >= 3 && is_sep(s[0]) && is_sep(s[1]) && !is_sep(s[2]))) return p;
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? p : a;
}

bool exists_ec(const fs::path &p) {
  std::error_code ec;
  return fs::exists(p, ec) && !ec;
}

bool same_file_path(const fs::path &a, const fs::path &b) {
  if (exists_ec(a) && exists_ec(b)) {
    std::error_code ec;
    bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  return a.lexically_normal() == b.lexically_normal();
}

std::string quoted(const std::string &s) { return "\"" + s + "\""; }
std::string name_of(const fs::path &p) { return p.filename().string(); }

std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool usable_sheet_names(const CueSheet &sheet, const fs::path &file) {
  if (!sheet.usable()) return false;
  for (const auto &f : sheet.files)
    if (same_file_path(f.path, file)) return true;
  return false;
}

fs::path find_owning_cue(const fs::path &file) {
  fs::path candidate = file;
  candidate.replace_extension(".cue");
  if (exists_ec(candidate) && usable_sheet_names(parse_cue_sheet(candidate), file)) return candidate;
  std::error_code ec;
  fs::path dir = file.parent_path();
  if (!fs::is_directory(dir, ec)) return {};
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path &p = it->path();
    if (!path_has_extension_ci(p, ".cue") || same_file_path(p, candidate)) continue;
    if (usable_sheet_names(parse_cue_sheet(p), file)) return p;
  }
  return {};
}

fs::path find_sibling_image(const fs::path &path) {
  std::error_code ec;
  for (const char *ext : kImageExtensions) {
    fs::path c = path;
    c.replace_extension(ext);
    if (exists_ec(c) && !fs::is_directory(c, ec)) return c;
  }
  fs::path dir = path.parent_path();
  if (!fs::is_directory(dir, ec)) return {};
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path &p = it->path();
    if (p.stem() != path.stem()) continue;
    for (const char *ext : kImageExtensions)
      if (path_has_extension_ci(p, ext)) return p;
  }
  return {};
}

// The table of contents as a disc reader would mount it.
struct Toc {
  bool ok = false;
  int32_t tracks = 0;
  uint32_t sectors = 0;
  struct Track {
    bool audio;
    uint32_t start, pregap;
  };
  std::vector<Track> entries;
};

uint64_t file_size_or_zero(const fs::path &p) {
  std::error_code ec;
  uint64_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

// A single file is raw when it begins with the CD sync pattern.
bool starts_with_sync(const fs::path &p) {
  static const uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  std::ifstream f(p, std::ios::binary);
  uint8_t head[12];
  return f.read(reinterpret_cast<char *>(head), sizeof head) && std::memcmp(head, kSync, sizeof head) == 0;
}

Toc mount_toc(const fs::path &mount) {
  Toc toc;
  if (mount.empty() || path_has_extension_ci(mount, ".chd")) return toc;
  if (path_has_extension_ci(mount, ".cue")) {
    CueSheet sheet = parse_cue_sheet(mount);
    if (!sheet.usable() || sheet.tracks.empty()) return toc;
    std::vector<uint32_t> base(sheet.files.size(), 0);
    uint32_t total = 0;
    for (size_t i = 0; i < sheet.files.size(); ++i) {
      uint32_t bytes = kRawSectorBytes;
      for (const auto &t : sheet.tracks)
        if (t.file_index == i) {
          bytes = t.sector_size == kCookedSectorBytes ? kCookedSectorBytes : kRawSectorBytes;
          break;
        }
      base[i] = total;
      total += static_cast<uint32_t>(file_size_or_zero(sheet.files[i].path) / bytes);
    }
    for (const auto &t : sheet.tracks) {
      uint32_t b = t.file_index < base.size() ? base[t.file_index] : 0;
      uint32_t start = b + t.index01;
      toc.entries.push_back({t.audio, start, t.has_index00 ? b + t.index00 : start});
    }
    toc.tracks = static_cast<int32_t>(sheet.tracks.size());
    toc.sectors = total;
    toc.ok = true;
    return toc;
  }
  std::ifstream f(mount, std::ios::binary);
  if (!f) return toc;
  uint64_t size = file_size_or_zero(mount);
  uint32_t bytes = starts_with_sync(mount) ? kRawSectorBytes : kCookedSectorBytes;
  toc.ok = true;
  toc.tracks = 1;
  toc.sectors = static_cast<uint32_t>(size / bytes);
  toc.entries.push_back({false, 0, 0});
  return toc;
}

void fill_toc_from_mount(DiscIdentity &id, const DiscPathResolution &res) {
  id.mounted_cue = res.mounted_cue;
  id.cue_fallback = res.cue_fallback;
  id.used_owning_cue = res.used_owning_cue;
  Toc toc = mount_toc(res.mount_path);
  if (!toc.ok) {
    id.toc_read = false;
    if (id.error.empty())
      id.error = "Could not mount the disc image for TOC inspection (missing track FILE or unreadable cue).";
    return;
  }
  id.toc_read = true;
  id.track_count = std::max<int32_t>(toc.tracks, 1);
  id.leadout_lba = toc.sectors;
  std::string text = kTocDomainLine;
  text += "tracks=" + std::to_string(id.track_count) + "\n";
  text += "leadout=" + std::to_string(id.leadout_lba) + "\n";
  for (int32_t t = 1; t <= id.track_count; ++t) {
    Toc::Track e{false, 0, 0};
    if (static_cast<size_t>(t - 1) < toc.entries.size()) e = toc.entries[static_cast<size_t>(t - 1)];
    text += "t=" + std::to_string(t) + ",a=" + (e.audio ? "1" : "0") + ",start=" + std::to_string(e.start) +
            ",pregap=" + std::to_string(e.pregap) + "\n";
  }
  uint8_t digest[32];
  psx_sha256_compute(text.data(), text.size(), digest);
  id.toc_fingerprint = psx_sha256_hex(digest);
}

bool is_pvd(const uint8_t *s) { return s[0] == 1 && std::memcmp(s + 1, "CD001", 5) == 0 && s[6] == 1; }

std::string volume_id_of(const uint8_t *pvd) {
  std::string v(reinterpret_cast<const char *>(pvd + 40), 32);
  // Padding is blanks by the standard; some mastering tools leave NULs.
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\0')) v.pop_back();
  return v;
}

bool contains(const std::vector<uint8_t> &buf, const std::string &needle) {
  if (needle.empty()) return false;
  return std::search(buf.begin(), buf.end(), needle.begin(), needle.end()) != buf.end();
}

bool serial_matches_rule(const std::vector<uint8_t> &buf, const std::string &expected, const std::string &found) {
  std::string s = expected;
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (contains(buf, s)) return true;
  if (s.size() == 10 && s[4] == '-') {
    std::string b = s.substr(0, 4) + "_" + s.substr(5, 3) + "." + s.substr(8, 2);
    if (contains(buf, b)) return true;
  }
  return found == s;
}

}  // namespace

DiscPathResolution resolve_disc_path(const fs::path &chosen) {
  DiscPathResolution r;
  r.requested = absolute_or_self(chosen);
  r.mount_path = r.data_path = r.requested;
  if (r.requested.empty() || path_has_extension_ci(r.requested, ".chd")) return r;
  const std::string req_name = name_of(r.requested);
  if (path_has_extension_ci(r.requested, ".cue")) {
    CueSheet sheet = parse_cue_sheet(r.requested);
    size_t di = sheet.data_file_index();
    if (sheet.usable()) {
      r.mounted_cue = true;
      r.data_path = di < sheet.files.size() ? sheet.files[di].path : r.requested;
      return r;
    }
    fs::path sub;
    if (di < sheet.files.size() && sheet.files[di].binary && sheet.files[di].exists) sub = sheet.files[di].path;
    for (size_t i = 0; sub.empty() && i < sheet.files.size(); ++i)
      if (sheet.files[i].binary && sheet.files[i].exists) sub = sheet.files[i].path;
    if (sub.empty()) sub = find_sibling_image(r.requested);
    if (!sub.empty()) {
      r.mount_path = r.data_path = absolute_or_self(sub);
      r.cue_fallback = true;
      r.notice = "The cue sheet " + quoted(req_name) + " does not resolve to a usable BINARY payload; falling back to " +
                 quoted(name_of(r.mount_path)) + ". CD audio tracks described by the cue will not be available.";
      return r;
    }
    if (!sheet.ok) {
      r.notice = "The cue sheet " + quoted(req_name) + " could not be read.";
    } else if (sheet.has_non_binary_file()) {
      r.notice = "The cue sheet " + quoted(req_name) +
                 " references a non-BINARY track payload (WAVE/MP3), which has no fixed sector geometry and cannot "
                 "be mounted.";
    } else if (sheet.files.empty()) {
      r.notice = "The cue sheet " + quoted(req_name) + " names no FILE.";
    } else {
      std::string list;
      for (const auto &f : sheet.files) {
        if (f.exists) continue;
        if (!list.empty()) list += ", ";
        list += quoted(f.name);
      }
      r.notice = "The cue sheet " + quoted(req_name) + " references files that are not next to it: " + list + ".";
    }
    return r;
  }
  for (const char *ext : kImageExtensions) {
    if (!path_has_extension_ci(r.requested, ext)) continue;
    fs::path owning = find_owning_cue(r.requested);
    if (owning.empty()) return r;
    CueSheet sheet = parse_cue_sheet(owning);
    size_t di = sheet.data_file_index();
    r.mount_path = absolute_or_self(owning);
    r.data_path = di < sheet.files.size() ? sheet.files[di].path : r.requested;
    r.mounted_cue = r.used_owning_cue = true;
    if (sheet.tracks.size() >= 2)
      r.notice = "Mounting " + quoted(name_of(r.mount_path)) + " instead of " + quoted(req_name) + " so the disc's " +
                 std::to_string(sheet.tracks.size()) + " tracks (including CD audio) are available.";
    return r;
  }
  return r;
}

std::string scan_boot_serial(const uint8_t *data, size_t size) {
  if (!data || size < 6) return {};
  for (size_t p = 0; p + 7 <= size; ++p) {
    static const char kTag[] = "cdrom:";
    bool hit = true;
    for (size_t k = 0; k < 6 && hit; ++k) hit = std::tolower(data[p + k]) == kTag[k];
    if (!hit) continue;
    size_t q = p + 6;
    while (q < size && (data[q] == '\\' || data[q] == '/')) ++q;
    std::string got;
    while (q < size && got.size() <= 32) {
      char c = static_cast<char>(data[q]);
      if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
      got += c;
      ++q;
    }
    size_t slash = got.find_last_of("\\/");
    if (slash != std::string::npos) got = got.substr(slash + 1);
    std::string kept;
    for (char c : got)
      if (std::isalnum(static_cast<unsigned char>(c))) kept += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (kept.size() < 9) continue;
    bool form = true;
    for (int i = 0; i < 4; ++i) form = form && std::isalpha(static_cast<unsigned char>(kept[static_cast<size_t>(i)]));
    for (int i = 4; i < 9; ++i) form = form && std::isdigit(static_cast<unsigned char>(kept[static_cast<size_t>(i)]));
    if (form) return kept.substr(0, 4) + "-" + kept.substr(4, 5);
  }
  return {};
}

std::string region_from_serial(const std::string &serial) {
  if (serial.size() <= 3) return {};
  std::string p = upper(serial.substr(0, 4));
  for (const char *s : {"SCUS", "SLUS", "LSP9"})
    if (p == s) return "NTSC-U";
  for (const char *s : {"SCED", "SLED", "SCES", "SLES"})
    if (p == s) return "PAL";
  for (const char *s : {"SCPM", "SLPM", "ESPM", "SCPS", "SLPS"})
    if (p == s) return "NTSC-J";
  return {};
}

void apply_netplay_disc_expect(DiscIdentity &id, const NetplayDiscExpect &e) {
  id.netplay_ok = true;
  id.netplay_message.clear();
  char buf[160];
  if (!id.toc_read) {
    id.netplay_ok = false;
    id.netplay_message = "Disc TOC could not be opened for netplay.";
  } else if (e.require_cue && !(id.mounted_cue && !id.cue_fallback)) {
    id.netplay_ok = false;
    id.netplay_message = "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.";
  } else if (e.required_tracks >= 1 && e.required_tracks != id.track_count) {
    id.netplay_ok = false;
    std::snprintf(buf, sizeof buf, "Disc has %d track(s); netplay requires %d (use the supported multi-track .cue dump).",
                  id.track_count, e.required_tracks);
    id.netplay_message = buf;
  } else if (e.has_required_leadout && e.required_leadout_lba != id.leadout_lba) {
    id.netplay_ok = false;
    std::snprintf(buf, sizeof buf, "Disc lead-out LBA %u != required %u.", id.leadout_lba, e.required_leadout_lba);
    id.netplay_message = buf;
  } else if (!e.required_disc_fp.empty() && e.required_disc_fp != id.toc_fingerprint) {
    id.netplay_ok = false;
    id.netplay_message = "Disc TOC fingerprint does not match this build's required dump.";
  }
}

DiscIdentity identify_disc(const fs::path &disc, const std::string &expected_serial, uint32_t expected_checksum,
                           bool has_expected_checksum, bool compute_checksum, const NetplayDiscExpect *expect) {
  DiscIdentity id;
  id.expected_serial_given = !expected_serial.empty();
  id.expected_checksum_given = has_expected_checksum;
  try {
    DiscPathResolution res = resolve_disc_path(disc);
    fill_toc_from_mount(id, res);
    if (path_has_extension_ci(res.mount_path, ".chd")) {
      id.error = "Could not open or decode the CHD disc image.";
      return id;
    }
    std::ifstream f(res.data_path, std::ios::binary);
    if (res.data_path.empty() || !f) {
      id.error = !res.notice.empty() ? res.notice : "Could not open the disc image or its CUE-referenced BIN file.";
      if (expect)
        apply_netplay_disc_expect(id, *expect);
      else if (!id.toc_read)
        id.netplay_ok = false;
      return id;
    }
    id.image_opened = true;
    const uint64_t size = file_size_or_zero(res.data_path);
    uint8_t sector[2048];
    auto probe = [&](uint64_t off) {
      f.clear();
      if (!f.seekg(static_cast<std::streamoff>(off))) return false;
      return f.read(reinterpret_cast<char *>(sector), sizeof sector) && is_pvd(sector);
    };
    bool found = (size >= kRawPvdOffset + 2048 && probe(kRawPvdOffset)) ||
                 (size >= kCookedPvdOffset + 2048 && probe(kCookedPvdOffset));
    if (!found) {
      id.error = "No ISO9660 CD001 header was found at the standard PS1 disc locations.";
      id.region = region_from_serial(expected_serial);
      if (expect) apply_netplay_disc_expect(id, *expect);
      return id;
    }
    id.iso_header_found = true;
    id.volume_id = volume_id_of(sector);
    std::vector<uint8_t> buf(static_cast<size_t>(std::min(size, kSerialScanBytes)));
    f.clear();
    f.seekg(0);
    if (!f.read(reinterpret_cast<char *>(buf.data()), static_cast<std::streamsize>(buf.size()))) {
      id.error = "The ISO header is present, but the image could not be scanned.";
    } else {
      if (id.serial.empty()) id.serial = scan_boot_serial(buf.data(), buf.size());
      if (id.expected_serial_given) id.serial_matches = serial_matches_rule(buf, expected_serial, id.serial);
    }
    id.region = region_from_serial(!id.serial.empty() ? id.serial : expected_serial);
    if (compute_checksum) {
      f.clear();
      f.seekg(0);
      std::vector<char> piece(kChecksumPieceBytes);
      uint32_t crc = 0xFFFFFFFFu;
      for (;;) {
        f.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        std::streamsize got = f.gcount();
        if (got <= 0) break;
        crc = crc32_update(crc, piece.data(), static_cast<size_t>(got));
        if (!f) break;
      }
      id.checksum = ~crc;
      id.checksum_computed = true;
      if (has_expected_checksum) id.checksum_matches = expected_checksum == id.checksum;
    }
    if (expect) apply_netplay_disc_expect(id, *expect);
  } catch (const std::exception &e) {
    id.error = std::string("The disc image could not be identified: ") + e.what();
  }
  return id;
}

}  // namespace QuorvalenV4
