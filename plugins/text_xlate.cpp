#include "plugins/text_xlate.h"

extern "C" void text_xlate_vram_upload(int, int, int, int) {}
