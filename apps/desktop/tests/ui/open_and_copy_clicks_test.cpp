/*
 * Checks two click helpers: one returns a listener that puts a text on the clipboard, the other
 * decides whether a text counts as a web address. The first runs against fakes for the executor,
 * window system and clipboard, and the second is a plain function that needs no app.
 */
#include "apps/desktop/src/ui/open_and_copy_clicks.h"

#include <gtest/gtest.h>

#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_clipboard.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/testing/offscreen_app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::ui {
namespace {

struct Blank {
  kit::Element render(kit::Window&, kit::Context<Blank>&) { return kit::div(); }
};

TEST(OpenAndCopyClicks, CopyingWritesOneEntry) {
  kit::testing::ensure_offscreen_app();
  kit::testing::FakeExecutor executor;
  kit::testing::FakeClipboard clipboard;
  kit::testing::FakeWindowSystem windows;
  // The app refers to the three fakes, so they are declared before it and destroyed after it.
  kit::App app({.executor = executor, .window_system = &windows, .clipboard = &clipboard});
  auto opened = app.open_window<Blank>({.title = "blank"},
                                       [](kit::Window&, kit::App& a) { return a.insert(Blank{}); });
  ASSERT_TRUE(opened);
  kit::Window* window = app.window(opened->id());
  const kit::ClickEvent click;

  // The returned listener is called directly with a default click, so no element has to be laid
  // out or hit.
  copy_to_clipboard_on_click("summary text")(click, *window, app);
  EXPECT_EQ(clipboard.read_text(), "summary text");
}

TEST(OpenAndCopyClicks, OnlyWebAddressesGoToTheDesktop) {
  EXPECT_TRUE(is_web_address("https://platform.openai.com/api-keys"));
  EXPECT_TRUE(is_web_address("http://127.0.0.1:8080/"));
  EXPECT_FALSE(is_web_address("file:///etc/passwd"));
  EXPECT_FALSE(is_web_address("javascript:alert(1)"));
  // The scheme alone is refused: something must follow it.
  EXPECT_FALSE(is_web_address("https://"));
  EXPECT_FALSE(is_web_address("--help"));
  EXPECT_FALSE(is_web_address(""));
}

}  // namespace
}  // namespace orvix_desktop::ui
