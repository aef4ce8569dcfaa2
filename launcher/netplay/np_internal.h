// launcher/netplay/np_internal.h — what the netplay pages' files share: the
// pages' file-scope state record, text helpers and the theme's colours by
// the names the pages use. UI thread.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"

namespace qv::launcher::netplay {

// State the pages keep between frames beside the model; reset by netplay_pages_reset.
struct NetplayPagesState {
  char create_status[160];           // the host modal's last failure
  double signin_check_since = -1;    // when a saved sign-in started being checked, -1 none
  bool settings_read;                // the network settings file was read this run
  bool lobby_settings_synced;        // the host's settings were read for this opening
  std::string lobby_files_seen;      // the ";"-joined keys of the missing files last seen
  bool lobby_files_open;             // "Mod files needed" should be open
  bool lobby_rom_dismissed;          // "Later" on the game prompt
  double swap_decline_until = -1;    // seat-swap requests are declined until then
  double signin_wait_since = -1;     // the sign-in page's wait for the browser began then, -1 none
};
NetplayPagesState &np_state();
double np_now();

// Copies text into a fixed field, cut to fit and terminated.
template <size_t N>
void np_put(char (&out)[N], const char *text) {
  const size_t n = text ? strnlen(text, N - 1) : 0;
  std::memcpy(out, text ? text : "", n);
  out[n] = '\0';
}
inline bool np_empty(const char *text) { return !text || !text[0]; }
// Terminates a host-filled text field.
template <size_t N>
void np_terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

// The theme's colours under the names the pages use: the heading colour for
// section titles and the few texts drawn like them, the primary text colour
// for the rest.
ImVec4 np_heading(const LauncherTheme *t);
ImVec4 np_primary(const LauncherTheme *t);
ImVec4 np_muted(const LauncherTheme *t);
ImVec4 np_accent(const LauncherTheme *t);
ImVec4 np_highlight(const LauncherTheme *t);
ImVec4 np_warning(const LauncherTheme *t);
// The colour packed with its alpha scaled.
inline ImU32 np_u32(ImVec4 c, float alpha = 1.0f) {
  c.w *= alpha;
  return ImGui::GetColorU32(c);
}
// Text in a colour, wrapped at wrap pixels (0: not wrapped, negative: the window edge).
void np_text(const ImVec4 &colour, const char *text, float wrap = 0);
// A tooltip wrapped at 360 pixels when the last item is hovered (also when
// disabled); delayed, it waits for the launcher's normal hover delay.
void np_tooltip(const char *text, bool delayed = false);
// The next modal is exactly width wide; its height follows its content.
void np_modal_width(float width);

}  // namespace qv::launcher::netplay
