// The Call page's devices on the fake window system: the lists with "System default" first, a
// click that stores the choice and hands it to the calls, lists that follow devices coming and
// going, the microphone's level, the test sound, and the page without a sound server.
#include <gtest/gtest.h>

#include <algorithm>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/testing/fake_call.h"
#include "apps/desktop/tests/windows/settings/settings_fixture.h"
#include "brenthal/src/audio/pulse_device_choice.h"

namespace orvix_desktop::settings {
namespace {

using testing::SettingsFixture;

// Matches a whole text, not a part of one, so the expected strings have to be complete.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::ranges::find(texts, text) != texts.end();
}

// The built-in device has the same description as a microphone and as a speaker, so tests tell the
// two apart by the pill's id, which carries the device name.
DeviceLists two_of_each() {
  return {.microphones = {{"alsa_input.usb-yeti", "Yeti Stereo Microphone"},
                          {"alsa_input.pci-builtin", "Built-in Audio Analog Stereo"}},
          .speakers = {{"alsa_output.pci-builtin", "Built-in Audio Analog Stereo"}},
          .cameras = {{"/dev/video0", "Integrated Camera"}, {"/dev/video2", "C920 HD Pro"}},
          .sound_server = true};
}

// The `devices` fake stands where the system's devices would be: the page's watch leaves a sender
// in it, through which send() delivers lists, and it records what the page asked to meter, preview
// and play.
class CallDevicesPage : public SettingsFixture {
 protected:
  // The watch starts with the first drawn frame and not with the window, hence the lookup at the
  // end. Derived fixtures set up the fake before calling this.
  void SetUp() override {
    build_settings_window(app, shell::SettingsTab::Call);
    settle();
    (void)find("devices");  // the first frame starts the watch
  }
  // The choice is a single object for the whole process, so a device chosen in one test would
  // still be chosen in the next. An empty choice means the system default.
  void TearDown() override {
    brenthal::PulseDeviceChoice::instance().choose(brenthal::AudioDirection::Capture, std::nullopt);
    brenthal::PulseDeviceChoice::instance().choose(brenthal::AudioDirection::Playout, std::nullopt);
  }
  // Needs the watch to have started, since the sender comes from it. A failed assertion leaves
  // only this helper.
  void send(DeviceLists lists) {
    ASSERT_TRUE(devices.sender);
    (void)devices.sender->send(std::move(lists));
    settle();
    (void)find("devices");  // drawn again: the meter follows what the frame shows
  }
};

TEST_F(CallDevicesPage, ChoicesAreStoredAndReachTheCalls) {
  // Nothing has been sent yet, so the page is still in its waiting state.
  EXPECT_EQ(devices.watches, 1);
  EXPECT_TRUE(contains(texts(), "Looking for microphones, speakers and cameras\u2026"));
  send(two_of_each());
  const auto shown = texts("devices");
  // "System default" first in each row, then the devices by their descriptions.
  const auto at = [&](const std::string& t) { return std::ranges::find(shown, t) - shown.begin(); };
  EXPECT_LT(at("System default"), at("Yeti Stereo Microphone"));
  EXPECT_TRUE(contains(shown, "Built-in Audio Analog Stereo"));
  EXPECT_TRUE(contains(shown, "C920 HD Pro"));
  // One each for microphones, speakers and cameras.
  EXPECT_EQ(std::ranges::count(shown, std::string("System default")), 3);

  // The rows build on each other: each gives all three choices as they stand after its click, so a
  // click that disturbed another device's choice would fail. The last row clears the microphone
  // and keeps the other two.
  const struct {
    const char* pill;
    std::optional<std::string> microphone, speaker, camera;
  } clicks[] = {
      {"microphone:alsa_input.usb-yeti", "alsa_input.usb-yeti", std::nullopt, std::nullopt},
      {"speaker:alsa_output.pci-builtin", "alsa_input.usb-yeti", "alsa_output.pci-builtin", std::nullopt},
      {"camera:/dev/video2", "alsa_input.usb-yeti", "alsa_output.pci-builtin", "/dev/video2"},
      {"microphone-default", std::nullopt, "alsa_output.pci-builtin", "/dev/video2"},
  };
  // Of these clicks only the first and the last change the microphone, which is why the list of
  // metered devices after the loop has three entries: the default at the start, the Yeti, and the
  // default again.
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.pill);
    press(c.pill);
    (void)find("devices");
    EXPECT_EQ(store().call.microphone, c.microphone);
    EXPECT_EQ(store().call.speaker, c.speaker);
    EXPECT_EQ(store().call.camera, c.camera);
    // Read back after every click, so a choice held only in memory would not pass.
    auto disk = on_disk();
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->call.microphone, c.microphone);
    EXPECT_EQ(disk->call.camera, c.camera);
    // What the next call and a call in progress use.
    auto& choice = brenthal::PulseDeviceChoice::instance();
    EXPECT_EQ(choice.chosen(brenthal::AudioDirection::Capture), c.microphone);
    EXPECT_EQ(choice.chosen(brenthal::AudioDirection::Playout), c.speaker);
  }
  // The meter follows the chosen microphone.
  EXPECT_EQ(devices.metered,
            (std::vector<std::optional<std::string>>{std::nullopt, "alsa_input.usb-yeti",
                                                     std::nullopt}));
}

TEST_F(CallDevicesPage, ListsFollowDevicesAndAChosenOneThatWentStaysChosen) {
  send(two_of_each());
  press("camera:/dev/video2");
  DeviceLists fewer = two_of_each();
  // Takes away the chosen camera, /dev/video2, while the line below takes away a microphone nobody
  // chose. Only the first may leave a "not connected" entry.
  fewer.cameras.pop_back();
  fewer.microphones.erase(fewer.microphones.begin());
  send(fewer);
  const auto shown = texts("devices");
  EXPECT_FALSE(contains(shown, "C920 HD Pro"));
  EXPECT_FALSE(contains(shown, "Yeti Stereo Microphone"));
  EXPECT_TRUE(contains(shown, "The chosen one (not connected)"));
  EXPECT_TRUE(find("camera-missing"));
  // The choice outlives the device, so plugging it in again needs no new click.
  EXPECT_EQ(store().call.camera, "/dev/video2");
  send(two_of_each());
  EXPECT_FALSE(find("camera-missing"));
  EXPECT_TRUE(contains(texts("devices"), "C920 HD Pro"));
}

TEST_F(CallDevicesPage, TheMeterAndTheTestSound) {
  send(two_of_each());
  // The widths are copied as numbers, so the first can still be compared after the page has been
  // drawn anew.
  const float empty = find("microphone-level-bar")->bounds().size.width;
  devices.level->store(0.5f);
  // Moves the fake clock on so that the page takes up the new level; no real time passes.
  executor.advance(std::chrono::milliseconds(60));
  settle();
  const float loud = find("microphone-level-bar")->bounds().size.width;
  EXPECT_EQ(empty, 0);
  EXPECT_GT(loud, 100) << "the bar did not follow the microphone";

  press("speaker:alsa_output.pci-builtin");
  press("test-sound");
  // The sound goes to the speaker just chosen, not to the default.
  EXPECT_EQ(devices.test_sounds,
            (std::vector<std::optional<std::string>>{"alsa_output.pci-builtin"}));
  EXPECT_TRUE(contains(texts("test-sound-result"),
                       "Playing a chime. Didn't hear it? Choose other speakers."));
  devices.speaker_opens = false;
  press("test-sound");
  EXPECT_TRUE(contains(texts("test-sound-result"), "These speakers can't be opened."));

  // Another page stops the meter; coming back starts it again.
  press("tab-summaries");
  // Time has to pass on the other page before the meter is checked.
  executor.advance(std::chrono::milliseconds(60));
  settle();
  EXPECT_EQ(view().devices.meter, nullptr);
  press("tab-call");
  (void)find("devices");
  EXPECT_NE(view().devices.meter, nullptr);
  // One start at the beginning and one on coming back. The speaker click in between started none.
  EXPECT_EQ(devices.metered.size(), 2u);
}

// `previewed` lists every start with its camera, while `previews_running` counts those still open.
// Together they show a switch: the list grows and the count stays at 1, so the earlier camera was
// let go.
TEST_F(CallDevicesPage, ThePreviewFollowsTheChosenCameraAndEndsWithThePageAndTheWindow) {
  using Cameras = std::vector<std::optional<std::string>>;
  send(two_of_each());
  settle();
  (void)find("devices");
  EXPECT_EQ(devices.previewed, Cameras{std::nullopt});
  EXPECT_EQ(*devices.previews_running, 1);
  EXPECT_TRUE(find("camera-preview-picture")) << "the camera's picture is not shown";

  press("camera:/dev/video2");
  settle();
  (void)find("devices");
  // Drawing the frame can itself post work, such as starting the preview, so a second settle is
  // needed before the fake is checked.
  settle();
  EXPECT_EQ(devices.previewed, (Cameras{std::nullopt, "/dev/video2"}));
  EXPECT_EQ(*devices.previews_running, 1) << "the camera chosen before still runs";

  press("tab-summaries");
  executor.advance(std::chrono::milliseconds(60));
  settle();
  EXPECT_EQ(*devices.previews_running, 0) << "another page leaves the camera running";
  press("tab-call");
  (void)find("devices");
  settle();
  // The third start is the return to this page, after the default camera and /dev/video2.
  EXPECT_EQ(devices.previewed.size(), 3u);
  EXPECT_EQ(*devices.previews_running, 1);

  app.close_window(window()->id());
  settle();
  EXPECT_EQ(settings_windows(), 0);
  // The counter belongs to the fake and can still be read once the window and its view are gone.
  EXPECT_EQ(*devices.previews_running, 0) << "the closed window leaves the camera running";
}

TEST_F(CallDevicesPage, WhileTheCallHasTheCameraThePreviewShowsTheCallsPictureAndOpensNone) {
  send(two_of_each());
  settle();
  (void)find("devices");
  ASSERT_EQ(*devices.previews_running, 1);
  auto host = std::make_shared<call::testing::FakeCallHost>(executor);
  auto [in_call, engine] = call::testing::start_fake_call(app, executor, host, {.connected = true});
  // Makes the fake call the shell's current one; the notification is what lets the open page learn
  // of it.
  app.update(shell, [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
    s.current_call = shell::CallSlot{in_call, {}};
    cx.notify();
  });
  settle();
  (void)find("devices");
  // A camera chosen while the call's is off is the one its next camera-on opens.
  press("camera:/dev/video0");
  (void)find("devices");
  EXPECT_EQ(engine->log.back(), "switch_camera /dev/video0");

  // The call turns its camera on: the preview lets go of the camera and shows the call's own.
  app.update(in_call, [](call::Call& c, kit::Context<call::Call>& cx) { call::toggle_camera(c, cx); });
  settle();
  (void)find("devices");
  // The engine has not yet reported its camera as on; that event is sent further down. The preview
  // gives way on the request itself, since two openers could otherwise meet at the same device.
  EXPECT_EQ(*devices.previews_running, 0) << "the preview holds the camera the call opens";
  ASSERT_EQ(engine->camera_sinks.size(), 1u);
  // An I420 picture has a full-size luma plane and two quarter-size chroma planes: 128 + 32 + 32 =
  // 192 bytes, which is 16 * 8 * 3 / 2.
  livekit::VideoFrame picture{.width = 16, .height = 8, .timestamp_us = 1};
  picture.i420.assign(16 * 8 * 3 / 2, 90);
  // Feeds the picture through the sink the call gave its engine, so what the page shows comes from
  // the call and not from a preview.
  engine->camera_sinks[0]->paint_video_frames(picture);
  settle();
  (void)find("devices");
  EXPECT_TRUE(find("camera-preview-picture")) << "the call's picture is not shown";
  EXPECT_TRUE(contains(texts("devices"),
                       "Your camera is on in the call: this is what the others see."));

  // Another camera chosen now moves the call's camera; the preview still opens none.
  press("camera:/dev/video2");
  settle();
  (void)find("devices");
  // The switch goes to the engine, and the count below stays at 0 because the page opens nothing
  // itself while the call has the camera.
  EXPECT_EQ(engine->log.back(), "switch_camera /dev/video2");
  EXPECT_EQ(*devices.previews_running, 0);

  // The call's camera, once on, off again: the preview opens the chosen camera again.
  engine->send(orvix_core::call::event::CameraChanged{true});
  // The call has to take in the engine's report first, so that the next toggle turns the camera
  // off.
  settle();
  app.update(in_call, [](call::Call& c, kit::Context<call::Call>& cx) { call::toggle_camera(c, cx); });
  settle();
  (void)find("devices");
  settle();
  EXPECT_EQ(*devices.previews_running, 1);
  // The camera chosen during the call is the one reopened, not the one previewed before it.
  EXPECT_EQ(devices.previewed.back(), "/dev/video2");
  app.update(shell, [](shell::Shell& s, kit::Context<shell::Shell>& cx) {
    s.current_call.reset();
    cx.notify();
  });
  settle();
}

class CallDevicesPageWithABusyCamera : public CallDevicesPage {
 protected:
  void SetUp() override {
    // Set before the base SetUp() builds the page, so the first attempt to open the camera already
    // fails.
    devices.preview_error = "the camera is in use by another app";
    CallDevicesPage::SetUp();
  }
};

TEST_F(CallDevicesPageWithABusyCamera, ThePreviewSaysWhy) {
  send(two_of_each());
  settle();
  (void)find("devices");
  // The page turns the error from the camera into its own sentence instead of showing the raw
  // text.
  EXPECT_TRUE(contains(texts("camera-preview"), "Another program is using this camera."));
  EXPECT_FALSE(find("camera-preview-picture"));
  // A failed opening must not count as a running preview.
  EXPECT_EQ(*devices.previews_running, 0);
}

class CallDevicesPageWithoutSound : public CallDevicesPage {
 protected:
  void SetUp() override {
    // The microphone failure applies while a sound server answers; the missing server is a
    // separate case that the test brings in with its second list.
    devices.microphone_opens = false;
    devices.preview_error = "no camera found";
    CallDevicesPage::SetUp();
  }
};

TEST_F(CallDevicesPageWithoutSound, ThePageSaysSo) {
  send(two_of_each());
  EXPECT_TRUE(contains(texts("devices"), "This microphone can't be opened."));
  // No devices and no server: the page now explains the missing sound server, where the first list
  // led to a message about one microphone.
  send({.cameras = {}, .sound_server = false});
  const auto shown = texts("devices");
  EXPECT_TRUE(contains(shown,
                       "This computer's sound isn't working (no sound server answers), so there "
                       "are no microphones or speakers to choose."));
  EXPECT_TRUE(contains(shown, "No camera found. Connect one and it shows here."));
  // Without a sound server there is nothing to play the chime on, so its button is gone too.
  EXPECT_FALSE(find("test-sound"));
}

}  // namespace
}  // namespace orvix_desktop::settings
