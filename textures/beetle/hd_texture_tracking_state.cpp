// textures/beetle/hd_texture_tracking_state.cpp — the upload tracking as
// bytes ("HDT1", version 1), for the residency blob beside a savestate and
// for carrying tracking into a reloaded pack.
//
// Little-endian, unaligned. Header: magic, u32 version, u64 next serial,
// u32 upload count, u32 reserved 0. Per upload, oldest first: u64 serial,
// u32 hash, u16 width, u16 height, u32 fragment count, then the fragments
// as six u16 (x, y, width, height, src_x, src_y). The reader checks every
// field against what a running pack can hold before anything changes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "textures/beetle/hd_texture_pack_internal.h"

namespace qv::textures::hd_pack {
namespace {

constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = 24;
constexpr size_t kUploadBytes = 20;
constexpr size_t kFragmentBytes = 12;
constexpr uint32_t kMaxUploads = 8192;
constexpr uint64_t kMaxFragments = 262144;
constexpr size_t kMaxBytes = 8388608;  // 8 MiB

void append_u16_le(std::vector<uint8_t> &out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void append_u32_le(std::vector<uint8_t> &out, uint32_t v) {
  append_u16_le(out, uint16_t(v));
  append_u16_le(out, uint16_t(v >> 16));
}
void append_u64_le(std::vector<uint8_t> &out, uint64_t v) {
  append_u32_le(out, uint32_t(v));
  append_u32_le(out, uint32_t(v >> 32));
}

// Reads that refuse to run past the end; nothing beyond size is touched.
struct Reader {
  const uint8_t *p;
  size_t left;
  bool take_u16_le(uint16_t *v) {
    if (left < 2) return false;
    *v = uint16_t(p[0] | p[1] << 8);
    p += 2;
    left -= 2;
    return true;
  }
  bool take_u32_le(uint32_t *v) {
    uint16_t lo, hi;
    if (!take_u16_le(&lo) || !take_u16_le(&hi)) return false;
    *v = uint32_t(lo) | uint32_t(hi) << 16;
    return true;
  }
  bool take_u64_le(uint64_t *v) {
    uint32_t lo, hi;
    if (!take_u32_le(&lo) || !take_u32_le(&hi)) return false;
    *v = uint64_t(lo) | uint64_t(hi) << 32;
    return true;
  }
};

bool fragment_fits(const Fragment &f, uint32_t upload_width, uint32_t upload_height) {
  return f.width != 0 && f.height != 0 && f.x <= kVramWidth - 1 && f.y <= kVramHeight - 1 &&
         f.x + f.width <= kVramWidth && f.y + f.height <= kVramHeight && f.src_x < upload_width &&
         f.src_y < upload_height && f.src_x + f.width <= upload_width && f.src_y + f.height <= upload_height;
}

// True when no two fragments overlap: a sweep over x keeps the rows of the
// fragments open at that column, which must be disjoint, so a new one only
// has to be checked against its neighbours. n log n, whatever the count.
bool disjoint(const std::vector<Fragment> &fragments) {
  struct Event {
    uint32_t x;
    int opens;  // closes sort before opens at the same column: edges touch
    uint32_t index;
  };
  std::vector<Event> events;
  events.reserve(fragments.size() * 2);
  for (uint32_t i = 0; i < fragments.size(); ++i) {
    events.push_back({fragments[i].x, 1, i});
    events.push_back({fragments[i].x + fragments[i].width, 0, i});
  }
  std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
    return a.x != b.x ? a.x < b.x : a.opens < b.opens;
  });
  std::map<uint32_t, uint32_t> open;  // row start -> row end
  for (const Event &e : events) {
    const Fragment &f = fragments[e.index];
    if (!e.opens) {
      open.erase(f.y);
      continue;
    }
    auto next = open.lower_bound(f.y);
    if (next != open.end() && next->first < f.y + f.height) return false;
    if (next != open.begin() && std::prev(next)->second > f.y) return false;
    open.emplace(f.y, f.y + f.height);
  }
  return true;
}

bool parse(const void *data, size_t size, std::list<Upload> *uploads, uint64_t *next_serial) {
  if (!data || size < kHeaderBytes || size > kMaxBytes) return false;
  const auto *bytes = static_cast<const uint8_t *>(data);
  if (std::memcmp(bytes, "HDT1", 4) != 0) return false;
  Reader r{bytes + 4, size - 4};
  uint32_t version, count, reserved;
  uint64_t next;
  if (!r.take_u32_le(&version) || !r.take_u64_le(&next) || !r.take_u32_le(&count) || !r.take_u32_le(&reserved))
    return false;
  if (version != kVersion || next == 0 || reserved != 0 || count > kMaxUploads) return false;
  std::unordered_set<uint64_t> serials;
  uint64_t fragments_total = 0, largest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Upload u;
    uint32_t fragments;
    if (!r.take_u64_le(&u.serial) || !r.take_u32_le(&u.hash) || !r.take_u16_le(&u.width) ||
        !r.take_u16_le(&u.height) || !r.take_u32_le(&fragments))
      return false;
    if (u.serial == 0 || u.width < 1 || u.width > kVramWidth || u.height < 1 || u.height > kVramHeight ||
        fragments < 1)
      return false;
    fragments_total += fragments;
    if (fragments_total > kMaxFragments || r.left < size_t(fragments) * kFragmentBytes) return false;
    u.fragments.resize(fragments);
    for (Fragment &f : u.fragments) {
      uint16_t v[6];
      for (uint16_t &w : v) r.take_u16_le(&w);
      f = {v[0], v[1], v[2], v[3], v[4], v[5]};
      if (!fragment_fits(f, u.width, u.height)) return false;
    }
    if (!disjoint(u.fragments)) return false;
    for (const Fragment &f : u.fragments) {
      const Rect fr{f.x, f.y, f.width, f.height};
      if (u.bounds.width == 0) {
        u.bounds = fr;
      } else {
        const uint32_t x0 = std::min(u.bounds.x, fr.x), y0 = std::min(u.bounds.y, fr.y);
        const uint32_t x1 = std::max(u.bounds.x + u.bounds.width, fr.x + fr.width);
        const uint32_t y1 = std::max(u.bounds.y + u.bounds.height, fr.y + fr.height);
        u.bounds = {x0, y0, x1 - x0, y1 - y0};
      }
    }
    if (!serials.insert(u.serial).second) return false;
    largest = std::max(largest, u.serial);
    uploads->push_back(std::move(u));
  }
  if (r.left != 0 || largest >= next) return false;
  *next_serial = next;
  return true;
}

// What the writer refuses: a state the reader would refuse, or one that no
// longer fits the format's limits.
bool writable(const UploadTracking &t) {
  if (t.next_serial == 0 || t.uploads.size() > kMaxUploads) return false;
  uint64_t fragments = 0;
  size_t bytes = kHeaderBytes;
  for (const Upload &u : t.uploads) {
    if (u.serial == 0 || u.serial >= t.next_serial || u.width == 0 || u.width > kVramWidth || u.height == 0 ||
        u.height > kVramHeight || u.fragments.empty())
      return false;
    fragments += u.fragments.size();
    if (fragments > kMaxFragments) return false;
    for (const Fragment &f : u.fragments)
      if (!fragment_fits(f, u.width, u.height)) return false;
    bytes += kUploadBytes + u.fragments.size() * kFragmentBytes;
    if (bytes > kMaxBytes) return false;
  }
  return true;
}

}  // namespace
}  // namespace qv::textures::hd_pack

using namespace qv::textures::hd_pack;

extern "C" int hd_texture_pack_tracking_state_save(HdTexturePack *pack, void **out, size_t *out_size) {
  if (!out || !out_size) return 0;
  *out = nullptr;
  *out_size = 0;
  static const UploadTracking kEmpty;
  const UploadTracking &t = pack ? pack->tracking : kEmpty;
  if (!writable(t)) return 0;
  std::vector<uint8_t> bytes;
  try {
    bytes.insert(bytes.end(), {'H', 'D', 'T', '1'});
    append_u32_le(bytes, kVersion);
    append_u64_le(bytes, t.next_serial);
    append_u32_le(bytes, uint32_t(t.uploads.size()));
    append_u32_le(bytes, 0);
    for (const Upload &u : t.uploads) {
      append_u64_le(bytes, u.serial);
      append_u32_le(bytes, u.hash);
      append_u16_le(bytes, u.width);
      append_u16_le(bytes, u.height);
      append_u32_le(bytes, uint32_t(u.fragments.size()));
      for (const Fragment &f : u.fragments)
        for (uint32_t v : {f.x, f.y, f.width, f.height, f.src_x, f.src_y}) append_u16_le(bytes, uint16_t(v));
    }
  } catch (...) {
    return 0;
  }
  void *blob = std::malloc(bytes.size());
  if (!blob) return 0;
  std::memcpy(blob, bytes.data(), bytes.size());
  *out = blob;
  *out_size = bytes.size();
  return 1;
}

extern "C" int hd_texture_pack_tracking_state_check(const void *data, size_t size) {
  try {
    std::list<Upload> uploads;
    uint64_t next = 0;
    return parse(data, size, &uploads, &next) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

extern "C" int hd_texture_pack_tracking_state_load(HdTexturePack *pack, const void *data, size_t size) {
  try {
    std::list<Upload> uploads;
    uint64_t next = 0;
    if (!parse(data, size, &uploads, &next)) return 0;
    if (!pack) return 1;
    pack->tracking.uploads.swap(uploads);
    pack->tracking.next_serial = next;
    rebuild_index(pack->tracking);
    return 1;
  } catch (...) {
    return 0;
  }
}
