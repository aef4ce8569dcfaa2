// launcher/model/model_sidecars.cpp — see model_sidecars.h.
#include "launcher/model/model_sidecars.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "launcher/model/model_internal.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace {

using namespace qv::launcher::model;

constexpr size_t kSidecarPathLimit = 1100;
// Longest joined disc list that is written; a longer one is replaced by the single ROM path.
constexpr size_t kDiscTextLimit = 4159;
constexpr size_t kOutputFolderLimit = 1024;
constexpr size_t kCopyBlock = 8192;

// Shared by the functions here that read and write beside the program. Setting it redirects both,
// so cached names are looked for where they were written.
std::string s_program_folder;  // empty: the running executable's folder

// "/opt/q/launcher" gives "/opt/q". A path without a separator gives an empty folder, which the
// path builders below treat as the working folder.
std::string program_folder() {
  if (!s_program_folder.empty()) return s_program_folder;
  const std::string exe = qv::platform::executable_path();
  const size_t cut = exe.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : exe.substr(0, cut);
}

// Replaces path with text + "\n" through a temporary sibling.
void write_line_file(const std::string &path, const char *text) {
  // The outcome is dropped, so callers cannot tell whether the line was written.
  qv::platform::publish_file(path, std::string(text) + "\n");
}

// Keeps the trailing separator: "out/game.bin" gives "out/", and a bare file name gives "".
std::string folder_of(const char *path) {
  const char *name = file_name_part(path);
  return std::string(path, static_cast<size_t>(name - path));
}

struct SidecarTexts {
  std::string rom, disc, bios;
};

SidecarTexts sidecar_texts(const LauncherModel *m) {
  SidecarTexts t;
  t.rom = m->content_path;
  if (m->host.bios_offered) t.bios = m->settings.bios_path;
  // The single path is the default, replaced only when a usable multi-disc list can be made.
  t.disc = t.rom;
  if (m->disc_count > 1 && m->disc_roster) {
    std::string joined;
    for (int i = 0; i < m->disc_count; ++i) {
      if (i) joined += '\n';
      // A disc that is not ready still gets its line, left empty, so line numbers stay disc
      // numbers. Three discs with the second not ready give "a.cue", an empty line, then "c.cue".
      if (launcher_model_disc_ready(m, i)) joined += launcher_model_disc_path(m, i);
    }
    if (joined.size() <= kDiscTextLimit && launcher_model_discs_ready_count(m) >= 1) t.disc = joined;
  }
  return t;
}

// Empty texts are passed on deliberately: they remove the file, so a BIOS no longer offered does
// not linger in bios.cfg.
void write_sidecars_in(const char *folder, const SidecarTexts &t) {
  lm_write_sidecar_in_dir(folder, "rom.cfg", t.rom.c_str());
  lm_write_sidecar_in_dir(folder, "disc.cfg", t.disc.c_str());
  lm_write_sidecar_in_dir(folder, "bios.cfg", t.bios.c_str());
}

// Succeeds only if the line names a file that opens and fits in out with its terminator; otherwise
// out is left untouched.
bool read_first_line(const char *path, char *out, size_t size) {
  FILE *f = qv::platform::open_regular_file(path);
  if (!f) return false;
  char line[1024];
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!got) return false;
  size_t n = std::strlen(line);
  while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  if (!n || !file_opens(line) || n >= size) return false;
  std::memcpy(out, line, n + 1);
  return true;
}

}  // namespace

extern "C" {

void lm_set_program_folder(const char *folder) { s_program_folder = folder ? folder : ""; }

// An empty folder means the working folder, and empty text deletes the file instead of writing an
// empty line. A path over the limit does nothing at all.
void lm_write_sidecar_in_dir(const char *folder, const char *name, const char *text) {
  if (empty(name)) return;
  std::string path;
  if (!empty(folder)) {
    path = folder;
    if (path.back() != '/' && path.back() != '\\') path += '/';
  }
  path += name;
  if (path.size() >= kSidecarPathLimit) return;
  if (empty(text))
    std::remove(path.c_str());
  else
    write_line_file(path, text);
}

void lm_persist_setup_sidecars(LauncherModel *m) {
  if (!m) return;
  const SidecarTexts t = sidecar_texts(m);
  const VelderLauncherCGameInfo &h = m->host;
  // A host that keeps the paths itself gets them through its callbacks, and this branch returns
  // even if no callback is set, so no sidecar files appear.
  if (h.host_persists_paths) {
    if (m->disc_count > 1 && h.persist_disc_set) {
      const char *paths[kLauncherMaxDiscs] = {};
      const int count = std::min(m->disc_count, kLauncherMaxDiscs);
      for (int i = 0; i < count; ++i) paths[i] = launcher_model_disc_ready(m, i) ? launcher_model_disc_path(m, i) : "";
      // The BIOS text belongs to a local that ends with this function, so a host that wants to
      // keep it must copy it during the call.
      h.persist_disc_set(h.persist_user_data, paths, count, t.bios.c_str());
    } else if (h.persist_paths) {
      h.persist_paths(h.persist_user_data, t.rom.c_str(), t.bios.c_str());
    }
    return;
  }
  // The same three files go to the working folder, the program's folder and, once an output has
  // been prepared, the folder of that output.
  write_sidecars_in(nullptr, t);
  write_sidecars_in(program_folder().c_str(), t);
  if (m->prepared_output_path[0]) {
    const std::string out = folder_of(m->prepared_output_path);
    if (out.size() < kOutputFolderLimit) write_sidecars_in(out.c_str(), t);
  }
}

int lm_cache_candidate_path(const char *folder, const char *name, char *buffer, size_t size) {
  if (!buffer || !size) return 0;
  buffer[0] = '\0';
  if (empty(name)) return 0;
  // A name with a separator or a drive such as "C:" already says where it is, so the folder is not
  // put in front. Otherwise "/opt/q" and "rom.cfg" give "/opt/q/rom.cfg".
  const bool own_folder = std::strpbrk(name, "/\\") || (std::strlen(name) > 2 && name[1] == ':');
  const int n = own_folder || empty(folder) ? std::snprintf(buffer, size, "%s", name)
                                            : std::snprintf(buffer, size, "%s/%s", folder, name);
  // snprintf returns the length it wanted, so a value of size or more means the path was cut. It
  // is emptied and refused, not used as another file's name.
  if (n <= 0 || static_cast<size_t>(n) >= size) {
    buffer[0] = '\0';
    return 0;
  }
  return 1;
}

// The working folder wins over the program's folder; the second is tried when the first has no
// file or its line names something that does not open.
int lm_try_cached_rom_name(const char *name, char *out, size_t size) {
  if (!out || !size) return 0;
  const std::string folders[2] = {std::string(), program_folder()};
  for (const std::string &folder : folders) {
    char candidate[1024];
    if (!lm_cache_candidate_path(folder.c_str(), name, candidate, sizeof candidate)) continue;
    if (read_first_line(candidate, out, size)) return 1;
  }
  return 0;
}

// Folders and letter case are ignored. Two empty names do not count as the same.
int lm_same_cache_name(const char *a, const char *b) {
  const char *na = file_name_part(a), *nb = file_name_part(b);
  return na[0] && nb[0] && strcasecmp(na, nb) == 0;
}

int lps_streq_ci(const char *text) { return text && strcasecmp(text, "psx") == 0; }

void lm_persist_cart_rom(LauncherModel *m) {
  if (!m || m->host.setup_mode || m->disc_count > 1 || disc_profile(m) || !m->content_selected) return;
  if (!file_opens(m->content_path)) return;
  // Where the host states which dump it expects, only verified content is remembered; elsewhere
  // any file that opens will do.
  if ((states_expectation(m) || accepts_some_dump(m)) && m->content_verdict != kLauncherVerdictVerified) return;
  std::error_code ec;
  // The line may later be read from a different working folder, so a relative path would not lead
  // back to the ROM.
  const std::string full = std::filesystem::absolute(m->content_path, ec).string();
  // The longest path accepted, 1023 characters, is also the most read_first_line can take into its
  // 1024-byte buffer.
  if (ec || full.empty() || full.size() >= 1024) return;
  const char *name = empty(m->host.content_cache_file) ? "rom.cfg" : m->host.content_cache_file;
  const std::string folders[2] = {std::string(), program_folder()};
  for (const std::string &folder : folders) {
    char candidate[1024];
    if (lm_cache_candidate_path(folder.c_str(), name, candidate, sizeof candidate))
      write_line_file(candidate, full.c_str());
  }
}

// On success the caller owns the buffer and releases it with free. Once the arguments pass, a
// failure leaves a null pointer and size 0.
bool lm_read_whole_file(const char *path, unsigned char **out, size_t *size) {
  if (!out || !size || empty(path)) return false;
  *out = nullptr;
  *size = 0;
  FILE *f = qv::platform::open_regular_file(path);
  if (!f) return false;
  long long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = ftello(f);
  if (length < 0 || length > std::numeric_limits<int32_t>::max() || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return false;
  }
  // An empty file asks for one byte because malloc(0) may return null, which would look like a
  // failure. It succeeds with size 0.
  auto *data = static_cast<unsigned char *>(std::malloc(length ? static_cast<size_t>(length) : 1));
  const bool read = data && std::fread(data, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length);
  std::fclose(f);
  if (!read) {
    std::free(data);
    return false;
  }
  *out = data;
  *size = static_cast<size_t>(length);
  return true;
}

// Writes to a sibling and commits last, so a copy that fails on the way leaves the destination as
// it was.
int lm_copy_file(const char *from, const char *to) {
  if (empty(from) || empty(to)) return 0;
  FILE *in = qv::platform::open_regular_file(from);
  if (!in) return 0;
  qv::platform::SiblingFile out(to);
  if (!out.is_open()) {
    std::fclose(in);
    return 0;
  }
  unsigned char block[kCopyBlock];
  bool ok = true;
  size_t n;
  while (ok && (n = std::fread(block, 1, sizeof block, in)) > 0) ok = out.write(block, n);
  // fread gives 0 both at the end and on an error; without this test a partly read source would be
  // committed as complete.
  ok = ok && !std::ferror(in);
  std::fclose(in);
  if (!ok) return 0;  // the sibling goes with out
  return out.commit() == qv::platform::Publish::kOk ? 1 : 0;
}

}  // extern "C"
