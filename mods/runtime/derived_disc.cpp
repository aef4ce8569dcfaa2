// mods/runtime/derived_disc.cpp — the derived disc: a complete image made from
// the stock image by an external VCDIFF decoder (xdelta3) and a package's
// patch, checked for its size and SHA-256 and published into the mods cache
// under the plan fingerprint, where the frontend mounts it instead of the
// stock image.
//
// The decoder is only trusted after both checks: its own checksum
// verification is off ("-n"). It is started with an argument vector (never
// through a shell) and waited for without a time limit, since a slow but
// sound decode of a large image on a slow disc must not be killed. It is
// stopped when the player cancels the preparation: a decoder that hangs
// would otherwise hold the launch for good, with no way out. A cached disc
// is reused only while it still matches the plan's recorded SHA-256.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "diag/log.h"
#include "mods/runtime/image_fingerprints.h"
#include "mods/runtime/plan_commit.h"
#include "mods/runtime/runtime_state.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

bool fail(std::string *error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// The decoder: QUORVALEN_XDELTA3 when set and not empty, else "xdelta3" in
// the folder that holds the mods root (the program's folder). Made absolute,
// so that the file checked is the one started (a bare name would be looked
// up on PATH).
fs::path decoder_path(const fs::path &mods_root) {
  const char *env = std::getenv("QUORVALEN_XDELTA3");
  std::error_code ec;
  const fs::path path = env && env[0] ? fs::path(env) : fs::absolute(mods_root, ec).parent_path() / "xdelta3";
  const fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute;
}

// A cached disc is reused only when it still has the plan's size and
// SHA-256: a file of the right size may be a torn or foreign one.
bool cached_disc_matches(const fs::path &output, const ModResolution::DerivedDisc &d) {
  std::error_code ec;
  if (!fs::is_regular_file(output, ec) || fs::file_size(output, ec) != d.output_size || ec) return false;
  std::string sha;
  return sha256_file(output, sha, nullptr) && sha == d.output_sha256;
}

// Runs the decoder to its end; false with the error when it cannot start,
// fails or the player cancels. Keeps the frontend's watchdog fed while it
// waits.
bool run_decoder(const std::vector<std::string> &argv, std::string *error) {
  qv::platform::Process process;
  qv::platform::SpawnOptions options;
  options.capture_output = false;
  std::string why;
  if (!qv::platform::spawn(argv, options, &process, &why))
    return fail(error, "cannot start trusted xdelta3 decoder (" + why + ")");
  int status = -1;
  while (!qv::platform::try_wait(process, &status)) {
    std::string canceled;
    if (!preparation_continues(-1, "Building the derived disc", &canceled)) {
      qv::platform::kill_group(process);
      return fail(error, canceled);
    }
    if (g_runtime_module.progress_hook) g_runtime_module.progress_hook();
    std::this_thread::sleep_for(kPollInterval);
  }
  if (status != 0) return fail(error, "trusted xdelta3 decoder failed with exit code " + std::to_string(status));
  return true;
}

}  // namespace

bool materialize_derived_disc(const RuntimeMods &s, const ModResolution &plan, fs::path &out, std::string *error) {
  out.clear();
  if (plan.derived_discs.empty()) return true;
  const ModResolution::DerivedDisc &d = plan.derived_discs.front();
  std::string patch_sha;
  if (!sha256_file(d.patch, patch_sha, nullptr) || patch_sha != d.patch_sha256)
    return fail(error, d.package + ": derived-disc patch checksum failed");

  const fs::path cache = s.catalog.root / "cache";
  const fs::path output = cache / (plan.fingerprint + ".bin");
  if (cached_disc_matches(output, d)) {
    out = output;
    return true;
  }
  std::error_code ec;
  fs::create_directories(cache, ec);
  if (ec) return fail(error, "cannot create derived-disc cache: " + ec.message());

  const fs::path decoder = decoder_path(s.catalog.root);
  if (!fs::is_regular_file(decoder, ec))
    return fail(error, "this mod needs the trusted xdelta3 decoder, but it is missing: " + decoder.string());
  const fs::path source = raw_image_path(s.digest_disc_path, error);
  if (source.empty()) return false;

  // The decoder writes the sibling by its name; it goes unless published.
  qv::platform::SiblingFile sibling(output.string());
  if (!sibling.is_open()) return fail(error, std::string("cannot create derived-disc cache: ") + std::strerror(errno));
  sibling.hand_over();
  const fs::path tmp = sibling.path();
  auto fail_removing = [&](std::string text) {
    sibling.discard();
    return fail(error, std::move(text));
  };
  psx_log_out("quorvalen: building derived disc for %s...\n", d.package.c_str());
  std::string why;
  if (!run_decoder({decoder.string(), "-f", "-n", "-d", "-s", source.string(), d.patch.string(), tmp.string()}, &why))
    return fail_removing(why);
  if (!fs::is_regular_file(tmp, ec) || fs::file_size(tmp, ec) != d.output_size || ec)
    return fail_removing(d.package + ": derived disc has the wrong output size");
  std::string output_sha;
  if (!sha256_file(tmp, output_sha, nullptr) || output_sha != d.output_sha256)
    return fail_removing(d.package + ": derived disc checksum failed");

  if (sibling.commit() != qv::platform::Publish::kOk)
    return fail(error, std::string("cannot publish derived-disc cache: ") + std::strerror(errno));
  psx_log_out("quorvalen: cached derived disc %s\n", output.string().c_str());
  out = output;
  return true;
}

}  // namespace QuorvalenV4
