/*
 * Turns the player's BIOS text, a remembered path or the bundled image into a file that a backend
 * can run. Text is resolved to a path, the file's size and CRC-32 pick a registered backend, and
 * launch validation activates it, building a module first for a known image that has none. The
 * runtime path ends in the file picker when nothing else works, while the launcher check reports a
 * verdict on its field without building or activating. Validation finds modules through
 * g_frontend.bios_exe_dir, so that must be set before it runs.
 */
#include "frontend/choice/bios_choice.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "disc/crc32.h"
#include "frontend/choice/cached_paths.h"
#include "frontend/choice/player_message.h"
#include "frontend/frontend_state.h"
#include "platform/bios_paths.h"
#include "platform/fs.h"
#include "platform/runtime_paths.h"
#include "launcher/launcher_warning.h"

namespace fs = std::filesystem;
using qv::frontend::choice::PlayerMessageKind;
using qv::frontend::choice::tell_player;

namespace {

// Chooses the wording and crc_mismatch in ae_bios_verify; whether an image is accepted is decided
// by the registry and the module layer.
constexpr uint32_t kScph1001Crc = 0x37157331u;
const char *const kScph1001Name = "SCPH-1001";

// Discovery names: each model as written with ".BIN", then lower-cased with ".bin".
const char *const kDiscoveryModels[] = {"SCPH1001", "SCPH-1001"};
// The order is the priority inside one folder: every discovery name is tried in an entry before
// the next entry is looked at.
const char *const kSubdirs[] = {"bios", "", "system", "firmware", "quorvalen/bios", "quorvalen-v4/bios"};

// An empty path or a file system error counts as absent, so callers need no error handling of
// their own.
bool exists_noerror(const fs::path &p) {
  std::error_code ec;
  return !p.empty() && fs::exists(p, ec) && !ec;
}

bool regular_file(const fs::path &p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Falls back to the path as given when it cannot be made absolute.
fs::path absolute_or(const fs::path &p) {
  std::error_code ec;
  fs::path a = QuorvalenV4::host_absolute(p, ec);
  return ec ? p : a;
}

// Gives SCPH1001.BIN, scph1001.bin, SCPH-1001.BIN and scph-1001.bin, in that order. Both cases are
// listed because a case-sensitive file system treats them as different files.
std::vector<std::string> discovery_names() {
  std::vector<std::string> names;
  for (const char *model : kDiscoveryModels) {
    names.push_back(std::string(model) + ".BIN");
    std::string lower = model;
    for (char &c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    names.push_back(lower + ".bin");
  }
  return names;
}

const char *built_in_image_id(const PsxBiosBackend *b) {
  return b && b->image && b->image->image_id ? b->image->image_id : "OPENBIOS";
}

// Taking the array by reference lets N bound the write, so a long message is cut to the field and
// still terminated.
template <size_t N>
void put_status(char (&dst)[N], const char *fmt, ...) __attribute__((format(printf, 2, 3)));
template <size_t N>
void put_status(char (&dst)[N], const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(dst, N, fmt, ap);
  va_end(ap);
}

}  // namespace

// Tries the path as written, then the ROM resolver, then the folders above the executable. When
// nothing is found the text comes back as a path, so a non-empty result does not prove that the
// file exists.
fs::path resolve_bios_path(const char *text, const char *argv0) {
  if (!text || !text[0]) return {};
  const fs::path p(text);
  if (exists_noerror(p)) return absolute_or(p);
  fs::path r = QuorvalenV4::resolve_bios_rom(p);
  // A result equal to the input means the resolver had nothing different to offer, and the search
  // goes on.
  if (r != p) return absolute_or(r);
  // An absolute path names one place, so it is not looked for under other folders.
  if (QuorvalenV4::host_path_is_absolute(p)) return p;
  const fs::path exe = exe_dir_from_argv(argv0);
  if (fs::path f = find_upward(exe, p.string()); !f.empty()) return f / p;
  // Applies the resolver at each level. With the executable in /opt/game and the text bios/a.bin,
  // it tries /opt/game/bios/a.bin, /opt/bios/a.bin and /bios/a.bin. The root is its own parent,
  // which ends the walk.
  for (fs::path g = absolute_or(exe); !g.empty();) {
    fs::path c = g / p;
    fs::path same = QuorvalenV4::resolve_bios_rom(c);
    if (same != c && exists_noerror(same)) return same;
    fs::path parent = g.parent_path();
    if (parent == g) break;
    g = parent;
  }
  const fs::path q = fs::path("quorvalen-v4") / p;
  if (fs::path f = find_upward(exe, q.string()); !f.empty()) return f / q;
  return p;
}

// Identifies a file by content, not by name. The size and CRC are handed out before the registry
// is searched, so a caller can still use them when the result is null. If the file cannot be
// opened or read neither is written, and an empty file sets only the size; callers therefore start
// both at zero.
const PsxBiosBackend *bios_backend_for_file(const fs::path &path, uint32_t *crc, uint64_t *size) {
  // Any file the player names: only a regular file is read, and it is read
  // in pieces, so a huge one costs time but no memory.
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(qv::platform::open_regular_file(path.c_str()), &std::fclose);
  if (!f) return nullptr;
  // The CRC-32 register starts as all ones and is inverted once after the last piece, so the
  // running value must pass between pieces unchanged.
  uint32_t running = 0xFFFFFFFFu;
  uint64_t total = 0;
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    const size_t n = std::fread(chunk.data(), 1, chunk.size(), f.get());
    running = crc32_update(running, chunk.data(), n);
    total += n;
    // A short read is either the end or an error. A 512 KB file gives eight full pieces and then a
    // read of zero bytes.
    if (n < chunk.size()) break;
  }
  // Without this test the CRC of a partly read file would be taken for the whole.
  if (std::ferror(f.get())) return nullptr;
  if (size) *size = total;
  if (total < 1) return nullptr;
  const uint32_t c = running ^ 0xFFFFFFFFu;
  if (crc) *crc = c;
  for (uint32_t i = 0; i < qv::frontend::bios_backends::count(); ++i) {
    const PsxBiosBackend *b = qv::frontend::bios_backends::at(i);
    if (b && b->image && b->image->size == total && b->image->crc32 == c) return b;
  }
  return nullptr;
}

fs::path discover_retail_bios_near(const char *argv0) { return discover_retail_bios_from(exe_dir_from_argv(argv0)); }

// Walks from the executable's folder to the root and returns the first accepted image, so the
// nearest folder wins. Nothing is activated or remembered here.
fs::path discover_retail_bios_from(const fs::path &exe) {
  const std::string exe_text = exe.string();
  const std::vector<std::string> names = discovery_names();
  for (fs::path d = absolute_or(exe); !d.empty();) {
    for (const char *sub : kSubdirs) {
      for (const std::string &name : names) {
        const fs::path cand = sub[0] ? d / sub / name : d / name;
        if (!regular_file(cand)) continue;
        uint32_t crc = 0;
        uint64_t size = 0;
        const PsxBiosBackend *b = bios_backend_for_file(cand, &crc, &size);
        // A registered image counts unless it is the bundled one, since this looks for retail
        // images. An unregistered image counts only if modules can be used from this folder and
        // its CRC and size are known.
        bool accepted = b ? (b->image && !b->image->bundled)
                          : qv::frontend::bios_backends::module_supported(exe_text.c_str()) &&
                                qv::frontend::bios_backends::module_known_id(crc, static_cast<uint32_t>(size)) != nullptr;
        if (!accepted) continue;
        std::error_code ec;
        fs::path canon = fs::weakly_canonical(cand, ec);
        return ec ? absolute_or(cand) : canon;
      }
    }
    fs::path parent = d.parent_path();
    // The parent of the root is the root itself, and a relative path runs out of parents; either
    // ends the walk.
    if (parent.empty() || parent == d) break;
    d = parent;
  }
  return {};
}

// Builds the list shown to the player: registered retail images first, then those a module can be
// built for. Sizes are shifted to KB, so 524288 bytes reads as 512 KB.
std::string bios_accepted_images() {
  std::string text;
  auto add = [&](const std::string &item) {
    if (!text.empty()) text += ", ";
    text += item;
  };
  for (uint32_t i = 0; i < qv::frontend::bios_backends::count(); ++i) {
    const PsxBiosBackend *b = qv::frontend::bios_backends::at(i);
    if (!b || !b->image || b->image->bundled) continue;
    add(std::string(b->image->image_id ? b->image->image_id : "?") + " (" + std::to_string(b->image->size >> 10) +
        " KB)");
  }
  // Module images appear only once bios_exe_dir is set; resolve_bios_for_runtime sets it before it
  // uses this list.
  if (!g_frontend.bios_exe_dir.empty() && qv::frontend::bios_backends::module_supported(g_frontend.bios_exe_dir.c_str())) {
    if (const KnownBiosImageRow *rows = qv::frontend::bios_backends::known_images()) {
      for (int i = 0; i < kKnownBiosImageCount; ++i) {
        // Leaves out a name that already occurs in the text, so an image registered under the same
        // name is not listed twice.
        if (text.find(rows[i].display_name) != std::string::npos) continue;
        add(std::string(rows[i].display_name) + " (" + std::to_string(rows[i].size >> 10) +
            " KB, built on first use)");
      }
    }
  }
  return text.empty() ? "(this build ships its own BIOS)" : text;
}

const char *psx_expected_bios_label() {
  // Holds the 12 characters of the name and the terminator. Being static, it stays valid after the
  // return.
  static char label[13];
  if (!label[0]) std::snprintf(label, sizeof label, "%s", "SCPH1001.BIN");
  return label;
}

// Returns true only when a backend has been activated for this file. This can show messages and
// can take as long as a module build, so it belongs to the launch and not to a check that runs
// while the player types.
bool validate_bios_for_launch(const fs::path &path) {
  uint32_t crc = 0;
  uint64_t size = 0;
  if (const PsxBiosBackend *b = bios_backend_for_file(path, &crc, &size)) return qv::frontend::bios_backends::activate(b);
  const char *known = nullptr;
  if (!g_frontend.bios_exe_dir.empty() && qv::frontend::bios_backends::module_supported(g_frontend.bios_exe_dir.c_str()))
    known = qv::frontend::bios_backends::module_known_id(crc, static_cast<uint32_t>(size));
  if (known) {
    const std::string file = path.string();
    // The notice comes before the acquire call because that call may compile for a minute; a
    // cached module needs no warning.
    if (!qv::frontend::bios_backends::module_is_cached(file.c_str(), g_frontend.bios_exe_dir.c_str())) {
      std::string text = std::string(known) +
                         " is not part of this build, so it will be compiled from your own image now. This happens "
                         "once and can take a minute; the game starts when it finishes.";
      tell_player("Preparing your BIOS", text.c_str(), PlayerMessageKind::kInformation);
    }
    // Starts zeroed, so the message below stays well formed even if no reason is written.
    char error[256] = {0};
    if (const PsxBiosBackend *b =
            qv::frontend::bios_backends::module_acquire(file.c_str(), g_frontend.bios_exe_dir.c_str(), true, error, sizeof error))
      return qv::frontend::bios_backends::activate(b);
    std::string text = std::string("Could not build a backend for this BIOS: ") + error +
                       "\n\nSee the log beside the executable. Clear the BIOS field to play on the bundled OpenBIOS.";
    launcher_warning("BIOS Not Prepared", text.c_str());
    return false;
  }
  char text[512];
  std::snprintf(text, sizeof text,
                "That BIOS (%llu bytes, CRC32 %08X) is not an image this build was compiled from.\n\nThis build "
                "accepts: %s\n\nThe compiled-in code would execute against mismatched data and crash.",
                static_cast<unsigned long long>(size), crc, bios_accepted_images().c_str());
  tell_player("BIOS Mismatch", text, PlayerMessageKind::kWarning);
  return false;
}

// Order of choice: the player's path or else the remembered one, then the bundled image, then the
// picker. An empty result means that no BIOS was activated.
fs::path resolve_bios_for_runtime(const std::string &bios_text, const char *argv0, bool bios_chosen) {
  const PsxBiosBackend *built_in = qv::frontend::bios_backends::bundled();
  // Must come first: validation and the accepted-images list read this folder to decide whether
  // modules are available.
  frontend_set(&FrontendState::bios_exe_dir, exe_dir_from_argv(argv0).string());
  const bool built_in_allowed = built_in && g_settings.openbios_allowed;
  const bool retail_possible =
      qv::frontend::bios_backends::has_selectable() ||
      (!g_frontend.bios_exe_dir.empty() && qv::frontend::bios_backends::module_supported(g_frontend.bios_exe_dir.c_str()));
  // With no retail image possible, the chosen and remembered paths are not even looked at.
  const bool built_in_only = !retail_possible && built_in_allowed;

  if (!built_in_only) {
    fs::path candidate;
    if (bios_chosen && !bios_text.empty()) {
      candidate = resolve_bios_path(bios_text.c_str(), argv0);
    } else {
      // The remembered path is read only when the player made no choice, so a chosen file that is
      // missing is not replaced by an older one.
      fs::path cached = read_cached_path(argv0, kBiosCfgName);
      if (exists_noerror(cached)) candidate = cached;
    }
    if (exists_noerror(candidate)) {
      if (validate_bios_for_launch(candidate)) return candidate;
      // A file that exists but fails validation ends here when there is no built-in BIOS to fall
      // back on. A missing file goes on to the picker instead.
      if (!built_in_allowed) return {};
    }
  }

  if (built_in_allowed) {
    fs::path p = resolve_bios_path(s_bundled_bios_rel[0] ? s_bundled_bios_rel : nullptr, argv0);
    // Comparing with built_in itself means a different image lying at the bundled path is not
    // accepted, even if some other backend matches it.
    if (exists_noerror(p) && bios_backend_for_file(p) == built_in && qv::frontend::bios_backends::activate(built_in)) return p;
    std::string text = std::string("This build ships its own BIOS (") + built_in_image_id(built_in) +
                       "), but the bundled image is missing or does not match.\n\nExpected next to the executable:\n" +
                       (s_bundled_bios_rel[0] ? s_bundled_bios_rel : "(default path)") + "\n\nReinstall or rebuild.";
    launcher_warning("Bundled BIOS Missing", text.c_str());
    return {};
  }

  // Reached only when the built-in BIOS is absent or not allowed, so the player has to supply an
  // image.
  const std::string accepted = bios_accepted_images();
  const std::string label = psx_expected_bios_label();
  const std::string &name = g_frontend.picker_game_name;
  const std::string title = name + " — PlayStation BIOS needed";
  const std::string intro =
      name + " requires a PlayStation BIOS.\n\nStep 1 of 2 — PlayStation BIOS\n\nIn the next window, select your "
             "PlayStation BIOS dump. This build requires the exact image it was compiled from: " +
      accepted + ". Usually named " + label +
      " and exactly 512 KB. Dump from your own console or otherwise legally obtain it.\n\n(This is NOT the game disc "
      "— that is asked for next.)";
  tell_player(title.c_str(), intro.c_str(), PlayerMessageKind::kInformation);
  const std::string picker_title = name + " — Step 1 of 2: select PlayStation BIOS (" + accepted + ")";
  const PickerFilters filters = {{"PlayStation BIOS (*.bin)", "*.bin"}, {"All Files (*.*)", "*.*"}};
  // A rejected file opens the picker again; cancelling leaves with an empty path. Only a validated
  // pick is remembered for later starts.
  for (;;) {
    fs::path picked;
    if (!pick_runtime_file(picker_title, filters, picked, "--bios")) return {};
    if (validate_bios_for_launch(picked)) {
      write_cached_path(argv0, kBiosCfgName, picked);
      return picked;
    }
  }
}

namespace {

// An image this build cannot run directly: a module it knows, ready or to
// be prepared once, or one it cannot take.
void verify_module(const fs::path &p, uint32_t crc, bool modules, const std::string &exe_dir,
                   VelderLauncherCBiosVerify *out) {
  out->ok = 0;
  // The caller has already checked that the file has exactly this size, so the constant can stand
  // for it.
  const char *known = modules ? qv::frontend::bios_backends::module_known_id(crc, kBiosImageBytes) : nullptr;
  if (!known) {
    out->needs_prepare = 0;
    put_status(out->text,
               "This BIOS is not compiled into this build and cannot be added to it. Use one this build accepts, or "
               "clear the field for OpenBIOS.");
    return;
  }
  // Undoes the caller's flag: this image differs from the expected one but is known, so it is no
  // mismatch.
  out->crc_mismatch = 0;
  if (qv::frontend::bios_backends::module_is_cached(p.string().c_str(), exe_dir.c_str())) {
    out->ok = 1;
    out->needs_prepare = 0;
    put_status(out->text, "%s (CRC OK, ready).", known);
  } else {
    // Here ok stays 0: the image is good but cannot be run until its module has been prepared.
    out->needs_prepare = 1;
    put_status(out->text,
               "%s (CRC OK). Prepare it once for this build (about a minute); then it is ready every launch.", known);
  }
}

}  // namespace

// Returns 0 only for a null out. A return of 1 means the check was carried out, not that it
// passed; the verdict is in out->ok and the reason in out->text.
extern "C" int ae_bios_verify(const char *field, VelderLauncherCBiosVerify *out) {
  if (!out) return 0;
  // Everything starts at zero, so each early return below that sets only the text reports a BIOS
  // that is not ok.
  std::memset(out, 0, sizeof *out);
  const char *label = psx_expected_bios_label();
  if (!field || !field[0]) {
    if (g_settings.openbios_allowed && qv::frontend::bios_backends::bundled()) {
      out->ok = 1;
      put_status(out->text, "Using bundled OpenBIOS.");
    } else {
      put_status(out->text, "PlayStation BIOS required (%s).", label);
    }
    return 1;
  }
  const std::string exe_dir = exe_dir_from_argv(g_frontend.lnch_argv0 ? g_frontend.lnch_argv0 : "").string();
  const bool modules = qv::frontend::bios_backends::module_supported(exe_dir.c_str());
  if (!modules && !qv::frontend::bios_backends::has_selectable()) {
    put_status(out->text,
               "This build runs its bundled OpenBIOS only; a retail BIOS cannot be selected. Clear the BIOS field to "
               "play.");
    return 1;
  }
  // Path and memory errors thrown in here become status text instead of leaving through the C
  // interface.
  try {
    fs::path p = resolve_bios_path(field, g_frontend.lnch_argv0);
    if (p.empty()) p = field;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(qv::platform::open_regular_file(p.c_str()), &std::fclose);
    if (!f) {
      put_status(out->text, "BIOS file not found.");
      return 1;
    }
    struct stat st {};
    // Measured on the open file, so the size belongs to the same file that is read below. A failed
    // fstat gives -1, which the size test rejects.
    const long long size = fstat(fileno(f.get()), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    // Testing the size first keeps the read below to one fixed-size buffer, whatever file the
    // player names.
    if (size != kBiosImageBytes) {
      put_status(out->text, "BIOS must be exactly %lld bytes (got %lld). Use %s.",
                 static_cast<long long>(kBiosImageBytes), size, label);
      return 1;
    }
    std::vector<char> bytes(kBiosImageBytes);
    if (std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
      put_status(out->text, "Failed to read BIOS file.");
      return 1;
    }
    const uint32_t crc = crc32_compute(bytes.data(), bytes.size());
    if (crc == kScph1001Crc) {
      put_status(out->text, "%s (CRC OK).", label);
    } else {
      // A different CRC does not reject the image by itself; the registry lookup below can still
      // set ok.
      out->crc_mismatch = 1;
      put_status(out->text, "CRC32 %08X (this build expects %s, CRC32 %08X).", crc, kScph1001Name, kScph1001Crc);
    }
    if (bios_backend_for_file(p)) {
      out->ok = 1;
      return 1;
    }
    // No backend is registered for the image, so this replaces the text written above with the
    // module's state.
    verify_module(p, crc, modules, exe_dir, out);
  } catch (const std::exception &e) {
    if (e.what() && e.what()[0])
      put_status(out->text, "BIOS check failed: %s", e.what());
    else
      put_status(out->text, "BIOS check failed.");
  } catch (...) {
    put_status(out->text, "BIOS check failed.");
  }
  return 1;
}
