// launcher/kit/pick_requests.cpp — see pick_requests.h.
#include "launcher/kit/pick_requests.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "launcher/files/launcher_files.h"
#include "launcher/kit/file_browser.h"
#include "launcher/model/model_bios.h"
#include "launcher/model/model_content.h"

// Set by ui_pick when a native dialog was available but returned neither a path nor a cancel;
// having no native dialog at all leaves it false.
bool g_native_picker_failed = false;

namespace {

// The native answer lands here (511 bytes at most) and is valid until the next pick.
char g_pick_buf[512];

// The error_code overload turns a failed lookup into false instead of an exception; a folder gives
// false too.
bool regular_file(const std::string &path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The pointer borrows text's own buffer, so text must neither move nor change while the pointer is
// in use.
const char *or_null(const std::string &text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

void ui_pick(LauncherModel *model, PickRequest request) {
  if (!launcher_native_file_picker_available()) {
    open_builtin_picker(model, std::move(request));
    return;
  }
  std::vector<const char *> patterns;
  // These pointers borrow the strings inside request.filters, so request may not be moved until
  // the native call has returned.
  for (const std::string &f : request.filters) patterns.push_back(f.c_str());
  const char *const *array = patterns.empty() ? nullptr : patterns.data();
  const int count = static_cast<int>(patterns.size());
  const char *title = or_null(request.title), *description = or_null(request.filter_description);
  // A kind outside the switch keeps -1 and so ends up in the built-in browser.
  int answer = -1;
  switch (request.kind) {
    case PickKind::open_file:
      answer = launcher_try_pick_file(title, array, count, description, g_pick_buf, sizeof g_pick_buf);
      break;
    case PickKind::save_file:
      answer = launcher_try_pick_save_file(title, array, count, description, g_pick_buf, sizeof g_pick_buf);
      break;
    case PickKind::folder: answer = launcher_try_pick_folder(title, g_pick_buf, sizeof g_pick_buf); break;
  }
  // 1 is a chosen path and 0 a cancel, and both are final. The path is copied out of g_pick_buf
  // before the callback starts, so a callback that opens another pick does not overwrite its own
  // argument.
  if (answer == 1 || answer == 0) {
    if (request.on_pick) request.on_pick(answer == 1 ? std::optional<std::string>(g_pick_buf) : std::nullopt);
    return;
  }
  // Nothing has called or moved the callback on this path, so the built-in browser takes over the
  // complete request and still gives the single answer.
  g_native_picker_failed = true;
  open_builtin_picker(model, std::move(request));
}

void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns,
                  const char *description, std::function<void(std::optional<std::string>)> on_pick) {
  // The kind, start path and embedded flag keep their defaults: an open-file pick, the browser's
  // default start and no wizard.
  PickRequest r;
  r.title = title ? title : "";
  r.filters = std::move(patterns);
  r.filter_description = description ? description : "";
  r.on_pick = std::move(on_pick);
  ui_pick(model, std::move(r));
}

void ui_pick_folder(LauncherModel *model, const char *title, std::function<void(std::optional<std::string>)> on_pick) {
  PickRequest r;
  r.kind = PickKind::folder;
  r.title = title ? title : "";
  r.on_pick = std::move(on_pick);
  ui_pick(model, std::move(r));
}

PickRequest rom_pick_request(const LauncherModel *model, const char *title, const char *const *patterns, int count,
                             const char *description, bool embedded) {
  PickRequest r;
  r.title = title && title[0] ? title : "Select game file";
  // A null array leaves the filters empty, which accepts every file; null entries inside the array
  // are skipped.
  for (int i = 0; patterns && i < count; ++i)
    if (patterns[i]) r.filters.emplace_back(patterns[i]);
  r.filter_description = description ? description : "";
  const std::string chosen = model ? model->content_path : "";
  const char *hint = std::getenv("VELDER_DISC_HINT");
  // The selected content wins over the environment hint. Either one counts only while it is an
  // existing regular file, otherwise start_path stays empty and the browser uses its default
  // chain.
  if (model && model->content_selected && regular_file(chosen))
    r.start_path = chosen;
  else if (hint && regular_file(hint))
    r.start_path = hint;
  r.embedded = embedded;
  return r;
}

void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns, int count,
                        const char *description, bool embedded) {
  PickRequest r = rom_pick_request(model, title, patterns, count, description, embedded);
  // The callback keeps a bare pointer, so the model must outlive the request; builtin_picker_close
  // drops a request left over from an earlier run. A cancel leaves the model as it was.
  r.on_pick = [model](std::optional<std::string> path) {
    if (path) launcher_model_set_rom(model, path->c_str());
  };
  ui_pick(model, std::move(r));
}

void request_bios_picker(LauncherModel *model, const char *title, bool embedded) {
  PickRequest r;
  r.title = title && title[0] ? title : "Select BIOS file";
  // A host array holding nothing but null entries still takes this branch and leaves the filters
  // empty, so every file is shown instead of the fallback patterns.
  if (model && model->host.bios_patterns && model->host.bios_pattern_count > 0) {
    for (int i = 0; i < model->host.bios_pattern_count; ++i)
      if (model->host.bios_patterns[i]) r.filters.emplace_back(model->host.bios_patterns[i]);
    // The host record carries no label for its BIOS patterns.
    r.filter_description = "BIOS image";
  } else {
    r.filters = {"*.bin", "*.rom"};
    r.filter_description = "BIOS image (.bin .rom)";
  }
  if (model && model->settings.bios_path[0]) r.start_path = model->settings.bios_path;
  r.embedded = embedded;
  r.on_pick = [model](std::optional<std::string> path) {
    if (path) launcher_model_request_bios_path(model, path->c_str());
  };
  ui_pick(model, std::move(r));
}
