// tests/input/sio_fixture.cpp — stand-ins for the execution core and the
// exchange helpers.
#include "tests/input/sio_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"

CoreStandIn g_core;

extern "C" {
uint32_t i_stat = 0;
uint32_t i_mask = 0;
uint32_t g_debug_last_store_pc = 0;
void psx_irq_raise(uint32_t line, int32_t source) {
  i_stat |= 1u << line;
  g_core.irqs.push_back({line, source, g_core.now});
}
uint64_t psx_get_cycle_count(void) { return g_core.now; }
int32_t psx_get_in_exception(void) { return 0; }
uint8_t *memory_get_ram_ptr(void) { return nullptr; }
uint32_t memory_get_sr(void) { return 0; }
void psx_store_plain_refresh(void) {}
}

namespace sio_test {

// The clock moves before the port is caught up, so an interrupt raised inside sio_advance is
// stamped with the end of the step. A test that checks an exact cycle must end a step on it.
void run(uint32_t n) {
  g_core.now += n;
  sio_advance(n);
}

void ctrl(uint16_t v) { sio_write(kCtrl, v); }
uint16_t stat() { return static_cast<uint16_t>(sio_read(kStat)); }
uint8_t data_read() { return static_cast<uint8_t>(sio_read(kData)); }
void data_write(uint8_t b) { sio_write(kData, b); }

Answer transfer(uint8_t b) {
  // An acknowledge is inferred from a newly raised interrupt, so this works only while CTRL bit 12
  // is set, as it is in kCtrlPoll.
  const size_t irqs = g_core.irqs.size();
  data_write(b);
  run(kByte);
  const uint8_t rx = data_read();
  run(kAckDelay);
  const bool ack = g_core.irqs.size() > irqs;
  if (ack) {
    // Bit 4 is added to the current CTRL value so that select and port stay as they are; dropping
    // select here would end the exchange.
    ctrl(static_cast<uint16_t>(sio_peek_ctrl() | 0x0010));
    i_stat = 0;
  }
  return {rx, ack};
}

std::vector<Answer> exchange(const std::vector<uint8_t> &bytes, int port, bool keep_selected) {
  // Bit 13 picks the port: port 1 gives 0x3003.
  const uint16_t base = static_cast<uint16_t>(kCtrlPoll | (port ? 0x2000 : 0));
  ctrl(base);
  std::vector<Answer> out;
  for (uint8_t b : bytes) out.push_back(transfer(b));
  if (!keep_selected) ctrl(0);
  return out;
}

std::vector<uint8_t> rx_of(const std::vector<Answer> &answers) {
  std::vector<uint8_t> v;
  for (const Answer &a : answers) v.push_back(a.rx);
  return v;
}

std::vector<bool> acks_of(const std::vector<Answer> &answers) {
  std::vector<bool> v;
  for (const Answer &a : answers) v.push_back(a.ack);
  return v;
}

TempFolder::TempFolder() {
  // mkdtemp replaces the six X's in place, so it needs a writable string, which then holds the
  // real name.
  std::string templ = (fs::temp_directory_path() / "qv_sio_XXXXXX").string();
  if (!mkdtemp(templ.data())) std::abort();
  path_ = templ;
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::vector<uint8_t> read_file(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_file(const fs::path &p, const std::vector<uint8_t> &bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << p;
}

}  // namespace sio_test

void SioTest::SetUp() {
  g_core.clear();
  i_stat = 0;
  i_mask = 0;
  memcard_init_slots(nullptr, nullptr);
  // The legacy choice survives sio_init, so it has to be cleared explicitly or it would leak into
  // the next case.
  sio_set_legacy_cfg(0);
  sio_init();
  sio_set_pad_connected(0, 1);
}
