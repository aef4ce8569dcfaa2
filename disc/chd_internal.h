// disc/chd_internal.h — pieces of the CHD reader shared by its files: the
// decoded hunk map and the CD codecs. Not for use outside disc/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disc/chd_file.h"

namespace PS1 {

// How a hunk is stored, as the decoded map records it.
enum ChdHunkType : uint8_t {
  kChdCodec0 = 0,  // compressed by header.compressors[0] .. [3]
  kChdCodec1 = 1,
  kChdCodec2 = 2,
  kChdCodec3 = 3,
  kChdUncompressed = 4,
  kChdSelf = 5,    // a copy of the hunk numbered offset
  kChdParent = 6,  // a unit of the parent image
  // Pseudo types that only appear while the compressed map is decoded.
  kChdRleSmall = 7,
  kChdRleLarge = 8,
  kChdSelf0 = 9,
  kChdSelf1 = 10,
  kChdParentSelf = 11,
  kChdParent0 = 12,
  kChdParent1 = 13,
  // Plain map: offset 0 means a hunk of zeros.
  kChdZeros = 14,
};

struct ChdMapEntry {
  uint8_t type = kChdZeros;
  uint32_t length = 0;  // compressed bytes
  uint64_t offset = 0;  // file offset; the source hunk for kChdSelf
  uint16_t crc = 0;     // CRC-16 of the decompressed hunk
};

// Decodes the compressed map at header.map_offset (a 16-byte map header, a
// Huffman-coded run of hunk types, then per-hunk offsets, lengths and CRCs)
// and checks its CRC. false with a reason.
bool chd_decode_compressed_map(ChdSource &src, const ChdHeader &header, std::vector<ChdMapEntry> *map,
                               std::string *error);

// One codec of the header's list, kept for the file's lifetime so its
// buffers and library state are reused from hunk to hunk.
class ChdCodec {
 public:
  virtual ~ChdCodec() = default;
  // Decompresses one hunk of hunk_bytes into out; frames_rebuilt counts the
  // CD frames whose ECC was regenerated.
  virtual bool decompress(const uint8_t *src, size_t length, uint8_t *out, uint64_t *frames_rebuilt) = 0;
};

// The codec for a fourcc; null for one we do not know.
std::unique_ptr<ChdCodec> chd_make_codec(uint32_t fourcc, uint32_t hunk_bytes);
std::string chd_fourcc_text(uint32_t fourcc);

// Stream decoders under the CD codecs: each fills exactly out_length bytes.
class ChdStreamDecoder {
 public:
  virtual ~ChdStreamDecoder() = default;
  virtual bool decode(const uint8_t *src, size_t length, uint8_t *out, size_t out_length) = 0;
};
std::unique_ptr<ChdStreamDecoder> chd_deflate_decoder();
// Raw LZMA1 without a header: the properties are those the compressor
// derives from the size of one hunk's data (reduce_size).
std::unique_ptr<ChdStreamDecoder> chd_lzma_decoder(uint32_t reduce_size);
std::unique_ptr<ChdStreamDecoder> chd_zstd_decoder();

// FLAC frames of 44.1 kHz 16-bit stereo, without the stream header. Decodes
// sample_frames frames into out as big-endian 16-bit samples and tells how
// many bytes of src the frames took.
class ChdFlacDecoder {
 public:
  virtual ~ChdFlacDecoder() = default;
  virtual bool decode(const uint8_t *src, size_t length, uint32_t block_size, uint8_t *out,
                      uint32_t sample_frames, size_t *consumed) = 0;
};
std::unique_ptr<ChdFlacDecoder> chd_flac_decoder();

}  // namespace PS1
