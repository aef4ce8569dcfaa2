// devices/cdrom/cdrom_commands.cpp — the controller's commands: the first response
// of each, the second responses scheduled for later, and their delays.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "devices/cdrom/cdrom_internal.h"
#include "diag/trace/event_ring.h"
#include "disc/iso_interface.h"

namespace qv::cdrom {

namespace {

// Second-response delays, in cycles at real speed.
constexpr int32_t kMotorDelay = 30000;
constexpr int32_t kSeekNearDelay = 2048;
constexpr int32_t kSeekFarDelay = 1806336;
constexpr int32_t kSeekFarSectors = 16;
constexpr int32_t kInitDelay = 131072;
constexpr int32_t kGetIdDelay = 33868;
constexpr int32_t kReadTocDelay = 30000000;
constexpr int32_t kPauseFlatDelay = 5000;
// Pause from a position: about 9.47 cycles per sector of distance from the
// disc start plus 33 ms, twice that at single speed.
constexpr int64_t kPausePerMinute = 42596, kPauseBase = 1124584;

// What the current command's parameters were, for its history entry.
uint8_t s_cmd_params[kFifoBytes];
int s_cmd_param_count;

void acknowledge() {
  response_push(s_cdrom.stat_reg);
  flag_irq(3);
}

void error(uint8_t e) {
  response_push(static_cast<uint8_t>(s_cdrom.stat_reg | e));
  flag_irq(5);
}

void error(uint8_t e, uint8_t extra) {
  response_push(static_cast<uint8_t>(s_cdrom.stat_reg | e));
  response_push(extra);
  flag_irq(5);
}

void schedule(uint8_t cmd, int64_t delay) {
  s_cdrom.pending.cmd = cmd;
  s_cdrom.pending.active = 1;
  s_cdrom.pending.phase = 1;
  s_cdrom.pending.due = now() + static_cast<uint64_t>(std::max<int64_t>(0, delay));
}

uint8_t param(int i) { return s_cdrom.param_fifo[i]; }

bool valid_bcd(uint8_t b, uint8_t max) { return (b & 15) <= 9 && b <= max; }

void cmd_getstat() {
  if (no_disc()) s_cdrom.stat_reg |= kStatShellOpen;
  else s_cdrom.stat_reg |= kStatMotor;
  acknowledge();
  if (!s_cdrom.lid.open && s_cdrom.lid.shell_opened) {
    s_cdrom.lid.shell_opened = 0;
    s_cdrom.stat_reg &= static_cast<uint8_t>(~kStatShellOpen);
  }
}

void cmd_setloc() {
  if (s_cdrom.param_count < 3) return acknowledge();
  const uint8_t m = param(0), sec = param(1), f = param(2);
  if (!valid_bcd(m, 0x99) || !valid_bcd(sec, 0x59) || !valid_bcd(f, 0x74)) return error(kStatError, 0x10);
  const int32_t previous =
      s_cdrom.last_sector_lba >= 0 ? s_cdrom.last_sector_lba : msf_to_lba(s_cdrom.seek_min, s_cdrom.seek_sec, s_cdrom.seek_sect);
  s_cdrom.setloc_pending = 1;
  s_cdrom.seek_min = static_cast<uint8_t>(from_bcd(m));
  s_cdrom.seek_sec = static_cast<uint8_t>(from_bcd(sec));
  s_cdrom.seek_sect = static_cast<uint8_t>(from_bcd(f));
  s_cdrom.setloc_lba = msf_to_lba(s_cdrom.seek_min, s_cdrom.seek_sec, s_cdrom.seek_sect);
  s_cdrom.setloc_seek_far = std::abs(previous - s_cdrom.setloc_lba) > kSeekFarSectors ? 1 : 0;
  if (s_cdrom.warm_route_configured && s_cdrom.warm_route_enabled) warm_route_offer(s_cdrom.setloc_lba);
  acknowledge();
}

void play_from(int32_t track, int32_t lba) {
  stop_read();
  reset_cd_audio();
  s_cdrom.cdda_data_end_pending = 0;
  s_cdrom.cdda_playing = 1;
  s_cdrom.cdda_track = track;
  s_cdrom.cdda_lba = lba;
  s_cdrom.cdda_delay = kSectorCyclesSingle;
  s_cdrom.stat_reg = static_cast<uint8_t>((s_cdrom.stat_reg & 0x1D) | 0x82);
  acknowledge();
}

void cmd_play() {
  if (no_disc()) return error(kStatError);
  void *iso = g_drive.iso_handle;
  const int32_t count = iso_cdda_track_count(iso);
  if (s_cdrom.param_count >= 1 && param(0) != 0 && from_bcd(param(0)) != 0) {
    const int32_t t = from_bcd(param(0));
    if (t > count || !iso_cdda_track_is_audio(iso, t)) return error(kStatError, 0x10);
    return play_from(t, static_cast<int32_t>(iso_cdda_track_start_lba(iso, t)));
  }
  int32_t q = s_cdrom.setloc_lba >= 0 ? s_cdrom.setloc_lba : msf_to_lba(s_cdrom.seek_min, s_cdrom.seek_sec, s_cdrom.seek_sect);
  q = std::max(q, 0);
  int32_t t = 0;
  if (count > 0 && static_cast<int64_t>(q) >= iso_cdda_track_pregap_lba(iso, 1)) {
    t = 1;
    while (t + 1 <= count && static_cast<int64_t>(q) >= iso_cdda_track_pregap_lba(iso, t + 1)) ++t;
  }
  if (t == 0 || !iso_cdda_track_is_audio(iso, t)) {
    // Nothing new plays, but the drive reports itself playing as it does
    // when Play lands in a data track.
    stop_read();
    s_cdrom.cdda_data_end_pending = 0;
    s_cdrom.stat_reg = static_cast<uint8_t>((s_cdrom.stat_reg & 0x1D) | 0x82);
    return acknowledge();
  }
  play_from(t, q);
}

void cmd_read(uint8_t cmd) {
  if (no_disc()) return error(kStatError);
  if (s_cdrom.reading && (!s_cdrom.setloc_pending || s_cdrom.setloc_lba == read_position_lba())) {
    s_cdrom.setloc_pending = 0;
    return acknowledge();
  }
  start_read_stream(cmd);
  acknowledge();
}

void cmd_motor_on() {
  if (s_cdrom.stat_reg & kStatMotor) return error(kStatError, 0x20);
  acknowledge();
  const int32_t d = motor_delay(kMotorDelay);
  schedule(0x07, d);
  timing_probe(3, static_cast<uint64_t>(d));
}

void cmd_stop() {
  s_cdrom.stat_reg &= 0x7F;
  stop_read();
  stop_cdda();
  reset_xa_stream();
  reset_cd_audio();
  s_cdrom.stat_reg &= 0x1F;
  acknowledge();
  const int32_t d = motor_delay(kMotorDelay);
  schedule(0x08, d);
  timing_probe(4, static_cast<uint64_t>(d));
}

int64_t pause_delay() {
  int32_t g;
  if (s_cdrom.reading) g = read_position_lba();
  else if (s_cdrom.stat_reg & 0xA0) g = s_cdrom.last_sector_lba;
  else return kPauseFlatDelay;
  int64_t d = static_cast<int64_t>(std::max(0, g)) * kPausePerMinute / 4500 + kPauseBase;
  if (!(s_cdrom.mode_reg & kModeDoubleSpeed)) d *= 2;
  return std::max<int64_t>(0, d);
}

void cmd_pause() {
  const int64_t d = pause_delay();
  stop_read();
  stop_cdda();
  s_cdrom.stat_reg &= 0x7F;
  reset_xa_stream();
  reset_cd_audio();
  s_cdrom.stat_reg &= 0x5F;
  acknowledge();
  schedule(0x09, d);
  timing_probe(1, static_cast<uint64_t>(d));
}

void cmd_init() {
  s_cdrom.stat_reg &= 0x7F;
  stop_read();
  stop_cdda();
  reset_cd_audio();
  reset_xa_stream();
  s_cdrom.stat_reg = no_disc() ? kStatShellOpen : kStatMotor;
  acknowledge();
  schedule(0x0A, kInitDelay);
}

void cmd_getlocl() {
  int32_t a = s_cdrom.last_sector_lba >= 0 ? s_cdrom.last_sector_lba + 150 : (s_cdrom.read_min * 60 + s_cdrom.read_sec) * 75 + s_cdrom.read_sect;
  a = std::max(a, 0);
  response_push(to_bcd(a / 4500));
  response_push(to_bcd(a / 75 % 60));
  response_push(to_bcd(a % 75));
  response_push(s_cdrom.last_sector_raw_mode ? s_cdrom.last_sector_raw_mode : 2);
  response_push(s_cdrom.last_sector_xa_file);
  response_push(s_cdrom.last_sector_xa_channel);
  response_push(s_cdrom.last_sector_xa_submode);
  response_push(s_cdrom.last_sector_xa_coding);
  flag_irq(3);
}

void push_msf(int32_t sectors) {
  response_push(to_bcd(sectors / 4500));
  response_push(to_bcd(sectors / 75 % 60));
  response_push(to_bcd(sectors % 75));
}

void cmd_getlocp() {
  int32_t track, rel, abs;
  if (s_cdrom.cdda_playing) {
    track = s_cdrom.cdda_track;
    rel = std::max<int32_t>(0, s_cdrom.cdda_lba - static_cast<int32_t>(iso_cdda_track_start_lba(g_drive.iso_handle, track)));
    abs = s_cdrom.cdda_lba + 150;
  } else {
    track = 1;
    const int32_t lba = read_position_lba();
    rel = std::max(0, lba);
    abs = std::max(0, lba + 150);
  }
  response_push(to_bcd(track));
  response_push(0x01);
  push_msf(rel);
  push_msf(abs);
  flag_irq(3);
}

void cmd_gettn() {
  response_push(s_cdrom.stat_reg);
  response_push(0x01);
  response_push(g_drive.iso_handle ? to_bcd(std::max(1, iso_cdda_track_count(g_drive.iso_handle))) : 0x01);
  flag_irq(3);
}

int32_t s_gettd_lba = -1;  // for the command log: the LBA GetTD reported

void cmd_gettd() {
  if (no_disc()) return error(kStatError, 0x80);
  void *iso = g_drive.iso_handle;
  const int32_t track = s_cdrom.param_count >= 1 ? from_bcd(param(0)) : 0;
  int64_t lba;
  if (s_cdrom.param_count < 1 || param(0) == 0xAA || track == 0) lba = iso_cdda_sector_count(iso);
  else lba = iso_cdda_track_start_lba(iso, track);
  s_gettd_lba = static_cast<int32_t>(lba);
  const int64_t a = std::max<int64_t>(0, lba + 150);
  response_push(s_cdrom.stat_reg);
  response_push(to_bcd(static_cast<int32_t>(a / 4500)));
  response_push(to_bcd(static_cast<int32_t>(a / 75 % 60)));
  flag_irq(3);
}

void cmd_seek(uint8_t cmd) {
  if (no_disc()) return error(kStatError | kStatSeekError);
  stop_read();
  reset_xa_stream();
  reset_cd_audio();
  stop_cdda();
  s_cdrom.read_min = s_cdrom.seek_min;
  s_cdrom.read_sec = s_cdrom.seek_sec;
  s_cdrom.read_sect = s_cdrom.seek_sect;
  s_cdrom.stat_reg = static_cast<uint8_t>((s_cdrom.stat_reg & 0x7F) | kStatSeeking);
  acknowledge();
  const int32_t d = motor_delay(s_cdrom.setloc_seek_far ? kSeekFarDelay : kSeekNearDelay);
  schedule(cmd, d);
  timing_probe(2, static_cast<uint64_t>(d));
}

void cmd_test() {
  if (s_cdrom.param_count >= 1 && param(0) == 0x20) {
    // The controller's version: 1994-09-19, version C0.
    for (uint8_t b : {0x94, 0x09, 0x19, 0xC0}) response_push(b);
  } else {
    response_push(s_cdrom.stat_reg);
  }
  flag_irq(3);
}

// GetID's second response. Dumps carry no licence wobble to check, so every
// disc whose first track holds data answers as a licensed NTSC-U disc: INT2
// with stat, flags 0x00, disc type 0x20 (Mode 2), 0x00 and "SCEA". A disc of
// audio tracks only answers INT5 with the audio and unlicensed flags, and an
// empty drive (or an open lid) INT5 with "no disc" (0x08, 0x40).
void second_getid() {
  if (no_disc()) {
    for (uint8_t b : {0x08, 0x40, 0, 0, 0, 0, 0, 0}) response_push(b);
    return flag_irq(5);
  }
  if (iso_track_is_audio(g_drive.iso_handle, 1)) {
    for (uint8_t b : {s_cdrom.stat_reg, uint8_t{0x90}, uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{0},
                      uint8_t{0}})
      response_push(b);
    return flag_irq(5);
  }
  for (uint8_t b : {s_cdrom.stat_reg, uint8_t{0x00}, uint8_t{0x20}, uint8_t{0x00}, uint8_t{'S'}, uint8_t{'C'}, uint8_t{'E'},
                    uint8_t{'A'}})
    response_push(b);
  flag_irq(2);
}

void second_read() {
  if (!s_cdrom.reading) return;
  if (!read_sector_at_position()) return;
  response_push(s_cdrom.stat_reg);
  s_cdrom.ring_read = s_cdrom.ring_write;
  if (s_cdrom.request_reg & 0x80) refill_data_fifo();
  flag_irq(1);
}

}  // namespace

int32_t motor_delay(int32_t base) {
  if (s_cdrom.xa_stream_active) return base;
  if (speed_divisor() != 0) return std::max(kMinPacedDelay, base / speed_divisor());
  return std::max(kMinPacedDelay, kFrameCycles / std::max(1, g_instant_max_per_frame));
}

void execute_command(uint8_t cmd) {
  trace('C', 0, cmd);
  event_ring_record_aux(9, 17, cmd);
  if (s_cdrom.pending.active) {
    s_cdrom.pending.active = 0;
    trace('X', 0, s_cdrom.pending.cmd);
  }
  s_cmd_param_count = std::clamp(s_cdrom.param_count, 0, kFifoBytes);
  std::memcpy(s_cmd_params, s_cdrom.param_fifo, static_cast<size_t>(s_cmd_param_count));
  response_clear();
  s_gettd_lba = -1;
  switch (cmd) {
    case 0x01: cmd_getstat(); break;
    case 0x02: cmd_setloc(); break;
    case 0x03: cmd_play(); break;
    case 0x06: cmd_read(cmd); break;
    case 0x07: cmd_motor_on(); break;
    case 0x08: cmd_stop(); break;
    case 0x09: cmd_pause(); break;
    case 0x0A: cmd_init(); break;
    case 0x0B:
      s_cdrom.cd_muted = 1;
      acknowledge();
      break;
    case 0x0C:
      s_cdrom.cd_muted = 0;
      acknowledge();
      break;
    case 0x0D:
      if (s_cdrom.param_count >= 2) {
        s_cdrom.filter_file = param(0);
        s_cdrom.filter_channel = param(1);
        reset_xa_stream();
      }
      acknowledge();
      break;
    case 0x0E:
      if (s_cdrom.param_count >= 1) {
        s_cdrom.mode_reg = param(0);
        if (!(s_cdrom.mode_reg & kModeXaAdpcm)) {
          reset_xa_stream();
          reset_cd_audio();
        }
      }
      acknowledge();
      break;
    case 0x0F:
      for (uint8_t b : {s_cdrom.stat_reg, s_cdrom.mode_reg, uint8_t{0}, s_cdrom.filter_file, s_cdrom.filter_channel}) response_push(b);
      flag_irq(3);
      break;
    case 0x10: cmd_getlocl(); break;
    case 0x11: cmd_getlocp(); break;
    case 0x13: cmd_gettn(); break;
    case 0x14: cmd_gettd(); break;
    case 0x15:
    case 0x16: cmd_seek(cmd); break;
    case 0x19: cmd_test(); break;
    case 0x1A:
      acknowledge();
      schedule(0x1A, kGetIdDelay);
      break;
    case 0x1B: cmd_read(cmd); break;
    case 0x1E:
      acknowledge();
      schedule(0x1E, kReadTocDelay);
      break;
    default: error(kStatError); break;
  }
  s_cdrom.param_count = 0;
  present();
  history_command('C', cmd, s_cmd_params, s_cmd_param_count);
  bisect_command("ISSUE", cmd, s_cmd_params, s_cmd_param_count);
}

void run_queued_command() {
  QueuedCommand &q = s_cdrom.queued;
  const int n = static_cast<int>(std::min<uint32_t>(q.count, kFifoBytes));
  std::memcpy(s_cdrom.param_fifo, q.params, static_cast<size_t>(n));
  s_cdrom.param_count = n;
  q.active = 0;
  execute_command(q.cmd);
}

void process_second_response() {
  const uint8_t cmd = s_cdrom.pending.cmd;
  s_cdrom.pending.active = 0;
  s_cdrom.pending.due = 0;
  response_clear();
  switch (cmd) {
    case 0x07:
      s_cdrom.stat_reg |= kStatMotor;
      response_push(s_cdrom.stat_reg);
      flag_irq(2);
      break;
    case 0x08:
      s_cdrom.stat_reg &= 0x1D;
      response_push(s_cdrom.stat_reg);
      flag_irq(2);
      break;
    case 0x09:
      s_cdrom.stat_reg &= 0xDF;
      response_push(s_cdrom.stat_reg);
      flag_irq(2);
      break;
    case 0x0A:
    case 0x1E:
      response_push(s_cdrom.stat_reg);
      flag_irq(2);
      break;
    case 0x15:
    case 0x16:
      s_cdrom.setloc_seek_far = 0;
      s_cdrom.setloc_pending = 0;
      s_cdrom.stat_reg = static_cast<uint8_t>((s_cdrom.stat_reg & ~kStatSeeking) | kStatReading);
      response_push(s_cdrom.stat_reg);
      flag_irq(2);
      break;
    case 0x1A: second_getid(); break;
    case 0x06:
    case 0x1B: second_read(); break;
    default: break;
  }
  bisect_command("DONE", cmd, nullptr, 0);
}

int32_t command_log_gettd_lba() { return s_gettd_lba; }

}  // namespace qv::cdrom
