// tests/launcher/ui_harness.h — a Dear ImGui context of the test's own for
// drawing launcher screens without a window, and a fixture around it.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace launcher_test {

// A Dear ImGui context of the test's own with its built-in font; each frame
// draws into one window at the origin, of the display's size (800 x 600
// unless given), under the mouse the test sets.
struct UiHarness {
  explicit UiHarness(ImVec2 size = ImVec2(800, 600)) : size(size) {
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = size;
    io.DeltaTime = 1.0f / 60;
    unsigned char *pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~UiHarness() { ImGui::DestroyContext(); }
  UiHarness(const UiHarness &) = delete;
  UiHarness &operator=(const UiHarness &) = delete;
  ImVec2 size;
  template <typename Draw>
  void frame(Draw draw) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("mods", nullptr, ImGuiWindowFlags_NoDecoration);
    draw();
    ImGui::End();
    ImGui::Render();
  }
  // The texts a frame drew, as Dear ImGui logs them: items on one line
  // joined by blanks, table cells by " | ", lines by line feeds (none at
  // the end). The log
  // ends where the first popup or tooltip drawn inside draw ends (Dear
  // ImGui ends it with every window that is not a child), so a modal's
  // text is the last read.
  template <typename Draw>
  std::string frame_text(Draw draw) {
    static std::string *s_text;
    std::string text;
    s_text = &text;
    ImGuiIO &io = ImGui::GetIO();
    const auto keep = io.SetClipboardTextFn;
    io.SetClipboardTextFn = [](void *, const char *logged) { *s_text += logged; };
    frame([&] {
      ImGui::LogToClipboard();
      draw();
      if (GImGui->LogEnabled) ImGui::LogFinish();
    });
    io.SetClipboardTextFn = keep;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // A press and release at a point, one frame each; draw runs in both.
  template <typename Draw>
  void click(ImVec2 at, Draw draw) {
    ImGui::GetIO().MousePos = at;
    ImGui::GetIO().MouseDown[0] = true;
    frame(draw);
    ImGui::GetIO().MouseDown[0] = false;
    frame(draw);
  }
};

class Ui : public ::testing::Test {
 protected:
  template <typename Draw>
  void frame(Draw draw) {
    ui.frame(draw);
  }
  template <typename Draw>
  void click(ImVec2 at, Draw draw) {
    ui.click(at, draw);
  }
  UiHarness ui;
};

}  // namespace launcher_test
