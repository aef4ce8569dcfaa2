// frontend/video/stb_image_static.h — stb_image compiled into the including
// file with internal linkage, so every module (and test) that decodes images
// has its own copy and none collides with another; the library's own
// warnings are silenced.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
