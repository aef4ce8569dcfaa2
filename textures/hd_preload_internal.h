// textures/hd_preload_internal.h — preloading, as both pack kinds do it:
// the worker pool, the decoding of a work list under a byte budget, and the
// one preload that lists a pack's entries, decodes them and pins the results.
// Each pack lends its decode records through PreloadRecords.
#pragma once

#include "textures/hd_texture_preload.h"
#include "textures/image/texture_image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv::textures::preload {

// run() with the hardware's thread count given (0 for unknown), and the
// number of extra threads it started written to started.
uint64_t run_on(uint64_t count, uint32_t threads, uint32_t hardware, const std::function<void(uint64_t)> &f,
                uint32_t *started);

enum Status : uint8_t { kUntouched = 0, kLoaded = 1, kFailed = 2, kOverCap = 3 };

struct Decoded {
  std::vector<Status> status;
  std::vector<std::shared_ptr<TextureRgba>> images;
  std::vector<std::string> reasons;  // for each kFailed image, why
  uint64_t worker_errors = 0;
};

// Reads and decodes every path on the pool. An image reserves its RGBA
// bytes from remaining before it is decoded (over cap when they do not
// fit) and must be no larger than image_limit; a failed decode gives its
// reservation back. Throws only when the result lists cannot be made.
Decoded decode_all(const std::vector<std::string> &paths, uint64_t remaining, uint64_t image_limit,
                   uint32_t threads);

// A pack's decode records as preload() uses them. preload() calls every
// member but lock() with that lock held.
class PreloadRecords {
 public:
  using EntryFn = std::function<void(uint64_t key, const std::string &path)>;
  // Guards the records.
  virtual std::mutex &lock() = 0;
  // The bytes of the images pinned now.
  virtual uint64_t pinned_bytes() = 0;
  // The largest image the records take (their on-demand budget).
  virtual uint64_t image_limit() = 0;
  // Calls f for every entry that is not ambiguous, in the pack's order, with
  // the key of its record and its image file as the pack lists it.
  virtual void each_entry(const EntryFn &f) = 0;
  // Whether the record of key holds a pinned image.
  virtual bool pinned(uint64_t key) = 0;
  // Makes image (bytes large) the ready, pinned record of key; false, the
  // image dropped, when that record is pinned or being decoded on demand.
  virtual bool pin(uint64_t key, const std::string &path, const std::shared_ptr<TextureRgba> &image,
                   uint64_t bytes) = 0;

 protected:
  ~PreloadRecords() = default;
};

// PreloadRecords over a map from key to a record with the fields state,
// pinned, path, image and last_use, as both pack kinds keep theirs. A pack
// kind adds the listing of its entries and its own byte accounting.
template <class Map>
class MapRecords : public PreloadRecords {
 public:
  using Record = typename Map::mapped_type;
  struct States {
    int32_t queued, decoding, ready;  // the decode states the records use
  };
  MapRecords(std::mutex &lock, Map &records, uint64_t &clock, const uint64_t &budget, States states)
      : lock_(lock), records_(records), clock_(clock), budget_(budget), states_(states) {}
  std::mutex &lock() override { return lock_; }
  uint64_t pinned_bytes() override {
    uint64_t bytes = 0;
    for (const auto &entry : records_)
      if (entry.second.pinned) bytes += held_bytes(entry.second);
    return bytes;
  }
  uint64_t image_limit() override { return budget_; }
  bool pinned(uint64_t key) override {
    const auto it = records_.find(key);
    return it != records_.end() && it->second.pinned;
  }
  bool pin(uint64_t key, const std::string &path, const std::shared_ptr<TextureRgba> &image,
           uint64_t bytes) override {
    auto it = records_.find(key);
    if (it != records_.end()) {
      const Record &r = it->second;
      if (r.pinned || r.state == states_.queued || r.state == states_.decoding) return false;
      if (r.state == states_.ready) leave_budget(r);
    } else {
      it = records_.emplace(key, Record{}).first;
    }
    Record &r = it->second;
    r.state = states_.ready;
    r.pinned = true;
    r.path = path;
    r.image = image;
    r.last_use = ++clock_;
    now_pinned(r, bytes);
    return true;
  }

 protected:
  ~MapRecords() = default;
  // The bytes a pinned record's image holds.
  virtual uint64_t held_bytes(const Record &r) = 0;
  // A ready record about to be pinned leaves the on-demand budget.
  virtual void leave_budget(const Record &r) = 0;
  // A record just pinned, its image bytes large.
  virtual void now_pinned(Record &r, uint64_t bytes) = 0;

 private:
  std::mutex &lock_;
  Map &records_;
  uint64_t &clock_;
  const uint64_t &budget_;
  States states_;
};

// Decodes the entries not pinned yet on up to threads threads and pins what
// the budget (over the images pinned already) takes; null records: -1. The
// records' lock is held only before the pool starts and after it ends. The
// results are those of hd_texture_pack_preload and duck_texture_pack_preload.
int preload(PreloadRecords *records, uint64_t budget, uint32_t threads, HdTexturePreloadStats *out);

// preload() over Records made from the pack (a PreloadRecords with a
// constructor from Pack &); a null pack: -1.
template <class Records, class Pack>
int preload_pack(Pack *pack, uint64_t budget, uint32_t threads, HdTexturePreloadStats *out) {
  if (!pack) return preload(nullptr, budget, threads, out);
  Records records(*pack);
  return preload(&records, budget, threads, out);
}

}  // namespace qv::textures::preload
