// The translation's debug report until the translation tables and their
// counters exist: every sub-report says only that nothing is loaded.
#include <cstdio>

#include "plugins/text_xlate.h"

extern "C" int text_xlate_debug_json(const char *sub, char *out, int capacity) {
  if (!out || capacity <= 0) return -1;
  char name[32];
  int n = 0;
  for (const char *p = sub ? sub : "stats"; *p && n < 31; ++p)
    name[n++] = (*p == '"' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20) ? '_' : *p;
  name[n] = '\0';
  return std::snprintf(out, static_cast<size_t>(capacity), "{\"sub\":\"%s\",\"tables\":0,\"loaded\":false}", name);
}
