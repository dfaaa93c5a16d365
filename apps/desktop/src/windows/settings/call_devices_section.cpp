// The Call page's devices: a row of choices each for the microphone, the speakers and the
// camera ("System default" first), the microphone's live level, the speakers' test sound and
// the camera's preview. A choice is stored at once and handed to the calls: the next call uses
// it, and a call in progress switches its microphone and speakers at once and moves its camera
// to the new one without leaving the others' screens.
//
// The preview shows the chosen camera while the page shows, through a capture of its own that
// follows the choice and stops when the page or the window goes. While the current call has its
// camera open the preview opens nothing: it shows the call's own picture, which is what the
// others see, so the two never fight over one camera.
#include "apps/desktop/src/windows/settings/call_devices_section.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/video_view.h"
#include "apps/desktop/src/state/shell/settings_changes.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/video/video_frame_element.h"
#include "apps/desktop/src/windows/settings/settings_controls.h"
#include "apps/desktop/src/windows/settings/settings_pages.h"
#include "core/call/engine.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/background.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::settings {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
namespace store = orvix_core::store;
using namespace std::chrono_literals;

constexpr auto kMeterTick = 50ms;
constexpr float kMeterWidth = 240;
constexpr float kPreviewWidth = 320;
constexpr float kPreviewHeight = 180;

constexpr float kMeterHeight = 6;
constexpr float kDevicePillWidth = 440;  // a longer device name wraps
constexpr float kDevicePillPaddingY = 5;

// A line under a device's choices: its control, then a note.
kit::Element device_line() {
  return kit::div().mt(sizes::kSpaceMd).flex().flex_row().items_center().gap(sizes::kSpaceMd);
}

const DeviceDeps& device_deps(kit::App& app) {
  DeviceDeps& deps = settings_deps(app).devices;
  if (!deps.watch || !deps.meter || !deps.test_sound || !deps.preview) {
    DeviceDeps real = default_device_deps();
    if (!deps.watch) deps.watch = std::move(real.watch);
    if (!deps.meter) deps.meter = std::move(real.meter);
    if (!deps.test_sound) deps.test_sound = std::move(real.test_sound);
    if (!deps.preview) deps.preview = std::move(real.preview);
  }
  return deps;
}

std::optional<std::string>& chosen(store::CallSettings& call, DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Microphone:
      return call.microphone;
    case DeviceKind::Speaker:
      return call.speaker;
    case DeviceKind::Camera:
      break;
  }
  return call.camera;
}

const char* id_prefix(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Microphone:
      return "microphone";
    case DeviceKind::Speaker:
      return "speaker";
    case DeviceKind::Camera:
      break;
  }
  return "camera";
}

// The calls' engines turn the camera chosen now on; a call whose camera is on (or starting)
// moves it there, and the others keep receiving on the same track.
void move_call_camera(kit::App& app, const std::optional<std::string>& camera) {
  const shell::Shell& shell = app.read(shell::global_shell(app));
  for (const auto* slot : {&shell.current_call, &shell.held_call}) {
    if (!*slot) continue;
    const call::Call& c = app.read((*slot)->call);
    if (c.engine) c.engine->switch_camera(camera);
  }
}

// ---- the camera preview

std::shared_ptr<spdlog::logger> preview_log() { return logging::logger(logging::Target::Settings); }

// What the preview says of a camera it cannot open.
std::string preview_sentence(const std::string& why) {
  if (why == "no camera found") return "No camera found. Connect one and it shows here.";
  if (why == "the camera is in use by another app") return "Another program is using this camera.";
  if (why == "the camera was disconnected") return "This camera was disconnected.";
  return "This camera can't be opened.";
}

// The current call when its camera is starting or on: the preview shows the call's picture
// then, and never opens the camera beside it.
std::optional<kit::Entity<call::Call>> call_with_camera(kit::App& app) {
  const shell::Shell& shell = app.read(shell::global_shell(app));
  if (!shell.current_call) return std::nullopt;
  if (app.read(shell.current_call->call).camera_state == call::CameraState::Off) {
    return std::nullopt;
  }
  return shell.current_call->call;
}

// Whether the preview's own capture is of `camera` (started, starting or failed).
bool previews(const CallDevices& devices, const std::optional<std::string>& camera) {
  return devices.previewed.has_value() && *devices.previewed == camera;
}

// Drops the preview's own capture (which stops the camera) and its picture.
void stop_preview(CallDevices& devices) {
  const bool running = devices.preview != nullptr || devices.preview_start.has_value();
  devices.preview_start.reset();  // a start in flight: its capture is stopped when it comes
  devices.preview.reset();
  devices.preview_view.reset();
  devices.previewed.reset();
  devices.preview_error.reset();
  if (running) preview_log()->info("camera preview stopped");
}

// Ends the preview once the Call page no longer shows.
kit::Task<void> preview_watch_task(kit::App& app, kit::WeakEntity<Settings> weak) {
  while (true) {
    co_await kit::sleep(app.executor(), kMeterTick);
    bool showing = true;
    const bool alive = app.update_weak(weak, [&](Settings& view, kit::Context<Settings>&) {
      showing = view.tab == shell::SettingsTab::Call;
      if (showing) return;
      view.devices.preview_watching = false;
      stop_preview(view.devices);
      view.devices.watched_call.reset();
      view.devices.call_watch = {};
      view.devices.own_watch = {};
    });
    if (!alive || !showing) co_return;
  }
}

kit::Task<void> preview_start_task(kit::App& app, kit::WeakEntity<Settings> weak,
                                   std::optional<std::string> camera,
                                   orvix_core::video::SharedVideoSink frames) {
  auto start = [start = device_deps(app).preview, camera, frames = std::move(frames)] {
    return start(camera, frames);
  };
  // A named awaiter, awaited on its own: g++ 12 mishandles temporaries across a suspension.
  auto starting = kit::background(app.executor(), std::move(start));
  auto started = co_await starting;
  (void)app.update_weak(weak, [&](Settings& view, kit::Context<Settings>& cx) {
    CallDevices& devices = view.devices;
    if (!previews(devices, camera)) return;  // another camera meanwhile: this one goes
    if (started) {
      devices.preview = std::move(*started);
    } else {
      preview_log()->warn("camera preview: {}", started.error());
      devices.preview_error = preview_sentence(started.error());
    }
    cx.notify();
  });
}

// Keeps the preview in step with the page: the call's picture while the call has its camera
// open, else a capture of its own of the chosen camera.
void keep_preview_running(Settings& view, const std::optional<std::string>& camera,
                          kit::Context<Settings>& cx) {
  kit::App& app = cx.app();
  CallDevices& devices = view.devices;
  const shell::Shell& shell = app.read(shell::global_shell(app));
  // The call's camera is watched so that the preview lets go of the camera the moment the call
  // starts it.
  if (!shell.current_call) {
    devices.watched_call.reset();
    devices.call_watch = {};
    devices.own_watch = {};
  } else if (devices.watched_call != shell.current_call->call.id()) {
    const kit::Entity<call::Call>& current = shell.current_call->call;
    devices.watched_call = current.id();
    devices.call_watch = cx.observe(current, [](Settings& v, kit::Context<Settings>& c) {
      if (call_with_camera(c.app())) stop_preview(v.devices);
      c.notify();
    });
    devices.own_watch =
        cx.observe(app.read(current).me, [](Settings&, kit::Context<Settings>& c) { c.notify(); });
  }
  if (!devices.preview_watching) {
    devices.preview_watching = true;
    devices.preview_watch = app.spawn(preview_watch_task(app, cx.weak_entity()));
  }
  if (call_with_camera(app)) {
    stop_preview(devices);
    return;
  }
  if (previews(devices, camera)) return;
  stop_preview(devices);
  const DeviceDeps& deps = device_deps(app);
  if (!deps.preview) return;
  auto weak = cx.weak_entity();
  auto [preview, sink] = call::open_video_view(
      app, "camera-preview", call::VideoPacing::Display, nullptr, [weak](kit::App& a) {
        (void)a.update_weak(weak, [](Settings&, kit::Context<Settings>& c) { c.notify(); });
      });
  devices.preview_view = std::move(preview);
  devices.previewed = camera;
  auto frames = std::make_shared<const orvix_core::video::VideoSink>(
      [sink = std::move(sink)](const livekit::VideoFrame& frame) {
        sink->paint_video_frames(frame);
      });
  preview_log()->info("camera preview started");
  devices.preview_start = app.spawn(preview_start_task(app, weak, camera, std::move(frames)));
}

// The preview's box: the newest picture, or what it waits for, or why there is none.
kit::Element camera_preview(kit::Window& window, kit::App& app, const CallDevices& devices) {
  std::optional<video::NewestFrame> frame;
  std::string caption;
  if (auto in_call = call_with_camera(app)) {
    frame = call::shown_frame(app.read(app.read(*in_call).me).camera);
    caption = "Your camera is on in the call: this is what the others see.";
  } else if (devices.preview_error) {
    caption = *devices.preview_error;
  } else {
    frame = call::shown_frame(devices.preview_view);
    if (!frame) caption = "Starting the camera\u2026";
  }
  auto box = kit::div()
                 .id("camera-preview")
                 .mt(sizes::kSpaceMd)
                 .w(kPreviewWidth)
                 .h(kPreviewHeight)
                 .flex()
                 .items_center()
                 .justify_center()
                 .rounded(sizes::kRadiusXl)
                 .overflow_hidden()
                 .bg(palette::kVideoEmpty);
  if (frame) {
    std::move(box).child(
        video::video_frame_element(window, std::move(*frame), video::ImageFit::Contain, 10)
            .id("camera-preview-picture")
            .size_full());
  } else {
    std::move(box).child(small_text(caption, palette::kTextFaint).px(sizes::kSpace2xl));
    caption.clear();
  }
  auto column = kit::div().flex_col().child(std::move(box));
  if (!caption.empty()) std::move(column).child(hint_line(std::move(caption)));
  return column;
}

// A choice pill that wraps a long device name rather than cutting it.
kit::Element device_pill(bool selected, kit::ElementId id, std::string label, DeviceKind kind,
                         std::optional<std::string> value) {
  return kit::div()
      .id(std::move(id))
      .min_h(sizes::kChipHeight)
      .max_w(kDevicePillWidth)
      .py(kDevicePillPaddingY)
      .px(sizes::kSpaceMd)
      .flex()
      .flex_row()
      .items_center()
      .rounded(sizes::kChipHeight / 2)
      .text_size(sizes::kTextXs)
      .cursor_pointer()
      .hover(kit::StyleRefinement().with_opacity(0.88f))
      .bg(selected ? palette::kText : palette::kSurface)
      .text_color(selected ? palette::kInk : palette::kText)
      .child(kit::text(std::move(label)))
      .on_click(
          [kind, value = std::move(value)](const kit::ClickEvent&, kit::Window&, kit::App& app) {
            choose_device(app, kind, value);
          });
}

kit::Element device_row(DeviceKind kind, const std::vector<DeviceEntry>& devices,
                        const std::optional<std::string>& current) {
  const std::string prefix = id_prefix(kind);
  auto row = kit::div().flex().flex_row().flex_wrap().gap(sizes::kSpaceXs);
  std::move(row).child(device_pill(!current, kit::ElementId(prefix + "-default"), "System default",
                                   kind, std::nullopt));
  bool listed = false;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const bool selected = current == devices[i].id;
    listed = listed || selected;
    // Named by the device, so that a pill keeps its name when others come and go.
    std::move(row).child(device_pill(selected, kit::ElementId(prefix + ":" + devices[i].id),
                                     devices[i].label, kind, devices[i].id));
  }
  // A chosen device that is not there now stays chosen: calls use it again when it is back.
  if (current && !listed) {
    std::move(row).child(device_pill(true, kit::ElementId(prefix + "-missing"),
                                     "The chosen one (not connected)", kind, current));
  }
  return row;
}

// Keeps the shown level in step with the meter while the Call page shows; ends with the page.
kit::Task<void> meter_task(kit::App& app, kit::WeakEntity<Settings> weak) {
  while (true) {
    co_await kit::sleep(app.executor(), kMeterTick);
    bool showing = false;
    const bool alive = app.update_weak(weak, [&](Settings& view, kit::Context<Settings>& cx) {
      CallDevices& devices = view.devices;
      showing = view.tab == shell::SettingsTab::Call && devices.meter != nullptr;
      if (!showing) {
        devices.meter.reset();
        devices.metered.reset();
        return;
      }
      const float level = devices.meter->level();
      if (std::abs(level - devices.shown_level) < 0.01f) return;
      devices.shown_level = level;
      cx.notify();
    });
    if (!alive || !showing) co_return;
  }
}

kit::Task<void> lists_task(kit::App& app, kit::WeakEntity<Settings> weak,
                           kit::Receiver<DeviceLists> lists) {
  while (auto next = co_await lists.recv()) {
    if (!app.update_weak(weak, [&](Settings& view, kit::Context<Settings>& cx) {
          if (view.devices.lists == *next) return;
          view.devices.lists = std::move(*next);
          cx.notify();
        })) {
      co_return;
    }
  }
}

// Starts the lists' watch once, and the meter on the chosen microphone while the page shows.
void keep_devices_running(Settings& view, const std::optional<std::string>& microphone,
                          kit::Context<Settings>& cx) {
  kit::App& app = cx.app();
  const DeviceDeps& deps = device_deps(app);
  CallDevices& devices = view.devices;
  if (!devices.watch) {
    auto [sender, receiver] = kit::make_channel<DeviceLists>(app.executor());
    devices.watch = deps.watch(std::move(sender));
    devices.lists_task = app.spawn(lists_task(app, cx.weak_entity(), std::move(receiver)));
  }
  if (devices.meter && devices.metered == microphone) return;
  if (!devices.meter && devices.meter_failed && devices.metered == microphone) return;
  devices.meter.reset();
  devices.meter = deps.meter(microphone);
  devices.metered = microphone;
  devices.meter_failed = devices.meter == nullptr;
  devices.shown_level = 0;
  if (devices.meter) devices.meter_task = app.spawn(meter_task(app, cx.weak_entity()));
}

kit::Element level_meter(const CallDevices& devices) {
  const float level = std::clamp(devices.shown_level, 0.0f, 1.0f);
  // The level on a scale of sound rather than of samples: quiet speech still moves the bar.
  const float shown = level <= 0 ? 0 : std::clamp(1 + std::log10(level) / 2.5f, 0.0f, 1.0f);
  return device_line()
      .child(kit::div()
                 .id("microphone-level")
                 .w(kMeterWidth)
                 .h(kMeterHeight)
                 .rounded_full()
                 .bg(palette::kRaised)
                 .child(kit::div()
                            .id("microphone-level-bar")
                            .w(kMeterWidth * shown)
                            .h(kMeterHeight)
                            .rounded_full()
                            .bg(palette::kGreen)))
      .child(small_text(devices.meter_failed ? "This microphone can't be opened."
                                             : "Speak: the bar follows your voice.",
                        palette::kTextFaint));
}

kit::Element test_sound_button(const std::optional<std::string>& speaker,
                               const CallDevices& devices, kit::WeakEntity<Settings> weak) {
  auto line = device_line().child(
      chip("test-sound", sizes::kSpaceLg)
          .bg(palette::kSurface)
          .child(kit::text("Play a test sound"))
          .on_click([speaker, weak](const kit::ClickEvent&, kit::Window&, kit::App& app) {
            const bool played = device_deps(app).test_sound(speaker);
            (void)app.update_weak(weak, [&](Settings& view, kit::Context<Settings>& cx) {
              view.devices.test_sound_played = played;
              cx.notify();
            });
          }));
  if (devices.test_sound_played) {
    std::move(line).child(small_text(*devices.test_sound_played
                                         ? "Playing a chime. Didn't hear it? Choose other speakers."
                                         : "These speakers can't be opened.",
                                     palette::kTextFaint)
                              .id("test-sound-result"));
  }
  return line;
}

}  // namespace

void choose_device(kit::App& app, DeviceKind kind, std::optional<std::string> device) {
  store::CallSettings call;
  bool camera_changed = false;
  shell::change_settings_now(app, [&](store::Store& s) {
    auto& field = chosen(s.call, kind);
    camera_changed = kind == DeviceKind::Camera && field != device;
    field = std::move(device);
    call = s.call;
  });
  orvix_core::call::Engine::use_audio_devices(call.microphone, call.speaker);
  if (camera_changed) move_call_camera(app, call.camera);
}

kit::Element devices_section(Settings& view, const store::CallSettings& call, kit::Window& window,
                             kit::Context<Settings>& cx) {
  keep_devices_running(view, call.microphone, cx);
  const CallDevices& devices = view.devices;
  auto section = kit::div().id("devices").flex_col();
  if (!devices.lists) {
    return std::move(section).child(hint_line("Looking for microphones, speakers and cameras…"));
  }
  const DeviceLists& lists = *devices.lists;
  std::move(section).child(heading("Microphone"));
  if (!lists.sound_server) {
    std::move(section).child(
        hint_line("This computer's sound isn't working (no sound server answers), so there are no "
                  "microphones or speakers to choose."));
  } else {
    std::move(section)
        .child(device_row(DeviceKind::Microphone, lists.microphones, call.microphone))
        .child(level_meter(devices))
        .child(heading("Speakers"))
        .child(device_row(DeviceKind::Speaker, lists.speakers, call.speaker))
        .child(test_sound_button(call.speaker, devices, cx.weak_entity()));
  }
  std::move(section).child(heading("Camera"));
  // Without a camera to choose the preview of the system's own says whether there is one.
  if (!lists.cameras.empty() || call.camera) {
    std::move(section).child(device_row(DeviceKind::Camera, lists.cameras, call.camera));
  }
  keep_preview_running(view, call.camera, cx);
  return std::move(section).child(camera_preview(window, cx.app(), view.devices));
}

}  // namespace orvix_desktop::settings
