// Rendering element trees in tests: an offscreen window on the fake window system that draws from
// the program's embedded assets, and comparison with checked-in golden images.
//
// Usage:
//   UiScene scene;
//   kit::Element& tree = scene.lay_out({200, 60}, [] { return ui::button(...); });
//   QImage image = scene.paint({200, 60}, build, 2.0);
//   expect_golden(image, "buttons@2x.png");
#pragma once

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/app/app.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::testing {

class UiScene {
 public:
  UiScene();

  // Opens a window of `size` whose root renders `build()`, lays it out and returns the laid-out
  // tree (valid until the next call).
  kit::Element& lay_out(kit::Size size, std::function<kit::Element()> build);
  // The same, painted at `scale` device pixels per logical pixel.
  QImage paint(kit::Size size, std::function<kit::Element()> build, double scale = 1.0);

  [[nodiscard]] kit::Window& window() { return *window_; }
  [[nodiscard]] kit::testing::FakeWindowHost& host() { return *system.hosts().back(); }

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  kit::App app;

 private:
  kit::Window* window_ = nullptr;
};

// Compares with apps/desktop/tests/testdata/<name>; ORVIX_UPDATE_GOLDENS=1 writes it instead.
// Small differences of antialiasing between machines are allowed.
void expect_golden(const QImage& image, const char* name);

// Every text in the tree, depth first.
[[nodiscard]] std::vector<std::string> texts_of(const kit::Element& root);
// Depth-first search by a predicate; null when none matches.
const kit::Element* find_element(const kit::Element& root,
                                 const std::function<bool(const kit::Element&)>& match);
// The pixel value of a px length; NaN for auto or percent.
[[nodiscard]] float px_of(const kit::Length& length);

}  // namespace orvix_desktop::testing
