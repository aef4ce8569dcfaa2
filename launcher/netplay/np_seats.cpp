// launcher/netplay/np_seats.cpp — the room as the lobby page draws it: a
// snapshot taken each frame through the table (seats, spectators, who is
// not ready or lacks files) and the row of one seat or spectator slot with
// its drag-and-drop moves and requests, the P2 memory-card icon, status,
// latency and kick.
//
// Index: snapshot; drag and drop; status; kick; seat row.
#include "launcher/netplay/netplay_pages.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_gates.h"
#include "launcher/model/model_media.h"
#include "launcher/netplay/np_internal.h"

namespace qv::launcher::netplay {

namespace {

// Expects out to be terminated already, and cuts the text at the end of the buffer. With size 8
// and "Alice" inside, ", " still fits and makes 7 characters; a following "Bob" is dropped,
// because one byte has to stay for the terminator.
void append(char *out, size_t size, const char *text) {
  const size_t used = std::strlen(out);
  if (used + 1 < size) std::snprintf(out + used, size - used, "%s", text);
}

// The text fields are filled in through the table, so they are closed off before strlen or %s
// reads them.
void terminate_member(NpMember &r) {
  np_terminate(r.name), np_terminate(r.account_id), np_terminate(r.country), np_terminate(r.files_needed);
}

// A size of 2 or more from the service wins and is remembered in room_max_players, so a later
// frame without an answer still has it. The stored value is not capped; the returned one never
// exceeds kNpSeats, because it is used as an index limit for the seat arrays.
int seat_count(LauncherModel *m, const NpTable *t) {
  const int room = np_call_or<qv::launcher::netplay::RoomMaxPlayers>(t, 0);
  if (room > 1) {
    m->lobby.room_max_players = room;
    return std::min(room, kNpSeats);
  }
  int count = m->lobby.room_max_players;
  if (count < 1) count = launcher_model_netplay_room_max_players(m, m->lobby.in_lobby);
  return std::clamp(count, 2, kNpSeats);
}

// Depends on spectator_rows and spectator_base being set already, since they decide where a
// spectator goes.
void place_members(const NpTable *t, LobbySnapshot *s) {
  const int count = np_call_or<qv::launcher::netplay::MemberCount>(t, 0);
  for (int i = 0; i < count; ++i) {
    NpMember r{};
    // One member that cannot be read is skipped; the rest are still placed.
    if (!np_call_or<qv::launcher::netplay::MemberAt>(t, 0, i, &r)) continue;
    terminate_member(r);
    if (r.spectator) {
      // Slots are numbered across the whole room, rows within one table: with a base of 8, slot 10
      // becomes row 2. Rows outside the table are dropped, which protects the array.
      const int row = r.slot - s->spectator_base;
      if (row < 0 || row >= s->spectator_rows) continue;
      s->spectators[row] = r;
      // An empty name marks the place as vacant, even though a record for it arrived.
      s->spectator_occupied[row] = r.name[0] != '\0';
    } else if (r.slot >= 0 && r.slot < kNpSeats) {
      s->seats[r.slot] = r;
      s->seat_occupied[r.slot] = r.name[0] != '\0';
    }
  }
}

// Builds the two lists of names about the other players. The host is left out of both, and so are
// spectators, since only the seats are walked.
void readiness(const LauncherModel *m, LobbySnapshot *s) {
  for (int i = 0; i < s->seat_count; ++i) {
    if (!s->seat_occupied[i]) continue;
    const NpMember &r = s->seats[i];
    if (r.host) continue;
    // Tells who still has to select files. The local player is left out because their own missing
    // files go into local_missing_text, and someone lacking mods is covered by the not-ready list
    // instead.
    if (r.mods_reported && !r.is_self && !r.missing_mods && r.missing_files > 0) {
      char entry[256];
      std::snprintf(entry, sizeof entry, "%s%s (%s)", s->needs_files_count ? ", " : "", r.name,
                    lobby_files_labels(m, r.files_needed).c_str());
      append(s->needs_files_text, sizeof s->needs_files_text, entry);
      ++s->needs_files_count;
    }
    // Missing mods override the ready flag. Missing files do not, so a player can appear in the
    // files list and still count as ready.
    const bool ready = r.ready && !(r.mods_reported && r.missing_mods);
    if (!ready) {
      // The separator depends on the count before this entry, so the first name gets none.
      if (s->not_ready_count) append(s->not_ready_names, sizeof s->not_ready_names, ", ");
      append(s->not_ready_names, sizeof s->not_ready_names, r.name);
      ++s->not_ready_count;
    }
  }
}

}  // namespace

// ---- Snapshot ------------------------------------------------------------------------------------------

void np_lobby_snapshot(LauncherModel *m, const NpTable *t, LobbySnapshot *s) {
  if (!s) return;
  // Cleared before the other pointers are tested, so a caller without a model or table gets an
  // empty room instead of stale data. The zeros also give append its empty strings to start from.
  std::memset(s, 0, sizeof *s);
  if (!m || !t) return;
  s->is_host = np_call_or<qv::launcher::netplay::IsHost>(t, 0) != 0;
  s->seat_count = seat_count(m, t);
  if (np_call_or<qv::launcher::netplay::SpectatorsEnabled>(t, 0)) {
    s->spectator_rows = std::clamp(np_call_or<qv::launcher::netplay::SpectatorCapacity>(t, 0), 0, kNpSpectatorRows);
    s->spectator_base = np_call_or<qv::launcher::netplay::SpectatorBaseSlot>(t, 0, 0);
    // A base below 1 would overlap the first player's slot. Setting the rows to 0 makes
    // place_members drop all spectators.
    if (s->spectator_base < 1) s->spectator_rows = 0;
  }
  place_members(t, s);
  // Counts only up to seat_count, although place_members may also have filled seats beyond it.
  for (int i = 0; i < s->seat_count; ++i) s->seated += s->seat_occupied[i] ? 1 : 0;
  readiness(m, s);
  const std::vector<LobbyMissingFile> missing = lobby_local_missing_files(m, t);
  s->local_missing_count = static_cast<int>(missing.size());
  for (size_t i = 0; i < missing.size(); ++i) {
    if (i) append(s->local_missing_text, sizeof s->local_missing_text, ", ");
    append(s->local_missing_text, sizeof s->local_missing_text, missing[i].resource.label);
  }
  s->cannot_launch = !launcher_model_can_launch(m);
  // Two linked consoles need four seats, so smaller rooms stay unlinked whatever the service says
  // about lobby types.
  if (s->seat_count > 3)
    s->linked = np_call_or<qv::launcher::netplay::LobbyKind>(t, 0) == 1 ||
                np_call_or<qv::launcher::netplay::LinkRoomsOffered>(t, 0) != 0;
}

// ---- Drag and drop ---------------------------------------------------------------------------------------

bool np_seat_draggable(const NpTable *t, const LobbySeatView &v, int row, bool host) {
  if (row < 0 || row >= v.rows || !v.occupied[row]) return false;
  const bool move = host && np_offered<qv::launcher::netplay::MoveMember>(t);
  if (!v.members[row].is_self) return move;
  return move || np_offered<qv::launcher::netplay::RequestSeat>(t) || np_offered<qv::launcher::netplay::RequestSwap>(t);
}

namespace {

// The view and row of a global slot, or false.
bool locate(const LobbySeatView *views, int count, int slot, int *view, int *row) {
  // Each view covers first_slot up to, but not including, first_slot + rows: a first slot of 8
  // with 4 rows holds 8 to 11. A view without rows matches nothing.
  for (int v = 0; v < count; ++v)
    if (slot >= views[v].first_slot && slot < views[v].first_slot + views[v].rows) {
      *view = v, *row = slot - views[v].first_slot;
      return true;
    }
  return false;
}

// A request, not a move: an occupied target asks its holder to swap, a free one asks for the seat.
// The status changes only when the request cannot be made; success shows up in a later snapshot.
void ask_for_seat(LauncherModel *m, const NpTable *t, const LobbySeatView &target, int row) {
  char *status = m->lobby.status;
  const int slot = target.first_slot + row;
  if (target.occupied[row]) {
    if (!np_offered<qv::launcher::netplay::RequestSwap>(t))
      std::snprintf(status, kLobbyStatusSize, "%s%d is taken.", target.prefix, row + 1);
    else if (np_call_or<qv::launcher::netplay::RequestSwap>(t, -1, slot) != 0)
      std::snprintf(status, kLobbyStatusSize, "Could not ask %s to swap seats.", target.members[row].name);
    return;
  }
  if (np_call_or<qv::launcher::netplay::RequestSeat>(t, -1, slot) != 0)
    std::snprintf(status, kLobbyStatusSize, "Could not move to %s%d (seat refused by the host).", target.prefix,
                  row + 1);
}

// Moves a member directly, without asking; np_seat_drop reaches it only for the host.
void move(LauncherModel *m, const NpTable *t, const NpMember &who, int from, const LobbySeatView &target, int row) {
  if (np_call_or<qv::launcher::netplay::MoveMember>(t, -1, from, target.first_slot + row) != 0)
    std::snprintf(m->lobby.status, kLobbyStatusSize, "Could not move %s to %s%d.", who.name, target.prefix, row + 1);
}

}  // namespace

// Decides what a drop means. The host moves others directly, a drop on someone else's behalf by a
// non-host does nothing, and moving oneself normally goes through a request.
void np_seat_drop(LauncherModel *m, const NpTable *t, const LobbySeatView *views, int count, int from, int target,
                  int row, bool host) {
  if (!m || !t || !views || target < 0 || target >= count) return;
  const LobbySeatView &to = views[target];
  // Dropping a member back on their own row is no move.
  if (row < 0 || row >= to.rows || from == to.first_slot + row) return;
  int src_view = -1, src_row = -1;
  // The slot comes from the drag payload, so it has to be found in a current view before it is
  // used as an index.
  if (!locate(views, count, from, &src_view, &src_row)) return;
  const NpMember &who = views[src_view].members[src_row];
  if (!who.is_self) {
    if (host) move(m, t, who, from, to, row);
    return;
  }
  // The host going into or out of the spectator table is a special case. If the service allows a
  // spectating host, the move is made directly. If not, the way in is refused with a message,
  // while the way back to a seat continues as an ordinary request.
  if (host && (views[src_view].spectator || to.spectator)) {
    if (np_call_or<qv::launcher::netplay::HostMaySpectate>(t, 0) != 0)
      return move(m, t, who, from, to, row);
    if (to.spectator) {
      np_put(m->lobby.status, "This room cannot run the match with the host in the spectator table.");
      return;
    }
  }
  ask_for_seat(m, t, to, row);
}

// ---- Status ----------------------------------------------------------------------------------------------

const char *np_seat_status(const LobbySeatView &v, int row) {
  if (row < 0 || row >= v.rows || !v.occupied[row]) return "Waiting";
  const NpMember &r = v.members[row];
  if (r.host) return "Host";
  if (v.spectator) return "Watching";
  if (r.mods_reported && r.missing_mods) return "Needs mods";
  if (r.mods_reported && r.missing_files) return "Needs files";
  return r.ready ? "Connected" : "Not ready";
}

namespace {

void status_cell(const LauncherModel *m, const LauncherTheme *theme, const LobbySeatView &v, int row) {
  const char *word = np_seat_status(v, row);
  const bool good = std::strcmp(word, "Host") == 0 || std::strcmp(word, "Connected") == 0;
  const bool muted = std::strcmp(word, "Watching") == 0 || std::strcmp(word, "Waiting") == 0;
  np_text(good ? np_highlight(theme) : muted ? np_muted(theme) : np_warning(theme), word);
  // The hover test refers to the item drawn last, so it has to follow the status text directly.
  if (!v.occupied[row] || !ImGui::IsItemHovered()) return;
  const NpMember &r = v.members[row];
  // Only the first fitting explanation is shown. A player who is not ready with nothing reported
  // missing is taken not to have selected a game copy yet; the BIOS line appears only when nothing
  // more pressing applies.
  if (v.spectator) {
    ImGui::SetTooltip("Runs the match in sync. Its controllers do not reach the game.");
  } else if (!r.ready && !r.missing_mods && !r.missing_files && !r.host) {
    ImGui::SetTooltip("Has not selected their copy of the game yet.");
  } else if (r.missing_files > 0) {
    ImGui::SetTooltip("Has to select: %s", lobby_files_labels(m, r.files_needed).c_str());
  } else if (r.bios_known) {
    ImGui::SetTooltip("BIOS: %s%s", r.uses_openbios ? "OpenBIOS" : "SCPH-1001", r.has_scph ? "" : " (no SCPH dump)");
  }
}

}  // namespace

// ---- Kick ------------------------------------------------------------------------------------------------

bool np_seat_kick(const NpTable *t, const LobbySeatView &v, int row, bool host) {
  if (!host || row < 0 || row >= v.rows || !v.occupied[row] || v.members[row].is_self || v.members[row].host ||
      !np_offered<qv::launcher::netplay::Kick>(t))
    return false;
  np_call<qv::launcher::netplay::Kick>(t, v.first_slot + row);
  return true;
}

namespace {

void boot_glyph(ImDrawList *d, ImVec2 centre, ImU32 colour) {
  // The shaft ends at +3 and the foot starts at +2, so the two overlap by a pixel and read as one
  // shape.
  d->AddRectFilled(ImVec2(centre.x - 4, centre.y - 9), ImVec2(centre.x + 2, centre.y + 3), colour, 1.5f);
  d->AddRectFilled(ImVec2(centre.x - 4, centre.y + 2), ImVec2(centre.x + 8, centre.y + 8), colour, 2.5f);
}

void kick_cell(const LauncherTheme *theme, const NpTable *t, const LobbySeatView &v, int row, bool host) {
  const NpMember &r = v.members[row];
  const bool can = host && v.occupied[row] && !r.is_self && !r.host && np_offered<qv::launcher::netplay::Kick>(t);
  // Taken before the button, because the button moves the cursor; the boot is painted over it
  // afterwards at this position.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 centre(at.x + 17, at.y + 17);
  ImDrawList *d = ImGui::GetWindowDrawList();
  if (can) {
    if (ImGui::Button("##kick", ImVec2(34, 34))) np_seat_kick(t, v, row, host);
    boot_glyph(d, centre, ImGui::GetColorU32(np_warning(theme)));
    np_tooltip("Kick player");
    return;
  }
  // Takes the same 34 by 34 space as the button, so the column does not shift, and gives the
  // tooltip an item to belong to.
  ImGui::Dummy(ImVec2(34, 34));
  d->AddRect(at, ImVec2(at.x + 34, at.y + 34), ImGui::GetColorU32(np_muted(theme)), 4.0f);
  boot_glyph(d, centre, np_u32(np_muted(theme), 0.5f));
  // Names the first obstacle in this order: not being the host, an empty row, a protected member.
  // What remains is a service that offers no kick.
  const char *why = !host                      ? "Only the host can kick"
                    : !v.occupied[row]         ? (v.spectator ? "Open seat" : "Open slot")
                    : r.host || r.is_self      ? "Cannot kick the host"
                                               : "Kick unavailable";
  np_tooltip(why);
}

}  // namespace

// ---- P2 memory card --------------------------------------------------------------------------------------

namespace {

// The tests run from the most specific case to the most general, and later ones rely on the
// earlier having failed. For instance, "has not offered it" is reached only when the card is not
// already in and the member is not the local player.
void memcard_hover(const NpMember &r, bool guest_cards, bool card_in, bool clickable, bool host) {
  char text[320];
  if (card_in) {
    std::snprintf(text, sizeof text,
                  "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this "
                  "match. The host's slot-2 card is not used.%s",
                  r.name, clickable ? "\nClick to turn it off." : "");
  } else if (guest_cards && !r.memcard_capable) {
    std::snprintf(text, sizeof text, "%s's launcher cannot bring a memory card (older build).", r.name);
  } else if (guest_cards && r.is_self && r.has_memcard) {
    std::snprintf(text, sizeof text,
                  "Bring your slot-1 memory card: it becomes slot 2 for everyone this match.\nCard-battle games need "
                  "it, where each player uses their own card.\nClick to turn it on.");
  } else if (guest_cards && r.has_memcard) {
    std::snprintf(text, sizeof text, "%s has a memory card but has not offered it. Only %s can turn\nthat on.", r.name,
                  r.name);
  } else if (guest_cards && r.is_self) {
    std::snprintf(text, sizeof text, "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it "
                                     "to the match.");
  } else if (guest_cards) {
    std::snprintf(text, sizeof text, "%s has no slot-1 memory card to bring.", r.name);
  } else if (r.memcard_capable) {
    std::snprintf(text, sizeof text,
                  "Guest memory cards are turned off by the host \xe2\x80\x94 the match uses the\nhost's slot choices "
                  "only.%s",
                  host ? "\nClick to allow P2's card." : "");
  } else {
    std::snprintf(text, sizeof text, "%s's launcher cannot bring a memory card (older build).", r.name);
  }
  ImGui::SetTooltip("%s", text);
}

}  // namespace

// The card's owner can always toggle it. The host can click when guest cards are off, to allow
// them, or when a card is offered, to turn them off; a card its owner has not offered cannot be
// forced in by the host.
bool np_memcard_clickable(const NpMember &r, bool guest_cards, bool host) {
  if (r.memcard_capable && r.has_memcard) return r.is_self || (host && (!guest_cards || r.memcard_offered));
  return host && !guest_cards;
}

// The same icon does two things: the owner flips the offer of their own card, while the host's
// click on someone else's card flips the guest-card setting for the whole room.
void np_memcard_click(LauncherModel *m, const NpTable *t, const NpMember &r, bool guest_cards) {
  if (r.is_self)
    np_call<qv::launcher::netplay::SetLocalMemcard>(t, np_local_memcard_usable(m) ? 1 : 0, r.memcard_offered ? 0 : 1);
  else
    np_call<qv::launcher::netplay::SetGuestMemcardsEnabled>(t, guest_cards ? 0 : 1);
}

void np_draw_memcard_icon(LauncherModel *m, const LauncherTheme *theme, const NpTable *t, const NpMember &r, bool host) {
  if (!launcher_model_profile_is(m, "psx") || !np_offered<qv::launcher::netplay::SetLocalMemcard>(t)) return;
  // A service that has no such switch is treated as allowing guest cards.
  const bool guest_cards = !np_offered<qv::launcher::netplay::GuestMemcardsEnabled>(t) || np_call_or<qv::launcher::netplay::GuestMemcardsEnabled>(t, 0) != 0;
  // The card takes part only if all four hold: the room allows it, the member's launcher supports
  // it, a card exists and it has been offered.
  const bool card_in = guest_cards && r.memcard_capable && r.has_memcard && r.memcard_offered;
  const bool clickable = np_memcard_clickable(r, guest_cards, host);
  ImGui::SameLine(0, 8);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Reserves the area and catches the click; the card is then drawn on top by hand. The button
  // exists even when a click would do nothing, so hovering can still explain why.
  const bool clicked = ImGui::InvisibleButton("##p2card", ImVec2(26, 18));
  ImDrawList *d = ImGui::GetWindowDrawList();
  const ImU32 colour = np_u32(card_in ? np_highlight(theme) : np_muted(theme), card_in ? 1.0f : 0.5f);
  d->AddRect(at, ImVec2(at.x + 26, at.y + 18), colour, 2.0f, 0, 1.5f);
  // Four contacts, each 3 wide and 5 apart: x offsets 4 to 7, 9 to 12, 14 to 17 and 19 to 22
  // within the 26 pixel outline.
  for (int k = 0; k < 4; ++k) d->AddRectFilled(ImVec2(at.x + 4 + 5 * k, at.y + 3), ImVec2(at.x + 7 + 5 * k, at.y + 8), colour);
  if (ImGui::IsItemHovered()) memcard_hover(r, guest_cards, card_in, clickable, host);
  if (clicked && clickable) np_memcard_click(m, t, r, guest_cards);
}

// ---- Seat row --------------------------------------------------------------------------------------------

namespace {

// Drag source and drop target have to use the same type name, or ImGui will not deliver the
// payload. The payload is one int, the global slot of the dragged member.
constexpr char kPayload[] = "NETPLAY_MEMBER_SLOT";
constexpr float kSeatRowHeight = 42;

void handle_cell(LauncherModel *m, const LauncherTheme *theme, const NpTable *t, const LobbySeatView &v, int row,
                 const LobbySeatView *views, int count, bool host, const char *label, float row_height) {
  const bool draggable = np_seat_draggable(t, v, row, host);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float pad = ImGui::GetStyle().CellPadding.y;
  // Fills the row less the cell padding above and below: a height of 42 with a padding of 2 gives
  // 38. The floor of 1 is there because ImGui does not accept a button of zero height.
  ImGui::InvisibleButton("##move", ImVec2(-1, std::max(1.0f, row_height - 2 * pad)));
  ImDrawList *d = ImGui::GetWindowDrawList();
  const ImU32 colour = np_u32(draggable ? np_primary(theme) : np_muted(theme), draggable ? 1.0f : 0.4f);
  const float mid = at.y + std::max(1.0f, row_height - 2 * pad) / 2;
  for (int k = -1; k <= 1; ++k) d->AddLine(ImVec2(at.x + 8, mid + 6 * k), ImVec2(at.x + 22, mid + 6 * k), colour, 2);
  if (draggable && ImGui::BeginDragDropSource()) {
    const int slot = v.first_slot + row;
    // ImGui copies the payload, so the address of a local variable is enough.
    ImGui::SetDragDropPayload(kPayload, &slot, sizeof slot);
    const NpMember &r = v.members[row];
    ImGui::Text("%s  %s  %s", label, r.name, r.host ? "Host" : v.spectator ? "Watching" : "Connected");
    ImGui::EndDragDropSource();
  }
  // A drop anywhere on the row lands on it, not only on the handle.
  const ImGuiTable *table = ImGui::GetCurrentTable();
  // Spans the table's full work width and adds the padding back at the top. Without a current
  // table it falls back to a strip 32 wide at the handle.
  const ImRect whole(table ? table->WorkRect.Min.x : at.x, at.y - pad, table ? table->WorkRect.Max.x : at.x + 32,
                     at.y - pad + row_height);
  // The cell's clip rectangle would keep the pointer to this column.
  ImGui::PushClipRect(whole.Min, whole.Max, false);
  const bool target = ImGui::BeginDragDropTargetCustom(whole, ImGui::GetID("##row_drop"));
  ImGui::PopClipRect();
  if (target) {
    // Null until the member is actually dropped, so a mere hover moves no one.
    if (const ImGuiPayload *p = ImGui::AcceptDragDropPayload(kPayload)) {
      int from = 0;
      std::memcpy(&from, p->Data, sizeof from);
      // The index follows from the address, so v has to be an element of the views array and not a
      // copy.
      const int target = static_cast<int>(&v - views);
      np_seat_drop(m, t, views, count, from, target >= 0 && target < count ? target : 0, row, host);
    }
    ImGui::EndDragDropTarget();
  }
}

}  // namespace

void draw_lobby_seat_row(LauncherModel *m, const LauncherTheme *theme, const NpTable *t, const LobbySeatView &v, int row,
                         const LobbySeatView *views, int view_count, bool host, float line_height) {
  if (!m || !theme || !t || row < 0 || row >= v.rows) return;
  char label[16];
  std::snprintf(label, sizeof label, "%s%d", v.prefix, row + 1);
  // The widgets in each row reuse names such as "##move" and "##kick". The global slot keeps their
  // IDs apart, also between the player and spectator tables.
  ImGui::PushID(v.first_slot + row);
  const float height = line_height > 0 ? line_height : kSeatRowHeight;
  ImGui::TableNextRow(0, height);
  ImGui::TableSetColumnIndex(0);
  handle_cell(m, theme, t, v, row, views, view_count, host, label, height);
  ImGui::TableSetColumnIndex(1);
  ImGui::TextUnformatted(label);
  ImGui::TableSetColumnIndex(2);
  const NpMember &r = v.members[row];
  if (v.occupied[row]) {
    np_draw_country_flag(theme, r.country);
    char name[128];
    emoji_display(r.name, name, sizeof name);
    ImGui::TextUnformatted(name);
    if (!r.is_self) np_player_menu(m, theme, r.account_id, r.name, nullptr);
    // Global slot 1 is the second player's seat, the only one with a card icon.
    if (!v.spectator && v.first_slot + row == 1) np_draw_memcard_icon(m, theme, t, r, host);
  } else {
    np_text(np_muted(theme), v.spectator ? "Open seat" : "Open slot");
  }
  ImGui::TableSetColumnIndex(3);
  status_cell(m, theme, v, row);
  ImGui::TableSetColumnIndex(4);
  // A dash stands for an empty row, the local player, who has no latency to themselves, and a
  // negative value, which means not measured.
  if (!v.occupied[row] || r.is_self || r.latency_ms < 0) np_text(np_muted(theme), "\xe2\x80\x94");
  else ImGui::Text("%d ms", r.latency_ms);
  ImGui::TableSetColumnIndex(5);
  kick_cell(theme, t, v, row, host);
  ImGui::PopID();
}

}  // namespace qv::launcher::netplay
