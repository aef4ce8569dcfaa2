// mods/resident/resident_queries.cpp — reaching a resident pack's files and
// derived blobs without copying, the bytes behind a disc sector, a check of
// guest memory against a digest, the ring of serve events, and the two JSON
// reports the debug server shows.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "diag/trace/seq_ring.h"
#include "disc/sha256.h"
#include "mods/resident/resident_pack.h"
#include "mods/runtime/guest_machine.h"
#include "mods/runtime/psx_mod_api.h"
#include "runtime/include/psx_host.h"

namespace QuorvalenV4 {
namespace {

// Answers questions about a finished pack and reports on its use. The file, derived and sector
// queries return pointers into the pack's own data, valid only while the pack lives and its data
// vector is unchanged; they use blob indices unchecked, relying on how the pack was built or
// loaded. psx_resident_record notes events in a fixed ring, which psx_resident_events_json filters
// by frame, while psx_resident_status_json walks the preparation records. Both reports build their
// whole text first and hand it over through deliver, which copies all of it or nothing.
constexpr uint32_t kEventSlots = 8192;
constexpr uint32_t kGuestChunk = 256;  // guest bytes hashed at a time

struct ResidentEvent {
  uint64_t seq = 0;
  uint64_t frame = 0;
  uint64_t cycle = 0;
  // Only the pointer is kept, so the text must outlive the event's stay in the ring.
  const char *op = nullptr;  // the caller's literal
  int32_t file = 0;
  uint32_t lba = 0;
  uint32_t bytes = 0;
  uint32_t served = 0;
};

// The event ring. Written and read on the emulation thread only.
qv::diag::SeqRing<ResidentEvent, kEventSlots> g_events;

// The one bounds check behind the file queries: a null pack and an index past the end both give
// null.
const PSXResidentPack::FileRec *file_at(const PSXResidentPack *pack, uint32_t index) {
  return pack && index < pack->files.size() ? &pack->files[index] : nullptr;
}

void json_string(std::string &out, const std::string &text) {
  out += '"';
  // Read as unsigned so that bytes from 0x80 up are not negative and taken for control characters;
  // they pass through unchanged.
  for (const unsigned char c : text) {
    if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void append(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
// One call adds at most 255 characters and cuts the rest, so texts of unknown length go through
// json_string instead.
void append(std::string &out, const char *format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length it wanted, which may exceed the buffer; the minimum keeps the
  // copy inside what was written.
  if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// The terminator counts: a text of 10 characters needs a size of 11. On 0 the caller's buffer is
// untouched, so it can try again with a larger one.
int deliver(const std::string &text, char *out, uint32_t size) {
  if (!out || text.size() + 1 > size) return 0;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 1;
}

}  // namespace

void resident_reset_for_tests() {
  // Destroys the packs the records own, and with them every pointer the queries gave out into
  // their data.
  resident_records().clear();
  g_events.total = 0;
}

}  // namespace QuorvalenV4

using QuorvalenV4::file_at;

extern "C" {

uint32_t psx_resident_file_count(const PSXResidentPack *pack) {
  return pack ? static_cast<uint32_t>(pack->files.size()) : 0;
}

// out_size is the file's true length, out_stored_size the length in whole sectors that may be read
// from the pointer. On null neither is written.
const uint8_t *psx_resident_file(const PSXResidentPack *pack, uint32_t index, uint32_t *out_size,
                                 uint32_t *out_stored_size) {
  const PSXResidentPack::FileRec *f = file_at(pack, index);
  if (!f) return nullptr;
  if (out_size) *out_size = f->size;
  if (out_stored_size) *out_stored_size = f->stored_size;
  return pack->data.data() + pack->blobs[f->blob].offset;
}

// An index out of range gives 0, which is also a possible lba; check against
// psx_resident_file_count to tell them apart.
uint32_t psx_resident_file_lba(const PSXResidentPack *pack, uint32_t index) {
  const PSXResidentPack::FileRec *f = file_at(pack, index);
  return f ? f->lba : 0;
}

uint32_t psx_resident_file_stock(const PSXResidentPack *pack, uint32_t index) {
  const PSXResidentPack::FileRec *f = file_at(pack, index);
  return f ? f->stock : 0;
}

uint32_t psx_resident_modified_files(const PSXResidentPack *pack) { return pack ? pack->modified_files : 0; }

uint32_t psx_resident_derived_count(const PSXResidentPack *pack) {
  return pack ? static_cast<uint32_t>(pack->derived.size()) : 0;
}

const uint8_t *psx_resident_derived(const PSXResidentPack *pack, uint32_t index, uint32_t *out_file,
                                    uint32_t *out_kind, uint8_t *out_params16, uint32_t *out_size) {
  if (!pack || index >= pack->derived.size()) return nullptr;
  const PSXResidentPack::DerivedRec &d = pack->derived[index];
  const PSXResidentPack::Blob &b = pack->blobs[d.blob];
  if (out_file) *out_file = d.file;
  if (out_kind) *out_kind = d.kind;
  // The caller's array must hold 16 bytes.
  if (out_params16) std::memcpy(out_params16, d.params.data(), 16);
  if (out_size) *out_size = b.size;
  return pack->data.data() + b.offset;
}

// lba is a sector number but count is in bytes. The whole run must lie in one file's stored bytes;
// it is never pieced together from two.
const uint8_t *psx_resident_find_lba(const PSXResidentPack *pack, uint32_t lba, uint32_t count, uint32_t *out_file) {
  if (!pack || pack->lba_index.empty()) return nullptr;
  // The last file in LBA order whose first sector is not above lba.
  size_t lo = 0, hi = pack->lba_index.size();
  // Entries before lo start at or below lba, entries from hi on start above it. With files at 20,
  // 300 and 500, a search for 302 ends at lo = 2, so entry 1, the file at 300, is the candidate.
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (pack->files[pack->lba_index[mid]].lba <= lba) lo = mid + 1;
    else hi = mid;
  }
  // The sector lies before the first file.
  if (lo == 0) return nullptr;
  const uint32_t index = pack->lba_index[lo - 1];
  const PSXResidentPack::FileRec &f = pack->files[index];
  // Sector 302 in a file at 300 is byte 2 * 2048 = 4096. Widening first keeps a distant sector
  // from wrapping to a small offset.
  const uint64_t offset = uint64_t(lba - f.lba) * QuorvalenV4::kResidentSector;
  // Also rejects sectors in a gap between files, which the search assigns to the file before it.
  // Reading 2048 bytes at offset 4096 needs a stored size of at least 6144.
  if (uint64_t(f.stored_size) < offset + count) return nullptr;
  if (out_file) *out_file = index;
  return pack->data.data() + pack->blobs[f.blob].offset + offset;
}

// One digest runs over all ranges joined in the given order. Their addresses and borders are not
// hashed, so only the bytes and their sequence count.
int psx_resident_guest_ranges_match(const PSXResidentRange *ranges, uint32_t count, const char *expected_sha256) {
  if (!ranges || count == 0 || !expected_sha256) return 0;
  PsxSha256Ctx ctx;
  psx_sha256_init(&ctx);
  uint8_t chunk[QuorvalenV4::kGuestChunk];
  for (uint32_t r = 0; r < count; ++r) {
    // end is exclusive: equal ends add no bytes, while a reversed range fails the whole check.
    if (ranges[r].end < ranges[r].start) return 0;
    for (uint32_t address = ranges[r].start; address < ranges[r].end;) {
      // A range of 600 bytes goes in steps of 256, 256 and 88. The step never passes end, so
      // address cannot wrap.
      const uint32_t n = std::min(ranges[r].end - address, QuorvalenV4::kGuestChunk);
      for (uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>(psx_mod_read_byte(address + i));
      psx_sha256_update(&ctx, chunk, n);
      address += n;
    }
  }
  uint8_t digest[32];
  psx_sha256_final(&ctx, digest);
  return psx_sha256_hex(digest) == expected_sha256 ? 1 : 0;
}

// Returns served as it came, so a caller can record and return in one expression; the event itself
// keeps only 0 or 1.
uint32_t psx_resident_record(const char *op, int32_t file, uint32_t lba, uint32_t bytes, uint32_t served) {
  using namespace QuorvalenV4;
  const ModGuestServices &guest = mod_guest();
  ResidentEvent &e = g_events.push_numbered();
  e.frame = *psx_host_frame_counter();
  // The cycle counter is an optional service; without it events carry cycle 0.
  e.cycle = guest.cycle_count ? guest.cycle_count() : 0;
  // Null becomes "?" because the report later builds a string from this pointer.
  e.op = op && op[0] ? op : "?";
  e.file = file;
  e.lba = lba;
  e.bytes = bytes;
  e.served = served ? 1 : 0;
  return served;
}

int psx_resident_status_json(char *out, uint32_t size) {
  using namespace QuorvalenV4;
  if (!out) return 0;
  std::string text = "[";
  bool first = true;
  for (const auto &r : resident_records()) {
    if (!first) text += ',';
    first = false;
    text += "{\"title\":";
    json_string(text, r->title);
    text += ",\"format\":";
    json_string(text, r->format);
    text += ",\"state\":";
    json_string(text, r->state);
    text += ",\"error\":";
    json_string(text, r->error);
    text += ",\"path\":";
    json_string(text, r->path);
    // A record may have no pack; its counts are then reported as 0 beside its state and error.
    const PSXResidentPack *p = r->pack.get();
    append(text, ",\"files\":%u,\"modified\":%u,\"derived\":%u,\"blobs\":%u,\"bytes\":%llu,\"ms\":%.1f}",
           p ? static_cast<unsigned>(p->files.size()) : 0u, p ? p->modified_files : 0u,
           p ? static_cast<unsigned>(p->derived.size()) : 0u, p ? static_cast<unsigned>(p->blobs.size()) : 0u,
           p ? static_cast<unsigned long long>(p->data.size()) : 0ull, r->ms);
  }
  text += ']';
  return deliver(text, out, size);
}

int psx_resident_events_json(char *out, uint32_t size, uint64_t first_frame, uint64_t last_frame, uint32_t most) {
  using namespace QuorvalenV4;
  if (!out) return 0;
  const uint64_t total = g_events.total;
  const qv::diag::RingView<ResidentEvent> events = g_events.view();
  // Walking from the newest makes the limit drop the oldest matches: with five matches and most at
  // 3, the latest three remain.
  std::vector<const ResidentEvent *> picked;  // newest first
  for (uint64_t i = 0; i < events.available() && picked.size() < most; ++i) {
    const ResidentEvent &e = events.newest(i);
    // Both frame bounds are inclusive.
    if (e.frame >= first_frame && e.frame <= last_frame) picked.push_back(&e);
  }
  std::string text;
  append(text, "{\"total\":%llu,\"capacity\":%u,\"entries\":[", static_cast<unsigned long long>(total), kEventSlots);
  // Walks backwards so the report runs from oldest to newest. The test lowers i before the body,
  // so the first entry has i + 1 equal to the count and gets no comma.
  for (size_t i = picked.size(); i-- > 0;) {
    const ResidentEvent &e = *picked[i];
    append(text, "%s{\"seq\":%llu,\"frame\":%llu,\"cycle\":%llu,\"op\":", i + 1 == picked.size() ? "" : ",",
           static_cast<unsigned long long>(e.seq), static_cast<unsigned long long>(e.frame),
           static_cast<unsigned long long>(e.cycle));
    json_string(text, e.op);
    append(text, ",\"file\":%d,\"lba\":%u,\"bytes\":%u,\"served\":%u}", e.file, e.lba, e.bytes, e.served);
  }
  text += "]}";
  return deliver(text, out, size);
}

}  // extern "C"
