// tests/launcher/ui_harness.h — a Dear ImGui context of the test's own for
// drawing launcher screens without a window, and a fixture around it.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

namespace launcher_test {

// A Dear ImGui context of the test's own with its built-in font; each frame
// draws into one window at the origin under the mouse the test sets.
struct UiHarness {
  UiHarness() {
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    unsigned char *pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~UiHarness() { ImGui::DestroyContext(); }
  template <typename Draw>
  void frame(Draw draw) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("mods", nullptr, ImGuiWindowFlags_NoDecoration);
    draw();
    ImGui::End();
    ImGui::Render();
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
