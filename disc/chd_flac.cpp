// FLAC frames of a cdfl hunk.
//
// The compressor keeps only the FLAC frames, so the decoder is handed a
// stream header of our own (the "fLaC" marker and a STREAMINFO block for
// 44.1 kHz, two channels, 16 bits) ahead of them. Where the frames end is
// where the decoder's read position stands after the last sample frame, so
// the tell callback is what finds the subcode part that follows.
#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

#include "disc/chd_internal.h"

namespace PS1 {
namespace {

// Stream positions below this value lie in the made-up header; subtracting it from a position
// gives an offset into src.
constexpr size_t kStreamHeaderBytes = 42;  // marker, block header, 34-byte STREAMINFO

class FlacDecoder final : public ChdFlacDecoder {
 public:
  FlacDecoder() : decoder_(FLAC__stream_decoder_new()) {}
  ~FlacDecoder() override {
    if (decoder_) FLAC__stream_decoder_delete(decoder_);
  }

  // Restarts the decoder for each hunk and pulls frames until sample_frames have been written to
  // out, 4 bytes each. The callbacks reach src and out through the members set here, so both must
  // stay valid during the call. *consumed is set only on success.
  bool decode(const uint8_t *src, size_t length, uint32_t block_size, uint8_t *out, uint32_t sample_frames,
              size_t *consumed) override {
    // STREAMINFO holds the block size in 16 bits, and the FLAC format allows none below 16.
    if (!decoder_ || block_size < 16 || block_size > 65535) return false;
    make_header(block_size);
    src_ = src;
    src_length_ = length;
    pos_ = 0;
    out_ = out;
    wanted_ = sample_frames;
    got_ = 0;
    failed_ = false;
    if (FLAC__stream_decoder_init_stream(decoder_, &read_cb, nullptr, &tell_cb, nullptr, &eof_cb, &write_cb,
                                         nullptr, &error_cb, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
      return false;
    bool ok = true;
    // One call handles one metadata block or one audio frame, so the first pass takes in the
    // header and leaves got_ at 0. Stopping as soon as got_ reaches wanted_ keeps the subcode
    // bytes from being parsed as audio.
    while (got_ < wanted_ && !failed_) {
      if (!FLAC__stream_decoder_process_single(decoder_)) {
        ok = false;
        break;
      }
      const FLAC__StreamDecoderState st = FLAC__stream_decoder_get_state(decoder_);
      if (st == FLAC__STREAM_DECODER_END_OF_STREAM || st == FLAC__STREAM_DECODER_ABORTED) break;
    }
    FLAC__uint64 position = 0;
    // read_cb may have handed over more than the decoder used; libFLAC subtracts its unread input
    // from the tell_cb value. Position 9,042 thus means 9,000 bytes of frames. It must be asked
    // before finish, which resets the decoder.
    ok = ok && !failed_ && got_ == wanted_ && FLAC__stream_decoder_get_decode_position(decoder_, &position) &&
         position >= kStreamHeaderBytes;
    FLAC__stream_decoder_finish(decoder_);
    if (!ok) return false;
    *consumed = size_t(position - kStreamHeaderBytes);
    return true;
  }

 private:
  void make_header(uint32_t block_size) {
    static const uint8_t kTemplate[kStreamHeaderBytes] = {
        'f', 'L', 'a', 'C',
        0x80, 0x00, 0x00, 0x22,               // last metadata block: STREAMINFO, 34 bytes
        0x00, 0x00, 0x00, 0x00,               // minimum and maximum block size
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // frame sizes unknown
        0x0A, 0xC4, 0x42, 0xF0,               // 44,100 Hz, 2 channels, 16 bits
        0x00, 0x00, 0x00, 0x00,               // sample count unknown
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // no MD5
    std::memcpy(header_, kTemplate, sizeof header_);
    // Minimum and maximum are the same, big-endian: a block size of 1,176 is stored as 04 98 in
    // both fields.
    header_[8] = header_[10] = uint8_t(block_size >> 8);
    header_[9] = header_[11] = uint8_t(block_size);
  }

  // Presents header_ and src as one continuous stream, with pos_ counting across both. A first
  // request for 100 bytes gets the 42 header bytes and 58 from src, if src has that many.
  static FLAC__StreamDecoderReadStatus read_cb(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes,
                                               void *self_ptr) {
    auto *self = static_cast<FlacDecoder *>(self_ptr);
    const size_t total = kStreamHeaderBytes + self->src_length_;
    size_t n = 0;
    while (n < *bytes && self->pos_ < total) {
      if (self->pos_ < kStreamHeaderBytes) {
        buffer[n++] = self->header_[self->pos_++];
      } else {
        const size_t from = self->pos_ - kStreamHeaderBytes;
        const size_t take = std::min(*bytes - n, self->src_length_ - from);
        std::memcpy(buffer + n, self->src_ + from, take);
        n += take;
        self->pos_ += take;
      }
    }
    *bytes = n;
    // Zero bytes must be reported as the end of the stream, or the decoder would keep asking.
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }

  static FLAC__StreamDecoderTellStatus tell_cb(const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *self_ptr) {
    *offset = static_cast<FlacDecoder *>(self_ptr)->pos_;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }

  static FLAC__bool eof_cb(const FLAC__StreamDecoder *, void *self_ptr) {
    auto *self = static_cast<FlacDecoder *>(self_ptr);
    return self->pos_ >= kStreamHeaderBytes + self->src_length_;
  }

  static FLAC__StreamDecoderWriteStatus write_cb(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                                 const FLAC__int32 *const buffer[], void *self_ptr) {
    auto *self = static_cast<FlacDecoder *>(self_ptr);
    // got_ never exceeds wanted_, so the subtraction cannot wrap, and a block larger than the
    // space left in out is refused before a byte is written.
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 ||
        frame->header.blocksize > self->wanted_ - self->got_) {
      self->failed_ = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    uint8_t *o = self->out_ + size_t(self->got_) * 4;
    for (uint32_t i = 0; i < frame->header.blocksize; ++i) {
      for (int ch = 0; ch < 2; ++ch) {
        // libFLAC delivers one array of 32-bit values per channel; out takes them interleaved,
        // high byte first. Left 1 and right -2 become 00 01 FF FE.
        const uint16_t v = static_cast<uint16_t>(buffer[ch][i]);
        *o++ = uint8_t(v >> 8);
        *o++ = uint8_t(v);
      }
    }
    self->got_ += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }

  // libFLAC can report a lost sync or a bad frame here and then carry on with the next one, so the
  // error has to be remembered for decode to reject the hunk.
  static void error_cb(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *self_ptr) {
    static_cast<FlacDecoder *>(self_ptr)->failed_ = true;
  }

  FLAC__StreamDecoder *decoder_;
  uint8_t header_[kStreamHeaderBytes] = {};
  // Borrowed from the caller of decode, like out_; neither is owned or freed here.
  const uint8_t *src_ = nullptr;
  size_t src_length_ = 0;
  size_t pos_ = 0;
  uint8_t *out_ = nullptr;
  uint32_t wanted_ = 0;
  uint32_t got_ = 0;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<ChdFlacDecoder> chd_flac_decoder() { return std::make_unique<FlacDecoder>(); }

}  // namespace PS1
