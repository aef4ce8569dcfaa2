// The CHD branch of the disc reader: the CD track list from the CHD's
// metadata, and sectors read through a one-hunk cache.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "disc/cd_sector.h"
#include "disc/chd_file.h"
#include "disc/chd_state.h"
#include "disc/iso_reader.h"
#include "runtime/include/qv_assert.h"

namespace fs = std::filesystem;

namespace PS1 {

namespace {

constexpr int kMaxTracks = 99;
constexpr size_t kMetaTextBytes = 255;
constexpr uint32_t kTrackAlignFrames = 4;  // every track's data starts on a 4-frame boundary

bool mode_from_name(std::string_view s, CHDTrackMode *mode) {
  static constexpr std::string_view kNames[] = {"MODE1", "MODE1_RAW", "MODE2", "MODE2_FORM1",
                                                "MODE2_FORM2", "MODE2_FORM_MIX", "MODE2_RAW", "AUDIO"};
  for (uint32_t i = 0; i < 8; ++i)
    if (s == kNames[i]) {
      *mode = static_cast<CHDTrackMode>(i);
      return true;
    }
  return false;
}

// Where the 2048 user bytes of a frame start, by track mode. Cooked tracks
// store only their own bytes at the frame's start: a 2048-byte track has
// its data at 0, a 2336-byte one after the 8-byte subheader.
size_t user_data_offset(CHDTrackMode m) {
  switch (m) {
    case CHDTrackMode::kMode1Raw: return 16;
    case CHDTrackMode::kMode2Raw:
    case CHDTrackMode::kAudio: return 24;
    case CHDTrackMode::kMode2:
    case CHDTrackMode::kMode2FormMix: return 8;
    default: return 0;
  }
}

// The bytes a frame of the track holds, as in the track file it was made from.
uint32_t stored_sector_bytes(CHDTrackMode m) {
  switch (m) {
    case CHDTrackMode::kMode1:
    case CHDTrackMode::kMode2Form1: return kUserSectorBytes;
    case CHDTrackMode::kMode2Form2: return 2324;
    case CHDTrackMode::kMode2:
    case CHDTrackMode::kMode2FormMix: return 2336;
    default: return kRawSectorBytes;
  }
}

bool holds_raw_sectors(CHDTrackMode m) {
  return m == CHDTrackMode::kMode1Raw || m == CHDTrackMode::kMode2Raw || m == CHDTrackMode::kAudio;
}

// The fields of a track record, "KEY:value" words in a fixed order, like
// "TRACK:1 TYPE:MODE2_RAW SUBTYPE:NONE FRAMES:40 PREGAP:0 ...". Numbers are
// bounded so a damaged record cannot wrap them.
class RecordScan {
 public:
  explicit RecordScan(std::string_view s) : s_(s) {}
  bool number(std::string_view key, int64_t *out) {
    if (!key_(key)) return false;
    bool neg = false;
    if (p_ < s_.size() && (s_[p_] == '-' || s_[p_] == '+')) neg = s_[p_++] == '-';
    size_t digits = 0;
    int64_t v = 0;
    while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
      if (++digits > 9) return false;
      v = v * 10 + (s_[p_++] - '0');
    }
    *out = neg ? -v : v;
    return digits > 0;
  }
  bool word(std::string_view key, std::string *out) {
    if (!key_(key)) return false;
    size_t b = p_;
    while (p_ < s_.size() && s_[p_] != ' ' && s_[p_] != '\t' && s_[p_] != '\n' && p_ - b < 63) ++p_;
    out->assign(s_.substr(b, p_ - b));
    return p_ > b;
  }

 private:
  bool key_(std::string_view key) {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n')) ++p_;
    if (s_.substr(p_, key.size()) != key) return false;
    p_ += key.size();
    return true;
  }
  std::string_view s_;
  size_t p_ = 0;
};

struct TrackRecord {
  int64_t number = 0, frames = 0, pregap = 0;
  std::string type, pregap_type;
};

bool parse_cht2(const std::string &text, TrackRecord *r) {
  RecordScan s(text);
  std::string subtype, pregap_sub;
  int64_t postgap = 0;
  return s.number("TRACK:", &r->number) && s.word("TYPE:", &r->type) && s.word("SUBTYPE:", &subtype) &&
         s.number("FRAMES:", &r->frames) && s.number("PREGAP:", &r->pregap) &&
         s.word("PGTYPE:", &r->pregap_type) && s.word("PGSUB:", &pregap_sub) && s.number("POSTGAP:", &postgap);
}

bool parse_chtr(const std::string &text, TrackRecord *r) {
  RecordScan s(text);
  std::string subtype;
  return s.number("TRACK:", &r->number) && s.word("TYPE:", &r->type) && s.word("SUBTYPE:", &subtype) &&
         s.number("FRAMES:", &r->frames);
}

// One raw frame's sector; the span's mode goes to *mode, and whether the
// CHD stores it (an unstored pregap reads as zeros) to *stored.
bool read_chd_raw(CHDState &st, uint32_t lba, uint8_t *out, CHDTrackMode *mode, bool *stored = nullptr) {
  const CHDSpan *span = nullptr;
  for (const auto &s : st.spans)
    if (s.first_lba <= lba && lba - s.first_lba < s.count) {
      span = &s;
      break;
    }
  if (!span) return false;
  if (mode) *mode = span->mode;
  if (stored) *stored = span->stored;
  if (!span->stored) {
    std::memset(out, 0, kRawSectorBytes);
    return true;
  }
  const uint64_t frame = span->first_frame + (lba - span->first_lba);
  // Opening refused hunks that hold no whole CD frame.
  QV_ASSERT(st.frames_per_hunk >= 1 && st.hunk.size() == uint64_t(st.frames_per_hunk) * kChdCdFrameBytes);
  const uint64_t hunk = frame / st.frames_per_hunk;
  const uint64_t index = frame % st.frames_per_hunk;
  if (hunk > 0x7FFFFFFF) return false;
  if (st.hunk.size() < index * kChdCdFrameBytes + kRawSectorBytes) return false;
  if (int64_t(hunk) != st.cached_hunk) {
    if (!st.file.read_hunk(uint32_t(hunk), st.hunk.data(), nullptr)) {
      st.cached_hunk = -1;
      return false;
    }
    st.cached_hunk = int64_t(hunk);
  }
  const uint8_t *src = st.hunk.data() + index * kChdCdFrameBytes;
  if (span->mode == CHDTrackMode::kAudio) {
    // CHD keeps CD audio big-endian; callers get the little-endian samples
    // a BIN file holds.
    for (uint32_t i = 0; i < kRawSectorBytes; i += 2) {
      out[i] = src[i + 1];
      out[i + 1] = src[i];
    }
  } else {
    std::memcpy(out, src, kRawSectorBytes);
  }
  return true;
}

}  // namespace

bool ISOReader::OpenChd(const fs::path &path) {
  const std::string name = "\"" + path.filename().string() + "\"";
  auto state = std::make_unique<CHDState>();
  std::string why;
  if (!state->file.open(chd_file_source(path), &why)) return Refuse("The CHD image " + name + " " + why + ".");
  const ChdHeader &h = state->file.header();
  if (h.hunk_bytes == 0 || h.hunk_bytes % kChdCdFrameBytes != 0)
    return Refuse("The CHD image " + name + " is not a CD image (its hunks do not hold whole CD frames).");
  state->hunk_bytes = h.hunk_bytes;
  state->frames_per_hunk = h.hunk_bytes / kChdCdFrameBytes;
  state->hunk.assign(h.hunk_bytes, 0);

  uint64_t v = 0, w = 0;
  for (int i = 0; i < kMaxTracks; ++i) {
    TrackRecord r;
    std::string text;
    ChdFile::Meta found = state->file.metadata(kChdMetaCdTrack2, uint32_t(i), kMetaTextBytes, &text, &why);
    if (found == ChdFile::Meta::kFound) {
      if (!parse_cht2(text, &r))
        return Refuse("The CHD image " + name + " has a damaged record of track " + std::to_string(i + 1) + ".");
    } else if (found == ChdFile::Meta::kDamaged) {
      return Refuse("The CHD image " + name + " " + why + ".");
    } else {
      found = state->file.metadata(kChdMetaCdTrack, uint32_t(i), kMetaTextBytes, &text, &why);
      if (found == ChdFile::Meta::kMissing) break;
      if (found == ChdFile::Meta::kDamaged) return Refuse("The CHD image " + name + " " + why + ".");
      if (!parse_chtr(text, &r))
        return Refuse("The CHD image " + name + " has a damaged record of track " + std::to_string(i + 1) + ".");
      r.pregap = 0;
    }
    CHDTrackMode mode;
    if (r.number != i + 1 || r.frames < 1 || !mode_from_name(r.type, &mode))
      return Refuse("The CHD image " + name + " has a damaged record of track " + std::to_string(i + 1) + ".");
    const uint64_t f = uint64_t(r.frames);
    uint64_t start = v;
    const uint64_t pregap_lba = v;
    if (r.pregap <= 0) {
      state->spans.push_back({uint32_t(v), uint32_t(f), w, mode, true});
      v += f;
    } else if (!r.pregap_type.empty() && (r.pregap_type[0] == 'V' || r.pregap_type[0] == 'v')) {
      // The pregap is stored inside FRAMES.
      state->spans.push_back({uint32_t(v), uint32_t(f), w, mode, true});
      start = v + std::min<uint64_t>(uint64_t(r.pregap), f);
      v += f;
    } else {
      const uint64_t p = uint64_t(r.pregap);
      state->spans.push_back({uint32_t(v), uint32_t(p), 0, mode, false});
      state->spans.push_back({uint32_t(v + p), uint32_t(f), w, mode, true});
      start = v + p;
      v += p + f;
    }
    if (v > 0xFFFFFFFFull)
      return Refuse("The CHD image " + name + " lays out more sectors than any CD.");
    toc_.push_back({int32_t(r.number), mode == CHDTrackMode::kAudio, uint32_t(start), uint32_t(pregap_lba)});
    w += (f + kTrackAlignFrames - 1) / kTrackAlignFrames * kTrackAlignFrames;
  }
  if (toc_.empty()) return Refuse("The CHD image " + name + " holds no CD track.");
  state->total_frames = uint32_t(v);
  sector_count_ = state->total_frames;
  image_path_ = path.string();
  chd_ = std::move(state);
  open_ = true;
  if (!ParseVolumeDescriptor()) {
    volume_id_.clear();
    root_lba_ = root_size_ = 0;
  }
  return true;
}

bool ISOReader::ReadChdSector(uint32_t lba, uint8_t *out) {
  uint8_t raw[kRawSectorBytes];
  CHDTrackMode mode = CHDTrackMode::kMode1;
  if (!read_chd_raw(*chd_, lba, raw, &mode)) return false;
  std::memcpy(out, raw + user_data_offset(mode), kUserSectorBytes);
  return true;
}

bool ISOReader::ReadChdRawSector(uint32_t lba, uint8_t *out) {
  uint8_t raw[kRawSectorBytes];
  CHDTrackMode mode = CHDTrackMode::kMode1;
  bool stored = false;
  if (!read_chd_raw(*chd_, lba, raw, &mode, &stored)) return false;
  if (!stored || holds_raw_sectors(mode)) {
    std::memcpy(out, raw, kRawSectorBytes);
    return true;
  }
  // A cooked Mode 1 track kept only the user bytes, and the rest of a Mode 1
  // sector follows from them and the position: the sector is made as a raw
  // dump holds it, so the mod fingerprint and whole-sector reads see the
  // disc the CHD was made from. A cooked Mode 2 track dropped the
  // subheaders, which nothing can make again: it has no raw sectors.
  if (mode != CHDTrackMode::kMode1) return false;
  cd_mode1_sector(lba, raw, out);
  return true;
}

uint32_t ISOReader::ReadChdStoredSector(uint32_t lba, uint8_t *out) {
  if (!open_ || !chd_ || !out) return 0;
  CHDTrackMode mode = CHDTrackMode::kMode1;
  if (!read_chd_raw(*chd_, lba, out, &mode)) return 0;
  return stored_sector_bytes(mode);
}

}  // namespace PS1
