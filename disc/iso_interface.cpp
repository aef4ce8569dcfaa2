/*
 * Serves an image's sectors and track list through C calls, letting the table in s_mod answer
 * first. Sector reads meet in read_common, which tries the mod's extent, then the reader, then
 * patches the buffer. The track functions add one track while an extent start is set; the cdda
 * functions drop the disc's list once the mod reports audio tracks and otherwise fall through to
 * the plain ones. s_mod is shared by every handle and consulted on each call, so installing
 * another table changes the answers for images already open.
 */
#include "disc/iso_interface.h"

#include <cstring>
#include <new>

#include "diag/telemetry/host_span_ring.h"
#include "disc/cd_sector.h"
#include "disc/iso_reader.h"

namespace {

IsoModDiscHooks s_mod;  // all null: no mod session

PS1::ISOReader *reader(void *handle) { return static_cast<PS1::ISOReader *>(handle); }

uint32_t extent_start() { return s_mod.disc_extent_start ? s_mod.disc_extent_start() : 0; }
uint32_t mod_sector_count(uint32_t disc) { return s_mod.disc_sector_count ? s_mod.disc_sector_count(disc) : disc; }
int mod_audio_tracks() { return s_mod.cdda_track_count ? s_mod.cdda_track_count() : 0; }
uint32_t mod_audio_start(int track) { return s_mod.cdda_track_start ? s_mod.cdda_track_start(track) : 0; }

int read_common(void *handle, uint32_t lba, uint8_t *buf, int length, int raw) {
  const int size = raw ? int(PS1::kRawSectorBytes) : int(PS1::kUserSectorBytes);
  if (!buf || length < size || !handle) return 0;
  const uint64_t t0 = host_span_begin();
  // Only an exact 1 counts as served; any other answer sends the same LBA to the reader.
  bool ok = s_mod.read_disc_extent && s_mod.read_disc_extent(lba, raw, buf, length) == 1;
  if (!ok) ok = raw ? reader(handle)->ReadRawSector(lba, buf) : reader(handle)->ReadSector(lba, buf);
  host_span_end(HOST_SPAN_DISC_READ, t0, int32_t(lba));
  if (!ok) return 0;
  // Patching comes last and covers extent sectors as well as the disc's own; a failed read has
  // already returned, so the hook is not called for it.
  if (s_mod.patch_disc_sector) s_mod.patch_disc_sector(lba, raw, buf, size);
  return 1;
}

}  // namespace

extern "C" {

void iso_set_mod_disc_hooks(const IsoModDiscHooks *hooks) {
  if (hooks)
    s_mod = *hooks;
  else
    s_mod = IsoModDiscHooks{};
}

void *iso_open(const char *path) {
  if (!path) return nullptr;
  auto *r = new (std::nothrow) PS1::ISOReader();
  if (!r) return nullptr;
  if (!r->Open(path)) {
    delete r;
    return nullptr;
  }
  return r;
}

void iso_close(void *handle) {
  if (!handle) return;
  reader(handle)->Close();
  delete reader(handle);
}

int iso_read_sector(void *handle, uint32_t lba, uint8_t *buf, int length) {
  return read_common(handle, lba, buf, length, 0);
}

int iso_read_raw_sector(void *handle, uint32_t lba, uint8_t *buf, int length) {
  return read_common(handle, lba, buf, length, 1);
}

int iso_read_subq(void *handle, uint32_t lba, uint8_t *buf, int length, int *valid) {
  if (!handle || !buf || !valid || length < 12) return 0;
  PS1::ISOReader *r = reader(handle);
  const uint32_t s = extent_start();
  // With 1000 disc sectors and an extent of 50 starting at 1000, LBA 1010 reports the track after
  // the last one, at relative position 10. The upper bound sends LBAs past the extent to the
  // reader instead.
  if (s != 0 && s <= lba && lba < mod_sector_count(r->GetSectorCount())) {
    // The appended extent is one more data track after the disc's own.
    PS1::cd_subq_build(buf, false, uint32_t(r->TrackCount() + 1), lba - s, lba + PS1::kPregapSectors);
    *valid = 1;
    return 1;
  }
  bool ok = false;
  if (!r->ReadSubChannelQ(lba, buf, &ok)) return 0;
  *valid = ok ? 1 : 0;
  return 1;
}

uint32_t iso_sector_count(void *handle) {
  if (!handle) return 0;
  return mod_sector_count(reader(handle)->GetSectorCount());
}

int iso_track_count(void *handle) {
  if (!handle) return 1;
  const int c = reader(handle)->TrackCount();
  return extent_start() != 0 ? c + 1 : c;
}

uint32_t iso_track_start_lba(void *handle, int track) {
  if (!handle) return 0;
  const uint32_t s = extent_start();
  if (s != 0 && track == reader(handle)->TrackCount() + 1) return s;
  return reader(handle)->TrackStartLBA(track);
}

uint32_t iso_track_pregap_lba(void *handle, int track) {
  if (!handle) return 0;
  const uint32_t s = extent_start();
  if (s != 0 && track == reader(handle)->TrackCount() + 1) return s;  // no pregap
  return reader(handle)->TrackPregapLBA(track);
}

int iso_track_is_audio(void *handle, int track) {
  if (!handle) return 0;
  // An extent needs no case of its own here: for a number the reader does not list the answer is
  // false, which means data.
  return reader(handle)->TrackIsAudio(track) ? 1 : 0;
}

int iso_cdda_track_count(void *handle) {
  const int n = mod_audio_tracks();
  if (n > 0) return n;
  return iso_track_count(handle);
}

uint32_t iso_cdda_track_start_lba(void *handle, int track) {
  if (mod_audio_tracks() > 0) return mod_audio_start(track);
  return iso_track_start_lba(handle, track);
}

uint32_t iso_cdda_track_pregap_lba(void *handle, int track) {
  if (mod_audio_tracks() > 0) return mod_audio_start(track);  // mod tracks have no separate pregap
  return iso_track_pregap_lba(handle, track);
}

int iso_cdda_track_is_audio(void *handle, int track) {
  const int n = mod_audio_tracks();
  // Track 1 stays data and n counts it, so a count of 3 means audio tracks 2 and 3.
  if (n > 0) return track >= 2 && track <= n ? 1 : 0;
  return iso_track_is_audio(handle, track);
}

uint32_t iso_cdda_sector_count(void *handle) {
  // Track 0 is the lead-out, so its start doubles as the sector count.
  if (mod_audio_tracks() > 0) return mod_audio_start(0);
  return iso_sector_count(handle);
}

int iso_read_cdda_sector(void *handle, uint32_t lba, uint8_t *buf, int length) {
  if (!buf || length < int(PS1::kRawSectorBytes) || !handle) return 0;
  if (mod_audio_tracks() > 0) {
    const uint64_t t0 = host_span_begin();
    int source = 0;
    int r = s_mod.read_cdda_sector ? s_mod.read_cdda_sector(lba, buf, length, &source) : 0;
    // The mod can point at a sector of the image instead of supplying bytes. That sector is read
    // at source, not at lba, and the outcome is folded back into 1 or 0 for the test below.
    if (r == 2) r = reader(handle)->ReadRawSector(uint32_t(source), buf) ? 1 : 0;
    host_span_end(HOST_SPAN_DISC_READ, t0, int32_t(lba));
    return r == 1 ? 1 : 0;
  }
  return read_common(handle, lba, buf, length, 1);
}

}  // extern "C"
