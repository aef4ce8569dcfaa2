// launcher/runtime_ui/runtime_ui_internal.h — what the menu model shares with
// its renderers inside the library.
#pragma once

#include <cstddef>

#include "launcher/runtime_ui/runtime_ui.h"

// The value text of an item row: ">" for an action, "?" without a value,
// "On"/"Off", a choice's label ("?" when the value has none), else the
// decimal value.
namespace qv::launcher::runtime_ui {
void item_value(const VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, char *buf, size_t size);
}  // namespace qv::launcher::runtime_ui
