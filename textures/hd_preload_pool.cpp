// textures/hd_preload_pool.cpp — the preloading pool, the decoding of a
// work list and the preload itself, shared by both pack kinds.
//
// Worker threads touch only their own status and result slot and three
// atomics (next index, failures, reserved bytes); files are read and
// decoded without any lock. Memory stays bounded while several threads
// decode at once: every image reserves its RGBA size before decoding.
#include "textures/hd_preload_internal.h"

#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>

#include "runtime/include/qv_assert.h"

namespace qv::textures::preload {
namespace {

// The counts of one call, from the eligible and resident counts and the
// statuses, with the first failed images of paths (decode_all's list) named;
// the result the preload answers.
int finish_stats(uint32_t eligible, uint32_t resident, const Decoded &d, const std::vector<std::string> &paths,
                 uint64_t pinned_bytes, HdTexturePreloadStats *out) {
  uint32_t over_cap = 0;
  for (Status s : d.status) over_cap += s == kOverCap ? 1 : 0;
  // Each eligible image is resident, over the cap or failed, and only one of them.
  QV_ASSERT(resident + over_cap <= eligible);
  if (out) {
    out->named_count = 0;
    for (size_t i = 0; i < d.status.size() && i < paths.size(); ++i) {
      if (d.status[i] != kFailed || out->named_count >= HD_TEXTURE_PRELOAD_NAMED_FAILURES) continue;
      HdTexturePreloadFailure &f = out->named[out->named_count++];
      std::snprintf(f.path, sizeof f.path, "%s", paths[i].c_str());
      std::snprintf(f.reason, sizeof f.reason, "%s", i < d.reasons.size() ? d.reasons[i].c_str() : "");
    }
    out->eligible = eligible;
    out->resident = resident;
    out->over_cap = over_cap;
    out->failed = eligible - resident - over_cap;
    out->worker_errors = uint32_t(d.worker_errors);
    out->pinned_bytes = pinned_bytes;
  }
  return resident == eligible ? 1 : 0;
}

}  // namespace

uint64_t run_on(uint64_t count, uint32_t threads, uint32_t hardware, const std::function<void(uint64_t)> &f,
                uint32_t *started) {
  std::atomic<uint64_t> next{0}, failures{0};
  auto loop = [&] {
    for (;;) {
      const uint64_t index = next.fetch_add(1);
      if (index >= count) return;
      try {
        f(index);
      } catch (...) {
        failures.fetch_add(1);
      }
    }
  };
  uint32_t want = threads ? threads : 1;
  if (hardware == 0) want = 1;  // unknown: the calling thread alone
  if (want > hardware && hardware) want = hardware;
  uint64_t extra = want - 1;
  if (count == 0) extra = 0;
  else if (extra > count - 1) extra = count - 1;
  std::vector<std::thread> pool;
  try {
    pool.reserve(size_t(extra));
    for (uint64_t i = 0; i < extra; ++i) pool.emplace_back(loop);
  } catch (...) {
    // A thread that cannot start is not retried: the work goes on with the
    // threads already running and this one.
  }
  if (started) *started = uint32_t(pool.size());
  loop();
  for (std::thread &t : pool) t.join();
  return failures.load();
}

uint64_t run(uint64_t count, uint32_t threads, const std::function<void(uint64_t)> &f) {
  return run_on(count, threads, std::thread::hardware_concurrency(), f, nullptr);
}

Decoded decode_all(const std::vector<std::string> &paths, uint64_t remaining, uint64_t image_limit,
                   uint32_t threads) {
  Decoded d;
  d.status.assign(paths.size(), kUntouched);
  d.images.resize(paths.size());
  d.reasons.resize(paths.size());
  std::atomic<uint64_t> reserved{0};
  auto job = [&](uint64_t i) {
    d.status[i] = kFailed;
    std::string &reason = d.reasons[i];
    reason = "the preload ran out of memory";  // until a step says otherwise
    std::vector<uint8_t> bytes;
    if (!texture_image_read_file(paths[i], &bytes)) {
      reason = "cannot read the file (empty, unreadable or larger than 64 MiB)";
      return;
    }
    TextureImageProbe probe;
    if (!texture_image_probe(bytes.data(), bytes.size(), image_limit, &probe, &reason)) return;
    const uint64_t need = uint64_t(uint32_t(probe.width)) * probe.height * 4;
    for (uint64_t r = reserved.load();;) {
      if (remaining < need || remaining - need < r) {
        d.status[i] = kOverCap;
        return;
      }
      if (reserved.compare_exchange_weak(r, r + need)) break;
    }
    auto give_back = [&] { reserved.fetch_sub(need); };
    try {
      DecodedTextureImage decoded;
      if (!texture_image_decode(bytes.data(), bytes.size(), image_limit, &decoded, &reason)) {
        give_back();
        return;
      }
      if (uint32_t(decoded.width) != uint32_t(probe.width) || decoded.height != probe.height ||
          decoded.rgba.size() != need) {
        reason = "texture dimensions changed during decode";
        give_back();
        return;
      }
      auto image = std::make_shared<TextureRgba>();
      image->rgba = std::move(decoded.rgba);
      image->width = uint32_t(decoded.width);
      image->height = decoded.height;
      d.images[i] = std::move(image);
      d.status[i] = kLoaded;  // the reservation stays with the image
      reason.clear();
    } catch (...) {
      give_back();
      throw;
    }
  };
  d.worker_errors = run(paths.size(), threads, job);
  return d;
}

int preload(PreloadRecords *records, uint64_t budget, uint32_t threads, HdTexturePreloadStats *out) {
  if (out) *out = HdTexturePreloadStats{};
  if (!records) return -1;
  try {
    std::vector<uint64_t> keys;
    std::vector<std::string> paths;
    uint64_t pinned_bytes = 0, image_limit = 0;
    uint32_t eligible = 0, resident = 0;
    {
      std::lock_guard<std::mutex> lock(records->lock());
      pinned_bytes = records->pinned_bytes();
      image_limit = records->image_limit();
      records->each_entry([&](uint64_t key, const std::string &path) {
        ++eligible;
        if (records->pinned(key)) {
          ++resident;
          return;
        }
        keys.push_back(key);
        paths.push_back(path);
      });
      if (budget < pinned_bytes) {
        finish_stats(eligible, resident, {}, {}, pinned_bytes, out);
        return -1;
      }
    }
    const Decoded d = decode_all(paths, budget - pinned_bytes, image_limit, threads);
    QV_ASSERT(d.status.size() == keys.size() && d.images.size() == keys.size());  // one slot per path
    std::lock_guard<std::mutex> lock(records->lock());
    for (size_t i = 0; i < keys.size(); ++i) {
      if (d.status[i] != kLoaded) continue;
      const uint64_t bytes = uint64_t(d.images[i]->width) * d.images[i]->height * 4;
      if (!records->pin(keys[i], paths[i], d.images[i], bytes)) continue;  // the loaded image is dropped
      pinned_bytes += bytes;
      ++resident;
    }
    return finish_stats(eligible, resident, d, paths, pinned_bytes, out);
  } catch (...) {
    return -1;  // images not committed yet are dropped
  }
}

}  // namespace qv::textures::preload
