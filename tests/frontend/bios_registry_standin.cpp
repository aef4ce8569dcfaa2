/*
 * Answers the BIOS registry and module calls from one global record that the tests fill in, so
 * what a query returns follows from what a test put there. Tests make backends with
 * standin_backend and list them in the record; the queries with C linkage scan that list or read
 * its other fields. The fixed registry array and its count are copies, refreshed when the bundled,
 * selectable or module-supported query runs, so code that reads the array directly sees a new
 * backend only after one of those.
 */
#include "bios_registry_standin.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "frontend/choice/bios_backends.h"

BiosRegistryStandin g_bios_standin;

namespace {
// Deques, because push_back leaves references to their elements valid, while a vector could move
// them and break b.image and the pointers already handed out. standin_reset leaves both alone, so
// old backends stay readable.
std::deque<PsxBiosImage> s_images;
std::deque<PsxBiosBackend> s_backends;
}  // namespace

const PsxBiosBackend *standin_backend(const char *image_id, uint32_t crc, uint32_t size, bool bundled) {
  PsxBiosImage img{};
  img.size = size;
  img.crc32 = crc;
  img.image_id = image_id;
  img.bundled = bundled ? 1u : 0u;
  s_images.push_back(img);
  PsxBiosBackend b{};
  b.image = &s_images.back();
  s_backends.push_back(b);
  return &s_backends.back();
}

void standin_reset() { g_bios_standin = BiosRegistryStandin{}; }

extern "C" {
const PsxBiosBackend *psx_bios_registry[8];
uint32_t psx_bios_registry_count;

namespace {
void sync_registry() {
  // The array holds eight: with ten backends the count is 8, and the last two are found only by
  // the loops over the vector. Unused slots become null, so a shorter list leaves no old pointer.
  psx_bios_registry_count = static_cast<uint32_t>(std::min<size_t>(g_bios_standin.backends.size(), 8));
  for (uint32_t i = 0; i < 8; ++i)
    psx_bios_registry[i] = i < psx_bios_registry_count ? g_bios_standin.backends[i] : nullptr;
}
}  // namespace

const PsxBiosBackend *psx_bios_bundled(void) {
  sync_registry();
  for (const PsxBiosBackend *b : g_bios_standin.backends)
    if (b->image && b->image->bundled) return b;
  return nullptr;
}

int psx_bios_has_selectable(void) {
  sync_registry();
  for (const PsxBiosBackend *b : g_bios_standin.backends)
    if (b->image && !b->image->bundled) return 1;
  return 0;
}

int psx_bios_activate(const PsxBiosBackend *backend) {
  if (!backend || !backend->image) return 0;
  g_bios_standin.active = backend;
  return 1;
}

int psx_bios_module_supported(const char *folder) {
  return g_bios_standin.modules_supported && psx_bios_bundled() && folder && folder[0];
}

extern const KnownBiosImageRow psx_known_bios_images[kKnownBiosImageCount];
const KnownBiosImageRow psx_known_bios_images[kKnownBiosImageCount] = {
    {"SCPH1001", "SCPH-1001", 0x37157331u, 0x80000},
    {"SCPH5500", "SCPH-5500", 0xFF3EEB8Cu, 0x80000},
    {"SCPH5501", "SCPH-5501", 0x8D8CB7E4u, 0x80000},
    {"SCPH5552", "SCPH-5552", 0xD786F0B9u, 0x80000},
};

const char *psx_bios_module_known_id(uint32_t crc, int size) {
  if (size != 0x80000) return nullptr;
  for (const auto &row : psx_known_bios_images)
    if (row.crc32 == crc) return row.display_name;
  return nullptr;
}

int psx_bios_module_is_cached(const char *bios_file, const char *) {
  const auto &c = g_bios_standin.cached_files;
  return std::find(c.begin(), c.end(), std::string(bios_file)) != c.end();
}

const PsxBiosBackend *psx_bios_module_acquire(const char *, const char *, int, char *error, size_t error_size) {
  ++g_bios_standin.acquire_calls;
  if (!g_bios_standin.acquire_result && error && error_size)
    std::snprintf(error, error_size, "%s", g_bios_standin.acquire_error.c_str());
  // Each successful acquire appends its result, so two calls list the same backend twice.
  if (g_bios_standin.acquire_result) g_bios_standin.backends.push_back(g_bios_standin.acquire_result);
  return g_bios_standin.acquire_result;
}
}
