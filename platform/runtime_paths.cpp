/*
 * Resolves relative and configured paths to absolute ones, finds runtime files, and replaces files
 * through publish_file. resolve_existing_runtime_path tries the name as given, then the
 * executable's folder, then leaves the climb to find_upward. exe_dir_from_argv supplies that
 * folder both here and to anchor_on_exe_dir. No result is cached, so a change of the current
 * folder can change later answers for relative paths.
 */
#include "platform/runtime_paths.h"

#include <cstdio>
#include <cstdlib>

#include "platform/fs.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {
// symlink_status does not follow links, so a dangling link still counts as existing; a failed
// query counts as absent.
bool exists_noerror(const fs::path &p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}
}  // namespace

namespace psx {
bool atomic_write_file(const fs::path &target, const void *data, size_t size, std::string *error) {
  if (target.empty() || !target.has_filename()) {
    if (error) *error = "destination has no filename";
    return false;
  }
  switch (qv::platform::publish_file(target.c_str(), data, size, 0644)) {
    case qv::platform::Publish::kOk: return true;
    case qv::platform::Publish::kCannotWrite:
      if (error) *error = "temporary write failed";
      return false;
    case qv::platform::Publish::kCannotPublish:
    case qv::platform::Publish::kExists: break;
  }
  if (error) *error = "atomic replace failed";
  return false;
}
}  // namespace psx

namespace QuorvalenV4 {
bool host_path_is_absolute(const fs::path &p) { return p.is_absolute(); }

fs::path host_absolute(const fs::path &p, std::error_code &ec) {
  if (p.empty()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  ec.clear();
  // Only relative input is normalised: "/a/../b" comes back unchanged, while "x/../y" in folder /a
  // becomes "/a/y".
  if (host_path_is_absolute(p)) return p;
  fs::path r = fs::absolute(p, ec);
  if (ec) return {};
  return r.lexically_normal();
}

namespace {
bool path_separator(char c) { return c == '/' || c == '\\'; }

// A network path as game.toml and settings.toml write it (\\server\share or
// //server/share) names a place of its own, never one under the base folder.
bool network_path(const fs::path &p) {
  const std::string &s = p.native();
  return s.size() > 2 && path_separator(s[0]) && path_separator(s[1]) && !path_separator(s[2]);
}
}  // namespace

// The text is kept as written ("..", "." and doubled separators stay): a
// caller that wants a normal form asks for it.
fs::path host_resolve(const fs::path &base, const fs::path &p) {
  // To std::filesystem on Linux, \\server\share is a relative path, so without the network test it
  // would be joined to base.
  if (host_path_is_absolute(p) || network_path(p)) return p;
  const fs::path cand = base / p;
  if (host_path_is_absolute(cand)) return cand;
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (ec) return cand;
  // Joining an empty path would add a trailing separator, hence the separate case.
  return cand.empty() ? here : here / cand;
}
}  // namespace QuorvalenV4

fs::path exe_dir_from_argv(const char *argv0) {
  std::string exe = qv::platform::executable_path();
  if (!exe.empty()) return fs::path(exe).parent_path();
  if (const char *app = std::getenv("APPIMAGE"); app && app[0]) {
    std::error_code ec;
    fs::path a = QuorvalenV4::host_absolute(app, ec);
    if (!ec) return a.parent_path();
  }
  if (argv0 && argv0[0]) {
    std::error_code ec;
    fs::path a = QuorvalenV4::host_absolute(argv0, ec);
    if (!ec && !a.parent_path().empty()) return a.parent_path();
  }
  return ".";
}

fs::path anchor_on_exe_dir(const char *argv0, const fs::path &p) {
  if (p.empty()) return p;
  return QuorvalenV4::host_resolve(exe_dir_from_argv(argv0), p);
}

fs::path find_upward(const fs::path &start, const std::string &name) {
  std::error_code ec;
  fs::path dir = start;
  if (!QuorvalenV4::host_path_is_absolute(dir)) {
    dir = fs::absolute(dir, ec);
    if (ec) dir = fs::current_path(ec);
  }
  dir = dir.lexically_normal();
  // "/opt/game/" becomes "/opt/game", so the first step up really leaves the folder; "/" has no
  // relative part and stays.
  if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();  // drop a trailing separator
  // A start that is not a folder (a file, or nothing) begins at its parent.
  if (!fs::is_directory(dir, ec)) dir = dir.parent_path();
  for (;;) {
    if (exists_noerror(dir / name)) return dir;
    fs::path parent = dir.parent_path();
    // The parent of "/" is "/" itself, which ends the loop after the root has been searched too.
    if (parent.empty() || parent == dir) return {};
    dir = parent;
  }
}

fs::path resolve_existing_runtime_path(const char *name, const char *argv0) {
  if (!name || !name[0]) return {};
  fs::path n(name);
  std::error_code ec;
  if (exists_noerror(n)) return QuorvalenV4::host_absolute(n, ec);
  // An absolute name has no other candidate: exe / n would just be n again.
  if (QuorvalenV4::host_path_is_absolute(n)) return {};
  fs::path exe = exe_dir_from_argv(argv0);
  if (exists_noerror(exe / n)) return QuorvalenV4::host_absolute(exe / n, ec);
  // find_upward returns the folder holding the entry, not the entry, so the name is appended
  // again.
  fs::path dir = find_upward(exe, name);
  if (!dir.empty()) return QuorvalenV4::host_absolute(dir / n, ec);
  return {};
}
