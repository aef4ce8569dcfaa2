// The CD codecs of CHD files.
//
// A CD hunk holds whole frames of 2352 sector bytes and 96 subcode bytes.
// The CD codecs store it as:
//   - a bitmap of one bit per frame (bit f % 8 of byte f / 8): set when the
//     frame's sync field and its P/Q parity were cleared before compression
//     because they could be rebuilt exactly from the rest of the sector;
//   - the length of the compressed sector part, 2 bytes big-endian (3 when a
//     hunk is 65,536 bytes or more);
//   - the sectors of all frames, back to back, compressed;
//   - their subcode, back to back, compressed.
// cdzl compresses both parts with raw deflate, cdlz the sectors with raw
// LZMA and the subcode with deflate, cdzs both with zstd, and cdfl the
// sectors as 16-bit big-endian stereo samples with FLAC (then the subcode
// follows the last FLAC frame, with deflate).
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>

#include "disc/cd_sector.h"
#include "disc/chd_internal.h"

namespace PS1 {
namespace {

class DeflateDecoder final : public ChdStreamDecoder {
 public:
  DeflateDecoder() { ready_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
  ~DeflateDecoder() override {
    if (ready_) inflateEnd(&z_);
  }
  bool decode(const uint8_t *src, size_t length, uint8_t *out, size_t out_length) override {
    if (!ready_ || inflateReset(&z_) != Z_OK) return false;
    z_.next_in = const_cast<Bytef *>(src);
    z_.avail_in = static_cast<uInt>(length);
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(out_length);
    const int r = inflate(&z_, Z_FINISH);
    return (r == Z_STREAM_END || r == Z_OK || r == Z_BUF_ERROR) && z_.avail_out == 0 && z_.total_out == out_length;
  }

 private:
  z_stream z_{};
  bool ready_ = false;
};

class LzmaDecoder final : public ChdStreamDecoder {
 public:
  explicit LzmaDecoder(uint32_t reduce_size) {
    // The compressor works at level 9 with the dictionary shrunk to the
    // smallest 2^n or 3 * 2^n (from 4 KiB) that holds one hunk's data, and
    // the default literal and position bits; the stream carries none of it.
    uint32_t dict = 1u << 26;
    for (uint32_t i = 11; i <= 30; ++i) {
      if (reduce_size <= (2u << i)) {
        dict = 2u << i;
        break;
      }
      if (reduce_size <= (3u << i)) {
        dict = 3u << i;
        break;
      }
    }
    lzma_lzma_preset(&options_, 9);
    options_.dict_size = dict;
    options_.lc = 3;
    options_.lp = 0;
    options_.pb = 2;
    filters_[0].id = LZMA_FILTER_LZMA1;
    filters_[0].options = &options_;
    filters_[1].id = LZMA_VLI_UNKNOWN;
    filters_[1].options = nullptr;
  }
  ~LzmaDecoder() override { lzma_end(&strm_); }
  bool decode(const uint8_t *src, size_t length, uint8_t *out, size_t out_length) override {
    if (lzma_raw_decoder(&strm_, filters_) != LZMA_OK) return false;
    strm_.next_in = src;
    strm_.avail_in = length;
    strm_.next_out = out;
    strm_.avail_out = out_length;
    // No end marker: the stream ends where the hunk's data does.
    for (;;) {
      const size_t in_before = strm_.avail_in, out_before = strm_.avail_out;
      const lzma_ret r = lzma_code(&strm_, LZMA_RUN);
      if (r == LZMA_STREAM_END || (r == LZMA_OK && strm_.avail_out == 0)) break;
      if (r != LZMA_OK || (strm_.avail_in == in_before && strm_.avail_out == out_before)) return false;
    }
    return strm_.avail_out == 0;
  }

 private:
  lzma_options_lzma options_{};
  lzma_filter filters_[2]{};
  lzma_stream strm_ = LZMA_STREAM_INIT;
};

class ZstdDecoder final : public ChdStreamDecoder {
 public:
  ZstdDecoder() : ctx_(ZSTD_createDCtx()) {}
  ~ZstdDecoder() override { ZSTD_freeDCtx(ctx_); }
  bool decode(const uint8_t *src, size_t length, uint8_t *out, size_t out_length) override {
    if (!ctx_ || ZSTD_isError(ZSTD_DCtx_reset(ctx_, ZSTD_reset_session_only))) return false;
    ZSTD_inBuffer in{src, length, 0};
    ZSTD_outBuffer o{out, out_length, 0};
    while (o.pos < o.size) {
      const size_t before_in = in.pos, before_out = o.pos;
      const size_t r = ZSTD_decompressStream(ctx_, &o, &in);
      if (ZSTD_isError(r)) return false;
      if (r == 0) break;  // frame complete
      if (in.pos == before_in && o.pos == before_out) return false;
    }
    return o.pos == o.size;
  }

 private:
  ZSTD_DCtx *ctx_;
};

// Sector part and subcode part of a hunk, then the frames put back together.
class CdCodec final : public ChdCodec {
 public:
  CdCodec(uint32_t hunk_bytes, std::unique_ptr<ChdStreamDecoder> sectors, std::unique_ptr<ChdStreamDecoder> subcode,
          std::unique_ptr<ChdFlacDecoder> flac)
      : hunk_bytes_(hunk_bytes),
        frames_(hunk_bytes / kChdCdFrameBytes),
        sectors_(std::move(sectors)),
        subcode_(std::move(subcode)),
        flac_(std::move(flac)),
        buffer_(size_t(frames_) * kChdCdFrameBytes) {}

  bool decompress(const uint8_t *src, size_t length, uint8_t *out, uint64_t *frames_rebuilt) override {
    const size_t ecc_bytes = (frames_ + 7) / 8;
    uint8_t *sector_part = buffer_.data();
    uint8_t *subcode_part = buffer_.data() + size_t(frames_) * kChdCdSectorBytes;
    const size_t sector_bytes = size_t(frames_) * kChdCdSectorBytes;
    const size_t subcode_bytes = size_t(frames_) * kChdCdSubcodeBytes;
    const uint8_t *ecc_map = nullptr;

    if (flac_) {
      // cdfl: FLAC frames straight away, no bitmap and no length field.
      size_t used = 0;
      if (!flac_->decode(src, length, flac_block_size(), sector_part, uint32_t(sector_bytes / 4), &used) ||
          used > length)
        return false;
      if (!subcode_->decode(src + used, length - used, subcode_part, subcode_bytes)) return false;
    } else {
      const size_t length_bytes = hunk_bytes_ < 65536 ? 2 : 3;
      const size_t head = ecc_bytes + length_bytes;
      if (length < head) return false;
      size_t base = 0;
      for (size_t i = 0; i < length_bytes; ++i) base = (base << 8) | src[ecc_bytes + i];
      if (base > length - head) return false;
      if (!sectors_->decode(src + head, base, sector_part, sector_bytes)) return false;
      if (!subcode_->decode(src + head + base, length - head - base, subcode_part, subcode_bytes)) return false;
      ecc_map = src;
    }

    for (uint32_t f = 0; f < frames_; ++f) {
      uint8_t *frame = out + size_t(f) * kChdCdFrameBytes;
      std::memcpy(frame, sector_part + size_t(f) * kChdCdSectorBytes, kChdCdSectorBytes);
      std::memcpy(frame + kChdCdSectorBytes, subcode_part + size_t(f) * kChdCdSubcodeBytes, kChdCdSubcodeBytes);
      if (ecc_map && (ecc_map[f / 8] >> (f % 8)) & 1) {
        std::memcpy(frame, kSync, sizeof kSync);
        cd_ecc_generate(frame);
        ++*frames_rebuilt;
      }
    }
    // Bytes past the last whole frame (a hunk size that is not a multiple of
    // the frame size) stay zero.
    std::memset(out + size_t(frames_) * kChdCdFrameBytes, 0, hunk_bytes_ - size_t(frames_) * kChdCdFrameBytes);
    return true;
  }

 private:
  // A quarter of the sector bytes (one stereo sample frame is 4 bytes),
  // halved down to at most 2048 samples per FLAC block.
  uint32_t flac_block_size() const {
    uint32_t n = frames_ * kChdCdSectorBytes / 4;
    while (n > 2048) n /= 2;
    return n;
  }

  uint32_t hunk_bytes_;
  uint32_t frames_;
  std::unique_ptr<ChdStreamDecoder> sectors_;
  std::unique_ptr<ChdStreamDecoder> subcode_;
  std::unique_ptr<ChdFlacDecoder> flac_;
  std::vector<uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<ChdStreamDecoder> chd_deflate_decoder() { return std::make_unique<DeflateDecoder>(); }
std::unique_ptr<ChdStreamDecoder> chd_lzma_decoder(uint32_t reduce_size) {
  return std::make_unique<LzmaDecoder>(reduce_size);
}
std::unique_ptr<ChdStreamDecoder> chd_zstd_decoder() { return std::make_unique<ZstdDecoder>(); }

std::unique_ptr<ChdCodec> chd_make_codec(uint32_t fourcc, uint32_t hunk_bytes) {
  const uint32_t frames = hunk_bytes / kChdCdFrameBytes;
  if (frames == 0) return nullptr;
  const uint32_t sector_bytes = frames * kChdCdSectorBytes;
  if (fourcc == chd_fourcc("cdzl"))
    return std::make_unique<CdCodec>(hunk_bytes, chd_deflate_decoder(), chd_deflate_decoder(), nullptr);
  if (fourcc == chd_fourcc("cdlz"))
    return std::make_unique<CdCodec>(hunk_bytes, chd_lzma_decoder(sector_bytes), chd_deflate_decoder(), nullptr);
  if (fourcc == chd_fourcc("cdzs"))
    return std::make_unique<CdCodec>(hunk_bytes, chd_zstd_decoder(), chd_zstd_decoder(), nullptr);
  if (fourcc == chd_fourcc("cdfl"))
    return std::make_unique<CdCodec>(hunk_bytes, nullptr, chd_deflate_decoder(), chd_flac_decoder());
  return nullptr;
}

std::string chd_fourcc_text(uint32_t fourcc) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((fourcc >> shift) & 0xFF);
    s += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s;
}

}  // namespace PS1
