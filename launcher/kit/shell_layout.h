// launcher/kit/shell_layout.h — child regions whose height follows their
// content. This Dear ImGui sizes a child only from the caller, so such a
// child is opened at the height its content took on the previous frame (one
// frame late after a change, settled from the second frame on). UI thread.
#pragma once

#include <imgui.h>

// Opens a child width wide (0 or less: the available width) and height high;
// a height of 0 or less follows the content. Always pair with shell_child_end.
bool shell_child_begin(const char *id, float width, float height, bool border, ImGuiWindowFlags flags = 0);
void shell_child_end();
// A button whose label stays inside a height below the style's frame
// height (the vertical frame padding shrinks to fit).
bool shell_button(const char *label, ImVec2 size = ImVec2(0, 0));
// Gives the last item keyboard and gamepad focus with a visible cursor
// (this Dear ImGui's focus request reaches only text fields).
void shell_focus_last_item();
// A text in a colour; wrapped at the region's edge when wrap is set.
void shell_text(const ImVec4 &colour, const char *text, bool wrap = false);
// Opens a centred modal popup while flag is set; false when it is not
// showing (a cleared flag closes it). The caller ends it with EndPopup.
bool prompt_begin(const char *name, bool flag);
