/*
 * Moves whole files between disk and memory for the encoders and turns each failure into an
 * EncodeError sentence. File system queries use error codes rather than their own exceptions, so
 * the user sees the wording chosen here.
 */
#include "tools/encoders/encoder_files.h"

#include <fstream>
#include <system_error>

#include "platform/runtime_paths.h"

namespace fs = std::filesystem;

namespace qv::encoders {

void fail(const std::string &sentence) { throw EncodeError(sentence); }

std::string quoted(const fs::path &p) { return "\"" + p.string() + "\""; }

std::vector<uint8_t> read_input_file(const fs::path &path, uint64_t max_bytes) {
  std::error_code ec;
  if (!fs::exists(path, ec)) fail("The input file " + quoted(path) + " does not exist.");
  if (fs::is_directory(path, ec)) fail("The input " + quoted(path) + " is a folder, not a file.");
  const uint64_t size = fs::file_size(path, ec);
  if (ec) fail("The input file " + quoted(path) + " could not be read.");
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > max_bytes) fail("The input file " + quoted(path) + " is too large for this encoder.");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::ifstream in(path, std::ios::binary);
  // Asks for exactly the size measured above, so a file that has shrunk since then fails too. An
  // empty file passes and gives an empty vector.
  if (!in || !in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    fail("The input file " + quoted(path) + " could not be read.");
  return bytes;
}

void write_output_file(const fs::path &path, const std::vector<uint8_t> &bytes) {
  std::error_code ec;
  const fs::path folder = path.parent_path();
  // A bare file name has no parent path and needs no folder made.
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) fail("The folder of the output " + quoted(path) + " could not be created.");
  }
  std::string why;
  if (!psx::atomic_write_file(path, bytes.data(), bytes.size(), &why))
    fail("The output " + quoted(path) + " could not be written (" + why + ").");
}

}  // namespace qv::encoders
