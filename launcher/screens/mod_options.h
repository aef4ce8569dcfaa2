// launcher/screens/mod_options.h — what the launcher's mod pages share: the
// editors of text and integer options, the order of the features list and
// the rules that keep features marked hidden out of the lists. The editors
// only report a committed value; the caller applies it through the
// provider's set-option operations. UI thread.
#pragma once

#include <cstdint>

#include "launcher/launcher_mod_rows.h"

constexpr int kModOptionTextSize = 128;

// One row of the features page.
struct ModFeatureListItem {
  int index;
  VelderLauncherCModFeature row;
};

// Draws a text option row; true on the frame an edit is committed, the new
// text in out. The field's identifier is "##text" in the current scope.
bool draw_mod_text_option(const VelderLauncherCModOption *option, char out[kModOptionTextSize]);
// Draws an integer option row; true on the frame a new value is committed,
// written "%lld" into out. The field's identifier is "##integer".
bool draw_mod_integer_option(const VelderLauncherCModOption *option, char out[kModOptionTextSize]);

// The option's value text read as a decimal signed 64-bit integer: an empty
// text reads 0; overflow or trailing characters give the minimum.
int64_t mod_integer_parse(const char *text, int64_t minimum);
// A typed value as committed: clamped to the maximum, then the minimum (the
// minimum wins when they cross), then snapped down to the step grid that
// starts at the minimum (a step of 0 or less counts as 1).
int64_t mod_integer_commit_value(int64_t value, int64_t minimum, int64_t maximum, int64_t step);

// Group, then name, then package id, then feature id, byte-wise.
bool mod_feature_less(const ModFeatureListItem &a, const ModFeatureListItem &b);
int launcher_mod_feature_concealed(const VelderLauncherCModProvider *provider, const VelderLauncherCModFeature *row);
int launcher_mod_feature_listed(const VelderLauncherCModProvider *provider, const VelderLauncherCModFeature *row);
int launcher_mod_package_listed(const VelderLauncherCModProvider *provider, const char *package_id);
int launcher_mod_listed_feature_count(const VelderLauncherCModProvider *provider);
