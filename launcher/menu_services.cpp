// launcher/menu_services.cpp — see menu_services.h.
#include "launcher/menu_services.h"

#include <cstring>

#include "input/memcard/memcard.h"
#include "launcher/launcher_records.h"

extern "C" int ae_memcard_inspect(const char *path, VelderLauncherCMemcard *out) {
  if (!path || !path[0] || !out) return 0;
  MemcardSummary summary;
  if (memcard_summary_path(path, &summary) != 0) return 0;
  // A card not made yet reads as unformatted and empty.
  std::memset(out, 0, sizeof *out);
  if (!summary.file_exists) return 1;
  out->formatted = summary.formatted ? 1 : 0;
  out->blocks_used = static_cast<int32_t>(summary.used_blocks);
  std::memcpy(out->block_used, summary.used, sizeof out->block_used);
  return 1;
}
