/*
 * Renders element trees offscreen and gives tests ways to inspect them. lay_out() replaces the
 * scene's window with one whose root view calls the test's build function; paint() builds on it
 * and draws the result to an image, which expect_golden() compares with a stored one. The
 * remaining functions walk a laid-out tree without changing it.
 */
#include "apps/desktop/tests/support/ui_scene.h"

#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "apps/desktop/src/ui/embedded_assets.h"
#include "platform/kit/testing/offscreen_app.h"

namespace orvix_desktop::testing {
namespace {

// Keeps the build function, not a finished tree, so that each render makes a new one.
struct Scene {
  std::function<kit::Element()> build;
  kit::Element render(kit::Window&, kit::Context<Scene>&) { return build(); }
};

// The largest difference of the four channels, not their sum: (10, 20, 30, 255) and (10, 50, 25,
// 255) are 30 apart.
int channel_distance(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

}  // namespace

// The comma expression sets up the offscreen application before the assets are made and before App
// is constructed. `executor` and `system` are declared ahead of `app`, so they exist by then and
// outlive it.
UiScene::UiScene()
    : app({.executor = executor,
           .window_system = &system,
           .assets = (kit::testing::ensure_offscreen_app(), ui::EmbeddedAssets{}.source())}) {}

kit::Element& UiScene::lay_out(kit::Size size, std::function<kit::Element()> build) {
  // Closing the old window ends the tree returned by the previous call; the executor then runs
  // what is still queued before a new window opens.
  if (window_) app.close_window(window_->id());
  executor.run_until_idle();
  auto handle = app.open_window<Scene>(
      {.size = size}, [&](kit::Window&, kit::App& a) { return a.insert(Scene{std::move(build)}); });
  window_ = app.window(handle->id());
  window_->prepare_frame();
  return *window_->root_element();
}

QImage UiScene::paint(kit::Size size, std::function<kit::Element()> build, double scale) {
  lay_out(size, std::move(build));
  // host() is the newest window's host, so the scale can only be set after lay_out() has opened
  // the window. The refresh then renders again at that scale.
  host().scale_factor = scale;
  window_->refresh();
  return window_->render_to_image();
}

void expect_golden(const QImage& image, const char* name) {
  const QString path = QString(ORVIX_SOURCE_DIR) + "/apps/desktop/tests/testdata/" + name;
  const QImage actual = image.convertToFormat(QImage::Format_ARGB32);
  // The variable only has to be set; its value is not read.
  if (std::getenv("ORVIX_UPDATE_GOLDENS")) {
    ASSERT_TRUE(actual.save(path));
    return;
  }
  QImage golden(path);
  ASSERT_FALSE(golden.isNull()) << "missing golden " << path.toStdString();
  golden = golden.convertToFormat(QImage::Format_ARGB32);
  // Equal sizes also keep the pixel loop below inside both images.
  ASSERT_EQ(golden.size(), actual.size()) << name;
  int differing = 0;
  for (int y = 0; y < golden.height(); ++y) {
    for (int x = 0; x < golden.width(); ++x) {
      if (channel_distance(golden.pixelColor(x, y), actual.pixelColor(x, y)) > 24) ++differing;
    }
  }
  // One pixel in a hundred may differ: a 200×60 image has 12000 pixels and allows 120.
  EXPECT_LE(differing, golden.width() * golden.height() / 100) << name;
}

std::vector<std::string> texts_of(const kit::Element& root) {
  std::vector<std::string> out;
  if (root.kind() == kit::Element::Kind::Text) out.push_back(root.text());
  for (const auto& child : root.child_elements()) {
    auto more = texts_of(child);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

// Tests a parent before its children. The result points into the tree of `root` and is valid only
// as long as that tree.
const kit::Element* find_element(const kit::Element& root,
                                 const std::function<bool(const kit::Element&)>& match) {
  if (match(root)) return &root;
  for (const auto& child : root.child_elements()) {
    if (const auto* found = find_element(child, match)) return found;
  }
  return nullptr;
}

float px_of(const kit::Length& length) {
  // NaN equals nothing, so a comparison with an expected number fails for such a length.
  if (length.kind != kit::Length::Kind::Px) return std::numeric_limits<float>::quiet_NaN();
  return length.value;
}

}  // namespace orvix_desktop::testing
