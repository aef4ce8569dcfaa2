// launcher/shell/panel_registry.h — the one table of the launcher's panels:
// each row names a panel, the page and column it is laid out in, an optional
// availability test and its draw operation. A console profile lists, per
// page, the ids it wants; the pages draw each listed panel the table knows
// and that is available. The rows are the constant kPanelRegistry of
// panel_registry.cpp.
#pragma once

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"

extern "C" {

enum { kPanelPageDashboard = 0, kPanelPageSettings = 1, kPanelPageController = 2 };

struct LauncherPanelRow {
  const char *id;  // null ends the table
  int page;
  int column;  // 0..2
  int (*available)(const LauncherModel *model);  // null: always
  void (*draw)(LauncherModel *model, const LauncherTheme *theme);
};

// The first row; walk until the row whose id is null.
const LauncherPanelRow *launcher_panels_all(void);
// The row whose id equals the text exactly (case counts), or null.
const LauncherPanelRow *launcher_panel_find(const char *id);
// False for a null row; true without an availability test; else its answer.
bool launcher_panel_available(const LauncherPanelRow *row, const LauncherModel *model);
const char *launcher_backend_name(void);

}  // extern "C"

// The row for id when the null-terminated profile list names it, the table
// has it and it is available for the model; else null (also for a null list).
const LauncherPanelRow *find_composed(const char *const *profile_list, const char *id, const LauncherModel *model);
