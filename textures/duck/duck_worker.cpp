// textures/duck/duck_worker.cpp — the pack's one background thread: it
// writes queued dumps as PNG files (before anything else) and decodes the
// replacement images the draw path asked for, so that neither ever waits
// on a file. Decoded images share a byte budget and leave least recently
// used first; pinned (preloaded) ones stay.
//
// Lock order: the worker's mutex, then the process-wide PNG writer lock,
// which is only taken without the worker's mutex held. File reading,
// decoding and encoding happen outside the worker's mutex.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <system_error>
#include <unistd.h>

#include "platform/fs.h"
#include "platform/thread.h"
#include "textures/duck/duck_pack_internal.h"
#include "textures/image/png_rgba.h"

namespace qv::textures::duck {
namespace {

constexpr size_t kDecodeQueueMax = 32;
constexpr size_t kDecodeRecordMax = 512;  // records the draw path made (not preloaded)

// Serialises PNG encoding and writing across the workers of all packs.
// Never destroyed: a session destroyed at exit still writes its last dumps.
std::mutex &png_writer_mutex() {
  static std::mutex *m = new std::mutex;
  return *m;
}

using Holder = ImageRef;

// Drops the least recently used decoded, unpinned image (the lowest id on a
// tie); false when there is none. Under the mutex.
bool evict_one(Worker &w) {
  auto oldest = w.decodes.end();
  for (auto it = w.decodes.begin(); it != w.decodes.end(); ++it)
    if (it->second.state == kDecoded && !it->second.pinned &&
        (oldest == w.decodes.end() || it->second.last_use < oldest->second.last_use))
      oldest = it;
  if (oldest == w.decodes.end()) return false;
  w.resident_bytes -= oldest->second.image->rgba.size();
  ++w.evictions;
  w.decodes.erase(oldest);
  return true;
}

void worker_main(Worker *w) {
  qv::platform::set_current_thread_priority(qv::platform::ThreadPriority::BelowNormal);
  qv::platform::set_current_thread_name("texture-pack");
  std::unique_lock<std::mutex> lock(w->mutex);
  for (;;) {
    w->wake.wait(lock, [w] { return w->stop || !w->dump_queue.empty() || !w->decode_queue.empty(); });
    if (w->dump_queue.empty() && w->stop) return;  // queued decodes are abandoned
    if (!w->dump_queue.empty()) {
      Dump job = std::move(w->dump_queue.front());
      w->dump_queue.pop_front();
      w->writing = true;
      w->wake.notify_all();
      lock.unlock();
      std::string failure;
      try {
        failure = write_dump(job.path, *job.image);
      } catch (...) {
        failure = "texture dump allocation failed";
      }
      lock.lock();
      // The first failure is the one kept: it is what stopped dumping (every
      // later draw and flush reports it), and a later one is most often its
      // consequence (the same full disk or missing folder).
      if (!failure.empty() && w->error.empty()) w->error = failure;
      w->writing = false;
      w->queued_dump_bytes -= job.image->rgba.size();
      job.image.reset();
      w->wake.notify_all();
      continue;
    }
    const uint64_t id = w->decode_queue.front();
    w->decode_queue.pop_front();
    auto it = w->decodes.find(id);
    if (it == w->decodes.end()) continue;
    it->second.state = kDecoding;
    const std::string path = it->second.path;
    const uint64_t budget = w->budget;
    lock.unlock();
    ImageRef image = texture_image_load(path, budget);
    lock.lock();
    it = w->decodes.find(id);
    if (it == w->decodes.end()) continue;
    if (!image) {
      it->second.state = kFailed;
      continue;
    }
    const uint64_t bytes = image->rgba.size();
    while (w->resident_bytes + bytes > w->budget && evict_one(*w)) {
    }
    it = w->decodes.find(id);  // the evicted records never include this one, which is decoding
    if (w->resident_bytes + bytes > w->budget) {
      it->second.state = kFailed;
      continue;
    }
    w->resident_bytes += bytes;
    it->second.image = std::move(image);
    ++w->decodes_done;
    it->second.state = kDecoded;
    it->second.last_use = ++w->clock;
  }
}

void put_message(char *message, size_t size, const std::string &text) {
  if (message && size) std::snprintf(message, size, "%s", text.c_str());
}

}  // namespace

void start_worker(DuckTexturePack &pack) {
  Worker &w = pack.worker;
  if (w.started) return;
  w.thread = std::thread(worker_main, &w);
  w.started = true;
}

std::string write_dump(const std::string &path, const Image &image) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return "cannot create texture dump directory: " + ec.message();
  if (fs::exists(fs::symlink_status(path, ec))) return {};  // written before: the dump is done
  qv::platform::SiblingFile sibling(path, 0644);
  std::FILE *file = sibling.stream();
  if (!file) return "cannot create temporary texture dump PNG";
  bool written;
  {
    std::lock_guard<std::mutex> png_lock(png_writer_mutex());
    written = png_write_rgba(file, image.rgba.data(), image.width, image.height);
  }
  if (!written) return "cannot write texture dump PNG";
  // Published without replacing: a file that appeared meanwhile stays.
  switch (sibling.commit_new()) {
    case qv::platform::Publish::kOk:
    case qv::platform::Publish::kExists: return {};
    case qv::platform::Publish::kCannotWrite: return "cannot write texture dump PNG";
    case qv::platform::Publish::kCannotPublish: break;
  }
  return "cannot publish texture dump PNG";
}

}  // namespace qv::textures::duck

using namespace qv::textures::duck;

DuckTexturePack::~DuckTexturePack() {
  {
    std::lock_guard<std::mutex> lock(worker.mutex);
    worker.stop = true;
  }
  worker.wake.notify_all();
  if (worker.thread.joinable()) worker.thread.join();
}

extern "C" void duck_texture_pack_destroy(DuckTexturePack *pack) {
  if (!pack) return;
  std::string ignored;
  flush_dumps(*pack, &ignored);
  delete pack;
}

extern "C" int duck_texture_pack_request_decode(DuckTexturePack *pack, uint64_t id) {
  if (!pack || id == 0 || id > pack->entries.size() || pack->entries[id - 1].ambiguous) return -1;
  Worker &w = pack->worker;
  try {
    std::unique_lock<std::mutex> lock(w.mutex);
    if (auto it = w.decodes.find(id); it != w.decodes.end()) {
      it->second.last_use = ++w.clock;
      return it->second.state == kDecoded ? 1 : it->second.state == kFailed ? -1 : 0;
    }
    if (w.budget == 0) return -1;
    if (w.decode_queue.size() >= kDecodeQueueMax) return 0;
    if (w.decodes.size() - w.pinned >= kDecodeRecordMax) {
      auto oldest = w.decodes.end();
      for (auto it = w.decodes.begin(); it != w.decodes.end(); ++it)
        if ((it->second.state == kDecoded || it->second.state == kFailed) && !it->second.pinned &&
            (oldest == w.decodes.end() || it->second.last_use < oldest->second.last_use))
          oldest = it;
      if (oldest == w.decodes.end()) return 0;
      if (oldest->second.state == kDecoded) w.resident_bytes -= oldest->second.image->rgba.size();
      w.decodes.erase(oldest);
    }
    start_worker(*pack);
    Decode record;
    record.path = pack->entries[id - 1].path;
    w.decodes.emplace(id, std::move(record));
    w.decode_queue.push_back(id);
    lock.unlock();
    w.wake.notify_one();
    return 0;
  } catch (...) {
    return -1;
  }
}

extern "C" int duck_texture_pack_acquire_decoded(DuckTexturePack *pack, uint64_t id, DuckTexturePixels *out) {
  if (out) *out = DuckTexturePixels{};
  if (!pack || !out) return -1;
  Worker &w = pack->worker;
  std::lock_guard<std::mutex> lock(w.mutex);
  const auto it = w.decodes.find(id);
  if (it == w.decodes.end() || it->second.state == kQueued || it->second.state == kDecoding) return 0;
  if (it->second.state == kFailed) return -1;
  auto *holder = new (std::nothrow) Holder(it->second.image);
  if (!holder) return -1;
  it->second.last_use = ++w.clock;
  const Image &image = **holder;
  *out = DuckTexturePixels{image.rgba.data(), image.width, image.height, image.width * 4, holder};
  return 1;
}

extern "C" void duck_texture_pixels_release(DuckTexturePixels *p) {
  if (!p) return;
  delete static_cast<Holder *>(p->holder);
  *p = DuckTexturePixels{};
}

extern "C" void duck_texture_pack_set_decode_budget(DuckTexturePack *pack, uint64_t bytes) {
  if (!pack) return;
  std::lock_guard<std::mutex> lock(pack->worker.mutex);
  pack->worker.budget = bytes;
  while (pack->worker.resident_bytes > bytes && evict_one(pack->worker)) {
  }
}

extern "C" int duck_texture_pack_flush_dumps(DuckTexturePack *pack, char *message, size_t message_size) {
  if (message && message_size) message[0] = 0;
  if (!pack) {
    put_message(message, message_size, "texture pack is null");
    return -1;
  }
  std::string text;
  if (flush_dumps(*pack, &text)) return 1;
  put_message(message, message_size, text);
  return -1;
}
