// launcher/netplay/np_common.cpp — the pages' state record, clock, colours
// and small drawing helpers (np_internal.h).
#include "launcher/netplay/netplay_pages.h"
#include "launcher/netplay/np_internal.h"

#include <imgui_internal.h>

#include <cfloat>

#include "launcher/kit/shell_theme.h"
#include "launcher/screens/settings_rows.h"

using namespace qv::launcher::screens;

namespace qv::launcher::netplay {

namespace {

// Holds the one state record the netplay pages share, the clock they measure waits with, and thin
// wrappers over theme colours and ImGui calls. Pages reach the record through np_state, and
// np_tooltip times its delay through np_now, so a clock given to np_set_clock drives that delay
// too.
NetplayPagesState s_pages;
double (*s_clock)() = nullptr;

}  // namespace

NetplayPagesState &np_state() { return s_pages; }

// A clock that was set wins; without one or an ImGui context the time is 0, as GetTime needs a
// context.
double np_now() { return s_clock ? s_clock() : ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; }

void np_set_clock(double (*clock)()) { s_clock = clock; }

// Brings back the -1 "none" defaults; the clock stays set.
void netplay_pages_reset() { s_pages = NetplayPagesState{}; }

ImVec4 np_heading(const LauncherTheme *t) { return shell_color(t->heading); }
ImVec4 np_primary(const LauncherTheme *t) { return shell_color(t->text); }
ImVec4 np_muted(const LauncherTheme *t) { return shell_color(t->text_muted); }
ImVec4 np_accent(const LauncherTheme *t) { return shell_color(t->accent); }
ImVec4 np_highlight(const LauncherTheme *t) { return shell_color(t->ok); }
ImVec4 np_warning(const LauncherTheme *t) { return shell_color(t->warn); }

void np_text(const ImVec4 &colour, const char *text, float wrap) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  // ImGui takes a window position, not a width: at cursor 20, wrap 520 breaks at 540.
  if (wrap != 0) ImGui::PushTextWrapPos(wrap < 0 ? 0.0f : ImGui::GetCursorPosX() + wrap);
  ImGui::TextUnformatted(text ? text : "");
  if (wrap != 0) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void np_tooltip(const char *text, bool delayed) {
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
  if (delayed) {
    // The pointer has rested on this item since when: one tooltip at a time.
    static ImGuiID s_item = 0;
    static double s_since = 0;
    const ImGuiID item = ImGui::GetItemID();
    // Moving to another item restarts the wait.
    if (item != s_item) s_item = item, s_since = np_now();
    if (np_now() - s_since < kRowHoverDelaySeconds) return;
  }
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(360);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}


bool np_local_memcard_usable(const LauncherModel *m) {
  // A card not yet inspected counts as usable; once inspected, it must be formatted.
  return m && m->settings.memcard_enabled[0] && (!m->memcard_inspected[0] || m->memcard_formatted[0]);
}

void np_modal_width(float width) { ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX)); }

}  // namespace qv::launcher::netplay
