// Fuzz target: the path helper of the debug commands that write files, on
// paths from a request line. It runs in a scratch folder "work" that holds a
// folder, a link to the folder above, a link to a file outside and a file
// with a second name outside; beside "work" lies "outside". Whatever the
// helper opens must lie inside "work", and nothing may ever appear in or
// change inside "outside".
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/fs_beneath.h"

namespace debug_output_fuzz {

namespace fs = std::filesystem;

struct Scratch {
  fs::path root, work, outside;
  int work_fd = -1;
  Scratch() {
    root = fs::temp_directory_path() / ("qv_fuzz_paths_" + std::to_string(::getpid()));
    work = root / "work";
    outside = root / "outside";
    fs::create_directories(work / "sub");
    fs::create_directories(outside);
    fs::create_directory_symlink("..", work / "up");
    fs::create_directory_symlink(outside, work / "out");
    { std::FILE *f = std::fopen((outside / "kept.txt").c_str(), "w"); std::fputs("kept", f); std::fclose(f); }
    fs::create_symlink(outside / "kept.txt", work / "kept_link");
    fs::create_hard_link(outside / "kept.txt", work / "kept_hard");
    work_fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Removes what an input made inside work, leaving the fixtures.
  void tidy() const {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(work, ec)) {
      const std::string name = e.path().filename().string();
      if (name == "sub" || name == "up" || name == "out" || name == "kept_link" || name == "kept_hard") continue;
      fs::remove_all(e.path(), ec);
    }
    for (const auto &e : fs::directory_iterator(work / "sub", ec)) fs::remove_all(e.path(), ec);
  }
  bool outside_untouched() const {
    std::error_code ec;
    int entries = 0;
    for (const auto &e : fs::directory_iterator(outside, ec)) {
      (void)e;
      ++entries;
    }
    return entries == 1 && fs::file_size(outside / "kept.txt", ec) == 4;
  }
};

// Where a descriptor leads, by the kernel's name for it.
std::string where(int fd) {
  std::error_code ec;
  return fs::read_symlink(qv::platform::descriptor_path(fd), ec).string();
}

}  // namespace debug_output_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace debug_output_fuzz;
  static const Scratch scratch;
  if (size == 0) return 0;
  const bool want_folder = data[0] & 1, make_folders = data[0] & 2;
  const std::string path(reinterpret_cast<const char *>(data + 1), size - 1);
  if (path.find('\0') != std::string::npos) return 0;
  qv::platform::BeneathTarget t;
  const qv::platform::BeneathStatus status = qv::platform::open_beneath(scratch.work_fd, path.c_str(), want_folder, make_folders, &t);
  if (status == qv::platform::BeneathStatus::Ok) {
    static const std::string inside = fs::canonical(scratch.work).string();
    const std::string at = where(t.fd >= 0 ? t.fd : t.folder_fd);
    if (at != inside && at.compare(0, inside.size() + 1, inside + "/") != 0) __builtin_trap();
    if (t.fd >= 0 && ::write(t.fd, "x", 1) != 1) __builtin_trap();
    qv::platform::close_beneath(&t, true);
  } else if (t.fd >= 0 || t.folder_fd >= 0) {
    __builtin_trap();  // a refusal leaves nothing open
  }
  if (!scratch.outside_untouched()) __builtin_trap();
  scratch.tidy();
  return 0;
}
