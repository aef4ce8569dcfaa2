#include "disc/disc_identity.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

#include "disc/crc32.h"
#include "disc/cue_sheet.h"
#include "disc/image_file.h"
#include "disc/iso_reader.h"
#include "disc/sha256.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

constexpr uint32_t kUserBytes = 2048;
constexpr uint32_t kRawBytes = 2352;
constexpr uint32_t kVolumeDescriptorLba = 16;
constexpr uint64_t kSerialScanBytes = 16u * 1024 * 1024;
constexpr uint32_t kChdScanSectors = 8192;  // 16 MiB of user data
constexpr size_t kChecksumPieceBytes = 1024 * 1024;
constexpr size_t kSystemCnfMaxBytes = 4096;
// Sector 16, the primary volume descriptor, in a raw image (its user data
// follows sync, header and subheader) and in a 2048-byte image.
constexpr uint64_t kRawPvdOffset = 16 * 2352 + 24;
constexpr uint64_t kCookedPvdOffset = 16 * 2048;
// Names this fingerprint format and its version; the fingerprints that game
// configurations require are computed with the same line.
constexpr char kTocDomainLine[] = "quorvalen disc toc fingerprint v1\n";
constexpr size_t kNetplayMessageMax = 159;

bool is_pvd(const uint8_t *s) { return s[0] == 1 && std::memcmp(s + 1, "CD001", 5) == 0 && s[6] == 1; }

std::string volume_id_of(const uint8_t *pvd) {
  std::string v(reinterpret_cast<const char *>(pvd + 40), 32);
  // Blanks pad the field by the standard; some mastering tools leave NULs,
  // which must not end up in text shown to the player.
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\0')) v.pop_back();
  return v;
}

bool contains(const std::vector<uint8_t> &buf, const std::string &needle) {
  if (needle.empty()) return false;
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  return std::search(buf.begin(), buf.end(), searcher) != buf.end();
}

// The expected serial occurs in the data as it is, or in its boot-file form
// (ABCD-12345 as ABCD_123.45), or is the boot serial found. Any of the
// three will do, so the free comparison goes first and the boot-file form,
// which usually sits early in the data, before the plain form.
bool expected_serial_found(const std::vector<uint8_t> &buf, const std::string &expected, const std::string &found) {
  std::string s = expected;
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (found == s) return true;
  if (s.size() == 10 && s[4] == '-' && contains(buf, s.substr(0, 4) + "_" + s.substr(5, 3) + "." + s.substr(8, 2)))
    return true;
  return contains(buf, s);
}

std::string toc_text(const PS1::ISOReader &reader, int32_t tracks, uint32_t leadout) {
  std::string text = kTocDomainLine;
  text += "tracks=" + std::to_string(tracks) + "\n";
  text += "leadout=" + std::to_string(leadout) + "\n";
  for (int32_t t = 1; t <= tracks; ++t)
    text += "t=" + std::to_string(t) + ",a=" + (reader.TrackIsAudio(t) ? "1" : "0") +
            ",start=" + std::to_string(reader.TrackStartLBA(t)) +
            ",pregap=" + std::to_string(reader.TrackPregapLBA(t)) + "\n";
  return text;
}

// The TOC facts come from the disc reader on the mount path, whatever the
// data file itself turns out to hold. The reader stays open for the CHD
// branch, which reads the same image.
void fill_toc_from_mount(DiscIdentity &id, const DiscPathResolution &res, PS1::ISOReader &reader) {
  id.mounted_cue = res.mounted_cue;
  id.cue_fallback = res.cue_fallback;
  id.used_owning_cue = res.used_owning_cue;
  if (res.mount_path.empty() || !reader.Open(res.mount_path.string())) {
    id.toc_read = false;
    if (id.error.empty())
      id.error = "Could not mount the disc image for TOC inspection (missing track FILE or unreadable cue).";
    return;
  }
  id.toc_read = true;
  uint8_t pvd[kUserBytes];
  if (reader.ReadSector(kVolumeDescriptorLba, pvd) && is_pvd(pvd)) {
    std::vector<uint8_t> cnf(kSystemCnfMaxBytes);
    const uint64_t got = reader.ReadFile("SYSTEM.CNF", cnf.data(), cnf.size());
    id.serial = scan_boot_serial(cnf.data(), static_cast<size_t>(got));
  }
  std::string short_text;
  if (disc_ends_early(reader, nullptr, nullptr, &short_text)) {
    id.ends_early = true;
    id.error = "The disc image ends early: " + short_text + ".";
  }
  id.track_count = std::max(reader.TrackCount(), 1);
  id.leadout_lba = reader.GetSectorCount();
  const std::string text = toc_text(reader, id.track_count, id.leadout_lba);
  uint8_t digest[32];
  psx_sha256_compute(text.data(), text.size(), digest);
  id.toc_fingerprint = psx_sha256_hex(digest);
}

void identify_chd(DiscIdentity &id, PS1::ISOReader &reader, const std::string &expected_serial,
                  uint32_t expected_checksum, bool compute_checksum) {
  if (!reader.IsOpen()) {
    id.error = "Could not open or decode the CHD disc image.";
    return;
  }
  id.image_opened = true;
  uint8_t pvd[kUserBytes];
  if (!reader.ReadSector(kVolumeDescriptorLba, pvd) || !is_pvd(pvd)) {
    id.error = "No ISO9660 CD001 header was found in the CHD data track.";
    id.region = region_from_serial(expected_serial);
    return;
  }
  id.iso_header_found = true;
  id.volume_id = volume_id_of(pvd);
  const uint32_t count = reader.GetSectorCount();
  const uint32_t n = std::min(count, kChdScanSectors);
  std::vector<uint8_t> buf(size_t(n) * kUserBytes);
  bool scanned = true;
  for (uint32_t lba = 0; lba < n && scanned; ++lba)
    scanned = reader.ReadSector(lba, buf.data() + size_t(lba) * kUserBytes);
  if (!scanned) {
    id.error = "The CHD header is present, but its data track could not be scanned.";
  } else {
    if (id.serial.empty()) id.serial = scan_boot_serial(buf.data(), buf.size());
    if (id.expected_serial_given) id.serial_matches = expected_serial_found(buf, expected_serial, id.serial);
  }
  id.region = region_from_serial(!id.serial.empty() ? id.serial : expected_serial);
  if (!compute_checksum) return;
  uint8_t raw[kRawBytes];
  uint32_t crc = 0xFFFFFFFFu;
  // Each sector as its track stores it: a raw track's whole sectors, a
  // cooked track's user bytes, so that a CHD made from a track file checks
  // against that file's CRC. Over raw sectors alone, a cooked CHD (whose Mode
  // 1 raw sectors are made again, see ReadChdRawSector) would never match
  // the CRC of the file it was made from, and a cooked Mode 2 one would have
  // no checksum at all.
  for (uint32_t lba = 0; lba < count; ++lba) {
    const uint32_t bytes = reader.ReadChdStoredSector(lba, raw);
    if (bytes == 0) {
      id.checksum_computed = false;
      id.error = "The CHD opened, but a raw sector could not be decoded.";
      return;
    }
    crc = crc32_update(crc, raw, bytes);
  }
  id.checksum = ~crc;
  id.checksum_computed = true;
  if (id.expected_checksum_given) id.checksum_matches = expected_checksum == id.checksum;
}

uint64_t file_size_or_zero(const fs::path &p) {
  std::error_code ec;
  const uint64_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

// Reads exactly length bytes at offset; a short read or a failed seek does
// not count.
bool read_at(std::ifstream &f, uint64_t offset, uint8_t *out, size_t length) {
  f.clear();
  if (!f.seekg(static_cast<std::streamoff>(offset))) return false;
  f.read(reinterpret_cast<char *>(out), static_cast<std::streamsize>(length));
  return static_cast<size_t>(f.gcount()) == length;
}

void identify_file(DiscIdentity &id, const DiscPathResolution &res, const std::string &expected_serial,
                   uint32_t expected_checksum, bool compute_checksum, const NetplayDiscExpect *expect) {
  // The data path is still the cue sheet only when the sheet is unusable and
  // nothing could stand in for it: its text is no disc image, and the
  // resolution's notice says why.
  std::error_code ec;
  std::ifstream f;
  if (!res.data_path.empty() && !fs::is_directory(res.data_path, ec) && !path_has_extension_ci(res.data_path, ".cue"))
    PS1::open_image_file(res.data_path, f);
  if (!f.is_open()) {
    id.error = !res.notice.empty() ? res.notice : "Could not open the disc image or its CUE-referenced BIN file.";
    if (expect)
      apply_netplay_disc_expect(id, *expect);
    else if (!id.toc_read)
      id.netplay_ok = false;
    return;
  }
  id.image_opened = true;
  const uint64_t size = file_size_or_zero(res.data_path);
  uint8_t pvd[kUserBytes];
  const bool found =
      (size >= kRawPvdOffset + kUserBytes && read_at(f, kRawPvdOffset, pvd, kUserBytes) && is_pvd(pvd)) ||
      (size >= kCookedPvdOffset + kUserBytes && read_at(f, kCookedPvdOffset, pvd, kUserBytes) && is_pvd(pvd));
  if (!found) {
    id.error = "No ISO9660 CD001 header was found at the standard PS1 disc locations.";
    id.region = region_from_serial(expected_serial);
    if (expect) apply_netplay_disc_expect(id, *expect);
    return;
  }
  id.iso_header_found = true;
  id.volume_id = volume_id_of(pvd);
  std::vector<uint8_t> buf(static_cast<size_t>(std::min(size, kSerialScanBytes)));
  if (!read_at(f, 0, buf.data(), buf.size())) {
    id.error = "The ISO header is present, but the image could not be scanned.";
  } else {
    if (id.serial.empty()) id.serial = scan_boot_serial(buf.data(), buf.size());
    if (id.expected_serial_given) id.serial_matches = expected_serial_found(buf, expected_serial, id.serial);
  }
  id.region = region_from_serial(!id.serial.empty() ? id.serial : expected_serial);
  if (compute_checksum) {
    f.clear();
    f.seekg(0);
    std::vector<char> piece(kChecksumPieceBytes);
    uint32_t crc = 0xFFFFFFFFu;
    for (;;) {
      f.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      const std::streamsize got = f.gcount();
      if (got <= 0) break;
      crc = crc32_update(crc, piece.data(), static_cast<size_t>(got));
      if (!f) break;
    }
    id.checksum = ~crc;
    id.checksum_computed = true;
    if (id.expected_checksum_given) id.checksum_matches = expected_checksum == id.checksum;
  }
  if (expect) apply_netplay_disc_expect(id, *expect);
}

}  // namespace

bool disc_ends_early(PS1::ISOReader &reader, uint32_t *held, uint32_t *spans, std::string *text) {
  uint8_t pvd[kUserBytes];
  if (!reader.IsOpen() || !reader.ReadSector(kVolumeDescriptorLba, pvd) || !is_pvd(pvd)) return false;
  constexpr size_t kVolumeSpaceSize = 80;  // both-endian 32-bit field of the descriptor
  const uint32_t need = PS1::ISOReader::Read733(pvd + kVolumeSpaceSize);
  const uint32_t have = reader.GetSectorCount();
  if (have >= need) return false;
  if (held) *held = have;
  if (spans) *spans = need;
  if (text) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "it holds %u of the %u sectors its file system spans, so it is probably truncated",
                  unsigned(have), unsigned(need));
    *text = buf;
  }
  return true;
}

std::string scan_boot_serial(const uint8_t *data, size_t size) {
  if (!data || size < 6) return {};
  static const char kTag[] = "cdrom:";
  // Start positions are taken in order by walking the colons that would end
  // the tag (memchr runs far faster than a byte loop over megabytes).
  for (const uint8_t *colon = data + 5; colon + 2 <= data + size;) {
    colon = static_cast<const uint8_t *>(std::memchr(colon, ':', size_t(data + size - 1 - colon)));
    if (!colon) break;
    const size_t p = size_t(colon - data) - 5;
    ++colon;
    bool hit = true;
    for (size_t k = 0; k < 5 && hit; ++k) hit = std::tolower(data[p + k]) == kTag[k];
    if (!hit) continue;
    size_t at = p + 6;
    while (at < size && (data[at] == '\\' || data[at] == '/')) ++at;
    // At most 33 characters are collected: a boot path is short, and the
    // scan runs over megabytes of arbitrary data.
    std::string got;
    while (at < size && got.size() <= 32) {
      const char c = static_cast<char>(data[at]);
      if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
      got += c;
      ++at;
    }
    const size_t slash = got.find_last_of("\\/");
    if (slash != std::string::npos) got.erase(0, slash + 1);
    std::string kept;
    for (char c : got)
      if (std::isalnum(static_cast<unsigned char>(c)))
        kept += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (kept.size() < 9) continue;
    bool form = true;
    for (size_t i = 0; i < 4; ++i) form = form && std::isalpha(static_cast<unsigned char>(kept[i]));
    for (size_t i = 4; i < 9; ++i) form = form && std::isdigit(static_cast<unsigned char>(kept[i]));
    if (form) return kept.substr(0, 4) + "-" + kept.substr(4, 5);
  }
  return {};
}

std::string region_from_serial(const std::string &serial) {
  if (serial.size() <= 3) return {};
  std::string p = serial.substr(0, 4);
  for (char &c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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
  char buf[kNetplayMessageMax + 1];
  if (!id.toc_read) {
    id.netplay_ok = false;
    id.netplay_message = "Disc TOC could not be opened for netplay.";
  } else if (e.require_cue && !(id.mounted_cue && !id.cue_fallback)) {
    id.netplay_ok = false;
    id.netplay_message = "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.";
  } else if (e.required_tracks >= 1 && e.required_tracks != id.track_count) {
    id.netplay_ok = false;
    std::snprintf(buf, sizeof buf,
                  "Disc has %d track(s); netplay requires %d (use the supported multi-track .cue dump).",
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
    const DiscPathResolution res = resolve_disc_path(disc);
    PS1::ISOReader reader;
    fill_toc_from_mount(id, res, reader);
    if (path_has_extension_ci(res.mount_path, ".chd"))
      identify_chd(id, reader, expected_serial, expected_checksum, compute_checksum);
    else
      identify_file(id, res, expected_serial, expected_checksum, compute_checksum, expect);
  } catch (...) {
    // Only an allocation can fail here; the fields found so far stand.
    id.error = "The disc image could not be identified (out of memory).";
  }
  return id;
}

}  // namespace QuorvalenV4
