// tests/frontend/debug_command_fixture.h — what the debug command tests
// share: the machine's memory on an empty BIOS image with every command
// registered, one request line run the way the server's poll runs it with
// its whole reply (all its lines, as a client reads them to the end of the
// connection) parsed as one JSON value, and a scratch folder made the
// current one while a test writes files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_server.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "frontend/boot/diag_registration.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_memory.h"
#include "tests/frontend/json_reader.h"

namespace qvtest {

// Once per process.
inline void debug_install_machine() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::filesystem::path bios =
      std::filesystem::temp_directory_path() / ("qv_debug_bios_" + std::to_string(getpid()));
  std::ofstream(bios, std::ios::binary) << std::string(PSX_BIOS_ROM_BYTES, '\0');
  ASSERT_EQ(memory_init(bios.c_str()), 1);
  std::filesystem::remove(bios);
  register_diag_sources();
  ASSERT_EQ(debug_commands_install(), 0);
}

inline std::string debug_raw(const std::string &line) {
  debug_reply_begin();
  debug_server_run_line(line.c_str());
  debug_reply_end();
  return std::string(debug_reply_data(), debug_reply_length());
}

inline JsonValue debug_run(const std::string &line) {
  const std::string reply = debug_raw(line);
  JsonValue v;
  std::string error;
  EXPECT_TRUE(parse_json(reply, &v, &error)) << line << ": " << error << "\n" << reply.substr(0, 600);
  return v;
}

// The failure text of a refused request (key "error", or "err" where a
// command family uses it).
inline std::string debug_failure(const std::string &line, const char *key = "error") {
  const JsonValue v = debug_run(line);
  EXPECT_FALSE(v.at("ok").flag) << line;
  return v.at(key).text;
}

class ScratchFolder {
 public:
  explicit ScratchFolder(const char *tag)
      : dir_(std::filesystem::temp_directory_path() / (std::string(tag) + std::to_string(getpid()))),
        back_(std::filesystem::current_path()) {
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(back_);
    std::filesystem::remove_all(dir_);
  }
  const std::filesystem::path &path() const { return dir_; }

 private:
  std::filesystem::path dir_, back_;
};

}  // namespace qvtest
