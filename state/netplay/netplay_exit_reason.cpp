// state/netplay/netplay_exit_reason.cpp — see netplay_exit_reason.h.
#include "state/netplay/netplay_exit_reason.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One row per exit reason; the reason is compared whole and with case, so it must match the
// sender's spelling exactly.
struct ExitText {
  const char *reason;
  const char *text;
};
const ExitText kExitTexts[] = {
    {"netplay_boot_mismatch",
     "The match ended: the players' consoles started differently (different BIOS image or boot settings)."},
    {"netplay_peer_disconnect", "The match ended: the other player left or stopped responding."},
    {"netplay_load_failed", "The match ended: a player could not load the shared save state."},
    {"netplay_load_stall", "The match ended: loading the shared save state timed out."},
    {"netplay_link_stall", "The match ended: could not connect to the other player in time."},
    {"netplay_admit_stall", "The match ended: the players' games stopped running in step."},
};

constexpr size_t kHostCap = 64;
// Keeps system_part within its 128 bytes: 14 characters of lead-in, at most 11 for the number, 2
// for the separator, 80 of text and the bracket make 108, plus the null.
constexpr size_t kSystemTextCap = 80;

// The system error part: its text only when it is short printable ASCII
// (a text from elsewhere may carry anything).
std::string system_part(int error, const char *text) {
  char out[128];
  bool usable = text && text[0] && std::strlen(text) <= kSystemTextCap;
  // Stops at the first character outside printable ASCII. Bytes above 0x7F fail whether char is
  // signed (negative, below 0x20) or unsigned (above 0x7E).
  for (const char *p = text; usable && *p; ++p) usable = *p >= 0x20 && *p <= 0x7E;
  if (usable)
    std::snprintf(out, sizeof out, "(system error %d: %s)", error, text);
  else
    std::snprintf(out, sizeof out, "(system error %d)", error);
  return out;
}

}  // namespace

extern "C" {

// The result points into the static table, so the caller must not free it and may keep it.
const char *netplay_exit_reason_text(const char *reason) {
  if (!reason) return nullptr;
  for (const ExitText &e : kExitTexts)
    if (!std::strcmp(reason, e.reason)) return e.text;
  return nullptr;
}

void netplay_start_failure_text(int code, int netplay_available, const char *bind, const char *peer,
                                int failure_kind, int system_error, const char *system_error_text, char *buf,
                                size_t size) {
  if (!buf || !size) return;
  // Empty texts stand in for null, since strrchr and the %s conversions below need real strings.
  if (!bind) bind = "";
  if (!peer) peer = "";
  // Tested before everything else, so without netplay the code, addresses and error number have no
  // influence on the text.
  if (!netplay_available) {
    std::snprintf(buf, size, "%s", "This build has no netplay: it was built without the netplay library.");
    return;
  }
  // Host and port: the bind address split at its last colon.
  std::string host, port;
  if (const char *colon = std::strrchr(bind, ':'); colon && size_t(colon - bind) < kHostCap) {
    host.assign(bind, size_t(colon - bind));
    port = colon + 1;
    if (host.empty()) host = "0.0.0.0";
  }
  const std::string sys = system_part(system_error, system_error_text);
  // Borrowed from host and port, which must not change from here on.
  const char *h = host.c_str(), *p = port.c_str();
  if (code == NETPLAY_START_SOCKET_FAILED) {
    switch (failure_kind) {
      case NETPLAY_FAIL_OPEN_UDP:
        // Three groups of error numbers choose specific advice and print only the number. A number
        // in none of them reaches the last branch, which adds the system's own text when
        // system_part accepts it. The precisions bound what is printed: five characters for a
        // port, fifteen for a host, the longest dotted IPv4 form.
        if (system_error == 13 || system_error == 10013)
          std::snprintf(buf, size,
                        "Netplay could not open UDP port %.5s on %.15s (system error %d). The operating system does "
                        "not allow this port. Choose another port and start again.",
                        p, h, system_error);
        else if (system_error == 48 || system_error == 98 || system_error == 10048)
          std::snprintf(buf, size,
                        "Netplay could not open UDP port %.5s on %.15s (system error %d). Another program or the "
                        "operating system holds that port. Choose another port and start again.",
                        p, h, system_error);
        else if (system_error == 49 || system_error == 99 || system_error == 10049)
          std::snprintf(buf, size,
                        "Netplay could not listen on %.15s (system error %d). That address is not one of this "
                        "computer's addresses. Check the listen address and start again.",
                        h, system_error);
        else
          std::snprintf(buf, size, "Netplay could not open UDP port %.5s on %.15s %s.", p, h, sys.c_str());
        return;
      case NETPLAY_FAIL_SOCKET:
        std::snprintf(buf, size, "Netplay could not open a network socket %s.", sys.c_str());
        return;
      case NETPLAY_FAIL_BAD_BIND:
        std::snprintf(buf, size, "Netplay could not start: \"%.60s\" is not an address and a port to listen on.",
                      bind);
        return;
      case NETPLAY_FAIL_BAD_PEER:
        std::snprintf(buf, size, "Netplay could not start: the other player's address \"%.60s\" could not be used.",
                      peer);
        return;
      // An unlisted failure kind still names the listen address, unsplit, and leaves out the
      // system error.
      default:
        std::snprintf(buf, size, "Netplay could not start its connection on %.60s.", bind);
        return;
    }
  }
  if (code == NETPLAY_START_ONLINE_FAILED) {
    std::snprintf(buf, size, "%s", "Netplay could not start the online connection.");
    return;
  }
  std::snprintf(buf, size, "Netplay could not start (code %d).", code);
}

int netplay_boot_mismatch_final(uint32_t mismatch_since_ms, uint32_t now_ms, uint32_t limit_ms) {
  // Zero means no mismatch is running. The unsigned difference survives a wrap of the clock: since
  // 0xFFFFFF00 and now 0x100 give 512 ms, which is final for a limit of 500 but not for 600.
  return mismatch_since_ms != 0 && uint32_t(now_ms - mismatch_since_ms) >= limit_ms ? 1 : 0;
}

}  // extern "C"
