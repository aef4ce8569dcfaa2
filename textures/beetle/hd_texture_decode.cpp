// textures/beetle/hd_texture_decode.cpp — the decode cache: the draw path
// asks for a key and later borrows its pixels without ever waiting; one
// worker thread per pack decodes queued files below normal priority.
// Decoded images share a byte budget and leave least recently used first;
// images the preloader pinned stay outside it for the pack's lifetime.
//
// Lock order: the cache's lock is the only lock here, and no other lock is
// taken while it is held. Files are read and decoded outside it.
#include <new>

#include "platform/thread.h"
#include "textures/beetle/hd_texture_pack_internal.h"

namespace qv::textures::hd_pack {
namespace {

using Holder = std::shared_ptr<const DecodedImage>;

// Drops ready, unpinned images, least recently used first, until extra more
// bytes fit the budget or nothing is left to drop. Under the lock.
void evict_decode_cache(DecodeCache &c, uint64_t extra) {
  while (c.used + extra > c.budget) {
    auto oldest = c.items.end();
    for (auto it = c.items.begin(); it != c.items.end(); ++it)
      if (it->second.state == kReady && !it->second.pinned &&
          (oldest == c.items.end() || it->second.last_use < oldest->second.last_use))
        oldest = it;
    if (oldest == c.items.end()) return;
    c.used -= oldest->second.bytes;
    c.items.erase(oldest);  // a loan keeps the image alive
  }
}

void decode_worker(DecodeCache *c) {
  qv::platform::set_current_thread_priority(qv::platform::ThreadPriority::BelowNormal);
  qv::platform::set_current_thread_name("hd-decode");
  std::unique_lock<std::mutex> lock(c->lock);
  for (;;) {
    c->wake.wait(lock, [c] { return c->stop || !c->queue.empty(); });
    if (c->stop) return;  // keys left in the queue are dropped
    const uint64_t key = c->queue.front();
    c->queue.pop_front();
    auto item = c->items.find(key);
    if (item == c->items.end()) continue;
    item->second.state = kDecoding;
    const std::string path = item->second.path;
    const uint64_t budget = c->budget;
    lock.unlock();
    // The reader checks the header first and refuses more than 8,192 pixels
    // a side, or more RGBA than the budget, before it decodes anything. The
    // side bound holds for this pack too: a small file can declare a huge
    // picture, and the decoder must refuse it before it allocates for it.
    std::shared_ptr<DecodedImage> image = texture_image_load(path, budget);
    lock.lock();
    item = c->items.find(key);
    if (item == c->items.end()) continue;
    const uint64_t bytes = image ? uint64_t(image->width) * image->height * 4 : 0;
    if (!image || bytes > c->budget) {
      item->second.state = kFailed;
      continue;
    }
    evict_decode_cache(*c, bytes);
    if (c->used + bytes > c->budget) {
      item->second.state = kFailed;
      continue;
    }
    item->second.image = std::move(image);
    item->second.bytes = bytes;
    item->second.last_use = ++c->clock;
    item->second.state = kReady;
    c->used += bytes;
  }
}

}  // namespace

void stop_decode_worker(DecodeCache &cache) {
  {
    std::lock_guard<std::mutex> lock(cache.lock);
    cache.stop = true;
  }
  cache.wake.notify_all();
  if (cache.worker.joinable()) cache.worker.join();
}

}  // namespace qv::textures::hd_pack

using namespace qv::textures::hd_pack;

extern "C" int hd_texture_pack_request_decode(HdTexturePack *pack, uint32_t texture_hash, uint32_t palette_hash) {
  if (!pack) return -1;
  const uint64_t key = make_key(texture_hash, palette_hash);
  const auto entry = pack->entries.find(key);  // the index never changes: no lock
  if (entry == pack->entries.end() || entry->second.ambiguous) return -1;
  DecodeCache &c = pack->cache;
  try {
    std::lock_guard<std::mutex> lock(c.lock);
    if (auto it = c.items.find(key); it != c.items.end()) {
      if (it->second.state == kReady) {
        it->second.last_use = ++c.clock;
        return 1;
      }
      return it->second.state == kFailed ? -1 : 0;
    }
    if (c.budget == 0) return -1;
    if (c.queue.size() >= kDecodeQueueMax || c.stop) return 0;
    DecodeItem item;
    item.path = entry->second.path;
    auto added = c.items.emplace(key, std::move(item)).first;
    try {
      c.queue.push_back(key);
      // The worker waits for this lock, so it sees the key once we return.
      if (!c.started) {
        c.worker = std::thread(decode_worker, &c);
        c.started = true;
      }
    } catch (...) {
      if (!c.queue.empty() && c.queue.back() == key) c.queue.pop_back();
      c.items.erase(added);
      throw;
    }
  } catch (...) {
    return -1;  // allocation or thread start failed
  }
  c.wake.notify_one();
  return 0;
}

extern "C" int hd_texture_pack_acquire_decoded(HdTexturePack *pack, uint32_t texture_hash, uint32_t palette_hash,
                                               HdTexturePixels *out) {
  if (!out) return -1;
  *out = HdTexturePixels{};
  if (!pack) return -1;
  DecodeCache &c = pack->cache;
  std::lock_guard<std::mutex> lock(c.lock);
  const auto it = c.items.find(make_key(texture_hash, palette_hash));
  if (it == c.items.end() || it->second.state == kQueued || it->second.state == kDecoding) return 0;
  if (it->second.state == kFailed) return -1;
  auto *holder = new (std::nothrow) Holder(it->second.image);
  if (!holder) return -1;
  const DecodedImage &image = **holder;
  out->pixels = image.rgba.data();
  out->width = image.width;
  out->height = image.height;
  out->stride = image.width * 4;
  out->holder = holder;
  it->second.last_use = ++c.clock;
  return 1;
}

extern "C" void hd_texture_pixels_release(HdTexturePixels *p) {
  if (!p) return;
  delete static_cast<Holder *>(p->holder);  // the last reference frees the image
  *p = HdTexturePixels{};
}

extern "C" void hd_texture_pack_set_decode_budget(HdTexturePack *pack, uint64_t bytes) {
  if (!pack) return;
  std::lock_guard<std::mutex> lock(pack->cache.lock);
  pack->cache.budget = bytes;
  evict_decode_cache(pack->cache, 0);
}

extern "C" void hd_texture_pack_destroy(HdTexturePack *pack) {
  delete pack;  // the destructor stops and joins the worker first
}
