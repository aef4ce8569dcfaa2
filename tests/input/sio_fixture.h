// tests/input/sio_fixture.h — the serial port on recording stand-ins for the
// execution core (interrupt controller, guest clock, bus), with helpers that
// clock bytes through the registers as a guest driver does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "input/memcard/memcard.h"
#include "input/sio/sio.h"
#include "input/sio/sio_pad.h"

// What the stand-ins saw and what they answer.
struct CoreStandIn {
  struct Irq {
    uint32_t line;
    int32_t tag;
    uint64_t cycle;
  };
  std::vector<Irq> irqs;
  uint64_t now = 0;  // guest cycle
  void clear() { *this = CoreStandIn{}; }
};
extern CoreStandIn g_core;

namespace sio_test {

namespace fs = std::filesystem;

constexpr uint32_t kData = 0x1F801040, kStat = 0x1F801044, kMode = 0x1F801048, kCtrl = 0x1F80104A,
                   kBaud = 0x1F80104E;
constexpr uint16_t kCtrlPoll = 0x1003;  // transmit enable, select, /ACK interrupt
constexpr int kByte = 1088, kAckDelay = 170;

// One byte of an exchange as the guest saw it.
struct Answer {
  uint8_t rx;
  bool ack;
};

// Moves guest time on by n cycles and catches the port up.
void run(uint32_t n);
void ctrl(uint16_t v);
uint16_t stat();
uint8_t data_read();
void data_write(uint8_t b);
// Clocks one byte through: write, wait for its completion, read DATA; an
// acknowledged byte is followed to its /ACK pulse and acknowledged.
Answer transfer(uint8_t b);
// A whole exchange inside one selection on the given port (0 or 1); the
// selection is dropped afterwards unless keep_selected.
std::vector<Answer> exchange(const std::vector<uint8_t> &bytes, int port = 0, bool keep_selected = false);
std::vector<uint8_t> rx_of(const std::vector<Answer> &answers);
std::vector<bool> acks_of(const std::vector<Answer> &answers);

// A fresh folder under the system temp folder, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;
  const fs::path &path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<uint8_t> read_file(const fs::path &p);
void write_file(const fs::path &p, const std::vector<uint8_t> &bytes);

}  // namespace sio_test

// A booted port: reset, no cards bound, the pad plugged in digital mode.
class SioTest : public ::testing::Test {
 protected:
  void SetUp() override;
};
