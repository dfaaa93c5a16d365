// The settings window on a real X server: opened from home's settings button, a switch of the
// Call page clicked and the instructions typed through XTest, and what reaches "local.json";
// Ctrl+W and Escape close it. The
// outer test starts an X server of its own and runs the inner one in a child of this binary on
// Qt's xcb platform, so that no other test's windows are in the way.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "apps/desktop/src/app/default_shell_hooks.h"
#include "apps/desktop/src/app/program_home_actions.h"
#include "apps/desktop/src/services/key_bindings/key_bindings.h"
#include "apps/desktop/src/state/models/models.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/windows/home/home.h"
#include "apps/desktop/src/windows/home/home_actions.h"
#include "apps/desktop/src/windows/settings/settings_view.h"
#include "apps/desktop/tests/support/pump.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "apps/desktop/tests/support/x_child_run.h"
#include "apps/desktop/tests/support/x_input.h"
#include "core/models/speech_model.h"
#include "core/models/testing/sample_catalogue.h"
#include "core/store/store_file.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/qt_executor.h"
#include "platform/kit/window_system/qt_window_system.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::settings {
namespace {

namespace fs = std::filesystem;
namespace store = orvix_core::store;
using namespace std::chrono_literals;

QWidget* widget_titled(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowTitle() == title && w->isVisible()) return w;
  }
  return nullptr;
}

// The open window whose root view is V, or null.
template <class V>
kit::Window* window_of(kit::App& app) {
  for (const auto& handle : app.windows()) {
    if (handle.is<V>()) return app.window(handle.id());
  }
  return nullptr;
}

std::optional<store::Store> saved(const fs::path& file) {
  if (!fs::exists(file)) return std::nullopt;
  return store::load_store_from(file, std::chrono::system_clock::now()).store;
}

class SettingsUnderX : public ::testing::Test {
 protected:
  // Clicks the middle of the element `id` of `window` with the X server's pointer.
  void click(desktop_test::XInput& input, kit::Window& window, const QString& title,
             const kit::ElementId& id) {
    window.prepare_frame();
    const kit::Element* element = window.root_element()->find(id);
    ASSERT_NE(element, nullptr) << id.name;
    QWidget* widget = widget_titled(title);
    ASSERT_NE(widget, nullptr);
    const kit::Rect r = element->bounds();
    const QPoint at = widget->mapToGlobal(QPoint(static_cast<int>(r.origin.x + r.size.width / 2),
                                                 static_cast<int>(r.origin.y + r.size.height / 2)));
    input.move(at.x(), at.y());
    (void)desktop_test::pump_qt_until([] { return false; }, 150ms);  // the window sees it hover
    input.click();
  }
};

// The inner test: runs only in the child started below (the xcb platform on its own X server).
TEST_F(SettingsUnderX, OpenedFromHomeSwitchClickedAndInstructionsTyped) {
  if (!desktop_test::in_x_child())
    GTEST_SKIP() << "runs on an X server (SettingsOnXServer starts it)";
  desktop_test::ensure_qt_app();
  kit::QtExecutor executor;
  kit::QtWindowSystem system;
  kit::App app({.executor = executor, .window_system = &system});
  key_bindings::install(app);

  const fs::path dir = fs::temp_directory_path() / ("orvix-settings-x-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "models");
  const fs::path file = dir / "local.json";
  shell::Shell shell;
  shell.store_file = file;
  app.set_global(shell::GlobalShell{app.insert(std::move(shell))});
  shell::ShellHooks hooks = app::default_shell_hooks();
  hooks.refresh_account = [](shell::Shell&, kit::Context<shell::Shell>&) {
  };  // no service in this test
  app.set_global(std::move(hooks));
  home::HomeActions actions = app::program_home_actions();
  actions.reload_rooms = [](kit::App&, std::uint64_t) {};
  home::install_home_actions(app, std::move(actions));
  (void)models::install_models_entity(app, {.catalogue = &orvix_core::models::sample_catalogue(),
                                            .folder = [dir] { return dir / "models"; },
                                            .start_download = {}});

  desktop_test::XInput input(std::getenv("DISPLAY"));
  ASSERT_TRUE(input.connected());

  ASSERT_TRUE(home::open_home_window(app));
  ASSERT_TRUE(desktop_test::pump_qt_until([] { return widget_titled("Orvix") != nullptr; }, 10s));
  (void)desktop_test::pump_qt_until([] { return false; }, 300ms);  // mapped and painted
  click(input, *window_of<home::Home>(app), "Orvix", "settings");
  ASSERT_TRUE(desktop_test::pump_qt_until([] { return widget_titled("Settings") != nullptr; }, 10s))
      << "home's settings button opens the settings window";
  (void)desktop_test::pump_qt_until([] { return false; }, 300ms);
  kit::Window* settings = window_of<Settings>(app);
  ASSERT_NE(settings, nullptr);
  // The Call page begins with the devices and the camera's preview: the window is made as tall
  // as the screen allows, so that the switches below them are clicked in view, not scrolled to.
  QWidget* settings_widget = widget_titled("Settings");
  settings_widget->move(0, 0);
  settings_widget->resize(settings_widget->width(), 780);
  (void)desktop_test::pump_qt_until([] { return false; }, 300ms);

  click(input, *settings, "Settings", "tab-call");
  ASSERT_TRUE(desktop_test::pump_qt_until(
      [&] {
        return app.read(*settings->root().entity.downcast<Settings>()).tab ==
               shell::SettingsTab::Call;
      },
      5s));
  (void)desktop_test::pump_qt_until([] { return false; }, 100ms);
  click(input, *settings, "Settings", "hold-to-talk");
  ASSERT_TRUE(desktop_test::pump_qt_until(
      [&] {
        auto s = saved(file);
        return s && !s->call.hold_to_talk;
      },
      5s))
      << "the switch writes the store file at once";

  click(input, *settings, "Settings", "tab-summaries");
  (void)desktop_test::pump_qt_until([] { return false; }, 200ms);
  settings->prepare_frame();
  const auto& view = app.read(*settings->root().entity.downcast<Settings>());
  ASSERT_EQ(view.tab, shell::SettingsTab::Summaries);
  const auto field = view.instructions_input;
  settings->focus(app.read(field).focus_handle);
  ASSERT_TRUE(input.focus_window("Settings", 5s));
  input.type("short");
  ASSERT_TRUE(desktop_test::pump_qt_until(
      [&] { return app.read(shell::global_shell(app)).store.summaries.instructions == "short"; },
      5s))
      << "typed text reaches the store at once";
  EXPECT_NE(saved(file)->summaries.instructions, "short") << "the file waits for the delay";
  EXPECT_TRUE(desktop_test::pump_qt_until(
      [&] {
        auto s = saved(file);
        return s && s->summaries.instructions == "short";
      },
      5s))
      << "written after the delay";
  EXPECT_FALSE(saved(file)->call.hold_to_talk);

  // Ctrl+W closes the window, from its field too; opened again, Escape closes it.
  input.key("w", /*control=*/true);
  EXPECT_TRUE(desktop_test::pump_qt_until([] { return widget_titled("Settings") == nullptr; }, 5s))
      << "Ctrl+W closes the settings window";
  click(input, *window_of<home::Home>(app), "Orvix", "settings");
  ASSERT_TRUE(
      desktop_test::pump_qt_until([] { return widget_titled("Settings") != nullptr; }, 10s));
  (void)desktop_test::pump_qt_until([] { return false; }, 300ms);
  ASSERT_TRUE(input.focus_window("Settings", 5s));
  input.key("Escape");
  EXPECT_TRUE(desktop_test::pump_qt_until([] { return widget_titled("Settings") == nullptr; }, 5s))
      << "Escape closes the settings window";

  for (const auto& handle : app.windows()) app.close_window(handle.id());
  (void)desktop_test::pump_qt_until([] { return false; }, 100ms);
  fs::remove_all(dir);
}

// Starts the test's own X server and the inner test in a child of this binary on it.
TEST(SettingsOnXServer, InnerTestRunsUnderXvfb) {
  if (!desktop_test::session_has_x_server()) GTEST_SKIP() << "no X server in this session";
  EXPECT_TRUE(desktop_test::run_on_private_x_server(
      "SettingsUnderX.OpenedFromHomeSwitchClickedAndInstructionsTyped"));
}

}  // namespace
}  // namespace orvix_desktop::settings
