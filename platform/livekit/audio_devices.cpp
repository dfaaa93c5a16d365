/*
 * Adapts brenthal's PulseAudio device layer to the bridge's own types and keeps no device lists or
 * choices itself. Lists and reports are converted on their way out, directions on their way in.
 * Choices and notices both go through the single PulseDeviceChoice instance. Each watch object is
 * its subscription, so its lifetime bounds the callbacks.
 */
#include "platform/livekit/audio_devices.h"

#include "brenthal/src/audio/pulse_device_choice.h"
#include "brenthal/src/audio/pulse_device_monitor.h"
#include "brenthal/src/audio/pulse_devices.h"

namespace livekit {
namespace {

// Anything other than Microphone maps to Playout, so a new direction would need its own case here.
brenthal::AudioDirection bridge_direction(AudioDirection direction) {
  return direction == AudioDirection::Microphone ? brenthal::AudioDirection::Capture
                                                 : brenthal::AudioDirection::Playout;
}

std::vector<AudioDevice> devices(const std::vector<brenthal::PulseDevice>& listed) {
  std::vector<AudioDevice> out;
  out.reserve(listed.size());
  for (const auto& device : listed) out.push_back({device.name, device.description});
  return out;
}

// Keeps "no value" distinct from two empty lists: the first means no lists could be had, the
// second that there are no devices.
std::optional<AudioDeviceLists> lists(const std::optional<brenthal::PulseDeviceLists>& listed) {
  if (!listed) return std::nullopt;
  return AudioDeviceLists{devices(listed->sources), devices(listed->sinks)};
}

class DeviceListWatch final : public AudioDeviceWatch {
 public:
  explicit DeviceListWatch(std::function<void(const std::optional<AudioDeviceLists>&)> changed)
      : monitor_([changed = std::move(changed)](
                     const std::optional<brenthal::PulseDeviceLists>& listed) {
          changed(lists(listed));
        }) {}

 private:
  brenthal::PulseDeviceMonitor monitor_;
};

class NoticeWatch final : public AudioDeviceWatch {
 public:
  // The handler captures only `notice`, not `this`, so a report that arrives before `id_` is set
  // touches no half-built member.
  explicit NoticeWatch(std::function<void(const AudioDeviceNotice&)> notice)
      : id_(brenthal::PulseDeviceChoice::instance().watch(
            [notice = std::move(notice)](const brenthal::AudioDeviceReport& report) {
              using Kind = brenthal::AudioDeviceReport::Kind;
              // Kinds other than Opened and MovedToDefault become CannotOpen, so a kind added to
              // the report would be shown as a failure.
              notice(AudioDeviceNotice{
                  .direction = report.direction == brenthal::AudioDirection::Capture
                                   ? AudioDirection::Microphone
                                   : AudioDirection::Speaker,
                  .kind = report.kind == Kind::Opened           ? AudioDeviceNotice::Kind::Opened
                          : report.kind == Kind::MovedToDefault ? AudioDeviceNotice::Kind::MovedToDefault
                                                                : AudioDeviceNotice::Kind::CannotOpen,
                  .device = report.device});
            })) {}
  // Needs the id that watch() returned for this object; without this call the handler would stay
  // registered after the watch is gone.
  ~NoticeWatch() override { brenthal::PulseDeviceChoice::instance().unwatch(id_); }

 private:
  const std::uint64_t id_;
};

}  // namespace

std::optional<AudioDeviceLists> list_audio_devices() {
  return lists(brenthal::list_pulse_devices());
}

void choose_audio_device(AudioDirection direction, std::optional<std::string> device) {
  // An empty `device` is passed on as it is, which selects the system default.
  brenthal::PulseDeviceChoice::instance().choose(bridge_direction(direction), std::move(device));
}

std::unique_ptr<AudioDeviceWatch> watch_audio_devices(
    std::function<void(const std::optional<AudioDeviceLists>&)> changed) {
  return std::make_unique<DeviceListWatch>(std::move(changed));
}

std::unique_ptr<AudioDeviceWatch> watch_audio_device_notices(
    std::function<void(const AudioDeviceNotice&)> notice) {
  return std::make_unique<NoticeWatch>(std::move(notice));
}

}  // namespace livekit
