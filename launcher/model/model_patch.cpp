// launcher/model/model_patch.cpp — see model_patch.h. Nothing half-written
// stays behind: outputs go through a temporary sibling and a rename.
#include "launcher/model/model_patch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/files/launcher_hash.h"
#include "launcher/files/rom_patch.h"
#include "launcher/model/model_content.h"
#include "launcher/model/model_internal.h"
#include "launcher/model/model_sidecars.h"
#include "platform/fs.h"

namespace {

using namespace qv::launcher::model;

// An extension must be shorter than this, so at most 12 characters with its dot.
constexpr size_t kExtensionLimit = 13;
constexpr size_t kMsu1PathBytes = 600;  // the MSU-1 ROM's path, its terminator included

// Owns a buffer from lm_read_whole_file or a patch decoder.
struct Buffer {
  // The destructor calls free, so data must come from malloc. Fill a Buffer once and do not copy
  // it: read drops an earlier pointer without freeing it, and two copies would free the same
  // block.
  uint8_t *data = nullptr;
  size_t size = 0;
  ~Buffer() { std::free(data); }
  bool read(const char *path) { return lm_read_whole_file(path, &data, &size); }
};

std::string sha1_hex_of(const uint8_t *data, size_t size) {
  // Twenty digest bytes become 40 hex digits, plus the terminator.
  uint8_t digest[20];
  char text[41];
  velderui_sha1_compute(data, size, digest);
  velderui_sha1_hex(digest, text);
  return text;
}

// The extension of a path's file name, dot included, or "".
std::string extension_of(const char *path) {
  // Searching only the file name keeps a dot in a folder from counting: "/a.b/game" has no
  // extension.
  const char *dot = std::strrchr(file_name_part(path), '.');
  return dot ? std::string(dot) : std::string();
}

enum class Write { kOk, kCannotWrite, kCannotPublish };

// Folds the platform's four outcomes into three, since kExists and kCannotPublish get the same
// sentence from the caller.
Write publish(const std::string &path, const uint8_t *data, size_t size) {
  switch (qv::platform::publish_file(path.c_str(), data, size)) {
    case qv::platform::Publish::kOk: return Write::kOk;
    case qv::platform::Publish::kCannotWrite: return Write::kCannotWrite;
    case qv::platform::Publish::kCannotPublish:
    case qv::platform::Publish::kExists: break;
  }
  return Write::kCannotPublish;
}

// Returns 0 so that a failing step can set its sentence and leave in one statement.
int refuse(LauncherModel *m, const char *sentence) {
  safe_copy(m->rom_patch_status_text, sizeof m->rom_patch_status_text, sentence);
  return 0;
}

}  // namespace

extern "C" {

void safe_copy(char *destination, size_t size, const char *text) { copy_text(destination, size, text); }

// Choosing a patch also switches patching on, and an empty path switches it off. The prepared
// path, digest and sentence belong to the previous patch, so they are dropped.
void launcher_model_set_rom_patch(LauncherModel *m, const char *path) {
  if (!m || !m->host.rom_patch_offered) return;
  copy_text(m->settings.rom_patch_path, path);
  m->settings.rom_patch_enabled = m->settings.rom_patch_path[0] ? 1 : 0;
  m->patched_rom_path[0] = m->patched_rom_sha1[0] = m->rom_patch_status_text[0] = '\0';
}

// Unlike set and toggle, this works even when the host offers no patching, so stale settings can
// still be emptied.
void launcher_model_clear_rom_patch(LauncherModel *m) {
  if (!m) return;
  VelderLauncherCSettings &s = m->settings;
  s.rom_patch_enabled = 0;
  s.rom_patch_path[0] = s.rom_patch_source_path[0] = s.rom_patch_result_sha1[0] = s.rom_patch_result_crc32[0] = '\0';
  m->patched_rom_path[0] = m->patched_rom_sha1[0] = m->rom_patch_status_text[0] = '\0';
}

void launcher_model_toggle_rom_patch(LauncherModel *m) {
  if (!m || !m->host.rom_patch_offered) return;
  // Patching cannot be on without a file, so the flag is forced off here, not flipped.
  if (!m->settings.rom_patch_path[0]) {
    m->settings.rom_patch_enabled = 0;
    copy_text(m->rom_patch_status_text, "Select a patch file first.");
    return;
  }
  m->settings.rom_patch_enabled = m->settings.rom_patch_enabled ? 0 : 1;
  // What was prepared before the flip no longer counts; launcher_model_prepare_rom_patch has to
  // run again to fill these.
  m->patched_rom_path[0] = m->patched_rom_sha1[0] = '\0';
}

// Reads, patches, checks and publishes in that order, and names the patched ROM in the model only
// after the file is in place.
int launcher_model_prepare_rom_patch(LauncherModel *m) {
  if (!m) return 0;
  VelderLauncherCSettings &s = m->settings;
  // Nothing to patch counts as success: the result fields are emptied and the content path is
  // recorded as the source, so a caller goes on with the ROM as it is.
  if (!m->host.rom_patch_offered || !s.rom_patch_enabled) {
    m->patched_rom_path[0] = m->patched_rom_sha1[0] = '\0';
    s.rom_patch_result_sha1[0] = s.rom_patch_result_crc32[0] = '\0';
    copy_text(s.rom_patch_source_path, m->content_path);
    return 1;
  }
  // The digest is needed besides the verdict because it becomes part of the cache file's name.
  if (!m->content_selected || m->content_verdict != kLauncherVerdictVerified || !m->content_sha1_hex[0])
    return refuse(m, "The source ROM must verify before applying a patch.");
  if (!s.rom_patch_path[0] || empty(m->host.patch_cache_dir))
    return refuse(m, "Patch file or cache directory is unavailable.");
  // All three are freed on whichever return is taken, refusals included.
  Buffer rom, patch, patched;
  if (!rom.read(m->content_path) || !patch.read(s.rom_patch_path))
    return refuse(m, "Could not read the source ROM or patch file.");
  if (!rom_patch_apply(rom.data, rom.size, patch.data, patch.size, &patched.data, &patched.size))
    return refuse(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
  const std::string patch_sha1 = sha1_hex_of(patch.data, patch.size);
  const std::string result_sha1 = sha1_hex_of(patched.data, patched.size);
  // Checked only when the host states a digest. The comparison is exact, letter case included.
  if (!empty(m->host.expected_patched_sha1) && result_sha1 != m->host.expected_patched_sha1)
    return refuse(m, "This executable was built for a different patch release.");
  std::snprintf(s.rom_patch_result_crc32, sizeof s.rom_patch_result_crc32, "%08x",
                velderui_crc32_compute(patched.data, patched.size));
  std::string dir = m->host.patch_cache_dir;
  // The check for an empty cache folder above is what makes back() valid here.
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  std::string extension = extension_of(m->content_path);
  if (extension.empty() || extension.size() >= kExtensionLimit) extension = ".rom";
  // Both digests are in the name, so a different source or patch gets a different file. With
  // 40-digit digests and ".sfc" the name has 40 + 1 + 40 + 4 = 85 characters.
  const std::string cache = dir + m->content_sha1_hex + "-" + patch_sha1 + extension;
  // A cut path would name another file, so one that leaves no room for the terminator is refused
  // before anything is written.
  if (cache.size() >= kLauncherPathSize) return refuse(m, "The patched-ROM cache path is too long.");
  switch (publish(cache, patched.data, patched.size)) {
    case Write::kCannotWrite: return refuse(m, "Could not write the patched-ROM cache.");
    case Write::kCannotPublish: return refuse(m, "Could not publish the patched-ROM cache.");
    case Write::kOk: break;
  }
  copy_text(m->patched_rom_path, cache.c_str());
  copy_text(m->patched_rom_sha1, result_sha1.c_str());
  copy_text(s.rom_patch_result_sha1, result_sha1.c_str());
  copy_text(s.rom_patch_source_path, m->content_path);
  copy_text(m->rom_patch_status_text, "Patch prepared and checksum-verified.");
  return 1;
}

// Failures are reported on stderr only, not in rom_patch_status_text, and leave the selected ROM
// and msu1_patch_applied as they were.
void launcher_model_apply_msu1_patch(LauncherModel *m) {
  if (!m || !m->msu1_patch_pending || !m->content_selected || empty(m->host.msu1_patch_path)) return;
  Buffer rom, patch, patched;
  if (!rom.read(m->content_path) || !patch.read(m->host.msu1_patch_path)) return;
  if (!ips_apply(rom.data, rom.size, patch.data, patch.size, &patched.data, &patched.size)) {
    std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->host.msu1_patch_path);
    return;
  }
  const char *name = file_name_part(m->content_path);
  // The folder keeps its trailing separator, so the parts join directly: "/roms/game.sfc" becomes
  // "/roms/game.msu1.sfc", beside the source, which is not overwritten.
  const std::string folder(m->content_path, static_cast<size_t>(name - m->content_path));
  const std::string extension = extension_of(m->content_path);
  const std::string stem(name, std::strlen(name) - extension.size());
  const std::string out = folder + stem + ".msu1" + extension;
  // The content path's own limit keeps every output name within the 600
  // bytes it is made in, so no name is ever cut to another file's.
  static_assert(sizeof m->content_path - 1 + sizeof ".msu1" <= kMsu1PathBytes);
  // A file that cannot be made under its name (no sibling, or a rename the
  // folder refuses) cannot be written; one whose bytes did not all reach
  // the disk is a short write.
  qv::platform::SiblingFile file(out);
  if (!file.is_open()) {
    std::fprintf(stderr, "launcher: cannot write %s\n", out.c_str());
    return;
  }
  if (!file.write(patched.data, patched.size)) {
    std::fprintf(stderr, "launcher: short write to %s\n", out.c_str());
    return;
  }
  // The new name appears only with the commit, and the model switches to it only after kOk.
  switch (file.commit()) {
    case qv::platform::Publish::kOk: break;
    case qv::platform::Publish::kCannotWrite:
      std::fprintf(stderr, "launcher: short write to %s\n", out.c_str());
      return;
    case qv::platform::Publish::kCannotPublish:
    case qv::platform::Publish::kExists:
      std::fprintf(stderr, "launcher: cannot write %s\n", out.c_str());
      return;
  }
  std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", out.c_str());
  m->msu1_patch_applied = 1;
  launcher_model_set_rom(m, out.c_str());
}

// Sets applied as well as clearing pending, so a skipped patch reads as dealt with. A later
// launcher_model_apply_msu1_patch then returns at its pending test.
void launcher_model_skip_msu1_patch(LauncherModel *m) {
  if (!m || !m->msu1_patch_pending) return;
  m->msu1_patch_pending = 0;
  m->msu1_patch_applied = 1;
}

}  // extern "C"
