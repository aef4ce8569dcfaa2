/*
 * Reads whole files into memory, joins and checks package paths, and turns bytes into a digest
 * text. Failures come back as false, and only the reader gives a reason.
 */
#include "mods/package/file_digest.h"

#include <cstdio>
#include <memory>

#include "disc/sha256.h"
#include "mods/package/value_rules.h"
#include "platform/fs.h"

namespace QuorvalenV4::modpkg {

bool read_file(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string *error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  // Only a regular file: a FIFO or a device where a payload or an archive
  // should be is refused at once instead of holding the reader.
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(qv::platform::open_regular_file(path.c_str()), &std::fclose);
  if (!in) return fail("cannot open " + path.string());
  // A failed seek or tell becomes -1 and is refused by the same test as an oversized file.
  const off_t size = fseeko(in.get(), 0, SEEK_END) == 0 ? ftello(in.get()) : -1;
  if (size < 0 || uint64_t(size) > kMaxReadFileBytes) return fail("archive is too large");
  if (fseeko(in.get(), 0, SEEK_SET) != 0) return fail("cannot read " + path.string());
  bytes.resize(size_t(size));
  if (size == 0) return true;
  // A file that shrank after it was measured gives a short read and fails here.
  if (std::fread(bytes.data(), 1, bytes.size(), in.get()) != bytes.size()) return fail("cannot read " + path.string());
  return true;
}

// An absolute name would replace folder instead of extending it, so name must be relative.
std::filesystem::path join_package_path(const std::filesystem::path &folder, const std::string &name) {
  return folder / forward_slashes(name);
}

bool contained_in_folder(const std::filesystem::path &path, const std::filesystem::path &folder) {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::canonical(path, ec);
  if (ec) return false;
  const std::filesystem::path base = std::filesystem::canonical(folder, ec);
  if (ec) return false;
  const std::filesystem::path relative = file.lexically_relative(base);
  if (relative.empty() || (relative.has_root_name() && relative.has_root_directory())) return false;
  // Compares whole components, not text: against /m/a, the file /m/a/x gives "x" and passes, /m/ab
  // gives "../ab" and fails, and the folder itself gives "." and fails.
  return *relative.begin() != ".." && relative != ".";
}

std::string fingerprint_text(std::string_view bytes) {
  uint8_t digest[32];
  psx_sha256_compute(bytes.data(), bytes.size(), digest);
  return psx_sha256_hex(digest);
}

}  // namespace QuorvalenV4::modpkg
