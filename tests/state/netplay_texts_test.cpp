// tests/state/netplay_texts_test.cpp — the pure netplay helpers: exit and
// start-failure sentences, the boot-mismatch rule.
#include <gtest/gtest.h>

#include <string>

#include "state/netplay_exit_reason.h"

namespace {

TEST(NetplayTexts, ExitReasons) {
  struct Case {
    const char *reason, *text;
  };
  const Case kCases[] = {
      {"netplay_boot_mismatch",
       "The match ended: the players' consoles started differently (different BIOS image or boot settings)."},
      {"netplay_peer_disconnect", "The match ended: the other player left or stopped responding."},
      {"netplay_load_failed", "The match ended: a player could not load the shared save state."},
      {"netplay_load_stall", "The match ended: loading the shared save state timed out."},
      {"netplay_link_stall", "The match ended: could not connect to the other player in time."},
      {"netplay_admit_stall", "The match ended: the players' games stopped running in step."},
  };
  for (const Case &c : kCases) EXPECT_STREQ(netplay_exit_reason_text(c.reason), c.text) << c.reason;
  EXPECT_EQ(netplay_exit_reason_text("netplay_other"), nullptr);
  EXPECT_EQ(netplay_exit_reason_text(nullptr), nullptr);
}

TEST(NetplayTexts, StartFailures) {
  struct Case {
    const char *what;
    int code, available;
    const char *bind, *peer;
    int kind, error;
    const char *error_text;
    const char *text;
  };
  const Case kCases[] = {
      {"this program", -3, 0, "0.0.0.0:7777", "", 1, 10048, nullptr,
       "This build has no netplay: it was built without the netplay library."},
      {"port held", -3, 1, "0.0.0.0:17777", "", 1, 10048, nullptr,
       "Netplay could not open UDP port 17777 on 0.0.0.0 (system error 10048). Another program or the operating "
       "system holds that port. Choose another port and start again."},
      {"port not allowed, empty host", -3, 1, ":80", "", 1, 13, nullptr,
       "Netplay could not open UDP port 80 on 0.0.0.0 (system error 13). The operating system does not allow this "
       "port. Choose another port and start again."},
      {"not this computer's address", -3, 1, "10.1.2.3:7777", "", 1, 99, nullptr,
       "Netplay could not listen on 10.1.2.3 (system error 99). That address is not one of this computer's "
       "addresses. Check the listen address and start again."},
      {"other error with its text", -3, 1, "0.0.0.0:7777", "", 1, 5, "I/O error",
       "Netplay could not open UDP port 7777 on 0.0.0.0 (system error 5: I/O error)."},
      {"error text not printable", -3, 1, "0.0.0.0:7777", "", 3, 5, "bad\x01text",
       "Netplay could not open a network socket (system error 5)."},
      {"bad bind", -3, 1, "nonsense", "", 2, 0, nullptr,
       "Netplay could not start: \"nonsense\" is not an address and a port to listen on."},
      {"bad peer", -3, 1, "0.0.0.0:7777", "peer?", 4, 0, nullptr,
       "Netplay could not start: the other player's address \"peer?\" could not be used."},
      {"other kind", -3, 1, "0.0.0.0:7777", "", 9, 0, nullptr, "Netplay could not start its connection on 0.0.0.0:7777."},
      {"online", -4, 1, "", "", 0, 0, nullptr, "Netplay could not start the online connection."},
      {"other code", -9, 1, "", "", 0, 0, nullptr, "Netplay could not start (code -9)."},
  };
  for (const Case &c : kCases) {
    char buf[256] = "untouched";
    netplay_start_failure_text(c.code, c.available, c.bind, c.peer, c.kind, c.error, c.error_text, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text) << c.what;
  }
  char small[5];
  netplay_start_failure_text(-4, 1, "", "", 0, 0, nullptr, small, sizeof small);
  EXPECT_STREQ(small, "Netp");
  netplay_start_failure_text(-4, 1, "", "", 0, 0, nullptr, nullptr, 10);
}

TEST(NetplayTexts, BootMismatchBecomesFinalAfterTheLimit) {
  EXPECT_EQ(netplay_boot_mismatch_final(0, 100000, 10), 0) << "no mismatch";
  EXPECT_EQ(netplay_boot_mismatch_final(1000, 1999, 1000), 0);
  EXPECT_EQ(netplay_boot_mismatch_final(1000, 2000, 1000), 1);
  EXPECT_EQ(netplay_boot_mismatch_final(0xFFFFFF00u, 0x100, 0x200), 1) << "the clock wrapped";
}

}  // namespace
