// The settings window on the kit's fake executor and window system, over a Shell whose store
// file is real (so saves are seen on disk), with a folder prompt the test answers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <atomic>
#include <memory>

#include "apps/desktop/src/windows/settings/settings_view.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "core/store/store.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::settings::testing {

// The Call page's devices as the tests make them: lists sent by hand, a meter whose level the
// test sets, and test sounds counted.
struct FakeDevices {
  std::optional<kit::Sender<DeviceLists>> sender;  // the open window's watch
  int watches = 0;
  std::vector<std::optional<std::string>> metered;  // every microphone a meter was started on
  std::shared_ptr<std::atomic<float>> level = std::make_shared<std::atomic<float>>(0.0f);
  bool microphone_opens = true;
  std::vector<std::optional<std::string>> test_sounds;
  bool speaker_opens = true;
  // Every camera a preview was started on, the previews running now (each has sent one grey
  // picture), and the error a preview's start gives instead when set.
  std::vector<std::optional<std::string>> previewed;
  std::shared_ptr<std::atomic<int>> previews_running = std::make_shared<std::atomic<int>>(0);
  std::optional<std::string> preview_error;
};

class SettingsFixture : public ::testing::Test {
 protected:
  SettingsFixture();
  ~SettingsFixture() override;

  void settle();
  // The open settings window, or null.
  [[nodiscard]] kit::Window* window();
  [[nodiscard]] int settings_windows();
  [[nodiscard]] const Settings& view();
  [[nodiscard]] kit::testing::FakeWindowHost& host();
  // Lays the window out and clicks the middle of the element with `id`.
  void press(const kit::ElementId& id);
  // The laid-out element with `id`, or null.
  [[nodiscard]] const kit::Element* find(const kit::ElementId& id);
  // The texts under the element with `id` (the whole window without one), depth first.
  [[nodiscard]] std::vector<std::string> texts(std::optional<kit::ElementId> id = std::nullopt);
  [[nodiscard]] const orvix_core::store::Store& store() { return app.read(shell).store; }
  // "local.json" as written, or none when it was not.
  [[nodiscard]] std::optional<orvix_core::store::Store> on_disk();
  template <class F>
  void edit_store(F&& fn) {
    app.update(shell, [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      fn(s.store);
      cx.notify();
    });
    settle();
  }

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem windows;
  kit::App app{{.executor = executor, .window_system = &windows}};
  std::filesystem::path dir;
  kit::Entity<shell::Shell> shell;
  // The folder prompt's pending answers, and the folders shown in the file manager.
  std::vector<std::function<void(std::optional<std::string>)>> folder_prompts;
  std::vector<std::string> shown_folders;
  FakeDevices devices;
};

}  // namespace orvix_desktop::settings::testing
