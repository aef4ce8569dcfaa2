/*
 * Keeps the drive's state in one static struct, s_drive, with no controller behind it. Mounting
 * means recording a path once fopen has succeeded on it; the image's contents are not read here.
 * The roster has to be set before a disc can be selected from it, and a successful selection
 * copies the roster path into the mounted one.
 */
#include "devices/device_session.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "devices/cdrom.h"

namespace {
constexpr int kMaxRosterDiscs = 8;
constexpr size_t kMaxRosterPathBytes = 1024;
constexpr int kMaxWarmRoutes = 16;
constexpr int kMaxWarmRouteEntries = 64;
constexpr int kDefaultInstantRate = 32;

struct DriveSession {
  std::string mounted;  // empty: lid open
  std::string roster[kMaxRosterDiscs];
  int roster_count = 0;
  int selected = 1;
  int warm_routes = 0;
  int instant_rate = kDefaultInstantRate;
};
DriveSession s_drive;

bool file_opens(const char *path) {
  FILE *f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}
}  // namespace

extern "C" {

void cdrom_init(const char *disc_path) {
  s_drive.mounted.clear();
  if (disc_path && disc_path[0] && file_opens(disc_path)) s_drive.mounted = disc_path;
}

int cdrom_has_disc(void) { return s_drive.mounted.empty() ? 0 : 1; }

// Skipped entries close up the numbering: for {a, null, b}, b becomes disc 2.
void cdrom_disc_roster_set(const char *const *paths, int count, int selected) {
  s_drive.roster_count = 0;
  for (int i = 0; paths && i < count && s_drive.roster_count < kMaxRosterDiscs; ++i) {
    if (!paths[i] || std::char_traits<char>::length(paths[i]) >= kMaxRosterPathBytes) continue;
    s_drive.roster[s_drive.roster_count++] = paths[i];
  }
  s_drive.selected = std::clamp(selected, 1, std::max(1, s_drive.roster_count));
}

int cdrom_disc_selected(void) { return s_drive.selected; }

int cdrom_disc_roster_count(void) { return s_drive.roster_count; }

// A number outside the roster changes nothing, but a listed file that fails to open empties the
// drive and sets selected to 0.
int cdrom_disc_select(int n) {
  if (n < 1 || n > s_drive.roster_count || s_drive.roster[n - 1].empty()) return 0;
  if (!file_opens(s_drive.roster[n - 1].c_str())) {
    s_drive.mounted.clear();
    s_drive.selected = 0;
    return 0;
  }
  s_drive.mounted = s_drive.roster[n - 1];
  s_drive.selected = n;
  return 1;
}

// Without the controller there is no lid for the guest to see.
void debug_force_cd_reinsert(void) {}

// The pointer refers to the roster's own string, so setting the roster again can invalidate it.
const char *cdrom_disc_roster_path(int disc) {
  if (disc < 1 || disc > s_drive.roster_count) return nullptr;
  return s_drive.roster[disc - 1].c_str();
}

void cdrom_register_warm_route(int32_t, const int32_t *entries, int count, int) {
  if (!entries || count < 1 || count > kMaxWarmRouteEntries || s_drive.warm_routes >= kMaxWarmRoutes) return;
  ++s_drive.warm_routes;
}

int cdrom_warm_route_count(void) { return s_drive.warm_routes; }

// Zero is kept as it is; only negative divisors become 1.
void cdrom_set_game_speed(int divisor) { g_game_divisor = divisor < 0 ? 1 : divisor; }

void cdrom_set_instant_rate(int sectors_per_frame) { s_drive.instant_rate = std::clamp(sectors_per_frame, 1, 4096); }

int cdrom_get_instant_rate(void) { return s_drive.instant_rate; }

}
