/*
 * Builds a whole CHD image in memory and returns its bytes. Track sectors become one flat run of
 * frames, which is cut into hunks; each hunk is compressed or kept plain and then appended behind
 * the header and metadata. The file vector only grows, so its size at any moment is the offset of
 * whatever is appended next, and the offsets in the metadata, map entries and header are taken
 * from it. The compressed map comes last because it needs the final place, size and checksum of
 * each hunk, and its own offset is then patched into the header.
 */
#include "tests/disc/chd_test_writer.h"

#include <FLAC/stream_encoder.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>
#include <stdexcept>

#include "disc/cd_sector.h"
#include "disc/chd_file.h"

namespace disc_test {
namespace {

using Bytes = std::vector<uint8_t>;
// A frame is the sector followed by its subcode: 2352 + 96 = 2448.
constexpr uint32_t kFrame = 2448, kSector = 2352, kSub = 96;

// Fills p from its last byte backwards, so the low bytes of v land big-endian and higher ones are
// dropped. put_be(p, 0x1234, 3) stores 00 12 34.
void put_be(uint8_t *p, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = uint8_t(v);
}

// Packs values highest bit first, with no alignment between them. Writing 4 and then 0 in 4 bits
// each gives the byte 0x40. A last byte that is not full keeps zeros in its low bits.
class BitWriter {
 public:
  void write(uint64_t v, uint32_t bits) {
    for (uint32_t i = bits; i-- > 0;) {
      if (n_ % 8 == 0) out_.push_back(0);
      if ((v >> i) & 1) out_.back() |= uint8_t(0x80 >> (n_ % 8));
      ++n_;
    }
  }
  const Bytes &bytes() const { return out_; }

 private:
  Bytes out_;
  uint64_t n_ = 0;
};

// Negative window bits select a bare deflate stream without zlib header or checksum. The buffer is
// sized by deflateBound, so a single Z_FINISH call can finish the stream.
Bytes deflate_raw(const uint8_t *src, size_t n) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  Bytes out(deflateBound(&z, uLong(n)) + 16);
  z.next_in = const_cast<Bytef *>(src);
  z.avail_in = uInt(n);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes zstd(const uint8_t *src, size_t n) {
  Bytes out(ZSTD_compressBound(n));
  const size_t r = ZSTD_compress(out.data(), out.size(), src, n, 9);
  if (ZSTD_isError(r)) throw std::runtime_error("zstd");
  out.resize(r);
  return out;
}

// Takes n bytes of big-endian 16-bit stereo and returns the bare FLAC frames. n has to be a
// multiple of 4, one sample for each channel.
Bytes flac(const uint8_t *src, size_t n, uint32_t block) {
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(e, 2);
  FLAC__stream_encoder_set_bits_per_sample(e, 16);
  FLAC__stream_encoder_set_sample_rate(e, 44100);
  FLAC__stream_encoder_set_blocksize(e, block);
  FLAC__stream_encoder_set_compression_level(e, 8);
  Bytes out;
  auto write = [](const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t bytes, uint32_t samples, uint32_t,
                  void *ctx) -> FLAC__StreamEncoderWriteStatus {
    // Only frames are kept; the stream marker and metadata (samples 0) go.
    if (samples > 0) static_cast<Bytes *>(ctx)->insert(static_cast<Bytes *>(ctx)->end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  };
  if (FLAC__stream_encoder_init_stream(e, write, nullptr, nullptr, nullptr, &out) !=
      FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    throw std::runtime_error("flac");
  std::vector<FLAC__int32> samples(n / 2);
  // Going through int16_t restores the sign: bytes FF FE become -2, not 65534.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(uint16_t(src[2 * i] << 8 | src[2 * i + 1]));
  // The count is per channel, hence half of the interleaved samples.
  FLAC__stream_encoder_process_interleaved(e, samples.data(), uint32_t(samples.size() / 2));
  // Finishing flushes the last block through the callback, so out is complete only after this
  // call.
  FLAC__stream_encoder_finish(e);
  FLAC__stream_encoder_delete(e);
  return out;
}

// One hunk through a CD codec; empty when it does not pay.
Bytes compress_hunk(const std::string &codec, const uint8_t *hunk, uint32_t frames, uint32_t hunk_bytes) {
  // Sector data and subcode are split apart because each is compressed as a stream of its own.
  Bytes sectors(size_t(frames) * kSector), sub(size_t(frames) * kSub);
  // One bit per frame, rounded up to whole bytes: 8 frames take 1 byte, 9 take 2.
  Bytes ecc((frames + 7) / 8, 0);
  for (uint32_t f = 0; f < frames; ++f) {
    uint8_t *s = &sectors[size_t(f) * kSector];
    std::memcpy(s, hunk + size_t(f) * kFrame, kSector);
    std::memcpy(&sub[size_t(f) * kSub], hunk + size_t(f) * kFrame + kSector, kSub);
    if (codec == "cdfl" || std::memcmp(s, PS1::kSync, sizeof PS1::kSync) != 0) continue;
    uint8_t check[kSector];
    std::memcpy(check, s, kSector);
    // Parity is regenerated on a copy, and the frame is stripped only if that gives back the very
    // same sector. Otherwise zeroing would lose bytes that cannot be rebuilt.
    PS1::cd_ecc_generate(check);
    if (std::memcmp(check, s, kSector) != 0) continue;
    std::memset(s, 0, sizeof PS1::kSync);
    // 0x81C is 2076, and 2076 + 172 + 104 = 2352, so this clears everything up to the end of the
    // sector.
    std::memset(s + 0x81C, 0, 172 + 104);
    // Marks the frame as stripped, lowest bit first: frame 9 sets bit 1 of byte 1.
    ecc[f / 8] |= uint8_t(1 << (f % 8));
  }
  Bytes out;
  if (codec == "cdfl") {
    // Stereo samples in the hunk, 4 bytes each, halved until they fit in 2048: 8 frames give 4704,
    // then 2352, then 1176.
    uint32_t block = frames * kSector / 4;
    while (block > 2048) block /= 2;
    out = flac(sectors.data(), sectors.size(), block);
    const Bytes s = deflate_raw(sub.data(), sub.size());
    out.insert(out.end(), s.begin(), s.end());
  } else {
    const Bytes a = codec == "cdzs" ? zstd(sectors.data(), sectors.size()) : deflate_raw(sectors.data(), sectors.size());
    const Bytes b = codec == "cdzs" ? zstd(sub.data(), sub.size()) : deflate_raw(sub.data(), sub.size());
    // Layout is the bitmap, the length of the sector stream, that stream, then the subcode stream,
    // which simply runs to the end.
    out = ecc;
    // 8 frames are 19584 bytes, so 2 length bytes do; from 27 frames (66096 bytes) it takes 3.
    const size_t length_bytes = hunk_bytes < 65536 ? 2 : 3;
    for (size_t i = 0; i < length_bytes; ++i) out.push_back(uint8_t(a.size() >> (8 * (length_bytes - 1 - i))));
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
  }
  return out.size() < hunk_bytes ? out : Bytes();
}

}  // namespace

// opt.hunk_frames must not be zero, since hunk_bytes is a divisor, and each sector must hold at
// least 2352 bytes. A codec other than "none" needs four characters.
Bytes write_test_chd(const std::vector<ChdTrack> &tracks, const ChdWriteOptions &opt) {
  const uint32_t hunk_bytes = opt.hunk_frames * kFrame;
  // Frames of every track, padded to 4, audio big-endian.
  Bytes frames;
  std::vector<std::string> meta;
  for (size_t t = 0; t < tracks.size(); ++t) {
    const ChdTrack &tr = tracks[t];
    for (const auto &s : tr.sectors) {
      // The frame starts zeroed and only the sector is copied in, so the 96 subcode bytes stay
      // zero.
      Bytes f(kFrame, 0);
      std::memcpy(f.data(), s.data(), kSector);
      if (tr.type == "AUDIO")
        for (uint32_t i = 0; i < kSector; i += 2) std::swap(f[i], f[i + 1]);
      frames.insert(frames.end(), f.begin(), f.end());
    }
    const size_t n = tr.sectors.size();
    // 5 sectors get 3 padding frames and 8 get none. The FRAMES value below uses n, the count
    // without padding.
    frames.resize(frames.size() + ((4 - n % 4) % 4) * kFrame, 0);
    meta.push_back("TRACK:" + std::to_string(t + 1) + " TYPE:" + tr.type + " SUBTYPE:NONE FRAMES:" + std::to_string(n) +
                   " PREGAP:" + std::to_string(tr.pregap) + " PGTYPE:" + tr.pregap_type + " PGSUB:NONE POSTGAP:0");
  }
  // Taken before the last hunk is filled up, so the header records the size without that fill. 12
  // frames in hunks of 8 give 29376 logical bytes but 2 hunks of 19584.
  const uint64_t logical = frames.size();
  const uint32_t hunks = uint32_t((logical + hunk_bytes - 1) / hunk_bytes);
  frames.resize(size_t(hunks) * hunk_bytes, 0);

  Bytes file(124, 0);
  std::memcpy(file.data(), "MComprHD", 8);
  put_be(&file[8], 124, 4);
  put_be(&file[12], 5, 4);
  const bool none = opt.codec == "none";
  // With "none" the header still names cdzs, but each hunk gets map type 4 and is stored plain.
  const uint32_t cc = none ? PS1::chd_fourcc("cdzs")
                           : (uint32_t(uint8_t(opt.codec[0])) << 24 | uint32_t(uint8_t(opt.codec[1])) << 16 |
                              uint32_t(uint8_t(opt.codec[2])) << 8 | uint32_t(uint8_t(opt.codec[3])));
  put_be(&file[16], cc, 4);
  put_be(&file[32], logical, 8);
  put_be(&file[48], 124, 8);
  put_be(&file[56], hunk_bytes, 4);
  put_be(&file[60], kFrame, 4);

  for (size_t i = 0; i < meta.size(); ++i) {
    const size_t at = file.size();
    const std::string &m = meta[i];
    file.resize(at + 16 + m.size() + 1, 0);
    put_be(&file[at], PS1::kChdMetaCdTrack2, 4);
    file[at + 4] = 0x01;
    // The length counts the terminating zero byte, which the resize above already provided.
    put_be(&file[at + 5], m.size() + 1, 3);
    std::memcpy(&file[at + 16], m.data(), m.size());
    // The next entry begins where the file now ends. The last entry keeps 0 here, which ends the
    // chain.
    if (i + 1 < meta.size()) put_be(&file[at + 8], file.size(), 8);
  }

  struct Entry {
    uint8_t type;
    uint32_t length;
    uint64_t offset;
    uint16_t crc;
  };
  std::vector<Entry> map;
  const uint64_t first = file.size();
  for (uint32_t h = 0; h < hunks; ++h) {
    const uint8_t *hunk = &frames[size_t(h) * hunk_bytes];
    const uint16_t crc = PS1::chd_crc16(hunk, hunk_bytes);
    const Bytes packed = none ? Bytes() : compress_hunk(opt.codec, hunk, opt.hunk_frames, hunk_bytes);
    if (opt.hunk_offsets) opt.hunk_offsets->push_back(file.size());
    if (!packed.empty()) {
      // Type 0 means packed with the codec in the header, type 4 means plain. The checksum is that
      // of the unpacked hunk in both cases.
      map.push_back({0, uint32_t(packed.size()), file.size(), crc});
      file.insert(file.end(), packed.begin(), packed.end());
    } else {
      map.push_back({4, hunk_bytes, file.size(), crc});
      file.insert(file.end(), hunk, hunk + hunk_bytes);
    }
  }

  // Every type gets a 4-bit code equal to its number.
  BitWriter bits;
  // Sixteen code lengths of 4 bits use up the 4-bit code space exactly, so each code equals its
  // symbol.
  for (int i = 0; i < 16; ++i) bits.write(4, 4);
  for (const Entry &e : map) bits.write(e.type, 4);
  // Lengths and checksums follow after all the types. A plain hunk gets no length, as it is always
  // hunk_bytes long.
  for (const Entry &e : map) {
    if (e.type == 0) bits.write(e.length, 24);
    bits.write(e.crc, 16);
  }
  // The unpacked map, 1 + 3 + 6 + 2 bytes per hunk, is built only for the checksum in the map
  // header and is not written out.
  Bytes raw(map.size() * 12);
  for (size_t i = 0; i < map.size(); ++i) {
    raw[i * 12] = map[i].type;
    put_be(&raw[i * 12 + 1], map[i].length, 3);
    put_be(&raw[i * 12 + 4], map[i].offset, 6);
    put_be(&raw[i * 12 + 10], map[i].crc, 2);
  }
  const uint64_t map_at = file.size();
  Bytes head(16, 0);
  put_be(&head[0], bits.bytes().size(), 4);
  put_be(&head[4], first, 6);
  put_be(&head[10], PS1::chd_crc16(raw.data(), raw.size()), 2);
  // Must match the 24 bits used for each packed length above.
  head[12] = 24;
  file.insert(file.end(), head.begin(), head.end());
  file.insert(file.end(), bits.bytes().begin(), bits.bytes().end());
  // Fills the header field that stayed zero until the map's place was known.
  put_be(&file[40], map_at, 8);
  if (opt.map_offset) *opt.map_offset = map_at;
  return file;
}

}  // namespace disc_test
