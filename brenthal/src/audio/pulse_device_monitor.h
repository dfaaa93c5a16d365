// Watches the PulseAudio (or PipeWire) server's sinks and sources and hands on the lists each
// time devices come or go.
//
//   PulseDeviceMonitor monitor([](const std::optional<PulseDeviceLists>& lists) { ... });
//   ...                                 // the callback runs on the monitor's thread
//   // destruction stops the thread (joined)
//
// The callback gets the lists at the start and after every change; none while no server
// answers (tried again every 2 s). After each change the platform device is told
// (PulseDeviceChoice::devices_changed), so that a chosen device that comes back is used again.
// Runs on a thread of its own ("orvix-devices"); destruction waits for the callback in progress.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "brenthal/src/audio/pulse_devices.h"
#include "brenthal/src/audio/pulse_loop.h"

namespace brenthal {

class PulseDeviceMonitor {
 public:
  using Changed = std::function<void(const std::optional<PulseDeviceLists>&)>;

  explicit PulseDeviceMonitor(Changed changed);
  ~PulseDeviceMonitor();
  PulseDeviceMonitor(const PulseDeviceMonitor&) = delete;
  PulseDeviceMonitor& operator=(const PulseDeviceMonitor&) = delete;

 private:
  void run();
  // One connection to the server, until it breaks or the monitor stops.
  void watch_server();

  const Changed changed_;
  std::atomic<bool> stopped_{false};
  WakeableLoop wakeable_;  // the loop of the connection in use
  std::thread thread_;
};

}  // namespace brenthal
