// launcher/launcher_mod_rows.h — the row records the mod provider table
// fills for the launcher's mod pages (field order and widths are part of the
// interface: the launcher reads them directly), and typed access to the
// table's feature-count and feature-row operations, which the record keeps
// among its untyped operation slots.
#pragma once

#include <cstdint>

#include "launcher/launcher_records.h"

extern "C" {

struct VelderLauncherCModAuthorLink {
  char label[64];
  char url[256];
};

struct VelderLauncherCModFeature {
  char id[96];
  char package_id[96];
  char version[32];
  char package_name[128];
  char name[128];
  char author[96];
  VelderLauncherCModAuthorLink author_links[8];
  int32_t author_link_count;
  char description[512];
  char source_name[128];
  char source_url[256];
  char group[96];
  char diagnostic[256];
  int32_t enabled;
  int32_t option_count;
  int32_t has_diagnostic;
  int32_t reserved;
  int32_t hidden;
  int32_t channel;  // 0 stable, 1 experimental, 2 developer
};

enum { kModOptionBoolean = 0, kModOptionChoice = 1, kModOptionInteger = 2 };

struct VelderLauncherCModOption {
  char id[96];
  char label[128];
  char description[512];
  char group[96];
  char value[128];  // the effective value
  char default_value[128];
  int32_t type;
  int64_t minimum, maximum, step;
  int32_t choice_count;
  int32_t disabled;
};

}  // extern "C"

// The provider's feature count (slot 14) and feature row (slot 15); null
// when the table or the slot is missing.
using ModFeatureCountFn = int (*)(void *user);
using ModFeatureGetFn = int (*)(void *user, int index, VelderLauncherCModFeature *row);
inline ModFeatureCountFn mod_provider_feature_count(const VelderLauncherCModProvider *p) {
  return p ? reinterpret_cast<ModFeatureCountFn>(p->feature_ops[0]) : nullptr;
}
inline ModFeatureGetFn mod_provider_feature_get(const VelderLauncherCModProvider *p) {
  return p ? reinterpret_cast<ModFeatureGetFn>(p->feature_ops[1]) : nullptr;
}
