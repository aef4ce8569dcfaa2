// tests/fuzz/fuzz_scratch_file.h — one scratch file per fuzzer process, for
// targets whose parser reads a path rather than memory.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

// In memory-backed /dev/shm when there is one, since the file is rewritten
// for every input; removed when the fuzzer exits. The name is "qv_fuzz_"
// followed by tag, the process id and extension (with its dot).
inline const std::string &fuzz_scratch_file(const char *tag, const char *extension) {
  struct Remover {
    std::string path;
    ~Remover() { std::remove(path.c_str()); }
  };
  static const Remover file{(std::filesystem::is_directory("/dev/shm") ? std::string("/dev/shm")
                                                                        : std::filesystem::temp_directory_path().string()) +
                            "/qv_fuzz_" + tag + "_" + std::to_string(::getpid()) + extension};
  return file.path;
}
