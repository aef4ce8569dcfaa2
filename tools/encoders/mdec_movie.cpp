/*
 * Packs encoded frames into one movie file and can cut a file into Form 1 sector bodies. The movie
 * is a header with the decoder tables, a table of frame offsets and sizes, then the streams, each
 * starting on a sector boundary. All frames are encoded before anything is laid out, because each
 * offset depends on the lengths of the streams before it.
 */
#include "tools/encoders/mdec_movie.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tools/encoders/encoder_files.h"
#include "tools/encoders/mdec_encoder.h"
#include "tools/encoders/xa_sector.h"

namespace qv::encoders {
namespace {

// Offsets and sizes are stored in 32-bit fields.
constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFull;

// Rounds up to a whole number of sectors; an exact multiple, zero included, is unchanged.
uint64_t sector_align(uint64_t n) { return (n + kSectorUserBytes - 1) / kSectorUserBytes * kSectorUserBytes; }

}  // namespace

std::vector<uint8_t> mdec_build_movie(const std::vector<RgbImage> &frames, int qscale) {
  if (frames.empty()) fail("A movie needs at least one frame.");
  const int w = frames[0].width, h = frames[0].height;
  std::vector<std::vector<uint16_t>> streams;
  streams.reserve(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].width != w || frames[i].height != h)
      fail("Frame " + std::to_string(i + 1) + " is " + std::to_string(frames[i].width) + " x " +
           std::to_string(frames[i].height) + " pixels, unlike the first frame (" + std::to_string(w) + " x " +
           std::to_string(h) + ").");
    // Keeps only the stream; the per-block model of the decoder's values is dropped.
    streams.push_back(mdec_encode_frame(frames[i], qscale).stream);
  }

  const uint64_t table_end = kMovieHeaderBytes + 8ull * frames.size();
  uint64_t end = sector_align(table_end);
  std::vector<uint64_t> offsets;
  for (const auto &s : streams) {
    offsets.push_back(end);
    // Streams are counted in halfwords, hence 2 bytes for each entry.
    end = sector_align(end + 2 * s.size());
  }
  // Must come before the allocation and the narrowing casts below, which rely on this limit.
  if (end > kMaxFileBytes) fail("The movie would be larger than 4 GiB.");

  // The zero fill supplies the gaps between streams and the header bytes left unwritten, such as
  // 10 and 11.
  std::vector<uint8_t> file(static_cast<size_t>(end), 0);
  std::memcpy(file.data(), "QVMV", 4);
  put_le16(&file[4], kMovieVersion);
  put_le16(&file[6], static_cast<uint32_t>(w));
  put_le16(&file[8], static_cast<uint32_t>(h));
  put_le32(&file[12], static_cast<uint32_t>(frames.size()));
  const MdecTables &t = mdec_tables();
  std::memcpy(&file[16], t.luma, 64);
  std::memcpy(&file[80], t.chroma, 64);
  for (int i = 0; i < 64; ++i) put_le16(&file[144 + 2 * i], static_cast<uint16_t>(t.scale[i]));
  for (size_t i = 0; i < streams.size(); ++i) {
    uint8_t *entry = &file[kMovieHeaderBytes + 8 * i];
    put_le32(entry, static_cast<uint32_t>(offsets[i]));
    put_le32(entry + 4, static_cast<uint32_t>(2 * streams[i].size()));
    uint8_t *out = &file[static_cast<size_t>(offsets[i])];
    for (size_t k = 0; k < streams[i].size(); ++k) put_le16(out + 2 * k, streams[i][k]);
  }
  return file;
}

std::vector<uint8_t> form1_sector_bodies(const std::vector<uint8_t> &file, uint8_t file_number, uint8_t channel) {
  // An empty file makes no sectors and so an empty result, without an end-of-file mark.
  const size_t sectors = (file.size() + kSectorUserBytes - 1) / kSectorUserBytes;
  std::vector<uint8_t> out(sectors * kXaSectorBodyBytes, 0);
  for (size_t i = 0; i < sectors; ++i) {
    uint8_t *body = &out[i * kXaSectorBodyBytes];
    uint8_t submode = kSubmodeData;
    if (i + 1 == sectors) submode |= kSubmodeEndOfRecord | kSubmodeEndOfFile;
    put_subheader(body, {file_number, channel, submode, 0});
    const size_t at = i * kSectorUserBytes;
    // The last sector may take fewer bytes; the rest of its user area stays zero, as does the room
    // for EDC and parity in every body.
    std::memcpy(body + kSubheaderBytes, &file[at], std::min<size_t>(kSectorUserBytes, file.size() - at));
  }
  return out;
}

}  // namespace qv::encoders
