// launcher/netplay/netplay_pages.h — the launcher's netplay pages over the
// host's lobby operations (np_table.h): the mode page (view 8), the lobby
// browser (view 3) and the lobby page (view 7) with their modals, the chat
// panel and the emoji text they share, the lobby snapshot and seat rows,
// the file check and game prompts, the match start and the launch hand-off.
//
// Without the table (this program) every page and modal returns before
// drawing anything. The drawing functions run on the launcher's UI thread
// inside a Dear ImGui frame; the functions below them do the work a click
// or a frame asks for without drawing, so a test can call them directly.
//
// Index: shared pieces (emoji, flags, chat, player menu); mode page, host
// modal and launch; browser and its modals; snapshot and seat rows; lobby
// modals; file check and prompts; lobby page and match start; page state.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <string>
#include <vector>

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"
#include "launcher/netplay/np_table.h"
#include "mods/mod_launcher_provider.h"

namespace qv::launcher::netplay {

// ---- Shared pieces -----------------------------------------------------------------------------

// Writes the display form of text: each emoji with a rendered sprite becomes
// its private code point, everything else is copied; always terminated, never
// longer than size. A new emoji is rendered once (while fewer than 1,024
// sprites and at most 8,388,607 pixel bytes are held) and remembered either way.
void emoji_display(const char *text, char *out, size_t size);
// The Dear ImGui edit callback that keeps an edited buffer in display form.
int emoji_input_callback(ImGuiInputTextCallbackData *data);
void np_draw_country_flag(const LauncherTheme *theme, const char *code);

// The three chat operations of one chat (lobby: slots 80..82, server: 86..88),
// taken from the host's netplay table by np_chat_io (np_chat.cpp).
struct ChatPanelIo {
  void *user;
  qv::launcher::netplay::LobbyChatSend::Fn send;
  qv::launcher::netplay::LobbyChatCount::Fn line_count;
  qv::launcher::netplay::LobbyChatAt::Fn line_at;
};
// The lobby or server chat's operations; false unless all three are offered.
bool np_chat_io(const NpTable *table, bool server, ChatPanelIo *out);
// Sends the chat input: blanks trimmed (the trailing ones from the buffer
// itself), nothing sent when none is left; a refusal puts unavailable into
// the status line and keeps the input, a send empties it.
void np_chat_send(LauncherModel *model, const ChatPanelIo &io, char *input, const char *unavailable);
// Whether a chat line is listed: system and own lines always, others unless
// their author's account is ignored or blocked.
bool np_chat_line_shown(const NpChatLine &line);
void draw_chat_panel(LauncherModel *model, const LauncherTheme *theme, const ChatPanelIo &io, const char *id,
                     const char *title, const char *empty_text, const char *hint, const char *unavailable,
                     char *input, uint32_t *last_seen, uint8_t *refocus);
void np_player_menu(LauncherModel *model, const LauncherTheme *theme, const char *account_id, const char *name,
                    const char *line_id);

// ---- Mode page, host modal and launch ------------------------------------------------------------

// "Your display": the game's netplay view sizes, shown when it offers two or more.
void np_display_size_combo(LauncherModel *model);
void draw_netplay_mode_page(LauncherModel *model, const LauncherTheme *theme);
void draw_netplay_host_modal(LauncherModel *model, const LauncherTheme *theme);
// The mode cards' choices: LAN (mode 1, the browser) and online (mode 2 after connecting).
void np_choose_lan(LauncherModel *model);
void np_choose_online(LauncherModel *model);
// True when the port text is digits forming 1..65535.
bool np_port_text_valid(const char *text);
bool np_create_enabled(const LauncherModel *model);
// The host modal's Create: true when the room was created (the modal closes).
bool np_create_lobby(LauncherModel *model);
const char *np_create_status();
// Takes a launch the service announced: the launch record into the settings,
// the launch-accepted flag and the "play" result; refusals as described.
void np_try_launch(LauncherModel *model);

// ---- Browser and its modals ------------------------------------------------------------------------

void draw_netplay(LauncherModel *model, const LauncherTheme *theme);
void draw_netplay_automatch_modal(LauncherModel *model, const LauncherTheme *theme);
void draw_netplay_player_modal(LauncherModel *model, const LauncherTheme *theme);
void draw_netplay_report_modal(LauncherModel *model, const LauncherTheme *theme);
// The browser's frame work before drawing: settings file, first switches,
// the name prompt, the start of listing, pump, errors, launch, connection status.
void np_browser_frame(LauncherModel *model);
// The Player Name modal's Save: true when the modal may close.
bool np_save_player_name(LauncherModel *model, char *name);
// The Report Message modal's Send: true when sent (the modal closes).
bool np_send_report(LauncherModel *model);
extern const char *const kNpReportCodes[7];
extern const char *const kNpReportLabels[7];
// The browser's footer bar from (left, top), width wide (window-local):
// from 708 wide "Host Lobby", "Network Settings", "Refresh" and, at the
// right, "Join Direct" (LAN / Direct IP) or the automatch action; narrower,
// one "Actions" button whose menu holds the same.
void draw_netplay_footer(LauncherModel *model, const LauncherTheme *theme, float left, float top, float width);
// Every netplay modal, drawn by the window loop each frame, in order: player
// name, Network Settings, host lobby, Join Lobby, Join Direct, automatch,
// Ignored & Blocked, report.
void draw_netplay_modals(LauncherModel *model, const LauncherTheme *theme);

// ---- The window's netplay pieces ---------------------------------------------------------------

// Follows the service: the local player's seat into the model; in a lobby,
// the Lobby view; out of one while it shows, the lobby state cleared and the
// browser again.
void np_lobby_follow(LauncherModel *model);
// The seat the local player holds in the room, 1..8: the member record the
// service marks as the local player's, when it sits in a seat; 0 outside a
// room, in the spectator table or without netplay.
int np_local_seat(const LauncherModel *model);
// The header's player-name button at the window-local position; true when
// pressed (the Player Name modal then opens).
bool np_header_name_button(LauncherModel *model, ImVec2 at, ImVec2 size);
// The Lobby view's header label, right-aligned at right and centred in a
// row of the height: "LOBBY", or the mods the match runs.
void np_header_lobby_label(LauncherModel *model, const LauncherTheme *theme, float right, float top, float height);
// The sign-in page (view 9).
void draw_netplay_signin_page(LauncherModel *model, const LauncherTheme *theme);
// Join Direct: enabled with a host and a port of 1..65535; the join's
// answer (0 joined; the sentence of a refusal in the modal's error line).
bool np_direct_join_enabled(const LauncherModel *model);
int np_direct_join(LauncherModel *model);

// ---- Snapshot and seat rows ---------------------------------------------------------------------------

constexpr int kNpSeats = 8, kNpSpectatorRows = 4;

struct LobbySnapshot {
  NpMember seats[kNpSeats];
  bool seat_occupied[kNpSeats];
  NpMember spectators[kNpSpectatorRows];
  bool spectator_occupied[kNpSpectatorRows];
  int seat_count;      // 2..8
  int spectator_rows;  // 0..4
  int spectator_base;
  int seated;
  int not_ready_count;
  char not_ready_names[160];
  int needs_files_count;
  char needs_files_text[256];
  int local_missing_count;
  char local_missing_text[160];
  bool cannot_launch, is_host, linked;
};

struct LobbySeatView {
  const NpMember *members;
  const bool *occupied;
  int rows;
  int first_slot;
  bool spectator;
  const char *prefix;  // "P" seats, "S" spectators
};

void np_lobby_snapshot(LauncherModel *model, const NpTable *table, LobbySnapshot *snapshot);
// Whether row r of the view can be dragged by the local player.
bool np_seat_draggable(const NpTable *table, const LobbySeatView &view, int row, bool local_is_host);
// A drop of the row holding global slot from onto row `row` of views[target]:
// a move, a swap or seat request, or a sentence in the status line.
void np_seat_drop(LauncherModel *model, const NpTable *table, const LobbySeatView *views, int view_count, int from,
                  int target, int row, bool local_is_host);
// The kick button's action: kicks the row's global slot when it may.
bool np_seat_kick(const NpTable *table, const LobbySeatView &view, int row, bool local_is_host);
// The P2 memory-card icon: whether it answers a click, the click itself
// (own row: offer toggled; host: guest cards switched) and the drawing.
bool np_memcard_clickable(const NpMember &member, bool guest_cards, bool local_is_host);
void np_memcard_click(LauncherModel *model, const NpTable *table, const NpMember &member, bool guest_cards);
void np_draw_memcard_icon(LauncherModel *model, const LauncherTheme *theme, const NpTable *table,
                          const NpMember &member, bool local_is_host);
// The local slot-1 memory card is usable: enabled and, when inspected, formatted.
bool np_local_memcard_usable(const LauncherModel *model);
// The status column's word for a row.
const char *np_seat_status(const LobbySeatView &view, int row);
void draw_lobby_seat_row(LauncherModel *model, const LauncherTheme *theme, const NpTable *table,
                         const LobbySeatView &view, int row, const LobbySeatView *views, int view_count,
                         bool local_is_host, float line_height);

// ---- Lobby modals ------------------------------------------------------------------------------------

// The Lobby Settings modal's sync from the service (host: once per opening).
void np_lobby_settings_sync(LauncherModel *model, const NpTable *table, bool host);
void np_set_input_delay(LauncherModel *model, int frames);
void np_set_input_prediction(LauncherModel *model, int frames);
void draw_lobby_settings_modal(LauncherModel *model, const LauncherTheme *theme, bool host);
void draw_lobby_mods_modal(LauncherModel *model, const LauncherTheme *theme, bool host);
// A guest's row download through download_mod: the result's sentence into the mod error text.
void np_download_plan_row(LauncherModel *model, int row, const char *title);

// ---- File check and prompts ----------------------------------------------------------------------

struct LobbyMissingFile {
  std::string package_id, feature_id, package_title;
  VelderLauncherCModResource resource;
};
std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel *model, const NpTable *table);
std::string lobby_files_labels(const LauncherModel *model, const char *files_text);
// Follows the missing list: a new non-empty set opens the popup, an empty one closes it.
void np_files_popup_follow(const std::vector<LobbyMissingFile> &missing);
bool np_files_popup_wanted();
// Whether "Mod files needed" opens now: wanted, not open, and no file
// picker busy (the built-in browser's modal would be behind it).
bool np_files_popup_opens(bool popup_open, bool picker_busy);
// Whether a file picker is busy: the launcher's built-in browser is open.
bool np_picker_busy();
// The popup's "Later": closed until the set of missing files changes.
void np_files_popup_later();
// Follows the game check: true when the "Game ROM needed" prompt should
// open (not dismissed, not open, no file picker busy).
bool np_game_prompt_follow(bool can_launch, bool prompt_open, bool picker_busy);
void np_game_prompt_dismiss();
void draw_lobby_mod_files_popup(LauncherModel *model, const LauncherTheme *theme, const NpTable *table, bool host);
void lobby_pick_game_rom(LauncherModel *model);

// ---- Lobby page and match start --------------------------------------------------------------------

void draw_lobby(LauncherModel *model, const LauncherTheme *theme);
void draw_lobby_footer(LauncherModel *model, const LauncherTheme *theme, float left, float baseline, float width);
// The automatic input delay for the highest peer latency (ms).
int np_auto_input_delay(int latency_ms, bool rollback);
int np_auto_prediction(int delay);
// The reason PLAY is disabled for the host, or null when it may start.
const char *np_play_blocker(const LobbySnapshot &snapshot);
// PLAY: pushes the match settings and starts the match.
void np_start_match(LauncherModel *model, const LobbySnapshot &snapshot);
// Leave Lobby.
void np_leave_lobby(LauncherModel *model);
// An incoming swap request: answered 0 at once while declining, else true to ask.
bool np_swap_request_follow(LauncherModel *model, const NpTable *table, char *name, size_t size, int *slot);
// The swap prompt's answer; "Keep my seat" declines further requests for 30 s.
void np_answer_swap(LauncherModel *model, bool accept);

// ---- Page state --------------------------------------------------------------------------------------

// The pages' clock in seconds (Dear ImGui's time unless a test sets one).
void np_set_clock(double (*clock)());
// Clears the pages' file-scope state (tests, and a new launcher run).
void netplay_pages_reset();

}  // namespace qv::launcher::netplay
