// mods/runtime/disc_extents.cpp — content plugins add to the disc from their
// activation callbacks: data sectors appended after the disc's last sector
// (extents) and a replacement list of CD audio tracks, taken from a plugin
// resource or from the disc's own audio tracks. The disc reader consults
// the queries at the end on every read once disc patches are enabled.
//
// The lists change only while activation runs, before the emulated CD-ROM
// reads them, so nothing here is locked.
#include <cstring>

#include "disc/cd_sector.h"
#include "disc/iso_reader.h"
#include "mods/mod_disc_content.h"
#include "mods/runtime/psx_mod_api.h"
#include "mods/runtime/runtime_state.h"

namespace QuorvalenV4 {
namespace {

// Keeps two lists in the shared runtime record, data extents and audio tracks, which the append
// calls extend while activation_open is set and the queries answer from once disc_patches_enabled
// is set. A new entry starts where the last one ended, so each list stays sorted without gaps and
// its back entry gives the end. Entries point into the plugin's resource bytes instead of copying
// them, so those bytes must outlive the lists.
constexpr uint32_t kExtentSectorBytes = 2336;  // subheader 8 + 2,328
constexpr uint32_t kAudioSectorBytes = 2352;
// Added audio tracks are numbered from 2, after the data track, so 98 of them reach 99, the
// highest track number a CD allows.
constexpr uint32_t kMaxTracks = 98;
// Absolute frames (LBA + 150) stop at 99:59:74: the last appended data
// sector must lie below 450,000, an audio lead-out at most at 449,999.
constexpr uint64_t kExtentFrameLimit = 450000;
constexpr uint64_t kLeadoutFrameLimit = 449999;

// The image appends are measured against: the derived disc, else the stock one.
bool open_base_image(const RuntimeMods &s, PS1::ISOReader &reader) {
  const std::filesystem::path &image = s.effective_disc_path.empty() ? s.digest_disc_path : s.effective_disc_path;
  return !image.empty() && reader.Open(image.string());
}

int append_audio_track(uint32_t length, uint32_t source_lba, const uint8_t *data, uint32_t *start) {
  *start = 0;
  RuntimeMods &s = runtime_state();
  if (!s.activation_open || length == 0 || s.cdda_tracks.size() >= kMaxTracks) return 0;
  // The first track starts right after a pregap of 150 sectors and later ones follow directly: if
  // the first is 1,000 sectors long, the second starts at 1,150.
  const uint32_t first = s.cdda_tracks.empty() ? PS1::kPregapSectors
                                                : s.cdda_tracks.back().first_lba + s.cdda_tracks.back().length;
  // The lead-out falls at first + length, and the pregap turns it into an absolute frame. The sum
  // is made in 64 bits so that a huge length cannot wrap past the limit.
  if (uint64_t(first) + length + PS1::kPregapSectors > kLeadoutFrameLimit) return 0;
  s.cdda_tracks.push_back({first, length, source_lba, data});
  *start = first;
  return 1;
}

int append_disc_audio_track(uint32_t track, uint32_t *start, uint32_t *length) {
  *start = 0;
  *length = 0;
  const RuntimeMods &s = runtime_state();
  if (!s.activation_open) return 0;
  PS1::ISOReader reader;
  if (!open_base_image(s, reader)) return 0;
  const int count = reader.TrackCount();
  if (track == 0 || track > uint32_t(count) || !reader.TrackIsAudio(int(track))) return 0;
  const uint32_t first = reader.TrackStartLBA(int(track));
  // The track ends where the next track's pregap begins, so that pregap is left out; the last
  // track runs to the end of the image. A start of 1,000 with the next pregap at 5,000 gives 4,000
  // sectors.
  const uint32_t end =
      track < uint32_t(count) ? reader.TrackPregapLBA(int(track) + 1) : reader.GetSectorCount();
  if (first >= end) return 0;
  // Null data marks a track whose samples stay on the disc, to be read from first onwards.
  if (!append_audio_track(end - first, first, nullptr, start)) return 0;
  *length = end - first;
  return 1;
}

bool append_one_track(const PSXModCddaTrack &t, uint32_t *start, uint32_t *length) {
  // An entry names one source: without a resource the offset and count must be zero, since the
  // disc track sets its own length; with one, disc_track must be zero and the count must not be.
  if (!t.resource_id) {
    if (t.offset != 0 || t.sector_count != 0) return false;
    return append_disc_audio_track(t.disc_track, start, length) == 1;
  }
  if (t.disc_track != 0 || t.sector_count == 0) return false;
  const uint8_t *bytes = nullptr;
  uint64_t size = 0;
  if (!psx_mod_current_resource_bytes(t.resource_id, &bytes, &size)) return false;
  // The offset is compared first so that the subtraction cannot wrap. A resource of 4,704 bytes
  // with offset 2,352 has room for one sector.
  if (t.offset > size || size - t.offset < uint64_t(t.sector_count) * kAudioSectorBytes) return false;
  if (!append_audio_track(t.sector_count, 0, bytes + t.offset, start)) return false;
  *length = t.sector_count;
  return true;
}

const ModDiscExtent *extent_at(const RuntimeMods &s, uint32_t lba) {
  for (const ModDiscExtent &e : s.disc_extents)
    if (lba >= e.first_lba && lba - e.first_lba < e.count) return &e;
  return nullptr;
}

bool extents_in_force(const RuntimeMods &s) {
  return s.disc_patches_enabled && !s.disc_extents.empty() && s.extent_start != 0;
}

bool tracks_in_force(const RuntimeMods &s) { return s.disc_patches_enabled && !s.cdda_tracks.empty(); }

}  // namespace
}  // namespace QuorvalenV4

using namespace QuorvalenV4;

extern "C" {

// Returns 1 with the first LBA of the new extent, or 0 with *out_lba zero and no extent added.
int psx_mod_append_disc_extent(const char *resource_id, uint64_t offset, uint32_t count, uint32_t *out_lba) {
  if (!out_lba) return 0;
  *out_lba = 0;
  RuntimeMods &s = runtime_state();
  if (!s.activation_open || count == 0 || !resource_id || !*resource_id) return 0;
  try {
    const uint8_t *bytes = nullptr;
    uint64_t size = 0;
    if (!psx_mod_current_resource_bytes(resource_id, &bytes, &size)) return 0;
    if (offset > size || size - offset < uint64_t(count) * kExtentSectorBytes) return 0;
    uint32_t start = 0;
    // The first extent fixes the start at the base image's sector count; later ones continue from
    // the previous extent and need no image.
    if (s.disc_extents.empty()) {
      PS1::ISOReader reader;
      if (!open_base_image(s, reader) || reader.TrackCount() > int(kMaxTracks)) return 0;
      start = reader.GetSectorCount();
      if (start == 0) return 0;
    } else {
      start = s.disc_extents.back().first_lba + s.disc_extents.back().count;
    }
    if (uint64_t(start) + count + PS1::kPregapSectors > kExtentFrameLimit) return 0;
    const uint8_t *sectors = bytes + offset;
    // The subheader is stored twice; a sector whose copies differ is not a
    // Mode 2 sector the drive could have read.
    for (uint32_t n = 0; n < count; ++n) {
      const uint8_t *sub = sectors + size_t(n) * kExtentSectorBytes;
      if (std::memcmp(sub, sub + 4, 4) != 0) return 0;
    }
    // Set before the entry is stored: if push_back throws, the list stays empty and the queries
    // ignore this value.
    if (s.disc_extents.empty()) s.extent_start = start;
    s.disc_extents.push_back({start, count, sectors});
    *out_lba = start;
    return 1;
  } catch (...) {
    return 0;
  }
}

int psx_mod_append_cdda_tracks(const PSXModCddaTrack *tracks, uint32_t count, uint32_t *starts, uint32_t *lengths) {
  // The count is checked before zero() runs, because it sets how many elements of the caller's
  // arrays are cleared.
  if (count < 1 || count > kMaxTracks || !starts || !lengths) return 0;
  auto zero = [&] {
    std::memset(starts, 0, sizeof(uint32_t) * count);
    std::memset(lengths, 0, sizeof(uint32_t) * count);
  };
  zero();
  RuntimeMods &s = runtime_state();
  if (!s.activation_open || !tracks || s.cdda_tracks.size() + count > kMaxTracks) return 0;
  const size_t before = s.cdda_tracks.size();
  bool ok = true;
  try {
    for (uint32_t i = 0; i < count && ok; ++i) ok = append_one_track(tracks[i], &starts[i], &lengths[i]);
  } catch (...) {
    // A throw counts as a failed entry, so tracks added earlier in this call are still removed
    // below.
    ok = false;
  }
  if (ok) return 1;
  s.cdda_tracks.resize(before);  // all or nothing
  zero();
  return 0;
}

uint32_t mod_runtime_disc_extent_start(void) {
  const RuntimeMods &s = runtime_state();
  return s.disc_patches_enabled && !s.disc_extents.empty() ? s.extent_start : 0;
}

uint32_t mod_runtime_disc_sector_count(uint32_t disc_sectors) {
  const RuntimeMods &s = runtime_state();
  if (!extents_in_force(s)) return disc_sectors;
  const ModDiscExtent &last = s.disc_extents.back();
  // A disc of 1,000 sectors with 20 appended reports 1,020; the result is never below the count
  // passed in.
  return std::max(disc_sectors, last.first_lba + last.count);
}

int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t *buf, int length) {
  const RuntimeMods &s = runtime_state();
  if (!buf || length < (raw ? int(kAudioSectorBytes) : int(PS1::kUserSectorBytes)) || !extents_in_force(s)) return 0;
  const ModDiscExtent *e = extent_at(s, lba);
  if (!e) return 0;
  const uint8_t *stored = e->sectors + size_t(lba - e->first_lba) * kExtentSectorBytes;
  if (!raw) {
    std::memcpy(buf, stored + 8, PS1::kUserSectorBytes);  // Form 1 user data after the subheader
    return 1;
  }
  // Stored sectors begin at the subheader, so a raw read rebuilds the 16 bytes before it: sync,
  // address and mode. LBA 1,000 is frame 1,150, or 00:15:25, written in BCD as 0x00, 0x15, 0x25.
  const uint32_t frame = lba + PS1::kPregapSectors;
  std::memcpy(buf, PS1::kSync, sizeof PS1::kSync);
  buf[12] = PS1::bcd(frame / (60 * 75));
  buf[13] = PS1::bcd(frame / 75 % 60);
  buf[14] = PS1::bcd(frame % 75);
  buf[15] = 2;
  std::memcpy(buf + 16, stored, kExtentSectorBytes);
  return 1;
}

int mod_runtime_cdda_track_count(void) {
  const RuntimeMods &s = runtime_state();
  // One more than the list holds, for the data track; 0 means that no replacement list is in
  // force.
  return tracks_in_force(s) ? int(s.cdda_tracks.size()) + 1 : 0;
}

uint32_t mod_runtime_cdda_track_start(int index) {
  const RuntimeMods &s = runtime_state();
  if (!tracks_in_force(s)) return 0;
  const int n = int(s.cdda_tracks.size());
  // Index 0 asks for the lead-out, the sector after the last track.
  if (index == 0) return s.cdda_tracks.back().first_lba + s.cdda_tracks.back().length;
  if (index >= 2 && index <= n + 1) return s.cdda_tracks[size_t(index - 2)].first_lba;
  return 0;  // track 1, the data track, starts at 0 too
}

// Returns 1 when buf was filled from a resource, 2 when the caller must read the disc sector put
// in *source_lba, and 0 when no added track covers lba. A track at 150 with source 20,000 maps LBA
// 160 to 20,010.
int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t *buf, int length, int *source_lba) {
  const RuntimeMods &s = runtime_state();
  if (length < int(kAudioSectorBytes) || !source_lba || !buf || !tracks_in_force(s)) return 0;
  for (const ModCddaTrack &t : s.cdda_tracks) {
    if (lba < t.first_lba || lba - t.first_lba >= t.length) continue;
    if (t.data) {
      std::memcpy(buf, t.data + size_t(lba - t.first_lba) * kAudioSectorBytes, kAudioSectorBytes);
      return 1;
    }
    *source_lba = int(lba - t.first_lba + t.source_lba);
    return 2;
  }
  return 0;
}

}  // extern "C"
