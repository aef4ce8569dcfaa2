// textures/duck/duck_preload.cpp — the replacements-folder pack's worker
// table as the preload fills it: its entries that are not ambiguous, in list
// order, keyed by entry id (the position counted from 1), committed as
// decoded, pinned records outside the worker's resident bytes.
#include "textures/duck/duck_texture_pack.h"

#include "textures/duck/duck_pack_internal.h"
#include "textures/hd_preload_internal.h"

using namespace qv::textures::duck;

namespace {

class WorkerRecords final : public qv::textures::preload::MapRecords<decltype(Worker::decodes)> {
 public:
  void each_entry(const EntryFn &f) override {
    for (size_t i = 0; i < pack_.entries.size(); ++i)
      if (!pack_.entries[i].ambiguous) f(i + 1, pack_.entries[i].path);
  }
  explicit WorkerRecords(DuckTexturePack &pack)
      : MapRecords(pack.worker.mutex, pack.worker.decodes, pack.worker.clock, pack.worker.budget,
                   {kQueued, kDecoding, kDecoded}),
        pack_(pack) {}

 private:
  uint64_t held_bytes(const Decode &record) override { return record.image ? record.image->rgba.size() : 0; }
  void leave_budget(const Decode &record) override { pack_.worker.resident_bytes -= record.image->rgba.size(); }
  void now_pinned(Decode &, uint64_t) override {
    ++pack_.worker.decodes_done;
    ++pack_.worker.pinned;
  }

  DuckTexturePack &pack_;
};

}  // namespace

extern "C" int duck_texture_pack_preload(DuckTexturePack *pack, uint64_t budget, uint32_t threads,
                                         HdTexturePreloadStats *out) {
  return qv::textures::preload::preload_pack<WorkerRecords>(pack, budget, threads, out);
}
