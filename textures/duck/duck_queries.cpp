// textures/duck/duck_queries.cpp — what the pack reports: its information
// (counts and one text of notes and errors), its settings, the linear-filter
// switch and the revision that tracking raises.
#include "textures/duck/duck_pack_internal.h"

using namespace qv::textures::duck;

// With a null pack the caller still gets a zeroed record, with null root and text.
extern "C" void duck_texture_pack_get_info(DuckTexturePack *pack, DuckTexturePackInfo *out) {
  if (!out) return;
  *out = DuckTexturePackInfo{};
  if (!pack) return;
  std::string text = pack->notes;
  auto append = [&](const std::string &part) {
    if (part.empty()) return;
    if (!text.empty()) text += "; ";
    text += part;
  };
  append(pack->error);
  {
    // The worker thread changes these fields while it runs; the remaining ones belong to the
    // session thread and are read without a lock.
    std::lock_guard<std::mutex> lock(pack->worker.mutex);
    append(pack->worker.error);
    out->decodes = pack->worker.decodes_done;
    out->evictions = pack->worker.evictions;
    out->decoded_bytes = pack->worker.resident_bytes;
  }
  // Stored in the pack so that the pointer given out below outlives this call; the next call
  // replaces it.
  pack->info_text = std::move(text);
  out->root = pack->root.c_str();
  out->text = pack->info_text.c_str();
  out->entries = pack->entries.size();
  out->ambiguous = pack->ambiguous_count;
  out->notes = pack->note_count;
  out->dumps_queued = pack->dumps_queued;
  out->snapshot_bytes = pack->snapshot_bytes;
  // Sources of 3 and 2 records, the second not dirty, report one pending source and 3 pending
  // records.
  for (const SourceRef &s : pack->source_queue)
    if (s->owner == pack && s->dirty && !s->records.empty()) {
      ++out->pending_sources;
      out->pending_records += s->records.size();
    }
}

// A null pack gives an all-zero record, not the values of default_settings.
extern "C" void duck_texture_pack_get_config(const DuckTexturePack *pack, DuckTexturePackConfig *out) {
  if (!out) return;
  *out = pack ? pack->settings.config : DuckTexturePackConfig{};
}

extern "C" int duck_texture_pack_linear_filter(const DuckTexturePack *pack) {
  return pack && pack->settings.config.ReplacementScaleLinearFilter ? 1 : 0;
}

// A new pack starts at 1, while a null pack answers 0.
extern "C" uint64_t duck_texture_pack_revision(const DuckTexturePack *pack) { return pack ? pack->revision : 0; }
