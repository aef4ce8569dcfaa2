// tests/render/opengl/gl_core_stand_ins.cpp — the execution core and serial
// port as the GPU's display code reaches them, for renderer tests that run
// without the core: no exception in progress, no interrupt raised, no
// memory-card hold.
#include <stdint.h>

extern "C" {
int32_t psx_get_in_exception(void) { return 0; }
uint32_t psx_compiled_irq_resume_pc(void) { return 0; }
uint32_t psx_last_irq_check_pc(void) { return 0; }
void psx_irq_raise(uint32_t, int32_t) {}
int sio_hold_present_for_card(void) { return 0; }
}
