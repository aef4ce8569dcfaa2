/*
 * Turns the path a player chose into a mount path, a data path and an optional notice.
 * resolve_disc_path first points all paths at the absolute chosen path, so the sheet and
 * track-file branches overwrite only what they can improve; a CHD or an unknown extension passes
 * through unchanged. The file helpers take error codes, so an unreadable folder or missing file
 * reads as "not found" rather than ending the resolution.
 */
#include "disc/disc_path.h"

#include <system_error>

#include "disc/cue_sheet.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Absolute paths and network paths (two separators, then a name) stay as
// they are; anything else is taken against the current folder.
fs::path absolute_or_self(const fs::path &p) {
  if (p.empty()) return p;
  const std::string &s = p.native();
  if ((p.has_root_name() && p.has_root_directory()) || p.is_absolute()) return p;
  // A POSIX path sees \\host\share as a plain relative name, so without this test the current
  // folder would be put in front of it.
  if (s.size() >= 3 && is_sep(s[0]) && is_sep(s[1]) && !is_sep(s[2])) return p;
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? p : a;
}

// A folder counts as existing too, which is why find_sibling_image also asks is_folder.
bool exists_noerror(const fs::path &p) {
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  return fs::status_known(st) && st.type() != fs::file_type::not_found;
}

bool is_folder(const fs::path &p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Two existing paths are compared as files, so links and different spellings match. Otherwise only
// the text counts: dir/./a.bin equals dir/a.bin, but a difference in case does not match.
bool same_file_path(const fs::path &a, const fs::path &b) {
  if (exists_noerror(a) && exists_noerror(b)) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  return a.lexically_normal() == b.lexically_normal();
}

std::string q(const std::string &s) { return "\"" + s + "\""; }
std::string name_of(const fs::path &p) { return p.filename().string(); }

bool is_image_extension(const fs::path &p) {
  for (const char *ext : kImageExtensions)
    if (path_has_extension_ci(p, ext)) return true;
  return false;
}

// Demands a usable sheet because resolve_track_file sets mounted_cue without checking again.
bool usable_sheet_names(const fs::path &sheet_path, const fs::path &file) {
  const CueSheet sheet = parse_cue_sheet(sheet_path);
  if (!sheet.usable()) return false;
  for (const auto &f : sheet.files)
    if (same_file_path(f.path, file)) return true;
  return false;
}

// The usable cue sheet beside file that names it: the same-stem sheet
// first, then every other sheet of the folder in listing order.
fs::path find_owning_cue(const fs::path &file) {
  // "Game (Track 2).bin" gives "Game (Track 2).cue", which a dump seldom has; the folder walk
  // below then finds "Game.cue" by the files it names.
  fs::path candidate = file;
  candidate.replace_extension(".cue");
  if (exists_noerror(candidate) && usable_sheet_names(candidate, file)) return candidate;
  const fs::path dir = file.parent_path();
  if (!is_folder(dir)) return {};
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path &p = it->path();
    if (!path_has_extension_ci(p, ".cue") || same_file_path(p, candidate)) continue;
    if (usable_sheet_names(p, file)) return p;
  }
  return {};
}

// A single-file image with the same stem in the same folder.
fs::path find_sibling_image(const fs::path &path) {
  for (const char *ext : kImageExtensions) {
    fs::path c = path;
    c.replace_extension(ext);
    if (exists_noerror(c) && !is_folder(c)) return c;
  }
  // Second pass for extensions in another case, such as Game.BIN beside Game.cue on a
  // case-sensitive file system. The stem must still match exactly.
  const fs::path dir = path.parent_path();
  if (!is_folder(dir)) return {};
  const fs::path stem = path.stem();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path &p = it->path();
    if (p.stem().native() == stem.native() && is_image_extension(p)) return p;
  }
  return {};
}

void resolve_cue(DiscPathResolution &r) {
  const CueSheet sheet = parse_cue_sheet(r.requested);
  const size_t data = sheet.data_file_index();
  if (sheet.usable()) {
    r.mounted_cue = true;
    // With no valid data index the sheet itself stays the data path, which identify_file refuses
    // to read as an image.
    r.data_path = data < sheet.files.size() ? sheet.files[data].path : r.requested;
    return;
  }
  fs::path sub;
  // Order of preference: the data track's own file, then the first BINARY file that exists, then
  // an image sharing the sheet's stem.
  if (data < sheet.files.size() && sheet.files[data].binary && sheet.files[data].exists) sub = sheet.files[data].path;
  for (size_t i = 0; sub.empty() && i < sheet.files.size(); ++i)
    if (sheet.files[i].binary && sheet.files[i].exists) sub = sheet.files[i].path;
  if (sub.empty()) sub = find_sibling_image(r.requested);
  const std::string sheet_name = q(name_of(r.requested));
  if (!sub.empty()) {
    // mounted_cue stays false here, so a netplay session that requires a cue turns this disc down.
    r.mount_path = r.data_path = absolute_or_self(sub);
    r.cue_fallback = true;
    r.notice = "The cue sheet " + sheet_name + " does not resolve to a usable BINARY payload; falling back to " +
               q(name_of(r.mount_path)) + ". CD audio tracks described by the cue will not be available.";
    return;
  }
  // Nothing can stand in, so both paths still name the sheet; identify_file reports this notice as
  // its error.
  if (!sheet.ok) {
    r.notice = "The cue sheet " + sheet_name + " could not be read.";
  } else if (sheet.has_non_binary_file()) {
    r.notice = "The cue sheet " + sheet_name +
               " references a non-BINARY track payload (WAVE/MP3), which has no fixed sector geometry and cannot be "
               "mounted.";
  } else if (sheet.files.empty()) {
    r.notice = "The cue sheet " + sheet_name + " names no FILE.";
  } else {
    std::string list;
    for (const auto &f : sheet.files) {
      if (f.exists) continue;
      if (!list.empty()) list += ", ";
      list += q(f.name);
    }
    r.notice = "The cue sheet " + sheet_name + " references files that are not next to it: " + list + ".";
  }
}

void resolve_track_file(DiscPathResolution &r) {
  const fs::path owning = find_owning_cue(r.requested);
  if (owning.empty()) return;
  const CueSheet sheet = parse_cue_sheet(owning);
  const size_t data = sheet.data_file_index();
  r.mount_path = absolute_or_self(owning);
  // Choosing track 2 still yields the first data track's file, so serial and checksum are taken
  // from there.
  r.data_path = data < sheet.files.size() ? sheet.files[data].path : r.requested;
  r.mounted_cue = r.used_owning_cue = true;
  // A one-track sheet is swapped in silently, as no further tracks are gained; used_owning_cue
  // still records it.
  if (sheet.tracks.size() >= 2)
    r.notice = "Mounting " + q(name_of(r.mount_path)) + " instead of " + q(name_of(r.requested)) + " so the disc's " +
               std::to_string(sheet.tracks.size()) + " tracks (including CD audio) are available.";
}

}  // namespace

DiscPathResolution resolve_disc_path(const fs::path &chosen) {
  DiscPathResolution r;
  try {
    r.requested = absolute_or_self(chosen);
    r.mount_path = r.data_path = r.requested;
    if (r.requested.empty() || path_has_extension_ci(r.requested, ".chd")) return r;
    if (path_has_extension_ci(r.requested, ".cue")) {
      resolve_cue(r);
    } else if (is_image_extension(r.requested)) {
      resolve_track_file(r);
    }
  } catch (...) {
    // Only an allocation can fail here; what was resolved so far stands.
  }
  return r;
}

}  // namespace QuorvalenV4
