/*
 * Turns a DiscImageSpec into track files plus a cue sheet, with failures passed around inside as
 * exceptions and turned into a false return and a sentence at the public entry point. The ISO
 * volume is built first, since its sector count decides the LBA at which the first audio track
 * begins. Each audio file is then read, padded to whole sectors and given its place, and the cue
 * text is made from the finished layout. All of this stays in memory, so bad input is refused
 * before any file or folder is created.
 */
#include "tools/discimage/disc_image_writer.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "disc/cue_sheet.h"
#include "platform/runtime_paths.h"
#include "tools/discimage/iso_volume.h"
#include "tools/discimage/mode2_sector.h"

namespace fs = std::filesystem;

namespace qv::discimage {
namespace {

constexpr uint32_t kAudioPregapSectors = 150;  // two seconds before every audio track
constexpr uint32_t kStereoFrameBytes = 4;      // 16-bit left and right
// A count, not an LBA: the last usable LBA is 449849, whose disc time is frame 449849 + 150 =
// 449999, or 99:59:74, so 449850 sectors fit.
constexpr uint32_t kMaxDiscSectors = 99 * 4500 + 59 * 75 + 74 - 150 + 1;
constexpr size_t kMaxVolumeIdBytes = 32;
constexpr size_t kMaxAudioTracks = 98;  // track 1 is the data

[[noreturn]] void fail(const std::string &sentence) { throw std::runtime_error(sentence); }

std::string q(const fs::path &p) { return "\"" + p.string() + "\""; }

bool is_d_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The given volume identifier must already be one; the default is made one
// from the cue sheet's stem.
std::string volume_id_for(const DiscImageSpec &spec) {
  if (!spec.volume_id.empty()) {
    bool ok = spec.volume_id.size() <= kMaxVolumeIdBytes;
    for (char c : spec.volume_id) ok = ok && is_d_char(c);
    if (!ok) fail("The volume identifier \"" + spec.volume_id + "\" is not 1 to 32 of A-Z, 0-9 and _.");
    return spec.volume_id;
  }
  std::string id;
  // Works byte by byte, so "my-disc.v2" becomes MY_DISC_V2 and a multi-byte UTF-8 character
  // becomes one underscore per byte. The result is cut at 32 and always passes the check applied
  // to a given identifier.
  for (char c : spec.cue.stem().string()) {
    if (id.size() == kMaxVolumeIdBytes) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    id += is_d_char(c) ? c : '_';
  }
  return id;
}

// Takes a count of sectors at 75 a second: 150 gives 00:02:00.
std::string cue_time(uint32_t frames) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", frames / 4500, (frames / 75) % 60, frames % 75);
  return text;
}

std::vector<uint8_t> read_pcm(const fs::path &path) {
  std::error_code ec;
  const uint64_t size = fs::file_size(path, ec);
  if (ec || fs::is_directory(path, ec)) fail("The audio file " + q(path) + " could not be read.");
  if (size == 0) fail("The audio file " + q(path) + " holds no audio.");
  if (size % kStereoFrameBytes != 0)
    fail("The audio file " + q(path) + " is not made of whole 16-bit stereo frames (4 bytes each).");
  // Bounds the size before the buffer is allocated, and keeps the sector count taken from it
  // within 32 bits.
  if (size / kRawSectorBytes > kMaxDiscSectors) fail("The audio file " + q(path) + " is longer than a CD.");
  std::vector<uint8_t> pcm(static_cast<size_t>(size));
  std::ifstream in(path, std::ios::binary);
  if (!in || !in.read(reinterpret_cast<char *>(pcm.data()), static_cast<std::streamsize>(pcm.size())))
    fail("The audio file " + q(path) + " could not be read.");
  return pcm;
}

void write_file(const fs::path &path, const void *data, size_t size) {
  std::string why;
  if (!psx::atomic_write_file(path, data, size, &why))
    fail("The file " + q(path) + " could not be written (" + why + ").");
}

DiscImageLayout write_image(const DiscImageSpec &spec) {
  if (!QuorvalenV4::path_has_extension_ci(spec.cue, ".cue"))
    fail("The output " + q(spec.cue) + " is not a cue sheet (.cue).");
  if (spec.audio_tracks.size() > kMaxAudioTracks) fail("A CD holds at most 99 tracks.");
  const std::vector<fs::path> files = disc_image_track_files(spec.cue, spec.audio_tracks.size());
  // The names go between double quotes in the cue sheet, where a quote inside the name would end
  // it early.
  for (const fs::path &f : files)
    if (f.filename().string().find('"') != std::string::npos)
      fail("The track file name " + q(f.filename()) + " cannot be written in a cue sheet.");

  IsoVolume volume = build_iso_volume(spec.folder, volume_id_for(spec), spec.xa_extensions);
  DiscImageLayout layout;
  layout.data_sectors = volume.sectors;
  layout.files = std::move(volume.files);

  // Read and check every audio file before anything is written.
  std::vector<std::vector<uint8_t>> audio;
  // Kept in 64 bits and checked after each track; it is within the disc limit whenever a new track
  // starts, so the 32-bit casts below lose nothing.
  uint64_t lba = volume.sectors;
  layout.tracks.push_back({files[0], false, 0, 0, volume.sectors});
  for (size_t i = 0; i < spec.audio_tracks.size(); ++i) {
    std::vector<uint8_t> pcm = read_pcm(spec.audio_tracks[i]);
    // Rounds up: 5000 bytes need 3 sectors, and the unused tail of the third stays zero, which is
    // silence.
    const uint32_t sectors = static_cast<uint32_t>((pcm.size() + kRawSectorBytes - 1) / kRawSectorBytes);
    const bool stored_pregap = spec.pregap == PregapStyle::kIndex00;
    std::vector<uint8_t> track(size_t(sectors + (stored_pregap ? kAudioPregapSectors : 0)) * kRawSectorBytes, 0);
    std::copy(pcm.begin(), pcm.end(),
              track.begin() + (stored_pregap ? size_t(kAudioPregapSectors) * kRawSectorBytes : 0));
    DiscImageTrack t;
    t.file = files[i + 1];
    t.audio = true;
    // With a data track of 1000 sectors and a song of 3, the pregap begins at 1000, the audio at
    // 1150 and the next track at 1153. The pregap counts on the disc in both styles; only
    // stored_sectors differs, 153 with kIndex00 and 3 with kPregap.
    t.pregap_lba = static_cast<uint32_t>(lba);
    t.start_lba = static_cast<uint32_t>(lba + kAudioPregapSectors);
    t.stored_sectors = static_cast<uint32_t>(track.size() / kRawSectorBytes);
    lba += kAudioPregapSectors + sectors;
    if (lba > kMaxDiscSectors) fail("The data and audio tracks need more sectors than a CD holds.");
    layout.tracks.push_back(t);
    audio.push_back(std::move(track));
  }
  layout.total_sectors = static_cast<uint32_t>(lba);

  std::string cue;
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    char number[24];
    std::snprintf(number, sizeof number, "%02zu", i + 1);
    // Only the file name is written, as the track files lie beside the cue sheet. Index times
    // count from the start of each FILE, so they restart for every track.
    cue += "FILE \"" + layout.tracks[i].file.filename().string() + "\" BINARY\n";
    if (i == 0) {
      cue += "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    } else if (spec.pregap == PregapStyle::kIndex00) {
      cue += std::string("  TRACK ") + number + " AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 " +
             cue_time(kAudioPregapSectors) + "\n";
    } else {
      cue += std::string("  TRACK ") + number + " AUDIO\n    PREGAP " + cue_time(kAudioPregapSectors) +
             "\n    INDEX 01 00:00:00\n";
    }
  }

  std::error_code ec;
  if (!spec.cue.parent_path().empty()) fs::create_directories(spec.cue.parent_path(), ec);
  if (ec) fail("The folder of " + q(spec.cue) + " could not be created.");
  // The cue sheet goes last, so a failed track write stops the run before a sheet naming that
  // track is written.
  write_file(files[0], volume.raw.data(), volume.raw.size());
  for (size_t i = 0; i < audio.size(); ++i) write_file(files[i + 1], audio[i].data(), audio[i].size());
  write_file(spec.cue, cue.data(), cue.size());
  return layout;
}

}  // namespace

// Element 0 is the data track and element i + 1 belongs to audio track i, an order write_image
// relies on when it pairs names with contents.
std::vector<fs::path> disc_image_track_files(const fs::path &cue, size_t audio_tracks) {
  const fs::path dir = cue.parent_path();
  const std::string stem = cue.stem().string();
  if (audio_tracks == 0) return {dir / (stem + ".bin")};
  std::vector<fs::path> out;
  for (size_t i = 1; i <= audio_tracks + 1; ++i) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " (Track %02zu).bin", i);
    out.push_back(dir / (stem + suffix));
  }
  return out;
}

bool write_disc_image(const DiscImageSpec &spec, DiscImageLayout *layout, std::string *error) {
  // bad_alloc is caught ahead of std::exception, its base class, or its own message would never be
  // reached. The caller's layout is touched only after everything is written.
  try {
    DiscImageLayout l = write_image(spec);
    if (layout) *layout = std::move(l);
    return true;
  } catch (const std::bad_alloc &) {
    if (error) *error = "The disc image " + q(spec.cue) + " does not fit in memory.";
  } catch (const std::exception &e) {
    if (error) *error = e.what();
  }
  return false;
}

}  // namespace qv::discimage
