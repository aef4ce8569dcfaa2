/*
 * Mounts a cue sheet or a plain image and turns disc LBAs into positions in its files. Open makes
 * one segment per file, then LayOutSpans lays these end to end in spans_, with spans of no file
 * for the gaps, and records in toc_ where each track starts. Sector reads look up the span and
 * seek in that segment's stream, while the track and Q answers come from toc_. CHD images branch
 * off to their own open and read functions. A refusal closes the reader and leaves a sentence in
 * error_.
 */
#include "disc/iso_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>

#include "disc/cd_sector.h"
#include "disc/chd_state.h"
#include "disc/cue_sheet.h"
#include "disc/image_file.h"

namespace fs = std::filesystem;
using QuorvalenV4::CueSheet;

namespace PS1 {
namespace {

constexpr uint64_t kMaxLba = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kRawUserDataOffset = 24;  // Mode 2 Form 1: sync, header, subheader
constexpr uint32_t kVolumeDescriptorLba = 16;
// A CD's table of contents numbers its tracks 1 to 99 (two BCD digits; 0xA0
// and above are the lead-in's pointers), and the CD-ROM controller's state
// holds a track number only in that range.
constexpr int32_t kMaxTracks = 99;

std::string quoted_name(const fs::path &p) { return "\"" + p.filename().string() + "\""; }

// The one sector size the cue tracks of a file declare: 0 when none does,
// -1 when two disagree. Tracks that declare nothing are ignored.
int64_t declared_size_of(const CueSheet &sheet, size_t file) {
  int64_t size = 0;
  for (const auto &t : sheet.tracks) {
    if (t.file_index != file || t.sector_size == 0) continue;
    // Tracks of one file that declare 2352 and then 2048 give -1, since a file is read with a
    // single sector size.
    if (size != 0 && size != t.sector_size) return -1;
    size = t.sector_size;
  }
  return size;
}

uint32_t start_in_file(const QuorvalenV4::CueTrack &t) { return t.has_index00 ? t.index00 : t.index01; }

// Reads at most length bytes at offset; true only when all of them came.
// The stream's error state is cleared before and after, so a failed read
// leaves it usable.
bool read_exact(std::ifstream &in, uint64_t offset, uint8_t *out, size_t length) {
  in.clear();
  if (!in.seekg(static_cast<std::streamoff>(offset))) {
    in.clear();
    return false;
  }
  in.read(reinterpret_cast<char *>(out), static_cast<std::streamsize>(length));
  const bool ok = static_cast<size_t>(in.gcount()) == length;
  in.clear();
  return ok;
}

}  // namespace

// A declared size decides without a look at the data; with 0, the first bytes are compared with
// the sync pattern and the stream is left rewound. When the answer is false, *raw is not written.
bool stored_file_is_raw(std::istream &stream, uint64_t size, int64_t declared, bool *raw) {
  if (declared == 2336 || declared < 0) return false;
  if (declared != 0) {
    *raw = declared == 2352;
    return true;
  }
  uint8_t head[sizeof kSync] = {};
  stream.clear();
  stream.seekg(0);
  stream.read(reinterpret_cast<char *>(head), sizeof head);
  const size_t got = static_cast<size_t>(stream.gcount());
  stream.clear();
  stream.seekg(0);
  *raw = got == sizeof head ? std::memcmp(head, kSync, sizeof head) == 0 : size % kRawSectorBytes == 0;
  return true;
}

ISOReader::ISOReader() = default;
ISOReader::~ISOReader() { Close(); }

bool ISOReader::Refuse(std::string sentence) {
  // Close clears what a half-done open left behind but not error_, so a sentence stored there
  // outlives it.
  Close();
  error_ = std::move(sentence);
  return false;
}

void ISOReader::Close() {
  for (auto &s : segments_)
    if (s.stream) s.stream->close();
  segments_.clear();
  spans_.clear();
  toc_.clear();
  chd_.reset();
  volume_id_.clear();
  image_path_.clear();
  root_lba_ = root_size_ = 0;
  sector_count_ = 0;
  open_ = false;
}

bool ISOReader::Open(const std::string &path_text) {
  Close();
  error_.clear();
  try {
    const fs::path path(path_text);
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return Refuse("The disc image " + quoted_name(path) + " does not exist.");
    if (QuorvalenV4::path_has_extension_ci(path, ".chd")) return OpenChd(path);
    if (!OpenSegments(path)) return false;
  } catch (...) {
    return Refuse("The disc image \"" + path_text + "\" could not be read (out of memory).");
  }
  // An image without cue tracks gets one data track at LBA 0.
  if (toc_.empty()) toc_.push_back({1, false, 0, 0});
  image_path_ = segments_.front().path;
  // Set before the descriptor is parsed, because ReadSector refuses everything while open_ is
  // false.
  open_ = true;
  // A disc without a readable ISO 9660 volume, such as an audio CD, still mounts; the zero root
  // makes directory listings come back empty.
  if (!ParseVolumeDescriptor()) {
    volume_id_.clear();
    root_lba_ = root_size_ = 0;
  }
  return true;
}

namespace {

// Why a cue sheet cannot be mounted; empty when it can.
std::string cue_refusal(const CueSheet &sheet, const fs::path &path) {
  if (!sheet.ok) return "The cue sheet " + quoted_name(path) + " could not be read.";
  if (sheet.files.empty()) return "The cue sheet " + quoted_name(path) + " names no track file.";
  if (sheet.has_non_binary_file())
    return "The cue sheet " + quoted_name(path) +
           " names a track file that is not BINARY; WAVE and MP3 tracks cannot be mounted.";
  if (sheet.tracks.size() > size_t{kMaxTracks})
    return "The cue sheet " + quoted_name(path) + " lists more than the 99 tracks a CD can hold.";
  for (const auto &t : sheet.tracks)
    if (t.number < 1 || t.number > kMaxTracks)
      return "The cue sheet " + quoted_name(path) + " numbers a track " + std::to_string(t.number) +
             "; a CD's tracks are numbered 1 to 99.";
  return {};
}

// Opens image file i and sizes it; the refusal, or empty.
std::string open_segment(const fs::path &file, const fs::path &path, const CueSheet *sheet, size_t i,
                         BinSegment &seg) {
  seg.path = file.string();
  std::error_code ec;
  if (fs::is_directory(file, ec)) return "The image file " + quoted_name(file) + " is a folder, not a file.";
  const fs::file_status st = fs::status(file, ec);
  if (!ec && fs::exists(st) && !fs::is_regular_file(st))
    return "The image file " + quoted_name(file) + " is not a plain file (a pipe or a device), so it is not read.";
  seg.stream = std::make_unique<std::ifstream>();
  if (!open_image_file(file, *seg.stream)) return "The image file " + quoted_name(file) + " cannot be opened.";
  seg.stream->seekg(0, std::ios::end);
  const std::streamoff end = seg.stream->tellg();
  seg.stream->seekg(0);
  if (end < 1) return "The image file " + quoted_name(file) + " is empty.";
  const uint64_t size = uint64_t(end);
  const int64_t declared = sheet ? declared_size_of(*sheet, i) : 0;
  if (declared < 0)
    return "The cue sheet " + quoted_name(path) + " gives the track file " + quoted_name(file) +
           " two different sector sizes.";
  if (!stored_file_is_raw(*seg.stream, size, declared, &seg.raw))
    return "The track file " + quoted_name(file) + " has 2336-byte sectors (MODE2/2336), which cannot be mounted.";
  // A trailing partial sector is dropped: 23600 bytes of raw data count as 10 sectors, not 11.
  const uint64_t count = size / (seg.raw ? kRawSectorBytes : kUserSectorBytes);
  if (count > kMaxLba) return "The image file " + quoted_name(file) + " is too large for a CD image.";
  seg.sector_count = uint32_t(count);
  return {};
}

}  // namespace

bool ISOReader::OpenSegments(const fs::path &path) {
  // For a plain image this stays empty, so LayOutSpans meets no track and maps the whole file as
  // one span.
  CueSheet sheet;
  std::vector<fs::path> files;
  const bool cue = QuorvalenV4::path_has_extension_ci(path, ".cue");
  if (cue) {
    sheet = QuorvalenV4::parse_cue_sheet(path);
    std::string why = cue_refusal(sheet, path);
    if (!why.empty()) return Refuse(std::move(why));
    for (const auto &f : sheet.files) files.push_back(f.path);
  } else {
    files.push_back(path);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    BinSegment seg;
    std::string why = open_segment(files[i], path, cue ? &sheet : nullptr, i, seg);
    if (!why.empty()) return Refuse(std::move(why));
    segments_.push_back(std::move(seg));
  }
  return LayOutSpans(sheet, path);
}

// Within a file, v is its sector count, w the first sector not yet placed and m where the current
// track begins. Take 1000 sectors with track 1 at 0 and track 2 at INDEX 01 300, with an unstored
// pregap of 150: file sectors 0 to 299 go to LBA 0, the gap to LBA 300, track 2 starts at 450, and
// the remaining 700 sectors end the disc at 1150.
bool ISOReader::LayOutSpans(const CueSheet &sheet, const fs::path &path) {
  // Lay the files out one after another, inserting the gaps no file stores.
  uint64_t lba = 0;
  // lba is kept in 64 bits so that the checks below can see a layout pass the 32-bit range; the
  // narrowed values in a span are used only once those checks have passed. Segment -1 marks a gap.
  auto add_span = [&](uint64_t count, int32_t segment, uint64_t first_sector) {
    spans_.push_back({uint32_t(lba), uint32_t(count), segment, uint32_t(first_sector)});
    lba += count;
  };
  for (size_t i = 0; i < segments_.size(); ++i) {
    segments_[i].first_lba = uint32_t(std::min(lba, kMaxLba));
    const uint64_t v = segments_[i].sector_count;
    uint64_t w = 0;
    for (size_t j = 0; j < sheet.tracks.size(); ++j) {
      const auto &t = sheet.tracks[j];
      if (t.file_index != i) continue;
      // Clamped between w and v, so a start that goes backwards or past the file's end neither
      // places a sector twice nor reaches beyond the file.
      const uint64_t m = std::min<uint64_t>(v, std::max<uint64_t>(start_in_file(t), w));
      if (w < m) add_span(m - w, int32_t(i), w);
      const uint64_t pregap_lba = lba;
      if (t.pregap > 0) add_span(t.pregap, -1, 0);
      // INDEX 00 at 300 and INDEX 01 at 450 put the start 150 sectors past lba; without a stored
      // pregap the start is lba itself.
      const uint64_t start = t.index01 > m ? lba + (t.index01 - m) : lba;
      if (start > kMaxLba) return Refuse("The cue sheet " + quoted_name(path) + " places a track beyond any CD.");
      toc_.push_back({t.number, t.audio, uint32_t(start), uint32_t(pregap_lba)});
      if (t.postgap > 0) {
        // A postgap follows the track's own sectors, so these are laid now, up to the next track
        // in this file or the file's end. A track at 0 with a postgap of 150, before one at 300,
        // fills LBA 0 to 299 and its gap 300 to 449.
        uint64_t w2 = v;
        for (size_t k = j + 1; k < sheet.tracks.size(); ++k)
          if (sheet.tracks[k].file_index == i) {
            w2 = std::min<uint64_t>(v, std::max<uint64_t>(m, start_in_file(sheet.tracks[k])));
            break;
          }
        if (m < w2) add_span(w2 - m, int32_t(i), m);
        add_span(t.postgap, -1, 0);
        w = w2;
      } else {
        w = m;
      }
      if (lba > kMaxLba) return Refuse("The cue sheet " + quoted_name(path) + " lays out more sectors than any CD.");
    }
    // Each pass lays only what precedes its track, so the last track's sectors are still waiting
    // here; after a postgap w has already reached v and nothing is left.
    if (w < v) add_span(v - w, int32_t(i), w);
    if (lba > kMaxLba) return Refuse("The cue sheet " + quoted_name(path) + " lays out more sectors than any CD.");
  }
  sector_count_ = uint32_t(lba);
  return true;
}

std::optional<BinSpan> ISOReader::SpanForLBA(uint32_t lba) const {
  // The first comparison keeps the unsigned subtraction from wrapping, and testing the distance
  // against count avoids computing an end LBA that could overflow.
  for (const auto &s : spans_)
    if (s.first_lba <= lba && lba - s.first_lba < s.count) return s;
  return std::nullopt;
}

bool ISOReader::ReadSector(uint32_t lba, uint8_t *out) {
  if (!open_ || !out) return false;
  if (chd_) return ReadChdSector(lba, out);
  const auto span = SpanForLBA(lba);
  if (!span) return false;
  // A gap has no bytes in any file, so it reads as zeros and succeeds.
  if (span->segment < 0) {
    std::memset(out, 0, kUserSectorBytes);
    return true;
  }
  BinSegment &seg = segments_[size_t(span->segment)];
  // For a span at LBA 450 that begins at file sector 300, LBA 460 is sector 310, whose user data
  // starts at byte 729144 of a raw file.
  const uint64_t sector = uint64_t(lba - span->first_lba) + span->first_sector;
  // Raw sectors are read at the user data of a Mode 2 Form 1 sector; the
  // mode byte is not consulted.
  const uint64_t offset = seg.raw ? sector * kRawSectorBytes + kRawUserDataOffset : sector * kUserSectorBytes;
  return read_exact(*seg.stream, offset, out, kUserSectorBytes);
}

bool ISOReader::ReadRawSector(uint32_t lba, uint8_t *out) {
  if (!open_ || !out) return false;
  if (chd_) return ReadChdRawSector(lba, out);
  const auto span = SpanForLBA(lba);
  if (!span) return false;
  if (span->segment < 0) {
    std::memset(out, 0, kRawSectorBytes);
    return true;
  }
  BinSegment &seg = segments_[size_t(span->segment)];
  if (!seg.raw) return false;  // a cooked file holds no raw sectors
  const uint64_t sector = uint64_t(lba - span->first_lba) + span->first_sector;
  return read_exact(*seg.stream, sector * kRawSectorBytes, out, kRawSectorBytes);
}

bool ISOReader::ReadSubChannelQ(uint32_t lba, uint8_t *out, bool *valid) const {
  if (!out || !valid || !open_) return false;
  // The current track is the last one that has started: an LBA inside a
  // pregap still reports the track before it.
  int32_t n = 1;
  // The early break relies on toc_ being in rising order of start.
  for (const auto &t : toc_) {
    if (t.start_lba > lba) break;
    n = t.number;
  }
  const CDTrack *entry = nullptr;
  // n stays 1 when no track has started yet. If the list holds no track 1 either, entry stays null
  // and the record describes a data track counted from LBA 0.
  for (const auto &t : toc_)
    if (t.number == n) {
      entry = &t;
      break;
    }
  uint32_t relative = lba;
  if (entry) relative = lba < entry->start_lba ? 0 : lba - entry->start_lba;
  cd_subq_build(out, entry && entry->audio, uint32_t(n), relative, lba + kPregapSectors);
  *valid = true;
  return true;
}

uint32_t ISOReader::TrackStartLBA(int track) const {
  for (const auto &t : toc_)
    if (t.number == track) return t.start_lba;
  return 0;
}

uint32_t ISOReader::TrackPregapLBA(int track) const {
  for (const auto &t : toc_)
    if (t.number == track) return t.pregap_lba;
  return 0;
}

bool ISOReader::TrackIsAudio(int track) const {
  for (const auto &t : toc_)
    if (t.number == track) return t.audio;
  return false;
}

bool ISOReader::ParseVolumeDescriptor() {
  uint8_t pvd[kUserSectorBytes];
  if (!ReadSector(kVolumeDescriptorLba, pvd)) return false;
  if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0) return false;
  volume_id_.clear();
  // Inner spaces go as well as the padding: MY DISC becomes MYDISC.
  for (int i = 40; i < 72; ++i)
    if (pvd[i] != 0x00 && pvd[i] != 0x20) volume_id_ += static_cast<char>(pvd[i]);
  // The root directory record sits at offset 156: its extent at +2, its
  // length at +10.
  root_lba_ = Read733(pvd + 158);
  root_size_ = Read733(pvd + 166);
  return true;
}

// Judges an image without mounting it: no member is touched, and *raw is written only on success.
// For a cue sheet just the first file counts, with the sector size its tracks declare.
bool ISOReader::FirstFileIsRaw(const std::string &path_text, bool *raw) {
  if (!raw) return false;
  try {
    const fs::path path(path_text);
    fs::path file = path;
    int64_t declared = 0;
    if (QuorvalenV4::path_has_extension_ci(path, ".cue")) {
      const CueSheet sheet = QuorvalenV4::parse_cue_sheet(path);
      if (!sheet.ok || sheet.files.empty()) return false;
      file = sheet.files.front().path;
      declared = declared_size_of(sheet, 0);
    }
    std::ifstream in;
    if (!open_image_file(file, in)) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 1) return false;
    in.seekg(0);
    bool verdict = false;
    // A declared 2336, or two sizes that disagree (-1), fails here without a look at the data.
    if (!stored_file_is_raw(in, uint64_t(end), declared, &verdict)) return false;
    *raw = verdict;
    return true;
  } catch (...) {
    return false;
  }
}

uint32_t ISOReader::GetSectorCount() const {
  if (!open_) return 0;
  return sector_count_;
}

}  // namespace PS1
