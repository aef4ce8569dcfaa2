// launcher/screens/features_page.cpp — the Mods view's features page: every
// listed feature of the selected packages, grouped and sorted, with search,
// install and "Disable all"; the selected feature's origin, author, channel,
// description, files, validation messages and options beside it.
//
// Index: search and list; disable all; the option editor; the list child;
// the detail child; the page.
#include <SDL2/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/kit/folder_url.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/screens/mods_page.h"
#include "launcher/screens/mods_page_internal.h"

using qv::launcher::screens::mod_features_install_button;
using qv::launcher::screens::mod_group_heading;
using qv::launcher::screens::mod_option_editor;

namespace {

// List width and row height are fixed, while the detail child takes whatever width is left. A row
// needs its full 44 units because its label runs over two lines, the name above the package and
// version.
constexpr float kSearchWidth = 300, kListWidth = 330, kFeatureRowHeight = 44;
constexpr char kExperimentalText[] =
    "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks wrong.";
constexpr char kDeveloperText[] =
    "A work-in-progress instrument rather than a player feature. Released builds do not include it -- you are seeing "
    "it because this is a local build.";

const char *tr(const char *text) { return launcher_i18n_text(text); }

// Cuts the text to the size of the status field, and a null clears it. The text is stored as
// given, without going through tr().
void set_status(LauncherModel *m, const char *text) {
  std::snprintf(m->status_text, sizeof m->status_text, "%s", text ? text : "");
}

// Gives a row whose flags are 0 and whose strings are empty. A field that the provider leaves
// unfilled can then still be read as a terminated string or an unset flag.
VelderLauncherCModFeature zeroed_feature() {
  VelderLauncherCModFeature row;
  std::memset(&row, 0, sizeof row);
  return row;
}

}  // namespace

// ---- Search and list ----------------------------------------------------------------------------

bool mod_feature_text_matches(const char *query, const VelderLauncherCModFeature *row) {
  // An empty query matches before the row is looked at, so a null row matches only when nothing is
  // being searched for.
  if (!query || !query[0]) return true;
  if (!row) return false;
  const char *const parts[] = {row->id,           row->group,      row->author,    row->description,
                               row->package_name, row->package_id, row->diagnostic};
  // The fields are joined with single spaces into one text and the query is looked up as one
  // piece, not word by word. With id "hud" and group "Video", the query "hud video" matches
  // because it spans the join, while "video hud" needs those words in that order elsewhere.
  std::string text = row->name;
  for (const char *part : parts) text += std::string(" ") + part;
  // The channel is a number in the row, so its translated word is added to the text. A player can
  // then search for the label as the detail side shows it.
  if (row->channel == 1) text += std::string(" ") + tr("EXPERIMENTAL");
  if (row->channel == 2) text += std::string(" ") + tr("DEVELOPER");
  return mod_lowered(text).find(mod_lowered(query)) != std::string::npos;
}

// Builds the list for one frame and repairs the selection as it goes. The selection is an index in
// the provider's order, not a position in the sorted list, so sorting and searching don't change
// which feature it names.
ModFeatureList mod_feature_list(LauncherModel *m) {
  ModFeatureList list;
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  if (!mod_provider_feature_mode(p)) return list;
  const int n = p->feature_count(p->user);
  // The provider may have fewer features than on the last call. With 5 features, a selection of 7
  // becomes 4; with none it goes back to 0.
  if (n < 1) m->mod_selected_feature = 0;
  else if (m->mod_selected_feature >= n) m->mod_selected_feature = n - 1;
  for (int i = 0; i < n; ++i) {
    // Each entry keeps its provider index beside a copy of the row, because the sort below moves
    // entries away from their original positions.
    ModFeatureListItem item{i, zeroed_feature()};
    if (!p->feature_get(p->user, i, &item.row) || !launcher_mod_feature_listed(p, &item.row)) continue;
    // The counts and the selection check come before the search filter. Typing a query that hides
    // the selected feature therefore leaves it selected, and an empty list can be told apart as
    // "no match" or "nothing installed".
    ++list.listed;
    if (list.first_listed < 0) list.first_listed = i;
    if (i == m->mod_selected_feature) list.selected_listed = true;
    if (mod_feature_text_matches(m->mod_search, &item.row)) list.entries.push_back(item);
  }
  // A stable sort keeps the provider's order among features that compare equal, so rows do not
  // swap places between frames.
  std::stable_sort(list.entries.begin(), list.entries.end(), mod_feature_less);
  // Reached when the selected index names a feature that is not listed. The first entry on display
  // takes over, or the first listed feature when the search has hidden them all, so the detail
  // child has something to show.
  if (list.listed > 0 && !list.selected_listed) {
    m->mod_selected_feature = list.entries.empty() ? list.first_listed : list.entries.front().index;
    list.selected_listed = true;
  }
  return list;
}

// ---- Disable all --------------------------------------------------------------------------------

bool mod_disable_all(LauncherModel *m) {
  // Works as all or nothing: it reads every row, switches the enabled ones off one by one, and on
  // the first refusal switches the earlier ones back on. It returns true also when nothing was
  // enabled.
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  if (!p || !p->feature_count || !p->feature_get || !p->feature_enable) return false;
  const int n = p->feature_count(p->user);
  // All rows are read before anything is changed, so a failed read returns with every feature as
  // it was. The vector must not grow after this loop, because the undo list below keeps pointers
  // into it.
  std::vector<VelderLauncherCModFeature> rows;
  for (int i = 0; i < n; ++i) {
    rows.push_back(zeroed_feature());
    if (!p->feature_get(p->user, i, &rows.back())) {
      mod_report_failure(m);
      return false;
    }
  }
  std::vector<const VelderLauncherCModFeature *> done;
  for (const VelderLauncherCModFeature &row : rows) {
    // Concealed features are left as they are, and those already off are skipped so that the undo
    // does not turn on something the player had off.
    if (launcher_mod_feature_concealed(p, &row) || !row.enabled) continue;
    if (p->feature_enable(p->user, row.package_id, row.id, 0)) {
      done.push_back(&row);
      continue;
    }
    // The reason is copied before the undo, since the enable calls that follow go to the same
    // provider and may replace its error text.
    const char *why = p->error ? p->error(p->user) : nullptr;
    char reason[256];
    std::snprintf(reason, sizeof reason, "%s", why ? why : "");
    // Undoes in reverse order. If A and B were switched off and C refuses, B comes back on first
    // and then A.
    for (auto it = done.rbegin(); it != done.rend(); ++it) p->feature_enable(p->user, (*it)->package_id, (*it)->id, 1);
    if (reason[0])
      set_status(m, reason);
    else
      mod_report_failure(m);
    return false;
  }
  mod_refresh_bios(m);
  set_status(m, "All mod features disabled. Changes apply on PLAY.");
  return true;
}

// ---- The option editor --------------------------------------------------------------------------

void draw_mod_feature_option(LauncherModel *m, const VelderLauncherCModFeature *f, const VelderLauncherCModOption *o) {
  // Draws one option and passes an edit on to the provider straight away. The model keeps no copy
  // of the value; the caller reads the option again on the next frame.
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  if (!p || !f || !o) return;
  ImGui::PushID(o->id);
  if (o->disabled) ImGui::BeginDisabled();
  char value[kModOptionTextSize];
  // The editor asks for choices by index through this callback, which ties the request to the
  // package, feature and option. A provider without a choice operation answers 0, the same as
  // having no such choice.
  const bool changed = mod_option_editor(*o, value, [&](int index, VelderLauncherCModChoice *c) {
    return p->feature_choice_get ? p->feature_choice_get(p->user, f->package_id, f->id, o->id, index, c) : 0;
  });
  // Must mirror the BeginDisabled above, and the ID pop the push, before any return; ImGui needs
  // both stacks balanced. That is why the changed check comes after them.
  if (o->disabled) ImGui::EndDisabled();
  ImGui::PopID();
  if (!changed || o->disabled) return;
  if (!p->feature_set_option || !p->feature_set_option(p->user, f->package_id, f->id, o->id, value))
    mod_report_failure(m);
  // Runs after a refused change as well as an accepted one.
  mod_refresh_bios(m);
}

namespace {

// ---- The list child -----------------------------------------------------------------------------

void channel_tooltip(int channel) {
  // Refers to the item drawn just before the call, so it has to follow the channel label directly.
  // Callers pass 1 or 2; any other number would get the developer text.
  if (!ImGui::IsItemHovered()) return;
  ImGui::SetTooltip("%s\n%s", tr(channel == 1 ? "EXPERIMENTAL" : "DEVELOPER"),
                    tr(channel == 1 ? kExperimentalText : kDeveloperText));
}

void feature_entry(LauncherModel *m, const ModFeatureListItem &item, const LauncherTheme *t) {
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  const VelderLauncherCModFeature &f = item.row;
  // Two levels of ID keep the widgets of different packages apart even when both use the same
  // feature id, since every row has the same "##enabled" checkbox.
  ImGui::PushID(f.package_id);
  ImGui::PushID(f.id);
  bool on = f.enabled != 0;
  if (ImGui::Checkbox("##enabled", &on)) {
    // Only a successful switch to on leads to the prompt for missing resources. A refusal is
    // reported instead, and the box shows the provider's state again when the row is next read.
    if (!p->feature_enable(p->user, f.package_id, f.id, on ? 1 : 0))
      mod_report_failure(m);
    else if (on)
      prompt_missing_mod_resources(m, f.package_id, f.id, 0);
    mod_refresh_bios(m);
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s %s", tr(f.enabled ? "Disable" : "Enable"), f.name);
  ImGui::SameLine();
  if (f.has_diagnostic) {
    ImGui::TextColored(shell_color(t->warn), "!");
    // The mark depends on the flag alone and may come without any text, in which case there is no
    // tooltip.
    if (f.diagnostic[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.diagnostic);
    ImGui::SameLine();
  }
  if (f.channel == 1 || f.channel == 2) {
    ImGui::TextColored(shell_color(f.channel == 1 ? t->warn : t->heading), "%s", tr(f.channel == 1 ? "EXP" : "DEV"));
    channel_tooltip(f.channel);
    ImGui::SameLine();
  }
  char label[320];
  // The package name falls back to its id, and the two spaces appear only with a version. A
  // feature "Wide View" of package "Visuals" at version 2 gives "Wide View", then "Visuals  2" on
  // the second line.
  std::snprintf(label, sizeof label, "%s\n%s%s%s", f.name, f.package_name[0] ? f.package_name : f.package_id,
                f.version[0] ? "  " : "", f.version);
  // Stores the provider index. The detail child is drawn after the list and reads this field, so a
  // click shows its feature within the same frame.
  if (ImGui::Selectable(label, item.index == m->mod_selected_feature, 0, ImVec2(0, kFeatureRowHeight)))
    m->mod_selected_feature = item.index;
  ImGui::PopID();
  ImGui::PopID();
}

void feature_list_child(LauncherModel *m, const ModFeatureList &list, const LauncherTheme *t) {
  ImGui::BeginChild("##mod_feature_list", ImVec2(kListWidth, 0), true);
  // Walks the entries in runs of equal group: i is the start of a run and end the first entry past
  // it. It relies on the sort having placed a group's features next to each other; otherwise one
  // group would get several headers with the same ID.
  for (size_t i = 0; i < list.entries.size();) {
    const char *group = list.entries[i].row.group;
    size_t end = i;
    while (end < list.entries.size() && std::strcmp(list.entries[end].row.group, group) == 0) ++end;
    char header[256];
    // ImGui takes the ID from the part after "###", so the header keeps its open or closed state
    // when the translated word for "General" changes with the language.
    std::snprintf(header, sizeof header, "%s###%s", group[0] ? group : tr("General"), group[0] ? group : "##general");
    // During a search the headers are forced open every frame, so a match can't stay hidden in a
    // group the player had collapsed.
    if (m->mod_search[0]) ImGui::SetNextItemOpen(true);
    if (ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen))
      for (size_t k = i; k < end; ++k) feature_entry(m, list.entries[k], t);
    i = end;
  }
  if (list.entries.empty())
    ImGui::TextColored(shell_color(t->text_muted), "%s",
                       tr(list.listed > 0 ? "No matching features." : "No mod features installed."));
  ImGui::EndChild();
}

// ---- The detail child ---------------------------------------------------------------------------

void detail_header(const VelderLauncherCModFeature &f, const LauncherTheme *t) {
  ImGui::TextColored(shell_color(t->heading), "%s", f.name);
  if (f.channel == 1 || f.channel == 2) {
    ImGui::SameLine();
    ImGui::TextColored(shell_color(f.channel == 1 ? t->warn : t->heading), "%s",
                       tr(f.channel == 1 ? "EXPERIMENTAL" : "DEVELOPER"));
  }
  if (f.group[0]) {
    ImGui::SameLine();
    ImGui::TextColored(shell_color(t->text_muted), "%s", f.group);
  }
  ImGui::TextColored(shell_color(t->text_muted), "%s %s%s%s", tr("From"), f.package_name[0] ? f.package_name : f.package_id,
                     f.version[0] ? " " : "", f.version);
  // The author line is drawn without a check here, unlike the group, source and description, which
  // are left out when empty.
  draw_linkified_mod_author(f.author, f.author_links, f.author_link_count, t);
  if (f.source_url[0]) {
    ImGui::TextColored(shell_color(t->text_muted), "%s", tr("Source: "));
    ImGui::SameLine(0, 0);
    draw_mod_link(f.source_name[0] ? f.source_name : tr("Project page"), f.source_url, t);
  }
  if (f.channel == 1 || f.channel == 2) {
    shell_text(shell_color(f.channel == 1 ? t->warn : t->heading), tr(f.channel == 1 ? kExperimentalText : kDeveloperText),
               true);
    ImGui::Spacing();
  }
  if (f.description[0]) {
    shell_text(shell_color(t->text), f.description, true);
    ImGui::Spacing();
  }
}

// Accepts both kinds of separator and cuts after whichever comes last: "mods/pack\intro.bin" gives
// "intro.bin". A path with neither comes back whole. The result points into the argument, so it
// lives only as long as that does.
const char *last_component(const char *path) {
  const char *slash = std::strrchr(path, '/'), *backslash = std::strrchr(path, '\\');
  const char *at = std::max(slash ? slash : path - 1, backslash ? backslash : path - 1);
  return at + 1;
}

void open_folder(LauncherModel *m, const VelderLauncherCModResource &r) {
  std::string url, error;
  char text[256];
  // If no URL can be made and no reason is given, the status line keeps its earlier text.
  if (!launcher_directory_url(r.path, &url, &error)) {
    if (!error.empty()) std::snprintf(text, sizeof text, "Could not open folder: %s", error.c_str());
    if (!error.empty()) set_status(m, text);
    return;
  }
  // SDL_OpenURL returns 0 when the request was handed over, which does not prove that a folder
  // window appeared.
  if (SDL_OpenURL(url.c_str()) != 0) {
    const char *why = SDL_GetError();
    if (why && why[0])
      std::snprintf(text, sizeof text, "Could not open folder: %s", why);
    else
      std::snprintf(text, sizeof text, "The system folder opener failed.");
  } else {
    std::snprintf(text, sizeof text, "%s opened.", r.label);
  }
  set_status(m, text);
}

void resource_buttons(LauncherModel *m, const VelderLauncherCModFeature &f, const VelderLauncherCModResource &r) {
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  const bool folder = mod_resource_is_folder(r.format), has_path = r.path[0] != '\0';
  const char *label = folder ? (has_path ? "Change folder" : "Select folder") : (has_path ? "Change file" : "Select file");
  if (shell_button(tr(label))) pick_mod_feature_resource(m, f.package_id, f.id, &r, nullptr);
  // Only an optional resource with a path can be cleared. A required one can be changed but not
  // emptied from here.
  if (!r.required && has_path) {
    ImGui::SameLine();
    if (shell_button(tr("Clear selection"))) {
      char text[256];
      if (p->feature_resource_set_path(p->user, f.package_id, f.id, r.id, "")) {
        std::snprintf(text, sizeof text, "%s selection cleared. Changes apply on PLAY.", r.label);
        set_status(m, text);
      } else {
        mod_report_failure(m);
      }
    }
  }
  if (folder && has_path) {
    ImGui::SameLine();
    if (shell_button(tr("Open folder"))) open_folder(m, r);
  }
}

void resource_row(LauncherModel *m, const VelderLauncherCModFeature &f, const VelderLauncherCModResource &r,
                  const LauncherTheme *t) {
  ImGui::PushID(r.id);
  if (r.required)
    ImGui::TextUnformatted(r.label);
  else
    ImGui::Text("%s %s", r.label, tr("(optional)"));
  if (r.description[0]) shell_text(shell_color(t->text), r.description, true);
  // Three cases: present uses the heading colour; absent but required, or absent although a path
  // is set, is a warning; an optional resource with nothing chosen stays muted.
  const LauncherColor &status = r.present ? t->heading : (r.required || r.path[0]) ? t->warn : t->text_muted;
  shell_text(shell_color(status), r.status[0] ? r.status : tr("Not selected"), true);
  if (r.path[0]) {
    // Only the last part of the path is shown to keep the row short; the tooltip holds the full
    // path.
    ImGui::TextColored(shell_color(t->text_muted), "%s", last_component(r.path));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", r.path);
  }
  resource_buttons(m, f, r);
  ImGui::Spacing();
  ImGui::PopID();
}

void detail_files(LauncherModel *m, const VelderLauncherCModFeature &f, const LauncherTheme *t) {
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  // All three operations are needed before the section appears, because resource_buttons calls the
  // path setter without checking it again.
  if (!p->feature_resource_count || !p->feature_resource_get || !p->feature_resource_set_path) return;
  const int n = p->feature_resource_count(p->user, f.package_id, f.id);
  if (n <= 0) return;
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::TextColored(shell_color(t->accent), "%s", tr("Files"));
  for (int i = 0; i < n; ++i) {
    VelderLauncherCModResource r;
    std::memset(&r, 0, sizeof r);
    if (p->feature_resource_get(p->user, f.package_id, f.id, i, &r)) resource_row(m, f, r, t);
  }
}

void detail_validation(LauncherModel *m, const VelderLauncherCModFeature &f, const LauncherTheme *t) {
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  if (f.diagnostic[0]) {
    ImGui::Spacing();
    // The text can exist without the flag, and is then shown muted as a remark rather than a
    // warning.
    shell_text(shell_color(f.has_diagnostic ? t->warn : t->text_muted), f.diagnostic, true);
  }
  if (!p->diagnostic_count || !p->diagnostic_get) return;
  // These messages are separate from the single diagnostic text in the row above, so a feature may
  // show either, both or none.
  const int n = p->diagnostic_count(p->user, f.package_id, f.id);
  if (n <= 0) return;
  ImGui::Spacing();
  ImGui::TextColored(shell_color(t->accent), "Validation");
  ImGui::Separator();
  for (int i = 0; i < n; ++i) {
    VelderLauncherCModDiagnostic d;
    std::memset(&d, 0, sizeof d);
    if (!p->diagnostic_get(p->user, f.package_id, f.id, i, &d)) continue;
    ImGui::PushID(i);
    shell_text(shell_color(d.severity == 2 ? t->warn : t->text_muted), d.message, true);
    if (d.resource[0]) ImGui::TextColored(shell_color(t->text_muted), "Resource: %s", d.resource);
    if (d.related_feature[0])
      ImGui::TextColored(shell_color(t->text_muted), "Also involved: %s%s%s", d.related_package,
                         d.related_package[0] ? " / " : "", d.related_feature);
    ImGui::PopID();
  }
}

void detail_options(LauncherModel *m, const VelderLauncherCModFeature &f, const LauncherTheme *t) {
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  if (f.option_count <= 0) return;
  ImGui::Spacing();
  ImGui::Separator();
  // Declared outside the loop so it carries over from one option to the next. An option that can't
  // be read is skipped before it touches this.
  std::string last_group;
  for (int i = 0; i < f.option_count; ++i) {
    VelderLauncherCModOption o;
    std::memset(&o, 0, sizeof o);
    if (!p->feature_option_get(p->user, f.package_id, f.id, i, &o)) continue;
    mod_group_heading(o.group, "Configuration", last_group, t);
    draw_mod_feature_option(m, &f, &o);
  }
}

void feature_detail_child(LauncherModel *m, const ModFeatureList &list, const LauncherTheme *t) {
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  ImGui::BeginChild("##mod_feature_detail", ImVec2(0, 0), true);
  VelderLauncherCModFeature f = zeroed_feature();
  // The feature is read again rather than taken from the list, which was built before the list
  // child ran. A checkbox or selection clicked in this frame is therefore already reflected here.
  if (list.listed == 0 || !p->feature_get(p->user, m->mod_selected_feature, &f) || !launcher_mod_feature_listed(p, &f)) {
    ImGui::TextColored(shell_color(t->text_muted), "%s", tr("Install or select a feature to configure it."));
    // ImGui needs EndChild for every BeginChild, so the early return has to close the child too.
    ImGui::EndChild();
    return;
  }
  detail_header(f, t);
  // The camera flag is never set by this program's provider; its section
  // would open the controller page for player 1.
  if (f.camera) {
    ImGui::Separator();
    ImGui::TextColored(shell_color(t->accent), "%s", tr("3D camera controls"));
    shell_text(shell_color(t->text),
               tr(f.enabled ? "This mod adds live camera input. Review the current right-stick and keyboard bindings "
                              "before playing."
                            : "Enable this feature to expose its camera bindings on the Controller page."),
               true);
    if (f.enabled && shell_button(tr("Review Camera Bindings"))) launcher_model_open_config(m, 0);
  }
  detail_files(m, f, t);
  detail_validation(m, f, t);
  detail_options(m, f, t);
  ImGui::EndChild();
}

}  // namespace

// ---- The page -----------------------------------------------------------------------------------

void draw_mod_features(LauncherModel *m, const LauncherTheme *t) {
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  if (!mod_provider_feature_mode(p)) return;
  // The install button, "Disable all" and the search box come before the list is built, so what
  // they change shows in the same frame. A message set by a row or by the detail child appears one
  // frame later, because the status line is drawn above them.
  mod_features_install_button(m);
  ImGui::SameLine();
  if (shell_button(tr("Disable all"))) mod_disable_all(m);
  // Tests the button just drawn, so nothing may be drawn between the two.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Disable every installed mod feature"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(kSearchWidth);
  ImGui::InputTextWithHint("##mod_search", tr("Search features, groups, packages..."), m->mod_search,
                           sizeof m->mod_search);
  if (m->status_text[0]) shell_text(shell_color(t->warn), m->status_text, true);
  ImGui::Spacing();
  const ModFeatureList list = mod_feature_list(m);
  feature_list_child(m, list, t);
  ImGui::SameLine();
  feature_detail_child(m, list, t);
}
