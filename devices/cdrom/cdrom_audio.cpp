// devices/cdrom/cdrom_audio.cpp — disc audio for the SPU: XA-ADPCM sectors met by a
// data read, and CD-DA tracks streamed by Play, both as 44,100 Hz stereo
// through the CD volume matrix into the SPU's CD-audio ring.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "devices/cdrom/cdrom_audio.h"
#include "devices/cdrom/cdrom_internal.h"
#include "devices/spu/audio_trace.h"
#include "devices/spu/spu_cd_audio.h"
#include "disc/iso_interface.h"

namespace qv::cdrom {

namespace {

constexpr int kGroups = 18;            // sound groups of 128 bytes per sector
constexpr int kGroupBytes = 128;
constexpr int kSamplesPerUnit = 28;
constexpr int kCddaFrames = 588;       // 2,352 bytes of 16-bit stereo
constexpr int kCddaCatchUpSectors = 16;
constexpr int kSilenceRun = 64;        // all-zero frames that make a reported run
constexpr int kOutputRate = 44100;

// Decoded and resampled frames of one sector, interleaved left/right.
int16_t s_decoded[2 * xa::kMaxDecodedFrames];
int16_t s_resampled[2 * xa::kMaxOutputFrames];
int16_t s_cdda[2 * kCddaFrames];

int16_t clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

void report_silence(const int16_t *frames, int count, int32_t lba, uint32_t tag) {
  int run_start = -1;
  for (int i = 0; i <= count; ++i) {
    const bool zero = i < count && frames[2 * i] == 0 && frames[2 * i + 1] == 0;
    if (zero) {
      if (run_start < 0) run_start = i;
      continue;
    }
    if (run_start >= 0 && i - run_start >= kSilenceRun) {
      const uint32_t len = static_cast<uint32_t>(std::min(i - run_start, 16383));
      audio_trace_event(AUDIO_TRACE_XA_ZERO, lba,
                        static_cast<int>(len + (static_cast<uint32_t>(run_start) << 14) + tag));
    }
    run_start = -1;
  }
}

void push_frames(int16_t *frames, int count) {
  xa::apply_volume(frames, count, g_drive.cd_decode_vol);
  spu_cd_audio_push(frames, count);
}

}  // namespace

namespace xa {

int16_t decode_sample(int nibble, int range, int filter, int32_t hist[2]) {
  static constexpr int32_t kK0[4] = {0, 60, 115, 98};
  static constexpr int32_t kK1[4] = {0, 0, -52, -55};
  const int shift = range <= 12 ? 12 - range : 0;
  const int32_t n = static_cast<int32_t>(static_cast<int8_t>(static_cast<uint8_t>(nibble << 4)) >> 4);
  const int32_t v = n * (1 << shift) + ((hist[0] * kK0[filter & 3] + hist[1] * kK1[filter & 3] + 32) >> 6);
  const int16_t out = clamp16(v);
  hist[1] = hist[0];
  hist[0] = out;
  return out;
}

int decode_sector(const uint8_t *raw, bool stereo, int32_t hist_l[2], int32_t hist_r[2], int16_t *frames) {
  int n = 0;
  for (int g = 0; g < kGroups; ++g) {
    const uint8_t *grp = raw + 24 + g * kGroupBytes;
    auto nibble = [grp](int unit, int j) {
      const uint8_t b = grp[16 + 4 * j + unit / 2];
      return (unit & 1) ? b >> 4 : b & 15;
    };
    if (stereo) {
      for (int pair = 0; pair < 4; ++pair) {
        const int ul = 2 * pair, ur = ul + 1;
        const uint8_t pl = grp[4 + ul], pr = grp[4 + ur];
        for (int j = 0; j < kSamplesPerUnit; ++j, ++n) {
          frames[2 * n] = decode_sample(nibble(ul, j), pl & 15, (pl >> 4) & 3, hist_l);
          frames[2 * n + 1] = decode_sample(nibble(ur, j), pr & 15, (pr >> 4) & 3, hist_r);
        }
      }
    } else {
      for (int unit = 0; unit < 8; ++unit) {
        const uint8_t p = grp[4 + unit];
        for (int j = 0; j < kSamplesPerUnit; ++j, ++n)
          frames[2 * n] = frames[2 * n + 1] = decode_sample(nibble(unit, j), p & 15, (p >> 4) & 3, hist_l);
      }
    }
  }
  if (!stereo) {
    hist_r[0] = hist_l[0];
    hist_r[1] = hist_l[1];
  }
  return n;
}

int resample(const int16_t *in, int count, int rate, int16_t *out) {
  int j = 0, w = 0, k = 0;
  while (j < count && k < kMaxOutputFrames) {
    const int next = j + 1 < count ? j + 1 : j;
    for (int c = 0; c < 2; ++c) {
      const int64_t a = in[2 * j + c], b = in[2 * next + c];
      out[2 * k + c] = static_cast<int16_t>(a + (b - a) * w / kOutputRate);
    }
    ++k;
    w += rate;
    if (w >= kOutputRate) {
      ++j;
      w -= kOutputRate;
    }
  }
  return k;
}

void apply_volume(int16_t *frames, int count, const uint8_t vol[4]) {
  if (vol[0] == 128 && vol[1] == 0 && vol[2] == 0 && vol[3] == 128) return;
  const int32_t ll = vol[0], lr = vol[1], rl = vol[2], rr = vol[3];
  for (int i = 0; i < count; ++i) {
    const int32_t l = frames[2 * i], r = frames[2 * i + 1];
    frames[2 * i] = clamp16(((l * ll) >> 7) + ((r * rl) >> 7));
    frames[2 * i + 1] = clamp16(((r * rr) >> 7) + ((l * lr) >> 7));
  }
}

}  // namespace xa

int xa_decode_sector(const uint8_t *raw, int32_t lba, uint8_t mode_byte, uint8_t file, uint8_t channel,
                     uint8_t submode, uint8_t coding) {
  if (!(s_cdrom.mode_reg & kModeXaAdpcm) || s_cdrom.cd_muted || mode_byte != 2 ||
      (submode & kSubmodeRealTimeAudio) != kSubmodeRealTimeAudio)
    return 0;
  const uint32_t tag = uint32_t{file} << 16 | uint32_t{channel} << 8 | coding;
  if ((s_cdrom.mode_reg & kModeXaFilter) && (file != s_cdrom.filter_file || channel != s_cdrom.filter_channel)) {
    trace('a', 0, tag);
    return 0;
  }
  const int rate_code = (coding >> 2) & 3;
  if (rate_code > 1 || (coding & 0x30)) {
    trace('X', 0, tag);
    return 0;
  }
  const int rate = rate_code == 0 ? 37800 : 18900;
  const bool stereo = coding & 1;
  if (!(s_cdrom.xa_stream_active && file == s_cdrom.xa_stream_file && channel == s_cdrom.xa_stream_channel &&
        coding == s_cdrom.xa_stream_coding)) {
    s_cdrom.xa_hist_l[0] = s_cdrom.xa_hist_l[1] = s_cdrom.xa_hist_r[0] = s_cdrom.xa_hist_r[1] = 0;
    s_cdrom.xa_stream_active = 1;
    s_cdrom.xa_stream_file = file;
    s_cdrom.xa_stream_channel = channel;
    s_cdrom.xa_stream_coding = coding;
  }
  const int decoded = xa::decode_sector(raw, stereo, s_cdrom.xa_hist_l, s_cdrom.xa_hist_r, s_decoded);
  report_silence(s_decoded, decoded, lba, 0);
  const int count = xa::resample(s_decoded, decoded, rate, s_resampled);
  report_silence(s_resampled, count, lba, 1u << 28);
  push_frames(s_resampled, count);
  trace('A', 0, uint32_t{file} << 24 | uint32_t{channel} << 16 | uint32_t{coding} << 8 | ((count / 32) & 0xFF));
  return 1;
}

namespace {

void cdda_report(const int16_t *frames, int32_t track) {
  if (!(s_cdrom.mode_reg & kModeReport)) return;
  void *iso = g_drive.iso_handle;
  const int32_t a = std::max(0, s_cdrom.cdda_lba + 150);
  const int32_t f = (a % 4500) % 75;
  if (f % 10 != 0 || s_cdrom.irq_flag != 0) return;
  const int32_t start = static_cast<int32_t>(iso_cdda_track_start_lba(iso, track));
  int32_t peak = 0;
  for (int i = 0; i < kCddaFrames; ++i) peak = std::max(peak, std::abs(int32_t{frames[2 * i]}));
  peak = std::min(peak, 0x7FFF);
  response_clear();
  response_push(s_cdrom.stat_reg);
  response_push(to_bcd(track));
  response_push(s_cdrom.cdda_lba >= start ? 1 : 0);
  if ((f / 10) % 2 == 0) {
    response_push(to_bcd(a / 4500));
    response_push(to_bcd(a / 75 % 60));
    response_push(to_bcd(a % 75));
  } else {
    // Sectors 10, 30, 50 and 70 of a second report the time within the
    // track, marked by bit 7 of the second.
    const int32_t r = std::abs(s_cdrom.cdda_lba - start);
    response_push(to_bcd(r / 4500));
    response_push(static_cast<uint8_t>(to_bcd(r / 75 % 60) + 0x80));
    response_push(to_bcd(r % 75));
  }
  response_push(static_cast<uint8_t>(peak & 0xFF));
  response_push(static_cast<uint8_t>(peak >> 8));
  flag_irq(1);
}

void cdda_track_end() {
  void *iso = g_drive.iso_handle;
  const int32_t count = iso_cdda_track_count(iso);
  const int64_t end = s_cdrom.cdda_track > 0 && s_cdrom.cdda_track < count
                          ? int64_t{iso_cdda_track_pregap_lba(iso, s_cdrom.cdda_track + 1)}
                          : int64_t{iso_cdda_sector_count(iso)};
  if (s_cdrom.cdda_lba < end) return;
  const int32_t next = s_cdrom.cdda_track + 1;
  if ((s_cdrom.mode_reg & kModeAutoPause) || next > count || !iso_cdda_track_is_audio(iso, next)) {
    s_cdrom.cdda_playing = 0;
    s_cdrom.cdda_track = 0;
    s_cdrom.cdda_delay = 0;
    s_cdrom.stat_reg &= 0x7F;
    if (s_cdrom.irq_flag == 0) {
      response_set1(s_cdrom.stat_reg);
      flag_irq(4);
    } else {
      s_cdrom.cdda_data_end_pending = 1;
    }
    return;
  }
  s_cdrom.cdda_track = next;
}

}  // namespace

void cdda_step(int32_t elapsed) {
  if (s_cdrom.cdda_playing) {
    s_cdrom.cdda_delay -= elapsed;
    for (int n = 0; s_cdrom.cdda_playing && s_cdrom.cdda_delay <= 0 && n < kCddaCatchUpSectors; ++n) {
      uint8_t *bytes = reinterpret_cast<uint8_t *>(s_cdda);
      if (!iso_read_cdda_sector(g_drive.iso_handle, static_cast<uint32_t>(s_cdrom.cdda_lba), bytes, 2 * 2 * kCddaFrames))
        std::memset(s_cdda, 0, sizeof s_cdda);
      // The image holds little-endian samples, as this host does.
      const int32_t track = s_cdrom.cdda_track;
      cdda_report(s_cdda, track);
      if (s_cdrom.cd_muted) std::memset(s_cdda, 0, sizeof s_cdda);
      push_frames(s_cdda, kCddaFrames);
      ++s_cdrom.cdda_sectors_played;
      trace('d', 0, static_cast<uint32_t>(s_cdrom.cdda_lba), static_cast<uint8_t>(track));
      s_cdrom.cdda_delay += kSectorCyclesSingle;
      ++s_cdrom.cdda_lba;
      cdda_track_end();
    }
    if (s_cdrom.cdda_playing && s_cdrom.cdda_delay <= 0) s_cdrom.cdda_delay = kSectorCyclesSingle;
  }
  if (s_cdrom.cdda_data_end_pending && s_cdrom.irq_flag == 0) {
    s_cdrom.cdda_data_end_pending = 0;
    response_set1(s_cdrom.stat_reg);
    flag_irq(4);
  }
}

}  // namespace qv::cdrom
