/*
 * Opens a CHD version 5 image and hands out its metadata and whole hunks, reading all bytes
 * through a ChdSource that is either a file stream or a vector in memory. ChdFile::open builds a
 * private Impl in a fixed order: the header first, because its sizes, offsets and codec list are
 * needed to read the hunk map. read_hunk then follows a map entry to its stored bytes,
 * decompresses them if needed and compares the checksum where the map carries one. Inside,
 * failures travel as a string or an exception, and the public methods turn them into a false or
 * damaged result with a message.
 */
#include "disc/chd_file.h"

#include <cstring>
#include <fstream>

#include "disc/chd_internal.h"
#include "disc/image_file.h"

namespace fs = std::filesystem;

namespace PS1 {
namespace {

// The version 5 header, all fields big-endian:
//   0 "MComprHD"   8 u32 header length (124)   12 u32 version
//  16 u32 codecs[4]   32 u64 logical bytes   40 u64 map offset
//  48 u64 metadata offset   56 u32 hunk bytes   60 u32 unit bytes
//  64 SHA-1 of the data   84 SHA-1 of data and metadata   104 parent SHA-1
constexpr char kMagic[8] = {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'};
constexpr uint32_t kHeaderBytesV5 = 124;
// Enough for the magic, the header length and the version, so a file with a shorter header can
// still be told that its version is not supported.
constexpr uint32_t kMinHeaderBytes = 16;

// A CD holds at most about 100 minutes; no CD image needs more logical bytes
// than this, and the cap keeps a hostile header from sizing huge tables.
constexpr uint64_t kMaxLogicalBytes = uint64_t(2) << 30;
// Besides limiting the buffers, this keeps later products small: a 32-bit map unit times a hunk
// size stays below 2^52 and fits a uint64_t.
constexpr uint32_t kMaxHunkBytes = 1u << 20;
// Each metadata entry: u32 tag, u8 flags, u24 length, u64 next, then data.
constexpr uint32_t kMetaEntryHeaderBytes = 16;
constexpr uint32_t kMaxMetaEntries = 4096;  // a CD has at most 99 tracks

// Reads a big-endian number of 1 to 8 bytes; the bytes 00 01 02 give 258. The caller must make
// sure that p holds that many.
uint64_t be(const uint8_t *p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

class FileSource final : public ChdSource {
 public:
  FileSource(std::ifstream in, uint64_t size) : in_(std::move(in)), size_(size) {}
  uint64_t size() const override { return size_; }
  bool read_at(uint64_t offset, void *dst, size_t length) override {
    // Comparing length with what is left after offset, instead of adding the two, keeps a huge
    // offset from wrapping round and passing.
    if (offset > size_ || length > size_ - offset) return false;
    // A failbit left on the stream would make seekg fail, so the state is cleared before the seek
    // and again on each way out. One failed read then does not spoil the next.
    in_.clear();
    if (!in_.seekg(static_cast<std::streamoff>(offset))) {
      in_.clear();
      return false;
    }
    in_.read(static_cast<char *>(dst), static_cast<std::streamsize>(length));
    const bool ok = static_cast<size_t>(in_.gcount()) == length;
    in_.clear();
    return ok;
  }

 private:
  std::ifstream in_;
  uint64_t size_;
};

class MemorySource final : public ChdSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read_at(uint64_t offset, void *dst, size_t length) override {
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (length) std::memcpy(dst, bytes_.data() + offset, length);
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<ChdSource> chd_file_source(const fs::path &path) {
  try {
    std::ifstream in;
    if (!open_image_file(path, in)) return nullptr;
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which would turn into an enormous size if it were cast unchecked.
    const std::streamoff end = in.tellg();
    if (end < 0) return nullptr;
    in.seekg(0);
    return std::make_unique<FileSource>(std::move(in), uint64_t(end));
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<ChdSource> chd_memory_source(std::vector<uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

// Takes one byte per step: the top byte of the running value, combined with the data byte, picks a
// table entry that stands for eight single-bit steps. Empty input returns the initial 0xFFFF.
uint16_t chd_crc16(const uint8_t *data, size_t length) {
  static const auto kTable = [] {
    struct T {
      uint16_t v[256];
    } t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint16_t c = uint16_t(i << 8);
      // For i = 1 the value 0x0100 is shifted to 0x8000 in seven steps; the eighth shifts the top
      // bit out and leaves 0x1021. The cast drops bits above 16.
      for (int k = 0; k < 8; ++k) c = uint16_t((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
      t.v[i] = c;
    }
    return t;
  }();
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < length; ++i) crc = uint16_t((crc << 8) ^ kTable.v[(crc >> 8) ^ data[i]]);
  return crc;
}

// All state of one open image. The codecs and the compressed buffer are reused from read to read,
// so two reads must not run at once on the same Impl.
struct ChdFile::Impl {
  std::unique_ptr<ChdSource> src;
  ChdHeader header;
  std::vector<ChdMapEntry> map;
  std::unique_ptr<ChdCodec> codecs[4];
  std::vector<uint8_t> compressed;  // one hunk's stored bytes
  uint64_t ecc_rebuilt = 0;

  bool read_header(std::string *error);
  bool read_plain_map(std::string *error);
  bool read_stored(uint32_t hunk, uint8_t *out, std::string *error);
};

bool ChdFile::Impl::read_header(std::string *error) {
  uint8_t h[kHeaderBytesV5] = {};
  // Only the first 16 bytes are read here, as the layout of the rest is not known until the
  // version has been checked.
  if (src->size() < kMinHeaderBytes || !src->read_at(0, h, kMinHeaderBytes) || std::memcmp(h, kMagic, 8) != 0) {
    *error = "is not a CHD file";
    return false;
  }
  header.version = uint32_t(be(h + 12, 4));
  if (header.version != 5) {
    *error = "is a version " + std::to_string(header.version) + " CHD; only version 5 can be read";
    return false;
  }
  if (be(h + 8, 4) != kHeaderBytesV5 || !src->read_at(0, h, kHeaderBytesV5)) {
    *error = "has a damaged header";
    return false;
  }
  for (int i = 0; i < 4; ++i) header.compressors[i] = uint32_t(be(h + 16 + 4 * i, 4));
  header.logical_bytes = be(h + 32, 8);
  header.map_offset = be(h + 40, 8);
  header.meta_offset = be(h + 48, 8);
  header.hunk_bytes = uint32_t(be(h + 56, 4));
  header.unit_bytes = uint32_t(be(h + 60, 4));
  bool has_parent = false;
  // A parent is named by its SHA-1, so one nonzero byte among the 20 is enough to show that the
  // image depends on another.
  for (int i = 0; i < 20; ++i) has_parent |= h[104 + i] != 0;
  if (has_parent) {
    *error = "needs a parent CHD image, and images that build on a parent cannot be opened";
    return false;
  }
  // These checks must come before the division below and before any codec is built, since both use
  // hunk_bytes.
  if (header.hunk_bytes == 0 || header.hunk_bytes > kMaxHunkBytes || header.unit_bytes == 0 ||
      header.hunk_bytes % header.unit_bytes != 0 || header.logical_bytes > kMaxLogicalBytes) {
    *error = "has a damaged header (impossible sizes)";
    return false;
  }
  // Rounds up so that a partly used last hunk counts: 50,000 logical bytes in hunks of 19,584 give
  // 3. Zero logical bytes give no hunks. The cap on logical bytes keeps the result within 32 bits.
  header.hunk_count = uint32_t((header.logical_bytes + header.hunk_bytes - 1) / header.hunk_bytes);
  for (int i = 0; i < 4; ++i) {
    const uint32_t cc = header.compressors[i];
    // An unused slot keeps a null codec, and read_stored refuses a hunk that names it.
    if (cc == 0) continue;
    codecs[i] = chd_make_codec(cc, header.hunk_bytes);
    if (!codecs[i]) {
      *error = "uses the compression \"" + chd_fourcc_text(cc) + "\", which this program cannot read";
      return false;
    }
  }
  return true;
}

// Without codecs the map is one big-endian u32 per hunk: its file offset in
// units of the hunk size, 0 for a hunk of zeros.
bool ChdFile::Impl::read_plain_map(std::string *error) {
  const uint64_t bytes = uint64_t(header.hunk_count) * 4;
  // Done before the allocation below, so the hunk count cannot ask for a table larger than the
  // source itself.
  if (header.map_offset > src->size() || bytes > src->size() - header.map_offset) {
    *error = "has a damaged hunk map (it lies past the end of the file)";
    return false;
  }
  std::vector<uint8_t> raw(static_cast<size_t>(bytes));
  if (!raw.empty() && !src->read_at(header.map_offset, raw.data(), raw.size())) {
    *error = "has a damaged hunk map (it cannot be read)";
    return false;
  }
  map.assign(header.hunk_count, ChdMapEntry{});
  for (uint32_t i = 0; i < header.hunk_count; ++i) {
    const uint64_t unit = be(&raw[size_t(i) * 4], 4);
    map[i].type = unit == 0 ? kChdZeros : kChdUncompressed;
    // With hunks of 19,584 bytes, a stored value of 3 means file offset 58,752. A plain map has no
    // checksums, so crc is not filled in here.
    map[i].offset = unit * header.hunk_bytes;
    map[i].length = header.hunk_bytes;
  }
  return true;
}

// Fills out with one hunk, first resolving copies to the entry that has the data. Messages name
// the hunk that was asked for, not the one it was copied from. After a failure out may hold
// partial or wrong bytes, because the checksum is taken over out itself.
bool ChdFile::Impl::read_stored(uint32_t hunk, uint8_t *out, std::string *error) {
  auto which = [hunk] { return "hunk " + std::to_string(hunk); };
  if (hunk >= header.hunk_count) {
    *error = "has no " + which();
    return false;
  }
  // A copy names an earlier hunk (chdman only ever refers back), so a chain
  // of copies always ends.
  uint32_t source = hunk;
  while (map[source].type == kChdSelf) {
    // Each step must go to a lower number, which both ends the loop and keeps the index inside the
    // map. If hunk 9 copies 7 and 7 copies 2, the data and checksum of 2 are used.
    if (map[source].offset >= source) {
      *error = "is damaged (" + which() + " refers to a hunk that cannot be its source)";
      return false;
    }
    source = uint32_t(map[source].offset);
  }
  const ChdMapEntry &e = map[source];
  const bool plain_map = header.compressors[0] == 0;
  switch (e.type) {
    case kChdZeros:
      std::memset(out, 0, header.hunk_bytes);
      return true;
    case kChdUncompressed:
      if (!src->read_at(e.offset, out, header.hunk_bytes)) {
        *error = "is cut short (" + which() + " lies past the end of the file)";
        return false;
      }
      if (!plain_map && chd_crc16(out, header.hunk_bytes) != e.crc) {
        *error = "is damaged (" + which() + " does not match its checksum)";
        return false;
      }
      return true;
    case kChdCodec0:
    case kChdCodec1:
    case kChdCodec2:
    case kChdCodec3: {
      ChdCodec *codec = codecs[e.type].get();
      if (!codec || e.length > header.hunk_bytes) {
        *error = "is damaged (" + which() + " names no usable codec)";
        return false;
      }
      // The length check above guarantees that the stored bytes fit. The size is the same for each
      // hunk, so the buffer is allocated once and then reused.
      compressed.resize(header.hunk_bytes);
      if (!src->read_at(e.offset, compressed.data(), e.length)) {
        *error = "is cut short (" + which() + " lies past the end of the file)";
        return false;
      }
      if (!codec->decompress(compressed.data(), e.length, out, &ecc_rebuilt)) {
        *error = "is damaged (" + which() + " cannot be decompressed)";
        return false;
      }
      // The checksum covers the decompressed hunk, including sync and parity bytes the codec
      // rebuilt, so a wrong rebuild is caught here too.
      if (chd_crc16(out, header.hunk_bytes) != e.crc) {
        *error = "is damaged (" + which() + " does not match its checksum)";
        return false;
      }
      return true;
    }
    default:
      *error = "needs a parent CHD image for " + which();
      return false;
  }
}

ChdFile::ChdFile() = default;
ChdFile::~ChdFile() = default;

bool ChdFile::open(std::unique_ptr<ChdSource> source, std::string *error) {
  // The old image goes first, so a failed open leaves nothing open, even when source is null.
  close();
  std::string why;
  if (!source) {
    if (error) *error = "cannot be opened";
    return false;
  }
  try {
    auto impl = std::make_unique<Impl>();
    impl->src = std::move(source);
    if (!impl->read_header(&why)) throw why;
    if (impl->header.compressors[0] == 0) {
      if (!impl->read_plain_map(&why)) throw why;
    } else {
      if (!chd_decode_compressed_map(*impl->src, impl->header, &impl->map, &why)) throw why;
      for (const ChdMapEntry &e : impl->map)
        if (e.type == kChdParent) throw std::string("needs a parent CHD image, and images that build on a parent cannot be opened");
    }
    // Published only after all checks have passed; a throw before this point destroys the
    // half-built Impl together with its source.
    impl_ = std::move(impl);
    return true;
  } catch (const std::string &s) {
    if (error) *error = s;
  } catch (...) {
    if (error) *error = "cannot be read (out of memory)";
  }
  return false;
}

void ChdFile::close() { impl_.reset(); }
bool ChdFile::is_open() const { return impl_ != nullptr; }

const ChdHeader &ChdFile::header() const {
  // Lets callers ask for the header while nothing is open: they get zeros. A reference to a real
  // header lasts only until close or the next open.
  static const ChdHeader kNone;
  return impl_ ? impl_->header : kNone;
}

ChdFile::Meta ChdFile::metadata(uint32_t tag, uint32_t index, size_t max_bytes, std::string *text, std::string *error) {
  if (!impl_) return Meta::kMissing;
  ChdSource &src = *impl_->src;
  uint64_t at = impl_->header.meta_offset;
  uint32_t seen = 0;
  for (uint32_t n = 0; at != 0; ++n) {
    uint8_t h[kMetaEntryHeaderBytes];
    if (n >= kMaxMetaEntries || !src.read_at(at, h, sizeof h)) {
      if (error) *error = "has a damaged metadata list";
      return Meta::kDamaged;
    }
    const uint32_t entry_tag = uint32_t(be(h, 4));
    const uint32_t length = uint32_t(be(h + 5, 3));
    const uint64_t next = be(h + 8, 8);
    // seen goes up only on a matching tag, because && stops before it otherwise. With tags A, B,
    // A, index 1 of A is the third entry.
    if (entry_tag == tag && seen++ == index) {
      // The cut to max_bytes comes before the allocation and the read, so a long entry costs no
      // more than the caller allows.
      std::string data(std::min<size_t>(length, max_bytes), '\0');
      if (!data.empty() && !src.read_at(at + kMetaEntryHeaderBytes, data.data(), data.size())) {
        if (error) *error = "has a damaged metadata list";
        return Meta::kDamaged;
      }
      const size_t nul = data.find('\0');
      if (nul != std::string::npos) data.resize(nul);
      if (text) *text = std::move(data);
      return Meta::kFound;
    }
    at = next;  // a list that loops ends at kMaxMetaEntries
  }
  return Meta::kMissing;
}

bool ChdFile::read_hunk(uint32_t hunk, uint8_t *out, std::string *error) {
  std::string why;
  if (!impl_ || !out) {
    if (error) *error = "is not open";
    return false;
  }
  bool ok = false;
  try {
    ok = impl_->read_stored(hunk, out, &why);
  } catch (...) {
    why = "cannot be read (out of memory)";
  }
  if (!ok && error) *error = why;
  return ok;
}

// Counts work done, not distinct frames: reading the same hunk twice adds its rebuilt frames
// twice.
uint64_t ChdFile::ecc_frames_rebuilt() const { return impl_ ? impl_->ecc_rebuilt : 0; }

}  // namespace PS1
