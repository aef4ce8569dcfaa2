// tests/render/vulkan/vk_window.h — a hidden SDL window made for Vulkan on
// the test's display, with the validation layer on for the process.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/render/vulkan/vk_validation.h"

namespace vktest {

// A hidden window made for Vulkan, with the layer on for this process
// first; null without the layer or a display.
inline SDL_Window *open_window(std::unique_ptr<Validation> &validation, const std::string &tag) {
  if (!Validation::layer_installed()) return nullptr;
  validation = std::make_unique<Validation>(tag);
  validation->apply_here();
  if (!std::getenv("DISPLAY") || SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
  return SDL_CreateWindow("quorvalen vulkan test", 0, 0, 640, 480, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
}
inline void close_window(SDL_Window *&window, std::unique_ptr<Validation> &validation) {
  if (window) SDL_DestroyWindow(window);
  window = nullptr;
  if (SDL_WasInit(0)) SDL_Quit();
  validation.reset();
}

}  // namespace vktest
