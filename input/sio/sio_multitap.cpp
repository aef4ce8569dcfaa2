// input/sio/sio_multitap.cpp — the multitap, which this product does not have:
// every query answers 0. The multitap-analog flag is only stored, for the
// launcher and the player settings that show it.
#include "input/sio/sio_pad.h"

namespace {
int s_multitap_analog = 0;
}  // namespace

extern "C" {

int sio_get_multitap(void) { return 0; }
void sio_set_multitap(int) {}
int sio_get_multitap_port(void) { return 0; }
void sio_set_multitap_port(int) {}
int sio_pad_on_multitap(int) { return 0; }
void sio_set_multitap_analog(int flag) { s_multitap_analog = flag ? 1 : 0; }
int sio_get_multitap_analog(void) { return s_multitap_analog; }

}  // extern "C"
