// mods/package/archive_install.cpp — installing a package from a ZIP archive:
// the archive is read whole and its directory checked, unpacked into
// .staging/install-<CRC-32 of the archive>, its manifest read there, and the
// staging folder moved by one rename to installed/<id>/<version>. Nothing is
// written outside ".staging" before that move, and every failure after the
// staging folder was made removes it again.
#include <cerrno>
#include <fstream>

#include "disc/crc32.h"
#include "mods/package/file_digest.h"
#include "mods/package/mod_packages.h"
#include "mods/package/zip_reader.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {

using namespace modpkg;

namespace {

constexpr size_t kMaxFolderNameBytes = 255;

struct InstallFailure {
  std::string text;
};

// Removes the staging folder unless the installation published it.
class StagingGuard {
 public:
  explicit StagingGuard(fs::path path) : path_(std::move(path)) {}
  ~StagingGuard() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  StagingGuard(const StagingGuard &) = delete;
  StagingGuard &operator=(const StagingGuard &) = delete;
  void release() { path_.clear(); }

 private:
  fs::path path_;
};

// A version becomes one folder name: no separators, no drive colon, no
// control characters, not "." or "..", and short enough for the file system.
bool folder_name(const std::string &text) {
  if (text.empty() || text.size() > kMaxFolderNameBytes || text == "." || text == "..") return false;
  for (unsigned char c : text)
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
  return true;
}

// Whether anything exists at path; an error other than absence fails.
bool occupied(const fs::path &path, const char *what) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // A missing folder on the way (or a file where one is expected) means the
  // path is free; the folder creation that follows reports the latter.
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    throw InstallFailure{std::string(what) + ec.message()};
  return fs::exists(status);
}

// In directory order: an entry named like an earlier one (after
// normalising) unpacks over it, and a file where a folder was made, or the
// other way round, fails as the file system refuses it.
void unpack(const std::vector<uint8_t> &archive, const std::vector<ZipEntry> &entries, const fs::path &staging) {
  std::vector<uint8_t> storage;
  for (const ZipEntry &e : entries) {
    const fs::path target = staging / zip_entry_path(e);
    std::error_code ec;
    if (e.directory) {
      fs::create_directories(target, ec);
      if (ec) throw InstallFailure{"cannot create archive directory: " + ec.message()};
      continue;
    }
    const uint8_t *data = nullptr;
    std::string error;
    if (!zip_entry_bytes(archive, e, storage, data, &error)) throw InstallFailure{error};
    fs::create_directories(target.parent_path(), ec);
    if (ec) throw InstallFailure{"cannot create archive parent directory: " + ec.message()};
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char *>(data), std::streamsize(e.uncompressed_size));
    out.close();
    if (!out) throw InstallFailure{"cannot extract archive entry: " + e.name};
  }
}

// Paths the manifest reader joined to the staging folder, moved with it.
void rebase(ModPackage &package, const fs::path &from, const fs::path &to) {
  for (ModOverlay &o : package.overlay)
    if (!o.file.empty()) o.file = to / o.file.lexically_relative(from);
  for (ModDerivedDisc &d : package.derived_disc) d.patch = to / d.patch.lexically_relative(from);
  package.path = to;
}

}  // namespace

bool ModPackageManager::install_archive(const fs::path &archive, std::string *id, std::string *version,
                                        std::string *error) {
  try {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!read_file(archive, bytes, &why)) throw InstallFailure{why};
    std::vector<ZipEntry> entries;
    if (!read_zip_directory(bytes, entries, &why)) throw InstallFailure{why};

    std::error_code ec;
    const fs::path staging_root = root / ".staging";
    fs::create_directories(staging_root, ec);
    if (ec) throw InstallFailure{"cannot create install staging root: " + ec.message()};
    const fs::path staging = staging_root / ("install-" + std::to_string(crc32_compute(bytes.data(), bytes.size())));
    if (occupied(staging, "cannot inspect install staging path: "))
      throw InstallFailure{"install staging path already exists; remove " + staging.string()};
    StagingGuard guard(staging);
    fs::create_directory(staging, ec);
    if (ec) throw InstallFailure{"cannot create staging directory: " + ec.message()};
    unpack(bytes, entries, staging);
    bytes = {};

    ModPackage package;
    if (!read_manifest(staging / "manifest.toml", package, &why)) throw InstallFailure{why};
    if (!allow_developer_features && !strip_developer_features(package))
      throw InstallFailure{"this package contains only developer-channel features, which are not available in this build"};
    if (!folder_name(package.version)) throw InstallFailure{"package version cannot be used as a folder name"};
    const fs::path final_folder = installed_root() / package.id / package.version;
    if (occupied(final_folder, "cannot inspect package folder: "))
      throw InstallFailure{"package version is already installed"};
    fs::create_directories(final_folder.parent_path(), ec);
    if (ec) throw InstallFailure{"cannot create package directory: " + ec.message()};
    if (!qv::platform::rename_noreplace(staging.string(), final_folder.string()))
      throw InstallFailure{"cannot publish installed package: " + std::error_code(errno, std::generic_category()).message()};
    guard.release();

    rebase(package, staging, final_folder);
    package.origin = ModPackageOrigin::installed;
    if (id) *id = package.id;
    if (version) *version = package.version;
    packages[package.id][package.version] = std::move(package);
    return true;
  } catch (const InstallFailure &f) {
    if (error) *error = f.text;
    return false;
  } catch (const std::exception &e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace QuorvalenV4
