// mods/package/plan_fingerprint.cpp — the canonical text of a valid plan,
// whose SHA-256 is the plan's fingerprint: the source disc, the packages in
// dependency order with every feature state and option value, and every
// write, overlay, derived disc, plugin and resource, one line each in the
// order the plan holds them. Nothing is sorted here and nothing leads the
// text: two builds agree on a fingerprint only if they agree on those orders.
#include <cinttypes>
#include <cstdio>

#include "mods/package/plan_internal.h"

namespace QuorvalenV4::modpkg {
namespace {

std::string hex(uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%" PRIx64, value);
  return text;
}

// The state of a feature and the selection its option values come from.
struct FeatureView {
  bool enabled;
  const std::map<std::string, std::string> *values;  // null: no stored values
};

FeatureView view_of(const ModFeature &f, const ModSelection *s) {
  if (!s) return {f.default_enabled, nullptr};
  if (f.legacy) return {s->enabled, &s->values};
  const auto it = s->feature.find(f.id);
  if (it == s->feature.end()) return {f.default_enabled, nullptr};
  return {it->second.enabled_explicit ? it->second.enabled : f.default_enabled, &it->second.values};
}

}  // namespace

std::string hex_bytes(const std::vector<uint8_t> &bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string canonical_resolution(const std::vector<const ModPackage *> &packages, const SelectionMap &selections,
                                 const std::vector<ModResolution::Write> &writes,
                                 const std::vector<ModResolution::Overlay> &overlays,
                                 const std::vector<ModResolution::DerivedDisc> &derived_discs,
                                 const std::vector<ModResolution::Plugin> &plugins,
                                 const std::vector<ModResolution::Resource> &resources,
                                 const std::string &source_disc) {
  std::string text = "source_disc=" + source_disc + "\n";
  for (const ModPackage *p : packages) {
    text += p->id + "@" + p->version + "\n";
    const auto selection = selections.find(p->id);
    const ModSelection *s = selection == selections.end() ? nullptr : &selection->second;
    for (const ModFeature &f : p->feature) {
      const FeatureView view = view_of(f, s);
      text += "feature:" + f.id + "=" + (view.enabled ? "enabled" : "disabled") + "\n";
      for (const ModOption &o : p->option) {
        if (o.feature != f.id) continue;
        std::string value = o.default_value;
        if (view.values)
          if (const auto v = view.values->find(o.id); v != view.values->end()) value = v->second;
        text += "feature:" + f.id + ":" + o.id + "=" + value + "\n";
      }
    }
  }
  for (const ModResolution::Write &w : writes) {
    if (w.fields.empty()) {
      text += std::string(target_name(w.target)) + "@" + hex(w.offset) + ":" + hex_bytes(w.expected) + ">" +
              hex_bytes(w.replace) + ":" + w.package + ":" + w.feature + "\n";
      continue;
    }
    text += std::string("sparse_") + target_name(w.target) + "@" + hex(w.offset) + ":guard=" + hex_bytes(w.expected) +
            ":owned=";
    for (const ModResolution::Write::Field &f : w.fields) text += hex(f.offset) + "=" + hex_bytes(f.replace) + ",";
    text += ":" + w.package + ":" + w.feature + "\n";
  }
  for (const ModResolution::Overlay &o : overlays)
    text += std::string(o.target == ModPatchTarget::disc_raw ? "disc_raw_overlay" : "disc_user_overlay") + "@" +
            hex(o.offset) + ":" + o.sha256 + ":" + o.expected_sha256 + ":" + o.package + ":" + o.feature + "\n";
  for (const ModResolution::DerivedDisc &d : derived_discs)
    text += "derived_disc:" + d.kind + ":" + d.patch_sha256 + ":" + std::to_string(d.output_size) + ":" +
            d.output_sha256 + ":" + d.package + "\n";
  for (const ModResolution::Plugin &p : plugins) text += "plugin:" + p.id + ":" + p.package + ":" + p.feature + "\n";
  for (const ModResolution::Resource &r : resources) {
    text += "resource:" + r.package + ":" + r.feature + ":" + r.id + "=";
    text += r.media ? r.format + ":" + std::to_string(r.media->size()) + ":" + r.sha256 : r.path.string();
    text += "\n";
  }
  return text;
}

}  // namespace QuorvalenV4::modpkg
