// launcher/screens/mods_page.cpp — the Mods view, the rules both mod pages
// share (failures, the BIOS refresh, installing, author lines and links)
// and the installed packages page.
//
// Index: shared rules; links and author lines; the view; the packages page.
#include "launcher/screens/mods_page.h"
#include "launcher/screens/mods_page_internal.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/kit/pick_requests.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_bios.h"

using qv::launcher::screens::mod_features_install_button;
using qv::launcher::screens::mod_group_heading;
using qv::launcher::screens::mod_option_editor;

namespace {

constexpr char kOperationFailed[] = "The mod operation failed.";
constexpr char kDefaultExtension[] = ".psxmod";
constexpr char kDefaultFilter[] = "Quorvalen mod package (.psxmod)";
constexpr float kSearchWidth = 300, kListWidth = 300, kPackageRowHeight = 52, kVersionWidth = 170;
constexpr float kRemoveButtonWidth = 110, kTooltipWrap = 420;

const char *tr(const char *text) { return launcher_i18n_text(text); }

// The sentence goes in as an argument, never as the format, so a percent sign in a provider's text
// prints as itself. A null text clears the line, and a long one is cut to the buffer.
void set_status(LauncherModel *m, const char *text) {
  std::snprintf(m->status_text, sizeof m->status_text, "%s", text ? text : "");
}

}  // namespace

// ---- Shared rules -----------------------------------------------------------------------------

bool mod_provider_feature_mode(const VelderLauncherCModProvider *p) {
  // The five operations count together: with one missing, the view falls back to the packages
  // page, which then shows the enable box and the package options itself.
  return p && p->feature_count && p->feature_get && p->feature_option_get && p->feature_enable &&
         p->feature_set_option;
}

// Call it right after the operation that failed, as it asks the provider for its current error
// sentence. No provider, no error operation or an empty sentence gives the general one.
void mod_report_failure(LauncherModel *m) {
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  if (!m) return;
  const char *why = p && p->error ? p->error(p->user) : nullptr;
  set_status(m, why && why[0] ? why : kOperationFailed);
}

// Returns whether a check was run, not whether the BIOS passed; the result is in the model's
// bios_ok. PLAY's commit relies on this: false there means there is nothing to check, so the
// launch goes on.
bool mod_refresh_bios(LauncherModel *m) {
  if (!m || !m->host.bios_offered || !(m->host.bios_verify || m->host.bios_verify_ex)) return false;
  launcher_model_refresh_bios_status(m);
  return true;
}

const char *mod_install_extension(const VelderLauncherCModProvider *p) {
  return p && p->install_extension && p->install_extension[0] ? p->install_extension : kDefaultExtension;
}

const char *mod_install_filter(const VelderLauncherCModProvider *p) {
  return p && p->install_filter && p->install_filter[0] ? p->install_filter : kDefaultFilter;
}

// A provider without an install operation ends in the failure branch, so the player still gets a
// sentence. A null path leaves the status line as it was.
void mod_install_picked(LauncherModel *m, const char *path, const char *success_sentence) {
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  if (!m || !path) return;
  if (p && p->install && p->install(p->user, path))
    set_status(m, success_sentence);
  else
    mod_report_failure(m);
}

namespace {

// The install button of both pages: picker titled title, one pattern.
void install_button(LauncherModel *m, const char *label, const char *title, const char *success_sentence) {
  if (!shell_button(label)) return;
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  // The picker may answer in a later frame, so the callback keeps its own copy of the sentence.
  // The model is held by pointer and must outlive the pick.
  const std::string sentence = success_sentence;
  // The extension already has its dot, so the default gives the pattern "*.psxmod". A cancelled
  // pick arrives without a path and changes nothing.
  ui_pick_file(m, title, {std::string("*") + mod_install_extension(p)}, mod_install_filter(p),
               [m, sentence](std::optional<std::string> path) {
                 if (path) mod_install_picked(m, path->c_str(), sentence.c_str());
               });
}

}  // namespace

// ---- Links and author lines ---------------------------------------------------------------------

void draw_mod_link(const char *label, const char *address, const LauncherTheme *t) {
  // An address that may not be opened leaves only the muted label, with no hover effect and no
  // click.
  if (!mod_link_openable(address)) {
    ImGui::TextColored(shell_color(t->text_muted), "%s", label);
    return;
  }
  ImGui::TextColored(shell_color(t->heading), "%s", label);
  // The click test further down asks about the mouse button anywhere in the window, so this return
  // is what ties it to the label.
  if (!ImGui::IsItemHovered()) return;
  const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
  // The underline runs along the bottom edge of the text just drawn, so the rectangle has to be
  // read before another item is submitted.
  ImGui::GetWindowDrawList()->AddLine(ImVec2(lo.x, hi.y), hi, ImGui::GetColorU32(shell_color(t->heading)));
  ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::SetTooltip("%s", address);
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) SDL_OpenURL(address);
}

void draw_linkified_mod_author(const char *author, const VelderLauncherCModAuthorLink *links, int count,
                               const LauncherTheme *t) {
  if (!author || !author[0]) return;
  ImGui::TextColored(shell_color(t->text_muted), "%s", tr("by: "));
  for (const ModAuthorPiece &piece : mod_author_pieces(author, links, count)) {
    // Zero spacing lets the pieces read as one line; the gaps between names come from the author
    // text itself.
    ImGui::SameLine(0, 0);
    if (piece.address.empty())
      ImGui::TextColored(shell_color(t->text_muted), "%s", piece.text.c_str());
    else
      draw_mod_link(piece.text.c_str(), piece.address.c_str(), t);
  }
}

// ---- The view -----------------------------------------------------------------------------------

void draw_mods_view(LauncherModel *m, const LauncherTheme *t) {
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  if (!p) return;
  if (!mod_provider_feature_mode(p)) {
    draw_mod_packages(m, t);
    return;
  }
  // A stored value other than the installed page counts as the features page. The copy is an int
  // because RadioButton writes through an int pointer, while the model keeps a uint8_t.
  int page = m->mods_page == kModsPageInstalled ? kModsPageInstalled : kModsPageFeatures;
  ImGui::RadioButton(tr("Features"), &page, kModsPageFeatures);
  ImGui::SameLine();
  ImGui::RadioButton(tr("Installed packages"), &page, kModsPageInstalled);
  m->mods_page = static_cast<uint8_t>(page);
  if (page == kModsPageFeatures)
    draw_mod_features(m, t);
  else
    draw_mod_packages(m, t);
}

// ---- The packages page --------------------------------------------------------------------------

namespace {

// What one pass over the rows learns for repairing the selection; -1 means that no row is listed.
struct PackageList {
  int first_listed = -1;
  bool selected_listed = false;
};

// Draws the left column and keeps the selection on a listed package. Selection and ImGui
// identifiers use the provider's index, not the position on screen, so rows left out by the search
// or by the hiding rule do not shift them.
void package_list(LauncherModel *m, const LauncherTheme *t, bool feature_mode) {
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  ImGui::BeginChild("##mod_list", ImVec2(kListWidth, 0), true);
  const int count = p->package_count(p->user);
  PackageList list;
  bool matched = false;
  for (int i = 0; i < count; ++i) {
    VelderLauncherCModPackage row;
    std::memset(&row, 0, sizeof row);
    if (!p->package_get(p->user, i, &row) || !launcher_mod_package_listed(p, row.id)) continue;
    if (list.first_listed < 0) list.first_listed = i;
    if (i == m->mod_selected_package) list.selected_listed = true;
    // The search comes after the selection bookkeeping, so typing a query that hides the selected
    // row does not move the selection.
    if (!mod_text_matches(m->mod_search, &row)) continue;
    matched = true;
    char label[196];
    if (feature_mode)
      std::snprintf(label, sizeof label, "%s\n%s", row.name, row.version);
    else
      std::snprintf(label, sizeof label, "%s\n%s  %s", row.name, row.version, row.enabled ? "[enabled]" : "[disabled]");
    // The index keeps two rows with identical labels apart, for instance two packages with the
    // same name and version text.
    ImGui::PushID(i);
    if (ImGui::Selectable(label, i == m->mod_selected_package, 0, ImVec2(0, kPackageRowHeight)))
      m->mod_selected_package = i;
    ImGui::PopID();
    if (row.reserved) ImGui::TextColored(shell_color(t->warn), "%s", row.reserved_text);  // the notice
  }
  if (!matched) ImGui::TextColored(shell_color(t->text_muted), "%s", tr("No matching packages."));
  // Repairs a selection that points past the end or at an unlisted package: with 4 selected and
  // only 1 to 3 listed, it becomes 1. The detail pane is drawn afterwards and sees the new index
  // in the same frame.
  if (list.first_listed >= 0 && !list.selected_listed) m->mod_selected_package = list.first_listed;
  ImGui::EndChild();
}

void package_header(const VelderLauncherCModPackage &row, const LauncherTheme *t) {
  ImGui::TextColored(shell_color(t->heading), "%s", row.name);
  ImGui::SameLine();
  ImGui::TextColored(shell_color(t->text_muted), "%s", row.version);
  draw_linkified_mod_author(row.author, row.author_links, row.author_link_count, t);
  if (row.description[0]) shell_text(shell_color(t->text), row.description, true);
  if (row.source_url[0]) {
    ImGui::TextColored(shell_color(t->text_muted), "%s", tr("Source: "));
    ImGui::SameLine(0, 0);
    // The source goes through the same address check as the author links, so one that cannot be
    // opened appears as plain muted text.
    draw_mod_link(row.source_name[0] ? row.source_name : tr("Project page"), row.source_url, t);
  }
  if (row.license[0]) ImGui::TextColored(shell_color(t->text_muted), "License: %s", row.license);
  ImGui::Spacing();
}

// The controls row under the header: each control after the first goes on
// the same line.
void next_control(bool &first) {
  // The flag passes through all the controls, so one that draws nothing leaves no stray SameLine.
  // In feature mode with a single version, Remove becomes the first control and starts the row.
  if (!first) ImGui::SameLine();
  first = false;
}

void version_combo(LauncherModel *m, const VelderLauncherCModPackage &row, bool &first) {
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  if (!p->version_count || !p->version_get || !p->select) return;
  const int count = p->version_count(p->user, row.id);
  // With one version or none there is nothing to switch to, and the header already shows the
  // version.
  if (count <= 1) return;
  next_control(first);
  ImGui::SetNextItemWidth(kVersionWidth);
  if (ImGui::BeginCombo("##mod_version", row.version)) {
    for (int i = 0; i < count; ++i) {
      VelderLauncherCModVersion v;
      std::memset(&v, 0, sizeof v);
      if (!p->version_get(p->user, row.id, i, &v)) continue;
      ImGui::PushID(i);
      // The second half runs only on a click, so the provider is asked to select once per choice
      // and a refusal reaches the status line.
      if (ImGui::Selectable(v.version, v.selected != 0) && !p->select(p->user, row.id, v.version)) mod_report_failure(m);
      if (v.selected) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Select an installed version (rollback)"));
}

void remove_button(LauncherModel *m, const VelderLauncherCModPackage &row, bool &first) {
  if (!row.removable) return;
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  next_control(first);
  // ImGui finds the popup by this text, so it must stay identical to the one given to
  // BeginPopupModal. It is left untranslated in both places.
  if (shell_button(tr("Remove"))) ImGui::OpenPopup("Remove mod package?");
  // False while the dialog is closed; EndPopup may be called only after a true result, hence the
  // early return.
  if (!ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28);
  ImGui::Text("Remove %s %s from this installation?", row.name, row.version);
  ImGui::PopTextWrapPos();
  if (shell_button(tr("Cancel"), ImVec2(kRemoveButtonWidth, 0))) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  if (shell_button(tr("Remove"), ImVec2(kRemoveButtonWidth, 0))) {
    // A provider that marks a package removable but has no remove operation lands in the failure
    // branch.
    if (p->remove && p->remove(p->user, row.id, row.version)) {
      // Steps back one row so that the index stays in range: removing row 3 of rows 0 to 3 selects
      // row 2. At 0 it stays, and the next list pass corrects what is left.
      if (m->mod_selected_package > 0) --m->mod_selected_package;
    } else {
      mod_report_failure(m);
    }
    // Closes after a failure too; the reason is then read in the page's status line.
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Whether a package option passes the search: its label, description and
// group stand in for the package's name and description.
bool option_matches(const char *query, const VelderLauncherCModPackage &row, const VelderLauncherCModOption &o) {
  if (!query || !query[0]) return true;
  // Works on a copy in which the id and author stay the package's own, so searching for an author
  // keeps all of that package's options visible, while a search for the package's name alone may
  // hide them.
  VelderLauncherCModPackage copy = row;
  std::snprintf(copy.name, sizeof copy.name, "%s", o.label);
  const std::string description = std::string(o.description) + " " + o.group;
  // Cuts the joined text to the field and leaves one byte for the terminator.
  const size_t n = std::min(description.size(), sizeof copy.description - 1);
  std::memcpy(copy.description, description.data(), n);
  copy.description[n] = '\0';
  return mod_text_matches(query, &copy);
}

// The choice combo both pages draw; fetch(i, row) fills choice i.
template <typename Fetch>
bool choice_editor(const VelderLauncherCModOption &o, char (&value)[kModOptionTextSize], Fetch fetch) {
  // Starts as the raw value, so a stored value that matches none of the choices is still shown.
  std::string preview = o.value;
  std::vector<VelderLauncherCModChoice> choices;
  // The choices are collected before the combo opens, because the closed combo already needs the
  // label of the current one. A choice that fails to load is skipped, so positions can differ from
  // the provider's: if choice 1 of 0 to 2 fails, choice 2 sits at position 1.
  for (int i = 0; i < o.choice_count; ++i) {
    VelderLauncherCModChoice c;
    std::memset(&c, 0, sizeof c);
    if (!fetch(i, &c)) continue;
    choices.push_back(c);
  }
  for (const VelderLauncherCModChoice &c : choices)
    if (std::strcmp(c.value, o.value) == 0) {
      preview = c.label[0] ? c.label : c.value;
      break;
    }
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(o.label);
  // The same column and width as the text and integer editors, so that the fields line up.
  ImGui::SameLine(260);
  ImGui::SetNextItemWidth(230);
  bool changed = false;
  if (ImGui::BeginCombo("##choice", preview.c_str())) {
    for (size_t i = 0; i < choices.size(); ++i) {
      const bool current = std::strcmp(choices[i].value, o.value) == 0;
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(choices[i].label, current)) {
        // Value is written only on a click, and picking the current choice again also counts as a
        // change.
        std::snprintf(value, sizeof value, "%s", choices[i].value);
        changed = true;
      }
      if (current) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return changed;
}

}  // namespace

bool qv::launcher::screens::mod_option_editor(const VelderLauncherCModOption &o, char (&value)[kModOptionTextSize],
                                              const std::function<int(int, VelderLauncherCModChoice *)> &fetch_choice) {
  // Filled first, so the caller's buffer holds the current text even when nothing is changed or
  // the editor leaves it alone.
  std::snprintf(value, sizeof value, "%s", o.value);
  bool changed = false;
  if (o.type == kModOptionBoolean) {
    // Only the exact text "true" is on; an empty value or "1" shows as off.
    bool on = std::strcmp(o.value, "true") == 0;
    if (ImGui::Checkbox(o.label, &on)) {
      std::snprintf(value, sizeof value, "%s", on ? "true" : "false");
      changed = true;
    }
  } else if (o.type == kModOptionChoice) {
    changed = choice_editor(o, value, fetch_choice);
  } else if (o.type == kModOptionText) {
    changed = draw_mod_text_option(&o, value);
  } else {
    // The integer editor takes each type not named above.
    changed = draw_mod_integer_option(&o, value);
  }
  if (o.description[0] && ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(kTooltipWrap);
    ImGui::TextUnformatted(o.description);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  return changed;
}

void qv::launcher::screens::mod_group_heading(const char *group, const char *empty_name, std::string &last,
                                             const LauncherTheme *t) {
  // Compares with the previous option only, so the provider's order decides the headings: groups
  // A, A, B, A draw three. The caller must keep last across the rows of one page and start it anew
  // for each pass.
  if (last == group) return;
  last = group;
  ImGui::Spacing();
  ImGui::TextColored(shell_color(t->accent), "%s", group[0] ? group : tr(empty_name));
  ImGui::Separator();
}

namespace {

// Draws the options that pass the search and applies each edit at once through the provider. The
// values are fetched anew each frame, so what is shown next is what the provider then reports.
void package_options(LauncherModel *m, const VelderLauncherCModPackage &row, const LauncherTheme *t) {
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  std::string last_group;
  for (int i = 0; i < row.option_count; ++i) {
    VelderLauncherCModOption o;
    std::memset(&o, 0, sizeof o);
    if (!p->option_get || !p->option_get(p->user, row.id, i, &o) || !option_matches(m->mod_search, row, o)) continue;
    mod_group_heading(o.group, "General", last_group, t);
    // The editors use fixed identifiers such as "##text", and the text and integer editors keep
    // their state under the resulting id. Without this scope all options of one type would share a
    // single field.
    ImGui::PushID(o.id);
    char value[kModOptionTextSize];
    const bool changed = mod_option_editor(o, value, [&](int index, VelderLauncherCModChoice *c) {
      // Without a choice operation each fetch fails, which leaves the combo empty with the raw
      // value as its preview.
      return p->choice_get ? p->choice_get(p->user, row.id, o.id, index, c) : 0;
    });
    ImGui::PopID();
    if (!changed) continue;
    if (!p->set_option || !p->set_option(p->user, row.id, o.id, value)) mod_report_failure(m);
    // Runs after a refused change as well. A package option may affect the BIOS result that PLAY
    // checks, so the model's copy is renewed here.
    mod_refresh_bios(m);
  }
}

void package_detail(LauncherModel *m, const LauncherTheme *t, bool feature_mode) {
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  ImGui::BeginChild("##mod_detail", ImVec2(0, 0), true);
  VelderLauncherCModPackage row;
  std::memset(&row, 0, sizeof row);
  // The package is read again by index, because the list may just have moved the selection. A
  // package kept out of the list is treated like a missing one, so its details cannot show through
  // an old index.
  if (!p->package_get(p->user, m->mod_selected_package, &row) || !launcher_mod_package_listed(p, row.id)) {
    ImGui::TextColored(shell_color(t->text_muted), "%s", tr("Install or select a package to configure it."));
    // EndChild is due on this path too, as ImGui needs it for each BeginChild.
    ImGui::EndChild();
    return;
  }
  package_header(row, t);
  bool first = true;
  if (!feature_mode) {
    next_control(first);
    // A local copy for the checkbox to flip. The next frame reads the provider's state again, so
    // the box does not keep a change that was refused.
    bool on = row.enabled != 0;
    if (ImGui::Checkbox(tr("Enabled"), &on)) {
      if (!p->enable || !p->enable(p->user, row.id, on ? 1 : 0)) mod_report_failure(m);
      mod_refresh_bios(m);
    }
  }
  version_combo(m, row, first);
  remove_button(m, row, first);
  ImGui::Separator();
  if (!feature_mode) package_options(m, row, t);
  ImGui::EndChild();
}

}  // namespace

// Draws nothing unless packages can be both counted and read, which lets the list and the detail
// pane call those two operations unchecked.
void draw_mod_packages(LauncherModel *m, const LauncherTheme *t) {
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  if (!p || !p->package_count || !p->package_get) return;
  const bool feature_mode = mod_provider_feature_mode(p);
  char label[96];
  std::snprintf(label, sizeof label, "%s %s", tr("Install"), mod_install_extension(p));
  install_button(m, label, tr("Install Mod Package"), "Package installed. Changes apply when you press PLAY.");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(kSearchWidth);
  ImGui::InputTextWithHint("##mod_search", tr("Search mods and options..."), m->mod_search, sizeof m->mod_search);
  if (m->status_text[0]) {
    ImGui::SameLine();
    ImGui::TextColored(shell_color(t->warn), "%s", m->status_text);
  }
  ImGui::Spacing();
  // The list has to come before the detail pane, since it settles which package is selected for
  // this frame.
  package_list(m, t, feature_mode);
  ImGui::SameLine();
  package_detail(m, t, feature_mode);
}

// Unlike the page functions, this one does not check the model, so it must not be null. The
// provider may be missing: the default extension is used then, and an install attempt ends in the
// general failure sentence.
void qv::launcher::screens::mod_features_install_button(LauncherModel *m) {
  char label[96];
  std::snprintf(label, sizeof label, "Install %s", mod_install_extension(m->host.mod_provider));
  install_button(m, tr(label), "Install Mod Package", tr("Package installed. Changes apply when you press PLAY."));
}
