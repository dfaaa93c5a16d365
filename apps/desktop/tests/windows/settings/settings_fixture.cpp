#include "apps/desktop/tests/windows/settings/settings_fixture.h"
#include "apps/desktop/tests/support/written_store.h"

#include <unistd.h>

#include <chrono>

#include "apps/desktop/src/state/models/models.h"
#include "apps/desktop/tests/support/ui_scene.h"
#include "core/models/speech_model.h"
#include "core/models/testing/sample_catalogue.h"
#include "core/store/store_file.h"
#include "platform/kit/testing/offscreen_app.h"

namespace orvix_desktop::settings::testing {
namespace {

namespace fs = std::filesystem;

// The store path is set before the shell moves into the app, so that saves go to the fixture's
// directory. The returned handle and the global name the same entity, which lets a test see what
// the window changes.
kit::Entity<shell::Shell> make_shell(kit::App& app, const fs::path& dir) {
  shell::Shell shell;
  shell.store_file = dir / "local.json";
  kit::Entity<shell::Shell> entity = app.insert(std::move(shell));
  app.set_global(shell::GlobalShell{entity});
  return entity;
}

fs::path fresh_dir() {
  // The process id keeps test processes apart and the counter keeps fixtures within one process
  // apart: process 4242 gives "...-4242-1", then "...-4242-2".
  static int serial = 0;
  fs::path dir =
      fs::temp_directory_path() /
      ("orvix-settings-window-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  // A process id can come round again, so what an earlier run left under this name is cleared
  // first.
  fs::remove_all(dir);
  fs::create_directories(dir / "models");
  return dir;
}

class FakeWatch final : public DeviceWatch {
 public:
  explicit FakeWatch(FakeDevices& devices) : devices_(devices) {}
  ~FakeWatch() override { devices_.sender.reset(); }

 private:
  FakeDevices& devices_;
};

class FakeMeter final : public LevelMeter {
 public:
  explicit FakeMeter(std::shared_ptr<std::atomic<float>> level) : level_(std::move(level)) {}
  float level() const override { return level_->load(); }

 private:
  std::shared_ptr<std::atomic<float>> level_;
};

class FakePreview final : public PreviewCapture {
 public:
  explicit FakePreview(std::shared_ptr<std::atomic<int>> running) : running_(std::move(running)) {
    // Counted up here and down in the destructor, so the shared number is the previews alive at
    // the moment, not those ever started.
    ++*running_;
  }
  ~FakePreview() override { --*running_; }

 private:
  std::shared_ptr<std::atomic<int>> running_;
};

DeviceDeps fake_device_deps(FakeDevices& devices) {
  return {
      .watch = [&devices](kit::Sender<DeviceLists> sender) -> std::unique_ptr<DeviceWatch> {
        devices.sender = std::move(sender);
        ++devices.watches;
        return std::make_unique<FakeWatch>(devices);
      },
      .meter = [&devices](const std::optional<std::string>& microphone)
          -> std::unique_ptr<LevelMeter> {
        // Noted before the outcome is chosen, so a microphone that refuses to open is listed too;
        // a null meter is how the refusal is told.
        devices.metered.push_back(microphone);
        if (!devices.microphone_opens) return nullptr;
        return std::make_unique<FakeMeter>(devices.level);
      },
      .test_sound = [&devices](const std::optional<std::string>& speaker) {
        devices.test_sounds.push_back(speaker);
        return devices.speaker_opens;
      },
      .preview = [&devices](const std::optional<std::string>& camera,
                            orvix_core::video::SharedVideoSink frames)
          -> std::expected<std::unique_ptr<PreviewCapture>, std::string> {
        devices.previewed.push_back(camera);
        if (devices.preview_error) return std::unexpected(*devices.preview_error);
        livekit::VideoFrame picture{.width = 16, .height = 8, .timestamp_us = 1};
        // I420 holds a full-size brightness plane and two quarter-size colour planes: 128 + 32 +
        // 32 = 192 bytes for 16 by 8, and 128 in all of them is mid grey. It is sent before the
        // preview is returned.
        picture.i420.assign(16 * 8 * 3 / 2, 128);
        (*frames)(picture);
        return std::make_unique<FakePreview>(devices.previews_running);
      },
  };
}

}  // namespace

// Members are built in the order the header declares them, so the app exists before make_shell
// uses it, and dir before shell.
SettingsFixture::SettingsFixture() : dir(fresh_dir()), shell(make_shell(app, dir)) {
  kit::testing::ensure_offscreen_app();
  windows.set_displays({kit::Display{.id = 1,
                                     .name = "main",
                                     .bounds = {{0, 0}, {1920, 1080}},
                                     .scale = 1.0,
                                     .primary = true,
                                     .work_area = {{0, 0}, {1920, 1080}}}});
  (void)models::install_models_entity(app, {.catalogue = &orvix_core::models::sample_catalogue(),
                                            .folder = [d = dir] { return d / "models"; },
                                            .start_download = {}});
  app.set_global(SettingsDeps{
      .pick_folder =
          [this](kit::App&, std::function<void(std::optional<std::string>)> answer) {
            folder_prompts.push_back(std::move(answer));
          },
      .open_folder = [this](const std::string& folder) { shown_folders.push_back(folder); },
      .devices = fake_device_deps(devices),
  });
}

SettingsFixture::~SettingsFixture() {
  // A store write still under way would race with the removal of its directory.
  desktop_test::wait_for_store_writes(app);
  fs::remove_all(dir);
}

// Flushed effects can queue new work, hence the second run. The fake clock does not move here, so
// a delayed save also needs executor.advance.
void SettingsFixture::settle() {
  executor.run_until_idle();
  app.flush_effects();
  executor.run_until_idle();
}

kit::Window* SettingsFixture::window() {
  for (const auto& handle : app.windows()) {
    if (handle.is<Settings>()) return app.window(handle.id());
  }
  return nullptr;
}

int SettingsFixture::settings_windows() {
  int n = 0;
  for (const auto& handle : app.windows()) n += handle.is<Settings>() ? 1 : 0;
  return n;
}

// Needs an open settings window; neither the window nor the downcast is checked.
const Settings& SettingsFixture::view() {
  kit::Window* w = window();
  return app.read(*w->root().entity.downcast<Settings>());
}

kit::testing::FakeWindowHost& SettingsFixture::host() {
  kit::Window* w = window();
  for (auto* h : windows.hosts()) {
    // A host belongs to the window that is its delegate, compared by address.
    if (&h->delegate == w) return *h;
  }
  ADD_FAILURE() << "no host";
  return *windows.hosts().front();
}

const kit::Element* SettingsFixture::find(const kit::ElementId& id) {
  kit::Window* w = window();
  if (w == nullptr) return nullptr;
  w->prepare_frame();
  return w->root_element()->find(id);
}

void SettingsFixture::press(const kit::ElementId& id) {
  const kit::Element* target = find(id);
  // A fatal assertion leaves only this function, so the calling test goes on after a missing
  // element.
  ASSERT_NE(target, nullptr) << id.name;
  const kit::Rect r = target->bounds();
  host().click({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
  settle();
}

std::vector<std::string> SettingsFixture::texts(std::optional<kit::ElementId> id) {
  std::vector<std::string> out;
  kit::Window* w = window();
  if (w == nullptr) return out;
  w->prepare_frame();
  const kit::Element* root = id ? w->root_element()->find(*id) : w->root_element();
  if (root == nullptr) return out;
  (void)orvix_desktop::testing::find_element(*root, [&](const kit::Element& e) {
    if (e.kind() == kit::Element::Kind::Text) out.push_back(e.text());
    // False means "not found", which keeps the search going through the whole tree; the search
    // serves only as a walk.
    return false;
  });
  return out;
}

std::optional<orvix_core::store::Store> SettingsFixture::on_disk() {
  return desktop_test::written_store(app, dir / "local.json");
}

}  // namespace orvix_desktop::settings::testing
