// devices/cdrom/cdrom_audio.h — the XA-ADPCM decoder's pieces, shared by the
// controller's audio path and its tests. Not for use outside devices/cdrom*
// and their tests.
#ifndef QV_DEVICES_CDROM_AUDIO_H
#define QV_DEVICES_CDROM_AUDIO_H

#include <cstdint>

namespace qv::cdrom::xa {

constexpr int kMaxDecodedFrames = 4032;  // a mono sector: 18 groups x 8 units x 28 samples
constexpr int kMaxOutputFrames = 9408;   // a mono 18,900 Hz sector at 44,100 Hz

// One 4-bit sample of a sound unit through the unit's range and filter;
// hist is {newest, the one before} and moves on.
int16_t decode_sample(int nibble, int range, int filter, int32_t hist[2]);
// The 18 sound groups of a raw 2,352-byte sector (from byte 24) into
// interleaved frames: 2,016 stereo frames, or 4,032 mono samples doubled to
// both sides. Mono leaves hist_r a copy of hist_l. Returns the frame count.
int decode_sector(const uint8_t *raw, bool stereo, int32_t hist_l[2], int32_t hist_r[2], int16_t *frames);
// Linear interpolation of count frames at rate Hz to 44,100 Hz, at most
// kMaxOutputFrames; returns the frames written.
int resample(const int16_t *in, int count, int rate, int16_t *out);
// The CD volume matrix {LL, LR, RL, RR}, 128 = unity; {128, 0, 0, 128} is
// skipped.
void apply_volume(int16_t *frames, int count, const uint8_t vol[4]);

}  // namespace qv::cdrom::xa

#endif
