// launcher/window/stb_image_write_static.h — stb_image_write compiled into
// the including file with internal linkage (as frontend/video/
// stb_image_static.h does for the decoder), the library's warnings silenced.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop
