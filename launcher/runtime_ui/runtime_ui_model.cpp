// launcher/runtime_ui/runtime_ui_model.cpp — the runtime settings menu model.
//
// Index: section paths and the page walk; creation; open, close and
// sections; folders and page titles; values, adjusting and text; status,
// confirmation and toast; input; view rows.
//
// Pages are not stored: every page operation walks the items again, so an
// application may rewrite labels and callbacks' answers at any time and the
// renderers allocate nothing. Menus hold a few dozen items, so the quadratic
// folder de-duplication of the walk costs nothing worth keeping state for.
#include "launcher/runtime_ui/runtime_ui.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/runtime_ui/runtime_ui_internal.h"
#include "runtime/include/qv_assert.h"

namespace {

constexpr const char *kDefaultSection = "Settings";

// ---- Section paths and the page walk --------------------------------------------------------

const char *item_path(const VelderRuntimeUiItem &item) {
  return item.section && item.section[0] ? item.section : kDefaultSection;
}

// Not beginning with "/", no empty component.
bool path_valid(const char *p) {
  if (p[0] == '/') return false;
  for (const char *c = p; *c; ++c)
    if (*c == '/' && (c[1] == '/' || c[1] == '\0')) return false;
  return true;
}

size_t first_component_len(const char *p) { return std::strcspn(p, "/"); }

bool section_valid(const VelderRuntimeUi *ui) { return ui && ui->section_index < ui->section_count; }

// What follows the current page path in an item's path, or null when the
// path does not start with it.
const char *after_page(const VelderRuntimeUi *ui, const char *path) {
  const char *section = ui->sections[ui->section_index];
  const size_t n = std::strlen(section);
  if (std::strncmp(path, section, n) != 0) return nullptr;
  path += n;
  if (ui->folder[0]) {
    if (*path != '/') return nullptr;
    ++path;
    const size_t m = std::strlen(ui->folder);
    if (std::strncmp(path, ui->folder, m) != 0) return nullptr;
    path += m;
  }
  return path;
}

struct Entry {
  const VelderRuntimeUiItem *item;  // null for a folder
  const char *folder;               // the folder's name (not terminated) when item is null
  size_t folder_len;
};

// The entry an item makes on the current page; false when it makes none.
bool entry_of(const VelderRuntimeUi *ui, const VelderRuntimeUiItem &item, Entry *out) {
  const char *path = item_path(item);
  if (!path_valid(path)) return false;
  const char *rest = after_page(ui, path);
  if (!rest) return false;
  if (*rest == '\0') {
    *out = Entry{&item, nullptr, 0};
    return true;
  }
  if (*rest != '/') return false;  // only shares a prefix with the page path
  *out = Entry{nullptr, rest + 1, first_component_len(rest + 1)};
  return out->folder_len > 0;
}

// Visits the page's entries in order; visit(index, entry) returns true to stop.
template <typename Visit>
uint64_t walk_page(const VelderRuntimeUi *ui, Visit &&visit) {
  if (!section_valid(ui)) return 0;
  const VelderRuntimeUiItem *items = ui->desc.items;
  uint64_t index = 0;
  for (uint64_t i = 0; i < ui->desc.item_count; ++i) {
    Entry e;
    if (!entry_of(ui, items[i], &e)) continue;
    if (!e.item) {
      bool seen = false;
      for (uint64_t j = 0; j < i && !seen; ++j) {
        Entry earlier;
        seen = entry_of(ui, items[j], &earlier) && !earlier.item && earlier.folder_len == e.folder_len &&
               std::memcmp(earlier.folder, e.folder, e.folder_len) == 0;
      }
      if (seen) continue;
    }
    if (visit(index, e)) return index + 1;
    ++index;
  }
  return index;
}

bool page_entry_at(const VelderRuntimeUi *ui, uint64_t index, Entry *out) {
  bool found = false;
  walk_page(ui, [&](uint64_t i, const Entry &e) {
    if (i != index) return false;
    *out = e;
    found = true;
    return true;
  });
  return found;
}

uint64_t page_count(const VelderRuntimeUi *ui) {
  return walk_page(ui, [](uint64_t, const Entry &) { return false; });
}

void copy_text(char *dst, size_t size, const char *src) {
  if (size == 0) return;
  std::snprintf(dst, size, "%s", src ? src : "");
}

bool is_disabled_item(const VelderRuntimeUi *ui, const Entry &e) {
  return e.item && !velder_runtime_ui_item_enabled(ui, e.item);
}

// Row 0, or with skip_disabled the first entry that is a folder or an
// enabled item (row 0 when every entry is a disabled item).
void select_first_row(VelderRuntimeUi *ui) {
  ui->row = 0;
  if (!(ui->desc.skip_disabled & 1)) return;
  uint64_t first = UINT64_MAX;
  walk_page(ui, [&](uint64_t i, const Entry &e) {
    if (is_disabled_item(ui, e)) return false;
    first = i;
    return true;
  });
  if (first != UINT64_MAX) ui->row = first;
}

// Counts the statuses shown on this thread, so that a change can tell
// whether its callback said something of its own.
thread_local uint64_t s_status_writes = 0;

void show_status(VelderRuntimeUi *ui, const char *text, int frames) {
  ++s_status_writes;
  copy_text(ui->status, sizeof ui->status, text);
  ui->status_timer = ui->status[0] ? frames : 0;
  ui->status_age = 0.0f;
}

void notify_visibility(VelderRuntimeUi *ui, int open) {
  if (ui->desc.visibility) ui->desc.visibility(ui->desc.user, open);
}

void reset_to_section_list(VelderRuntimeUi *ui) {
  ui->in_section = 0;
  ui->row = 0;
  ui->folder[0] = '\0';
  ui->depth = 0;
}

bool same_id(const VelderRuntimeUiItem *a, const VelderRuntimeUiItem *b) {
  const char *x = a ? a->id : nullptr;
  const char *y = b ? b->id : nullptr;
  if (!x || !y) return x == y;
  return std::strcmp(x, y) == 0;
}

const char *confirm_prompt(const VelderRuntimeUi *ui, const VelderRuntimeUiItem *item) {
  if (!ui->confirm_prompts || item < ui->desc.items || item >= ui->desc.items + ui->desc.item_count) return nullptr;
  return ui->confirm_prompts[item - ui->desc.items];
}

// The next value of a toggle, range or choice, or false when there is none.
bool stepped_value(const VelderRuntimeUiItem &item, int v, int direction, int repeat, int *out) {
  switch (item.kind) {
    case kVelderUiToggle:
      if (repeat) return false;
      *out = v == 0 ? 1 : 0;
      return true;
    case kVelderUiChoice: {
      const int64_t n = item.choice_count ? int64_t(item.choice_count) : int64_t(item.max) - item.min + 1;
      if (n < 1) return false;
      if (item.choice_values) {
        int64_t pos = 0;
        for (int64_t i = 0; i < n; ++i)
          if (item.choice_values[i] == v) {
            pos = i;
            break;
          }
        *out = item.choice_values[((pos + direction) % n + n) % n];
      } else {
        const int64_t pos = ((int64_t(v) - item.min + direction) % n + n) % n;
        *out = int(item.min + pos);
      }
      return true;
    }
    default: {
      const int64_t step = std::max<int32_t>(item.step, 1);
      const int64_t next = std::clamp<int64_t>(int64_t(v) + direction * step, item.min, item.max);
      *out = int(next);
      return true;
    }
  }
}

int enter_folder_entry(VelderRuntimeUi *ui, uint64_t row) {
  if (ui->depth >= kVelderUiMaxDepth || !section_valid(ui)) return 0;
  Entry e;
  if (!page_entry_at(ui, row, &e) || e.item || e.folder_len == 0) return 0;
  const size_t old = std::strlen(ui->folder);
  const size_t len = old + (old ? 1 : 0) + e.folder_len;
  if (len > kVelderUiFolderSize - 1) return 0;
  char *p = ui->folder + old;
  if (old) *p++ = '/';
  std::memcpy(p, e.folder, e.folder_len);
  p[e.folder_len] = '\0';
  QV_ASSERT(ui->depth < kVelderUiMaxDepth);
  ui->row_stack[ui->depth++] = row;
  select_first_row(ui);
  return 1;
}

// Moves the page row by one with wrap-around; with skip_disabled over
// disabled items, not at all when a full circle finds nothing selectable.
void move_row(VelderRuntimeUi *ui, int direction) {
  const uint64_t n = page_count(ui);
  if (n == 0) return;
  uint64_t r = ui->row < n ? ui->row : 0;
  for (uint64_t tries = 0; tries < n; ++tries) {
    r = direction < 0 ? (r == 0 ? n - 1 : r - 1) : (r + 1 == n ? 0 : r + 1);
    Entry e;
    if (!(ui->desc.skip_disabled & 1) || !page_entry_at(ui, r, &e) || !is_disabled_item(ui, e)) {
      ui->row = r;
      return;
    }
  }
}

}  // namespace

// ---- Shared with the renderer ---------------------------------------------------------------

void qv::launcher::runtime_ui::item_value(const VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, char *buf,
                                          size_t size) {
  if (item->kind == kVelderUiAction) return copy_text(buf, size, ">");
  int v = 0;
  if (!velder_runtime_ui_current_value(ui, item, &v)) return copy_text(buf, size, "?");
  if (item->kind == kVelderUiToggle) return copy_text(buf, size, v ? "On" : "Off");
  if (item->kind == kVelderUiChoice && item->choice_labels) {
    const uint64_t n = item->choice_count;
    int64_t pos = -1;
    if (item->choice_values) {
      for (uint64_t i = 0; i < n; ++i)
        if (item->choice_values[i] == v) {
          pos = int64_t(i);
          break;
        }
    } else if (v >= item->min && uint64_t(int64_t(v) - item->min) < n) {
      pos = int64_t(v) - item->min;
    }
    return copy_text(buf, size, pos >= 0 ? item->choice_labels[pos] : "?");
  }
  if (size) std::snprintf(buf, size, "%d", v);
}

// ---- Creation --------------------------------------------------------------------------------

extern "C" {

VelderRuntimeUi *velder_runtime_ui_create(const VelderRuntimeUiDesc *desc) {
  if (!desc || !desc->items || desc->item_count == 0) return nullptr;
  auto *ui = static_cast<VelderRuntimeUi *>(std::calloc(1, sizeof(VelderRuntimeUi)));
  if (!ui) return nullptr;
  ui->desc = *desc;
  ui->backdrop_dim = 150.0f / 255.0f;
  ui->backdrop_opacity = 1.0f;
  ui->sections = static_cast<char **>(std::calloc(desc->item_count, sizeof(char *)));
  if (!ui->sections) {
    std::free(ui);
    return nullptr;
  }
  for (uint64_t i = 0; i < desc->item_count; ++i) {
    const char *path = item_path(desc->items[i]);
    if (!path_valid(path)) continue;
    const size_t n = first_component_len(path);
    bool known = false;
    for (uint64_t s = 0; s < ui->section_count && !known; ++s)
      known = std::strlen(ui->sections[s]) == n && std::memcmp(ui->sections[s], path, n) == 0;
    if (known) continue;
    char *name = static_cast<char *>(std::malloc(n + 1));
    if (!name) continue;  // the section is left out rather than the menu
    std::memcpy(name, path, n);
    name[n] = '\0';
    ui->sections[ui->section_count++] = name;
  }
  return ui;
}

void velder_runtime_ui_destroy(VelderRuntimeUi *ui) {
  if (!ui) return;
  if (ui->open) notify_visibility(ui, 0);
  for (uint64_t s = 0; s < ui->section_count; ++s) std::free(ui->sections[s]);
  std::free(ui->sections);
  std::free(ui->owned_items);
  std::free(ui->owned_view_labels);
  std::free(ui->owned_view_values);
  std::free(ui->confirm_prompts);
  std::free(ui);
}

// ---- Open, close and sections ---------------------------------------------------------------

int velder_runtime_ui_is_open(const VelderRuntimeUi *ui) { return ui && ui->open ? 1 : 0; }

void velder_runtime_ui_open(VelderRuntimeUi *ui) {
  if (!ui) return;
  reset_to_section_list(ui);
  if (ui->open) return;
  ui->open = 1;
  notify_visibility(ui, 1);
}

void velder_runtime_ui_close(VelderRuntimeUi *ui) {
  if (!ui) return;
  ui->text_input = 0;
  if (ui->pending_confirm) {
    ui->pending_confirm = nullptr;
    ui->status[0] = '\0';
    ui->status_timer = 0;
  }
  if (!ui->open) return;
  ui->open = 0;
  ui->in_section = 0;
  ui->folder[0] = '\0';
  ui->depth = 0;
  notify_visibility(ui, 0);
}

void velder_runtime_ui_enter_section(VelderRuntimeUi *ui, uint64_t index) {
  if (!ui || index >= ui->section_count) return;
  ui->section_index = index;
  ui->in_section = 1;
  ui->folder[0] = '\0';
  ui->depth = 0;
  select_first_row(ui);
}

int velder_runtime_ui_open_section(VelderRuntimeUi *ui, const char *name) {
  if (!ui) return 0;
  const char *want = name ? name : "";
  for (uint64_t s = 0; s < ui->section_count; ++s) {
    if (std::strcmp(ui->sections[s], want) != 0) continue;
    velder_runtime_ui_open(ui);
    velder_runtime_ui_enter_section(ui, s);
    return 1;
  }
  return 0;
}

void velder_runtime_ui_leave_section(VelderRuntimeUi *ui) {
  if (ui) reset_to_section_list(ui);
}

uint64_t velder_runtime_ui_section_item_count(const VelderRuntimeUi *ui, uint64_t section) {
  if (!ui || section >= ui->section_count) return 0;
  uint64_t n = 0;
  for (uint64_t i = 0; i < ui->desc.item_count; ++i)
    if (std::strcmp(item_path(ui->desc.items[i]), ui->sections[section]) == 0) ++n;
  return n;
}

const VelderRuntimeUiItem *velder_runtime_ui_section_item(const VelderRuntimeUi *ui, uint64_t section, uint64_t n) {
  if (!ui || section >= ui->section_count) return nullptr;
  for (uint64_t i = 0; i < ui->desc.item_count; ++i)
    if (std::strcmp(item_path(ui->desc.items[i]), ui->sections[section]) == 0 && n-- == 0) return &ui->desc.items[i];
  return nullptr;
}

// ---- Pages and folders ------------------------------------------------------------------------

uint64_t velder_runtime_ui_page_entry_count(const VelderRuntimeUi *ui) { return page_count(ui); }

const VelderRuntimeUiItem *velder_runtime_ui_page_entry(const VelderRuntimeUi *ui, uint64_t index, char *name_buf,
                                                        uint64_t name_size) {
  Entry e;
  if (!page_entry_at(ui, index, &e)) return nullptr;
  if (!e.item && name_buf && name_size) {
    const size_t n = std::min<size_t>(e.folder_len, name_size - 1);
    std::memcpy(name_buf, e.folder, n);
    name_buf[n] = '\0';
  }
  return e.item;
}

int velder_runtime_ui_enter_folder(VelderRuntimeUi *ui, uint64_t row) { return ui ? enter_folder_entry(ui, row) : 0; }

int velder_runtime_ui_leave_folder(VelderRuntimeUi *ui) {
  if (!ui || !ui->folder[0]) return 0;
  char *slash = std::strrchr(ui->folder, '/');
  if (slash)
    *slash = '\0';
  else
    ui->folder[0] = '\0';
  ui->row = ui->depth > 0 ? ui->row_stack[--ui->depth] : 0;
  return 1;
}

void velder_runtime_ui_page_title(const VelderRuntimeUi *ui, char *buf, uint64_t size) {
  if (!buf || size == 0) return;
  buf[0] = '\0';
  if (!section_valid(ui)) return;
  uint64_t w = 0;
  auto put = [&](const char *text) {
    for (const char *c = text; *c; ++c) {
      if (size - w < 5) return false;
      if (*c == '/') {
        std::memcpy(buf + w, " > ", 3);
        w += 3;
      } else {
        buf[w++] = *c;
      }
    }
    return true;
  };
  if (put(ui->sections[ui->section_index]) && ui->folder[0] && put("/")) put(ui->folder);
  buf[w] = '\0';
}

// ---- Values, adjusting and text ---------------------------------------------------------------

int velder_runtime_ui_current_value(const VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, int *out) {
  if (!ui || !item || !ui->desc.get) return 0;
  int v = 0;
  if (!ui->desc.get(ui->desc.user, item, &v)) return 0;
  if (out) *out = v;
  return 1;
}

int velder_runtime_ui_item_enabled(const VelderRuntimeUi *ui, const VelderRuntimeUiItem *item) {
  if (!ui || !ui->desc.enabled) return 1;
  return ui->desc.enabled(ui->desc.user, item) ? 1 : 0;
}

int velder_runtime_ui_adjust_current(VelderRuntimeUi *ui, int direction, int accept, int repeat) {
  if (!section_valid(ui)) return 0;
  Entry e;
  if (!page_entry_at(ui, ui->row, &e)) return 0;
  if (!e.item) return accept && !repeat ? enter_folder_entry(ui, ui->row) : 0;
  const VelderRuntimeUiItem *item = e.item;
  if (!velder_runtime_ui_item_enabled(ui, item)) return 0;
  const VelderRuntimeUiDesc &d = ui->desc;
  if (item->kind == kVelderUiAction) {
    if (!accept || repeat || !d.action) return 0;
    if (const char *prompt = confirm_prompt(ui, item)) {
      if (ui->pending_confirm != item || ui->status_timer <= 0) {
        show_status(ui, prompt, kVelderUiStatusFrames);
        ui->pending_confirm = item;
        return 1;
      }
      ui->pending_confirm = nullptr;
    }
    if (d.action(d.user, item)) show_status(ui, "Done", kVelderUiDoneFrames);
    return 1;
  }
  if (item->kind == kVelderUiText) {
    if (!accept || repeat) return 0;
    velder_runtime_ui_current_text(ui, item, ui->text, sizeof ui->text);
    ui->text_input = 1;
    return 1;
  }
  int v = 0, next = 0;
  if (!d.set || !velder_runtime_ui_current_value(ui, item, &v)) return 0;
  if (!stepped_value(*item, v, direction < 0 ? -1 : 1, repeat, &next)) return 0;
  const uint64_t writes = s_status_writes;
  if (next == v || !d.set(d.user, item, next)) return 0;
  // What the application said about the change (it applies later, say)
  // matters more than "Saved".
  if (s_status_writes == writes) show_status(ui, "Saved", kVelderUiDoneFrames);
  ui->pending_confirm = nullptr;
  if (d.changed) d.changed(d.user);
  return 1;
}

void velder_runtime_ui_current_text(const VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, char *buf,
                                    uint64_t size) {
  if (!buf || size == 0) return;
  buf[0] = '\0';
  if (!ui || !item || !ui->desc.get_text || !ui->desc.get_text(ui->desc.user, item, buf, size)) buf[0] = '\0';
  buf[size - 1] = '\0';
}

int velder_runtime_ui_commit_text(VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, const char *text) {
  if (!ui || !item || !ui->desc.set_text || !ui->desc.set_text(ui->desc.user, item, text ? text : "")) return 0;
  show_status(ui, "Saved", kVelderUiDoneFrames);
  if (ui->desc.changed) ui->desc.changed(ui->desc.user);
  return 1;
}

int velder_runtime_ui_wants_text_input(const VelderRuntimeUi *ui) { return ui && ui->open && ui->text_input ? 1 : 0; }

// ---- Status, confirmation, backdrop and toast -------------------------------------------------

void velder_runtime_ui_set_backdrop(VelderRuntimeUi *ui, float dim, float opacity) {
  if (!ui) return;
  // NaN is taken as 0: the comparisons below are false for it.
  ui->backdrop_dim = dim > 0.0f ? std::min(dim, 1.0f) : 0.0f;
  ui->backdrop_opacity = opacity > 0.0f ? std::min(opacity, 1.0f) : 0.0f;
}

void velder_runtime_ui_set_status(VelderRuntimeUi *ui, const char *text) {
  if (!ui) return;
  show_status(ui, text, kVelderUiStatusFrames);
  ui->pending_confirm = nullptr;
}

int velder_runtime_ui_confirm(VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, const char *prompt) {
  if (!ui) return 0;
  if (ui->pending_confirm && ui->status_timer > 0 && same_id(ui->pending_confirm, item)) {
    ui->pending_confirm = nullptr;
    return 1;
  }
  show_status(ui, prompt ? prompt : "Press again to confirm", kVelderUiStatusFrames);
  ui->pending_confirm = item;
  return 0;
}

void velder_runtime_ui_set_toast(VelderRuntimeUi *ui, const char *title, const char *body) {
  if (!ui) return;
  copy_text(ui->toast_title, sizeof ui->toast_title, title);
  copy_text(ui->toast_body, sizeof ui->toast_body, body);
}

int velder_runtime_ui_toast_visible(const VelderRuntimeUi *ui) {
  return ui && (ui->toast_title[0] || ui->toast_body[0]) ? 1 : 0;
}

// ---- Input ----------------------------------------------------------------------------------

int velder_runtime_ui_handle_input(VelderRuntimeUi *ui, int code, int pressed, int repeat) {
  if (!ui) return 0;
  if (!ui->open) {
    if (code != kVelderUiInputMenu || !pressed || repeat) return 0;
    velder_runtime_ui_open(ui);
    return 1;
  }
  if (!pressed || code < 0 || code > kVelderUiInputAccept) return 1;
  const bool on_page = ui->in_section != 0;
  switch (code) {
    case kVelderUiInputMenu:
      if (!repeat) velder_runtime_ui_close(ui);
      break;
    case kVelderUiInputBack:
      if (repeat) break;
      if (!on_page)
        velder_runtime_ui_close(ui);
      else if (ui->folder[0])
        velder_runtime_ui_leave_folder(ui);
      else
        velder_runtime_ui_leave_section(ui);
      break;
    case kVelderUiInputUp:
    case kVelderUiInputDown: {
      const int direction = code == kVelderUiInputUp ? -1 : 1;
      if (on_page) {
        move_row(ui, direction);
      } else if (ui->section_count) {
        const uint64_t n = ui->section_count, s = ui->section_index < n ? ui->section_index : 0;
        ui->section_index = direction < 0 ? (s == 0 ? n - 1 : s - 1) : (s + 1 == n ? 0 : s + 1);
      }
      break;
    }
    case kVelderUiInputLeft:
    case kVelderUiInputRight:
      if (on_page) velder_runtime_ui_adjust_current(ui, code == kVelderUiInputLeft ? -1 : 1, 0, repeat);
      break;
    case kVelderUiInputAccept:
      if (on_page)
        velder_runtime_ui_adjust_current(ui, 1, 1, repeat);
      else if (!repeat)
        velder_runtime_ui_enter_section(ui, ui->section_index);
      break;
  }
  return 1;
}

// ---- View rows -------------------------------------------------------------------------------

uint64_t velder_runtime_ui_view_row_count(const VelderRuntimeUi *ui) {
  if (!ui) return 0;
  return ui->in_section ? page_count(ui) : ui->section_count;
}

uint64_t velder_runtime_ui_view_selected_row(const VelderRuntimeUi *ui) {
  if (!ui) return 0;
  return ui->in_section ? ui->row : ui->section_index;
}

int velder_runtime_ui_view_row(const VelderRuntimeUi *ui, uint64_t index, VelderRuntimeUiViewRow *out) {
  if (!ui || !out) return 0;
  std::memset(out, 0, sizeof *out);
  out->enabled = 1;
  if (!ui->in_section) {
    if (index >= ui->section_count) return 0;
    copy_text(out->label, sizeof out->label, ui->sections[index]);
    return 1;
  }
  Entry e;
  if (!page_entry_at(ui, index, &e)) return 0;
  if (!e.item) {
    const size_t n = std::min(e.folder_len, sizeof out->label - 1);
    std::memcpy(out->label, e.folder, n);
    return 1;
  }
  out->item = e.item;
  copy_text(out->label, sizeof out->label, e.item->label);
  out->enabled = velder_runtime_ui_item_enabled(ui, e.item);
  if (e.item->kind == kVelderUiText)
    velder_runtime_ui_current_text(ui, e.item, out->value, sizeof out->value);
  else
    qv::launcher::runtime_ui::item_value(ui, e.item, out->value, sizeof out->value);
  return 1;
}

}  // extern "C"
