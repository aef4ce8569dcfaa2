// launcher/netplay/np_chat.cpp — what every netplay page shares: emoji in
// players' text turned into the font's sprite code points (live while
// typing too), country flags, the chat panel of the server and lobby chats,
// and the menu on a player's name.
//
// Index: emoji text; flags; chat; player menu.
#include "launcher/netplay/netplay_pages.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/netplay/np_internal.h"
#include "launcher/services/emoji.h"
#include "launcher/services/moderation.h"

namespace qv::launcher::netplay {

namespace {

// Turns emoji sequences into code points that stand for rendered sprites, and builds the chat
// widgets on top of that. Player names and messages pass through emoji_display, which finds or
// renders sprites in shared tables; outgoing text is restored to plain emoji first. A chat panel
// works from the callbacks np_chat_io collects: it reads the lines, filters them by moderation,
// draws them, then hands Enter or Send to np_chat_send. The player menu attaches to the item drawn
// just before it, so it must directly follow the name.
constexpr size_t kSpriteLimit = 1024;  // code points U+F0000..U+F03FF
constexpr size_t kDisplayBytes = 1024;

// The sprite index of an emoji sequence, rendering it on first sight while
// the limits allow; -1 when it has no rendered sprite.
long sprite_for(const std::string &sequence) {
  auto found = g_emoji_lookup.find(sequence);
  if (found == g_emoji_lookup.end()) {
    // A refusal is not recorded: known sequences keep their sprites once a limit is hit, while new
    // ones stay plain text.
    if (g_emoji_sprites.size() >= kSpriteLimit || g_emoji_sprite_bytes > kEmojiSpriteBudget) return -1;
    // The code point is the base plus the position in g_emoji_sprites, so records must keep their
    // places: the fifth sequence gets base + 4.
    EmojiSprite sprite{sequence, kEmojiSpriteBase + static_cast<unsigned>(g_emoji_sprites.size()), 0, 0, {}, false, -1};
    VelderEmojiImage image{};
    if (velder_emoji_render(sequence.data(), sequence.size(), g_emoji_px > 0 ? g_emoji_px : 18, &image)) {
      sprite.width = image.width, sprite.height = image.height;
      // Copied because the image is freed below; at four bytes a pixel, an 18 by 18 sprite takes
      // 1296 bytes.
      sprite.rgba.assign(image.pixels, image.pixels + static_cast<size_t>(image.width) * image.height * 4);
      sprite.valid = true;
      g_emoji_sprite_bytes += sprite.rgba.size();
      g_emoji_atlas_dirty = true;
    }
    velder_emoji_free(&image);
    // Stores the vector's size before the push, which is the index the record is about to take. A
    // failed render is kept too, with valid false, so it is not tried again.
    found = g_emoji_lookup.emplace(sequence, g_emoji_sprites.size()).first;
    g_emoji_sprites.push_back(std::move(sprite));
  }
  return g_emoji_sprites[found->second].valid ? static_cast<long>(found->second) : -1;
}

// Writes the four-byte UTF-8 form, which needs a code point of U+10000 or above, and adds no
// terminator. U+F0000 becomes F3 B0 80 80.
size_t utf8_encode(unsigned cp, char out[4]) {
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace

// ---- Emoji text ------------------------------------------------------------------------------------

void emoji_display(const char *text, char *out, size_t size) {
  if (!out || size == 0) return;
  size_t used = 0;
  // Copies what fits while keeping one byte for the terminator; false means the piece was cut,
  // which ends the conversion.
  const auto copy = [&](const char *bytes, size_t n) {
    const size_t room = size - 1 - used;
    const size_t k = n < room ? n : room;
    std::memcpy(out + used, bytes, k);
    used += k;
    return k == n;
  };
  const size_t length = text ? std::strlen(text) : 0;
  size_t at = 0;
  while (at < length && used + 1 < size) {
    size_t start = 0, n = 0;
    // An empty match must end the loop as well, since at would stop advancing.
    if (!velder_emoji_scan(text, length, at, &start, &n) || n == 0) {
      copy(text + at, length - at);
      break;
    }
    if (!copy(text + at, start - at)) break;
    const long sprite = sprite_for(std::string(text + start, n));
    if (sprite >= 0) {
      char bytes[4];
      utf8_encode(kEmojiSpriteBase + static_cast<unsigned>(sprite), bytes);
      // A sprite goes in whole or not at all: with size 128 it fits at used 123, but at 124 no
      // byte would remain for the terminator.
      if (used + 4 >= size) break;
      copy(bytes, 4);
    } else if (!copy(text + start, n)) {
      break;
    }
    at = start + n;
  }
  out[used] = '\0';
}

int emoji_input_callback(ImGuiInputTextCallbackData *data) {
  if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
  char plain[kEmojiRestoreSize], shown[kDisplayBytes];
  emoji_restore(data->Buf, plain);
  emoji_display(plain, shown, sizeof shown);
  const int length = static_cast<int>(std::strlen(shown));
  // Unchanged text leaves the cursor and selection alone; a result that would not fit with its
  // terminator leaves the edit as typed.
  if (std::strcmp(shown, data->Buf) == 0 || length >= data->BufSize) return 0;
  char before[kEmojiRestoreSize];
  // The cursor is a byte offset and conversion changes lengths: a flag of 8 bytes becomes a 4-byte
  // sprite. Converting just the text before the cursor gives the new offset.
  std::snprintf(before, sizeof before, "%.*s", data->CursorPos, data->Buf);
  char before_plain[kEmojiRestoreSize], before_shown[kDisplayBytes];
  emoji_restore(before, before_plain);
  emoji_display(before_plain, before_shown, sizeof before_shown);
  const int cursor = static_cast<int>(std::strlen(before_shown));
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, shown);
  // Set last, because deleting and inserting move the cursor themselves.
  data->CursorPos = data->SelectionStart = data->SelectionEnd = cursor;
  return 0;
}

// ---- Flags -----------------------------------------------------------------------------------------

void np_draw_country_flag(const LauncherTheme *theme, const char *code) {
  if (!code || !code[0] || !code[1]) return;
  const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(code[0])));
  const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(code[1])));
  // The letter arithmetic below needs A to Z. A rejected code draws nothing and skips the SameLine
  // at the end.
  if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return;
  const bool other_backend =
      velder_emoji_backend_available() && std::strcmp(velder_emoji_backend_name(), "directwrite") != 0;
  if (other_backend || velder_emoji_flags_has(a, b)) {
    char symbols[16], shown[32];
    // Regional indicators start at U+1F1E6 for A, so DE becomes U+1F1E9 U+1F1EA, eight bytes in
    // symbols.
    const auto indicator = [](char letter, char *at) { return utf8_encode(0x1F1E6u + (letter - 'A'), at); };
    const size_t n = indicator(a, symbols);
    indicator(b, symbols + n);
    symbols[8] = '\0';
    emoji_display(symbols, shown, sizeof shown);
    ImGui::TextUnformatted(shown);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
  } else {
    ImGui::TextColored(np_muted(theme), "[%c%c]", a, b);
  }
  ImGui::SameLine(0, 6);
}

// ---- Chat -----------------------------------------------------------------------------------------

bool np_chat_io(const NpTable *t, bool server, ChatPanelIo *out) {
  if (!t || !out) return false;
  *out = ChatPanelIo{t->slot[0], nullptr, nullptr, nullptr};
  if (server) {
    out->send = np_fn<qv::launcher::netplay::ServerChatSend>(t);
    out->line_count = np_fn<qv::launcher::netplay::ServerChatCount>(t);
    out->line_at = np_fn<qv::launcher::netplay::ServerChatAt>(t);
  } else {
    out->send = np_fn<qv::launcher::netplay::LobbyChatSend>(t);
    out->line_count = np_fn<qv::launcher::netplay::LobbyChatCount>(t);
    out->line_at = np_fn<qv::launcher::netplay::LobbyChatAt>(t);
  }
  // The record is filled even when the result is false, so some of its callbacks may then be null.
  return out->send && out->line_count && out->line_at;
}

// Trailing spaces are cut in the field itself, leading ones are just skipped: "  hi  " becomes "
// hi" there and goes out as "hi". A failed send keeps the text for another try.
void np_chat_send(LauncherModel *m, const ChatPanelIo &io, char *input, const char *unavailable) {
  if (!input) return;
  size_t end = std::strlen(input);
  while (end > 0 && input[end - 1] == ' ') input[--end] = '\0';
  const char *text = input;
  while (*text == ' ') ++text;
  if (!*text) {
    input[0] = '\0';
    return;
  }
  char plain[kEmojiRestoreSize];
  // Sprite code points are numbered in the order this launcher met the emoji, so they mean nothing
  // to the receiver.
  emoji_restore(text, plain);
  if (io.send && io.send(io.user, plain) == 0) {
    input[0] = '\0';
  } else if (m) {
    np_put(m->lobby.status, unavailable);
  }
}

// System lines and the player's own bypass the moderation list.
bool np_chat_line_shown(const NpChatLine &line) {
  if (line.system || line.own) return true;
  return !velder_moderation_is_ignored(line.author_account);
}

namespace {

void chat_line(LauncherModel *m, const LauncherTheme *theme, const NpChatLine &line) {
  if (line.system) return np_text(np_muted(theme), line.text, -1);
  char name[128], text[640];
  emoji_display(line.author[0] ? line.author : "?", name, sizeof name);
  ImGui::TextColored(line.own ? np_highlight(theme) : np_accent(theme), "%s", name);
  if (!line.own) np_player_menu(m, theme, line.author_account, line.author, line.line_id);
  ImGui::SameLine(0, 6);
  emoji_display(line.text, text, sizeof text);
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
}

}  // namespace

void draw_chat_panel(LauncherModel *m, const LauncherTheme *theme, const ChatPanelIo &io, const char *id,
                     const char *title, const char *empty_text, const char *hint, const char *unavailable,
                     char *input, uint32_t *last_seen, uint8_t *refocus) {
  if (!m || !theme || !io.line_count || !io.line_at) return;
  // Keeps the fixed widget names below apart between panels with different ids.
  ImGui::PushID(id);
  np_text(np_heading(theme), title);
  const int count = io.line_count(io.user);
  const float height = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight() - 10;
  ImGui::BeginChild("##chat_log", ImVec2(0, height < 80 ? 80 : height), true);
  uint32_t newest = last_seen ? *last_seen : 0;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    NpChatLine line{};
    if (!io.line_at(io.user, i, &line)) continue;
    np_terminate(line.author), np_terminate(line.text), np_terminate(line.line_id), np_terminate(line.author_account);
    // Taken before the filter, so a hidden line counts as seen too.
    newest = line.sequence, any = true;
    if (!np_chat_line_shown(line)) continue;
    // The lines share the "##player_menu" name; the index gives each line its own popup.
    ImGui::PushID(i);
    chat_line(m, theme, line);
    ImGui::PopID();
  }
  if (count <= 0) np_text(np_muted(theme), empty_text, -1);
  // Scrolls just when the last sequence changed, so a player reading older lines is not pulled
  // down on other frames.
  if (any && last_seen && newest != *last_seen) {
    ImGui::SetScrollHereY(1.0f);
    *last_seen = newest;
  }
  ImGui::EndChild();
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 72 - 8);
  if (refocus && *refocus) {
    // Focuses the widget submitted next, so it has to come before the input field.
    ImGui::SetKeyboardFocusHere();
    *refocus = 0;
  }
  const bool entered = ImGui::InputTextWithHint(
      "##chat_edit", hint, input, 256, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
      emoji_input_callback);
  ImGui::SameLine(0, 8);
  const bool clicked = ImGui::Button(launcher_i18n_text("Send"), ImVec2(72, 0));
  // Enter ends editing, so the next frame puts the focus back; a click on Send does not request
  // that.
  if (entered && refocus) *refocus = 1;
  if (entered || clicked) np_chat_send(m, io, input, unavailable);
  ImGui::PopID();
}

// ---- Player menu ------------------------------------------------------------------------------------

void np_player_menu(LauncherModel *m, const LauncherTheme *theme, const char *account_id, const char *name,
                    const char *line_id) {
  if (!m || m->lobby.mode != 2 || !ImGui::BeginPopupContextItem("##player_menu")) return;
  char shown[128];
  emoji_display(np_empty(name) ? "Player" : name, shown, sizeof shown);
  np_text(np_muted(theme), shown);
  ImGui::Separator();
  if (np_empty(account_id)) {
    np_text(np_muted(theme), "Signed-out players cannot be ignored:");
    np_text(np_muted(theme), "there is no account to remember.");
    return ImGui::EndPopup();
  }
  const int level = velder_moderation_level(account_id);
  // Checked at any level above none, but disabled while blocked, so a click switches between none
  // and ignored.
  if (ImGui::MenuItem("Ignore Player", nullptr, level != 0, level != kModerationBlocked))
    velder_moderation_set(account_id, name, level == 0 ? kModerationIgnored : kModerationNone);
  np_tooltip(level == kModerationBlocked ? "Already blocked, which includes this"
                                         : "Hide their chat. They can still be in your lobby.");
  // Unblocking goes to none, even if the player was ignored before being blocked.
  if (ImGui::MenuItem("Block Player", nullptr, level == kModerationBlocked))
    velder_moderation_set(account_id, name, level == kModerationBlocked ? kModerationNone : kModerationBlocked);
  np_tooltip("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.");
  const NpTable *t = np_table(m);
  if (!np_empty(line_id) && np_offered<qv::launcher::netplay::ReportMessage>(t)) {
    ImGui::Separator();
    if (ImGui::MenuItem("Report Message...")) {
      LauncherLobbyState &l = m->lobby;
      // Copied into the model because the chat line these pointers come from lives for one pass of
      // the panel's loop, while the report stays open over later frames.
      np_put(l.report_line_id, line_id);
      np_put(l.report_author, np_empty(name) ? "Player" : name);
      l.report_note[0] = l.report_error[0] = '\0';
      l.report_reason = 0;
      l.report_open = 1;
    }
    np_tooltip("Send this line to the server's moderation queue. The server records what IT relayed, not text from "
               "here.");
  }
  ImGui::Separator();
  if (ImGui::MenuItem("Moderation list...")) m->lobby.moderation_open = 1;
  ImGui::EndPopup();
}

}  // namespace qv::launcher::netplay
