// mods/package/plan_conflicts.cpp — the final merges of a resolution: every
// write, then every overlay, is checked against the ones accepted before it.
// Malformed writes, guards that disagree and content that would put two
// different bytes at one place are errors; an exact duplicate is dropped
// silently; the first in plan order always wins and the message names the
// dropped entry first. The comparisons walk intersections byte by byte; a
// plan holds few entries.
#include "mods/package/plan_internal.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

namespace QuorvalenV4::modpkg {
namespace {

using Write = ModResolution::Write;
using Overlay = ModResolution::Overlay;

std::string owner_of(const Write &w) { return w.package + "/" + w.feature; }
std::string owner_of(const Overlay &o) { return o.package + "/" + o.feature; }

// The conflict site: target, ":0x", the larger start, "-0x", the smaller end.
std::string overlap_resource(ModPatchTarget target, uint64_t a, uint64_t a_len, uint64_t b, uint64_t b_len) {
  char text[96];
  std::snprintf(text, sizeof text, "%s:0x%" PRIx64 "-0x%" PRIx64, target_name(target), std::max(a, b),
                std::min(a + a_len, b + b_len));
  return text;
}

std::string site_at(ModPatchTarget target, uint64_t at) { return overlap_resource(target, at, 1, at, 1); }

// Calls f(start, guard bytes, new bytes, length) for each owned span, in
// order; stops (returning true) when f does.
template <class F>
bool for_each_owned_span(const Write &w, F f) {
  if (w.fields.empty()) return f(w.offset, w.expected.data(), w.replace.data(), uint64_t(w.replace.size()));
  for (const Write::Field &field : w.fields)
    if (f(w.offset + field.offset, w.expected.data() + field.offset, field.replace.data(), uint64_t(field.replace.size())))
      return true;
  return false;
}

bool well_formed(const Write &w) {
  const uint64_t size = w.expected.size();
  // An end beyond 64 bits could not be compared with anything.
  if (size == 0 || w.offset > std::numeric_limits<uint64_t>::max() - size) return false;
  if (w.fields.empty()) return w.replace.size() == size;
  if (!w.replace.empty()) return false;
  uint64_t end = 0;
  for (const Write::Field &f : w.fields) {
    if (f.replace.empty() || f.offset < end || f.offset > size || f.replace.size() > size - f.offset) return false;
    end = f.offset + f.replace.size();
  }
  return true;
}

bool same_content(const Write &a, const Write &b) {
  if (a.offset != b.offset || a.expected != b.expected || a.replace != b.replace || a.fields.size() != b.fields.size())
    return false;
  for (size_t i = 0; i < a.fields.size(); ++i)
    if (a.fields[i].offset != b.fields[i].offset || a.fields[i].replace != b.fields[i].replace) return false;
  return true;
}

bool writes_overlap(const Write &a, const Write &b) {
  if (a.target != b.target) return false;
  return for_each_owned_span(a, [&](uint64_t as, const uint8_t *, const uint8_t *, uint64_t al) {
    return for_each_owned_span(b, [&](uint64_t bs, const uint8_t *, const uint8_t *, uint64_t bl) {
      return as < bs + bl && bs < as + al;
    });
  });
}

// The lowest address in [lo, hi) where the bytes of a (from a_start) and b
// (from b_start) differ.
bool first_difference(uint64_t lo, uint64_t hi, uint64_t a_start, const uint8_t *a, uint64_t b_start,
                      const uint8_t *b, uint64_t &at) {
  for (uint64_t x = lo; x < hi; ++x)
    if (a[x - a_start] != b[x - b_start]) {
      at = x;
      return true;
    }
  return false;
}

// The lowest common owned address where the guards or the new bytes differ.
bool write_overlap_mismatch(const Write &a, const Write &b, uint64_t &at) {
  return for_each_owned_span(b, [&](uint64_t bs, const uint8_t *bg, const uint8_t *bn, uint64_t bl) {
    return for_each_owned_span(a, [&](uint64_t as, const uint8_t *ag, const uint8_t *an, uint64_t al) {
      const uint64_t lo = std::max(as, bs);
      const uint64_t hi = std::min(as + al, bs + bl);
      for (uint64_t x = lo; x < hi; ++x)
        if (ag[x - as] != bg[x - bs] || an[x - as] != bn[x - bs]) {
          at = x;
          return true;
        }
      return false;
    });
  });
}

// The lowest address of the two guarded blocks' intersection where the
// guards differ.
bool guard_mismatch(const Write &a, const Write &b, uint64_t &at) {
  const uint64_t lo = std::max(a.offset, b.offset);
  const uint64_t hi = std::min(a.offset + a.expected.size(), b.offset + b.expected.size());
  return first_difference(lo, hi, a.offset, a.expected.data(), b.offset, b.expected.data(), at);
}

void report(ModResolution &plan, const std::string &dropped, const char *verb, ModPatchTarget target, uint64_t at,
            const std::string &kept, const std::string &package, const std::string &feature,
            const std::string &other_package, const std::string &other_feature) {
  const std::string site = site_at(target, at);
  const std::string message = dropped + verb + site + " with " + kept;
  plan.errors.push_back(message);
  plan.diagnostics.push_back({message, site, package, feature, other_package, other_feature});
}

}  // namespace

const char *target_name(ModPatchTarget target) {
  switch (target) {
    case ModPatchTarget::disc_raw: return "disc_raw";
    case ModPatchTarget::disc_user: return "disc_user";
    default: return "main_exe";
  }
}

void merge_writes(ModResolution &plan) {
  std::vector<Write> accepted;
  for (Write &w : plan.writes) {
    if (!well_formed(w)) {
      plan.errors.push_back(owner_of(w) + ": resolver emitted invalid write");
      continue;
    }
    bool keep = true;
    for (const Write &p : accepted) {
      if (p.target != w.target) continue;
      if (same_content(w, p)) {
        keep = false;
        break;
      }
      uint64_t at = 0;
      if (guard_mismatch(w, p, at)) {
        report(plan, owner_of(w), " has an incompatible guard at ", w.target, at, owner_of(p), w.package, w.feature,
               p.package, p.feature);
        keep = false;
        break;
      }
      if (writes_overlap(w, p) && write_overlap_mismatch(w, p, at)) {
        report(plan, owner_of(w), " collides at ", w.target, at, owner_of(p), w.package, w.feature, p.package,
               p.feature);
        keep = false;
        break;
      }
    }
    if (keep) accepted.push_back(std::move(w));
  }
  plan.writes = std::move(accepted);
}

void merge_overlays(ModResolution &plan) {
  std::vector<Overlay> accepted;
  for (Overlay &o : plan.overlays) {
    const uint64_t o_end = o.offset + o.payload.size();
    bool keep = true;
    for (const Write &w : plan.writes) {
      if (w.target != o.target) continue;
      uint64_t at = 0;
      const bool differs = for_each_owned_span(w, [&](uint64_t ws, const uint8_t *, const uint8_t *wn, uint64_t wl) {
        return first_difference(std::max(ws, o.offset), std::min(ws + wl, o_end), ws, wn, o.offset, o.payload.data(), at);
      });
      if (differs) {
        report(plan, owner_of(o), " collides at ", o.target, at, owner_of(w), o.package, o.feature, w.package, w.feature);
        keep = false;
        break;
      }
    }
    for (const Overlay &q : accepted) {
      if (!keep) break;
      const uint64_t q_end = q.offset + q.payload.size();
      if (q.target != o.target || !(o.offset < q_end && q.offset < o_end)) continue;
      if (o.offset == q.offset && o.payload == q.payload && o.expected_sha256 == q.expected_sha256) {
        keep = false;
        break;
      }
      uint64_t at = 0;
      if (first_difference(std::max(o.offset, q.offset), std::min(o_end, q_end), o.offset, o.payload.data(), q.offset,
                           q.payload.data(), at)) {
        report(plan, owner_of(o), " collides at ", o.target, at, owner_of(q), o.package, o.feature, q.package, q.feature);
        keep = false;
      }
    }
    if (keep) accepted.push_back(std::move(o));
  }
  plan.overlays = std::move(accepted);
}

}  // namespace QuorvalenV4::modpkg
