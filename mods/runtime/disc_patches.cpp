// mods/runtime/disc_patches.cpp — the committed plan's guarded writes and
// overlays on the disc's raw (2,352-byte) and user (2,048-byte) streams,
// applied to every sector the CD-ROM reads, and whole-file reads from the
// effective disc by ISO 9660 path.
//
// Index of this file: patching one sector; effective user sectors; path
// lookup; the mounted disc; the file reads of the plugin API and of
// resident-pack building.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>

#include "diag/log.h"
#include "mods/mod_disc_content.h"
#include "mods/runtime/disc_files.h"
#include "mods/runtime/psx_mod_api.h"
#include "mods/runtime/runtime_state.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

// Applies the plan's writes and overlays to sectors as they are read, and builds path lookup and
// file reads on the patched result. patch_stream makes one pass over one stream,
// patch_committed_disc_sector chooses the passes, and read_effective_user_sector sends each sector
// it reads through them, so descriptors, directories and file contents all appear patched.
// mod_runtime_patch_disc_sector waits for disc_patches_enabled, while the file reads are patched
// as soon as the record is initialized. All share the latch disc_plan_rejected: after one failed
// guard no later sector is patched and effective reads fail.
constexpr uint32_t kRawBytes = 2352;
constexpr uint32_t kUserBytes = 2048;
constexpr uint32_t kForm1UserOffset = 24;   // sync 12, header 4, subheader 8
constexpr uint32_t kMode1UserOffset = 16;   // sync 12, header 4
constexpr uint32_t kForm1UserEnd = kForm1UserOffset + kUserBytes;
constexpr uint8_t kSubmodeForm2 = 0x20;     // submode bit 5
constexpr uint32_t kVolumeDescriptorLba = 16;
constexpr uint64_t kMaxFileBytes = 360000ull * kUserBytes;  // 737,280,000
constexpr uint64_t kProgressStride = 2097152;               // a heartbeat every 2 MiB read

// Null means that the index lists nothing for the sector; otherwise the list holds positions in
// plan.writes or plan.overlays.
const std::vector<uint64_t> *listed(const ModSectorIndex &index, uint32_t sector) {
  const auto it = index.find(sector);
  return it == index.end() ? nullptr : &it->second;
}

// One pass of one stream over one sector: guards, writes, overlays. False
// when a guard failed (the latch is then set and the buffer untouched by
// this pass).
bool patch_stream(RuntimeMods &s, uint32_t lba, bool raw, uint8_t *buffer, uint32_t length) {
  // Plan offsets count bytes from the start of the whole stream: LBA 20 of the user stream covers
  // 40,960 up to 43,008, so a write at offset 40,970 lands at byte 10 of the buffer.
  const uint64_t pos = uint64_t(lba) * length;
  const uint64_t end = pos + length;
  const ModPatchTarget target = raw ? ModPatchTarget::disc_raw : ModPatchTarget::disc_user;
  const std::vector<uint64_t> *writes = listed(raw ? s.raw_write_index : s.user_write_index, lba);
  const std::vector<uint64_t> *overlays = listed(raw ? s.raw_overlay_index : s.user_overlay_index, lba);
  if (!writes && !overlays) return true;
  const ModResolution &plan = s.committed_plan;
  // A write applies when its guarded bytes lie wholly within this sector; one that crosses an edge
  // is skipped, not split as overlays are.
  auto inside = [&](const ModResolution::Write &w) {
    return w.target == target && w.offset >= pos && w.offset + w.expected.size() <= end;
  };
  if (writes) {
    // The guards of all writes in the sector are compared before any byte changes, so a mismatch
    // on the last one cannot leave earlier ones applied.
    for (uint64_t i : *writes) {
      const ModResolution::Write &w = plan.writes[i];
      if (!inside(w)) continue;
      const size_t at = size_t(w.offset - pos);
      if (std::memcmp(buffer + at, w.expected.data(), w.expected.size()) == 0) continue;
      psx_log("quorvalen: disc mod plan %s rejected at LBA %u+%zu (expected-byte guard failed; disc overlay disabled)\n",
              plan.fingerprint.c_str(), lba, at);
      s.disc_plan_rejected = 1;
      return false;
    }
    for (uint64_t i : *writes) {
      const ModResolution::Write &w = plan.writes[i];
      if (!inside(w)) continue;
      const size_t at = size_t(w.offset - pos);
      if (w.fields.empty()) {
        std::memcpy(buffer + at, w.replace.data(), w.replace.size());
        continue;
      }
      // A write with fields stores just those pieces, at offsets counted from the write's start,
      // and the guarded bytes between them keep their values.
      for (const ModResolution::Write::Field &f : w.fields)
        std::memcpy(buffer + at + f.offset, f.replace.data(), f.replace.size());
    }
  }
  // Overlays have no guard and run after the writes, so they win where both cover a byte; between
  // overlays, the one later in the list wins.
  if (overlays) {
    for (uint64_t i : *overlays) {
      const ModResolution::Overlay &o = plan.overlays[i];
      // Clips the overlay to this sector. A user overlay of 2,000 bytes at offset 3,000 puts 1,096
      // bytes at byte 952 of LBA 1, then its remaining 904 at the start of LBA 2.
      const uint64_t lo = std::max(pos, o.offset);
      const uint64_t hi = std::min(o.offset + o.payload.size(), end);
      if (lo < hi) std::memcpy(buffer + (lo - pos), o.payload.data() + (lo - o.offset), size_t(hi - lo));
    }
  }
  return true;
}

bool same_file(const fs::path &a, const fs::path &b) {
  std::error_code ec;
  // An error, such as a path that does not exist, counts as not the same file.
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

std::string upper(std::string text) {
  for (char &c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Empty components are dropped, so leading, trailing and doubled separators make no difference,
// and "/" gives an empty list, which means the root.
std::vector<std::string> components(const std::string &path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Searches one directory for a name; false when a sector cannot be read,
// a record is malformed, or no record matches.
bool find_in_directory(PS1::ISOReader &reader, const std::string &name, uint32_t &lba, uint32_t &size,
                       bool &is_directory) {
  // Counted in 32 bits: a length within 2 KiB of 4 GiB wraps to no sectors,
  // and the lookup fails instead of walking two million of them.
  const uint32_t sectors = (size + kUserBytes - 1) / kUserBytes;
  if (sectors == 0) return false;
  const uint32_t first = lba;
  uint8_t sector[kUserBytes];
  for (uint32_t n = 0; n < sectors; ++n) {
    if (!read_effective_user_sector(reader, first + n, sector)) return false;
    uint32_t at = 0;
    while (at < kUserBytes) {
      const uint8_t *record = sector + at;
      const uint32_t length = record[0];
      // A zero length byte ends this sector's records, because a record never crosses a sector
      // edge; the search goes on in the next sector.
      if (length == 0) break;
      // A record has 33 fixed bytes and a name of at least one. Refusing less keeps the field
      // reads below inside the sector and makes sure that the loop moves forward.
      if (length < 34 || at + length > kUserBytes) return false;
      const uint32_t name_length = record[32];
      if (length < 33 + name_length) return false;
      std::string entry(reinterpret_cast<const char *>(record + 33), name_length);
      if (name_length == 1 && (record[33] == 0 || record[33] == 1)) entry.clear();  // self and parent
      // The suffix is cut from the disc's name alone: "A.BIN;1" on the disc matches a request for
      // "A.BIN", but not one for "A.BIN;1".
      const size_t version = entry.find(';');
      if (version != std::string::npos) entry.resize(version);
      if (!entry.empty() && upper(entry) == name) {
        // The outputs change on a match and not before, so lba and size describe the searched
        // directory until then.
        lba = le32(record + 2);
        size = le32(record + 10);
        is_directory = (record[25] & 0x02) != 0;
        return true;
      }
      at += length;
    }
  }
  return false;
}

void heartbeat() {
  if (g_runtime_module.progress_hook) g_runtime_module.progress_hook();
}

// Opens the mounted effective disc and finds a file on it (not a directory)
// of 1 to 737,280,000 bytes.
bool open_disc_file(const char *path, PS1::ISOReader &reader, uint32_t &lba, uint32_t &size) {
  if (!path || !*path) return false;
  const fs::path image = mounted_disc_path(runtime_state());
  if (image.empty() || !reader.Open(image.string())) return false;
  bool directory = false;
  if (!find_effective_file(reader, path, lba, size, directory) || directory) return false;
  // lba and size may already be filled when this returns false, so the callers pass locals and
  // hand them on after success.
  return size >= 1 && size <= kMaxFileBytes;
}

}  // namespace

void patch_committed_disc_sector(uint32_t lba, int raw, uint8_t *buffer, uint32_t length) {
  RuntimeMods &s = runtime_state();
  if (!s.initialized || s.disc_plan_rejected || !buffer || length == 0) return;
  if (!raw) {
    patch_stream(s, lba, false, buffer, length);
    return;
  }
  // A Mode 2 Form 1 sector also carries the user stream at bytes 24..2071.
  const bool form1 = length >= kForm1UserEnd && buffer[15] == 2 && (buffer[18] & kSubmodeForm2) == 0;
  // The raw pass comes first, so user-stream guards compare against bytes it has already patched.
  // form1 was settled before it, so a raw patch to the mode or submode byte does not change which
  // passes run.
  if (!patch_stream(s, lba, true, buffer, length)) return;
  if (form1) patch_stream(s, lba, false, buffer + kForm1UserOffset, kUserBytes);
}

bool read_effective_user_sector(PS1::ISOReader &reader, uint32_t lba, uint8_t out[kUserBytes]) {
  uint8_t raw[kRawBytes];
  // The raw sector is preferred because patches on both streams can then apply; the fallback below
  // has just the user bytes, so raw-stream patches do not show there.
  if (reader.ReadRawSector(lba, raw)) {
    const bool mode1 = raw[15] == 1;
    const bool form1 = raw[15] == 2 && (raw[18] & kSubmodeForm2) == 0;
    if (!mode1 && !form1) return false;  // audio and Form 2 carry no 2,048-byte user data
    patch_committed_disc_sector(lba, 1, raw, kRawBytes);
    if (raw[15] != 1) {
      std::memcpy(out, raw + kForm1UserOffset, kUserBytes);  // the raw pass ran the user pass
    } else {
      std::memcpy(out, raw + kMode1UserOffset, kUserBytes);
      patch_committed_disc_sector(lba, 0, out, kUserBytes);
    }
  } else {
    if (!reader.ReadSector(lba, out)) return false;
    patch_committed_disc_sector(lba, 0, out, kUserBytes);
  }
  // The latch is tested after patching, so a guard that fails on this very sector also fails the
  // read.
  return !runtime_state().disc_plan_rejected;
}

bool find_effective_file(PS1::ISOReader &reader, const std::string &path, uint32_t &lba, uint32_t &size,
                         bool &is_directory) {
  uint8_t pvd[kUserBytes];
  if (!read_effective_user_sector(reader, kVolumeDescriptorLba, pvd)) return false;
  if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0) return false;
  // The volume descriptor holds the root directory's record at byte 156, with the same field
  // layout that find_in_directory reads.
  const uint8_t *root = pvd + 156;
  lba = le32(root + 2);
  size = le32(root + 10);
  is_directory = true;
  // Each step replaces lba, size and is_directory with those of the entry found, so a plain file
  // in the middle of a path stops the walk at the next component.
  for (const std::string &component : components(path)) {
    if (!is_directory) return false;
    if (!find_in_directory(reader, upper(component), lba, size, is_directory)) return false;
  }
  return true;
}

fs::path mounted_disc_path(const RuntimeMods &s) {
  if (ModMountedDiscPathFn fn = g_runtime_module.mounted_disc_path) {
    const char *mounted = fn();
    // When the hook is set, its answer is final: an empty one means no disc, with no fall back to
    // the recorded paths.
    if (!mounted || !*mounted) return {};
    const fs::path path(mounted);
    // The tray may name the stock image although a derived disc was made from it; reads must then
    // go to the derived one, whose contents the plan expects to be in use.
    if (!s.effective_disc_path.empty() && same_file(path, s.digest_disc_path)) return s.effective_disc_path;
    return path;
  }
  return s.effective_disc_path.empty() ? s.digest_disc_path : s.effective_disc_path;
}

bool mod_runtime_read_disc_file_sectors(const std::string &path, uint32_t max_size, std::vector<uint8_t> &out,
                                        uint32_t &lba, uint32_t &size, std::string *error) {
  out.clear();
  size = 0;
  lba = 0;
  // Every failure after this point empties out, so a caller never sees a partly read file; lba and
  // size stay 0 because they are set after the last sector.
  auto fail = [&](const std::string &reason) {
    if (error) *error = path + ": " + reason;
    out.clear();
    return false;
  };
  try {
    const fs::path image = mounted_disc_path(runtime_state());
    if (image.empty()) return fail("no disc mounted");
    PS1::ISOReader reader;
    if (!reader.Open(image.string())) return fail("cannot open disc");
    bool directory = false;
    uint32_t found_lba = 0, found_size = 0;
    if (!find_effective_file(reader, path, found_lba, found_size, directory) || directory)
      return fail("not found on the disc");
    if (found_size == 0 || found_size > kMaxFileBytes || (max_size != 0 && found_size > max_size))
      return fail("unsupported size " + std::to_string(found_size));
    // Rounded up to whole sectors: 5,000 bytes take 3 sectors, so out holds 6,144 bytes while size
    // still says 5,000.
    const uint32_t sectors = uint32_t((uint64_t(found_size) + kUserBytes - 1) / kUserBytes);
    out.resize(size_t(sectors) * kUserBytes);
    for (uint32_t n = 0; n < sectors; ++n)
      if (!read_effective_user_sector(reader, found_lba + n, out.data() + size_t(n) * kUserBytes))
        return fail("unreadable sector " + std::to_string(found_lba + n));
    lba = found_lba;
    size = found_size;
    return true;
  } catch (const std::exception &e) {
    return fail(e.what());
  }
}

}  // namespace QuorvalenV4

using namespace QuorvalenV4;

extern "C" {

void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t *buf, int length) {
  // Keeps patches from the CD-ROM until they are enabled, and refuses a negative length before it
  // is turned into an unsigned one.
  if (!runtime_state().disc_patches_enabled || length <= 0) return;
  patch_committed_disc_sector(lba, raw, buf, uint32_t(length));
}

int psx_mod_read_disc_file(const char *path, uint8_t *destination, uint32_t capacity, uint32_t *out_size) {
  if (!out_size) return 0;
  *out_size = 0;
  if (!path || !*path || (!destination && capacity != 0)) return 0;
  try {
    PS1::ISOReader reader;
    uint32_t lba = 0, size = 0;
    if (!open_disc_file(path, reader, lba, size)) return 0;
    // A null destination with zero capacity asks for the size alone, so a caller can allocate the
    // buffer and call again.
    if (!destination) {
      *out_size = size;
      return 1;
    }
    // A buffer that is too small gets nothing, and *out_size stays 0 instead of telling the size
    // needed.
    if (capacity < size) return 0;
    uint8_t sector[kUserBytes];
    for (uint64_t done = 0; done < size; done += kUserBytes) {
      // The stride is exactly 1,024 sectors, so done meets a multiple of it; the first call comes
      // before any data is read.
      if (done % kProgressStride == 0) heartbeat();
      if (!read_effective_user_sector(reader, lba + uint32_t(done / kUserBytes), sector)) return 0;
      // Sectors go through a local buffer so that the last copy can be short: for 5,000 bytes it
      // is 904, and nothing is written past size. A failure midway leaves earlier bytes in the
      // destination but *out_size at 0.
      std::memcpy(destination + done, sector, size_t(std::min<uint64_t>(kUserBytes, size - done)));
    }
    heartbeat();
    *out_size = size;
    return 1;
  } catch (...) {
    return 0;
  }
}

int psx_mod_disc_file_extent(const char *path, uint32_t *out_lba, uint32_t *out_size) {
  // Each output given is zeroed before the checks, so it reads 0 on every failure, even when the
  // other pointer is null.
  if (out_lba) *out_lba = 0;
  if (out_size) *out_size = 0;
  if (!path || !*path || !out_lba || !out_size) return 0;
  try {
    PS1::ISOReader reader;
    uint32_t lba = 0, size = 0;
    if (!open_disc_file(path, reader, lba, size)) return 0;
    *out_lba = lba;
    *out_size = size;
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
