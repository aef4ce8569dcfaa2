// mods/package/plan_writes.cpp — the per-package steps of a resolution that
// turn a package's patches into guarded writes (with option values encoded)
// and its overlays into disc overlays (with their payloads read and
// checked). Problems are sentences in the plan's errors; the steps go on
// with the next entry so that one resolution reports all of them.
//
// The manifest reader has settled the shape of every patch (equal lengths,
// encoded values inside the guarded block, disjoint fields, linked LUI/ORI
// pairs); only the option values, chosen later, are checked here.
#include <algorithm>
#include <optional>

#include "mods/package/file_digest.h"
#include "mods/package/plan_internal.h"
#include "mods/package/value_rules.h"

namespace QuorvalenV4::modpkg {
namespace {

std::string owner_of(const std::string &package, const std::string &feature) { return package + "/" + feature; }

// The option's effective value plus addend, when it is a canonical integer and
// the sum stays within int64.
std::optional<int64_t> option_sum(const ModPackage &p, const ModSelection &s, const std::string &feature,
                                  const std::string &option, int64_t addend) {
  int64_t v = 0;
  int64_t u = 0;
  if (!parse_canonical_int64(effective_option_value(p, s, feature, option), v)) return std::nullopt;
  if (__builtin_add_overflow(v, addend, &u)) return std::nullopt;
  return u;
}

void put_le(std::vector<uint8_t> &out, size_t at, uint64_t value, uint64_t width) {
  for (uint64_t i = 0; i < width; ++i) out[at + i] = uint8_t(value >> (8 * i));
}

// One piece of new bytes at an offset inside the guarded block.
struct Piece {
  uint64_t offset;
  std::vector<uint8_t> bytes;
};

// The pieces an encoded value occupies at offset: the value's little-endian
// bytes, or for an LUI/ORI pair the two 16-bit immediates (bytes 0-1 the high
// half, as LUI loads it, bytes 4-5 the low half, which ORI zero-extends).
bool encode_pieces(ModValueEncoding encoding, int64_t u, uint64_t offset, std::vector<Piece> &pieces) {
  if (u < 0 || uint64_t(u) > encoding_max(encoding)) return false;
  const uint64_t value = uint64_t(u);
  if (encoding == ModValueEncoding::mips_lui_ori_u32) {
    pieces.push_back({offset, {uint8_t(value >> 16), uint8_t(value >> 24)}});
    pieces.push_back({offset + 4, {uint8_t(value), uint8_t(value >> 8)}});
    return true;
  }
  const uint64_t width = encoding_width(encoding);
  Piece piece{offset, std::vector<uint8_t>(width)};
  put_le(piece.bytes, 0, value, width);
  pieces.push_back(std::move(piece));
  return true;
}

bool predicate_holds(ModIntegerPredicateOp op, int64_t v, int64_t k) {
  switch (op) {
    case ModIntegerPredicateOp::eq: return v == k;
    case ModIntegerPredicateOp::ne: return v != k;
    case ModIntegerPredicateOp::lt: return v < k;
    case ModIntegerPredicateOp::le: return v <= k;
    case ModIntegerPredicateOp::gt: return v > k;
    case ModIntegerPredicateOp::ge: return v >= k;
  }
  return false;
}

// Whether an entry's feature exists and is on, and its conditions hold.
bool entry_applies(const ModPackage &p, const ModSelection &s, const std::string &feature,
                   const ModConditionMap &when) {
  const ModFeature *f = find_feature(p, feature);
  return f && feature_on(p, s, *f) && conditions_match(p, s, feature, when);
}

template <class Entry>
std::vector<const Entry *> sorted_by_order(std::vector<const Entry *> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const Entry *a, const Entry *b) { return a->order < b->order; });
  return entries;
}

void replace_from_write(const ModPackage &p, const ModSelection &s, const ModPatch &patch, ModResolution::Write w,
                        ModResolution &plan) {
  const ModOption *o = find_option(p, patch.feature, patch.replace_from_option);
  const std::string text = effective_option_value(p, s, patch.feature, patch.replace_from_option);
  if (patch.replace_from_omit_when_default && o && text == o->default_value) return;
  const std::optional<int64_t> u = option_sum(p, s, patch.feature, patch.replace_from_option, patch.replace_from_addend);
  std::vector<Piece> pieces;
  const uint64_t at = patch.replace_from_encoding == ModValueEncoding::mips_lui_ori_u32 ? 0 : uint64_t(patch.replace_from_offset);
  if (!u || !encode_pieces(patch.replace_from_encoding, *u, at, pieces)) {
    plan.errors.push_back(owner_of(p.id, patch.feature) + ": could not encode replace_from option " +
                          patch.replace_from_option);
    return;
  }
  w.replace = w.expected;
  for (const Piece &piece : pieces) std::copy(piece.bytes.begin(), piece.bytes.end(), w.replace.begin() + long(piece.offset));
  // An unchanged block is kept only as a guard-only write of an option that
  // may be left at its default.
  if (w.replace == w.expected && !patch.replace_from_omit_when_default) return;
  plan.writes.push_back(std::move(w));
}

void sparse_write(const ModPackage &p, const ModSelection &s, const ModPatch &patch, ModResolution::Write w,
                  ModResolution &plan) {
  std::vector<Piece> pieces;
  for (const ModPatchField &field : patch.fields) {
    if (!field.replace.empty()) {
      pieces.push_back({uint64_t(field.offset), field.replace});
      continue;
    }
    const std::optional<int64_t> u = option_sum(p, s, patch.feature, field.option, field.addend);
    if (!u || !encode_pieces(field.encoding, *u, uint64_t(field.offset), pieces)) {
      plan.errors.push_back(owner_of(p.id, patch.feature) + ": could not encode sparse field option " + field.option);
      return;
    }
  }
  for (Piece &piece : pieces) {
    const auto guard = w.expected.begin() + long(piece.offset);
    if (std::equal(piece.bytes.begin(), piece.bytes.end(), guard)) continue;
    w.fields.push_back({piece.offset, std::move(piece.bytes)});
  }
  if (w.fields.empty()) return;
  std::sort(w.fields.begin(), w.fields.end(),
            [](const ModResolution::Write::Field &a, const ModResolution::Write::Field &b) { return a.offset < b.offset; });
  plan.writes.push_back(std::move(w));
}

}  // namespace

void plan_patch_step(const ModPackage &package, const ModSelection &selection, ModResolution &plan) {
  std::vector<const ModPatch *> kept;
  for (const ModPatch &patch : package.patch) {
    if (!entry_applies(package, selection, patch.feature, patch.when)) continue;
    if (patch.has_when_integer) {
      int64_t v = 0;
      const std::string text = effective_option_value(package, selection, patch.feature, patch.when_integer_option);
      if (!parse_canonical_int64(text, v) || !predicate_holds(patch.when_integer_op, v, patch.when_integer_value))
        continue;
    }
    kept.push_back(&patch);
  }
  for (const ModPatch *patch : sorted_by_order(kept)) {
    ModResolution::Write w;
    w.target = patch->target;
    w.offset = uint64_t(patch->offset);
    w.expected = patch->expected;
    w.package = package.id;
    w.feature = patch->feature;
    if (!patch->fields.empty()) {
      sparse_write(package, selection, *patch, std::move(w), plan);
    } else if (!patch->replace_from_option.empty()) {
      replace_from_write(package, selection, *patch, std::move(w), plan);
    } else {
      w.replace = patch->replace;
      plan.writes.push_back(std::move(w));
    }
  }
}

void plan_overlay_step(const ModPackage &package, const ModSelection &selection, const ActivePackages &active,
                       const SelectionMap &effective, bool skip_prepared_media, MediaLoader &loader,
                       ModResolution &plan) {
  std::vector<const ModOverlay *> kept;
  for (const ModOverlay &o : package.overlay) {
    if (skip_prepared_media && !package.prepare.empty() && !o.resource.empty()) continue;
    if (!entry_applies(package, selection, o.feature, o.when)) continue;
    if (o.has_when_feature) {
      bool on = false;
      if (const auto it = active.find(o.when_feature_package); it != active.end())
        if (const ModFeature *f = find_feature(*it->second, o.when_feature_feature))
          on = feature_on(*it->second, selection_of(effective, o.when_feature_package), *f);
      if (on != o.when_feature_enabled) continue;
    }
    kept.push_back(&o);
  }
  for (const ModOverlay *o : sorted_by_order(kept)) {
    const std::string owner = owner_of(package.id, o->feature);
    std::vector<uint8_t> payload;
    if (o->resource.empty()) {
      std::string error;
      std::error_code ec;
      // The payload must still lie inside the package, links followed.
      if (std::filesystem::exists(o->file, ec) && !contained_in_folder(o->file, package.path)) {
        plan.errors.push_back(owner + ": overlay file path is unsafe");
        continue;
      }
      if (!read_file(o->file, payload, &error)) {
        plan.errors.push_back(owner + ": " + error);
        continue;
      }
    } else {
      const ModResource *r = find_resource(package, o->feature, o->resource);
      ModMediaBytes media;
      std::string error;
      if (r && !loader(*r, media, error) && !error.empty()) {
        plan.errors.push_back(owner + ": " + error);
        continue;
      }
      const uint64_t offset = uint64_t(o->resource_offset);
      const uint64_t size = uint64_t(o->size);
      if (!r || !media || offset > media->size() || size > media->size() - offset) {
        plan.errors.push_back(owner + ": overlay resource is unavailable or out of bounds");
        continue;
      }
      payload.assign(media->begin() + long(offset), media->begin() + long(offset + size));
    }
    const std::string_view bytes(reinterpret_cast<const char *>(payload.data()), payload.size());
    if (payload.size() != uint64_t(o->size) || fingerprint_text(bytes) != o->sha256) {
      plan.errors.push_back(owner + ": overlay payload changed after installation");
      continue;
    }
    plan.overlays.push_back({o->target, uint64_t(o->offset), std::move(payload), o->sha256, o->expected_sha256,
                             package.id, o->feature});
  }
}

}  // namespace QuorvalenV4::modpkg
